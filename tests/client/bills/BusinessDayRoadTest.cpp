// A business day of two clerks on one server, drawn at random from a seed: purchase orders typed
// into their window and audited, receipts picked from the open order lines (whole or part, the
// order now and then closed by the other desktop meanwhile), receipts audited and unaudited from
// their window or their list (other rows ticked too), one left open in a window while the other
// desktop changes it, deliveries out of the store, orders closed and reopened from their list.
// Desktop B reaches the server through a relay that now and then loses the reply of a save or an
// audit (asked again) or the batch on its way up (sent again). Beside the road the test keeps a
// plain ledger of what each bill moved, and after every step the database must agree with it:
// stock, free stock and stock value per item, each order line's received quantity, the stored
// lines of every bill, no line or bill number stored twice, a refused step storing nothing and
// telling why. A mismatch prints the seed and the road so far.
#include "BusinessDayDriver.h"

#include "rules/StatusBatch.h"

#include <set>

namespace business_day {

const QString OrderList = QStringLiteral(u"Zelvo0201 采购订单;标准单据");
const QString ReceiptList = QStringLiteral(u"Zelvo0202 采购入库;标准单据");
const QString DeliveryList = QStringLiteral(u"Zelvo0302 销售出库;标准单据");
const QString Store = QStringLiteral("W01");

// The ledger: what the road has stored, as the clerks did it. Figures are in hundredths: the
// columns keep two decimals of what was typed.
struct OrderLine {
    QString key, order, item;
    qint64 qty = 0, price = 0, amount = 0, received = 0;
};
struct Order {
    QString key, supplier;
    int status = 0;
    std::vector<QString> lines;
};
struct ReceiptLine {
    QString orderLine, item;
    qint64 qty = 0, amount = 0;
    QString key; // also the key of its cost layer
};
struct Receipt {
    QString key;
    bool audited = false;
    std::vector<ReceiptLine> lines;
};
// A delivery saved and audited: its one line issues from a receipt line's cost layer.
struct Delivery {
    QString key, item, layer;
    qint64 qty = 0;
    bool audited = false;
};
struct Holding {
    double qty = 0, amount = 0, free = 0; // 结存数量, 入库金额, 可用数量
};

class BusinessDay : public DayOfTwoDesktops {
protected:
    void SetUp() override
    {
        DayOfTwoDesktops::SetUp();
        items = Rows(QStringLiteral("select top 4 FNumber from Item where FNumber not in (select FMaterialID from "
                                    "ICInventory group by FMaterialID having count(*) > 1) and FNumber not in (select "
                                    "FItem from FIFOLayer) order by FNumber"));
        ASSERT_EQ(items.size(), 4);
        for (const QString &item : items)
            opening[item] = Held(item);
        suppliers = Rows(QStringLiteral("select top 3 FNumber from Supplier order by FNumber"));
        ASSERT_EQ(suppliers.size(), 3);
        receiptLinesBefore = Count(QStringLiteral("select count(*) from POInStockEntry"));
        orderLinesBefore = Count(QStringLiteral("select count(*) from POOrderEntry"));
    }

    Holding Held(const QString &item)
    {
        const QStringList row = Rows("select ISNULL(SUM(FQty),0), ISNULL(SUM(FInAmount),0), ISNULL(SUM(FUseQty),0) "
                                     "from ICInventory where FStock='" +
                                     Store + "' and FMaterialID='" + item + "'")
                                    .value(0)
                                    .split(QLatin1Char('|'));
        return {row.value(0).toDouble(), row.value(1).toDouble(), row.value(2).toDouble()};
    }
    // What the ledger says the store holds of the item, in hundredths beside the opening.
    struct Moved {
        qint64 qty = 0, amount = 0, free = 0;
    };
    Moved MovedOf(const QString &item) const
    {
        Moved m;
        for (const Receipt &r : receipts)
            if (r.audited)
                for (const ReceiptLine &l : r.lines)
                    if (l.item == item)
                        m.qty += l.qty, m.amount += l.amount, m.free += l.qty;
        for (const Delivery &d : deliveries)
            if (d.item == item) {
                m.free -= d.qty; // taken at its save
                if (d.audited)
                    m.qty -= d.qty;
            }
        return m;
    }
    // What is still to issue from a receipt line's layer.
    qint64 LayerLeft(const QString &layer, qint64 qty) const
    {
        for (const Delivery &d : deliveries)
            if (d.layer.compare(layer, Qt::CaseInsensitive) == 0)
                qty -= d.qty;
        return qty;
    }

