// Grid speed: showing a 20 000 x 20 dataset and scrolling to its last row, against a plain
// QTableView over a minimal model holding the same values and shaped like the grid (its row
// height, column widths and scrolling), so that both paint the same screen of cells; and footer
// totals after one edit at 2 000 and 200 000 rows (the same time at both sizes when totals move
// by the edit alone). The pairs with the plain view run interleaved, each side first in turn,
// after an untimed warm-up pair, and print the ratio's min, median and max in wall time and in
// the process's CPU time (which a loaded machine disturbs less).
#include "grid/DataGrid.h"
#include "grid/FooterTotals.h"
#include "grid/tools/SampleData.h"

#include "dataset/models/QtValue.h"
#include "peer/PeerRatio.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <chrono>
#include <ctime>

#include <malloc.h>
#include <functional>

#include <benchmark/benchmark.h>

using namespace vk;

namespace {
constexpr int kRows = 20000;
constexpr int kColumns = 20;

DataSet &sample()
{
    static DataSet ds;
    if (!ds.active())
        makeSampleDataSet(ds, kRows, kColumns);
    return ds;
}

// The floor: a table model that only hands out values it holds. Date fields hold QDates (as a
// plain model would), not date-times whose every showing goes through the time zone.
class PlainModel : public QAbstractTableModel {
public:
    explicit PlainModel(const DataSet &ds)
        : columns_(ds.fieldCount())
    {
        values_.reserve(static_cast<qsizetype>(ds.recordCount()) * columns_);
        for (int r = 0; r < ds.recordCount(); ++r)
            for (int c = 0; c < columns_; ++c) {
                const QVariant v = toQVariant(ds.valueAt(ds.rowAt(r), c));
                values_.append(ds.field(c).dataType() == FieldType::Date ? QVariant(v.toDate()) : v);
            }
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(values_.size() / columns_);
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : columns_; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? values_[static_cast<qsizetype>(index.row()) * columns_ + index.column()]
                                       : QVariant();
    }

private:
    int columns_;
    QList<QVariant> values_;
};

// What the grid makes of the sample: the row height and column widths the plain view copies.
struct ScreenShape {
    int rowHeight = 0;
    QList<int> widths;
};

const ScreenShape &gridShape()
{
    static const ScreenShape shape = [] {
        DataGrid grid;
        grid.setDataSet(&sample());
        ScreenShape s;
        s.rowHeight = grid.verticalHeader()->defaultSectionSize();
        for (int c = 0; c < grid.model()->columnCount(); ++c)
            s.widths.append(grid.columnWidth(c));
        return s;
    }();
    return shape;
}

void setPlainModel(QTableView &view, QAbstractItemModel &model)
{
    const ScreenShape &shape = gridShape();
    view.setModel(&model);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(shape.rowHeight);
    for (int c = 0; c < shape.widths.size(); ++c)
        view.setColumnWidth(c, shape.widths[c]);
}

// Shows the view, scrolls to the last row and paints it.
void showAndScroll(QTableView &view)
{
    view.resize(1200, 800);
    view.show();
    view.scrollToBottom();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(view.grab());
}

void BM_PlainTableView_ShowAndScrollToLastRow(benchmark::State &state)
{
    PlainModel model(sample());
    gridShape();
    for (auto _ : state) {
        QTableView view;
        setPlainModel(view, model);
        showAndScroll(view);
    }
}
BENCHMARK(BM_PlainTableView_ShowAndScrollToLastRow)->Unit(benchmark::kMillisecond);

void BM_DataGrid_ShowAndScrollToLastRow(benchmark::State &state)
{
    DataSet &ds = sample();
    for (auto _ : state) {
        DataGrid grid;
        grid.setDataSet(&ds);
        showAndScroll(grid);
    }
}
BENCHMARK(BM_DataGrid_ShowAndScrollToLastRow)->Unit(benchmark::kMillisecond);

// The cells' texts alone, as painting asks for them: every role of the rows on a screen.
void cellRoles(QAbstractItemModel &model, benchmark::State &state)
{
    const int last = model.rowCount() - 1;
    for (auto _ : state)
        for (int r = last - 40; r <= last; ++r)
            for (int c = 0; c < model.columnCount(); ++c) {
                const QModelIndex i = model.index(r, c);
                for (int role : {Qt::DisplayRole, Qt::DecorationRole, Qt::FontRole, Qt::TextAlignmentRole,
                                 Qt::ForegroundRole, Qt::BackgroundRole, Qt::CheckStateRole})
                    benchmark::DoNotOptimize(i.data(role));
            }
}

void BM_PlainModel_ScreenOfCells(benchmark::State &state)
{
    PlainModel model(sample());
    cellRoles(model, state);
}
BENCHMARK(BM_PlainModel_ScreenOfCells)->Unit(benchmark::kMicrosecond);

void BM_GridModel_ScreenOfCells(benchmark::State &state)
{
    DataGrid grid;
    grid.setDataSet(&sample());
    cellRoles(*grid.gridModel(), state);
}
BENCHMARK(BM_GridModel_ScreenOfCells)->Unit(benchmark::kMicrosecond);

bench::PeerRatio showPairs;
bench::PeerRatio showCpuPairs;
bench::PeerRatio rolePairs;
bench::PeerRatio roleCpuPairs;

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Took {
    double wall = 0;
    double cpu = 0;
};

Took timed(const std::function<void()> &run)
{
    const double cpu = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    run();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), processCpuSeconds() - cpu};
}

