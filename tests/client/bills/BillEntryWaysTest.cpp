// What a user types into the demo's 采购订单 is what the bill keeps, however the editor is left:
// each kind of editor (a formula cell, a lookup cell, a header text, a header lookup) typed into
// and left by each key or click a user leaves it by, then saved through the toolbar; the
// database and the window are read after. And a new order entered by the keyboard alone.
#include "ModuleFixture.h"
#include "BillOpenHook.h"

#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "engine/MetadataLookups.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/editors/DataEditor.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <vector>

namespace {

const QString kOrder = QStringLiteral("{1738F7D9-3D9C-1724-11E2-0B8F6B0D549B}");      // four lines, not audited
const QString kLastLine = QStringLiteral("{0CB1E29C-658C-DA14-95E6-0AF593BD04CF}");   // I0028, 3 × 9.56
const QString kThirdLine = QStringLiteral("{0FD630F1-F29D-0DA9-953F-48F1A09F76B5}");  // I0075, 4 × 82.05
const QString kSalesOrder = QStringLiteral("{E2015522-40CB-ACD0-249A-45845DBE3023}"); // 5, 8 and 46 on three lines

// The order of these members must match the order of the names in the matching `Name` arrays,
// which are indexed by the enum's value.
enum class Kind { FormulaCell, LookupCell, HeaderText, HeaderLookup };
enum class Leave { Enter, Tab, BackTab, Down, Up, ClickLine, ClickField, ClickSave, Close };

// Returns the text used in SCOPED_TRACE, so a failure says which kind of editor and which way of
// leaving it was tried.
const char *Name(Kind k)
{
    constexpr const char *names[] = {"formula cell", "lookup cell", "header text", "header lookup"};
    return names[static_cast<int>(k)];
}
const char *Name(Leave l)
{
    constexpr const char *names[] = {
        "Enter", "Tab", "Shift+Tab", "Down", "Up", "click on a line", "click on a field", "click 保存", "close, 是"};
    return names[static_cast<int>(l)];
}

// Fixture for typing into bills. `boxes` collects every message box across all `InBill` calls in a
// test, so a check slices off its own share. `reader` is a separate connection for reading the
// database, made on first use.
class BillEntryWays : public ModuleServer {
protected:
    // Opens an order from the list by "修改" (the demo's first one; "添加" for a new one) and runs
    // the steps in its shown window; the window is closed after them unless the steps closed it.
    void InBill(const QString &button, const std::function<void(TFBILL &)> &steps,
                const QString &module = QStringLiteral(u"Zelvo0201 采购订单;标准单据"), const QString &key = kOrder)
    {
        Desktop d = NewDesktop();
        TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
        main.show();
        TFChild *orders = OpenList(main, module);
        ASSERT_NE(orders, nullptr);
        // Moves the list onto `key` by record number. If no record matches, the loop ends on the
        // last record and that one is opened.
        for (int i = 1; i <= orders->Cds1.recordCount(); ++i) {
            orders->Cds1.setRecNo(i);
            if (orders->Cds1.fieldByName(QStringLiteral("VKI")).asString() == key)
                break;
        }
        bool shown = false;
        // The hook is in place only while the button is clicked. It sets `shown` when a bill
        // opens, runs the steps, and closes the window if the steps left it open.
        vk::ScopedModalHook watch(BillOpenHook(boxes, shown, {.steps = steps, .close = BillClose::IfStillOpen}));
        QTest::mouseClick(ListButton(*orders, button), Qt::LeftButton);
        // If no bill opened, the last box usually tells why, so it is printed.
        ASSERT_TRUE(shown) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    }

    // What the database holds, read over a connection of its own.
    QString Var(const QString &sql)
    {
        // One reading connection is made on first use and reused for every later query in the
        // test.
        if (!reader)
            reader = std::make_unique<Desktop>(NewDesktop());
        return reader->proxy->GetVarDB(COMPANIES, sql).toString();
    }
    // Reads one column of a stored line by its key. `Header` reads one column of `kOrder` only.
    QString Line(const QString &key, const char *field)
    {
        return Var(QStringLiteral("select %1 from POOrderEntry where VKI='%2'").arg(QLatin1String(field), key));
    }
    QString Header(const char *field)
    {
        return Var(QStringLiteral("select %1 from POOrder where VKI='%2'").arg(QLatin1String(field), kOrder));
    }

