// A receipt of the demo filled from its order's open lines through the modal
// picker, as a user ticks rows and presses "确定".
#include "SourcePickFixture.h"

#include "bills/UBill.h"
#include "engine/BillBuilders.h"
#include "forms/Form.h"
#include "grid/DataGrid.h"
#include "grid/RowHeader.h"
#include "modules/ChildForm.h"
#include "modules/UChild.h"

#include <QTest>
#include <QToolBar>
#include <QToolButton>

TEST_F(SourcePicks, ThePickerTicksOrderLinesIntoTheDemoReceipt)
{
    InstallModuleWindows();
    Desktop d = NewDesktop();
    VkUser = QStringLiteral("AD");
    // The pick's lock thread opens its own connection on the program's client to the program's server.
    struct Globals {
        TKQW *proxy = ServerProxy;
        TVKTCPClient *tcp = TcpClient;
        ~Globals()
        {
            ServerProxy = proxy;
            TcpClient = tcp;
        }
    } globals;
    ServerProxy = d.proxy;
    TcpClient = d.tcp.get();
    auto bill = std::make_unique<TFBILL>();
    bill->ModuleIdText = QStringLiteral("Zelvo0202");
    bill->Proxy = d.proxy;
    bill->setWindowTitle(QStringLiteral(u"添加"));
    bill->Cds1().setData(d.proxy->OpenData(QStringLiteral("select * from POInStock where 1=-1")).toBytes());
    InitBillForm(*bill, QStringLiteral("Zelvo0202"), *d.proxy);
    vk::DataSet &head = bill->Cds1();
    if (head.state() != vk::DataSetState::Insert && head.state() != vk::DataSetState::Edit)
        head.append();
    const QString key = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    head.fieldByName(QStringLiteral("VKI")).setAsString(key);
    vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));

    // The source kind's rules as the header's 源单类型 holds them.
    vk::DataSet *cds = bill->FindDataSet(QStringLiteral("CDS"));
    ASSERT_NE(cds, nullptr);
    cds->setFiltered(false);
    ASSERT_TRUE(cds->locate(QStringLiteral("FFiled"), vk::Variant(QStringLiteral("FSrurceType"))));
    const QString rules = cds->fieldByName(QStringLiteral("FLookUpFileds")).asString();
    const QString copyRules = rules.section(QStringLiteral(":("), 1).section(QStringLiteral(");"), 0, 0);
    ASSERT_FALSE(copyRules.isEmpty());

    QString caption;
    QStringList ticked;
    hook = std::make_unique<vk::ScopedModalHook>([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        auto *list = r.form ? r.form->findChild<TFChild *>() : nullptr;
        if (!list)
            return vk::ModalResult::Cancel;
        caption = r.form->windowTitle();
        vk::DataGrid *grid = list->DBGridEh1;
        grid->show();
        vk::RowHeader *rowsHeader = grid->rowHeader();
        for (int row : {0, 2}) {
            QTest::mouseClick(rowsHeader->viewport(), Qt::LeftButton, {}, rowsHeader->checkBoxRect(row).center());
            list->Cds1.setRecNo(row + 1);
            ticked << list->Cds1.fieldByName(QStringLiteral("VKI")).asString();
        }
        auto *ok = qobject_cast<QToolButton *>(list->ToolBar1->widgetForAction(list->ActOK));
        if (!ok)
            return vk::ModalResult::Cancel;
        QTest::mouseClick(ok, Qt::LeftButton);
        auto *form = qobject_cast<vk::Form *>(r.form);
        return form ? form->modalResult() : vk::ModalResult::Cancel;
    });
    bill->PickSourceRows(QStringLiteral("201"), copyRules, QString(), head, lines, key, QString());
    EXPECT_EQ(caption, QStringLiteral(u"Zelvo0201 采购订单"));
    ASSERT_EQ(ticked.size(), 2);
    ASSERT_EQ(lines.recordCount(), 2);
    QStringList sources;
    for (lines.first(); !lines.eof(); lines.next()) {
        sources << lines.fieldByName(QStringLiteral("FOrderInterID")).asString();
        EXPECT_EQ(lines.fieldByName(QStringLiteral("ZPTYPE")).asString(), QStringLiteral("201"));
        EXPECT_FALSE(lines.fieldByName(QStringLiteral("FItem")).asString().isEmpty());
    }
    EXPECT_EQ(sources, ticked);
    EXPECT_TRUE(boxes.empty());
    // The two locks are written by the pick's own thread.
    EXPECT_TRUE(
        WaitFor([&] { return Scalar("DEMODATA", "SELECT COUNT(*) FROM VKILock WHERE VKI = '" + key + "'") == 2; }));
}

