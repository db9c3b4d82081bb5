// Publishing against the in-process appserver through the proxy: the demo
// business as a fresh data folder holds it, publishing again without change,
// an added and a newly required field, the target database by FID, gathered
// refusals, and bill numbers: asked for on two connections at once, by a bill's date, past
// their width, with an awkward prefix, and in every demo bill module.
#include "DemoFixture.h"

#include "definitions/DefinitionRules.h"
#include "definitions/ReportSql.h"

#include <QSet>

#include <mutex>
#include <thread>

using zelvo::defs::ClassPublisher;
using zelvo::defs::ClassTexts;
using zelvo::defs::ProxyDefinitionServer;

namespace {
const QString Sys = QStringLiteral("DEMOSYS");
const QString Co = QStringLiteral("DEMODATA");
} // namespace

class Publishing : public DemoFixture {
protected:
    void SetUp() override
    {
        DemoFixture::SetUp();
        definitions_ = std::make_unique<ProxyDefinitionServer>(*proxy_);
    }
    // "运转", save, "单一更新" for one class, as the designer runs them.
    zelvo::defs::PublishCounts CompileAndPublish(const QList<int> &fids, QString *refusals = nullptr)
    {
        ClassPublisher publisher(*definitions_, Sys, Co);
        publisher.EnsureSystemTables(Co);
        for (int fid : fids) {
            ClassTexts texts;
            EXPECT_TRUE(publisher.Compile(fid, &texts));
            EXPECT_TRUE(publisher.StoreTexts(fid, texts));
            publisher.PublishClass(fid);
        }
        if (refusals)
            *refusals = publisher.Summary();
        else
            EXPECT_TRUE(publisher.Refusals().isEmpty()) << publisher.Summary().toStdString();
        return publisher.Counts();
    }
    bool Right(const char *user, const char *module, const QString &right)
    {
        vk::Variant msgs;
        proxy_->RightCache.clear();
        return proxy_->CheckRight(QString::fromLatin1(user), QString::fromLatin1(module), right, msgs);
    }
    std::unique_ptr<ProxyDefinitionServer> definitions_;
};

TEST_F(Publishing, FreshDataFolderHoldsTheDemoBusiness)
{
    EXPECT_EQ(Count(Sys, QStringLiteral("select count(*) from TClassBill")),
              Count(Sys, QStringLiteral("select count(*) from DTClassBill")));
    EXPECT_EQ(Count(Sys, QStringLiteral("select count(*) from TClassBillEntry")),
              Count(Sys, QStringLiteral("select count(*) from DTClassBillEntry")));
    for (const char *table :
         {"Item", "ItemClass", "Customer", "Supplier", "Stock", "Dept", "Emp", "POOrder", "POOrderEntry", "POInStock",
          "SOOrder", "SOOutStockEntry", "t_BillNO", "GetBillNo", "SYSACC", "VKILock", "Item_V"})
        EXPECT_TRUE(Exists(Co, QString::fromLatin1(table))) << table;
    // Only the bill with "变更" has history tables.
    EXPECT_TRUE(Exists(Co, QStringLiteral("SOOrderVersion")));
    EXPECT_TRUE(Exists(Co, QStringLiteral("SOOrderEntryVersion")));
    EXPECT_FALSE(Exists(Co, QStringLiteral("POOrderVersion")));
    // One "打印" report for each standard bill.
    EXPECT_EQ(
        Count(Sys, QStringLiteral("select count(*) from sysreport where FName=N'打印'")),
        Count(
            Sys,
            QStringLiteral(
                "select count(*) from DTClassBill where FBillType=N'标准单据' and FID >= 100"))); // system classes get none
    // The generated print texts run as they stand, with the sample key.
    for (const char *module : {"Zelvo0201", "Zelvo0202", "Zelvo0301", "Zelvo0302"}) {
        QString text =
            proxy_
                ->GetVarDB(Sys, QStringLiteral("select FSQLString from sysreport where FName=N'打印' and FNumber='%1'")
                                    .arg(QString::fromLatin1(module)))
                .toString();
        text.replace(QStringLiteral("%S"), zelvo::defs::kReportSampleKey);
        const QStringList statements = text.split(QStringLiteral(" GO "));
        // 销售订单 prints its parameter values as a second detail, 采购订单 its delivery schedule.
        EXPECT_EQ(statements.size(), qstrcmp(module, "Zelvo0301") == 0   ? 3
                                     : qstrcmp(module, "Zelvo0201") == 0 ? 4
                                                                         : 2)
            << module;
        for (const QString &statement : statements)
            EXPECT_TRUE(proxy_->OpenDataDB(Co, statement).isBytes()) << module << ": " << statement.toStdString();
    }
    EXPECT_EQ(Count(Co, QStringLiteral("select count(*) from Item")), 1200);
    EXPECT_GT(Count(Co, QStringLiteral("select count(*) from SOOrderEntry")), 20);
    EXPECT_GT(Count(Co, QStringLiteral("select count(*) from POOrder where FStatus=1")), 0);
    EXPECT_GT(Count(Co, QStringLiteral("select count(*) from POOrder where FStatus=0")), 0);
    // Every sample bill number is distinct and the counters go on after them.
    EXPECT_EQ(Count(Co, QStringLiteral("select count(distinct FBillNo) from SOOrder")),
              Count(Co, QStringLiteral("select count(*) from SOOrder")));
    EXPECT_EQ(Count(Co, QStringLiteral("select count(*) from t_UserBillNO")), 0);
    EXPECT_EQ(Count(Co, QStringLiteral("select count(LookDate) from SYSACC")), 0);
    // Rights: the administrator everything, U01 some modules and no price.
    EXPECT_TRUE(Right("AD", "Zelvo0301", QStringLiteral("浏览")));
    EXPECT_TRUE(Right("AD", "Zelvo0201", QStringLiteral("审核")));
    EXPECT_TRUE(Right("U01", "Zelvo0201", QStringLiteral("浏览")));
    EXPECT_FALSE(Right("U01", "Zelvo0301", QStringLiteral("浏览")));
    EXPECT_FALSE(Right("U01", "Zelvo0201", QStringLiteral("单价")));
    EXPECT_EQ(Count(Sys, QStringLiteral("select count(*) from module where module_Detail=0 and module_Display=1")),
              6); // with 生产管理
}

