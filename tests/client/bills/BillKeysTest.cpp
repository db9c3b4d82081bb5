// The bill window's keys on a window with hand-made datasets: the key table, line copy, cell fill,
// the drop-down filter, through the keys a user presses.
#include "BillKeysFixture.h"

#include "grid/editors/DateEditors.h"

#include <QCalendarWidget>

namespace {

// Each row: what the window is like, the key pressed where, and what must then hold.
struct KeyCase {
    // Used both as the SCOPED_TRACE label and as the generated test name, so each entry must be
    // unique and made only of letters, digits and underscores, as gtest requires of parameter
    // names.
    const char *name;
    // Runs after the two item lines are loaded and the window is shown, so it may set focus,
    // change actions or move to a column.
    std::function<void(BillKeys &)> before;
    // The widget that receives the key click; it is evaluated after the set-up step, so it can
    // return a widget that step prepared.
    std::function<QWidget *(BillKeys &)> target;
    // Kept as an int and cast back to Qt::Key when the key is sent.
    int key;
    Qt::KeyboardModifiers mods;
    // Runs right after the single key click; QTest::keyClick delivers the key synchronously, so no
    // event loop is needed before checking.
    std::function<void(BillKeys &)> check;
};

// The parameter is only an index into Cases(); the case data itself stays in the shared table.
class KeyTable : public BillKeys, public ::testing::WithParamInterface<int> {};

// The table is a function-local static built on first use, so the suite registration and every
// test instance read the same entries, and an entry's position is its parameter value.
const std::vector<KeyCase> &Cases()
{
    using B = BillKeys;
    static const std::vector<KeyCase> cases{
        {"InsertInBrowsingGridNumbersTheNewLineBefore", [](B &) {}, [](B &t) -> QWidget * { return t.bill->FCdss; },
         Qt::Key_Insert, Qt::NoModifier,
         [](B &t) {
             // Insert on a grid that is only browsed puts the dataset in Insert state and records
             // -1 as the insert step; the next case, already editing, expects 1 instead.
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
             // The item combo must hold focus so that the Return sent to it is the key whose
             // effect on focus is checked.
             t.item->setFocus();
             // Setting this tag by hand makes the combo count as an open list without opening its
             // popup, so Enter must leave focus on it.
             vk::setControlTag(t.item, vk::kDroppedDownTag);
         },
         [](B &t) -> QWidget * { return t.item; }, Qt::Key_Return, Qt::NoModifier,
         [](B &t) { EXPECT_EQ(QApplication::focusWidget(), t.item); }},
        {"CtrlEnterLeavesTheGridForward", [](B &t) { t.bill->FCdss->setFocus(); },
         [](B &t) -> QWidget * { return t.bill->FCdss; }, Qt::Key_Return, Qt::ControlModifier,
         [](B &t) {
             // Focus must be neither the grid itself nor any child of it, such as an open cell
             // editor.
             EXPECT_FALSE(t.bill->FCdss->isAncestorOf(QApplication::focusWidget()) ||
                          QApplication::focusWidget() == t.bill->FCdss);
         }},
        {"PlainEnterStaysInTheGrid", [](B &t) { t.bill->FCdss->setFocus(); },
         [](B &t) -> QWidget * { return t.bill->FCdss; }, Qt::Key_Return, Qt::NoModifier,
         [](B &t) { EXPECT_EQ(QApplication::focusWidget(), t.bill->FCdss); }},
        {"F7OnALookupColumnPicksAndStores",
         [](B &t) {
             // The value the fixture's picker hands back; the picker also appends one entry per
             // request to t.picks.
             t.picked = vk::Variant(QStringLiteral("I2"));
             t.At(QStringLiteral("FItemID"));
         },
         [](B &t) -> QWidget * { return t.bill->FCdss; }, Qt::Key_F7, Qt::NoModifier,
         [](B &t) {
             // Exactly one request is expected, made with the class id 12 (the id the expected SQL
             // below uses), the field name and the line's value before the pick.
             EXPECT_EQ(t.picks, QStringList{QStringLiteral("12|FItemID|I1")});
             EXPECT_EQ(t.bill->DetailDataSet(QStringLiteral("Cdss"))->fieldByName(QStringLiteral("FItemID")).asString(),
                       QStringLiteral("I2"));
             // The table-name query must match character for character; on failure the streamed
             // text lists every statement the fixture recorded.
             EXPECT_TRUE(
                 t.keys.sqls.contains(DBNAME + QStringLiteral("|SELECT CASE WHEN FLookUpFags=1 THEN FTableName+'_V' "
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
             // Disabling ActSave is how these tests put the bill in browse mode.
             t.bill->Action(QStringLiteral("ActSave"))->setEnabled(false);
             t.At(QStringLiteral("FItemID"));
         },
         [](B &t) -> QWidget * { return t.bill->FCdss; }, Qt::Key_F7, Qt::NoModifier,
         [](B &t) { EXPECT_TRUE(t.picks.isEmpty()); }},
        {"F7WhileBusyDoesNothing",
         [](B &t) {
             t.At(QStringLiteral("FItemID"));
             // An ASSERT inside a lambda returns only from the lambda, so on failure the key is
             // still sent; the check step ends with EndBusy to pair with this call.
             ASSERT_FALSE(t.bill->TryBeginBusy());
         },
         [](B &t) -> QWidget * { return t.bill->FCdss; }, Qt::Key_F7, Qt::NoModifier,
         [](B &t) {
             EXPECT_TRUE(t.picks.isEmpty());
             // Called after the assertion so the check still runs when nothing was picked.
             t.bill->EndBusy();
         }},
        {"F7OnZptype99PicksNothing", [](B &t) { t.At(QStringLiteral("ZPTYPE")); },
         [](B &t) -> QWidget * { return t.bill->FCdss; }, Qt::Key_F7, Qt::NoModifier,
         [](B &t) {
             EXPECT_TRUE(t.picks.isEmpty());
             // Both item lines loaded by the test body remain, so F7 here neither picks nor adds a
             // line.
             EXPECT_EQ(t.bill->DetailDataSet(QStringLiteral("Cdss"))->recordCount(), 2);
         }},
        {"F7OnAHeaderLookupPicksAndReloadsTheList",
         [](B &t) {
             t.picked = vk::Variant(QStringLiteral("I2"));
             // The header's lookup combo, not the grid, receives F7 in this case.
             t.item->setFocus();
         },
         [](B &t) -> QWidget * { return t.item; }, Qt::Key_F7, Qt::NoModifier,
         [](B &t) {
             EXPECT_EQ(t.picks.size(), 1);
             // The header field bound to the combo takes the picked value.
             EXPECT_EQ(t.bill->Cds1().fieldByName(QStringLiteral("FItem")).asString(), QStringLiteral("I2"));
         }},
        {"CtrlF9WithoutTheCommandDoesNothing", [](B &t) { t.At(QStringLiteral("FItemID")); },
         [](B &t) -> QWidget * { return t.bill->FCdss; }, Qt::Key_F9, Qt::ControlModifier,
         [](B &t) { EXPECT_TRUE(t.copies.isEmpty()); }},
        {"CtrlF9OnAListedColumnCopies",
         [](B &t) {
             // The script names the grid and lists the allowed field names between slashes;
             // FItemID is listed here.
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
             // Only FName is listed, so Ctrl+F9 on FItemID must be ignored.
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
    // Cases() returns the same static vector used at registration, so the index is always in
    // range.
    const KeyCase &c = Cases()[GetParam()];
    // Tags every failure message with the case name, since all cases share this one test body.
    SCOPED_TRACE(c.name);
    // Every case starts from the same two lines, "a" and "b"; the ZPTYPE case's record count of 2
    // depends on this.
    ItemLines({QStringLiteral("a"), QStringLiteral("b")});
    // Showing comes before the case's set-up, so its setFocus calls act on visible widgets.
    Show();
    c.before(*this);
    QTest::keyClick(c.target(*this), static_cast<Qt::Key>(c.key), c.mods);
    c.check(*this);
}

// Range is half-open, giving indices 0 to size-1; Cases() is called here at registration time,
// before any test runs.
INSTANTIATE_TEST_SUITE_P(Keys, KeyTable, ::testing::Range(0, static_cast<int>(Cases().size())),
                         [](const ::testing::TestParamInfo<int> &info) {
                             // Names each instance after its entry instead of its index, so a
                             // failing case is reported by name.
                             return std::string(Cases()[info.param].name);
                         });

TEST_F(BillKeys, CtrlF2OnAnEmptyGridDoesNothing)
{
    // With no lines, Ctrl+F2 has nothing to copy.
    vk::DataSet &ds = ItemLines({});
    Show();
    QTest::keyClick(bill->FCdss, Qt::Key_F2, Qt::ControlModifier);
    EXPECT_TRUE(ds.isEmpty());
    EXPECT_EQ(ds.state(), vk::DataSetState::Browse);
    // No message box may be raised either; the fixture collects any shown boxes in this list.
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(BillKeys, CtrlF2CopiesTheLineButItsNumbers)
{
    vk::DataSet &ds = ItemLines({QStringLiteral("a"), QStringLiteral("b")});
    Show();
    // The copy source is the second line, "b", so the copied values can be told apart from the
    // first line's.
    ds.last();
    QTest::keyClick(bill->FCdss, Qt::Key_F2, Qt::ControlModifier);
    ASSERT_EQ(ds.state(), vk::DataSetState::Insert);
    // The new line is still in Insert state with the copied values, not yet posted.
    EXPECT_EQ(ds.fieldByName(QStringLiteral("FName")).asString(), QStringLiteral("b"));
    EXPECT_EQ(ds.fieldByName(QStringLiteral("FQty")).asFloat(), 2.0);
    // The line-numbering fields must not carry over from the source line.
    EXPECT_NE(ds.fieldByName(QStringLiteral("FKEntryID")).asInteger(), 1);
    EXPECT_NE(ds.fieldByName(QStringLiteral("FEntryID")).asInteger(), 2);
}

// F3 fills the cell at the caret the editor had when F3 was pressed; at the start it fills nothing.
TEST_F(BillKeys, F3FillsAtTheRecordedCaret)
{
    vk::DataSet &ds = ItemLines({QStringLiteral("abcd")});
    // The header note "X" is what F3 inserts, wrapped as "<X>".
    Cds1().fieldByName(QStringLiteral("FNote")).setValue(QStringLiteral("X"));
    Show();
    At(QStringLiteral("FName"));
    bill->FCdss->setFocus();
    bill->FCdss->edit(bill->FCdss->currentIndex());
    // After edit() the grid's cell editor has focus; the ASSERT stops the test before a null
    // editor would be used.
    auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(line, nullptr);
    line->setCursorPosition(0);
    QTest::keyClick(line, Qt::Key_F3);
    // The grid stores the caret the editor had when F3 arrived; at 0 the value stays "abcd".
    EXPECT_EQ(bill->FCdss->editorCaret(), 0);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("FName")).asString(), QStringLiteral("abcd"));
    line->setCursorPosition(2);
    QTest::keyClick(line, Qt::Key_F3);
    EXPECT_EQ(bill->FCdss->editorCaret(), 2);
    // With the caret at 2, "abcd" splits into "ab" and "cd" with "<X>" placed between them, giving
    // "ab<X>cd".
    EXPECT_EQ(ds.fieldByName(QStringLiteral("FName")).asString(), QStringLiteral("ab<X>cd"));
    // The open editor shows the new value too, not only the dataset.
    EXPECT_EQ(line->text(), QStringLiteral("ab<X>cd"));
}

TEST_F(BillKeys, MinusIsRefusedInARedBlueBill)
{
    vk::DataSet &ds = ItemLines({QStringLiteral("ab")});
    // A visible ActRedBlue is what marks the bill as red/blue for the minus check.
    bill->Action(QStringLiteral("ActRedBlue"))->setVisible(true);
    Show();
    At(QStringLiteral("FName"));
    bill->FCdss->setFocus();
    bill->FCdss->edit(bill->FCdss->currentIndex());
    auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(line, nullptr);
    // Moves the caret to the end without selecting, so the typed characters are appended.
    line->end(false);
    QTest::keyClicks(line, QStringLiteral("-5"));
    // The "-" is dropped and the "5" is typed, turning "ab" into "ab5".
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
    // While open, the list holds only the one record matching the hint.
    EXPECT_EQ(itemList->recordCount(), 1);
    item->closeDropDown();
    EXPECT_EQ(vk::controlTag(item), 0);
    // Closing clears the tag back to 0 and restores both records of the list.
    EXPECT_EQ(itemList->recordCount(), 2);
}

// A date editor's calendar is made when it first drops down, and marks the editor with Tag 999
// while it is open, each time, like an open list.
TEST_F(BillKeys, AnOpenCalendarMarksItsDateEditor)
{
    Cds1().fieldByName(QStringLiteral("FOther")).setValue(vk::Variant::null());
    // The date editor is placed on the bill for the FOther field, which was set to null just
    // before.
    auto *date = Editor<vk::DbDateEdit>(QStringLiteral("FOther"), 100);
    Show();
    // No calendar exists before the first drop-down, as it is only made then.
    EXPECT_EQ(date->findChild<QCalendarWidget *>(), nullptr);
    date->setFocus();
    // A second round checks that reopening the already-made calendar sets the tag again.
    for (int round = 0; round < 2; ++round) {
        // A click on the editor's arrow.
        QTest::mouseClick(date, Qt::LeftButton, {}, QPoint(date->width() - 4, date->height() / 2));
        QCalendarWidget *calendar = date->findChild<QCalendarWidget *>();
        ASSERT_NE(calendar, nullptr);
        ASSERT_TRUE(calendar->window()->isVisible()) << round;
        EXPECT_EQ(vk::controlTag(date), vk::kDroppedDownTag) << round;
        // Escape sent to the calendar closes its popup window.
        QTest::keyClick(calendar, Qt::Key_Escape);
        EXPECT_FALSE(calendar->window()->isVisible()) << round;
        EXPECT_EQ(vk::controlTag(date), 0) << round;
    }
}

// An open lookup tree marks its editor with Tag 999 like an open list: Enter then picks in the
// tree and leaves the focus where it is; the closed tree clears the mark.
TEST_F(BillKeys, AnOpenLookupTreeKeepsEnter)
{
    // The lookup tree's source dataset, registered on the bill under this name.
    vk::DataSet &groups = bill->AddDataSet(QStringLiteral("TC31"));
    groups.createDataSet({{QStringLiteral("FID"), vk::FieldType::String, 10},
                          {QStringLiteral("FParentID"), vk::FieldType::String, 10},
                          {QStringLiteral("FName"), vk::FieldType::String, 20}});
    groups.appendRecord({QStringLiteral("G1"), QString(), QStringLiteral("tools")});
    // "saws" is a child of "tools" through FParentID, giving the tree two levels.
    groups.appendRecord({QStringLiteral("G2"), QStringLiteral("G1"), QStringLiteral("saws")});
    auto *tree = Editor<vk::DbLookupTree>(QStringLiteral("FOther"), 100);
    // The arguments are the list dataset, its key field, its display fields and the parent field
    // that builds the tree.
    tree->setLookup(&groups, QStringLiteral("FID"), QStringLiteral("FName"), QStringLiteral("FName"),
                    QStringLiteral("FParentID"));
    Show();
    tree->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), tree);
    EXPECT_EQ(vk::controlTag(tree), 0);
    tree->showDropDown();
    EXPECT_EQ(vk::controlTag(tree), vk::kDroppedDownTag);
    // Down moves within the open tree, and Return then picks there instead of moving focus.
    QTest::keyClick(tree, Qt::Key_Down);
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), tree);
    EXPECT_FALSE(tree->isDroppedDown());
    EXPECT_EQ(vk::controlTag(tree), 0);
    // Closed, Enter moves on as in any editor.
    QTest::keyClick(tree, Qt::Key_Return);
    // With the tree closed and its tag back at 0, Return moves focus to another editor.
    EXPECT_NE(QApplication::focusWidget(), tree);
}

} // namespace

namespace {

// F7 on a picture shows it beside the cell, also in a bill that is only browsed; the file-path
// column takes the chosen file; a parameter group that names no parameter shows no box.
class FloatBoxes : public BillKeys {
protected:
    // Rebuilds the Cdss dataset with a picture field and a file-path field, holding one line whose
    // picture is null and whose path is empty, binds the grid to it and positions on that line.
    vk::DataSet &PictureLines()
    {
        vk::DataSet &ds = *bill->DetailDataSet(QStringLiteral("Cdss"));
        ds.createDataSet({{QStringLiteral("VKI"), vk::FieldType::String, 38},
                          {QStringLiteral("FPic"), vk::FieldType::Graphic},
                          {QStringLiteral("FPath"), vk::FieldType::String, 200}});
        ds.appendRecord({QStringLiteral("{L1}"), vk::Variant::null(), QString()});
        // Merging the change log makes the appended line count as loaded data rather than a
        // pending insert.
        ds.mergeChangeLog();
        bill->FCdss->setDataSet(&ds);
        // Columns are made from the new fields, so the FPath column exists before it is looked up.
        bill->FCdss->addFieldColumns();
        const int path = bill->FCdss->columns().indexOfField(QStringLiteral("FPath"));
        // The column is taken as a value, so the filePath flag only applies once it is written
        // back with set.
        vk::GridColumn c = bill->FCdss->columns().at(path);
        c.filePath = true;
        bill->FCdss->columns().set(path, c);
        ds.first();
        return ds;
    }
};

TEST_F(FloatBoxes, F7ShowsThePictureEvenWhenBrowsing)
{
    PictureLines();
    bill->Action(QStringLiteral("ActSave"))->setEnabled(false);
    Show();
    At(QStringLiteral("FPic"));
    QTest::keyClick(bill->FCdss, Qt::Key_F7);
    // The picture box opens even though ActSave is disabled, and its title is the field name.
    ASSERT_TRUE(bill->IMAGEGB->isVisible());
    EXPECT_EQ(bill->IMAGEGB->title(), QStringLiteral("FPic"));
    // Read-only while saving is disabled.
    EXPECT_FALSE(bill->IMAGEGB->findChild<QWidget *>(QStringLiteral("DBImageEhOFBill"))->isEnabled());
    // Closing the box through its button hides it again.
    bill->Button1Click();
    EXPECT_FALSE(bill->IMAGEGB->isVisible());
}

TEST_F(FloatBoxes, F7OnAFilePathTakesTheChosenFile)
{
    vk::DataSet &ds = PictureLines();
    // For as long as this hook is in scope, any file dialog returns this fixed path without being
    // shown.
    vk::ScopedFileDialogHook files(
        [](const vk::FileDialogRequest &) { return std::optional<QString>(QStringLiteral("/data/a.pdf")); });
    Show();
    At(QStringLiteral("FPath"));
    QTest::keyClick(bill->FCdss, Qt::Key_F7);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("FPath")).asString(), QStringLiteral("/data/a.pdf"));
    // Browsing chooses no file.
    ds.cancel();
    bill->Action(QStringLiteral("ActSave"))->setEnabled(false);
    QTest::keyClick(bill->FCdss, Qt::Key_F7);
    // With ActSave disabled, F7 sets no file, so the field stays empty.
    EXPECT_EQ(ds.fieldByName(QStringLiteral("FPath")).asString(), QString());
}

