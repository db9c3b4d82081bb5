#include "exchange/XlsxWriter.h"

#include "exchange/ExchangeError.h"
#include "exchange/SheetTitles.h"
#include "format/XlsxNumberFormat.h"
#include "text/Gb18030.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImage>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>

namespace vk {

namespace {

constexpr int kMaxCellBytes = 32767; // what the writer takes for one cell, in UTF-8
constexpr int kWidthSampleRows = 1000;
constexpr double kPointsPerInch = 72.0;
const char kFooter[] = "&C制单:______________  经理:______________";

bool isHex4(QStringView s)
{
    return s.size() == 4 && std::all_of(s.begin(), s.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
           });
}

// The workbook's escapes a text needs beyond what the writer does (it writes control characters
// as "_xHHHH_"): a text that looks like an escape keeps its "_" as "_x005F_", and the two
// characters XML cannot hold at all are escaped, so that the workbook stays readable.
QString escapedText(const QString &text)
{
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c == u'_' || c.unicode() >= 0xFFFE; }))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
            out += c.unicode() == 0xFFFE ? QStringLiteral("_xFFFE_") : QStringLiteral("_xFFFF_");
        else if (c == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_' &&
                 isHex4(QStringView(text).mid(i + 2, 4)))
            out += QStringLiteral("_x005F_");
        else
            out += c;
    }
    return out;
}

// The text as UTF-8, escaped, cut to what a cell holds without splitting a character.
QByteArray cellText(const QString &plain)
{
    const QString text = escapedText(plain);
    QByteArray utf8 = text.left(kMaxCellBytes).toUtf8();
    if (utf8.size() > kMaxCellBytes) {
        qsizetype end = kMaxCellBytes;
        while (end > 0 && (static_cast<uchar>(utf8[end]) & 0xC0) == 0x80)
            --end; // back to the first byte of the character that does not fit
        utf8.truncate(end);
    }
    return utf8;
}

enum class CellKind { None, Text, Number, Date, Picture, Other };

CellKind kindOf(const Field *f)
{
    if (!f)
        return CellKind::None;
    const FieldType t = f->dataType();
    if (t == FieldType::Memo || isTextFieldType(t))
        return CellKind::Text;
    if (isBlobFieldType(t))
        return CellKind::Picture;
    if (isDateFieldType(t))
        return CellKind::Date;
    if (isNumericFieldType(t))
        return CellKind::Number;
    return CellKind::Other;
}

QString defaultDatePattern(FieldType t)
{
    switch (t) {
    case FieldType::Date: return QStringLiteral("yyyy-mm-dd");
    case FieldType::Time: return QStringLiteral("hh:nn:ss");
    default: return QStringLiteral("yyyy-mm-dd hh:nn:ss");
    }
}

struct OutColumn {
    const ExchangeColumn *column;
    const Field *field;
    CellKind kind;
    QByteArray numberFormat; // "@" for text columns
    int width = 0;           // in characters, as the widest text counts it
};

// Formats by number format, fill, border and title alignment: a workbook keeps one of each.
class Formats {
public:
    Formats(lxw_workbook *wb, bool borders)
        : wb_(wb)
        , borders_(borders)
    {}

    lxw_format *get(const QByteArray &numberFormat, QRgb fill = 0, bool title = false)
    {
        const QByteArray key = numberFormat + '\x1f' + QByteArray::number(fill) + (title ? "t" : "");
        if (lxw_format *f = cache_.value(key))
            return f;
        if (numberFormat.isEmpty() && fill == 0 && !title && !borders_)
            return nullptr;
        lxw_format *f = workbook_add_format(wb_);
        if (!numberFormat.isEmpty())
            format_set_num_format(f, numberFormat.constData());
        if (fill != 0) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, fill & 0xFFFFFF);
        }
        if (title) {
            format_set_align(f, LXW_ALIGN_CENTER);
            format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        }
        if (borders_)
            format_set_border(f, LXW_BORDER_THIN);
        cache_.insert(key, f);
        return f;
    }

private:
    lxw_workbook *wb_;
    bool borders_;
    QHash<QByteArray, lxw_format *> cache_;
};

