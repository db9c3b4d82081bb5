// Queries with SQL Server's meaning: the client's login and definition queries, names over
// several databases, case-insensitive text, "+" chosen by type, functions and result types.
#include "TsqlFixture.h"

#include <QRegularExpression>

#include <ctime>

namespace appserver::tsql::test {

namespace {

const char *kDefinitionTables = R"(
CREATE TABLE TClassBill (FID int NOT NULL PRIMARY KEY, FNumber varchar(20), FName nvarchar(50), FTableName varchar(50),
  FLookUpFags bit NULL, FCdss varchar(50) NULL)
CREATE TABLE TClassBillEntry (FID int NOT NULL, FIndex int NOT NULL, FTableType varchar(20), FFiled varchar(50),
  FFiledDesc nvarchar(50), FDataType varchar(20), FLookUpTableID int NULL, FIsSetFiled bit, Fdefault nvarchar(50) NULL)
INSERT INTO TClassBill VALUES (12, 'X0101', N'订单', 'SOrder', 0, 'SOrderEntry')
INSERT INTO TClassBill VALUES (20, 'L01', N'单位', 'Unit', 1, NULL)
INSERT INTO TClassBillEntry VALUES (12, 2, 'FTableName', 'FUnit', N'单位', 'LookUP', 20, 0, NULL)
INSERT INTO TClassBillEntry VALUES (12, 1, 'FTableName', 'FBillNo', N'单号', 'String', NULL, 1, N'GetBillNo()')
INSERT INTO TClassBillEntry VALUES (12, 1, 'FCdss', 'FQty', N'数量', 'Int', NULL, 0, NULL)
)";

} // namespace

