// The vertical record grid and the tree lists, driven as a user would.
#include "GridFixture.h"

#include "grid/GridColumns.h"
#include "grid/GridTree.h"
#include "grid/RecordGrid.h"
#include "grid/TreeList.h"
#include "grid/editors/LookupTreeEditor.h"
#include "support/ActiveWindow.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <vector>

using namespace vk;
using namespace vk::test;

namespace {
TEST_F(OrdersFixture, RecordGridShowsAndEditsTheCurrentRecord)
{
    RecordGrid grid;
    grid.columns().setAll(orderColumns(&items));
    grid.columns().setVisible(0, false);
    grid.setDataSet(&orders);
    orders.first();
    RecordModel *m = grid.recordModel();
    ASSERT_EQ(m->rowCount(), 7); // the hidden ID is no row
    EXPECT_EQ(m->headerData(0, Qt::Vertical).toString(), QStringLiteral("Item Code"));
    EXPECT_EQ(m->index(0, 0).data().toString(), QStringLiteral("Pencil"));
    EXPECT_EQ(m->index(1, 0).data().toString(), QStringLiteral("1,234.50"));
    orders.setRecNo(2);
    EXPECT_EQ(m->index(0, 0).data().toString(), QStringLiteral("Ruler"));
    EXPECT_EQ(m->index(3, 0).data().toString(), QStringLiteral("Beta"));

    grid.show();
    grid.activateWindow();
    ASSERT_TRUE(WaitForActiveWindow(&grid));
    grid.setCurrentIndex(m->index(1, 0));
    grid.setFocus();
    QTest::keyClicks(&grid, QStringLiteral("4"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(orders.fieldByName("QTY").asFloat(), 42.0);
    EXPECT_EQ(orders.recNo(), 2);
    // A new record shows while it is typed.
    orders.append();
    orders.fieldByName("KIND").setValue("A");
    EXPECT_EQ(m->index(3, 0).data().toString(), QStringLiteral("Alpha"));
    orders.cancel();
}

struct TreeTest : testing::Test {
    DataSet depts;
    void SetUp() override
    {
        ensureGridApp();
        depts.createDataSet(
            {{"ID", FieldType::Integer}, {"PARENT", FieldType::Integer}, {"NAME", FieldType::String, 20}});
        depts.appendRecord({1, Variant::null(), "Head office"});
        depts.appendRecord({2, 1, "Sales"});
        depts.appendRecord({3, 2, "North"});
        depts.appendRecord({4, Variant::null(), "Works"});
    }
};

TEST_F(TreeTest, TreeListFollowsAndMovesTheDataSet)
{
    TreeList tree;
    tree.setShownFields("NAME");
    tree.setDataSet(&depts, "ID", "PARENT");
    DataSetTreeModel *m = tree.treeModel();
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_FALSE(tree.isColumnHidden(2));
    EXPECT_TRUE(tree.isColumnHidden(0));
    const QModelIndex north = m->index(0, 0, m->index(0, 0, m->index(0, 0)));
    EXPECT_EQ(m->index(north.row(), 2, north.parent()).data().toString(), QStringLiteral("North"));
    tree.setCurrentIndex(north);
    EXPECT_EQ(depts.fieldByName("NAME").asString(), QStringLiteral("North"));
    depts.setRecNo(4);
    EXPECT_EQ(tree.currentRecord(), depts.bookmark());
}

TEST_F(TreeTest, LookupTreePicksAKeyAndShowsTheDisplayField)
{
    depts.addCalculatedField("LABEL", FieldType::String, 30);
    depts.onCalcFields = [](DataSet &ds) {
        ds.fieldByName("LABEL").setValue(ds.fieldByName("NAME").asString() + " dept.");
    };
    depts.emptyDataSet();
    depts.appendRecord({1, Variant::null(), "Head office"});
    depts.appendRecord({2, 1, "Sales"});
    depts.appendRecord({3, 2, "North"});
    LookupTreeEdit edit;
    edit.setLookup(&depts, "ID", "NAME", "LABEL", "PARENT");
    edit.setKey(2);
    EXPECT_EQ(edit.text(), QStringLiteral("Sales dept."));
    edit.show();
    QTest::keyClick(&edit, Qt::Key_F4);
    ASSERT_TRUE(edit.isDroppedDown());
    EXPECT_EQ(edit.tree()->currentRecord(), depts.rowAt(1)); // opens on the current key
    QTest::keyClick(&edit, Qt::Key_Down);
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_FALSE(edit.isDroppedDown());
    EXPECT_EQ(edit.key(), Variant(3));
    EXPECT_EQ(edit.text(), QStringLiteral("North dept."));
}
TEST_F(TreeTest, DataAwareTreeWritesThePickedKeyAndALockedOneOpensNothing)
{
    DataSet staff;
    staff.createDataSet({{"NAME", FieldType::String, 20}, {"DEPT", FieldType::Integer}});
    staff.appendRecord({"Ann", 2});
    DbLookupTree edit;
    edit.setLookup(&depts, "ID", "NAME", "NAME", "PARENT");
    edit.setDataField(&staff, "DEPT");
    EXPECT_EQ(edit.text(), QStringLiteral("Sales"));
    edit.show();
    QTest::keyClick(&edit, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(edit.isDroppedDown());
    QTest::keyClick(&edit, Qt::Key_Down);
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(staff.fieldByName("DEPT").asInteger(), 3);
    EXPECT_EQ(edit.text(), QStringLiteral("North"));
    // Another record shows its own department.
    staff.post();
    staff.appendRecord({"Bob", 4});
    EXPECT_EQ(edit.text(), QStringLiteral("Works"));

    edit.setReadOnly(true);
    for (const auto &[key, modifiers] :
         {std::pair{Qt::Key_Down, Qt::AltModifier}, std::pair{Qt::Key_F4, Qt::NoModifier}}) {
        QTest::keyClick(&edit, key, modifiers);
        EXPECT_FALSE(edit.isDroppedDown());
    }
    EXPECT_EQ(staff.fieldByName("DEPT").asInteger(), 4);
}
} // namespace

namespace {
// Setting a key again leaves the line as setting its text again would: same text, cursor,
// selection, modified flag and textChanged signals, whatever the user did to it in between.
TEST_F(TreeTest, SettingAKeyAgainLeavesTheLineAsSettingItsTextDoes)
{
    struct Case {
        const char *name;
        std::function<void(QLineEdit &)> touch;
        Variant key;
    };
    const std::vector<Case> cases = {
        {"same key, untouched", [](QLineEdit &) {}, 2},
        {"same key, cursor moved home", [](QLineEdit &e) { e.setCursorPosition(0); }, 2},
        {"same key, part selected", [](QLineEdit &e) { e.setSelection(1, 2); }, 2},
        {"same key, marked modified", [](QLineEdit &e) { e.setModified(true); }, 2},
        {"another key", [](QLineEdit &) {}, 3},
        {"no key", [](QLineEdit &e) { e.setCursorPosition(1); }, Variant::null()},
    };
    for (const Case &c : cases) {
        LookupTreeEdit edit;
        edit.setLookup(&depts, "ID", "NAME", "NAME", "PARENT");
        edit.setKey(2);
        QLineEdit plain;
        plain.setReadOnly(true);
        plain.setText(edit.text());
        c.touch(edit);
        c.touch(plain);
        int editChanges = 0, plainChanges = 0;
        QObject::connect(&edit, &QLineEdit::textChanged, [&] { ++editChanges; });
        QObject::connect(&plain, &QLineEdit::textChanged, [&] { ++plainChanges; });
        edit.setKey(c.key);
        plain.setText(c.key == Variant(3)          ? QStringLiteral("North")
                      : c.key.isNullOrUnassigned() ? QString()
                                                   : QStringLiteral("Sales"));
        EXPECT_EQ(edit.text(), plain.text()) << c.name;
        EXPECT_EQ(edit.cursorPosition(), plain.cursorPosition()) << c.name;
        EXPECT_EQ(edit.selectedText(), plain.selectedText()) << c.name;
        EXPECT_EQ(edit.isModified(), plain.isModified()) << c.name;
        EXPECT_EQ(editChanges, plainChanges) << c.name;
        EXPECT_EQ(edit.key(), c.key) << c.name;
    }
}
} // namespace

TEST_F(TreeTest, GridTreeClosedShowsNoRowAndOpensOnTheRowsThatStandThen)
{
    DataGrid grid;
    grid.columns().add(GridColumn("ID", "Id", 40));
    grid.columns().add(GridColumn("NAME", "Name", 90));
    grid.setDataSet(&depts);
    GridTreeView tree(grid, "ID", "PARENT", false);
    const GridTreeModel &m = tree.treeModel();
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_FALSE(tree.isExpanded(m.index(0, 0)));
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));
    EXPECT_EQ(tree.header()->sectionSize(1), 90);

    // Closed, it leaves the rows alone while they are replaced: 4 is now under 3, 5 is new.
    tree.treeModel().setOpen(false);
    EXPECT_EQ(m.rowCount(), 0);
    DataSet next;
    next.createDataSet({{"ID", FieldType::Integer}, {"PARENT", FieldType::Integer}, {"NAME", FieldType::String, 20}});
    next.appendRecord({1, Variant::null(), "Head office"});
    next.appendRecord({3, 1, "North"});
    next.appendRecord({4, 3, "Works"});
    next.appendRecord({5, 9, "Lost"});
    depts.setData(next.data());
    EXPECT_EQ(m.rowCount(), 0);
    tree.treeModel().setOpen(true);
    ASSERT_EQ(m.rowCount(), 2); // 1, and 5 whose parent is absent
    const QModelIndex works = m.index(0, 0, m.index(0, 0, m.index(0, 0)));
    EXPECT_EQ(m.index(works.row(), 1, works.parent()).data().toString(), QStringLiteral("Works"));
    // Its current node is the grid's current row.
    tree.setCurrentIndex(works);
    EXPECT_EQ(depts.fieldByName("NAME").asString(), QStringLiteral("Works"));
}
