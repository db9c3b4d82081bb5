// The prepared statements kept by text: one a text, each given back reset and unbound, the
// rest finalized.
#include "tsql/StatementCache.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace appserver::tsql::test {

namespace {

struct Db {
    Db() { sqlite3_open(":memory:", &db); }
    ~Db() { EXPECT_EQ(sqlite3_close(db), SQLITE_OK); }
    sqlite3_stmt *prepare(const QString &sql)
    {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt *st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, nullptr), SQLITE_OK);
        return st;
    }
    // Statements not finalized.
    int live() const
    {
        int n = 0;
        for (sqlite3_stmt *st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st))
            ++n;
        return n;
    }
    sqlite3 *db = nullptr;
};

} // namespace

TEST(StatementCache, KeepsOneStatementATextAndFinalizesTheRest)
{
    Db db;
    {
        StatementCache cache;
        const QString sql = QStringLiteral("select ?1");
        EXPECT_EQ(cache.take(sql), nullptr);
        sqlite3_stmt *first = db.prepare(sql), *second = db.prepare(sql);
        sqlite3_bind_int(first, 1, 7);
        ASSERT_EQ(sqlite3_step(first), SQLITE_ROW);
        cache.giveBack(sql, first);
        cache.giveBack(sql, second); // the same text kept already: this one goes
        EXPECT_EQ(db.live(), 1);
        sqlite3_stmt *again = cache.take(sql);
        ASSERT_EQ(again, first);
        EXPECT_EQ(cache.take(sql), nullptr);        // in use: out of the cache
        ASSERT_EQ(sqlite3_step(again), SQLITE_ROW); // reset, its binding cleared
        EXPECT_EQ(sqlite3_column_type(again, 0), SQLITE_NULL);
        cache.giveBack(sql, again);

        // A text too long to keep, and a full cache that starts over with the newcomer.
        const QString longSql = QStringLiteral("select '%1'").arg(QString(9000, u'x'));
        cache.giveBack(longSql, db.prepare(longSql));
        EXPECT_EQ(cache.take(longSql), nullptr);
        for (int i = 0; i < 300; ++i) {
            const QString each = QStringLiteral("select %1").arg(i);
            cache.giveBack(each, db.prepare(each));
            sqlite3_stmt *kept = cache.take(each);
            ASSERT_NE(kept, nullptr) << i;
            cache.giveBack(each, kept);
        }
        EXPECT_LE(db.live(), 256);
        EXPECT_EQ(cache.take(QStringLiteral("select 0")), nullptr);
        sqlite3_stmt *last = cache.take(QStringLiteral("select 299"));
        EXPECT_NE(last, nullptr);
        sqlite3_finalize(last);
    }
}

} // namespace appserver::tsql::test
