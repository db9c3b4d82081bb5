// A reload of the grid's dataset (its packet loaded again, as a bill does after a save): when the
// columns and the row count stay, the model keeps its rows and announces only those that show
// otherwise; every cell must then answer as a model built afresh over the reloaded rows does.
#include "GridFixture.h"
#include "grid/FooterTotals.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace vk;
using namespace vk::test;

namespace {

struct GridReloadTest : OrdersFixture {
    std::unique_ptr<DataGrid> grid;

    void SetUp() override
    {
        OrdersFixture::SetUp();
        grid = std::make_unique<DataGrid>();
        orders.fieldByName("QTY").setDisplayFormat(QString()); // as a load leaves it
        grid->columns().setAll(orderColumns(&items));
        grid->setCellColorHandler(paidInGreen);
        grid->setDataSet(&orders);
        grid->resize(640, 240);
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }

    static CellColors paidInGreen(const CellInfo &cell)
    {
        CellColors c;
        if (cell.field && cell.field->fieldName() == QLatin1String("PAID") && cell.value.toBool())
            c.background = Qt::green;
        return c;
    }

    // The orders' packet after a change made to a copy of them.
    QByteArray changed(const std::function<void(DataSet &)> &change)
    {
        DataSet copy;
        copy.setData(orders.data());
        change(copy);
        copy.mergeChangeLog();
        return copy.data();
    }

    // Loaded as the bill does it: the views held while the packet goes in.
    void reload(const QByteArray &packet)
    {
        orders.disableControls();
        orders.setData(packet);
        orders.enableControls();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(); // drawn
    }

