// A quantity and a price typed into a line of the demo's unaudited 采购入库 and the cell left as a
// user leaves it, then saved and audited through the toolbar: the rules that run on the save
// (the order line's received quantity, the item's latest price, the line's cost layer) and on the
// audit (the warehouse's stock and its value) take what was typed, whichever way the cell was left.
// Oddly typed prices are read or refused; and a line typed while another desktop audits the
// receipt is not stored over that audit.
#include "BillSaveFixture.h"

#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "rules/StatusBatch.h"
#include "shell/UMain.h"
#include "support/ActiveWindow.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Five lines into 原料仓 (W01), each from an order line; the warehouse holds none of their items.
const QString kReceipt = QStringLiteral("{E01F5057-CA02-135E-92B1-D3F28EDE0D7A}");
const QString kLine = QStringLiteral("{98289FCD-59A5-4A7B-B1FE-E08F57124242}");      // I0088, 35 × 39.63
const QString kOrderLine = QStringLiteral("{FAECBD38-9BE4-BCFC-49B6-4A0872E6CC3A}"); // I0088, 35 ordered
const QString kItem = QStringLiteral("I0088");
const QString kReceiptList = QStringLiteral(u"Zelvo0202 采购入库;标准单据");

enum class Leave { Tab, Right, Down, Enter, ClickCell, ClickSave, ClickAudit };

const char *Name(Leave l)
{
    constexpr const char *names[] = {"Tab",          "Right",       "Down", "Enter", "a click on another line",
                                     "保存 at once", "审核 at once"};
    return names[static_cast<int>(l)];
}

class LeaveCellRules : public BillListServer {
protected:
    void SetUp() override
    {
        BillListServer::SetUp();
        a = NewDesktop();
        mainA = std::make_unique<TFMain>(QStringLiteral("A"), ShellLink{a.proxy, a.tcp.get()});
        mainA->show();
        listA = List(*mainA, kReceiptList);
    }
    void TearDown() override
    {
        mainA.reset();
        mainB.reset();
        BillListServer::TearDown();
    }

    // Opens the receipt from A's list by "修改" and runs the steps in its window, shown and in
    // front as the user has it; the window is closed after them.
    void InReceipt(const std::function<void(TFBILL &)> &steps)
    {
        ASSERT_NE(listA, nullptr);
        ASSERT_TRUE(Select(*listA, kReceipt));
        bool shown = false;
        onBill = [&](TFBILL &bill) {
            shown = true;
            bill.show();
            bill.activateWindow();
            ASSERT_TRUE(WaitForActiveWindow(&bill));
            const QPointer<TFBILL> alive(&bill);
            steps(bill);
            if (alive && alive->isVisible())
                alive->Action(QStringLiteral("ActClose"))->trigger();
        };
        Press(*listA, QStringLiteral(u"修改"));
        onBill = nullptr;
        ASSERT_TRUE(shown) << SaidSince(0).toStdString();
    }

    // What the database holds, read over a connection of its own.
    QString Var(const QString &sql)
    {
        if (!reader)
            reader = std::make_unique<Desktop>(NewDesktop());
        return reader->proxy->GetVarDB(COMPANIES, sql).toString();
    }
    double Number(const QString &sql) { return Var(sql).toDouble(); }
    double Line(const char *field)
    {
        return Number(QStringLiteral("select %1 from POInStockEntry where VKI='%2'").arg(QLatin1String(field), kLine));
    }
    double Stock(const char *field)
    {
        return Number(
            QStringLiteral("select isnull(sum(%1),0) from ICInventory where FStock='W01' and FMaterialID='%2'")
                .arg(QLatin1String(field), kItem));
    }
    QString Status() { return Var(QStringLiteral("select FStatus from POInStock where VKI='%1'").arg(kReceipt)); }
    bool Said(std::size_t from, const QString &text) const
    {
        return std::find(boxes.begin() + from, boxes.end(), text) != boxes.end();
    }
    QString SaidSince(std::size_t from) const
    {
        QStringList said;
        for (auto i = boxes.begin() + from; i != boxes.end(); ++i)
            said << *i;
        return said.join(QStringLiteral(" | "));
    }

