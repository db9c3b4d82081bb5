// The demo's 采购订单 worked as a user works it when one row of its definitions was spoiled by
// hand: its list opened from the main window's menu, a new order typed (the supplier left by
// Tab, the line's cells by Tab, the note by a click on the line) and saved by the toolbar, the
// list queried again and the order audited from it. Whatever the row, the road ends; a module
// that cannot open says which, writing nothing; a script or formula that fails names what failed;
// a save reported as done stored what was typed.
#include "ModuleFixture.h"
#include "BillOpenHook.h"

#include "bills/TFReviewed.h"
#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/editors/DataEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QMenuBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <ostream>

namespace {

const QString Orders = QStringLiteral(u"Zelvo0201 采购订单;标准单据");

struct Spoil {
    const char *what;
    // An empty string runs nothing, so the unspoiled case reaches the desktop with the demo's
    // definitions as shipped.
    const char *sql;  // on the definitions, before the desktop logs in
    // When false, the test only checks what the boxes said and that no header or line row was
    // added; when true, it checks the stored order and audits it.
    bool saves;       // the order can still be saved
    // Matched as a substring of any box, so a part such as "FNoPrice" or "'34'" is enough.
    const char *told; // what a box must say; empty: no box but the save's
};
// Lets the test framework print the case's description instead of the struct's raw bytes when a
// case fails.
void PrintTo(const Spoil &s, std::ostream *os)
{
    *os << s.what;
}

// One row at a time.
const Spoil Spoils[] = {
    {"nothing spoiled", "", true, ""},
    {"a header field the table lacks",
     "UPDATE TClassBillEntry SET FFiled = N'FNoSuchNote' WHERE FID = 201 AND FTableType = N'FTableName' AND FFiled = "
     "N'FNote'",
     false, "Zelvo0201 采购订单配置错误"},
    {"a line column the table lacks",
     "UPDATE TClassBillEntry SET FFiled = N'FNoSuchNote' WHERE FID = 201 AND FTableType = N'FCdss' AND FFiled = "
     "N'FNote'",
     false, "Zelvo0201 采购订单配置错误"},
    {"a header lookup whose source is gone",
     "UPDATE TClassBillEntry SET FLookUpTableID = 9999 WHERE FID = 201 AND FTableType = N'FTableName' AND FFiled = "
     "N'FDept'",
     true, ""},
    {"a line lookup whose source is gone",
     "UPDATE TClassBillEntry SET FLookUpTableID = 9999 WHERE FID = 201 AND FTableType = N'FCdss' AND FFiled = N'FItem'",
     false, "lookup FItem has no table"},
    {"a header lookup whose key field is gone",
     "UPDATE TClassBillEntry SET FKeyFiled = N'FNoKey' WHERE FID = 201 AND FTableType = N'FTableName' AND FFiled = "
     "N'FSupplier'",
     false, "Zelvo0201 采购订单配置错误"},
    {"a line lookup whose key field is gone",
     "UPDATE TClassBillEntry SET FKeyFiled = N'FNoKey' WHERE FID = 201 AND FTableType = N'FCdss' AND FFiled = "
     "N'FItem'",
     false, "Zelvo0201 采购订单配置错误"},
    {"a formula with an unclosed bracket",
     "UPDATE TClassBillEntry SET FLookUpFileds = N'FAmount=:FQty *(:FPrice ;' WHERE FID = 201 AND FTableType = "
     "N'FCdss' AND FFiled = N'FPrice'",
     true, ""},
    {"a formula reading a missing field",
     "UPDATE TClassBillEntry SET FLookUpFileds = N'FAmount=:FQty *:FNoPrice ;' WHERE FID = 201 AND FTableType = "
     "N'FCdss' AND FFiled = N'FPrice'",
     true, "FNoPrice"},
    {"a header script without its \");\"",
     "UPDATE TClassBillEntry SET DBLookupComboboxEhUpdateData = N'LookUptoField(Lookup:FAddress,ToField:FNote' "
     "WHERE FID = 201 AND FTableType = N'FTableName' AND FFiled = N'FSupplier'",
     true, "字段“FSupplier”的脚本命令“LookUptoField(”缺少结尾的“);”"},
    {"a header script naming a missing field",
     "UPDATE TClassBillEntry SET DBLookupComboboxEhUpdateData = N'LookUptoField(Lookup:FAddress,ToField:FNoNote);' "
     "WHERE FID = 201 AND FTableType = N'FTableName' AND FFiled = N'FSupplier'",
     true, "FNoNote"},
    {"a header script with numbers for names",
     "UPDATE TClassBillEntry SET DBLookupComboboxEhUpdateData = N'LookUptoField(Lookup:12,ToField:34);' "
     "WHERE FID = 201 AND FTableType = N'FTableName' AND FFiled = N'FSupplier'",
     true, "'34'"},
    {"a line script without its \");\"",
     "UPDATE TClassBillEntry SET DBLookupComboboxEhUpdateData = N'LookUptoField(Lookup:FPrice,ToField:FPrice' "
     "WHERE FID = 201 AND FTableType = N'FCdss' AND FFiled = N'FItem'",
     true, "字段“FItem”的脚本命令“LookUptoField(”缺少结尾的“);”"},
    {"a save script without its \");\"", "UPDATE TClassBill SET BeforeSave = N'CheckItemDel(' WHERE FID = 201", true,
     ""},
    {"a line row twice",
     "INSERT INTO TClassBillEntry (FID, FIndex, FTableType, FFiled, FFiledDesc, FDataType, FLong, FFormatStr, "
     "FLookUpTableID, FKeyFiled, FDisplayFiled, FLookUpFileds, FHeight, FDataLong, FEnabled, FIsEditer, FIsEdit, "
     "FIsList, FIsSrurceList, FRequired, FIsSetFiled, Fdefault, DBLookupComboboxEhUpdateData) SELECT FID, 99, "
     "FTableType, FFiled, FFiledDesc, FDataType, FLong, FFormatStr, FLookUpTableID, FKeyFiled, FDisplayFiled, "
     "FLookUpFileds, FHeight, FDataLong, FEnabled, FIsEditer, FIsEdit, FIsList, FIsSrurceList, FRequired, "
     "FIsSetFiled, Fdefault, DBLookupComboboxEhUpdateData FROM TClassBillEntry WHERE FID = 201 AND FTableType = "
     "N'FCdss' AND FFiled = N'FQty'",
     true, ""},
    {"an empty line row", "INSERT INTO TClassBillEntry (FID, FIndex, FTableType) VALUES (201, 98, N'FCdss')", true, ""},
    {"an empty header row",
     "INSERT INTO TClassBillEntry (FID, FIndex, FTableType, FFiled) VALUES (201, 98, N'FTableName', N'')", true, ""},
    {"a list query that does not run",
     "UPDATE TClassBill SET FVTableStr = N'POOrder AS FTableName INNER JOIN NoSuchEntry AS FCdss ON "
     "FTableName.VKI = FCdss.MASVKI' WHERE FID = 201",
     false, "Zelvo0201 采购订单配置错误"},
    {"the header table missing", "UPDATE TClassBill SET FTableName = N'NoSuchOrder' WHERE FID = 201", false,
     "Zelvo0201 采购订单配置错误"},
    {"the line table missing", "UPDATE TClassBill SET FCdss = N'NoSuchOrderEntry' WHERE FID = 201", false,
     "NoSuchOrderEntry"},
};

// Each Spoils entry runs the same road once, driving widgets with simulated keys and mouse clicks;
// boxes collects every message box shown, and reader is a second desktop used only to read counts
// and stored values, apart from the one the widgets use.
class SpoiledDefinitionRoad : public ModuleServer, public ::testing::WithParamInterface<Spoil> {
protected:
    // Reads a single value through the reader desktop, so reader must already be set; the test
    // body sets it before its first call.
    QString Var(const QString &sql) { return reader->proxy->GetVarDB(COMPANIES, sql).toString(); }
    static QWidget *Focused(QWidget *fallback)
    {
        // Keys go to wherever focus actually is, so after a Tab they reach the next editor or cell
        // instead of the widget first clicked.
        return QApplication::focusWidget() ? QApplication::focusWidget() : fallback;
    }
    static void Press(QWidget *fallback, int key)
    {
        // Callers pass Qt::Key values as int; the cast restores the type the key-click call takes.
        QTest::keyClick(Focused(fallback), static_cast<Qt::Key>(key));
        QCoreApplication::processEvents();
    }
    static void Type(QWidget *fallback, const QString &text)
    {
        // Each character is sent as its Latin-1 code, so only Latin-1 text can be typed this way;
        // every caller passes ASCII.
        for (QChar c : text)
            QTest::keyClick(Focused(fallback), c.toLatin1());
        QCoreApplication::processEvents();
    }
    static QWidget *HeaderEditor(TFBILL &bill, const char *field)
    {
        // Searches all descendants and takes the first data editor bound to the field; a spoil
        // that renames the field in the definition leaves no such editor, and the caller then
        // skips that step.
        for (QWidget *w : bill.findChildren<QWidget *>())
            if (auto *e = dynamic_cast<vk::DataEditor *>(w); e && e->fieldName() == QLatin1String(field))
                return w;
        return nullptr;
    }
    void Focus(QWidget &control)
    {
        // Clicks first, then sets focus explicitly in case the click alone did not move it; the
        // wait's result is ignored, so typing goes on even if focus never arrives.
        QTest::mouseClick(&control, Qt::LeftButton);
        control.setFocus(Qt::MouseFocusReason);
        WaitFor([&] { return control.hasFocus(); }, 2000);
    }
    static void ClickCell(vk::DataGrid &grid, int row, int column)
    {
        const QModelIndex cell = grid.model()->index(row, column);
        // Clicks the centre of the cell inside the viewport, as a user would, which moves the
        // grid's current cell there.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(cell).center());
        QCoreApplication::processEvents();
    }
    static void Click(TFBILL &bill, const char *action)
    {
        auto *button = qobject_cast<QToolButton *>(bill.ToolBar1->widgetForAction(bill.Action(QLatin1String(action))));
        // An assertion here returns from this helper only, so a missing button fails the test but
        // the caller keeps running.
        ASSERT_NE(button, nullptr) << action;
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // The new order typed as a user types it: the supplier left by Tab, the line's cells by
    // Tab, the note by a click on the line. Gives the bill's key.
    QString TypeOrder(TFBILL &bill)
    {
        if (QWidget *supplier = HeaderEditor(bill, "FSupplier")) {
            Focus(*supplier);
            Type(supplier, QStringLiteral("S001"));
            Press(supplier, Qt::Key_Tab);
        }
        vk::DataGrid &grid = *bill.FCdss;
        Focus(grid);
        // The line is typed only if the grid then holds exactly one row and has an FItem column; a
        // spoiled line definition can leave either missing, and the lines are then skipped.
        Press(&grid, Qt::Key_Down);
        const int item = grid.columns().indexOfField(QStringLiteral("FItem"));
        if (grid.model()->rowCount() == 1 && item >= 0) {
            ClickCell(grid, 0, item);
            Type(&grid, QStringLiteral("I0001"));
            // Return accepts the typed item in its editor before Tab moves on to the next cell.
            Press(&grid, Qt::Key_Return);
            Press(&grid, Qt::Key_Tab);
            Type(&grid, QStringLiteral("5"));
            Press(&grid, Qt::Key_Tab);
            Type(&grid, QStringLiteral("4.5"));
            Press(&grid, Qt::Key_Tab);
        }
        if (QWidget *note = HeaderEditor(bill, "FNote")) {
            Focus(*note);
            Type(note, QStringLiteral("typed"));
            // Clicking the line leaves the note editor so the typed note is posted; std::max falls
            // back to column 0 when there is no FItem column.
            if (grid.model()->rowCount() > 0)
                ClickCell(grid, 0, std::max(item, 0));
        }
        // The key is read after typing, from the header row the form created for the new order.
        return bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
    }
    // Every box is noted; a question is answered Yes, the list's query condition confirmed, the
    // bill window typed into and saved.
    vk::ModalHook Hook(bool &shown, QString &key)
    {
        vk::ModalHook bills = BillOpenHook(boxes, shown,
                                           {.steps =
                                                [this, &key](TFBILL &bill) {
                                                    key = TypeOrder(bill);
                                                    Click(bill, "ActSave");
                                                },
                                            .close = BillClose::IfStillOpen});
        return [bills](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            // Checked before the bill handler, so the list's query condition dialog is confirmed
            // and never reaches it.
            if (r.form && r.form->objectName() == QLatin1String("FDialog"))
                return vk::ModalResult::Ok;
            // An approval step is passed.
            if (auto *step = qobject_cast<TFReviewed *>(r.form)) {
                // Shown so its button can be clicked; the step's own modal result then becomes the
                // answer.
                step->show();
                QTest::mouseClick(step->Button1, Qt::LeftButton);
                return step->modalResult();
            }
            // Everything else, bill windows and message boxes included, goes to the handler built
            // above.
            return bills(r);
        };
    }
    void ClickMenu(TFMain &main, const QString &title, const QString &item)
    {
        QMenuBar *bar = main.menuBar();
        QAction *group = nullptr;
        // The loop does not stop at a match, so the last menu with this title is used.
        for (QAction *a : bar->actions())
            if (a->text() == title)
                group = a;
        ASSERT_TRUE(group && group->menu()) << title.toStdString();
        // The menu bar is clicked first so the menu opens before its item is clicked.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(group).center());
        QMenu *menu = group->menu();
        for (QAction *a : menu->actions())
            if (a->text() == item) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                return;
            }
        // Returns from this helper only; the caller then finds no new subwindow and follows its
        // not-opened path.
        FAIL() << item.toStdString();
    }
    void PressOnList(TFChild &list, const QString &caption)
    {
        // Looks up the list's button by its caption; a spoil that stops the list from building can
        // leave it absent, which the assertion reports.
        QToolButton *button = ListButton(list, caption);
        ASSERT_NE(button, nullptr) << caption.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        // The wait ends once the list can take its busy state, that is once the pressed operation
        // has finished.
        EXPECT_TRUE(WaitFor([&] {
            if (list.BeginBusy())
                return false;
            // Releases the busy state this check just took, so the list is not left busy.
            list.EndBusy();
            return true;
        }));
    }
    // The list's row of the key, clicked as a user picks it.
    static bool SelectRow(TFChild &list, const QString &key)
    {
        for (int r = 0; r < list.Cds1.recordCount(); ++r) {
            // Record numbers start at 1, so grid row r is record r + 1; keys are compared
            // case-insensitively.
            list.Cds1.setRecNo(r + 1);
            if (list.Cds1.fieldByName(QStringLiteral("VKI")).asString().compare(key, Qt::CaseInsensitive) != 0)
                continue;
            const QModelIndex cell = list.DBGridEh1->model()->index(r, 1);
            // Scrolls first so the cell's rectangle is on screen before it is clicked.
            static_cast<QAbstractItemView *>(list.DBGridEh1)->scrollTo(cell);
            QTest::mouseClick(list.DBGridEh1->viewport(), Qt::LeftButton, {},
                              list.DBGridEh1->visualRect(cell).center());
            return true;
        }
        // The key not found yet gives false, so callers retry inside WaitFor while the list
        // reloads.
        return false;
    }
    // Joins every box text with '|' for failure messages.
    std::string Told() const { return QStringList(boxes.begin(), boxes.end()).join(QLatin1Char('|')).toStdString(); }

