// What the call handlers share, and the helpers every handler uses: taking the
// SQL text out of a call, running it in the right database, and the reply forms.
#pragma once

#include "calls/FileStore.h"
#include "calls/SessionPool.h"
#include "calls/SqlReplyJournal.h"
#include "net/CallTable.h"
#include "protocol/CallText.h"
#include "tsql/Session.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

namespace appserver::calls {

struct CallState {
    CallState(const QString &dataFolder, std::function<void(const std::string &)> log);

    QString dataFolder;
    SessionPool sessions;
    FileStore files;
    std::shared_ptr<SqlReplyJournal> journal;
    std::function<void(const std::string &)> log;

    // One log line: the call, the connection and why it failed.
    void Log(const CallContext &call, const QString &why) const;
    // An error text as a client may see it: the database files' places on
    // the server become the databases' names.
    QString PublicText(const QString &text) const;
};

using Handler = QByteArray (*)(CallState &state, CallContext &call, const ParsedCall &args);

// The login database: where calls that name no database run.
inline const QString LoginDatabase = QStringLiteral("VK");

// GB18030 bytes as text, as vk::fromGb18030 reads them (damaged bytes too), the ASCII stretches
// of a mostly ASCII text taken without the converter.
QString Gb18030Text(const QByteArray &bytes);
// A hex-encoded SQL text argument, decoded (trailing blanks of the value are
// not part of the hex).
QString DecodedText(const ParsedCall &args, QByteArrayView key, std::uint8_t wireKey);

// Runs an SQL text in the database for the connection. A text that is nothing
// but "Use [db]" runs nothing: the connection's next SQL call runs in that
// database instead of the one it names (so "Use" sent as a call of its own
// reaches the statement sent after it).
tsql::BatchResult RunSql(SessionPool::Lease &lease, const QString &sql, const QString &database);
// The database a text that is nothing but "Use [db]" (or "use db;") names; empty for any other text.
QString StandaloneUse(const QString &sql);
// The same for a reply that is a packet: the result sets' rows in compact form, the first
// watched by the observer, if any, while it is stepped.
tsql::BatchResult RunSqlForPacket(SessionPool::Lease &lease, const QString &sql, const QString &database,
                                  tsql::RowsObserver *observer = nullptr);
// A big result is many allocations: it is freed on a thread of its own while the reply travels,
// rather than before the reply leaves. Whether it was handed over.
bool FreeLater(tsql::BatchResult &&result);

// "Result:" + value + ";;".
QByteArray ResultReply(QByteArrayView value);
// An error text as a reply value: GB18030, with ";;" broken up so it cannot
// end the value early.
QByteArray ReplyText(const QString &text);
// The text of a failed batch, as SQL Server words it.
QString ErrorOf(const tsql::BatchResult &result);

} // namespace appserver::calls