    // Keys go to whatever holds focus, since an editor opened inside the grid takes focus once
    // typing starts. The fallback covers a moment when nothing in the application has focus.
    static QWidget *Focused(QWidget *fallback)
    {
        return QApplication::focusWidget() ? QApplication::focusWidget() : fallback;
    }
    static void Press(QWidget *fallback, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Events are processed after each key, so its effect lands before the next key is sent.
        QTest::keyClick(Focused(fallback), static_cast<Qt::Key>(key), mods);
        QCoreApplication::processEvents();
    }
    // A click into the control, and the focus there before anything is typed.
    void Focus(QWidget &control)
    {
        // The click is followed by an explicit setFocus and a wait, so the typing that follows is
        // sure to reach the control.
        QTest::mouseClick(&control, Qt::LeftButton);
        control.setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(WaitFor([&] { return control.hasFocus(); }));
    }
    static void Type(QWidget *fallback, const QString &text)
    {
        // Characters are sent as Latin-1 key clicks. Each string typed in these tests is plain
        // ASCII.
        for (QChar c : text)
            QTest::keyClick(Focused(fallback), c.toLatin1());
        QCoreApplication::processEvents();
    }
    static QWidget *HeaderEditor(TFBILL &bill, const char *field)
    {
        // Finds the first data editor bound to the field among the bill's children, or returns
        // nullptr.
        for (QWidget *w : bill.findChildren<QWidget *>())
            if (auto *e = dynamic_cast<vk::DataEditor *>(w); e && e->fieldName() == QLatin1String(field))
                return w;
        return nullptr;
    }
    static int Column(vk::DataGrid &grid, const char *field)
    {
        return grid.columns().indexOfField(QLatin1String(field));
    }
    static QToolButton *Button(TFBILL &bill, const char *action)
    {
        // `qobject_cast` gives nullptr if the action's widget on the toolbar is not a tool button.
        return qobject_cast<QToolButton *>(bill.ToolBar1->widgetForAction(bill.Action(QLatin1String(action))));
    }
    static void ClickCell(vk::DataGrid &grid, int row, int column)
    {
        // The click goes to the viewport at the cell's center, because an item view takes its
        // mouse events there.
        const QRect cell = grid.visualRect(grid.model()->index(row, column));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
        QCoreApplication::processEvents();
    }

    std::unique_ptr<Desktop> reader;
};

} // namespace

