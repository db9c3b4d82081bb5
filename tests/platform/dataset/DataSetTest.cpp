// Dataset cursor, states, events, required fields, bookmarks, clone cursors and aggregates.
#include "DataSetFixture.h"
#include "dataset/FieldNameIndex.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>

using namespace vk;
using namespace vk::test;

// The fixture's five rows hold IDs 1 to 5 in natural order. first raises bof, and a prior from the
// first row keeps it raised rather than moving.
TEST(DataSet, NavigationAndFlags)
{
    DataSet ds;
    makeItems(ds);
    EXPECT_EQ(ds.recordCount(), 5);
    ds.first();
    EXPECT_TRUE(ds.bof());
    EXPECT_EQ(ds.recNo(), 1);
    ds.prior();
    EXPECT_TRUE(ds.bof());
    // moveBy(3) from row 1 answers the three rows it moved. It lands on the fourth row, whose ID
    // is 4, and "id" is matched to ID without regard to case.
    EXPECT_EQ(ds.moveBy(3), 3);
    EXPECT_EQ(ds.fieldByName("id").asInteger(), 4);
    ds.last();
    // last raises eof at once, though the cursor stands on the fifth row. A next from there moves
    // nothing, so recNo stays 5.
    EXPECT_TRUE(ds.eof());
    ds.next();
    EXPECT_TRUE(ds.eof());
    EXPECT_EQ(ds.recNo(), 5);
    // A direct move to record 2 clears bof. An unknown field name throws DataSetError rather than
    // answering a null field.
    ds.setRecNo(2);
    EXPECT_EQ(ds.fieldByName("NAME").asString(), "Banana");
    EXPECT_FALSE(ds.bof());
    EXPECT_THROW(ds.fieldByName("NOPE"), DataSetError);
    int rows = 0;
    // next onto the fifth row does not raise eof; only the next after it does. So this scan counts
    // all 5 rows, even though last above raised eof on arrival.
    for (ds.first(); !ds.eof(); ds.next())
        ++rows;
    EXPECT_EQ(rows, 5);
}

// With no rows, first raises both bof and eof and recNo is 0. A field reads null, and deleteRecord
// throws because no row stands under the cursor.
TEST(DataSet, EmptyDataSetFlags)
{
    DataSet ds;
    ds.createDataSet({{"A", FieldType::Integer}});
    ds.first();
    EXPECT_TRUE(ds.bof());
    EXPECT_TRUE(ds.eof());
    EXPECT_EQ(ds.recNo(), 0);
    EXPECT_TRUE(ds.fieldByName("A").value().isNull());
    EXPECT_THROW(ds.deleteRecord(), DataSetError);
}

TEST(DataSet, EditPostCancelAndStates)
{
    DataSet ds;
    makeItems(ds);
    ds.setRecNo(2);
    // In browse state a field refuses writes; edit must come first.
    EXPECT_THROW(ds.fieldByName("NAME").setValue("x"), DataSetError); // browse state
    ds.edit();
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    ds.fieldByName("NAME").setValue("Blueberry");
    EXPECT_EQ(ds.fieldByName("NAME").asString(), "Blueberry");
    // cancel drops the edit buffer, so the row reads its stored value again.
    ds.cancel();
    EXPECT_EQ(ds.fieldByName("NAME").asString(), "Banana");
    ds.edit();
    // A text set into a Float field is stored converted, so after post its Variant type is Double,
    // not a string.
    ds.fieldByName("QTY").setValue("7.25"); // converted to the field's type
    ds.post();
    EXPECT_EQ(ds.fieldByName("QTY").value().type(), VariantType::Double);
    EXPECT_DOUBLE_EQ(ds.fieldByName("QTY").asFloat(), 7.25);
    ds.edit();
    // A text that does not convert to the Integer type is refused at setValue itself, before any
    // post.
    EXPECT_THROW(ds.fieldByName("ID").setValue("abc"), DataSetError);
    ds.cancel();

    ds.setRecNo(2);
    // insert places the new row before the current one. With the cursor on ID 2, the new ID 9
    // takes position 2 and the old rows shift down, as the column check shows.
    ds.insert();
    ds.fieldByName("ID").setValue(9);
    ds.post();
    EXPECT_EQ(ds.recNo(), 2);
    // column puts the cursor back by bookmark, so the delete removes ID 9. The cursor then stands
    // on the row after it, ID 2, and the count goes from 6 back to 5.
    EXPECT_EQ(column(ds, "ID"), QStringList({"1", "9", "2", "3", "4", "5"}));
    ds.deleteRecord();
    EXPECT_EQ(ds.fieldByName("ID").asInteger(), 2);
    EXPECT_EQ(ds.recordCount(), 5);
}

