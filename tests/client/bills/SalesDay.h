// The sales day's ledger and its steps: a plain account, in hundredths, of what the day's orders,
// deliveries, returns and money receipts should leave in the database, and the day's fixture of two
// desktops whose steps the day's test files define.
#pragma once

#include "BusinessDayDriver.h"

#include <set>

namespace business_day {

const QString SalesOrderList = QStringLiteral(u"Zelvo0301 销售订单;标准单据");
const QString SalesDeliveryList = QStringLiteral(u"Zelvo0302 销售出库;标准单据");
const QString SalesReturnList = QStringLiteral(u"Zelvo0304 销售退货;标准单据");
// The store whose ICInventory rows the ledger follows. The order drafts that Disagreements checks
// are looked for in W02 instead.
const QString SalesStore = QStringLiteral("W01");

// The ledger, in hundredths: the columns keep two decimals of what was typed.
struct SalesLine {
    // key is the order line's stored VKI, used in the SOOrderEntry queries. order is the key of
    // its SalesOrder in orders.
    QString key, order, item;
    // Hundredths, so 6.5 is held as 650. They are compared with the stored columns through Fixed.
    qint64 qty = 0, price = 0, amount = 0;
    bool picked = false; // the picker offers a line only while no delivery holds it
};
struct SalesOrder {
    QString key, customer;
    // Compared as text with SOOrder.FStatus. Any nonzero value makes Disagreements expect a draft
    // delivery for the order.
    int status = 0;
};
struct OutLine {
    // orderLine is the SalesLine key picked from, or empty for a line typed by hand.
    // ForgetDelivery and KeyLines rely on that emptiness.
    QString orderLine, item, batch;
    qint64 qty = 0;
    QString key; // the stored line, once saved
};
struct Out {
    QString key, customer;
    // Saving takes a line's quantity from the batch's free stock; only audited deliveries also
    // lower the batch's quantity in Ledger.
    bool audited = false;
    std::vector<OutLine> lines;
};
// A return's line: of a delivery line when picked, of none when typed.
struct BackLine {
    // outLine holds a delivery line's key as KeyLines stored it, and ReturnedOf sums by it.
    QString outLine, item, batch;
    qint64 qty = 0;
};
struct Back {
    QString key, customer;
    // Only audited returns put goods back in Ledger.
    bool audited = false;
    std::vector<BackLine> lines;
};
// A money receipt's line: the receivable's number, its amount and what the receipt writes off.
struct PaymentLine {
    QString number;
    // due is the receivable's amount and off is what this receipt writes off from it, both in
    // hundredths.
    qint64 due = 0, off = 0;
};
struct Payment {
    QString key, customer;
    qint64 amount = 0;
    bool audited = false;
    std::vector<PaymentLine> lines;
};
struct BatchStock {
    qint64 qty = 0, free = 0; // 结存数量, 可用数量
};

// Keeps an in-memory ledger of the day's orders, deliveries, returns and receipts, filled by the
// step methods. Disagreements compares that ledger with what the database holds after each step.
class SalesDay : public DayOfTwoDesktops {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, since the rule filtering and queries below use its
        // desktops and connection.
        DayOfTwoDesktops::SetUp();
        // Picked lines carry no cost layer: the layer rules are the purchase day's.
        KeepRuleLinesBy(a.proxy, QStringLiteral("Zelvo0302"), [](const QString &line) {
            return !line.contains(QLatin1String("FIFO")) && !line.contains(QLatin1String("Zelvo0403"));
        });
        // I0119 with its two batches, and two items of one batch given a second with decimals.
        items = Rows(QStringLiteral("select top 2 FMaterialID from ICInventory where FStock='W01' and FMaterialID "
                                    "not in (select FItem from SOOutStockEntry) and FMaterialID not in (select "
                                    "FItem from FIFOLayer) group by FMaterialID having count(*) = 1 order by "
                                    "FMaterialID"));
        // The message lists what was found, so a short result shows what the database lacked.
        ASSERT_EQ(items.size(), 2) << items.join(' ').toStdString();
        // Each of the two items gets a second batch, Z9, with 6.5 both held and free, so picks
        // from it can spread over two batches.
        for (const QString &item : items)
            Sql(QStringLiteral("DEMODATA"),
                QStringLiteral("INSERT INTO ICInventory (VKI, FStock, FMaterialID, FBatchNo, FQty, FUseQty, FInAmount) "
                               "VALUES (NEWID(), 'W01', '%1', 'Z9', 6.5, 6.5, 0)")
                    .arg(item));
        // I0119 goes first, making three items. The W01 query below, and the one in Disagreements,
        // read the batches of all three.
        items.prepend(QStringLiteral("I0119"));
        // Each row is stored in hundredths by rounding value × 100, so 6.5 becomes 650. Rounding
        // keeps a stored 6.4999… from turning into 649.
        for (const QString &row : Rows("select FMaterialID, FBatchNo, ISNULL(FQty,0), ISNULL(FUseQty,0) from "
                                       "ICInventory where FStock='" +
                                       SalesStore + "' and FMaterialID in ('" + items.join("','") + "')")) {
            const QStringList f = row.split(QLatin1Char('|'));
            opening[{f.value(0), f.value(1)}] = {std::llround(f.value(2).toDouble() * 100),
                                                 std::llround(f.value(3).toDouble() * 100)};
        }
        customers = Rows(QStringLiteral("select top 3 FNumber from Customer order by FNumber"));
        ASSERT_EQ(customers.size(), 3);
    }

