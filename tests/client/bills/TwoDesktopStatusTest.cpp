// Two desktops on one bill: desktop A starts a status action (from its list
// or from the bill window) and, while A's question is on screen, desktop B
// does the same to the bill from its own list on its own connection. A's
// answer then finds the bill changed: its batch changes nothing, A is told
// and shows the bill as stored. Stock, log rows and status say the action
// happened once.
#include "BillSaveFixture.h"

#include "rules/StatusBatch.h"
#include "shell/UMain.h"

#include <QTest>

#include <ostream>

// Named: the unity build puts this file beside others with the same bill keys.
namespace two_desktops {

const QString Receipt = QStringLiteral("{E01F5057-CA02-135E-92B1-D3F28EDE0D7A}");
const QString AuditedOrder = QStringLiteral("{1A61DBE2-2E44-158B-AE97-BA94D0EDA82F}");
const QString ReceiptList = QStringLiteral(u"Zelvo0202 采购入库;标准单据");
const QString OrderList = QStringLiteral(u"Zelvo0201 采购订单;标准单据");

struct RaceCase {
    const char *name;
    const QString &list;
    const QString &key;
    const char *table;
    // B's press before the race, to bring the bill into the status A starts from.
    const char *prepare;
    // What A presses: a list button, or the bill window's action when inWindow.
    const char *press;
    bool inWindow;
    const char *question; // A's question, at which B acts
    const char *other;    // B's list button
    const char *logWord;  // the log rows of B's action: one more after the race
    int status;           // the bill's status afterwards
    double stock;         // W01 / I0088 afterwards (the receipt's cases)
};

void PrintTo(const RaceCase &c, std::ostream *os)
{
    *os << c.name;
}

const RaceCase Cases[] = {
    {"AuditFromTheList", ReceiptList, Receipt, "POInStock", nullptr, "审核", false, "是否审核?", "审核", "审核", 1, 35},
    {"AuditInTheBillWindow", ReceiptList, Receipt, "POInStock", nullptr, "ActA", true, "是否审核?", "审核", "审核", 1,
     35},
    {"UnauditFromTheList", ReceiptList, Receipt, "POInStock", "审核", "审核", false, "是否反审?", "审核", "反审", 0, 0},
    {"UnauditInTheBillWindow", ReceiptList, Receipt, "POInStock", "审核", "ActA", true, "是否反审?", "审核", "反审", 0,
     0},
    {"CloseFromTheList", OrderList, AuditedOrder, "POOrder", nullptr, "关闭", false, "是否关闭?", "关闭", "关闭", 3, 0},
    {"CloseInTheBillWindow", OrderList, AuditedOrder, "POOrder", nullptr, "ActO", true, "是否关闭?", "关闭", "关闭", 3,
     0},
    {"ReopenFromTheList", OrderList, AuditedOrder, "POOrder", "关闭", "关闭", false, "是否反关?", "关闭", "反关", 1, 0},
    // A deletes the unaudited receipt while B audits it: the receipt and its stock stay.
    {"DeleteWhileAudited", ReceiptList, Receipt, "POInStock", nullptr, "删除", false, "是否删除Y/N?", "审核", "审核", 1,
     35},
};

// A desktop's server that runs `afterStatusRead` once, as soon as a bill's status has been read.
class PausingKQW : public TKQW {
public:
    vk::Variant GetVarDB(const QString &DBName, const QString &SQL) override
    {
        const vk::Variant answer = TKQW::GetVarDB(DBName, SQL);
        if (afterStatusRead && SQL.startsWith(QLatin1String("Select FStatus from")))
            std::exchange(afterStatusRead, {})();
        return answer;
    }
    std::function<void()> afterStatusRead;
};

class TwoDesktops : public BillListServer {
protected:
    void SetUp() override
    {
        BillListServer::SetUp();
        a = NewDesktop(new PausingKQW);
        b = NewDesktop();
        ServerProxy = a.proxy;
        mainA = std::make_unique<TFMain>(QStringLiteral("A"), ShellLink{a.proxy, a.tcp.get()});
        mainB = std::make_unique<TFMain>(QStringLiteral("B"), ShellLink{b.proxy, b.tcp.get()});
        mainA->show();
        mainB->show();
    }
    void TearDown() override
    {
        mainA.reset();
        mainB.reset();
        ServerProxy = nullptr;
        BillListServer::TearDown();
    }
    QString Value(const QString &sql)
    {
        appserver::tsql::Session session(server->DataDir(), QStringLiteral("DEMODATA"));
        const auto result = session.execute(sql, QStringLiteral("DEMODATA"));
        if (!result.ok || result.resultSets.empty() || result.resultSets.front().rows.empty())
            return result.ok ? QString() : QStringLiteral("error: ") + result.error.message;
        return result.resultSets.front().rows.front().front().toString();
    }
    qint64 LogRows(const QString &right)
    {
        appserver::tsql::Session session(server->DataDir(), QStringLiteral("DEMOSYS"));
        const auto result = session.execute(
            QStringLiteral("select count(*) from sysLog where FRightName=N'") + right + "'", QStringLiteral("DEMOSYS"));
        return result.ok ? result.resultSets.front().rows.front().front().toInt() : -1;
    }
    static QToolButton *BillButton(TFBILL &bill, const char *action)
    {
        return qobject_cast<QToolButton *>(bill.ToolBar1->widgetForAction(bill.Action(QString::fromLatin1(action))));
    }
    bool Saw(const QString &text) const { return std::find(boxes.begin(), boxes.end(), text) != boxes.end(); }
    // The list's rows read again and shown before the test looks at them: the fresh packet
    // comes as a posted message, and a check made before it is delivered sees the old rows.
    static void Requery(TFChild &list)
    {
        list.RequeryList();
        QCoreApplication::sendPostedEvents(&list, vk::WM_DATACHANGED);
    }

