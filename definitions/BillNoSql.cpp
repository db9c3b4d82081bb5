// Texts of the bill-number objects and the per-company system tables.
#include "definitions/BillNoSql.h"

#include "definitions/DefRow.h"
#include "protocol/SqlQuote.h"

#include <QStringList>

namespace zelvo::defs {

const QStringList &GetBillNoLines()
{
    // Reading and raising the counter is one step inside a transaction, so two
    // connections asking at once never get the same number. A module without a
    // t_BillNO row gets an empty number and nothing is written. A counter wider
    // than the format keeps all its digits rather than repeat earlier numbers.
    // Names reach the dynamic statement bracketed and the number as a parameter.
    // The optional fourth argument, a bill's date as 'yyyy-mm-dd', gives the number's date
    // parts; without it (or empty) they are today's.
    static const QStringList lines{
        QStringLiteral("CREATE PROCEDURE [dbo].[GetBillNo]"),
        QStringLiteral("@DBNAME varchar(20) ,"),
        QStringLiteral("@menuid varchar(20) , "),
        QStringLiteral("@userid varchar(20) ,"),
        QStringLiteral("@FDate varchar(20) = NULL"),
        QStringLiteral("AS"),
        QStringLiteral("SET NOCOUNT ON;"),
        QStringLiteral(
            "DECLARE @FTYPES VarChar(50), @FTYPEStr VarChar(50), @FBillNO VarChar(50), @SqlStr VarChar(500), "
            "@SQLS Nvarchar(4000), @FNO INT, @Issue INT, @Db VarChar(50), @Day datetime"),
        QStringLiteral("SET @Day = getdate()"),
        QStringLiteral("IF ISNULL(@FDate, '') <> '' SET @Day = CONVERT(datetime, @FDate, 120)"),
        QStringLiteral("IF NOT EXISTS (SELECT 1 FROM t_BillNO WHERE FModuleID = @menuid)"),
        QStringLiteral("BEGIN"),
        QStringLiteral("  SELECT ''"),
        QStringLiteral("  RETURN"),
        QStringLiteral("END"),
        QStringLiteral("SELECT @FTYPES = isnull(FTYPES, '') FROM t_BillNO WHERE FModuleID = @menuid"),
        QStringLiteral("SET @FTYPEStr = ''"),
        QStringLiteral("SET @FBillNO = ''"),
        QStringLiteral("WHILE LEN(@FTYPES) > 0"),
        QStringLiteral("BEGIN"),
        QStringLiteral("  SET @FTYPEStr = @FTYPEStr + LEFT(@FTYPES, 1)"),
        QStringLiteral("  SET @FTYPES = SUBSTRING(@FTYPES, 2, 50)"),
        QStringLiteral("  IF LEN(@FTYPES) = 0 OR LEFT(@FTYPES, 1) <> LEFT(@FTYPEStr, 1)"),
        QStringLiteral("  BEGIN"),
        QStringLiteral("    IF LEFT(@FTYPEStr, 1) IN ('Y', 'M', 'D')"),
        QStringLiteral("    BEGIN"),
        QStringLiteral(
            "      SET @SQLS = 'Select @a = Datename' + CHAR(13) + CHAR(10) + '(' + @FTYPEStr + CHAR(13) + CHAR(10) + ',@d) '"),
        QStringLiteral(
            "      EXEC sp_executesql @SQLS, N'@a VarChar(500) OUTPUT, @d datetime', @a = @SqlStr OUTPUT, @d = @Day"),
        QStringLiteral("      SET @FBillNO = @FBillNO + @SqlStr"),
        QStringLiteral("    END"),
        QStringLiteral("    ELSE SET @FBillNO = @FBillNO + @FTYPEStr"),
        QStringLiteral("    SET @FTYPEStr = ''"),
        QStringLiteral("  END"),
        QStringLiteral("END"),
        QStringLiteral("SET @FTYPES = @FBillNO"),
        QStringLiteral("SET @Issue = 0"),
        QStringLiteral("SET @Db = '[' + REPLACE(@DBNAME, ']', ']]') + ']'"),
        QStringLiteral("BEGIN TRANSACTION"),
        QStringLiteral(
            "SELECT @FNO = FNO FROM t_BillTYPENO WITH (UPDLOCK, HOLDLOCK) WHERE FModuleID = @menuid AND FTYPES = @FTYPES"),
        QStringLiteral("IF @FNO IS NULL"),
        QStringLiteral("BEGIN"),
        QStringLiteral("  SET @FNO = 1"),
        QStringLiteral("  INSERT INTO t_BillTYPENO (FModuleID, FTYPES, FNO) VALUES (@menuid, @FTYPES, 1)"),
        QStringLiteral("  SET @Issue = 1"),
        QStringLiteral("END"),
        QStringLiteral("ELSE"),
        QStringLiteral("BEGIN"),
        QStringLiteral("  SET @FBillNO = NULL"),
        QStringLiteral(
            "  SELECT @FBillNO = FBillNO FROM t_UserBillNO WHERE FModuleID = @menuid AND FUserID = @userid AND FBillNO LIKE '%' + @FTYPES + '%'"),
        QStringLiteral("  IF @FBillNO IS NULL SET @Issue = 1"),
        QStringLiteral("  ELSE"),
        QStringLiteral("  BEGIN"),
        QStringLiteral("    CREATE TABLE [#Tmp] (FBillNO varchar(50))"),
        QStringLiteral(
            "    SET @SQLS = 'SELECT @s = ''INSERT INTO [#Tmp] Select ['' + REPLACE(c.FFiled, '']'', '']]'') + ''] AS FBillNO FROM ['' "
            "+ REPLACE(t.FTableName, '']'', '']]'') + ''] WHERE ['' + REPLACE(c.FFiled, '']'', '']]'') + ''] = @n'' '"),
        QStringLiteral(
            "      + 'FROM ' + @Db + '.dbo.TClassBill t INNER JOIN ' + @Db + '.dbo.TClassBillEntry c ON t.FID = c.FID '"),
        QStringLiteral("      + 'WHERE t.FNumber = @m AND c.Fdefault = N''GetBillNo()'' ORDER BY c.FIndex'"),
        QStringLiteral("    SET @SqlStr = ''"),
        QStringLiteral(
            "    EXEC sp_executesql @SQLS, N'@s VarChar(500) OUTPUT, @m varchar(20)', @s = @SqlStr OUTPUT, @m = @menuid"),
        QStringLiteral("    IF @SqlStr <> '' EXEC sp_executesql @SqlStr, N'@n varchar(50)', @n = @FBillNO"),
        QStringLiteral("    IF EXISTS (SELECT 1 FROM [#Tmp]) SET @Issue = 1"),
        QStringLiteral("    DROP TABLE [#Tmp]"),
        QStringLiteral("  END"),
        QStringLiteral("END"),
        QStringLiteral("IF @Issue = 1"),
        QStringLiteral("BEGIN"),
        QStringLiteral(
            "  SELECT @FBillNO = FBillName + @FTYPES + CASE WHEN LEN(CONVERT(varchar(20), @FNO)) > LEN(FNOFormat) "
            "THEN CONVERT(varchar(20), @FNO) ELSE RIGHT(FNOFormat + CONVERT(varchar(20), @FNO), LEN(FNOFormat)) END "
            "FROM t_BillNO WHERE FModuleID = @menuid"),
        QStringLiteral("  INSERT INTO t_UserBillNO (FModuleID, FUserID, FBillNO) VALUES (@menuid, @userid, @FBillNO)"),
        QStringLiteral("  UPDATE t_BillTYPENO SET FNO = FNO + 1 WHERE FModuleID = @menuid AND FTYPES = @FTYPES"),
        QStringLiteral("END"),
        QStringLiteral("COMMIT TRANSACTION"),
        QStringLiteral("SELECT @FBillNO"),
    };
    return lines;
}

QString GetBillNoProcedure()
{
    QString text;
    for (const QString &line : GetBillNoLines())
        text += line + QStringLiteral("\r\n");
    return text;
}

const QList<NamedText> &BillNoObjects()
{
    static const QList<NamedText> objects{
        {QStringLiteral("t_BillNO"),
         QStringLiteral(
             "CREATE TABLE [dbo].[t_BillNO](\r\n [FModuleID] [varchar](12) COLLATE Chinese_PRC_CI_AS NOT NULL,\r\n"
             " [FBillName] [varchar](6) COLLATE Chinese_PRC_CI_AS NOT NULL,\r\n"
             " [FTYPES] [varchar](20) COLLATE Chinese_PRC_CI_AS NULL,\r\n"
             " [FNOFormat] [varchar](20) COLLATE Chinese_PRC_CI_AS NOT NULL,\r\n"
             "CONSTRAINT [PK_t_BillNO] PRIMARY KEY CLUSTERED\r\n(\r\n  [FModuleID] ASC\r\n)"
             "WITH (IGNORE_DUP_KEY = OFF) ON [PRIMARY]\r\n) ON [PRIMARY]")},
        {QStringLiteral("t_UserBillNO"),
         QStringLiteral(
             "CREATE TABLE [dbo].[t_UserBillNO](\r\n [FModuleID] [varchar](12) COLLATE Chinese_PRC_CI_AS NOT NULL,\r\n"
             " [FUserID] [varchar](20) COLLATE Chinese_PRC_CI_AS NOT NULL,\r\n"
             " [FBillNO] [varchar](50) COLLATE Chinese_PRC_CI_AS NULL\r\n) ON [PRIMARY]")},
        {QStringLiteral("t_BillTYPENO"),
         QStringLiteral(
             "CREATE TABLE [dbo].[t_BillTYPENO](\r\n [FModuleID] [varchar](12) COLLATE Chinese_PRC_CI_AS NOT NULL,\r\n"
             " [FTYPES] [varchar](40) COLLATE Chinese_PRC_CI_AS NOT NULL,\r\n [FNO] [int] NOT NULL,\r\n"
             " CONSTRAINT [PK_t_BillTYPENO] PRIMARY KEY CLUSTERED\r\n ( [FModuleID] ASC, [FTYPES] ASC )"
             "WITH (IGNORE_DUP_KEY = OFF) ON [PRIMARY]) ON [PRIMARY]")},
        {QStringLiteral("GetBillNo"), GetBillNoProcedure()},
    };
    return objects;
}

const QList<NamedText> &SystemTables()
{
    static const QList<NamedText> tables{
        {QStringLiteral("UseSeting"),
         QStringLiteral(
             "CREATE TABLE [dbo].[UseSeting](\r\n [userid] [nvarchar](50) COLLATE Chinese_PRC_CI_AS NOT NULL,\r\n"
             " [Project_Setting_s] [nvarchar](255) COLLATE Chinese_PRC_CI_AS NULL,\r\n"
             "CONSTRAINT [PK_UseSeting] PRIMARY KEY CLUSTERED\r\n(\r\n  [userid] ASC\r\n)"
             "WITH (IGNORE_DUP_KEY = OFF) ON [PRIMARY]\r\n) ON [PRIMARY]")},
        {QStringLiteral("GridSeting"),
         QStringLiteral(
             "CREATE TABLE [dbo].[GridSeting](\r\n[UserID] [nvarchar](20) COLLATE Chinese_PRC_CI_AS NOT NULL,\r\n"
             "[Moduleid] [nvarchar](20) COLLATE Chinese_PRC_CI_AS NOT NULL,\r\n"
             "[FromType] [nvarchar](20) COLLATE Chinese_PRC_CI_AS NOT NULL,\r\n"
             "[GridName] [nvarchar](50) COLLATE Chinese_PRC_CI_AS NOT NULL,\r\n"
             "[FieldName] [nvarchar](50) COLLATE Chinese_PRC_CI_AS NOT NULL,\r\n"
             "[DisplayName] [nvarchar](50) COLLATE Chinese_PRC_CI_AS NULL,\r\n[FIndex] [int] NOT NULL,\r\n"
             "[FWidth] [int] NOT NULL,\r\n[ColIndex] [int] NOT NULL,\r\n"
             "[UserRight] [bit] NULL CONSTRAINT [DF_GridSeting_UserRight_1]  DEFAULT ((1)),\r\n"
             "[FDisplay] [bit] NULL CONSTRAINT [DF_GridSeting_FDisplay]  DEFAULT ((1)),\r\n"
             "[FSetDisplayColor] [nvarchar](200) COLLATE Chinese_PRC_CI_AS NULL\r\n) ON [PRIMARY]")},
        {QStringLiteral("VKILock"),
         QStringLiteral(
             "CREATE TABLE [dbo].[VKILock](\r\n [VKI] [uniqueidentifier] NOT NULL,\r\n"
             " [LockVKI] [uniqueidentifier] NOT NULL,\r\n"
             " [FUserID] [varchar](20) COLLATE Chinese_PRC_CI_AS NOT NULL,\r\n"
             " [FModuleID] [varchar](12) COLLATE Chinese_PRC_CI_AS NOT NULL,\r\n [LockTime] [DateTime] NOT NULL,\r\n"
             "CONSTRAINT [PK_VKILock] PRIMARY KEY CLUSTERED\r\n(\r\n  [VKI] ASC,\r\n  [LockVKI] ASC\r\n)"
             "WITH (IGNORE_DUP_KEY = OFF) ON [PRIMARY],\r\n"
             // One lock per row: of two picks at the same moment the second insert is refused.
             "CONSTRAINT [UQ_VKILock_LockVKI] UNIQUE NONCLUSTERED\r\n(\r\n  [LockVKI] ASC\r\n)"
             "WITH (IGNORE_DUP_KEY = OFF) ON [PRIMARY]\r\n) ON [PRIMARY]")},
        {QStringLiteral("MySeting"),
         QStringLiteral(
             "CREATE TABLE [dbo].[MySeting](    [user_id_s] [nvarchar](50) COLLATE Chinese_PRC_CI_AS NULL,   "
             "[module_id_s] [nvarchar](50) COLLATE Chinese_PRC_CI_AS NULL,   "
             "[module_name_s] [nvarchar](50) COLLATE Chinese_PRC_CI_AS NULL  ) ON [PRIMARY]")},
        // LookDate is read by the main window at start; without it that read fails.
        {QStringLiteral("SYSACC"),
         QStringLiteral(
             "CREATE TABLE [dbo].[SYSACC](    [LTDName] [nvarchar](100) COLLATE Chinese_PRC_CI_AS NULL,   "
             "[LTDAddr] [nvarchar](100) COLLATE Chinese_PRC_CI_AS NULL,   "
             "[LTDTel] [nvarchar](100) COLLATE Chinese_PRC_CI_AS NULL,   "
             "[LTDFax] [nvarchar](100) COLLATE Chinese_PRC_CI_AS NULL,   [LookDate] [datetime] NULL  ) ON [PRIMARY]")},
    };
    return tables;
}

QString SysaccFirstRow()
{
    return QStringLiteral(
        "insert into [dbo].[SYSACC]([LTDName],[LTDAddr],[LTDTel],[LTDFax])values( '公司名称','公司地址','公司电话','公司传真' )");
}

QString ExistenceQuery(const QString &objectName)
{
    return QStringLiteral("Select isnull(OBJECT_ID(N") + QuotedSql(BracketName(objectName)) + QStringLiteral("),-1)");
}

QString BillNoRowQuery(const QString &moduleNumber)
{
    return QStringLiteral("SELECT FModuleID FROM t_BillNO WHERE FModuleID = ") + QuotedSql(moduleNumber);
}

QString BillNoRowInsert(const QString &moduleNumber, const QString &prefix, const QString &datePattern,
                        const QString &format)
{
    return QStringLiteral("INSERT INTO t_BillNO\r\n(FModuleID, FBillName, FTYPES, FNOFormat)\r\nVALUES     (") +
           QuotedSql(moduleNumber) + QStringLiteral(", ") + QuotedSql(prefix) + QStringLiteral(", ") +
           QuotedSql(datePattern) + QStringLiteral(", ") + QuotedSql(format) + QLatin1Char(')');
}

QString BillNoRowUpdate(const QString &moduleNumber, const QString &prefix, const QString &datePattern,
                        const QString &format)
{
    return QStringLiteral("UPDATE t_BillNO SET\r\nFBillName=") + QuotedSql(prefix) + QStringLiteral(", ") +
           QStringLiteral("FTYPES=") + QuotedSql(datePattern) + QStringLiteral(", ") + QStringLiteral("FNOFormat=") +
           QuotedSql(format) + QStringLiteral("\r\n") + QStringLiteral("WHERE FModuleID = ") + QuotedSql(moduleNumber);
}

} // namespace zelvo::defs
