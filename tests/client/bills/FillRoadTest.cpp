// The demo bills' fill and cascade scripts through their widgets: 销售订单's order template
// fills the lines and its date draws the month's number and flows into the lines;
// 采购入库 pulls an order's lines by the number typed into its bar-code editor.
#include "ModuleFixture.h"
#include "BillOpenHook.h"

#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/editors/ChoiceEditors.h"
#include "grid/editors/DateEditors.h"
#include "grid/editors/TextEditors.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

// Drives the demo company's bill windows end to end, through clicks, keys and direct handler
// calls, and then checks what the server stored. Each test builds a desktop and a main window,
// then asks WithNewBill to open a module's list and press its add button. A modal hook then runs
// the test's steps inside the new bill while it is shown. The steps copy values into locals
// captured by reference; the checks on those values run only after the window has gone, together
// with queries against the company database. Message texts gathered in `boxes` show which prompts
// appeared, and they also explain a failed open.
class FillRoad : public ModuleServer {
protected:
    // Opens a new bill of the list's module and runs `work` on it while it is shown.
    bool WithNewBill(TFMain &main, const QString &module, const std::function<void(TFBILL &)> &work)
    {
        // A null list or an inactive dataset means the list's query never ran, so no add button
        // can be trusted and the open counts as failed.
        TFChild *list = OpenList(main, module);
        if (!list || !list->Cds1.active()) // the list's query ran
            return false;
        // The hook is set up before the click so that the steps run against the bill that the
        // click opens. Being scoped, it is removed when WithNewBill returns, so a later bill does
        // not rerun these steps.
        bool shown = false;
        vk::ScopedModalHook watch(BillOpenHook(boxes, shown, {.steps = work, .show = BillShow::Exposed}));
        // Only the first toolbar button whose action text starts with 添加 is clicked. If there is
        // none, nothing opens and `shown` stays false.
        for (QToolButton *b : list->ToolBar1->findChildren<QToolButton *>())
            if (b->defaultAction() && b->defaultAction()->text().startsWith(QStringLiteral(u"添加"))) {
                QTest::mouseClick(b, Qt::LeftButton);
                break;
            }
        // Reports only whether the bill was shown. An ASSERT failing inside `work` leaves just the
        // lambda, so the failure surfaces through gtest rather than through this value.
        return shown;
    }

    // Reads a field as text by its ASCII name; the tests use it for both header and line datasets.
    static QString Text(vk::DataSet &ds, const char *field)
    {
        return ds.fieldByName(QString::fromLatin1(field)).asString();
    }
};

} // namespace

