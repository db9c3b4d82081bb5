// Batches: control flow, variables, data changes with joins, table definitions, procedures,
// functions, dynamic SQL and transactions.
#include "TsqlFixture.h"

namespace appserver::tsql::test {

TEST_F(TsqlTest, IfExistsElseAndVariables)
{
    run(QStringLiteral(
        "create table TClassBill (FID int, FNumber varchar(20), FTableName varchar(50)) insert into TClassBill values (1,'M','Reviewed') insert into TClassBill values (2,'M','Other') insert into TClassBill values (3,'N','X')"));
    EXPECT_EQ(scalar(QStringLiteral(
                  "if EXISTS(select FID from TClassBill where FTableName='reviewed') select 1 else select 0")),
              QStringLiteral("1"));
    EXPECT_EQ(scalar(QStringLiteral(
                  "IF (EXISTS (SELECT 1 FROM TClassBill WHERE FNumber = N'Q')) SELECT ',x' ELSE SELECT ' '")),
              QStringLiteral(" "));
    EXPECT_EQ(
        scalar(QStringLiteral(
            "declare @TmpStr varchar(1000) set @TmpStr='' SELECT @TmpStr=@TmpStr+','+Convert(varchar(10),FID) FROM TClassBill "
            "WHERE (FTableName IN (SELECT FTableName FROM TClassBill WHERE (FNumber = 'M'))) select right(@TmpStr,len(@TmpStr)-1)")),
        QStringLiteral("1,2"));
    EXPECT_EQ(
        scalar(QStringLiteral(
            "DECLARE @USERNAME VarChar(5000) SET @USERNAME='''AD''' SELECT @USERNAME=@USERNAME+','''+UPPER(isnull(FTableName,'00'))+'''' "
            "FROM TClassBill WHERE FID > 1 SELECT @USERNAME")),
        QStringLiteral("'AD','OTHER','X'"));
    EXPECT_EQ(
        scalar(QStringLiteral(
            "declare @i int, @s varchar(20) set @i = 0 set @s = '' while @i < 5 begin set @i = @i + 1 if @i = 2 continue "
            "if @i = 4 break set @s = @s + convert(varchar(5), @i) end select @s")),
        QStringLiteral("13"));
    EXPECT_EQ(scalar(QStringLiteral("declare @v varchar(3) set @v = 'abcdef' select @v")), QStringLiteral("abc"));
    EXPECT_EQ(failure(QStringLiteral("select @nope")).number, 137);
    // A variable is one name whatever the case it is written in, ASCII or not.
    const char *const spellings[][2] = {
        {"@abc", "@ABC"}, {"@ABC", "@abc"}, {"@aBc_1", "@AbC_1"}, {"@x9", "@X9"},
        {"@Zz", "@zZ"},   {"@äö", "@ÄÖ"},   {"@Äx", "@äX"},       {"@甲a", "@甲A"},
    };
    for (const auto &[declared, used] : spellings)
        EXPECT_EQ(scalar(QStringLiteral("declare %1 int set %2 = 7 select %1 + %2")
                             .arg(QString::fromUtf8(declared), QString::fromUtf8(used))),
                  QStringLiteral("14"))
            << declared << " " << used;
}

TEST_F(TsqlTest, NegativeStockCheckStatement)
{
    run(QStringLiteral(
        "create table ICBal (FStock int, FMaterialID int, FQty decimal(18,2)) create table Tline (MASVKI varchar(40), FStock int, FMaterialID int, FQty decimal(18,2))"
        " create table T_Item (FID int, FName nvarchar(20))"
        " insert into ICBal values (1, 10, 5) insert into ICBal values (1, 11, 1)"
        " insert into Tline values ('{K}', 1, 10, 3) insert into Tline values ('{K}', 1, 11, 2) insert into Tline values ('{K}', 1, 12, 1)"
        " insert into T_Item values (10, N'螺丝') insert into T_Item values (11, N'螺母') insert into T_Item values (12, N'垫片')"));
    const QString check = QStringLiteral(
        "SET NOCOUNT ON;\r DECLARE @sql_col VARCHAR(8000)\rset @sql_col=''\r SELECT @sql_col= @sql_col+ISNULL(T_Item.FName,'')+Char(13) FROM ICBal "
        "RIGHT JOIN (SELECT FStock,FMaterialID,SUM(FQty) AS FQty FROM Tline WHERE     (MASVKI ='{K}') GROUP BY FStock,FMaterialID) AS A "
        "ON ICBal.FStock=A.FStock and ICBal.FMaterialID=A.FMaterialID LEFT JOIN T_Item ON T_Item.FID=A.FMaterialID "
        "where ISNULL(ICBal.FQty,0)-A.FQty<-0\r SELECT @sql_col\r SET NOCOUNT OFF;");
    EXPECT_EQ(scalar(check), QStringLiteral("螺母\r垫片\r"));
    run(QStringLiteral("update ICBal set FQty = 100"));
    run(QStringLiteral("insert into ICBal values (1, 12, 1)"));
    EXPECT_EQ(scalar(check), QString());
}

TEST_F(TsqlTest, UpdateAndDeleteWithJoins)
{
    run(QStringLiteral(
        "create table ICBal (FStock int, FMaterialID int, FQty decimal(18,2)) create table Tline (MASVKI varchar(40), FStock int, FMaterialID int, FQty decimal(18,2))"
        " insert into ICBal values (1, 10, 5) insert into ICBal values (1, 11, 1) insert into ICBal values (2, 10, 7)"
        " insert into Tline values ('{K}', 1, 10, 3) insert into Tline values ('{K}', 1, 10, 2) insert into Tline values ('{K}', 1, 11, 2)"));
    BatchResult r = run(QStringLiteral(
        "UPDATE ICBal SET FQty = ICBal.FQty+Cdss.FQty FROM ICBal INNER JOIN (SELECT FStock,FMaterialID,SUM(FQty) AS FQty FROM Tline "
        "WHERE (MASVKI ='{K}') GROUP BY FStock,FMaterialID) AS Cdss ON ICBal.FStock=Cdss.FStock and ICBal.FMaterialID=Cdss.FMaterialID"));
    EXPECT_EQ(r.rowsAffected, 2);
    EXPECT_EQ(rows(QStringLiteral("select FQty from ICBal order by FStock, FMaterialID")),
              (QStringList{QStringLiteral("10"), QStringLiteral("3"), QStringLiteral("7")}));
    // the target named by its alias, and stock rows created for missing keys
    run(QStringLiteral("update b set FQty = 0 from ICBal b where b.FStock = 2"));
    EXPECT_EQ(scalar(QStringLiteral("select FQty from ICBal where FStock = 2")), QStringLiteral("0"));
    run(QStringLiteral("insert into Tline values ('{K}', 3, 99, 1)"));
    r = run(QStringLiteral(
        "INSERT INTO ICBal (FStock, FMaterialID, FQty) SELECT DISTINCT A.FStock, A.FMaterialID, 0 FROM ICBal RIGHT OUTER JOIN "
        "(SELECT FStock, FMaterialID FROM Tline WHERE MASVKI='{K}') AS A ON ICBal.FStock = A.FStock AND ICBal.FMaterialID = A.FMaterialID "
        "WHERE ICBal.FStock IS NULL"));
    EXPECT_EQ(r.rowsAffected, 1);
    r = run(QStringLiteral(
        "delete ICBal from ICBal inner join Tline on Tline.FStock = ICBal.FStock and Tline.FMaterialID = ICBal.FMaterialID where Tline.FQty = 2"));
    EXPECT_EQ(r.rowsAffected, 2);
    r = run(QStringLiteral("Update ICBal set FQty=FQty+1 where FStock=3"));
    EXPECT_EQ(r.rowsAffected, 1);
}

TEST_F(TsqlTest, InsertForms)
{
    run(QStringLiteral(
        "create table UseSeting (userid nvarchar(50) not null primary key, Project_Setting_s nvarchar(255) null)"
        " insert into UseSeting values('u','fffff') INSERT INTO UseSeting (userid) VALUES( 'v')"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from UseSeting")), QStringLiteral("2"));
    EXPECT_EQ(failure(QStringLiteral("insert into UseSeting values('w')")).number, 109);
    EXPECT_EQ(failure(QStringLiteral("insert into UseSeting values('U','x')")).number, 2627);
    EXPECT_EQ(failure(QStringLiteral("insert into UseSeting (userid, nope) values('z','x')")).number, 207);
    // text too long for the column is refused, not cut
    EXPECT_EQ(failure(QStringLiteral("create table S (a varchar(2)) insert into S values ('abc')")).number, 8152);
    // INSERT … SELECT keeps the ORDER BY in identity order
    run(QStringLiteral(
        "create table Seq (ID int identity(1,1) not null, V varchar(5), CONSTRAINT PK_Seq PRIMARY KEY (ID))"
        " insert into Seq (V) select V from (select 'b' V union all select 'a' union all select 'c') x order by V"));
    EXPECT_EQ(rows(QStringLiteral("select V from Seq order by ID")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(failure(QStringLiteral("insert into Seq (ID, V) values (9, 'x')")).number, 544);
    // values without names and repeated names go to their own columns, converted to the column types
    run(QStringLiteral(
        "create table RE (VKI uniqueidentifier, MASVKI uniqueidentifier, FStatus int, SrurceVKI uniqueidentifier, V1 varchar(5), V2 varchar(5))"
        " INSERT INTO RE(VKI, MASVKI, FStatus, SrurceVKI, V1, V2) SELECT NEWID() AS NewVKI, '6f9619ff-8b86-d011-b42d-00c04fc964ff', 0,"
        "'{6F9619FF-8B86-D011-B42D-00C04FC964FF}', a.V, b.V FROM Seq a INNER JOIN Seq b ON b.ID = a.ID + 1 ORDER BY a.ID"));
    EXPECT_EQ(rows(QStringLiteral("select MASVKI, FStatus, V1, V2 from RE order by V1")),
              (QStringList{QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}|0|a|b"),
                           QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}|0|b|c")}));
    EXPECT_EQ(
        rows(QStringLiteral(
            "select x.V, x.ID from (select a.V, b.V W, a.ID from Seq a join Seq b on b.ID = a.ID) x where x.ID = 1")),
        (QStringList{QStringLiteral("a|1")}));
    // SELECT … INTO #t
    run(QStringLiteral("select ID, V into #T from Seq where ID > 1"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from #T")), QStringLiteral("2"));
}

TEST_F(TsqlTest, CreateTableTextsAndAlterColumn)
{
    const QString goods = QStringLiteral(
        "CREATE TABLE [dbo].[Goods]\r\n([VKI] [uniqueidentifier]  NOT NULL ,\r\n [FName] [nvarchar](50)  NULL ,\r\n "
        "[FQty] [Decimal](18,2)  NOT NULL CONSTRAINT DF_Goods_FQty DEFAULT ((0)),\r\n  CONSTRAINT [PK_Goods] PRIMARY KEY CLUSTERED\r\n ([VKI] ASC"
        "\r\n)WITH (IGNORE_DUP_KEY = OFF) ON [PRIMARY]\r\n) ON [PRIMARY] ");
    run(goods);
    run(QStringLiteral(
        "CREATE TABLE [dbo].[t_BillNO](\r\n [FModuleID] [varchar](12) COLLATE Chinese_PRC_CI_AS NOT NULL,\r\n [FBillName] [varchar](6) COLLATE Chinese_PRC_CI_AS NOT NULL,"
        "\r\n [FTYPES] [varchar](20) COLLATE Chinese_PRC_CI_AS NULL,\r\n [FNOFormat] [varchar](20) COLLATE Chinese_PRC_CI_AS NOT NULL,\r\nCONSTRAINT [PK_t_BillNO] PRIMARY KEY CLUSTERED"
        "\r\n(\r\n  [FModuleID] ASC\r\n)WITH (IGNORE_DUP_KEY = OFF) ON [PRIMARY]\r\n) ON [PRIMARY]"));
    run(QStringLiteral(
        "CREATE TABLE [dbo].[GridSeting](\r\n[UserID] [nvarchar](20) COLLATE Chinese_PRC_CI_AS NOT NULL,\r\n[FIndex] [int] NOT NULL,\r\n"
        "[UserRight] [bit] NULL CONSTRAINT [DF_GridSeting_UserRight_1]  DEFAULT ((1)),\r\n[FSetDisplayColor] [nvarchar](200) COLLATE Chinese_PRC_CI_AS NULL\r\n) ON [PRIMARY]"));
    run(QStringLiteral("insert into GridSeting (UserID, FIndex) values ('u', 1)"));
    EXPECT_EQ(scalar(QStringLiteral("select UserRight from GridSeting")), QStringLiteral("1"));
    // SET col = DEFAULT takes the column's default, or NULL where it has none.
    run(QStringLiteral("update GridSeting set UserRight = 0, FSetDisplayColor = 'red'"));
    run(QStringLiteral("update GridSeting set UserRight = DEFAULT, FSetDisplayColor = default where UserID = 'U'"));
    EXPECT_EQ(rows(QStringLiteral("select UserRight, FSetDisplayColor from GridSeting")),
              QStringList{QStringLiteral("1|<null>")});
    EXPECT_EQ(failure(QStringLiteral("update GridSeting set FIndex = DEFAULT")).number, 515);
    EXPECT_EQ(failure(goods).number, 2714);

    auto info = session->tableInfo(QStringLiteral("[CO].dbo.Goods"));
    ASSERT_TRUE(info);
    ASSERT_EQ(info->columns.size(), 3u);
    EXPECT_EQ(info->columns[0].type.kind, FieldKind::Guid);
    EXPECT_FALSE(info->columns[0].nullable);
    EXPECT_EQ(info->columns[2].type, SqlType::of(FieldKind::Bcd, 0, 18, 2));
    EXPECT_EQ(info->primaryKey, std::vector<QString>{QStringLiteral("VKI")});

    run(QStringLiteral("insert into Goods (VKI, FName) values (newid(), 'a')"));
    EXPECT_EQ(scalar(QStringLiteral("select FQty from Goods")), QStringLiteral("0"));
    run(QStringLiteral("Alter table [Goods] add [FNote] [nvarchar](50)  NULL"));
    run(QStringLiteral(
        "Alter table [Goods] add [FPrice] [Decimal](18,2)  NOT NULL CONSTRAINT DF_Goods_FPrice DEFAULT ((0))"));
    EXPECT_EQ(failure(QStringLiteral("Alter table [Goods] add [FMust] [int] NOT NULL")).number, 4901);
    // alter column: nullability and type change in place, rows kept
    run(QStringLiteral("Alter table [Goods] alter column [FName] [nvarchar](80)  NOT NULL "));
    info = session->tableInfo(QStringLiteral("Goods"));
    EXPECT_EQ(info->columns[1].type, SqlType::of(FieldKind::WideString, 80));
    EXPECT_FALSE(info->columns[1].nullable);
    EXPECT_EQ(info->columns.size(), 5u);
    EXPECT_EQ(scalar(QStringLiteral("select FName from Goods")), QStringLiteral("a"));
    EXPECT_EQ(info->primaryKey, std::vector<QString>{QStringLiteral("VKI")});
    EXPECT_EQ(failure(QStringLiteral("Alter table [Goods] alter column [FNote] [nvarchar](50)  NOT NULL")).number, 515);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Goods")),
              QStringLiteral("1")); // nothing lost by the refused change
    EXPECT_EQ(
        failure(
            QStringLiteral(
                "Alter table [Goods] alter column [FQty] [Decimal](18,2)  NOT NULL CONSTRAINT DF_Goods_FQty DEFAULT ((0))"))
            .number,
        156);
    run(QStringLiteral("drop table Goods"));
    EXPECT_EQ(scalar(QStringLiteral("select isnull(object_id('Goods'), -1)")), QStringLiteral("-1"));
}

TEST_F(TsqlTest, ViewsFunctionsAndProcedures)
{
    run(QStringLiteral(
        "use SYS create table module (module_id_s varchar(20), module_upid_s varchar(20), module_name_s nvarchar(50), module_Level int)"
        " insert into module values ('01','', N'基础', 1) insert into module values ('0101','01', N'客户', 2)"));
    run(QStringLiteral(
        "CREATE FUNCTION [dbo].[up_selectmodule]() RETURNS TABLE AS RETURN (SELECT module_id_s AS ids, module_upid_s AS upids, "
        "module_name_s AS names, module_Level AS indexs FROM module)"));
    run(QStringLiteral(
        "CREATE FUNCTION dbo.fun_getPY(@s nvarchar(100)) RETURNS varchar(100) AS BEGIN RETURN upper(left(@s, 1)) + '-' END"));
    run(QStringLiteral(
        " CREATE  VIEW [Mod_V] AS Select module.module_id_s, module.module_name_s AS FName From module where module_Level = 2"));
    run(QStringLiteral("use CO"));
    EXPECT_EQ(rows(QStringLiteral("select* from [SYS].dbo.up_selectmodule() order by ids")),
              (QStringList{QStringLiteral("01||基础|1"), QStringLiteral("0101|01|客户|2")}));
    EXPECT_EQ(scalar(QStringLiteral("select SYS.dbo.fun_getPY('abc')")), QStringLiteral("A-"));
    EXPECT_EQ(scalar(QStringLiteral("select FName from [SYS].dbo.Mod_V where module_id_s = '0101'")),
              QStringLiteral("客户"));
    EXPECT_EQ(
        session->execute(QStringLiteral("CREATE VIEW Mod_V AS select 1 as a"), QStringLiteral("SYS")).error.number,
        2714);
    EXPECT_EQ(failure(QStringLiteral("select 1 CREATE VIEW V2 AS select 1 as a")).number, 111);
    // a table function that names itself ends in an error, not in endless expansion
    run(QStringLiteral("CREATE FUNCTION Loop() RETURNS TABLE AS RETURN (select * from Loop())"));
    EXPECT_EQ(failure(QStringLiteral("select * from Loop()")).number, 217);

    run(QStringLiteral(
        "CREATE PROCEDURE dbo.AddUp @a int, @b int = 10, @c int OUTPUT AS SET NOCOUNT ON; SET @c = @a + @b SELECT @c * 2 AS twice RETURN 7"));
    const BatchResult called =
        run(QStringLiteral("declare @r int, @x int exec @r = AddUp 1, @c = @x OUTPUT select @x + @r"));
    ASSERT_EQ(called.resultSets.size(), 2u);
    EXPECT_EQ(called.resultSets[0].columns[0].name, QStringLiteral("twice"));
    EXPECT_EQ(called.resultSets[1].rows[0][0].toInt(), 18);
    EXPECT_EQ(scalar(QStringLiteral("AddUp 2, 3, 0")), QStringLiteral("10"));
    EXPECT_EQ(failure(QStringLiteral("exec AddUp")).number, 201);
    EXPECT_EQ(failure(QStringLiteral("exec NoSuchProc 1")).number, 2812);
    run(QStringLiteral("CREATE PROCEDURE Bad2 AS\r\nselect 1\r\nselect * from Missing"));
    const SqlError e2 = failure(QStringLiteral("exec Bad2"));
    EXPECT_EQ(e2.number, 208);
    EXPECT_EQ(e2.procedure, QStringLiteral("Bad2"));
    EXPECT_EQ(e2.line, 3);
}

TEST_F(TsqlTest, TableVariablesAndTableFunctions)
{
    EXPECT_EQ(
        rows(QStringLiteral(
            "declare @t table (id int primary key, name nvarchar(20)) insert into @t values (2, N'b') insert into @t (id, name) values (1, 'a')"
            " update @t set name = name + '!' where id = 1 select t.id, t.name from @t t order by id")),
        (QStringList{QStringLiteral("1|a!"), QStringLiteral("2|b")}));
    // a table variable lives for its batch only
    EXPECT_EQ(failure(QStringLiteral("select * from @t")).number, 1087);
    run(QStringLiteral(
        "create table module (module_id_s varchar(20), module_upid_s varchar(20), module_name_s nvarchar(50))"
        " insert into module values ('01', '', N'基础') insert into module values ('0101', '01', N'客户') insert into module values ('010101', '0101', N'明细')"));
    // the module tree walked level by level, as a multi-statement table function
    run(QStringLiteral(
        "CREATE FUNCTION dbo.up_selectmodule() RETURNS @r TABLE (ids varchar(20), upids varchar(20), names nvarchar(50), indexs int) AS\r\n"
        "BEGIN\r\n DECLARE @level int SET @level = 1\r\n"
        " INSERT INTO @r SELECT module_id_s, module_upid_s, module_name_s, 1 FROM module WHERE module_upid_s = ''\r\n"
        " WHILE @@ROWCOUNT > 0\r\n BEGIN\r\n  SET @level = @level + 1\r\n"
        "  INSERT INTO @r SELECT m.module_id_s, m.module_upid_s, m.module_name_s, @level FROM module m INNER JOIN @r p ON m.module_upid_s = p.ids"
        " WHERE p.indexs = @level - 1\r\n END\r\n RETURN\r\nEND"));
    EXPECT_EQ(rows(QStringLiteral("select* from dbo.up_selectmodule() order by indexs")),
              (QStringList{QStringLiteral("01||基础|1"), QStringLiteral("0101|01|客户|2"),
                           QStringLiteral("010101|0101|明细|3")}));
}

TEST_F(TsqlTest, DynamicSql)
{
    EXPECT_EQ(
        scalar(QStringLiteral(
            "declare @SqlStr varchar(500), @SQLS nvarchar(4000) set @SQLS = 'Select @a = Datename\r\n(YYYY\r\n,''2024-05-06'') '"
            " EXEC sp_executesql @SQLS, N'@a VarChar(500) OUTPUT', @a = @SqlStr OUTPUT select @SqlStr")),
        QStringLiteral("2024"));
    run(QStringLiteral("create table #Tmp (FBillNO varchar(50)) exec ('INSERT INTO [#Tmp] Select ''A1'' AS FBillNO')"));
    EXPECT_EQ(scalar(QStringLiteral("select FBillNO from #Tmp")), QStringLiteral("A1"));
}

TEST_F(TsqlTest, TransactionsSpanDatabases)
{
    run(QStringLiteral("create table A (x int) use SYS create table B (y int) use CO"));
    ASSERT_TRUE(session->begin());
    run(QStringLiteral("insert into A values (1) insert into SYS..B values (2)"));
    ASSERT_TRUE(session->rollback());
    EXPECT_EQ(scalar(QStringLiteral("select (select count(*) from A) + (select count(*) from SYS.dbo.B)")),
              QStringLiteral("0"));
    run(QStringLiteral(
        "begin tran insert into A values (1) begin transaction insert into SYS..B values (2) commit commit"));
    EXPECT_EQ(scalar(QStringLiteral("select (select count(*) from A) + (select count(*) from SYS.dbo.B)")),
              QStringLiteral("2"));
    EXPECT_EQ(failure(QStringLiteral("commit tran")).number, 3902);
}

// A statement that fails on its last row inside a transaction undoes its own rows, however many
// pages it changed (far more than a statement keeps undo pages for in memory by default), and
// leaves the transaction and its earlier changes as they were.
TEST_F(TsqlTest, AFailedStatementOfManyRowsUndoesItselfAlone)
{
    run(QStringLiteral("create table J (id int primary key, t varchar(20), pad varchar(100), n int)"
                       " create index IX_t on J (t)"
                       " create table D (d int) insert into D values (0) insert into D values (1)"
                       " insert into D values (2) insert into D values (3) insert into D values (4)"
                       " insert into D values (5) insert into D values (6) insert into D values (7)"
                       " insert into D values (8) insert into D values (9)"
                       " insert into J select i, 'row ' + convert(varchar(10), i), replicate('p', 100), i from"
                       " (select a.d * 1000 + b.d * 100 + c.d * 10 + e.d as i from D a, D b, D c, D e) x"
                       " where i < 3000 order by i"));
    const struct {
        const char *statement;
        int error;
    } cases[] = {
        {"update J set t = case when id = 2999 then replicate('x', 30) else t + 'y' end, n = n + 1", 8152},
        {"delete from J where 1 / (2999 - id) >= 0", 8134},
        {"update J set pad = replicate('q', 100), n = n / (2999 - id)", 8134},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        run(QStringLiteral("begin tran update J set n = -1 where id = 0"));
        EXPECT_EQ(failure(QString::fromUtf8(c.statement)).number, c.error);
        EXPECT_EQ(
            rows(QStringLiteral("select count(*), sum(n), min(t), max(t), count(distinct pad), @@trancount from J")),
            QStringList{QStringLiteral("3000|4498499|row 0|row 999|1|1")});
        EXPECT_EQ(scalar(QStringLiteral("select n from J where id = 0")), QStringLiteral("-1"));
        run(QStringLiteral("rollback"));
        EXPECT_EQ(scalar(QStringLiteral("select n from J where t = 'row 0'")), QStringLiteral("0"));
    }
}

TEST_F(TsqlTest, RefusesWhatItCannotRun)
{
    struct Case {
        const char *sql;
        const char *word;
    };
    const Case cases[] = {
        {"with x as (select 1 a) select * from x", "WITH"},
        {"select * from A cross apply B", "CROSS APPLY"},
        {"select top 10 percent 1", "PERCENT"},
        {"select row_number() over (order by 1)", "OVER"},
        {"merge A using B on 1=1", "MERGE"},
        {"select * from A pivot (sum(x) for y in ([a])) p", "PIVOT"},
        {"set identity_insert A on", "IDENTITY_INSERT"},
    };
    for (const Case &c : cases) {
        const SqlError e = failure(QString::fromUtf8(c.sql));
        EXPECT_TRUE(e.message.contains(QString::fromUtf8(c.word), Qt::CaseInsensitive))
            << c.sql << " -> " << e.message.toStdString();
    }
}

} // namespace appserver::tsql::test
