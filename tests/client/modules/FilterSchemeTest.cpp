// Opening a module list through the query-condition dialog, driven headless,
// and the user's saved schemes against the appserver with the demo business.
#include "ModuleFixture.h"

#include "connection/LoginContext.h"
#include "grid/DataGrid.h"
#include "grid/TreeList.h"
#include "modules/ChildForm.h"
#include "modules/UChild.h"
#include "modules/UDialog.h"
#include "shell/ModuleOpener.h"
#include "protocol/SqlQuote.h"
#include "runtime/ShellCaches.h"
#include "shell/UMain.h"
#include "support/AccessibleWalk.h"
#include "support/ActiveWindow.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <utility>

namespace {

// Exercises the query-condition dialog (TFDialog) that a module list opens with, and the per-user
// schemes kept in TModCase and TModCaseEntry. Through AnswerDialog, FilterSchemes installs a modal
// hook that records each TFDialog's title and answers it with a function the test supplies, so one
// test can fill rows, save schemes or simply cancel; boxes are recorded and other forms cancelled.
// Tests then compare the list's FListWhere and row count with counts read straight from the server
// through Scalar. SchemeSaveKQW lets a test run a step just before the proxy sends a scheme's
// INSERT, so that two saves of one name overlap.
const QString Items = QStringLiteral(u"Zelvo0102 物料;基本资料");
// The condition-field key as the dialog stores it: a type prefix followed by the table-qualified
// field, here the item name.
const QString ItemName = QStringLiteral("String FTableName.FName");

// TearDown drops the answer hook before the server fixture's own tear-down runs.
class FilterSchemes : public ModuleServer {
protected:
    void SetUp() override { ModuleServer::SetUp(); }
    void TearDown() override
    {
        answer = nullptr;
        ModuleServer::TearDown();
    }

    // Answers the condition dialog with the function; boxes as the fixture does.
    void AnswerDialog(std::function<vk::ModalResult(TFDialog &)> fn)
    {
        // Each call replaces the previous hook, so a test can change its answers between list
        // operations.
        answer =
            std::make_unique<vk::ScopedModalHook>([this, fn](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
                if (r.box) {
                    boxes.push_back(r.box->text);
                    return vk::ModalResult::Ok;
                }
                // Only TFDialog requests are added to dialogs and handed to fn, and fn's return
                // value becomes the dialog's result.
                if (auto *d = qobject_cast<TFDialog *>(r.form)) {
                    dialogs.push_back(d->windowTitle());
                    return fn(*d);
                }
                return vk::ModalResult::Cancel;
            });
    }
    // Appends and posts one condition row with field, relation and value. Logic and the brackets
    // are not set here.
    static void AddRow(TFDialog &d, const QString &filed, const QString &relation, const QString &value)
    {
        d.ClientDataSet1.append();
        d.ClientDataSet1.fieldByName("Filed").setValue(filed);
        d.ClientDataSet1.fieldByName("Relations").setValue(relation);
        d.ClientDataSet1.fieldByName("Value").setValue(value);
        d.ClientDataSet1.post();
    }
    // Returns the query's value from the company database as text, so a count(*) comes back as,
    // for example, "1".
    QString Scalar(TKQW *proxy, const QString &sql) { return proxy->GetVarDB(COMPANIES, sql).toString(); }

    std::unique_ptr<vk::ScopedModalHook> answer;
    std::vector<QString> dialogs;
};

// The program's proxy with a step run just before it stores a scheme of the given name.
class SchemeSaveKQW : public TKQW {
public:
    // Writes and reads both pass through Before, so the step fires whichever of the two carries
    // the INSERT.
    bool ExecSQLDB(const QString &DBName, const QString &SQL) override
    {
        Before(SQL);
        return TKQW::ExecSQLDB(DBName, SQL);
    }
    vk::Variant GetVarDB(const QString &DBName, const QString &SQL) override
    {
        Before(SQL);
        return TKQW::GetVarDB(DBName, SQL);
    }
    QString Name;
    std::function<void()> BeforeSave;

private:
    // Fires only on an INSERT into TModCase whose text contains Name in quoted form.
    void Before(const QString &sql)
    {
        // std::exchange empties BeforeSave before the step runs, so the step fires once even if it
        // causes another save of the same name.
        if (sql.contains(QLatin1String("INSERT INTO TModCase")) && sql.contains(QuotedSql(Name)))
            if (auto step = std::exchange(BeforeSave, {}))
                step();
    }
};

} // namespace

