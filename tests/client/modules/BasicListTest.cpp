// The basic-data list's operations against the appserver with the demo
// account: delete, custom operations, design, and the custom operations of a
// standard-bill list.
#include "ModuleFixture.h"

#include "connection/LoginContext.h"
#include "connection/StartupConfig.h"
#include "connection/UnitServer.h"
#include "engine/GridExchange.h"
#include "definitions/ClassPublisher.h"
#include "engine/ProxyDefinitionServer.h"
#include "bills/UBill.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "exchange/WorkbookReader.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/TreeList.h"
#include "forms/Messages.h"
#include "forms/ModalHook.h"
#include "common/MessageNumbers.h"
#include "modules/BillListActions.h"
#include "modules/UChild.h"
#include "shell/UMain.h"
#include "shell/VKMessageThread.h"
#include "support/FakeKQW.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <utility>

namespace {

const QString Customers = QStringLiteral(u"Zelvo0103 客户;基本资料");

class BasicLists : public ModuleServer {
protected:
    static QToolButton *Button(TFChild &list, int code)
    {
        return list.findChild<QToolButton *>(QStringLiteral("TB") + QString::number(code));
    }
    int Count(TKQW *proxy, const QString &sql) { return proxy->GetVarDB(COMPANIES, sql).toInt(); }
    // A custom operation on a module's toolbar: its right, offered and granted to AD.
    void AddOperation(const QString &module, int id, const QString &name, int code)
    {
        Sql("DEMOSYS", QStringLiteral("INSERT INTO sysright (sysright_id_n, sysright_name_s, sysright_img_id, "
                                      "sysright_Desc) VALUES (%1, N'%2', %3, 1)")
                           .arg(id)
                           .arg(name)
                           .arg(code));
        Sql("DEMOSYS", QStringLiteral("INSERT INTO modright (module_Newid, modright_rightid_n) SELECT module_Newid, %1 "
                                      "FROM module WHERE module_id_s = N'%2'")
                           .arg(id)
                           .arg(module));
        Grant(QStringLiteral("AD"), module, name);
    }
    void SetDefinition(const QString &module, const QString &column, const QString &text)
    {
        QString quoted = text;
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        Sql("DEMOSYS",
            QStringLiteral("UPDATE TClassBill SET %1 = N'%2' WHERE FNumber = N'%3'").arg(column, quoted, module));
    }
    // A small basic-data module 部件 (its own tree: a part under its parent part) and its
    // companion over the lines of a part (number + "E"), published, offered and granted to AD,
    // with two parts, P2 under P1.
    void PublishParts(Desktop &d)
    {
        Sql("DEMOSYS",
            "INSERT INTO DTClassBill (FID, FNumber, FName, FTableName, FBillType, FLookUpFags, FOrderByStr)"
            " VALUES (950, N'Zelvo9501', N'部件', N'TPart', N'基本资料', 0, N' ORDER BY FTableName.FNumber')"
            " INSERT INTO DTClassBill (FID, FNumber, FName, FTableName, FCdss, FBillType, FLookUpFags, FCdssMaster,"
            " FCdssIndexField, FCdssMasterField, FCdssEnabled)"
            " VALUES (951, N'Zelvo9501E', N'部件明细', N'TPart', N'TPartLine', N'标准单据', 0, N'Ds1', N'MASVKI;FEntryID', N'VKI', 1)");
        for (int fid : {950, 951}) {
            const QString f = QString::number(fid);
            Sql("DEMOSYS",
                "INSERT INTO DTClassBillEntry (FID, FIndex, FTableType, FFiled, FFiledDesc, FDataType, FHeight, FDataLong, FEnabled, FIsEditer, FIsEdit, FIsList, FIsSrurceList, FRequired, FIsSetFiled, Fdefault)"
                " VALUES (" +
                    f +
                    ", 1, N'FTableName', N'VKI', N'', N'uniqueidentifier', 23, 0, 1, 0, 0, 0, 0, 0, 1, N'Newid()')"
                    " INSERT INTO DTClassBillEntry (FID, FIndex, FTableType, FFiled, FFiledDesc, FDataType, FLong, FHeight, FDataLong, FEnabled, FIsEditer, FIsEdit, FIsList, FIsSrurceList, FRequired, FIsSetFiled)"
                    " VALUES (" +
                    f + ", 2, N'FTableName', N'FNumber', N'编码', N'String', 30, 23, 100, 1, 1, 1, 1, 0, 1, 0)");
        }
        // The parts' tree is the module itself: a part sits under its parent part.
        Sql("DEMOSYS",
            "INSERT INTO DTClassBillEntry (FID, FIndex, FTableType, FFiled, FFiledDesc, FDataType, FLong, FFormatStr, FLookUpTableID, FKeyFiled, FDisplayFiled, FLookUpFileds, FHeight, FDataLong, FEnabled, FIsEditer, FIsEdit, FIsList, FIsSrurceList, FRequired, FIsSetFiled)"
            " VALUES (950, 3, N'FTableName', N'FParent', N'上级', N'TreeLookUP', 30, N'FNumber', 950, N'FNumber', N'FNumber', N'FParent', 23, 100, 1, 1, 1, 1, 0, 0, 0)"
            " INSERT INTO DTClassBillEntry (FID, FIndex, FTableType, FFiled, FFiledDesc, FDataType, FLong, FHeight, FDataLong, FEnabled, FIsEditer, FIsEdit, FIsList, FIsSrurceList, FRequired, FIsSetFiled)"
            " VALUES (951, 3, N'FTableName', N'FParent', N'上级', N'String', 30, 23, 100, 1, 1, 1, 1, 0, 0, 0)");
        Sql("DEMOSYS",
            "INSERT INTO DTClassBillEntry (FID, FIndex, FTableType, FFiled, FFiledDesc, FDataType, FHeight, FDataLong, FEnabled, FIsEditer, FIsEdit, FIsList, FIsSrurceList, FRequired, FIsSetFiled, Fdefault)"
            " VALUES (951, 1, N'FCdss', N'VKI', N'', N'uniqueidentifier', 23, 0, 1, 0, 0, 0, 0, 0, 1, N'Newid()')"
            " INSERT INTO DTClassBillEntry (FID, FIndex, FTableType, FFiled, FFiledDesc, FDataType, FHeight, FDataLong, FEnabled, FIsEditer, FIsEdit, FIsList, FIsSrurceList, FRequired, FIsSetFiled)"
            " VALUES (951, 2, N'FCdss', N'MASVKI', N'', N'uniqueidentifier', 23, 0, 1, 0, 0, 0, 0, 0, 0)"
            " INSERT INTO DTClassBillEntry (FID, FIndex, FTableType, FFiled, FFiledDesc, FDataType, FHeight, FDataLong, FEnabled, FIsEditer, FIsEdit, FIsList, FIsSrurceList, FRequired, FIsSetFiled)"
            " VALUES (951, 3, N'FCdss', N'FEntryID', N'行号', N'Int', 23, 60, 1, 1, 0, 1, 0, 0, 0)"
            " INSERT INTO DTClassBillEntry (FID, FIndex, FTableType, FFiled, FFiledDesc, FDataType, FHeight, FDataLong, FEnabled, FIsEditer, FIsEdit, FIsList, FIsSrurceList, FRequired, FIsSetFiled)"
            " VALUES (951, 4, N'FCdss', N'FQty', N'数量', N'Int', 23, 80, 1, 1, 1, 1, 0, 0, 0)");
        {
            zelvo::defs::ProxyDefinitionServer definitions(*d.proxy);
            zelvo::defs::ClassPublisher publisher(definitions, QStringLiteral("DEMOSYS"), QStringLiteral("DEMODATA"));
            for (int fid : {950, 951}) {
                zelvo::defs::ClassTexts texts;
                EXPECT_TRUE(publisher.Compile(fid, &texts));
                EXPECT_TRUE(publisher.StoreTexts(fid, texts));
                publisher.PublishClass(fid);
            }
            EXPECT_TRUE(publisher.Refusals().isEmpty()) << publisher.Summary().toStdString();
        }
        Sql("DEMOSYS", "INSERT INTO module (module_id_s, module_name_s, module_Newid, module_Class, module_projectid_s,"
                       " module_upid_s, module_Detail, module_Level, module_Display)"
                       " VALUES (N'Zelvo9501', N'部件', newid(), N'基本资料', N'Zelvo', N'Zelvo01', 1, 1, 1)");
        Sql("DEMOSYS",
            "INSERT INTO modright (module_Newid, modright_rightid_n) SELECT module_Newid, 1 FROM module WHERE module_id_s = N'Zelvo9501'");
        Grant(QStringLiteral("AD"), QStringLiteral("Zelvo9501"), QStringLiteral(u"浏览"));
        AddOperation(QStringLiteral("Zelvo9501"), 918, QStringLiteral(u"明细"), 18);
        Sql("DEMODATA",
            "INSERT INTO TPart (VKI, FNumber) VALUES ('{00000000-0000-0000-0000-000000009501}', 'P1')"
            " INSERT INTO TPart (VKI, FNumber, FParent) VALUES ('{00000000-0000-0000-0000-000000009502}', 'P2', 'P1')");
    }
    // Waits until the list shows rows of a fresh packet.
    bool Requeried(TFChild &list, int rows)
    {
        return WaitFor([&] { return list.Cds1.active() && list.Cds1.recordCount() == rows; });
    }
};

// A server that refuses every batch and records what it was asked.
class RefusingServer : public FakeKQW {
public:
    bool CheckRight(const QString &, const QString &, const QString &, vk::Variant &) override { return true; }
    vk::Variant GetVarDB(const QString &, const QString &sql) override
    {
        return sql.contains(QLatin1String("FTableName")) ? vk::Variant(QStringLiteral("Customer")) : vk::Variant();
    }
    QString GetList(const QString &) override { return QStringLiteral("String VKI"); }
    vk::Variant OpenData(const QString &sql) override
    {
        opened << sql;
        return {};
    }
    bool UpDataBill(const QString &, const vk::Variant &, const vk::Variant &texts, const vk::Variant &,
                    QString &error) override
    {
        for (const vk::Variant &t : texts.toArray())
            batch << t.toString();
        error = QStringLiteral("in use");
        return false;
    }
    QStringList opened, batch;
};

// The program's proxy with a step run just before a batch goes out.
class ArmingKQW : public TKQW {
public:
    bool UpDataBill(const QString &DBName, const vk::Variant &ExecType, const vk::Variant &SQLSTR,
                    const vk::Variant &Delta, QString &ErrorStr) override
    {
        if (auto step = std::exchange(BeforeBatch, {}))
            step();
        return TKQW::UpDataBill(DBName, ExecType, SQLSTR, Delta, ErrorStr);
    }
    std::function<void()> BeforeBatch;
};

} // namespace

