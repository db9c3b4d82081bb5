// Creation of the demo databases through the T-SQL layer, in the shapes the
// client's login and main window read.
#include "demo/DemoAccount.h"

#include "demo/DemoBusiness.h"
#include "demo/DemoPrinting.h"
#include "protocol/PasswordHash.h"
#include "protocol/SqlQuote.h"
#include "tsql/Session.h"

#include <QDir>
#include <QStringList>

namespace appserver::demo {
namespace {

const QString LoginDatabase = QStringLiteral("VK");

QString Quoted(const QString &text)
{
    return QLatin1Char('N') + QuotedSql(text);
}

QString EnvOr(const char *name, const QString &fallback)
{
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? fallback : QString::fromUtf8(v);
}

QString LoginDatabaseBatch(const DemoAccount &a)
{
    const QString id = QString::number(a.id);
    return QStringLiteral("CREATE TABLE VKREP (VKID int NOT NULL PRIMARY KEY, VKREPNAME varchar(50) NOT NULL)\n"
                          "CREATE TABLE VKDATA (VKID int NOT NULL PRIMARY KEY, VKDATABASE varchar(50) NOT NULL,"
                          " REPID int NOT NULL, ServerName varchar(100) NULL)\n"
                          "CREATE TABLE VKLG (LGID int NOT NULL PRIMARY KEY, NNAME nvarchar(50) NOT NULL)\n"
                          "CREATE TABLE VKDATADESC (DATALGID int NOT NULL, LGID int NOT NULL, NDESC nvarchar(100) NULL,"
                          " PRIMARY KEY (DATALGID, LGID))\n"
                          "CREATE TABLE LoginCa (ComputerName varchar(50) NOT NULL PRIMARY KEY, Indexs int NULL,"
                          " UserId varchar(20) NULL)\n") +
           QStringLiteral("INSERT INTO VKLG (LGID, NNAME) VALUES (1, N'简体中文')\n") +
           "INSERT INTO VKREP (VKID, VKREPNAME) VALUES (" + id + ", " + Quoted(a.systemDatabase) + ")\n" +
           "INSERT INTO VKDATA (VKID, VKDATABASE, REPID, ServerName) VALUES (" + id + ", " + Quoted(a.companyDatabase) +
           ", " + id + ", '127.0.0.1')\n" + "INSERT INTO VKDATADESC (DATALGID, LGID, NDESC) VALUES (" + id + ", 1, " +
           Quoted(a.description) + ")\n";
}

QString SystemDatabaseBatch(const DemoAccount &a)
{
    // One row per application: the client program and the system-management one.
    return QStringLiteral("CREATE TABLE project (project_id_s nvarchar(50) NOT NULL PRIMARY KEY,"
                          " project_company_s nvarchar(100) NULL, Project_Setting_s nvarchar(200) NULL)\n") +
           "INSERT INTO project (project_id_s, project_company_s) VALUES (N'Zelvo', " + Quoted(a.company) + ")\n" +
           "INSERT INTO project (project_id_s, project_company_s) VALUES (N'RILO', " + Quoted(a.company) + ")\n";
}

QString UserRow(const DemoUser &u)
{
    return "INSERT INTO sysuser (user_id_s, user_enable_bl, user_name_s, user_password_s, user_remark_s)"
           " VALUES (" +
           Quoted(u.id) + ", 0, " + Quoted(u.name) + ", " + PasswordLiteral(u.id, u.password) + ", N'')\n";
}

QString CompanyDatabaseBatch(const DemoAccount &a)
{
    return QStringLiteral("CREATE TABLE sysuser (user_id_s varchar(20) NOT NULL PRIMARY KEY,"
                          " user_enable_bl bit NULL, user_name_s nvarchar(50) NULL,"
                          " user_password_s varbinary(64) NULL, user_remark_s nvarchar(200) NULL)\n") +
           UserRow(a.admin) + UserRow(a.user) +
           // The users' saved filter schemes of the module lists, with their condition rows.
           QStringLiteral("CREATE TABLE TModCase (ID int IDENTITY(1,1) NOT NULL PRIMARY KEY, Module nvarchar(50) NULL,"
                          " CaseName nvarchar(50) NULL, UserID nvarchar(20) NULL)\n"
                          "CREATE TABLE TModCaseEntry (ID int NULL, EntryID int NULL, Logic nvarchar(10) NULL,"
                          " LBrackets nvarchar(10) NULL, Filed nvarchar(200) NULL, Relations nvarchar(20) NULL,"
                          " Value nvarchar(200) NULL, RBrackets nvarchar(10) NULL)\n");
}

// Creates one database and runs its batch; a database that exists is left alone.
bool MakeDatabase(const QString &folder, const QString &name, const QString &batch, QStringList *done, QString *error)
{
    if (tsql::Session::databaseExists(folder, name))
        return true;
    QString why;
    if (!tsql::Session::createDatabase(folder, name, &why)) {
        *error = "cannot create database " + name + ": " + why;
        return false;
    }
    tsql::Session session(folder, name);
    const tsql::BatchResult r = session.execute(batch);
    if (!r.ok) {
        *error = "cannot fill database " + name + ": " + r.error.text();
        return false;
    }
    done->append(name);
    return true;
}

} // namespace

DemoAccount DefaultDemoAccount()
{
    DemoAccount a;
    a.description = QStringLiteral(u"演示账套");
    a.company = QStringLiteral(u"演示公司");
    a.admin = {QStringLiteral("AD"), QStringLiteral(u"系统管理员"), EnvOr("ZELVO_DEMO_ADMIN_PASSWORD", "admin123")};
    a.user = {QStringLiteral("U01"), QStringLiteral(u"演示用户"), EnvOr("ZELVO_DEMO_USER_PASSWORD", "demo1234")};
    return a;
}

bool PrepareDemoData(const QString &dataFolder, bool explicitInit, QString *message, const DemoAccount &account)
{
    QString dummy;
    QString &out = message ? *message : dummy;
    out.clear();
    if (!QDir().mkpath(dataFolder)) {
        out = "cannot create data folder " + dataFolder;
        return false;
    }
    QStringList created;
    if (explicitInit || tsql::Session::databases(dataFolder).empty()) {
        if (!MakeDatabase(dataFolder, LoginDatabase, LoginDatabaseBatch(account), &created, &out) ||
            !MakeDatabase(dataFolder, account.systemDatabase, SystemDatabaseBatch(account), &created, &out) ||
            !MakeDatabase(dataFolder, account.companyDatabase, CompanyDatabaseBatch(account), &created, &out))
            return false;
    }
    // The business modules join an account that has none yet, also one made earlier.
    BusinessReport business;
    if (tsql::Session::databaseExists(dataFolder, account.systemDatabase) &&
        tsql::Session::databaseExists(dataFolder, account.companyDatabase) &&
        !AddDemoBusiness(dataFolder, account, &business, &out)) {
        out = "cannot add the demo business: " + out;
        return false;
    }
    // Print templates the file store lacks join an account that has its business.
    if (tsql::Session::databaseExists(dataFolder, account.systemDatabase) &&
        !AddDemoPrinting(dataFolder, account, business.added, &out)) {
        out = "cannot add the demo printing: " + out;
        return false;
    }
    if (!created.isEmpty())
        out = "demo account created: " + created.join(", ");
    if (business.added)
        out += QStringLiteral("%1demo business added: %2 classes published in %3 ms, %4 ms in all")
                   .arg(out.isEmpty() ? QString() : QStringLiteral("; "))
                   .arg(business.classes)
                   .arg(business.publishMs)
                   .arg(business.totalMs);
    return true;
}

} // namespace appserver::demo