TEST_F(BillEntryWays, TheTypedValueIsKeptHoweverTheEditorIsLeft)
{
    const Kind kinds[] = {Kind::FormulaCell, Kind::LookupCell, Kind::HeaderText, Kind::HeaderLookup};
    const Leave ways[] = {Leave::Enter,     Leave::Tab,        Leave::BackTab,   Leave::Down, Leave::Up,
                          Leave::ClickLine, Leave::ClickField, Leave::ClickSave, Leave::Close};
    int n = 0;
    for (Kind kind : kinds)
        for (Leave way : ways) {
            SCOPED_TRACE(std::string(Name(kind)) + ", left by " + Name(way));
            ++n;
            // A value the bill does not hold yet: the codes alternate, the numbers count up.
            const QString code = n % 2 ? QStringLiteral("2") : QStringLiteral("3");
            const QString typed = kind == Kind::FormulaCell    ? QString::number(10 + n)
                                  : kind == Kind::LookupCell   ? QStringLiteral("I000") + code
                                  : kind == Kind::HeaderLookup ? QStringLiteral("S00") + code
                                                               : QStringLiteral("note%1").arg(n);
            const char *headerField = kind == Kind::HeaderText ? "FNote" : "FSupplier";
            // The stored value is read before the bill opens, so the Close case can show it is
            // unchanged.
            const QString before = kind == Kind::FormulaCell  ? Line(kLastLine, "FQty")
                                   : kind == Kind::LookupCell ? Line(kLastLine, "FItem")
                                                              : Header(headerField);
            // Only the boxes this run adds are checked, since `boxes` keeps those of every earlier
            // run.
            const std::size_t boxesBefore = boxes.size();
            QString shown;
            InBill(QStringLiteral(u"修改"), [&](TFBILL &bill) {
                vk::DataGrid &grid = *bill.FCdss;
                const int last = grid.model()->rowCount() - 1;
                // The order has four lines, so the last row is 3.
                ASSERT_EQ(last, 3);
                QWidget *start = nullptr;
                if (kind == Kind::FormulaCell || kind == Kind::LookupCell) {
                    start = &grid;
                    Focus(grid);
                    // The cell is made current only after the grid has focus, so the typing starts
                    // editing that cell.
                    grid.setCurrentCell(last, Column(grid, kind == Kind::FormulaCell ? "FQty" : "FItem"));
                } else {
                    start = HeaderEditor(bill, headerField);
                    ASSERT_NE(start, nullptr);
                    Focus(*start);
                    // Home and then Shift+End select the editor's whole text, so the typed value
                    // replaces it rather than adding to it.
                    Press(start, Qt::Key_Home);
                    Press(start, Qt::Key_End, Qt::ShiftModifier);
                }
                Type(start, typed);
                switch (way) {
                case Leave::Enter: Press(start, Qt::Key_Return); break;
                case Leave::Tab: Press(start, Qt::Key_Tab); break;
                case Leave::BackTab: Press(start, Qt::Key_Backtab, Qt::ShiftModifier); break;
                case Leave::Down: Press(start, Qt::Key_Down); break;
                case Leave::Up: Press(start, Qt::Key_Up); break;
                // A click on the first line's FNote cell moves off the last line.
                case Leave::ClickLine: ClickCell(grid, 0, Column(grid, "FNote")); break;
                case Leave::ClickField:
                    // The click goes to another header field: FBillNo when FNote is the one typed
                    // into, FNote otherwise.
                    QTest::mouseClick(HeaderEditor(bill, kind == Kind::HeaderText ? "FBillNo" : "FNote"),
                                      Qt::LeftButton);
                    break;
                case Leave::ClickSave:
                // Nothing is done here. The save click or the close button below is what leaves
                // the editor.
                case Leave::Close: break;
                }
                QCoreApplication::processEvents();
                if (way == Leave::Close) {
                    QTest::mouseClick(Button(bill, "ActClose"), Qt::LeftButton);
                    return;
                }
                // Every way except Close ends with the toolbar's save.
                QTest::mouseClick(Button(bill, "ActSave"), Qt::LeftButton);
                QCoreApplication::processEvents();
                // What the window shows after the save.
                vk::DataSet &lines = *grid.dataSet();
                // The last line is found by its key rather than by its position. The model row is
                // then taken as `recNo() - 1`.
                for (lines.first(); !lines.eof(); lines.next())
                    if (lines.fieldByName(QStringLiteral("VKI")).asString() == kLastLine)
                        break;
                if (kind == Kind::FormulaCell)
                    shown = grid.gridModel()->displayText(lines.recNo() - 1, Column(grid, "FQty"));
                else if (kind == Kind::LookupCell)
                    shown = lines.fieldByName(QStringLiteral("FItem")).asString();
                else if (auto *line = qobject_cast<QLineEdit *>(HeaderEditor(bill, headerField)))
                    shown = line->text();
            });
            // This run's boxes only: those added since `boxesBefore`.
            const std::vector<QString> said(boxes.begin() + boxesBefore, boxes.end());
            if (way == Leave::Close) {
                // The typed value counts as a change: the close asks, and "是" leaves it unsaved.
                EXPECT_NE(std::find(said.begin(), said.end(), QStringLiteral(u"单据未保存?\r是否退出")), said.end());
                EXPECT_EQ(kind == Kind::FormulaCell  ? Line(kLastLine, "FQty")
                          : kind == Kind::LookupCell ? Line(kLastLine, "FItem")
                                                     : Header(headerField),
                          before);
                continue;
            }
            EXPECT_NE(std::find(said.begin(), said.end(), QStringLiteral(u"保存成功！")), said.end())
                << (said.empty() ? std::string("no box") : said.front().toStdString());
            // The order keeps its four lines: a line Down added and left untouched is no line.
            EXPECT_EQ(Var(QStringLiteral("select count(*) from POOrderEntry where MASVKI='%1'").arg(kOrder)),
                      QStringLiteral("4"));
            switch (kind) {
            case Kind::FormulaCell:
                // The amount follows the formula qty × 9.56. Run 1's typed "11" gives 105.16.
                EXPECT_EQ(Line(kLastLine, "FQty").toDouble(), typed.toDouble());
                EXPECT_NEAR(Line(kLastLine, "FAmount").toDouble(), typed.toDouble() * 9.56, 0.005);
                EXPECT_EQ(Line(kThirdLine, "FQty").toDouble(), 4.0) << "the line above stays as it was";
                // The third line keeps 4 × 82.05 = 328.20.
                EXPECT_NEAR(Line(kThirdLine, "FAmount").toDouble(), 328.20, 0.005);
                // The header total must equal the sum of the stored line amounts.
                EXPECT_NEAR(Header("FAllAmount").toDouble(),
                            Var(QStringLiteral("select sum(FAmount) from POOrderEntry where MASVKI='%1'").arg(kOrder))
                                .toDouble(),
                            0.005);
                // The cell shows the quantity with two decimals, so run 1 shows "11.00".
                EXPECT_EQ(shown, typed + QStringLiteral(".00"));
                break;
            case Kind::LookupCell:
                EXPECT_EQ(Line(kLastLine, "FItem"), typed);
                EXPECT_EQ(Line(kThirdLine, "FItem"), QStringLiteral("I0075"));
                EXPECT_EQ(shown, typed);
                break;
            case Kind::HeaderText:
                EXPECT_EQ(Header("FNote"), typed);
                EXPECT_EQ(shown, typed);
                break;
            case Kind::HeaderLookup:
                EXPECT_EQ(Header("FSupplier"), typed);
                // The box shows the supplier's name, not the code typed.
                EXPECT_EQ(shown, Var(QStringLiteral("select FName from Supplier where FNumber='%1'").arg(typed)));
                break;
            }
        }
}