TEST_F(BasicLists, DeleteThroughTheToolbarAsksAndTakesTheRowAway)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    // The program's proxy writes the log rows.
    ServerProxy = d.proxy;
    struct Reset {
        ~Reset() { ServerProxy = nullptr; }
    } reset;
    TFChild *list = OpenList(main, Customers);
    ASSERT_NE(list, nullptr);
    const int before = list->Cds1.recordCount();
    ASSERT_GT(before, 2);
    // The last customer: no bill names it.
    list->Cds1.setRecNo(before);
    const QString number = list->Cds1.fieldByName(QStringLiteral("FNumber")).asString();
    QToolButton *remove = Button(*list, 5);
    ASSERT_NE(remove, nullptr);

    // Answered No: nothing happens.
    {
        vk::ScopedModalHook no([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box)
                boxes.push_back(r.box->text);
            return vk::ModalResult::No;
        });
        QTest::mouseClick(remove, Qt::LeftButton);
    }
    ASSERT_EQ(boxes, std::vector<QString>{QStringLiteral(u"是否删除Y/N?")});
    EXPECT_EQ(Count(d.proxy, "select count(*) from Customer where FNumber='" + number + "'"), 1);

    // Yes (the fixture's answer): the row goes from the table and the list.
    boxes.clear();
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(Requeried(*list, before - 1));
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"是否删除Y/N?")});
    EXPECT_EQ(Count(d.proxy, "select count(*) from Customer where FNumber='" + number + "'"), 0);
    EXPECT_EQ(Count(d.proxy, QStringLiteral(u"select count(*) from [DEMOSYS].dbo.sysLog where FModuleID='Zelvo0103' "
                                            u"and FRightName='删除'")),
              1);
    // The run ended: the window takes the next operation.
    EXPECT_FALSE(list->BeginBusy());
    list->EndBusy();
}

