// Users, groups and rights: what the administrator saves is what the server's
// right check answers, and a save that fails leaves the old rows.
#include "ShellFixture.h"

#include "protocol/CallText.h"
#include "connection/LoginContext.h"
#include "protocol/PasswordHash.h"
#include "shell/Favourites.h"
#include "dataset/Packet.h"
#include "shell/GroupUserStore.h"

TEST_F(ShellServer, AdministratorGrantsRightsThatTheNewUserThenHolds)
{
    Desktop d = NewDesktop();
    Tgroupuser store(*d.proxy, COMPANIES, DBNAME);
    ASSERT_TRUE(store.InsertUser(" U09 ", QStringLiteral(u"测试员"), "", "first1234"));
    EXPECT_FALSE(store.InsertUser("U09", "again", "", "first1234")); // duplicate id
    ASSERT_TRUE(store.InsertGroup("G9", QStringLiteral(u"测试组"), ""));
    ASSERT_TRUE(store.SaveGroupMembers("G9", {QStringLiteral(u"U09:测试员")}));
    std::vector<RightChoice> rights = store.GroupRightList("G9", FixtureModule);
    ASSERT_EQ(rights.size(), 3u);
    for (RightChoice &r : rights)
        r.chosen = r.name == QStringLiteral(u"浏览") || r.name == QStringLiteral(u"添加");
    ASSERT_TRUE(store.SaveGroupRights("G9", FixtureModule, rights));
    const auto listed = store.GroupRightList("G9", FixtureModule);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_TRUE(listed[0].chosen && listed[1].chosen && !listed[2].chosen); // granted first
    ASSERT_TRUE(store.ResetPassword("U09", "second5678"));

    // The user list never carries passwords.
    const vk::Variant users = store.SelectUsers();
    ASSERT_TRUE(users.isBytes());
    EXPECT_LT(vk::readPacket(users.toBytes()).fieldIndex("user_password_s"), 0);

    // The login's check: the new password, hashed one way, matches; the old one does not.
    auto login = [&](const QString &password) {
        return d.proxy
            ->GetVarDB(COMPANIES, "select user_name_s from sysuser where user_id_s ='U09' and user_password_s=" +
                                      PasswordLiteral("U09", password))
            .toString();
    };
    EXPECT_EQ(login("second5678"), QStringLiteral(u"测试员"));
    EXPECT_TRUE(login("first1234").isEmpty());

    TKQW *asUser = NewProxy(*d.tcp);
    vk::Variant msgs;
    EXPECT_TRUE(asUser->CheckRight("U09", FixtureModule, QStringLiteral(u"浏览"), msgs));
    EXPECT_TRUE(asUser->CheckRight("U09", FixtureModule, QStringLiteral(u"添加"), msgs));
    EXPECT_FALSE(asUser->CheckRight("U09", FixtureModule, QStringLiteral(u"修改"), msgs));
    EXPECT_FALSE(asUser->CheckRight("U09", "T9002", QStringLiteral(u"浏览"), msgs));

    // Deleting the group takes its memberships and rights with it.
    ASSERT_TRUE(store.DeleteGroup("G9"));
    TKQW *after = NewProxy(*d.tcp);
    EXPECT_FALSE(after->CheckRight("U09", FixtureModule, QStringLiteral(u"浏览"), msgs));
    EXPECT_EQ(d.proxy->GetVarDB(COMPANIES, "select count(*) from sysgu where sysgroup_id_s='G9'").toString(), "0");
}

TEST_F(ShellServer, FailedSavesKeepTheOldRows)
{
    Desktop d = NewDesktop();
    Tgroupuser store(*d.proxy, COMPANIES, DBNAME);
    ASSERT_TRUE(store.InsertGroup("G1", "one", ""));
    ASSERT_TRUE(store.InsertGroup("G2", "two", ""));
    ASSERT_TRUE(store.SaveUserGroups("U01", {"G1:one"}));
    // The same group twice breaks the key: nothing of the save may stick.
    EXPECT_FALSE(store.SaveUserGroups("U01", {"G2:two", "G2:two"}));
    EXPECT_EQ(store.UserGroupLists("U01").first, QStringList{"G1:one"});

    ASSERT_TRUE(SaveFavourites(*d.proxy, COMPANIES, "AD", {"T9001"}, {}));
    const auto favourites = ReadFavourites(*d.proxy, COMPANIES, DBNAME, "AD", AppName);
    ASSERT_FALSE(favourites.empty());
    EXPECT_EQ(favourites[0].moduleId, FixtureModule);
}
