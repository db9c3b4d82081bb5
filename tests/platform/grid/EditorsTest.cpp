// Data-aware editors: each shows the current record and writes what the user enters.
#include "GridFixture.h"

#include "grid/editors/ChoiceEditors.h"
#include "grid/editors/DateEditors.h"
#include "grid/editors/PictureEditor.h"
#include "grid/editors/TextEditors.h"

#include "forms/FileDialogs.h"
#include "support/ZoneRule.h"
#include "support/ActiveWindow.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <QTest>

using namespace vk;
using namespace vk::test;

namespace {
// The application must exist before the window member is made.
struct AppFirst {
    // Base classes are built before members, so listing AppFirst first makes ensureGridApp run
    // before OrdersFixture and before the QWidget window member is constructed.
    AppFirst() { ensureGridApp(); }
};

// Every editor made through make is a child of window, so it is destroyed with the fixture. The
// orders and items datasets come from OrdersFixture.
struct EditorsTest : AppFirst, OrdersFixture {
    QWidget window;
    void SetUp() override
    {
        OrdersFixture::SetUp();
        // Every test starts on the first row of orders, so the first values expected below (P1,
        // 1,234.50, 2024-01-02, Pencil, a checked PAID) are that row's values.
        orders.first();
        window.resize(400, 300);
    }
    template <class Editor>
    Editor *make(const char *field)
    {
        auto *e = new Editor(&window);
        // The field name is passed exactly as written. Tests bind both "item" and "ITEM" and get
        // the same field, so the lookup ignores case.
        e->setDataField(&orders, QString::fromUtf8(field));
        return e;
    }
    void showAndFocus(QWidget *w)
    {
        // Key clicks reach only a widget in the active window, so the window is shown and
        // activated first. The editor takes focus last, once its window can pass keys to it.
        window.show();
        window.activateWindow();
        ASSERT_TRUE(WaitForActiveWindow(&window));
        w->setFocus();
    }
};

TEST_F(EditorsTest, TextEditFollowsTheCursorAndWritesWhenDone)
{
    auto *edit = make<DbTextEdit>("item"); // names ignore case
    // Binding alone shows the current row; no refresh call is needed.
    EXPECT_EQ(edit->text(), QStringLiteral("P1"));
    EXPECT_EQ(edit->maxLength(), 10);
    orders.next();
    // Moving the cursor to row 2 changes the shown text without any call on the editor.
    EXPECT_EQ(edit->text(), QStringLiteral("R7"));
    showAndFocus(edit);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("S3"));
    QTest::keyClick(edit, Qt::Key_Return);
    // Return writes the typed text into the field and leaves the dataset in Edit instead of
    // posting, so the test posts it itself.
    EXPECT_EQ(orders.state(), DataSetState::Edit);
    EXPECT_EQ(orders.fieldByName("ITEM").asString(), QStringLiteral("S3"));
    orders.post();
    // A change made elsewhere shows.
    orders.edit();
    // A value set from code during an edit shows in the editor at once. The cancel below shows the
    // last posted value again, S3.
    orders.fieldByName("ITEM").setValue("P2");
    EXPECT_EQ(edit->text(), QStringLiteral("P2"));
    orders.cancel();
    EXPECT_EQ(edit->text(), QStringLiteral("S3"));
    // UpdateDataStr starts empty. Once set through setUpdateDataStr, it reads back as the Qt
    // property of the same name.
    EXPECT_TRUE(updateDataStr(edit).isEmpty());
    setUpdateDataStr(edit, QStringLiteral("Recalc"));
    EXPECT_EQ(edit->property("UpdateDataStr").toString(), QStringLiteral("Recalc"));
}