TEST(DataSet, NavigationPostsPendingEdit)
{
    DataSet ds;
    makeItems(ds);
    ds.first();
    ds.edit();
    ds.fieldByName("NAME").setValue("avocado");
    // Moving off a row in edit posts the pending change instead of dropping it, and the state
    // returns to Browse.
    ds.next(); // posts
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    ds.first();
    EXPECT_EQ(ds.fieldByName("NAME").asString(), "avocado");
}

TEST(DataSet, RequiredFieldErrorsAndPostErrorAbort)
{
    DataSet ds;
    makeItems(ds);
    // ID was made required in makeItems, so a post with ID null throws with the field named. The
    // dataset stays in Insert so the row can be corrected.
    ds.append();
    ds.fieldByName("NAME").setValue("no id");
    try {
        ds.post();
        FAIL();
    } catch (const DataSetError &e) {
        EXPECT_EQ(e.message(), "Field 'ID' must have a value");
    }
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    int calls = 0;
    // onPostError is called on a failed post. Setting the action to Abort turns the failure into
    // AbortError, with the handler called exactly once.
    ds.onPostError = [&](DataSet &, const DataSetError &, DataAction &action) {
        ++calls;
        action = DataAction::Abort;
    };
    EXPECT_THROW(ds.post(), AbortError);
    EXPECT_EQ(calls, 1);
    // With Retry the handler may mend the row, here by setting ID, and post tries again and
    // succeeds.
    ds.onPostError = [&](DataSet &d, const DataSetError &, DataAction &action) {
        d.fieldByName("ID").setValue(77); // fix and try again
        action = DataAction::Retry;
    };
    ds.post();
    EXPECT_EQ(ds.fieldByName("ID").asInteger(), 77);
    // Clearing the field's required flag lets an empty appended row post. The five fixture rows,
    // ID 77 and this row make 7.
    ds.fieldByName("ID").setRequired(false);
    ds.append();
    ds.post(); // no longer required
    EXPECT_EQ(ds.recordCount(), 7);
}

TEST(DataSet, EventsFireInOrder)
{
    DataSet ds;
    makeItems(ds);
    QStringList log;
    // onNewRecord runs at append and may set defaults, so QTY reads 1 without the test setting it.
    ds.onNewRecord = [&](DataSet &d) {
        log << "new";
        d.fieldByName("QTY").setValue(1);
    };
    ds.beforePost = [&](DataSet &) { log << "beforePost"; };
    ds.afterPost = [&](DataSet &) { log << "afterPost"; };
    ds.afterScroll = [&](DataSet &) { log << "scroll"; };
    // Throwing AbortError in beforeDelete stops the delete: the exception reaches the caller and
    // the count stays 6.
    ds.beforeDelete = [&](DataSet &d) {
        log << "beforeDelete";
        if (d.fieldByName("ID").asInteger() == 1)
            throw AbortError();
    };
    ds.append();
    ds.fieldByName("ID").setValue(10);
    ds.post();
    EXPECT_EQ(ds.fieldByName("QTY").asFloat(), 1.0);
    // For an append and post the order is: new at append, beforePost, then the scroll onto the
    // posted row, then afterPost.
    EXPECT_EQ(log, QStringList({"new", "beforePost", "scroll", "afterPost"}));
    log.clear();
    // first fires afterScroll when moving off the appended row; beforeDelete then runs before its
    // throw.
    ds.first();
    EXPECT_THROW(ds.deleteRecord(), AbortError);
    EXPECT_EQ(ds.recordCount(), 6);
    EXPECT_EQ(log, QStringList({"scroll", "beforeDelete"}));
}

