// The grid's cell painting: the quick path for plain text cells must leave the same pixels as
// the style's own path. Fusion takes the quick path; a proxy over Fusion paints alike through
// the plain one. And what a reload or a change of a column draws again.
#include "GridFixture.h"
#include "grid/FooterBar.h"
#include "grid/FrozenColumnsView.h"

#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QProxyStyle>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>

#include <functional>
#include <utility>
#include <vector>

using namespace vk;
using namespace vk::test;

namespace {

struct GridPaintTest : OrdersFixture {
    std::unique_ptr<DataGrid> grid;

    void SetUp() override
    {
        OrdersFixture::SetUp();
        // Texts that fit, texts cut short with an ellipsis, an empty cell and a wide character.
        orders.appendRecord({4, "S3", 98765432.125, Variant::fromCurrency(0), "B", true, QDate(2023, 12, 31),
                             "a long note that will not fit"});
        orders.appendRecord(
            {5, "P1", -0.5, Variant::fromCurrency(3), "A", false, QDate(2024, 2, 29), QStringLiteral(u"宽字符备注")});
        orders.mergeChangeLog();
        grid = std::make_unique<DataGrid>();
        grid->columns().setAll(orderColumns(&items));
        grid->setDataSet(&orders);
        grid->resize(640, 240);
        grid->show();
    }

    // A reload of the orders with rows below the screen up to `rows` in all.
    void reloadPaintsOnlyTheRowsThatChanged(int rows);
    // The grid and its frozen columns drawn in one style, as a window shows them.
    QImage rendered(QStyle *style)
    {
        grid->setStyle(style);
        if (FrozenColumnsView *frozen = grid->frozenView())
            frozen->setStyle(style);
        grid->viewport()->update();
        if (grid->frozenView())
            grid->frozenView()->viewport()->update();
        QCoreApplication::processEvents();
        return grid->grab().toImage();
    }
};

// The quick path lays each cell's text out once where the style lays it out twice; Fusion and a
// proxy over it (which takes the style's own path) must leave the same pixels in every state a
// cell can be drawn in.
TEST_F(GridPaintTest, QuickCellsPaintAsTheStyleDoes)
{
    // Long texts cut short, wide characters cut short, a text of two lines.
    orders.appendRecord({6, "R7", 7.0, Variant::fromCurrency(1), "A", false, QDate(2024, 3, 1),
                         QStringLiteral(u"宽字符备注很长很长的一段文字")});
    orders.appendRecord({7, "P2", 12345678.9, Variant::fromCurrency(1), "B", true, QDate(2024, 3, 2),
                         QStringLiteral("first\nsecond line")});
    orders.appendRecord({8, "S3", 0.25, Variant::fromCurrency(9), "A", false, QDate(2024, 3, 3),
                         QStringLiteral(u"ASCII 与 中文 mixed")});
    orders.mergeChangeLog();
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("fusion")));
    ASSERT_TRUE(fusion);
    QProxyStyle proxy(QStyleFactory::create(QStringLiteral("fusion")));
    ASSERT_NE(proxy.name().compare(QLatin1String("fusion"), Qt::CaseInsensitive), 0);
    const auto same = [&](const char *when) {
        const QImage quick = rendered(fusion.get());
        const QImage plain = rendered(&proxy);
        ASSERT_EQ(quick.size(), plain.size()) << when;
        EXPECT_TRUE(quick == plain) << when;
    };
    const std::vector<std::pair<const char *, std::function<void()>>> states = {
        {"browsing", [] {}},
        {"current row",
         [&] {
             grid->setCurrentCell(1, 2);
             grid->setRowHighlight(true);
         }},
        {"coloured",
         [&] {
             grid->setCellColorHandler([](const CellInfo &cell) {
                 CellColors c;
                 if (cell.column == 2)
                     c.background = Qt::yellow;
                 if (cell.row == 3)
                     c.foreground = Qt::darkRed;
                 if (cell.row == 5)
                     c.background = QColor(0, 0, 255, 60); // blended over the row's own
                 return c;
             });
         }},
        {"narrow columns",
         [&] { // numbers and texts cut short
             grid->setColumnWidth(2, 30);
             grid->setColumnWidth(7, 24);
         }},
        {"wide texts cut short", [&] { grid->setColumnWidth(7, 70); }},
        {"selected rows",
         [&] {
             grid->setSelectionBehavior(QAbstractItemView::SelectRows);
             grid->selectRow(4);
         }},
        {"hot-tracked row",
         [&] {
             grid->setHotTrack(true);
             const QRect r = grid->visualRect(grid->gridModel()->index(2, 3));
             QMouseEvent move(QEvent::MouseMove, r.center(), grid->viewport()->mapToGlobal(r.center()), Qt::NoButton,
                              Qt::NoButton, {});
             QApplication::sendEvent(grid->viewport(), &move);
             ASSERT_EQ(grid->hotRow(), 2);
         }},
        {"focused",
         [&] { // the current cell with its focus frame, the window active
             grid->activateWindow();
             grid->setFocus();
             QApplication::setActiveWindow(grid.get());
             QCoreApplication::processEvents();
             ASSERT_TRUE(grid->hasFocus());
         }},
        {"frozen columns",
         [&] {
             grid->resize(320, 240);
             grid->setFrozenColumns(2);
             QCoreApplication::processEvents();
             grid->horizontalScrollBar()->setValue(60);
         }},
    };
    for (const auto &[when, enter] : states) {
        enter();
        same(when);
    }
    grid->setStyle(nullptr);
}

} // namespace

