// The requirement run over arrays against the row-by-row run: generated bills of
// material with shared parts, fractional usages, stock (short, negative, none),
// item types and rounding, bands, planned adjustments, dates and pass-through
// levels, quantities as floats and as decimals. Both must leave the same rows,
// the same changes to save, the same stock and the same results, run after run.
#include "mrp/MrpArrayRun.h"
#include "mrp/MrpCalc.h"

#include "dataset/DataSet.h"
#include "dataset/Field.h"

#include <QHash>
#include <QRandomGenerator>

#include <array>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace {

using vk::FieldDef;
using vk::FieldType;
using vk::Variant;

// Builds a field definition from a Latin-1 name. Size 0 is passed on unchanged.
FieldDef Named(const char *n, FieldType t, int size = 0)
{
    return FieldDef(QString::fromLatin1(n), t, size);
}

// The datasets that one run reads and writes. Two Samples built from the same seed and arguments
// are identical, so they can be fed to the two runs and compared field for field. `activeRows` and
// `extraBase` are written by the runs and carried into the next run.
struct Sample {
    vk::DataSet tree, header, results, items, stock, params;
    int activeRows = 0;
    bool withParams = true;
    QHash<quint32, double> extraBase; // kept from run to run, as the window keeps it

    // Quantities of the number type, decimals with the scale given (0: as many places as they have);
    // the requirement rows lack the fields named in `without`.
    Sample(FieldType number, int scale, quint32 seed, const QStringList &without = {})
    {
        // A quantity field of the number type under test. `scale` is passed as the size, so a
        // decimal keeps that many places, or as many as the value has when it is 0.
        auto Q = [&](const char *n) { return Named(n, number, scale); };
        const FieldType text = FieldType::String;
        vk::FieldDefs treeFields{Named("keys", text, 40),
                                 Named("pans", text, 40),
                                 Named("SUBVKI", text, 20),
                                 Named("PRODVKI", text, 20),
                                 Named("MASVKI", text, 20),
                                 Named("ORDVKI", text, 20),
                                 Named("FTYPE", FieldType::Integer),
                                 Q("ORDQTY"),
                                 Q("YTQTY"),
                                 Q("PMCYTQTY"),
                                 Q("MRPQTY"),
                                 Q("KQTY"),
                                 Q("QTY"),
                                 Q("PMCQTY"),
                                 Q("PMCAQTY"),
                                 Named("ISKQTY", FieldType::Boolean),
                                 Q("QJMOD"),
                                 Named("STADATE", FieldType::DateTime),
                                 Named("OVERDATE", FieldType::DateTime),
                                 Q("PHSPROTIME"),
                                 Q("PRODCYCLE"),
                                 Q("PMCSDAY"),
                                 Q("BOMTOTAL")};
        // Fields named in `without` are removed before the dataset is created. The rows then
        // simply lack them, and `set` below skips them.
        treeFields.removeIf([&](const FieldDef &d) { return without.contains(d.name); });
        tree.createDataSet(treeFields);
        // A single header row: MODE 2, QJMOD 3, ISNot2KQTY true. The rules-path test rewrites MODE
        // to 1 for its case outside summary mode.
        header.createDataSet({Named("MODE", FieldType::Float), Named("QJMOD", FieldType::Float),
                              Named("ISNot2KQTY", FieldType::Boolean)});
        header.appendRecord({Variant(2.0), Variant(3.0), Variant(true)});
        results.createDataSet({Named("MASVKI", text, 20), Named("ORDVKI", text, 20), Named("PRODVKI", text, 20),
                               Named("SUBVKI", text, 20), Q("QTY"), Q("OLDQTY"), Q("MRPQTY"), Q("LQTY"), Q("BOQTY"),
                               Q("ORDQTY"), Q("YTQTY"), Named("FTYPE", FieldType::Integer), Q("QJMOD"),
                               Named("PRODVKIS", text, 20), Q("BOMTOTAL"), Named("STADATE", FieldType::DateTime),
                               Named("OVERDATE", FieldType::DateTime), Named("FEntryID", FieldType::Integer),
                               Named("ActiveVKI", text, 20)});
        // Every generated item has a row here: MADETYPE 1 or 2, Roundint 0 to 3, QJMOD drawn from
        // 1, 2 and 5.
        items.createDataSet({Named("FNumber", text, 20), Named("MADETYPE", FieldType::Integer),
                             Named("Roundint", FieldType::Integer), Q("QJMOD")});
        stock.createDataSet({Named("FMaterialID", text, 20), Q("KQTY")});
        params.createDataSet({Named("VKI", text, 20), Q("MINQTY"), Q("MAXQTY"), Q("MUQTY")});
        Generate(seed);
    }

