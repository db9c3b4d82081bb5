// The data behind the administration of users, groups, memberships and
// rights (company database), with the module tree and the right catalogue of
// the system database. Values are trimmed and quoted; every save is one
// transactional call, so a failure leaves the old rows, and it fails when the
// group or user it writes for was deleted meanwhile by another administrator.
#pragma once

#include "dataset/Variant.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

class IKQW;

// One right a module offers, and whether it is granted; granted is how the
// list found it, so that a save changes only what was ticked or cleared since.
struct RightChoice {
    bool chosen = false;
    QString name;
    int id = 0;
    bool granted = false;
};

// One item of a membership list: "id:name" as shown, and the id itself (an id
// may hold ":" as well, so the text alone does not give it back).
struct Membership {
    QString text;
    QString id;
};
using MembershipList = std::vector<Membership>;

class Tgroupuser {
public:
    Tgroupuser(IKQW &proxy, QString companyDb, QString systemDb);

    QString GetModuleNewid(const QString &moduleId);
    QStringList GetStringList(const QString &sql);

    // Whether a group or user of this id is stored: a failed insert means a
    // taken id only then.
    bool GroupExists(const QString &id);
    bool UserExists(const QString &id);

    vk::Variant SelectGroups();
    bool InsertGroup(const QString &id, const QString &name, const QString &remark);
    bool UpdateGroup(const QString &id, const QString &name, const QString &remark);
    // The group with its memberships and rights, in one call.
    bool DeleteGroup(const QString &id);

    // Users without their password column.
    vk::Variant SelectUsers();
    // A new user, enabled, with the password's one-way hash.
    bool InsertUser(const QString &id, const QString &name, const QString &remark, const QString &password);
    bool UpdateUser(const QString &id, const QString &name, const QString &remark);
    bool SetUserDisabled(const QString &id, bool disabled);
    bool ResetPassword(const QString &id, const QString &password);

    vk::Variant SelectModuleTree();
    std::vector<RightChoice> GroupRightList(const QString &groupId, const QString &moduleId);
    std::vector<RightChoice> UserRightList(const QString &userId, const QString &moduleId);
    bool SaveGroupRights(const QString &groupId, const QString &moduleId, const std::vector<RightChoice> &rights);
    bool SaveUserRights(const QString &userId, const QString &moduleId, const std::vector<RightChoice> &rights);
    // Membership lists of "id:name" texts; only the id is stored. Given the
    // list as the window read it, only the items added or removed since are
    // written, so another administrator's changes meanwhile stay; else the
    // list replaces the stored memberships.
    bool SaveGroupMembers(const QString &groupId, const QStringList &members,
                          const std::optional<QStringList> &before = std::nullopt);
    bool SaveUserGroups(const QString &userId, const QStringList &groups,
                        const std::optional<QStringList> &before = std::nullopt);
    // The same with the members' or groups' ids as they are stored.
    bool SaveGroupMemberIds(const QString &groupId, const QStringList &userIds,
                            const std::optional<QStringList> &before = std::nullopt);
    bool SaveUserGroupIds(const QString &userId, const QStringList &groupIds,
                          const std::optional<QStringList> &before = std::nullopt);

    // The membership lists of the memberships window: (current, others).
    std::pair<MembershipList, MembershipList> UserGroupItems(const QString &userId);
    std::pair<MembershipList, MembershipList> GroupMemberItems(const QString &groupId);
    // Their texts alone.
    std::pair<QStringList, QStringList> UserGroupLists(const QString &userId);
    std::pair<QStringList, QStringList> GroupMemberLists(const QString &groupId);

private:
    bool exec(const QString &sql);
    std::vector<RightChoice> rightList(const QString &table, const QString &ownerColumn, const QString &owner,
                                       const QString &moduleId);
    bool saveRights(const QString &table, const QString &ownerColumn, const QString &owner, const QString &moduleId,
                    const std::vector<RightChoice> &rights);
    // The statements in one transaction, run only while the rows the
    // conditions name are there; otherwise the call fails and changes nothing.
    bool execWhile(const QStringList &conditions, const QStringList &statements);
    bool saveMemberships(bool ofGroup, const QString &owner, const QStringList &ids,
                         const std::optional<QStringList> &before);
    MembershipList membershipList(const QString &sql);

    IKQW &proxy_;
    QString companyDb_;
    QString systemDb_;
};