TEST_F(FilterSchemes, TheDialogsChoicesAreNamedByTheirCaptions)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    QStringList names;
    AnswerDialog([&](TFDialog &dlg) {
        // The dialog's own accessible interface is the root that each control's parent chain must
        // reach.
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&dlg);
        for (QWidget *w : {static_cast<QWidget *>(dlg.FStatus), static_cast<QWidget *>(dlg.SDATE),
                           static_cast<QWidget *>(dlg.Edit1)}) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
            // In the tree: its parent chain reaches the dialog.
            QAccessibleInterface *up = iface;
            while (up && up != window)
                up = up->parent();
            if (!iface || !up) {
                names << QStringLiteral("(not in the tree)");
                continue;
            }
            // A choice's name is its value: its caption comes as the label it is labelled by.
            const auto labels = iface->relations(QAccessible::Label);
            // A combo box with a label relation is named by the label's text before the first
            // occurrence of the given character. Any other widget, or a combo box without a label,
            // reports its own Name.
            names << (!qobject_cast<QComboBox *>(w) || labels.isEmpty()
                          ? iface->text(QAccessible::Name)
                          : labels.front().first->text(QAccessible::Name).section(QChar(0xFF1A), 0, 0));
        }
        return vk::ModalResult::Ok;
    });
    ASSERT_NE(OpenList(main, Items), nullptr);
    // The order follows the widget list above: FStatus, SDATE, Edit1.
    EXPECT_EQ(names, (QStringList{QStringLiteral(u"状态"), QStringLiteral(u"日期"), QStringLiteral(u"方案名称")}));
}

// Walking down from the dialog as an assistive tool does: every editor a user reaches, each
// drop-down of a condition row opened by F2 and left by Tab among them, is met and known by its
// caption.
TEST_F(FilterSchemes, EveryEditorOfTheDialogIsInTheTreeByItsCaption)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    QStringList wrong, met;
    AnswerDialog([&](TFDialog &dlg) {
        dlg.show();
        // Activation is retried until the dialog stays active, because the key clicks below go to
        // the focused widget.
        EXPECT_TRUE(WaitFor([&] {
            dlg.activateWindow();
            return WaitForActiveWindow(&dlg, 100);
        }));
        // UnnamedEditors runs once on the open dialog and again with each cell editor open, so
        // editors that exist only while a cell is being edited are checked too.
        wrong << vk::test::UnnamedEditors(&dlg);
        vk::DataGrid *grid = dlg.DBGridEh1;
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Down); // a new condition row
        // Starting at column 0, each pass opens the current cell's editor with F2, takes its
        // caption from a fresh accessible tree, and Tab moves on to the next column.
        grid->setCurrentCell(grid->currentIndex().row(), 0);
        for (int c = 0; c < grid->columns().count(); ++c) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
            QWidget *editor = QApplication::focusWidget();
            // If F2 leaves focus on the grid, or on nothing, the column is reported and skipped.
            if (!editor || editor == grid) {
                wrong << QStringLiteral("column %1: no editor").arg(c);
                continue;
            }
            const vk::test::AccessibleTree tree(&dlg);
            met << vk::test::AccessibleCaption(tree.objects.value(editor));
            wrong << vk::test::UnnamedEditors(&dlg);
            QTest::keyClick(editor, Qt::Key_Tab);
            QCoreApplication::processEvents();
        }
        return vk::ModalResult::Cancel;
    });
    OpenList(main, Items);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QStringLiteral(" | ")).toStdString();
    // One caption is expected per grid column, in column order.
    EXPECT_EQ(met, (QStringList{QStringLiteral(u"逻辑"), QStringLiteral("("), QStringLiteral(u"名称"),
                                QStringLiteral(u"比较关系"), QStringLiteral(u"数值"), QStringLiteral(")")}));
}