TEST_F(Publishing, PublishingAgainWithoutChangeCreatesAndAltersNothing)
{
    const QList<int> all{101, 102, 103, 104, 105, 106, 107, 201, 202, 203, 204, 301};
    const int rights = Count(Sys, QStringLiteral("select count(*) from modright"));
    const auto counts = CompileAndPublish(all);
    EXPECT_EQ(counts.tablesCreated, 0);
    EXPECT_EQ(counts.columnsAdded, 0);
    EXPECT_EQ(counts.columnsAltered, 0);
    EXPECT_EQ(counts.objectsCreated, 0);
    EXPECT_EQ(counts.viewsKept, 1);
    EXPECT_EQ(counts.classesPublished, all.size());
    EXPECT_EQ(Count(Sys, QStringLiteral("select count(*) from modright")), rights);
    EXPECT_EQ(Count(Co, QStringLiteral("select count(*) from Item")), 1200);
}

TEST_F(Publishing, AddedFieldIsAddedAndRequiredFieldAlteredWithoutRecreating)
{
    Exec(
        Sys,
        QStringLiteral(
            "INSERT INTO DTClassBillEntry (FID, FIndex, FTableType, FFiled, FFiledDesc, FDataType, FFormatStr, FRequired)"
            " VALUES (102, 20, 'FTableName', 'FWeight', N'重量', 'Price', '0.000', 1)"
            " UPDATE DTClassBillEntry SET FRequired = 1 WHERE FID = 102 AND FFiled = 'FModel'"));
    const auto counts = CompileAndPublish({102});
    EXPECT_EQ(counts.tablesCreated, 0);
    EXPECT_EQ(counts.columnsAdded, 1);
    EXPECT_EQ(counts.columnsAltered, 1);
    EXPECT_EQ(Count(Co, QStringLiteral("select count(*) from Item where FWeight = 0")), 1200);
    EXPECT_EQ(Count(Co, QStringLiteral(
                            "select isnullable from sys.syscolumns where id = OBJECT_ID('Item') and name = 'FModel'")),
              0);
    EXPECT_EQ(Count(Sys, QStringLiteral("select count(*) from TClassBillEntry where FID = 102 and FFiled = 'FWeight'")),
              1);
    const auto again = CompileAndPublish({102});
    EXPECT_EQ(again.columnsAdded + again.columnsAltered + again.tablesCreated, 0);
}

