// The .xlsx reader: the workbook part names the first worksheet and the date system, the styles
// part tells which cells hold dates, the shared-strings part holds the texts the sheet points to.
#include "exchange/WorkbookReader.h"

#include "exchange/ExchangeError.h"
#include "exchange/XlsxSheetParser.h"
#include "exchange/ZipArchive.h"
#include "text/RegularFile.h"
#include "text/XmlDepth.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>

namespace vk {

void checkXlsxXml(const QXmlStreamReader &xml, const QString &part)
{
    if (xml.hasError())
        throw ExchangeError(
            QStringLiteral("part %1 is damaged: %2 (line %3)").arg(part, xml.errorString()).arg(xml.lineNumber()));
}

namespace {

constexpr qsizetype kMaxPartBytes = 256 * 1024 * 1024;
// What the parts of a workbook may inflate to together, by the size of the file: real workbooks
// inflate some ten times, a crafted one a thousand times into millions of empty items.
constexpr qint64 kInflatePerByte = 100;
constexpr qint64 kInflateBase = 4 * 1024 * 1024;
// Nesting of elements: worksheets and shared texts stay within a dozen levels.
constexpr int kMaxElementDepth = 256;

[[noreturn]] void fail(const QString &what)
{
    throw ExchangeError(what);
}

// Reads the XML parts of one workbook within its inflate budget, each checked for its nesting
// before a stream reader sees it.
class PartReader {
public:
    PartReader(const ZipArchive &zip, qsizetype fileBytes)
        : zip_(zip)
        , budget_(kInflateBase + kInflatePerByte * static_cast<qint64>(fileBytes))
        , bound_(QStringLiteral("the limit for a workbook of %1 bytes: %2 times its size plus %3 bytes in all")
                     .arg(fileBytes)
                     .arg(kInflatePerByte)
                     .arg(kInflateBase))
    {}

    QByteArray read(const QString &part, bool optional = false)
    {
        const bool byBudget = budget_ < kMaxPartBytes;
        QByteArray bytes = zip_.read(part, byBudget ? static_cast<qsizetype>(budget_) : kMaxPartBytes, optional,
                                     byBudget ? bound_ : QString());
        budget_ -= bytes.size();
        if (xmlElementDepth(bytes, kMaxElementDepth) > kMaxElementDepth)
            fail(QStringLiteral("part %1 nests elements deeper than %2 levels").arg(part).arg(kMaxElementDepth));
        return bytes;
    }
    // What is left of the budget once the parts are read, and the words that name it.
    qint64 left() const { return std::max<qint64>(budget_, 0); }
    const QString &bound() const { return bound_; }

private:
    const ZipArchive &zip_;
    qint64 budget_;
    QString bound_;
};

struct Workbook {
    bool date1904 = false;
    QString sheetName;
    QString sheetPart;
};

// "worksheets/sheet1.xml" beside the workbook part, or an absolute "/xl/..." name.
QString resolvePart(const QString &target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    return QStringLiteral("xl/") + target;
}

Workbook readWorkbook(PartReader &zip)
{
    Workbook wb;
    QString firstId;
    {
        const QString part = QStringLiteral("xl/workbook.xml");
        QXmlStreamReader xml(zip.read(part));
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"workbookPr") {
                const auto v = xml.attributes().value(QLatin1StringView("date1904"));
                wb.date1904 = v == u"1" || v == u"true";
            } else if (xml.name() == u"sheet" && firstId.isEmpty()) {
                const QXmlStreamAttributes a = xml.attributes();
                wb.sheetName = a.value(QLatin1StringView("name")).toString();
                for (const QXmlStreamAttribute &attr : a)
                    if (attr.name() == u"id") // r:id, whatever the prefix
                        firstId = attr.value().toString();
            }
        }
        checkXlsxXml(xml, part);
    }
    if (firstId.isEmpty())
        fail(QStringLiteral("the workbook has no worksheet"));
    const QString part = QStringLiteral("xl/_rels/workbook.xml.rels");
    QXmlStreamReader xml(zip.read(part));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"Relationship" &&
            xml.attributes().value(QLatin1StringView("Id")) == firstId)
            wb.sheetPart = resolvePart(xml.attributes().value(QLatin1StringView("Target")).toString());
    }
    checkXlsxXml(xml, part);
    if (wb.sheetPart.isEmpty())
        fail(QStringLiteral("the workbook does not say where its first worksheet is"));
    return wb;
}