TEST_F(FloatBoxes, AGroupNamingNoParameterShowsNoBox)
{
    // The parameter list has one code, P1, whose CNAME appears in the second group string but not
    // in the first.
    vk::DataSet &params = bill->AddDataSet(QStringLiteral("ParamData"));
    params.createDataSet(
        {{QStringLiteral("CODE"), vk::FieldType::String, 10}, {QStringLiteral("CNAME"), vk::FieldType::String, 20}});
    params.appendRecord({QStringLiteral("P1"), QStringLiteral(u"颜色")});
    Show();
    // No CNAME in ParamData matches this group's only name, so the box must stay hidden.
    bill->ShowParamGroup(QStringLiteral(u"[尺寸]"));
    EXPECT_FALSE(bill->GroupParams->isVisible());
    // A named one moves into the box, and back home when the box closes.
    auto *editor = new QLineEdit(&bill->Param());
    editor->setObjectName(QStringLiteral("ComParamFP1"));
    editor->move(30, 40);
    // The entry keeps the editor's home position 30,40, which is restored when the box closes.
    bill->Built().FParamControls.push_back({editor, 30, 40});
    bill->ShowParamGroup(QStringLiteral(u"[尺寸][颜色]"));
    EXPECT_TRUE(bill->GroupParams->isVisible());
    // The named parameter's editor is moved into the box's Panel5 while the box is open.
    EXPECT_EQ(editor->parentWidget()->objectName(), QStringLiteral("Panel5"));
    // Another line closes it.
    vk::DataSet &lines = ItemLines({QStringLiteral("a"), QStringLiteral("b")});
    // Moving to another line closes the box and returns the editor to its page at its recorded
    // position.
    lines.last();
    EXPECT_FALSE(bill->GroupParams->isVisible());
    EXPECT_EQ(editor->parentWidget(), &bill->Param());
    EXPECT_EQ(editor->pos(), QPoint(30, 40));
}

} // namespace

