// Which spreadsheet number formats show dates: a cell's number is a date only through its format.
#include "exchange/WorkbookReader.h"

#include "exchange/ExchangeError.h"
#include "text/RegularFile.h"

#include <QFile>

namespace vk {

bool isDateNumberFormat(int id, const QString &code)
{
    // Built-in date and time formats, the East Asian ones included.
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58))
        return true;
    if (id < 164 || code.isEmpty())
        return false;
    bool quoted = false, bracket = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            quoted = c != u'"';
            continue;
        }
        if (bracket) {
            // [h], [mm] and [ss] are elapsed times; [Red] and [$-804] are not.
            if (c == u']')
                bracket = false;
            else if (code.mid(i - 1, 2).compare(u"[h", Qt::CaseInsensitive) == 0 ||
                     code.mid(i - 1, 2).compare(u"[m", Qt::CaseInsensitive) == 0 ||
                     code.mid(i - 1, 2).compare(u"[s", Qt::CaseInsensitive) == 0)
                return true;
            continue;
        }
        switch (c.toLower().unicode()) {
        case u'"': quoted = true; break;
        case u'[': bracket = true; break;
        case u'\\':
        case u'_':
        case u'*': ++i; break; // the next character is literal (or padding)
        case u'y':
        case u'm':
        case u'd':
        case u'h':
        case u's': return true;
        case u';': return false; // only the first section decides
        default: break;
        }
    }
    return false;
}

SheetData readWorkbookFile(const QString &fileName, const ReadStop *stop)
{
    if (!isRegularFile(fileName))
        throw ExchangeError(notRegularFileMessage(fileName));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ExchangeError(QStringLiteral("%1 cannot be opened: %2").arg(fileName, file.errorString()));
    const QByteArray head = file.read(8);
    file.close();
    if (head.startsWith("\xD0\xCF\x11\xE0"))
        return readXlsFile(fileName, stop);
    return readXlsxFile(fileName, stop);
}

} // namespace vk