QStringList readSharedStrings(PartReader &zip, const ReadStop *stop)
{
    const QString part = QStringLiteral("xl/sharedStrings.xml");
    const QByteArray bytes = zip.read(part, true);
    QStringList strings;
    if (bytes.isEmpty())
        return strings;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"si") {
            checkStop(stop);
            // A text costs a sheet cell to show; more than a sheet holds is no workbook of ours.
            if (strings.size() >= SheetData::kMaxCells)
                fail(QStringLiteral("part %1 holds more than %2 shared texts").arg(part).arg(SheetData::kMaxCells));
            strings << readXlsxStringItem(xml);
        }
    }
    checkXlsxXml(xml, part);
    return strings;
}

// Per cell style index: does the style show a date?
std::vector<bool> readDateStyles(PartReader &zip)
{
    const QString part = QStringLiteral("xl/styles.xml");
    const QByteArray bytes = zip.read(part, true);
    std::vector<bool> dates;
    if (bytes.isEmpty())
        return dates;
    QHash<int, QString> codes;
    bool inCellXfs = false;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"numFmt") {
                codes.insert(xml.attributes().value(QLatin1StringView("numFmtId")).toInt(),
                             xml.attributes().value(QLatin1StringView("formatCode")).toString());
            } else if (xml.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == u"xf") {
                const int id = xml.attributes().value(QLatin1StringView("numFmtId")).toInt();
                dates.push_back(isDateNumberFormat(id, codes.value(id)));
            }
        } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    checkXlsxXml(xml, part);
    return dates;
}

} // namespace

namespace {

// A workbook's texts carry characters XML cannot hold as "_xHHHH_" (a carriage return as
// "_x000D_", a "_" that starts such a text as "_x005F_").
QString unescapedText(const QString &text)
{
    if (!text.contains(QLatin1StringView("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QStringView hex = QStringView(text).mid(i + 2, 4);
        const bool escape = text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_' &&
                            std::all_of(hex.begin(), hex.end(), [](QChar c) {
                                return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
                            });
        if (escape) {
            out += QChar(hex.toUShort(nullptr, 16));
            i += 6;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

// The texts of one <si> (or <is>) element: its <t> and the <t> of its runs, without phonetic runs.
QString readXlsxStringItem(QXmlStreamReader &xml)
{
    QString text;
    int depth = 1;
    int phonetic = 0;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0) {
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
                --depth;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            if (xml.name() == u"rPh")
                --phonetic;
            break;
        default: break;
        }
    }
    return unescapedText(text);
}

SheetData readXlsxBytes(const QByteArray &bytes, qsizetype parallelFrom, const ReadStop *stop)
{
    const ZipArchive archive(bytes);
    PartReader zip(archive, bytes.size());
    const Workbook wb = readWorkbook(zip);
    const QStringList strings = readSharedStrings(zip, stop);
    const std::vector<bool> dateStyles = readDateStyles(zip);
    SheetData sheet;
    sheet.name = wb.sheetName;
    const QByteArray sheetPart = zip.read(wb.sheetPart);
    // A shared text costs its room at every cell that shows it: one long text in every cell
    // would otherwise make a small file into gigabytes of cell texts.
    const XlsxSheetContext context{wb.date1904, wb.sheetPart, strings, dateStyles, stop, zip.left(), zip.bound()};
    parseXlsxSheet(sheetPart, context, sheet, parallelFrom);
    return sheet;
}

SheetData readXlsxFile(const QString &fileName, const ReadStop *stop)
{
    QString why;
    const std::optional<QByteArray> bytes = readRegularFile(fileName, kMaxImportFileBytes, &why);
    if (!bytes)
        fail(why);
    try {
        return readXlsxBytes(*bytes, kParallelSheetBytes, stop);
    } catch (const ReadStopped &) {
        throw;
    } catch (const ExchangeError &e) {
        fail(QStringLiteral("%1 is no readable workbook: %2").arg(fileName, e.message()));
    }
}

} // namespace vk