    // Everything the ledger says against what the database holds; empty when they agree.
    QStringList Disagreements()
    {
        QStringList out;
        for (const QString &item : items) {
            const Holding held = Held(item);
            const Moved m = MovedOf(item);
            const Holding want{opening[item].qty + double(m.qty) / 100, opening[item].amount + double(m.amount) / 100,
                               opening[item].free + double(m.free) / 100};
            if (Fixed(held.qty) != Fixed(want.qty) || Fixed(held.amount) != Fixed(want.amount) ||
                Fixed(held.free) != Fixed(want.free))
                out << QStringLiteral("stock %1: %2 / %3 / %4 free, ledger %5 / %6 / %7 free")
                           .arg(item, Fixed(held.qty), Fixed(held.amount), Fixed(held.free), Fixed(want.qty),
                                Fixed(want.amount), Fixed(want.free));
        }
        for (const Delivery &d : deliveries) {
            const QStringList stored =
                Rows("select h.FStatus, e.FItem, e.FQty, e.FLayer from SOOutStock h inner join SOOutStockEntry e on "
                     "e.MASVKI = h.VKI where h.VKI='" +
                     d.key + "'");
            const QString want =
                QStringLiteral("%1|%2|%3|%4").arg(int(d.audited)).arg(d.item, Fixed(d.qty), d.layer.toUpper());
            const QStringList f = stored.value(0).split(QLatin1Char('|'));
            const QString got = stored.size() != 1 ? stored.join(QLatin1Char(' '))
                                                   : QStringLiteral("%1|%2|%3|%4")
                                                         .arg(f.value(0), f.value(1), Fixed(f.value(2).toDouble()),
                                                              f.value(3).toUpper());
            if (got != want)
                out << QStringLiteral("delivery %1: %2, ledger %3").arg(d.key, got, want);
        }
        for (const auto &[id, line] : orderLines) {
            const QString &key = line.key;
            const QStringList row =
                Rows(
                    "select ISNULL(FInQty,0), ISNULL(FNoInQty,0), FQty, FPrice, FAmount from POOrderEntry where VKI='" +
                    key + "'")
                    .value(0)
                    .split(QLatin1Char('|'));
            const double taken =
                Rows("select ISNULL(SUM(FQty),0) from POInStockEntry where FOrderInterID='" + key + "'")
                    .value(0)
                    .toDouble();
            if (Fixed(row.value(0).toDouble()) != Fixed(line.received) || Fixed(taken) != Fixed(line.received) ||
                Fixed(row.value(1).toDouble()) != Fixed(line.qty - line.received) ||
                Fixed(row.value(2).toDouble()) != Fixed(line.qty) ||
                Fixed(row.value(3).toDouble()) != Fixed(line.price) ||
                Fixed(row.value(4).toDouble()) != Fixed(line.amount))
                out << QStringLiteral("order line %1 %2: stored %3, receipts' lines %4, ledger %5 of %6 at %7 = %8")
                           .arg(key, line.item, row.join(QLatin1Char('|')), Fixed(taken), Fixed(line.received),
                                Fixed(line.qty), Fixed(line.price), Fixed(line.amount));
        }
        for (const auto &[key, order] : orders) {
            const QString status = Rows("select FStatus from POOrder where VKI='" + key + "'").value(0);
            if (status != QString::number(order.status))
                out << QStringLiteral("order %1: status %2, ledger %3").arg(key, status).arg(order.status);
        }
        qint64 lines = 0;
        for (const Receipt &r : receipts) {
            lines += qint64(r.lines.size());
            QStringList want;
            for (const ReceiptLine &l : r.lines)
                want << l.orderLine.toUpper() + QLatin1Char('|') + l.item + QLatin1Char('|') + Fixed(l.qty) +
                            QLatin1Char('|') + Fixed(l.amount);
            want.sort();
            QStringList stored;
            for (const QString &row : Rows("select FOrderInterID, FItem, FQty, FAmount from POInStockEntry where "
                                           "MASVKI='" +
                                           r.key + "'")) {
                const QStringList f = row.split(QLatin1Char('|'));
                stored << f.value(0).toUpper() + QLatin1Char('|') + f.value(1) + QLatin1Char('|') +
                              Fixed(f.value(2).toDouble()) + QLatin1Char('|') + Fixed(f.value(3).toDouble());
            }
            stored.sort();
            if (stored != want)
                out << QStringLiteral("receipt %1 lines: %2, ledger %3")
                           .arg(r.key, stored.join(QLatin1Char(' ')), want.join(QLatin1Char(' ')));
            const QString status = Rows("select FStatus from POInStock where VKI='" + r.key + "'").value(0);
            if (status != (r.audited ? QStringLiteral("1") : QStringLiteral("0")))
                out << QStringLiteral("receipt %1: status %2, ledger %3").arg(r.key, status).arg(int(r.audited));
        }
        if (Count(QStringLiteral("select count(*) from POInStockEntry")) != receiptLinesBefore + lines)
            out << QStringLiteral("receipt lines stored: %1, ledger %2")
                       .arg(Count(QStringLiteral("select count(*) from POInStockEntry")))
                       .arg(receiptLinesBefore + lines);
        if (Count(QStringLiteral("select count(*) from POOrderEntry")) != orderLinesBefore + qint64(orderLines.size()))
            out << QStringLiteral("order lines stored: %1, ledger %2")
                       .arg(Count(QStringLiteral("select count(*) from POOrderEntry")))
                       .arg(orderLinesBefore + qint64(orderLines.size()));
        for (const char *table : {"POOrder", "POInStock", "SOOutStock"})
            for (const QString &twice :
                 Rows(QStringLiteral("select FBillNo from ") + table + " group by FBillNo having count(*) > 1"))
                out << QStringLiteral("%1 number %2 used twice").arg(QString::fromLatin1(table), twice);
        return out;
    }