TEST_F(FillRoad, AnOrderTemplateFillsTheLinesAndTheDateFlowsIntoThem)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    QStringList items;
    QString deliveryBefore, deliveryAfter, numberBefore, numberAfter, refusedNumber;
    double amount = -1, price = -1, wholesaleAmount = -1, wholesaleBase = -1;
    QString foundItem, savedTitle, savedNumber;
    // Locals start at -1 or empty, so any step that was skipped because an earlier ASSERT left the
    // lambda shows up as a failed check below.
    const bool shown = WithNewBill(main, QStringLiteral(u"Zelvo0301 销售订单;标准单据"), [&](TFBILL &bill) {
        auto *templ = bill.findChild<vk::DbComboBox *>(QStringLiteral("TE61"));
        ASSERT_NE(templ, nullptr);
        templ->setFocus();
        // Down selects the first template in the combo. Its lines appear later, so the test waits
        // until at least five lines exist.
        QTest::keyClick(templ, Qt::Key_Down); // "常用五金"
        vk::DataSet &lines = *bill.FCdss->dataSet();
        WaitFor([&] { return lines.recordCount() >= 5; }, 5000);
        // Record numbers are 1-based, so the loop runs from 1 through recordCount and collects
        // each line's item in order.
        for (int pos = 1; pos <= lines.recordCount(); ++pos) {
            lines.setRecNo(pos);
            items << Text(lines, "FItem");
        }
        // The first line is read before any edit, so its amount can be checked against 10 × price,
        // for example price 3.5 gives amount 35.
        lines.setRecNo(1);
        price = lines.fieldByName(QStringLiteral("FPrice")).value().toDouble();
        amount = lines.fieldByName(QStringLiteral("FAmount")).value().toDouble();
        deliveryBefore = Text(lines, "FDeliveryDate");
        // The header number is taken before the date changes; both the refused date and the later
        // date are compared against it.
        numberBefore = Text(bill.Cds1(), "FBillNo");

        // The customer's part number (an item's model) finds the item; the wholesale kind takes 10 % off.
        lines.setRecNo(2);
        // The line is put into edit mode first so that setting the customer part number goes
        // through the field's lookup. The found item is read straight afterwards and is expected
        // to be I0003.
        lines.edit();
        lines.fieldByName(QStringLiteral("FCustItemNo")).setValue(vk::Variant(QStringLiteral(u"规格-3")));
        foundItem = Text(lines, "FItem");
        // The price-kind column's onUpdateData handler is called directly with kind "2", rather
        // than picking from the combo. The ASSERTs stop the steps if the column or its handler is
        // missing.
        const int kind = bill.FCdss->columns().indexOfField(QStringLiteral("FPriceKind"));
        ASSERT_GE(kind, 0);
        ASSERT_TRUE(bill.FCdss->columns().at(kind).onUpdateData);
        vk::UpdateData wholesale{QStringLiteral("2"), vk::Variant(QStringLiteral("2"))};
        bill.FCdss->columns().at(kind).onUpdateData(wholesale);
        // The base is qty × price after the kind change. With qty 4 and price 5, for example, the
        // base is 20 and the wholesale amount must be about 18.
        wholesaleAmount = lines.fieldByName(QStringLiteral("FAmount")).value().toDouble();
        wholesaleBase = lines.fieldByName(QStringLiteral("FQty")).value().toDouble() *
                        lines.fieldByName(QStringLiteral("FPrice")).value().toDouble();
        lines.post();

        // A date inside the locked period is refused; a later one draws its month's number.
        auto *date = bill.findChild<vk::DbDateTimeEdit *>(QStringLiteral("TE3"));
        ASSERT_NE(date, nullptr);
        // A date in the locked period should raise 日期不合法！ and leave FBillNo equal to the number
        // taken earlier.
        date->setDate(QDate(2016, 5, 1));
        refusedNumber = Text(bill.Cds1(), "FBillNo");
        // A date in March 2025 should draw a new number containing 2025 and push the delivery date
        // onto the lines.
        date->setDate(QDate(2025, 3, 15));
        numberAfter = Text(bill.Cds1(), "FBillNo");
        // The last line is checked so the date is seen to reach past the first line; the server
        // query below covers all five lines.
        lines.setRecNo(lines.recordCount());
        deliveryAfter = Text(lines, "FDeliveryDate");
        // Saved with a customer: the lines reach the server with their delivery date.
        bill.Cds1().edit();
        bill.Cds1().fieldByName(QStringLiteral("FCustomer")).setValue(vk::Variant(QStringLiteral("C001")));
        bill.Action(QStringLiteral("ActSave"))->trigger();
        // After a successful save the title reads 修改, and the number read next must be the one
        // drawn for 2025.
        savedTitle = bill.windowTitle();
        savedNumber = Text(bill.Cds1(), "FBillNo");
    });
    ASSERT_TRUE(shown) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    EXPECT_EQ(items, (QStringList{QStringLiteral("I0001"), QStringLiteral("I0007"), QStringLiteral("I0013"),
                                  QStringLiteral("I0019"), QStringLiteral("I0025")}));
    EXPECT_GT(price, 0);
    EXPECT_DOUBLE_EQ(amount, 10 * price); // the quantity's formula ran for the copied values
    EXPECT_FALSE(deliveryBefore.isEmpty());
    EXPECT_EQ(foundItem, QStringLiteral("I0003"));
    EXPECT_GT(wholesaleBase, 0);
    EXPECT_NEAR(wholesaleAmount, wholesaleBase * 0.9, 0.001);
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), QStringLiteral(u"日期不合法！")), boxes.end());
    EXPECT_EQ(refusedNumber, numberBefore);
    EXPECT_NE(numberAfter, numberBefore);
    EXPECT_TRUE(numberAfter.contains(QLatin1String("2025"))) << numberAfter.toStdString();
    EXPECT_TRUE(deliveryAfter.startsWith(QLatin1String("2025-03-15"))) << deliveryAfter.toStdString();
    EXPECT_EQ(savedTitle, QStringLiteral(u"修改"));
    EXPECT_EQ(savedNumber, numberAfter);
    // Counts saved lines of this number whose delivery date is on or after 2025-03-15. All five
    // template lines must qualify.
    EXPECT_EQ(d.proxy
                  ->GetVarDB(COMPANIES, QStringLiteral("select count(*) from SOOrderEntry e inner join SOOrder h on "
                                                       "h.VKI = e.MASVKI where h.FBillNo = '") +
                                            savedNumber + QStringLiteral("' and e.FDeliveryDate >= '2025-03-15'"))
                  .toInt(),
              5);
}