TEST_F(EditorsTest, TheFieldsReadOnlyStateMovesTheEnabledStateAndAWindowsLockOutlivesRefreshes)
{
    auto *edit = make<DbTextEdit>("item");
    Field &item = orders.fieldByName("ITEM");
    // The field turning read-only and back shows at the next refresh, as it did.
    item.setReadOnly(true);
    // Making the field read-only does not disable the editor by itself; the next cursor move
    // applies it. Setting it back is likewise seen at the prior() below.
    orders.next();
    EXPECT_FALSE(edit->isEnabled());
    item.setReadOnly(false);
    orders.prior();
    EXPECT_TRUE(edit->isEnabled());
    // The window locks it: an edit, a post, a cursor move and a refresh leave the lock alone.
    edit->setEnabled(false);
    orders.edit();
    orders.fieldByName("QTY").setValue(9);
    orders.post();
    orders.next();
    edit->refresh();
    EXPECT_FALSE(edit->isEnabled());
    // While locked, the editor still follows the cursor, here to row 2.
    EXPECT_EQ(edit->text(), QStringLiteral("R7"));
    // ... and the window unlocks it; a read-only field still wins over that.
    edit->setEnabled(true);
    // With the window's lock released, a read-only field still disables the editor at the next
    // refresh.
    item.setReadOnly(true);
    orders.prior();
    EXPECT_FALSE(edit->isEnabled());
}

TEST_F(EditorsTest, NumberEditShowsAndReadsThePattern)
{
    auto *edit = make<DbNumberEdit>("QTY");
    // Without a pattern, the value shows with a group separator and two decimals.
    EXPECT_EQ(edit->text(), QStringLiteral("1,234.50"));
    edit->setDisplayFormat(QStringLiteral("0.0 'kg'"));
    // The pattern keeps one decimal and adds the quoted literal, so 1234.5 shows as "1234.5 kg".
    EXPECT_EQ(edit->text(), QStringLiteral("1234.5 kg"));
    showAndFocus(edit);
    edit->selectAll();
    // Typed text may carry group separators and the pattern's literal. The full 2000.25 is stored,
    // but the text shows it rounded to one decimal, 2000.3.
    QTest::keyClicks(edit, QStringLiteral("2,000.25 kg"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(orders.fieldByName("QTY").asFloat(), 2000.25);
    EXPECT_EQ(edit->text(), QStringLiteral("2000.3 kg"));
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("lots"));
    QTest::keyClick(edit, Qt::Key_Return);
    // Text that does not parse is refused: the field keeps 2000.25 and the editor shows the stored
    // value again.
    EXPECT_DOUBLE_EQ(orders.fieldByName("QTY").asFloat(), 2000.25); // refused, value kept
    EXPECT_EQ(edit->text(), QStringLiteral("2000.3 kg"));
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClick(edit, Qt::Key_Return);
    // Empty text writes Null rather than zero.
    EXPECT_TRUE(orders.fieldByName("QTY").isNull());
}

// The editor keeps the field it found; a dataset rebuilt with other fields (or with the field it
// lacked) must be read through its new fields, not the old ones.
TEST_F(EditorsTest, EditorFollowsTheFieldsOfARebuiltDataSet)
{
    auto *qty = make<DbNumberEdit>("QTY");
    auto *late = make<DbTextEdit>("LATE");
    EXPECT_EQ(qty->text(), QStringLiteral("1,234.50"));
    // LATE is not a field of orders yet, so this editor shows empty text instead of failing.
    EXPECT_EQ(late->text(), QString());
    orders.close();
    // The rebuilt dataset lists LATE first and QTY second, so both editors must find their fields
    // by name again.
    orders.createDataSet({{"LATE", FieldType::String, 10}, {"QTY", FieldType::Float}});
    orders.appendRecord({"here", 7.0});
    EXPECT_EQ(late->text(), QStringLiteral("here"));
    EXPECT_EQ(qty->text(), QStringLiteral("7"));
    orders.edit();
    orders.fieldByName("QTY").setValue(8.5);
    EXPECT_EQ(qty->text(), QStringLiteral("8.5"));
    // field() returns the rebuilt dataset's own field object.
    EXPECT_EQ(qty->field(), orders.findField(QStringLiteral("qty")));
    orders.cancel();
    orders.close();
    // Closing the dataset leaves the editor with no field and empty text.
    EXPECT_EQ(qty->field(), nullptr);
    EXPECT_EQ(qty->text(), QString());
}

TEST_F(EditorsTest, DateEditorsShowNullEmptyAndWriteDates)
{
    auto *date = make<DbDateEdit>("DAY");
    EXPECT_EQ(date->date(), QDate(2024, 1, 2));
    date->setDate(QDate(2024, 5, 6));
    EXPECT_EQ(orders.fieldByName("DAY").asDateTime().date(), QDate(2024, 5, 6));
    // clearValue writes Null to the field, and the editor then reports Null with blank text.
    date->clearValue();
    EXPECT_TRUE(orders.fieldByName("DAY").isNull());
    EXPECT_TRUE(date->isNull());
    EXPECT_EQ(date->text().trimmed(), QString());
    // Cancel undoes the edit that setDate and clearValue opened, so the first row's date shows
    // again.
    orders.cancel();
    EXPECT_EQ(date->date(), QDate(2024, 1, 2));

    DataSet log;
    log.createDataSet({{"AT", FieldType::DateTime}});
    log.appendRecord({Variant::null()});
    auto *stamp = new DbDateTimeEdit(&window);
    stamp->setDataField(&log, "AT");
    EXPECT_TRUE(stamp->isNull());
    // The stored OLE date has the same calendar and clock parts as the QDateTime given (2024-02-03
    // 04:05:06), as the comparison below checks.
    stamp->setDateTime(QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6), Qt::UTC));
    EXPECT_DOUBLE_EQ(log.fieldByName("AT").value().toOleDate(), toOleDate(QDate(2024, 2, 3), QTime(4, 5, 6)));
}

