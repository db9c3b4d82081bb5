// A sales day of two clerks on one server, drawn at random from a seed: sales orders typed into
// their window with quantities and prices of up to four decimals and audited there, deliveries
// picked from the open order lines (spread over the item's batches, now and then one line lowered)
// or typed by hand with their batch (now and then beyond what the batch has free, refused whole),
// deliveries audited and unaudited from their window or their list, one left open in A's window
// while B audits or deletes it, orders closed and reopened, the returns of SalesReturnSteps.cpp and
// the money receipts of SalesMoneySteps.cpp. Desktop B goes through the cutting relay. After every
// step the database must agree with a plain ledger: 结存数量 and 可用数量 per item and batch, every
// order line's delivered quantity and every delivery line's returned quantity, the amounts
// received, the stored lines and status of every bill, no bill number or line number stored twice.
// The deliveries' cost layers are the purchase day's: their rules are left out here, as picked
// lines carry no layer.
#include "SalesDay.h"

#include "rules/StatusBatch.h"

namespace business_day {

// A new order of 1-3 lines typed into its window, saved and (mostly) audited there.
void SalesDay::NewOrder(const Side &side)
{
    TFChild *list = ListOf(side, SalesOrderList);
    ASSERT_NE(list, nullptr);
    const QString customer = Draw(std::vector<QString>(customers.begin(), customers.end()));
    const int count = std::uniform_int_distribution<int>(1, 3)(random);
    std::vector<SalesLine> typed; // in ten-thousandths
    for (int i = 0; i < count; ++i) {
        SalesLine l;
        l.item = items[std::uniform_int_distribution<int>(0, int(items.size()) - 1)(random)];
        l.qty = Figure(1, 12);
        l.price = Figure(1, 90);
        typed.push_back(l);
    }
    const bool audit = Chance(85);
    note << "order of " + customer;
    for (const SalesLine &l : typed)
        note << l.item + " " + Typed(l.qty) + "*" + Typed(l.price);
    QString key;
    bool saved = false;
    const std::size_t from = boxes.size();
    onBill = [&](TFBILL &bill) {
        bill.show();
        bill.activateWindow();
        ASSERT_TRUE(WaitForActiveWindow(&bill));
        TypeInto(bill, "TE4", customer);
        vk::DataGrid &grid = *bill.FCdss;
        for (int i = 0; i < count; ++i) {
            ASSERT_NO_FATAL_FAILURE(NewLine(grid, int(i), QStringLiteral("FItem")));
            TypeCell(grid, i, QStringLiteral("FItem"), typed[std::size_t(i)].item, true);
            TypeCell(grid, i, QStringLiteral("FQty"), Typed(typed[std::size_t(i)].qty));
            TypeCell(grid, i, QStringLiteral("FPrice"), Typed(typed[std::size_t(i)].price));
        }
        saved = SaveAndAudit(bill, side, audit, key);
    };
    Press(*list, QStringLiteral(u"添加"));
    onBill = nullptr;
    ASSERT_TRUE(saved) << SaidSince(from).toStdString();
    const bool audited = Rows("select FStatus from SOOrder where VKI='" + key + "'").value(0) == "1";
    EXPECT_EQ(audited, audit) << SaidSince(from).toStdString();
    if (!audit)
        note << "(not audited)";
    orders[key] = {key, customer, audited ? 1 : 0};
    const QStringList stored = Rows("select VKI, FItem from SOOrderEntry where MASVKI='" + key + "' order by FEntryID");
    ASSERT_EQ(stored.size(), qsizetype(typed.size())) << key.toStdString();
    for (std::size_t i = 0; i < typed.size(); ++i) {
        SalesLine l = typed[i];
        l.amount = AmountOf(l.price, Kept(l.qty)); // the price typed last
        l.qty = Kept(l.qty);
        l.price = Kept(l.price);
        l.key = stored[qsizetype(i)].section(QLatin1Char('|'), 0, 0);
        l.order = key;
        EXPECT_EQ(stored[qsizetype(i)].section(QLatin1Char('|'), 1, 1), l.item);
        lines[l.key.toUpper()] = l;
    }
}

// A delivery picks one or two open lines of one customer's audited orders; the pick spreads each
// over the item's batches. Now and then the first line is lowered. Saved and mostly audited; a
// save taking a batch below its free stock is refused whole.
void SalesDay::PickedDelivery(const Side &side)
{
    std::map<QString, std::vector<QString>> open; // by customer
    for (const auto &[id, line] : lines)
        if (orders[line.order].status == 1 && !line.picked)
            open[orders[line.order].customer].push_back(id);
    if (open.empty()) {
        note << "no open order line";
        return;
    }
    std::vector<QString> byCustomer;
    for (const auto &[customer, ids] : open)
        byCustomer.push_back(customer);
    const QString customer = Draw(byCustomer);
    std::vector<QString> pick{Draw(open[customer])};
    if (open[customer].size() > 1 && Chance(40))
        for (const QString &other : open[customer])
            if (other != pick.front()) {
                pick.push_back(other);
                break;
            }
    TFChild *list = ListOf(side, SalesDeliveryList);
    ASSERT_NE(list, nullptr);
    const bool audit = Chance(70);
    const QStringList before = Stored();
    Out delivery;
    bool offered = true, saved = false;
    QString spreadWrong;
    std::size_t from = boxes.size();
    onPicker = [&](TFChild &picker) { offered = TickAll(picker, pick); };
    onBill = [&](TFBILL &bill) {
        PickFromSalesOrders(bill, customer);
        vk::DataSet &shown = *bill.DetailDataSet(QStringLiteral("Cdss"));
        // The lines in the order the picker copied them, against the spread the ledger gives.
        std::vector<QString> order;
        QStringList got;
        for (int row = 0; row < shown.recordCount(); ++row) {
            shown.setRecNo(row + 1);
            const QString id = shown.fieldByName(QStringLiteral("FOrderInterID")).asString().toUpper();
            if (std::find(order.begin(), order.end(), id) == order.end())
                order.push_back(id);
            got << LineText(id, shown.fieldByName(QStringLiteral("FItem")).asString(),
                            shown.fieldByName(QStringLiteral("FBatchNo")).asString(),
                            Fixed(shown.fieldByName(QStringLiteral("FQty")).asFloat()));
        }
        delivery.lines = Spread(order);
        QStringList want;
        for (const OutLine &l : delivery.lines)
            want << LineText(l.orderLine, l.item, l.batch, Fixed(l.qty));
        if (order.size() != pick.size() || got != want) {
            spreadWrong = got.join(' ') + " / ledger " + want.join(' ');
            Click(bill, "ActClose");
            return;
        }
        LowerOneLine(*bill.FCdss, delivery.lines);
        from = boxes.size();
        saved = SaveAndAudit(bill, side, audit, delivery.key);
    };
    note << "delivery to " + customer + " picking " + QStringList(pick.begin(), pick.end()).join(',');
    Press(*list, QStringLiteral(u"添加"));
    onBill = nullptr;
    onPicker = nullptr;
    ASSERT_TRUE(offered) << "the picker did not offer the open lines";
    ASSERT_TRUE(spreadWrong.isEmpty()) << "the pick's lines: " << spreadWrong.toStdString();
    const QString shortage = Shortage(delivery.lines, false);
    if (!shortage.isEmpty()) {
        note << "(refused: " + shortage + ")";
        EXPECT_FALSE(saved) << SaidSince(from).toStdString();
        EXPECT_EQ(Stored(), before);
        return;
    }
    ASSERT_TRUE(saved) << SaidSince(from).toStdString();
    for (const QString &id : pick)
        lines[id].picked = true;
    delivery.customer = customer;
    delivery.audited = Rows("select FStatus from SOOutStock where VKI='" + delivery.key + "'").value(0) == "1";
    if (audit) {
        const QString auditShort = Shortage(delivery.lines, true);
        EXPECT_EQ(delivery.audited, auditShort.isEmpty()) << SaidSince(from).toStdString();
    } else {
        EXPECT_FALSE(delivery.audited);
    }
    outs.push_back(delivery);
    KeyLines(outs.back());
}

// A delivery typed by hand: one or two lines of item, batch and quantity (up to four decimals),
// mostly within what the batch has free; now and then one line beyond, which refuses the whole.
void SalesDay::HandDelivery(const Side &side)
{
    const std::map<BatchKey, BatchStock> held = Ledger();
    std::vector<BatchKey> stocked;
    for (const auto &[key, b] : held)
        if (b.free > 0)
            stocked.push_back(key);
    if (stocked.empty()) {
        note << "nothing free";
        return;
    }
    const int count = stocked.size() > 1 && Chance(40) ? 2 : 1;
    const int beyond = Chance(25) ? std::uniform_int_distribution<int>(0, count - 1)(random) : -1;
    std::vector<OutLine> typedLines;
    std::vector<qint64> typed;
    std::set<BatchKey> used;
    for (int i = 0; i < count; ++i) {
        BatchKey key = Draw(stocked);
        if (used.count(key))
            break;
        used.insert(key);
        const qint64 free = held.at(key).free;
        qint64 t = i == beyond ? (free + 1 + std::uniform_int_distribution<int>(0, 300)(random)) * 100
                               : std::uniform_int_distribution<qint64>(1, free * 100)(random);
        if (i != beyond)
            t = std::max<qint64>(t - t % qint64(std::pow(10, std::uniform_int_distribution<int>(0, 4)(random))), 50);
        typed.push_back(t);
        typedLines.push_back({QString(), key.first, key.second, Kept(t), QString()});
        note << key.first + " " + key.second + " " + Typed(t);
    }
    const QString customer = Draw(std::vector<QString>(customers.begin(), customers.end()));
    const bool audit = Chance(70);
    TFChild *list = ListOf(side, SalesDeliveryList);
    ASSERT_NE(list, nullptr);
    const QStringList before = Stored();
    Out delivery;
    delivery.customer = customer;
    delivery.lines = typedLines;
    bool saved = false;
    const std::size_t from = boxes.size();
    onBill = [&](TFBILL &bill) {
        bill.show();
        bill.activateWindow();
        ASSERT_TRUE(WaitForActiveWindow(&bill));
        TypeInto(bill, "TE4", customer);
        TypeInto(bill, "TE5", SalesStore);
        vk::DataGrid &grid = *bill.FCdss;
        for (std::size_t i = 0; i < typedLines.size(); ++i) {
            ASSERT_NO_FATAL_FAILURE(NewLine(grid, int(i), QStringLiteral("FItem")));
            TypeCell(grid, int(i), QStringLiteral("FItem"), typedLines[i].item, true);
            TypeCell(grid, int(i), QStringLiteral("FBatchNo"), typedLines[i].batch);
            TypeCell(grid, int(i), QStringLiteral("FQty"), Typed(typed[i]));
        }
        saved = SaveAndAudit(bill, side, audit, delivery.key);
    };
    note << "typed delivery to " + customer;
    Press(*list, QStringLiteral(u"添加"));
    onBill = nullptr;
    const QString shortage = Shortage(delivery.lines, false);
    if (!shortage.isEmpty()) {
        note << "(refused: " + shortage + ")";
        EXPECT_FALSE(saved) << SaidSince(from).toStdString();
        EXPECT_FALSE(SaidSince(from).isEmpty());
        EXPECT_EQ(Stored(), before);
        return;
    }
    ASSERT_TRUE(saved) << SaidSince(from).toStdString();
    delivery.audited = Rows("select FStatus from SOOutStock where VKI='" + delivery.key + "'").value(0) == "1";
    EXPECT_EQ(delivery.audited, audit) << SaidSince(from).toStdString();
    outs.push_back(delivery);
    KeyLines(outs.back());
}

// A delivery audited or unaudited by the window's button or the list's; from the list, now and
// then with other deliveries ticked too, which the action leaves alone.
void SalesDay::DeliveryStatus(const Side &side, bool inWindow)
{
    if (outs.empty()) {
        note << "no delivery";
        return;
    }
    Out &delivery = outs[std::uniform_int_distribution<std::size_t>(0, outs.size() - 1)(random)];
    TFChild *list = ListOf(side, SalesDeliveryList);
    ASSERT_NE(list, nullptr);
    note << QString::fromLatin1(delivery.audited ? "unaudit " : "audit ") + delivery.key +
                QString::fromLatin1(inWindow ? " in its window" : " from the list");
    std::vector<QString> ticked;
    if (!inWindow && outs.size() > 1 && Chance(50))
        for (const Out &o : outs)
            if (&o != &delivery && ticked.size() < 2)
                ticked.push_back(o.key);
    ticked.push_back(delivery.key);
    // Nor is a delivery that goods came back from unaudited.
    const bool refused = delivery.audited ? ReturnedOf(delivery) != 0 : !Shortage(delivery.lines, true).isEmpty();
    PressStatus(side, *list, ticked, inWindow, refused, delivery.audited);
}

// A's window of a delivery stays open while B audits it, unaudits it or (unaudited) deletes it
// from its list; then A presses the window's audit button, which stores nothing.
void SalesDay::StaleWindow()
{
    if (outs.empty()) {
        note << "no delivery";
        return;
    }
    std::vector<std::size_t> unreturned;
    for (std::size_t i = 0; i < outs.size(); ++i)
        if (ReturnedOf(outs[i]) == 0)
            unreturned.push_back(i);
    if (unreturned.empty()) {
        note << "no delivery without returns";
        return;
    }
    const std::size_t index = Draw(unreturned);
    Out &delivery = outs[index];
    const bool remove = !delivery.audited && Chance(50);
    TFChild *listA = ListOf(SideOf(false), SalesDeliveryList);
    TFChild *listB = ListOf(SideOf(true), SalesDeliveryList);
    ASSERT_TRUE(listA && listB);
    note << "A's window of " + delivery.key + " open while B " +
                (remove             ? "deletes"
                 : delivery.audited ? "unaudits"
                                    : "audits") +
                " it";
    ASSERT_TRUE(WaitFor([&] { return ClickRow(*listA, delivery.key); }));
    const std::size_t from = boxes.size();
    bool changed = false;
    onBill = [&](TFBILL &bill) {
        bill.show();
        const QPointer<TFBILL> alive(&bill);
        ASSERT_TRUE(WaitFor([&] { return ClickRow(*listB, delivery.key); }));
        Press(*listB, remove ? QStringLiteral(u"删除") : QStringLiteral(u"审核"));
        changed = true;
        const QStringList after = Stored();
        const std::size_t pressed = boxes.size();
        if (!alive)
            return;
        WaitIdle(bill);
        Click(bill, "ActA");
        Settle();
        EXPECT_FALSE(SaidSince(pressed).isEmpty()) << "A was not told";
        EXPECT_EQ(Stored(), after) << SaidSince(pressed).toStdString();
        if (alive)
            Click(*alive, "ActClose");
    };
    Press(*listA, QStringLiteral(u"修改"));
    onBill = nullptr;
    ASSERT_TRUE(changed);
    const bool gone = Count("select count(*) from SOOutStock where VKI='" + delivery.key + "'") == 0;
    EXPECT_EQ(gone, remove) << SaidSince(from).toStdString();
    if (gone) {
        ForgetDelivery(index);
    } else {
        delivery.audited = !delivery.audited;
    }
}

void SalesDay::Run(int steps)
{
    Settle();
    ReviewedEnabled = false;
    deliveriesBefore = Count(QStringLiteral("select count(*) from SOOutStock"));
    returnsBefore = Count(QStringLiteral("select count(*) from SOReturn"));
    receiptsBefore = Count(QStringLiteral("select count(*) from ARReceipt"));
    for (const QString &customer : customers)
        receivedBefore[customer] = std::llround(
            Rows("select ISNULL(SUM(FAmount),0) from ARReceipt where FStatus = 1 and FCustomer='" + customer + "'")
                .value(0)
                .toDouble() *
            100);
    for (int step = 1; step <= steps; ++step) {
        const Side side = SideOf(Chance(50));
        const int kind = std::uniform_int_distribution<int>(0, 19)(random);
        note.clear();
        const std::size_t from = boxes.size();
        if (kind < 3 || orders.empty())
            NewOrder(side);
        else if (kind < 6)
            PickedDelivery(side);
        else if (kind < 7)
            HandDelivery(side);
        else if (kind < 9)
            DeliveryStatus(side, kind == 7);
        else if (kind < 10)
            CloseOrReopen(side, orders, SalesOrderList, "no audited order");
        else if (kind < 11)
            StaleWindow();
        else if (kind < 13)
            PickedReturn(side);
        else if (kind < 14)
            HandReturn(side);
        else if (kind < 16)
            ReturnStatus(side, kind == 14);
        else if (kind < 17)
            StaleReturnWindow();
        else if (kind < 18)
            ReturnChange(side);
        else
            MoneyReceipt(side);
        EndStep(step, side, from, Disagreements());
        if (HasFatalFailure())
            return;
    }
}

TEST_P(SalesDay, TheDatabaseAgreesWithTheLedgerAfterEveryStep)
{
    Run(14);
}

// 5049 picks a return beyond what its delivery lines delivered within its first steps.
INSTANTIATE_TEST_SUITE_P(Seeds, SalesDay, ::testing::Values(20261217u, 7u, 4242u, 5049u));

} // namespace business_day