    // What the ledger says each batch holds.
    std::map<BatchKey, BatchStock> Ledger() const
    {
        // Starts from the opening stock and applies every bill in the ledger on top of it.
        std::map<BatchKey, BatchStock> held = opening;
        for (const Out &o : outs)
            for (const OutLine &l : o.lines) {
                // operator[] creates a zero batch for one not in opening. A delivery from an
                // unknown batch therefore shows up as negative stock.
                BatchStock &b = held[{l.item, l.batch}];
                // Example: a batch opening at 650 / 650 free, after an unaudited delivery of 200,
                // reads 650 / 450. After that delivery's audit it reads 450 / 450.
                b.free -= l.qty; // taken at its save
                if (o.audited)
                    b.qty -= l.qty;
            }
        for (const Back &r : backs)
            for (const BackLine &l : r.lines)
                if (r.audited) { // the goods come back into the batch they left at the return's audit
                    BatchStock &b = held[{l.item, l.batch}];
                    b.qty += l.qty;
                    b.free += l.qty;
                }
        return held;
    }
    // Matching ignores case, and an empty key matches nothing. A delivery line not yet keyed
    // therefore counts no returns.
    qint64 ReturnedOf(const QString &outLine) const
    {
        qint64 sum = 0;
        for (const Back &r : backs)
            for (const BackLine &l : r.lines)
                if (!outLine.isEmpty() && l.outLine.compare(outLine, Qt::CaseInsensitive) == 0)
                    sum += l.qty;
        return sum;
    }
    // Sums over the delivery's lines by the keys KeyLines gave them.
    qint64 ReturnedOf(const Out &o) const
    {
        qint64 sum = 0;
        for (const OutLine &l : o.lines)
            sum += ReturnedOf(l.key);
        return sum;
    }
    // A deleted delivery leaves the ledger, its order lines open to picks again.
    void ForgetDelivery(std::size_t index)
    {
        for (const OutLine &l : outs[index].lines)
            if (!l.orderLine.isEmpty())
                lines[l.orderLine.toUpper()].picked = false;
        outs.erase(outs.begin() + std::ptrdiff_t(index));
    }
    // Audits (or unaudits) the bill of the last ticked row in the list's or its window's button,
    // the rows ticked first in the list; a refused press stores nothing, any other flips the
    // bill's status in the ledger.
    void PressStatus(const Side &side, TFChild &list, const std::vector<QString> &ticked, bool inWindow, bool refused,
                     bool &audited)
    {
        // The first row is plainly clicked and each later one Ctrl-clicked, so all stay ticked.
        // Each click is retried by WaitFor until the list shows the row.
        for (std::size_t i = 0; i < ticked.size(); ++i)
            ASSERT_TRUE(WaitFor([&] {
                return ClickRow(list, ticked[i], i == 0 ? Qt::KeyboardModifiers{} : Qt::ControlModifier);
            })) << "the list does not show "
                << ticked[i].toStdString();
        // Snapshot taken before the press, against which a refused press is checked.
        const QStringList before = Stored();
        // Marks where this press's messages begin, so SaidSince reads only what it says.
        const std::size_t from = boxes.size();
        MaybeLose(side);
        PressAudit(list, inWindow);
        // A refused press must change nothing stored, and the ledger keeps its flag.
        if (refused) {
            note << "(refused)";
            EXPECT_EQ(Stored(), before);
            return;
        }
        EXPECT_FALSE(SaidSince(from).contains(QStringLiteral(u"不成功"))) << SaidSince(from).toStdString();
        audited = !audited;
    }
    // Gives the ledger's lines of a saved delivery the keys of the stored lines they match.
    void KeyLines(Out &o)
    {
        // FOrderInterID is cast to text, with NULL turned to empty, so a hand-typed line compares
        // with its empty orderLine.
        QStringList stored = Rows("select VKI, ISNULL(CAST(FOrderInterID AS varchar(40)),''), FItem, "
                                  "ISNULL(FBatchNo,''), FQty from SOOutStockEntry where MASVKI='" +
                                  o.key + "'");
        for (OutLine &l : o.lines)
            for (QString &row : stored) {
                const QStringList f = row.split(QLatin1Char('|'));
                if (row.isEmpty() || LineText(f.value(1), f.value(2), f.value(3), Fixed(f.value(4).toDouble())) !=
                                         LineText(l.orderLine, l.item, l.batch, Fixed(l.qty)))
                    continue;
                l.key = f.value(0).toUpper();
                row.clear();
                break;
            }
    }
    // Counts deliveries whether audited or not. Disagreements expects FOutQty to follow saved
    // deliveries, not audited ones.
    qint64 DeliveredOf(const QString &orderLine) const
    {
        qint64 sum = 0;
        for (const Out &o : outs)
            for (const OutLine &l : o.lines)
                if (l.orderLine.compare(orderLine, Qt::CaseInsensitive) == 0)
                    sum += l.qty;
        return sum;
    }
    // Returns one text line per difference between database and ledger, in this order: stock,
    // order lines, orders, deliveries, returned quantities, returns and their count, drafts, the
    // delivery count, duplicates, then money. It is empty when all agree.
    QStringList Disagreements()
    {
        QStringList out;
        std::map<BatchKey, BatchStock> want = Ledger();
        for (const QString &row : Rows("select FMaterialID, FBatchNo, ISNULL(FQty,0), ISNULL(FUseQty,0) from "
                                       "ICInventory where FStock='" +
                                       SalesStore + "' and FMaterialID in ('" + items.join("','") + "')")) {
            const QStringList f = row.split(QLatin1Char('|'));
            // Each stored batch takes its ledger entry and removes it. What is left in want
            // afterwards are ledger batches with no stored row.
            const BatchStock w = want[{f.value(0), f.value(1)}];
            want.erase({f.value(0), f.value(1)});
            if (Fixed(f.value(2).toDouble()) != Fixed(w.qty) || Fixed(f.value(3).toDouble()) != Fixed(w.free))
                out << QStringLiteral("stock %1 %2: %3 / %4 free, ledger %5 / %6 free")
                           .arg(f.value(0), f.value(1), Fixed(f.value(2).toDouble()), Fixed(f.value(3).toDouble()),
                                Fixed(w.qty), Fixed(w.free));
        }
        for (const auto &[key, w] : want)
            if (w.qty != 0 || w.free != 0) // a picked line of nothing leaves no row
                out << QStringLiteral("stock %1 %2: no row, ledger %3 / %4 free")
                           .arg(key.first, key.second, Fixed(w.qty), Fixed(w.free));
        // For each order line, both the stored FOutQty and the sum of stored delivery lines must
        // equal DeliveredOf. Quantity, price and amount must match the ledger too.
        for (const auto &[id, line] : lines) {
            const QStringList row =
                Rows("select ISNULL(FOutQty,0), FQty, FPrice, FAmount from SOOrderEntry where VKI='" + line.key + "'")
                    .value(0)
                    .split(QLatin1Char('|'));
            const double taken =
                Rows("select ISNULL(SUM(FQty),0) from SOOutStockEntry where FOrderInterID='" + line.key + "'")
                    .value(0)
                    .toDouble();
            const qint64 delivered = DeliveredOf(line.key);
            if (Fixed(row.value(0).toDouble()) != Fixed(delivered) || Fixed(taken) != Fixed(delivered) ||
                Fixed(row.value(1).toDouble()) != Fixed(line.qty) ||
                Fixed(row.value(2).toDouble()) != Fixed(line.price) ||
                Fixed(row.value(3).toDouble()) != Fixed(line.amount))
                out << QStringLiteral("order line %1 %2: stored %3, deliveries' lines %4, ledger %5 of %6 at %7 = %8")
                           .arg(line.key, line.item, row.join(QLatin1Char('|')), Fixed(taken), Fixed(delivered),
                                Fixed(line.qty), Fixed(line.price), Fixed(line.amount));
        }
        for (const auto &[key, order] : orders) {
            // A missing order reads as an empty status and so always disagrees.
            const QString status = Rows("select FStatus from SOOrder where VKI='" + key + "'").value(0);
            if (status != QString::number(order.status))
                out << QStringLiteral("order %1: status %2, ledger %3").arg(key, status).arg(order.status);
        }
        for (const Out &o : outs) {
            QStringList wanted;
            for (const OutLine &l : o.lines)
                wanted << LineText(l.orderLine, l.item, l.batch, Fixed(l.qty));
            CompareBill(out, QStringLiteral("delivery"), o.key, wanted, o.audited, QStringLiteral("SOOutStock"),
                        QStringLiteral("SOOutStockEntry"), QStringLiteral("FBatchNo"));
        }
        for (const Out &o : outs)
            for (const OutLine &l : o.lines) {
                // Lines KeyLines could not match have no stored row to read FReturnQty from.
                if (l.key.isEmpty())
                    continue;
                const QString stored =
                    Rows("select ISNULL(FReturnQty,0) from SOOutStockEntry where VKI='" + l.key + "'").value(0);
                if (Fixed(stored.toDouble()) != Fixed(ReturnedOf(l.key)))
                    out << QStringLiteral("delivery line %1 %2 %3: returned %4, ledger %5")
                               .arg(l.key, l.item, l.batch, Fixed(stored.toDouble()), Fixed(ReturnedOf(l.key)));
            }
        for (const Back &r : backs) {
            QStringList wanted;
            for (const BackLine &l : r.lines)
                wanted << LineText(l.outLine, l.item, l.batch, Fixed(l.qty));
            CompareBill(out, QStringLiteral("return"), r.key, wanted, r.audited, QStringLiteral("SOReturn"),
                        QStringLiteral("SOReturnEntry"), QStringLiteral("FReturnBatchNo"));
        }
        // The stored return count must grow by exactly the ledger's returns.
        if (const qint64 stored = Count(QStringLiteral("select count(*) from SOReturn"));
            stored != returnsBefore + qint64(backs.size()))
            out << QStringLiteral("%1 returns stored, ledger %2").arg(stored).arg(returnsBefore + qint64(backs.size()));
        // An order's audit drafts a delivery (into 成品仓) of what it still has to deliver.
        qint64 drafts = 0;
        // Each order with a nonzero status must have one status-0 draft in W02 whose source is the
        // order. Its lines must equal the order's items at their full quantities. Both lists are
        // sorted, so their order does not matter.
        for (const auto &[key, order] : orders) {
            if (order.status == 0)
                continue;
            ++drafts;
            QStringList wanted;
            for (const auto &[id, line] : lines)
                if (line.order == key)
                    wanted << line.item + QLatin1Char('|') + Fixed(line.qty);
            QStringList stored;
            for (const QString &row : Rows("select e.FItem, e.FQty from SOOutStock h inner join SOOutStockEntry e on "
                                           "e.MASVKI = h.VKI where h.FStatus = 0 and h.FStock = 'W02' and "
                                           "h.FSrurceVKI = '" +
                                           key + "'"))
                stored << row.section(QLatin1Char('|'), 0, 0) + QLatin1Char('|') +
                              Fixed(row.section(QLatin1Char('|'), 1, 1).toDouble());
            wanted.sort();
            stored.sort();
            if (stored != wanted)
                out << QStringLiteral("order %1's draft: %2, ledger %3")
                           .arg(key, stored.join(QLatin1Char(' ')), wanted.join(QLatin1Char(' ')));
        }
        // The stored delivery count must grow by the ledger's deliveries plus one draft per
        // decided order.
        const qint64 stored = Count(QStringLiteral("select count(*) from SOOutStock"));
        if (stored != deliveriesBefore + qint64(outs.size()) + drafts)
            out << QStringLiteral("%1 deliveries stored, ledger %2 and %3 drafts")
                       .arg(stored)
                       .arg(deliveriesBefore + qint64(outs.size()))
                       .arg(drafts);
        // Reports any bill number, or any pair of MASVKI and FEntryID, that is stored more than
        // once.
        for (const QString &twice :
             Rows(QStringLiteral("select FBillNo from SOOutStock group by FBillNo having count(*) > 1")) +
                 Rows(QStringLiteral("select FBillNo from SOOrder group by FBillNo having count(*) > 1")) +
                 Rows(QStringLiteral("select MASVKI from SOOutStockEntry group by MASVKI, FEntryID having count(*) > "
                                     "1")) +
                 Rows(QStringLiteral("select MASVKI from SOOrderEntry group by MASVKI, FEntryID having count(*) > 1")) +
                 Rows(QStringLiteral("select FBillNo from SOReturn group by FBillNo having count(*) > 1")) +
                 Rows(QStringLiteral("select MASVKI from SOReturnEntry group by MASVKI, FEntryID having count(*) > "
                                     "1")))
            out << QStringLiteral("stored twice: ") + twice;
        return out + MoneyDisagreements();
    }
    // What a refused step must leave as it was.
    QStringList Stored()
    {
        // Every query is ordered by VKI, so two snapshots compare row for row.
        return Rows(QStringLiteral("select VKI, FQty, FUseQty from ICInventory order by VKI")) +
               Rows(QStringLiteral("select VKI, FOutQty from SOOrderEntry order by VKI")) +
               Rows(QStringLiteral("select VKI, FStatus from SOOrder order by VKI")) +
               Rows(QStringLiteral("select VKI, FStatus from SOOutStock order by VKI")) +
               Rows(QStringLiteral("select VKI, FQty, FBatchNo, FReturnQty from SOOutStockEntry order by VKI")) +
               Rows(QStringLiteral("select VKI, FStatus from SOReturn order by VKI")) +
               Rows(QStringLiteral("select VKI, FQty, FReturnBatchNo from SOReturnEntry order by VKI"));
    }
    // The batches a save or an audit would take below nothing; empty when it passes.
    QString Shortage(const std::vector<OutLine> &taking, bool audit) const
    {
        // Checks against the ledger as it stands, before the step's bill enters it.
        return ShortageOf(taking, Ledger(), audit);
    }
    // How a pick spreads an order line over the item's batches: by batch, from what each holds.
    std::vector<OutLine> Spread(const std::vector<QString> &picked) const
    {
        // The new lines get an empty key, since nothing is stored yet; KeyLines fills it after the
        // save.
        return SpreadOver(Ledger(), lines, picked,
                          [](const QString &key, const QString &item, const QString &batch, qint64 qty) {
                              return OutLine{key, item, batch, qty, QString()};
                          });
    }

    void NewOrder(const Side &side);
    void PickedDelivery(const Side &side);
    void HandDelivery(const Side &side);
    void DeliveryStatus(const Side &side, bool inWindow);
    void StaleWindow();
    void PickedReturn(const Side &side);
    void HandReturn(const Side &side);
    void ReturnStatus(const Side &side, bool inWindow);
    void StaleReturnWindow();
    void ReturnChange(const Side &side);
    void MoneyReceipt(const Side &side);
    QStringList MoneyDisagreements();
    void Run(int steps);

    // items holds three after SetUp, I0119 first; customers holds three.
    QStringList items, customers;
    std::map<BatchKey, BatchStock> opening;
    // Keyed by the order's key, which is also the value of SalesLine::order.
    std::map<QString, SalesOrder> orders;
    std::map<QString, SalesLine> lines; // by key, upper case
    std::vector<Out> outs;
    std::vector<Back> backs;
    std::vector<Payment> receipts;
    std::map<QString, qint64> receivedBefore; // audited receipts' amounts by customer
    // Counts of stored deliveries, returns and receipts before the day's steps. The count checks
    // add the ledger's bills to them.
    qint64 deliveriesBefore = 0, returnsBefore = 0, receiptsBefore = 0;
};

} // namespace business_day