namespace {

// Delete clears a parameter combo's value; its other keys are the header's.
TEST_F(BillKeys, DeleteClearsAParameterCombo)
{
    vk::DataSet &values = bill->CDSParam();
    values.createDataSet({{QStringLiteral("COLOR"), vk::FieldType::String, 10}});
    values.appendRecord({QStringLiteral("I1")});
    // The combo is named like a parameter editor and bound to the COLOR field of the parameter
    // values.
    auto *combo = new vk::DbLookupCombo(&bill->Param());
    combo->setObjectName(QStringLiteral("ComParamFP1"));
    combo->setDataField(&values, QStringLiteral("COLOR"));
    vk::ColumnLookup lookup;
    lookup.list = itemList;
    lookup.keyField = QStringLiteral("FItemID");
    lookup.resultField = QStringLiteral("FName");
    combo->setLookup(lookup);
    // Registering the combo before BindParamKeys lets that call attach the parameter keys to it.
    bill->Built().FParamControls.push_back({combo, 10, 10});
    bill->BindParamKeys();
    Show();
    // The parameters tab must be current so that the combo is visible and can take focus.
    bill->PageControl1().setCurrentWidget(bill->findChild<QWidget *>(QStringLiteral("TabParams")));
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Delete);
    EXPECT_TRUE(values.fieldByName(QStringLiteral("COLOR")).isNull());
    // F7 picks from the module list its dataset names ("TC" + id).
    picked = vk::Variant(QStringLiteral("I2"));
    QTest::keyClick(combo, Qt::Key_F7);
    // The third part of the request is empty because Delete has already cleared the value.
    EXPECT_EQ(picks, QStringList{QStringLiteral("12|FItemID|")});
    EXPECT_EQ(values.fieldByName(QStringLiteral("COLOR")).asString(), QStringLiteral("I2"));
}

} // namespace

