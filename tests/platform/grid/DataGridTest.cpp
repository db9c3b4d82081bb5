// The grid driven as a user drives it: keys, typing into cells, title clicks, drop-downs, the
// footer after edits, frozen columns, row check boxes, find.
#include "GridFixture.h"

#include "grid/FrozenColumnsView.h"
#include "grid/GridFind.h"
#include "grid/GridHeader.h"
#include "grid/GridSearchPanel.h"
#include "grid/LookupDropDown.h"

#include <QHeaderView>
#include <QTableView>
#include "grid/RowHeader.h"

#include "forms/ModalHook.h"
#include "support/ZoneRule.h"
#include "support/ActiveWindow.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace vk;
using namespace vk::test;

namespace {
struct DataGridTest : OrdersFixture {
    std::unique_ptr<DataGrid> grid;

    void SetUp() override
    {
        OrdersFixture::SetUp();
        grid = std::make_unique<DataGrid>();
        grid->columns().setAll(orderColumns(&items));
        grid->setDataSet(&orders);
        grid->setFooterVisible(true);
        grid->resize(500, 300);
        grid->show();
        grid->activateWindow();
        ASSERT_TRUE(WaitForActiveWindow(grid.get()));
    }
    void TearDown() override { grid.reset(); }

    int col(const char *field) const { return grid->columns().indexOfField(QString::fromUtf8(field)); }
    QWidget *focused() const { return QApplication::focusWidget() ? QApplication::focusWidget() : grid.get(); }
    void type(const QString &text)
    {
        for (QChar c : text)
            QTest::keyClick(focused(), c.toLatin1());
    }
    // Editors commit Enter through a queued call: let it run.
    void key(Qt::Key k, Qt::KeyboardModifiers m = {})
    {
        QTest::keyClick(focused(), k, m);
        QCoreApplication::processEvents();
    }
    QString cell(int row, const char *field) const { return grid->gridModel()->displayText(row, col(field)); }
    // Clicks the bottom title cell of a column.
    void clickTitle(int column)
    {
        QHeaderView *h = grid->horizontalHeader();
        const QPoint p(h->sectionViewportPosition(column) + h->sectionSize(column) / 3, h->height() - 4);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, p);
    }
};

TEST_F(DataGridTest, TypingIntoACellPostsItAndMovesTheFooter)
{
    grid->setCurrentCell(1, col("QTY"));
    type(QStringLiteral("1,000.5"));
    ASSERT_TRUE(qobject_cast<QLineEdit *>(focused()));
    key(Qt::Key_Return);
    EXPECT_EQ(cell(1, "QTY"), QStringLiteral("1,000.50"));
    orders.setRecNo(2);
    EXPECT_DOUBLE_EQ(orders.fieldByName("QTY").asFloat(), 1000.5);
    EXPECT_EQ(grid->footerText(col("QTY")), QStringLiteral("2,235.00"));
    // Escape throws the typing away.
    grid->setCurrentCell(0, col("QTY"));
    type(QStringLiteral("9"));
    key(Qt::Key_Escape);
    EXPECT_EQ(cell(0, "QTY"), QStringLiteral("1,234.50"));
    EXPECT_EQ(orders.state(), DataSetState::Browse);
}

TEST_F(DataGridTest, EnterMovesToTheNextShownColumn)
{
    grid->setEnterMovesToNextColumn(true);
    grid->columns().setVisible(col("PRICE"), false);
    grid->setCurrentCell(0, col("QTY"));
    key(Qt::Key_Return);
    EXPECT_EQ(grid->currentColumn(), col("KIND")); // the hidden price is skipped
    key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(grid->currentColumn(), col("QTY"));
    // Typing then Enter commits and moves on.
    type(QStringLiteral("5"));
    key(Qt::Key_Return);
    EXPECT_EQ(cell(0, "QTY"), QStringLiteral("5.00"));
    EXPECT_EQ(grid->currentColumn(), col("KIND"));
    // From the last column to the first of the next row, and back.
    grid->setCurrentCell(0, col("NOTE"));
    key(Qt::Key_Return);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(grid->currentColumn(), col("ID"));
    key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(grid->currentColumn(), col("NOTE"));
}