// In a zone with daylight saving the editor shows a stored time the clocks skip or repeat as it
// is, and a user stepping a part of it writes the wall clock shown, the skipped hour included.
TEST_F(EditorsTest, DateTimeEditorKeepsTheWallClockInADaylightSavingZone)
{
    // The zone rule stays in scope for the whole test. Per the comment above, 02:30 on 2027-03-14
    // is a skipped time and 01:30 on 2027-11-07 a repeated one.
    const ZoneRule zone(ZoneRule::kEastern);
    const double skipped = toOleDate(QDate(2027, 3, 14), QTime(2, 30));
    DataSet log;
    log.createDataSet({{"AT", FieldType::DateTime}});
    log.appendRecord({Variant::fromOleDate(skipped)});
    auto *stamp = new DbDateTimeEdit(&window);
    stamp->setDataField(&log, "AT");
    EXPECT_EQ(stamp->text(), QStringLiteral("2027-03-14 02:30:00"));
    // Showing a time the clocks skip put nothing into edit; the dataset is still browsing.
    EXPECT_EQ(log.state(), DataSetState::Browse); // showing it wrote nothing
    showAndFocus(stamp);
    stamp->setCurrentSection(QDateTimeEdit::DaySection);
    QTest::keyClick(stamp, Qt::Key_Up);
    // OLE dates count days, so stepping the day section up writes exactly skipped + 1: the same
    // wall clock one day later.
    EXPECT_DOUBLE_EQ(log.fieldByName("AT").value().toOleDate(), skipped + 1);
    QTest::keyClick(stamp, Qt::Key_Down); // back onto the skipped hour
    // Stepping back lands on 02:30 exactly, with no hour added for the skipped interval, and the
    // text still shows it.
    EXPECT_DOUBLE_EQ(log.fieldByName("AT").value().toOleDate(), skipped);
    EXPECT_EQ(stamp->text(), QStringLiteral("2027-03-14 02:30:00"));
    const double repeated = toOleDate(QDate(2027, 11, 7), QTime(1, 30));
    log.fieldByName("AT").setValue(Variant::fromOleDate(repeated));
    EXPECT_EQ(stamp->text(), QStringLiteral("2027-11-07 01:30:00"));
    stamp->setCurrentSection(QDateTimeEdit::MinuteSection);
    QTest::keyClick(stamp, Qt::Key_Up);
    // A minute step on the repeated hour writes 01:31 on the same day, again by wall clock.
    EXPECT_DOUBLE_EQ(log.fieldByName("AT").value().toOleDate(), toOleDate(QDate(2027, 11, 7), QTime(1, 31)));

    // A date editor shows the day of a stored midnight, and empty stays empty.
    log.fieldByName("AT").setValue(Variant::fromOleDate(toOleDate(QDate(2027, 3, 14))));
    auto *day = new DbDateEdit(&window);
    day->setDataField(&log, "AT");
    // A date editor bound to a DateTime field shows only the day of a stored midnight.
    EXPECT_EQ(day->text(), QStringLiteral("2027-03-14"));
    log.fieldByName("AT").clear();
    // Clearing the field leaves both bound editors Null.
    EXPECT_TRUE(day->isNull());
    EXPECT_TRUE(stamp->isNull());
}

