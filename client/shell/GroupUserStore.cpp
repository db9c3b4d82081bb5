// Users, groups, memberships and rights.
#include "shell/GroupUserStore.h"

#include "protocol/CallText.h"
#include "serverapi/IKQW.h"
#include "protocol/PasswordHash.h"
#include "dataset/Packet.h"
#include "protocol/SqlBatch.h"
#include "protocol/SqlQuote.h"

#include <QSet>

namespace {
QString q(const QString &value)
{
    return QuotedSql(value.trimmed());
}
QString idPart(const QString &item)
{
    return item.section(QLatin1Char(':'), 0, 0).trimmed();
}
// Another administrator may have deleted the group (or user) meanwhile.
QString groupExists(const QString &id)
{
    return "exists(select 1 from sysgroup where sysgroup_id_s=" + q(id) + ")";
}
QString userExists(const QString &id)
{
    return "exists(select 1 from sysuser where user_id_s=" + q(id) + ")";
}
} // namespace

Tgroupuser::Tgroupuser(IKQW &proxy, QString companyDb, QString systemDb)
    : proxy_(proxy)
    , companyDb_(std::move(companyDb))
    , systemDb_(std::move(systemDb))
{}

bool Tgroupuser::exec(const QString &sql)
{
    return proxy_.ExecSQLDB(companyDb_, sql);
}

bool Tgroupuser::execWhile(const QStringList &conditions, const QStringList &statements)
{
    return exec(
        TransactionBatch({"if " + conditions.join(QStringLiteral(" and ")) + " begin " +
                          statements.join(QLatin1Char(' ')) + " end else raiserror(N'deleted meanwhile',16,1)"}));
}

QString Tgroupuser::GetModuleNewid(const QString &moduleId)
{
    try {
        return proxy_.GetVarDB(systemDb_, "SELECT module_Newid FROM module WHERE module_id_s = " + q(moduleId))
            .toString();
    } catch (const std::exception &) {
        return {};
    }
}

QStringList Tgroupuser::GetStringList(const QString &sql)
{
    QStringList out;
    const vk::Variant packet = proxy_.OpenDataDB(companyDb_, sql);
    if (packet.isBytes())
        for (const vk::PacketRow &r : vk::readPacket(packet.toBytes()).rows)
            if (!r.values.isEmpty() && !r.values.first().isNullOrUnassigned())
                out << r.values.first().toString();
    return out;
}

bool Tgroupuser::GroupExists(const QString &id)
{
    return proxy_.GetVarDB(companyDb_, "select case when " + groupExists(id) + " then 1 else 0 end").toInt() == 1;
}

bool Tgroupuser::UserExists(const QString &id)
{
    return proxy_.GetVarDB(companyDb_, "select case when " + userExists(id) + " then 1 else 0 end").toInt() == 1;
}

vk::Variant Tgroupuser::SelectGroups()
{
    return proxy_.OpenDataDB(companyDb_, QStringLiteral("select * from sysgroup"));
}

bool Tgroupuser::InsertGroup(const QString &id, const QString &name, const QString &remark)
{
    return exec("insert into sysgroup(sysgroup_id_s,sysgroup_name_s,sysgroup_remark_s)values(" + q(id) + "," + q(name) +
                "," + q(remark) + ")");
}

bool Tgroupuser::UpdateGroup(const QString &id, const QString &name, const QString &remark)
{
    return execWhile({groupExists(id)}, {"update sysgroup set sysgroup_name_s=" + q(name) +
                                         ",sysgroup_remark_s=" + q(remark) + " where sysgroup_id_s=" + q(id)});
}

bool Tgroupuser::DeleteGroup(const QString &id)
{
    return exec(TransactionBatch({"delete from sysgu where sysgroup_id_s=" + q(id),
                                  "delete from groupright where sysgroup_id_s=" + q(id),
                                  "delete from sysgroup where sysgroup_id_s=" + q(id)}));
}

vk::Variant Tgroupuser::SelectUsers()
{
    return proxy_.OpenDataDB(companyDb_,
                             QStringLiteral("select user_id_s,user_name_s,user_enable_bl,user_remark_s from sysuser"));
}

bool Tgroupuser::InsertUser(const QString &id, const QString &name, const QString &remark, const QString &password)
{
    return exec("insert into sysuser(user_id_s,user_enable_bl,user_name_s,user_password_s,user_remark_s)values(" +
                q(id) + ",0," + q(name) + "," + PasswordLiteral(id.trimmed(), password.trimmed()) + "," + q(remark) +
                ")");
}

bool Tgroupuser::UpdateUser(const QString &id, const QString &name, const QString &remark)
{
    return execWhile({userExists(id)}, {"update sysuser set user_name_s=" + q(name) + ",user_remark_s=" + q(remark) +
                                        " where user_id_s=" + q(id)});
}

