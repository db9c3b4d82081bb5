// A dataset loaded again from a packet (a bill's reload): the rows go in before they are first
// shown, and the field names keep their places when the same fields come back. What the dataset,
// its details, its clones and its observers end with is what the generic load gives.
#include "DataSetFixture.h"

#include <algorithm>
#include <functional>
#include <optional>

using namespace vk;
using namespace vk::test;

namespace {

// Records each notice with the dataset's visible row count at that moment.
struct ReloadRecorder : DataSetObserver {
    // Each entry pairs the change with recordCount() read inside the notice. A test can then tell
    // whether the rows were already in when the views heard of them, and not only in what order
    // the notices came.
    std::vector<std::pair<Change, int>> seen;
    void dataSetChanged(DataSet &ds, Change change, int) override { seen.emplace_back(change, ds.recordCount()); }
};

// A header and its lines, as a bill holds them: lines by the header's key in line order.
struct ReloadBill {
    // The header is the master and lines is the detail. Lines shows only the rows whose MASVKI
    // matches the header's current VKI: two rows with the header on {A}, one on {B}, and none with
    // no header row.
    DataSet head, lines;
    ReloadRecorder headSeen, linesSeen;
    std::vector<int> scrolledCounts; // the header's row count at each afterScroll
    ReloadBill()
    {
        // There are three lines, two under {A} and one under {B}. The {A} rows go in with FEntryID
        // 2 before 1, and the index MASVKI;FEntryID puts them back in line order.
        lines.createDataSet(
            {{"MASVKI", FieldType::String, 38}, {"FEntryID", FieldType::Integer}, {"FQty", FieldType::Float}});
        lines.appendRecord({"{A}", 2, 2.0});
        lines.appendRecord({"{B}", 1, 10.0});
        lines.appendRecord({"{A}", 1, 1.0});
        lines.setIndexFieldNames("MASVKI;FEntryID");
        lines.setMasterFields("VKI");
        lines.setMasterSource(&head);
        // The handler captures this, so it writes to this bill's scrolledCounts only. It records
        // the header's count at each afterScroll, which lets a test see the count the header
        // already had when it scrolled.
        head.afterScroll = [this](DataSet &d) { scrolledCounts.push_back(d.recordCount()); };
        head.addObserver(&headSeen);
        lines.addObserver(&linesSeen);
    }
};

// Builds a throwaway dataset from the fields and rows and returns data(), the packet that both
// setData and readBinaryPacket take. It serves both the reload itself and the states set up before
// it.
QByteArray ReloadHeadPacket(const FieldDefs &fields, const std::vector<VariantList> &rows)
{
    DataSet d;
    d.createDataSet(fields);
    for (const VariantList &r : rows)
        d.appendRecord(r);
    return d.data();
}

// Compares two datasets by field position: names and kinds, then the row count, the cursor (recNo,
// bof, eof), state and changeCount, then each column's values through the fixture's column helper.
// The ASSERTs stop at the first count that differs, because the loops after them index both
// datasets by the same position.
void ReloadExpectSameRows(DataSet &a, DataSet &b)
{
    ASSERT_EQ(a.fieldCount(), b.fieldCount());
    for (int i = 0; i < a.fieldCount(); ++i) {
        EXPECT_EQ(a.field(i).fieldName(), b.field(i).fieldName());
        EXPECT_EQ(a.field(i).fieldKind(), b.field(i).fieldKind());
    }
    ASSERT_EQ(a.recordCount(), b.recordCount());
    EXPECT_EQ(a.recNo(), b.recNo());
    EXPECT_EQ(a.state(), b.state());
    EXPECT_EQ(a.changeCount(), b.changeCount());
    EXPECT_EQ(a.bof(), b.bof());
    EXPECT_EQ(a.eof(), b.eof());
    for (int i = 0; i < a.fieldCount(); ++i)
        EXPECT_EQ(column(a, a.field(i).fieldName()), column(b, b.field(i).fieldName())) << i;
}

} // namespace

