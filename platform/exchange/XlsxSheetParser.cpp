// The worksheet part: <row r="n"> elements holding <c r="A1" t="type" s="style"><v>value</v></c>.
// Cell values are typed here: shared and inline texts, booleans, errors, formula texts, ISO dates,
// and numbers, which are dates when their style shows one.
#include "exchange/XlsxSheetParser.h"

#include "exchange/ExchangeError.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>
#include <utility>

namespace vk {

namespace {

constexpr int kDays1904 = 1462; // 1904-01-01 counted from 1899-12-30
constexpr int kMaxThreads = 4;
// Shared-text characters a reader counts on its own before it takes them from the common budget.
constexpr qint64 kBudgetStep = 1 << 20;

[[noreturn]] void failSheet(const QString &what)
{
    throw ExchangeError(what);
}

// A piece needs the part read as a whole (it is not an error of the file by itself).
struct NeedsWholePart {};

// "AB12" -> row 12, column 28; false when it is no cell reference.
bool parseCellRef(QStringView ref, int &row, int &column)
{
    qsizetype i = 0;
    qint64 col = 0, r = 0;
    while (i < ref.size() && ref[i] >= u'A' && ref[i] <= u'Z' && col <= SheetData::kMaxColumns)
        col = col * 26 + (ref[i++].unicode() - u'A' + 1);
    const qsizetype digitsStart = i;
    while (i < ref.size() && ref[i] >= u'0' && ref[i] <= u'9' && r <= SheetData::kMaxRows)
        r = r * 10 + (ref[i++].unicode() - u'0');
    if (col == 0 || i == digitsStart || i != ref.size() || r < 1 || col > SheetData::kMaxColumns ||
        r > SheetData::kMaxRows)
        return false;
    row = static_cast<int>(r);
    column = static_cast<int>(col);
    return true;
}

// The shared-text budget of one reading of the part, taken from by every reader of its pieces.
using TextBudget = std::atomic<qint64>;

class SheetParser {
public:
    SheetParser(const XlsxSheetContext &context, bool piece, TextBudget &budget)
        : ctx_(context)
        , piece_(piece)
        , budget_(budget)
    {}

    void parse(const QByteArray &bytes, SheetData &sheet)
    {
        QXmlStreamReader xml(bytes);
        int row = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"row") {
                checkStop(ctx_.stop);
                const QStringView r = xml.attributes().value(QLatin1StringView("r"));
                if (r.isEmpty() && piece_)
                    throw NeedsWholePart{}; // its number depends on the rows before the piece
                bool ok = true;
                row = r.isEmpty() ? row + 1 : r.toInt(&ok);
                if (!ok || row < 1 || row > SheetData::kMaxRows)
                    failSheet(
                        QStringLiteral("part %1 holds a bad row number \"%2\"").arg(ctx_.part, r.left(20).toString()));
                column_ = 0;
            } else if (xml.name() == u"c") {
                readCell(xml, row, sheet);
            }
        }
        checkXlsxXml(xml, ctx_.part);
        spend();
    }

private:
    void readCell(QXmlStreamReader &xml, int row, SheetData &sheet)
    {
        const QXmlStreamAttributes a = xml.attributes();
        const QStringView ref = a.value(QLatin1StringView("r"));
        int r = row, c = column_ + 1;
        if (!ref.isEmpty() && !parseCellRef(ref, r, c))
            failSheet(
                QStringLiteral("part %1 holds a bad cell reference \"%2\"").arg(ctx_.part, ref.left(20).toString()));
        if (r < 1) {
            if (piece_)
                throw NeedsWholePart{};
            r = 1;
        }
        column_ = c;
        const QStringView type = a.value(QLatin1StringView("t"));
        const int style = a.value(QLatin1StringView("s")).toInt();
        bool hasValue = false, hasInline = false;
        QString inlineText;
        value_.clear();
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::EndElement && xml.name() == u"c")
                break;
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"v") {
                hasValue = true;
                while (xml.readNext() == QXmlStreamReader::Characters)
                    value_ += xml.text();
                if (!xml.isEndElement())
                    failSheet(QStringLiteral("part %1 holds a value with elements in it").arg(ctx_.part));
            } else if (xml.name() == u"is") {
                inlineText = readXlsxStringItem(xml);
                hasInline = true;
            }
        }
        checkXlsxXml(xml, ctx_.part);
        Variant v;
        if (type == u"inlineStr") {
            if (!hasInline)
                return;
            v = inlineText;
        } else if (!hasValue) {
            return; // a styled empty cell
        } else if (type == u"s") {
            bool ok = false;
            const int index = QStringView(value_).trimmed().toInt(&ok);
            if (!ok || index < 0 || index >= ctx_.strings.size())
                failSheet(QStringLiteral("part %1 points to a shared text that does not exist").arg(ctx_.part));
            v = ctx_.strings[index];
            pending_ += ctx_.strings[index].size();
            if (pending_ >= kBudgetStep)
                spend();
        } else if (type == u"str" || type == u"e") {
            v = value_;
        } else if (type == u"b") {
            v = QStringView(value_).trimmed() == u"1";
        } else if (type == u"d") {
            double ole = 0;
            if (!parseOleDateText(value_.trimmed(), ole))
                failSheet(QStringLiteral("part %1 holds a date that is none: \"%2\"").arg(ctx_.part, value_.left(40)));
            v = Variant::fromOleDate(ole);
        } else {
            bool ok = false;
            const double d = QStringView(value_).trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(d))
                failSheet(
                    QStringLiteral("part %1 holds a number that is none: \"%2\"").arg(ctx_.part, value_.left(40)));
            if (style >= 0 && style < static_cast<int>(ctx_.dateStyles.size()) && ctx_.dateStyles[style]) {
                const double ole = ctx_.date1904 ? d + kDays1904 : d;
                v = isValidOleDate(ole) ? Variant::fromOleDate(ole) : Variant(d);
            } else {
                v = d;
            }
        }
        if (!sheet.set(r, c, std::move(v)))
            failSheet(QStringLiteral("the worksheet is too large (more than %1 cells)").arg(SheetData::kMaxCells));
    }

    // Takes what this reader counted from the common budget; refuses the workbook past it.
    void spend()
    {
        const qint64 n = std::exchange(pending_, 0);
        if (n > 0 && budget_.fetch_sub(n) < n)
            failSheet(QStringLiteral("part %1 shows its shared texts in more cells than %2 allows")
                          .arg(ctx_.part, ctx_.budgetBound));
    }

    const XlsxSheetContext &ctx_;
    bool piece_;
    TextBudget &budget_;
    qint64 pending_ = 0;
    int column_ = 0;
    QString value_; // reused: most cells hold a short number
};