    void Generate(quint32 seed)
    {
        QRandomGenerator rng(seed);
        // Picks one of the listed values uniformly with the sample's own generator, so the same
        // seed gives the same choices.
        auto pick = [&](std::initializer_list<double> values) {
            return values.begin()[rng.bounded(int(values.size()))];
        };
        // Four levels of items; a part is drawn from the next level's pool, so parts are shared.
        const int pools[] = {3, 6, 10, 14};
        QList<QStringList> levels;
        int n = 0;
        for (const int size : pools) {
            QStringList pool;
            for (int i = 0; i < size; ++i)
                pool << QStringLiteral("I%1").arg(++n);
            levels << pool;
        }
        for (const QStringList &pool : levels)
            for (const QString &item : pool) {
                items.appendRecord({Variant(item), Variant(1 + int(rng.bounded(2))), Variant(int(rng.bounded(4))),
                                    Variant(pick({1, 2, 5}))});
                // About two items in three get a stock row, which may be negative or zero; the
                // rest have none. About one in three get two band rows, covering 0–10 and 10
                // upwards, with different values in the third quantity field.
                if (rng.bounded(3) > 0)
                    stock.appendRecord({Variant(item), Variant(pick({-5, 0, 3.5, 12.25, 100}))});
                if (rng.bounded(3) == 0) {
                    params.appendRecord({Variant(item), Variant(0.0), Variant(10.0), Variant(1.0)});
                    params.appendRecord({Variant(item), Variant(10.0), Variant(1e9), Variant(2.5)});
                }
            }
        // A field missing from the tree is skipped. The random draw in the argument is still made,
        // so removing fields does not shift the generator's sequence for the values that remain.
        auto set = [&](const char *name, const Variant &v) {
            if (vk::Field *f = tree.findField(QString::fromLatin1(name)))
                f->setValue(v);
        };
        // Declared as std::function so that the lambda can call itself. Keys are paths such as
        // "I2/0/1", and `pans` holds the parent's key, which is empty for a top row. A top row
        // gets FTYPE 3, usage 1 and an order quantity of 10, 7.5 or 0.3; deeper rows get no order
        // quantity.
        std::function<void(const QString &, const QString &, int, const QString &, const QString &, bool)> add =
            [&](const QString &key, const QString &parent, int level, const QString &item, const QString &product,
                bool top) {
                tree.append();
                set("keys", Variant(key));
                set("pans", Variant(parent));
                set("SUBVKI", Variant(item));
                set("PRODVKI", Variant(product));
                set("MASVKI", Variant(QStringLiteral("M")));
                set("ORDVKI", Variant(rng.bounded(8) == 0 ? QStringLiteral("O2") : QStringLiteral("O1")));
                set("FTYPE", Variant(top ? 3 : int(pick({0, 1, 2, 2, 2, 4, 5, 7}))));
                set("BOMTOTAL", Variant(top ? 1.0 : pick({0.5, 1, 1.25, 0.3333, 2, 0.1, 3})));
                set("ORDQTY", Variant(top ? pick({10, 7.5, 0.3}) : 0.0));
                set("QTY", Variant(top ? pick({0, 10, 4}) : 0.0));
                // These fields are left null unless their draw succeeds, so both null and set
                // values occur.
                if (rng.bounded(3) == 0)
                    set("PMCQTY", Variant(pick({-3, 0, 2.5, -100})));
                if (rng.bounded(4) == 0)
                    set("PMCYTQTY", Variant(pick({1, 0.25})));
                if (rng.bounded(5) == 0)
                    set("ISKQTY", Variant(rng.bounded(2) == 0));
                if (rng.bounded(4) == 0)
                    set("YTQTY", Variant(0.75));
                if (top && rng.bounded(2) == 0)
                    set("STADATE", Variant::fromOleDate(46000 + rng.bounded(30)));
                set("PHSPROTIME", Variant(pick({0, 1, 2})));
                set("PRODCYCLE", Variant(pick({1, 3})));
                if (rng.bounded(3) == 0)
                    set("PMCSDAY", Variant(2.0));
                tree.post();
                // Recursion stops at the fourth level (index 3), which has no pool below it.
                if (level + 1 >= int(levels.size()))
                    return;
                const QStringList &next = levels[level + 1];
                // Each row gets one to three children drawn from the next pool, so the same item
                // turns up under several parents.
                const int children = 1 + rng.bounded(3);
                for (int i = 0; i < children; ++i)
                    add(key + QLatin1Char('/') + QString::number(i), key, level + 1,
                        next[rng.bounded(int(next.size()))], product, false);
            };
        // One top row per top-level item, each being its own product.
        for (const QString &product : levels[0])
            add(product, QString(), 0, product, product, true);
        // A part of the second level ordered on its own, listed before the rest.
        tree.first();
        tree.insert();
        set("keys", Variant(QStringLiteral("extra")));
        set("SUBVKI", Variant(levels[1][0]));
        set("PRODVKI", Variant(levels[1][0]));
        set("MASVKI", Variant(QStringLiteral("M")));
        set("ORDVKI", Variant(QStringLiteral("O1")));
        set("FTYPE", Variant(2));
        set("ORDQTY", Variant(6.0));
        set("QTY", Variant(6.0));
        tree.post();
        // Merging makes the generated rows the base state with no pending changes, so the deltas
        // compared later hold only what the runs changed.
        tree.mergeChangeLog();
        stock.mergeChangeLog();
    }