// Each case puts two fresh bills in the same state, then reloads one with setData and the other
// with loadPacket on the read packet. The first is then held to the second on its notices, rows,
// lines and settings, and on what a later move and edit do to each.
TEST(Reload, AHeaderLoadedAgainEndsAsTheGenericLoadLeavesItAndItsLines)
{
    const FieldDefs fields = {{"VKI", FieldType::String, 38}, {"FBillNo", FieldType::String, 20}};
    // Two headers: {A} numbered B-1, with two lines, and {B} numbered B-2, with one.
    const QByteArray packet = ReloadHeadPacket(fields, {{"{A}", "B-1"}, {"{B}", "B-2"}});
    struct Case {
        const char *name;
        std::function<void(ReloadBill &)> before;
    };
    // The starting states are: never opened; opened with the packet's own field list but other
    // rows; opened with another field list; left in an unposted edit; with an index and a filter;
    // with a filter that hides {A}; with a calculated field over a field only the packet brings;
    // and with a filter naming a field no list holds.
    const std::vector<Case> cases = {
        {"closed", [](ReloadBill &) {}},
        {"the same fields",
         [&](ReloadBill &b) {
             b.head.setData(ReloadHeadPacket(fields, {{"{B}", "old"}}));
         }},
        {"other fields",
         [](ReloadBill &b) {
             b.head.createDataSet({{"X", FieldType::Integer}, {"VKI", FieldType::String, 38}});
         }},
        {"in an edit",
         [&](ReloadBill &b) {
             b.head.setData(ReloadHeadPacket(fields, {{"{A}", "old"}}));
             b.head.edit();
             b.head.fieldByName("FBillNo").setValue("typed");
         }},
        {"sorted backwards and filtered",
         [](ReloadBill &b) {
             b.head.addIndex({"BYNO", "FBillNo", "FBillNo", "", false, false});
             b.head.setIndexName("BYNO");
             // This filter passes B-1 and B-2 alike, so both loaded rows stay visible.
             b.head.setFilter("FBillNo <> 'B-9'");
             b.head.setFiltered(true);
         }},
        {"a filter that hides the first",
         [](ReloadBill &b) {
             // Only B-2 passes, so the packet's first row, {A}, is never visible.
             b.head.setFilter("FBillNo = 'B-2'");
             b.head.setFiltered(true);
         }},
        {"a calculated field",
         [](ReloadBill &b) {
             b.head.createDataSet({{"VKI", FieldType::String, 38}});
             // The handler reads FBillNo, which the header's own one-field list lacks and only the
             // packet's list brings.
             b.head.onCalcFields = [](DataSet &d) {
                 d.fieldByName("LABEL").setValue(d.fieldByName("FBillNo").asString() + "!");
             };
             b.head.addCalculatedField("LABEL", FieldType::String, 20);
         }},
        {"a bad filter", [](ReloadBill &b) {
             // NOSUCH is in neither field list. Whatever the reload does with this filter, it must
             // do the same as loadPacket, filtered() included.
             b.head.setFilter("NOSUCH = 1");
             b.head.setFiltered(true);
         }}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both bills go through the same before step; only the way the packet is loaded differs.
        ReloadBill direct, generic;
        c.before(direct);
        c.before(generic);
        // Only direct's records are checked, and only from the reload on, so anything the before
        // step caused is cleared.
        direct.headSeen.seen.clear();
        direct.linesSeen.seen.clear();
        direct.scrolledCounts.clear();
        direct.head.setData(packet);
        generic.head.loadPacket(readBinaryPacket(packet));
        // The header's views hear of the load once, when it is over (after an edit's cancel).
        const std::vector<std::pair<DataSetObserver::Change, int>> once = {
            {DataSetObserver::Change::Reset, direct.head.recordCount()},
            {DataSetObserver::Change::CurrentChanged, direct.head.recordCount()}};
        const auto &seen = direct.headSeen.seen;
        // Guards the end() - 2 below, which would be out of range with fewer than two notices.
        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(std::vector(seen.end() - 2, seen.end()), once);
        // There must be exactly one Reset across all the reload's notices, whatever the case; in
        // the edit case the cancel must not add a second.
        EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                                [](const auto &n) { return n.first == DataSetObserver::Change::Reset; }),
                  1);
        // The lines' views and the header's scroll handler end on the rows loaded.
        ASSERT_FALSE(direct.scrolledCounts.empty());
        EXPECT_EQ(direct.scrolledCounts.back(), direct.head.recordCount());
        // The lines may send no notice in a case. When they do, the last one must already carry
        // the lines' final count.
        if (!direct.linesSeen.seen.empty()) {
            EXPECT_EQ(direct.linesSeen.seen.back().second, direct.lines.recordCount());
        }
        ReloadExpectSameRows(direct.head, generic.head);
        ReloadExpectSameRows(direct.lines, generic.lines);
        // ReloadExpectSameRows does not look at these, so the filter flag, the index field names
        // and the index name are compared here.
        EXPECT_EQ(direct.head.filtered(), generic.head.filtered());
        EXPECT_EQ(direct.head.indexFieldNames(), generic.head.indexFieldNames());
        EXPECT_EQ(direct.head.indexName(), generic.head.indexName());
        // Moving on, the lines follow the header as the generic load's do.
        direct.head.last();
        // last() moves each header to its last visible row, and through the master link each
        // detail to that row's lines.
        generic.head.last();
        ReloadExpectSameRows(direct.lines, generic.lines);
        // And the loaded header takes edits as one loaded the generic way.
        direct.head.edit();
        direct.head.fieldByName("FBillNo").setValue("B-7");
        direct.head.post();
        generic.head.edit();
        generic.head.fieldByName("FBillNo").setValue("B-7");
        generic.head.post();
        ReloadExpectSameRows(direct.head, generic.head);
        // Beyond the rows, the two delta() results must match, so the posted edit has to be
        // recorded the same way after either load.
        EXPECT_EQ(direct.head.delta(), generic.head.delta());
    }
}