TEST_F(BillEntryWays, ANewOrderEnteredByTheKeyboardAloneKeepsEachValueInItsColumn)
{
    QString key;
    InBill(QStringLiteral(u"添加"), [&](TFBILL &bill) {
        // The supplier by its code, left by Tab.
        QWidget *supplier = HeaderEditor(bill, "FSupplier");
        ASSERT_NE(supplier, nullptr);
        Focus(*supplier);
        Type(supplier, QStringLiteral("S001"));
        Press(supplier, Qt::Key_Tab);
        // The header lookup keeps the code typed, not the name it shows.
        EXPECT_EQ(bill.Cds1().fieldByName(QStringLiteral("FSupplier")).asString(), QStringLiteral("S001"));
        // A first line by Down, then the item, Enter, Tab, 5, Tab, 4.5, Tab.
        vk::DataGrid &grid = *bill.FCdss;
        grid.setFocus();
        ASSERT_TRUE(WaitFor([&] { return grid.hasFocus(); }));
        // In an empty grid, Down starts the first line.
        Press(&grid, Qt::Key_Down);
        ASSERT_EQ(grid.model()->rowCount(), 1);
        // At most six Tabs are pressed to reach the item column; the loop stops as soon as it is
        // current.
        for (int i = 0; i < 6 && grid.currentColumn() != Column(grid, "FItem"); ++i)
            Press(&grid, Qt::Key_Tab);
        ASSERT_EQ(grid.currentColumn(), Column(grid, "FItem"));
        Type(&grid, QStringLiteral("I0001"));
        // Enter confirms the item lookup before Tab moves on to the quantity.
        Press(&grid, Qt::Key_Return);
        Press(&grid, Qt::Key_Tab);
        EXPECT_EQ(grid.currentColumn(), Column(grid, "FQty"));
        Type(&grid, QStringLiteral("5"));
        Press(&grid, Qt::Key_Tab);
        EXPECT_EQ(grid.currentColumn(), Column(grid, "FPrice")) << "the column the user sees";
        Type(&grid, QStringLiteral("4.5"));
        Press(&grid, Qt::Key_Tab);
        EXPECT_EQ(grid.currentColumn(), Column(grid, "FAmount"));
        vk::DataSet &lines = *grid.dataSet();
        EXPECT_EQ(lines.fieldByName(QStringLiteral("FItem")).asString(), QStringLiteral("I0001"));
        EXPECT_DOUBLE_EQ(lines.fieldByName(QStringLiteral("FQty")).asFloat(), 5.0);
        EXPECT_DOUBLE_EQ(lines.fieldByName(QStringLiteral("FPrice")).asFloat(), 4.5);
        // The line's formula gives 5 × 4.5 = 22.5.
        EXPECT_DOUBLE_EQ(lines.fieldByName(QStringLiteral("FAmount")).asFloat(), 22.5);
        QTest::mouseClick(Button(bill, "ActSave"), Qt::LeftButton);
        // The key is read from the window after the save, so the stored rows can be found by it.
        key = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
    });
    ASSERT_FALSE(key.isEmpty());
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), QStringLiteral(u"保存成功！")), boxes.end());
    // %1 is filled with the column to read, for the one stored line of the new order.
    const QString line = QStringLiteral("select %1 from POOrderEntry where MASVKI='") + key + QLatin1Char('\'');
    EXPECT_EQ(Var(line.arg(QStringLiteral("count(*)"))), QStringLiteral("1"));
    EXPECT_EQ(Var(line.arg(QStringLiteral("FItem"))), QStringLiteral("I0001"));
    EXPECT_EQ(Var(line.arg(QStringLiteral("FQty"))).toDouble(), 5.0);
    EXPECT_EQ(Var(line.arg(QStringLiteral("FPrice"))).toDouble(), 4.5);
    EXPECT_EQ(Var(line.arg(QStringLiteral("FAmount"))).toDouble(), 22.5);
    EXPECT_EQ(Var(QStringLiteral("select FSupplier from POOrder where VKI='%1'").arg(key)), QStringLiteral("S001"));
}