    // Wires the sample's datasets into a run's input. Params is null when `withParams` is off.
    // Both runs of a pair get inputs built the same way.
    MrpCalcInput Input(int stockMode, int digits)
    {
        MrpCalcInput in;
        in.Tree = &tree;
        in.Header = &header;
        in.Results = &results;
        in.Items = &items;
        in.ItemKeyField = QStringLiteral("FNumber");
        in.Stock = &stock;
        in.StockRowField = QStringLiteral("SUBVKI");
        in.StockKeyField = QStringLiteral("FMaterialID");
        in.Params = withParams ? &params : nullptr;
        in.ExtraBase = &extraBase;
        in.Digits = digits;
        in.StockMode = stockMode;
        in.ActiveRows = &activeRows;
        return in;
    }
};

// `resultCursor`: whether the result rows' cursor must match too (a run storing each result row as it
// adds to it leaves the cursor elsewhere).
void ExpectSame(Sample &fast, Sample &plain, const char *what, bool resultCursor = true)
{
    // Both the current data and the pending changes must match, since the changes are what would
    // be saved.
    EXPECT_EQ(fast.tree.data(), plain.tree.data()) << what;
    EXPECT_EQ(fast.tree.delta(), plain.tree.delta()) << what;
    // A row whose values round on store to what it held is not stored again over arrays.
    EXPECT_LE(fast.tree.changeCount(), plain.tree.changeCount()) << what;
    // The runs must also leave the tree's cursor on the same row.
    EXPECT_EQ(fast.tree.recNo(), plain.tree.recNo()) << what;
    EXPECT_EQ(fast.stock.data(), plain.stock.data()) << what;
    EXPECT_EQ(fast.stock.delta(), plain.stock.delta()) << what;
    EXPECT_EQ(fast.results.data(), plain.results.data()) << what;
    EXPECT_EQ(fast.results.delta(), plain.results.delta()) << what;
    if (resultCursor) {
        EXPECT_EQ(fast.results.recNo(), plain.results.recNo()) << what;
    }
    // Both runs must report the same count through ActiveRows.
    EXPECT_EQ(fast.activeRows, plain.activeRows) << what;
}