    static void Key(int key)
    {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
        QCoreApplication::processEvents();
    }
    static void Type(const QString &text)
    {
        for (QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        QCoreApplication::processEvents();
    }
    static int Column(vk::DataGrid &grid, const char *field)
    {
        return grid.columns().indexOfField(QLatin1String(field));
    }
    static void ClickCell(vk::DataGrid &grid, int row, int column)
    {
        const QModelIndex cell = grid.model()->index(row, column);
        static_cast<QAbstractItemView &>(grid).scrollTo(cell); // the cell on screen, as the user scrolls to it
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(cell).center());
        QCoreApplication::processEvents();
    }
    static void Click(TFBILL &bill, const char *action)
    {
        auto *button = qobject_cast<QToolButton *>(bill.ToolBar1->widgetForAction(bill.Action(QLatin1String(action))));
        ASSERT_NE(button, nullptr) << action;
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // The grid row of a line by its key.
    static int RowOf(vk::DataGrid &grid, const QString &key)
    {
        vk::DataSet &lines = *grid.dataSet();
        const int vki = lines.fieldByName(QStringLiteral("VKI")).index();
        for (int i = 0; i < lines.recordCount(); ++i)
            if (lines.valueAt(lines.rowAt(i), vki).toString() == key)
                return i;
        return -1;
    }
    // Clicks the field's cell of the receipt's line, the grid in focus first: the line's row, or -1.
    static int ClickLine(vk::DataGrid &grid, const char *field)
    {
        const int row = RowOf(grid, kLine);
        grid.setFocus();
        if (row < 0 || !WaitFor([&] { return grid.hasFocus(); }))
            return -1;
        ClickCell(grid, row, Column(grid, field));
        return row;
    }
    // The cell typed into and left: another line's note for a click.
    static void LeaveBy(Leave way, vk::DataGrid &grid, int row)
    {
        switch (way) {
        case Leave::Tab: Key(Qt::Key_Tab); break;
        case Leave::Right: Key(Qt::Key_Right); break;
        case Leave::Down: Key(Qt::Key_Down); break;
        case Leave::Enter: Key(Qt::Key_Return); break;
        case Leave::ClickCell: ClickCell(grid, row == 0 ? 1 : 0, Column(grid, "FNote")); break;
        case Leave::ClickSave:
        case Leave::ClickAudit: break;
        }
    }

    Desktop a, b; // B's only in the two desktops' test
    std::unique_ptr<Desktop> reader;
    std::unique_ptr<TFMain> mainA, mainB;
    TFChild *listA = nullptr;
};

} // namespace

