// The grid as assistive tools meet it, walking down from the window: each row's check box, named
// and ticked or not, ticked by its action; each cell editor a user opens, inside its cell and
// known by its column's title; a tree's cells in the order its rows are shown.
#include "GridFixture.h"

#include "grid/GridAccessible.h"
#include "grid/RowHeader.h"
#include "support/AccessibleWalk.h"
#include "support/ActiveWindow.h"

#include <QAccessible>
#include <QComboBox>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

using namespace vk;
using namespace vk::test;

namespace {

struct GridAccessibleTest : OrdersFixture {
    std::unique_ptr<QWidget> window;
    DataGrid *grid = nullptr;

    void SetUp() override
    {
        OrdersFixture::SetUp();
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        grid = new DataGrid(window.get());
        layout->addWidget(grid);
        grid->columns().setAll(orderColumns(&items));
        grid->setDataSet(&orders);
        window->resize(700, 300);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(WaitForActiveWindow(window.get()));
    }
    void TearDown() override { window.reset(); }

    int col(const char *field) const { return grid->columns().indexOfField(QString::fromUtf8(field)); }

    // The check boxes met walking down from the window: name, and "+" for a ticked one.
    QStringList boxes() const
    {
        QStringList out;
        for (QAccessibleInterface *part : AccessibleTree(window.get()).parts)
            if (part->role() == QAccessible::CheckBox && part->state().checkable)
                out << part->text(QAccessible::Name) + (part->state().checked ? QStringLiteral("+") : QString());
        return out;
    }
};

} // namespace

TEST_F(GridAccessibleTest, RowCheckBoxesAreNamedAndTickedInTheTree)
{
    EXPECT_TRUE(boxes().isEmpty()); // a grid without boxes shows none
    grid->setRowCheckBoxes(true);
    EXPECT_EQ(boxes().join(u','), QStringLiteral(u"选择 1,选择 2,选择 3"));

    // A click on the third row's box shows as its state.
    RowHeader *rows = grid->rowHeader();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->checkBoxRect(2).center());
    EXPECT_EQ(boxes().join(u','), QStringLiteral(u"选择 1,选择 2,选择 3+"));

    // The box's own action ticks its record, as the click does, and takes the tick away again.
    QAccessibleInterface *first = nullptr;
    for (QAccessibleInterface *part : AccessibleTree(window.get()).parts)
        if (part->role() == QAccessible::CheckBox && part->text(QAccessible::Name) == QStringLiteral(u"选择 1"))
            first = part;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->actionInterface(), nullptr);
    EXPECT_EQ(first->parent()->role(), QAccessible::RowHeader);
    first->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QList<Variant> ids;
    for (const Bookmark b : grid->checkedRecords())
        ids << orders.valueAt(b, 0);
    EXPECT_EQ(ids, (QList<Variant>{Variant(1), Variant(3)}));
    EXPECT_TRUE(first->state().checked);
    // The ticks stay with their records when the rows are ordered anew.
    grid->sortByColumnField(col("ID"), Qt::DescendingOrder);
    EXPECT_EQ(boxes().join(u','), QStringLiteral(u"选择 1+,选择 2,选择 3+"));
    first->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(grid->checkedRecords().size(), 1);
}

