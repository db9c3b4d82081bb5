// Batches run with their literals lifted out (one tree, translation and prepared statement per
// shape) must answer exactly as the same batches parsed and translated as written: same rows,
// value kinds, column types, errors and lines. Two engines on two copies of one fixture run each
// batch side by side, one of them with lifting off.
#include "SideBySide.h"
#include "tsql/BatchShape.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace appserver::tsql::test {

namespace {

const char *const kFixture =
    "create table T (K int primary key, N decimal(18,2), S varchar(10), W nvarchar(20), C char(5), "
    "G uniqueidentifier, D datetime, M money, B bit, F float, BI bigint)\n"
    "insert into T values (1, 1.50, '1', N'甲一', 'ab', '{6F9619FF-8B86-D011-B42D-00C04FC964FF}', "
    "'2024-01-05 08:00:00', 10.1234, 1, 0.5, 9000000000)\n"
    "insert into T values (2, -3.25, '01', N'乙''二', 'ab  ', '6f9619ff-8b86-d011-b42d-00c04fc96400', "
    "'2024-02-29', -1, 0, 1e3, -5)\n"
    "insert into T values (3, 0, 'abc ', N'', 'x''y', null, null, 0, null, null, 2147483648)\n"
    "insert into T values (4, 100, '-1', N'a%b', '[x]', '{00000000-0000-0000-0000-000000000004}', "
    "'2023-12-31 23:59:59.997', 99.99, 1, -2.5, 0)\n"
    "create table U (K int, V varchar(12), Q decimal(9,3))\n"
    "insert into U values (1, 'one', 1), (2, 'two', 2.5), (3, null, null)";

class LiftedLiterals : public SideBySide {
protected:
    void SetUp() override
    {
        open(kFixture);
        plain().liftLiterals = false;
    }
    Engine &shaped() { return fast(); }

    // Runs the batch on both; the answers must be the same. Returns the answer.
    QString same(const QString &batch)
    {
        const QString asWritten = renderAnswer(plain().runBatch(batch));
        const QString lifted = renderAnswer(shaped().runBatch(batch));
        EXPECT_EQ(lifted.toStdString(), asWritten.toStdString()) << batch.toStdString();
        return asWritten;
    }
};

} // namespace