// beforeScroll sees the row the cursor leaves; a move to where it stands, or an edit's own
// moves, fire nothing.
TEST(DataSet, BeforeScrollSeesTheRowBeingLeft)
{
    DataSet ds;
    makeItems(ds);
    ds.first();
    QStringList left;
    // The handler reads the current row, which is still the row being left when it runs. Two nexts
    // log 1 and 2, first logs 3, and the second first, already on row 1, adds nothing.
    ds.beforeScroll = [&](DataSet &d) { left << d.fieldByName("ID").asString(); };
    ds.next();
    ds.next();
    ds.first();
    ds.first();
    EXPECT_EQ(left, QStringList({"1", "2", "3"}));
    left.clear();
    // The moves that edit and post make on their own fire no beforeScroll.
    ds.edit();
    ds.fieldByName("QTY").setValue(5);
    ds.post();
    EXPECT_TRUE(left.isEmpty());
}

TEST(DataSet, FieldChangeEventDetachesAndReattaches)
{
    DataSet ds;
    makeItems(ds);
    Field &name = ds.fieldByName("NAME");
    int fired = 0;
    // The change handler runs on each setValue of NAME and may write other fields in the same
    // edit, here CODE set to the name's first letter.
    name.setOnChange([&](Field &f) {
        ++fired;
        f.dataSet().fieldByName("CODE").setValue(f.asString().left(1));
    });
    ds.first();
    ds.edit();
    name.setValue("kiwi");
    EXPECT_EQ(ds.fieldByName("CODE").asString(), "k");
    // onChange hands back the handler so it can be cleared and restored. While cleared, "lime"
    // changes NAME without firing, leaving fired at 2 for kiwi and mango.
    Field::ChangeHandler saved = name.onChange();
    name.setOnChange({});
    name.setValue("lime");
    name.setOnChange(saved);
    name.setValue("mango");
    ds.post();
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(ds.fieldByName("CODE").asString(), "m");
}

TEST(DataSet, BookmarksSurviveReordering)
{
    DataSet ds;
    makeItems(ds);
    ds.setRecNo(3);
    // A bookmark names a row, not a position: after reordering by NAME it still finds ID 3. Once
    // that row is deleted the bookmark is invalid and gotoBookmark throws.
    Bookmark b = ds.bookmark();
    ds.setIndexFieldNames("NAME");
    ds.first();
    ds.gotoBookmark(b);
    EXPECT_EQ(ds.fieldByName("ID").asInteger(), 3);
    ds.deleteRecord();
    EXPECT_FALSE(ds.bookmarkValid(b));
    EXPECT_THROW(ds.gotoBookmark(b), DataSetError);
}

TEST(DataSet, CloneCursorSharesRows)
{
    DataSet ds, clone;
    makeItems(ds);
    // The clone gets its own order and position over the same rows as ds.
    clone.cloneCursor(ds);
    EXPECT_EQ(clone.recordCount(), 5);
    clone.setIndexFieldNames("QTY");
    clone.first();
    // Ordering by QTY puts the null QTY of ID 4 first. last then stands on the largest QTY, 12.5,
    // which is ID 3.
    EXPECT_EQ(clone.fieldByName("ID").asInteger(), 4); // nulls first
    clone.last();
    clone.edit();
    clone.fieldByName("NAME").setValue("changed");
    clone.post();
    // The clone's post is seen through ds and counted in its changeCount, and a delete through ds
    // shrinks the clone's count.
    ASSERT_TRUE(ds.locate("ID", 3));
    EXPECT_EQ(ds.fieldByName("NAME").asString(), "changed");
    EXPECT_EQ(ds.changeCount(), 1);
    ds.deleteRecord();
    EXPECT_EQ(clone.recordCount(), 4);
}