TEST_F(BasicLists, ARecordABillNamesIsNotDeletedAndAnUnusedOneIs)
{
    struct Case {
        const char *list, *table, *used; // a code the demo's bills name
    };
    const Case cases[] = {
        {"Zelvo0103 客户;基本资料", "Customer", "C002"}, {"Zelvo0104 供应商;基本资料", "Supplier", "S001"},
        {"Zelvo0105 仓库;基本资料", "Stock", "W01"},     {"Zelvo0106 部门;基本资料", "Dept", "D01"},
        {"Zelvo0107 职员;基本资料", "Emp", "E09"},
    };
    for (const Case &c : cases)
        Sql("DEMODATA", QStringLiteral("INSERT INTO %1 (VKI, FNumber, FName) VALUES (NEWID(), 'ZZ01', N'未用')")
                            .arg(QString::fromLatin1(c.table)));
    Desktop d = NewDesktop();
    ServerProxy = d.proxy;
    struct Reset {
        ~Reset() { ServerProxy = nullptr; }
    } reset;
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        const QString table = QString::fromLatin1(c.table);
        TFChild *list = OpenList(main, QString::fromUtf8(c.list));
        ASSERT_NE(list, nullptr);
        const int rows = list->Cds1.recordCount();
        const auto count = [&](const QString &code) {
            return Count(d.proxy, QStringLiteral("select count(*) from %1 where FNumber='%2'").arg(table, code));
        };
        ASSERT_TRUE(list->Cds1.locate(QStringLiteral("FNumber"), vk::Variant(QString::fromLatin1(c.used))));
        boxes.clear();
        QTest::mouseClick(Button(*list, 5), Qt::LeftButton);
        EXPECT_EQ(boxes,
                  (std::vector<QString>{QStringLiteral(u"是否删除Y/N?"), QStringLiteral(u"本资料已被使用不能删除！")}));
        EXPECT_EQ(count(QString::fromLatin1(c.used)), 1);

        ASSERT_TRUE(list->Cds1.locate(QStringLiteral("FNumber"), vk::Variant(QStringLiteral("ZZ01"))));
        boxes.clear();
        QTest::mouseClick(Button(*list, 5), Qt::LeftButton);
        EXPECT_TRUE(Requeried(*list, rows - 1));
        EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"是否删除Y/N?")});
        EXPECT_EQ(count(QStringLiteral("ZZ01")), 0);
    }
}

// Every table that names an item, a department or an item class keeps it: a bill of material, a
// production task, a requisition, a return, a plan, a member of staff, an item, a sub-class, an
// order.
TEST_F(BasicLists, ARecordOnlyAnOtherBillOrRecordNamesIsNotDeleted)
{
    struct Case {
        const char *list, *table, *code, *use;
    };
    const Case cases[] = {
        {"Zelvo0102 物料;基本资料", "Item", "ZZ11",
         "INSERT INTO Bom (VKI, FBillNo, FDate, FItem) VALUES (NEWID(), 'ZZBOM', GETDATE(), 'ZZ11')"},
        {"Zelvo0102 物料;基本资料", "Item", "ZZ12",
         "INSERT INTO BomEntry (VKI, MASVKI, FItem) VALUES (NEWID(), NEWID(), 'ZZ12')"},
        {"Zelvo0102 物料;基本资料", "Item", "ZZ13",
         "INSERT INTO PPTaskEntry (VKI, MASVKI, FItem) VALUES (NEWID(), NEWID(), 'ZZ13')"},
        {"Zelvo0102 物料;基本资料", "Item", "ZZ14",
         "INSERT INTO PPTaskMaterial (VKI, MASVKI, FItem) VALUES (NEWID(), NEWID(), 'ZZ14')"},
        {"Zelvo0102 物料;基本资料", "Item", "ZZ15",
         "INSERT INTO ICMatReqEntry (VKI, MASVKI, FItem) VALUES (NEWID(), NEWID(), 'ZZ15')"},
        {"Zelvo0102 物料;基本资料", "Item", "ZZ16",
         "INSERT INTO SOReturnEntry (VKI, MASVKI, FItem) VALUES (NEWID(), NEWID(), 'ZZ16')"},
        {"Zelvo0102 物料;基本资料", "Item", "ZZ17",
         "INSERT INTO ICApplyEntry (VKI, MASVKI, FItem) VALUES (NEWID(), NEWID(), 'ZZ17')"},
        {"Zelvo0102 物料;基本资料", "Item", "ZZ18",
         "INSERT INTO PanelCutEntry (VKI, MASVKI, FItem) VALUES (NEWID(), NEWID(), 'ZZ18')"},
        {"Zelvo0102 物料;基本资料", "Item", "ZZ19",
         "INSERT INTO MRPPlanResult (VKI, MASVKI, SUBVKI) VALUES (NEWID(), NEWID(), 'ZZ19')"},
        {"Zelvo0106 部门;基本资料", "Dept", "ZZ21",
         "INSERT INTO Emp (VKI, FNumber, FName, FDept) VALUES (NEWID(), 'ZZ21', N'员工', 'ZZ21')"},
        {"Zelvo0101 物料类别;基本资料", "ItemClass", "ZZ31",
         "INSERT INTO Item (VKI, FNumber, FName, FClass) VALUES (NEWID(), 'ZZ31', N'类别下', 'ZZ31')"},
        {"Zelvo0101 物料类别;基本资料", "ItemClass", "ZZ32",
         "INSERT INTO ItemClass (VKI, FNumber, FName, FParent) VALUES (NEWID(), 'ZZ33', N'子类别', 'ZZ32')"},
        {"Zelvo0101 物料类别;基本资料", "ItemClass", "ZZ34",
         "UPDATE POOrder SET FItemClass = 'ZZ34' WHERE VKI = '{1738F7D9-3D9C-1724-11E2-0B8F6B0D549B}'"},
    };
    for (const Case &c : cases) {
        Sql("DEMODATA", QStringLiteral("INSERT INTO %1 (VKI, FNumber, FName) VALUES (NEWID(), '%2', N'只在别处用')")
                            .arg(QString::fromLatin1(c.table), QString::fromLatin1(c.code)));
        Sql("DEMODATA", QString::fromUtf8(c.use));
    }
    Desktop d = NewDesktop();
    ServerProxy = d.proxy;
    struct Reset {
        ~Reset() { ServerProxy = nullptr; }
    } reset;
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.use);
        TFChild *list = OpenList(main, QString::fromUtf8(c.list));
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->Cds1.locate(QStringLiteral("FNumber"), vk::Variant(QString::fromLatin1(c.code))));
        boxes.clear();
        QTest::mouseClick(Button(*list, 5), Qt::LeftButton);
        EXPECT_EQ(boxes,
                  (std::vector<QString>{QStringLiteral(u"是否删除Y/N?"), QStringLiteral(u"本资料已被使用不能删除！")}));
        EXPECT_EQ(Count(d.proxy, QStringLiteral("select count(*) from %1 where FNumber='%2'")
                                     .arg(QString::fromLatin1(c.table), QString::fromLatin1(c.code))),
                  1);
    }
}