TEST(MrpArrayRun, MatchesTheRowByRowRunRunAfterRun)
{
    // Rounding digits past the decimals' scale: what the fields keep of a value shows.
    struct Case {
        FieldType number;
        int scale, digits;
    } cases[] = {{FieldType::Bcd, 0, 2}, {FieldType::Float, 0, 3}, {FieldType::FmtBcd, 2, 4}, {FieldType::Bcd, 0, 0}};
    for (const Case &c : cases)
        for (quint32 seed = 1; seed <= 12; ++seed) {
            Sample fast(c.number, c.scale, seed), plain(c.number, c.scale, seed);
            // At least 11 rows are needed. Three top rows, each with at least one descendant per
            // lower level, already give 12, and the extra row makes 13.
            ASSERT_GT(fast.tree.recordCount(), 10);
            // Every third sample runs without production parameters.
            fast.withParams = plain.withParams = seed % 3 != 0;
            // Stock mode 0 twice (the stock as the first run left it), then mode 1 (no extras of
            // their own), each on the rows and results the run before left.
            for (const int mode : {0, 0, 1}) {
                const std::string what = "seed " + std::to_string(seed) + ", mode " + std::to_string(mode) + ", type " +
                                         std::to_string(int(c.number));
                // Only `b` is mutable, because only the row-by-row run may be given a result
                // handler.
                const MrpCalcInput a = fast.Input(mode, c.digits);
                MrpCalcInput b = plain.Input(mode, c.digits);
                // Every fourth sample the row-by-row run totals with a result handler watching,
                // storing each result row as it adds to it.
                const bool watched = seed % 4 == 1;
                if (watched)
                    b.ResultQtyHandler = [](vk::DataSet &, const Variant &) {};
                // The run over arrays has to accept this input; returning false would leave
                // nothing to compare.
                ASSERT_TRUE(RunMrpOverArrays(a)) << what;
                RunMrpCalculationRowByRow(b);
                ExpectSame(fast, plain, what.c_str(), !watched);
                // Only the tree is merged between runs. The stock and result changes build up
                // across the three runs, alike in both samples.
                fast.tree.mergeChangeLog();
                plain.tree.mergeChangeLog();
            }
        }
}

// The same where the requirement rows lack fields the rules test for, without stock, or outside
// summary mode.
TEST(MrpArrayRun, MatchesTheRowByRowRunOnTheRulesOtherPaths)
{
    // Stock and summary mode default to on; each case turns off only what it names.
    const struct {
        const char *name;
        QStringList without;
        bool stock = true, summary = true;
    } cases[] = {
        {"no ORDQTY: the need is the parent's quantity times the usage", {QStringLiteral("ORDQTY")}},
        {"no extras nor planned adjustments",
         {QStringLiteral("YTQTY"), QStringLiteral("PMCYTQTY"), QStringLiteral("PMCQTY"), QStringLiteral("PMCAQTY")}},
        {"no QTY", {QStringLiteral("QTY")}},
        {"no dates", {QStringLiteral("STADATE"), QStringLiteral("OVERDATE")}},
        {"no type nor stock flag", {QStringLiteral("FTYPE"), QStringLiteral("ISKQTY")}},
        {"no stock", {}, false},
        {"not summary", {}, true, false},
    };
    for (const auto &c : cases)
        for (quint32 seed = 1; seed <= 4; ++seed) {
            // Seven shapes × 4 seeds × 2 stock modes, all with Bcd quantities and 2 digits.
            Sample fast(FieldType::Bcd, 0, seed, c.without), plain(FieldType::Bcd, 0, seed, c.without);
            for (Sample *s : {&fast, &plain}) {
                // Even seeds run with production parameters.
                s->withParams = seed % 2 == 0;
                s->header.edit();
                // MODE is written as 1 for the case outside summary mode and as 2 otherwise.
                s->header.fieldByName(QStringLiteral("MODE")).setValue(Variant(c.summary ? 2.0 : 1.0));
                s->header.post();
            }
            for (const int mode : {0, 1}) {
                const std::string what =
                    std::string(c.name) + ", seed " + std::to_string(seed) + ", mode " + std::to_string(mode);
                MrpCalcInput a = fast.Input(mode, 2), b = plain.Input(mode, 2);
                // Both runs go without stock, not just one.
                if (!c.stock)
                    a.Stock = b.Stock = nullptr;
                ASSERT_TRUE(RunMrpOverArrays(a)) << what;
                RunMrpCalculationRowByRow(b);
                ExpectSame(fast, plain, what.c_str());
                fast.tree.mergeChangeLog();
                plain.tree.mergeChangeLog();
            }
        }
}