// A reset (data set taken away and given back, as a reload does) shows in the one paint that
// follows it: nothing the reset started repaints the grid once more a moment later.
TEST_F(GridPaintTest, AResetPaintsOnce)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    PaintCount paints;
    grid->viewport()->installEventFilter(&paints);
    grid->setDataSet(nullptr);
    grid->setDataSet(&orders);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(paints.count, 1);
    EXPECT_EQ(grid->model()->rowCount(), orders.recordCount());
}

// Making a column read-only changes what may be edited, not what is drawn.
TEST_F(GridPaintTest, AColumnMadeReadOnlyIsNotDrawnAgain)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const QImage before = grid->grab().toImage();
    PaintCount paints;
    grid->viewport()->installEventFilter(&paints);
    grid->horizontalHeader()->viewport()->installEventFilter(&paints);
    const QModelIndex qty = grid->model()->index(0, 2);
    ASSERT_TRUE(grid->model()->flags(qty) & Qt::ItemIsEditable);
    grid->columns().setReadOnly(2, true);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(paints.count, 0);
    EXPECT_FALSE(grid->model()->flags(qty) & Qt::ItemIsEditable);
    EXPECT_TRUE(grid->grab().toImage() == before);
    grid->columns().setReadOnly(2, false);
    EXPECT_TRUE(grid->model()->flags(qty) & Qt::ItemIsEditable);
}

namespace {

// The region each paint of the widgets it is installed on covers, in the grid viewport's terms.
class PaintedRegion : public QObject {
public:
    explicit PaintedRegion(QWidget *viewport)
        : viewport_(viewport)
    {}
    int count = 0;
    QRegion region;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            ++count;
            auto *w = static_cast<QWidget *>(o);
            region += static_cast<QPaintEvent *>(e)->region().translated(
                w->mapTo(viewport_->window(), QPoint()) - viewport_->mapTo(viewport_->window(), QPoint()));
        }
        return false;
    }

private:
    QWidget *viewport_;
};

} // namespace