    // The database as a refused step must leave it.
    QStringList Stored()
    {
        return Rows(QStringLiteral("select FStock, FMaterialID, FQty, FUseQty, FInAmount from ICInventory order by "
                                   "FStock, FMaterialID, FBatchNo")) +
               Rows(QStringLiteral("select VKI, FQty, FInQty, FNoInQty from POOrderEntry order by VKI")) +
               Rows(QStringLiteral("select VKI, FStatus from POOrder order by VKI")) +
               Rows(QStringLiteral("select VKI, FStatus from POInStock order by VKI")) +
               Rows(QStringLiteral("select VKI, FQty from POInStockEntry order by VKI")) +
               Rows(QStringLiteral("select VKI, FStatus from SOOutStock order by VKI")) +
               Rows(QStringLiteral("select VKI, FOutQty, FUseQty, FLeftQty from FIFOLayer order by VKI")) +
               Rows(QStringLiteral("select FBillVKI, FLayer, FQty from FIFOCost order by FBillVKI, FLayer"));
    }

    void NewOrder(const Side &side);
    void PickedReceipt(const Side &side);
    void ReceiptStatus(const Side &side, bool inWindow);
    void Deliver(const Side &side);
    void StaleWindow();
    QString Refusal(const Receipt &receipt) const;
    void Run(int steps);