TEST_F(LiftedLiterals, AnswerAsTheTextAsWritten)
{
    const char *const batches[] = {
        // text against numbers and numbers against text: SQL Server converts the text
        "select K from T where S = 1 order by K",
        "select K from T where S = '1' order by K",
        "select K from T where K = '1'",
        "select K from T where K = '01'",
        "select K from T where K = 'x'", // conversion error
        "select K from T where N = 1.5",
        "select K from T where N = 1.50 or N = -3.25 or N > 99.999 order by K",
        "select K from T where N = -3.250",
        "select K from T where M = 10.1234",
        "select K from T where BI = 2147483648 or BI = -5 order by K",
        "select K from T where BI > 99999999999999999999999999999999999999",
        "select K from T where N < 123456789012345678901234567890.12345678",
        "select K from T where B = 1 order by K",
        // texts: trailing blanks, case, doubled quotes, unicode, empty, patterns
        "select K from T where S = 'ABC' or C = 'ab' order by K",
        "select K from T where C = 'x''y'",
        "select K from T where W = N'乙''二' or W = N''",
        "select K from T where W = '甲一'",
        "select K from T where W like N'%''%' or W like 'a[%]b' or S like '[0-9]%' order by K",
        "select K from T where C like '[[]x]'",
        // keys, dates
        "select K from T where G = '{6F9619FF-8B86-D011-B42D-00C04FC964FF}'",
        "select K from T where G = '6F9619FF-8B86-D011-B42D-00C04FC96400'",
        "select K from T where G = '{not a key}'",
        "select K from T where D >= '2024-01-01' and D < '20240301' order by K",
        "select K from T where D = '2023-12-31 23:59:59.997'",
        "select K from T where D > 'soon'",
        // IN lists, BETWEEN, CASE, ISNULL, comparisons on both sides
        "select K from T where K in (1, 3, -4) or S in ('01', 'abc') order by K",
        "select K from T where K in (select K from U where V in ('one', 'two')) order by K",
        "select K from T where 2 = K or 'abc' = S order by K",
        "select case when K = 1 then 'one' else 'other' end, isnull(G, '{00000000-0000-0000-0000-000000000000}') from T "
        "where isnull(N, 0) = 0",
        "select K from T where 1=-1",
        "select K from T where K = - 2 or K = -(3) order by K",
        // literals that stay: TOP, ORDER BY positions, styles, lengths, function arguments
        "select top 2 K, S from T where K > 0 order by 2 desc, 1",
        "select convert(varchar(10), D, 120), str(F, 10, 2), substring(W, 1, 1) from T where K = 1",
        // the lifted value's own type: a column named by "=" gets it
        "select x = 'abc', y = N'de', z = 12, w = 1.250, v = -7 from T where K = 1",
        "select 'abc' + S, S + 1 from T where K = 2",
        // comments and texts that look like them
        "select K from T where S = '--' /* = 'x' */ or S = '/*' -- = 3\n or K = 4",
        // variables, IF, declarations
        "declare @v int = 3, @s varchar(5) = 'abcdefg'\nselect @v, @s\nif @v = 3 select 'three'\nset @v = -1\nselect @v",
        "declare @d decimal(5,2)\nset @d = 12.345\nselect @d, K from T where N > @d - 20 order by K",
        // a newline inside a text keeps its literal
        "select K from T where S = 'a\nb' or K = 1",
        // writes
        "update U set V = 'three', Q = 3.1415 where K = 3\nselect * from U order by K",
        "update U set V = 'much too long text' where K = 1",
        "update U set Q = 123456789 where K = 1",
        "delete from U where V = 'two' and Q = 2.5\nselect count(*) from U",
        "update T set S = S + '!' from T inner join U on U.K = T.K where U.V = 'one'\nselect S from T order by K",
        // an INSERT's own select list: each literal item becomes the target column's value
        "insert into U (K, V, Q) select 7, '001', 1.5 from T where K = 1\nselect * from U order by K",
        "insert into U (K, V, Q) select '8', 12, '2.5' from T where K = 2\nselect * from U order by K",
        "insert into U (V, K) select '001', K from T where K < 3 union all select '002', 5\nselect * from U order by K, V",
        "insert U select 10, N'甲', 0.0005\nselect * from U where K = 10",
        "insert into T (K, G, D, M, B, BI, F, W) select 20, '6f9619ff-8b86-d011-b42d-00c04fc96400', '2024-02-29', "
        "10.12345, 1, 9000000000, 1.5, 'w'; select * from T where K = 20",
        "insert into U (K, V, Q) select top 1 1, 'x', 1 from T order by 1\nselect count(*) from U",
        "insert into U (K, V) select 30 + 1, 'a' + 'b'\ninsert into U (K, V) values (11, '001')\n"
        "select 'a', 2, K from U where K > 10 order by K",
        "insert into U (K, V, Q) select 'x', 'a', 1 from T where K = 1",
        "insert into U select K, 'much too long text!', 0 from T",
        "insert into U (K, V, Q) select 9, 'q', 123456789 from T where K = 3",
        "insert U select 2147483648, 'v', 1",
        "insert into T (K, G) select 21, 'not a guid'",
        "insert into T (K, D) select 22, 'soon'",
        "insert into T (K, C) select 23, 'abcdef'",
        "insert into T (K, B) select 24, 'yes'",
        // errors keep their lines
        "select 1\nselect K from T where K = 'nope'",
        "select K from T where K = 1 and",
        "exec sp_nothing @a = 1 output",
    };
    for (const char *b : batches) {
        same(QString::fromUtf8(b));
        same(QString::fromUtf8(b)); // again: kept tree, translation and statement
    }
}

// Texts bound as values of every length around the short ones' limit and of every kind: ASCII,
// Chinese or a pair of surrogates anywhere in them, controls, empty.
TEST_F(LiftedLiterals, TextsOfEveryLengthAndKindAsWritten)
{
    const QString odd[] = {QString(), QStringLiteral(u"甲"), QStringLiteral(u"😀"), QStringLiteral("\t"),
                           QStringLiteral(u"é")};
    for (const int length : {0, 1, 8, 255, 256, 257, 300, 1000, 3000}) {
        for (const QString &kind : odd) {
            for (const int at : {0, length / 2, length - 1}) {
                QString text(length, u'k');
                if (!kind.isEmpty() && length > 0)
                    text.replace(at, 1, kind);
                for (const QString &literal : {u'\'' + text + u'\'', QStringLiteral("N'") + text + u'\''}) {
                    same(QStringLiteral("declare @n nvarchar(max) = %1, @v varchar(max) = %1\n"
                                        "select @n, len(@n), datalength(@n), @v, datalength(@v)")
                             .arg(literal));
                    same(QStringLiteral("select K from T where W = %1 or S = %1").arg(literal));
                }
            }
        }
    }
    // Many texts in one statement, more than a first room holds and more than the names made
    // ahead for lifted values: the first ones still count.
    QStringList many{QStringLiteral("'01'"), QStringLiteral("N'甲一'")};
    for (int i = 0; i < 600; ++i)
        many << QStringLiteral("'%1'").arg(QString(40, QChar(u'a' + i % 26)));
    many << QStringLiteral("'abc'");
    EXPECT_EQ(same(QStringLiteral("select K from T where S in (%1) or W in (%1) order by K").arg(many.join(u','))),
              QStringLiteral("ok rows affected 0\n[K:int ]\n I1|\n I2|\n I3|"));
}

// A batch is kept by its text, and found again by the text hashed once for both tables.
TEST_F(LiftedLiterals, KeptBatchesAreFoundByTheirHashedText)
{
    const QString lifted = QStringLiteral("select K from T where W = N'甲一'"),
                  plain = QStringLiteral("select K from T");
    same(lifted);
    same(plain);
    EXPECT_NE(shaped().liftedTexts.find(HashedText(lifted)), shaped().liftedTexts.end());
    EXPECT_NE(shaped().parsedCache.find(HashedText(plain)), shaped().parsedCache.end());
    EXPECT_EQ(shaped().parsedCache.find(HashedText(lifted)), shaped().parsedCache.end());
}

