// The bill window's keys on a window with hand-made datasets: the key table, line copy, cell fill,
// the drop-down filter, through the keys a user presses.
#include "BillKeysFixture.h"

namespace {

// Each row: what the window is like, the key pressed where, and what must then hold.
struct KeyCase {
    const char *name;
    std::function<void(BillKeys &)> before;
    std::function<QWidget *(BillKeys &)> target;
    int key;
    Qt::KeyboardModifiers mods;
    std::function<void(BillKeys &)> check;
};

class KeyTable : public BillKeys, public ::testing::WithParamInterface<int> {};

const std::vector<KeyCase> &Cases()
{
    using B = BillKeys;
    static const std::vector<KeyCase> cases{
        {"InsertInBrowsingGridNumbersTheNewLineBefore", [](B &) {}, [](B &t) -> QWidget * { return t.bill->FCdss; },
         Qt::Key_Insert, Qt::NoModifier,
         [](B &t) {
             vk::DataSet &ds = *t.bill->DetailDataSet(QStringLiteral("Cdss"));
             EXPECT_EQ(ds.state(), vk::DataSetState::Insert);
             EXPECT_EQ(t.bill->FEntryInsertStep, -1);
         }},
        {"InsertWhileEditingKeepsTheStep", [](B &t) { t.bill->DetailDataSet(QStringLiteral("Cdss"))->edit(); },
         [](B &t) -> QWidget * { return t.bill->FCdss; }, Qt::Key_Insert, Qt::NoModifier,
         [](B &t) { EXPECT_EQ(t.bill->FEntryInsertStep, 1); }},
        {"EnterMovesToTheNextEditor", [](B &t) { t.note->setFocus(); }, [](B &t) -> QWidget * { return t.note; },
         Qt::Key_Return, Qt::NoModifier, [](B &t) { EXPECT_EQ(QApplication::focusWidget(), t.other); }},
        {"ShiftEnterMovesBack", [](B &t) { t.other->setFocus(); }, [](B &t) -> QWidget * { return t.other; },
         Qt::Key_Return, Qt::ShiftModifier, [](B &t) { EXPECT_EQ(QApplication::focusWidget(), t.note); }},
        {"EnterInAnOpenListStays",
         [](B &t) {
             t.item->setFocus();
             vk::setControlTag(t.item, vk::kDroppedDownTag);
         },
         [](B &t) -> QWidget * { return t.item; }, Qt::Key_Return, Qt::NoModifier,
         [](B &t) { EXPECT_EQ(QApplication::focusWidget(), t.item); }},
        {"CtrlEnterLeavesTheGridForward", [](B &t) { t.bill->FCdss->setFocus(); },
         [](B &t) -> QWidget * { return t.bill->FCdss; }, Qt::Key_Return, Qt::ControlModifier,
         [](B &t) { EXPECT_FALSE(t.bill->FCdss->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == t.bill->FCdss); }},
        {"PlainEnterStaysInTheGrid", [](B &t) { t.bill->FCdss->setFocus(); },
         [](B &t) -> QWidget * { return t.bill->FCdss; }, Qt::Key_Return, Qt::NoModifier,
         [](B &t) { EXPECT_EQ(QApplication::focusWidget(), t.bill->FCdss); }},
        {"F7OnALookupColumnPicksAndStores",
         [](B &t) {
             t.picked = vk::Variant(QStringLiteral("I2"));
             t.At(QStringLiteral("FItemID"));
         },
         [](B &t) -> QWidget * { return t.bill->FCdss; }, Qt::Key_F7, Qt::NoModifier,
         [](B &t) {
             EXPECT_EQ(t.picks, QStringList{QStringLiteral("12|FItemID|I1")});
             EXPECT_EQ(t.bill->DetailDataSet(QStringLiteral("Cdss"))->fieldByName(QStringLiteral("FItemID")).asString(),
                       QStringLiteral("I2"));
             EXPECT_TRUE(t.keys.sqls.contains(DBNAME + QStringLiteral("|SELECT CASE WHEN FLookUpFags=1 THEN FTableName+'_V' "
                                                                     "ELSE FTableName END FROM TClassBill WHERE "
                                                                     "TClassBill.FID = 12")))
                 << t.keys.sqls.join(QLatin1Char('\n')).toStdString();
             EXPECT_TRUE(t.keys.sqls.contains(QStringLiteral("select * from t_Item")));
         }},
        {"F7WithShiftPicksNothing", [](B &t) { t.At(QStringLiteral("FItemID")); },
         [](B &t) -> QWidget * { return t.bill->FCdss; }, Qt::Key_F7, Qt::ShiftModifier,
         [](B &t) { EXPECT_TRUE(t.picks.isEmpty()); }},
        {"F7InBrowseModePicksNothing",
         [](B &t) {
             t.bill->Action(QStringLiteral("ActSave"))->setEnabled(false);
             t.At(QStringLiteral("FItemID"));
         },
         [](B &t) -> QWidget * { return t.bill->FCdss; }, Qt::Key_F7, Qt::NoModifier,
         [](B &t) { EXPECT_TRUE(t.picks.isEmpty()); }},
        {"F7WhileBusyDoesNothing",
         [](B &t) {
             t.At(QStringLiteral("FItemID"));
             ASSERT_FALSE(t.bill->TryBeginBusy());
         },
         [](B &t) -> QWidget * { return t.bill->FCdss; }, Qt::Key_F7, Qt::NoModifier,
         [](B &t) {
             EXPECT_TRUE(t.picks.isEmpty());
             t.bill->EndBusy();
         }},
        {"F7OnZptype99PicksNothing", [](B &t) { t.At(QStringLiteral("ZPTYPE")); },
         [](B &t) -> QWidget * { return t.bill->FCdss; }, Qt::Key_F7, Qt::NoModifier,
         [](B &t) {
             EXPECT_TRUE(t.picks.isEmpty());
             EXPECT_EQ(t.bill->DetailDataSet(QStringLiteral("Cdss"))->recordCount(), 2);
         }},
        {"F7OnAHeaderLookupPicksAndReloadsTheList",
         [](B &t) {
             t.picked = vk::Variant(QStringLiteral("I2"));
             t.item->setFocus();
         },
         [](B &t) -> QWidget * { return t.item; }, Qt::Key_F7, Qt::NoModifier,
         [](B &t) {
             EXPECT_EQ(t.picks.size(), 1);
             EXPECT_EQ(t.bill->Cds1().fieldByName(QStringLiteral("FItem")).asString(), QStringLiteral("I2"));
         }},
        {"CtrlF9WithoutTheCommandDoesNothing", [](B &t) { t.At(QStringLiteral("FItemID")); },
         [](B &t) -> QWidget * { return t.bill->FCdss; }, Qt::Key_F9, Qt::ControlModifier,
         [](B &t) { EXPECT_TRUE(t.copies.isEmpty()); }},
        {"CtrlF9OnAListedColumnCopies",
         [](B &t) {
             t.bill->Built().FCtrlF9Script = QStringLiteral("OnCtrlF9(GridName:FCdss,FieldName:/FItemID/,);");
             t.At(QStringLiteral("FItemID"));
         },
         [](B &t) -> QWidget * { return t.bill->FCdss; }, Qt::Key_F9, Qt::ControlModifier,
         [](B &t) { EXPECT_EQ(t.copies, QStringList{QStringLiteral("12|I1")}); }},
        {"CtrlShiftF9IsNoCtrlF9",
         [](B &t) {
             t.bill->Built().FCtrlF9Script = QStringLiteral("OnCtrlF9(GridName:FCdss,FieldName:/FItemID/,);");
             t.At(QStringLiteral("FItemID"));
         },
         [](B &t) -> QWidget * { return t.bill->FCdss; }, Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier,
         [](B &t) { EXPECT_TRUE(t.copies.isEmpty()); }},
        {"CtrlF9OnAnUnlistedColumnDoesNothing",
         [](B &t) {
             t.bill->Built().FCtrlF9Script = QStringLiteral("OnCtrlF9(GridName:FCdss,FieldName:/FName/,);");
             t.At(QStringLiteral("FItemID"));
         },
         [](B &t) -> QWidget * { return t.bill->FCdss; }, Qt::Key_F9, Qt::ControlModifier,
         [](B &t) { EXPECT_TRUE(t.copies.isEmpty()); }},
    };
    return cases;
}

TEST_P(KeyTable, KeyDoesWhatTheTableSays)
{
    const KeyCase &c = Cases()[GetParam()];
    SCOPED_TRACE(c.name);
    ItemLines({QStringLiteral("a"), QStringLiteral("b")});
    Show();
    c.before(*this);
    QTest::keyClick(c.target(*this), static_cast<Qt::Key>(c.key), c.mods);
    c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTable, ::testing::Range(0, static_cast<int>(Cases().size())),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(Cases()[info.param].name);
                         });