    QStringList items, suppliers;
    std::map<QString, Holding> opening;
    qint64 receiptLinesBefore = 0, orderLinesBefore = 0;
    std::map<QString, Order> orders;
    std::map<QString, OrderLine> orderLines;
    std::vector<Receipt> receipts;
    std::vector<Delivery> deliveries;
    int deliveryNotes = 0;
};

// A new order of 1-4 lines typed into its window, saved and (mostly) audited there.
void BusinessDay::NewOrder(const Side &side)
{
    TFChild *list = ListOf(side, OrderList);
    ASSERT_NE(list, nullptr);
    const QString supplier = suppliers[std::uniform_int_distribution<int>(0, 2)(random)];
    const int count = std::uniform_int_distribution<int>(1, 4)(random);
    std::vector<OrderLine> lines; // as typed, in ten-thousandths
    for (int i = 0; i < count; ++i) {
        OrderLine l;
        // Now and then the item of the line before again.
        l.item = i > 0 && Chance(25) ? lines.back().item : items[std::uniform_int_distribution<int>(0, 3)(random)];
        l.qty = Figure(1, 60);
        l.price = Figure(1, 90);
        lines.push_back(l);
    }
    const bool audit = Chance(85);
    note << "order of " + supplier;
    for (const OrderLine &l : lines)
        note << l.item + " " + Typed(l.qty) + "*" + Typed(l.price);
    if (!audit)
        note << "(not audited)";
    QString key;
    bool saved = false, audited = false;
    std::size_t from = boxes.size();
    onBill = [&](TFBILL &bill) {
        bill.show();
        bill.activateWindow();
        ASSERT_TRUE(WaitForActiveWindow(&bill));
        TypeInto(bill, "TE4", supplier);
        vk::DataGrid &grid = *bill.FCdss;
        for (int i = 0; i < count; ++i) {
            Activate(grid);
            grid.setFocus();
            if (i > 0)
                grid.setCurrentCell(i - 1, grid.columns().indexOfField(QStringLiteral("FItem")));
            QTest::keyClick(&grid, Qt::Key_Down);
            Settle();
            ASSERT_EQ(grid.model()->rowCount(), i + 1);
            TypeCell(grid, i, QStringLiteral("FItem"), lines[std::size_t(i)].item, true);
            TypeCell(grid, i, QStringLiteral("FQty"), Typed(lines[std::size_t(i)].qty));
            TypeCell(grid, i, QStringLiteral("FPrice"), Typed(lines[std::size_t(i)].price));
        }
        const QPointer<TFBILL> alive(&bill);
        from = boxes.size();
        MaybeLose(side);
        WaitIdle(bill);
        Click(bill, "ActSave");
        Settle();
        saved = Said(from, QStringLiteral(u"保存成功！"));
        if (!alive)
            return;
        key = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
        if (saved && audit) {
            MaybeLose(side);
            WaitIdle(bill);
            Click(bill, "ActA");
            Settle();
            audited = alive && Rows("select FStatus from POOrder where VKI='" + key + "'").value(0) == "1";
        }
        if (alive)
            Click(*alive, "ActClose");
    };
    Press(*list, QStringLiteral(u"添加"));
    onBill = nullptr;
    ASSERT_TRUE(saved) << SaidSince(from).toStdString();
    EXPECT_EQ(audited, audit) << SaidSince(from).toStdString();
    Order order{key, supplier, audited ? 1 : 0, {}};
    const QStringList stored = Rows("select VKI, FItem from POOrderEntry where MASVKI='" + key + "' order by FEntryID");
    ASSERT_EQ(stored.size(), qsizetype(lines.size())) << key.toStdString();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        OrderLine l = lines[i];
        l.amount = AmountOf(l.price, Kept(l.qty)); // the price typed last
        l.qty = Kept(l.qty);
        l.price = Kept(l.price);
        l.key = stored[qsizetype(i)].section(QLatin1Char('|'), 0, 0);
        const QString id = l.key.toUpper();
        l.order = key;
        EXPECT_EQ(stored[qsizetype(i)].section(QLatin1Char('|'), 1, 1), l.item);
        order.lines.push_back(id);
        orderLines[id] = l;
    }
    orders[key] = order;
}

