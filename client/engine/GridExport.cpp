// Grid exports: the workbook is written to a temporary file (or one the user picks) and opened
// with the desktop's program, where the user looks at it, changes it and saves it.
#include "engine/GridExchange.h"

#include "engine/ColourRules.h"

#include "exchange/ExchangeError.h"
#include "engine/GridProgress.h"
#include "exchange/XlsxWriter.h"
#include "forms/FileDialogs.h"
#include "common/Captions.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

namespace vk {

namespace {

DocumentOpener &opener()
{
    static DocumentOpener o = [](const QString &fileName) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
    };
    return o;
}

void warn(const QString &text, QWidget *parent)
{
    messageBox(text, CaptionHint, MsgButtons::Ok, MsgIcon::Warning, ModalResult::None, true, parent);
}

// A new file in the user's temporary folder that stays after the export, for the program that
// opens it.
QString temporaryWorkbook()
{
    QTemporaryFile file(QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                            .filePath(QStringLiteral("export-XXXXXX.xlsx")));
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    return file.fileName();
}

// Checked rows first; otherwise the rows selected in the view, in the order they were selected.
std::vector<Bookmark> selectedRecords(DataGrid &grid)
{
    std::vector<Bookmark> rows;
    for (Bookmark b : grid.checkedRecords())
        rows.push_back(b);
    if (rows.empty() && grid.selectionModel())
        for (const QModelIndex &index : grid.selectionModel()->selectedRows())
            rows.push_back(grid.dataSet()->rowAt(index.row()));
    return rows;
}

} // namespace

DocumentOpener setDocumentOpener(DocumentOpener o)
{
    std::swap(opener(), o);
    return o;
}

bool openDocument(const QString &fileName)
{
    return opener()(fileName);
}

ExchangeColumns exchangeColumnsOf(const DataGrid &grid)
{
    ExchangeColumns out;
    const DataSet *ds = grid.dataSet();
    for (int i = 0; i < grid.columns().count(); ++i) {
        const GridColumn &g = grid.columns().at(i);
        const Field *field = ds && !g.fieldName.isEmpty() ? ds->findField(g.fieldName) : nullptr;
        ExchangeColumn c;
        c.fieldName = field ? g.fieldName : QString();
        c.caption = !g.title.isEmpty() ? g.title : field ? field->displayLabel() : QString();
        c.displayFormat = g.displayFormat;
        c.visible = g.visible;
        c.readOnly = g.readOnly;
        c.pickList = g.pickList;
        c.keyList = g.keyList;
        if (g.lookup.isSet()) {
            c.listDataSet = g.lookup.list;
            c.listKeyFields = g.lookup.keyField;
            c.listDisplayField = g.lookup.resultField.isEmpty() ? g.lookup.keyField : g.lookup.resultField;
            c.keyFieldNames = g.lookup.dataField.isEmpty() ? g.fieldName : g.lookup.dataField;
        }
        if (!g.colorRule.isEmpty())
            c.cellColor = [rule = g.colorRule](const Variant &value) {
                try {
                    if (const std::optional<quint32> color = RuleColor(value, rule))
                        return ColorFromWindows(*color);
                } catch (const ColourRuleError &) {
                }
                return QColor(); // no fill
            };
        out << c;
    }
    return out;
}

bool exportGrid(DataGrid &grid, const GridExportRequest &request)
{
    DataSet *ds = grid.dataSet();
    if (!ds)
        return false;
    QWidget *owner = grid.window();
    XlsxExportOptions options;
    options.pageTitle = request.title;
    options.stackedTitles = request.kind != GridExportKind::Quick;
    options.decorate = request.kind != GridExportKind::Quick;
    if (request.kind == GridExportKind::SelectedRows) {
        options.borders = messageBox(QStringLiteral("是否设置边框?"), CaptionAsk, MsgButtons::YesNo, MsgIcon::Question,
                                     ModalResult::Yes, true, owner) == ModalResult::Yes;
        options.onlyRows = true;
        options.rows = selectedRecords(grid);
    }
    QString fileName;
    if (request.askForFile) {
        fileName = getSaveFileName(owner, QString(), QString(), QStringLiteral("Excel|*.xlsx"));
        if (fileName.isEmpty())
            return false;
        if (QFileInfo(fileName).suffix().isEmpty())
            fileName += QStringLiteral(".xlsx");
    } else {
        fileName = temporaryWorkbook();
        if (fileName.isEmpty()) {
            warn(QStringLiteral("无法在临时文件夹中建立导出文件。"), owner);
            return false;
        }
    }
    GridProgress progress(&grid);
    const bool showProgress = request.kind != GridExportKind::SelectedRows && progress.exists();
    if (showProgress) {
        options.progress = [&](int done, int count) { progress.setRow(done, count); };
        if (request.kind == GridExportKind::AllRows)
            grid.setVisible(false);
        progress.show();
    }
    const auto restore = [&] {
        if (showProgress && request.kind == GridExportKind::AllRows) {
            progress.hide();
            grid.setVisible(true);
        }
    };
    try {
        writeXlsx(fileName, *ds, request.columns.isEmpty() ? exchangeColumnsOf(grid) : request.columns, options);
    } catch (const std::exception &e) {
        restore();
        const QString why = dynamic_cast<const ExchangeError *>(&e) ? static_cast<const ExchangeError &>(e).message()
                                                                    : QString::fromUtf8(e.what());
        warn(QStringLiteral("导出失败，无法写入文件“%1”：\r%2").arg(QDir::toNativeSeparators(fileName), why), owner);
        return false;
    }
    restore();
    if (!opener()(fileName)) {
        warn(QStringLiteral("已导出到文件“%1”，但没有能打开它的程序。").arg(QDir::toNativeSeparators(fileName)), owner);
        return true;
    }
    if (request.kind != GridExportKind::Quick)
        messageBox(QStringLiteral("导出完成！Excel 表名为 ") + QFileInfo(fileName).fileName(), CaptionHint,
                   MsgButtons::Ok, MsgIcon::Warning, ModalResult::None, true, owner);
    return true;
}

} // namespace vk
