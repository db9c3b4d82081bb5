// The related documents of the demo's bills against the appserver: orders,
// receipts, deliveries and returns list each other both ways, read from the
// window's lines or from the stored ones; a module listed under another, a
// narrowed module, keys matched as whole items; nothing for a bill without
// links or a refused statement; and the box through the window's widgets.
#include "ModuleFixture.h"

#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "engine/BillBuilders.h"
#include "grid/DataGrid.h"
#include "modules/BillExecutor.h"
#include "rules/RuleHost.h"
#include "rules/SourceList.h"
#include "runtime/ShellCaches.h"
#include "tsql/Session.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << s.toStdString();
}
QT_END_NAMESPACE

namespace {

struct BillKind {
    const char *module, *table;
};
const BillKind Order{"Zelvo0201", "POOrder"}, Receipt{"Zelvo0202", "POInStock"}, SalesOrder{"Zelvo0301", "SOOrder"},
    Delivery{"Zelvo0302", "SOOutStock"}, Return{"Zelvo0304", "SOReturn"}, Arrival{"Zelvo0406", "POOrder"};

const QString SampleReceipt = QStringLiteral("{E01F5057-CA02-135E-92B1-D3F28EDE0D7A}");
const QString SampleDelivery = QStringLiteral("{8005CE74-7218-88FF-4A3A-DF9934B3FF60}");
const QString SampleReturn = QStringLiteral("{7E2A51C4-3B90-4D6F-A815-C94E0B27D3F1}");

// Only the definition: the lines are read from the database.
class DefinitionOnly : public RuleHost {
public:
    DefinitionOnly(TKQW &proxy, vk::DataSet &cds)
        : proxy_(proxy)
        , cds_(cds)
    {}
    vk::DataSet *DefinitionDataSet() override { return &cds_; }
    TKQW *Server() override { return &proxy_; }

private:
    TKQW &proxy_;
    vk::DataSet &cds_;
};

class WindowHost : public RuleHost {
public:
    explicit WindowHost(TFBILL &bill)
        : bill_(bill)
    {}
    vk::DataSet *DefinitionDataSet() override { return bill_.FindDataSet(QStringLiteral("CDS")); }
    TKQW *Server() override { return bill_.Proxy; }
    vk::DataSet *WindowDataSet(const QString &name) override { return bill_.FindDataSet(name); }

private:
    TFBILL &bill_;
};

class SourceList : public ModuleServer {
protected:
    void SetUp() override
    {
        ModuleServer::SetUp();
        watch = std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box) {
                boxes.push_back(r.box->text);
                return vk::ModalResult::Ok;
            }
            if (auto *bill = qobject_cast<TFBILL *>(r.form)) {
                const vk::Field *vki = bill->Cds1().findField(QStringLiteral("VKI"));
                opened << bill->ModuleIdText + QLatin1Char('|') + bill->windowTitle() + QLatin1Char('|') +
                              (vki ? vki->asString() : QString());
            }
            return vk::ModalResult::Cancel;
        });
        d = NewDesktop();
    }
    void TearDown() override
    {
        watch.reset();
        ModuleServer::TearDown();
    }

    std::unique_ptr<TFBILL> Open(const BillKind &kind, const QString &key, QWidget *parent = nullptr)
    {
        auto bill = std::make_unique<TFBILL>(parent);
        bill->ModuleIdText = QString::fromLatin1(kind.module);
        bill->Proxy = d.proxy;
        bill->setWindowTitle(QStringLiteral(u"修改"));
        bill->Cds1().setData(d.proxy
                                 ->OpenData(QStringLiteral("select * from ") + QString::fromLatin1(kind.table) +
                                            QStringLiteral(" where VKI='") + key + "'")
                                 .toBytes());
        InitBillForm(*bill, bill->ModuleIdText, *d.proxy);
        ApplyBillOpenState(*bill, false);
        return bill;
    }
    // "FTYPE|Moduleid|FName|FBillNo" per row; "none" for an empty answer.
    static QStringList Listed(const vk::Variant &packet)
    {
        if (!packet.isBytes())
            return {QStringLiteral("none")};
        vk::DataSet rows;
        rows.setData(packet.toBytes());
        QStringList out;
        for (rows.first(); !rows.eof(); rows.next())
            out << rows.fieldByName(QStringLiteral("FTYPE")).asString() + QLatin1Char('|') +
                       rows.fieldByName(QStringLiteral("Moduleid")).asString() + QLatin1Char('|') +
                       rows.fieldByName(QStringLiteral("FName")).asString() + QLatin1Char('|') +
                       rows.fieldByName(QStringLiteral("FBillNo")).asString();
        return out;
    }
    // The list from the window's lines, checked against the one from the stored lines.
    QStringList ListOf(const BillKind &kind, const QString &key)
    {
        auto bill = Open(kind, key);
        WindowHost window(*bill);
        const QStringList fromWindow = Listed(BuildSourceList(bill->ModuleIdText, key, window));
        vk::DataSet cds;
        cds.setData(bill->FindDataSet(QStringLiteral("CDS"))->data());
        DefinitionOnly stored(*d.proxy, cds);
        EXPECT_EQ(Listed(BuildSourceList(bill->ModuleIdText, key, stored)), fromWindow) << kind.module;
        return fromWindow;
    }
    QStringList Rows(const QString &sql)
    {
        appserver::tsql::Session session(server->DataDir(), QStringLiteral("DEMODATA"));
        const auto result = session.execute(sql, QStringLiteral("DEMODATA"));
        QStringList rows;
        if (!result.ok || result.resultSets.empty())
            return {QStringLiteral("error: ") + result.error.message};
        for (const auto &row : result.resultSets.front().rows) {
            QStringList values;
            for (const auto &v : row)
                values << (v.isNull() ? QString() : v.toString());
            rows << values.join(QLatin1Char('|'));
        }
        return rows;
    }
    QString One(const QString &sql)
    {
        const QStringList rows = Rows(sql);
        return rows.isEmpty() ? QString() : rows.front();
    }
    QString BillNo(const BillKind &kind, const QString &key)
    {
        return One(QStringLiteral("select FBillNo from ") + QString::fromLatin1(kind.table) +
                   QStringLiteral(" where VKI='") + key + "'");
    }

    Desktop d;
    std::unique_ptr<vk::ScopedModalHook> watch;
    QStringList opened;
};