// A receipt picks one or two open lines of one supplier's audited orders, now and then lowers a
// line's quantity, and is saved.
void BusinessDay::PickedReceipt(const Side &side)
{
    std::map<QString, std::vector<QString>> open; // by supplier
    std::set<QString> taken;
    for (const Receipt &r : receipts)
        for (const ReceiptLine &l : r.lines)
            taken.insert(l.orderLine);
    for (const auto &[key, line] : orderLines)
        if (orders[line.order].status == 1 && !taken.count(key))
            open[orders[line.order].supplier].push_back(line.key);
    if (open.empty()) {
        note << "no open order line";
        return;
    }
    std::vector<QString> bySupplier;
    for (const auto &[supplier, lines] : open)
        bySupplier.push_back(supplier);
    const QString supplier = Draw(bySupplier);
    std::vector<QString> pick{Draw(open[supplier])};
    if (open[supplier].size() > 1 && Chance(40))
        for (const QString &other : open[supplier])
            if (other != pick.front()) {
                pick.push_back(other);
                break;
            }
    TFChild *list = ListOf(side, ReceiptList);
    ASSERT_NE(list, nullptr);
    const QString deliveryNo = QStringLiteral("DN-%1-%2").arg(GetParam()).arg(++deliveryNotes);
    Receipt receipt;
    bool offered = true, saved = false;
    std::size_t from = boxes.size();
    onPicker = [&](TFChild &picker) {
        vk::DataGrid *grid = picker.DBGridEh1;
        grid->show();
        int ticked = 0;
        for (int i = 0; i < picker.Cds1.recordCount(); ++i) {
            picker.Cds1.setRecNo(i + 1);
            const QString row = picker.Cds1.fieldByName(QStringLiteral("VKI")).asString();
            if (std::none_of(pick.begin(), pick.end(),
                             [&](const QString &k) { return k.compare(row, Qt::CaseInsensitive) == 0; }))
                continue;
            vk::RowHeader *rows = grid->rowHeader();
            QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->checkBoxRect(i).center());
            ++ticked;
        }
        offered = ticked == int(pick.size());
        QTest::mouseClick(picker.ToolBar1->widgetForAction(picker.ActOK), Qt::LeftButton);
    };
    onBill = [&](TFBILL &bill) {
        PickFromOrders(bill, supplier, deliveryNo);
        const QPointer<TFBILL> alive(&bill);
        vk::DataSet &lines = *bill.DetailDataSet(QStringLiteral("Cdss"));
        if (lines.recordCount() != int(pick.size())) {
            offered = false;
            Click(bill, "ActClose");
            return;
        }
        for (int row = 0; row < lines.recordCount(); ++row) {
            lines.setRecNo(row + 1);
            const QString orderLine = lines.fieldByName(QStringLiteral("FOrderInterID")).asString().toUpper();
            const OrderLine &source = orderLines[orderLine];
            ReceiptLine taken{orderLine, source.item, source.qty, source.amount, QString()};
            if (source.qty > 1 && Chance(30)) {
                // Less than the line orders, typed with up to four decimals.
                qint64 part = std::uniform_int_distribution<qint64>(1, source.qty * 100 - 1)(random);
                part -= part % qint64(std::pow(10, std::uniform_int_distribution<int>(0, 4)(random)));
                part = std::clamp<qint64>(part, 100, (source.qty - 1) * 100);
                note << "part " + Typed(part) + " of " + source.item;
                TypeCell(*bill.FCdss, row, QStringLiteral("FQty"), Typed(part));
                lines.setRecNo(row + 1);
                taken.qty = Kept(part);
                taken.amount = AmountOf(part, source.price);
            }
            receipt.lines.push_back(taken);
        }
        // Now and then the other desktop closes the order of the first picked line meanwhile.
        if (Chance(20)) {
            Order &order = orders[orderLines[receipt.lines.front().orderLine].order];
            TFChild *orderList = ListOf(SideOf(!side.losing), OrderList);
            ASSERT_TRUE(WaitFor([&] { return ClickRow(*orderList, order.key); }));
            Press(*orderList, QStringLiteral(u"关闭"));
            order.status = 3;
            note << "(its order closed meanwhile by " + QString::fromLatin1(SideOf(!side.losing).name) + ")";
        }
        from = boxes.size();
        MaybeLose(side);
        Click(bill, "ActSave");
        Settle();
        saved = Said(from, QStringLiteral(u"保存成功！"));
        if (alive) {
            receipt.key = alive->Cds1().fieldByName(QStringLiteral("VKI")).asString();
            Click(*alive, "ActClose");
        }
    };
    note << "receipt " + deliveryNo + " of " + supplier + " picking " + QStringList(pick.begin(), pick.end()).join(',');
    Press(*list, QStringLiteral(u"添加"));
    onBill = nullptr;
    onPicker = nullptr;
    ASSERT_TRUE(offered) << "the picker did not offer the open lines";
    ASSERT_TRUE(saved) << SaidSince(from).toStdString();
    for (ReceiptLine &l : receipt.lines) {
        orderLines[l.orderLine].received += l.qty;
        l.key = Rows("select VKI from POInStockEntry where MASVKI='" + receipt.key + "' and FOrderInterID='" +
                     orderLines[l.orderLine].key + "'")
                    .value(0);
    }
    receipts.push_back(receipt);
}

