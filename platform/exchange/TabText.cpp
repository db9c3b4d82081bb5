// Tab-separated text files: the title line names the columns.
#include "exchange/TextImport.h"

#include "text/Gb18030.h"

#include <QStringDecoder>

#include <algorithm>

namespace vk {

QString collapseTabs(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (c != u'\t' || !out.endsWith(u'\t'))
            out += c;
    return out;
}

QString trimControls(const QString &s)
{
    qsizetype begin = 0, end = s.size();
    while (begin < end && s[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && s[end - 1].unicode() <= u' ')
        --end;
    return s.mid(begin, end - begin);
}

namespace {

// A file saved as Unicode (UTF-16 or UTF-8, with or without its byte-order mark) turned into the
// GB18030 bytes the readers cut by position; any other file as it is. Neither mark can begin a
// GB18030 text, and GB18030 Chinese is almost never valid UTF-8.
QByteArray asGb18030(const QByteArray &bytes)
{
    const auto from = [&bytes](QStringConverter::Encoding encoding, qsizetype mark) {
        QStringDecoder decoder(encoding);
        return toGb18030(decoder.decode(QByteArrayView(bytes).sliced(mark)));
    };
    if (bytes.startsWith("\xFF\xFE"))
        return from(QStringConverter::Utf16LE, 2);
    if (bytes.startsWith("\xFE\xFF"))
        return from(QStringConverter::Utf16BE, 2);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return from(QStringConverter::Utf8, 3);
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return bytes;
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? bytes : toGb18030(text);
}

} // namespace

QList<QByteArray> textFileLines(const QByteArray &bytes)
{
    const QByteArray text = asGb18030(bytes);
    // Lines end at LF, the CRs before it dropped (CR LF written again in text mode is CR CR LF);
    // only a file without any LF ends its lines at CR.
    const bool crOnly = !text.contains('\n');
    QList<QByteArray> lines = text.split(crOnly ? '\r' : '\n');
    if (!crOnly)
        for (QByteArray &l : lines)
            while (l.endsWith('\r'))
                l.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the file's final line break
    return lines;
}

TextImportData readTabText(const QByteArray &bytes)
{
    TextImportData data;
    const QList<QByteArray> lines = textFileLines(bytes);
    if (lines.isEmpty())
        return data;
    const QString title = collapseTabs(fromGb18030(lines[0])) + u'\t';
    qsizetype start = 0;
    for (qsizetype tab = title.indexOf(u'\t'); tab >= 0; tab = title.indexOf(u'\t', start)) {
        data.names << title.mid(start, tab - start);
        start = tab + 1;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = fromGb18030(lines[i]);
        if (trimControls(line).isEmpty())
            continue;
        const QStringList parts = line.split(u'\t');
        QStringList values;
        for (qsizetype k = 0; k < data.names.size(); ++k)
            values << (k < parts.size() ? trimControls(parts[k]) : QString());
        data.rows << values;
        data.lineNumbers << static_cast<int>(i + 1);
    }
    return data;
}

} // namespace vk