    Desktop a, b;
    std::unique_ptr<TFMain> mainA, mainB;
};

class TwoDesktopStatus : public TwoDesktops, public ::testing::WithParamInterface<RaceCase> {};

TEST_P(TwoDesktopStatus, TheSecondAnswerFindsTheBillChangedAndChangesNothing)
{
    const RaceCase &c = GetParam();
    const QString press = QString::fromUtf8(c.press);
    const QString question = QString::fromUtf8(c.question);
    const QString other = QString::fromUtf8(c.other);
    TFChild *listA = List(*mainA, c.list);
    TFChild *listB = List(*mainB, c.list);
    ASSERT_NE(listA, nullptr);
    ASSERT_NE(listB, nullptr);
    ASSERT_TRUE(Select(*listB, c.key));
    if (c.prepare) {
        Press(*listB, QString::fromUtf8(c.prepare));
        Requery(*listA);
    }
    ASSERT_TRUE(Select(*listA, c.key));
    const qint64 logsBefore = LogRows(QString::fromUtf8(c.logWord));

    // At A's question, B acts; A then answers Yes.
    bool raced = false;
    onQuestion = [&](const QString &text) {
        if (raced || text != question)
            return;
        raced = true;
        Press(*listB, other);
    };
    bool windowShown = false, locked = false, saveEnabled = true;
    onBill = [&](TFBILL &bill) {
        windowShown = true;
        QTest::mouseClick(BillButton(bill, c.press), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] {
            if (bill.TryBeginBusy())
                return false;
            bill.EndBusy();
            return true;
        }));
        locked = !bill.Panel3().isHidden();
        saveEnabled = bill.Action(QStringLiteral("ActSave"))->isEnabled();
        QTest::mouseClick(BillButton(bill, "ActClose"), Qt::LeftButton);
    };
    boxes.clear();
    Press(*listA, c.inWindow ? QStringLiteral(u"修改") : press);
    onQuestion = nullptr;
    onBill = nullptr;

    const std::string seen = QStringList(boxes.begin(), boxes.end()).join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(raced) << seen;
    EXPECT_TRUE(Saw(BillChangedMeanwhile)) << seen;
    EXPECT_EQ(Value(QStringLiteral("select FStatus from ") + c.table + " where VKI='" + c.key + "'"),
              QString::number(c.status));
    EXPECT_EQ(LogRows(QString::fromUtf8(c.logWord)), logsBefore + 1);
    EXPECT_EQ(LogRows(QStringLiteral(u"删除")), 0);
    if (QLatin1String(c.table) == QLatin1String("POInStock")) {
        EXPECT_EQ(
            Value("select ISNULL(SUM(FQty),0) from ICInventory where FStock='W01' and FMaterialID='I0088'").toDouble(),
            c.stock);
        EXPECT_GT(Value("select count(*) from POInStockEntry where MASVKI='" + c.key + "'").toInt(), 0);
    }
    if (c.inWindow) {
        ASSERT_TRUE(windowShown);
        // The window shows the bill as B left it.
        EXPECT_EQ(locked, c.status != 0);
        EXPECT_EQ(saveEnabled, c.status == 0);
    }
}