    // Every cell's roles and every title against a model built afresh.
    void expectAsFresh(const char *what)
    {
        GridModel fresh(&grid->columns());
        fresh.setCellColorHandler(paidInGreen);
        fresh.setDataSet(&orders);
        const QAbstractItemModel &shown = *grid->model();
        ASSERT_EQ(shown.rowCount(), fresh.rowCount()) << what;
        ASSERT_EQ(shown.columnCount(), fresh.columnCount()) << what;
        const int roles[] = {Qt::DisplayRole,       GridModel::TextRole, Qt::EditRole,       Qt::CheckStateRole,
                             Qt::TextAlignmentRole, Qt::BackgroundRole,  Qt::ForegroundRole, Qt::DecorationRole};
        for (int c = 0; c < fresh.columnCount(); ++c) {
            EXPECT_EQ(shown.headerData(c, Qt::Horizontal), fresh.headerData(c, Qt::Horizontal)) << what << " " << c;
            for (int r = 0; r < fresh.rowCount(); ++r)
                for (int role : roles)
                    EXPECT_EQ(shown.index(r, c).data(role), fresh.index(r, c).data(role))
                        << what << ": row " << r << " column " << c << " role " << role;
        }
    }
};

TEST_F(GridReloadTest, KeptRowsShowAsAFreshModelDoes)
{
    struct Case {
        const char *what;
        std::function<void(DataSet &)> before; // on the shown dataset, before the reload
        std::function<void(DataSet &)> change; // on the rows reloaded
        bool reset;
        QStringList cells; // "row:first-last column" announced changed, a span each (when not reset)
    };
    const auto edit = editOf;
    const auto nothing = [](DataSet &) {};
    const Case cases[] = {
        {"same rows", nothing, nothing, false, {}},
        {"one value changed", nothing, edit(2, "QTY", 7.25), false, {"1:2-2"}},
        {"a colour changed", nothing, edit(3, "PAID", true), false, {"2:5-5"}},
        {"a row added",
         nothing,
         [](DataSet &ds) {
             ds.appendRecord({4, "S3", 1.0});
         },
         true,
         {}},
        {"a row removed",
         nothing,
         [](DataSet &ds) {
             ds.setRecNo(2);
             ds.deleteRecord();
         },
         true,
         {}},
        // A field's settings set before the reload are kept through it: every row shows anew.
        {"a field's display format set",
         [](DataSet &ds) { ds.fieldByName("QTY").setDisplayFormat("0.000"); },
         nothing,
         false,
         {"0:0-7", "1:0-7", "2:0-7"}},
        {"a field's label set",
         [](DataSet &ds) { ds.fieldByName("DAY").setDisplayLabel("When"); },
         nothing,
         false,
         {"0:0-7", "1:0-7", "2:0-7"}},
        {"same count, other keys",
         nothing,
         [](DataSet &ds) {
             ds.setRecNo(1);
             ds.deleteRecord();
             ds.appendRecord({9, "S3", 2.0, Variant::fromCurrency(4), "B", true, QDate(2024, 2, 1), "y"});
         },
         false,
         {"0:0-6", "1:0-4", "1:6-6", "2:0-6"}}, // row 1 was paid before and is: its cell stays
        {"two rows changed in other columns",
         nothing,
         [&](DataSet &ds) {
             edit(1, "QTY", 2.0)(ds);
             edit(2, "KIND", "A")(ds);
             edit(3, "KIND", "B")(ds);
         },
         false,
         {"0:2-2", "1:4-4", "2:4-4"}},
        {"a looked-up name changed meanwhile",
         [this](DataSet &) {
             items.setRecNo(3); // R7, shown on row 1
             items.edit();
             items.fieldByName("NAME").setValue("Rule");
             items.post();
         },
         nothing,
         true,
         {}},
        {"a column shown meanwhile, a hidden one changed",
         [this](DataSet &) { grid->columns().setVisible(7, true); },
         edit(1, "NOTE", "z"),
         true,
         {}},
        {"a hidden column changed", nothing, edit(1, "NOTE", "w"), false, {}},
    };
    const QByteArray base = orders.data();
    for (const Case &c : cases) {
        items.setRecNo(3);
        items.edit();
        items.fieldByName("NAME").setValue("Ruler");
        items.post();
        grid->columns().setVisible(7, false); // NOTE
        reload(base);
        const QByteArray packet = changed(c.change);
        c.before(orders);
        QSignalSpy resets(grid->model(), &QAbstractItemModel::modelReset);
        QSignalSpy changes(grid->model(), &QAbstractItemModel::dataChanged);
        reload(packet);
        EXPECT_EQ(resets.count(), c.reset ? 1 : 0) << c.what;
        if (!c.reset) {
            QStringList cells;
            for (const QList<QVariant> &signal : changes) {
                const QModelIndex from = signal.at(0).toModelIndex(), to = signal.at(1).toModelIndex();
                for (int r = from.row(); r <= to.row(); ++r)
                    cells.append(QStringLiteral("%1:%2-%3").arg(r).arg(from.column()).arg(to.column()));
            }
            EXPECT_EQ(cells.join(u' '), c.cells.join(u' ')) << c.what;
        }
        expectAsFresh(c.what);
    }
}

// What the grid does around the kept rows: the current cell follows the dataset's cursor, the
// footers count the reloaded rows, and an open cell editor goes as a reset takes it away.
TEST_F(GridReloadTest, CursorFootersAndEditorFollowTheReload)
{
    grid->setFooterVisible(true);
    orders.setRecNo(3);
    grid->setCurrentCell(2, 3);
    QCoreApplication::processEvents();
    const QString footer = grid->footerText(2);
    grid->edit(grid->currentIndex());
    QWidget *editor = grid->indexWidget(grid->currentIndex());
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, "99");
    QSignalSpy resets(grid->model(), &QAbstractItemModel::modelReset);
    QSignalSpy totals(grid->footerTotals(), &FooterTotals::changed);
    reload(orders.data());
    EXPECT_EQ(totals.count(), 0); // the footer is not drawn again for the same totals
    EXPECT_EQ(grid->footerText(2), footer);
    reload(changed([](DataSet &ds) {
        ds.setRecNo(1);
        ds.edit();
        ds.fieldByName("QTY").setValue(10);
        ds.post();
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(grid->indexWidget(grid->model()->index(2, 3)), nullptr);
    EXPECT_EQ(orders.recNo(), 1);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(grid->currentIndex().column(), 0); // where a reset put it
    EXPECT_GE(totals.count(), 1);
    EXPECT_NE(grid->footerText(2), footer);
    EXPECT_EQ(grid->footerText(2), QString::number(10 + 3.0));
    // The editor's text went nowhere.
    EXPECT_EQ(orders.changeCount(), 0);
    EXPECT_EQ(orders.state(), DataSetState::Browse);
    orders.setRecNo(3);
    EXPECT_EQ(orders.fieldByName("PRICE").value(), Variant::fromCurrency(10));
    expectAsFresh("after the reload");
}

} // namespace
