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
