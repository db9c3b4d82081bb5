// NEWID() draws its keys from blocks of random bytes kept per thread: keys of sessions running
// at once on their own threads, and of many blocks in a row, never repeat and keep the form of
// a random GUID.
#include "TsqlFixture.h"

#include <QRegularExpression>
#include <QSet>

#include <thread>

namespace appserver::tsql::test {

TEST_F(TsqlTest, NewKeysOfTwoSessionsAtOnceNeverRepeat)
{
    // 4 096 keys a query, as a bill's key pool asks them: many blocks per thread.
    const QString pool = QStringLiteral(
        "Select Newid() FROM (Select 1 AS n UNION ALL Select 1 UNION ALL Select 1 UNION ALL Select 1 UNION ALL "
        "Select 1 UNION ALL Select 1 UNION ALL Select 1 UNION ALL Select 1) AS a CROSS JOIN (Select 1 AS n UNION ALL "
        "Select 1 UNION ALL Select 1 UNION ALL Select 1 UNION ALL Select 1 UNION ALL Select 1 UNION ALL Select 1 "
        "UNION ALL Select 1) AS b CROSS JOIN (Select 1 AS n UNION ALL Select 1 UNION ALL Select 1 UNION ALL Select 1 "
        "UNION ALL Select 1 UNION ALL Select 1 UNION ALL Select 1 UNION ALL Select 1) AS c CROSS JOIN (Select 1 AS n "
        "UNION ALL Select 1 UNION ALL Select 1 UNION ALL Select 1 UNION ALL Select 1 UNION ALL Select 1 UNION ALL "
        "Select 1 UNION ALL Select 1) AS d");
    constexpr int Rounds = 3;
    QStringList keys[2];
    auto draw = [&](int which) {
        Session own(dir.path(), QStringLiteral("CO"));
        for (int round = 0; round < Rounds; ++round) {
            const BatchResult r = own.execute(pool, QStringLiteral("CO"));
            if (!r.ok || r.resultSets.empty())
                return;
            for (const Row &row : r.resultSets.front().rows)
                keys[which] << row.at(0).toString();
        }
    };
    std::thread first(draw, 0), second(draw, 1);
    first.join();
    second.join();
    // With the fixture's own session on this thread: a third source at the same time.
    keys[0] << scalar(QStringLiteral("select newid()"));

    const QRegularExpression form(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}$"));
    QSet<QString> distinct;
    for (const QStringList &some : keys)
        for (const QString &key : some) {
            ASSERT_TRUE(form.match(key).hasMatch()) << key.toStdString();
            distinct.insert(key);
        }
    EXPECT_EQ(keys[0].size(), Rounds * 4096 + 1);
    EXPECT_EQ(keys[1].size(), Rounds * 4096);
    EXPECT_EQ(distinct.size(), keys[0].size() + keys[1].size());
}

} // namespace appserver::tsql::test