// A post, a cancel or a refresh that leaves an editor's value as it was leaves its pixels too;
// a value that did change shows, and so does a typed text given back by a refresh.
TEST_F(EditorsTest, AnEditorShowingItsValueAgainIsNotDrawnAgain)
{
    auto *item = make<DbTextEdit>("ITEM");
    auto *qty = make<DbNumberEdit>("QTY");
    auto *day = make<DbDateEdit>("DAY");
    auto *kind = make<DbComboBox>("KIND");
    kind->setItems({"Alpha", "Beta"}, {"A", "B"});
    auto *name = make<DbLookupCombo>("ITEM");
    // The lookup reads items by CODE, lists CODE and NAME, and shows NAME, as the texts Ruler and
    // Pencil confirm; the last two arguments stay empty.
    name->setLookup(ColumnLookup{&items, "CODE", "CODE;NAME", "NAME", {}, {}});
    name->refresh();
    auto *note = make<DbMemo>("NOTE");
    const QList<QWidget *> editors{item, qty, day, kind, name, note};
    for (int i = 0; i < editors.size(); ++i)
        editors[i]->setGeometry(0, i * 40, 200, 36);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The lambda runs five passes of pending events, so repaints queued by one pass are handled
    // before counting.
    const auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    settle();
    std::vector<std::unique_ptr<PaintCount>> paints;
    for (QWidget *e : editors) {
        // Counters are installed only after the first paints have settled, so each starts at zero.
        // They are owned here and outlive the checks.
        paints.push_back(std::make_unique<PaintCount>());
        e->installEventFilter(paints.back().get());
    }
    orders.edit();
    orders.post();
    orders.edit();
    orders.cancel();
    // An empty edit and post, an edit and cancel, and refreshes of three editors all keep every
    // value, so none of the six may paint.
    for (auto *e : {static_cast<DataEditor *>(item), static_cast<DataEditor *>(qty), static_cast<DataEditor *>(note)})
        e->refresh();
    settle();
    for (int i = 0; i < editors.size(); ++i)
        EXPECT_EQ(paints[i]->count, 0) << editors[i]->metaObject()->className();

    orders.edit();
    orders.fieldByName("ITEM").setValue("R7");
    orders.fieldByName("QTY").setValue(2.0);
    orders.post();
    settle();
    EXPECT_EQ(item->text(), QStringLiteral("R7"));
    EXPECT_EQ(name->text(), QStringLiteral("Ruler"));
    EXPECT_EQ(qty->text(), QStringLiteral("2.00"));
    // Indices 0, 1 and 4 are item, qty and name, the editors whose shown values changed to R7,
    // 2.00 and Ruler.
    EXPECT_GE(paints[0]->count, 1);
    EXPECT_GE(paints[1]->count, 1);
    EXPECT_GE(paints[4]->count, 1);

    // Typed back to the value it shows, unwritten: a refresh hands the editor its value again.
    item->setText(QStringLiteral("R7"));
    // Text equal to the shown value is marked modified but left unwritten. The refresh hands the
    // value back, clearing the flag and keeping R7.
    item->setModified(true);
    item->refresh();
    EXPECT_FALSE(item->isModified());
    EXPECT_EQ(item->text(), QStringLiteral("R7"));
}