// A line started and left untouched is no line, in whichever of the order's line grids it was
// started: each grid's page is brought up by its tab, a line started there as a user starts one
// (Down on the last line, a double click in an empty grid), the user goes to another window
// (so the grid is not left for a control of its own window) and saves by the order's button.
TEST_F(BillEntryWays, AnUntouchedNewLineInAnyLineGridIsNotSaved)
{
    QStringList tried;
    for (const char *name : {"FCdss", "FCdss2", "FCdss3", "FCdss4", "FCdss5", "FCdss6"}) {
        SCOPED_TRACE(name);
        if (!reader)
            reader = std::make_unique<Desktop>(NewDesktop());
        // An empty table name means the module has no such grid, which is skipped.
        const QString table = GetModuleTableName(*reader->proxy, QStringLiteral("Zelvo0201"), QLatin1String(name));
        if (table.isEmpty())
            continue;
        // The whole table is counted, not just this order's rows, so a stray line saved under any
        // key shows up.
        const QString count = QStringLiteral("select count(*) from ") + table;
        const QString stored = Var(count);
        const std::size_t boxesBefore = boxes.size();
        bool started = false;
        InBill(QStringLiteral(u"修改"), [&](TFBILL &bill) {
            auto *grid = bill.findChild<vk::DataGrid *>(QLatin1String(name));
            ASSERT_NE(grid, nullptr);
            vk::DataSet *lines = grid->dataSet();
            // A grid with no open data or no editable rows gets no line. `started` stays false and
            // the grid is skipped.
            if (!lines || !lines->active() || !grid->rowsEditable())
                return;
            // Walks up through every tab widget above the grid and clicks the tab whose page holds
            // it, so nested pages are all brought up.
            for (QWidget *w = grid->parentWidget(); w; w = w->parentWidget())
                if (auto *pages = qobject_cast<QTabWidget *>(w))
                    for (int i = 0; i < pages->count(); ++i)
                        if (pages->widget(i)->isAncestorOf(grid))
                            QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {},
                                              pages->tabBar()->tabRect(i).center());
            QCoreApplication::processEvents();
            ASSERT_TRUE(grid->isVisible());
            Focus(*grid);
            const int rows = lines->recordCount();
            // An empty grid starts its line by a double click. Otherwise the cursor goes to the
            // last row and Down starts a new one.
            if (rows == 0) {
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton);
            } else {
                grid->setCurrentCell(rows - 1, std::max(grid->currentIndex().column(), 0));
                Press(grid, Qt::Key_Down);
            }
            QCoreApplication::processEvents();
            ASSERT_EQ(lines->state(), vk::DataSetState::Insert);
            // A separate top-level line edit takes the focus out of the bill's window. The asserts
            // show that this alone neither posts nor cancels the line.
            QLineEdit elsewhere;
            elsewhere.show();
            Focus(elsewhere);
            ASSERT_EQ(lines->state(), vk::DataSetState::Insert);
            started = true;
            QTest::mouseClick(Button(bill, "ActSave"), Qt::LeftButton);
            QCoreApplication::processEvents();
            // After the save the grid's data is back in Browse with its old row count, so the
            // untouched line was dropped, not stored.
            EXPECT_EQ(lines->state(), vk::DataSetState::Browse);
            EXPECT_EQ(lines->recordCount(), rows);
        });
        if (!started)
            continue;
        tried << QLatin1String(name);
        const std::vector<QString> said(boxes.begin() + boxesBefore, boxes.end());
        EXPECT_NE(std::find(said.begin(), said.end(), QStringLiteral(u"保存成功！")), said.end())
            << (said.empty() ? std::string("no box") : said.front().toStdString());
        EXPECT_EQ(Var(count), stored);
    }
    // The lines' grid and a grid of another page at least.
    EXPECT_GE(tried.size(), 2) << tried.join(QLatin1Char(' ')).toStdString();
}