// A receipt audited or unaudited by the window's button or the list's; from the list, now and
// then with other receipts ticked too, which the action leaves alone: it works on the current row.
// An unaudit is refused when it would take more than the store has free (checked first), or
// while a delivery issues from one of its layers; an audit passes.
QString BusinessDay::Refusal(const Receipt &receipt) const
{
    if (!receipt.audited)
        return QString();
    std::map<QString, qint64> back;
    for (const ReceiptLine &l : receipt.lines)
        back[l.item] += l.qty;
    for (const auto &[item, qty] : back)
        if (std::llround(opening.at(item).free * 100) + MovedOf(item).free < qty)
            return QStringLiteral(u"本单据存在负库存不能反审\r");
    for (const ReceiptLine &l : receipt.lines)
        if (LayerLeft(l.key, l.qty) != l.qty)
            return QStringLiteral(u"本单据已经确认不能反审\r");
    return QString();
}

// A's window of a receipt stays open while B audits or unaudits the receipt from its list; then
// A presses the window's button.
void BusinessDay::StaleWindow()
{
    if (receipts.empty()) {
        note << "no receipt";
        return;
    }
    Receipt &receipt = receipts[std::uniform_int_distribution<std::size_t>(0, receipts.size() - 1)(random)];
    TFChild *listA = ListOf(SideOf(false), ReceiptList);
    TFChild *listB = ListOf(SideOf(true), ReceiptList);
    ASSERT_TRUE(listA && listB);
    note << "A's window of " + receipt.key + " open while B " + (receipt.audited ? "unaudits" : "audits") + " it";
    ASSERT_TRUE(WaitFor([&] { return ClickRow(*listA, receipt.key); }));
    const std::size_t from = boxes.size();
    QString said;
    onBill = [&](TFBILL &bill) {
        bill.show();
        const QPointer<TFBILL> alive(&bill);
        ASSERT_TRUE(WaitFor([&] { return ClickRow(*listB, receipt.key); }));
        const QString refusal = Refusal(receipt);
        const QStringList before = Stored();
        Press(*listB, QStringLiteral(u"审核"));
        if (!refusal.isEmpty()) {
            EXPECT_TRUE(std::any_of(boxes.begin() + qsizetype(from), boxes.end(), [&](const QString &b) {
                return b.startsWith(refusal);
            })) << SaidSince(from).toStdString();
            EXPECT_EQ(Stored(), before);
        }
        if (refusal.isEmpty())
            receipt.audited = !receipt.audited;
        else
            note << "(B refused)";
        said = SaidSince(from);
        const QStringList after = Stored();
        const std::size_t pressed = boxes.size();
        if (!alive)
            return;
        WaitIdle(bill);
        Click(bill, "ActA");
        Settle();
        // A's window shows the receipt as it was: its press is refused and stores nothing, told
        // why (B's refusal, when B's press found the same reason).
        const QString want = refusal.isEmpty() ? BillChangedMeanwhile : refusal;
        EXPECT_TRUE(std::any_of(boxes.begin() + qsizetype(pressed), boxes.end(),
                                [&](const QString &b) { return b.contains(want); }))
            << "B: " << said.toStdString() << " A: " << SaidSince(pressed).toStdString();
        EXPECT_EQ(Stored(), after);
        if (alive)
            Click(*alive, "ActClose");
    };
    Press(*listA, QStringLiteral(u"修改"));
    onBill = nullptr;
}