TEST_F(FilterSchemes, AConditionTypedInTheDialogFiltersTheFirstListAndIsKept)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    bool cancelAllowed = true;
    QStringList schemes;
    AnswerDialog([&](TFDialog &dlg) {
        // Captured on the first showing: the test expects the cancel state disabled here and
        // enabled when the search shows the dialog again.
        cancelAllowed = dlg.Button2->isEnabled();
        for (int i = 0; i < dlg.ListView1->count(); ++i)
            schemes << dlg.ListView1->item(i)->text();
        // A complete row and a row without a field are added; only the first may reach FListWhere
        // and TModCaseEntry.
        AddRow(dlg, ItemName, "like", QStringLiteral(u"螺栓"));
        AddRow(dlg, "", "", "an incomplete row");
        return vk::ModalResult::Ok;
    });
    TFChild *items = OpenList(main, Items);
    ASSERT_NE(items, nullptr);
    EXPECT_TRUE(boxes.empty()) << boxes.back().toStdString();
    ASSERT_EQ(dialogs, std::vector<QString>{"Zelvo0102"});
    EXPECT_FALSE(cancelAllowed);
    // The first list made exactly one scheme, "默认", before the dialog showed.
    EXPECT_EQ(schemes, QStringList{QStringLiteral(u"默认")});
    EXPECT_EQ(Scalar(d.proxy, "select count(*) from TModCase where Module='Zelvo0102' and UserID='AD'"), "1");
    // The like relation wraps the value in % on both sides, so 螺栓 becomes '%螺栓%'. The exact
    // spacing after where is part of the expectation.
    EXPECT_EQ(items->FListWhere, QStringLiteral(u" where   FTableName.FName like '%螺栓%'"));
    const QString bolts = Scalar(d.proxy, QStringLiteral(u"select count(*) from Item where FName like '%螺栓%'"));
    ASSERT_GT(bolts.toInt(), 0);
    // The list's row count must match the same filter run directly on Item.
    EXPECT_EQ(items->Cds1.recordCount(), bolts.toInt());
    // The complete row is kept in the scheme, the incomplete one is not.
    EXPECT_EQ(Scalar(d.proxy, "select count(*) from TModCaseEntry"), "1");
    EXPECT_EQ(Scalar(d.proxy, "select Filed from TModCaseEntry"), ItemName);

    // The search operation shows the dialog again, now with the kept row, and may be cancelled.
    int keptRows = -1;
    // The second answer edits the kept row's value in place instead of adding a row, so the scheme
    // keeps a single row whose Value changes.
    AnswerDialog([&](TFDialog &dlg) {
        cancelAllowed = dlg.Button2->isEnabled();
        keptRows = dlg.ClientDataSet1.recordCount();
        dlg.ClientDataSet1.first();
        dlg.ClientDataSet1.edit();
        dlg.ClientDataSet1.fieldByName("Value").setValue(QStringLiteral(u"钢板"));
        dlg.ClientDataSet1.post();
        return vk::ModalResult::Ok;
    });
    QAction *search = items->findChild<QAction *>(QStringLiteral("TBA2"));
    ASSERT_NE(search, nullptr);
    search->trigger();
    EXPECT_TRUE(cancelAllowed);
    EXPECT_EQ(keptRows, 1);
    const QString plates = Scalar(d.proxy, QStringLiteral(u"select count(*) from Item where FName like '%钢板%'"));
    // Polled with WaitFor, because the filtered rows need not be present when trigger returns.
    EXPECT_TRUE(WaitFor([&] { return items->Cds1.recordCount() == plates.toInt(); }));
    EXPECT_EQ(Scalar(d.proxy, "select Value from TModCaseEntry"), QStringLiteral(u"钢板"));
    // The main window's mark must be free after the search.
    EXPECT_TRUE(main.BeginBusy());
    main.EndBusy();
}

TEST_F(FilterSchemes, AClosedDialogOpensTheListEmptyWithItsColumns)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    AnswerDialog([](TFDialog &) { return vk::ModalResult::Cancel; });
    TFChild *items = OpenList(main, Items);
    ASSERT_NE(items, nullptr);
    // A cancelled first dialog sets the where clause to 1=3, which no row meets, so the list opens
    // empty while its columns are still built.
    EXPECT_EQ(items->FListWhere, " WHERE 1=3 ");
    EXPECT_EQ(items->Cds1.recordCount(), 0);
    EXPECT_GT(items->DBGridEh1->columns().count(), 3);
}

