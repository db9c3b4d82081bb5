// The grid's row keys as a user presses them on a small list: appending past the last row,
// inserting, deleting after a question, posting on a row change, Esc, and a read-only grid or
// dataset that does none of it.
#include "GridFixture.h"

#include "forms/ModalHook.h"
#include "support/ActiveWindow.h"

#include <QLineEdit>
#include <QTest>

#include <functional>

using namespace vk;
using namespace vk::test;

namespace {

// Takes the Insert key before the grid sees it, as a window's own key handler does.
struct InsertTaker : QObject {
    // Counts the Insert presses swallowed here; only the case AWindowsKeyHandlerTakesTheKeyFirst
    // installs this filter, and it expects exactly one.
    int taken = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Returning true consumes the key, so the grid never sees Insert; every other event passes
        // through untouched.
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Insert) {
            ++taken;
            return true;
        }
        return false;
    }
};

// Each case starts from three stored rows a, b and c with QTY 1, a grid over them in an active
// window, and a modal hook that records message boxes instead of showing them.
struct RowKeysTest : testing::Test {
    DataSet names;
    std::unique_ptr<DataGrid> grid;
    // Every message box the grid raised, in order; its size is checked against KeyCase::boxes.
    std::vector<MessageBoxRequest> boxes;
    // Given to Yes/No questions only; each case sets it before its keys are pressed.
    ModalResult answer = ModalResult::Yes;
    std::unique_ptr<ScopedModalHook> hook;
    InsertTaker taker;

    void SetUp() override
    {
        ensureGridApp();
        // NAME and QTY; the comment below the cases says the quantity is required, which is what
        // makes a new row without it fail to post.
        names.createDataSet({{"NAME", FieldType::String, 10}, {"QTY", FieldType::Integer, 0, true}});
        for (const char *n : {"a", "b", "c"})
            names.appendRecord({n, 1});
        names.mergeChangeLog();
        // Gives every new row QTY 1 so it can post; ARefusedPostIsToldAndTheRowKept clears this,
        // so its post is refused and one error box is counted.
        names.onNewRecord = [](DataSet &ds) { ds.fieldByName("QTY").setValue(1); };
        hook = std::make_unique<ScopedModalHook>([this](ModalRequest &r) -> std::optional<ModalResult> {
            // Requests that are not message boxes are cancelled rather than recorded.
            if (!r.box)
                return ModalResult::Cancel;
            boxes.push_back(*r.box);
            // Yes/No questions get the case's answer; any other box, such as an error, is
            // acknowledged with Ok.
            return r.box->buttons == MsgButtons::YesNo ? answer : ModalResult::Ok;
        });
        grid = std::make_unique<DataGrid>();
        grid->setDataSet(&names);
        grid->resize(300, 200);
        grid->show();
        grid->activateWindow();
        // Keys go to the focus widget of the active window, so the test cannot start until the
        // grid's window is active.
        ASSERT_TRUE(WaitForActiveWindow(grid.get()));
    }
    void TearDown() override
    {
        // The grid goes before the hook, so anything it does while being destroyed still reaches
        // the hook; both go before names and taker, which the grid may still refer to.
        grid.reset();
        hook.reset();
    }

    // Keys go to an open cell editor when there is one, and otherwise to the grid.
    QWidget *focused() const { return QApplication::focusWidget() ? QApplication::focusWidget() : grid.get(); }
    // Keys separated by blanks: Down, Up, Ins, C-Del, Esc, Ret, DblClick, or 'text typed.
    void press(const QString &keys)
    {
        for (const QString &k : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // A leading quote types each following character as its own key click, e.g. "'zy"
            // sends z then y.
            if (k.startsWith(QLatin1Char('\''))) {
                for (QChar c : k.mid(1))
                    QTest::keyClick(focused(), c.toLatin1());
            } else if (k == u"DblClick") {
                // Clicks 20 px in and 5 px above the viewport's bottom, below the rows of a short
                // or empty list.
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, QPoint(20, grid->viewport()->height() - 5));
            } else {
                static const QHash<QString, std::pair<Qt::Key, Qt::KeyboardModifiers>> named = {
                    {"Down", {Qt::Key_Down, {}}},  {"Up", {Qt::Key_Up, {}}},
                    {"Ins", {Qt::Key_Insert, {}}}, {"C-Del", {Qt::Key_Delete, Qt::ControlModifier}},
                    {"Esc", {Qt::Key_Escape, {}}}, {"Ret", {Qt::Key_Return, {}}},
                };
                // An unknown name fails the expectation but is still sent as Key_unknown.
                const auto key = named.value(k, {Qt::Key_unknown, {}});
                EXPECT_NE(key.first, Qt::Key_unknown) << k.toStdString();
                QTest::keyClick(focused(), key.first, key.second);
            }
            // Editors commit and refusals are told through queued calls: let them run.
            QCoreApplication::processEvents();
        }
    }
    // The stored names in order, without moving the cursor; the row being inserted is not one.
    QString stored() const
    {
        QStringList out;
        // Walks stored positions through rowAt, so the cursor does not move; an empty list gives
        // "".
        for (int p = 0; p < names.recordCount(); ++p)
            out << names.valueAt(names.rowAt(p), 0).toString();
        return out.join(QLatin1Char(','));
    }
};