void BusinessDay::ReceiptStatus(const Side &side, bool inWindow)
{
    if (receipts.empty()) {
        note << "no receipt";
        return;
    }
    Receipt &receipt = receipts[std::uniform_int_distribution<std::size_t>(0, receipts.size() - 1)(random)];
    TFChild *list = ListOf(side, ReceiptList);
    ASSERT_NE(list, nullptr);
    note << QString::fromLatin1(receipt.audited ? "unaudit " : "audit ") + receipt.key +
                QString::fromLatin1(inWindow ? " in its window" : " from the list");
    std::vector<QString> others;
    if (!inWindow && receipts.size() > 1 && Chance(50))
        for (const Receipt &r : receipts)
            if (&r != &receipt && others.size() < 2)
                others.push_back(r.key);
    // The others clicked first, the receipt last with Ctrl held: it is the current row.
    others.push_back(receipt.key);
    for (std::size_t i = 0; i < others.size(); ++i) {
        ASSERT_TRUE(WaitFor([&] {
            return ClickRow(*list, others[i], i == 0 ? Qt::KeyboardModifiers{} : Qt::ControlModifier);
        })) << "the list does not show "
            << others[i].toStdString();
        if (i + 1 < others.size())
            note << "ticked " + others[i];
    }
    const QString refusal = Refusal(receipt);
    if (!refusal.isEmpty())
        note << "(refused)";
    const QStringList before = Stored();
    const std::size_t from = boxes.size();
    MaybeLose(side);
    PressAudit(*list, inWindow);
    if (!refusal.isEmpty()) {
        EXPECT_TRUE(std::any_of(boxes.begin() + qsizetype(from), boxes.end(), [&](const QString &b) {
            return b.startsWith(refusal);
        })) << SaidSince(from).toStdString();
        EXPECT_EQ(Stored(), before);
        return;
    }
    EXPECT_FALSE(SaidSince(from).contains(QStringLiteral(u"不成功"))) << SaidSince(from).toStdString();
    receipt.audited = !receipt.audited;
}

