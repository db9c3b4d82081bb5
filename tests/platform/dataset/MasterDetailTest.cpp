// Master-detail links: the detail follows the master's scrolling, in index order, and new detail
// rows take the master's key.
#include "DataSetFixture.h"

#include <functional>

using namespace vk;
using namespace vk::test;
using namespace Qt::StringLiterals;

namespace {
struct Orders {
    DataSet head, lines;
    Orders()
    {
        head.createDataSet({{"VKI", FieldType::Guid, 38}, {"FBillNo", FieldType::String, 20}});
        head.appendRecord({"{A}", "B-1"});
        head.appendRecord({"{B}", "B-2"});
        head.appendRecord({"{C}", "B-3"});
        lines.createDataSet(
            {{"MASVKI", FieldType::Guid, 38}, {"FEntryID", FieldType::Integer}, {"FQty", FieldType::Float}});
        lines.appendRecord({"{B}", 2, 20.0});
        lines.appendRecord({"{A}", 2, 2.0});
        lines.appendRecord({"{B}", 1, 10.0});
        lines.appendRecord({"{A}", 1, 1.0});
        lines.appendRecord({"{A}", 3, 3.0});
        lines.setIndexFieldNames("MASVKI;FEntryID");
        lines.setMasterFields("VKI");
        lines.setMasterSource(&head);
    }
};
} // namespace

TEST(MasterDetail, DetailFollowsScrolling)
{
    Orders o;
    struct Step {
        int headRecNo;
        QStringList qty;
    } steps[] = {{1, {"1", "2", "3"}}, {2, {"10", "20"}}, {3, {}}, {1, {"1", "2", "3"}}};
    for (const Step &s : steps) {
        o.head.setRecNo(s.headRecNo);
        EXPECT_EQ(column(o.lines, "FQty"), s.qty) << s.headRecNo;
        EXPECT_EQ(o.lines.recNo(), s.qty.isEmpty() ? 0 : 1);
    }
    o.head.next();
    EXPECT_EQ(o.lines.recordCount(), 2);
}

TEST(MasterDetail, NewDetailRowsTakeTheMasterKey)
{
    Orders o;
    o.head.setRecNo(3);
    o.lines.append();
    EXPECT_EQ(o.lines.fieldByName("MASVKI").asString(), "{C}");
    o.lines.fieldByName("FEntryID").setValue(1);
    o.lines.post();
    EXPECT_EQ(o.lines.recordCount(), 1);
    o.head.first();
    EXPECT_EQ(o.lines.recordCount(), 3);
    EXPECT_EQ(o.lines.allRows().size(), 6u);
}

TEST(MasterDetail, NewDetailRowsTakeTheKeyOfAMasterRowBeingEntered)
{
    // The master row gets its key after it began (a default), then a detail row is added.
    Orders o;
    o.head.append();
    o.head.fieldByName("VKI").setValue("{D}");
    o.lines.append();
    EXPECT_EQ(o.lines.fieldByName("MASVKI").asString(), "{D}");
    o.lines.fieldByName("FEntryID").setValue(1);
    o.lines.post();
    o.head.post();
    EXPECT_EQ(column(o.lines, "FEntryID"), QStringList{"1"});
}

TEST(MasterDetail, MasterKeyChangeAndEmptyMaster)
{
    Orders o;
    o.head.first();
    o.head.edit();
    o.head.fieldByName("VKI").setValue("{B}");
    o.head.post();
    EXPECT_EQ(column(o.lines, "FQty"), QStringList({"10", "20"}));
    o.head.emptyDataSet();
    EXPECT_EQ(o.lines.recordCount(), 0);
    o.lines.setMasterSource(nullptr);
    EXPECT_EQ(o.lines.recordCount(), 5);
}

TEST(MasterDetail, LinkSetBeforeTheIndex)
{
    DataSet head, lines;
    head.createDataSet({{"ID", FieldType::Integer}});
    head.appendRecord({1});
    head.appendRecord({2});
    lines.createDataSet({{"ID", FieldType::Integer}, {"N", FieldType::Integer}});
    lines.appendRecord({2, 20});
    lines.appendRecord({1, 11});
    lines.appendRecord({1, 10});
    lines.setMasterSource(&head);
    lines.setMasterFields("ID"); // same-named field while there is no index
    head.first();
    EXPECT_EQ(column(lines, "N"), QStringList({"11", "10"}));
    lines.setIndexFieldNames("ID;N");
    EXPECT_EQ(column(lines, "N"), QStringList({"10", "11"}));
    head.next();
    EXPECT_EQ(column(lines, "N"), QStringList({"20"}));
}

