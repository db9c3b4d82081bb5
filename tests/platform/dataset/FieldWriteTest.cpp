// A write left out when it changes nothing: every case ends as the plain write ends (values
// stored, notices, change handler calls, the linked detail's row, errors).
#include "DataSetFixture.h"

#include <cstring>
#include <functional>

using namespace vk;

namespace {

struct Log : DataSetObserver {
    QStringList seen;
    void dataSetChanged(DataSet &, Change change, int) override { seen << QString::number(int(change)); }
};

// A header with its lines; the second line is being inserted, its quantity, amount and item
// written already, the lines' views waiting.
struct Bill {
    DataSet head, lines;
    Log log;
    int changes = 0;
    Bill()
    {
        head.createDataSet({{"VKI", FieldType::Guid, 38}, {"FNote", FieldType::String, 20}});
        head.appendRecord({"{A}", "n"});
        lines.createDataSet({{"MASVKI", FieldType::Guid, 38},
                             {"FQty", FieldType::Float},
                             {"FAmount", FieldType::Bcd, 2},
                             {"FItem", FieldType::String, 20},
                             {"FKind", FieldType::Integer},
                             {"FLocked", FieldType::Float}});
        lines.appendRecord({"{A}", 1.0, 2.5, "I0", 7, 1.0});
        lines.appendRecord({"{A}", 3.0, 4.5, "I9", 8, 1.0});
        lines.setIndexFieldNames("MASVKI");
        lines.setMasterFields("VKI");
        lines.setMasterSource(&head);
        lines.fieldByName("FLocked").setReadOnly(true);
        lines.addObserver(&log);
        lines.disableControls();
        lines.append();
        lines.fieldByName("FQty").setValue(2.0);
        lines.fieldByName("FAmount").setValue(5.0);
        lines.fieldByName("FItem").setValue(QStringLiteral("I1"));
        lines.fieldByName("FKind").setValue(3);
    }
};

QString Held(const Variant &v)
{
    QString out = v.typeName() + QLatin1Char(':') + v.toString();
    if (v.type() == VariantType::Double) {
        const double d = v.toDouble();
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        out += QLatin1Char('/') + QString::number(bits, 16);
    }
    return out;
}

// Everything a case may leave behind, once the views follow again and the line is posted.
QStringList Outcome(Bill &b, bool threw)
{
    QStringList out{threw ? "threw" : "wrote", "changes " + QString::number(b.changes),
                    "detail at " + QString::number(b.lines.recNo())};
    b.lines.enableControls();
    if (b.lines.state() != DataSetState::Browse)
        b.lines.post();
    if (b.head.state() != DataSetState::Browse)
        b.head.post();
    out << b.log.seen.join(',');
    for (DataSet *ds : {&b.head, &b.lines})
        for (ds->first(); !ds->eof(); ds->next())
            for (int f = 0; f < ds->fieldCount(); ++f)
                out << Held(ds->field(f).value());
    return out;
}

// The line given up and the header edited instead, its views waiting, its note written; the detail
// on its last row where lastLine.
void HeaderInEdit(Bill &b, bool lastLine)
{
    b.lines.cancel();
    b.lines.enableControls();
    if (lastLine)
        b.lines.last();
    b.head.disableControls();
    b.head.edit();
    b.head.fieldByName("FNote").setValue(QStringLiteral("m"));
}

} // namespace

TEST(FieldWrite, AWriteLeftOutEndsAsThePlainWrite)
{
    struct Case {
        const char *what;
        std::function<void(Bill &)> before;
        const char *field;
        Variant value;
        bool onHead = false;
    } cases[] = {
        {"the same quantity", {}, "FQty", 2.0},
        {"another quantity", {}, "FQty", 2.5},
        {"minus zero over zero", [](Bill &b) { b.lines.fieldByName("FQty").setValue(0.0); }, "FQty", -0.0},
        {"the same amount as a double", {}, "FAmount", 5.0},
        {"an amount that rounds to the one held", {}, "FAmount", 5.001},
        {"another amount", {}, "FAmount", 5.01},
        {"the amount as text", {}, "FAmount", QStringLiteral("5")},
        {"the same item", {}, "FItem", QStringLiteral("I1")},
        {"the item in another case", {}, "FItem", QStringLiteral("i1")},
        {"the same kind", {}, "FKind", 3},
        {"the kind as a double", {}, "FKind", 3.0},
        {"a field not yet written, its default", {}, "MASVKI", Variant::null()},
        {"with a change handler",
         [](Bill &b) { b.lines.fieldByName("FQty").setOnChange([&b](Field &) { ++b.changes; }); }, "FQty", 2.0},
        {"the views told of every write", [](Bill &b) { b.lines.enableControls(); }, "FQty", 2.0},
        {"the views waiting for nothing yet",
         [](Bill &b) {
             b.lines.enableControls();
             b.lines.disableControls();
         },
         "FQty", 2.0},
        {"a read-only field", {}, "FLocked", 1.0},
        {"a posted line", [](Bill &b) { b.lines.post(); }, "FQty", 2.0},
        {"a value that does not fit", {}, "FKind", QStringLiteral("x")},
        {"the key a detail follows",
         [](Bill &b) {
             HeaderInEdit(b, true);
             b.head.fieldByName("VKI").setValue(QStringLiteral("{A}"));
         },
         "VKI", QStringLiteral("{A}"), true},
        {"the same header note with a detail", [](Bill &b) { HeaderInEdit(b, false); }, "FNote", QStringLiteral("m"),
         true},
    };
    for (const Case &c : cases) {
        QStringList ends[2];
        for (const bool leftOut : {false, true}) {
            Bill b;
            if (c.before)
                c.before(b);
            Field &f = (c.onHead ? b.head : b.lines).fieldByName(QString::fromLatin1(c.field));
            bool threw = false;
            try {
                if (leftOut)
                    f.setValueIfChanged(c.value);
                else
                    f.setValue(c.value);
            } catch (const std::exception &) {
                threw = true;
            }
            ends[leftOut] = Outcome(b, threw);
        }
        EXPECT_EQ(ends[true], ends[false]) << c.what;
    }
}
