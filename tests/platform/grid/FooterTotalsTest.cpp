// Footer totals: right after every kind of change, and kept without counting every row again.
#include "GridFixture.h"

#include "grid/FooterTotals.h"

using namespace vk;
using namespace vk::test;

namespace {
struct FooterTotalsTest : OrdersFixture {
    GridColumns columns;
    GridModel model{&columns};
    std::unique_ptr<FooterTotals> totals;

    void SetUp() override
    {
        OrdersFixture::SetUp();
        columns.setAll(orderColumns(&items));
        model.setDataSet(&orders);
        totals = std::make_unique<FooterTotals>(&model);
    }
    int col(const char *field) const { return columns.indexOfField(QString::fromUtf8(field)); }
    double sum() const { return totals->total(col("QTY")).toDouble(); }
    void setQty(int recNo, const Variant &v)
    {
        orders.setRecNo(recNo);
        orders.edit();
        orders.fieldByName("QTY").setValue(v);
        orders.post();
    }
};

TEST_F(FooterTotalsTest, SumCountAverage)
{
    EXPECT_DOUBLE_EQ(sum(), 1237.5);
    EXPECT_EQ(totals->text(col("QTY")), QStringLiteral("1,237.50"));
    EXPECT_EQ(totals->total(col("DAY")), Variant(3));
    EXPECT_DOUBLE_EQ(totals->total(col("PRICE")).toDouble(), 13.75 / 3);
    EXPECT_EQ(totals->text(col("PRICE")), QStringLiteral("4.58"));
    EXPECT_TRUE(totals->total(col("ID")).isNull()); // no footer
    EXPECT_EQ(totals->text(col("ID")), QString());
}

TEST_F(FooterTotalsTest, FollowEveryChangeWithoutCountingAgain)
{
    const int rescans = totals->rescans();
    setQty(1, 1000.0); // edit
    EXPECT_DOUBLE_EQ(sum(), 1003.0);
    setQty(3, 5.0); // Null to a value: counted
    EXPECT_DOUBLE_EQ(sum(), 1008.0);
    setQty(2, Variant::null());
    EXPECT_DOUBLE_EQ(sum(), 1005.0);

    orders.append(); // the row being inserted counts while it is typed
    orders.fieldByName("ID").setValue(4);
    orders.fieldByName("QTY").setValue(10.0);
    EXPECT_DOUBLE_EQ(sum(), 1015.0);
    orders.post();
    EXPECT_DOUBLE_EQ(sum(), 1015.0);
    orders.append();
    orders.fieldByName("QTY").setValue(99.0);
    orders.cancel();
    EXPECT_DOUBLE_EQ(sum(), 1015.0);

    orders.setRecNo(1); // delete
    orders.deleteRecord();
    EXPECT_DOUBLE_EQ(sum(), 15.0);

    orders.first(); // an edit typed and then cancelled
    orders.edit();
    orders.fieldByName("QTY").setValue(500.0);
    EXPECT_DOUBLE_EQ(sum(), 515.0); // the first row was Null
    orders.cancel();
    EXPECT_DOUBLE_EQ(sum(), 15.0);
    EXPECT_EQ(totals->rescans(), rescans);
}

TEST_F(FooterTotalsTest, RowsMovedByTheOrderKeepTheirShare)
{
    orders.setIndexFieldNames("QTY");
    const int rescans = totals->rescans();
    setQty(orders.recordCount(), -50.0); // the largest becomes the smallest and moves up
    EXPECT_DOUBLE_EQ(sum(), -47.0);
    EXPECT_EQ(totals->rescans(), rescans);
}

TEST_F(FooterTotalsTest, FiltersAndNewDataCountAgain)
{
    orders.setFilter("KIND = 'A'");
    orders.setFiltered(true);
    EXPECT_DOUBLE_EQ(sum(), 1234.5);
    EXPECT_EQ(totals->total(col("DAY")), Variant(2));
    orders.setFiltered(false);
    EXPECT_DOUBLE_EQ(sum(), 1237.5);
    DataSet other;
    other.createDataSet({{"QTY", FieldType::Float}});
    other.appendRecord({1.5});
    model.setDataSet(&other);
    EXPECT_DOUBLE_EQ(sum(), 1.5);
    orders.first(); // the old dataset is no longer followed
    orders.edit();
    orders.fieldByName("QTY").setValue(1.0);
    orders.post();
    EXPECT_DOUBLE_EQ(sum(), 1.5);
}

TEST_F(FooterTotalsTest, ACountAgainDuringAnEditTakesTheTypedValuesOfEveryFooter)
{
    orders.first();
    orders.edit();
    orders.fieldByName("QTY").setValue(500.0); // was 1234.5
    orders.fieldByName("PRICE").setValue(10.0);
    const int rescans = totals->rescans();
    columns.setAll(columns.all()); // counts every row again
    ASSERT_GT(totals->rescans(), rescans);
    EXPECT_DOUBLE_EQ(sum(), 503.0);
    const Variant price = totals->total(col("PRICE"));
    const Variant days = totals->total(col("DAY"));
    orders.post();
    columns.setAll(columns.all());
    EXPECT_DOUBLE_EQ(sum(), 503.0);
    EXPECT_EQ(totals->total(col("PRICE")), price);
    EXPECT_EQ(totals->total(col("DAY")), days);
}

TEST_F(FooterTotalsTest, FootersSetAfterTheDataAreCounted)
{
    QList<GridColumn> all = columns.all();
    all[col("ID")].footer = FooterKind::Sum;
    columns.setAll(all);
    EXPECT_EQ(totals->text(col("ID")), QStringLiteral("6"));
}

// A column changed in place keeps its totals without counting every row again (a bill made
// read-only changes each of its columns), but its footer still redraws; a new footer on it counts.
TEST_F(FooterTotalsTest, AColumnChangedInPlaceCountsAgainOnlyForANewFooter)
{
    int redraws = 0;
    QObject::connect(totals.get(), &FooterTotals::changed, [&redraws] { ++redraws; });
    const int rescans = totals->rescans();
    for (const char *field : {"QTY", "ID"}) {
        GridColumn c = columns.at(col(field));
        c.readOnly = !c.readOnly;
        columns.set(col(field), c);
    }
    EXPECT_EQ(totals->rescans(), rescans);
    EXPECT_EQ(redraws, 2);
    EXPECT_DOUBLE_EQ(sum(), 1237.5);
    setQty(1, 1000.0); // still followed row by row
    EXPECT_DOUBLE_EQ(sum(), 1003.0);

    GridColumn id = columns.at(col("ID"));
    id.footer = FooterKind::Sum;
    columns.set(col("ID"), id);
    EXPECT_GT(totals->rescans(), rescans);
    EXPECT_EQ(totals->text(col("ID")), QStringLiteral("6"));
}

// Counted again, a footer adds its rows in the order shown (which decides a sum's last bits),
// each once, whatever rows the order, a filter or deletions leave; an edit then moves it.
TEST_F(FooterTotalsTest, ACountAgainAddsTheRowsShownInTheirOrder)
{
    struct Case {
        const char *name;
        std::function<void(DataSet &)> view;
    };
    const std::vector<Case> cases{
        {"as stored", [](DataSet &) {}},
        {"ordered", [](DataSet &ds) { ds.setIndexFieldNames("KEY"); }},
        {"filtered", [](DataSet &ds) { ds.setFilter("KEY <> 'c'"), ds.setFiltered(true); }},
        {"rows deleted",
         [](DataSet &ds) {
             ds.setIndexFieldNames("KEY");
             for (int recNo : {2, 1}) {
                 ds.setRecNo(recNo);
                 ds.deleteRecord();
             }
         }},
    };
    // 1 is lost beside 1e20 in a long double, kept when the ones come first.
    const std::vector<std::pair<const char *, Variant>> rows{
        {"j", 1e20}, {"a", 1.0}, {"b", 1.0}, {"c", Variant::null()}, {"d", 1.0}, {"e", 1.0},
        {"f", 1.0},  {"g", 1.0}, {"h", 1.0}, {"i", -1e20},           {"k", 1.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DataSet ds;
        ds.createDataSet({{"KEY", FieldType::String, 4}, {"QTY", FieldType::Float}});
        for (const auto &[key, qty] : rows)
            ds.appendRecord({key, qty});
        ds.mergeChangeLog();
        c.view(ds);
        GridColumns cols;
        cols.setAll({GridColumn("KEY"), GridColumn("QTY")});
        QList<GridColumn> all = cols.all();
        all[1].footer = FooterKind::Sum;
        cols.setAll(all);
        GridModel m(&cols);
        m.setDataSet(&ds);
        FooterTotals t(&m);
        long double sum = 0;
        for (ds.first(); !ds.eof(); ds.next())
            if (!ds.fieldByName("QTY").isNull())
                sum += ds.fieldByName("QTY").asFloat();
        EXPECT_EQ(t.total(1).toDouble(), static_cast<double>(sum));
        ASSERT_TRUE(ds.locate("KEY", "k"));
        ds.edit();
        ds.fieldByName("QTY").setValue(3.0);
        ds.post();
        EXPECT_EQ(t.total(1).toDouble(), static_cast<double>(sum - 1 + 3));
    }
}

TEST_F(FooterTotalsTest, AverageOfNothingAndCustomText)
{
    orders.emptyDataSet();
    EXPECT_TRUE(totals->total(col("PRICE")).isNull());
    EXPECT_EQ(totals->text(col("PRICE")), QString());
    EXPECT_DOUBLE_EQ(sum(), 0.0);
    GridColumn c = columns.at(col("ID"));
    c.footer = FooterKind::Custom;
    columns.set(col("ID"), c);
    columns.setFooterText(col("ID"), QStringLiteral("Total"));
    EXPECT_EQ(totals->text(col("ID")), QStringLiteral("Total"));
}
} // namespace