// A cursor in edit keeps its view when another cursor posts, but its version moves: what is kept by
// the version (lookup results, rows read for a window) is read again even after the edit is cancelled.
TEST(DataSet, APostThroughAnotherCursorMovesTheVersionOfOneInEdit)
{
    DataSet ds, clone;
    makeItems(ds);
    clone.cloneCursor(ds);
    for (const bool insert : {false, true}) {
        // The first pass puts ds in edit, the second in append, while the clone changes the row
        // with ID 3 each time.
        insert ? ds.append() : ds.edit();
        const quint64 before = ds.changeVersion();
        ASSERT_TRUE(clone.locate("ID", 3));
        clone.edit();
        clone.fieldByName("NAME").setValue(insert ? "second" : "first");
        clone.post();
        // The clone's post moves the version ds reports even while ds is in edit, and cancel never
        // takes it back below that value.
        EXPECT_NE(ds.changeVersion(), before) << insert;
        const quint64 posted = ds.changeVersion();
        ds.cancel();
        EXPECT_GE(ds.changeVersion(), posted) << insert;
        // After cancel, ds reads the name the clone posted, not a value kept from before its own
        // edit.
        ASSERT_TRUE(ds.locate("ID", 3));
        EXPECT_EQ(ds.fieldByName("NAME").asString(), insert ? "second" : "first");
    }
}

// Two cursors editing one row: each post stores the fields it set, not the whole row it read.
TEST(DataSet, EditStoresOnlyTheFieldsItSets)
{
    DataSet ds, clone;
    makeItems(ds);
    clone.cloneCursor(ds);
    ASSERT_TRUE(ds.locate("ID", 2));
    ASSERT_TRUE(clone.locate("ID", 2));
    ds.edit();
    // The edit buffer holds only the fields that were set: NAME reads the new value while CODE and
    // QTY still read the stored row.
    ds.fieldByName("NAME").setValue("mine");
    EXPECT_EQ(ds.fieldByName("NAME").asString(), "mine");
    EXPECT_EQ(ds.fieldByName("CODE").asString(), "B2"); // a field not set reads its row
    EXPECT_EQ(ds.fieldByName("QTY").asFloat(), 0.0);
    clone.edit();
    clone.fieldByName("QTY").setValue(42.0);
    clone.fieldByName("CODE").setValue("Z9");
    // The clone posts QTY and CODE first, then ds posts only NAME. The row keeps all three changes
    // and an untouched DAY, seen alike through both cursors.
    clone.post();
    ds.post();
    for (DataSet *d : {&ds, &clone}) {
        ASSERT_TRUE(d->locate("ID", 2));
        EXPECT_EQ(d->fieldByName("NAME").asString(), "mine");
        EXPECT_EQ(d->fieldByName("QTY").asFloat(), 42.0);
        EXPECT_EQ(d->fieldByName("CODE").asString(), "Z9");
        EXPECT_EQ(d->fieldByName("DAY").asDateTime().date(), QDate(2024, 2, 1));
    }
    // Both posts touched one row, so changeCount is 1.
    EXPECT_EQ(ds.changeCount(), 1);
    // An edit that sets nothing leaves the row's values; a new row stores every field.
    ds.edit();
    ds.post();
    EXPECT_EQ(ds.fieldByName("NAME").asString(), "mine");
    // An appended row stores every field, so the unset NAME is null rather than copied from
    // another row.
    ds.append();
    ds.fieldByName("ID").setValue(6);
    ds.post();
    EXPECT_TRUE(ds.fieldByName("NAME").isNull());
    EXPECT_EQ(ds.fieldByName("ID").asInteger(), 6);
}