TEST_F(SourcePicks, AScannedItemCodeFillsALineOfTheDemoDelivery)
{
    Desktop d = NewDesktop();
    auto bill = std::make_unique<TFBILL>();
    bill->ModuleIdText = QStringLiteral("Zelvo0302");
    bill->Proxy = d.proxy;
    bill->setWindowTitle(QStringLiteral(u"添加"));
    bill->Cds1().setData(d.proxy->OpenData(QStringLiteral("select * from SOOutStock where 1=-1")).toBytes());
    InitBillForm(*bill, QStringLiteral("Zelvo0302"), *d.proxy);
    vk::DataSet &head = bill->Cds1();
    if (head.state() != vk::DataSetState::Insert && head.state() != vk::DataSetState::Edit)
        head.append();
    const QString key = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    head.fieldByName(QStringLiteral("VKI")).setAsString(key);
    vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
    vk::DataSet *cds = bill->FindDataSet(QStringLiteral("CDS"));
    ASSERT_NE(cds, nullptr);
    cds->setFiltered(false);
    ASSERT_TRUE(cds->locate(QStringLiteral("FFiled"), vk::Variant(QStringLiteral("FSrurceType"))));
    const QString rules = cds->fieldByName(QStringLiteral("FLookUpFileds")).asString();
    const QString itemRules = rules.section(QStringLiteral("102:("), 1).section(QStringLiteral(");"), 0, 0);
    ASSERT_FALSE(itemRules.isEmpty());

    bill->PullSourceByBarCode(QStringLiteral("102"), itemRules, QString(), head, lines, QStringLiteral("69000000007"),
                              key, QString());
    ASSERT_EQ(lines.recordCount(), 1);
    EXPECT_EQ(lines.fieldByName(QStringLiteral("FItem")).asString(), QStringLiteral("I0007"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SourcePicks, TheDemoReturnPicksFromTheDeliveriesRedList)
{
    InstallModuleWindows();
    Desktop d = NewDesktop();
    auto bill = std::make_unique<TFBILL>();
    bill->ModuleIdText = QStringLiteral("Zelvo0304");
    bill->Proxy = d.proxy;
    bill->setWindowTitle(QStringLiteral(u"添加"));
    bill->Cds1().setData(d.proxy->OpenData(QStringLiteral("select * from SOReturn where 1=-1")).toBytes());
    InitBillForm(*bill, QStringLiteral("Zelvo0304"), *d.proxy);
    vk::DataSet &head = bill->Cds1();
    if (head.state() != vk::DataSetState::Insert && head.state() != vk::DataSetState::Edit)
        head.append();
    head.fieldByName(QStringLiteral("FCustomer")).setAsString(QStringLiteral("C001"));
    int mode = -1, rows = -1;
    QString caption;
    hook = std::make_unique<vk::ScopedModalHook>([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        if (auto *list = r.form ? r.form->findChild<TFChild *>() : nullptr) {
            caption = r.form->windowTitle();
            mode = list->FPickMode;
            rows = list->Cds1.active() ? list->Cds1.recordCount() : -1;
        }
        return vk::ModalResult::Cancel;
    });
    bill->PickSourceRows(QStringLiteral("204"), QStringLiteral("FItem!FItem;FQty!FQty;FOrderInterID!VKI;"),
                         QStringLiteral("FTableName.FCustomer!FCustomer;"), head,
                         *bill->DetailDataSet(QStringLiteral("Cdss")), QString(), QStringLiteral(u"红字单据"));
    EXPECT_EQ(caption, QStringLiteral(u"Zelvo0302 销售出库"));
    EXPECT_EQ(mode, 2);
    EXPECT_GE(rows, 0); // the red list's query ran
    EXPECT_TRUE(boxes.empty());
}