TEST_F(LeaveCellRules, TheSaveAndAuditRulesTakeWhatWasTypedHoweverTheCellIsLeft)
{
    ASSERT_EQ(Stock("FQty"), 0);
    ASSERT_EQ(Number(QStringLiteral("select FInQty from POOrderEntry where VKI='%1'").arg(kOrderLine)), 35);
    const Leave ways[] = {Leave::Tab,       Leave::Right,     Leave::Down,      Leave::Enter,
                          Leave::ClickCell, Leave::ClickSave, Leave::ClickAudit};
    int n = 0;
    for (Leave way : ways) {
        SCOPED_TRACE(std::string("left by ") + Name(way));
        ++n;
        // Values the receipt does not hold yet, within the 35 ordered.
        const int qty = 10 + n;
        const double price = 40.25 + n;
        const double amount = std::round(qty * price * 100) / 100;
        const std::size_t from = boxes.size();
        QString shownAmount, footer;
        InReceipt([&](TFBILL &bill) {
            vk::DataGrid &grid = *bill.FCdss;
            const int row = ClickLine(grid, "FQty");
            ASSERT_GE(row, 0);
            Type(QString::number(qty));
            LeaveBy(way, grid, row);
            ClickCell(grid, row, Column(grid, "FPrice"));
            Type(QString::number(price, 'f', 2));
            LeaveBy(way, grid, row);
            if (way != Leave::ClickAudit)
                Click(bill, "ActSave");
            Click(bill, "ActA");
            ASSERT_TRUE(WaitFor([&] { return bill.Cds1().fieldByName(QStringLiteral("FStatus")).asInteger() == 1; }))
                << SaidSince(from).toStdString();
            // What the window shows once audited.
            const int at = RowOf(grid, kLine);
            ASSERT_GE(at, 0);
            shownAmount = grid.gridModel()->displayText(at, Column(grid, "FAmount"));
            footer = grid.footerText(Column(grid, "FAmount"));
        });
        if (way != Leave::ClickAudit) {
            EXPECT_TRUE(Said(from, QStringLiteral(u"保存成功！"))) << SaidSince(from).toStdString();
        }
        EXPECT_TRUE(Said(from, QStringLiteral(u"是否审核?"))) << SaidSince(from).toStdString();
        // The line and the receipt's total as stored, and as the window showed them.
        EXPECT_EQ(Var(QStringLiteral("select count(*) from POInStockEntry where MASVKI='%1'").arg(kReceipt)),
                  QStringLiteral("5"));
        EXPECT_EQ(Line("FQty"), qty);
        EXPECT_NEAR(Line("FPrice"), price, 1e-9);
        EXPECT_NEAR(Line("FAmount"), amount, 1e-9);
        const double total =
            Number(QStringLiteral("select sum(FAmount) from POInStockEntry where MASVKI='%1'").arg(kReceipt));
        EXPECT_NEAR(Number(QStringLiteral("select FAllAmount from POInStock where VKI='%1'").arg(kReceipt)), total,
                    0.005);
        EXPECT_EQ(shownAmount, QString::number(amount, 'f', 2));
        EXPECT_EQ(footer, QString::number(total, 'f', 2));
        // The save's rules: the order line's received and open quantities, the item's latest price,
        // the line's cost layer.
        EXPECT_EQ(Number(QStringLiteral("select FInQty from POOrderEntry where VKI='%1'").arg(kOrderLine)), qty);
        EXPECT_EQ(Number(QStringLiteral("select FNoInQty from POOrderEntry where VKI='%1'").arg(kOrderLine)), 35 - qty);
        EXPECT_NEAR(Number(QStringLiteral("select FLastPrice from Item where FNumber='%1'").arg(kItem)), price, 1e-9);
        EXPECT_EQ(Number(QStringLiteral("select FQty from FIFOLayer where VKI='%1'").arg(kLine)), qty);
        EXPECT_NEAR(Number(QStringLiteral("select FPrice from FIFOLayer where VKI='%1'").arg(kLine)), price, 1e-9);
        // The audit's: the stock came in with its value.
        EXPECT_EQ(Status(), QStringLiteral("1"));
        EXPECT_EQ(Stock("FQty"), qty);
        EXPECT_EQ(Stock("FUseQty"), qty);
        EXPECT_NEAR(Stock("FInAmount"), amount, 1e-9);

        // Unaudited by the button for the next way: the stock goes back out.
        const std::size_t unaudit = boxes.size();
        InReceipt([&](TFBILL &bill) { Click(bill, "ActA"); });
        EXPECT_TRUE(Said(unaudit, QStringLiteral(u"是否反审?"))) << SaidSince(unaudit).toStdString();
        ASSERT_EQ(Status(), QStringLiteral("0"));
        EXPECT_EQ(Stock("FQty"), 0);
        EXPECT_NEAR(Stock("FInAmount"), 0, 1e-9);
    }
}