TEST_F(FillRoad, AnOrderNumberTypedIntoTheBarCodeEditorPullsItsLines)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    // min() over the join picks one fixed order that has at least one entry line, so the pull has
    // something to return.
    const QString order = d.proxy
                              ->GetVarDB(COMPANIES, QStringLiteral("select min(h.FBillNo) from POOrder h inner join "
                                                                   "POOrderEntry e on e.MASVKI = h.VKI"))
                              .toString();
    ASSERT_FALSE(order.isEmpty());
    // The order's line count on the server is the expected size of both the first pull and the
    // repeated pull.
    const int orderLines =
        d.proxy
            ->GetVarDB(COMPANIES, QStringLiteral("select count(*) from POOrderEntry e inner join "
                                                 "POOrder h on e.MASVKI = h.VKI where h.FBillNo = '") +
                                      order + QLatin1Char('\''))
            .toInt();
    ASSERT_GT(orderLines, 0);
    int pulled = 0, pulledAgain = 0;
    QString kind, source;
    const bool shown = WithNewBill(main, QStringLiteral(u"Zelvo0202 采购入库;标准单据"), [&](TFBILL &bill) {
        auto *code = bill.findChild<vk::DbTextEdit *>(QStringLiteral("TE61"));
        ASSERT_NE(code, nullptr);
        // The editor's tooltip names the GetQueryToBill call it is bound to, which shows the
        // editor is wired to a stored query.
        EXPECT_TRUE(code->toolTip().startsWith(QLatin1String("GetQueryToBill(")));
        code->setFocus();
        QTest::keyClicks(code, order);
        // editingFinished is emitted by hand because typed keys alone don't commit the code.
        // QueryPull is then called directly on the same editor.
        emit code->editingFinished(); // the code reaches its field
        bill.QueryPull(*code);
        vk::DataSet &lines = *bill.FCdss->dataSet();
        pulled = lines.recordCount();
        lines.setRecNo(1);
        // The field name FSrurceType is used as the dataset spells it; the pulled lines should
        // carry kind 201 and a non-empty source key.
        kind = Text(lines, "FSrurceType");
        source = Text(lines, "FOrderInterID");
        // The same order scanned again updates its lines instead of doubling them.
        bill.QueryPull(*code);
        pulledAgain = lines.recordCount();
    });
    ASSERT_TRUE(shown) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    EXPECT_EQ(pulled, orderLines);
    EXPECT_EQ(pulledAgain, orderLines);
    EXPECT_EQ(kind, QStringLiteral("201"));
    EXPECT_FALSE(source.isEmpty());
}

// A scanned code is outside input: where the stored query already quotes its
// placeholder, the code stays a value inside that literal and pulls nothing.
TEST_F(FillRoad, ACodeTypedIntoTheStoredQuerysLiteralStaysAValue)
{
    // Rewrites the stored query for Zelvo0202T before the desktop is built. The placeholder now
    // sits inside a quoted LIKE pattern, and the doubled quotes are SQL escapes inside the outer
    // literal.
    Sql(QStringLiteral("DEMOSYS"),
        QStringLiteral("UPDATE sysQuery SET FSQLString = 'SELECT e.FEntryID, e.VKI AS "
                       "FOrderInterID, e.FItem, e.FQty, e.FPrice, ''201'' AS FSrurceType FROM "
                       "POOrderEntry e INNER JOIN POOrder h ON h.VKI = e.MASVKI WHERE "
                       "h.FBillNo like ''%:BarCodeKey%''' WHERE FBillNo = 'Zelvo0202T'"));
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    int pulled = -1;
    const bool shown = WithNewBill(main, QStringLiteral(u"Zelvo0202 采购入库;标准单据"), [&](TFBILL &bill) {
        auto *code = bill.findChild<vk::DbTextEdit *>(QStringLiteral("TE61"));
        ASSERT_NE(code, nullptr);
        code->setFocus();
        // The typed text would widen the WHERE clause if it were spliced in as SQL. Return
        // triggers the pull here, without an explicit QueryPull call.
        QTest::keyClicks(code, QStringLiteral(" OR 1=1 OR h.FBillNo="));
        QTest::keyClick(code, Qt::Key_Return);
        // No bill number contains this text, so zero lines shows that the code stayed inside the
        // literal.
        pulled = bill.FCdss->dataSet()->recordCount();
    });
    ASSERT_TRUE(shown);
    EXPECT_EQ(pulled, 0) << "the typed code became part of the query";
}