TEST_F(TsqlTest, LoginQueriesOverTheLoginDatabase)
{
    ASSERT_TRUE(Session::createDatabase(dir.path(), QStringLiteral("VK")));
    run(QStringLiteral(
        "use VK create table VKREP (VKID int, VKREPNAME varchar(50)) create table VKDATA (VKID int, VKDATABASE varchar(50), REPID int, ServerName varchar(50))"
        " create table VKDATADESC (DATALGID int, LGID int, NDESC nvarchar(50)) create table VKLG (LGID int, NNAME nvarchar(20))"
        " insert into VKREP values (1,'SYS') insert into VKDATA values (7,'CO',1,'host.example.cn')"
        " insert into VKDATADESC values (7,1,N'演示账套') insert into VKLG values (1,N'中文')"));
    const ResultSet rs = query(QStringLiteral(
        "SELECT D.VKID, D.VKDATABASE, L.NNAME, P.VKREPNAME, G.NDESC  FROM VKREP AS P INNER JOIN  VKDATA AS D ON P.VKID = D.REPID "
        "INNER JOIN VKDATADESC AS G ON D.VKID = G.DATALGID INNER JOIN VKLG AS L ON G.LGID = L.LGID and L.LGID=1 "
        "where Upper(D.ServerName)='HOST.EXAMPLE.CN'"));
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_EQ(rs.columns[4].name, QStringLiteral("NDESC"));
    EXPECT_EQ(rs.columns[4].type, SqlType::of(FieldKind::WideString, 50));
    EXPECT_EQ(rs.rows[0][4].toString(), QStringLiteral("演示账套"));

    run(QStringLiteral(
        "use CO create table sysuser (user_id_s varchar(20), user_name_s nvarchar(20), user_password_s varbinary(50), user_enable_bl bit)"
        " insert into sysuser(user_id_s,user_enable_bl,user_name_s,user_password_s)values('AD',0,N'管理员',0x1F2A)"));
    // A literal glued to a keyword, an empty binary, the stored spelling read back.
    EXPECT_EQ(scalar(QStringLiteral("select user_id_s from sysuser where user_id_s ='ad'and user_password_s=0x1F2A")),
              QStringLiteral("AD"));
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) from [CO].dbo.sysuser where user_id_s='AD ' and user_password_s=0x")),
        QStringLiteral("0"));
    run(QStringLiteral("update sysuser set user_password_s=0x where user_id_s='ad'"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from sysuser where user_password_s=0x")), QStringLiteral("1"));
    const ResultSet b = query(QStringLiteral("select user_enable_bl from sysuser"));
    EXPECT_EQ(b.columns[0].type.kind, FieldKind::Boolean);
}

TEST_F(TsqlTest, UseInsideABatchPersistsForLaterCalls)
{
    run(QStringLiteral("use SYS create table project (project_id_s varchar(20), Project_Setting_s nvarchar(255))"
                       " insert into project values ('ZELVO', N'宋体')"));
    EXPECT_EQ(session->defaultDatabase(), QStringLiteral("SYS"));
    run(QStringLiteral("Use [CO]"));
    EXPECT_EQ(
        scalar(QStringLiteral(
            "SET NOCOUNT ON;\rUse [SYS]\rSELECT project_id_s FROM project WHERE (project_id_s = 'zelvo')\r SET NOCOUNT OFF;")),
        QStringLiteral("ZELVO"));
    EXPECT_EQ(session->defaultDatabase(), QStringLiteral("SYS"));
    // A call with its own database leaves the session's default alone.
    run(QStringLiteral("use CO"));
    EXPECT_EQ(session->execute(QStringLiteral("select count(*) from project"), QStringLiteral("SYS")).ok, true);
    EXPECT_EQ(session->defaultDatabase(), QStringLiteral("CO"));
    const SqlError e = failure(QStringLiteral("select 1\r\nuse [NOPE]"));
    EXPECT_EQ(e.number, 911);
    EXPECT_EQ(e.line, 2);
    EXPECT_TRUE(e.message.contains(QStringLiteral("'NOPE'")));
    // Names never leave the data folder.
    EXPECT_EQ(failure(QStringLiteral("select * from [../CO].dbo.T")).number, 911);
}

TEST_F(TsqlTest, ThreePartNamesAndCrossDatabaseStatements)
{
    run(QStringLiteral(
        "use SYS create table DTClassBill (FID int, FName varchar(20)) insert into DTClassBill values (205,'a') use CO"));
    run(QStringLiteral("create table DTClassBill (FID int, FName varchar(20))"));
    run(QStringLiteral("insert into [CO].dbo.DTClassBill select * from [SYS].dbo.DTClassBill where FID=205"));
    EXPECT_EQ(scalar(QStringLiteral("select FName from CO..DTClassBill")), QStringLiteral("a"));
    run(QStringLiteral("UPDATE [SYS].dbo.DTClassBill SET Fid=206 where Fid=205"));
    EXPECT_EQ(scalar(QStringLiteral("select FID from SYS..DTClassBill")), QStringLiteral("206"));
    const SqlError e = failure(QStringLiteral("select * from\r\n dbo.Missing"));
    EXPECT_EQ(e.number, 208);
    EXPECT_EQ(e.line, 2);
    EXPECT_EQ(e.message, QStringLiteral("Invalid object name 'dbo.Missing'."));
}

TEST_F(TsqlTest, TextComparesIgnoreCaseAndTrailingBlanks)
{
    run(QStringLiteral(
        "create table N (k nvarchar(20), v int) insert into N values (N'Émile',1) insert into N values (N'émile ',2)"
        " insert into N values ('abc',3) insert into N values ('ABC',4) insert into N values ('b1',5)"));
    struct Case {
        const char *sql;
        const char *expected;
    };
    const Case cases[] = {
        {"select count(*) from N where k=N'ÉMILE'", "2"},
        {"select count(distinct k) from N", "3"},
        {"select count(*) from (select k from N group by k) g", "3"},
        {"select count(*) from N where k in ('abc ','x')", "2"},
        {"select count(*) from N where k like 'a%'", "2"},
        {"select count(*) from N where k like '[a-b][^x]%'", "3"},
        {"select count(*) from N where k like '%mil_'", "2"},
        {"select count(*) from N where not k like 'A%'", "3"},
        {"select min(k) from N where v>2", "abc"},
        {"select top 1 k from N order by k desc, v", "Émile"},
        {"select case when 'a' = 'A  ' then 1 else 0 end", "1"},
        {"select charindex('B', 'aabb')", "3"},
        {"select count(*) from N where k = 'ABC' collate Chinese_PRC_CS_AS", "1"},
        {"select count(*) from N where k = 'ABC' COLLATE Chinese_PRC_CI_AS", "2"},
        {"select replace('aXbx', 'x', '-')", "a-b-"},
        {"select upper(N'émile')", "ÉMILE"},
        {"select case when replicate('a', 3000) like '%a%a%a%a%a%a%b' then 1 else 0 end", "0"},
        {"select case when 'a_b' like 'a!_b' escape '!' then 1 else 0 end", "1"},
        {"select case when '5%' like '5[%]' then 1 else 0 end + case when '5x' like '5[%]' then 1 else 0 end", "1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scalar(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected)) << c.sql;
}

TEST_F(TsqlTest, ChineseTextsSortAsChinesePrcDoes)
{
    run(QStringLiteral(
        "create table C (k nvarchar(20) not null primary key) insert into C values (N'张三') insert into C values (N'李四')"
        " insert into C values (N'阿明') insert into C values ('abc') insert into C values ('1-a')"));
    EXPECT_EQ(rows(QStringLiteral("select k from C order by k")),
              (QStringList{QStringLiteral("1-a"), QStringLiteral("abc"), QStringLiteral("阿明"), QStringLiteral("李四"),
                           QStringLiteral("张三")}));
    // width-insensitive, as the collation is: a full-width letter is the same key
    EXPECT_EQ(failure(QStringLiteral("insert into C values (N'ＡＢＣ')")).number, 2627);
    EXPECT_EQ(scalar(QStringLiteral("select k from C where k = N'李四 '")), QStringLiteral("李四"));
}

TEST_F(TsqlTest, PlusConcatenatesOrAddsByType)
{
    run(QStringLiteral("create table P (s varchar(10), n int, d decimal(18,2), x varchar(10))"
                       " insert into P values ('7', 5, 1.25, NULL)"));
    struct Case {
        const char *sql;
        const char *expected;
    };
    const Case cases[] = {
        {"select s + 'a' from P", "7a"},
        {"select s + n from P", "12"}, // text converts to the int
        {"select n + d from P", "6.25"},
        {"select s + x from P", "<null>"}, // NULL makes the whole text NULL
        {"select 'n=' + convert(varchar(10), n) from P", "n=5"},
        {"select ''''+UPPER(isnull(x,'00'))+'''' from P", "'00'"},
        {"select 7 / 2", "3"},
        {"select 7 / 2.0", "3.5"},
        {"select isnull((select max(n) from P where 1=2),-1)+1", "0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scalar(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected)) << c.sql;
    EXPECT_EQ(failure(QStringLiteral("select 'abc' + n from P")).number, 245);
    EXPECT_EQ(failure(QStringLiteral("select n / 0 from P")).number, 8134);
    EXPECT_EQ(failure(QStringLiteral("select newid() + 'x'")).number, 402);
}

TEST_F(TsqlTest, TheDefinitionQuery)
{
    run(QString::fromUtf8(kDefinitionTables));
    const ResultSet rs = query(QStringLiteral(
        " SELECT t.FNumber, t.FName, c.FIndex, c.FFiled, c.FDataType, T2.FLookUpFags, "
        "CASE WHEN T2.FLookUpFags=1 THEN T2.FTableName+'_V' ELSE T2.FTableName END AS FLookUpTableName, "
        "CASE WHEN c.FTableType='FTableName' THEN 'FA' ELSE c.FTableType END AS IDStr "
        "FROM TClassBill AS t INNER JOIN TClassBillEntry AS c ON t.FID = c.FID LEFT OUTER JOIN TClassBill AS T2 ON c.FLookUpTableID = T2.FID "
        "WHERE (t.FNumber = N'x0101') ORDER BY CASE WHEN c.FTableType='FTableName' THEN 'FA' WHEN left(c.FTableType,3)<>'FCd' THEN 'FF' ELSE c.FTableType END ASC, FIndex"));
    ASSERT_EQ(rs.rows.size(), 3u);
    EXPECT_EQ(rs.rows[0][3].toString(), QStringLiteral("FBillNo"));
    EXPECT_EQ(rs.rows[1][6].toString(), QStringLiteral("Unit_V"));
    EXPECT_EQ(rs.rows[2][7].toString(), QStringLiteral("FCdss"));
    EXPECT_TRUE(rs.rows[0][5].isNull());
    EXPECT_EQ(rs.columns[5].type.kind, FieldKind::Boolean);
    EXPECT_EQ(rs.columns[6].type, SqlType::of(FieldKind::String, 52));
    EXPECT_EQ(rs.columns[7].type, SqlType::of(FieldKind::String, 20));
}

TEST_F(TsqlTest, ResultColumnTypes)
{
    run(QStringLiteral(
        "create table R (g uniqueidentifier, d datetime, m decimal(18,2), b bit, s varchar(30), w nvarchar(40), i int, f float, mo money, t ntext, bl image)"
        " insert into R values ('{6f9619ff-8b86-d011-b42d-00c04fc964ff}', '2024-05-01', 3.456, 'True', 'x', N'y', 1, 2.5, 3, N't', 0x01)"));
    const ResultSet rs = query(QStringLiteral(
        "select g, d, m, b, s, w, i, f, mo, t, bl, convert(bit,1)as'选择', convert(varchar(10), i) c1,"
        " isnull(s, 'z') c2, case when i = 1 then m else 0 end c3 from R union all select g, d, m, b, s, w, i, f, mo, t, bl, convert(bit,0), '', '', 1 from R"));
    const FieldKind kinds[] = {FieldKind::Guid,     FieldKind::DateTime,   FieldKind::Bcd,     FieldKind::Boolean,
                               FieldKind::String,   FieldKind::WideString, FieldKind::Integer, FieldKind::Float,
                               FieldKind::Currency, FieldKind::WideMemo,   FieldKind::Blob,    FieldKind::Boolean,
                               FieldKind::String,   FieldKind::String,     FieldKind::Bcd};
    ASSERT_EQ(rs.columns.size(), std::size(kinds));
    for (size_t i = 0; i < rs.columns.size(); ++i)
        EXPECT_EQ(rs.columns[i].type.kind, kinds[i]) << i;
    EXPECT_EQ(rs.columns[2].type.scale, 2);
    EXPECT_EQ(rs.columns[4].type.size, 30);
    EXPECT_EQ(rs.columns[11].name, QStringLiteral("选择"));
    EXPECT_EQ(rs.columns[12].type.size, 10);
    const Row &r = rs.rows[0];
    EXPECT_EQ(r[0].toString(), QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    EXPECT_EQ(r[1].toString(), QStringLiteral("2024-05-01 00:00:00.000"));
    EXPECT_DOUBLE_EQ(r[2].toDouble(), 3.46);
    EXPECT_EQ(r[3].toInt(), 1);
    EXPECT_EQ(r[10].toBlob(), QByteArray("\x01", 1));
    EXPECT_EQ(rs.rows[1][11].toInt(), 0);
}

TEST_F(TsqlTest, MaxAndBinaryTypesEverywhereATypeIsWritten)
{
    run(QStringLiteral(
        "create table M (a varchar(max), b nvarchar(MAX) null, c varbinary(max), d binary(4), e varbinary(20), f image, g text, h ntext)"
        " insert into M values ('abc', N'中文', 0x0102, 0x01, 0x0203, 0x04, 'txt', N'nt')"));
    const ResultSet rs = query(QStringLiteral(
        "select a, b, c, d, e, f, g, h, cast(a as varchar(max)), convert(nvarchar(max), 5), cast(0x01 as varbinary(max)),"
        " convert(varchar(max), b) + 'x', convert(varchar(5), a) from M"));
    const SqlType types[] = {
        SqlType::of(FieldKind::Memo),     SqlType::of(FieldKind::WideMemo),  SqlType::of(FieldKind::Blob),
        SqlType::of(FieldKind::Bytes, 4), SqlType::of(FieldKind::Bytes, 20), SqlType::of(FieldKind::Blob),
        SqlType::of(FieldKind::Memo),     SqlType::of(FieldKind::WideMemo),  SqlType::of(FieldKind::Memo),
        SqlType::of(FieldKind::WideMemo), SqlType::of(FieldKind::Blob),      SqlType::of(FieldKind::Memo),
        SqlType::of(FieldKind::String, 5)};
    ASSERT_EQ(rs.columns.size(), std::size(types));
    for (size_t i = 0; i < rs.columns.size(); ++i)
        EXPECT_EQ(rs.columns[i].type, types[i]) << i;
    const Row &r = rs.rows.at(0);
    EXPECT_EQ(r[1].toString(), QStringLiteral("中文"));
    EXPECT_EQ(r[2].toBlob(), QByteArray("\x01\x02", 2));
    EXPECT_EQ(r[9].toString(), QStringLiteral("5"));
    EXPECT_EQ(r[11].toString(), QStringLiteral("中文x"));

    // A max variable grows past 8000 characters; a max column takes it whole.
    run(QStringLiteral("declare @s varchar(max) set @s = 'x' while len(@s) < 9000 set @s = @s + @s"
                       " insert into M (a) values (@s)"));
    EXPECT_EQ(scalar(QStringLiteral("select max(len(a)) from M")), QStringLiteral("16384"));
    EXPECT_EQ(failure(QStringLiteral("insert into M (d) values (0x0102030405)")).number, 8152);

    // Added and altered columns, the shape clients read, and parameters of dynamic SQL.
    run(QStringLiteral("alter table M add n nvarchar(max) null alter table M alter column g varchar(max) null"));
    const auto info = session->tableInfo(QStringLiteral("M"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->columns[6].type, SqlType::of(FieldKind::Memo));
    EXPECT_EQ(info->columns[8].type, SqlType::of(FieldKind::WideMemo));
    EXPECT_EQ(scalar(QStringLiteral("select g from M where a = 'abc'")), QStringLiteral("txt"));
    EXPECT_EQ(scalar(QStringLiteral("exec sp_executesql N'select @p + N''!''', N'@p nvarchar(max)', @p = N'hi'")),
              QStringLiteral("hi!"));
    EXPECT_EQ(scalar(QStringLiteral("select length from syscolumns where id = object_id('M') and name = 'a'")),
              QStringLiteral("-1"));
}

TEST_F(TsqlTest, GuidsMatchRegardlessOfBracesAndCase)
{
    run(QStringLiteral(
        "create table G (VKI uniqueidentifier not null primary key, MASVKI varchar(40))"
        " insert into G values ('6F9619FF-8B86-D011-B42D-00C04FC964FF', '{6f9619ff-8b86-d011-b42d-00c04fc964ff}')"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from G where VKI='{6f9619ff-8b86-d011-b42d-00c04fc964ff}'")),
              QStringLiteral("1"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from G a join G b on a.VKI = b.MASVKI")), QStringLiteral("1"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from G where VKI in (select MASVKI from G)")),
              QStringLiteral("1"));
    const QString id = scalar(QStringLiteral("Select Newid()"));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"))
            .match(id)
            .hasMatch())
        << id.toStdString();
    EXPECT_EQ(failure(QStringLiteral("insert into G values ('not a guid', '')")).number, 8169);
    EXPECT_EQ(failure(QStringLiteral("insert into G values ('6F9619FF-8B86-D011-B42D-00C04FC964FF', '')")).number,
              2627);
}

TEST_F(TsqlTest, DatesAndStyles)
{
    run(QStringLiteral("create table D (SDATE datetime) insert into D values ('2024-01-31 08:05:09')"));
    struct Case {
        const char *sql;
        const char *expected;
    };
    const Case cases[] = {
        {"select convert(varchar(7), SDATE, 120) from D", "2024-01"},
        {"select convert(varchar(10), SDATE, 102) from D", "2024.01.31"},
        {"select convert(varchar(8), SDATE, 112) from D", "20240131"},
        {"select convert(varchar(23), SDATE, 121) from D", "2024-01-31 08:05:09.000"},
        {"select convert(varchar(19), SDATE, 120) from D", "2024-01-31 08:05:09"},
        {"select dateadd(month, 1, SDATE) from D", "2024-02-29 08:05:09.000"},
        {"select DATEADD(Day, -30, CONVERT(varchar(10), SDATE, 102)) from D", "2024-01-01 00:00:00.000"},
        {"select datediff(day, '2024-01-30 23:59', SDATE) from D", "1"},
        {"select datename(yyyy, SDATE) + datename(mm, SDATE) + datename(dd, SDATE) from D", "20240131"},
        {"select year(SDATE)*10000 + month(SDATE)*100 + day(SDATE) from D", "20240131"},
        {"select count(*) from D where SDATE >= '2024-01-31' and SDATE <= '2024-01-31 23:59:59'", "1"},
        {"select isnull(null, '2017-01-01') ", "2017-01-01"},
        {"select convert(datetime, '') ", "1900-01-01 00:00:00.000"},
        {"select convert(bit, '') + convert(int, '')", "0"},
        {"select count(*) from D where SDATE > dateadd(year,-20,getdate())", "1"},
        // Date arithmetic counts days, fractions included; a difference of dates is a date from 1900-01-01.
        {"select SDATE + 1.5 from D", "2024-02-01 20:05:09.000"},
        {"select SDATE - 0.25 from D", "2024-01-31 02:05:09.000"},
        {"select 2 + SDATE from D", "2024-02-02 08:05:09.000"},
        {"select SDATE - convert(datetime, '2024-01-30 20:05:09') from D", "1900-01-01 12:00:00.000"},
        {"select convert(float, SDATE - convert(datetime, '2024-01-29 20:05:09')) from D", "1.5"},
        {"select convert(int, convert(datetime, '2024-01-01 13:00'))", "45291"},
        {"select convert(int, convert(datetime, '2024-01-01 11:00'))", "45290"},
        {"select SDATE - '2024-01-01' from D", "1900-01-31 08:05:09.000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scalar(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected)) << c.sql;
    run(QStringLiteral("create table L (LookDate datetime null) insert into L values (null)"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT isnull(LookDate,'2017-01-01') FROM L")),
              QStringLiteral("2017-01-01 00:00:00.000"));
    EXPECT_EQ(failure(QStringLiteral("insert into D values ('31.31.2024')")).number, 242);
    EXPECT_EQ(failure(QStringLiteral("insert into D values ('2021-02-30')")).number, 242);
    EXPECT_EQ(failure(QStringLiteral("insert into D values ('not a date')")).number, 241);
}

// Stored dates are wall-clock times: the server's zone, and its daylight-saving days, move none of them.
TEST_F(TsqlTest, DatesKeepTheirWallClockInADaylightSavingZone)
{
    const QByteArray kept = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "EST5EDT,M3.2.0,M11.1.0"); // clocks go on at 02:00 on 2027-03-14, back on 2027-11-07
    tzset();
    const std::pair<const char *, const char *> cases[] = {
        {"select convert(datetime, '2027-03-14 02:30')", "2027-03-14 02:30:00.000"},
        {"select convert(datetime, '2027-11-07 01:30')", "2027-11-07 01:30:00.000"},
        {"select convert(datetime, 46520.5)", "2027-05-15 12:00:00.000"},
        {"select convert(datetime, '2027-03-13 12:00') + 1", "2027-03-14 12:00:00.000"},
        {"select dateadd(day, 1, '2027-03-13 12:00')", "2027-03-14 12:00:00.000"},
        {"select dateadd(hour, 1, '2027-03-14 01:30')", "2027-03-14 02:30:00.000"},
        {"select datediff(second, '2027-03-14 01:00', '2027-03-14 03:00')", "7200"},
        {"select datediff(millisecond, '2027-11-07 00:00', '2027-11-07 03:00')", "10800000"},
        {"select convert(float, convert(datetime, '2027-07-01 06:00'))", "46567.25"},
    };
    for (const auto &[sql, expected] : cases)
        EXPECT_EQ(scalar(QString::fromUtf8(sql)), QString::fromUtf8(expected)) << sql;
    if (hadZone)
        qputenv("TZ", kept);
    else
        qunsetenv("TZ");
    tzset();
}

TEST_F(TsqlTest, BuiltInFunctions)
{
    struct Case {
        const char *sql;
        const char *expected;
    };
    const Case cases[] = {
        {"select len('ab  ')", "2"},
        {"select left('abcdef', 2) + right('abcdef', 2)", "abef"},
        {"select substring('abcdef', 2, 3)", "bcd"},
        {"select charindex(';', 'a;b;c', 3)", "4"},
        {"select patindex('%SrurceListMod:%', 'xx SrurceListMod:abc')", "4"},
        {"select ltrim('  a ') + '|' + rtrim(' a  ') + '|'", "a | a|"},
        {"select str(3.14159, 6, 2)", "  3.14"},
        {"select ascii('A') + 0", "65"},
        {"select 'a' + char(13) + 'b'", "a\rb"},
        {"select abs(-2) + floor(2.7) + ceiling(2.1)", "7"},
        {"select round(2.345, 2)", "2.35"},
        {"select coalesce(null, null, 'x')", "x"},
        {"select nullif('a', 'A')", "<null>"},
        {"select isnumeric('12.5') + isnumeric('x')", "1"},
        {"select convert(int, '42') + cast('1' as int)", "43"},
        {"select convert(varchar, 'abcdefghijklmnopqrstuvwxyz0123456789')", "abcdefghijklmnopqrstuvwxyz0123"},
        {"select convert(decimal(10,2), '3.456')", "3.46"},
        {"select avg(v) from (select 1 v union all select 2) x", "1"},
        {"select sum(v) + max(v) + min(v) from (select 1 v union all select 2) x", "6"},
        {"select datepart(weekday, '2024-05-05') * 100 + datepart(quarter, '2024-05-05')", "102"},
        {"SELECT TOP (1) LEFT(CODE, LEN(CODE) - 3) + CASE WHEN Isnumeric(RIGHT(CODE, 3)) = 1 THEN RIGHT('0000000000' + CONVERT(varchar(20), CONVERT(int, RIGHT(CODE, 3)) + 1), 3) ELSE 'x' END FROM (select '0101009' as CODE) U",
         "0101010"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scalar(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected)) << c.sql;
    EXPECT_EQ(failure(QStringLiteral("declare @s varchar(10) set @s='' select right(@s,len(@s)-1)")).number, 536);
    EXPECT_EQ(failure(QStringLiteral("select nosuchfunction(1)")).number, 195);
}

TEST_F(TsqlTest, SelectShapes)
{
    run(QString::fromUtf8(kDefinitionTables));
    EXPECT_EQ(
        rows(QStringLiteral(
            "select FID from TClassBill where FID=20 union all select 1 union all select FID from TClassBill where FID=12")),
        (QStringList{QStringLiteral("20"), QStringLiteral("1"), QStringLiteral("12")}));
    EXPECT_EQ(rows(QStringLiteral("select distinct FID from TClassBillEntry order by FID")),
              (QStringList{QStringLiteral("12")}));
    EXPECT_EQ(rows(QStringLiteral(
                  "select FTableType, count(0) n from TClassBillEntry group by FTableType having count(0) > 1")),
              (QStringList{QStringLiteral("FTableName|2")}));
    // correlated subquery, derived table, select* with no blank, alias without AS
    EXPECT_EQ(
        rows(
            QStringLiteral(
                "select t.FNumber, (select count(*) from TClassBillEntry c where c.FID = t.FID) n from TClassBill t order by 2 desc"))
            .first(),
        QStringLiteral("X0101|3"));
    EXPECT_EQ(query(QStringLiteral("select* from TClassBill where 1=2")).columns.size(), 6u);
    EXPECT_EQ(
        scalar(QStringLiteral(
            "SELECT AA FROM (SELECT DISTINCT CASE WHEN FFiled = 'FQty' THEN FFiled END as AA, FTableType FROM TClassBillEntry) as T where not AA is null")),
        QStringLiteral("FQty"));
    const ResultSet top =
        query(QStringLiteral("Select TOP 2 * From TClassBillEntry WHERE 1=1 order by FIndex, FFiled"));
    EXPECT_EQ(top.rows.size(), 2u);
    EXPECT_EQ(scalar(QStringLiteral("select *,'单据名' as BillName from TClassBill where FID=12")),
              QStringLiteral("12"));
    // right and full joins
    EXPECT_EQ(scalar(QStringLiteral(
                  "select count(*) from TClassBill t right join TClassBillEntry c on c.FLookUpTableID = t.FID")),
              QStringLiteral("3"));
    EXPECT_EQ(scalar(QStringLiteral(
                  "select count(*) from TClassBill t full join TClassBillEntry c on c.FLookUpTableID = t.FID")),
              QStringLiteral("4"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from TClassBillEntry where FIsSetFiled = 'True'")),
              QStringLiteral("1"));
    // a join on a join's right side, its sources named from outside it
    EXPECT_EQ(rows(QStringLiteral("select t.FID, c.FFiled, l.FNumber from TClassBill t join (TClassBillEntry c "
                                  "left join TClassBill l on l.FID = c.FLookUpTableID) on c.FID = t.FID "
                                  "where c.FLookUpTableID is not null order by c.FFiled")),
              rows(QStringLiteral("select t.FID, c.FFiled, l.FNumber from TClassBill t join TClassBillEntry c "
                                  "on c.FID = t.FID left join TClassBill l on l.FID = c.FLookUpTableID "
                                  "where c.FLookUpTableID is not null order by c.FFiled")));
}

// An alias hides its table's name: with a table joined to itself, each alias names its own copy.
TEST_F(TsqlTest, AnAliasNamesItsOwnCopyOfATableJoinedToItself)
{
    run(QStringLiteral("create table L (id int, parent int, name varchar(10))"
                       " insert into L values (1, NULL, 'root') insert into L values (2, 1, 'leaf')"));
    const ResultSet rs = query(QStringLiteral("select l.name, l2.name from L l join L l2 on l2.id = l.parent"));
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_EQ(rs.rows[0][0].toString(), QStringLiteral("leaf"));
    EXPECT_EQ(rs.rows[0][1].toString(), QStringLiteral("root"));
    // Without an alias the table's own name still qualifies.
    EXPECT_EQ(query(QStringLiteral("select L.name from L where L.id = 2")).rows[0][0].toString(),
              QStringLiteral("leaf"));
    // Inside a query over an aliased copy, the table's own name is the outer copy: the stock rules'
    // "rows of the same store" counted every row of the table before.
    run(QStringLiteral("insert into L values (3, 1, 'leaf2') insert into L values (4, 2, 'leaf3')"));
    EXPECT_EQ(
        rows(QStringLiteral("select L.id, (select count(*) from L b where b.parent = L.parent) from L order by L.id")),
        (QStringList{QStringLiteral("1|0"), QStringLiteral("2|2"), QStringLiteral("3|2"), QStringLiteral("4|1")}));
    run(QStringLiteral("create table Stock (id int, qty int)"
                       " insert into Stock values (1, 5) insert into Stock values (2, 7)"
                       " update L set parent = (select max(s.qty) from Stock s where s.id = L.id) where L.id <= 2"));
    EXPECT_EQ(rows(QStringLiteral("select id, parent from L where id <= 2 order by id")),
              (QStringList{QStringLiteral("1|5"), QStringLiteral("2|7")}));
    // An aliased table is not also named by its own name, as the server this one stands in for says.
    EXPECT_EQ(failure(QStringLiteral("select L.name from L x")).number, 4104);
    EXPECT_FALSE(session->execute(QStringLiteral("select L.* from L x")).ok);
}

TEST_F(TsqlTest, CatalogueViews)
{
    run(QStringLiteral(
        "use SYS create table project (project_id_s varchar(20) not null, Project_Setting_s nvarchar(255) null)"));
    EXPECT_EQ(
        scalar(QStringLiteral(
            "if exists(select 1 from syscolumns where id=object_id('project') and name='project_setting_s') select 1 else select 0")),
        QStringLiteral("1"));
    EXPECT_EQ(
        scalar(QStringLiteral("SET NOCOUNT ON; use SYS Select isnull(OBJECT_ID(N'[VKILock]'),-1) SET NOCOUNT OFF;")),
        QStringLiteral("-1"));
    EXPECT_NE(scalar(QStringLiteral("Select isnull(OBJECT_ID(N'[project]'),-1)")), QStringLiteral("-1"));
    EXPECT_EQ(
        rows(QStringLiteral(
            "SELECT name,case when isnullable=1 then 'False' else 'True' end as FRequired FROM sys.syscolumns WHERE (id = OBJECT_ID('project')) order by colid")),
        (QStringList{QStringLiteral("project_id_s|True"), QStringLiteral("Project_Setting_s|False")}));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from sysobjects where name='project' and xtype='U'")),
              QStringLiteral("1"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from sys.objects where object_id = object_id('[dbo].[project]')")),
              QStringLiteral("1"));
    // the publishing comparison: design-time fields against the columns of the table
    run(QStringLiteral(
        "create table DTClassBillEntry (FID int, FTableType varchar(20), FFiled varchar(50), FDataType varchar(20), FRequired bit)"
        " insert into DTClassBillEntry values (205, 'FTableName', 'project_id_s', 'String', 1)"
        " insert into DTClassBillEntry values (205, 'FTableName', 'Project_Setting_s', 'String', 1)"
        " insert into DTClassBillEntry values (205, 'FTableName', 'FNew', 'String', 0)"));
    EXPECT_EQ(
        rows(QStringLiteral(
            "SELECT B.FFiled,O.name as FName from [SYS].dbo.DTClassBillEntry AS B LEFT OUTER JOIN (SELECT name,case when isnullable=1 then 'False' else 'True' end as FRequired "
            "FROM sys.syscolumns WHERE (id = OBJECT_ID('project'))) AS O ON B.FFiled = O.name where B.FTableType='FTableName' and ((O.name is null) "
            "OR (O.FRequired<>B.FRequired and not B.FDataType in ('uniqueidentifier','Select'))) and B.FID=205 order by 1")),
        (QStringList{QStringLiteral("FNew|<null>"), QStringLiteral("Project_Setting_s|Project_Setting_s")}));
}

// A check over every line of a long bill joins thousands of terms by OR (and a key by AND):
// the chain is read whole, its three-valued logic kept, its nesting flat for SQLite's parser.
TEST_F(TsqlTest, ConditionsOfThousandsOfTermsRun)
{
    run(QStringLiteral("CREATE TABLE Line (VKI varchar(10), FQty int NULL) "
                       "INSERT INTO Line VALUES ('k1', 1) INSERT INTO Line VALUES ('k2', NULL)"));
    QStringList ors, ands;
    for (int i = 3; i <= 2000; ++i) {
        ors << QStringLiteral("(VKI = 'k%1' AND FQty > %1)").arg(i);
        ands << QStringLiteral("VKI <> 'k%1'").arg(i);
    }
    const QString chain = ors.join(QStringLiteral(" OR "));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Line WHERE " + chain), QStringLiteral("0"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Line WHERE " + chain + " OR (VKI = 'k1' AND FQty > 0)"),
              QStringLiteral("1"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Line WHERE " + ands.join(QStringLiteral(" AND "))), QStringLiteral("2"));
    // Unknown stays unknown through the chain: the NULL quantity is neither above nor not above.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Line WHERE NOT (" + chain + " OR FQty > 5)"), QStringLiteral("1"));
    const SqlError refused = failure("IF EXISTS (SELECT 1 FROM Line WHERE " + chain +
                                     " OR (VKI = 'k1' AND FQty > 0)) RAISERROR(N'超过任务的数量',16,1)");
    EXPECT_EQ(refused.message, QStringLiteral(u"超过任务的数量"));
}

} // namespace appserver::tsql::test
