// Texts as a Chinese_PRC collation counts them: varchar in code-page-936 bytes, nvarchar in
// characters; fixed-length padding, case-sensitive pinyin order, ISNUMERIC, STUFF, REPLICATE.
#include "TsqlFixture.h"

namespace appserver::tsql::test {

TEST_F(TsqlTest, VarcharCountsBytesNvarcharCharacters)
{
    run(QStringLiteral("create table S (v varchar(4), n nvarchar(4), c char(4), w nchar(3))"));
    // Two Chinese characters fill a varchar(4); a third is too long, in bytes.
    run(QStringLiteral("insert into S (v, n) values (N'中文', N'中文中文')"));
    EXPECT_EQ(failure(QStringLiteral("insert into S (v) values (N'中文中')")).number, 8152);
    EXPECT_EQ(failure(QStringLiteral("insert into S (v) values ('abcde')")).number, 8152);
    EXPECT_EQ(failure(QStringLiteral("insert into S (n) values (N'中文中文中')")).number, 8152);
    // Only blanks beyond the length are cut without an error.
    run(QStringLiteral("insert into S (v, c, w) values ('ab      ', 'x', N'中')"));
    EXPECT_EQ(rows(QStringLiteral("select v + '|', c + '|', w + '|' from S where c is not null")),
              QStringList({"ab  ||x   ||中  |"}));
    struct Case {
        const char *sql;
        const char *expected;
    };
    const Case cases[] = {
        {"select datalength(v) from S where n is not null", "4"},
        {"select datalength(n) from S where n is not null", "8"},
        {"select datalength(convert(varchar(10), N'a中b'))", "4"},
        {"select len(N'中文 ')", "2"},
        {"select convert(varchar(3), N'中文')", "中"}, // a double-byte character is never split
        {"select datalength(c) from S where c is not null", "4"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scalar(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected)) << c.sql;
}

TEST_F(TsqlTest, TooLongTextIsRefusedAndChangesNothing)
{
    run(QStringLiteral("create table T (id int, v varchar(4), c char(4), n nvarchar(2))"
                       " insert into T (id, v, c, n) values (1, 'ab', 'ab', N'ab')"));
    // Each statement must fail as a whole: the varchar literals count two bytes a character.
    const char *tooLong[] = {
        "insert into T (id, v) values (2, '中文中')",
        "insert into T (id, c) values (2, '中文中')",
        "insert into T (id, v) values (2, 'a中文')",
        "insert into T (id, v) values (2, 'ab'), (3, '中文中')",
        "insert into T (id, v) select 2, '中文中'",
        "insert into T (id, n) values (2, '中文中')",
        "update T set v = '中文中'",
        "update T set c = 'abc中'",
        "update T set v = v + '中文'",
        "update T set id = 9, n = N'中文中'",
    };
    for (const char *sql : tooLong) {
        const SqlError e = failure(QString::fromUtf8(sql));
        EXPECT_EQ(e.number, 8152) << sql;
        EXPECT_EQ(e.message, QStringLiteral("String or binary data would be truncated.")) << sql;
    }
    EXPECT_EQ(rows(QStringLiteral("select id, v, c, n from T")), QStringList({"1|ab|ab  |ab"}));
    // What fits is stored as it is.
    run(QStringLiteral("update T set v = '中文', c = '中a', n = N'中文'"));
    EXPECT_EQ(rows(QStringLiteral("select id, v, c, n from T")), QStringList({"1|中文|中a |中文"}));
}

TEST_F(TsqlTest, CaseSensitiveCollationKeepsPinyinOrder)
{
    run(QStringLiteral("create table P (s nvarchar(10)) insert into P values (N'张') insert into P values (N'阿')"
                       " insert into P values (N'b') insert into P values (N'B') insert into P values (N'李')"));
    EXPECT_EQ(rows(QStringLiteral("select s from P order by s collate Chinese_PRC_CS_AS")),
              QStringList({"b", "B", "阿", "李", "张"}));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from P where s = N'b' collate Chinese_PRC_CS_AS")),
              QStringLiteral("1"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from P where s = N'b'")), QStringLiteral("2"));
    // A pinyin-initial function compares a character with the first of each initial's range.
    EXPECT_EQ(
        scalar(QStringLiteral(
            "select case when N'李' collate Chinese_PRC_CS_AS >= N'垃' and N'李' collate Chinese_PRC_CS_AS < N'妈' then 'L' else '?' end")),
        QStringLiteral("L"));
}

TEST_F(TsqlTest, PinyinInitialFunctionGivesTheKnownInitials)
{
    // The usual function: a character belongs to the initial whose first character it follows.
    const char *heads = "吖八嚓咑妸发旮铪丌咔垃嘸拏噢妑七呥仨他屲夕丫帀";
    const char *letters = "ABCDEFGHJKLMNOPQRSTWXYZ";
    const QString h = QString::fromUtf8(heads);
    QString sql = QStringLiteral("create function dbo.fn_Initial(@c nchar(1)) returns char(1) as begin return case");
    for (int i = 0; i < h.size(); ++i) {
        sql += QStringLiteral(" when @c >= '%1' collate Chinese_PRC_CI_AS").arg(h[i]);
        if (i + 1 < h.size())
            sql += QStringLiteral(" and @c < '%1' collate Chinese_PRC_CI_AS").arg(h[i + 1]);
        sql += QStringLiteral(" then '%1'").arg(QLatin1Char(letters[i]));
    }
    sql += QStringLiteral(" else @c end end");
    run(sql);
    struct Case {
        const char *text;
        const char *initials;
    };
    const Case cases[] = {
        {"张王李赵刘陈杨黄周吴", "ZWLZLCYHZW"},
        {"徐孙胡朱高林何郭马罗", "XSHZGLHGML"},
        // characters at the heads of the initials and next to them
        {"吖阿啊安奥八芭把不嚓擦从咑大的妸鹅而", "AAAAABBBBCCCDDDEEE"},
        {"发方旮嘎个铪哈好丌击就咔卡看垃拉了", "FFGGGHHHJJJKKKLLL"},
        {"嘸妈们拏拿你噢欧妑怕七起呥然仨三他", "MMMNNNOOPPQQRRSST"},
        {"屲挖我夕西小丫压一帀匝做最", "WWWXXXYYYZZZZ"},
        // Latin letters and digits come before every Chinese character
        {"a9Z", "a9Z"},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        QString got;
        for (QChar ch : text)
            got += scalar(QStringLiteral("select dbo.fn_Initial(N'%1')").arg(ch));
        EXPECT_EQ(got, QString::fromUtf8(c.initials)) << c.text;
    }
    // The same order sorts: a head comes before the rest of its initial.
    run(QStringLiteral("create table I (c nchar(1))"
                       " insert into I values (N'哈') insert into I values (N'铪') insert into I values (N'阿')"
                       " insert into I values (N'吖') insert into I values (N'b')"));
    EXPECT_EQ(rows(QStringLiteral("select c from I order by c")), QStringList({"b", "吖", "阿", "铪", "哈"}));
}

TEST_F(TsqlTest, PinyinInitialsByTheLastCharacterOfEachInitial)
{
    // The other usual function: the first initial whose last character does not sort before the
    // character. Those last characters end their initial's group, as SQL Server sorts them.
    const QString ends = QString::fromUtf8("驁簿錯鵽樲鰒腂夻攈穒鱳旀桛漚曝囕鶸蜶籜鶩鑂韻咗");
    const char *letters = "ABCDEFGHJKLMNOPQRSTWXYZ";
    QString table;
    for (int i = 0; i < ends.size(); ++i)
        table += (i ? QStringLiteral(" union all select ") : QStringLiteral("select ")) +
                 QStringLiteral("'%1' as PY, N'%2' as word").arg(QLatin1Char(letters[i])).arg(ends[i]);
    run(QStringLiteral("create function dbo.fun_getPY(@str nvarchar(4000)) returns nvarchar(4000) as begin"
                       " declare @word nchar(1), @PY nvarchar(4000) set @PY = ''"
                       " while len(@str) > 0 begin set @word = left(@str, 1)"
                       " set @PY = @PY + (case when unicode(@word) between 19968 and 19968 + 20901"
                       " then (select top 1 PY from (") +
        table +
        QStringLiteral(") as T where word >= @word collate Chinese_PRC_CS_AS_KS_WS order by PY asc)"
                       " else @word end)"
                       " set @str = right(@str, len(@str) - 1) end return @PY end"));
    struct Case {
        const char *text;
        const char *initials;
    };
    const Case cases[] = {
        {"中国", "ZG"},
        {"张王李赵刘陈杨黄周吴", "ZWLZLCYHZW"},
        {"徐孙胡朱高林何郭马罗", "XSHZGLHGML"},
        // each initial's first character and its last
        {"吖八嚓咑妸发旮铪丌咔垃嘸拏噢妑七呥仨他屲夕丫帀", "ABCDEFGHJKLMNOPQRSTWXYZ"},
        {"驁簿錯鵽樲鰒腂夻攈穒鱳旀桛漚曝囕鶸蜶籜鶩鑂韻咗", "ABCDEFGHJKLMNOPQRSTWXYZ"},
        {"做最座a9", "ZZZa9"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scalar(QStringLiteral("select dbo.fun_getPY(N'%1')").arg(QString::fromUtf8(c.text))),
                  QString::fromUtf8(c.initials))
            << c.text;
    // Sorting puts a last character after the rest of its initial and before the next one's head.
    run(QStringLiteral("create table E (c nchar(1))"
                       " insert into E values (N'八') insert into E values (N'驁') insert into E values (N'奥')"
                       " insert into E values (N'咗') insert into E values (N'做') insert into E values (N'中')"));
    EXPECT_EQ(rows(QStringLiteral("select c from E order by c")), QStringList({"奥", "驁", "八", "中", "做", "咗"}));
}

TEST_F(TsqlTest, IsNumericStuffAndReplicate)
{
    struct Case {
        const char *sql;
        const char *expected;
    };
    const Case cases[] = {
        {"select isnumeric('$') + isnumeric('+') + isnumeric('-') + isnumeric('.') + isnumeric('1,000.5')", "5"},
        {"select isnumeric('1e5') + isnumeric(' 12 ') + isnumeric('$12.5') + isnumeric(12.5)", "4"},
        {"select isnumeric('') + isnumeric('abc') + isnumeric('1e') + isnumeric('1.2.3') + isnumeric(null)", "0"},
        {"select stuff('abcdef', 2, 3, 'XY')", "aXYef"},
        {"select stuff(N'中文字', 2, 1, N'')", "中字"},
        {"select case when stuff('abc', 5, 1, 'x') is null then 1 else 0 end", "1"},
        {"select len(replicate('ab', 5000))", "8000"},
        {"select len(replicate(N'中', 5000))", "4000"},
        {"select datalength(replicate('中', 5000))", "8000"},
        {"select len(replicate(convert(varchar(max), 'ab'), 5000))", "10000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scalar(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected)) << c.sql;
}

} // namespace appserver::tsql::test