TEST_F(BillKeys, CtrlF2OnAnEmptyGridDoesNothing)
{
    vk::DataSet &ds = ItemLines({});
    Show();
    QTest::keyClick(bill->FCdss, Qt::Key_F2, Qt::ControlModifier);
    EXPECT_TRUE(ds.isEmpty());
    EXPECT_EQ(ds.state(), vk::DataSetState::Browse);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(BillKeys, CtrlF2CopiesTheLineButItsNumbers)
{
    vk::DataSet &ds = ItemLines({QStringLiteral("a"), QStringLiteral("b")});
    Show();
    ds.last();
    QTest::keyClick(bill->FCdss, Qt::Key_F2, Qt::ControlModifier);
    ASSERT_EQ(ds.state(), vk::DataSetState::Insert);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("FName")).asString(), QStringLiteral("b"));
    EXPECT_EQ(ds.fieldByName(QStringLiteral("FQty")).asFloat(), 2.0);
    EXPECT_NE(ds.fieldByName(QStringLiteral("FKEntryID")).asInteger(), 1);
    EXPECT_NE(ds.fieldByName(QStringLiteral("FEntryID")).asInteger(), 2);
}

// F3 fills the cell at the caret the editor had when F3 was pressed; at the start it fills nothing.
TEST_F(BillKeys, F3FillsAtTheRecordedCaret)
{
    vk::DataSet &ds = ItemLines({QStringLiteral("abcd")});
    Cds1().fieldByName(QStringLiteral("FNote")).setValue(QStringLiteral("X"));
    Show();
    At(QStringLiteral("FName"));
    bill->FCdss->setFocus();
    bill->FCdss->edit(bill->FCdss->currentIndex());
    auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(line, nullptr);
    line->setCursorPosition(0);
    QTest::keyClick(line, Qt::Key_F3);
    EXPECT_EQ(bill->FCdss->editorCaret(), 0);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("FName")).asString(), QStringLiteral("abcd"));
    line->setCursorPosition(2);
    QTest::keyClick(line, Qt::Key_F3);
    EXPECT_EQ(bill->FCdss->editorCaret(), 2);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("FName")).asString(), QStringLiteral("ab<X>cd"));
    EXPECT_EQ(line->text(), QStringLiteral("ab<X>cd"));
}