TEST_F(FillRoad, AProductTypedIntoATaskLineExpandsItsBillOfMaterialAndTheWarehouseFlowsOn)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    QString materials, lineStock, materialStock, savedTitle, savedKey;
    const bool shown = WithNewBill(main, QStringLiteral(u"Zelvo0602 生产任务单;标准单据"), [&](TFBILL &bill) {
        // The task has two grids: FCdss holds the product lines and FCdss2 holds the materials
        // that their bills of material expand into.
        vk::DataGrid &grid = *bill.FCdss;
        vk::DataSet &lines = *grid.dataSet();
        vk::DataSet &mats = *bill.FCdss2->dataSet();
        const int column = grid.columns().indexOfField(QStringLiteral("FItem"));
        ASSERT_GE(column, 0);
        grid.setFocus();
        QTest::keyClick(&grid, Qt::Key_Down); // the first line
        grid.setCurrentCell(0, column);
        // F2 opens the cell editor, which must then have focus rather than the grid itself; Ctrl+A
        // selects the old text so the typed code replaces it.
        QTest::keyClick(&grid, Qt::Key_F2);
        QWidget *editor = QApplication::focusWidget();
        ASSERT_NE(editor, &grid);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("I0003"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClick(editor, Qt::Key_Return);
        // Waits until the expansion has produced at least three materials before reading them.
        WaitFor([&] { return mats.recordCount() >= 3; }, 5000);
        QStringList items;
        for (int pos = 1; pos <= mats.recordCount(); ++pos) {
            mats.setRecNo(pos);
            // Each material is written as item x qty, so the expected list is I0001x2 I0002x4
            // I0005x1.
            items << Text(mats, "FItem") + QLatin1Char('x') + Text(mats, "FQty");
        }
        materials = items.join(QLatin1Char(' '));
        // edit() is called only from Browse, since the line may already be in edit mode after the
        // cell editor.
        if (lines.state() == vk::DataSetState::Browse)
            lines.edit();
        lines.fieldByName(QStringLiteral("FQty")).setValue(1);
        lines.post();
        // A warehouse chosen for a task that had one flows into the lines and on into the materials.
        bill.Cds1().edit();
        // W01 is set directly so the task already has a warehouse. Picking W02 afterwards should
        // raise 是否更新明细表！ and carry W02 into the lines and the materials.
        bill.Cds1().fieldByName(QStringLiteral("FStock")).setValue(vk::Variant(QStringLiteral("W01")));
        auto *stock = bill.findChild<vk::DbLookupCombo *>(QStringLiteral("TE4"));
        ASSERT_NE(stock, nullptr);
        emit stock->keyPicked(vk::Variant(QStringLiteral("W02")));
        lines.setRecNo(1);
        lineStock = Text(lines, "FStock");
        mats.setRecNo(mats.recordCount());
        materialStock = Text(mats, "FStock");
        bill.Action(QStringLiteral("ActSave"))->trigger();
        savedTitle = bill.windowTitle();
        // The saved header key selects this task's materials on the server, and all three must
        // carry W02.
        savedKey = Text(bill.Cds1(), "VKI");
    });
    ASSERT_TRUE(shown) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    EXPECT_EQ(materials, QStringLiteral("I0001x2 I0002x4 I0005x1"))
        << QStringList(boxes.begin(), boxes.end()).join(QLatin1Char('\n')).toStdString();
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), QStringLiteral(u"是否更新明细表！")), boxes.end());
    EXPECT_EQ(lineStock, QStringLiteral("W02"));
    EXPECT_EQ(materialStock, QStringLiteral("W02"));
    EXPECT_EQ(savedTitle, QStringLiteral(u"修改"));
    EXPECT_EQ(d.proxy
                  ->GetVarDB(COMPANIES, QStringLiteral("select count(*) from PPTaskMaterial where FStock = 'W02' and "
                                                       "MASVKI = '") +
                                            savedKey + QLatin1Char('\''))
                  .toInt(),
              3);
}