// Each kind of cell editor, opened as a user opens it: met inside its cell walking down from the
// window, known by its column's title (a combo by the label it is labelled by).
TEST_F(GridAccessibleTest, AnOpenCellEditorIsInItsCellByItsColumnsTitle)
{
    const struct {
        const char *field;
        const char *kind;
        QString title;
    } cases[] = {
        {"ITEM", "QLineEdit", QStringLiteral("Code")},     // a lookup
        {"QTY", "QLineEdit", QStringLiteral("Quantity")},  // a number
        {"KIND", "QComboBox", QStringLiteral("Kind")},     // a pick list
        {"DAY", "QDateEdit", QStringLiteral("Day")},       // a date
        {"NOTE", "QDateTimeEdit", QStringLiteral("Note")}, // a text edited as a date
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        const QModelIndex cell = grid->model()->index(1, col(c.field));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        QTest::keyClick(grid, Qt::Key_F2);
        QWidget *editor = QApplication::focusWidget();
        ASSERT_NE(editor, grid);
        ASSERT_TRUE(editor->inherits(c.kind)) << editor->metaObject()->className();
        if (qobject_cast<QComboBox *>(editor->parentWidget()))
            editor = editor->parentWidget();

        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(grid);
        QAccessibleInterface *inCell = table->tableInterface()->cellAt(1, col(c.field));
        ASSERT_EQ(inCell->childCount(), 1);
        EXPECT_EQ(inCell->child(0)->object(), editor);
        EXPECT_EQ(table->focusChild(), inCell->child(0));
        EXPECT_EQ(AccessibleCaption(AccessibleTree(window.get()).objects.value(editor)), c.title);
        EXPECT_TRUE(UnnamedEditors(window.get()).isEmpty()) << UnnamedEditors(window.get()).join(u'|').toStdString();
        // Left by Tab the editor is gone from its cell.
        QTest::keyClick(editor, Qt::Key_Escape);
        QTest::keyClick(grid, Qt::Key_Tab);
        EXPECT_EQ(inCell->childCount(), 0);
    }
}

// The view names the child of its focus events by the place Qt's own table gives a cell: the grid's
// table lays its children out as Qt's does over the same rows.
TEST_F(GridAccessibleTest, CellsStandWhereTheViewsEventsLookForThem)
{
    grid->setRowCheckBoxes(true);
    QTableView plain(window.get());
    plain.setModel(grid->model());
    QAccessibleInterface *ours = QAccessible::queryAccessibleInterface(grid);
    QAccessibleInterface *qts = QAccessible::queryAccessibleInterface(&plain);
    ASSERT_EQ(ours->childCount(), qts->childCount());
    for (int i = 0; i < qts->childCount(); ++i) {
        QAccessibleInterface *mine = ours->child(i);
        QAccessibleInterface *theirs = qts->child(i);
        ASSERT_EQ(mine->role(), theirs->role()) << i;
        if (theirs->role() == QAccessible::Cell) {
            EXPECT_EQ(mine->text(QAccessible::Name), theirs->text(QAccessible::Name)) << i;
        }
        EXPECT_EQ(ours->indexOfChild(mine), i);
    }
}

// A tree's children: the titles (counted even when hidden, as the view counts them in its focus
// events), then the rows as shown: a closed row's children left out, an open row's after it.
TEST_F(GridAccessibleTest, TreeCellsStandInTheOrderTheRowsAreShown)
{
    installGridAccessibility();
    QStandardItemModel model;
    model.setHorizontalHeaderLabels({QStringLiteral("name"), QStringLiteral("qty")});
    auto row = [](const char *name, const char *qty) {
        return QList<QStandardItem *>{new QStandardItem(QString::fromLatin1(name)),
                                      new QStandardItem(QString::fromLatin1(qty))};
    };
    model.appendRow(row("A", "1"));
    model.item(0)->appendRow(row("A1", "2"));
    model.item(0)->appendRow(row("A2", "3"));
    model.appendRow(row("B", "4"));
    QTreeView tree;
    tree.setModel(&model);
    tree.header()->hide();
    tree.show();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&tree);
    auto shown = [&] {
        QStringList out;
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface *c = iface->child(i);
            EXPECT_EQ(iface->indexOfChild(c), i);
            out << c->text(QAccessible::Name);
        }
        return out.join(u' ');
    };
    EXPECT_EQ(shown(), QStringLiteral("name qty A 1 B 4"));
    EXPECT_TRUE(iface->child(2)->state().collapsed);
    tree.expandAll();
    EXPECT_EQ(shown(), QStringLiteral("name qty A 1 A1 2 A2 3 B 4"));
    EXPECT_TRUE(iface->child(2)->state().expanded);
    tree.setRowHidden(0, model.index(0, 0), true);
    EXPECT_EQ(shown(), QStringLiteral("name qty A 1 A2 3 B 4"));
    EXPECT_EQ(iface->tableInterface()->cellAt(2, 1)->text(QAccessible::Name), QStringLiteral("4"));
}