namespace {

// Enter in a bar-code box takes the chosen source kind's parameters, remembers the code and
// empties the box for the next scan.
TEST_F(BillKeys, EnterInABarCodeBoxPullsAndClearsIt)
{
    ItemLines({QStringLiteral("a")});
    vk::DataSet &cds = bill->AddDataSet(QStringLiteral("CDS"));
    cds.createDataSet({{QStringLiteral("FFiled"), vk::FieldType::String, 20},
                       {QStringLiteral("FLookUpFileds"), vk::FieldType::String, 200},
                       {QStringLiteral("FDisplayFiled"), vk::FieldType::String, 200},
                       {QStringLiteral("FKeyFiled"), vk::FieldType::String, 20},
                       {QStringLiteral("FFunction"), vk::FieldType::String, 20}});
    // The first config row sets only FFiled; the second row for FSrurceType carries the per-kind
    // parameter text.
    cds.appendRecord({QStringLiteral("FNote"), QString(), QString(), QString(), QString()});
    // Each kind code is followed by its parameters in parentheses; the entries are separated by
    // semicolons.
    cds.appendRecord({QStringLiteral("FSrurceType"), QStringLiteral("201:(ToBill:Cdss,);203:(ToBill:Cdss,Red:1,);"),
                      QStringLiteral("FNumber"), QStringLiteral("Cdss"), QString()});
    auto *kind = new vk::DbComboBox(&bill->P());
    kind->setObjectName(QStringLiteral("TE8"));
    // The kind combo stores its chosen code, 201 or 203, in the header field FOther.
    kind->setDataField(&Cds1(), QStringLiteral("FOther"));
    kind->setItems({QStringLiteral(u"采购订单"), QStringLiteral(u"销售订单")},
                   {QStringLiteral("201"), QStringLiteral("203")});
    auto *box = new QLineEdit(&bill->P());
    box->setObjectName(QStringLiteral("GetBillNo8"));
    // Binds the bill's keys to the box, so Return in it runs the scan handling.
    bill->BindKeys(box);
    Show();
    Cds1().fieldByName(QStringLiteral("FOther")).setValue(QStringLiteral("203"));
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("6901"));
    QTest::keyClick(box, Qt::Key_Return);
    // With kind 203 chosen, its text in parentheses is taken as the source script.
    EXPECT_EQ(bill->FSourceScript, QStringLiteral("ToBill:Cdss,Red:1,"));
    EXPECT_EQ(bill->FLastBarCode, QStringLiteral("6901"));
    EXPECT_EQ(box->text(), QString());
    // Without a chosen kind nothing is pulled and the code stays for another try.
    Cds1().fieldByName(QStringLiteral("FOther")).setValue(QStringLiteral("999"));
    QTest::keyClicks(box, QStringLiteral("6902"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(bill->FLastBarCode, QStringLiteral("6901"));
    // Nothing was pulled, so the last code stays "6901" and the box keeps "6902".
    EXPECT_EQ(box->text(), QStringLiteral("6902"));
}

} // namespace