// A reload (the packet loaded again, as a bill does after a save) draws only the rows that show
// otherwise: nothing at all when none does, not the titles, the row header nor the other rows.
void GridPaintTest::reloadPaintsOnlyTheRowsThatChanged(int rows)
{
    orders.fieldByName("QTY").setDisplayFormat(QString()); // as a load leaves it
    grid->setDataSet(nullptr);                             // given all its rows at once, as a list is
    for (int id = 6; id <= rows; ++id)                     // rows below the screen
        orders.appendRecord({id, "P2", 1.0, Variant::fromCurrency(1), "A", false, QDate(2024, 3, 1), "below"});
    orders.mergeChangeLog();
    grid->setDataSet(&orders);
    orders.first();
    grid->setFooterVisible(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    grid->setCurrentCell(0, 1);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const auto reload = [&](const QByteArray &packet) {
        orders.disableControls();
        orders.setData(packet);
        orders.enableControls();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    const QByteArray same = orders.data();
    reload(same); // the cursor's row selected as a reload leaves it
    PaintedRegion painted(grid->viewport());
    QWidget *footer = grid->findChild<FooterBar *>();
    ASSERT_TRUE(footer && footer->isVisible());
    for (QWidget *w :
         {grid->viewport(), grid->horizontalHeader()->viewport(), grid->verticalHeader()->viewport(), footer})
        w->installEventFilter(&painted);
    QSignalSpy resets(grid->model(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(grid->model(), &QAbstractItemModel::dataChanged);
    reload(same);
    EXPECT_EQ(painted.count, 0);
    EXPECT_EQ(resets.count(), 0);

    orders.setRecNo(3);
    orders.edit();
    orders.fieldByName("NOTE").setValue("changed");
    orders.post();
    orders.mergeChangeLog();
    const QByteArray oneRow = orders.data();
    reload(same);
    const QImage before = grid->grab().toImage();
    painted.count = 0;
    painted.region = QRegion();
    reload(oneRow);
    EXPECT_GE(painted.count, 1);
    const QRect row = grid->visualRect(grid->model()->index(2, 0)).united(grid->visualRect(grid->model()->index(2, 7)));
    EXPECT_TRUE(QRegion(0, row.top(), grid->viewport()->width(), row.height()).contains(painted.region.boundingRect()))
        << "painted " << painted.region.boundingRect().y() << "+" << painted.region.boundingRect().height() << " row "
        << row.y() << "+" << row.height();
    const QImage after = grid->grab().toImage();
    EXPECT_FALSE(after == before);

    // A row off the screen changed: nothing to draw; scrolled to, it shows its value and a
    // reload that changes it again draws it.
    const auto noteOfLast = [&](const char *note) {
        DataSet copy;
        copy.setData(orders.data());
        copy.last();
        copy.edit();
        copy.fieldByName("NOTE").setValue(note);
        copy.post();
        copy.mergeChangeLog();
        return copy.data();
    };
    const QByteArray lastChanged = noteOfLast("last"), lastAgain = noteOfLast("again");
    painted.count = 0;
    reload(lastChanged);
    EXPECT_EQ(painted.count, 0);
    const QModelIndex last = grid->model()->index(grid->model()->rowCount() - 1, 7);
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(grid->model()->data(last).toString(), "last");
    painted.count = 0;
    painted.region = QRegion();
    reload(lastAgain);
    EXPECT_GE(painted.count, 1);
    const QRect lastRow = grid->visualRect(last);
    EXPECT_LE(painted.region.boundingRect().top(), lastRow.top());
    EXPECT_GE(painted.region.boundingRect().bottom(), lastRow.bottom());
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(GridPaintTest, AReloadPaintsOnlyTheRowsThatChanged)
{
    reloadPaintsOnlyTheRowsThatChanged(39);
}

// A long list keeps no print of each cell, only of each row: a changed row is drawn whole.
TEST_F(GridPaintTest, AReloadOfALongListPaintsOnlyTheRowsThatChanged)
{
    reloadPaintsOnlyTheRowsThatChanged(4100);
}