// Every lifted value its own name, those made ahead and those made when needed alike.
TEST(LiftedNames, OneNameAValue)
{
    QSet<QString> seen;
    for (size_t i = 0; i < 2000; ++i) {
        const QString name = liftedName(i);
        EXPECT_EQ(name, QStringLiteral("@ ") + QString::number(i + 1));
        EXPECT_FALSE(seen.contains(name)) << i;
        seen.insert(name);
    }
}

TEST_F(LiftedLiterals, TextsThatDifferByValueShareOneTree)
{
    same(QStringLiteral("select K from T where S = 'abc' and K = 3"));
    same(QStringLiteral("select K from T where S = 'xyz' and K = 4"));
    EXPECT_EQ(shaped().shapedCache.size(), 1u);
    // A value of another type is another translation, not a wrong one.
    same(QStringLiteral("select K from T where S = 'ab' and K = 4"));
    same(QStringLiteral("select K from T where S = 'xyz' and K = 4.0"));
    EXPECT_EQ(shaped().shapedCache.size(), 3u);
    // A history copy with a new version each time: one tree for its select list's values too.
    same(QStringLiteral("insert into U (K, V) select 5, '001' from T where K = 1"));
    same(QStringLiteral("insert into U (K, V) select 6, '002' from T where K = 1"));
    EXPECT_EQ(shaped().shapedCache.size(), 4u);
    // Definitions are kept as written.
    same(QStringLiteral("create view VU as select K from U where V = 'one'"));
    same(QStringLiteral("select * from VU"));
    same(QStringLiteral("create procedure PU @k int as select V from U where K = @k and Q > 0.5"));
    same(QStringLiteral("exec PU @k = 2"));
    same(QStringLiteral("exec PU 1"));
    same(QStringLiteral("declare @t table (A int default 5, B varchar(3) check (B = 'x'))\nselect count(*) from @t"));
}

// Random values in statements of a few shapes, each shape met again and again with values of
// every kind the client writes, reads and writes interleaved.
TEST_F(LiftedLiterals, RandomValuesAnswerAsWritten)
{
    QRandomGenerator rng(4417);
    const auto value = [&]() -> QString {
        static const char *const pool[] = {
            "0",
            "1",
            "-1",
            "2",
            "3",
            "01",
            "'1'",
            "'01'",
            "' 1'",
            "'-1'",
            "'abc'",
            "'ABC  '",
            "''",
            "'x''y'",
            "N'甲一'",
            "N'乙''二'",
            "'2'",
            "1.5",
            "1.50",
            "-3.25",
            "100.000",
            "0.001",
            "2147483647",
            "2147483648",
            "-2147483648",
            "9000000000",
            "'{6F9619FF-8B86-D011-B42D-00C04FC964FF}'",
            "'6f9619ff-8b86-d011-b42d-00c04fc96400'",
            "'2024-01-05 08:00:00'",
            "'2024-02-29'",
            "'20240229'",
            "'1.5'",
            "'abc%'",
            "'%b'",
            "'[a-c]%'",
            "'a_c '",
            "12345678901234567890.5",
            "'99.99'",
            "'x'",
        };
        return QString::fromUtf8(pool[rng.bounded(int(std::size(pool)))]);
    };
    const char *const shapes[] = {
        "select K, S from T where K = %1 or S = %2 order by K",
        "select K from T where N = %1 or M = %2 or N < %3 order by K",
        "select K from T where W = %1 or C = %2 or S like %3 order by K",
        "select K from T where G = %1 or D = %2 or K in (%3, %1) order by K",
        "select K from T where BI = %1 or F > %2 or B = %3 order by K",
        "select x = %1, y = %2 from U where K = %3",
        "update U set V = %1 where K = %2\nselect K, V from U order by K",
        "update U set Q = %1 where V = %2 or K = %3\nselect K, Q from U order by K",
        "declare @a varchar(20) = %1\nif @a = %2 select 1 else select 2",
        "insert into U (K, V, Q) select %1, %2, %3 from T where K = 1\nselect * from U order by K, V, Q",
        "insert into T (K, S, W, N, D, G) select %1, %2, %2, %3, %3, %1\ndelete from T where K > 4 or K < 1",
    };
    for (int i = 0; i < 600; ++i) {
        const QString shape = QString::fromUtf8(shapes[rng.bounded(int(std::size(shapes)))]);
        QString batch = shape;
        for (const char *mark : {"%1", "%2", "%3"})
            batch.replace(QLatin1String(mark), value());
        same(batch);
        if (HasFailure())
            break;
    }
    EXPECT_LT(shaped().shapedCache.size(), 400u); // most runs met a kept shape
    same(QStringLiteral("select * from U order by K"));
    same(QStringLiteral("select * from T order by K"));
}

} // namespace appserver::tsql::test