// The calculated field's handler throws for FBillNo "bad", so the second setData fails part way.
// The header must end open and empty, its lines empty, and its first notice a Reset.
TEST(Reload, ACalculationThatFailsLeavesTheDataSetEmptyAndItsLinesFollowing)
{
    ReloadBill b;
    b.head.createDataSet({{"VKI", FieldType::String, 38}});
    b.head.onCalcFields = [](DataSet &d) {
        if (d.fieldByName("FBillNo").asString() == "bad")
            throw DataSetError("calc failed");
        d.fieldByName("LABEL").setValue(QStringLiteral("x"));
    };
    b.head.addCalculatedField("LABEL", FieldType::String, 20);
    b.head.setData(
        ReloadHeadPacket({{"VKI", FieldType::String, 38}, {"FBillNo", FieldType::String, 20}}, {{"{A}", "ok"}}));
    // With the header on {A}, the detail shows the two {A} lines, so the count of 0 below is the
    // detail following the empty header.
    ASSERT_EQ(b.lines.recordCount(), 2);
    // Cleared so that front() below is the failing reload's first notice.
    b.headSeen.seen.clear();
    EXPECT_THROW(b.head.setData(ReloadHeadPacket({{"VKI", FieldType::String, 38}, {"FBillNo", FieldType::String, 20}},
                                                 {{"{B}", "bad"}})),
                 DataSetError);
    EXPECT_TRUE(b.head.active());
    EXPECT_EQ(b.head.recordCount(), 0);
    EXPECT_EQ(b.lines.recordCount(), 0); // no header row: no lines
    ASSERT_FALSE(b.headSeen.seen.empty());
    EXPECT_EQ(b.headSeen.seen.front().first, DataSetObserver::Change::Reset);
}