TEST_F(BasicLists, ABillThatComesToNameTheRecordAfterTheCheckStopsTheDelete)
{
    Sql("DEMODATA", "INSERT INTO Customer (VKI, FNumber, FName) VALUES (NEWID(), 'ZZ03', N'未用')");
    auto *armed = new ArmingKQW;
    Desktop d = NewDesktop(armed);
    ServerProxy = d.proxy;
    struct Reset {
        ~Reset() { ServerProxy = nullptr; }
    } reset;
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *list = OpenList(main, Customers);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->Cds1.locate(QStringLiteral("FNumber"), vk::Variant(QStringLiteral("ZZ03"))));
    // The in-use check has passed; another desktop's order takes the customer before the delete goes.
    armed->BeforeBatch = [this] {
        Sql("DEMODATA", "UPDATE SOOrder SET FCustomer = 'ZZ03' WHERE VKI = '{E2015522-40CB-ACD0-249A-45845DBE3023}'");
    };
    QTest::mouseClick(Button(*list, 5), Qt::LeftButton);
    EXPECT_EQ(boxes,
              (std::vector<QString>{QStringLiteral(u"是否删除Y/N?"), QStringLiteral(u"删除失败，资料已经在用！")}));
    EXPECT_EQ(Count(d.proxy, "select count(*) from Customer where FNumber='ZZ03'"), 1);
    EXPECT_FALSE(list->BeginBusy());
    list->EndBusy();
}

TEST_F(BasicLists, ARefusingRuleStopsTheDeleteAndARefusedBatchIsTold)
{
    // The in-use check refuses a customer a sales order names (its own message); the row stays.
    SetDefinition(QStringLiteral("Zelvo0103"), QStringLiteral("BeforeSave"), QStringLiteral("CheckItemDel(Table:X);"));
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *list = OpenList(main, Customers);
    ASSERT_NE(list, nullptr);
    const int before = list->Cds1.recordCount();
    const QString customer = list->Cds1.fieldByName(QStringLiteral("FNumber")).asString();
    Sql("DEMODATA",
        QStringLiteral("UPDATE SOOrder SET FCustomer = '%1' WHERE VKI = '{E2015522-40CB-ACD0-249A-45845DBE3023}'")
            .arg(customer));
    list->findChild<QAction *>(QStringLiteral("TBA5"))->trigger();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes.front(), QStringLiteral(u"是否删除Y/N?"));
    EXPECT_EQ(boxes.back(), QStringLiteral(u"本资料已被使用不能删除！"));
    EXPECT_EQ(Count(d.proxy, "select count(*) from Customer"), before);

    // 物料's own rule: an item that holds stock is refused for that reason.
    TFChild *items = OpenList(main, QStringLiteral(u"Zelvo0102 物料;基本资料"));
    ASSERT_NE(items, nullptr);
    const qint64 itemCount = Count(d.proxy, "select count(*) from Item");
    boxes.clear();
    items->findChild<QAction *>(QStringLiteral("TBA5"))->trigger();
    EXPECT_EQ(boxes,
              (std::vector<QString>{QStringLiteral(u"是否删除Y/N?"), QStringLiteral(u"本资料已被使用不能删除！")}));
    EXPECT_EQ(Count(d.proxy, "select count(*) from Item"), itemCount);

    // A server that refuses the batch: the delete is told as failed, nothing is re-read.
    RefusingServer refusing;
    TFChild bare(refusing, nullptr);
    bare.FModuleID = QStringLiteral("Zelvo0103");
    bare.FModuleClass = QStringLiteral(u"基本资料");
    bare.Cds1.createDataSet({{"VKI", vk::FieldType::String, 40}, {"FNumber", vk::FieldType::String, 20}});
    bare.Cds1.appendRecord({QStringLiteral("{K-1}"), QStringLiteral("C001")});
    QAction remove(QStringLiteral(u"删除(&D)"));
    remove.setToolTip(QStringLiteral(u"删除"));
    remove.setData(5);
    boxes.clear();
    bare.RunOperation(&remove);
    EXPECT_EQ(boxes,
              (std::vector<QString>{QStringLiteral(u"是否删除Y/N?"), QStringLiteral(u"删除失败，资料已经在用！")}));
    EXPECT_EQ(refusing.batch, QStringList{QStringLiteral("delete from Customer where VKI='{K-1}'")});
    EXPECT_TRUE(refusing.opened.isEmpty());
    EXPECT_FALSE(bare.BeginBusy());
    bare.EndBusy();

    // By FID the refusal is told the same way.
    RefusingServer refusingById;
    TFChild byId(refusingById, nullptr);
    byId.FModuleID = QStringLiteral("Zelvo0103");
    byId.FModuleClass = QStringLiteral(u"基本资料");
    byId.Cds1.createDataSet({{"FID", vk::FieldType::Integer}, {"FNumber", vk::FieldType::String, 20}});
    byId.Cds1.appendRecord({5, QStringLiteral("C001")});
    boxes.clear();
    byId.RunOperation(&remove);
    EXPECT_EQ(boxes,
              (std::vector<QString>{QStringLiteral(u"是否删除Y/N?"), QStringLiteral(u"删除失败，资料已经在用！")}));
    EXPECT_EQ(refusingById.batch, QStringList{QStringLiteral("delete from Customer where FID=5")});
    EXPECT_TRUE(refusingById.opened.isEmpty());
}

