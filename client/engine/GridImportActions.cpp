// Grid imports as the windows offer them: the file is asked for, read whole (a file that cannot
// be read is reported and changes nothing), then stored row by row with the progress line.
// Workbooks are read on a worker thread; Escape stops the read or the storing between rows.
#include "engine/GridExchange.h"

#include "exchange/ExchangeError.h"
#include "exchange/GridImport.h"
#include "engine/BillSheetImport.h"
#include "engine/ImportLayout.h"
#include "engine/GridProgress.h"
#include "exchange/WorkbookReader.h"
#include "forms/FileDialogs.h"
#include "common/Captions.h"
#include "forms/MessageBox.h"
#include "engine/WorkbookReadAside.h"
#include "grid/DataGrid.h"
#include "text/RegularFile.h"

#include "dataset/DataSet.h"

#include <QFileInfo>
#include <QPointer>

#include <optional>

namespace vk {

namespace {

const QString kExcelFilter = QStringLiteral("Excel|*.xls;*.xlsx");

void importWarning(const QString &text, QWidget *parent)
{
    messageBox(text, CaptionHint, MsgButtons::Ok, MsgIcon::Warning, ModalResult::None, true, parent);
}

void done(const QString &fileName, QWidget *parent)
{
    importWarning(QStringLiteral("导入完成！Excel 表名为 ") + QFileInfo(fileName).fileName(), parent);
}

// Tells what an import could not take, by row, so that no line goes on to be saved without it
// unseen: the row it stopped at (its error has been shown) and the values left out of the rows
// that came in. A long list is cut: the first ones show where to look. A window closed meanwhile
// took the rows with it: nothing to tell.
void tellReport(const ImportReport &report, const QPointer<DataGrid> &grid)
{
    if ((report.refused.isEmpty() && report.stoppedAt == 0) || !grid)
        return;
    QStringList lines;
    if (report.stoppedAt > 0)
        lines << QStringLiteral("第%1行未能导入，导入至此停止。").arg(report.stoppedAt);
    const RefusedCells &refused = report.refused;
    if (!refused.isEmpty())
        lines << QStringLiteral("以下数据未能导入，所在行的这些栏目为空，请核对：");
    constexpr qsizetype kShown = 20;
    for (qsizetype i = 0; i < std::min(refused.size(), kShown); ++i)
        lines << QStringLiteral("第%1行 %2：%3").arg(refused[i].row).arg(refused[i].caption, refused[i].text);
    if (refused.size() > kShown)
        lines << QStringLiteral("……共%1处").arg(refused.size());
    importWarning(lines.join(u'\n'), grid->window());
}

ExchangeColumns columnsFor(const DataGrid &grid, ExchangeColumns columns)
{
    return columns.isEmpty() ? exchangeColumnsOf(grid) : columns;
}

// Asks for a workbook and reads it aside; nothing when cancelled, stopped, unreadable (reported)
// or when the window went away meanwhile (then no grid may be touched any more).
std::optional<std::pair<QString, SheetData>> pickWorkbook(DataGrid &grid, ImportStop &stop, GridProgress &progress,
                                                          const ReadSideWork &whileReading = {})
{
    if (!stop.acquired())
        return std::nullopt;
    const QPointer<DataGrid> alive(&grid);
    const QString fileName = getOpenFileName(grid.window(), QString(), QString(), kExcelFilter);
    if (!alive || fileName.isEmpty() || !grid.dataSet())
        return std::nullopt;
    std::optional<SheetData> sheet;
    try {
        sheet = readWorkbookAside(fileName, stop, progress, whileReading);
    } catch (const ExchangeError &e) {
        if (alive)
            importWarning(QStringLiteral("导入失败：") + e.message(), grid.window());
        return std::nullopt;
    }
    if (!sheet || !alive || !grid.dataSet())
        return std::nullopt;
    return std::make_pair(fileName, std::move(*sheet));
}

std::optional<QByteArray> pickText(DataGrid &grid, const QString &filter)
{
    const QString fileName = getOpenFileName(grid.window(), QString(), QString(), filter);
    if (fileName.isEmpty() || !grid.dataSet())
        return std::nullopt;
    QString why;
    std::optional<QByteArray> bytes = readRegularFile(fileName, kMaxImportFileBytes, &why);
    if (!bytes)
        importWarning(QStringLiteral("导入失败：") + why, grid.window());
    return bytes;
}

// Runs one import step; a failure the import lets through (a record the dataset refuses) is
// shown, as the window's standard error box would. Stopped by the user, the rows stored so far
// stay and nothing is shown.
bool guarded(QWidget *owner, const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (const ReadStopped &) {
        return false;
    } catch (const AbortError &) {
        return false; // a refusal its handler has told
    } catch (const std::exception &e) {
        showException(e, owner);
        return false;
    }
}

// The window's work before the rows; its questions may have closed the window.
bool ready(DataGrid &grid, const BeforeRows &beforeRows)
{
    if (!beforeRows)
        return true;
    const QPointer<DataGrid> alive(&grid);
    return beforeRows() && alive && grid.dataSet();
}

// The progress line between rows, where a stop takes effect.
ProgressLine lineOf(GridProgress &progress, const ImportStop *stop = nullptr)
{
    return [&progress, stop](int row, int count) {
        if (stop)
            stop->check();
        progress.setRow(row, count);
        if (stop)
            stop->check();
    };
}

// The imported rows and the rows that follow them in the window's other grids are not painted
// row by row: their grids are told once, when the loop ends.
class QuietRows {
public:
    explicit QuietRows(DataGrid &grid)
    {
        DataSet *rows = grid.dataSet();
        grids_ << &grid;
        for (DataGrid *g : grid.window()->findChildren<DataGrid *>())
            if (g != &grid && g->dataSet() && g->dataSet()->masterSource() == rows)
                grids_ << g;
        for (const QPointer<DataGrid> &g : grids_)
            sets_ << g->dataSet();
        for (DataSet *ds : sets_)
            ds->disableControls();
    }
    ~QuietRows()
    {
        for (qsizetype i = 0; i < grids_.size(); ++i)
            if (grids_[i] && grids_[i]->dataSet() == sets_[i])
                sets_[i]->enableControls();
    }
    QuietRows(const QuietRows &) = delete;
    QuietRows &operator=(const QuietRows &) = delete;

private:
    QList<QPointer<DataGrid>> grids_;
    QList<DataSet *> sets_;
};

} // namespace

bool importGridFromExcel(DataGrid &grid, ExchangeColumns columns, const ReadSideWork &whileReading,
                         const BeforeRows &beforeRows)
{
    ImportStop stop(grid.window());
    GridProgress progress(&grid);
    const auto book = pickWorkbook(grid, stop, progress, whileReading);
    if (!book || !ready(grid, beforeRows))
        return false;
    ImportReport report;
    const QPointer<DataGrid> alive(&grid);
    const bool ok = guarded(grid.window(), [&] {
        const QuietRows quiet(grid);
        importSheetRows(book->second, *grid.dataSet(), columnsFor(grid, columns), lineOf(progress, &stop), &report);
    });
    tellReport(report, alive);
    return ok;
}

bool importBillFromExcel(DataGrid &master, DataGrid &detail, const BeforeRows &beforeRows)
{
    if (!detail.dataSet() || !master.dataSet())
        return false;
    const QPointer<DataGrid> masterAlive(&master);
    ImportStop stop(detail.window());
    GridProgress progress(&detail);
    const auto book = pickWorkbook(detail, stop, progress);
    if (!book || !ready(detail, beforeRows) || !masterAlive || !master.dataSet())
        return false;
    const bool ok = guarded(detail.window(), [&] {
        importSheetBill(book->second, *master.dataSet(), exchangeColumnsOf(master), *detail.dataSet(),
                        exchangeColumnsOf(detail));
    });
    if (ok)
        done(book->first, detail.window());
    return ok;
}

bool importGridEditFromExcel(const QString &keyField, const QString &editableFields, DataGrid &grid,
                             ExchangeColumns columns)
{
    columns = columnsFor(grid, columns);
    const bool hasKey = std::any_of(columns.begin(), columns.end(), [&](const ExchangeColumn &c) {
        return c.fieldName.compare(keyField, Qt::CaseInsensitive) == 0;
    });
    if (!hasKey)
        return false;
    ImportStop stop(grid.window());
    GridProgress progress(&grid);
    const auto book = pickWorkbook(grid, stop, progress);
    if (!book)
        return false;
    ImportReport report;
    const QPointer<DataGrid> alive(&grid);
    const bool ok = guarded(grid.window(), [&] {
        importSheetEdits(book->second, keyField, editableFields, *grid.dataSet(), columns, lineOf(progress, &stop),
                         &report);
    });
    tellReport(report, alive);
    if (ok)
        done(book->first, grid.window());
    return ok;
}

bool importTabText(DataGrid &grid, ExchangeColumns columns)
{
    const auto bytes = pickText(grid, QStringLiteral("TXT|*.txt"));
    if (!bytes)
        return false;
    GridProgress progress(&grid);
    ImportReport report;
    const QPointer<DataGrid> alive(&grid);
    const bool ok = guarded(grid.window(), [&] {
        importTextRows(readTabText(*bytes), *grid.dataSet(), columnsFor(grid, columns), false, lineOf(progress),
                       &report);
    });
    tellReport(report, alive);
    return ok;
}

bool importTextByLayout(const QString &hint, DataGrid &grid, ExchangeColumns columns)
{
    TextImportSpec layout;
    try {
        layout = TextImportSpec::parse(hint);
    } catch (const ExchangeError &e) {
        importWarning(QStringLiteral("导入失败：") + e.message(), grid.window());
        return false;
    }
    const auto bytes = pickText(grid, layout.fileFilter);
    if (!bytes)
        return false;
    TextImportData data;
    try {
        data = readSpecText(*bytes, layout);
    } catch (const ExchangeError &e) {
        importWarning(QStringLiteral("导入失败：") + e.message(), grid.window());
        return false;
    }
    GridProgress progress(&grid);
    ImportReport report;
    const QPointer<DataGrid> alive(&grid);
    const bool ok = guarded(grid.window(), [&] {
        importTextRows(data, *grid.dataSet(), columnsFor(grid, columns), true, lineOf(progress), &report);
    });
    tellReport(report, alive);
    return ok;
}

} // namespace vk
