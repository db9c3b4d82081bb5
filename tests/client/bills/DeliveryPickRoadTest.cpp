// 销售出库 filled from 销售订单 as a clerk fills it: the delivery opened from its list by 添加 or
// 修改, 销售订单 chosen with the arrows as the source kind, F7 for the picker, order lines ticked
// there and "确定" pressed; the delivery saved by its button and the database read afterwards for
// the stored lines and the order lines' delivered quantities.
#include "TwoDesktopFixture.h"
#include "ReceiptPickRoad.h"

#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "grid/RowHeader.h"
#include "grid/editors/ChoiceEditors.h"
#include "rules/LockThread.h"
#include "runtime/ReviewSwitch.h"
#include "shell/UMain.h"
#include "support/ActiveWindow.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <algorithm>

namespace delivery_pick_road {

using namespace receipt_pick_road;

const QString DeliveryList = QStringLiteral(u"Zelvo0302 销售出库;标准单据");
// The demo's stored, unaudited delivery of three lines, each from an order line.
const QString StoredDelivery = QStringLiteral("{C9D22950-EB25-F8A1-FC2E-6A591CE3BC0C}");
// The audited order of two I0119 lines, 5 and 3, whose item has two batches in 原料仓 (4 and 10).
const QString Five = QStringLiteral("{5C1D7A93-2E6B-4F80-9D34-A1B8C6E2F057}");
const QString Three = QStringLiteral("{8F4E2B61-7D3C-4A95-8E07-B2C9D1F3A684}");

class DeliveryPickRoad : public TwoDesktopServer {
protected:
    void SetUp() override
    {
        TwoDesktopServer::SetUp();
        // The deliveries' save rules less their stock and cost-layer lines, which other tests cover:
        // what stays writes their quantities back into the order lines and checks them there.
        KeepRuleLines(QStringLiteral("Zelvo0302"), [](const QString &line) {
            return line.startsWith(QLatin1String("UpdateSrurce(")) || line.startsWith(QLatin1String("ExecQueFrom("));
        });
        // The stored delivery goes out of 原料仓, where the order's item has its batches.
        Sql(QStringLiteral("DEMODATA"),
            QStringLiteral("UPDATE SOOutStock SET FStock = 'W01' WHERE VKI = '%1'").arg(StoredDelivery));
    }

