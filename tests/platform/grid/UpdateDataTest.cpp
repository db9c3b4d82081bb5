// The update-data hook: a grid column or an editor is told of the entered value
// before it is stored, and may change it, store the text instead, or refuse it.
#include "GridFixture.h"

#include "grid/LookupDropDown.h"
#include "grid/editors/TextEditors.h"
#include "support/ActiveWindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace vk;
using namespace vk::test;

namespace {

struct UpdateDataTest : OrdersFixture {
    // The hook's answer for the next entry.
    struct Answer {
        Variant value;
        bool useText = false;
        bool handled = false;
    };

    // Enters `text` into a cell as the grid's line editor does, with the column's hook.
    void EnterInCell(DataGrid &grid, int column, const QString &text)
    {
        const QModelIndex index = grid.model()->index(0, column);
        QStyleOptionViewItem option;
        QWidget *editor = grid.itemDelegate()->createEditor(grid.viewport(), option, index);
        ASSERT_NE(editor, nullptr);
        grid.itemDelegate()->setEditorData(editor, index);
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            combo->setCurrentIndex(combo->findText(text));
        } else if (auto *lookup = qobject_cast<LookupEditor *>(editor)) {
            lookup->setKey(Variant(text));
        } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            line->setText(text);
            line->setModified(true);
        }
        grid.itemDelegate()->setModelData(editor, grid.model(), index);
        delete editor;
    }

    UpdateDataHook Hook(std::vector<UpdateData> &seen, const Answer &answer)
    {
        return [&seen, answer](UpdateData &u) {
            seen.push_back(u);
            if (!answer.value.isNullOrUnassigned())
                u.value = answer.value;
            u.useText = answer.useText;
            u.handled = answer.handled;
            if (answer.useText)
                u.text = QStringLiteral("as text");
        };
    }
};

} // namespace

TEST_F(UpdateDataTest, AColumnHookChangesStoresTheTextOrRefusesBeforeTheStore)
{
    struct Case {
        const char *what;
        int column; // 1: ITEM through its lookup, 2: QTY as typed text, 4: KIND by its pick list
        QString entered;
        Answer answer;
        Variant stored;
    };
    const Case cases[] = {
        {"no change: the entered value is stored", 2, QStringLiteral("7"), {}, Variant(7.0)},
        {"a changed value is stored in its place", 2, QStringLiteral("7"), {Variant(9.0)}, Variant(9.0)},
        {"handled: nothing is stored", 2, QStringLiteral("7"), {Variant(), false, true}, Variant(1234.5)},
        {"a lookup's key goes through the hook",
         1,
         QStringLiteral("S3"),
         {Variant(QStringLiteral("R7"))},
         Variant(QStringLiteral("R7"))},
        {"a pick list's text enters as its key", 4, QStringLiteral("Beta"), {}, Variant(QStringLiteral("B"))},
        {"use-text stores the hook's text",
         1,
         QStringLiteral("S3"),
         {Variant(), true},
         Variant(QStringLiteral("as text"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        orders.cancel();
        orders.first();
        DataGrid grid;
        QList<GridColumn> columns = orderColumns(&items);
        std::vector<UpdateData> seen;
        columns[c.column].onUpdateData = Hook(seen, c.answer);
        grid.columns().setAll(columns);
        grid.setDataSet(&orders);
        EnterInCell(grid, c.column, c.entered);
        ASSERT_EQ(seen.size(), 1u);
        // The hook sees the value to store: a pick list's key for its text.
        EXPECT_EQ(seen[0].value.toString(), c.column == 4 ? QStringLiteral("B") : c.entered);
        const Variant now = orders.fieldByName(grid.columns().at(c.column).fieldName).value();
        EXPECT_EQ(now.toString(), c.stored.toString());
        grid.setDataSet(nullptr);
    }
}

TEST_F(UpdateDataTest, AnEditorsHookMayRefuseOrReplaceTheValue)
{
    orders.first();
    QWidget window;
    auto *edit = new DbTextEdit(&window);
    edit->setDataField(&orders, QStringLiteral("ITEM"));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(WaitForActiveWindow(&window));
    edit->setFocus();
    std::vector<UpdateData> seen;
    Answer answer{Variant(), false, true};
    edit->setUpdateDataHook([&](UpdateData &u) {
        seen.push_back(u);
        u.handled = answer.handled;
        if (!answer.value.isNullOrUnassigned())
            u.value = answer.value;
    });
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("S3"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, QStringLiteral("S3"));
    EXPECT_EQ(orders.fieldByName("ITEM").asString(), QStringLiteral("P1")); // refused
    EXPECT_EQ(edit->text(), QStringLiteral("P1"));
    answer = {Variant(QStringLiteral("R7")), false, false};
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("S3"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(orders.fieldByName("ITEM").asString(), QStringLiteral("R7"));
}