TEST_F(BillKeys, MinusIsRefusedInARedBlueBill)
{
    vk::DataSet &ds = ItemLines({QStringLiteral("ab")});
    bill->Action(QStringLiteral("ActRedBlue"))->setVisible(true);
    Show();
    At(QStringLiteral("FName"));
    bill->FCdss->setFocus();
    bill->FCdss->edit(bill->FCdss->currentIndex());
    auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(line, nullptr);
    line->end(false);
    QTest::keyClicks(line, QStringLiteral("-5"));
    EXPECT_EQ(line->text(), QStringLiteral("ab5"));
    // Without red/blue the sign is typed.
    bill->Action(QStringLiteral("ActRedBlue"))->setVisible(false);
    QTest::keyClicks(line, QStringLiteral("-"));
    EXPECT_EQ(line->text(), QStringLiteral("ab5-"));
    (void)ds;
}

// The lookup combo's list is narrowed by its hint only while it is open.
TEST_F(BillKeys, DropDownFiltersTheListByTheHint)
{
    Show();
    item->showDropDown();
    EXPECT_EQ(vk::controlTag(item), vk::kDroppedDownTag);
    EXPECT_EQ(itemList->recordCount(), 1);
    item->closeDropDown();
    EXPECT_EQ(vk::controlTag(item), 0);
    EXPECT_EQ(itemList->recordCount(), 2);
}

} // namespace
