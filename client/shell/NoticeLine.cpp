// Decoding and checking of received notice lines.
#include "shell/NoticeLine.h"

#include "protocol/CallText.h"
#include "protocol/WireKeys.h"
#include "protocol/XorHex.h"
#include "protocol/ZLibPro.h"
#include "text/Gb18030.h"
#include "protocol/SqlQuote.h"

#include <QRegularExpression>

namespace {
// ASCII only: full-width and Chinese letters stay as they are. By character,
// after decoding: the second byte of a Chinese character may be an ASCII letter.
QString upperAsciiText(const QByteArray &bytes)
{
    QString text = vk::fromGb18030(bytes);
    for (QChar &c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return text;
}
} // namespace

QString DecodeNoticeLine(const QByteArray &raw)
{
    if (raw.isEmpty() || raw.contains('\r') || raw.contains('\x0E') || raw == "OK" || raw == "\xFF")
        return {};
    return upperAsciiText(XorHexDecode(raw, WireKey::Reply));
}

QString OwnNoticeLine(const QByteArray &plain)
{
    if (plain.isEmpty() || plain.contains('\r') || plain.contains('\x0E'))
        return {};
    return upperAsciiText(';' + plain);
}

namespace {
QString keyValue(const QString &line, const QString &key)
{
    return GetKeyValue(key, line);
}
} // namespace

bool NoticeForAccount(const QString &line, const QString &account)
{
    if (account.isEmpty() || !line.contains(QStringLiteral(";DBNAME:")))
        return false;
    return keyValue(line, QStringLiteral(";DBNAME:")) == account.toUpper();
}

bool ValidModuleNumber(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9]{1,32}$"));
    return form.match(text).hasMatch();
}

bool ValidNoticeKey(const QString &text)
{
    static const QRegularExpression guid(
        QStringLiteral("^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
    static const QRegularExpression integer(QStringLiteral("^-?[0-9]{1,18}$"));
    return guid.match(text).hasMatch() || integer.match(text).hasMatch();
}

namespace {

// The relay's stamp, only where the relay writes it: at the very start.
void readStamp(const QString &line, Notice &n)
{
    static const QString head = QStringLiteral("TYPE:DESKTOP;FROMUSER:");
    static const QString accountKey = QStringLiteral(";FROMACCOUNT:");
    if (!line.startsWith(head))
        return;
    const qsizetype userEnd = line.indexOf(QLatin1Char(';'), head.size());
    if (userEnd < 0 || line.mid(userEnd, accountKey.size()) != accountKey)
        return;
    const qsizetype accountAt = userEnd + accountKey.size();
    const qsizetype accountEnd = line.indexOf(QLatin1Char(';'), accountAt);
    if (accountEnd < 0)
        return;
    const QString user = line.mid(head.size(), userEnd - head.size());
    const QString account = line.mid(accountAt, accountEnd - accountAt);
    if (user.isEmpty() || account.isEmpty())
        return;
    n.senderUser = user;
    n.senderAccount = account;
}

} // namespace

std::optional<Notice> ParseNotice(const QString &line)
{
    Notice n;
    readStamp(line, n);
    n.basic = line.contains(QStringLiteral(";BASIC:"));
    n.message = line.contains(QStringLiteral(";MESSAGE:"));
    if (!n.basic && !n.message)
        return std::nullopt;
    n.moduleId = keyValue(line, QStringLiteral("MODULEID:"));
    if (!ValidModuleNumber(n.moduleId))
        return std::nullopt;
    if (n.message) {
        n.key = keyValue(line, QStringLiteral("VKI:"));
        if (!ValidNoticeKey(n.key))
            return std::nullopt;
        // A bill window's own save notice carries no status: it arrives unread.
        const QString status = keyValue(line, QStringLiteral("STATUS:")).trimmed();
        bool ok = status.isEmpty();
        n.status = ok ? 0 : status.toInt(&ok);
        if (!ok || n.status < -1 || n.status > 3)
            return std::nullopt;
        // Bounded as the message list's fields are.
        n.userId = keyValue(line, QStringLiteral("USERID:")).left(40);
        n.userCName = keyValue(line, QStringLiteral("USERCNAME:")).left(40);
        n.execType = keyValue(line, QStringLiteral("EXECTYPE:")).left(16);
        n.billNo = keyValue(line, QStringLiteral("FBILLNO:")).left(30);
        n.moduleName = keyValue(line, QStringLiteral("MODULENAME:")).left(40);
        n.claimedUserId = n.userId;
        n.claimedName = n.userCName;
    }
    return n;
}

void ApplySender(Notice &n, const std::function<QString(const QString &userId)> &nameOf)
{
    if (n.senderUser.isEmpty()) {
        n.senderMismatch = true;
        return;
    }
    n.userId = n.senderUser.left(40);
    QString name = nameOf ? nameOf(n.senderUser) : QString();
    if (name.isEmpty())
        name = n.senderUser;
    name = name.left(40);
    const bool idFits = n.claimedUserId.isEmpty() || n.claimedUserId == n.senderUser;
    const bool nameFits = n.claimedName.isEmpty() || n.claimedName == n.senderUser || n.claimedName == name;
    n.senderMismatch = !idFits || !nameFits;
    n.userCName = !n.claimedName.isEmpty() && !n.senderMismatch ? n.claimedName : name;
}

QString SharedClassIdsSql(const QString &moduleId)
{
    return "declare @TmpStr varchar(1000) set @TmpStr='' SELECT @TmpStr=@TmpStr+','+Convert(varchar(10),FID) FROM "
           "TClassBill WHERE (FTableName IN (SELECT FTableName FROM TClassBill WHERE (FNumber = " +
           QuotedSql(moduleId) + "))) select right(@TmpStr,len(@TmpStr)-1)";
}