// A bill of material that loops is refused by both runs alike, naming the same item, before any
// change.
TEST(MrpArrayRun, RefusesALoopingBillOfMaterialAsTheRowByRowRunDoes)
{
    // Rows with these keys, parents and items are appended to an otherwise normal sample. `item`
    // is the item the refusal must name.
    const struct {
        const char *name;
        std::vector<std::array<const char *, 3>> rows; // keys, pans, SUBVKI
        const char *item;
    } cases[] = {
        {"parent missing", {{"bad", "nowhere", "Z"}}, "Z"},
        {"item under itself", {{"bad", "I1", "I1"}}, "I1"},
        {"parent chain loops", {{"x", "y", "X"}, {"y", "x", "Y"}}, "Y"},
    };
    const struct {
        const char *name;
        std::function<void(const MrpCalcInput &)> run;
    } runs[] = {{"over arrays", [](const MrpCalcInput &in) { RunMrpOverArrays(in); }},
                {"row by row", [](const MrpCalcInput &in) { RunMrpCalculationRowByRow(in); }}};
    for (const auto &c : cases)
        for (const auto &r : runs) {
            // Each run gets a fresh sample, so one run's refusal cannot affect the other's input.
            Sample s(FieldType::Bcd, 0, 7);
            for (const auto &[key, parent, item] : c.rows) {
                s.tree.append();
                s.tree.fieldByName(QStringLiteral("keys")).setValue(Variant(QString::fromLatin1(key)));
                s.tree.fieldByName(QStringLiteral("pans")).setValue(Variant(QString::fromLatin1(parent)));
                s.tree.fieldByName(QStringLiteral("SUBVKI")).setValue(Variant(QString::fromLatin1(item)));
                s.tree.post();
            }
            // Snapshots taken before the run. After the refusal, the tree, stock and results must
            // all be exactly as they were.
            const QByteArray tree = s.tree.data(), stock = s.stock.data(), results = s.results.data();
            // The run must throw MrpCycleError. Returning normally is a failure, and any other
            // exception leaves the test uncaught.
            try {
                r.run(s.Input(0, 2));
                ADD_FAILURE() << c.name << ", " << r.name << ": not refused";
            } catch (const MrpCycleError &e) {
                EXPECT_EQ(e.Item(), QString::fromLatin1(c.item)) << c.name << ", " << r.name;
            }
            EXPECT_EQ(s.tree.data(), tree) << c.name << ", " << r.name;
            EXPECT_EQ(s.stock.data(), stock) << c.name << ", " << r.name;
            EXPECT_EQ(s.results.data(), results) << c.name << ", " << r.name;
        }
}