TEST_F(BasicLists, ACustomOperationRunsItsStatementWithTheRowAndTellsTheOtherDesktops)
{
    AddOperation(QStringLiteral("Zelvo0103"), 926, QStringLiteral(u"无定义"), 26);
    SetDefinition(QStringLiteral("Zelvo0103"), QStringLiteral("MRPSQL"),
                  QStringLiteral("{21:(RUNSQL:update Customer set FPhone=:FNumber//FContact='x' where FNumber=:FNumber,"
                                 "WhereFields:FNumber,SendMessage:True,MessageModuleid:Zelvo0103,MessageVKI:VKI);}"));
    Desktop a = NewDesktop();
    Desktop b = NewDesktop();
    TFMain sender(QStringLiteral("A"), ShellLink{a.proxy, a.tcp.get()});
    TFMain receiver(QStringLiteral("B"), ShellLink{b.proxy, b.tcp.get()});
    sender.show();
    receiver.show();
    ASSERT_TRUE(
        WaitFor([&] { return server->Server().MessageConnectionCount() == 2 && receiver.MessageThreadObject(); }));
    TFChild *other = OpenList(receiver, Customers);
    TFChild *list = OpenList(sender, Customers);
    ASSERT_TRUE(other && list);
    list->Cds1.setRecNo(3);
    const QString number = list->Cds1.fieldByName(QStringLiteral("FNumber")).asString();

    // No entry for the code: nothing runs, the list stays usable.
    QTest::mouseClick(Button(*list, 26), Qt::LeftButton);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(list->BeginBusy());
    list->EndBusy();

    QTest::mouseClick(Button(*list, 21), Qt::LeftButton);
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
    EXPECT_EQ(a.proxy->GetVarDB(COMPANIES, "select FPhone from Customer where FNumber='" + number + "'").toString(),
              number);
    const auto phoneOf = [&](TFChild &l) {
        for (int i = 1; i <= l.Cds1.recordCount(); ++i) {
            l.Cds1.setRecNo(i);
            if (l.Cds1.fieldByName(QStringLiteral("FNumber")).asString() == number)
                return l.Cds1.fieldByName(QStringLiteral("FPhone")).asString();
        }
        return QString();
    };
    // Its own list is read again, the other desktop's by the notice.
    EXPECT_TRUE(WaitFor([&] { return phoneOf(*list) == number; }));
    EXPECT_TRUE(WaitFor([&] { return phoneOf(*other) == number; }));

    // A listed column the list does not have: told, and nothing runs.
    list->CDS.edit();
    list->CDS.fieldByName(QStringLiteral("MRPSQL"))
        .setValue(QStringLiteral("{21:(RUNSQL:update Customer set FPhone='y',WhereFields:NoSuchField);}"));
    list->CDS.post();
    QTest::mouseClick(Button(*list, 21), Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes.front().contains(QStringLiteral("NoSuchField")));
    EXPECT_EQ(Count(a.proxy, "select count(*) from Customer where FPhone='y'"), 0);
    // A notice key column the list does not have: told before the statement runs.
    list->CDS.edit();
    list->CDS.fieldByName(QStringLiteral("MRPSQL"))
        .setValue(
            QStringLiteral("{21:(RUNSQL:update Customer set FPhone='y',SendMessage:True,MessageModuleid:Zelvo0103,"
                           "MessageVKI:NoKey);}"));
    list->CDS.post();
    QTest::mouseClick(Button(*list, 21), Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes.back().contains(QStringLiteral("NoKey")));
    EXPECT_EQ(Count(a.proxy, "select count(*) from Customer where FPhone='y'"), 0);
}

TEST_F(BasicLists, ACustomOperationOnAnEmptyBillListRunsNothing)
{
    // With no row the listed column would go in as NULL: this statement would then touch every order.
    SetDefinition(QStringLiteral("Zelvo0201"), QStringLiteral("MRPSQL"),
                  QStringLiteral("{22:(RUNSQL:update POOrder set FNote='y' where ISNULL(:FBillNo//'')='',"
                                 "WhereFields:FBillNo,SendMessage:True,MessageModuleid:Zelvo0201,MessageVKI:VKI);}"));
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = nullptr;
    {
        // The condition dialog closed without confirming: the list opens with no row.
        vk::ScopedModalHook closeConditions([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box) {
                boxes.push_back(r.box->text);
                return vk::ModalResult::Ok;
            }
            return vk::ModalResult::Cancel;
        });
        orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    }
    ASSERT_NE(orders, nullptr);
    ASSERT_TRUE(orders->Cds1.isEmpty());
    ASSERT_GT(Count(d.proxy, "select count(*) from POOrder"), 0);

    QTest::mouseClick(Button(*orders, 22), Qt::LeftButton);
    // The run ends with the list free again.
    ASSERT_TRUE(WaitFor([&] {
        if (!orders->BeginBusy())
            return false;
        orders->EndBusy();
        return true;
    }));
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
    EXPECT_EQ(Count(d.proxy, "select count(*) from POOrder where FNote='y'"), 0);
}

TEST_F(BasicLists, AStandardBillListRunsItsCustomOperationWithTheBillNumberQuoted)
{
    SetDefinition(
        QStringLiteral("Zelvo0201"), QStringLiteral("MRPSQL"),
        QStringLiteral("{22:(RUNSQL:update POOrder set FNote=:FBillNo where FBillNo=:FBillNo,WhereFields:FBillNo);}"));
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    const QString billNo = orders->Cds1.fieldByName(QStringLiteral("FBillNo")).asString();
    QTest::mouseClick(Button(*orders, 22), Qt::LeftButton);
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
    EXPECT_EQ(d.proxy->GetVarDB(COMPANIES, "select FNote from POOrder where FBillNo='" + billNo + "'").toString(),
              billNo);
}