TEST_F(Publishing, FidDecidesTheDatabaseTheReportAndTheBillRight)
{
    for (int fid : {99, 100, 101 + 50}) {
        const QString table = QStringLiteral("T%1").arg(fid);
        Exec(
            Sys,
            QStringLiteral(
                "INSERT INTO DTClassBill (FID, FNumber, FName, FTableName, FBillType) VALUES (%1, 'Zelvo09%1', N'类%1', '%2', N'标准单据')"
                " INSERT INTO DTClassBillEntry (FID, FIndex, FTableType, FFiled, FFiledDesc, FDataType, FIsSetFiled, FIsEditer)"
                " VALUES (%1, 1, 'FTableName', 'VKI', '', 'uniqueidentifier', 1, 0)"
                " INSERT INTO DTClassBillEntry (FID, FIndex, FTableType, FFiled, FFiledDesc, FDataType, FLong, FIsEditer)"
                " VALUES (%1, 2, 'FTableName', 'FName', N'名称', 'String', 20, 1)")
                .arg(fid)
                .arg(table));
    }
    ClassPublisher modules(*definitions_, Sys, Co);
    zelvo::defs::DefRows classes;
    QString error;
    ASSERT_TRUE(definitions_->Rows(Sys, QStringLiteral("select * from DTClassBill where FID in (99, 100, 151)"),
                                   &classes, &error));
    EXPECT_EQ(modules.CreateModuleRows(classes), 3);
    EXPECT_EQ(modules.CreateModuleRows(classes), 0);
    EXPECT_EQ(Count(Sys, QStringLiteral(
                             "select count(*) from module where module_id_s = 'Zelvo0999' and module_upid_s = 'Zelvo09'"
                             " and module_Detail = 1 and module_Level = 1 and module_Display = 0")),
              1);
    CompileAndPublish({99, 100, 151});
    EXPECT_TRUE(Exists(Sys, QStringLiteral("T99")));
    EXPECT_FALSE(Exists(Co, QStringLiteral("T99")));
    EXPECT_TRUE(Exists(Co, QStringLiteral("T100")));
    EXPECT_TRUE(Exists(Co, QStringLiteral("T151")));
    EXPECT_EQ(Count(Sys, QStringLiteral("select count(*) from sysreport where FNumber in ('Zelvo0999', 'Zelvo09100')")),
              0);
    EXPECT_EQ(Count(Sys, QStringLiteral("select count(*) from sysreport where FNumber = 'Zelvo09151'")), 1);
    EXPECT_EQ(Count(Sys, QStringLiteral(
                             "select count(*) from modright r inner join module m on m.module_Newid = r.module_Newid"
                             " where r.modright_rightid_n = 70 and m.module_id_s like 'Zelvo09%'")),
              1);
    // A report reworked by hand is kept.
    Exec(Sys,
         QStringLiteral(
             "UPDATE sysreport SET FSQLString = N'mine', FDefaultInterID = N'VKI=''x''' WHERE FNumber = 'Zelvo09151'"));
    CompileAndPublish({151});
    EXPECT_EQ(proxy_->GetVarDB(Sys, QStringLiteral("select FSQLString from sysreport where FNumber = 'Zelvo09151'"))
                  .toString(),
              QStringLiteral("mine"));
}

TEST_F(Publishing, RefusalsAreGatheredWithClassStatementAndError)
{
    Exec(Sys, QStringLiteral("INSERT INTO DTClassBill (FID, FNumber, FName, FTableName, FTableNameSQL) VALUES"
                             " (160, 'Zelvo0160', N'坏类', 'Broken', 'CREATE TABLE [dbo].[Broken] (')"
                             " INSERT INTO DTClassBillEntry (FID, FIndex, FTableType, FFiled, FDataType, FLong)"
                             " VALUES (160, 1, 'FTableName', 'FName', 'String', 10)"));
    ClassPublisher publisher(*definitions_, Sys, Co);
    publisher.PublishClass(160);
    ASSERT_EQ(publisher.Refusals().size(), 1);
    EXPECT_EQ(publisher.Refusals().first().className, QStringLiteral("Zelvo0160 坏类"));
    EXPECT_EQ(publisher.Refusals().first().statement, QStringLiteral("CREATE TABLE [dbo].[Broken] ("));
    EXPECT_FALSE(publisher.Refusals().first().error.isEmpty());
    EXPECT_TRUE(publisher.Summary().contains(QStringLiteral("Zelvo0160 坏类")));
    // Publishing went on past the refusal: the live rows are there.
    EXPECT_EQ(Count(Sys, QStringLiteral("select count(*) from TClassBillEntry where FID = 160")), 1);
}

