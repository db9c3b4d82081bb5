// CheckRight: whether a user holds a right on a module, from his own rights
// and those of his groups, in the company database; the module and the right
// catalogue come from the system database.
#include "calls/Handlers.h"
#include "protocol/SqlQuote.h"

#include <QRegularExpression>

namespace appserver::calls {

bool PlainDatabaseName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral(R"(^[^\[\]\x00-\x1F]{1,128}$)"));
    return plain.match(name).hasMatch();
}

QByteArray CheckRight(CallState &state, CallContext &call, const ParsedCall &args)
{
    const QString companies = args.text("COMPANIES");
    const QString system = args.text("DBNAME");
    if (!PlainDatabaseName(companies) || !PlainDatabaseName(system)) {
        state.Log(call, QStringLiteral("bad database name"));
        return ErrorReply;
    }
    const QString user = QuotedSql(args.text("UserID"));
    const QString c = QLatin1Char('[') + companies + QStringLiteral("].dbo.");
    const QString s = QLatin1Char('[') + system + QStringLiteral("].dbo.");
    const QString sql =
        QStringLiteral("SELECT COUNT(*) FROM ") + s + QStringLiteral("module m INNER JOIN ") + s +
        QStringLiteral("sysright r ON r.sysright_name_s = ") + QuotedSql(args.text("RightName")) +
        QStringLiteral(" WHERE m.module_id_s = ") + QuotedSql(args.text("ModID")) +
        QStringLiteral(" AND (EXISTS (SELECT 1 FROM ") + c +
        QStringLiteral("userright ur WHERE ur.userright_userid_s = ") + user +
        QStringLiteral(" AND ur.module_Newid = m.module_Newid AND ur.modright_rightid_n = r.sysright_id_n)"
                       " OR EXISTS (SELECT 1 FROM ") +
        c + QStringLiteral("groupright gr INNER JOIN ") + c +
        QStringLiteral("sysgu gu ON gu.sysgroup_id_s = gr.sysgroup_id_s WHERE gu.user_id_s = ") + user +
        QStringLiteral(" AND gr.module_Newid = m.module_Newid AND gr.modright_rightid_n = r.sysright_id_n))");
    auto lease = state.sessions.acquire(call.DNA);
    const tsql::BatchResult result = lease.session().execute(sql, companies);
    if (!result.ok || result.resultSets.empty() || result.resultSets.front().rows.empty()) {
        // No definite answer: the client must not remember a refusal.
        state.Log(call, result.ok ? QStringLiteral("no answer") : ErrorOf(result));
        return ErrorReply;
    }
    const bool granted = result.resultSets.front().rows.front().front().toInt() > 0;
    return WrapReply(granted ? QByteArrayLiteral("Result:1;;Msgs:;;") : QByteArrayLiteral("Result:0;;Msgs:;;"));
}

} // namespace appserver::calls