bool Tgroupuser::SetUserDisabled(const QString &id, bool disabled)
{
    return execWhile({userExists(id)}, {QStringLiteral("update sysuser set user_enable_bl=") + (disabled ? "1" : "0") +
                                        " where user_id_s=" + q(id)});
}

bool Tgroupuser::ResetPassword(const QString &id, const QString &password)
{
    return execWhile({userExists(id)},
                     {"update sysuser set user_password_s=" + PasswordLiteral(id.trimmed(), password.trimmed()) +
                      " where user_id_s=" + q(id)});
}

vk::Variant Tgroupuser::SelectModuleTree()
{
    return proxy_.OpenDataDB(companyDb_, "select* from [" + systemDb_ + "].dbo.up_selectmodule()");
}

std::vector<RightChoice> Tgroupuser::rightList(const QString &table, const QString &ownerColumn, const QString &owner,
                                               const QString &moduleId)
{
    const QString s = "[" + systemDb_ + "].dbo.";
    // Granted rights first (also those the module no longer offers), then the rest it offers.
    const QString granted = "select r.sysright_id_n, r.sysright_name_s from " + table + " g inner join " + s +
                            "module m on m.module_Newid = g.module_Newid left join " + s +
                            "sysright r on r.sysright_id_n = g.modright_rightid_n where g." + ownerColumn + " = " +
                            q(owner) + " and m.module_id_s = " + q(moduleId) + " order by r.sysright_id_n";
    const QString offered =
        "select r.sysright_id_n, r.sysright_name_s from " + s + "modright mr inner join " + s +
        "module m on m.module_Newid = mr.module_Newid left join " + s +
        "sysright r on r.sysright_id_n = mr.modright_rightid_n where m.module_id_s = " + q(moduleId) +
        " order by r.sysright_id_n";
    std::vector<RightChoice> out;
    QSet<int> seen;
    for (const auto &[sql, chosen] : {std::pair{granted, true}, std::pair{offered, false}}) {
        const vk::Variant packet = proxy_.OpenDataDB(companyDb_, sql);
        if (!packet.isBytes())
            continue;
        for (const vk::PacketRow &r : vk::readPacket(packet.toBytes()).rows) {
            const int id = int(r.values.value(0).toInt64());
            if (seen.contains(id))
                continue;
            seen.insert(id);
            out.push_back({chosen, r.values.value(1).toString(), id, chosen});
        }
    }
    return out;
}

std::vector<RightChoice> Tgroupuser::GroupRightList(const QString &groupId, const QString &moduleId)
{
    return rightList(QStringLiteral("groupright"), QStringLiteral("sysgroup_id_s"), groupId, moduleId);
}

std::vector<RightChoice> Tgroupuser::UserRightList(const QString &userId, const QString &moduleId)
{
    return rightList(QStringLiteral("userright"), QStringLiteral("userright_userid_s"), userId, moduleId);
}

bool Tgroupuser::saveRights(const QString &table, const QString &ownerColumn, const QString &owner,
                            const QString &moduleId, const std::vector<RightChoice> &rights)
{
    const QString newid = GetModuleNewid(moduleId);
    if (newid.isEmpty())
        return false;
    // Only the rights ticked or cleared since the list was read: another
    // administrator's save of other rights meanwhile stays.
    QStringList statements;
    for (const RightChoice &r : rights) {
        if (r.chosen == r.granted)
            continue;
        const QString row = " where " + ownerColumn + "=" + q(owner) + " and module_Newid=" + q(newid) +
                            " and modright_rightid_n=" + QString::number(r.id);
        statements << (r.chosen ? "if not exists(select 1 from " + table + row + ") insert into " + table + "(" +
                                      ownerColumn + ",module_Newid,modright_rightid_n)values(" + q(owner) + "," +
                                      q(newid) + "," + QString::number(r.id) + ")"
                                : "delete from " + table + row);
    }
    if (statements.isEmpty())
        return true;
    return execWhile({table == QLatin1String("groupright") ? groupExists(owner) : userExists(owner)}, statements);
}

bool Tgroupuser::SaveGroupRights(const QString &groupId, const QString &moduleId, const std::vector<RightChoice> &r)
{
    return saveRights(QStringLiteral("groupright"), QStringLiteral("sysgroup_id_s"), groupId, moduleId, r);
}

bool Tgroupuser::SaveUserRights(const QString &userId, const QString &moduleId, const std::vector<RightChoice> &r)
{
    return saveRights(QStringLiteral("userright"), QStringLiteral("userright_userid_s"), userId, moduleId, r);
}