    QStringList Column(const QString &sql)
    {
        vk::DataSet rows;
        rows.setData(a.proxy->OpenData(sql).toBytes());
        QStringList out;
        for (rows.first(); rows.active() && !rows.eof(); rows.next())
            out << rows.field(0).asString();
        return out;
    }
    double Number(const QString &sql) { return Column(sql).value(0).toDouble(); }
    // A line as the tests compare it: item, quantity, batch.
    static QString Line(const vk::DataSet &lines)
    {
        return lines.fieldByName(QStringLiteral("FItem")).asString() + QLatin1Char(' ') +
               QString::number(lines.fieldByName(QStringLiteral("FQty")).asFloat()) + QLatin1Char(' ') +
               lines.fieldByName(QStringLiteral("FBatchNo")).asString();
    }
    // The stored lines of the delivery in their order.
    QStringList StoredLines(const QString &key)
    {
        vk::DataSet lines;
        lines.setData(a.proxy
                          ->OpenData(QStringLiteral("SELECT FItem, FQty, FBatchNo FROM SOOutStockEntry WHERE MASVKI = "
                                                    "'%1' ORDER BY FEntryID")
                                         .arg(key))
                          .toBytes());
        QStringList out;
        for (lines.first(); lines.active() && !lines.eof(); lines.next())
            out << Line(lines);
        return out;
    }
    // The line numbers stored for the delivery.
    QStringList StoredNumbers(const QString &key)
    {
        return Column(QStringLiteral("SELECT CAST(FEntryID AS varchar(5)) FROM SOOutStockEntry WHERE MASVKI = '%1' "
                                     "ORDER BY FEntryID")
                          .arg(key));
    }
    static QStringList ShownLines(TFBILL &bill)
    {
        vk::DataSet &lines = *bill.DetailDataSet(QStringLiteral("Cdss"));
        QStringList shown;
        for (lines.first(); !lines.eof(); lines.next())
            shown << Line(lines);
        return shown;
    }
    // The boxes' texts since the one numbered from, for a failure's message.
    std::string Said(std::size_t from = 0) const
    {
        QStringList said;
        for (std::size_t i = from; i < boxes.size(); ++i)
            said << boxes[i];
        return said.join(QStringLiteral(" | ")).toStdString();
    }
    // A box since the one numbered from told the text.
    bool Told(std::size_t from, const QString &text) const
    {
        return std::any_of(boxes.begin() + std::ptrdiff_t(std::min(from, boxes.size())), boxes.end(),
                           [&](const QString &box) { return box.contains(text); });
    }
    // Presses 保存, then closes the window by its button when it is still open.
    static void SaveAndClose(TFBILL &bill)
    {
        Click(bill, "ActSave");
        const QPointer<TFBILL> alive(&bill);
        if (alive && alive->isVisible())
            Click(*alive, "ActClose");
    }
    // Ticks the picker's rows of the keys in its row header and presses "确定"; the keys ticked.
    static QStringList TickAll(TFChild &picker, const QStringList &keys)
    {
        vk::DataGrid *grid = picker.DBGridEh1;
        grid->show();
        QStringList ticked;
        for (int i = 0; i < picker.Cds1.recordCount(); ++i) {
            picker.Cds1.setRecNo(i + 1);
            const QString key = picker.Cds1.fieldByName(QStringLiteral("VKI")).asString();
            if (!keys.contains(key, Qt::CaseInsensitive))
                continue;
            vk::RowHeader *rows = grid->rowHeader();
            QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->checkBoxRect(i).center());
            ticked << key;
        }
        QTest::mouseClick(picker.ToolBar1->widgetForAction(picker.ActOK), Qt::LeftButton);
        return ticked;
    }
};

// The stored delivery opened by 修改; the order's two I0119 lines (5 and 3) are ticked and spread
// over the item's batches of 4 and 10. The new lines come after the stored ones, the saved delivery
// holds the lines as shown under numbers of their own, and the order lines have 5 and 3 delivered.
TEST_F(DeliveryPickRoad, OrderLinesSpreadOverBatchesInADeliveryOpenedToModifyComeAfterItsLines)
{
    const QStringList stored = StoredLines(StoredDelivery);
    ASSERT_EQ(stored.size(), 3);
    const auto delivered = [&](const QString &line) {
        return Number(QStringLiteral("SELECT FOutQty FROM SOOrderEntry WHERE VKI = '%1'").arg(line));
    };
    const double fiveBefore = delivered(Five), threeBefore = delivered(Three);
    TFChild *list = List(*mainA, DeliveryList);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(Select(*list, StoredDelivery));

    QStringList ticked, shown;
    onPicker = [&](TFChild &picker) { ticked = TickAll(picker, {Five, Three}); };
    onBill = [&](TFBILL &bill) {
        PickFromSalesOrders(bill);
        shown = ShownLines(bill);
        SaveAndClose(bill);
    };
    Press(*list, QStringLiteral(u"修改"));
    onBill = nullptr;
    onPicker = nullptr;

    ASSERT_EQ(ticked.size(), 2);
    const QStringList picked{QStringLiteral("I0119 4 C119A"), QStringLiteral("I0119 1 C119B"),
                             QStringLiteral("I0119 0 C119A"), QStringLiteral("I0119 3 C119B")};
    const QString joint = QStringLiteral(" | ");
    EXPECT_EQ(shown.join(joint), (stored + picked).join(joint));
    EXPECT_EQ(StoredNumbers(StoredDelivery).join(QLatin1Char(' ')), QStringLiteral("1 2 3 4 5 6 7"));
    EXPECT_EQ(StoredLines(StoredDelivery).join(joint), shown.join(joint));
    EXPECT_EQ(delivered(Five), fiveBefore + 5);
    EXPECT_EQ(delivered(Three), threeBefore + 3);
}