TEST_F(BasicLists, DesignRunsTheReportStatementsWithTheSampleKeyAndStartsTheTool)
{
    QTemporaryDir program;
    SetProgramDir(program.path());
    Sql("DEMOSYS", QStringLiteral("INSERT INTO sysreport (FNumber, FName, FSQLString, FDefaultInterID) VALUES "
                                  "(N'Zelvo0103', N'名片', N'select FNumber from Customer where FNumber=''%S'' GO "
                                  "select FName, FPhone from Customer where FNumber=''%S''', N'C002')"));
    // A report-definition list: rows with FNumber and FName.
    Desktop d = NewDesktop();
    struct Relay : FakeKQW {
        TKQW *to = nullptr;
        QStringList opened;
        bool CheckRight(const QString &, const QString &, const QString &, vk::Variant &) override { return true; }
        vk::Variant OpenDataDB(const QString &db, const QString &sql) override
        {
            opened << sql;
            return to->OpenDataDB(db, sql);
        }
    } relay;
    relay.to = d.proxy;
    TFChild reports(relay, nullptr);
    reports.FModuleID = QStringLiteral("Zelvo9901");
    reports.FModuleClass = QStringLiteral(u"基本资料");
    reports.Cds1.createDataSet({{"FNumber", vk::FieldType::String, 20}, {"FName", vk::FieldType::String, 20}});
    reports.Cds1.appendRecord({QStringLiteral("Zelvo0103"), QStringLiteral(u"名片")});
    reports.Cds1.appendRecord({QStringLiteral("Zelvo0103"), QStringLiteral("../x")});
    reports.Cds1.first();
    QString started;
    QStringList arguments;
    SetDesignStarter([&](const QString &p, const QStringList &a) {
        started = p;
        arguments = a;
        return true;
    });
    QAction design(QStringLiteral(u"设计"));
    design.setToolTip(QStringLiteral(u"设计"));
    design.setData(15);
    reports.RunOperation(&design);
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
    const QString folder = program.path();
    EXPECT_EQ(started, QDir(folder).filePath(QStringLiteral("Dravik")));
    EXPECT_EQ(arguments,
              QStringList{QStringLiteral("#mgcnqbtqs#") + folder + QStringLiteral(u"/Zelvo0103名片.rtm#mgcnqbtqs#") +
                          folder + QStringLiteral("/ABC0.XML,") + folder + QStringLiteral("/ABC1.XML,") + folder +
                          QStringLiteral("/ABC.XML")});
    // The company row first, then each statement with the sample key; the last is the master.
    ASSERT_EQ(relay.opened.size(), 4);
    EXPECT_TRUE(relay.opened[1].startsWith(QStringLiteral("select *,")));
    EXPECT_TRUE(relay.opened[2].contains(QStringLiteral("FNumber='C002'")));
    EXPECT_TRUE(relay.opened[3].contains(QStringLiteral("FNumber='C002'")));
    vk::DataSet master;
    master.loadFromFile(QDir(folder).filePath(QStringLiteral("ABC.XML")));
    ASSERT_EQ(master.recordCount(), 1);
    EXPECT_EQ(master.fieldByName(QStringLiteral("FPhone")).asString(), QStringLiteral("0571-880002"));
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("ABC0.XML"))));

    // A report name that is no file name: told, nothing started.
    started.clear();
    Sql("DEMOSYS",
        QStringLiteral(
            "INSERT INTO sysreport (FNumber, FName, FSQLString) VALUES (N'Zelvo0103', N'../x', N'select 1 as A')"));
    reports.Cds1.setRecNo(2);
    reports.RunOperation(&design);
    SetDesignStarter({});
    SetProgramDir(QString());
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(BasicLists, TheReportDefinitionsListDesignsTheCurrentReport)
{
    QTemporaryDir program;
    SetProgramDir(program.path());
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *reports = OpenList(main, QStringLiteral(u"Zelvo0503 报表定义;基本资料"));
    ASSERT_NE(reports, nullptr);
    ASSERT_GT(reports->Cds1.recordCount(), 1);
    ASSERT_TRUE(Button(*reports, 15));
    EXPECT_FALSE(Button(*reports, 5)) << "the reports are not deleted from the list";
    reports->Cds1.setRecNo(2);
    const QString name = reports->Cds1.fieldByName(QStringLiteral("FNumber")).asString() +
                         reports->Cds1.fieldByName(QStringLiteral("FName")).asString() + QStringLiteral(".rtm");
    QStringList arguments;
    SetDesignStarter([&](const QString &, const QStringList &a) {
        arguments = a;
        return true;
    });
    QTest::mouseClick(Button(*reports, 15), Qt::LeftButton);
    SetDesignStarter({});
    SetProgramDir(QString());
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
    ASSERT_EQ(arguments.size(), 1);
    EXPECT_TRUE(arguments.front().startsWith(QStringLiteral("#mgcnqbtqs#") + program.path() + QLatin1Char('/') + name))
        << arguments.front().toStdString();
    EXPECT_TRUE(QFile::exists(QDir(program.path()).filePath(QStringLiteral("ABC.XML"))));
}

TEST_F(BasicLists, DetailTablesAreEditedInTheCompanionBillWindowAndStoredTogether)
{
    Desktop d = NewDesktop();
    PublishParts(d);
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *parts = OpenList(main, QStringLiteral(u"Zelvo9501 部件;基本资料"));
    ASSERT_NE(parts, nullptr);
    ASSERT_EQ(parts->Cds1.recordCount(), 2);
    parts->Cds1.setRecNo(2);
    int bills = 0;
    vk::ScopedModalHook lines([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        auto *bill = qobject_cast<TFBILL *>(r.form);
        if (!bill)
            return std::nullopt;
        ++bills;
        EXPECT_EQ(bill->Cds1().fieldByName(QStringLiteral("FNumber")).asString(), QStringLiteral("P2"));
        EXPECT_FALSE(bill->Action(QStringLiteral("ActRowDel"))->isEnabled());
        EXPECT_FALSE(bill->Action(QStringLiteral("ActInsert"))->isVisible());
        vk::DataSet &ds = *bill->DetailDataSet(QStringLiteral("Cdss"));
        for (int qty : {5, 7}) {
            ds.append();
            ds.fieldByName(QStringLiteral("FQty")).setValue(qty);
            ds.post();
        }
        return vk::ModalResult::Ok;
    });
    QTest::mouseClick(Button(*parts, 18), Qt::LeftButton);
    EXPECT_EQ(bills, 1);
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
    EXPECT_EQ(Count(d.proxy, "select count(*) from TPartLine where MASVKI='{00000000-0000-0000-0000-000000009502}'"),
              2);
    EXPECT_EQ(Count(d.proxy, "select sum(FQty) from TPartLine"), 12);
    EXPECT_FALSE(parts->BeginBusy());
    parts->EndBusy();
}