TEST(MasterDetail, CircularLinkRefused)
{
    Orders o;
    EXPECT_THROW(o.head.setMasterSource(&o.lines), DataSetError);
}

namespace {
// Counts what the detail tells its views.
struct Told : DataSetObserver {
    int resets = 0, moves = 0;
    void dataSetChanged(DataSet &, Change change, int) override
    {
        resets += change == Change::Reset;
        moves += change == Change::CurrentChanged;
    }
};
} // namespace

TEST(MasterDetail, MasterPostKeepingTheRowsLeavesTheDetailAsItIs)
{
    // A master change that keeps the detail's rows tells its views nothing and leaves its cursor;
    // one that changes them resets the views and puts the cursor on the first row.
    struct Case {
        const char *name;
        std::function<void(Orders &)> setup, act;
        QStringList qty;
        bool reset;
        int recNo;
    } cases[] = {
        {"a new master row posted after its lines",
         [](Orders &o) {
             o.head.append();
             o.head.fieldByName("VKI").setValue("{D}");
             for (int i = 1; i <= 3; ++i) {
                 o.lines.append();
                 o.lines.fieldByName("FEntryID").setValue(i);
                 o.lines.fieldByName("FQty").setValue(i * 100.0);
                 o.lines.post();
             }
         },
         [](Orders &o) { o.head.post(); },
         {"100", "200", "300"},
         false,
         3},
        {"an edit that leaves the key",
         [](Orders &o) {
             o.head.setRecNo(2);
             o.lines.last();
         },
         [](Orders &o) {
             o.head.edit();
             o.head.fieldByName("FBillNo").setValue("B-9");
             o.head.post();
         },
         {"10", "20"},
         false,
         2},
        {"an edit that changes the key",
         [](Orders &o) { o.head.first(); },
         [](Orders &o) {
             o.head.edit();
             o.head.fieldByName("VKI").setValue("{B}");
             o.head.post();
         },
         {"10", "20"},
         true,
         1},
        {"a scroll to another key",
         [](Orders &o) {
             o.head.first();
             o.lines.last();
         },
         [](Orders &o) { o.head.setRecNo(2); },
         {"10", "20"},
         true,
         1},
    };
    for (const Case &c : cases) {
        Orders o;
        c.setup(o);
        Told told;
        o.lines.addObserver(&told);
        c.act(o);
        EXPECT_EQ(told.resets > 0, c.reset) << c.name;
        EXPECT_EQ(told.moves > 0, c.reset) << c.name;
        EXPECT_EQ(o.lines.recNo(), c.recNo) << c.name;
        EXPECT_EQ(column(o.lines, "FQty"), c.qty) << c.name;
        o.lines.removeObserver(&told);
        // The plain rebuild shows the same rows.
        o.lines.setMasterSource(nullptr);
        o.lines.setMasterSource(&o.head);
        EXPECT_EQ(column(o.lines, "FQty"), c.qty) << c.name;
    }
}

// A master row being edited: the detail follows a new value of a linked field at once (a lookup
// list that depends on a header field follows it before the header is posted); other fields
// leave it alone.
TEST(MasterDetail, DetailFollowsALinkedFieldWhileTheMasterIsEdited)
{
    Orders o;
    o.head.first();
    o.head.edit();
    o.head.fieldByName("FBillNo").setValue("B-9");
    EXPECT_EQ(column(o.lines, "FQty"), QStringList({"1", "2", "3"}));
    o.head.fieldByName("VKI").setValue("{B}");
    EXPECT_EQ(column(o.lines, "FQty"), QStringList({"10", "20"}));
    o.head.fieldByName("VKI").setValue("{C}");
    EXPECT_EQ(o.lines.recordCount(), 0);
}

