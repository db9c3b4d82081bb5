// Index orders (fields, descending, case-insensitive, named, DEFAULT_ORDER) and Locate/Lookup.
#include "DataSetFixture.h"

#include <algorithm>
#include <numeric>

using namespace vk;
using namespace vk::test;

TEST(Index, OrdersTable)
{
    DataSet ds;
    makeItems(ds);
    ds.addIndex({"BYNAME_CI", "NAME", "", "", false, true});
    ds.addIndex({"QTY_DESC", "QTY", "QTY", "", false, false});
    ds.addIndex({"ON_QTYDESC", "ON;QTY", "QTY", "", false, false});
    struct Case {
        const char *indexFieldNames;
        const char *indexName;
        QStringList ids;
    } cases[] = {
        {"NAME", nullptr, {"2", "5", "1", "3", "4"}}, // code point order: capitals first
        {nullptr, "BYNAME_CI", {"1", "2", "3", "4", "5"}}, {"QTY", nullptr, {"4", "5", "2", "1", "3"}}, // Null first
        {nullptr, "QTY_DESC", {"3", "1", "2", "5", "4"}},  {nullptr, "ON_QTYDESC", {"4", "2", "5", "3", "1"}},
        {"CODE;ID", nullptr, {"4", "1", "3", "2", "5"}},   {nullptr, "DEFAULT_ORDER", {"1", "2", "3", "4", "5"}},
        {"", nullptr, {"1", "2", "3", "4", "5"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.indexFieldNames ? c.indexFieldNames : c.indexName);
        if (c.indexFieldNames)
            ds.setIndexFieldNames(c.indexFieldNames);
        else
            ds.setIndexName(c.indexName);
        EXPECT_EQ(column(ds, "ID"), c.ids);
    }
    EXPECT_THROW(ds.setIndexName("MISSING"), DataSetError);
    EXPECT_THROW(ds.setIndexFieldNames("NOPE"), DataSetError);
    EXPECT_EQ(column(ds, "ID"), QStringList({"1", "2", "3", "4", "5"}));
}

// Rows shown in an index order are those a stable sort of the natural order gives, whether they
// come in order already, in order but for one, or not at all; equal keys keep their natural order.
TEST(Index, OrderIsTheStableSortOfTheNaturalOrder)
{
    struct Case {
        const char *name;
        std::vector<int> keys; // K of the rows 1..n in their natural order
    } cases[] = {
        {"in order with ties", {1, 1, 2, 2, 3, 3, 3}},
        {"reversed", {7, 6, 5, 4, 3, 2, 1}},
        {"in order but the last", {1, 2, 3, 4, 5, 6, 0}},
        {"in order but the first", {9, 1, 2, 2, 3, 4, 5}},
        {"all equal", {4, 4, 4, 4, 4}},
        {"one row", {1}},
        {"mixed ties", {3, 1, 3, 2, 1, 2, 3}},
    };
    for (const Case &c : cases) {
        for (const bool descending : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (descending ? " descending" : ""));
            DataSet ds;
            ds.createDataSet({{"ID", FieldType::Integer, 0, true}, {"K", FieldType::Integer}});
            for (int i = 0; i < static_cast<int>(c.keys.size()); ++i)
                ds.appendRecord({i + 1, c.keys[i]});
            ds.addIndex({"BYK", "K", descending ? "K" : "", "", false, false});
            ds.setIndexName("BYK");
            std::vector<int> ids(c.keys.size());
            std::iota(ids.begin(), ids.end(), 1);
            std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) {
                return descending ? c.keys[a - 1] > c.keys[b - 1] : c.keys[a - 1] < c.keys[b - 1];
            });
            QStringList expected;
            for (int id : ids)
                expected.append(QString::number(id));
            EXPECT_EQ(column(ds, "ID"), expected);
        }
    }
}

TEST(Index, NewRowsTakeTheirPlace)
{
    DataSet ds;
    makeItems(ds);
    ds.setIndexFieldNames("ID");
    ds.append();
    ds.fieldByName("ID").setValue(0);
    ds.post();
    EXPECT_EQ(ds.recNo(), 1);
    ds.last();
    ds.edit();
    ds.fieldByName("ID").setValue(-1);
    ds.post();
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_EQ(column(ds, "ID"), QStringList({"-1", "0", "1", "2", "3", "4"}));
}

// A case-insensitive index orders texts as QString's case-insensitive comparison does, ASCII or
// not, whatever part of them differs; equal texts keep their natural order. The new row placed
// after the last one goes where the sort would put it.
TEST(Index, CaseInsensitiveTextsOrderAsQStringDoes)
{
    const QStringList texts = {"b",  "B", "a_", "A",   "ab",  "aB", "é",  "Éa", "abé", "ABC", "", "Z",
                               "z1", "[", "`",  "abc", "abé", "a",  "中", "Ab", "0",   "~",   "é"};
    DataSet ds;
    ds.createDataSet({{"ID", FieldType::Integer}, {"T", FieldType::String, 20}});
    for (qsizetype i = 0; i < texts.size(); ++i)
        ds.appendRecord({int(i), texts[i]});
    ds.addIndex({"T_CI", "T", "", "", false, true});
    ds.setIndexName("T_CI");
    QList<int> expected(texts.size());
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(),
                     [&](int a, int b) { return texts[a].compare(texts[b], Qt::CaseInsensitive) < 0; });
    QStringList ids;
    for (int i : expected)
        ids << QString::number(i);
    EXPECT_EQ(column(ds, "ID"), ids);
    ds.append();
    ds.fieldByName("ID").setValue(99);
    ds.fieldByName("T").setValue("中中");
    ds.post();
    EXPECT_EQ(column(ds, "ID").last(), "99");
}

TEST(Locate, SingleAndMultipleFields)
{
    DataSet ds;
    makeItems(ds);
    struct Case {
        const char *fields;
        Variant values;
        LocateOptions options;
        int id; // 0: not found
    } cases[] = {
        {"ID", 3, {}, 3},
        {"ID", "3", {}, 3}, // the key takes the field's type
        {"ID", "x", {}, 0},
        {"NAME", "banana", {}, 0},
        {"NAME", "banana", {true, false}, 2},
        {"NAME", "ch", {false, true}, 3},
        {"NAME", "CH", {true, true}, 3},
        {"CODE;ON", Variant::array({"A12", true}), {}, 3},
        {"CODE;ON", Variant::array({"A12", false}), {}, 0},
        {"NAME;CODE", Variant::array({"date", Variant::null()}), {}, 4},
        {"DAY", QDate(2024, 2, 1), {}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fields);
        ds.first();
        bool found = ds.locate(c.fields, c.values, c.options);
        EXPECT_EQ(found, c.id != 0);
        if (found)
            EXPECT_EQ(ds.fieldByName("ID").asInteger(), c.id);
        else
            EXPECT_EQ(ds.recNo(), 1);
    }
    EXPECT_THROW(ds.locate("CODE;ON", "A1"), DataSetError);
}

TEST(Locate, LookupDoesNotMove)
{
    DataSet ds;
    makeItems(ds);
    ds.last();
    EXPECT_EQ(ds.lookup("CODE", "B2", "NAME").toString(), "Banana");
    Variant both = ds.lookup("ID", 3, "NAME;QTY");
    ASSERT_TRUE(both.isArray());
    EXPECT_EQ(both.at(0).toString(), "cherry");
    EXPECT_EQ(both.at(1).toDouble(), 12.5);
    EXPECT_TRUE(ds.lookup("ID", 42, "NAME").isNull());
    EXPECT_EQ(ds.recNo(), 5);
}