// Ours and the peer's run once each, the one that goes first changing from pair to pair.
void runPair(int pair, const std::function<void()> &ours, const std::function<void()> &peer, bench::PeerRatio &wall,
             bench::PeerRatio &cpu)
{
    Took a;
    Took b;
    if (pair % 2 == 0) {
        a = timed(ours);
        b = timed(peer);
    } else {
        b = timed(peer);
        a = timed(ours);
    }
    wall.add(a.wall, b.wall);
    cpu.add(a.cpu, b.cpu);
}

// One screen's cell roles, repeated so that a run is long enough to time.
void screenOfRoles(QAbstractItemModel &model)
{
    const int last = model.rowCount() - 1;
    for (int repeat = 0; repeat < 50; ++repeat)
        for (int r = last - 40; r <= last; ++r)
            for (int c = 0; c < model.columnCount(); ++c) {
                const QModelIndex i = model.index(r, c);
                for (int role : {Qt::DisplayRole, Qt::DecorationRole, Qt::FontRole, Qt::TextAlignmentRole,
                                 Qt::ForegroundRole, Qt::BackgroundRole, Qt::CheckStateRole})
                    benchmark::DoNotOptimize(i.data(role));
            }
}

// The grid and the plain view in turn, one pair per iteration: showing the last rows, and one
// screen's cell roles.
void BM_GridBesidePlainView(benchmark::State &state)
{
    DataSet &ds = sample();
    PlainModel plain(ds);
    DataGrid rolesGrid;
    rolesGrid.setDataSet(&ds);
    const auto showGrid = [&] {
        DataGrid grid;
        grid.setDataSet(&ds);
        showAndScroll(grid);
    };
    const auto showPlain = [&] {
        QTableView view;
        setPlainModel(view, plain);
        showAndScroll(view);
    };
    const auto gridRoles = [&] { screenOfRoles(*rolesGrid.gridModel()); };
    const auto plainRoles = [&] { screenOfRoles(plain); };
    // Warm-up: the first run of each pays for fonts, glyph caches and first allocations.
    showGrid();
    showPlain();
    gridRoles();
    plainRoles();
    int pair = 0;
    for (auto _ : state) {
        runPair(pair, showGrid, showPlain, showPairs, showCpuPairs);
        for (int r = 0; r < 3; ++r)
            runPair(pair * 3 + r, gridRoles, plainRoles, rolePairs, roleCpuPairs);
        ++pair;
    }
}
BENCHMARK(BM_GridBesidePlainView)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(16);

// With footers, frozen columns and record numbers on.
void BM_DataGrid_ShowAndScrollToLastRow_FootersFrozen(benchmark::State &state)
{
    DataSet &ds = sample();
    for (auto _ : state) {
        DataGrid grid;
        grid.setDataSet(&ds);
        QList<GridColumn> columns = grid.columns().all();
        for (int c = 1; c < columns.size(); c += 3)
            columns[c].footer = FooterKind::Sum;
        grid.columns().setAll(columns);
        grid.setFooterVisible(true);
        grid.setFrozenColumns(2);
        showAndScroll(grid);
    }
}
BENCHMARK(BM_DataGrid_ShowAndScrollToLastRow_FootersFrozen)->Unit(benchmark::kMillisecond);

