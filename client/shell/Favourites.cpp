// Reading and saving favourites.
#include "shell/Favourites.h"

#include "protocol/CallText.h"
#include "serverapi/IKQW.h"
#include "dataset/Packet.h"
#include "protocol/SqlBatch.h"
#include "protocol/SqlQuote.h"

namespace {

std::vector<FavouriteModule> modulesOf(const vk::Variant &packet)
{
    std::vector<FavouriteModule> out;
    if (!packet.isBytes())
        return out;
    const vk::Packet p = vk::readPacket(packet.toBytes());
    const int id = p.fieldIndex(QStringLiteral("module_id_s"));
    const int name = p.fieldIndex(QStringLiteral("module_name_s"));
    const int cls = p.fieldIndex(QStringLiteral("module_Class"));
    for (const vk::PacketRow &r : p.rows)
        out.push_back({id < 0 ? QString() : r.values.value(id).toString(),
                       name < 0 ? QString() : r.values.value(name).toString(),
                       cls < 0 ? QString() : r.values.value(cls).toString()});
    return out;
}

} // namespace

std::vector<FavouriteModule> ReadFavourites(IKQW &proxy, const QString &companyDb, const QString &systemDb,
                                            const QString &user, const QString &appName)
{
    const QString sql = " SELECT user_id_s, MySeting.module_id_s, module.module_name_s, module.module_Class FROM "
                        "MySeting INNER JOIN [" +
                        systemDb +
                        "].dbo.module module ON module.module_id_s = MySeting.module_id_s WHERE "
                        "(MySeting.user_id_s = " +
                        QuotedSql(user) + ") AND (module.module_projectid_s = " + QuotedSql(appName) +
                        ") AND (module.module_Display = 1)";
    return modulesOf(proxy.OpenDataDB(companyDb, sql));
}

std::vector<FavouriteModule> ReadChoosableModules(IKQW &proxy, const QString &companyDb, const QString &systemDb,
                                                  const QString &user, const QString &appName)
{
    const QString sql =
        " SELECT DISTINCT T.user_id_s, module.module_id_s, module.module_name_s, module.module_Class FROM [" +
        systemDb +
        "].dbo.module module INNER JOIN (SELECT sysuser.user_id_s, userright.module_Newid, userright.modright_rightid_n"
        " FROM sysuser INNER JOIN userright ON sysuser.user_id_s = userright.userright_userid_s UNION ALL SELECT "
        "sysuser.user_id_s, groupright.module_Newid, groupright.modright_rightid_n FROM sysuser AS sysuser INNER JOIN "
        "sysgu ON sysuser.user_id_s = sysgu.user_id_s INNER JOIN groupright ON sysgu.sysgroup_id_s = "
        "groupright.sysgroup_id_s) AS T ON module.module_Newid = T.module_Newid WHERE (T.user_id_s = " +
        QuotedSql(user) + ") AND (module.module_projectid_s = " + QuotedSql(appName) +
        ") AND (module.module_Display = 1)";
    return modulesOf(proxy.OpenDataDB(companyDb, sql));
}

bool SaveFavourites(IKQW &proxy, const QString &companyDb, const QString &user, const QStringList &added,
                    const QStringList &removed)
{
    // Only this chooser's own changes: another desktop of the user may have
    // stored favourites since this one read them.
    QStringList statements;
    for (const QString &id : removed)
        statements << "Delete from MySeting where user_id_s = " + QuotedSql(user) +
                          " and module_id_s = " + QuotedSql(id.trimmed());
    for (const QString &id : added) {
        const QString row = QuotedSql(user) + "," + QuotedSql(id.trimmed());
        statements << "IF NOT EXISTS(SELECT 1 FROM MySeting WHERE user_id_s = " + QuotedSql(user) +
                          " and module_id_s = " + QuotedSql(id.trimmed()) +
                          ") insert into MySeting(user_id_s,module_id_s)values(" + row + ")";
    }
    if (statements.isEmpty())
        return true;
    return proxy.ExecSQLDB(companyDb, TransactionBatch(statements));
}
