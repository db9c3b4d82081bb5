// The demo account answers the login's own queries, and preparing a folder
// never overwrites data that is there.
#include "demo/DemoAccount.h"
#include "protocol/PasswordHash.h"
#include "support/DemoTemplate.h"
#include "tsql/Session.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using appserver::demo::PrepareDemoData;
using appserver::tsql::Session;

namespace {

// A folder holding the demo account: a copy of the run's template (the same data,
// DemoTemplateTest), made from the scripts when there is none.
bool DemoFolder(const QString &dir, QString *message)
{
    // The template copy is tried first, and the scripts run only when that copy fails, so the
    // message is filled only on that second path.
    return appserver::testing::CopyDemoTemplate(appserver::testing::DemoTemplateRoot(), dir) ||
           PrepareDemoData(dir, false, message);
}

QString FirstText(Session &s, const QString &sql)
{
    auto r = s.execute(sql);
    EXPECT_TRUE(r.ok) << r.error.text().toStdString() << "\n" << sql.toStdString();
    if (!r.ok || r.resultSets.empty() || r.resultSets.front().rows.empty())
        return "<none>";
    return r.resultSets.front().rows.front().front().toString();
}

TEST(DemoAccount, AnswersTheLoginQueries)
{
    QTemporaryDir dir;
    QString message;
    ASSERT_TRUE(DemoFolder(dir.path(), &message)) << message.toStdString();
    const auto account = appserver::demo::DefaultDemoAccount();

    Session vk(dir.path(), "VK");
    // The account list joins repository, data, description and language tables for language 1
    // only; exactly one row must come back, and column 2 goes unchecked.
    auto list = vk.execute(
        "SELECT D.VKID, D.VKDATABASE, L.NNAME, P.VKREPNAME, G.NDESC  FROM VKREP AS P INNER JOIN  VKDATA AS D ON "
        "P.VKID = D.REPID INNER JOIN  VKDATADESC AS G ON D.VKID = G.DATALGID INNER JOIN  VKLG AS L ON G.LGID = "
        "L.LGID and L.LGID=1");
    ASSERT_TRUE(list.ok) << list.error.text().toStdString();
    ASSERT_EQ(list.resultSets.front().rows.size(), 1u);
    const auto &row = list.resultSets.front().rows.front();
    EXPECT_EQ(row[0].toString(), "1");
    EXPECT_EQ(row[1].toString(), account.companyDatabase);
    EXPECT_EQ(row[3].toString(), account.systemDatabase);
    EXPECT_EQ(row[4].toString(), QStringLiteral(u"演示账套"));

    Session co(dir.path(), account.companyDatabase);
    // Each user is tried twice: the hash of the right password returns the user's name, and the
    // hash of the password with "x" appended matches no row.
    for (const auto &u : {account.admin, account.user}) {
        EXPECT_EQ(FirstText(co, "select user_name_s from sysuser where user_id_s ='" + u.id +
                                    "'and user_password_s=0x" + PasswordHashHex(u.id, u.password)),
                  u.name);
        EXPECT_EQ(FirstText(co, "select user_name_s from sysuser where user_id_s ='" + u.id +
                                    "'and user_password_s=0x" + PasswordHashHex(u.id, u.password + "x")),
                  "<none>");
    }
    EXPECT_EQ(account.admin.id, "AD");

    Session sys(dir.path(), account.systemDatabase);
    EXPECT_EQ(FirstText(sys, "SELECT project_company_s FROM project WHERE (project_id_s = 'Zelvo')"),
              QStringLiteral(u"演示公司"));
}

TEST(DemoAccount, PreparingKeepsWhatIsThere)
{
    QTemporaryDir dir;
    QString message;
    ASSERT_TRUE(DemoFolder(dir.path(), &message)) << message.toStdString();
    const auto account = appserver::demo::DefaultDemoAccount();
    {
        // The session lives only in this block, so it is closed before PrepareDemoData looks at
        // the folder again.
        Session co(dir.path(), account.companyDatabase);
        ASSERT_TRUE(co.execute("update sysuser set user_name_s=N'changed' where user_id_s='AD'").ok);
    }
    // A second start: the folder holds databases, nothing is made.
    ASSERT_TRUE(PrepareDemoData(dir.path(), false, &message));
    // An empty message means nothing was made, since a run that makes databases names them in the
    // message.
    EXPECT_TRUE(message.isEmpty());
    // An explicit init makes only what is missing.
    ASSERT_TRUE(QFile::remove(dir.filePath(account.systemDatabase + ".db")));
    // Only the system database is missing now, so only it is named, and the company database keeps
    // the changed admin name.
    ASSERT_TRUE(PrepareDemoData(dir.path(), true, &message)) << message.toStdString();
    EXPECT_TRUE(message.contains(account.systemDatabase)) << message.toStdString();
    EXPECT_FALSE(message.contains(account.companyDatabase));
    Session co(dir.path(), account.companyDatabase);
    EXPECT_EQ(FirstText(co, "select user_name_s from sysuser where user_id_s='AD'"), "changed");
}

TEST(DemoAccount, FolderThatCannotBeMadeIsAnError)
{
    QString message;
    // Folders cannot be created under /proc, so preparing must return false and say why.
    EXPECT_FALSE(PrepareDemoData("/proc/no-such-folder/demo", false, &message));
    EXPECT_FALSE(message.isEmpty());
}

} // namespace