TEST_F(DataGridTest, TitleClicksOrderTheDataSet)
{
    clickTitle(col("DAY"));
    EXPECT_EQ(orders.indexName(), QStringLiteral("GRID_TITLE_ORDER"));
    EXPECT_EQ(cell(0, "ID"), QStringLiteral("2"));
    EXPECT_EQ(grid->sortColumn(), col("DAY"));
    clickTitle(col("DAY"));
    EXPECT_EQ(grid->sortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(cell(0, "ID"), QStringLiteral("3"));
    // A click on a merged upper title does not order.
    QHeaderView *h = grid->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(col("QTY")) + 5, 3));
    EXPECT_EQ(grid->sortColumn(), col("DAY"));
    // The footer follows rows moved by the order without a recount.
    EXPECT_EQ(grid->footerText(col("QTY")), QStringLiteral("1,237.50"));
}

TEST_F(DataGridTest, PickListCellsOfferTheTexts)
{
    grid->setCurrentCell(0, col("KIND"));
    key(Qt::Key_F2);
    auto *combo = qobject_cast<QComboBox *>(focused());
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Alpha"));
    combo->setCurrentIndex(1);
    key(Qt::Key_Return);
    orders.first();
    EXPECT_EQ(orders.fieldByName("KIND").asString(), QStringLiteral("B"));
}

TEST_F(DataGridTest, LookupListNarrowsWhileTypingAndPicksTheKey)
{
    grid->setCurrentCell(1, col("ITEM"));
    type(QStringLiteral("pa"));
    auto *editor = qobject_cast<LookupEditor *>(focused());
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->isDroppedDown());
    EXPECT_EQ(editor->dropDown()->rowCount(), 1); // "Paper" only
    key(Qt::Key_Backspace);
    EXPECT_EQ(editor->dropDown()->rowCount(), 4); // "p" in any shown field: Pencil, Paper, Stapler, "pc"
    const int width = grid->columnWidth(col("ITEM"));
    EXPECT_GE(editor->dropDown()->width(), 3 * width);
    EXPECT_LE(editor->dropDown()->width(), 5 * width);
    // The list shows its rows without titles: the lookup's field names are no words for a user.
    EXPECT_TRUE(editor->dropDown()->list()->horizontalHeader()->isHidden());
    key(Qt::Key_Down);
    key(Qt::Key_Return); // picks the highlighted row, the editor stays
    EXPECT_FALSE(editor->isDroppedDown());
    EXPECT_EQ(editor->text(), QStringLiteral("Paper"));
    key(Qt::Key_Return); // leaves the cell
    orders.setRecNo(2);
    EXPECT_EQ(orders.fieldByName("ITEM").asString(), QStringLiteral("P2"));
    EXPECT_EQ(cell(1, "ITEM"), QStringLiteral("Paper"));
}

TEST_F(DataGridTest, DateTimeScriptColumnsEditAsDates)
{
    grid->setCurrentCell(0, col("NOTE"));
    key(Qt::Key_F2);
    auto *edit = qobject_cast<QDateEdit *>(focused());
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->date(), QDate(2024, 1, 5));
    edit->setDate(QDate(2024, 2, 29));
    key(Qt::Key_Return);
    orders.first();
    EXPECT_EQ(orders.fieldByName("NOTE").asString(), QStringLiteral("2024-02-29"));
    // Opening and leaving a date editor on an empty cell writes nothing.
    grid->setCurrentCell(1, col("NOTE"));
    key(Qt::Key_F2);
    key(Qt::Key_Return);
    orders.setRecNo(2);
    EXPECT_TRUE(orders.fieldByName("NOTE").isNull());
}