// A load, a post or a new order tells the editors of the current row once they are done; each
// editor then shows what one bound afresh shows, also when an observer changed the row meanwhile
// or the dataset's controls were held.
TEST_F(EditorsTest, LoadsPostsAndOrdersLeaveEachEditorAsAFreshOneShowsTheRow)
{
    // Shown pairs a factory for a freshly bound editor with a reader of its shown text, so an
    // editor that lived through the steps can be compared with a new one.
    struct Shown {
        std::function<QWidget *(QWidget *parent)> make;
        std::function<QString(QWidget *)> text;
    };
    // The text editor, the number editor and the lookup combo are all read through
    // QLineEdit::text.
    const auto lineText = [](QWidget *w) { return static_cast<QLineEdit *>(w)->text(); };
    const std::vector<Shown> kinds{
        {[&](QWidget *parent) {
             auto *e = new DbTextEdit(parent);
             e->setDataField(&orders, QStringLiteral("ITEM"));
             return e;
         },
         lineText},
        {[&](QWidget *parent) {
             auto *e = new DbNumberEdit(parent);
             e->setDataField(&orders, QStringLiteral("QTY"));
             return e;
         },
         lineText},
        {[&](QWidget *parent) {
             auto *e = new DbLookupCombo(parent);
             e->setDataField(&orders, QStringLiteral("ITEM"));
             e->setLookup(ColumnLookup{&items, "CODE", "CODE;NAME", "NAME", {}, {}});
             e->refresh();
             return e;
         },
         lineText},
        {[&](QWidget *parent) {
             auto *e = new DbMemo(parent);
             e->setDataField(&orders, QStringLiteral("NOTE"));
             return e;
         },
         [](QWidget *w) { return static_cast<QPlainTextEdit *>(w)->toPlainText(); }},
        {[&](QWidget *parent) {
             auto *e = new DbDateEdit(parent);
             e->setDataField(&orders, QStringLiteral("DAY"));
             return e;
         },
         [](QWidget *w) { return static_cast<QDateTimeEdit *>(w)->text(); }},
    };
    std::vector<QWidget *> editors;
    for (const Shown &k : kinds)
        editors.push_back(k.make(&window));

    // Writes the note while the dataset's observers hear of a load.
    struct NoteOnReset : DataSetObserver {
        bool armed = false;
        void dataSetChanged(DataSet &ds, Change change, int) override
        {
            // std::exchange clears armed before the edit and post below, so the notifications they
            // cause run nothing. Only the one load that was armed writes the note.
            if (change != Change::Reset || !std::exchange(armed, false))
                return;
            ds.edit();
            ds.fieldByName("NOTE").setValue("set on load");
            ds.post();
        }
        void dataSetDestroyed(DataSet &) override {}
    } noteOnReset;
    // orders outlives this local observer, so it is removed at the end.
    orders.addObserver(&noteOnReset);

    DataSet other;
    // other copies the field definitions of orders, so its bytes load into orders. Each appended
    // row lists its values in that field order.
    other.createDataSet(orders.fieldDefs());
    other.appendRecord({7, "S3", 9.0, Variant::fromCurrency(1), "B", true, QDate(2025, 5, 6), "loaded"});
    other.appendRecord({8, "P2", 1.5, Variant::fromCurrency(2), "A", false, QDate(2025, 5, 7), Variant::null()});
    other.mergeChangeLog();
    // The same bytes are loaded three times below.
    const QByteArray loaded = other.data();

    const std::vector<std::pair<const char *, std::function<void()>>> steps{
        {"post of an edit",
         [&] {
             orders.edit();
             orders.fieldByName("ITEM").setValue("R7");
             orders.fieldByName("QTY").setValue(42.0);
             orders.fieldByName("NOTE").setValue("posted");
             orders.post();
         }},
        {"load of other rows", [&] { orders.setData(loaded); }},
        {"load of the same rows", [&] { orders.setData(loaded); }},
        {"new order", [&] { orders.setIndexFieldNames("ITEM"); }},
        {"new row posted",
         [&] {
             orders.append();
             orders.fieldByName("ID").setValue(9);
             orders.fieldByName("ITEM").setValue("P1");
             orders.fieldByName("DAY").setValue(QDate(2026, 2, 3));
             orders.post();
         }},
        {"edit under held controls",
         [&] {
             // Changes made while controls are held must reach the editors by the time
             // enableControls returns.
             orders.disableControls();
             orders.first();
             orders.edit();
             orders.fieldByName("NOTE").setValue("held");
             orders.post();
             orders.enableControls();
         }},
        {"load heard by an observer that writes",
         [&] {
             // Armed for exactly one load; the check after the loop confirms its write stayed.
             noteOnReset.armed = true;
             orders.setData(loaded);
         }},
        {"cancelled insert",
         [&] {
             orders.append();
             orders.fieldByName("ITEM").setValue("S3");
             // Cancelling the insert returns to the row shown before append.
             orders.cancel();
         }},
    };
    for (const auto &[name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        // A fresh parent per step means the fresh editors are destroyed with it at the end of each
        // pass.
        QWidget fresh;
        for (size_t i = 0; i < kinds.size(); ++i)
            EXPECT_EQ(kinds[i].text(editors[i]), kinds[i].text(kinds[i].make(&fresh))) << i;
    }
    EXPECT_EQ(orders.fieldByName("NOTE").asString(), QStringLiteral("set on load"));
    // Removed before noteOnReset leaves scope, because orders is a fixture member that outlives
    // it.
    orders.removeObserver(&noteOnReset);
}

TEST_F(EditorsTest, ComboStoresKeysAndIsTaggedWhileDroppedDown)
{
    auto *combo = make<DbComboBox>("KIND");
    combo->setItems({"Alpha", "Beta"}, {"A", "B"});
    // The first row holds key A, which shows as its display text, Alpha.
    EXPECT_EQ(combo->currentText(), QStringLiteral("Alpha"));
    setControlTag(combo, 5);
    showAndFocus(combo);
    combo->showPopup();
    // While the popup is open the tag is replaced by kDroppedDownTag, and closing the popup
    // restores the tag set before.
    EXPECT_EQ(controlTag(combo), kDroppedDownTag);
    combo->hidePopup();
    EXPECT_EQ(controlTag(combo), 5);
    QTest::keyClick(combo, Qt::Key_Down); // picks the next item
    // The Down key picks Beta and writes its key B to the field at once.
    EXPECT_EQ(orders.fieldByName("KIND").asString(), QStringLiteral("B"));
    orders.next();
    // next() leaves the edited row, and row 2 also holds B, so Beta shows.
    EXPECT_EQ(combo->currentText(), QStringLiteral("Beta")); // the posted row, then row 2 ("B")
}

TEST_F(EditorsTest, LookupComboPicksAKeyFromItsList)
{
    auto *combo = make<DbLookupCombo>("ITEM");
    combo->setLookup(ColumnLookup{&items, "CODE", "CODE;NAME", "NAME", {}, {}});
    combo->refresh();
    EXPECT_EQ(combo->text(), QStringLiteral("Pencil"));
    showAndFocus(combo);
    // Without the selection, the typed text would be added to the shown Pencil instead of
    // replacing it.
    combo->selectAll(); // as focusing it with Tab does
    QTest::keyClicks(combo, QStringLiteral("rul"));
    ASSERT_TRUE(combo->isDroppedDown());
    EXPECT_EQ(controlTag(combo), kDroppedDownTag);
    // "rul" leaves one matching row in the open list.
    EXPECT_EQ(combo->dropDown()->rowCount(), 1);
    QTest::keyClick(combo, Qt::Key_Return);
    EXPECT_FALSE(combo->isDroppedDown());
    EXPECT_EQ(controlTag(combo), 0);
    // Return takes the listed row, closes the list, resets the tag to 0, writes the key R7 and
    // shows its NAME, Ruler.
    EXPECT_EQ(orders.fieldByName("ITEM").asString(), QStringLiteral("R7"));
    EXPECT_EQ(combo->text(), QStringLiteral("Ruler"));
}

// A code typed whole names its row, also when a row above only contains the text (in its name),
// whatever the case it is typed in and with a blank after it; a row the user moves to with the
// keys is still the one taken.
TEST_F(EditorsTest, ATypedCodeTakesItsOwnRowOverOneAboveThatContainsIt)
{
    items.first();
    items.next();
    items.edit();
    // Row 2's name now contains r7 and s3, so each typed code matches two rows: its own and this
    // one.
    items.fieldByName("NAME").setAsString(QStringLiteral("Paper for r7 and s3"));
    items.post();
    struct Case {
        const char *typed, *moves, *key;
    };
    // Each case gives the typed text, a key move and the expected key. "s3" checks case, "R7 " a
    // trailing blank, and Up moves from R7's row to the renamed row above, whose key is P2.
    const Case cases[] = {{"R7", "", "R7"}, {"s3", "", "S3"}, {"R7 ", "", "R7"}, {"R7", "up", "P2"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " " + c.moves);
        auto *combo = make<DbLookupCombo>("ITEM");
        combo->setLookup(ColumnLookup{&items, "CODE", "CODE;NAME", "NAME", {}, {}});
        combo->refresh();
        showAndFocus(combo);
        combo->selectAll();
        QTest::keyClicks(combo, QString::fromLatin1(c.typed));
        ASSERT_TRUE(combo->isDroppedDown());
        EXPECT_EQ(combo->dropDown()->rowCount(), 2);
        if (std::string(c.moves) == "up")
            QTest::keyClick(combo, Qt::Key_Up);
        QTest::keyClick(combo, Qt::Key_Return);
        EXPECT_EQ(orders.fieldByName("ITEM").asString(), QString::fromLatin1(c.key));
        // Each case gets a new combo, so the one just checked is deleted before the next is made.
        delete combo;
    }
}

TEST_F(EditorsTest, LookupListAnswersBeforeItOpensAndShowsRowsAddedMeanwhile)
{
    auto *combo = make<DbLookupCombo>("ITEM");
    combo->setLookup(ColumnLookup{&items, "CODE", "CODE;NAME", "NAME", {}, {}});
    ASSERT_NE(combo->dropDown(), nullptr);
    // The drop-down exists right after setLookup, before any opening; it has no current row and
    // its key is Null or unassigned.
    EXPECT_FALSE(combo->dropDown()->hasCurrent());
    EXPECT_TRUE(combo->dropDown()->currentKey().isNullOrUnassigned());
    EXPECT_EQ(combo->dropDown()->list()->model()->columnCount(), 2);
    items.appendRecord({"T9", "Tape", "roll"});
    // A row appended to items shows without reopening: the count rises to 5 with T9.
    EXPECT_EQ(combo->dropDown()->rowCount(), 5);

    auto *fresh = make<DbLookupCombo>("ITEM");
    fresh->setLookup(ColumnLookup{&items, "CODE", "CODE;NAME", "NAME", {}, {}});
    items.appendRecord({"W1", "Wire", "m"});
    // The spy counts droppedDown signals from the second combo only.
    QSignalSpy opened(fresh, &LookupEditor::droppedDown);
    showAndFocus(fresh);
    QTest::keyClick(fresh, Qt::Key_F4);
    ASSERT_TRUE(fresh->isDroppedDown());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.at(0).at(0).toBool());
    // W1, appended before the list opened, is among its six rows.
    EXPECT_EQ(fresh->dropDown()->rowCount(), 6);
    QTest::keyClick(fresh, Qt::Key_PageDown);
    // PageDown reaches W1, the last of the six rows, and Return writes it and shows its name,
    // Wire.
    QTest::keyClick(fresh, Qt::Key_Return);
    EXPECT_EQ(orders.fieldByName("ITEM").asString(), QStringLiteral("W1"));
    EXPECT_EQ(fresh->text(), QStringLiteral("Wire"));
}