TEST(DataSet, CopyDataAndAggregates)
{
    DataSet ds, copy;
    makeItems(ds);
    // copyDataFrom copies the rows, so both datasets show the same NAME column in the same order.
    copy.copyDataFrom(ds);
    EXPECT_EQ(column(copy, "NAME"), column(ds, "NAME"));
    // sum and count skip the null QTY of ID 4: 5+0+12.5-2 gives 15.5 over 4 values. max of NAME
    // gives "date", above the capitalised "Banana" and "O'Neil".
    EXPECT_DOUBLE_EQ(ds.sum("QTY").toDouble(), 15.5);
    EXPECT_EQ(ds.sum("ID").toInt64(), 15);
    EXPECT_EQ(ds.count("QTY"), 4);
    EXPECT_EQ(ds.min("QTY").toDouble(), -2.0);
    EXPECT_EQ(ds.max("NAME").toString(), "date");
    // With the filter on, only rows with ON true count: 5 + 12.5 = 17.5.
    ds.setFilter("ON = True");
    ds.setFiltered(true);
    EXPECT_DOUBLE_EQ(ds.sum("QTY").toDouble(), 17.5);
    DataSet money;
    money.createDataSet({{"M", FieldType::Currency}});
    money.appendRecord({Currency::fromString("0.1")});
    money.appendRecord({Currency::fromString("0.2")});
    // Currency sums exactly, so 0.1 plus 0.2 equals 0.3, which binary doubles would not give.
    EXPECT_EQ(money.sum("M"), Variant(Currency::fromString("0.3")));
}

TEST(DataSet, CalculatedAndLookupFields)
{
    DataSet units, items;
    units.createDataSet({{"UID", FieldType::Integer}, {"UNAME", FieldType::String, 10}});
    units.appendRecord({1, "kg"});
    units.appendRecord({2, "box"});
    makeItems(items);
    // Added while the dataset is open, as the window builder does.
    items.onCalcFields = [](DataSet &d) { d.fieldByName("DOUBLE").setValue(d.fieldByName("QTY").asFloat() * 2); };
    // The handler is set before the field exists. onCalcFields then fills DOUBLE for the current
    // row from QTY, 5 becoming 10.
    items.addCalculatedField("DOUBLE", FieldType::Float);
    // The lookup matches this dataset's ID against UID in units and reads UNAME. ID 1 gives kg, ID
    // 2 box, and ID 3 has no match and reads null.
    Field &unit = items.addLookupField("UNIT", FieldType::String, 10, "ID", &units, "UID", "UNAME");
    items.first();
    EXPECT_EQ(unit.asString(), "kg");
    EXPECT_DOUBLE_EQ(items.fieldByName("DOUBLE").asFloat(), 10.0);
    items.next();
    EXPECT_EQ(unit.asString(), "box");
    items.next();
    EXPECT_TRUE(unit.isNull());
    items.edit();
    items.fieldByName("ID").setValue(1);
    // During edit the lookup follows the buffer's ID, so it changes before any post.
    EXPECT_EQ(unit.asString(), "kg"); // follows the edit buffer
    items.fieldByName("QTY").setValue(4);
    items.post();
    EXPECT_DOUBLE_EQ(items.fieldByName("DOUBLE").asFloat(), 8.0);
    items.edit();
    // A lookup field refuses writes even in edit.
    EXPECT_THROW(unit.setValue("x"), DataSetError);
    items.cancel();
    // The lookup follows changes of the lookup dataset.
    units.first();
    // The lookup reads units afresh, so a post there shows on the next read through items.
    units.edit();
    units.fieldByName("UNAME").setValue("t");
    units.post();
    items.first();
    EXPECT_EQ(unit.asString(), "t");
}

TEST(DataSet, FreeingALookupDataSetOrAViewedDataSetLeavesNoDanglingPointer)
{
    DataSet items;
    makeItems(items);
    Field *unit = nullptr;
    {
        // units lives only in this block. After it is destroyed, the lookup field holds a null
        // lookupDataSet and reads null.
        DataSet units;
        units.createDataSet({{"UID", FieldType::Integer}, {"UNAME", FieldType::String, 10}});
        units.appendRecord({1, "kg"});
        unit = &items.addLookupField("UNIT", FieldType::String, 10, "ID", &units, "UID", "UNAME");
        items.first();
        EXPECT_EQ(unit->asString(), "kg");
    }
    EXPECT_EQ(unit->lookupDataSet(), nullptr);
    EXPECT_TRUE(unit->isNull());
}

