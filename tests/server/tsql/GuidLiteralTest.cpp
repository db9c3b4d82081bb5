// A key written as a text literal where a uniqueidentifier is wanted converts while the
// statement is translated; the same text through a variable converts when the statement runs.
// Both must give the same rows, stored values and errors, for keys in every spelling and for
// texts that are no key at all.
#include "TsqlFixture.h"

#include <QRandomGenerator>
#include <QUuid>

namespace appserver::tsql::test {
namespace {

class GuidLiteralTest : public TsqlTest {
protected:
    void SetUp() override
    {
        TsqlTest::SetUp();
        run(QStringLiteral("create table K (VKI uniqueidentifier not null primary key, n int)\n"
                           "create table S (VKI uniqueidentifier null)"));
        for (int i = 0; i < 4; ++i) {
            keys << QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
            run(QStringLiteral("insert into K (VKI, n) values ('%1', %2)").arg(keys.back()).arg(i));
        }
    }

    // What a batch gives: its rows, or its error number.
    QString outcome(const QString &sql)
    {
        const BatchResult r = session->execute(sql);
        if (!r.ok)
            return QStringLiteral("error %1").arg(r.error.number);
        QStringList lines;
        for (const ResultSet &rs : r.resultSets)
            for (const Row &row : rs.rows) {
                QStringList cells;
                for (const Value &v : row)
                    cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
                lines << cells.join(u'|');
            }
        return lines.join(u'\n');
    }

    QStringList keys;
};

QString quoted(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// Texts near a key: its spellings, and damaged ones.
QStringList Spellings(const QString &key, QRandomGenerator &random)
{
    const QString bare = key.mid(1, 36);
    QStringList out = {key,
                       key.toLower(),
                       bare,
                       bare.toLower(),
                       u' ' + key + u' ',
                       key + QStringLiteral("  "),
                       key.left(37),
                       bare.left(35),
                       QString(bare).replace(u'-', QString()),
                       QString(key).replace(3, 1, u'G'),
                       QString(key).replace(10, 1, u'\''),
                       QStringLiteral("{") + bare,
                       bare + QStringLiteral("}"),
                       QString(),
                       QStringLiteral("0"),
                       QStringLiteral("not a key")};
    QString noisy = key;
    noisy[1 + int(random.bounded(36))] = QChar(u' ' + int(random.bounded(95)));
    out << noisy;
    return out;
}

TEST_F(GuidLiteralTest, TextKeysConvertAsTheyDoThroughAVariable)
{
    QRandomGenerator random(20261215);
    QStringList texts;
    for (const QString &key : keys)
        texts << Spellings(key, random);
    texts << Spellings(QUuid::createUuid().toString(QUuid::WithBraces).toUpper(), random);
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        for (const QString &prefix : {QString(), QStringLiteral("N")}) {
            const QString literal = prefix + quoted(text);
            const QString declare = QStringLiteral("declare @k nvarchar(60)\nset @k = %1\n").arg(literal);
            // Compared, listed, and stored.
            EXPECT_EQ(outcome(QStringLiteral("select n from K where VKI = %1").arg(literal)),
                      outcome(declare + QStringLiteral("select n from K where VKI = @k")));
            EXPECT_EQ(
                outcome(QStringLiteral("select n from K where VKI in (%1, '%2') order by n").arg(literal, keys[0])),
                outcome(declare + QStringLiteral("select n from K where VKI in (@k, '%1') order by n").arg(keys[0])));
            run(QStringLiteral("delete from S"));
            const QString stored =
                outcome(QStringLiteral("insert into S (VKI) values (%1)\nselect VKI from S").arg(literal));
            run(QStringLiteral("delete from S"));
            EXPECT_EQ(stored, outcome(declare + QStringLiteral("insert into S (VKI) values (@k)\nselect VKI from S")));
        }
    }
}

} // namespace
} // namespace appserver::tsql::test