void BM_FooterAfterOneEdit(benchmark::State &state)
{
    DataSet ds;
    makeSampleDataSet(ds, static_cast<int>(state.range(0)), 4);
    GridColumns columns;
    columns.setAll({GridColumn("ID"), GridColumn("F01"), GridColumn("F02"), GridColumn("F03")});
    QList<GridColumn> all = columns.all();
    all[1].footer = FooterKind::Sum;
    all[0].footer = FooterKind::Count;
    columns.setAll(all);
    GridModel model(&columns);
    model.setDataSet(&ds);
    FooterTotals totals(&model);
    ds.setRecNo(ds.recordCount() / 2);
    Field &f = ds.fieldByName("F01");
    double v = 0;
    const int rescans = totals.rescans();
    for (auto _ : state) {
        ds.edit();
        f.setValue(v += 1.0);
        ds.post();
        benchmark::DoNotOptimize(totals.text(1));
    }
    if (totals.rescans() != rescans)
        state.SkipWithError("the footer counted every row again");
}
BENCHMARK(BM_FooterAfterOneEdit)->Arg(2000)->Arg(200000)->Unit(benchmark::kMicrosecond);

// A new list's footers: every row counted, as when a grid is given its rows.
void BM_FooterCountsEveryRow(benchmark::State &state)
{
    DataSet &ds = sample();
    GridColumns columns;
    columns.setAll({GridColumn("ID"), GridColumn("F01"), GridColumn("F04"), GridColumn("F07")});
    QList<GridColumn> all = columns.all();
    all[0].footer = FooterKind::Count;
    all[1].footer = FooterKind::Sum;
    all[2].footer = FooterKind::Sum;
    all[3].footer = FooterKind::Avg;
    columns.setAll(all);
    GridModel model(&columns);
    FooterTotals totals(&model);
    for (auto _ : state) {
        model.setDataSet(nullptr);
        model.setDataSet(&ds);
        benchmark::DoNotOptimize(totals.text(1));
    }
}
BENCHMARK(BM_FooterCountsEveryRow)->Unit(benchmark::kMicrosecond);

// A shown grid, its footer summing a column, given the 20 000 rows anew as a list window is
// given its first rows: the model reset, the headers, the geometries and the footers, not the paint.
void BM_ShownGridGivenRows(benchmark::State &state)
{
    DataSet &ds = sample();
    DataGrid grid;
    QList<GridColumn> columns;
    for (int c = 0; c < ds.fieldCount(); ++c)
        columns.append(GridColumn(ds.field(c).fieldName(), QString(), 80));
    columns[1].footer = FooterKind::Sum;
    grid.columns().setAll(columns);
    grid.setFooterVisible(true);
    grid.resize(1200, 800);
    grid.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        grid.setDataSet(nullptr);
        grid.setDataSet(&ds);
        grid.doItemsLayout();
    }
}
BENCHMARK(BM_ShownGridGivenRows)->Unit(benchmark::kMicrosecond);

// The same edit without a footer, to see what the footer adds.
void BM_EditWithoutFooter(benchmark::State &state)
{
    DataSet ds;
    makeSampleDataSet(ds, static_cast<int>(state.range(0)), 4);
    GridColumns columns;
    columns.setAll({GridColumn("ID"), GridColumn("F01"), GridColumn("F02"), GridColumn("F03")});
    GridModel model(&columns);
    model.setDataSet(&ds);
    ds.setRecNo(ds.recordCount() / 2);
    Field &f = ds.fieldByName("F01");
    double v = 0;
    for (auto _ : state) {
        ds.edit();
        f.setValue(v += 1.0);
        ds.post();
    }
}
BENCHMARK(BM_EditWithoutFooter)->Arg(2000)->Arg(200000)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A window's backing store and a grab are a few MB each. glibc maps blocks that big afresh
    // (every page faulted in on first paint) until a bigger block has been freed, which the
    // plain model's values are (which also lets freed memory stay mapped): one setting for the
    // whole run keeps each benchmark's figures the same whatever ran before it.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    showPairs.print("grid 20 000 x 20 shown to its last row beside a plain QTableView, wall time", "plain view", 1.2);
    showCpuPairs.print("the same, CPU time", "plain view", 1.2);
    rolePairs.print("one screen's cell roles beside a minimal model, wall time", "minimal model", 2.0);
    roleCpuPairs.print("the same, CPU time", "minimal model", 2.0);
    benchmark::Shutdown();
    return 0;
}