// Totals read numbers without Variants where they can: each number so read must be the one the
// Variant gives, and the values it cannot read exactly are left to the Variant.
TEST(DataSet, QuickNumbersAreTheVariantsNumbers)
{
    DataSet ds;
    FieldDefs defs = {{"I", FieldType::Integer}, {"L", FieldType::LargeInt}, {"F", FieldType::Float},
                      {"B", FieldType::Bcd, 8},  {"C", FieldType::Currency}, {"S", FieldType::String, 20}};
    // Precision 32 lets the Bcd field hold the values of more than 15 digits listed below.
    defs[3].precision = 32;
    ds.createDataSet(defs);
    const char *decimals[] = {"0",
                              "-1",
                              "0.1",
                              "2.675",
                              "-123456789.012345",
                              "999999999999999",
                              "1.23456789012345",
                              "1234567890123456",
                              "0.0000000000000001",
                              "3.5"};
    int row = 0;
    for (const char *d : decimals) {
        // Each row fills every field type, and a last row of nulls follows.
        ds.appendRecord({row, qint64(row) * 1000000007LL, row / 3.0, Bcd::fromString(QString::fromLatin1(d)),
                         Currency::fromScaled(row * 12345), QStringLiteral("12")});
        ++row;
    }
    ds.appendRecord(
        {Variant::null(), Variant::null(), Variant::null(), Variant::null(), Variant::null(), Variant::null()});
    for (const Bookmark b : ds.allRows()) {
        for (int f = 0; f < ds.fieldCount(); ++f) {
            const Variant v = ds.valueAt(b, f);
            // A value the read leaves alone when it has no number for the cell.
            constexpr double untouched = -7.25;
            double quick = untouched;
            const bool has = ds.quickNumberAt(b, f, quick);
            // Fields 4 and 5 are Currency and String. They, and every null cell, answer false and
            // leave quick at its marker value.
            if (v.isNull() || f >= 4) {
                EXPECT_FALSE(has) << f; // Null, Currency and texts take the Variant's way
                EXPECT_EQ(quick, untouched) << f;
                continue;
            }
            const QString text = v.toString();
            // A Bcd value is read quickly only when its text has at most 15 digits;
            // "1234567890123456" has 16 and must be left to the Variant. The other numeric fields
            // always read.
            const bool readable = f != 3 || text.count(QRegularExpression(QStringLiteral("[0-9]"))) <= 15;
            ASSERT_EQ(has, readable) << f << " " << qPrintable(text);
            EXPECT_EQ(quick, has ? v.toDouble() : untouched) << f << " " << qPrintable(text);
        }
    }
    // Reads out of range answer false rather than reading the store.
    double quick = 0;
    // A default bookmark, a row past the last, and a field index equal to fieldCount each answer
    // false.
    EXPECT_FALSE(ds.quickNumberAt(Bookmark{}, 0, quick));
    EXPECT_FALSE(ds.quickNumberAt(Bookmark{ds.allRows().back().row + 1}, 0, quick));
    EXPECT_FALSE(ds.quickNumberAt(ds.allRows().front(), ds.fieldCount(), quick));
}