    std::unique_ptr<Desktop> reader;
};

} // namespace

TEST_P(SpoiledDefinitionRoad, TheRoadEndsAndTheDatabaseHoldsWhatWasToldSaved)
{
    const Spoil &spoil = GetParam();
    // The spoil is written before either desktop logs in, so both read the spoiled definition.
    if (*spoil.sql)
        Sql(QStringLiteral("DEMOSYS"), QString::fromUtf8(spoil.sql));
    reader = std::make_unique<Desktop>(NewDesktop());
    const QString count = QStringLiteral("select count(*) from POOrder");
    const QString countLines = QStringLiteral("select count(*) from POOrderEntry");
    // Row counts taken before the road, compared afterwards when the order cannot be saved.
    const QString headers = Var(count), lines = Var(countLines);

    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    bool shown = false;
    QString key;
    // Installed before the menu is clicked, so boxes raised while the module opens are recorded
    // too.
    vk::ScopedModalHook watch(Hook(shown, key));
    ClickMenu(main, QStringLiteral(u"采购管理"), QStringLiteral(u"采购订单"));
    QMdiSubWindow *sub = main.MdiArea->activeSubWindow();
    // Null when the module failed to open and no list window appeared.
    TFChild *orders = sub ? qobject_cast<TFChild *>(sub->widget()) : nullptr;
    if (orders) {
        WaitFor([&] { return orders->Cds1.active(); });
        // 消息更新 unticked: the list queries itself again after each of its operations.
        QTest::mouseClick(orders->RefreshB, Qt::LeftButton);
        PressOnList(*orders, QStringLiteral(u"添加"));
    }
    if (!spoil.saves) {
        // Told which module (and where known, which definition), and nothing written.
        EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [&](const QString &b) {
            return b.contains(QString::fromUtf8(spoil.told));
        })) << Told();
        EXPECT_EQ(Var(count), headers);
        EXPECT_EQ(Var(countLines), lines);
        // With no list, or a list that never got its data, nothing more can be checked.
        if (!orders || !orders->Cds1.active())
            return;
        // The list still queries.
        PressOnList(*orders, QStringLiteral(u"查询"));
        EXPECT_TRUE(orders->Cds1.active());
        return;
    }
    ASSERT_TRUE(orders) << Told();
    ASSERT_TRUE(shown) << Told();
    ASSERT_FALSE(key.isEmpty());
    // Exactly one success box: a second would mean the order was saved twice.
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), QStringLiteral(u"保存成功！")), 1) << Told();
    if (*spoil.told) {
        EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [&](const QString &b) {
            return b.contains(QString::fromUtf8(spoil.told));
        })) << Told();
    } else {
        // No box but those of the unspoiled road: the item's price posts the line for the
        // total before the quantity is typed.
        for (const QString &b : boxes)
            EXPECT_TRUE(b == QStringLiteral(u"保存成功！") || b == QStringLiteral(u"\"数量\" 不可以为空值!")) << Told();
    }
    // %1 is filled with a column name by each check below.
    const QString header = QStringLiteral("select %1 from POOrder where VKI='") + key + QLatin1Char('\'');
    const QString line = QStringLiteral("select %1 from POOrderEntry where MASVKI='") + key + QLatin1Char('\'');
    EXPECT_EQ(Var(header.arg(QStringLiteral("FSupplier"))), QStringLiteral("S001"));
    // Only the end is compared, so any text ahead of the typed note is accepted.
    EXPECT_TRUE(Var(header.arg(QStringLiteral("FNote"))).endsWith(QStringLiteral("typed")));
    EXPECT_EQ(Var(line.arg(QStringLiteral("count(*)"))), QStringLiteral("1"));
    EXPECT_EQ(Var(line.arg(QStringLiteral("FItem"))), QStringLiteral("I0001"));
    EXPECT_EQ(Var(line.arg(QStringLiteral("FQty"))).toDouble(), 5.0);
    EXPECT_EQ(Var(line.arg(QStringLiteral("FPrice"))).toDouble(), 4.5);
    const double amount = Var(line.arg(QStringLiteral("FAmount"))).toDouble();
    // With a single line, the header's total must equal that line's amount.
    EXPECT_EQ(Var(header.arg(QStringLiteral("FAllAmount"))).toDouble(), amount);
    // A told box can come from a spoiled formula, which may leave the amount different, so 22.5 is
    // checked only when nothing was told.
    if (!*spoil.told) {
        EXPECT_EQ(amount, 22.5);
    }

    // The list queried again shows the order; audited from there.
    boxes.clear();
    PressOnList(*orders, QStringLiteral(u"查询"));
    ASSERT_TRUE(WaitFor([&] { return SelectRow(*orders, key); })) << Told();
    // Two approval steps: the first leaves it under approval, the second audits it.
    PressOnList(*orders, QStringLiteral(u"审核"));
    EXPECT_EQ(Var(header.arg(QStringLiteral("FStatus"))), QStringLiteral("5")) << Told();
    // Selected again because the list queries itself after each operation, which can move the
    // current row.
    ASSERT_TRUE(WaitFor([&] { return SelectRow(*orders, key); })) << Told();
    PressOnList(*orders, QStringLiteral(u"审核"));
    EXPECT_EQ(Var(header.arg(QStringLiteral("FStatus"))), QStringLiteral("1")) << Told();
}

INSTANTIATE_TEST_SUITE_P(OneRowSpoiled, SpoiledDefinitionRoad, ::testing::ValuesIn(Spoils),
                         [](const ::testing::TestParamInfo<Spoil> &info) {
                             // Names use the case's index, since test names may hold only letters,
                             // digits and underscores while the descriptions have spaces.
                             return "Case" + std::to_string(info.index);
                         });