TEST_F(BillEntryWays, ACodeThatMatchesNothingIsSaidAndTheOldValueStays)
{
    InBill(QStringLiteral(u"修改"), [&](TFBILL &bill) {
        QWidget *supplier = HeaderEditor(bill, "FSupplier");
        ASSERT_NE(supplier, nullptr);
        Focus(*supplier);
        Press(supplier, Qt::Key_Home);
        Press(supplier, Qt::Key_End, Qt::ShiftModifier);
        Type(supplier, QStringLiteral("S999"));
        Press(supplier, Qt::Key_Tab);
        QCoreApplication::processEvents();
        // The unmatched supplier code leaves the header's S001 in place.
        EXPECT_EQ(bill.Cds1().fieldByName(QStringLiteral("FSupplier")).asString(), QStringLiteral("S001"));
        vk::DataGrid &grid = *bill.FCdss;
        grid.setFocus();
        ASSERT_TRUE(WaitFor([&] { return grid.hasFocus(); }));
        grid.setCurrentCell(0, Column(grid, "FItem"));
        Type(&grid, QStringLiteral("X9"));
        Press(&grid, Qt::Key_Tab);
        QCoreApplication::processEvents();
        grid.dataSet()->first();
        // The unmatched item leaves the first line's I0020 in place.
        EXPECT_EQ(grid.dataSet()->fieldByName(QStringLiteral("FItem")).asString(), QStringLiteral("I0020"));
    });
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), QStringLiteral(u"找不到“S999”对应的资料，请重新输入！")),
              boxes.end());
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), QStringLiteral(u"找不到“X9”对应的资料，请重新输入！")),
              boxes.end());
}