// Cuts the rows of <sheetData> into pieces of about equal size at "<row" starts. Empty when the
// part does not have that simple shape; the skeleton is the part without the rows, to be checked
// as a document of its own.
QList<QByteArray> cutRows(const QByteArray &bytes, int pieces, QByteArray &skeleton)
{
    const qsizetype open = bytes.indexOf("<sheetData>");
    const qsizetype close = bytes.lastIndexOf("</sheetData>");
    if (open < 0 || close < open)
        return {};
    const qsizetype begin = open + qsizetype(sizeof "<sheetData>") - 1;
    skeleton = bytes.left(begin) + bytes.mid(close);
    QList<QByteArray> out;
    qsizetype start = begin;
    for (int i = 1; i <= pieces && start < close; ++i) {
        qsizetype end = close;
        if (i < pieces) {
            end = bytes.indexOf("<row", begin + (close - begin) * i / pieces);
            if (end < 0 || end > close)
                end = close;
        }
        if (end > start)
            out << "<sheetData>" + bytes.mid(start, end - start) + "</sheetData>";
        start = end;
    }
    return out;
}

bool parseInPieces(const QByteArray &bytes, const XlsxSheetContext &context, SheetData &sheet)
{
    const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxThreads);
    QByteArray skeleton;
    const QList<QByteArray> pieces = cutRows(bytes, threads, skeleton);
    if (pieces.size() < 2)
        return false;
    try {
        SheetData outside;
        TextBudget unused(context.sharedTextBudget);
        SheetParser(context, true, unused).parse(skeleton, outside);
        if (outside.cellCount() > 0)
            return false; // cells outside the rows: only the whole part keeps their order
    } catch (...) {
        return false;
    }
    std::vector<SheetData> results(pieces.size());
    std::vector<std::exception_ptr> errors(pieces.size());
    std::vector<std::thread> workers;
    TextBudget budget(context.sharedTextBudget);
    for (qsizetype i = 0; i < pieces.size(); ++i)
        workers.emplace_back([&, i] {
            try {
                SheetParser(context, true, budget).parse(pieces[i], results[i]);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        });
    for (std::thread &t : workers)
        t.join();
    for (const std::exception_ptr &e : errors)
        if (e)
            return false;
    for (SheetData &piece : results)
        if (!sheet.absorb(std::move(piece)))
            failSheet(QStringLiteral("the worksheet is too large (more than %1 cells)").arg(SheetData::kMaxCells));
    return true;
}

} // namespace

void parseXlsxSheet(const QByteArray &bytes, const XlsxSheetContext &context, SheetData &sheet, qsizetype parallelFrom)
{
    if (bytes.size() >= parallelFrom) {
        SheetData pieces;
        pieces.name = sheet.name;
        if (parseInPieces(bytes, context, pieces)) {
            sheet = std::move(pieces);
            return;
        }
    }
    TextBudget budget(context.sharedTextBudget);
    SheetParser(context, false, budget).parse(bytes, sheet);
}

} // namespace vk
