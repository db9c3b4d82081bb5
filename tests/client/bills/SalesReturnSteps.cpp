// The sales day's returns: picked from the lines of a customer's audited deliveries (whole, one
// line lowered, or one line raised beyond what it delivered, which refuses the whole return) or
// typed by hand with item and batch; audited and unaudited from the window or the list (an
// unaudit that would take back goods delivered again meanwhile is refused); and a return window
// left open over the picked delivery while the other desktop unaudits it (and audits it again or
// deletes it), which the return's save must then refuse unless the delivery is audited again.
#include "SalesDay.h"

namespace business_day {

namespace {

const QString FromDeliveries = QStringLiteral(u"销售出库");

} // namespace

// A return of one or two lines of one customer's audited deliveries that no return holds yet.
void SalesDay::PickedReturn(const Side &side)
{
    std::set<QString> held;
    for (const Back &r : backs)
        for (const BackLine &l : r.lines)
            held.insert(l.outLine.toUpper());
    std::map<QString, std::vector<const OutLine *>> open; // by customer
    for (const Out &o : outs)
        if (o.audited)
            for (const OutLine &l : o.lines)
                if (!l.key.isEmpty() && l.qty > 0 && !held.count(l.key))
                    open[o.customer].push_back(&l);
    if (open.empty()) {
        note << "no delivered line to return";
        return;
    }
    std::vector<QString> byCustomer;
    for (const auto &[customer, ls] : open)
        byCustomer.push_back(customer);
    const QString customer = Draw(byCustomer);
    std::vector<const OutLine *> chosen{Draw(open[customer])};
    if (open[customer].size() > 1 && Chance(40))
        for (const OutLine *other : open[customer])
            if (other != chosen.front()) {
                chosen.push_back(other);
                break;
            }
    std::vector<QString> pick;
    Back back;
    back.customer = customer;
    for (const OutLine *l : chosen) {
        pick.push_back(l->key);
        back.lines.push_back({l->key, l->item, l->batch, l->qty});
    }
    const int change = std::uniform_int_distribution<int>(0, 9)(random); // 0-2 lowered, 3-4 beyond
    const bool audit = Chance(70);
    TFChild *list = ListOf(side, SalesReturnList);
    ASSERT_NE(list, nullptr);
    const QStringList before = Stored();
    bool offered = true, saved = false;
    QString pickedWrong;
    std::size_t from = boxes.size();
    onPicker = [&](TFChild &picker) { offered = TickAll(picker, pick); };
    onBill = [&](TFBILL &bill) {
        PickFromSource(bill, FromDeliveries, customer);
        vk::DataSet &shown = *bill.DetailDataSet(QStringLiteral("Cdss"));
        QStringList got, want;
        for (int row = 0; row < shown.recordCount(); ++row) {
            shown.setRecNo(row + 1);
            got << LineText(shown.fieldByName(QStringLiteral("FOrderInterID")).asString(),
                            shown.fieldByName(QStringLiteral("FItem")).asString(),
                            shown.fieldByName(QStringLiteral("FReturnBatchNo")).asString(),
                            Fixed(shown.fieldByName(QStringLiteral("FQty")).asFloat()));
        }
        for (const BackLine &l : back.lines)
            want << LineText(l.outLine, l.item, l.batch, Fixed(l.qty));
        got.sort();
        want.sort();
        if (got != want) {
            pickedWrong = got.join(' ') + " / ledger " + want.join(' ');
            Click(bill, "ActClose");
            return;
        }
        // The grid shows the lines in the picker's order: the delivery's number, then its line.
        shown.first();
        const QString first = shown.fieldByName(QStringLiteral("FOrderInterID")).asString().toUpper();
        BackLine &l = *std::find_if(back.lines.begin(), back.lines.end(),
                                    [&](const BackLine &b) { return b.outLine.toUpper() == first; });
        qint64 typed = 0;
        if (change < 3 && l.qty > 100) {
            typed = std::uniform_int_distribution<qint64>(100, l.qty * 100 - 1)(random);
            typed -= typed % qint64(std::pow(10, std::uniform_int_distribution<int>(0, 4)(random)));
            typed = std::max<qint64>(typed, 100);
            note << "line 1 lowered to " + Typed(typed);
        } else if (change >= 3 && change < 5) {
            typed = l.qty * 100 + std::uniform_int_distribution<qint64>(100, 30000)(random);
            note << "line 1 raised to " + Typed(typed);
        }
        if (typed > 0) {
            TypeCell(*bill.FCdss, 0, QStringLiteral("FQty"), Typed(typed));
            l.qty = Kept(typed);
        }
        from = boxes.size();
        saved = SaveAndAudit(bill, side, audit, back.key);
    };
    note << "return of " + customer + " picking " + QStringList(pick.begin(), pick.end()).join(',');
    Press(*list, QStringLiteral(u"添加"));
    onBill = nullptr;
    onPicker = nullptr;
    ASSERT_TRUE(offered) << "the picker did not offer the delivered lines";
    ASSERT_TRUE(pickedWrong.isEmpty()) << "the pick's lines: " << pickedWrong.toStdString();
    bool beyond = false;
    for (const BackLine &l : back.lines)
        for (const OutLine *o : chosen)
            beyond = beyond || (o->key == l.outLine && l.qty > o->qty - ReturnedOf(o->key));
    if (beyond) {
        note << "(refused)";
        EXPECT_FALSE(saved) << SaidSince(from).toStdString();
        EXPECT_TRUE(SaidSince(from).contains(QStringLiteral(u"退货数量超过出库数量"))) << SaidSince(from).toStdString();
        EXPECT_EQ(Stored(), before);
        return;
    }
    ASSERT_TRUE(saved) << SaidSince(from).toStdString();
    back.audited = Rows("select FStatus from SOReturn where VKI='" + back.key + "'").value(0) == "1";
    EXPECT_EQ(back.audited, audit) << SaidSince(from).toStdString();
    backs.push_back(back);
}

// A return typed by hand: one or two lines of item, batch and quantity, of no delivery.
void SalesDay::HandReturn(const Side &side)
{
    std::vector<BatchKey> known;
    for (const auto &[key, b] : Ledger())
        if (!key.second.isEmpty())
            known.push_back(key);
    const int count = known.size() > 1 && Chance(40) ? 2 : 1;
    Back back;
    back.customer = Draw(std::vector<QString>(customers.begin(), customers.end()));
    std::vector<qint64> typed;
    for (int i = 0; i < count; ++i) {
        const BatchKey key = Draw(known);
        if (i > 0 && key == BatchKey{back.lines[0].item, back.lines[0].batch})
            break;
        typed.push_back(Figure(0, 4) + 100);
        back.lines.push_back({QString(), key.first, key.second, Kept(typed.back())});
        note << key.first + " " + key.second + " " + Typed(typed.back());
    }
    const bool audit = Chance(70);
    TFChild *list = ListOf(side, SalesReturnList);
    ASSERT_NE(list, nullptr);
    bool saved = false;
    const std::size_t from = boxes.size();
    onBill = [&](TFBILL &bill) {
        bill.show();
        bill.activateWindow();
        ASSERT_TRUE(WaitForActiveWindow(&bill));
        TypeInto(bill, "TE4", back.customer);
        TypeInto(bill, "TE5", SalesStore);
        vk::DataGrid &grid = *bill.FCdss;
        for (std::size_t i = 0; i < back.lines.size(); ++i) {
            ASSERT_NO_FATAL_FAILURE(NewLine(grid, int(i), QStringLiteral("FItem")));
            TypeCell(grid, int(i), QStringLiteral("FItem"), back.lines[i].item, true);
            TypeCell(grid, int(i), QStringLiteral("FReturnBatchNo"), back.lines[i].batch);
            TypeCell(grid, int(i), QStringLiteral("FQty"), Typed(typed[i]));
        }
        saved = SaveAndAudit(bill, side, audit, back.key);
    };
    note << "typed return of " + back.customer;
    Press(*list, QStringLiteral(u"添加"));
    onBill = nullptr;
    ASSERT_TRUE(saved) << SaidSince(from).toStdString();
    back.audited = Rows("select FStatus from SOReturn where VKI='" + back.key + "'").value(0) == "1";
    EXPECT_EQ(back.audited, audit) << SaidSince(from).toStdString();
    backs.push_back(back);
}

// A return audited or unaudited by its window's button or its list's. An unaudit takes the goods
// back out of their batches, refused when a batch has less free than it takes.
void SalesDay::ReturnStatus(const Side &side, bool inWindow)
{
    if (backs.empty()) {
        note << "no return";
        return;
    }
    Back &back = backs[std::uniform_int_distribution<std::size_t>(0, backs.size() - 1)(random)];
    TFChild *list = ListOf(side, SalesReturnList);
    ASSERT_NE(list, nullptr);
    note << QString::fromLatin1(back.audited ? "unaudit return " : "audit return ") + back.key +
                QString::fromLatin1(inWindow ? " in its window" : " from the list");
    bool refused = false;
    if (back.audited) {
        std::map<BatchKey, qint64> sums;
        for (const BackLine &l : back.lines)
            sums[{l.item, l.batch}] += l.qty;
        const std::map<BatchKey, BatchStock> held = Ledger();
        for (const auto &[key, sum] : sums)
            refused = refused || held.at(key).free < sum;
    }
    PressStatus(side, *list, {back.key}, inWindow, refused, back.audited);
}

// A's new return picks a line of an audited delivery; while its window is open B unaudits that
// delivery from its list, and then audits it again, deletes it or leaves it. A's save stores the
// return only when the delivery is audited again.
void SalesDay::StaleReturnWindow()
{
    std::set<QString> held;
    for (const Back &r : backs)
        for (const BackLine &l : r.lines)
            held.insert(l.outLine.toUpper());
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < outs.size(); ++i)
        if (outs[i].audited && ReturnedOf(outs[i]) == 0)
            for (const OutLine &l : outs[i].lines)
                if (!l.key.isEmpty() && l.qty > 0 && !held.count(l.key)) {
                    candidates.push_back(i);
                    break;
                }
    if (candidates.empty()) {
        note << "no audited delivery without returns";
        return;
    }
    const std::size_t index = Draw(candidates);
    const QString deliveryKey = outs[index].key;
    const OutLine *line = nullptr;
    for (const OutLine &l : outs[index].lines)
        if (!line && !l.key.isEmpty() && l.qty > 0 && !held.count(l.key))
            line = &l;
    const int then = std::uniform_int_distribution<int>(0, 2)(random); // 0 audits again, 1 deletes, 2 leaves
    const Side a = SideOf(false), b = SideOf(true);
    TFChild *returnsA = ListOf(a, SalesReturnList);
    TFChild *deliveriesB = ListOf(b, SalesDeliveryList);
    ASSERT_TRUE(returnsA && deliveriesB);
    note << "A's return picking " + line->key + " open while B unaudits " + deliveryKey +
                (then == 0   ? " and audits it again"
                 : then == 1 ? " and deletes it"
                             : "");
    Back back{QString(), outs[index].customer, false, {{line->key, line->item, line->batch, line->qty}}};
    const std::vector<QString> pick{line->key};
    bool offered = false, saved = false, unaudited = false;
    std::size_t from = boxes.size();
    QStringList after;
    onPicker = [&](TFChild &picker) { offered = TickRows(picker, pick) == 1; };
    onBill = [&](TFBILL &bill) {
        PickFromSource(bill, FromDeliveries, back.customer);
        if (!offered)
            return;
        ASSERT_TRUE(WaitFor([&] { return ClickRow(*deliveriesB, deliveryKey); }));
        MaybeLose(b);
        PressAudit(*deliveriesB, false);
        unaudited = Rows("select FStatus from SOOutStock where VKI='" + deliveryKey + "'").value(0) == "0";
        if (unaudited && then < 2) {
            deliveriesB = ListOf(b, SalesDeliveryList);
            ASSERT_TRUE(WaitFor([&] { return ClickRow(*deliveriesB, deliveryKey); }));
            if (then == 0)
                PressAudit(*deliveriesB, false);
            else
                Press(*deliveriesB, QStringLiteral(u"删除"));
        }
        after = Stored();
        from = boxes.size();
        saved = SaveAndAudit(bill, a, false, back.key);
    };
    Press(*returnsA, QStringLiteral(u"添加"));
    onBill = nullptr;
    onPicker = nullptr;
    ASSERT_TRUE(offered) << "the picker did not offer " << line->key.toStdString();
    ASSERT_TRUE(unaudited) << "B could not unaudit the delivery";
    // Unaudited, the delivery's audit again takes its batches, refused short of them.
    outs[index].audited = false;
    const QString want = then == 1 ? QString() : then == 0 && Shortage(outs[index].lines, true).isEmpty() ? "1" : "0";
    const QString status = Rows("select FStatus from SOOutStock where VKI='" + deliveryKey + "'").value(0);
    EXPECT_EQ(status, want) << SaidSince(from).toStdString();
    if (want.isEmpty())
        ForgetDelivery(index);
    else
        outs[index].audited = want == "1";
    if (want != "1") {
        note << "(refused)";
        EXPECT_FALSE(saved) << SaidSince(from).toStdString();
        EXPECT_TRUE(SaidSince(from).contains(QStringLiteral(u"出库单未审核,不能退货")))
            << SaidSince(from).toStdString();
        EXPECT_EQ(Stored(), after);
        return;
    }
    ASSERT_TRUE(saved) << SaidSince(from).toStdString();
    backs.push_back(back);
}