TEST_F(FilterSchemes, TheConditionFieldsAreReadOnceAndAPublishedSetAgain)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    QStringList captions;
    AnswerDialog([&](TFDialog &dlg) {
        // The Filed column's pickList holds the captions offered as condition fields.
        captions = dlg.DBGridEh1->columns().at(dlg.DBGridEh1->columns().indexOfField(QStringLiteral("Filed"))).pickList;
        return vk::ModalResult::Cancel;
    });
    // Opens the list, closes its MDI window so the next call opens a fresh one, and returns the
    // captions the dialog offered.
    const auto offered = [&] {
        captions.clear();
        if (TFChild *items = OpenList(main, Items)) {
            items->parentWidget()->close();
            QCoreApplication::processEvents();
        }
        return captions;
    };
    const QString model = QStringLiteral(u"规格型号");
    EXPECT_TRUE(offered().contains(model));
    // Changed on the server: the dialog keeps the fields it read until the
    // definitions are published (which empties the cache).
    Sql("DEMOSYS",
        QStringLiteral(u"UPDATE TClassBillEntry SET FFiledDesc = N'型号' WHERE FID = 102 AND FFiled = N'FModel'"));
    EXPECT_TRUE(offered().contains(model));
    // Once ListDefCache is cleared, the next opening reads the field descriptions again and the
    // renamed caption appears.
    main.SharedCaches()->ListDefCache.Clear();
    const QStringList fresh = offered();
    EXPECT_FALSE(fresh.contains(model));
    EXPECT_TRUE(fresh.contains(QStringLiteral(u"型号")));
}

TEST_F(FilterSchemes, ASavedSchemeSurvivesLoggingOutAndIn)
{
    {
        Desktop d = NewDesktop();
        TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
        main.show();
        AnswerDialog([](TFDialog &dlg) {
            // Left like puts % only after the value, giving like '电阻%' below.
            AddRow(dlg, ItemName, "Left like", QStringLiteral(u"电阻"));
            // The scheme name holds a quote, so saving it and reading it back also checks that it
            // is quoted in the SQL.
            dlg.Edit1->setText(QStringLiteral(u"电阻'方案"));
            // SpeedButton1 shows GroupBox1 for entering a name, and Button3 saves the scheme and
            // hides the box again.
            dlg.SpeedButton1Click();
            EXPECT_TRUE(dlg.GroupBox1->isVisibleTo(&dlg));
            dlg.Button3Click();
            EXPECT_FALSE(dlg.GroupBox1->isVisibleTo(&dlg));
            // Cancelling the dialog does not undo the scheme already saved on the server.
            return vk::ModalResult::Cancel;
        });
        TFChild *items = OpenList(main, Items);
        ASSERT_NE(items, nullptr);
        EXPECT_TRUE(boxes.empty()) << boxes.back().toStdString();
    }
    // Another login of the same user finds the scheme with its row.
    Desktop again = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{again.proxy, again.tcp.get()});
    main.show();
    QStringList schemes;
    AnswerDialog([&](TFDialog &dlg) {
        for (int i = 0; i < dlg.ListView1->count(); ++i)
            schemes << dlg.ListView1->item(i)->text();
        // The first scheme's rows are shown at first; the saved one is picked.
        EXPECT_EQ(dlg.ClientDataSet1.recordCount(), 0);
        // Row 1 is the saved scheme after 默认; ListView1Click loads its rows into the dialog before
        // it is confirmed.
        dlg.ListView1->setCurrentRow(1);
        dlg.ListView1Click();
        return vk::ModalResult::Ok;
    });
    TFChild *items = OpenList(main, Items);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(schemes, (QStringList{QStringLiteral(u"默认"), QStringLiteral(u"电阻'方案")}));
    EXPECT_EQ(items->FListWhere, QStringLiteral(u" where   FTableName.FName like '电阻%'"));
    EXPECT_EQ(items->Cds1.recordCount(),
              Scalar(again.proxy, QStringLiteral(u"select count(*) from Item where FName like '电阻%'")).toInt());

    // Deleting the scheme leaves the default one and the rows on the screen.
    AnswerDialog([&](TFDialog &dlg) {
        dlg.ListView1->setCurrentRow(1);
        dlg.ListView1Click();
        dlg.SpeedButton2Click();
        EXPECT_EQ(dlg.ListView1->count(), 1);
        EXPECT_EQ(dlg.ClientDataSet1.recordCount(), 1);
        return vk::ModalResult::Cancel;
    });
    items->findChild<QAction *>(QStringLiteral("TBA2"))->trigger();
    // Only the default scheme remains, and it holds no rows.
    EXPECT_EQ(Scalar(again.proxy, "select count(*) from TModCase"), "1");
    EXPECT_EQ(Scalar(again.proxy, "select count(*) from TModCaseEntry"), "0");
}