TEST_F(Publishing, TableNameWithAnInnerUnderscoreIsRefusedAndNotMade)
{
    Exec(Sys,
         QStringLiteral(
             "INSERT INTO DTClassBill (FID, FNumber, FName, FTableName, FTableNameSQL) VALUES"
             " (161, 'Zelvo0161', N'下划线', 'Doc_Item', 'CREATE TABLE [dbo].[Doc_Item] ([FName] [nvarchar](10) NULL)')"
             " INSERT INTO DTClassBillEntry (FID, FIndex, FTableType, FFiled, FDataType, FLong)"
             " VALUES (161, 1, 'FTableName', 'FName', 'String', 10)"));
    ClassPublisher publisher(*definitions_, Sys, Co);
    publisher.PublishClass(161);
    ASSERT_EQ(publisher.Refusals().size(), 1);
    EXPECT_EQ(publisher.Refusals().first().className, QStringLiteral("Zelvo0161 下划线"));
    EXPECT_EQ(publisher.Refusals().first().statement, QStringLiteral("FTableName: Doc_Item"));
    EXPECT_EQ(publisher.Refusals().first().error, zelvo::defs::TableNameProblem(QStringLiteral("Doc_Item")));
    EXPECT_FALSE(Exists(Co, QStringLiteral("Doc_Item")));
}

TEST_F(Publishing, TwoConnectionsAskingAtOnceEachGetTheirOwnNumbers)
{
    constexpr int PerConnection = 20;
    std::mutex lock;
    QStringList numbers;
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            ProxyPtr proxy = NewProxy();
            for (int i = 0; i < PerConnection; ++i) {
                const QString n = proxy->GetBillNo(QStringLiteral("Zelvo0201"), QStringLiteral("u%1_%2").arg(t).arg(i));
                std::lock_guard<std::mutex> guard(lock);
                numbers << n;
            }
        });
    for (auto &t : threads)
        t.join();
    ASSERT_EQ(numbers.size(), 2 * PerConnection);
    EXPECT_EQ(QSet<QString>(numbers.begin(), numbers.end()).size(), 2 * PerConnection);
    for (const QString &n : numbers)
        EXPECT_TRUE(n.startsWith(QStringLiteral("CG")) && n.size() == 12) << n.toStdString();
    // The same user asking again before saving gets his reserved number back.
    const QString first = proxy_->GetBillNo(QStringLiteral("Zelvo0201"), QStringLiteral("AD"));
    EXPECT_EQ(proxy_->GetBillNo(QStringLiteral("Zelvo0201"), QStringLiteral("AD")), first);
    // A module without bill-number settings gets an empty number and reserves nothing.
    EXPECT_EQ(proxy_->GetBillNo(QStringLiteral("Zelvo0102"), QStringLiteral("AD")), QString());
    EXPECT_EQ(Count(Co, QStringLiteral("select count(*) from t_UserBillNO where FModuleID = 'Zelvo0102'")), 0);
}

