// The sales day's money receipts (收款单): a customer's receipt typed into its window, its 收款金额
// and each line's 应收金额 and 冲销金额 of up to four decimals (the columns keep the cent), a line
// naming one of the customer's deliveries by its number or a number of its own; now and then
// "自动冲账" writes the lines off by the amount received instead (each line by the whole amount,
// never beyond its own). Saved and mostly audited there; receipts audited and unaudited from the
// list. The demo ties a receipt to its customer only, so the ledger keeps the amounts received.
#include "SalesDay.h"

namespace business_day {

namespace {

// The list's name as ListOf looks it up on either desktop; both new receipts and status changes go
// through this list.
const QString MoneyReceiptList = QStringLiteral(u"Zelvo0305 收款单;标准单据");

} // namespace

// Receipts are never refused here, so every status change and every new receipt must succeed.
void SalesDay::MoneyReceipt(const Side &side)
{
    TFChild *list = ListOf(side, MoneyReceiptList);
    ASSERT_NE(list, nullptr);
    // Three times in ten, once receipts exist, an old receipt's status is flipped from the list
    // instead of a new one being typed, and the step ends there.
    if (!receipts.empty() && Chance(30)) {
        Payment &r = receipts[std::uniform_int_distribution<std::size_t>(0, receipts.size() - 1)(random)];
        note << QString::fromLatin1(r.audited ? "unaudit receipt " : "audit receipt ") + r.key;
        PressStatus(side, *list, {r.key}, false, false, r.audited);
        return;
    }
    Payment r;
    r.customer = Draw(std::vector<QString>(customers.begin(), customers.end()));
    std::vector<QString> numbers;
    // The bill numbers of this customer's deliveries, read back by key, so a line can name one of
    // them.
    for (const Out &o : outs)
        if (o.customer == r.customer)
            numbers.push_back(Rows("select FBillNo from SOOutStock where VKI='" + o.key + "'").value(0));
    // Typed with up to four decimals; Kept gives what the column stores, which is what the ledger
    // keeps.
    const qint64 received = Figure(1, 900);
    r.amount = Kept(received);
    const bool autoSu = Chance(40);
    const int count = Chance(40) ? 2 : 1;
    std::vector<std::pair<qint64, qint64>> typed; // due, written off; in ten-thousandths
    for (int i = 0; i < count; ++i) {
        const QString number = !numbers.empty() && Chance(70) ? Draw(numbers) : QStringLiteral("YS%1").arg(i + 1);
        const qint64 due = Figure(1, 900);
        // Half the lines are typed with nothing written off; the rest with any figure from zero up
        // to the whole amount due.
        const qint64 off = Chance(50) ? 0 : std::uniform_int_distribution<qint64>(0, due)(random);
        typed.push_back({due, off});
        qint64 kept = Kept(off);
        // 自动冲账 adds the whole amount received to each line unless that would pass the line's due.
        // Example: due 100, written off 30, received 50: 70 left is more than 50, so 80 is kept.
        // Received 80: 70 is not more, so the line is kept at 100.
        if (autoSu) // the whole amount received, never beyond the line's own
            kept = Kept(due) - kept > r.amount ? kept + r.amount : Kept(due);
        r.lines.push_back({number, Kept(due), kept});
    }
    const bool audit = Chance(70);
    note << "receipt of " + r.customer + " " + Typed(received) + (autoSu ? " written off by 自动冲账" : "");
    for (std::size_t i = 0; i < typed.size(); ++i)
        note << r.lines[i].number + " " + Typed(typed[i].first) + "/" + Typed(typed[i].second);
    bool saved = false;
    const std::size_t from = boxes.size();
    onBill = [&](TFBILL &bill) {
        bill.show();
        bill.activateWindow();
        ASSERT_TRUE(WaitForActiveWindow(&bill));
        TypeInto(bill, "TE4", r.customer);
        TypeInto(bill, "TE5", Typed(received));
        vk::DataGrid &grid = *bill.FCdss;
        for (std::size_t i = 0; i < typed.size(); ++i) {
            ASSERT_NO_FATAL_FAILURE(NewLine(grid, int(i), QStringLiteral("FSrcBillNo")));
            TypeCell(grid, int(i), QStringLiteral("FSrcBillNo"), r.lines[i].number);
            TypeCell(grid, int(i), QStringLiteral("FAmount"), Typed(typed[i].first));
            // A zero write-off leaves the cell empty, which the ISNULL in the line check reads as
            // 0.
            if (typed[i].second > 0)
                TypeCell(grid, int(i), QStringLiteral("FSuAmount"), Typed(typed[i].second));
        }
        // The button runs after every line is typed, so it writes off the lines as they stand.
        if (autoSu) {
            WaitIdle(bill);
            Click(bill, "ActAutoSu");
            Settle();
        }
        saved = SaveAndAudit(bill, side, audit, r.key);
    };
    Press(*list, QStringLiteral(u"添加"));
    onBill = nullptr;
    ASSERT_TRUE(saved) << SaidSince(from).toStdString();
    // The status is read from the database, so the ledger follows what was stored even if the
    // audit failed.
    r.audited = Rows("select FStatus from ARReceipt where VKI='" + r.key + "'").value(0) == "1";
    EXPECT_EQ(r.audited, audit) << SaidSince(from).toStdString();
    receipts.push_back(r);
}

// Each check adds a line of text; an empty result means the database agrees with the ledger.
QStringList SalesDay::MoneyDisagreements()
{
    QStringList out;
    std::map<QString, qint64> byCustomer; // audited receipts' amounts
    for (const Payment &r : receipts) {
        const QStringList head = Rows("select FCustomer, FAmount, FStatus from ARReceipt where VKI='" + r.key + "'")
                                     .value(0)
                                     .split(QLatin1Char('|'));
        const QString want =
            r.customer + QLatin1Char('|') + Fixed(r.amount) + QLatin1Char('|') + QString::number(int(r.audited));
        // Both sides go through Fixed to compare at the same precision; a missing row gives empty
        // fields and so a disagreement.
        if (head.value(0) + QLatin1Char('|') + Fixed(head.value(1).toDouble()) + QLatin1Char('|') + head.value(2) !=
            want)
            out << QStringLiteral("receipt %1: %2, ledger %3").arg(r.key, head.join(QLatin1Char('|')), want);
        QStringList wanted, stored;
        for (const PaymentLine &l : r.lines)
            wanted << l.number + QLatin1Char('|') + Fixed(l.due) + QLatin1Char('|') + Fixed(l.off);
        for (const QString &row : Rows("select FSrcBillNo, FAmount, ISNULL(FSuAmount,0) from ARReceiptEntry where "
                                       "MASVKI='" +
                                       r.key + "'")) {
            const QStringList f = row.split(QLatin1Char('|'));
            stored << f.value(0) + QLatin1Char('|') + Fixed(f.value(1).toDouble()) + QLatin1Char('|') +
                          Fixed(f.value(2).toDouble());
        }
        // Lines are compared as sorted sets, so the stored entry order does not matter.
        wanted.sort();
        stored.sort();
        if (stored != wanted)
            out << QStringLiteral("receipt %1 lines: %2, ledger %3")
                       .arg(r.key, stored.join(QLatin1Char(' ')), wanted.join(QLatin1Char(' ')));
        // Only audited receipts count toward the amount received, matching the FStatus = 1 filter
        // below.
        if (r.audited)
            byCustomer[r.customer] += r.amount;
    }
    for (const QString &customer : customers) {
        const double stored =
            Rows("select ISNULL(SUM(FAmount),0) from ARReceipt where FStatus = 1 and FCustomer='" + customer + "'")
                .value(0)
                .toDouble();
        // What the customer had received before the day, plus the audited receipts of the day.
        const qint64 want = receivedBefore[customer] + byCustomer[customer];
        if (Fixed(stored) != Fixed(want))
            out << QStringLiteral("received from %1: %2, ledger %3").arg(customer, Fixed(stored), Fixed(want));
    }
    // Every receipt of the day counts, audited or not, since none is deleted here.
    if (const qint64 stored = Count(QStringLiteral("select count(*) from ARReceipt"));
        stored != receiptsBefore + qint64(receipts.size()))
        out << QStringLiteral("%1 receipts stored, ledger %2")
                   .arg(stored)
                   .arg(receiptsBefore + qint64(receipts.size()));
    // Bill numbers repeated across receipts and entry numbers repeated within one receipt are both
    // reported.
    for (const QString &twice :
         Rows(QStringLiteral("select FBillNo from ARReceipt group by FBillNo having count(*) > 1")) +
             Rows(QStringLiteral("select MASVKI from ARReceiptEntry group by MASVKI, FEntryID having count(*) > 1")))
        out << QStringLiteral("stored twice: ") + twice;
    return out;
}

} // namespace business_day