struct KeyCase {
    const char *name;
    std::function<void(RowKeysTest &)> setup; // may be empty
    // -1 leaves no current cell, as the empty-list cases need.
    int startRow;                             // -1: no current cell
    const char *keys;
    ModalResult answer;
    const char *stored;
    DataSetState state;
    // E.g. DownOnTheLastRowAppends stores a,b,c but shows 4 rows, the fourth being the one in
    // Insert.
    int gridRows; // rows the grid shows, the row being inserted counted
    int boxes;    // questions and error boxes shown
    int currentRow;
};

// Lets gtest print a failing case by its name alone.
void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

// The quantity is required; new rows get 1 unless a case says otherwise.

const auto allowEmpty = [](RowKeysTest &t) {
    // Removes the three rows and merges, so the list starts empty.
    t.names.emptyDataSet();
    t.names.mergeChangeLog();
};

// The window fills a value as the new row becomes current, as a bill numbers its new line.
const auto defaultOnEntry = [](RowKeysTest &t) {
    // While a row is being inserted, every change of the current cell writes QTY 7; a new row
    // holding only this value still counts as untouched and is dropped when left.
    QObject::connect(t.grid->selectionModel(), &QItemSelectionModel::currentChanged, t.grid.get(), [&t] {
        if (t.names.state() == DataSetState::Insert)
            t.names.fieldByName("QTY").setValue(7);
    });
};