// Both desktops list one audited 销售订单 at step 2. B moves it on before A presses 下一工序, or
// closes it between A's read of its status and A's move: A's move changes nothing and A is told.
TEST_F(TwoDesktops, AProcessStepOnABillChangedMeanwhileIsRefused)
{
    struct StepCase {
        const char *name;
        const char *before; // B's button before A presses
        const char *during; // B's button once A has read the status
        int status, step;   // the order afterwards
        int stepLogs;       // the 下一工序 rows of the log afterwards: B's
    };
    const StepCase cases[] = {
        {"moved on before", "下一工序", nullptr, 1, 3, 1},
        {"closed meanwhile", nullptr, "关闭", 3, 2, 0},
    };
    const QString orderList = QStringLiteral(u"Zelvo0301 销售订单;标准单据");
    Sql("DEMODATA", "UPDATE SOOrder SET FInterID = 100 + (SELECT COUNT(*) FROM SOOrder o WHERE o.VKI < SOOrder.VKI) "
                    "WHERE FInterID IS NULL");
    const QString order = Value(QStringLiteral("select top 1 VKI from SOOrder order by FBillNo"));
    ASSERT_FALSE(order.isEmpty());
    auto *pausing = static_cast<PausingKQW *>(a.proxy);
    TFChild *listA = List(*mainA, orderList);
    TFChild *listB = List(*mainB, orderList);
    ASSERT_NE(listA, nullptr);
    ASSERT_NE(listB, nullptr);
    for (const StepCase &c : cases) {
        SCOPED_TRACE(c.name);
        Sql("DEMODATA", "UPDATE SOOrder SET FStatus = 1, FProcess = 2 WHERE VKI = '" + order + "'");
        Sql("DEMOSYS", QStringLiteral(u"DELETE FROM sysLog WHERE FRightName = N'下一工序'"));
        Requery(*listA);
        Requery(*listB);
        ASSERT_TRUE(WaitFor([&] { return Select(*listA, order) && Select(*listB, order); }));
        ASSERT_EQ(listA->Cds1.fieldByName(QStringLiteral("FProcess")).asString(), QStringLiteral("2"));
        if (c.before)
            Press(*listB, QString::fromUtf8(c.before));
        bool raced = false;
        if (c.during)
            pausing->afterStatusRead = [&] {
                raced = true;
                Press(*listB, QString::fromUtf8(c.during));
            };
        boxes.clear();
        Press(*listA, QStringLiteral(u"下一工序"));
        pausing->afterStatusRead = nullptr;
        const std::string seen = QStringList(boxes.begin(), boxes.end()).join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(raced, c.during != nullptr);
        EXPECT_TRUE(Saw(BillChangedMeanwhile)) << seen;
        EXPECT_EQ(Value("select FStatus from SOOrder where VKI='" + order + "'"), QString::number(c.status));
        EXPECT_EQ(Value("select FProcess from SOOrder where VKI='" + order + "'"), QString::number(c.step));
        EXPECT_EQ(LogRows(QStringLiteral(u"下一工序")), c.stepLogs);
    }
}