TEST_F(FilterSchemes, ADamagedStoredSchemeIsToldAndChangesNothing)
{
    Desktop d = NewDesktop();
    // The stored field text carries a closing bracket and an OR clause. The test expects it to be
    // refused with a 查询条件有误： box instead of reaching the where clause.
    Sql("DEMODATA", "INSERT INTO TModCase (Module, CaseName, UserID) VALUES ('Zelvo0102', N'默认', 'AD')");
    Sql("DEMODATA", "INSERT INTO TModCaseEntry (ID, EntryID, Logic, LBrackets, Filed, Relations, Value, RBrackets)"
                    " VALUES (1, 1, NULL, NULL, 'String FTableName.FName) OR (1=1', '=', 'x', NULL)");
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    AnswerDialog([](TFDialog &dlg) {
        // A value edited on the damaged row is not saved either.
        dlg.ClientDataSet1.first();
        dlg.ClientDataSet1.edit();
        dlg.ClientDataSet1.fieldByName("Value").setValue("y");
        dlg.ClientDataSet1.post();
        return vk::ModalResult::Ok;
    });
    TFChild *items = OpenList(main, Items);
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes.back().startsWith(QStringLiteral(u"查询条件有误："))) << boxes.back().toStdString();
    // The refused condition leaves the list in its empty 1=3 state.
    EXPECT_EQ(items->FListWhere, " WHERE 1=3 ");
    EXPECT_EQ(items->Cds1.recordCount(), 0);
    EXPECT_EQ(Scalar(d.proxy, "select Value from TModCaseEntry"), "x");

    // The search refuses it the same way and the list stays as it was.
    items->findChild<QAction *>(QStringLiteral("TBA2"))->trigger();
    // A second box is shown, and FListWhere stays unchanged.
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(items->FListWhere, " WHERE 1=3 ");
}

TEST_F(FilterSchemes, ABillListOffersTheStatusPreset)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    bool statusOn = false, periodOn = true;
    AnswerDialog([&](TFDialog &dlg) {
        statusOn = dlg.FStatus->isEnabled();
        periodOn = dlg.SDATE->isEnabled();
        // Picking 审核 adds FStatus=1 to the where clause, as checked below.
        dlg.FStatus->setCurrentText(QStringLiteral(u"审核"));
        return vk::ModalResult::Ok;
    });
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    EXPECT_TRUE(statusOn);
    EXPECT_FALSE(periodOn); // the demo bills have no SDATE field
    EXPECT_EQ(orders->FListWhere, " where FTableName.FStatus=1");
    // The expected count joins entries to their headers on VKI and MASVKI: the list has one row
    // per entry, and the status is read from the header.
    EXPECT_EQ(orders->Cds1.recordCount(),
              Scalar(d.proxy, "select count(*) from POOrderEntry e inner join POOrder h on h.VKI = e.MASVKI"
                              " where h.FStatus = 1")
                  .toInt());
}

TEST_F(FilterSchemes, ATreeNodeShowsTheItemsOfItsClassAndTheClassesBelow)
{
    // A class whose key holds a quote, with one item in it.
    Sql("DEMODATA", "INSERT INTO ItemClass (VKI, FNumber, FName, FParent) VALUES (NEWID(), '0''7', N'引号类', '04')");
    Sql("DEMODATA", "INSERT INTO Item (VKI, FNumber, FName, FClass) VALUES (NEWID(), 'Q1', N'引号件', '0''7')");
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *items = OpenList(main, Items);
    ASSERT_NE(items, nullptr);
    ASSERT_FALSE(items->dxDBTreeView1->isHidden());
    EXPECT_EQ(items->FTreeModule, "Zelvo0101");
    EXPECT_EQ(items->Tree.recordCount(), 8); // the demo's seven classes and the quoted one
    const int all = items->Cds1.recordCount();

    // Locates a class node by FNumber, fires the tree click, and returns the list's row count
    // afterwards.
    const auto click = [&](const QString &key) {
        EXPECT_TRUE(items->Tree.locate("FNumber", key));
        items->dxDBTreeView1Click();
        return items->Cds1.recordCount();
    };
    const auto count = [&](const QString &where) {
        return Scalar(d.proxy, "select count(*) from Item where " + where).toInt();
    };
    // 原材料 holds 五金件, 电子件 and 辅料 below it.
    EXPECT_EQ(click("01"), count("FClass in ('01','02','03','06')"));
    EXPECT_EQ(click("02"), count("FClass = '02'"));
    // The quoted key must survive the filter the tree builds: 04's count includes the 0'7 item,
    // and the 0'7 node alone gives exactly 1.
    EXPECT_EQ(click("04"), count("FClass in ('04','0''7')"));
    EXPECT_EQ(click("0'7"), 1);
    EXPECT_TRUE(boxes.empty());
    // The tree click leaves a dataset filter in place; switching it off brings every row back.
    items->Cds1.setFiltered(false);
    EXPECT_EQ(items->Cds1.recordCount(), all);
}