bool Tgroupuser::saveMemberships(bool ofGroup, const QString &owner, const QStringList &ids,
                                 const std::optional<QStringList> &before)
{
    const QString ownerColumn = ofGroup ? QStringLiteral("sysgroup_id_s") : QStringLiteral("user_id_s");
    const QString otherColumn = ofGroup ? QStringLiteral("user_id_s") : QStringLiteral("sysgroup_id_s");
    const QString mine = "sysgu where " + ownerColumn + "=" + q(owner);
    QStringList conditions{ofGroup ? groupExists(owner) : userExists(owner)};
    QStringList statements;
    QStringList was, now;
    for (const QString &id : ids)
        now << id.trimmed();
    if (before) {
        for (const QString &id : *before)
            was << id.trimmed();
        for (const QString &id : std::as_const(was))
            if (!now.contains(id))
                statements << "delete from " + mine + " and " + otherColumn + "=" + q(id);
    } else {
        statements << "delete from " + mine;
    }
    for (auto it = now.crbegin(); it != now.crend(); ++it) {
        if (was.contains(*it))
            continue;
        const QString insert =
            "insert into sysgu(" + ownerColumn + "," + otherColumn + ")values(" + q(owner) + "," + q(*it) + ")";
        statements << (before ? "if not exists(select 1 from " + mine + " and " + otherColumn + "=" + q(*it) + ") " +
                                    insert
                              : insert);
        if (!ofGroup)
            conditions << groupExists(*it);
    }
    if (statements.isEmpty())
        return true;
    return execWhile(conditions, statements);
}

namespace {
QStringList idParts(const QStringList &items)
{
    QStringList ids;
    for (const QString &item : items)
        ids << idPart(item);
    return ids;
}
std::optional<QStringList> idParts(const std::optional<QStringList> &items)
{
    return items ? std::optional(idParts(*items)) : std::nullopt;
}
std::pair<QStringList, QStringList> texts(const std::pair<MembershipList, MembershipList> &lists)
{
    std::pair<QStringList, QStringList> out;
    for (const Membership &m : lists.first)
        out.first << m.text;
    for (const Membership &m : lists.second)
        out.second << m.text;
    return out;
}
} // namespace

bool Tgroupuser::SaveGroupMembers(const QString &groupId, const QStringList &members,
                                  const std::optional<QStringList> &before)
{
    return saveMemberships(true, groupId, idParts(members), idParts(before));
}

bool Tgroupuser::SaveUserGroups(const QString &userId, const QStringList &groups,
                                const std::optional<QStringList> &before)
{
    return saveMemberships(false, userId, idParts(groups), idParts(before));
}

bool Tgroupuser::SaveGroupMemberIds(const QString &groupId, const QStringList &userIds,
                                    const std::optional<QStringList> &before)
{
    return saveMemberships(true, groupId, userIds, before);
}

bool Tgroupuser::SaveUserGroupIds(const QString &userId, const QStringList &groupIds,
                                  const std::optional<QStringList> &before)
{
    return saveMemberships(false, userId, groupIds, before);
}

MembershipList Tgroupuser::membershipList(const QString &sql)
{
    MembershipList out;
    const vk::Variant packet = proxy_.OpenDataDB(companyDb_, sql);
    if (packet.isBytes())
        for (const vk::PacketRow &r : vk::readPacket(packet.toBytes()).rows)
            if (r.values.size() >= 2 && !r.values.first().isNullOrUnassigned())
                out.push_back({r.values.first().toString(), r.values.at(1).toString()});
    return out;
}

std::pair<MembershipList, MembershipList> Tgroupuser::UserGroupItems(const QString &userId)
{
    const QString c = "[" + companyDb_ + "].dbo.";
    return {membershipList("select gu.sysgroup_id_s+':'+s.sysgroup_name_s, gu.sysgroup_id_s from " + c +
                           "sysgu as gu left join " + c +
                           "sysgroup as s on s.sysgroup_id_s=gu.sysgroup_id_s where gu.user_id_s=" + q(userId)),
            membershipList("select sysgroup_id_s+':'+sysgroup_name_s, sysgroup_id_s from " + c +
                           "sysgroup where sysgroup_id_s not in (select sysgroup_id_s from " + c +
                           "sysgu where user_id_s=" + q(userId) + ")")};
}

std::pair<MembershipList, MembershipList> Tgroupuser::GroupMemberItems(const QString &groupId)
{
    const QString c = "[" + companyDb_ + "].dbo.";
    return {membershipList("select gu.user_id_s+':'+s.user_name_s, gu.user_id_s from " + c + "sysgu as gu left join " +
                           c + "sysuser as s on s.user_id_s=gu.user_id_s where gu.sysgroup_id_s=" + q(groupId)),
            membershipList("select user_id_s+':'+user_name_s, user_id_s from " + c +
                           "sysuser where user_id_s not in (select user_id_s from " + c +
                           "sysgu where sysgroup_id_s=" + q(groupId) + ")")};
}

std::pair<QStringList, QStringList> Tgroupuser::UserGroupLists(const QString &userId)
{
    return texts(UserGroupItems(userId));
}

std::pair<QStringList, QStringList> Tgroupuser::GroupMemberLists(const QString &groupId)
{
    return texts(GroupMemberItems(groupId));
}
