// Shared helpers of the call handlers.
#include "calls/CallState.h"

#include "protocol/XorHex.h"
#include "text/Gb18030.h"

#include <QDir>
#include <QRegularExpression>

#include <cstring>
#include <thread>

namespace appserver::calls {

CallState::CallState(const QString &folder, std::function<void(const std::string &)> sink)
    : dataFolder(folder)
    , sessions(folder)
    , files(QDir(folder).filePath(QStringLiteral("files")))
    , journal(std::make_shared<SqlReplyJournal>(folder))
    , log(std::move(sink))
{}

void CallState::Log(const CallContext &call, const QString &why) const
{
    if (!log)
        return;
    QString line = QString::fromLatin1(call.Name) + QStringLiteral(" on connection ") + QString::number(call.DNA) +
                   QStringLiteral(": ") + why;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    log(line.toStdString());
}

QString CallState::PublicText(const QString &text) const
{
    // "<folder>/ACC.db" and its "-wal" or "-journal" become "ACC"; any other
    // absolute path keeps only its last name.
    static const QRegularExpression path(
        QStringLiteral(R"((?<![^\s'"(])(?:/[^/\s'"]+)+/([^/\s'".:;,()]+)(?:\.db)?(?:-wal|-shm|-journal)?)"));
    QString out = text;
    out.replace(path, QStringLiteral("\\1"));
    return out;
}

// The first byte of 0x80 or more at or after from; size when none.
static qsizetype NonAsciiFrom(const unsigned char *data, qsizetype from, qsizetype size)
{
    for (; from + 8 <= size; from += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + from, 8);
        if (word & 0x8080808080808080ULL)
            break;
    }
    while (from < size && data[from] < 0x80)
        ++from;
    return from;
}

QString Gb18030Text(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype at = NonAsciiFrom(data, 0, size);
    if (at == size)
        return vk::fromGb18030(bytes);
    // Only the stretches around non-ASCII bytes go through the converter (its cost is per byte);
    // the ASCII between them is taken as it is. A multi-byte character has a non-ASCII byte right
    // before each of its ASCII ones, and a damaged one is skipped a byte at a time: an ASCII byte
    // after an ASCII byte always starts a character, so a stretch may end there. Each stretch costs
    // the converter's opening, as much as some 250 bytes: stretches closer are converted together.
    constexpr qsizetype Near = 256;
    QString out;
    out.reserve(size);
    out.append(QLatin1StringView(bytes.constData(), at));
    while (at < size) {
        qsizetype end = at;
        qsizetype next = at;
        for (;;) {
            while (end < size && data[end] >= 0x80)
                ++end;
            if (end < size)
                ++end; // may still end a character
            next = NonAsciiFrom(data, end, size);
            if (next == size || next - end >= Near)
                break;
            end = next;
        }
        out.append(vk::fromGb18030(bytes.sliced(at, end - at)));
        out.append(QLatin1StringView(bytes.constData() + end, next - end));
        at = next;
    }
    return out;
}

QString DecodedText(const ParsedCall &args, QByteArrayView key, std::uint8_t wireKey)
{
    return Gb18030Text(XorHexDecode(args.view(key).trimmed(), wireKey));
}

QString StandaloneUse(const QString &sql)
{
    // Nearly every text is a statement: one that cannot start with "use" after its blanks is
    // told without the expression, which otherwise scans the whole text.
    const QChar *at = sql.constData();
    const QChar *end = at + sql.size();
    while (at != end && (*at == u' ' || (at->unicode() >= u'\t' && at->unicode() <= u'\r')))
        ++at;
    if (at == end || (at->unicode() < 0x80 && *at != u'u' && *at != u'U'))
        return {};
    static const QRegularExpression use(QStringLiteral(R"(^\s*use\s+(?:\[([^\]]+)\]|([A-Za-z0-9_]+))\s*;?\s*$)"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = use.match(sql);
    if (!m.hasMatch())
        return {};
    return m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
}

static tsql::BatchResult RunSqlAs(SessionPool::Lease &lease, const QString &sql, const QString &database,
                                  bool forPacket, tsql::RowsObserver *observer = nullptr)
{
    const QString pending = lease.takePendingUse();
    const QString target = pending.isEmpty() ? database : pending;
    const QString used = StandaloneUse(sql);
    if (!used.isEmpty()) {
        tsql::BatchResult result;
        if (!tsql::Session::databaseExists(lease.session().dataFolder(), used)) {
            result.ok = false;
            result.error.number = 911;
            result.error.line = 1;
            result.error.message = QStringLiteral("Database '%1' does not exist. Make sure that the name is entered "
                                                  "correctly.")
                                       .arg(used);
            return result;
        }
        lease.setPendingUse(used);
        return result;
    }
    return forPacket ? lease.session().executeForPacket(sql, target, observer) : lease.session().execute(sql, target);
}

tsql::BatchResult RunSql(SessionPool::Lease &lease, const QString &sql, const QString &database)
{
    return RunSqlAs(lease, sql, database, false);
}

tsql::BatchResult RunSqlForPacket(SessionPool::Lease &lease, const QString &sql, const QString &database,
                                  tsql::RowsObserver *observer)
{
    return RunSqlAs(lease, sql, database, true, observer);
}

bool FreeLater(tsql::BatchResult &&result)
{
    qsizetype rows = 0;
    for (const tsql::ResultSet &set : result.resultSets)
        rows += set.rowCount(); // compact rows too
    if (rows < 2000)
        return false;
    std::thread([doomed = std::move(result)] {}).detach();
    return true;
}

QByteArray ResultReply(QByteArrayView value)
{
    QByteArray reply;
    reply.reserve(value.size() + 10);
    reply.append("Result:");
    reply.append(value);
    reply.append(";;");
    return reply;
}

QByteArray ReplyText(const QString &text)
{
    QByteArray bytes = vk::toGb18030(text);
    while (bytes.contains(";;"))
        bytes.replace(";;", "; ");
    return bytes;
}

QString ErrorOf(const tsql::BatchResult &result)
{
    return result.error.text();
}

} // namespace appserver::calls