// A and B each make a new delivery for the order's customer and pick the order's line of 5: B's
// picker shows the line while A picks it, saves and closes; B then ticks the line its picker still
// shows and saves. The order line is delivered once: B is told, nothing of B's delivery is stored.
TEST_F(DeliveryPickRoad, TwoDeliveriesPickedFromOneOrderLineDeliverItOnce)
{
    const QString delivered = QStringLiteral("SELECT FOutQty FROM SOOrderEntry WHERE VKI = '%1'").arg(Five);
    const double before = Number(delivered);
    TFChild *listA = List(*mainA, DeliveryList);
    TFChild *listB = List(*mainB, DeliveryList);
    ASSERT_NE(listA, nullptr);
    ASSERT_NE(listB, nullptr);
    int bills = 0, pickers = 0;
    QStringList tickedA, tickedB;
    QString keyA, keyB;
    std::size_t saidToB = 0;
    onBill = [&](TFBILL &bill) {
        const bool isB = ++bills == 1;
        PickFromSalesOrders(bill, QStringLiteral("C001"));
        (isB ? keyB : keyA) = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
        if (isB)
            saidToB = boxes.size();
        SaveAndClose(bill);
    };
    onPicker = [&](TFChild &picker) {
        if (++pickers == 1) {
            // B's picker shows the line; A delivers it meanwhile.
            Press(*listA, QStringLiteral(u"添加"));
            tickedB = TickAll(picker, {Five});
        } else {
            tickedA = TickAll(picker, {Five});
        }
    };
    boxes.clear();
    Press(*listB, QStringLiteral(u"添加"));
    onBill = nullptr;
    onPicker = nullptr;

    const std::string all = Said();
    ASSERT_EQ(bills, 2) << all;
    ASSERT_EQ(tickedA, QStringList{Five}) << all;
    ASSERT_EQ(tickedB, QStringList{Five}) << all;
    EXPECT_EQ(Number(delivered), before + 5) << all;
    EXPECT_EQ(Number(QStringLiteral("SELECT SUM(FQty) FROM SOOutStockEntry WHERE FOrderInterID = '%1'").arg(Five)), 5)
        << all;
    EXPECT_EQ(Number(QStringLiteral("SELECT COUNT(*) FROM SOOutStock WHERE VKI = '%1'").arg(keyB)), 0) << all;
    EXPECT_EQ(Number(QStringLiteral("SELECT COUNT(*) FROM SOOutStock WHERE VKI = '%1'").arg(keyA)), 1) << all;
    EXPECT_TRUE(Told(saidToB, QStringLiteral(u"出库数量超过订单数量！"))) << all;
}

// A new delivery picks the order's line of 5 (lines of 4 and 1 over the batches); the clerk types a
// quantity into the first line, leaves the cell by Tab and presses 保存. What the order line ends
// delivered never exceeds its 5: a quantity over it is refused and the clerk told, and nothing of
// that delivery is stored.
TEST_F(DeliveryPickRoad, AQuantityTypedOverAPickedLineIsDeliveredOnlyUpToTheOrder)
{
    struct Case {
        const char *typed;
        bool saved;
        double delivered; // the order line's, afterwards
    };
    const Case cases[] = {{"9", false, 0}, {"4", true, 5}, {"0", true, 1}, {"2", true, 3}};
    const QString delivered = QStringLiteral("SELECT FOutQty FROM SOOrderEntry WHERE VKI = '%1'").arg(Five);
    TFChild *list = List(*mainA, DeliveryList);
    ASSERT_NE(list, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const std::size_t from = boxes.size();
        QString key;
        onPicker = [&](TFChild &picker) { TickAll(picker, {Five}); };
        onBill = [&](TFBILL &bill) {
            PickFromSalesOrders(bill, QStringLiteral("C001"));
            key = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
            vk::DataGrid &grid = *bill.FCdss;
            grid.setFocus();
            ASSERT_TRUE(WaitFor([&] { return grid.hasFocus(); }));
            const QModelIndex cell = grid.model()->index(0, grid.columns().indexOfField(QStringLiteral("FQty")));
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(cell).center());
            for (const char *k = c.typed; *k; ++k)
                QTest::keyClick(QApplication::focusWidget(), *k);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            SaveAndClose(bill);
        };
        Press(*list, QStringLiteral(u"添加"));
        const std::string all = Said(from);
        EXPECT_EQ(Number(delivered), c.delivered) << all;
        EXPECT_EQ(Number(QStringLiteral("SELECT COUNT(*) FROM SOOutStock WHERE VKI = '%1'").arg(key)), c.saved ? 1 : 0)
            << all;
        EXPECT_EQ(Told(from, QStringLiteral(u"出库数量超过订单数量！")), !c.saved) << all;
        if (c.saved) {
            // The next case picks the line again from a delivery of its own.
            Sql(QStringLiteral("DEMODATA"), QStringLiteral("DELETE FROM SOOutStockEntry WHERE MASVKI = '%1'").arg(key));
            Sql(QStringLiteral("DEMODATA"), QStringLiteral("DELETE FROM SOOutStock WHERE VKI = '%1'").arg(key));
            Sql(QStringLiteral("DEMODATA"),
                QStringLiteral("UPDATE SOOrderEntry SET FOutQty = 0 WHERE VKI = '%1'").arg(Five));
        }
    }
    onBill = nullptr;
    onPicker = nullptr;
}