TEST_F(FilterSchemes, TheInListBoxShowsTheRowsOfTheValuesTypedSoFar)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *items = OpenList(main, Items);
    ASSERT_NE(items, nullptr);
    const int all = items->Cds1.recordCount();
    // Without a field to filter, Enter filters nothing.
    items->Edit1->setText("I0001");
    items->Edit1Enter();
    EXPECT_EQ(items->Cds1.recordCount(), all);

    // Once FInFilterField is set, each Enter adds the typed value, quoted, to the label and clears
    // the edit.
    items->FInFilterField = "FNumber";
    // The duplicate I0002 still matches one row, and the quote inside the last value is doubled,
    // so that value matches nothing: 2 rows remain.
    for (const char *value : {"I0001", "I0002", "I0002", "x') or (1=1"}) {
        items->Edit1->setText(value);
        items->Edit1Enter();
    }
    EXPECT_EQ(items->Cds1.recordCount(), 2);
    EXPECT_EQ(items->Label1->text(), "'I0001','I0002','I0002','x'') or (1=1'");
    EXPECT_TRUE(items->Edit1->text().isEmpty());
    // SpeedButton1 clears the values, the label and the filter.
    items->SpeedButton1Click();
    EXPECT_EQ(items->Cds1.recordCount(), all);
    EXPECT_TRUE(items->Label1->text().isEmpty());
    EXPECT_TRUE(items->FInFilterValues.isEmpty());
}

TEST_F(FilterSchemes, CtrlF12ShowsTheFilterGroupOfAFlowBillList)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    // Returns the list action bound to Ctrl+F12, or null when there is none.
    const auto filterKey = [](TFChild &list) -> QAction * {
        for (QAction *a : list.actions())
            if (a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_F12))
                return a;
        return nullptr;
    };
    TFChild *items = OpenList(main, Items);
    ASSERT_NE(items, nullptr);
    // The item list has no such action; on the receipt list the action toggles GroupBox1 between
    // shown and hidden.
    EXPECT_EQ(filterKey(*items), nullptr);
    EXPECT_TRUE(items->GroupBox1->isHidden());
    TFChild *receipts = OpenList(main, QStringLiteral(u"Zelvo0202 采购入库;标准单据"));
    ASSERT_NE(receipts, nullptr);
    QAction *key = filterKey(*receipts);
    ASSERT_NE(key, nullptr);
    key->trigger();
    EXPECT_FALSE(receipts->GroupBox1->isHidden());
    key->trigger();
    EXPECT_TRUE(receipts->GroupBox1->isHidden());
}

TEST_F(FilterSchemes, TheDialogsRowsAreNumberedAndADateFieldIsEditedAsADate)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    const QString day = QStringLiteral("DateTime FTableName.FDate");
    // Reads the Value column's script, which follows the field type of the current row.
    const auto valueScript = [](TFDialog &dlg) {
        return dlg.DBGridEh1->columns().at(dlg.DBGridEh1->columns().indexOfField("Value")).script;
    };
    AnswerDialog([&](TFDialog &dlg) {
        vk::DataSet &rows = dlg.ClientDataSet1;
        rows.append();
        rows.fieldByName("Logic").setValue("Or");
        rows.fieldByName("Filed").setValue(day);
        // Checked before the row is posted: choosing a DateTime field switches the Value column's
        // script at once.
        EXPECT_EQ(valueScript(dlg), "DateTime");
        rows.fieldByName("Relations").setValue(">=");
        rows.fieldByName("Value").setValue("2000-01-01");
        rows.post();
        AddRow(dlg, "String FTableName.FBillNo", "<>", "none");
        // After AddRow the current row is the string row, so the script is empty; moving back to
        // the first row brings DateTime back.
        EXPECT_EQ(valueScript(dlg), "");
        rows.first();
        EXPECT_EQ(valueScript(dlg), "DateTime");
        // The first row keeps no connective; new rows are numbered by their place.
        EXPECT_TRUE(rows.fieldByName("Logic").isNull());
        EXPECT_EQ(rows.fieldByName("EntryID").value().toInt(), 1);
        rows.last();
        EXPECT_EQ(rows.fieldByName("EntryID").value().toInt(), 2);
        // ID ties every row to the scheme being shown, FCaseID.
        EXPECT_EQ(rows.fieldByName("ID").value().toInt(), dlg.FCaseID);
        return vk::ModalResult::Ok;
    });
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    // The Or set on the first row is dropped, and the second row, given no Logic by AddRow, is
    // joined with And.
    EXPECT_EQ(orders->FListWhere.toStdString(),
              " where   FTableName.FDate>='2000-01-01' And FTableName.FBillNo<>'none'");
    // Every order entry passes the condition, so the expected count is the whole of POOrderEntry.
    EXPECT_EQ(orders->Cds1.recordCount(), Scalar(d.proxy, "select count(*) from POOrderEntry").toInt());
}