// An unaudited return deleted from its list (what it returned goes back to its delivery lines),
// or opened there by 修改 and its first line's quantity typed anew: within what the line
// delivered less what other returns took, or beyond it, which refuses the whole save. Now and
// then the other desktop audits or deletes the return while the window is open, and the window's
// save then stores nothing.
void SalesDay::ReturnChange(const Side &side)
{
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < backs.size(); ++i)
        if (!backs[i].audited)
            open.push_back(i);
    if (open.empty()) {
        note << "no unaudited return";
        return;
    }
    const std::size_t index = Draw(open);
    Back &back = backs[index];
    TFChild *list = ListOf(side, SalesReturnList);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(WaitFor([&] { return ClickRow(*list, back.key); })) << back.key.toStdString();
    const QStringList before = Stored();
    const std::size_t from = boxes.size();
    if (Chance(30)) {
        note << "delete return " + back.key;
        MaybeLose(side);
        Press(*list, QStringLiteral(u"删除"));
        EXPECT_EQ(Count("select count(*) from SOReturn where VKI='" + back.key + "'"), 0)
            << SaidSince(from).toStdString();
        backs.erase(backs.begin() + std::ptrdiff_t(index));
        return;
    }
    const bool beyond = Chance(30);
    const int meddle = Chance(25) ? std::uniform_int_distribution<int>(1, 2)(random) : 0; // 1 audits, 2 deletes
    const Side other = SideOf(!side.losing);
    TFChild *otherList = meddle ? ListOf(other, SalesReturnList) : nullptr;
    QStringList meddled;
    BackLine *changed = nullptr;
    qint64 typed = 0;
    bool saved = false;
    onBill = [&](TFBILL &bill) {
        bill.show();
        bill.activateWindow();
        ASSERT_TRUE(WaitForActiveWindow(&bill));
        vk::DataSet &shown = *bill.DetailDataSet(QStringLiteral("Cdss"));
        shown.first();
        const QString source = shown.fieldByName(QStringLiteral("FOrderInterID")).asString().toUpper();
        const QString item = shown.fieldByName(QStringLiteral("FItem")).asString();
        const QString batch = shown.fieldByName(QStringLiteral("FReturnBatchNo")).asString();
        for (BackLine &l : back.lines)
            if (source.isEmpty() ? l.outLine.isEmpty() && l.item == item && l.batch == batch : l.outLine == source)
                changed = &l;
        ASSERT_NE(changed, nullptr) << "the window's first line is not the return's: " << source.toStdString();
        qint64 room = 0; // what the delivery line has left to return, besides this line
        for (const Out &o : outs)
            for (const OutLine &l : o.lines)
                if (!changed->outLine.isEmpty() && l.key == changed->outLine)
                    room = l.qty - ReturnedOf(l.key) + changed->qty;
        if (changed->outLine.isEmpty() || !beyond)
            typed = std::uniform_int_distribution<qint64>(100, std::max<qint64>(room, 500) * 100)(random);
        else
            typed = room * 100 + std::uniform_int_distribution<qint64>(100, 30000)(random);
        if (!changed->outLine.isEmpty() && !beyond)
            typed = std::min(typed, room * 100);
        typed = std::max<qint64>(typed - typed % qint64(std::pow(10, std::uniform_int_distribution<int>(0, 4)(random))),
                                 50);
        note << "return " + back.key + " line of " + item + " " + batch + " changed to " + Typed(typed);
        TypeCell(*bill.FCdss, 0, QStringLiteral("FQty"), Typed(typed));
        if (meddle) {
            note << QString::fromLatin1(other.name) + (meddle == 1 ? " audits" : " deletes") + " it meanwhile";
            ASSERT_TRUE(WaitFor([&] { return ClickRow(*otherList, back.key); }));
            Press(*otherList, meddle == 1 ? QStringLiteral(u"审核") : QStringLiteral(u"删除"));
            meddled = Stored();
        }
        QString key;
        saved = SaveAndAudit(bill, side, false, key);
    };
    Press(*list, QStringLiteral(u"修改"));
    onBill = nullptr;
    ASSERT_NE(changed, nullptr);
    if (meddle) {
        EXPECT_FALSE(saved) << SaidSince(from).toStdString();
        EXPECT_EQ(Stored(), meddled);
        if (meddle == 1)
            back.audited = true;
        else
            backs.erase(backs.begin() + std::ptrdiff_t(index));
        return;
    }
    const qint64 was = changed->qty;
    changed->qty = Kept(typed);
    bool refused = false;
    for (const Out &o : outs)
        for (const OutLine &l : o.lines)
            if (!changed->outLine.isEmpty() && l.key == changed->outLine)
                refused = ReturnedOf(l.key) > l.qty;
    if (refused) {
        note << "(refused)";
        changed->qty = was;
        EXPECT_FALSE(saved) << SaidSince(from).toStdString();
        EXPECT_EQ(Stored(), before);
        return;
    }
    EXPECT_TRUE(saved) << SaidSince(from).toStdString();
}

} // namespace business_day