class Writer {
public:
    Writer(const QString &fileName, DataSet &ds, const ExchangeColumns &columns, const XlsxExportOptions &options)
        : fileName_(fileName)
        , ds_(ds)
        , options_(options)
    {
        for (const ExchangeColumn &c : columns) {
            if (!c.visible)
                continue;
            const Field *f = c.fieldName.isEmpty() ? nullptr : ds.findField(c.fieldName);
            OutColumn out{&c, f, kindOf(f), {}};
            if (out.kind == CellKind::Text) {
                out.numberFormat = "@";
            } else if (out.kind == CellKind::Number || out.kind == CellKind::Date) {
                QString pattern = c.displayFormat.isEmpty() ? f->displayFormat() : c.displayFormat;
                const bool date = out.kind == CellKind::Date;
                if (date && pattern.isEmpty())
                    pattern = defaultDatePattern(f->dataType());
                const QString xlsx = toXlsxNumberFormat(pattern, date);
                if (xlsx != u"General")
                    out.numberFormat = xlsx.toUtf8();
            }
            if (!c.pickList.isEmpty() || c.listDataSet)
                out.kind = CellKind::Other; // the text the grid shows for the key
            columns_.push_back(out);
        }
    }

    void write()
    {
        wb_ = workbook_new(QFile::encodeName(fileName_).constData());
        if (!wb_)
            fail(QStringLiteral("the workbook cannot be created"));
        ws_ = workbook_add_worksheet(wb_, nullptr);
        formats_ = std::make_unique<Formats>(wb_, options_.borders);
        const int titleRows = writeTitles();
        writeRows(titleRows);
        std::vector<double> widths;
        for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
            const OutColumn &col = columns_[c];
            widths.push_back(options_.decorate ? std::clamp(col.width + 2, 6, 80) : LXW_DEF_COL_WIDTH);
            check(worksheet_set_column(ws_, c, c, widths.back(), formats_->get(col.numberFormat)));
        }
        insertPictures(widths);
        if (options_.decorate)
            pageSetup();
        const lxw_error error = workbook_close(wb_);
        wb_ = nullptr;
        if (error != LXW_NO_ERROR) {
            QFile::remove(fileName_);
            fail(QString::fromUtf8(lxw_strerror(error)));
        }
    }

    ~Writer()
    {
        if (wb_) { // an error on the way: free the workbook without writing a half file
            workbook_close(wb_);
            QFile::remove(fileName_);
        }
    }