// Lookups by name follow the field list through every change made after an earlier lookup, with
// the case rule of QString::compare.
// The quick name comparison and hash agree with Qt's case-insensitive comparison, across ASCII
// letters and their neighbours and letters past ASCII that fold onto ASCII ones.
TEST(DataSet, FieldNamesCompareAndHashAsQtsCaseInsensitiveComparison)
{
    // The names mix ASCII letters with the punctuation around them, which differ from letters by
    // one case bit, and letters past ASCII and past the Basic Multilingual Plane.
    const char16_t *names[] = {u"FQty", u"fqty", u"FQTY", u"FQtz", u"FQt", u"F@ty", u"F`ty", u"F[ty", u"F{ty", u"fqty_",
                               u"FQTY_", u"\u212Aey", u"key", u"KEY", u"Größe", u"GRÖßE", u"GRÖSSE", u"\U0001D400x",
                               u"\U0001D400X",
                               // Deseret: a letter past the Basic Multilingual Plane with a case pair
                               u"\U00010400", u"\U00010428", u""};
    for (const char16_t *a : names)
        for (const char16_t *b : names) {
            const QString x = QString::fromUtf16(a), y = QString::fromUtf16(b);
            // Qt's own comparison is the reference for every ordered pair. When it calls two names
            // equal, the two hashes taken with the same second argument must match too.
            const bool same = x.compare(y, Qt::CaseInsensitive) == 0;
            EXPECT_EQ(sameFieldName(x, y), same) << qPrintable(x) << " / " << qPrintable(y);
            if (same) {
                EXPECT_EQ(foldedNameHash(x, 7), foldedNameHash(y, 7)) << qPrintable(x) << " / " << qPrintable(y);
            }
        }
}

// A field list holding a name twice, by any case, is refused, naming the later one.
TEST(DataSet, ANameTwiceInTheFieldListIsRefused)
{
    const struct {
        std::vector<const char16_t *> names;
        const char16_t *twice; // nullptr: the list is taken
    } cases[] = {
        {{u"FQty", u"FPrice", u"fqty"}, u"fqty"}, {{u"FQty", u"FQty_", u"FQt"}, nullptr},
        {{u"Key", u"\u212Aey"}, u"\u212Aey"},     {{u"Größe", u"GRÖßE"}, u"GRÖßE"},
        {{u"Größe", u"GRÖSSE"}, nullptr},         {{u"F@ty", u"F`ty"}, nullptr},
        {{u"A", u"B", u"C", u"b"}, u"b"},
    };
    // Each list is built from Integer fields. With twice null the list must be taken; otherwise
    // createDataSet throws naming the later name as written.
    for (const auto &c : cases) {
        FieldDefs defs;
        for (const char16_t *n : c.names)
            defs.append(FieldDef(QString::fromUtf16(n), FieldType::Integer));
        DataSet ds;
        if (!c.twice) {
            EXPECT_NO_THROW(ds.createDataSet(defs)) << qPrintable(defs.last().name);
            continue;
        }
        try {
            ds.createDataSet(defs);
            ADD_FAILURE() << "taken: " << qPrintable(QString::fromUtf16(c.twice));
        } catch (const DataSetError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Duplicate field name '%1'").arg(QString::fromUtf16(c.twice)));
        }
    }
}

TEST(DataSet, FieldLookupFollowsTheFieldList)
{
    DataSet ds;
    ds.createDataSet({{"Qty", FieldType::Float}, {QString::fromUtf8("Größe"), FieldType::Integer}});
    ASSERT_EQ(ds.findField("QTY"), &ds.field(0));
    // Case is folded one letter at a time, so ß matches only ß: GRÖßE finds the field while GRÖSSE
    // and gröSSe do not.
    EXPECT_EQ(ds.findField(QString::fromUtf8("GRÖSSE")), nullptr); // no full folding: ß stays one letter
    EXPECT_EQ(ds.findField(QString::fromUtf8("gröSSe")), nullptr);
    EXPECT_EQ(ds.findField(QString::fromUtf8("GRÖßE")), &ds.field(1));
    EXPECT_EQ(ds.findField("Total"), nullptr);

    // A calculated field added to an open dataset is found by name at once.
    Field &total = ds.addCalculatedField("Total", FieldType::Float);
    EXPECT_EQ(ds.findField("total"), &total);

    // Reopened on other fields: the old data field is gone, the calculated one moves after the new ones.
    ds.createDataSet({{"Price", FieldType::Float}, {"Amount", FieldType::Float}});
    // Reopening drops Qty and keeps the calculated Total, now after the two new fields.
    EXPECT_EQ(ds.findField("AMOUNT"), &ds.field(1)); // as many fields as before
    EXPECT_EQ(ds.findField("qty"), nullptr);
    EXPECT_EQ(ds.findField("TOTAL"), &ds.field(2));

    // close drops the data fields but keeps the calculated one, which becomes field 0.
    ds.close();
    EXPECT_EQ(ds.findField("price"), nullptr);
    EXPECT_EQ(ds.findField("total"), &ds.field(0));

    DataSet units;
    units.createDataSet({{"UID", FieldType::Integer}});
    // A lookup added while closed is found by name as well.
    Field &unit = ds.addLookupField("Unit", FieldType::Integer, 0, "Price", &units, "UID", "UID");
    EXPECT_EQ(ds.findField("UNIT"), &unit);

    ds.createDataSet({{"Price", FieldType::Float}});
    DataSet clone;
    clone.createDataSet({{"Other", FieldType::Integer}});
    ASSERT_NE(clone.findField("other"), nullptr);
    // cloneCursor replaces the clone's own fields with those of ds. Other is gone, and the lookup
    // Unit, added to ds, is the clone's last field.
    clone.cloneCursor(ds);
    EXPECT_EQ(clone.findField("other"), nullptr);
    EXPECT_EQ(clone.findField("PRICE"), &clone.field(0));
    EXPECT_EQ(clone.findField("unit"), &clone.field(clone.fieldCount() - 1));
}

