// The grid's dataset loaded anew through reloadDataSet (as a list read again does): the grid must
// show what it shows when the dataset is taken away, loaded and given back, and draw again only
// what shows otherwise.
#include "GridFixture.h"
#include "grid/GridHeader.h"

#include <QImage>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <tuple>

using namespace vk;
using namespace vk::test;

namespace {

// The region the paints of a window's widgets cover, in the window's terms.
class WindowPaints : public QObject {
public:
    QRegion region;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            auto *w = static_cast<QWidget *>(o);
            region += static_cast<QPaintEvent *>(e)->region().translated(w->mapTo(w->window(), QPoint()));
        }
        return false;
    }
};

// What the user sees of the grid, beside its pixels.
struct Shown {
    int row = -1, column = -1, scroll = 0, across = 0, sortColumn = -1;
    QList<int> selected;
    QString filter;
    bool operator==(const Shown &) const = default;
};

struct GridDataSetReloadTest : OrdersFixture {
    std::unique_ptr<DataGrid> grid;
    QByteArray base;

    void SetUp() override
    {
        OrdersFixture::SetUp();
        orders.fieldByName("QTY").setDisplayFormat(QString()); // as a load leaves it
        for (int id = 4; id < 40; ++id)
            orders.appendRecord({id, id % 2 ? "P1" : "S3", 1.0 * id, Variant::fromCurrency(id), id % 3 ? "A" : "B",
                                 id % 2 == 0, QDate(2024, 3, 1), "n"});
        orders.mergeChangeLog();
        base = orders.data();
        grid = std::make_unique<DataGrid>();
        grid->columns().setAll(orderColumns(&items));
        grid->setRowHighlight(true);
        grid->resize(640, 240);
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }

    static void drawn()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // The packet of the base rows after a change made to a copy of them.
    QByteArray changed(const std::function<void(DataSet &)> &change) const
    {
        DataSet copy;
        copy.setData(base);
        change(copy);
        copy.mergeChangeLog();
        return copy.data();
    }
    // The grid as a list shows it when read first, then as the user left it.
    void start(const std::function<void(DataGrid &)> &before)
    {
        grid->resize(640, 240);
        grid->setDataSet(nullptr);
        orders.setData(base);
        grid->setDataSet(&orders);
        drawn();
        before(*grid);
        drawn();
    }
    // The rows given anew through reloadDataSet show as they do given to the grid anew, and every
    // pixel that shows otherwise was drawn again. Returns whether the rows were kept.
    bool expectAsPlain(const char *what, const std::function<void(DataGrid &)> &before, const QByteArray &packet,
                       int recNo);
    Shown shown() const
    {
        Shown s;
        s.row = grid->currentIndex().row();
        s.column = grid->currentIndex().column();
        s.scroll = grid->verticalScrollBar()->value();
        s.across = grid->horizontalScrollBar()->value();
        s.sortColumn = grid->titleHeader()->sortColumn();
        for (const QModelIndex &i : grid->selectionModel()->selectedRows())
            s.selected.append(i.row());
        std::sort(s.selected.begin(), s.selected.end());
        s.filter = grid->titleFilter(4);
        return s;
    }
};

