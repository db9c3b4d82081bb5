// The .xls reader over freexl: the first worksheet's cells, dates and times as date-times.
#include "exchange/WorkbookReader.h"

#include "exchange/ExchangeError.h"
#include "text/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <freexl.h>

namespace vk {

namespace {

class XlsHandle {
public:
    explicit XlsHandle(const QString &fileName)
    {
        if (freexl_open(QFile::encodeName(fileName).constData(), &handle_) != FREEXL_OK) {
            close();
            throw ExchangeError(QStringLiteral("%1 is no readable .xls workbook").arg(fileName));
        }
    }
    ~XlsHandle() { close(); }
    XlsHandle(const XlsHandle &) = delete;
    XlsHandle &operator=(const XlsHandle &) = delete;
    const void *get() const { return handle_; }

private:
    void close()
    {
        if (handle_)
            freexl_close(handle_);
        handle_ = nullptr;
    }
    const void *handle_ = nullptr;
};

Variant dateCell(const char *text)
{
    QString s = QString::fromUtf8(text);
    double ole = 0;
    return parseOleDateText(s, ole) ? Variant::fromOleDate(ole) : Variant(s);
}

} // namespace

SheetData readXlsFile(const QString &fileName, const ReadStop *stop)
{
    if (!QFile::exists(fileName))
        throw ExchangeError(QStringLiteral("%1 cannot be opened: it does not exist").arg(fileName));
    // The library opens the path itself: a FIFO or a device would block it or feed it without end.
    if (!isRegularFile(fileName))
        throw ExchangeError(notRegularFileMessage(fileName));
    if (QFileInfo(fileName).size() > kMaxImportFileBytes)
        throw ExchangeError(tooLargeFileMessage(fileName, kMaxImportFileBytes));
    XlsHandle xls(fileName);
    const auto damaged = [&] { return ExchangeError(QStringLiteral("%1 is a damaged .xls workbook").arg(fileName)); };
    unsigned int sheets = 0;
    if (freexl_get_info(xls.get(), FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        throw ExchangeError(QStringLiteral("%1 has no worksheet").arg(fileName));
    if (freexl_select_active_worksheet(xls.get(), 0) != FREEXL_OK)
        throw damaged();
    SheetData sheet;
    const char *name = nullptr;
    if (freexl_get_worksheet_name(xls.get(), 0, &name) == FREEXL_OK && name)
        sheet.name = QString::fromUtf8(name);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(xls.get(), &rows, &columns) != FREEXL_OK)
        throw damaged();
    if (rows > static_cast<unsigned>(SheetData::kMaxRows))
        throw ExchangeError(QStringLiteral("%1 has too many rows").arg(fileName));
    for (unsigned int r = 0; r < rows; ++r) {
        checkStop(stop);
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(xls.get(), r, c, &cell) != FREEXL_OK)
                throw damaged();
            Variant v;
            switch (cell.type) {
            case FREEXL_CELL_INT: v = cell.value.int_value; break;
            case FREEXL_CELL_DOUBLE: v = cell.value.double_value; break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT: v = QString::fromUtf8(cell.value.text_value); break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME: v = dateCell(cell.value.text_value); break;
            default: continue;
            }
            if (!sheet.set(static_cast<int>(r) + 1, c + 1, std::move(v)))
                throw ExchangeError(QStringLiteral("%1 is too large to import").arg(fileName));
        }
    }
    return sheet;
}

} // namespace vk