// positionOf starts from the cursor: from every cursor place it finds what a plain scan of the view
// finds, for visible, filtered-out and deleted rows, through inserts, deletes, filters and orders.
TEST(DataSet, PositionOfMatchesAPlainScanOfTheView)
{
    DataSet ds;
    makeItems(ds);
    std::vector<Bookmark> all;
    for (ds.first(); !ds.eof(); ds.next())
        all.push_back(ds.bookmark());
    // The reference scans positions 0 to recordCount-1 through rowAt and answers -1 for a row not
    // in the view.
    const auto plainPosition = [&ds](Bookmark b) {
        for (int p = 0; p < ds.recordCount(); ++p)
            if (ds.rowAt(p) == b)
                return p;
        return -1;
    };
    const auto check = [&](const char *step) {
        // Checks run from each cursor place, and once with no move when the view is empty. Every
        // bookmark collected so far, deleted and filtered-out ones included, must get the plain
        // answer, and an empty bookmark gets -1.
        for (int cursor = 1; cursor <= std::max(1, ds.recordCount()); ++cursor) {
            if (ds.recordCount() > 0)
                ds.setRecNo(cursor);
            for (const Bookmark b : all)
                EXPECT_EQ(ds.positionOf(b), plainPosition(b)) << step << " cursor " << cursor << " row " << b.row;
            EXPECT_EQ(ds.positionOf(Bookmark{}), -1) << step;
        }
    };
    const std::vector<std::pair<const char *, std::function<void()>>> steps = {
        {"loaded", [] {}},
        {"inserted in the middle",
         [&] {
             ds.setRecNo(3);
             // The cursor then stands on the new row, so its bookmark joins the list of rows to
             // check.
             ds.insertRecord({6, "fig", 1.0, "F", true, QDate(2024, 4, 1)});
             all.push_back(ds.bookmark());
         }},
        {"appended",
         [&] {
             ds.appendRecord({7, "grape", 2.0, "G", false, QDate(2024, 5, 1)});
             all.push_back(ds.bookmark());
         }},
        {"ordered by name", [&] { ds.setIndexFieldNames("NAME"); }},
        {"first row deleted",
         [&] {
             ds.first();
             ds.deleteRecord();
         }},
        {"last row deleted",
         [&] {
             ds.last();
             ds.deleteRecord();
         }},
        {"filtered",
         [&] {
             ds.setFilter("QTY > 0");
             ds.setFiltered(true);
         }},
        {"filter off, natural order",
         [&] {
             ds.setFiltered(false);
             ds.setIndexFieldNames("");
         }},
        {"emptied", [&] { ds.emptyDataSet(); }},
    };
    // Steps run in order, each on the result of the last. Later checks therefore see earlier
    // deletes, and after emptying every bookmark must give -1.
    for (const auto &[name, step] : steps) {
        step();
        check(name);
    }
}
