// The demo template the test servers start from holds what a fresh folder gets,
// and a missing or vanished template leaves the folder empty for the server.
#include "demo/DemoAccount.h"
#include "support/DemoTemplate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

using appserver::testing::CopyDemoTemplate;
using appserver::testing::MakeDemoTemplate;

namespace {

// Every table of a database file with its definition and row count, one line each.
QStringList Tables(const QString &file)
{
    QStringList out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {"cannot open " + file};
    }
    sqlite3_stmt *list = nullptr;
    sqlite3_prepare_v2(db, "select name, sql from sqlite_master where type = 'table' order by name", -1, &list,
                       nullptr);
    while (sqlite3_step(list) == SQLITE_ROW) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(list, 0)));
        const QString sql = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(list, 1)));
        sqlite3_stmt *count = nullptr;
        const QByteArray query = "select count(*) from \"" + name.toUtf8() + "\"";
        sqlite3_prepare_v2(db, query.constData(), -1, &count, nullptr);
        const qint64 rows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
        sqlite3_finalize(count);
        out << QStringLiteral("%1 %2 | %3").arg(name).arg(rows).arg(sql);
    }
    sqlite3_finalize(list);
    sqlite3_close(db);
    return out;
}

QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

TEST(DemoTemplate, ACopyHoldsWhatAFreshFolderGetsAndNeedsNothingMore)
{
    QTemporaryDir root, fresh, copy;
    // A template of an earlier run that the new one replaces.
    ASSERT_TRUE(QDir(root.path()).mkpath("t0-0"));
    QFile old(QDir(root.path()).filePath("t0-0/OLD.db"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    QFile current(QDir(root.path()).filePath("current"));
    ASSERT_TRUE(current.open(QIODevice::WriteOnly));
    current.write("t0-0");
    current.close();

    QString error;
    ASSERT_TRUE(MakeDemoTemplate(root.path(), &error)) << error.toStdString();
    EXPECT_EQ(Entries(root.path()).size(), 2); // "current" and one template
    EXPECT_FALSE(QDir(root.path()).exists("t0-0"));
    ASSERT_TRUE(CopyDemoTemplate(root.path(), copy.path()));
    QString message;
    ASSERT_TRUE(appserver::demo::PrepareDemoData(fresh.path(), false, &message)) << message.toStdString();
    EXPECT_FALSE(message.isEmpty()); // a fresh folder says what it made

    ASSERT_EQ(Entries(copy.path()), Entries(fresh.path()));
    EXPECT_EQ(Entries(QDir(copy.path()).filePath("files")), Entries(QDir(fresh.path()).filePath("files")));
    for (const QString &db : QDir(fresh.path()).entryList({QStringLiteral("*.db")}, QDir::Files))
        EXPECT_EQ(Tables(QDir(copy.path()).filePath(db)), Tables(QDir(fresh.path()).filePath(db))) << db.toStdString();
    // The server's own start finds the account complete.
    ASSERT_TRUE(appserver::demo::PrepareDemoData(copy.path(), false, &message)) << message.toStdString();
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
}

TEST(DemoTemplate, WithoutATemplateTheFolderStaysEmpty)
{
    QTemporaryDir root, target;
    EXPECT_FALSE(CopyDemoTemplate(QString(), target.path()));
    EXPECT_FALSE(CopyDemoTemplate(root.path(), target.path())); // nothing made yet
    // "current" names a template removed by a later run.
    QFile current(QDir(root.path()).filePath("current"));
    ASSERT_TRUE(current.open(QIODevice::WriteOnly));
    current.write("t0-0");
    current.close();
    EXPECT_FALSE(CopyDemoTemplate(root.path(), target.path()));
    EXPECT_TRUE(Entries(target.path()).isEmpty());
}

} // namespace