// A delivery of one line out of the store: the item typed, its quantity, its cost layer chosen
// by the item in the layer's list; saved, then audited in its window. Mostly within what the
// store and the layer still have; now and then beyond, which its save refuses.
void BusinessDay::Deliver(const Side &side)
{
    std::vector<QString> stocked;
    for (const Receipt &r : receipts)
        for (const ReceiptLine &l : r.lines)
            if (r.audited && std::find(stocked.begin(), stocked.end(), l.item) == stocked.end())
                stocked.push_back(l.item);
    if (stocked.empty()) {
        note << "nothing received";
        return;
    }
    const QString item = Draw(stocked);
    TFChild *list = ListOf(side, DeliveryList);
    ASSERT_NE(list, nullptr);
    const bool beyond = Chance(20);
    const QStringList before = Stored();
    std::size_t from = boxes.size();
    Delivery delivery{QString(), item, QString(), 0, false};
    qint64 typed = 0;
    QString refusal;
    bool saved = false;
    onBill = [&](TFBILL &bill) {
        bill.show();
        bill.activateWindow();
        ASSERT_TRUE(WaitForActiveWindow(&bill));
        TypeInto(bill, "TE4", QStringLiteral("C001"));
        TypeInto(bill, "TE5", Store);
        vk::DataGrid &grid = *bill.FCdss;
        vk::DataSet &lines = *grid.dataSet();
        Activate(grid);
        grid.setFocus();
        QTest::keyClick(&grid, Qt::Key_Down);
        Settle();
        ASSERT_EQ(grid.model()->rowCount(), 1);
        TypeCell(grid, 0, QStringLiteral("FItem"), item, true);
        // The layer's list narrowed by the item; Enter takes the first it offers.
        TypeCell(grid, 0, QStringLiteral("FLayer"), item, true);
        delivery.layer = lines.fieldByName(QStringLiteral("FLayer")).asString();
        const ReceiptLine *layer = nullptr;
        for (const Receipt &r : receipts)
            for (const ReceiptLine &l : r.lines)
                if (l.key.compare(delivery.layer, Qt::CaseInsensitive) == 0)
                    layer = &l;
        // The window's layer list is read when the desktop first needs it: a receipt audited since
        // may be missing from it. The clerk then leaves the delivery unsaved.
        if (!layer) {
            note << "the layer list offers no layer of " + item;
            Click(bill, "ActClose");
            return;
        }
        ASSERT_EQ(layer->item, item);
        const qint64 free = qint64(std::llround(opening[item].free * 100)) + MovedOf(item).free;
        const qint64 onHand = qint64(std::llround(opening[item].qty * 100)) + MovedOf(item).qty;
        const qint64 room = std::min({free, onHand, LayerLeft(layer->key, layer->qty)});
        if (room <= 0 && !beyond) {
            note << "nothing left to deliver";
            Click(bill, "ActClose");
            return;
        }
        typed = beyond ? (std::max<qint64>(room, 0) + 1 + std::uniform_int_distribution<int>(0, 500)(random)) * 100
                       : std::uniform_int_distribution<qint64>(1, room * 100)(random);
        if (!beyond)
            typed = std::max<qint64>(
                typed - typed % qint64(std::pow(10, std::uniform_int_distribution<int>(0, 2)(random))), 50);
        delivery.qty = Kept(typed);
        note << "delivery of " + Typed(typed) + " " + item + " from " + delivery.layer;
        if (delivery.qty > room)
            refusal = QStringLiteral("refused");
        TypeCell(grid, 0, QStringLiteral("FQty"), Typed(typed));
        from = boxes.size();
        saved = SaveAndAudit(bill, side, true, delivery.key);
    };
    Press(*list, QStringLiteral(u"添加"));
    onBill = nullptr;
    if (delivery.qty == 0) {
        EXPECT_EQ(Stored(), before);
        return;
    }
    if (!refusal.isEmpty()) {
        note << "(refused)";
        EXPECT_FALSE(saved) << SaidSince(from).toStdString();
        EXPECT_FALSE(SaidSince(from).isEmpty());
        EXPECT_EQ(Stored(), before);
        return;
    }
    ASSERT_TRUE(saved) << SaidSince(from).toStdString();
    delivery.audited = Rows("select FStatus from SOOutStock where VKI='" + delivery.key + "'").value(0) == "1";
    EXPECT_TRUE(delivery.audited) << SaidSince(from).toStdString();
    deliveries.push_back(delivery);
}

void BusinessDay::Run(int steps)
{
    // The company audits without approval steps (the main windows read the switch as they show).
    Settle();
    ReviewedEnabled = false;
    for (int step = 1; step <= steps; ++step) {
        const Side side = SideOf(Chance(50));
        const int kind = std::uniform_int_distribution<int>(0, 11)(random);
        note.clear();
        const std::size_t from = boxes.size();
        if (kind < 3 || orders.empty())
            NewOrder(side);
        else if (kind < 6)
            PickedReceipt(side);
        else if (kind < 8)
            ReceiptStatus(side, kind == 6);
        else if (kind < 9)
            CloseOrReopen(side, orders, OrderList, "no audited order");
        else if (kind < 11)
            Deliver(side);
        else
            StaleWindow();
        EndStep(step, side, from, Disagreements());
        if (HasFatalFailure())
            return;
    }
}

TEST_P(BusinessDay, TheDatabaseAgreesWithTheLedgerAfterEveryStep)
{
    Run(14);
}

INSTANTIATE_TEST_SUITE_P(Seeds, BusinessDay, ::testing::Values(20261217u, 7u, 4242u));

} // namespace business_day