// The header total a formula writes is what the window shows: after a quantity is typed and the
// cell left by Tab, by a click on a line or on a header field, the total editor's text is the new
// total, and the window's pixels there are those of a plain line edit holding that text.
TEST_F(BillEntryWays, TheHeaderTotalOnScreenFollowsTheFormulaHoweverTheCellIsLeft)
{
    const Leave ways[] = {Leave::Tab, Leave::ClickLine, Leave::ClickField};
    int n = 0;
    for (Leave way : ways) {
        SCOPED_TRACE(std::string("left by ") + Name(way));
        // The quantities typed are 21, 22 and 23, one per way of leaving.
        const QString typed = QString::number(20 + ++n);
        InBill(QStringLiteral(u"修改"), [&](TFBILL &bill) {
            vk::DataGrid &grid = *bill.FCdss;
            auto *total = qobject_cast<QLineEdit *>(HeaderEditor(bill, "FAllAmount"));
            ASSERT_NE(total, nullptr);
            const QString before = total->text();
            Focus(grid);
            grid.setCurrentCell(3, Column(grid, "FQty"));
            Type(&grid, typed);
            switch (way) {
            case Leave::Tab: Press(&grid, Qt::Key_Tab); break;
            case Leave::ClickLine: ClickCell(grid, 0, Column(grid, "FNote")); break;
            default: QTest::mouseClick(HeaderEditor(bill, "FNote"), Qt::LeftButton); break;
            }
            // Several rounds let events posted by earlier events run too, before anything is read.
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            // The total stands on a page of its own: the user turns to it.
            for (QWidget *page = total; page && !total->isVisible(); page = page->parentWidget())
                if (auto *tabs = qobject_cast<QTabWidget *>(page->parentWidget() ? page->parentWidget()->parentWidget()
                                                                                 : nullptr);
                    tabs && tabs->indexOf(page) >= 0) {
                    QTabBar *bar = tabs->tabBar();
                    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tabs->indexOf(page)).center());
                    QCoreApplication::processEvents();
                }
            ASSERT_TRUE(total->isVisible());
            vk::DataSet &lines = *grid.dataSet();
            double amounts = 0;
            // FAmount is summed over every row by bookmark, giving the total the formula should
            // have written.
            for (const vk::Bookmark b : lines.allRows())
                amounts += lines.valueAt(b, lines.fieldByName(QStringLiteral("FAmount")).index()).toDouble();
            EXPECT_NE(total->text(), before);
            // Thousands separators are removed before the shown text is parsed.
            EXPECT_NEAR(QString(total->text()).remove(QLatin1Char(',')).toDouble(), amounts, 0.005);
            EXPECT_NEAR(bill.Cds1().fieldByName(QStringLiteral("FAllAmount")).asFloat(), amounts, 0.005);
            // The window as last painted, against a plain line edit of the same look and text.
            QWidget *window = total->window();
            const QRect at(total->mapTo(window, QPoint(0, 0)), total->size());
            // The pixels are grabbed from the screen, so they show what the window last painted,
            // not what the editor would paint now.
            const QImage screen = window->screen()
                                      ->grabWindow(window->winId(), at.x(), at.y(), at.width(), at.height())
                                      .toImage()
                                      .convertToFormat(QImage::Format_RGB32);
            // The twin shares the total's parent, geometry, font, frame, alignment, read-only and
            // enabled state, and text. Equal images mean the total shows only that plain text.
            QLineEdit twin(total->parentWidget());
            twin.setGeometry(total->geometry());
            twin.setFont(total->font());
            twin.setFrame(total->hasFrame());
            twin.setAlignment(total->alignment());
            twin.setReadOnly(total->isReadOnly());
            twin.setEnabled(total->isEnabled());
            twin.setText(total->text());
            const QImage plain = twin.grab().toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(screen, plain);
        });
    }
}