// A date-time cell in a zone with daylight saving: the editor opens on the stored wall clock (a
// time the clocks skip included), leaving it untouched writes nothing, and a stepped day is
// written with the time shown.
TEST_F(DataGridTest, DateTimeCellsKeepTheWallClockInADaylightSavingZone)
{
    const ZoneRule zone(ZoneRule::kEastern);
    const double skipped = toOleDate(QDate(2027, 3, 14), QTime(2, 30));
    DataSet log;
    log.createDataSet({{"AT", FieldType::DateTime}});
    log.appendRecord({Variant::fromOleDate(skipped)});
    log.appendRecord({Variant::fromOleDate(skipped - 1)});
    grid->columns().clear();
    grid->setDataSet(&log);
    grid->setCurrentCell(0, 0);
    key(Qt::Key_F2);
    auto *edit = qobject_cast<QDateTimeEdit *>(focused());
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text(), QStringLiteral("2027-03-14 02:30:00"));
    key(Qt::Key_Tab);
    EXPECT_EQ(log.state(), DataSetState::Browse);
    log.setRecNo(1);
    EXPECT_DOUBLE_EQ(log.fieldByName("AT").value().toOleDate(), skipped);

    grid->setCurrentCell(1, 0);
    key(Qt::Key_F2);
    edit = qobject_cast<QDateTimeEdit *>(focused());
    ASSERT_TRUE(edit);
    edit->setSelectedSection(QDateTimeEdit::DaySection);
    type(QStringLiteral("14")); // 2027-03-13 02:30 to the skipped hour of the next day
    key(Qt::Key_Return);
    log.setRecNo(2);
    EXPECT_DOUBLE_EQ(log.fieldByName("AT").value().toOleDate(), skipped);
    EXPECT_EQ(grid->gridModel()->displayText(1, 0), QStringLiteral("2027-03-14 02:30:00"));
}

// Typing into the search edit narrows the rows to those with a shown cell holding the text, as
// the cell shows it (lookup names, pick-list texts, formats), case aside.
TEST_F(DataGridTest, TheSearchPanelFiltersWhileTyping)
{
    GridSearchPanel panel(grid.get());
    panel.show();
    QSignalSpy changes(&panel, &GridSearchPanel::searchTextChanged);
    const auto ids = [&] {
        QList<int> out;
        for (int r = 1; r <= orders.recordCount(); ++r) {
            orders.setRecNo(r);
            out.append(orders.fieldByName("ID").value().toInt());
        }
        return out;
    };
    const struct {
        const char *typed;
        QList<int> rows;
    } cases[] = {
        {"pe", {1, 3}},      // Pencil, Paper: the item's looked-up name
        {"BETA", {2}},       // the kind's pick-list text
        {"1,234.5", {1}},    // the quantity as formatted
        {"2024-01-03", {3}}, // the day as shown
        {"zz", {}},
    };
    for (const auto &c : cases) {
        panel.searchEdit()->selectAll();
        QTest::keyClicks(panel.searchEdit(), QString::fromUtf8(c.typed));
        EXPECT_EQ(ids(), c.rows) << c.typed;
        EXPECT_EQ(changes.last().at(0).toString(), QString::fromUtf8(c.typed));
    }
    // With a title filter and the dataset's own filter beside it; clearing gives both back.
    panel.searchEdit()->clear();
    orders.setFilter("ID < 3");
    orders.setFiltered(true);
    grid->setTitleFilter(col("KIND"), QStringLiteral("Alpha"));
    QTest::keyClicks(panel.searchEdit(), QStringLiteral("p"));
    EXPECT_EQ(ids(), QList<int>{1});
    grid->clearTitleFilter(col("KIND"));
    EXPECT_EQ(ids(), QList<int>{1}); // Paper, ID 3, stays out below 3
    panel.searchEdit()->clear();
    EXPECT_EQ(orders.filter(), QStringLiteral("ID < 3"));
    EXPECT_EQ(ids(), (QList<int>{1, 2}));
    orders.setFiltered(false);
    // A hidden column is not searched.
    QTest::keyClicks(panel.searchEdit(), QStringLiteral("x"));
    EXPECT_EQ(ids(), QList<int>{3});
    grid->columns().setVisible(col("NOTE"), false);
    panel.applySearch();
    EXPECT_TRUE(ids().isEmpty());
    // A grid given its rows anew shows them all; the panel puts its text back.
    grid->setDataSet(&orders);
    EXPECT_EQ(orders.recordCount(), 3);
    EXPECT_TRUE(grid->searchText().isEmpty());
    grid->columns().setVisible(col("NOTE"), true);
    panel.applySearch();
    EXPECT_EQ(ids(), QList<int>{3});
}

