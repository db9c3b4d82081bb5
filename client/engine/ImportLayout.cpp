// Fixed-layout text files read by an import layout: header lines (with texts for the
// upper record and, in the FindStr mode, the line whose separators give the field boundaries),
// then one row per data line cut at byte positions, up to the end marker.
#include "engine/ImportLayout.h"

#include "exchange/ExchangeError.h"
#include "format/NumberFormat.h"
#include "text/Gb18030.h"

#include <cmath>

namespace vk {

namespace {

const QString kCommand = QStringLiteral("InportFormAllTxt(");

int wholeNumber(const QString &text, const QString &what)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        throw ExchangeError(QStringLiteral("the import layout's %1 \"%2\" is no whole number").arg(what, text));
    return n;
}

// 1-based position of needle in hay (0 when absent), as the layout counts.
int bytePos(const QByteArray &needle, const QByteArray &hay)
{
    return needle.isEmpty() ? 0 : static_cast<int>(hay.indexOf(needle)) + 1;
}

// Bytes from..to (1-based, inclusive) of a line, decoded and trimmed.
QString cut(const QByteArray &line, int from, int to)
{
    from = std::max(from, 1);
    if (to < from || from > line.size())
        return QString();
    return trimControls(fromGb18030(line.mid(from - 1, to - from + 1)));
}

struct MasterItem {
    int line = 0;
    QStringList segments; // line, field, start kind, start, end kind, end
};

QList<MasterItem> parseMasterItems(QString text)
{
    QList<MasterItem> items;
    for (qsizetype open = text.indexOf(u'['); open >= 0; open = text.indexOf(u'[')) {
        const qsizetype close = text.indexOf(u']', open);
        if (close < 0)
            break;
        MasterItem item;
        item.segments = text.mid(open + 1, close - open - 1).split(u'/');
        item.line = wholeNumber(item.segments[0], QStringLiteral("line number of a field item"));
        while (item.segments.size() < 6)
            item.segments << QString();
        items << item;
        text.remove(0, close + 1);
    }
    return items;
}

// The texts of a header line that go into fields of the upper record.
void takeMasterValues(const QList<MasterItem> &items, int lineNo, const QByteArray &line, TextImportData &data)
{
    for (const MasterItem &item : items) {
        if (item.line != lineNo)
            continue;
        const QString &field = item.segments[1];
        int start = 0;
        if (item.segments[2] == u"FINDSTRING") {
            const QByteArray marker = toGb18030(item.segments[3]);
            const int at = bytePos(marker, line);
            if (at == 0)
                continue; // no marker, no value: the field keeps what it holds
            start = at + static_cast<int>(marker.size());
        } else {
            start = wholeNumber(item.segments[3], QStringLiteral("start of field item ") + field);
        }
        int length = 0;
        if (item.segments[4] == u"FINDSTRING")
            length = bytePos(toGb18030(item.segments[5]), line) - start - 1;
        else
            length = wholeNumber(item.segments[5], QStringLiteral("length of field item ") + field);
        data.masterValues << qMakePair(field, cut(line, start, start + length - 1));
    }
}

// Field boundaries found in the title line: each separator's position plus the offset.
void measureEnds(QByteArray s, const TextImportSpec &layout, QList<int> &ends)
{
    const QByteArray &sep = layout.findStr;
    s += sep.mid(std::max(layout.findStAl, 0));
    ends[0] = bytePos(sep, s) + layout.findStAl;
    s.remove(0, std::max(ends[0], 0));
    for (int k = 1; k < ends.size() && bytePos(sep, s) > 0; ++k) {
        ends[k] = bytePos(sep, s) + ends[k - 1] + layout.findStAl;
        s.remove(0, std::max(ends[k] - ends[k - 1], 0));
    }
}

// "[name|format]" items: the format of a name, empty when it has none.
QString numberFormatOf(const QString &items, const QString &name)
{
    const QString key = u'[' + name + u'|';
    const qsizetype at = items.indexOf(key);
    if (at < 0)
        return QString();
    const qsizetype start = at + key.size();
    const qsizetype end = items.indexOf(u']', start);
    return items.mid(start, end < 0 ? -1 : end - start);
}

} // namespace