// B's picker shows the order's line of 5 while A unaudits the order from its list (and, in the
// second case, deletes it); B then ticks the line and saves. A delivery is made only of an audited
// order's lines: B is told and nothing of B's delivery is stored.
TEST_F(DeliveryPickRoad, ALineOfAnOrderUnauditedOrDeletedWhileThePickerShowsItIsNotDelivered)
{
    const QString order = QStringLiteral("{3B8E6F12-9A4C-4D27-B5E1-7C2F0A9D8E46}");
    struct Case {
        const char *name;
        QStringList presses; // A's, on the order's list
    };
    const Case cases[] = {{"unaudited", {QStringLiteral(u"审核")}},
                          {"unaudited and deleted", {QStringLiteral(u"审核"), QStringLiteral(u"删除")}}};
    TFChild *orders = List(*mainA, QStringLiteral(u"Zelvo0301 销售订单;标准单据"));
    TFChild *deliveries = List(*mainB, DeliveryList);
    ASSERT_NE(orders, nullptr);
    ASSERT_NE(deliveries, nullptr);
    // A company that audits without approval steps (set once the desktops have read theirs).
    const bool approvals = std::exchange(ReviewedEnabled, false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The order audited again, as the picker offers it.
        Sql(QStringLiteral("DEMODATA"), QStringLiteral("UPDATE SOOrder SET FStatus = 1 WHERE VKI = '%1'").arg(order));
        ASSERT_TRUE(Select(*orders, order));
        QStringList ticked;
        QString key;
        std::size_t fromB = 0;
        onPicker = [&](TFChild &picker) {
            for (const QString &press : c.presses)
                Press(*orders, press);
            fromB = boxes.size();
            ticked = TickAll(picker, {Five});
        };
        onBill = [&](TFBILL &bill) {
            PickFromSalesOrders(bill, QStringLiteral("C001"));
            key = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
            SaveAndClose(bill);
        };
        boxes.clear();
        Press(*deliveries, QStringLiteral(u"添加"));
        onBill = nullptr;
        onPicker = nullptr;

        const std::string all = Said();
        ASSERT_EQ(ticked, QStringList{Five}) << all;
        ASSERT_EQ(Number(QStringLiteral("SELECT COUNT(*) FROM SOOrder WHERE VKI = '%1' AND FStatus = 1").arg(order)), 0)
            << all;
        EXPECT_EQ(Number(QStringLiteral("SELECT COUNT(*) FROM SOOutStock WHERE VKI = '%1'").arg(key)), 0) << all;
        EXPECT_EQ(Number(QStringLiteral("SELECT COUNT(*) FROM SOOutStockEntry WHERE FOrderInterID = '%1'").arg(Five)),
                  0)
            << all;
        EXPECT_TRUE(Told(fromB, QStringLiteral(u"订单未审核,不能出库！"))) << all;
    }
    ReviewedEnabled = approvals;
}

} // namespace delivery_pick_road
