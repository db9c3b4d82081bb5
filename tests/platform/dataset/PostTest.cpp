// Posting rows: which required fields refuse a post, and what a run of new lines leaves stored
// (values, nulls, the master's key), whether its views follow or wait as in a fill.
#include "DataSetFixture.h"

#include <functional>

using namespace vk;

namespace {

// K, N, Q and A required; I an AutoInc, required too; X free. One stored row, Q null in it.
void MakeRows(DataSet &ds)
{
    ds.createDataSet({{"K", FieldType::Guid, 38},
                      {"N", FieldType::String, 20},
                      {"Q", FieldType::Float},
                      {"A", FieldType::Bcd, 2},
                      {"I", FieldType::AutoInc},
                      {"X", FieldType::String, 10}});
    // The required flags are set only after this row is stored, so the stored row can keep Q null.
    // The edit cases below depend on that null Q.
    ds.appendRecord({"{K1}", "one", Variant::null(), 1.5, Variant(), "x"});
    for (const char *name : {"K", "N", "Q", "A", "I"})
        ds.fieldByName(QString::fromLatin1(name)).setRequired(true);
}

void Fill(DataSet &ds)
{
    ds.fieldByName("K").setValue("{K2}");
    ds.fieldByName("N").setValue("two");
    ds.fieldByName("Q").setValue(2.0);
    ds.fieldByName("A").setValue(2.25);
}

} // namespace

TEST(DataSetPost, RequiredFieldsRefuseExactlyWhenTheirValuesReadEmpty)
{
    // Each case has a label for failure output and a step. The step runs on a fresh data set that
    // sits on the stored row.
    struct Case {
        const char *what;
        std::function<void(DataSet &)> step;
    } cases[] = {
        {"a new row, nothing written", [](DataSet &ds) { ds.append(); }},
        {"a new row, all written",
         [](DataSet &ds) {
             ds.append();
             Fill(ds);
         }},
        {"a new row, an empty text",
         [](DataSet &ds) {
             ds.append();
             Fill(ds);
             ds.fieldByName("N").setValue(QString());
         }},
        {"a new row, a number written as null",
         [](DataSet &ds) {
             ds.append();
             Fill(ds);
             ds.fieldByName("Q").setValue(Variant::null());
         }},
        {"a new row, a decimal left out",
         [](DataSet &ds) {
             // Q is given 0.0, which is a value, not an empty one, so only the missing A should
             // refuse this post.
             ds.append();
             ds.fieldByName("K").setValue("{K2}");
             ds.fieldByName("N").setValue("two");
             ds.fieldByName("Q").setValue(0.0);
         }},
        {"an edit of the row whose number is null", [](DataSet &ds) { ds.edit(); }},
        {"an edit that gives the number",
         [](DataSet &ds) {
             ds.edit();
             ds.fieldByName("Q").setValue(3);
         }},
        {"an edit that gives the number, then takes the key",
         [](DataSet &ds) {
             ds.edit();
             ds.fieldByName("Q").setValue(3);
             ds.fieldByName("K").setValue(Variant::null());
         }},
        {"an edit that writes the null number again",
         [](DataSet &ds) {
             ds.edit();
             ds.fieldByName("Q").setValue(Variant::null());
         }},
        {"an edit of a full row",
         [](DataSet &ds) {
             // The row is appended, filled and posted before the edit. X is not required, so
             // clearing it leaves nothing required empty.
             ds.append();
             Fill(ds);
             ds.post();
             ds.edit();
             ds.fieldByName("X").setValue(Variant::null());
         }},
    };
    // A new data set for each case keeps a refused post from carrying its insert or edit state
    // into the next case.
    for (const Case &c : cases) {
        DataSet ds;
        MakeRows(ds);
        ds.first();
        c.step(ds);
        // The plain reading: a required data field (not an AutoInc) whose value reads empty.
        bool empty = false;
        for (int i = 0; i < ds.fieldCount(); ++i) {
            const Field &f = ds.field(i);
            if (f.required() && f.dataType() != FieldType::AutoInc && f.value().isNullOrUnassigned())
                empty = true;
        }
        // The count is taken before the post so that a passing post can be checked not to lose a
        // row.
        const int rows = ds.recordCount();
        bool refused = false;
        try {
            ds.post();
        } catch (const DataSetError &e) {
            refused = true;
            EXPECT_TRUE(e.message().endsWith(QLatin1String("must have a value"))) << c.what;
        }
        EXPECT_EQ(refused, empty) << c.what;
        // A refused post keeps the row being written; a new row passed adds one.
        EXPECT_EQ(ds.state() != DataSetState::Browse, refused) << c.what;
        if (!refused) {
            // An edit keeps the count and a new row adds one, so only "not fewer" holds for every
            // case.
            EXPECT_GE(ds.recordCount(), rows) << c.what;
        }
    }
}

