// Grid speed: showing a 20 000 x 20 dataset and scrolling to its last row, against a plain
// QTableView over a minimal model holding the same values; and footer totals after one edit at
// 2 000 and 200 000 rows (the same time at both sizes when totals move by the edit alone). The
// pairs with the plain view run interleaved and print the ratio's min, median and max.
#include "grid/DataGrid.h"
#include "grid/FooterTotals.h"
#include "grid/tools/SampleData.h"

#include "dataset/models/QtValue.h"
#include "peer/PeerRatio.h"

#include <QApplication>
#include <QTableView>

#include <chrono>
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

// The floor: a table model that only hands out values it holds.
class PlainModel : public QAbstractTableModel {
public:
    explicit PlainModel(const DataSet &ds)
        : columns_(ds.fieldCount())
    {
        values_.reserve(static_cast<qsizetype>(ds.recordCount()) * columns_);
        for (int r = 0; r < ds.recordCount(); ++r)
            for (int c = 0; c < columns_; ++c)
                values_.append(toQVariant(ds.valueAt(ds.rowAt(r), c)));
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
    for (auto _ : state) {
        QTableView view;
        view.setModel(&model);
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
bench::PeerRatio rolePairs;

double secondsOf(const std::function<void()> &run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The grid and the plain view in turn, one pair per iteration: showing the last rows, and one
// screen's cell roles (repeated, so that a pair is long enough to time).
void BM_GridBesidePlainView(benchmark::State &state)
{
    DataSet &ds = sample();
    PlainModel plain(ds);
    DataGrid rolesGrid;
    rolesGrid.setDataSet(&ds);
    const auto screenOfRoles = [](QAbstractItemModel &model) {
        const int last = model.rowCount() - 1;
        for (int repeat = 0; repeat < 50; ++repeat)
            for (int r = last - 40; r <= last; ++r)
                for (int c = 0; c < model.columnCount(); ++c) {
                    const QModelIndex i = model.index(r, c);
                    for (int role : {Qt::DisplayRole, Qt::DecorationRole, Qt::FontRole, Qt::TextAlignmentRole,
                                     Qt::ForegroundRole, Qt::BackgroundRole, Qt::CheckStateRole})
                        benchmark::DoNotOptimize(i.data(role));
                }
    };
    for (auto _ : state) {
        const double ours = secondsOf([&] {
            DataGrid grid;
            grid.setDataSet(&ds);
            showAndScroll(grid);
        });
        const double theirs = secondsOf([&] {
            QTableView view;
            view.setModel(&plain);
            showAndScroll(view);
        });
        showPairs.add(ours, theirs);
        rolePairs.add(secondsOf([&] { screenOfRoles(*rolesGrid.gridModel()); }),
                      secondsOf([&] { screenOfRoles(plain); }));
    }
}
BENCHMARK(BM_GridBesidePlainView)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(11);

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
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    showPairs.print("grid 20 000 x 20 shown to its last row beside a plain QTableView", "plain view", 1.2);
    rolePairs.print("one screen's cell roles beside a minimal model", "minimal model", 2.0);
    benchmark::Shutdown();
    return 0;
}