// Trace of "Down 'd Ret Up" from row 2: Down on the last row appends row 3 in Insert, d is typed
// and committed, and Up leaves the row and posts it, giving a,b,c,d, Browse, 4 rows and current
// row 2.
const KeyCase keyCases[] = {
    {"DownOnTheLastRowAppends", {}, 2, "Down 'd Ret", ModalResult::Yes, "a,b,c", DataSetState::Insert, 4, 0, 3},
    {"LeavingTheNewRowPostsIt", {}, 2, "Down 'd Ret Up", ModalResult::Yes, "a,b,c,d", DataSetState::Browse, 4, 0, 2},
    {"DownOnAnUntouchedNewRowAddsNoOther",
     {},
     2,
     "Down Down",
     ModalResult::Yes,
     "a,b,c",
     DataSetState::Insert,
     4,
     0,
     3},
    {"AnUntouchedNewRowGoesWhenLeft", {}, 2, "Down Up", ModalResult::Yes, "a,b,c", DataSetState::Browse, 3, 0, 2},
    {"ANewRowWithOnlyTheWindowsDefaultsGoesWhenLeft", defaultOnEntry, 2, "Down Up", ModalResult::Yes, "a,b,c",
     DataSetState::Browse, 3, 0, 2},
    {"ANewRowWithATypedValueBesideTheDefaultsIsKept", defaultOnEntry, 2, "Down 'd Ret Up", ModalResult::Yes, "a,b,c,d",
     DataSetState::Browse, 4, 0, 2},
    {"DownInsideTheListOnlyMoves", {}, 0, "Down", ModalResult::Yes, "a,b,c", DataSetState::Browse, 3, 0, 1},
    {"InsertGoesBeforeTheCurrentRow",
     {},
     1,
     "Ins 'x Ret Down",
     ModalResult::Yes,
     "a,x,b,c",
     DataSetState::Browse,
     4,
     0,
     2},
    {"CtrlDeleteAnsweredYesDeletes", {}, 1, "C-Del", ModalResult::Yes, "a,c", DataSetState::Browse, 2, 1, 1},
    {"CtrlDeleteAnsweredNoKeeps", {}, 1, "C-Del", ModalResult::No, "a,b,c", DataSetState::Browse, 3, 1, 1},
    {"AChangedRowStaysInEditUntilLeft", {}, 0, "'z Ret", ModalResult::Yes, "a,b,c", DataSetState::Edit, 3, 0, 0},
    {"ARowChangePostsTheEdit", {}, 0, "'z Ret Down", ModalResult::Yes, "z,b,c", DataSetState::Browse, 3, 0, 1},
    {"EscCancelsTheChangedValues", {}, 0, "'z Ret Esc", ModalResult::Yes, "a,b,c", DataSetState::Browse, 3, 0, 0},
    {"EscCancelsTheNewRow", {}, 2, "Down 'd Ret Esc", ModalResult::Yes, "a,b,c", DataSetState::Browse, 3, 0, 2},
    {"EscInTheEditorKeepsTheRowsOtherChanges",
     {},
     0,
     "'z Ret 'y Esc Down",
     ModalResult::Yes,
     "z,b,c",
     DataSetState::Browse,
     3,
     0,
     1},
    {"ARefusedPostIsToldAndTheRowKept", [](RowKeysTest &t) { t.names.onNewRecord = nullptr; }, 2, "Down 'd Ret Up",
     ModalResult::Yes, "a,b,c", DataSetState::Insert, 4, 1, 3},
    {"AnEmptyListStartsItsFirstRowOnDown", allowEmpty, -1, "Down 'e Ret", ModalResult::Yes, "", DataSetState::Insert, 1,
     0, 0},
    {"AnEmptyListStartsItsFirstRowOnADoubleClick", allowEmpty, -1, "DblClick", ModalResult::Yes, "",
     DataSetState::Insert, 1, 0, 0},
    {"AReadOnlyGridDoesNothing", [](RowKeysTest &t) { t.grid->setReadOnly(true); }, 2, "Down Ins C-Del 'z Ret Esc",
     ModalResult::Yes, "a,b,c", DataSetState::Browse, 3, 0, 2},
    {"AReadOnlyDataSetDoesNothing", [](RowKeysTest &t) { t.names.setReadOnly(true); }, 2, "Down Ins C-Del 'z Ret Esc",
     ModalResult::Yes, "a,b,c", DataSetState::Browse, 3, 0, 2},
    {"AWindowsKeyHandlerTakesTheKeyFirst", [](RowKeysTest &t) { t.grid->installEventFilter(&t.taker); }, 1, "Ins",
     ModalResult::Yes, "a,b,c", DataSetState::Browse, 3, 0, 1},
};

struct RowKeys : RowKeysTest, testing::WithParamInterface<KeyCase> {};

TEST_P(RowKeys, DoWhatADataGridDoes)
{
    const KeyCase &c = GetParam();
    // The setup runs before the answer and the start row are applied, so read-only settings and
    // the key filter are in place before any key.
    if (c.setup)
        c.setup(*this);
    answer = c.answer;
    if (c.startRow >= 0)
        grid->setCurrentCell(c.startRow, 0);
    press(QString::fromLatin1(c.keys));
    EXPECT_EQ(stored(), QString::fromLatin1(c.stored));
    EXPECT_EQ(names.state(), c.state);
    EXPECT_EQ(grid->gridModel()->rowCount(), c.gridRows);
    EXPECT_EQ(static_cast<int>(boxes.size()), c.boxes);
    EXPECT_EQ(grid->currentIndex().row(), c.currentRow);
    // Both Ctrl+Delete cases ask exactly one question, and it must carry the question icon.
    if (std::string(c.name).starts_with("CtrlDelete")) {
        EXPECT_EQ(boxes.at(0).icon, MsgIcon::Question);
    }
    if (std::string(c.name) == "AWindowsKeyHandlerTakesTheKeyFirst") {
        EXPECT_EQ(taker.taken, 1);
    }
}

// Each test is named after KeyCase::name, so every name must be unique and usable in a test name.
INSTANTIATE_TEST_SUITE_P(Grid, RowKeys, testing::ValuesIn(keyCases),
                         [](const testing::TestParamInfo<KeyCase> &info) { return std::string(info.param.name); });

} // namespace