QString Up(const char *module, const char *name, const QString &billNo)
{
    return QStringLiteral(u"上查|") + QString::fromLatin1(module) + QLatin1Char('|') + QString::fromUtf8(name) +
           QLatin1Char('|') + billNo;
}
QString Down(const char *module, const char *name, const QString &billNo)
{
    return QStringLiteral(u"下查|") + QString::fromLatin1(module) + QLatin1Char('|') + QString::fromUtf8(name) +
           QLatin1Char('|') + billNo;
}

} // namespace

TEST_F(SourceList, EveryDemoLinkListsBothWays)
{
    // The sample documents and those their lines point to.
    const QString order =
        One(QStringLiteral("select distinct o.MASVKI from POOrderEntry o inner join POInStockEntry e on "
                           "e.FOrderInterID = o.VKI where e.MASVKI = '") +
            SampleReceipt + "'");
    const QString salesOrder =
        One(QStringLiteral("select distinct o.MASVKI from SOOrderEntry o inner join SOOutStockEntry e on "
                           "e.FOrderInterID = o.VKI where e.MASVKI = '") +
            SampleDelivery + "'");
    ASSERT_FALSE(order.isEmpty());
    ASSERT_FALSE(salesOrder.isEmpty());
    ASSERT_FALSE(order.contains(QLatin1Char('|'))) << "one order per sample";
    const QString orderNo = BillNo(Order, order), receiptNo = BillNo(Receipt, SampleReceipt),
                  salesOrderNo = BillNo(SalesOrder, salesOrder), deliveryNo = BillNo(Delivery, SampleDelivery),
                  returnNo = BillNo(Return, SampleReturn);
    // Every receipt taken from the order (the demo may hold more than the sample).
    QStringList receipts;
    for (const QString &no :
         Rows(QStringLiteral("select distinct h.FBillNo from POInStock h inner join POInStockEntry e on e.MASVKI = "
                             "h.VKI inner join POOrderEntry o on o.VKI = e.FOrderInterID where o.MASVKI = '") +
              order + QStringLiteral("' order by h.FBillNo")))
        receipts << Down("Zelvo0202", "采购入库", no);

    struct Case {
        BillKind kind;
        QString key;
        QStringList expected;
    };
    const Case cases[] = {
        {Receipt, SampleReceipt, {Up("Zelvo0201", "采购订单", orderNo)}},
        {Order, order, receipts},
        // The warehouse's view of the orders lists under 采购订单, and so finds the receipts made from them.
        {Arrival, order, receipts},
        {SalesOrder, salesOrder, {Down("Zelvo0302", "销售出库", deliveryNo)}},
        {Delivery,
         SampleDelivery,
         {Up("Zelvo0301", "销售订单", salesOrderNo), Down("Zelvo0304", "销售退货", returnNo)}},
        {Return, SampleReturn, {Up("Zelvo0302", "销售出库", deliveryNo)}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ListOf(c.kind, c.key), c.expected) << c.kind.module;
}

TEST_F(SourceList, TwoLinesFromOneSourceRowListItOnce)
{
    // Both return lines from the delivery's first line.
    const QString firstLine = One(QStringLiteral("select VKI from SOOutStockEntry where MASVKI='") + SampleDelivery +
                                  QStringLiteral("' and FEntryID=1"));
    Sql("DEMODATA", QStringLiteral("UPDATE SOReturnEntry SET FOrderInterID='") + firstLine +
                        QStringLiteral("' WHERE MASVKI='") + SampleReturn + "'");
    EXPECT_EQ(ListOf(Return, SampleReturn), QStringList{Up("Zelvo0302", "销售出库", BillNo(Delivery, SampleDelivery))});
    EXPECT_EQ(ListOf(Delivery, SampleDelivery).filter(QStringLiteral(u"下查")),
              QStringList{Down("Zelvo0304", "销售退货", BillNo(Return, SampleReturn))});
}

TEST_F(SourceList, ASourceListedUnderAnotherModuleShowsAsThatModule)
{
    // A receipt line taken from the warehouse's view of an order is listed as 采购订单.
    Sql("DEMODATA", QStringLiteral("UPDATE POInStockEntry SET FSrurceType=235 WHERE MASVKI='") + SampleReceipt +
                        QStringLiteral("' and FEntryID=1"));
    const QStringList listed = ListOf(Receipt, SampleReceipt);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_TRUE(listed.front().startsWith(QStringLiteral(u"上查|Zelvo0201|采购订单|"))) << listed.front().toStdString();
}

TEST_F(SourceList, AModuleListedUnderItselfEndsTheSearch)
{
    // 到货预报 names itself: the search for the module to list under stops there.
    Sql("DEMOSYS", QStringLiteral("UPDATE TClassBill SET AfterSave='SrurceListMod:Zelvo0406;' WHERE FID=235"));
    Sql("DEMODATA", QStringLiteral("UPDATE POInStockEntry SET FSrurceType=235 WHERE MASVKI='") + SampleReceipt + "'");
    const QStringList listed = ListOf(Receipt, SampleReceipt);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_TRUE(listed.front().startsWith(QStringLiteral(u"上查|Zelvo0406|到货预报|"))) << listed.front().toStdString();
}

TEST_F(SourceList, EachSourceKindReadsItsOwnModulesTable)
{
    // One receipt line taken from a sales order line: both sources are found, each in its own table.
    const QString salesLine = One(QStringLiteral("select VKI from SOOrderEntry where MASVKI='") +
                                  One(QStringLiteral("select top 1 MASVKI from SOOrderEntry order by MASVKI")) +
                                  QStringLiteral("' and FEntryID=1"));
    Sql("DEMODATA", QStringLiteral("UPDATE POInStockEntry SET FSrurceType=203, FOrderInterID='") + salesLine +
                        QStringLiteral("' WHERE MASVKI='") + SampleReceipt + QStringLiteral("' and FEntryID=1"));
    const QStringList listed = ListOf(Receipt, SampleReceipt);
    ASSERT_EQ(listed.size(), 2) << listed.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(listed[0].startsWith(QStringLiteral(u"上查|Zelvo0201|采购订单|")));
    EXPECT_TRUE(listed[1].startsWith(QStringLiteral(u"上查|Zelvo0301|销售订单|")));
}

TEST_F(SourceList, TheNarrowedModuleListsOnlyWhatPassesItsCondition)
{
    // 销售退货 lists under a delivery only by lines that give something back.
    Sql("DEMODATA", QStringLiteral("UPDATE SOReturnEntry SET FQty=0 WHERE MASVKI='") + SampleReturn + "'");
    EXPECT_EQ(ListOf(Delivery, SampleDelivery).filter(QStringLiteral(u"下查")), QStringList{});
    // The return still names its delivery.
    EXPECT_EQ(ListOf(Return, SampleReturn).size(), 1);
}

TEST_F(SourceList, SourceKindsMatchAsWholeItemsNotAsText)
{
    // A field keyed 1204 takes no lines of the module 204.
    Sql("DEMOSYS", QStringLiteral("UPDATE TClassBillEntry SET FComboBoxKey='1204' WHERE FID=206 AND "
                                  "FFiled='FSrurceType'"));
    EXPECT_EQ(ListOf(Delivery, SampleDelivery).filter(QStringLiteral(u"下查")), QStringList{});
}

TEST_F(SourceList, NumbersAndKeysStayValues)
{
    // The receipt's lines taken from 到货预报 (listed under 采购订单), which the receipt's kinds offer.
    Sql("DEMOSYS", QStringLiteral("UPDATE TClassBillEntry SET FComboBoxKey='201'+CHAR(13)+CHAR(10)+'235' WHERE FID=202 "
                                  "AND FFiled='FSrurceType'"));
    Sql("DEMODATA", QStringLiteral("UPDATE POInStockEntry SET FSrurceType=235 WHERE MASVKI='") + SampleReceipt + "'");
    const QString order = One(QStringLiteral("select top 1 o.MASVKI from POOrderEntry o inner join POInStockEntry e on "
                                             "e.FOrderInterID = o.VKI where e.MASVKI = '") +
                              SampleReceipt + "'");
    auto bill = Open(Order, order);
    WindowHost window(*bill);
    const QString receipt = Down("Zelvo0202", "采购入库", BillNo(Receipt, SampleReceipt));
    EXPECT_TRUE(Listed(BuildSourceList(QStringLiteral("Zelvo0201"), order, window)).contains(receipt));
    // "_" is no wildcard: 到货预报 lists under Zelvo0201, not under "Zelvo02_1".
    EXPECT_EQ(Listed(BuildSourceList(QStringLiteral("Zelvo02_1"), order, window)), QStringList{QStringLiteral("none")});
    // A quote ends no literal: nothing is found, nothing fails.
    EXPECT_EQ(Listed(BuildSourceList(QStringLiteral("Zelvo0201"), order + QStringLiteral("' OR '1'='1"), window)),
              QStringList{QStringLiteral("none")});
}

TEST_F(SourceList, AChangedDefinitionIsReadAgain)
{
    // The order's definition, read for the first list, changes: the next list shows the new one.
    const QString orderNo = BillNo(Order, One(QStringLiteral("select top 1 o.MASVKI from POOrderEntry o inner join "
                                                             "POInStockEntry e on e.FOrderInterID = o.VKI where "
                                                             "e.MASVKI = '") +
                                              SampleReceipt + "'"));
    EXPECT_EQ(ListOf(Receipt, SampleReceipt), QStringList{Up("Zelvo0201", "采购订单", orderNo)});
    Sql("DEMOSYS", QStringLiteral("UPDATE TClassBill SET FName=N'采购订单（新）' WHERE FID=201"));
    EXPECT_EQ(ListOf(Receipt, SampleReceipt), QStringList{Up("Zelvo0201", "采购订单（新）", orderNo)});
}

TEST_F(SourceList, AListedAgainFromTheCachesSeesChangedLinesAndPublishedDefinitions)
{
    // As the running program: definitions kept in the shell's caches until a publish empties them.
    Caches = std::make_shared<ShellCaches>();
    struct Reset {
        ~Reset() { Caches.reset(); }
    } reset;
    const QString orderLine = One(QStringLiteral("select top 1 FOrderInterID from POInStockEntry where MASVKI='") +
                                  SampleReceipt + QStringLiteral("' order by FEntryID"));
    const QString orderNo =
        BillNo(Order, One(QStringLiteral("select MASVKI from POOrderEntry where VKI='") + orderLine + "'"));
    auto bill = Open(Receipt, SampleReceipt);
    WindowHost window(*bill);
    const auto list = [&] { return Listed(BuildSourceList(bill->ModuleIdText, SampleReceipt, window)); };
    EXPECT_EQ(list(), QStringList{Up("Zelvo0201", "采购订单", orderNo)});
    // Asked again, only the final select goes to the server.
    const auto before = d.proxy->RequestCount();
    EXPECT_EQ(list(), QStringList{Up("Zelvo0201", "采购订单", orderNo)});
    EXPECT_EQ(d.proxy->RequestCount() - before, 1u);

    // A line of the window now taken from another order: both orders are listed.
    const QString other = One(QStringLiteral("select top 1 o.VKI from POOrderEntry o where o.MASVKI <> (select MASVKI "
                                             "from POOrderEntry where VKI='") +
                              orderLine + QStringLiteral("') order by o.MASVKI"));
    const QString otherNo =
        BillNo(Order, One(QStringLiteral("select MASVKI from POOrderEntry where VKI='") + other + "'"));
    ASSERT_FALSE(otherNo.isEmpty());
    vk::DataSet *lines = bill->DetailDataSet(QStringLiteral("Cdss"));
    lines->last();
    lines->edit();
    lines->fieldByName(QStringLiteral("FOrderInterID")).setAsString(other);
    lines->post();
    QStringList both{Up("Zelvo0201", "采购订单", orderNo), Up("Zelvo0201", "采购订单", otherNo)};
    both.sort();
    EXPECT_EQ(list(), both);

    // A renamed module shows its new name once publishing has emptied the caches.
    Sql("DEMOSYS", QStringLiteral("UPDATE TClassBill SET FName=N'采购订单（新）' WHERE FID=201"));
    Caches->BillDefCache.Clear();
    QStringList renamed{Up("Zelvo0201", "采购订单（新）", orderNo), Up("Zelvo0201", "采购订单（新）", otherNo)};
    renamed.sort();
    EXPECT_EQ(list(), renamed);
}

TEST_F(SourceList, ABillWithoutLinksOrARefusedStatementShowsNothing)
{
    // An order that no receipt took.
    const QString open = One(QStringLiteral("select top 1 h.VKI from POOrder h where not exists (select 1 from "
                                            "POOrderEntry o inner join POInStockEntry e on e.FOrderInterID = o.VKI "
                                            "where o.MASVKI = h.VKI)"));
    ASSERT_FALSE(open.isEmpty());
    EXPECT_EQ(ListOf(Order, open), QStringList{QStringLiteral("none")});
    // A condition naming a missing column: the server refuses, the list is empty.
    Sql("DEMOSYS", QStringLiteral("UPDATE TClassBill SET AfterSave=REPLACE(AfterSave, 'FCdss.FQty>0', "
                                  "'FCdss.NoSuchColumn>0') WHERE FID=206"));
    EXPECT_EQ(ListOf(Delivery, SampleDelivery), QStringList{QStringLiteral("none")});
}

TEST_F(SourceList, TheBoxListsOpensAndClosesThroughTheWidgets)
{
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    auto bill = Open(Delivery, SampleDelivery, &main);
    bill->show();
    ASSERT_TRUE(WaitFor([&] { return bill->isVisible(); }));
    auto *box = bill->findChild<QGroupBox *>(QStringLiteral("SourceList"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isVisible());

    auto *button =
        qobject_cast<QToolButton *>(bill->ToolBar1->widgetForAction(bill->Action(QStringLiteral("ActSourceList"))));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral(u"关联查询"));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(box->isVisible());
    auto *grid = box->findChild<vk::DataGrid *>(QStringLiteral("DBGridSourceList"));
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->model()->rowCount(), 2);

    // The second row is the return (ordered 上查 before 下查): a double click opens it for browsing.
    const QPoint at = grid->visualRect(grid->model()->index(1, 1)).center();
    QMouseEvent click(QEvent::MouseButtonDblClick, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid->viewport(), &click);
    ASSERT_TRUE(WaitFor([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{QStringLiteral(u"Zelvo0304|浏览|") + SampleReturn});
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();

    // "X" hides the box; the button shows it again, and again hides it.
    QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("Button2")), Qt::LeftButton);
    EXPECT_FALSE(box->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(box->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(box->isVisible());

    // A bill without links: the box stays hidden.
    const QString open = One(QStringLiteral("select top 1 h.VKI from POOrder h where not exists (select 1 from "
                                            "POOrderEntry o inner join POInStockEntry e on e.FOrderInterID = o.VKI "
                                            "where o.MASVKI = h.VKI)"));
    auto lonely = Open(Order, open, &main);
    lonely->show();
    QTest::mouseClick(
        qobject_cast<QToolButton *>(lonely->ToolBar1->widgetForAction(lonely->Action(QStringLiteral("ActSourceList")))),
        Qt::LeftButton);
    EXPECT_FALSE(lonely->findChild<QGroupBox *>(QStringLiteral("SourceList"))->isVisible());
}