// Without production parameters a row's extra is the one it came with plus PMCYTQTY, on every run:
// a rerun does not add PMCYTQTY to what the run before left.
TEST(MrpArrayRun, ARerunWithoutParametersAddsTheExtraOnce)
{
    // The ASSERT inside the first lambda returns only from that lambda, but it still marks the
    // test as failed.
    const struct {
        const char *name;
        std::function<void(const MrpCalcInput &)> run;
    } runs[] = {{"over arrays", [](const MrpCalcInput &in) { ASSERT_TRUE(RunMrpOverArrays(in)); }},
                {"row by row", [](const MrpCalcInput &in) { RunMrpCalculationRowByRow(in); }}};
    for (const auto &r : runs) {
        // Seed 5 with parameters off: the case this test is about.
        Sample s(FieldType::Bcd, 0, 5);
        s.withParams = false;
        // Reads a number from the row at `b`, treating null or unassigned as 0.
        auto number = [&](vk::Bookmark b, const char *field) {
            const Variant v = s.tree.valueAt(b, s.tree.fieldByName(QString::fromLatin1(field)).index());
            return v.isNullOrUnassigned() ? 0.0 : v.toDouble();
        };
        auto extras = [&] {
            std::vector<double> out;
            for (const vk::Bookmark b : s.tree.allRows())
                out.push_back(number(b, "YTQTY"));
            return out;
        };
        std::vector<double> came;
        int added = 0;
        // Expected extras: a row with a parent gets YTQTY plus PMCYTQTY, so 0.75 and 0.25 give
        // 1.0, while a row without a parent keeps its YTQTY. `added` counts the rows with a parent
        // and a non-zero PMCYTQTY.
        for (const vk::Bookmark b : s.tree.allRows()) {
            const Variant pans = s.tree.valueAt(b, s.tree.fieldByName(QStringLiteral("pans")).index());
            const double yt = number(b, "YTQTY"), pmc = number(b, "PMCYTQTY");
            const bool child = !pans.toString().isEmpty();
            came.push_back(child ? yt + pmc : yt);
            added += child && pmc != 0;
        }
        // Guards that seed 5 actually has a row where PMCYTQTY is added, so the rerun checks mean
        // something.
        ASSERT_GT(added, 0) << r.name;
        r.run(s.Input(0, 2));
        const std::vector<double> first = extras();
        EXPECT_EQ(first, came) << r.name;
        // Two more runs, each after merging. Each must leave the extras the first run left, so
        // PMCYTQTY is never added a second time.
        for (int again = 0; again < 2; ++again) {
            s.tree.mergeChangeLog();
            r.run(s.Input(0, 2));
            EXPECT_EQ(extras(), first) << r.name << ", run " << again + 2;
        }
    }
}

// In each case the run over arrays must return false and leave the tree's data as it was.
TEST(MrpArrayRun, LeavesToTheRowByRowRunWhatItDoesNotHandle)
{
    const struct {
        const char *name;
        std::function<void(Sample &, MrpCalcInput &)> change;
    } cases[] = {
        {"a result handler",
         [](Sample &, MrpCalcInput &in) { in.ResultQtyHandler = [](vk::DataSet &, const Variant &) {}; }},
        {"rows hidden by a filter",
         [](Sample &s, MrpCalcInput &) {
             // The filter hides the extra row from the dataset.
             s.tree.setFilter(QStringLiteral("keys<>'extra'"));
             s.tree.setFiltered(true);
         }},
        {"a key held twice",
         [](Sample &s, MrpCalcInput &) {
             // A second row keyed "extra", so the key is held twice.
             s.tree.append();
             s.tree.fieldByName(QStringLiteral("keys")).setValue(Variant(QStringLiteral("extra")));
             s.tree.post();
         }},
        {"an edit open", [](Sample &s, MrpCalcInput &) { s.tree.edit(); }},
        {"a handler after scrolling", [](Sample &s, MrpCalcInput &) { s.tree.afterScroll = [](vk::DataSet &) {}; }},
    };
    for (const auto &c : cases) {
        Sample s(FieldType::Bcd, 0, 3);
        MrpCalcInput in = s.Input(0, 2);
        c.change(s, in);
        const QByteArray before = s.tree.data();
        // A declined run must write nothing, so the tree's data is compared against the copy taken
        // just before.
        EXPECT_FALSE(RunMrpOverArrays(in)) << c.name;
        EXPECT_EQ(s.tree.data(), before) << c.name;
    }
}

} // namespace
