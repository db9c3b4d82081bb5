// The MRP window as its builder lays it out over the demo's 物料需求计划: a header
// tree lookup picked through its drop-down, lookup rows from the lookup cache, and
// the size captions of the size rows.
#include "BillSaveFixture.h"

#include "mrp/UMrp.h"
#include "engine/InitMRPForm.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/editors/LookupTreeEditor.h"
#include "runtime/ShellCaches.h"

#include <QTest>

namespace {

// Key of the demo plan row: Build loads the MRPPlan row with this VKI, and the size test inserts
// its plan and size rows under it as MASVKI.
const QString Plan = QStringLiteral("{7A5C0000-0000-4000-8000-0000000000B1}");

// The save fixture plus a class column on the plan header and an empty lookup cache for each test;
// TearDown puts the shared cache back, so lookups cached here do not reach other tests.
class MrpBuild : public BillSaveServer {
protected:
    void SetUp() override
    {
        BillSaveServer::SetUp();
        // The plan's class, a tree over the item classes (01 > 02, 03).
        Sql(QStringLiteral("DEMODATA"), QStringLiteral("ALTER TABLE MRPPlan ADD FClass nvarchar(30) NULL"));
        // Registers FClass as entry 40 of bill 225: a TreeLookUP over lookup table 101, keyed by
        // FNumber, shown by FName, with FParent as its lookup field. The tests find it as widget
        // TE40 and dataset TC101.
        Sql(QStringLiteral("DEMOSYS"),
            QStringLiteral(
                "INSERT INTO TClassBillEntry (FID, FIndex, FTableType, FFiled, FFiledDesc, FDataType, FLong, "
                "FLookUpTableID, FKeyFiled, FDisplayFiled, FLookUpFileds, FHeight, FDataLong, FEnabled, FIsEditer, "
                "FIsEdit, FIsList, FIsSrurceList, FRequired, FIsSetFiled) VALUES (225, 40, N'FTableName', "
                "N'FClass', N'类别', N'TreeLookUP', 30, 101, N'FNumber', N'FName', N'FParent', 23, 100, 1, 1, 1, "
                "0, 0, 0, 0)"));
        // Kept so TearDown can restore it; the new cache makes the first Build in a test read its
        // lookups from the database.
        saved = Caches;
        Caches = std::make_shared<ShellCaches>();
    }
    void TearDown() override
    {
        Caches = saved;
        BillSaveServer::TearDown();
    }
    // Each call builds a new window over the same proxy, so a second call is a second opening and
    // can be served by the lookup cache.
    std::unique_ptr<TFMRP> Build(TKQW &proxy)
    {
        auto mrp = std::make_unique<TFMRP>(proxy);
        // The header dataset must hold the plan row before InitMRPForm runs, so the editors it
        // builds bind to existing data.
        mrp->Cds1().setData(proxy.OpenData(QStringLiteral("select * from MRPPlan where VKI='") + Plan + "'").toBytes());
        mrp->BillMode = QStringLiteral(u"修改");
        InitMRPForm(*mrp, proxy, QStringLiteral("225"), Plan);
        return mrp;
    }
    std::shared_ptr<ShellCaches> saved;
};

TEST_F(MrpBuild, AHeaderTreeLookupPicksFromItsTree)
{
    Desktop d = NewDesktop();
    auto mrp = Build(*d.proxy);
    mrp->show();
    auto *tree = mrp->findChild<vk::DbLookupTree *>(QStringLiteral("TE40"));
    ASSERT_TRUE(tree);
    // 五金件 (02) sits under 原材料 (01).
    vk::TreeList &list = *tree->tree();
    vk::DataSet &classes = *list.dataSet();
    // Locates the class by number and maps its bookmark to a tree index; a failed locate is
    // reported here, and the index it then returns is checked by the callers.
    auto node = [&](const char *number) {
        EXPECT_TRUE(classes.locate(QStringLiteral("FNumber"), vk::Variant(QString::fromLatin1(number))));
        return list.treeModel()->indexOf(classes.bookmark());
    };
    const QModelIndex child = node("02");
    ASSERT_TRUE(child.isValid());
    EXPECT_EQ(list.treeModel()->parent(child), node("01"));
    // Opened and picked with the keys: the key goes into the header, the name shows.
    tree->setFocus();
    // Alt+Down opens the drop-down, as a user would without the mouse.
    QTest::keyClick(tree, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(tree->isDroppedDown());
    // At most 20 steps down until the current row's first column is 02; the bound stops a missing
    // row from looping forever, and the checks below then fail.
    for (int n = 0; n < 20 && list.currentIndex().siblingAtColumn(0) != child; ++n)
        QTest::keyClick(tree, Qt::Key_Down);
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_FALSE(tree->isDroppedDown());
    // The header keeps the key 02 while the editor shows the name.
    EXPECT_EQ(mrp->Cds1().fieldByName(QStringLiteral("FClass")).asString(), QStringLiteral("02"));
    EXPECT_EQ(tree->text(), QStringLiteral(u"五金件"));
}

TEST_F(MrpBuild, HeaderLookupsComeFromTheCacheUnlessFiltered)
{
    const struct {
        const char *filter;
        bool seesNewRow;
    } cases[] = {{"", false}, {"FNumber<>'zz'", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter);
        // A fresh cache per case, so the first case's cached list cannot serve the second.
        Caches = std::make_shared<ShellCaches>();
        // Doubling the quotes keeps the filter a valid SQL string literal.
        Sql(QStringLiteral("DEMOSYS"), QStringLiteral("UPDATE TClassBillEntry SET FMasterFilter = N'") +
                                           QString::fromLatin1(c.filter).replace("'", "''") +
                                           QStringLiteral("' WHERE FID = 225 AND FIndex = 40"));
        Desktop d = NewDesktop();
        // Only fills the cache; this window is dropped at once.
        Build(*d.proxy);
        Sql(QStringLiteral("DEMODATA"),
            QStringLiteral(
                "INSERT INTO ItemClass (VKI, FNumber, FName, FParent) VALUES (NEWID(), 'N9', N'新类', NULL)"));
        auto mrp = Build(*d.proxy);
        vk::DataSet *list = mrp->FindDataSet(QStringLiteral("TC101"));
        ASSERT_TRUE(list && list->active());
        EXPECT_EQ(list->locate(QStringLiteral("FNumber"), vk::Variant(QStringLiteral("N9"))), c.seesNewRow);
        // Removed so the next case starts without N9.
        Sql(QStringLiteral("DEMODATA"), QStringLiteral("DELETE FROM ItemClass WHERE FNumber = 'N9'"));
    }
}

// A result column that looks up a system table (an id below 100: 查询定义) reads it from the system
// database, and from the lookup cache on the next opening.
TEST_F(MrpBuild, ALookupColumnOfASystemTableReadsItThroughTheCache)
{
    // Adds a result column FQuery as entry 44 of bill 225, a LookUP on table 90 keyed by FBillNo;
    // the id below 100 sends it to the system database.
    Sql(QStringLiteral("DEMODATA"), QStringLiteral("ALTER TABLE MRPPlanResult ADD FQuery nvarchar(30) NULL"));
    Sql(QStringLiteral("DEMOSYS"),
        QStringLiteral(
            "INSERT INTO TClassBillEntry (FID, FIndex, FTableType, FFiled, FFiledDesc, FDataType, FLong, "
            "FLookUpTableID, FKeyFiled, FDisplayFiled, FHeight, FDataLong, FEnabled, FIsEditer, FIsEdit, "
            "FIsList, FIsSrurceList, FRequired, FIsSetFiled) VALUES (225, 44, N'FCdss3', N'FQuery', N'查询', "
            "N'LookUP', 30, 90, N'FBillNo', N'FName', 23, 100, 1, 1, 1, 0, 0, 0, 0)"));
    Desktop d = NewDesktop();
    // True only if the grid's FQuery column uses the TC90 dataset as its list and that list holds
    // the given FBillNo.
    auto shown = [&](TFMRP &mrp, const char *number) {
        vk::DataSet *list = mrp.FindDataSet(QStringLiteral("TC90"));
        const int at = mrp.FCdss3->columns().indexOfField(QStringLiteral("FQuery"));
        EXPECT_GE(at, 0);
        EXPECT_TRUE(at < 0 || mrp.FCdss3->columns().at(at).lookup.list == list);
        return list && list->active() &&
               list->locate(QStringLiteral("FBillNo"), vk::Variant(QString::fromLatin1(number)));
    };
    // A query row already in the system database is found on the first opening.
    EXPECT_TRUE(shown(*Build(*d.proxy), "Zelvo0501K"));
    Sql(QStringLiteral("DEMOSYS"), QStringLiteral("INSERT INTO sysQuery (FBillNo, FName, FSQLString) VALUES "
                                                  "(N'Q9', N'新查询', N'SELECT 1')"));
    // Q9 was added after the first opening, so the second opening's list, taken from the cache,
    // lacks it.
    EXPECT_FALSE(shown(*Build(*d.proxy), "Q9"));
}

TEST_F(MrpBuild, SizeRowsNameTheirColumnsAndOpenThem)
{
    // Size rows of the plan in a second detail table; two requirement columns stand for sizes.
    Sql(QStringLiteral("DEMODATA"),
        QStringLiteral(
            "CREATE TABLE MRPSize (VKI uniqueidentifier NULL, MASVKI nvarchar(60) NULL, FSetSizeID nvarchar(30) "
            "NULL, FSetSize nvarchar(30) NULL)\n"
            "ALTER TABLE MRPPlanEntry ADD S1 float NULL\n"
            "ALTER TABLE MRPPlanEntry ADD S2 float NULL\n"
            "INSERT INTO MRPPlan (VKI) VALUES ('") +
            Plan +
            QStringLiteral("')\n"
                           "INSERT INTO MRPSize (VKI, MASVKI, FSetSizeID, FSetSize) VALUES (NEWID(), '") +
            Plan +
            QStringLiteral(
                "', 'S1', 'XL')\nINSERT INTO MRPSize (VKI, MASVKI, FSetSizeID, FSetSize) VALUES (NEWID(), '") +
            Plan + QStringLiteral("', 'S2', 'O''Neil')"));
    // Makes MRPSize the plan's second detail, tied to Ds1 by MASVKI = VKI, and adds S1 and S2 as
    // entries of the requirement grid.
    Sql(QStringLiteral("DEMOSYS"),
        QStringLiteral(
            "UPDATE TClassBill SET FCdss2 = 'MRPSize', FCdss2Master = 'Ds1', FCdss2IndexField = 'MASVKI', "
            "FCdss2MasterField = 'VKI', FCdss2Enabled = 1 WHERE FID = 225\n"
            "INSERT INTO TClassBillEntry (FID, FIndex, FTableType, FFiled, FFiledDesc, FDataType, FHeight, "
            "FDataLong, FEnabled, FIsEditer, FIsEdit, FIsList, FIsSrurceList, FRequired, FIsSetFiled) VALUES "
            "(225, 41, N'FCdss2', N'MASVKI', N'', N'String', 23, 0, 1, 0, 0, 0, 0, 0, 0)\n"
            "INSERT INTO TClassBillEntry (FID, FIndex, FTableType, FFiled, FFiledDesc, FDataType, FHeight, "
            "FDataLong, FEnabled, FIsEditer, FIsEdit, FIsList, FIsSrurceList, FRequired, FIsSetFiled) VALUES "
            "(225, 42, N'FCdss', N'S1', N'尺码|S1', N'Int', 23, 50, 0, 1, 0, 1, 0, 0, 0)\n"
            "INSERT INTO TClassBillEntry (FID, FIndex, FTableType, FFiled, FFiledDesc, FDataType, FHeight, "
            "FDataLong, FEnabled, FIsEditer, FIsEdit, FIsList, FIsSrurceList, FRequired, FIsSetFiled) VALUES "
            "(225, 43, N'FCdss', N'S2', N'S2', N'Int', 23, 50, 0, 1, 0, 1, 0, 0, 0)"));
    Desktop d = NewDesktop();
    auto mrp = Build(*d.proxy);
    const vk::GridColumns &columns = mrp->FCdss->columns();
    const struct {
        const char *field;
        QString title;
    } cases[] = {{"S1", QStringLiteral(u"尺码|XL")}, {"S2", QStringLiteral("O'Neil")}};
    for (const auto &c : cases) {
        const int at = columns.indexOfField(QString::fromLatin1(c.field));
        ASSERT_GE(at, 0) << c.field;
        EXPECT_EQ(columns.at(at).title, c.title) << c.field;
        EXPECT_FALSE(columns.at(at).readOnly) << c.field;
    }
    // The size detail is open and stands on its first record.
    EXPECT_EQ(mrp->DetailDataSet(QStringLiteral("Cdss2"))->recNo(), 1);
}

} // namespace