// Two deliveries issuing from one cost layer, audited at once: B audits its own while A answers
// "是否审核?". While the layer holds both, both issues stand, neither taken twice nor lost; when it
// holds one only, A's audit is refused in its batch and moves nothing.
TEST_F(TwoDesktops, TwoDeliveriesOfOneLayerAuditedAtOnceIssueItOnceEach)
{
    const QString deliveryList = QStringLiteral(u"Zelvo0302 销售出库;标准单据");
    const QString layer =
        Value(QStringLiteral("select top 1 VKI from FIFOLayer_V where FLeftQty >= 10 order by FDate"));
    ASSERT_TRUE(layer.startsWith(QLatin1Char('{'))) << layer.toStdString();
    const QString store = Value("select FStock from FIFOLayer where VKI='" + layer + "'");
    const QString item = Value("select FItem from FIFOLayer where VKI='" + layer + "'");
    const QString keyA = QStringLiteral("{A1D0E5A0-0000-4000-8000-00000000000A}");
    const QString keyB = QStringLiteral("{A1D0E5A0-0000-4000-8000-00000000000B}");
    for (const QString &key : {keyA, keyB}) {
        Sql("DEMODATA", "INSERT INTO SOOutStock (VKI, FBillNo, FDate, FCustomer, FStock, FStatus, FUser) VALUES ('" +
                            key + "', 'XS-" + key.mid(35, 1) + "', GETDATE(), 'C001', '" + store +
                            "', 0, N'系统管理员')");
        Sql("DEMODATA", "INSERT INTO SOOutStockEntry (VKI, MASVKI, FEntryID, FItem, FQty, FPrice, FAmount, FLayer) "
                        "VALUES (NEWID(), '" +
                            key + "', 1, '" + item + "', 3.25, 1, 3.25, '" + layer + "')");
    }
    const auto left = [&] { return Value("select FLeftQty from FIFOLayer where VKI='" + layer + "'").toDouble(); };
    const auto onHand = [&] {
        return Value("select ISNULL(SUM(FQty),0) from ICInventory where FStock='" + store + "' and FMaterialID='" +
                     item + "'")
            .toDouble();
    };
    TFChild *listA = List(*mainA, deliveryList);
    TFChild *listB = List(*mainB, deliveryList);
    ASSERT_NE(listA, nullptr);
    ASSERT_NE(listB, nullptr);
    struct Case {
        const char *name;
        double leftBefore; // what the layer holds before the two audits
        bool bothStand;
    };
    for (const Case &c : {Case{"the layer holds both", 10, true}, Case{"the layer holds one", 5, false}}) {
        SCOPED_TRACE(c.name);
        Sql("DEMODATA", "UPDATE SOOutStock SET FStatus = 0 WHERE VKI IN ('" + keyA + "', '" + keyB + "')");
        Sql("DEMODATA",
            "UPDATE FIFOLayer SET FLeftQty = " + QString::number(c.leftBefore) + " WHERE VKI='" + layer + "'");
        Sql("DEMODATA",
            "UPDATE ICInventory SET FQty = 100 WHERE FStock='" + store + "' and FMaterialID='" + item + "'");
        const double stockBefore = onHand();
        Requery(*listA);
        Requery(*listB);
        ASSERT_TRUE(WaitFor([&] { return Select(*listA, keyA) && Select(*listB, keyB); }));
        bool raced = false;
        onQuestion = [&](const QString &text) {
            if (raced || text != QStringLiteral(u"是否审核?"))
                return;
            raced = true;
            Press(*listB, QStringLiteral(u"审核"));
        };
        boxes.clear();
        Press(*listA, QStringLiteral(u"审核"));
        onQuestion = nullptr;
        const std::string seen = QStringList(boxes.begin(), boxes.end()).join(QStringLiteral(" | ")).toStdString();
        ASSERT_TRUE(raced) << seen;
        EXPECT_EQ(Value("select FStatus from SOOutStock where VKI='" + keyB + "'"), QStringLiteral("1")) << seen;
        EXPECT_EQ(Value("select FStatus from SOOutStock where VKI='" + keyA + "'"),
                  c.bothStand ? QStringLiteral("1") : QStringLiteral("0"))
            << seen;
        const double issued = c.bothStand ? 6.5 : 3.25;
        EXPECT_EQ(left(), c.leftBefore - issued);
        EXPECT_EQ(onHand(), stockBefore - issued);
        if (!c.bothStand) {
            EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [](const QString &b) {
                return b.startsWith(QStringLiteral(u"提交审核不成功！"));
            })) << seen;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Races, TwoDesktopStatus, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<RaceCase> &info) { return std::string(info.param.name); });

} // namespace two_desktops