TEST(DataSetPost, NewLinesKeepTheirValuesNullsAndTheMastersKey)
{
    // A header being entered and its lines, as a pick fills them.
    struct Line {
        Variant item, qty, amount, note, day;
        bool again = false; // each value written a second time, as a handler writes it back
    };
    // Variant() means the field is not written, Variant::null() writes a null, and QString()
    // writes an empty text. The fourth line has no item, and FItem is required, so its post is
    // refused.
    const Line lines[] = {
        {"I1", 2.0, 5.0, "n", QDate(2024, 1, 2)},
        {"I2", Variant(), 7.125, Variant(), Variant(), true},
        {"I3", 1, Variant::null(), QString(), QDate(2024, 3, 4)},
        {Variant(), 4.0, 1.0, "refused: no item", Variant()},
        {"中文", -0.5, QStringLiteral("3.10"), QStringLiteral("ÄÖ é"), Variant(), true},
    };
    // The same lines go in twice, once with controls enabled and once disabled, and the stored
    // results must match.
    for (const bool waiting : {false, true}) {
        DataSet head, detail;
        head.createDataSet({{"VKI", FieldType::Guid, 38}});
        // The fourth argument, true, is given only for FItem. MASVKI is never written by the test,
        // yet every kept line is expected to hold "{H}".
        detail.createDataSet({{"MASVKI", FieldType::Guid, 38},
                              {"FItem", FieldType::String, 20, true},
                              {"FQty", FieldType::Float},
                              {"FAmount", FieldType::Bcd, 2},
                              {"FNote", FieldType::String, 20},
                              {"FDay", FieldType::Date}});
        // These three calls tie the detail to the head by VKI into MASVKI. They are the only thing
        // that can fill MASVKI in the check below.
        detail.setIndexFieldNames("MASVKI");
        detail.setMasterFields("VKI");
        detail.setMasterSource(&head);
        // The head is left unposted, so the lines are added while their header is still being
        // entered.
        head.append();
        head.fieldByName("VKI").setValue("{H}");
        if (waiting)
            detail.disableControls();
        std::vector<const Line *> kept;
        for (const Line &l : lines) {
            detail.append();
            const char *names[] = {"FItem", "FQty", "FAmount", "FNote", "FDay"};
            const Variant *values[] = {&l.item, &l.qty, &l.amount, &l.note, &l.day};
            // A field whose value is unassigned is skipped and stays null. Nulls and empty texts
            // are written as given.
            for (int i = 0; i < 5; ++i)
                if (!values[i]->isUnassigned())
                    detail.fieldByName(QString::fromLatin1(names[i])).setValue(*values[i]);
            // Writing each value again through setValueIfChanged must leave the stored value as
            // the first write left it.
            if (l.again)
                for (int i = 0; i < 5; ++i)
                    if (!values[i]->isUnassigned())
                        detail.fieldByName(QString::fromLatin1(names[i])).setValueIfChanged(*values[i]);
            try {
                detail.post();
                kept.push_back(&l);
            } catch (const DataSetError &) {
                // Only the line without an item may be refused.
                EXPECT_TRUE(l.item.isUnassigned());
                // The refused new row is cancelled so the next append starts from browse.
                detail.cancel();
            }
        }
        if (waiting)
            detail.enableControls();
        // The count must match before kept is indexed by row below.
        ASSERT_EQ(detail.recordCount(), int(kept.size())) << waiting;
        int row = 0;
        // Rows are read back in the order they were posted, which is the order of kept.
        for (detail.first(); !detail.eof(); detail.next(), ++row) {
            const Line &l = *kept[size_t(row)];
            EXPECT_EQ(detail.fieldByName("MASVKI").asString(), "{H}") << row;
            const Variant *values[] = {&l.item, &l.qty, &l.amount, &l.note, &l.day};
            // Starting at 1 skips MASVKI, so values[i - 1] lines up with FItem through FDay.
            for (int i = 1; i < detail.fieldCount(); ++i) {
                const Field &f = detail.field(i);
                const Variant &given = *values[i - 1];
                if (given.isNullOrUnassigned()) {
                    EXPECT_TRUE(f.isNull()) << row << " " << f.fieldName().toStdString();
                    continue;
                }
                // The expected value is the given one coerced to the field's type and size; for
                // example, the text "3.10" is coerced to the Bcd field and the integer 1 to the
                // Float field. Both type and text must match.
                const Variant expected = coerceToFieldType(f.dataType(), given, f.size());
                EXPECT_EQ(f.value().type(), expected.type()) << row << " " << f.fieldName().toStdString();
                EXPECT_EQ(f.value().toString(), expected.toString()) << row << " " << f.fieldName().toStdString();
            }
        }
    }
}

// An edit after a post reads its own row, not what the last edit or new row left behind.
TEST(DataSetPost, AnEditAfterAPostReadsItsOwnRow)
{
    DataSet ds;
    MakeRows(ds);
    // Q is no longer required, so the stored row, whose Q is null, can be edited and posted.
    ds.fieldByName("Q").setRequired(false); // null in the stored row
    ds.append();
    Fill(ds);
    ds.fieldByName("X").setValue("new");
    ds.post();
    const auto row = [&ds] {
        QStringList out;
        for (int i = 0; i < ds.fieldCount(); ++i)
            out << (ds.field(i).isNull() ? QStringLiteral("<null>") : ds.field(i).asString());
        return out;
    };
    // Returning to record 1 after record 2 checks that an edit reads the row it stands on, not the
    // one edited last.
    for (const int recNo : {1, 2, 1}) {
        ds.setRecNo(recNo);
        const QStringList stored = row();
        ds.edit();
        EXPECT_EQ(row(), stored) << recNo;
        ds.fieldByName("X").setValue(QStringLiteral("e%1").arg(recNo));
        ds.post();
        QStringList edited = stored;
        // Index 5 is X, the sixth field and the only one the edit changed.
        edited[5] = QStringLiteral("e%1").arg(recNo);
        EXPECT_EQ(row(), edited) << recNo;
    }
    ds.first();
    // A new row after these edits must start with every field null, with nothing carried over from
    // the last edit.
    ds.append();
    for (int i = 0; i < ds.fieldCount(); ++i)
        EXPECT_TRUE(ds.field(i).isNull()) << i;
    ds.cancel();
}