TEST_F(GridDataSetReloadTest, ShowsAsTheDataSetGivenAnewAndDrawsOnlyWhatChanged)
{
    struct Case {
        const char *what;
        std::function<void(DataGrid &)> before; // what the user did before the rows are read again
        std::function<void(DataSet &)> change;  // on the rows read again
        int recNo;                              // where the list puts the cursor afterwards (0: nowhere)
        bool kept;                              // the rows kept, only those changed drawn again
    };
    const auto edit = editOf;
    const auto nothing = [](DataSet &) {};
    const auto onRow = [](int row, int column) { return [=](DataGrid &g) { g.setCurrentCell(row, column); }; };
    const Case cases[] = {
        {"same rows, cursor on the first row", onRow(0, 0), nothing, 1, true},
        {"same rows, cursor back on the third row", onRow(2, 3), nothing, 3, true},
        {"one value changed, cursor elsewhere", onRow(5, 2), edit(2, "QTY", 7.5), 6, true},
        {"a value changed on the current row", onRow(1, 1), edit(2, "KIND", "B"), 2, true},
        // Spans of changed cells apart, rows of a run alike or not, and a row changed all over.
        {"cells apart changed", onRow(0, 0),
         [](DataSet &ds) {
             const std::tuple<int, const char *, Variant> edits[] = {{3, "QTY", 8.5},  {3, "PAID", true},
                                                                     {3, "NOTE", "x"}, {4, "QTY", 9.5},
                                                                     {4, "NOTE", "y"}, {5, "QTY", 1.25},
                                                                     {5, "NOTE", "z"}, {6, "NOTE", "w"},
                                                                     {7, "ID", 107},   {7, "NOTE", "v"},
                                                                     {8, "ID", 108},   {8, "QTY", 2.5},
                                                                     {8, "KIND", "B"}, {8, "DAY", QDate(2024, 6, 1)}};
             for (const auto &[recNo, field, value] : edits)
                 editOf(recNo, field, value)(ds);
         },
         1, true},
        {"scrolled down, a row below changed",
         [](DataGrid &g) {
             g.setCurrentCell(30, 2);
             g.verticalScrollBar()->setValue(g.verticalScrollBar()->maximum());
         },
         edit(35, "NOTE", "m"), 31, false},
        {"scrolled right",
         [](DataGrid &g) {
             g.resize(320, 240);
             drawn();
             g.setCurrentCell(1, 6);
             g.horizontalScrollBar()->setValue(g.horizontalScrollBar()->maximum());
         },
         edit(2, "DAY", QDate(2024, 5, 5)), 2, false},
        {"scrolled right and down, the cursor left where the load put it",
         [](DataGrid &g) {
             g.resize(320, 240);
             drawn();
             g.verticalScrollBar()->setValue(4);
             g.horizontalScrollBar()->setValue(g.horizontalScrollBar()->maximum());
         },
         nothing, 0, false},
        {"ordered by a title", [](DataGrid &g) { g.sortByColumnField(2, Qt::DescendingOrder); },
         edit(4, "PRICE", Variant::fromCurrency(3)), 1, false},
        {"filtered by a title", [](DataGrid &g) { g.setTitleFilter(4, QStringLiteral("Beta")); }, nothing, 1, false},
        {"several rows selected",
         [](DataGrid &g) {
             g.setSelectionMode(QAbstractItemView::ExtendedSelection);
             g.selectionModel()->select(QItemSelection(g.model()->index(3, 0), g.model()->index(6, 7)),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
         },
         edit(5, "QTY", 1.5), 2, true},
        {"a row more", onRow(2, 0),
         [](DataSet &ds) {
             ds.appendRecord({99, "P2", 1.0, Variant::fromCurrency(1), "A", false, QDate(2024, 4, 1), "new"});
         },
         3, false},
    };
    // A short list, and a long one whose rows' cells are not printed one by one.
    const QByteArray shortList = base;
    DataSet longList;
    longList.setData(shortList);
    for (int id = 40; id < 4100; ++id)
        longList.appendRecord({id, "P1", 1.0, Variant::fromCurrency(1), "A", true, QDate(2024, 3, 2), "l"});
    longList.mergeChangeLog();
    for (const QByteArray &rows : {shortList, longList.data()}) {
        SCOPED_TRACE(rows == shortList ? "short list" : "long list");
        base = rows;
        for (const Case &c : cases)
            EXPECT_EQ(expectAsPlain(c.what, c.before, changed(c.change), c.recNo), c.kept) << c.what;
    }
}

bool GridDataSetReloadTest::expectAsPlain(const char *what, const std::function<void(DataGrid &)> &before,
                                          const QByteArray &packet, int recNo)
{
    start(before);
    grid->setDataSet(nullptr);
    orders.setData(packet);
    grid->setDataSet(&orders);
    if (recNo > 0)
        orders.setRecNo(recNo);
    drawn();
    const Shown plain = shown();
    const QImage plainLook = grid->grab().toImage();

    start(before);
    const QImage earlier = grid->grab().toImage();
    WindowPaints paints;
    const QList<QWidget *> widgets = grid->findChildren<QWidget *>();
    for (QWidget *w : widgets)
        w->installEventFilter(&paints);
    grid->installEventFilter(&paints);
    const bool kept = grid->reloadDataSet([&] { orders.setData(packet); });
    if (recNo > 0)
        orders.setRecNo(recNo);
    drawn();
    for (QWidget *w : widgets)
        w->removeEventFilter(&paints);
    grid->removeEventFilter(&paints);
    EXPECT_EQ(shown(), plain) << what;
    const QImage after = grid->grab().toImage();
    EXPECT_TRUE(after == plainLook) << what;
    EXPECT_EQ(after.size(), earlier.size()) << what;
    if (after.size() != earlier.size())
        return kept;
    int missed = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (after.pixel(x, y) != earlier.pixel(x, y) && !paints.region.contains(QPoint(x, y)))
                ++missed;
    EXPECT_EQ(missed, 0) << what;
    return kept;
}

// With the current row highlighted, a move of the cursor draws the row left and the row reached.
TEST_F(GridDataSetReloadTest, TheHighlightMovesByDrawingTwoRows)
{
    start([](DataGrid &g) { g.setCurrentCell(1, 2); });
    const QImage before = grid->grab().toImage();
    WindowPaints paints;
    grid->viewport()->installEventFilter(&paints);
    orders.setRecNo(5);
    drawn();
    grid->viewport()->removeEventFilter(&paints);
    const QImage after = grid->grab().toImage();
    int missed = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            missed += after.pixel(x, y) != before.pixel(x, y) && !paints.region.contains(QPoint(x, y));
    EXPECT_EQ(missed, 0);
    const QPoint origin = grid->viewport()->mapTo(grid.get(), QPoint());
    QRegion rows;
    for (int row : {1, 4})
        rows += QRect(origin.x(), origin.y() + grid->rowViewportPosition(row), grid->viewport()->width(),
                      grid->rowHeight(row));
    EXPECT_TRUE((paints.region - rows).isEmpty());
}

// A packet that does not load leaves the rows as they were and is told of.
TEST_F(GridDataSetReloadTest, APacketThatDoesNotLoadLeavesTheRows)
{
    start([](DataGrid &g) { g.setCurrentCell(1, 0); });
    EXPECT_THROW(grid->reloadDataSet([&] { orders.setData(QByteArray("not a packet")); }), std::exception);
    drawn();
    EXPECT_EQ(grid->model()->rowCount(), orders.recordCount());
    EXPECT_EQ(grid->model()->index(1, 0).data().toString(), QStringLiteral("2"));
}

} // namespace
