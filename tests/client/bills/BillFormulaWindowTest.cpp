// Field formulas through the bill window of the demo's 采购订单, as a user types them: a new
// order's line takes a quantity and a price, and the amount, the footer and the header total
// follow; a failing calculation is reported by the watchdog and leaves the window usable.
#include "ModuleFixture.h"
#include "BillOpenHook.h"

#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/editors/DataEditor.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <QToolBar>
#include <QToolButton>

namespace {

class BillFormulaWindow : public ModuleServer {
protected:
    // Opens a new order by the list's "添加", runs the steps on the shown window, then leaves it.
    void OnNewOrder(const std::function<void(TFBILL &)> &steps)
    {
        Desktop d = NewDesktop();
        TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
        main.show();
        TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
        ASSERT_NE(orders, nullptr);
        bool shown = false;
        vk::ScopedModalHook watch(BillOpenHook(boxes, shown, {.steps = steps, .show = BillShow::Active}));
        QToolButton *add = nullptr;
        for (QToolButton *b : orders->ToolBar1->findChildren<QToolButton *>())
            if (b->defaultAction() && b->defaultAction()->text().startsWith(QStringLiteral(u"添加")))
                add = b;
        ASSERT_NE(add, nullptr);
        QTest::mouseClick(add, Qt::LeftButton);
        ASSERT_TRUE(shown) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    }