// 物料's 明细 over the demo's bill of material: the lines that take the item as
// their component, their quantities changed and stored back into 物料清单.
TEST_F(BasicLists, AnItemsDetailTablesAreTheBillOfMaterialLinesThatUseIt)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *items = OpenList(main, QStringLiteral(u"Zelvo0102 物料;基本资料"));
    ASSERT_NE(items, nullptr);
    ASSERT_TRUE(items->Cds1.locate(QStringLiteral("FNumber"), vk::Variant(QStringLiteral("I0005"))));
    const int uses = Count(d.proxy, "select count(*) from BomEntry where FItem = 'I0005'");
    ASSERT_GT(uses, 0);
    const int others = Count(d.proxy, "select sum(FQty) from BomEntry where FItem <> 'I0005'");
    int bills = 0;
    vk::ScopedModalHook lines([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        auto *bill = qobject_cast<TFBILL *>(r.form);
        if (!bill)
            return std::nullopt;
        ++bills;
        EXPECT_EQ(bill->Cds1().fieldByName(QStringLiteral("FNumber")).asString(), QStringLiteral("I0005"));
        vk::DataSet &ds = *bill->DetailDataSet(QStringLiteral("Cdss"));
        EXPECT_EQ(ds.recordCount(), uses);
        for (ds.first(); !ds.eof(); ds.next()) {
            EXPECT_EQ(ds.fieldByName(QStringLiteral("FItem")).asString(), QStringLiteral("I0005"));
            ds.edit();
            ds.fieldByName(QStringLiteral("FQty")).setValue(9);
            ds.post();
        }
        return vk::ModalResult::Ok;
    });
    QTest::mouseClick(Button(*items, 18), Qt::LeftButton);
    EXPECT_EQ(bills, 1);
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
    EXPECT_EQ(Count(d.proxy, "select count(*) from BomEntry where FItem = 'I0005' and FQty = 9"), uses);
    EXPECT_EQ(Count(d.proxy, "select sum(FQty) from BomEntry where FItem <> 'I0005'"), others); // other lines untouched
    EXPECT_FALSE(items->BeginBusy());
    items->EndBusy();
}

TEST_F(BasicLists, ExportWritesTheListAndKeepsTheRow)
{
    QStringList opened;
    const vk::DocumentOpener old = vk::setDocumentOpener([&](const QString &f) {
        opened << f;
        return true;
    });
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *list = OpenList(main, Customers);
    ASSERT_NE(list, nullptr);
    list->Cds1.setRecNo(3);
    list->RefreshB->setChecked(false);
    QTest::mouseClick(Button(*list, 7), Qt::LeftButton);
    vk::setDocumentOpener(old);
    ASSERT_EQ(opened.size(), 1);
    const QString file = opened.front();
    EXPECT_TRUE(file.endsWith(QStringLiteral(".xlsx")));
    EXPECT_GT(QFileInfo(file).size(), 0);
    EXPECT_EQ(list->Cds1.recNo(), 3);
    // "消息更新" is ticked after an export, as the list's export does.
    EXPECT_TRUE(list->RefreshB->isChecked());
    EXPECT_TRUE(list->FAutoRefresh);
    EXPECT_FALSE(list->BeginBusy());
    list->EndBusy();
}

// A company of 50 000 customers: the list holds the first 20 000 of them in its order, and
// the export writes every row and every shown column as the grid shows them, Chinese whole.
TEST_F(BasicLists, ALongListIsExportedWhole)
{
    Sql("DEMODATA", QStringLiteral("CREATE TABLE Digit (d int)"));
    Sql("DEMODATA", QStringLiteral("INSERT INTO Digit (d) VALUES (0),(1),(2),(3),(4),(5),(6),(7),(8),(9)"));
    Sql("DEMODATA",
        QStringLiteral(u"INSERT INTO Customer (VKI, FNumber, FName, FContact, FPhone, FAddress) "
                       u"SELECT NEWID(), 'V' + RIGHT('0000' + CAST(n AS varchar(10)), 5), N'华东客户' + CAST(n AS "
                       u"varchar(10)), N'联系人“张”', CAST(13800000000 + n AS varchar(20)), N'上海市浦东新区' + "
                       u"CAST(n AS varchar(10)) + N'号' FROM (SELECT a.d + 10 * b.d + 100 * c.d + 1000 * e.d + "
                       u"10000 * f.d AS n FROM Digit a CROSS JOIN Digit b CROSS JOIN Digit c CROSS JOIN Digit e "
                       u"CROSS JOIN Digit f) x WHERE n < 50000"));
    QStringList opened;
    const vk::DocumentOpener old = vk::setDocumentOpener([&](const QString &f) {
        opened << f;
        return true;
    });
    Desktop d = NewDesktop();
    ASSERT_GT(Count(d.proxy, "select count(*) from Customer"), 50000);
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *list = OpenList(main, Customers);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Cds1.recordCount(), 20000);
    list->Cds1.first();
    EXPECT_EQ(list->Cds1.fieldByName(QStringLiteral("FNumber")).asString(), QStringLiteral("C001"));
    QTest::mouseClick(Button(*list, 7), Qt::LeftButton);
    vk::setDocumentOpener(old);
    ASSERT_EQ(opened.size(), 1);
    // The progress line counted the rows as the grid holds them.
    EXPECT_EQ(list->Label4->text(), QStringLiteral(u"正在操作第20000行共20000行"));
    const vk::SheetData sheet = vk::readXlsxFile(opened.front());
    const vk::DataGrid &grid = *list->DBGridEh1;
    QList<int> shown;
    for (int c = 0; c < grid.columns().count(); ++c)
        if (grid.columns().at(c).visible)
            shown << c;
    ASSERT_EQ(sheet.rowCount(), 1 + 20000);
    ASSERT_EQ(sheet.columnCount(), shown.size());
    for (int r = 0; r < 20000; ++r)
        for (int i = 0; i < shown.size(); ++i)
            ASSERT_EQ(sheet.text(r + 2, i + 1), grid.model()->index(r, shown[i]).data(Qt::DisplayRole).toString())
                << "row " << r + 1 << " column " << i + 1;
    EXPECT_EQ(Count(d.proxy, "select count(*) from Customer where FName like N'华东客户%'"), 50000);
    EXPECT_FALSE(list->BeginBusy());
    list->EndBusy();
}