TEST_F(DataGridTest, TitleFiltersNarrowTheRows)
{
    EXPECT_EQ(grid->titleFilterValues(col("KIND")), (QStringList{"Alpha", "Beta"}));
    orders.setFilter("ID < 3");
    orders.setFiltered(true);
    grid->setTitleFilter(col("KIND"), QStringLiteral("Alpha"));
    EXPECT_EQ(orders.recordCount(), 1); // ID 1: Alpha and below 3
    EXPECT_EQ(grid->footerText(col("QTY")), QStringLiteral("1,234.50"));
    grid->clearTitleFilter(col("KIND"));
    EXPECT_EQ(orders.filter(), QStringLiteral("ID < 3"));
    EXPECT_EQ(orders.recordCount(), 2);
    // The mark in the title opens the list; picking an entry filters.
    GridHeader *h = grid->titleHeader();
    const QRect mark = h->filterMarkRect(col("KIND"));
    ASSERT_TRUE(mark.isValid());
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, mark.center());
    QMenu *menu = grid->titleFilterMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(grid->sortColumn(), -1); // the mark does not order
    for (QAction *a : menu->actions())
        if (a->text() == u"Beta")
            a->trigger();
    EXPECT_EQ(grid->titleFilter(col("KIND")), QStringLiteral("Beta"));
    EXPECT_EQ(orders.recordCount(), 1);
    EXPECT_EQ(cell(0, "ID"), QStringLiteral("2"));
}

TEST_F(DataGridTest, FrozenColumnsStayWhileTheRestScrolls)
{
    grid->setFrozenColumns(2);
    FrozenColumnsView *frozen = grid->frozenView();
    ASSERT_TRUE(frozen);
    EXPECT_EQ(grid->frozenWidth(), grid->columnWidth(0) + grid->columnWidth(1));
    EXPECT_EQ(frozen->width(), grid->frozenWidth());
    EXPECT_FALSE(frozen->isColumnHidden(1));
    EXPECT_TRUE(frozen->isColumnHidden(2));
    EXPECT_EQ(frozen->model(), grid->model());
    EXPECT_EQ(frozen->selectionModel(), grid->selectionModel());
    // Moving to the last column scrolls the grid, not the frozen columns.
    grid->setCurrentCell(0, col("NOTE"));
    EXPECT_GT(grid->horizontalScrollBar()->value(), 0);
    EXPECT_GE(grid->visualRect(grid->currentIndex()).left(), grid->frozenWidth());
    // Hiding a frozen column narrows the overlay.
    grid->columns().setVisible(0, false);
    EXPECT_TRUE(frozen->isColumnHidden(0));
    EXPECT_EQ(grid->frozenWidth(), grid->columnWidth(1));
    grid->setFrozenColumns(0);
    EXPECT_FALSE(grid->frozenView());
}

TEST_F(DataGridTest, RowCheckBoxesBelongToRecords)
{
    grid->setRowCheckBoxes(true);
    RowHeader *rows = grid->rowHeader();
    const QImage unticked = rows->viewport()->grab(rows->checkBoxRect(2)).toImage();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->checkBoxRect(2).center());
    ASSERT_EQ(grid->checkedRecords().size(), 1);
    // The tick is drawn, not only kept.
    EXPECT_NE(rows->viewport()->grab(rows->checkBoxRect(2)).toImage(), unticked);
    EXPECT_EQ(orders.valueAt(grid->checkedRecords()[0], 0), Variant(3));
    // Reordering keeps the check on the same record.
    grid->sortByColumnField(col("ID"), Qt::DescendingOrder);
    EXPECT_EQ(orders.valueAt(grid->checkedRecords()[0], 0), Variant(3));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->checkBoxRect(0).center());
    EXPECT_TRUE(grid->checkedRecords().isEmpty());
}