    static QWidget *Focused(QWidget *fallback)
    {
        return QApplication::focusWidget() ? QApplication::focusWidget() : fallback;
    }
    // Types into a cell and commits it with Enter, as a user would.
    static void TypeCell(vk::DataGrid &grid, int row, const QString &field, const QString &text)
    {
        grid.setFocus();
        grid.setCurrentCell(row, grid.columns().indexOfField(field));
        for (QChar c : text)
            QTest::keyClick(Focused(&grid), c.toLatin1());
        EXPECT_TRUE(qobject_cast<QLineEdit *>(Focused(&grid))) << field.toStdString();
        QTest::keyClick(Focused(&grid), Qt::Key_Return);
        // The editor commits through a queued call, the formulas run after it in another.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // A new line by the Down key; its key, number and item filled as the line's defaults and
    // the item's drop-down fill them, so that the line can be posted.
    static void AddLine(TFBILL &bill)
    {
        vk::Field &key = bill.Cds1().fieldByName(QStringLiteral("VKI"));
        if (key.isNull()) {
            // The header's key, as the header's defaults give it before lines are entered.
            key.setValue(QUuid::createUuid().toString().toUpper());
            vk::DataSet &lines = *bill.FCdss->dataSet();
            lines.setMasterFields(lines.masterFields());
        }
        bill.FCdss->setFocus();
        QTest::keyClick(bill.FCdss, Qt::Key_Down);
        QCoreApplication::processEvents();
        vk::DataSet &lines = *bill.FCdss->dataSet();
        ASSERT_EQ(lines.state(), vk::DataSetState::Insert);
        lines.fieldByName(QStringLiteral("VKI")).setValue(QUuid::createUuid().toString().toUpper());
        lines.fieldByName(QStringLiteral("MASVKI")).setValue(key.value());
        lines.fieldByName(QStringLiteral("FEntryID")).setValue(lines.recordCount() + 1);
        lines.fieldByName(QStringLiteral("FItem")).setValue(QStringLiteral("I0001"));
    }
};

} // namespace

TEST_F(BillFormulaWindow, QuantityAndPriceTypedOnANewOrderGiveAmountFooterAndHeaderTotal)
{
    OnNewOrder([](TFBILL &bill) {
        vk::DataGrid &grid = *bill.FCdss;
        AddLine(bill);
        ASSERT_EQ(grid.model()->rowCount(), 1);
        TypeCell(grid, 0, QStringLiteral("FQty"), QStringLiteral("3"));
        TypeCell(grid, 0, QStringLiteral("FPrice"), QStringLiteral("2.5"));
        vk::DataSet &lines = *grid.dataSet();
        EXPECT_DOUBLE_EQ(lines.fieldByName(QStringLiteral("FAmount")).asFloat(), 7.5);
        EXPECT_EQ(grid.footerText(grid.columns().indexOfField(QStringLiteral("FAmount"))), QStringLiteral("7.50"));
        EXPECT_DOUBLE_EQ(bill.Cds1().fieldByName(QStringLiteral("FAllAmount")).asFloat(), 7.5);

        // A second line: the footer and the header total count both.
        AddLine(bill);
        ASSERT_EQ(grid.model()->rowCount(), 2);
        TypeCell(grid, 1, QStringLiteral("FQty"), QStringLiteral("2"));
        TypeCell(grid, 1, QStringLiteral("FPrice"), QStringLiteral("4"));
        EXPECT_EQ(grid.footerText(grid.columns().indexOfField(QStringLiteral("FAmount"))), QStringLiteral("15.50"));
        EXPECT_DOUBLE_EQ(bill.Cds1().fieldByName(QStringLiteral("FAllAmount")).asFloat(), 15.5);
        QString shown;
        for (QLineEdit *e : bill.findChildren<QLineEdit *>())
            if (auto *bound = dynamic_cast<vk::DataEditor *>(e);
                bound && bound->fieldName() == QLatin1String("FAllAmount"))
                shown = e->text();
        EXPECT_EQ(shown, QStringLiteral("15.50"));
    });
    // Only the close question of the unsaved bill was asked.
    for (const QString &box : boxes)
        EXPECT_EQ(box, QStringLiteral(u"单据未保存?\r是否退出")) << box.toStdString();
}

TEST_F(BillFormulaWindow, AFailingCalculationIsReportedByTheWatchdogAndFreesTheLock)
{
    Sql(QStringLiteral("DEMOSYS"),
        QStringLiteral("UPDATE TClassBillEntry SET FLookUpFileds = 'FAmount=:FQty MOD :FPrice ;' "
                       "WHERE FID = 201 AND FTableType = 'FCdss' AND FFiled = 'FPrice'"));
    OnNewOrder([this](TFBILL &bill) {
        vk::DataGrid &grid = *bill.FCdss;
        AddLine(bill);
        TypeCell(grid, 0, QStringLiteral("FQty"), QStringLiteral("3"));
        TypeCell(grid, 0, QStringLiteral("FPrice"), QStringLiteral("0"));
        EXPECT_TRUE(bill.FDivisionByZero);
        ASSERT_NE(bill.Timer1, nullptr);
        EXPECT_TRUE(bill.Timer1->isActive());
        EXPECT_TRUE(WaitFor([&] { return !bill.FDivisionByZero; }, 5000));
        EXPECT_NE(std::find(boxes.begin(), boxes.end(), QStringLiteral(u"计算错误！除数为 0 ")), boxes.end());
        // The window goes on: the next price computes again.
        TypeCell(grid, 0, QStringLiteral("FPrice"), QStringLiteral("2"));
        EXPECT_DOUBLE_EQ(grid.dataSet()->fieldByName(QStringLiteral("FAmount")).asFloat(), 1);
    });
}

TEST_F(BillFormulaWindow, FormulasThatFeedEachOtherEndWithADefinitionMessage)
{
    Sql(QStringLiteral("DEMOSYS"), QStringLiteral("UPDATE TClassBillEntry SET FLookUpFileds = 'Cdss!FPrice=:FQty +1 ;' "
                                                  "WHERE FID = 201 AND FTableType = 'FCdss' AND FFiled = 'FQty';"
                                                  "UPDATE TClassBillEntry SET FLookUpFileds = 'Cdss!FQty=:FPrice +1 ;' "
                                                  "WHERE FID = 201 AND FTableType = 'FCdss' AND FFiled = 'FPrice'"));
    OnNewOrder([this](TFBILL &bill) {
        vk::DataGrid &grid = *bill.FCdss;
        AddLine(bill);
        TypeCell(grid, 0, QStringLiteral("FQty"), QStringLiteral("1"));
        ASSERT_FALSE(boxes.empty());
        EXPECT_TRUE(boxes.front().contains(QStringLiteral(u"公式定义错误"))) << boxes.front().toStdString();
        EXPECT_EQ(boxes.size(), 1u); // one message for the whole chain
        boxes.clear();
        // The window goes on: a plain column still takes its value.
        TypeCell(grid, 0, QStringLiteral("FAmount"), QStringLiteral("9"));
        EXPECT_DOUBLE_EQ(grid.dataSet()->fieldByName(QStringLiteral("FAmount")).asFloat(), 9);
    });
}

TEST_F(BillFormulaWindow, AHeaderNumberRunsItsFormulaOverEveryLineAndTheLinesChainOn)
{
    Sql(QStringLiteral("DEMOSYS"), QStringLiteral("UPDATE TClassBillEntry SET FEnabled = 1, FLookUpFileds = "
                                                  "'UpdateAll:Cdss!FPrice=:Cdss!FQty +1 ;' WHERE FID = 201 AND "
                                                  "FTableType = 'FTableName' AND FFiled = 'FAllAmount'"));
    OnNewOrder([](TFBILL &bill) {
        vk::DataGrid &grid = *bill.FCdss;
        AddLine(bill);
        TypeCell(grid, 0, QStringLiteral("FQty"), QStringLiteral("3"));
        AddLine(bill);
        TypeCell(grid, 1, QStringLiteral("FQty"), QStringLiteral("2"));
        QLineEdit *header = nullptr;
        for (QLineEdit *e : bill.findChildren<QLineEdit *>())
            if (auto *bound = dynamic_cast<vk::DataEditor *>(e);
                bound && bound->fieldName() == QLatin1String("FAllAmount"))
                header = e;
        ASSERT_NE(header, nullptr);
        header->setFocus();
        header->selectAll();
        QTest::keyClicks(header, QStringLiteral("4"));
        QTest::keyClick(header, Qt::Key_Return);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // Every line's price; through the price column's formula the amounts, and their total
        // in place of the typed value.
        vk::DataSet &lines = *grid.dataSet();
        lines.first();
        EXPECT_DOUBLE_EQ(lines.fieldByName(QStringLiteral("FPrice")).asFloat(), 4);
        EXPECT_DOUBLE_EQ(lines.fieldByName(QStringLiteral("FAmount")).asFloat(), 12);
        lines.next();
        EXPECT_DOUBLE_EQ(lines.fieldByName(QStringLiteral("FPrice")).asFloat(), 3);
        EXPECT_DOUBLE_EQ(lines.fieldByName(QStringLiteral("FAmount")).asFloat(), 6);
        EXPECT_DOUBLE_EQ(bill.Cds1().fieldByName(QStringLiteral("FAllAmount")).asFloat(), 18);
        EXPECT_EQ(grid.footerText(grid.columns().indexOfField(QStringLiteral("FAmount"))), QStringLiteral("18.00"));
    });
}

TEST(BillSizeColumns, ASizeRowRelabelsTheSizeColumnItNames)
{
    static int argc = 1;
    static char arg0[] = "test_bill_formulas";
    static char *argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
    TFBILL bill;
    vk::DataSet &cds = bill.AddDataSet(QStringLiteral("CDS"));
    cds.createDataSet({{"FTableType", vk::FieldType::String, 20}, {"FFiled", vk::FieldType::String, 20}});
    cds.appendRecord({QStringLiteral("FCdss"), QStringLiteral("FS1")});
    cds.appendRecord({QStringLiteral("FCdss"), QStringLiteral("FS2")});
    vk::DataSet &lines = *bill.DetailDataSet(QStringLiteral("Cdss"));
    lines.createDataSet({{"FS1", vk::FieldType::Float}, {"FS2", vk::FieldType::Float}});
    bill.FCdss->setDataSet(&lines);
    QList<vk::GridColumn> columns;
    for (const char *title : {"FS1", "FS2"}) {
        vk::GridColumn c(QString::fromLatin1(title), QStringLiteral(u"尺码|") + QString::fromLatin1(title));
        c.readOnly = true;
        columns.append(c);
    }
    bill.FCdss->columns().setAll(columns);
    vk::DataSet &sizes = *bill.DetailDataSet(QStringLiteral("Cdss2"));
    sizes.createDataSet({{"FSetSizeID", vk::FieldType::String, 20}, {"FSetSize", vk::FieldType::String, 20}});
    bill.FCdss2->setDataSet(&sizes);
    bill.BindDetailHandler(*bill.FCdss2, QStringLiteral("FSetSizeID"), QStringLiteral("FSetSizeChange"));
    bill.BindDetailHandler(*bill.FCdss2, QStringLiteral("FSetSize"), QStringLiteral("FSetSizeChange"));

    sizes.append();
    sizes.fieldByName(QStringLiteral("FSetSizeID")).setValue(QStringLiteral("FS2"));
    sizes.fieldByName(QStringLiteral("FSetSize")).setValue(QStringLiteral("XL"));
    sizes.post();
    EXPECT_EQ(bill.FCdss->columns().at(1).title, QStringLiteral(u"尺码|XL"));
    EXPECT_FALSE(bill.FCdss->columns().at(1).readOnly);
    EXPECT_EQ(bill.FCdss->columns().at(0).title, QStringLiteral(u"尺码|FS1")); // not named: unchanged
    EXPECT_TRUE(bill.FCdss->columns().at(0).readOnly);
    // A title without "|" becomes the size alone; the definitions stay unfiltered.
    bill.FCdss->columns().set(1, vk::GridColumn(QStringLiteral("FS2"), QStringLiteral("S2")));
    sizes.edit();
    sizes.fieldByName(QStringLiteral("FSetSize")).setValue(QStringLiteral("M"));
    sizes.post();
    EXPECT_EQ(bill.FCdss->columns().at(1).title, QStringLiteral("M"));
    EXPECT_EQ(cds.recordCount(), 2);
    bill.FCdss->setDataSet(nullptr);
    bill.FCdss2->setDataSet(nullptr);
}