TEST_F(EditorsTest, CheckBoxesForBooleansAndFlags)
{
    auto *paid = make<DbCheckBox>("PAID");
    EXPECT_TRUE(paid->isChecked());
    paid->click();
    // The first row's PAID is true, so the click unchecks the box and writes false.
    EXPECT_FALSE(orders.fieldByName("PAID").asBoolean());
    auto *flag = make<DbCheckBox>("KIND");
    // With "B" as the checked value and "A" as the unchecked one, the first row's A shows
    // unchecked. The click below writes B.
    flag->setValues("B", "A");
    EXPECT_FALSE(flag->isChecked());
    flag->click();
    EXPECT_EQ(orders.fieldByName("KIND").asString(), QStringLiteral("B"));
}

TEST_F(EditorsTest, MemoWritesWhenLeft)
{
    auto *memo = make<DbMemo>("NOTE");
    auto *other = new QLineEdit(&window);
    showAndFocus(memo);
    memo->selectAll();
    QTest::keyClicks(memo, QStringLiteral("line one"));
    // While the memo has focus, typing writes nothing; the field keeps the first row's note.
    EXPECT_EQ(orders.fieldByName("NOTE").asString(), QStringLiteral("2024-01-05"));
    other->setFocus();
    // Leaving the memo for another widget writes the typed text.
    EXPECT_EQ(orders.fieldByName("NOTE").asString(), QStringLiteral("line one"));
}