TEST_F(BasicLists, PrintOfAModuleThatIsNoStandardBillEndsWithoutAWord)
{
    RefusingServer server;
    TFChild list(server, nullptr);
    list.FModuleID = QStringLiteral("Zelvo0103");
    list.FModuleClass = QStringLiteral(u"基本资料");
    list.Cds1.createDataSet({{"VKI", vk::FieldType::String, 40}});
    list.Cds1.appendRecord({QStringLiteral("{K-1}")});
    QAction print(QStringLiteral(u"打印(&P)"));
    print.setToolTip(QStringLiteral(u"打印"));
    print.setData(8);
    list.RunOperation(&print);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(list.BeginBusy());
    list.EndBusy();
}

TEST_F(BasicLists, ADeleteInAListThatIsItsOwnTreeReadsTheTreeAgain)
{
    Desktop d = NewDesktop();
    PublishParts(d);
    Sql("DEMOSYS",
        "INSERT INTO modright (module_Newid, modright_rightid_n) SELECT module_Newid, 5 FROM module WHERE module_id_s = N'Zelvo9501'");
    Grant(QStringLiteral("AD"), QStringLiteral("Zelvo9501"), QStringLiteral(u"删除"));
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *parts = OpenList(main, QStringLiteral(u"Zelvo9501 部件;基本资料"));
    ASSERT_NE(parts, nullptr);
    ASSERT_EQ(parts->FTreeModule, QStringLiteral("Zelvo9501"));
    ASSERT_EQ(parts->Tree.recordCount(), 2);
    ASSERT_TRUE(parts->Cds1.locate(QStringLiteral("FNumber"), vk::Variant(QStringLiteral("P2"))));
    QTest::mouseClick(Button(*parts, 5), Qt::LeftButton);
    ASSERT_TRUE(Requeried(*parts, 1));
    EXPECT_EQ(parts->Tree.recordCount(), 1);
}

namespace {

// Catches the workbooks an export opens, and removes them.
struct CaughtExports {
    CaughtExports()
        : previous(vk::setDocumentOpener([this](const QString &f) {
            files << f;
            return true;
        }))
    {}
    ~CaughtExports()
    {
        vk::setDocumentOpener(previous);
        for (const QString &f : files)
            QFile::remove(f);
    }
    QStringList files;
    vk::DocumentOpener previous;
};

// Runs a step, once, when a widget is shown: the export's working panel comes up as the export
// starts writing.
struct StepOnShow : QObject {
    StepOnShow(QWidget *widget, std::function<void()> s)
        : step(std::move(s))
        , watched(widget)
    {
        watched->installEventFilter(this);
    }
    ~StepOnShow() override { watched->removeEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Show && step)
            std::exchange(step, {})();
        return false;
    }
    std::function<void()> step;
    QWidget *watched;
};

} // namespace

// The list's refresh was on its way when the user clicked export: the export writes the rows the
// user saw, and the refreshed rows show once it is done.
TEST_F(BasicLists, ARefreshArrivingDuringAnExportWaitsForItsEnd)
{
    CaughtExports opened;
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *list = OpenList(main, Customers);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Cds1.recordCount(), 40);
    list->Cds1.first();
    const QString name = list->Cds1.fieldByName(QStringLiteral("FName")).asString();
    // Another desktop renames the first customer and deletes half of them; the refresh reads the list again.
    Sql("DEMODATA", QStringLiteral(u"UPDATE Customer SET FName = N'改名公司' WHERE FNumber = 'C001'"));
    Sql("DEMODATA", QStringLiteral("DELETE FROM Customer WHERE FNumber > 'C020'"));
    const vk::Variant refreshed = d.proxy->OpenData(list->FListSelect + list->FListWhere + list->FListOrder);
    ASSERT_TRUE(refreshed.isBytes());
    // The refresh reaches the window as the export's working panel comes up.
    StepOnShow onShow(list->Panel4, [&] { vk::postMessage(list, vk::WM_DATACHANGED, 0, 1, refreshed.toBytes()); });
    QTest::mouseClick(Button(*list, 7), Qt::LeftButton);
    EXPECT_FALSE(onShow.step);
    ASSERT_EQ(opened.files.size(), 1);
    const vk::SheetData sheet = vk::readXlsxFile(opened.files.front());
    EXPECT_EQ(sheet.rowCount(), 41);
    const int nameColumn = [&] {
        for (int c = 1; c <= sheet.columnCount(); ++c)
            if (sheet.text(1, c) == QStringLiteral(u"名称"))
                return c;
        return 0;
    }();
    ASSERT_GT(nameColumn, 0);
    EXPECT_EQ(sheet.text(2, nameColumn), name);
    // Then the refresh shows.
    EXPECT_TRUE(WaitFor([&] { return list->Cds1.recordCount() == 20; }));
    list->Cds1.first();
    EXPECT_EQ(list->Cds1.fieldByName(QStringLiteral("FName")).asString(), QStringLiteral(u"改名公司"));
    EXPECT_FALSE(list->BeginBusy());
    list->EndBusy();
}

// A click on the class tree while the export writes waits like any other work on the list: the
// workbook holds every row the list showed.
TEST_F(BasicLists, AClickOnTheClassTreeDuringAnExportLeavesTheRowsBeingWritten)
{
    CaughtExports opened;
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *items = OpenList(main, QStringLiteral(u"Zelvo0102 物料;基本资料"));
    ASSERT_NE(items, nullptr);
    const int all = Count(d.proxy, "select count(*) from Item");
    ASSERT_EQ(items->Cds1.recordCount(), all);
    vk::TreeList *tree = items->dxDBTreeView1;
    QModelIndex raw;
    for (int r = 0; r < tree->model()->rowCount(); ++r)
        for (int c = 0; c < tree->model()->columnCount(); ++c)
            if (tree->model()->index(r, c).data().toString() == QStringLiteral(u"原材料"))
                raw = tree->model()->index(r, c);
    ASSERT_TRUE(raw.isValid());
    StepOnShow onShow(items->Panel4,
                      [&] { QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(raw).center()); });
    QTest::mouseClick(Button(*items, 7), Qt::LeftButton);
    EXPECT_FALSE(onShow.step);
    ASSERT_EQ(opened.files.size(), 1);
    EXPECT_EQ(vk::readXlsxFile(opened.files.front()).rowCount(), 1 + all);
    // Afterwards the tree filters again.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(raw).center());
    EXPECT_EQ(items->Cds1.recordCount(),
              Count(d.proxy, "select count(*) from Item where FClass in ('01','02','03','06')"));
    EXPECT_FALSE(items->BeginBusy());
    items->EndBusy();
}