// "变更" of a sales order typed by the keyboard and the mouse: each quantity typed into its line and
// left by Tab, an arrow or a click on a header field lands on its own line, the order's amounts follow,
// and the version kept of the order before the change holds the quantities it had.
TEST_F(BillEntryWays, AChangeTypedIntoEachLineKeepsEachValueOnItsLineAndTheOldOnesInItsVersion)
{
    std::vector<double> shown;
    InBill(
        QStringLiteral(u"修改"),
        [&](TFBILL &bill) {
            // The change action must switch the window to "变更" before anything is typed.
            QTest::mouseClick(Button(bill, "ActBEdit"), Qt::LeftButton);
            QCoreApplication::processEvents();
            EXPECT_EQ(bill.windowTitle(), QStringLiteral(u"变更"));
            vk::DataGrid &grid = *bill.FCdss;
            ASSERT_EQ(grid.model()->rowCount(), 3);
            const int qty = Column(grid, "FQty");
            Focus(grid);
            grid.setCurrentCell(0, qty);
            Type(&grid, QStringLiteral("70"));
            // Each line is left a different way: Tab, then Up, then a click on the header's FNote.
            Press(&grid, Qt::Key_Tab);
            ClickCell(grid, 1, qty);
            Type(&grid, QStringLiteral("80"));
            Press(&grid, Qt::Key_Up);
            EXPECT_EQ(grid.currentIndex().row(), 0) << "the arrow left the cell for the line above";
            ClickCell(grid, 2, qty);
            Type(&grid, QStringLiteral("90"));
            QWidget *note = HeaderEditor(bill, "FNote");
            ASSERT_NE(note, nullptr);
            QTest::mouseClick(note, Qt::LeftButton);
            QCoreApplication::processEvents();
            QTest::mouseClick(Button(bill, "ActSave"), Qt::LeftButton);
            QCoreApplication::processEvents();
            // After the save the window returns to "修改".
            EXPECT_EQ(bill.windowTitle(), QStringLiteral(u"修改"));
            vk::DataSet &lines = *grid.dataSet();
            for (lines.first(); !lines.eof(); lines.next())
                shown.push_back(lines.fieldByName(QStringLiteral("FQty")).asFloat());
        },
        QStringLiteral(u"Zelvo0301 销售订单;标准单据"), kSalesOrder);
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), QStringLiteral(u"保存成功！")), boxes.end());
    // Sorted, so the check does not depend on the order the lines are walked in.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<double>{70, 80, 90}));
    const QString line = QStringLiteral("select %1 from SOOrderEntry where MASVKI='") + kSalesOrder +
                         QStringLiteral("' and FEntryID=%2");
    // The demo order was changed once before: the version this change kept is its newest.
    const QString newest = QStringLiteral("(select max(FVersion) from SOOrderEntryVersion where MASVKI='") +
                           kSalesOrder + QStringLiteral("')");
    const QString version = QStringLiteral("select %1 from SOOrderEntryVersion where MASVKI='") + kSalesOrder +
                            QStringLiteral("' and FVersion=") + newest + QStringLiteral(" and FEntryID=%2");
    // For each line: its entry number, the quantity typed, its price, and the quantity it held
    // before the change.
    const struct {
        int entry;
        double qty, price, before;
    } rows[] = {{1, 70, 20.72, 5}, {2, 80, 80.94, 8}, {3, 90, 58.62, 46}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.entry);
        EXPECT_DOUBLE_EQ(Var(line.arg(QStringLiteral("FQty")).arg(row.entry)).toDouble(), row.qty);
        EXPECT_NEAR(Var(line.arg(QStringLiteral("FAmount")).arg(row.entry)).toDouble(), row.qty * row.price, 0.005);
        EXPECT_DOUBLE_EQ(Var(version.arg(QStringLiteral("FQty")).arg(row.entry)).toDouble(), row.before);
    }
    // The change adds no line and drops none.
    EXPECT_EQ(Var(QStringLiteral("select count(*) from SOOrderEntry where MASVKI='") + kSalesOrder + "'"),
              QStringLiteral("3"));
    // The newest version holds one row for each of the three lines.
    EXPECT_EQ(Var(QStringLiteral("select count(*) from SOOrderEntryVersion where MASVKI='") + kSalesOrder +
                  QStringLiteral("' and FVersion=") + newest),
              QStringLiteral("3"));
}
