// The requirement run on small bills of material: stock allocation (stock plus
// open orders, shortages), rounding digits, summary totals and dates, rows
// under bought and made parts, and bills of material that loop.
#include "mrp/MrpCalc.h"

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/models/DataSetTreeModel.h"

#include <gtest/gtest.h>

namespace {

using vk::FieldDef;
using vk::FieldType;
using vk::Variant;

void Make(vk::DataSet &d, const QList<FieldDef> &defs)
{
    d.createDataSet(defs);
}

FieldDef S(const char *n)
{
    return FieldDef(QString::fromLatin1(n), FieldType::String, 40);
}
FieldDef F(const char *n)
{
    return FieldDef(QString::fromLatin1(n), FieldType::Float);
}
FieldDef D(const char *n)
{
    return FieldDef(QString::fromLatin1(n), FieldType::DateTime);
}

// Holds the five datasets that RunMrpCalculation reads and writes: tree holds the requirement
// rows, linked by keys and pans; header holds the mode record; results holds the summary rows by
// item; items holds each item's made type and rounding; stock holds each item's available
// quantity.
struct Bom {
    vk::DataSet tree, header, results, items, stock;
    // Handed to the run by address through MrpCalcInput::ActiveRows.
    int activeRows = 0;
    // Quantities held as floats or, as the demo holds them, as decimals.
    explicit Bom(FieldType number = FieldType::Float, int scale = 0)
    {
        // Quantity fields take the type and scale chosen at construction, so the same Row and Run
        // calls serve both Float and decimal (Bcd, FmtBcd) tests.
        auto Q = [&](const char *n) { return FieldDef(QString::fromLatin1(n), number, scale); };
        Make(tree, {S("keys"), S("pans"), S("SUBVKI"), S("PRODVKI"), S("MASVKI"), S("ORDVKI"), F("FTYPE"), Q("ORDQTY"),
                    Q("YTQTY"), Q("MRPQTY"), Q("KQTY"), Q("QTY"), Q("BOMTOTAL"), D("STADATE"), D("OVERDATE"),
                    F("PHSPROTIME"), F("PRODCYCLE")});
        Make(header, {F("MODE"), F("QJMOD"), F("KStorMode")});
        // The single header record every test shares; Run also passes StockMode 2 directly.
        header.appendRecord({Variant(2.0), Variant(9.0), Variant(2.0)});
        Make(results,
             {S("MASVKI"), S("ORDVKI"), S("PRODVKI"), S("SUBVKI"), Q("QTY"), Q("OLDQTY"), Q("MRPQTY"), Q("ORDQTY"),
              Q("YTQTY"), F("FTYPE"), S("PRODVKIS"), Q("BOMTOTAL"), D("STADATE"), D("OVERDATE"), F("FEntryID")});
        Make(items, {S("FNumber"), F("MADETYPE"), F("Roundint")});
        // Stock rows are keyed by FMaterialID, and Run matches them to tree rows through SUBVKI.
        Make(stock, {S("FMaterialID"), Q("KQTY")});
    }
    // key, parent, item, type, usage (top level: ordered quantity).
    void Row(const char *key, const char *parent, const char *item, double type, double usage, double startDay = 0)
    {
        // A row with an empty parent is a top-level product. Its usage is the ordered quantity, so
        // it gets BOMTOTAL 1 and ORDQTY and QTY equal to that quantity. A child row starts with
        // ORDQTY and QTY at 0 and BOMTOTAL equal to its usage, leaving the run to derive its
        // quantities.
        const bool top = QString::fromLatin1(parent).isEmpty();
        tree.append();
        tree.fieldByName(QStringLiteral("keys")).setAsString(QString::fromLatin1(key));
        tree.fieldByName(QStringLiteral("pans")).setAsString(QString::fromLatin1(parent));
        tree.fieldByName(QStringLiteral("SUBVKI")).setAsString(QString::fromLatin1(item));
        // PRODVKI, MASVKI and ORDVKI are identical on every row.
        tree.fieldByName(QStringLiteral("PRODVKI")).setAsString(QStringLiteral("P"));
        tree.fieldByName(QStringLiteral("MASVKI")).setAsString(QStringLiteral("M"));
        tree.fieldByName(QStringLiteral("ORDVKI")).setAsString(QStringLiteral("O"));
        tree.fieldByName(QStringLiteral("FTYPE")).setValue(Variant(type));
        tree.fieldByName(QStringLiteral("BOMTOTAL")).setValue(Variant(top ? 1.0 : usage));
        tree.fieldByName(QStringLiteral("ORDQTY")).setValue(Variant(top ? usage : 0.0));
        tree.fieldByName(QStringLiteral("QTY")).setValue(Variant(top ? usage : 0.0));
        // Every row gets lead time 1 and cycle 2 unless a test edits them afterwards; the date
        // expectations in the summary test are computed from these values.
        tree.fieldByName(QStringLiteral("PHSPROTIME")).setValue(Variant(1.0));
        tree.fieldByName(QStringLiteral("PRODCYCLE")).setValue(Variant(2.0));
        // STADATE is only set for a nonzero day; otherwise it stays empty.
        if (startDay != 0)
            tree.fieldByName(QStringLiteral("STADATE")).setValue(Variant::fromOleDate(startDay));
        tree.post();
    }
    // Without stock, in.Stock stays unset, so no row takes any stock and each row's QTY equals its
    // full need.
    void Run(bool withStock = true, int digits = 2)
    {
        MrpCalcInput in;
        in.Tree = &tree;
        in.Header = &header;
        in.Results = &results;
        in.Items = &items;
        in.ItemKeyField = QStringLiteral("FNumber");
        if (withStock) {
            in.Stock = &stock;
            in.StockRowField = QStringLiteral("SUBVKI");
            in.StockKeyField = QStringLiteral("FMaterialID");
        }
        in.Digits = digits;
        in.StockMode = 2;
        in.ActiveRows = &activeRows;
        RunMrpCalculation(in);
    }
    // A missing key is reported as a test failure, but the field is still read from whatever
    // record is current.
    double Get(const char *key, const char *field)
    {
        EXPECT_TRUE(tree.locate(QStringLiteral("keys"), Variant(QString::fromLatin1(key))));
        return tree.fieldByName(QString::fromLatin1(field)).asFloat();
    }
    QString Text(const char *key, const char *field)
    {
        EXPECT_TRUE(tree.locate(QStringLiteral("keys"), Variant(QString::fromLatin1(key))));
        return tree.fieldByName(QString::fromLatin1(field)).asString();
    }
    // Result rows are found by item (SUBVKI), not by tree key.
    QString ResultText(const char *item, const char *field)
    {
        EXPECT_TRUE(results.locate(QStringLiteral("SUBVKI"), Variant(QString::fromLatin1(item))));
        return results.fieldByName(QString::fromLatin1(field)).asString();
    }
    // Reads the stock left after the run: the run writes the consumed quantity back into KQTY.
    double StockOf(const char *item)
    {
        EXPECT_TRUE(stock.locate(QStringLiteral("FMaterialID"), Variant(QString::fromLatin1(item))));
        return stock.fieldByName(QStringLiteral("KQTY")).asFloat();
    }
};

// Both a and b need 10 × 2 = 20 of C. With stock 30, a takes 20 and b takes the remaining 10, so b
// must still make 10. With stock -5, a takes the shortage, so a's KQTY is -5 and its QTY is 25,
// while b takes nothing. With stock 50, both rows are covered and 10 is left.
TEST(MrpCalc, StockIsTakenInTreeOrderAndShortagesRaiseTheNeed)
{
    // KQTY is stock plus open purchase orders: 30 covers the first 20 and half the second.
    struct Case {
        double stock;
        // k and q are the KQTY and QTY expected on rows a and b; left is the stock remaining
        // afterwards.
        double k1, q1, k2, q2, left;
    } cases[] = {
        {30, 20, 0, 10, 10, 0},
        {-5, -5, 25, 0, 20, 0},
        {50, 20, 0, 20, 0, 10},
    };
    for (const Case &c : cases) {
        Bom b;
        b.stock.appendRecord({Variant(QStringLiteral("C")), Variant(c.stock)});
        b.Row("p", "", "P", 3, 10);
        b.Row("a", "p", "C", 2, 2);
        b.Row("b", "p", "C", 2, 2);
        b.Run();
        EXPECT_DOUBLE_EQ(b.Get("a", "KQTY"), c.k1) << c.stock;
        EXPECT_DOUBLE_EQ(b.Get("a", "QTY"), c.q1) << c.stock;
        EXPECT_DOUBLE_EQ(b.Get("b", "KQTY"), c.k2) << c.stock;
        EXPECT_DOUBLE_EQ(b.Get("b", "QTY"), c.q2) << c.stock;
        // However the stock is shared out, the need left on the second row is never negative.
        EXPECT_GE(b.Get("b", "QTY"), 0);
        EXPECT_DOUBLE_EQ(b.StockOf("C"), c.left) << c.stock;
    }
}

TEST(MrpCalc, ARerunStoresOnlyTheRowsItChanges)
{
    Bom b;
    b.Row("p", "", "P", 3, 10);
    b.Row("a", "p", "A", 2, 2);
    b.Row("c", "a", "C", 1, 0.5);
    b.Row("q", "", "Q", 3, 4);
    b.Run(false);
    // 10 × 2 × 0.5 = 10.
    ASSERT_DOUBLE_EQ(b.Get("c", "QTY"), 10);
    // Clearing the change log first means changeCount afterwards counts only the records the next
    // run writes.
    b.tree.mergeChangeLog();
    b.Run(false);
    EXPECT_EQ(b.tree.changeCount(), 0);
    // A new order quantity: the product and its parts, not the other product.
    ASSERT_TRUE(b.tree.locate(QStringLiteral("keys"), Variant(QStringLiteral("p"))));
    b.tree.edit();
    b.tree.fieldByName(QStringLiteral("ORDQTY")).setValue(Variant(20.0));
    b.tree.post();
    b.tree.mergeChangeLog();
    b.Run(false);
    // The three changed rows are p, a and c; product q and its quantities are left untouched.
    EXPECT_EQ(b.tree.changeCount(), 3);
    EXPECT_DOUBLE_EQ(b.Get("c", "QTY"), 20);
}

TEST(MrpCalc, ARerunLeavesRowsWhoseValuesRoundToWhatTheyHold)
{
    // 10.25 × 0.25 = 2.5625 is held as 2.56: every run computes 2.5625 again, and stores nothing.
    Bom b(FieldType::FmtBcd, 2);
    // Decimal quantities with scale 2, while the run is given 3 digits, so the computed value
    // carries more digits than the field can hold.
    b.Row("p", "", "P", 3, 10.25);
    b.Row("a", "p", "A", 2, 0.25);
    b.Run(false, 3);
    ASSERT_EQ(b.Text("a", "ORDQTY"), QStringLiteral("2.56"));
    b.Run(false, 3); // the result rows keep their quantities aside once
    b.tree.mergeChangeLog();
    b.results.mergeChangeLog();
    b.Run(false, 3);
    EXPECT_EQ(b.tree.changeCount(), 0);
    EXPECT_EQ(b.results.changeCount(), 0);
    EXPECT_EQ(b.Text("a", "MRPQTY"), QStringLiteral("2.56"));
    EXPECT_EQ(b.ResultText("A", "QTY"), QStringLiteral("2.56"));
}

// MrpQtyDigits counts the 0 digits after the decimal point. A '#' there does not count, so "0.#"
// gives 0.
TEST(MrpCalc, RoundsToTheFormatDigitsOrTheItemsOwn)
{
    EXPECT_EQ(MrpQtyDigits(QStringLiteral("0.00")), 2);
    EXPECT_EQ(MrpQtyDigits(QStringLiteral("#,##0.000")), 3);
    EXPECT_EQ(MrpQtyDigits(QStringLiteral("0")), 0);
    EXPECT_EQ(MrpQtyDigits(QStringLiteral("0.#")), 0);

    Bom b;
    // Item W has its own made type, 2, and its own rounding, 0 digits, which override the row's
    // type 5 and the run's 2 digits.
    b.items.appendRecord({Variant(QStringLiteral("W")), Variant(2.0), Variant(0.0)});
    b.Row("p", "", "P", 3, 3);
    b.Row("x", "p", "X", 2, 0.3333); // rounded to 2 digits
    b.Row("w", "p", "W", 5, 0.5);    // type from the item, whole units
    b.Run(false, 2);
    EXPECT_DOUBLE_EQ(b.Get("x", "QTY"), 1.0); // 0.9999
    EXPECT_DOUBLE_EQ(b.Get("w", "QTY"), 2.0); // 1.5 half away from zero
    EXPECT_DOUBLE_EQ(b.Get("w", "FTYPE"), 2.0);
    // MRPQTY keeps the unrounded need 3 × 0.5 = 1.5, while QTY holds the rounded value.
    EXPECT_DOUBLE_EQ(b.Get("w", "MRPQTY"), 1.5);
}

TEST(MrpCalc, SummaryTotalsPerItemWithEarliestStartAndLatestDue)
{
    Bom b;
    const double day = 46000;
    b.Row("p", "", "P", 3, 10, day);
    b.Row("s", "p", "S", 2, 1);
    b.Row("q", "p", "Q", 3, 1);
    // Giving q a lead time of 5 makes the dates of c2 differ from those of c1.
    b.tree.locate(QStringLiteral("keys"), Variant(QStringLiteral("q")));
    b.tree.edit();
    b.tree.fieldByName(QStringLiteral("PHSPROTIME")).setValue(Variant(5.0));
    b.tree.post();
    b.Row("c1", "s", "C", 2, 2);
    b.Row("c2", "q", "C", 2, 3);
    b.Run(false);
    ASSERT_TRUE(b.results.locate(QStringLiteral("SUBVKI"), Variant(QStringLiteral("C"))));
    // c1 needs 10 × 1 × 2 = 20 and c2 needs 10 × 1 × 3 = 30, so the result row for C totals 50.
    EXPECT_DOUBLE_EQ(b.results.fieldByName(QStringLiteral("QTY")).asFloat(), 50);
    // c1: due day-1-1, start day-2-3; c2: due day-5-1, start day-5-2-1-2.
    EXPECT_DOUBLE_EQ(b.results.fieldByName(QStringLiteral("OVERDATE")).value().toOleDate(), day - 3 - 1);
    EXPECT_DOUBLE_EQ(b.results.fieldByName(QStringLiteral("STADATE")).value().toOleDate(), day - 7 - 1 - 2);
    // Both C rows must fold into a single result row.
    int rowsOfC = 0;
    for (b.results.first(); !b.results.eof(); b.results.next())
        rowsOfC += b.results.fieldByName(QStringLiteral("SUBVKI")).asString() == QLatin1String("C");
    EXPECT_EQ(rowsOfC, 1);
    // Reruns keep the last quantity aside; a result no row feeds any more goes to 0.
    const struct {
        const char *removed; // requirement row taken out before the run
        // qty is the expected QTY and MRPQTY after the run, and old is the expected OLDQTY, which
        // is the QTY the previous run left.
        double qty, old;
    } reruns[] = {{"", 50, 50}, {"c2", 20, 50}, {"c1", 0, 20}};
    for (const auto &r : reruns) {
        // An empty name deletes nothing, so the first rerun runs over the same rows.
        if (*r.removed) {
            ASSERT_TRUE(b.tree.locate(QStringLiteral("keys"), Variant(QString::fromLatin1(r.removed))));
            b.tree.deleteRecord();
        }
        b.Run(false);
        ASSERT_TRUE(b.results.locate(QStringLiteral("SUBVKI"), Variant(QStringLiteral("C"))));
        EXPECT_DOUBLE_EQ(b.results.fieldByName(QStringLiteral("QTY")).asFloat(), r.qty) << r.removed;
        EXPECT_DOUBLE_EQ(b.results.fieldByName(QStringLiteral("MRPQTY")).asFloat(), r.qty) << r.removed;
        EXPECT_DOUBLE_EQ(b.results.fieldByName(QStringLiteral("OLDQTY")).asFloat(), r.old) << r.removed;
    }
}

TEST(MrpCalc, FractionalUsagesOfAPartAtTwoLevelsTotalAsDecimals)
{
    // P (10) ─ A ×1.5 ─ C ×0.25      C at the first and the second level, 5 of C in stock
    //        ├ C ×0.3333
    //        └ B ×0.5 ─ C ×1.25
    // Tree order: A/C needs 3.75 (all from stock), P/C 3.333 (1.25 from stock, 2.083 rounds to
    // 2.08), B/C 6.25 (none left). C's result: 13.333 needed, 8.33 to make.
    Bom b(FieldType::Bcd);
    b.stock.appendRecord({Variant(QStringLiteral("C")), Variant(5.0)});
    b.Row("p", "", "P", 3, 10);
    b.Row("a", "p", "A", 2, 1.5);
    b.Row("ac", "a", "C", 1, 0.25);
    b.Row("pc", "p", "C", 1, 0.3333);
    b.Row("pb", "p", "B", 2, 0.5);
    b.Row("bc", "pb", "C", 1, 1.25);
    b.Run(true, 2);
    const struct {
        const char *key, *ordQty, *kQty, *qty;
    } rows[] = {{"a", "15", "0", "15"},
                {"ac", "3.75", "3.75", "0"},
                {"pc", "3.333", "1.25", "2.08"},
                {"pb", "5", "0", "5"},
                {"bc", "6.25", "0", "6.25"}};
    for (const auto &r : rows) {
        EXPECT_EQ(b.Text(r.key, "ORDQTY"), QString::fromLatin1(r.ordQty)) << r.key;
        EXPECT_EQ(b.Text(r.key, "KQTY"), QString::fromLatin1(r.kQty)) << r.key;
        EXPECT_EQ(b.Text(r.key, "QTY"), QString::fromLatin1(r.qty)) << r.key;
    }
    // The 5 in stock is used up by ac (3.75) and pc (1.25).
    EXPECT_EQ(b.StockOf("C"), 0);
    // 3.75 + 3.333 + 6.25 = 13.333.
    EXPECT_EQ(b.ResultText("C", "ORDQTY"), QStringLiteral("13.333"));
    EXPECT_EQ(b.ResultText("C", "MRPQTY"), QStringLiteral("13.333"));
    // The result's QTY adds up the rows' rounded QTY values: 0 + 2.08 + 6.25 = 8.33.
    EXPECT_EQ(b.ResultText("C", "QTY"), QStringLiteral("8.33"));
    EXPECT_EQ(b.ResultText("B", "QTY"), QStringLiteral("5"));
    // A rerun from the same stock: the same decimals.
    b.stock.edit();
    b.stock.fieldByName(QStringLiteral("KQTY")).setValue(Variant(5.0));
    b.stock.post();
    b.Run(true, 2);
    EXPECT_EQ(b.Text("pc", "QTY"), QStringLiteral("2.08"));
    EXPECT_EQ(b.ResultText("C", "QTY"), QStringLiteral("8.33"));
    // OLDQTY holds the 8.33 from the previous run, so the rerun reproduces the same decimal
    // exactly.
    EXPECT_EQ(b.ResultText("C", "OLDQTY"), QStringLiteral("8.33"));
}

TEST(MrpCalc, RowsUnderABoughtPartStayOutUnderAMadeOneCount)
{
    Bom b;
    b.Row("p", "", "P", 3, 4);
    b.Row("buy", "p", "B", 1, 1);
    b.Row("make", "p", "M", 2, 1);
    b.Row("u", "buy", "U", 2, 2);
    b.Row("v", "make", "V", 2, 2);
    b.Run(false);
    // A row under a bought part (type 1) is marked type 5 and gets no result row. A row under a
    // made part keeps type 2 and counts 4 × 1 × 2 = 8.
    EXPECT_DOUBLE_EQ(b.Get("u", "FTYPE"), 5);
    EXPECT_DOUBLE_EQ(b.Get("v", "FTYPE"), 2);
    EXPECT_FALSE(b.results.locate(QStringLiteral("SUBVKI"), Variant(QStringLiteral("U"))));
    ASSERT_TRUE(b.results.locate(QStringLiteral("SUBVKI"), Variant(QStringLiteral("V"))));
    EXPECT_DOUBLE_EQ(b.results.fieldByName(QStringLiteral("QTY")).asFloat(), 8);
}

TEST(MrpCalc, ALoopingBillOfMaterialIsRefusedBeforeAnyChange)
{
    struct Case {
        const char *name;
        std::function<void(Bom &)> rows;
        const char *item;
    } cases[] = {
        {"parent chain loops",
         [](Bom &b) {
             b.Row("p", "", "P", 3, 4);
             b.Row("a", "b", "A", 2, 1);
             b.Row("b", "a", "B", 2, 1);
         },
         "B"}, // the row whose link closes the loop
        {"item under itself",
         [](Bom &b) {
             // Item A appears below a row that is itself item A.
             b.Row("p", "", "P", 3, 4);
             b.Row("a", "p", "A", 2, 1);
             b.Row("a2", "a", "A", 2, 1);
         },
         "A"},
        {"parent missing",
         [](Bom &b) {
             // The parent key does not exist, so row z hangs from no row at all.
             b.Row("p", "", "P", 3, 4);
             b.Row("z", "nowhere", "Z", 2, 1);
         },
         "Z"},
    };
    for (const Case &c : cases) {
        Bom b;
        c.rows(b);
        // A snapshot of the raw tree data, compared after the run to show that the refusal left
        // every record unwritten.
        const QByteArray before = b.tree.data();
        try {
            b.Run(false);
            // Reaching this line means the run returned without throwing MrpCycleError.
            ADD_FAILURE() << c.name << ": not refused";
        } catch (const MrpCycleError &e) {
            EXPECT_EQ(e.Item(), QString::fromLatin1(c.item)) << c.name;
        }
        EXPECT_EQ(b.tree.data(), before) << c.name;
    }
}

TEST(MrpCalc, TreeModelTellsTheRowsWhoseLinkClosedACycle)
{
    Bom b;
    // a and b are each other's parent, and c is the only top-level row.
    b.Row("a", "b", "A", 2, 1);
    b.Row("b", "a", "B", 2, 1);
    b.Row("c", "", "C", 2, 1);
    vk::DataSetTreeModel tree(&b.tree, QStringLiteral("keys"), QStringLiteral("pans"));
    // The model reports one link as the break in the a–b loop, yet its pre-order still visits all
    // three rows.
    ASSERT_EQ(tree.cycleBreaks().size(), 1u);
    EXPECT_EQ(tree.preOrder().size(), 3u);
}

} // namespace