TEST_F(EditorsTest, PictureLoadsIntoTheBlobField)
{
    DataSet people;
    people.createDataSet({{"NAME", FieldType::String, 10}, {"PHOTO", FieldType::Graphic}});
    people.appendRecord({"Ann", Variant::null()});
    auto *image = new DbImage(&window);
    image->setDataField(&people, "PHOTO");
    // A Null blob field shows no picture.
    EXPECT_FALSE(image->hasPicture());

    QTemporaryDir dir;
    QImage red(4, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString png = dir.filePath("red.png");
    ASSERT_TRUE(red.save(png));
    QFile junk(dir.filePath("junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();

    EXPECT_FALSE(image->loadFromFile(junk.fileName()));
    // A file that is not a picture is refused and the field stays Null.
    EXPECT_TRUE(people.fieldByName("PHOTO").isNull());
    // A FIFO nobody writes to would block the read; a device behind a link would never end it.
    const QString fifo = dir.filePath("fifo.png"), zero = dir.filePath("zero.png");
    // The FIFO is owner-only (0600), and both special files sit inside the temporary directory.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    EXPECT_FALSE(image->loadFromFile(fifo));
    EXPECT_FALSE(image->loadFromFile(zero));
    // Neither special file blocks the test or is loaded, and the field stays Null.
    EXPECT_TRUE(people.fieldByName("PHOTO").isNull());
    // While the hook is in scope, the file dialog answers with the PNG's path without showing a
    // window.
    ScopedFileDialogHook hook([&](const FileDialogRequest &) { return std::optional<QString>(png); });
    ASSERT_TRUE(image->loadWithDialog());
    people.post();
    QImage stored;
    // The stored bytes decode as an image of the saved 4 by 3 size.
    ASSERT_TRUE(stored.loadFromData(people.fieldByName("PHOTO").asBytes()));
    EXPECT_EQ(stored.size(), QSize(4, 3));
    EXPECT_TRUE(image->hasPicture());
    image->clearPicture();
    // clearPicture writes Null to the field.
    EXPECT_TRUE(people.fieldByName("PHOTO").isNull());
}

TEST_F(EditorsTest, F7AndDoubleClickAskTheWindowForAPick)
{
    auto *edit = make<DbTextEdit>("ITEM");
    auto *date = make<DbDateEdit>("DAY");
    // The spy listens on the window's PickRequests, which receives requests from every editor in
    // that window.
    QSignalSpy spy(PickRequests::of(&window), &PickRequests::requested);
    showAndFocus(edit);
    QTest::keyClick(edit, Qt::Key_F7);
    QTest::mouseDClick(date, Qt::LeftButton);
    // F7 on the text editor and a double-click on the date editor each send one request, in that
    // order, each carrying its editor.
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy[0][0].value<QWidget *>(), edit);
    EXPECT_EQ(spy[1][0].value<QWidget *>(), date);
    // Asking through a child widget gives the same object as asking through its window.
    EXPECT_EQ(PickRequests::of(edit), PickRequests::of(&window)); // one per window
}
} // namespace