// Each reload replaces the field list. In ds and in a clone of it, findField must give the same
// pointer as a case-insensitive walk of the current list. It must also answer found or not found
// as a generically loaded dataset does.
TEST(Reload, FieldsAreFoundByNameAfterAReloadAndInAClone)
{
    // Each reload's field list against the one before; the lookups must answer as a walk of the
    // list does, for every name either list holds.
    const std::vector<QStringList> lists = {{"ID", "NAME", "QTY"}, {"ID", "NAME", "QTY"}, {"id", "Name", "QTY"},
                                            {"ID", "QTY", "NAME"}, {"ID", "NAME"},        {"ID", "NAME", "PRICE"},
                                            {"ID", "NAME", "QTY"}, {"Größe", "ID"},       {"GRÖSSE", "ID"}};
    // Names held by every list, in other cases, a calculated name, names only some lists hold, and
    // NOSUCH, which none holds.
    const QStringList asked = {"ID",    "id",    "NAME",  "name",   "QTY",   "qty",
                               "PRICE", "LABEL", "Größe", "GRÖSSE", "größe", "NOSUCH"};
    // The reference lookup returns the first field whose name equals the asked one ignoring case,
    // or null.
    const auto walk = [](DataSet &d, const QString &name) -> Field * {
        for (int i = 0; i < d.fieldCount(); ++i)
            if (d.field(i).fieldName().compare(name, Qt::CaseInsensitive) == 0)
                return &d.field(i);
        return nullptr;
    };
    // ds starts with the calculated LABEL and is closed before the first reload. Whether LABEL is
    // still found after a reload is judged by walk; the test does not fix it.
    DataSet ds;
    ds.createDataSet({{"X", FieldType::Integer}});
    ds.addCalculatedField("LABEL", FieldType::String, 10);
    ds.close();
    // The generation must change at every reload, even when the list is unchanged: the first two
    // lists are equal, and the second reload must still move it.
    quint64 generation = ds.fieldsGeneration();
    for (const QStringList &names : lists) {
        SCOPED_TRACE(names.join(',').toStdString());
        FieldDefs defs;
        for (const QString &n : names)
            defs.append({n, n == "ID" || n == "id" ? FieldType::Integer : FieldType::String, 10});
        DataSet source;
        source.createDataSet(defs);
        ds.setData(source.data());
        // Fields resolved by name before the reload are gone with it.
        EXPECT_NE(ds.fieldsGeneration(), generation);
        generation = ds.fieldsGeneration();
        DataSet clone;
        clone.cloneCursor(ds);
        // The clone's fields are its own, so its generation differs from its source's.
        EXPECT_NE(clone.fieldsGeneration(), ds.fieldsGeneration());
        for (const QString &n : asked) {
            EXPECT_EQ(ds.findField(n), walk(ds, n)) << n.toStdString();
            EXPECT_EQ(clone.findField(n), walk(clone, n)) << n.toStdString();
            if (Field *f = clone.findField(n)) {
                // A field found through the clone must belong to the clone, not to ds.
                EXPECT_EQ(&f->dataSet(), &clone);
            }
        }
        // The same with the list built the generic way.
        DataSet generic;
        // LABEL is added before the load, as ds had it. Only presence is compared, since the two
        // datasets hold different Field objects.
        generic.addCalculatedField("LABEL", FieldType::String, 10);
        generic.loadPacket(readBinaryPacket(source.data()));
        for (const QString &n : asked)
            EXPECT_EQ(ds.findField(n) != nullptr, generic.findField(n) != nullptr) << n.toStdString();
    }
}

// A clone's lookup field keeps its definition (dataset, key fields, lookup key and result field)
// and gives the same value, while a plain field in the clone has no lookup.
TEST(Reload, ACloneKeepsTheLookupsOfItsSource)
{
    DataSet items, lines;
    makeItems(items);
    lines.createDataSet({{"ITEM", FieldType::Integer}, {"QTY", FieldType::Float}});
    // ITEMNAME finds ITEM among items' ID and shows NAME; the row's item 3 reads cherry in the
    // items makeItems fills.
    lines.addLookupField("ITEMNAME", FieldType::String, 20, "ITEM", &items, "ID", "NAME");
    lines.appendRecord({3, 1.0});
    DataSet clone;
    clone.cloneCursor(lines);
    clone.first();
    const Field &lookup = clone.fieldByName("ITEMNAME");
    EXPECT_EQ(lookup.lookupDataSet(), &items);
    EXPECT_EQ(lookup.keyFields(), "ITEM");
    EXPECT_EQ(lookup.lookupKeyFields(), "ID");
    EXPECT_EQ(lookup.lookupResultField(), "NAME");
    EXPECT_EQ(lookup.asString(), "cherry");
    const Field &plain = clone.fieldByName("QTY");
    EXPECT_EQ(plain.lookupDataSet(), nullptr);
    EXPECT_TRUE(plain.keyFields().isEmpty());
    // The lookup dataset going away is told to the clone's field too.
    std::optional<DataSet> gone;
    // Holding the lookup dataset in std::optional lets reset() destroy it while other and its
    // clone live on.
    gone.emplace();
    gone->createDataSet({{"ID", FieldType::Integer}});
    DataSet other;
    other.createDataSet({{"ITEM", FieldType::Integer}});
    other.addLookupField("N", FieldType::Integer, 0, "ITEM", &*gone, "ID", "ID");
    DataSet otherClone;
    otherClone.cloneCursor(other);
    gone.reset();
    // After that destruction the clone's field reports no lookup dataset rather than the old
    // address.
    EXPECT_EQ(otherClone.fieldByName("N").lookupDataSet(), nullptr);
}