private:
    [[noreturn]] void fail(const QString &why) const
    {
        throw ExchangeError(QStringLiteral("%1 cannot be written: %2").arg(fileName_, why));
    }

    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            fail(QString::fromUtf8(lxw_strerror(error)));
    }

    int writeTitles()
    {
        QStringList captions;
        for (const OutColumn &c : columns_)
            captions << c.column->caption;
        const SheetTitles layout = layOutSheetTitles(captions, options_.stackedTitles);
        for (int r = 0; r < layout.rowCount(); ++r)
            for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
                const QString &text = layout.rows[r][c];
                columns_[c].width = std::max(columns_[c].width, gbByteLength(text));
                if (!text.isEmpty())
                    check(worksheet_write_string(ws_, r, c, cellText(text).constData(), formats_->get({}, 0, false)));
                else if (options_.borders) // borders are part of the cell: empty cells need one too
                    check(worksheet_write_blank(ws_, r, c, formats_->get({}, 0, false)));
            }
        lxw_format *title = formats_->get({}, 0, true);
        for (const SheetTitles::Merge &m : layout.merges)
            check(worksheet_merge_range(ws_, m.firstRow, m.firstColumn, m.lastRow, m.lastColumn,
                                        cellText(layout.rows[m.firstRow][m.firstColumn]).constData(), title));
        return layout.rowCount();
    }

    void writeRows(int firstRow)
    {
        ds_.disableControls();
        struct Enable {
            DataSet &ds;
            ~Enable() { ds.enableControls(); }
        } enable{ds_};
        int row = firstRow - 1;
        const int count = options_.onlyRows ? static_cast<int>(options_.rows.size()) : ds_.recordCount();
        int done = 0;
        const auto one = [&] {
            ++done;
            if (options_.progress)
                options_.progress(done, count);
            writeRecord(++row, done <= kWidthSampleRows);
        };
        if (options_.onlyRows) {
            for (Bookmark b : options_.rows)
                if (ds_.bookmarkValid(b)) {
                    ds_.gotoBookmark(b);
                    one();
                }
        } else {
            for (ds_.first(); !ds_.eof(); ds_.next())
                one();
        }
    }

    void writeRecord(int row, bool measure)
    {
        for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
            OutColumn &col = columns_[c];
            if (col.kind == CellKind::None) {
                if (options_.borders)
                    check(worksheet_write_blank(ws_, row, c, formats_->get({})));
                continue;
            }
            const Variant v = col.field->value();
            QRgb fill = 0;
            if (options_.decorate && col.column->cellColor) {
                const QColor colour = col.column->cellColor(v);
                if (colour.isValid())
                    fill = colour.rgb() | 0xFF000000u;
            }
            lxw_format *format = formats_->get(col.numberFormat, fill);
            if (v.isNullOrUnassigned()) {
                if (fill || options_.borders)
                    check(worksheet_write_blank(ws_, row, c, format));
                continue;
            }
            switch (col.kind) {
            case CellKind::Number:
            case CellKind::Date: {
                const double d = col.kind == CellKind::Date ? v.toOleDate() : v.toDouble();
                check(worksheet_write_number(ws_, row, c, d, format));
                if (measure)
                    col.width = std::max(col.width, static_cast<int>(col.field->displayText().size()));
                break;
            }
            case CellKind::Picture: writePicture(row, c, v.toBytes(), format); break;
            case CellKind::Text: writeText(row, c, col, v.toString(), format); break;
            default: writeText(row, c, col, shownText(col, v), format); break;
            }
        }
    }

    QString shownText(const OutColumn &col, const Variant &v) const
    {
        if (!col.column->pickList.isEmpty()) {
            const qsizetype n = col.column->keyList.indexOf(v.toString());
            return n >= 0 && n < col.column->pickList.size() ? col.column->pickList[n] : v.toString();
        }
        if (col.column->listDataSet) {
            VariantList keys;
            for (const Field *f : ds_.fieldList(col.column->keyFieldNames))
                keys << f->value();
            const Variant key = keys.size() == 1 ? keys[0] : Variant(keys);
            return col.column->listDataSet->lookup(col.column->listKeyFields, key, col.column->listDisplayField)
                .toString();
        }
        return col.field->displayText();
    }

    void writeText(int row, int c, OutColumn &col, const QString &text, lxw_format *format)
    {
        const QByteArray utf8 = cellText(text);
        check(worksheet_write_string(ws_, row, c, utf8.constData(), format));
        col.width = std::max(col.width, static_cast<int>(std::min<qsizetype>(utf8.size(), 200)));
    }

    // Pictures wait until the column widths are known: each is scaled to its cell and moves and
    // sizes with it. Bytes that are no picture leave the cell empty.
    void writePicture(int row, int c, const QByteArray &bytes, lxw_format *format)
    {
        if (format)
            check(worksheet_write_blank(ws_, row, c, format));
        if (!options_.decorate)
            return;
        const QImage image = QImage::fromData(bytes);
        if (image.isNull())
            return;
        Picture p{row, c, image.width(), image.height(), {}};
        QBuffer buffer(&p.png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        pictures_.push_back(std::move(p));
    }

    void insertPictures(const std::vector<double> &widths)
    {
        constexpr double kRowPixels = 20; // a default row
        for (const Picture &p : pictures_) {
            lxw_image_options opt{};
            opt.x_scale = std::floor(widths[p.column] * 7 + 5) / p.width;
            opt.y_scale = kRowPixels / p.height;
            opt.object_position = LXW_OBJECT_MOVE_AND_SIZE;
            check(worksheet_insert_image_buffer_opt(ws_, p.row, p.column,
                                                    reinterpret_cast<const unsigned char *>(p.png.constData()),
                                                    static_cast<size_t>(p.png.size()), &opt));
        }
    }

    void pageSetup()
    {
        lxw_header_footer_options margin{};
        margin.margin = 22.6772 / kPointsPerInch;
        if (!options_.pageTitle.isEmpty()) {
            QString header = options_.pageTitle;
            header.replace(u'&', QStringLiteral("&&"));
            check(worksheet_set_header_opt(ws_, ("&C" + header).toUtf8().constData(), &margin));
            check(worksheet_set_footer_opt(ws_, kFooter, &margin));
            worksheet_center_horizontally(ws_);
        }
        worksheet_set_margins(ws_, 17.0079 / kPointsPerInch, 17.0079 / kPointsPerInch, 53.8583 / kPointsPerInch,
                              53.8583 / kPointsPerInch);
    }

    QString fileName_;
    DataSet &ds_;
    const XlsxExportOptions &options_;
    std::vector<OutColumn> columns_;
    lxw_workbook *wb_ = nullptr;
    lxw_worksheet *ws_ = nullptr;
    std::unique_ptr<Formats> formats_;
    struct Picture {
        int row, column, width, height;
        QByteArray png; // the workbook reads it when it is closed
    };
    std::vector<Picture> pictures_;
};

} // namespace

void writeXlsx(const QString &fileName, DataSet &ds, const ExchangeColumns &columns, const XlsxExportOptions &options)
{
    Writer(fileName, ds, columns, options).write();
}

} // namespace vk