// A detail shows each of its rows exactly when that row alone would be shown, in the order of its
// index (the key, then a second field) as a dataset of just those rows without a master orders them:
// keys stored alike, or only alike by case, spaces, kind or null, over text keys and other kinds.
TEST(MasterDetail, EachRowShownAsItWouldBeAloneInIndexOrder)
{
    struct Case {
        const char *what;
        FieldType masterType, detailType;
        VariantList masterKeys, detailKeys;
    };
    const Case cases[] = {
        {"guids",
         FieldType::Guid,
         FieldType::Guid,
         {"{A}", "{a}", "{B}"},
         {"{A}", "{a}", Variant::null(), "{B}", "{A}", "{A} ", "{a}", "{A}", " {A}"}},
        {"texts by case",
         FieldType::String,
         FieldType::String,
         {"x", "X", ""},
         {"X", "x", "", "x ", Variant::null(), "x", "X", "", "x", "X"}},
        {"a text master over integer lines",
         FieldType::String,
         FieldType::Integer,
         {"7", "07"},
         {7, 8, Variant::null(), 7, 7}},
        {"decimals", FieldType::Bcd, FieldType::Bcd, {"1.5"}, {"1.5", "1.50", "1.5", Variant::null()}},
        {"an integer master over text lines",
         FieldType::Integer,
         FieldType::String,
         {7},
         {"7", "07", "7", "07.0", "x", "07"}},
    };
    for (const Case &c : cases) {
        // The second index field runs against the rows' order.
        const auto fill = [&](DataSet &lines, const std::vector<int> &which) {
            lines.createDataSet({{"K", c.detailType, 20}, {"N", FieldType::Integer}, {"M", FieldType::Integer}});
            for (const int i : which)
                lines.appendRecord({c.detailKeys[i], i, (i * 7) % 5});
            lines.setIndexFieldNames("K;M");
        };
        const auto link = [&](DataSet &head, DataSet &lines, const std::vector<int> &which) {
            head.createDataSet({{"K", c.masterType, 20}});
            for (const Variant &k : c.masterKeys)
                head.appendRecord({k});
            fill(lines, which);
            lines.setMasterFields("K");
            lines.setMasterSource(&head);
        };
        std::vector<int> all(c.detailKeys.size());
        for (int i = 0; i < int(all.size()); ++i)
            all[i] = i;
        DataSet head, lines;
        link(head, lines, all);
        for (int m = 1; m <= c.masterKeys.size(); ++m) {
            head.setRecNo(m);
            std::vector<int> alone;
            for (const int i : all) {
                DataSet oneHead, one;
                link(oneHead, one, {i});
                oneHead.setRecNo(m);
                if (one.recordCount() == 1)
                    alone.push_back(i);
            }
            DataSet plain;
            fill(plain, alone);
            EXPECT_EQ(column(lines, "N"), column(plain, "N")) << c.what << " master row " << m;
        }
    }
}

// A line posted while the master stands on a row shows exactly when its stored key equals the
// master's by value, or else by text: over ASCII and other texts, case, spaces and kinds.
TEST(MasterDetail, APostedLineShowsByTheKeyRule)
{
    struct Case {
        FieldType masterType, detailType;
        Variant masterKey;
        VariantList lineKeys;
    };
    const Case cases[] = {
        {FieldType::Guid, FieldType::Guid, "{AB-1}", {"{AB-1}", "{ab-1}", "{AB-1} ", "{AB-2}", "{AB-1", ""}},
        {FieldType::String, FieldType::String, u"单据-1"_s, {u"单据-1"_s, u"单据-2"_s, "x-1", u"单据-1 "_s}},
        {FieldType::String, FieldType::String, u"é"_s, {u"é"_s, u"É"_s, "e", u"e\u0301"_s}},
        {FieldType::Bcd, FieldType::String, "1.5", {"1.5", "1.50", "x"}},
        {FieldType::Integer, FieldType::String, 12, {"12", "012", "12.0", "x"}},
        {FieldType::String, FieldType::Integer, "12", {12, 13}},
    };
    for (const Case &c : cases) {
        DataSet head, lines;
        head.createDataSet({{"K", c.masterType, 20}});
        head.appendRecord({c.masterKey});
        lines.createDataSet({{"K", c.detailType, 20}, {"N", FieldType::Integer}});
        lines.setIndexFieldNames("K;N");
        lines.setMasterFields("K");
        lines.setMasterSource(&head);
        const Variant key = head.fieldByName("K").value();
        for (int i = 0; i < c.lineKeys.size(); ++i) {
            const int before = lines.recordCount();
            lines.append();
            lines.fieldByName("K").setValue(c.lineKeys[i]);
            lines.fieldByName("N").setValue(i);
            lines.post();
            Variant written;
            {
                DataSet alone;
                alone.createDataSet({{"K", c.detailType, 20}});
                alone.appendRecord({c.lineKeys[i]});
                written = alone.fieldByName("K").value();
            }
            const bool equal = Variant::compare(written, key) == 0 || written.toString() == key.toString();
            EXPECT_EQ(lines.recordCount(), before + (equal ? 1 : 0))
                << qPrintable(key.toString()) << " / " << qPrintable(written.toString());
        }
        // The same rows shown anew (the walk over the stored keys) are the ones placed on post.
        const QStringList placed = column(lines, "N");
        head.first();
        lines.setMasterSource(nullptr);
        lines.setMasterSource(&head);
        EXPECT_EQ(column(lines, "N"), placed) << qPrintable(key.toString());
    }
}