// Numbers by a bill's date, as the date editor asks for them: each month of the pattern its own
// counter, a user's number not yet on a bill handed back to him, a number on a stored bill (in
// other case, blanks behind) never handed out again, a counter past its width keeping its digits.
TEST_F(Publishing, BillNumbersFollowTheBillsDateAndAreIssuedOnce)
{
    const auto number = [&](const char *user, const char *date) {
        return proxy_
            ->GetVar(QStringLiteral("[DEMODATA].[dbo].[GetBillNo] 'DEMOSYS','Zelvo0201','%1','%2'")
                         .arg(QLatin1String(user), QLatin1String(date)))
            .toString();
    };
    const auto counter = [&](const char *stamp) {
        return Count(Co, QStringLiteral("select FNO from t_BillTYPENO where FModuleID='Zelvo0201' and FTYPES='%1'")
                             .arg(QLatin1String(stamp)));
    };
    struct Case {
        const char *user, *date, *number;
    };
    const Case cases[] = {
        {"n1", "2031-11-30", "CG2031110001"}, {"n2", "2031-11-02", "CG2031110002"},
        {"n1", "2031-11-01", "CG2031110001"}, // closed without saving: not used up
        {"n1", "2032-01-02", "CG2032010001"}, // a new year, a new counter
        {"n2", "2031-12-31", "CG2031120001"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(number(c.user, c.date), QLatin1String(c.number)) << c.user << " " << c.date;
    EXPECT_EQ(counter("203111"), 3);
    EXPECT_EQ(counter("203201"), 2);

    // n1's November number is now on a stored bill, typed in lower case with blanks behind it.
    Exec(Co, QStringLiteral("UPDATE POOrder SET FBillNo = 'cg2031110001  ' WHERE VKI = "
                            "'{1738F7D9-3D9C-1724-11E2-0B8F6B0D549B}'"));
    EXPECT_EQ(number("n1", "2031-11-15"), QStringLiteral("CG2031110003"));
    EXPECT_EQ(counter("203111"), 4);

    // At the end of its width the counter goes on with all its digits.
    Exec(Co, QStringLiteral("UPDATE t_BillTYPENO SET FNO = 9999 WHERE FModuleID='Zelvo0201' AND FTYPES='203111'"));
    EXPECT_EQ(number("n3", "2031-11-05"), QStringLiteral("CG2031119999"));
    EXPECT_EQ(number("n4", "2031-11-05"), QStringLiteral("CG20311110000"));
    EXPECT_EQ(counter("203111"), 10001);
    EXPECT_EQ(Count(Co, QStringLiteral("select count(*) from t_UserBillNO where FModuleID='Zelvo0201' and FUserID "
                                       "in ('n1','n2','n3','n4')")),
              7);
}

// A prefix with a quote and a "%" reaches the settings row and the numbers as it stands.
TEST_F(Publishing, APrefixWithAQuoteAndAPercentSignIsKeptAsTyped)
{
    Exec(Sys,
         QStringLiteral("UPDATE DTClassBillEntry SET FKeyFiled = N'C''G%' WHERE FID = 201 AND FFiled = 'FBillNo'"));
    CompileAndPublish({201});
    EXPECT_EQ(
        proxy_->GetVarDB(Co, QStringLiteral("select FBillName from t_BillNO where FModuleID='Zelvo0201'")).toString(),
        QStringLiteral("C'G%"));
    EXPECT_EQ(proxy_->GetVar(QStringLiteral("[DEMODATA].[dbo].[GetBillNo] 'DEMOSYS','Zelvo0201','q1','2031-03-04'"))
                  .toString(),
              QStringLiteral("C'G%2031030001"));
}

// Every bill module of the demo numbers its bills as its prefix, the month and four digits.
TEST_F(Publishing, EveryDemoBillNumberHasFourDigits)
{
    const QStringList rows =
        proxy_->GetStringList(QStringLiteral("select FModuleID from [DEMODATA].dbo.t_BillNO order by FModuleID"));
    ASSERT_FALSE(rows.isEmpty());
    for (const QString &module : rows) {
        const QString n = proxy_
                              ->GetVar(QStringLiteral("[DEMODATA].[dbo].[GetBillNo] 'DEMOSYS','%1','w1','2031-05-06'")
                                           .arg(module.trimmed()))
                              .toString();
        EXPECT_TRUE(n.endsWith(QStringLiteral("2031050001"))) << module.toStdString() << " " << n.toStdString();
    }
}

// The demo's sample bills count like bills users enter: each its own number, also where one
// batch of samples holds several bills of a module.
TEST_F(Publishing, EveryDemoBillHasANumberOfItsOwn)
{
    const QStringList tables = proxy_->GetStringList(
        QStringLiteral("select distinct t.FTableName from TClassBill t inner join TClassBillEntry c on c.FID = t.FID "
                       "where c.FTableType = 'FTableName' and c.Fdefault = N'GetBillNo()'"));
    ASSERT_FALSE(tables.isEmpty());
    for (const QString &t : tables) {
        const QString table = t.trimmed();
        if (!Exists(Co, table))
            continue;
        const QStringList repeated = proxy_->GetStringList(
            QStringLiteral("select FBillNo + ' x' + CONVERT(varchar(10), count(*)) from [DEMODATA].dbo.%1 group by "
                           "FBillNo having count(*) > 1")
                .arg(table));
        EXPECT_TRUE(repeated.isEmpty()) << table.toStdString() << ": " << repeated.join(", ").toStdString();
    }
}