// Two products sharing a material: the second fill finds it listed and appends its other material
// while the cursor stands on the shared one; the appended line follows the last, so every material
// keeps a line number of its own.
TEST_F(FillRoad, ASecondProductsMaterialAppendedBehindASharedOneTakesTheNextLineNumber)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    QString savedKey;
    const bool shown = WithNewBill(main, QStringLiteral(u"Zelvo0602 生产任务单;标准单据"), [&](TFBILL &bill) {
        vk::DataGrid &grid = *bill.FCdss;
        vk::DataSet &mats = *bill.FCdss2->dataSet();
        const int column = grid.columns().indexOfField(QStringLiteral("FItem"));
        ASSERT_GE(column, 0);
        // W01 is typed into the warehouse editor and confirmed, and Tab then moves focus on before
        // the lines are filled.
        auto *store = bill.findChild<QWidget *>(QStringLiteral("TE4"));
        ASSERT_NE(store, nullptr);
        store->setFocus();
        QTest::keyClicks(store, QStringLiteral("W01"));
        QTest::keyClick(store, Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // I0010 lists I0003 and I0009; I0011 lists I0003 again and I0004.
        const std::pair<const char *, int> products[] = {{"I0010", 2}, {"I0011", 3}};
        for (int row = 0; row < 2; ++row) {
            grid.setFocus();
            // For the second row the cursor is put on the previous row first, so Down moves to a
            // fresh row below it.
            if (row > 0)
                grid.setCurrentCell(row - 1, column);
            QTest::keyClick(&grid, Qt::Key_Down);
            grid.setCurrentCell(row, column);
            QTest::keyClick(&grid, Qt::Key_F2);
            QWidget *editor = QApplication::focusWidget();
            ASSERT_NE(editor, &grid);
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, QLatin1String(products[row].first));
            QTest::keyClick(editor, Qt::Key_Return);
            QTest::keyClick(editor, Qt::Key_Return);
            // ASSERT here stops the steps if a fill falls short, so no save is attempted with
            // missing materials.
            ASSERT_TRUE(WaitFor([&] { return mats.recordCount() >= products[row].second; }, 5000));
            vk::DataSet &lines = *grid.dataSet();
            if (lines.state() == vk::DataSetState::Browse)
                lines.edit();
            lines.fieldByName(QStringLiteral("FQty")).setValue(1);
            lines.post();
        }
        bill.Action(QStringLiteral("ActSave"))->trigger();
        savedKey = Text(bill.Cds1(), "VKI");
    });
    ASSERT_TRUE(shown) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    // 保存成功！ must appear before the server rows are worth querying.
    ASSERT_NE(std::find(boxes.begin(), boxes.end(), QStringLiteral(u"保存成功！")), boxes.end())
        << QStringList(boxes.begin(), boxes.end()).join(QLatin1Char('\n')).toStdString();
    // Builds a select over this task's saved materials, keyed by the header's VKI, and returns the
    // result as text.
    const auto ask = [&](const QString &what) {
        return d.proxy
            ->GetVarDB(COMPANIES, QStringLiteral("select ") + what +
                                      QStringLiteral(" from PPTaskMaterial where MASVKI = '") + savedKey +
                                      QLatin1Char('\''))
            .toString();
    };
    // Three rows, three distinct FEntryID values and a maximum of 3 together mean that, for
    // positive integer ids, the entries are exactly 1, 2 and 3.
    EXPECT_EQ(ask(QStringLiteral("count(*)")), QStringLiteral("3"));
    EXPECT_EQ(ask(QStringLiteral("count(distinct FEntryID)")), QStringLiteral("3"));
    EXPECT_EQ(ask(QStringLiteral("max(FEntryID)")), QStringLiteral("3"));
}