// Odd text typed into the price and left by a click on another line, then saved by the button:
// a number with spaces around it, a sign, an exponent or no whole part is read and stored with
// the amount its formula gives from it; a comma, a letter or a number too large for the price is
// refused (by the cell, or by the save) and nothing the receipt stores moves.
TEST_F(LeaveCellRules, AnOddlyTypedPriceIsReadAsANumberOrRefused)
{
    const QString invalid = QStringLiteral(u"录入内容不合法！");
    const QString notSaved = QStringLiteral(u"本单据不能修改");
    const struct {
        const char *typed;
        double stored; // 0: refused, the price stays
        QString said;
    } cases[] = {
        {"  41.5  ", 41.5, QStringLiteral(u"保存成功！")},
        {"+41.5", 41.5, QStringLiteral(u"保存成功！")},
        {"4.15e1", 41.5, QStringLiteral(u"保存成功！")},
        {".5", 0.5, QStringLiteral(u"保存成功！")},
        {"3,5", 0, invalid},
        {"1,041.50", 0, invalid},
        {"4x1", 0, invalid},
        {"inf", 0, invalid},
        {"nan", 0, invalid},
        {"1e400", 0, invalid},
        {"123456789012345678901234567890", 0, notSaved},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        const double before = Line("FPrice");
        const std::size_t from = boxes.size();
        InReceipt([&](TFBILL &bill) {
            vk::DataGrid &grid = *bill.FCdss;
            const int row = ClickLine(grid, "FPrice");
            ASSERT_GE(row, 0);
            Type(QString::fromLatin1(c.typed));
            LeaveBy(Leave::ClickCell, grid, row);
            Click(bill, "ActSave");
        });
        EXPECT_TRUE(std::any_of(boxes.begin() + from, boxes.end(), [&](const QString &box) {
            return box.startsWith(c.said);
        })) << SaidSince(from).toStdString();
        const double price = c.stored ? c.stored : before;
        EXPECT_NEAR(Line("FPrice"), price, 1e-9);
        EXPECT_NEAR(Line("FAmount"), std::round(35 * price * 100) / 100, 1e-9);
        EXPECT_NEAR(Number(QStringLiteral("select FPrice from FIFOLayer where VKI='%1'").arg(kLine)), price, 1e-9);
        EXPECT_NEAR(Number(QStringLiteral("select FLastPrice from Item where FNumber='%1'").arg(kItem)), price, 1e-9);
    }
}

// Two desktops on the receipt: A types a quantity into its window and leaves the cell while B
// audits the receipt from its own list; A's save (or audit, which saves first) then finds the
// receipt audited and stores nothing: the lines, the order's figures and the stock stay as B's
// audit made them, and B's unaudit takes back exactly what it brought in.
TEST_F(LeaveCellRules, ALineTypedWhileAnotherDesktopAuditsTheReceiptIsNotStored)
{
    b = NewDesktop();
    mainB = std::make_unique<TFMain>(QStringLiteral("B"), ShellLink{b.proxy, b.tcp.get()});
    mainB->show();
    TFChild *listB = List(*mainB, kReceiptList);
    ASSERT_NE(listB, nullptr);
    const struct {
        Leave way;
        const char *button;
    } cases[] = {{Leave::Tab, "ActSave"}, {Leave::ClickCell, "ActA"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("left by ") + Name(c.way) + ", then " + c.button);
        const std::size_t from = boxes.size();
        InReceipt([&](TFBILL &bill) {
            vk::DataGrid &grid = *bill.FCdss;
            const int row = ClickLine(grid, "FQty");
            ASSERT_GE(row, 0);
            Type(QStringLiteral("11"));
            LeaveBy(c.way, grid, row);
            // B audits from its list.
            ASSERT_TRUE(Select(*listB, kReceipt));
            Press(*listB, QStringLiteral(u"审核"));
            ASSERT_EQ(Status(), QStringLiteral("1")) << SaidSince(from).toStdString();
            bill.activateWindow();
            ASSERT_TRUE(WaitForActiveWindow(&bill));
            Click(bill, c.button);
        });
        // A is told, and neither saves nor unaudits what B audited.
        EXPECT_TRUE(std::any_of(boxes.begin() + from, boxes.end(), [](const QString &box) {
            return box.contains(BillChangedMeanwhile);
        })) << SaidSince(from).toStdString();
        EXPECT_FALSE(Said(from, QStringLiteral(u"保存成功！")));
        EXPECT_FALSE(Said(from, QStringLiteral(u"是否反审?")));
        EXPECT_EQ(Status(), QStringLiteral("1"));
        EXPECT_EQ(Line("FQty"), 35);
        EXPECT_EQ(Number(QStringLiteral("select FInQty from POOrderEntry where VKI='%1'").arg(kOrderLine)), 35);
        EXPECT_EQ(Number(QStringLiteral("select FQty from FIFOLayer where VKI='%1'").arg(kLine)), 35);
        EXPECT_EQ(Stock("FQty"), 35);
        EXPECT_NEAR(Stock("FInAmount"), 1387.05, 1e-9);
        // B unaudits for the next case.
        ASSERT_TRUE(Select(*listB, kReceipt));
        Press(*listB, QStringLiteral(u"审核"));
        ASSERT_EQ(Status(), QStringLiteral("0")) << SaidSince(from).toStdString();
        EXPECT_EQ(Stock("FQty"), 0);
    }
}