TEST_F(FilterSchemes, ConditionsThatCannotBeKeptStillFilterAndSaySo)
{
    // With TModCaseEntry dropped, saving the condition rows fails on the server.
    Sql("DEMODATA", "DROP TABLE TModCaseEntry");
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    AnswerDialog([](TFDialog &dlg) {
        AddRow(dlg, ItemName, "=", QStringLiteral(u"螺栓6"));
        return vk::ModalResult::Ok;
    });
    TFChild *items = OpenList(main, Items);
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.back(), QStringLiteral(u"查询条件保存失败"));
    // The list is still filtered by the typed condition: exactly one item named 螺栓6.
    EXPECT_EQ(items->Cds1.recordCount(), 1);
}

// The dialog as a user drives it: every column in view, rows added with Down, field, relation and
// connective picked from the cells' lists, values typed, a scheme saved under a name, then 确定.
TEST_F(FilterSchemes, TheDialogIsFilledAndItsSchemeSavedByKeysAndClicks)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    const QString number = QStringLiteral("String FTableName.FNumber");
    int savedScheme = 0;
    QStringList schemes;
    AnswerDialog([&](TFDialog &dlg) {
        dlg.show();
        // The main window shown just before may take the activation back once: ask until it stays.
        EXPECT_TRUE(WaitFor([&] {
            dlg.activateWindow();
            return WaitForActiveWindow(&dlg, 100);
        }));
        vk::DataGrid *grid = dlg.DBGridEh1;
        const QHeaderView *titles = grid->horizontalHeader();
        // Every column must end inside the viewport, so all of them are visible without scrolling.
        for (int c = 0; c < grid->columns().count(); ++c)
            EXPECT_LE(titles->sectionViewportPosition(c) + titles->sectionSize(c), grid->viewport()->width())
                << "column " << c << " is cut";
        const auto focused = [&]() -> QWidget * { return QApplication::focusWidget(); };
        const auto key = [&](Qt::Key k) {
            QTest::keyClick(focused(), k);
            QCoreApplication::processEvents();
        };
        // Opens the cell's list and moves to the stored value's entry, as the arrows do.
        const auto pick = [&](const char *field, const QString &stored) {
            grid->setCurrentCell(grid->currentIndex().row(), grid->columns().indexOfField(field));
            key(Qt::Key_F2);
            auto *list = qobject_cast<QComboBox *>(focused());
            ASSERT_NE(list, nullptr) << field;
            const int target = grid->columns().at(grid->columns().indexOfField(field)).keyList.indexOf(stored);
            ASSERT_GE(target, 0) << stored.toStdString();
            while (list->currentIndex() < target)
                key(Qt::Key_Down);
            while (list->currentIndex() > target)
                key(Qt::Key_Up);
            key(Qt::Key_Return);
        };
        // Sends the text one character at a time to the focused widget in the Value column, then
        // presses Return.
        const auto type = [&](const char *text) {
            grid->setCurrentCell(grid->currentIndex().row(), grid->columns().indexOfField("Value"));
            ASSERT_NE(focused(), nullptr);
            for (const char *c = text; *c; ++c)
                QTest::keyClick(focused(), *c);
            key(Qt::Key_Return);
        };
        grid->setFocus();
        // Down on the empty grid adds the first condition row.
        key(Qt::Key_Down);

        EXPECT_EQ(grid->gridModel()->rowCount(), 1);
        pick("Filed", number);
        pick("Relations", "Left like");
        type("I000");
        // Down from the filled row adds a second row, as the row count shows.
        key(Qt::Key_Down);
        EXPECT_EQ(grid->gridModel()->rowCount(), 2);
        pick("Logic", "Or");
        pick("Filed", number);
        pick("Relations", "=");
        type("X1");

        QTest::mouseClick(dlg.SpeedButton1, Qt::LeftButton);
        EXPECT_TRUE(dlg.GroupBox1->isVisible());
        QTest::keyClicks(dlg.Edit1, "mine");
        QTest::mouseClick(dlg.Button3, Qt::LeftButton);
        EXPECT_FALSE(dlg.GroupBox1->isVisible());
        for (int i = 0; i < dlg.ListView1->count(); ++i)
            schemes << dlg.ListView1->item(i)->text();
        // FCaseID is read after the save, giving the ID used for the checks on the server.
        savedScheme = dlg.FCaseID;
        EXPECT_EQ(dlg.ClientDataSet1.recordCount(), 2);
        QTest::mouseClick(dlg.Button1, Qt::LeftButton);
        // Clicking Button1 closes the dialog, and its result is returned as the modal result.
        return static_cast<vk::ModalResult>(dlg.result());
    });
    TFChild *items = OpenList(main, Items);
    ASSERT_NE(items, nullptr);
    EXPECT_TRUE(boxes.empty()) << boxes.back().toStdString();
    EXPECT_EQ(schemes, (QStringList{QStringLiteral(u"默认"), QStringLiteral("mine")}));
    EXPECT_EQ(items->FListWhere.toStdString(), " where   FTableName.FNumber like 'I000%' Or FTableName.FNumber='X1'");
    EXPECT_EQ(items->Cds1.recordCount(),
              Scalar(d.proxy, "select count(*) from Item where FNumber like 'I000%' or FNumber = 'X1'").toInt());
    const QString scheme = QString::number(savedScheme);
    EXPECT_EQ(Scalar(d.proxy, "select CaseName from TModCase where ID=" + scheme), "mine");
    EXPECT_EQ(Scalar(d.proxy, "select count(*) from TModCaseEntry where ID=" + scheme), "2");
    EXPECT_EQ(Scalar(d.proxy, "select Value from TModCaseEntry where EntryID=2 and ID=" + scheme), "X1");
    EXPECT_EQ(Scalar(d.proxy, "select Logic from TModCaseEntry where EntryID=2 and ID=" + scheme), "Or");
}