QString paramValue(const QString &text, const QString &key)
{
    const QString k = key + u':';
    const qsizetype at = text.indexOf(k);
    if (at < 0)
        return QString();
    const qsizetype start = at + k.size();
    const qsizetype comma = text.indexOf(u',', start);
    return comma < 0 ? QString() : text.mid(start, comma - start);
}

TextImportSpec TextImportSpec::parse(const QString &hint)
{
    const qsizetype at = hint.indexOf(kCommand);
    QString params = hint.mid(at < 0 ? 0 : at + kCommand.size());
    const qsizetype end = params.indexOf(QStringLiteral(");"));
    if (end >= 0)
        params.truncate(end);
    params += u',';
    TextImportSpec layout;
    layout.fileFilter = paramValue(params, QStringLiteral("FileFilter"));
    layout.names = paramValue(params, QStringLiteral("InputListNames")).split(u'/');
    layout.modListRow = wholeNumber(paramValue(params, QStringLiteral("ModListRow")), QStringLiteral("ModListRow"));
    layout.beginRow = wholeNumber(paramValue(params, QStringLiteral("BeginRow")), QStringLiteral("BeginRow"));
    layout.findStAl = wholeNumber(paramValue(params, QStringLiteral("FindStAl")), QStringLiteral("FindStAl"));
    layout.endRowStr = paramValue(params, QStringLiteral("EndRowStr"));
    layout.numberFormats = paramValue(params, QStringLiteral("InputNameSNoFormat"));
    layout.masterFieldItems = paramValue(params, QStringLiteral("FindTextToMainField"));
    // FindStr and ListLongs are read from the whole hint.
    layout.findStrMode = paramValue(params, QStringLiteral("ModListFun")) == u"FindStr";
    if (layout.findStrMode) {
        layout.findStr = toGb18030(paramValue(hint, QStringLiteral("FindStr")));
    } else {
        const QStringList lengths = (paramValue(hint, QStringLiteral("ListLongs")) + u'/').split(u'/');
        for (qsizetype i = 0; i + 1 < lengths.size() && layout.ends.size() < layout.names.size(); ++i)
            layout.ends << wholeNumber(lengths[i], QStringLiteral("ListLongs entry"));
    }
    return layout;
}

TextImportData readSpecText(const QByteArray &bytes, const TextImportSpec &layout)
{
    TextImportData data;
    data.names = layout.names;
    const QList<MasterItem> items = parseMasterItems(layout.masterFieldItems);
    QList<int> ends = layout.ends;
    while (ends.size() < layout.names.size())
        ends << 0; // a boundary never set gives an empty field
    const QList<QByteArray> lines = textFileLines(bytes);
    qsizetype i = 0;
    int lineNo = 1;
    for (; i < lines.size() && (lineNo <= layout.modListRow || lineNo < layout.beginRow); ++i, ++lineNo) {
        takeMasterValues(items, lineNo, lines[i], data);
        if (layout.findStrMode && lineNo == layout.modListRow && !ends.isEmpty())
            measureEnds(lines[i], layout, ends);
    }
    const QByteArray endMarker = toGb18030(layout.endRowStr);
    QList<NumberFormat> formats;
    for (qsizetype k = 0; k < layout.names.size(); ++k)
        formats << NumberFormat(k == 0 ? QString() : numberFormatOf(layout.numberFormats, layout.names[k]));
    for (; i < lines.size(); ++i, ++lineNo) {
        const QByteArray &line = lines[i];
        if (!endMarker.isEmpty() && line.contains(endMarker))
            break;
        if (trimControls(fromGb18030(line)).isEmpty())
            continue;
        QStringList values;
        for (qsizetype k = 0; k < ends.size(); ++k) {
            QString v = cut(line, k == 0 ? 1 : ends[k - 1] + 1, ends[k]);
            if (!formats[k].isGeneral() && !v.isEmpty()) {
                bool ok = false;
                const double d = v.toDouble(&ok);
                // "inf" and "nan" read as numbers but are none a bill can store.
                if (!ok || !std::isfinite(d))
                    throw ExchangeError(
                        QStringLiteral("line %1: \"%2\" of %3 is no number").arg(lineNo).arg(v, layout.names[k]));
                v = formats[k].format(d);
            }
            values << v;
        }
        data.rows << values;
        data.lineNumbers << lineNo;
    }
    return data;
}

} // namespace vk