// The record numbers' column is as wide as a grid measuring it for the first time would make
// it, whatever changed since it last measured: the row count's digits, the font, the check boxes.
TEST_F(DataGridTest, TheRecordNumbersColumnFollowsTheRowCountAndTheFont)
{
    const auto appendRows = [](int count) {
        return [count](DataGrid &g) {
            for (int i = 0; i < count; ++i)
                g.dataSet()->appendRecord(
                    {100 + i, "P1", 1.0, Variant::fromCurrency(1), "A", false, QDate(2024, 1, 1), Variant::null()});
        };
    };
    const auto pointSize = [](int size) {
        return [size](DataGrid &g) {
            QFont f = g.font();
            f.setPointSize(size);
            g.setFont(f);
        };
    };
    const struct {
        const char *what;
        std::function<void(DataGrid &)> change;
    } steps[] = {
        {"three rows", [](DataGrid &) {}},
        {"a hundred rows", appendRows(97)},
        {"a larger font", pointSize(20)},
        {"a thousand rows", appendRows(900)},
        {"a bold font",
         [](DataGrid &g) {
             QFont f = g.font();
             f.setBold(true);
             g.setFont(f);
         }},
        {"check boxes", [](DataGrid &g) { g.setRowCheckBoxes(true); }},
        {"a smaller font", pointSize(7)},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        step.change(*grid);
        QCoreApplication::processEvents();
        const int width = grid->rowHeader()->sizeHint().width();
        DataGrid fresh;
        fresh.setFont(grid->font());
        fresh.setRowCheckBoxes(grid->rowHeader()->showCheckBoxes());
        fresh.columns().setAll(orderColumns(&items));
        fresh.setDataSet(&orders);
        EXPECT_EQ(width, fresh.rowHeader()->sizeHint().width());
        EXPECT_EQ(grid->rowHeader()->width(), width);
    }
}

// A grid given other rows or columns is laid out once, at the end of the reset: what it shows
// then is what laying it out again gives, scroll bars, headers, footer and pixels.
TEST_F(DataGridTest, AResetLeavesTheGridLaidOutAsAFreshLayoutWould)
{
    DataSet many;
    many.createDataSet(orders.fieldDefs());
    for (int i = 0; i < 1500; ++i)
        many.appendRecord({i, "P1", i * 0.5, Variant::fromCurrency(1), "A", false, QDate(2024, 1, 1), "x"});
    many.mergeChangeLog();
    const auto layout = [this] {
        QStringList out;
        const auto rect = [](const QWidget *w) {
            const QRect r = w->geometry();
            return QStringLiteral("%1,%2 %3x%4 %5")
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height())
                .arg(w->isVisible());
        };
        for (const QScrollBar *bar : {grid->horizontalScrollBar(), grid->verticalScrollBar()})
            out << QStringLiteral("bar %1-%2 at %3 %4")
                       .arg(bar->minimum())
                       .arg(bar->maximum())
                       .arg(bar->value())
                       .arg(bar->isVisible());
        out << rect(grid->viewport()) << rect(grid->horizontalHeader()) << rect(grid->verticalHeader());
        // The children's places; their stacking shows in the pixels.
        QStringList children;
        for (const QWidget *child : grid->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            children << QString::fromLatin1(child->metaObject()->className()) + QLatin1Char(' ') + rect(child);
        children.sort();
        out << children;
        return out.join(QLatin1Char('\n')).toStdString();
    };
    const auto wider = [this] {
        QList<GridColumn> columns = orderColumns(&items);
        for (GridColumn &c : columns)
            c.width += 40;
        grid->columns().setAll(columns);
    };
    const struct {
        const char *what;
        std::function<void()> change;
    } steps[] = {
        {"a long list", [&] { grid->setDataSet(&many); }},
        {"scrolled down, a short list",
         [&] {
             grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() / 2);
             grid->setDataSet(&orders);
         }},
        {"scrolled right, the long list",
         [&] {
             grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
             grid->setDataSet(&many);
         }},
        {"wider columns", wider},
        {"scrolled to the end, the long list again",
         [&] {
             grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
             grid->setDataSet(nullptr);
             grid->setDataSet(&many);
         }},
        {"no footer, the short list",
         [&] {
             grid->setFooterVisible(false);
             grid->setDataSet(&orders);
         }},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        QCoreApplication::processEvents();
        const std::string shown = layout();
        const QImage pixels = grid->grab().toImage();
        QMetaObject::invokeMethod(grid.get(), "updateGeometries");
        QCoreApplication::processEvents();
        EXPECT_EQ(layout(), shown);
        EXPECT_EQ(grid->grab().toImage(), pixels);
    }
}

