// The approval dialog alone: "驳回" marks the right row (a table of walks),
// "通过" marks the current one with the remark typed, and closing the dialog
// decides nothing.
#include "bills/TFReviewed.h"

#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "forms/ModalHook.h"
#include "grid/DataGrid.h"
#include "grid/editors/TextEditors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace {

// Creates the QApplication only when none exists yet, so every test may call it. The argc and argv
// are static because Qt keeps referring to them for as long as the application lives.
void EnsureApp()
{
    static int argc = 1;
    static char arg0[] = "test_reviewed_dialog";
    static char *argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
}

// One approval row for Fill: its step key, the FStatus it starts with and the User recorded on it.
struct Step {
    const char *step; // DMASVKI
    int status;
    const char *user;
};

// Rebuilds Cds1 with the four fields the dialog reads and appends one record per step, in the
// order given, with Remark null. So the tests' 1-based record numbers follow the order of the
// list.
void Fill(TFReviewed &d, std::initializer_list<Step> steps)
{
    d.Cds1.createDataSet({vk::FieldDef(QStringLiteral("DMASVKI"), vk::FieldType::String, 38),
                          vk::FieldDef(QStringLiteral("FStatus"), vk::FieldType::Integer),
                          vk::FieldDef(QStringLiteral("User"), vk::FieldType::String, 20),
                          vk::FieldDef(QStringLiteral("Remark"), vk::FieldType::String, 200)});
    for (const Step &s : steps)
        d.Cds1.appendRecord({vk::Variant(QString::fromLatin1(s.step)), vk::Variant(s.status),
                             vk::Variant(QString::fromLatin1(s.user)), vk::Variant::null()});
}

// Walks every record from the first and joins each FStatus, followed by "*" when User is "ME", the
// user SetUp installs. For example, rows (1, X) and (2, ME) give "12*". It leaves the cursor at
// eof, so callers must reposition before reading a single record.
QString Statuses(TFReviewed &d)
{
    QString out;
    for (d.Cds1.first(); !d.Cds1.eof(); d.Cds1.next())
        out += d.Cds1.fieldByName(QStringLiteral("FStatus")).asString() +
               (d.Cds1.fieldByName(QStringLiteral("User")).asString() == QLatin1String("ME") ? QStringLiteral("*")
                                                                                             : QString());
    return out;
}

// SetUp makes "ME" the current VkUser, so a "*" from Statuses marks rows the dialog stamped with
// the test's user. TearDown clears it so it does not carry into other tests.
class ReviewedDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        VkUser = QStringLiteral("ME");
    }
    void TearDown() override { VkUser.clear(); }
};

// Rows before (status per step, "*" decided by the user), the user's steps, the row the
// cursor is on, and the rows after "驳回".
struct RejectCase {
    const char *name;
    std::initializer_list<Step> rows;
    // Becomes the dialog's RightD: the steps this user may decide.
    QStringList mine;
    int current; // 1-based
    const char *after;
};

// Traces the second case. The rows are A 0, B 0 and C 2 by Y, and the cursor is on C. B is not the
// user's, so it is skipped and A becomes 2 by ME, giving "2*02".
TEST_F(ReviewedDialog, RejectMarksTheNearestOfTheUsersStepsNotRejectedYet)
{
    const RejectCase cases[] = {
        {"the current open row is the user's", {{"A", 1, "X"}, {"B", 0, ""}}, {"B"}, 2, "12*"},
        {"the current row rejected: the nearest earlier open step of the user, others' steps skipped",
         {{"A", 0, ""}, {"B", 0, ""}, {"C", 2, "Y"}},
         {"A", "C"},
         3,
         "2*02"},
        {"an earlier step passed by the user is taken back", {{"A", 1, "ME"}, {"B", 2, "ME"}}, {"A", "B"}, 2, "2*2*"},
        // Nothing earlier qualifies: the user's own current row, never another's step.
        {"no earlier step of the user", {{"A", 1, "X"}, {"B", 2, "Y"}}, {"B"}, 2, "12*"},
        {"the first row is the user's rejected one", {{"A", 2, "Y"}, {"B", 0, ""}}, {"A"}, 1, "2*0"},
    };
    // Each case gets a fresh dialog, and SCOPED_TRACE names the case in any failure.
    for (const RejectCase &c : cases) {
        SCOPED_TRACE(c.name);
        TFReviewed d;
        Fill(d, c.rows);
        d.RightD = c.mine;
        // The dialog works from the record under the cursor, so the cursor is placed before the
        // click.
        d.Cds1.setRecNo(c.current);
        QTest::mouseClick(d.Button2, Qt::LeftButton);
        EXPECT_EQ(d.modalResult(), vk::ModalResult::No);
        EXPECT_EQ(Statuses(d), QString::fromLatin1(c.after));
        // Browse state shows that the change was posted, not left open in edit.
        EXPECT_EQ(d.Cds1.state(), vk::DataSetState::Browse);
    }
}

// Only row B, the current row, goes to 1 by ME, and C stays 0, giving "11*0". The typed remark
// lands on that same row.
TEST_F(ReviewedDialog, PassMarksTheCurrentRowWithTheRemarkTyped)
{
    TFReviewed d;
    Fill(d, {{"A", 1, "X"}, {"B", 0, ""}, {"C", 0, ""}});
    d.RightD = {QStringLiteral("B")};
    d.Cds1.setRecNo(2);
    // The dialog must be shown and the memo focused for keyClicks to reach the editor.
    d.show();
    d.DBMemoEh1->setFocus();
    QTest::keyClicks(d.DBMemoEh1, QStringLiteral("ok"));
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    EXPECT_EQ(d.modalResult(), vk::ModalResult::Yes);
    EXPECT_EQ(Statuses(d), QStringLiteral("11*0"));
    // Statuses left the cursor at eof, so row 2 is selected again before its Remark is read.
    d.Cds1.setRecNo(2);
    EXPECT_EQ(d.Cds1.fieldByName(QStringLiteral("Remark")).asString(), QStringLiteral("ok"));
}

TEST_F(ReviewedDialog, ClosingDecidesNothingAndShowOnlyOffersNoDecision)
{
    TFReviewed d;
    Fill(d, {{"A", 0, ""}});
    d.RightD = {QStringLiteral("A")};
    // Replaces the modal loop: it shows the form, closes it as the window's close button would,
    // and reports whatever modalResult closing left.
    vk::ScopedModalHook hook([](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        r.form->show();
        r.form->close(); // the window's close button
        return static_cast<vk::Form *>(r.form)->modalResult();
    });
    const vk::ModalResult result = d.showModal();
    EXPECT_NE(result, vk::ModalResult::Yes);
    EXPECT_NE(result, vk::ModalResult::No);
    // The row keeps its status 0 and no user.
    EXPECT_EQ(Statuses(d), QStringLiteral("0"));

    // In show-only mode both decision buttons are disabled, the memo is read-only and the grid is
    // disabled.
    d.setShowOnly(true);
    EXPECT_FALSE(d.Button1->isEnabled());
    EXPECT_FALSE(d.Button2->isEnabled());
    EXPECT_TRUE(d.DBMemoEh1->isReadOnly());
    EXPECT_FALSE(d.DBGridEh1->isEnabled());
}

} // namespace