TEST_F(FilterSchemes, OneNameSavedFromTwoDesktopsOfOneUserAtOnceMakesOneScheme)
{
    // Desktop A goes through the intercepting proxy, desktop B through an ordinary one.
    auto *saves = new SchemeSaveKQW;
    Desktop a = NewDesktop(saves);
    Desktop b = NewDesktop();
    TFMain mainA(QStringLiteral("A"), ShellLink{a.proxy, a.tcp.get()});
    TFMain mainB(QStringLiteral("B"), ShellLink{b.proxy, b.tcp.get()});
    mainA.show();
    mainB.show();
    // Both lists open first with the dialog cancelled, so each has a window whose TBA2 can be
    // triggered.
    AnswerDialog([](TFDialog &) { return vk::ModalResult::Cancel; });
    TFChild *listB = OpenList(mainB, Items);
    TFChild *listA = OpenList(mainA, Items);
    ASSERT_TRUE(listA && listB);
    // Each desktop searches again, names the shown condition "mine" and saves it, as the user does.
    AnswerDialog([](TFDialog &dlg) {
        dlg.show();
        AddRow(dlg, ItemName, "Left like", QStringLiteral(u"电阻"));
        QTest::mouseClick(dlg.SpeedButton1, Qt::LeftButton);
        QTest::keyClicks(dlg.Edit1, "mine");
        QTest::mouseClick(dlg.Button3, Qt::LeftButton);
        return vk::ModalResult::Cancel;
    });
    // Desktop B saves the name while A's save is on its way to the server.
    saves->Name = QStringLiteral("mine");
    // The step runs B's search, whose dialog saves "mine", in the middle of A's save, just before
    // A's INSERT is sent.
    saves->BeforeSave = [&] { listB->findChild<QAction *>(QStringLiteral("TBA2"))->trigger(); };
    listA->findChild<QAction *>(QStringLiteral("TBA2"))->trigger();
    // An empty BeforeSave shows the step has run.
    EXPECT_FALSE(saves->BeforeSave);
    // Four dialogs: each list's first opening and each search.
    EXPECT_EQ(dialogs.size(), 4u);
    EXPECT_EQ(Scalar(a.proxy, "select count(*) from TModCase where UserID='AD' and CaseName='mine'"), "1");
    EXPECT_EQ(Scalar(a.proxy, "select count(*) from TModCase where UserID='AD' and CaseName=N'默认'"), "1");
    // The desktop that came second is told, and stores no rows of its own.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front().toStdString(), QStringLiteral(u"方案“mine”已存在").toStdString());
    // Only one desktop's condition row was stored.
    EXPECT_EQ(Scalar(a.proxy, "select count(*) from TModCaseEntry"), "1");
}