TEST_F(DataGridTest, FindMovesToMatchingCells)
{
    grid->setCurrentCell(0, 0);
    FindOptions o;
    o.text = QStringLiteral("alpha");
    ASSERT_TRUE(grid->find(o));
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(grid->currentColumn(), col("KIND"));
    ASSERT_TRUE(grid->find(o)); // the next one, on the third row
    EXPECT_EQ(grid->currentIndex().row(), 2);
    ASSERT_TRUE(grid->find(o)); // wraps round
    EXPECT_EQ(grid->currentIndex().row(), 0);
    o.caseSensitive = true;
    EXPECT_FALSE(grid->find(o));
    o = FindOptions{QStringLiteral("Paper"), col("ITEM"), FindOptions::Match::WholeCell};
    ASSERT_TRUE(grid->find(o));
    EXPECT_EQ(grid->currentIndex().row(), 2);
    o.forward = false;
    o.text = QStringLiteral("Ruler");
    ASSERT_TRUE(grid->find(o));
    EXPECT_EQ(grid->currentIndex().row(), 1);

    // The dialog asks through the modal hook.
    ScopedModalHook hook([](ModalRequest &r) -> std::optional<ModalResult> {
        if (!r.form)
            return std::nullopt;
        r.form->findChild<QLineEdit *>("FindText")->setText("2024-01-05");
        return ModalResult::Ok;
    });
    grid->setCurrentCell(0, 0);
    EXPECT_TRUE(grid->showFindDialog());
    EXPECT_EQ(grid->currentColumn(), col("NOTE"));
}

TEST_F(DataGridTest, F7AndDoubleClicksAskForAPick)
{
    QSignalSpy spy(grid.get(), &DataGrid::pickRequested);
    grid->setCurrentCell(2, col("PRICE"));
    key(Qt::Key_F7);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].toInt(), 2);
    EXPECT_EQ(spy[0][1].toInt(), col("PRICE"));
    GridColumn c = grid->columns().at(col("ID"));
    c.script = "PickCustomer";
    grid->columns().set(col("ID"), c);
    const QRect r = grid->visualRect(grid->gridModel()->index(1, col("ID")));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy[1][0].toInt(), 1);
}

TEST_F(DataGridTest, HotTrackFollowsTheMouse)
{
    grid->setHotTrack(true);
    const QRect r = grid->visualRect(grid->gridModel()->index(2, 0));
    QTest::mouseMove(grid->viewport(), r.center());
    QMouseEvent move(QEvent::MouseMove, r.center(), grid->viewport()->mapToGlobal(r.center()), Qt::NoButton,
                     Qt::NoButton, {});
    QApplication::sendEvent(grid->viewport(), &move);
    EXPECT_EQ(grid->hotRow(), 2);
    grid->setHotTrack(false);
    EXPECT_EQ(grid->hotRow(), -1);
}

TEST_F(DataGridTest, StackedTitlesMakeTheHeaderTaller)
{
    EXPECT_EQ(grid->titleHeader()->titleRows(), 2);
    // The layout covers the shown columns only, in the order shown.
    grid->columns().setVisible(col("ID"), false);
    EXPECT_EQ(grid->shownColumns(), grid->titleHeader()->layoutColumns());
    EXPECT_EQ(grid->shownColumns().front(), col("ITEM"));
    const TitleCell item = grid->titleHeader()->layout().cellsOf(0).front();
    EXPECT_EQ(item.text, QStringLiteral("Item"));
    EXPECT_EQ(item.lastColumn, 1); // over "Code" and "Quantity"
    const int twoRows = grid->titleHeader()->sizeHint().height();
    QList<GridColumn> flat = grid->columns().all();
    for (GridColumn &c : flat)
        c.title = c.title.section(u'|', -1);
    grid->columns().setAll(flat);
    EXPECT_EQ(grid->titleHeader()->titleRows(), 1);
    EXPECT_LT(grid->titleHeader()->sizeHint().height(), twoRows);
}
} // namespace
