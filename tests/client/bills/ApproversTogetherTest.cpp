// Approvers of the demo's 采购订单 at their own desktops (step 1 by 采购组, so U01,
// and by AD, a member of 'Administrators'; step 2 by AD and here also by U02),
// each pressing "审核" in the bill window and deciding in the approval dialog
// while another approver's desktop acts on the same bill: each step is
// decided once, the bill is audited exactly when every step passed, and the
// approver whose decision did not count is told so.
#include "BillSaveFixture.h"

#include "bills/TFReviewed.h"
#include "rules/StatusBatch.h"
#include "runtime/ReviewSwitch.h"
#include "shell/UMain.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QTest>

#include <deque>
#include <ostream>
#include <utility>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << s.toStdString();
}
QT_END_NAMESPACE

namespace approvers_together {

const QString Definition = QStringLiteral("{A1101000-0000-4000-8000-000000000001}");
const QString StepTwo = QStringLiteral("{A1101000-0000-4000-8000-000000000012}");

enum class Answer { Pass, Reject };

// The reply to a decision's write never comes: the write reached the server first, or not.
class ReplyLosingKQW : public TKQW {
public:
    enum class Lose { Nothing, AfterTheWrite, TheWrite };
    int UpdateDataDB(const QString &DBName, const QString &SQL, const vk::Variant &Delta) override
    {
        const Lose now = std::exchange(lose, Lose::Nothing);
        if (now == Lose::Nothing)
            return TKQW::UpdateDataDB(DBName, SQL, Delta);
        if (now == Lose::AfterTheWrite)
            TKQW::UpdateDataDB(DBName, SQL, Delta);
        return 0; // as a reply that never came reads
    }
    Lose lose = Lose::Nothing;
};

// One approver's turn at the dialog: who decides, how, with which remark, and what another
// desktop does while the dialog is open.
struct Turn {
    QString user;
    Answer answer = Answer::Pass;
    QString remark;
    std::function<void()> meanwhile;
};

class ApproversTogether : public BillListServer {
protected:
    void SetUp() override
    {
        BillListServer::SetUp();
        ReviewedEnabled = true;
        // U02 approves step 2 besides AD, so that the two steps have approvers of their own.
        Sql(QStringLiteral("DEMODATA"),
            QStringLiteral("INSERT INTO ReviewedEntry2 (VKI, MASVKI, DMASVKI, FSrurceT, [User]) VALUES (NEWID(), '") +
                Definition + "', '" + StepTwo + "', 201, 'U02')");
        watch = std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box) {
                boxes.push_back(VkUser + QLatin1Char(':') + r.box->text);
                return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
            }
            auto *dialog = qobject_cast<TFReviewed *>(r.form);
            if (!dialog || turns.empty()) // a list's query dialog is taken as it opens
                return r.form && r.form->objectName() == QLatin1String("FDialog") ? vk::ModalResult::Ok
                                                                                  : vk::ModalResult::Cancel;
            Turn turn = turns.front();
            turns.pop_front();
            dialog->show();
            if (turn.meanwhile)
                turn.meanwhile();
            VkUser = turn.user; // the other desktop's action ran as its own user
            if (!turn.remark.isEmpty())
                Type(dialog->DBMemoEh1, turn.remark);
            QTest::mouseClick(turn.answer == Answer::Pass ? dialog->Button1 : dialog->Button2, Qt::LeftButton);
            return dialog->modalResult();
        });
    }
    void TearDown() override
    {
        ReviewedEnabled = false;
        VkUser = QStringLiteral("AD");
        ServerProxy = nullptr;
        BillListServer::TearDown();
    }

    // Typed as a user types: keys for plain letters, the input method's commits for the rest.
    static void Type(QWidget *editor, const QString &text)
    {
        editor->setFocus();
        qsizetype i = 0;
        while (i < text.size()) {
            const bool plain = text.at(i).unicode() < 0x80;
            qsizetype j = i;
            while (j < text.size() && (text.at(j).unicode() < 0x80) == plain)
                ++j;
            if (plain) {
                for (const QChar c : text.mid(i, j - i))
                    c == QLatin1Char('\n') ? QTest::keyClick(editor, Qt::Key_Return)
                                           : QTest::keyClicks(editor, QString(c));
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(text.mid(i, j - i));
                QApplication::sendEvent(editor, &commit);
            }
            i = j;
        }
    }
    // A new order with one line, saved as it is added.
    std::unique_ptr<TFBILL> NewOrder(TKQW &proxy, QString &key)
    {
        auto bill = OpenOrder(proxy, QStringLiteral(u"添加"));
        bill->show();
        key = NewKey();
        FillNewHeader(*bill, key);
        AddLine(*bill, 1, QStringLiteral("I0001"), 2, 3.5);
        QTest::mouseClick(SaveButton(*bill), Qt::LeftButton);
        return bill;
    }
    // The bill opened at another desktop as its list opens it.
    std::unique_ptr<TFBILL> Open(TKQW &proxy, const QString &key)
    {
        auto bill = OpenOrder(proxy, QStringLiteral(u"修改"), key);
        bill->show();
        return bill;
    }
    // "审核" pressed by the user.
    void Audit(TFBILL &bill, const QString &user)
    {
        VkUser = user;
        QTest::mouseClick(
            qobject_cast<QToolButton *>(bill.ToolBar1->widgetForAction(bill.Action(QStringLiteral("ActA")))),
            Qt::LeftButton);
    }
    // Each step as entry:status:user.
    QStringList Steps(const QString &key)
    {
        return Rows(QStringLiteral("select FEntryID, FStatus, [User] from ReviewEntry where SrurceVKI='") + key +
                    QStringLiteral("' order by FEntryID"));
    }
    qint64 Status(const QString &key)
    {
        return Count(QStringLiteral("select FStatus from POOrder where VKI='") + key + "'");
    }
    static bool Editable(TFBILL &bill) { return bill.Action(QStringLiteral("ActSave"))->isEnabled(); }

    std::deque<Turn> turns;
};

// Two approvers decide while the other's dialog is open; the one outside decides last.
TEST_F(ApproversTogether, EachStepIsDecidedOnceAndTheBillFollowsTheSteps)
{
    struct Case {
        const char *name;
        Turn outer, inner; // the inner approver decides while the outer one's dialog is open
        QStringList steps; // afterwards
        qint64 status;     // the bill's FStatus afterwards
        bool outerCounts;  // the outer approver's decision was stored
    };
    const QString u01 = QStringLiteral("U01"), ad = QStringLiteral("AD"), u02 = QStringLiteral("U02");
    const Case cases[] = {
        {"both pass the first step",
         {u01, Answer::Pass, {}, {}},
         {ad, Answer::Pass, {}, {}},
         {QStringLiteral("1|1|AD"), QStringLiteral("2|0|NULL")},
         5,
         false},
        {"one passes the first step while the other rejects it",
         {u01, Answer::Reject, {}, {}},
         {ad, Answer::Pass, {}, {}},
         {QStringLiteral("1|1|AD"), QStringLiteral("2|0|NULL")},
         5,
         false},
        {"one rejects the first step while the other passes it",
         {ad, Answer::Pass, {}, {}},
         {u01, Answer::Reject, {}, {}},
         {QStringLiteral("1|2|U01"), QStringLiteral("2|0|NULL")},
         0,
         false},
        {"the second step passes while the first one's approver decides",
         {u01, Answer::Pass, {}, {}},
         {u02, Answer::Pass, {}, {}},
         {QStringLiteral("1|1|U01"), QStringLiteral("2|1|U02")},
         1,
         true},
        {"the first step passes while the second one's approver decides",
         {u02, Answer::Pass, {}, {}},
         {u01, Answer::Pass, {}, {}},
         {QStringLiteral("1|1|U01"), QStringLiteral("2|1|U02")},
         1,
         true},
        {"the second step is rejected while the first passes",
         {u01, Answer::Pass, {}, {}},
         {u02, Answer::Reject, {}, {}},
         {QStringLiteral("1|1|U01"), QStringLiteral("2|2|U02")},
         5,
         true},
    };
    Desktop a = NewDesktop();
    Desktop b = NewDesktop();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString key;
        VkUser = QStringLiteral("AD");
        auto first = NewOrder(*a.proxy, key);
        auto second = Open(*b.proxy, key);
        boxes.clear();
        Turn outer = c.outer;
        const QString innerUser = c.inner.user;
        outer.meanwhile = [&] { Audit(*second, innerUser); };
        turns = {outer, c.inner};
        Audit(*first, c.outer.user);
        EXPECT_TRUE(turns.empty());
        EXPECT_EQ(Steps(key), c.steps);
        EXPECT_EQ(Status(key), c.status);
        // The window shows the bill as stored; where its approver's decision counted, it follows.
        EXPECT_EQ(first->Cds1().fieldByName(QStringLiteral("FStatus")).asInteger(), c.status);
        if (c.outerCounts) {
            EXPECT_EQ(Editable(*first), c.status == 0);
        }
        // The approver whose decision did not count hears why, and only then.
        const std::vector<QString> told =
            c.outerCounts ? std::vector<QString>{}
                          : std::vector<QString>{c.outer.user + QStringLiteral(u":审批流：") + BillChangedMeanwhile};
        EXPECT_EQ(boxes, told);
    }
}

// Another desktop saves the bill while the approver decides: the save before the decision
// stands and the approval goes on; its next save, on the bill now under approval, is refused and
// changes nothing.
TEST_F(ApproversTogether, ASaveWhileTheApproverDecidesHoldsOnlyBeforeTheApproval)
{
    Desktop a = NewDesktop();
    Desktop b = NewDesktop();
    QString key;
    VkUser = QStringLiteral("AD");
    auto first = NewOrder(*a.proxy, key);
    auto second = Open(*b.proxy, key);
    const auto saveQty = [&](double qty) {
        vk::DataSet &lines = *second->DetailDataSet(QStringLiteral("Cdss"));
        lines.first();
        lines.edit();
        lines.fieldByName(QStringLiteral("FQty")).setValue(qty);
        lines.post();
        QTest::mouseClick(SaveButton(*second), Qt::LeftButton);
    };
    const QString qtyFour =
        QStringLiteral("select count(*) from POOrderEntry where FQty=4 and MASVKI='") + key + QLatin1Char('\'');
    turns = {{QStringLiteral("U01"), Answer::Pass, {}, [&] {
                  VkUser = QStringLiteral("AD");
                  saveQty(4);
              }}};
    boxes.clear();
    Audit(*first, QStringLiteral("U01"));
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"AD:保存成功！")}); // the approver hears nothing
    EXPECT_EQ(Count(qtyFour), 1);
    EXPECT_EQ(Steps(key), (QStringList{QStringLiteral("1|1|U01"), QStringLiteral("2|0|NULL")}));
    EXPECT_EQ(Status(key), 5);

    VkUser = QStringLiteral("AD");
    boxes.clear();
    saveQty(6);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes.front().startsWith(QStringLiteral("AD:")) && boxes.front().contains(BillChangedMeanwhile))
        << boxes.front().toStdString();
    EXPECT_EQ(Count(qtyFour), 1);
    EXPECT_EQ(Status(key), 5);
}

// The reply to the last step's decision is lost: the decision counts once, and the bill is
// audited on it without a word of failure; lost before the write, nothing counts and the approver
// is told.
TEST_F(ApproversTogether, ADecisionWhoseReplyIsLostCountsOnceOrNotAtAll)
{
    using Lose = ReplyLosingKQW::Lose;
    struct Case {
        const char *name;
        Lose lose;
        QStringList steps;
        qint64 status;
        QStringList told;
    };
    const Case cases[] = {
        {"written", Lose::AfterTheWrite, {QStringLiteral("1|1|U01"), QStringLiteral("2|1|U02")}, 1, {}},
        {"not written",
         Lose::TheWrite,
         {QStringLiteral("1|1|U01"), QStringLiteral("2|0|NULL")},
         5,
         {QStringLiteral(u"U02:审批流：保存审批结果不成功！")}},
    };
    auto *losing = new ReplyLosingKQW;
    Desktop d = NewDesktop(losing);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString key;
        VkUser = QStringLiteral("AD");
        auto bill = NewOrder(*d.proxy, key);
        turns = {{QStringLiteral("U01"), Answer::Pass, {}, {}}};
        Audit(*bill, QStringLiteral("U01"));
        ASSERT_EQ(Status(key), 5);
        boxes.clear();
        losing->lose = c.lose;
        turns = {{QStringLiteral("U02"), Answer::Pass, {}, {}}};
        Audit(*bill, QStringLiteral("U02"));
        EXPECT_EQ(Steps(key), c.steps);
        EXPECT_EQ(Status(key), c.status);
        EXPECT_EQ(QStringList(boxes.begin(), boxes.end()), c.told);
        EXPECT_EQ(bill->Cds1().fieldByName(QStringLiteral("FStatus")).asInteger(), c.status);
    }
}

// The remark is stored as typed, in any script, with quotes and line breaks, up to the column's
// 200 characters.
TEST_F(ApproversTogether, TheRemarkIsStoredAsTyped)
{
    const QString remarks[] = {
        QStringLiteral(u"同意"),
        QStringLiteral("it's \"fine\"; -- '' ok"),
        QStringLiteral(u"第一行\n第二行\n"),
        QString(200, QChar(0x5BA1)),
    };
    Desktop d = NewDesktop();
    for (const QString &remark : remarks) {
        SCOPED_TRACE(remark.left(20).toStdString());
        QString key;
        VkUser = QStringLiteral("AD");
        auto bill = NewOrder(*d.proxy, key);
        boxes.clear();
        turns = {{QStringLiteral("U01"), Answer::Pass, remark, {}}};
        Audit(*bill, QStringLiteral("U01"));
        EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
        appserver::tsql::Session session(server->DataDir(), QStringLiteral("DEMODATA"));
        const auto r = session.execute(
            QStringLiteral("select Remark from ReviewEntry where FEntryID=1 and SrurceVKI='") + key + "'",
            QStringLiteral("DEMODATA"));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.resultSets.front().rows.front().front().toString(), remark);
        EXPECT_EQ(Status(key), 5);
    }
}

// A receipt into stock whose two steps U01 and U02 decide together: the stock and the cost layers
// move once, with the last step passed, whichever approver's audit carries them.
const QString Receipt = QStringLiteral("{E01F5057-CA02-135E-92B1-D3F28EDE0D7A}");

// Runs a step of another desktop just before this desktop counts the bill's open steps.
class BeforeCountKQW : public TKQW {
public:
    vk::Variant GetVarDB(const QString &DBName, const QString &SQL) override
    {
        if (beforeCount && SQL.contains(QStringLiteral("COUNT(FStatus)")))
            std::exchange(beforeCount, nullptr)();
        return TKQW::GetVarDB(DBName, SQL);
    }
    std::function<void()> beforeCount;
};

enum class Meanwhile {
    DialogOpen,     // U02 passes step 2 while U01's dialog is open
    Counting,       // U02 passes step 2 and audits after U01's decision was written, before U01 counts
    ListDialogOpen, // as DialogOpen, U01 auditing from the receipts' list
};

class ReceiptApprovers : public ApproversTogether, public ::testing::WithParamInterface<Meanwhile> {
protected:
    void SetUp() override
    {
        ApproversTogether::SetUp();
        Sql(QStringLiteral("DEMODATA"),
            QStringLiteral(
                "INSERT INTO Reviewed (VKI, FName, MODNO, FStatus) SELECT '{B2202000-0000-4000-8000-000000000001}', "
                "N'入库审批', module_Newid, 0 FROM [DEMOSYS].dbo.module WHERE module_id_s = N'Zelvo0202'\n"
                "INSERT INTO ReviewedEntry (VKI, MASVKI, FEntryID, FName) VALUES "
                "('{B2202000-0000-4000-8000-000000000011}', '{B2202000-0000-4000-8000-000000000001}', 1, N'仓管')\n"
                "INSERT INTO ReviewedEntry (VKI, MASVKI, FEntryID, FName) VALUES "
                "('{B2202000-0000-4000-8000-000000000012}', '{B2202000-0000-4000-8000-000000000001}', 2, N'财务')\n"
                "INSERT INTO ReviewedEntry2 (VKI, MASVKI, DMASVKI, FSrurceT, [User]) VALUES (NEWID(), "
                "'{B2202000-0000-4000-8000-000000000001}', '{B2202000-0000-4000-8000-000000000011}', 201, 'U01')\n"
                "INSERT INTO ReviewedEntry2 (VKI, MASVKI, DMASVKI, FSrurceT, [User]) VALUES (NEWID(), "
                "'{B2202000-0000-4000-8000-000000000001}', '{B2202000-0000-4000-8000-000000000012}', 201, 'U02')\n"
                "INSERT INTO userright (userright_userid_s, module_Newid, modright_rightid_n) SELECT 'U02', "
                "r.module_Newid, r.modright_rightid_n FROM [DEMOSYS].dbo.modright r INNER JOIN [DEMOSYS].dbo.module m "
                "ON m.module_Newid = r.module_Newid WHERE m.module_id_s = N'Zelvo0202' AND r.modright_rightid_n IN "
                "(1, 2, 3, 4, 50)"));
    }
    // The receipt opened as its list opens it.
    static std::unique_ptr<TFBILL> OpenReceipt(TKQW &proxy)
    {
        const QString module = QStringLiteral("Zelvo0202");
        auto bill = std::make_unique<TFBILL>();
        bill->ModuleIdText = module;
        bill->Proxy = &proxy;
        bill->setWindowTitle(QStringLiteral(u"修改"));
        bill->Cds1().setData(
            proxy.OpenData(QStringLiteral("select * from POInStock where VKI='") + Receipt + "'").toBytes());
        InitBillForm(*bill, module, proxy);
        bill->show();
        return bill;
    }
    double Number(const QString &sql) { return Rows(sql).value(0).toDouble(); }
};

TEST_P(ReceiptApprovers, StockAndLayersMoveOnceWithTheLastStep)
{
    auto *counting = new BeforeCountKQW;
    Desktop a = NewDesktop(counting);
    Desktop b = NewDesktop();
    const double lines = Number("select count(*) from POInStockEntry where MASVKI='" + Receipt + "'");
    const double brought = Number("select SUM(FQty) from POInStockEntry where MASVKI='" + Receipt + "'");
    const double stock = Number("select ISNULL(SUM(FQty),0) from ICInventory where FStock='W01'");
    ASSERT_GT(lines, 0);
    auto first = OpenReceipt(*a.proxy);
    auto second = OpenReceipt(*b.proxy);
    const QString u01 = QStringLiteral("U01"), u02 = QStringLiteral("U02");
    Turn outer{u01, Answer::Pass, {}, {}};
    const auto other = [&] { Audit(*second, u02); };
    if (GetParam() != Meanwhile::Counting)
        outer.meanwhile = other;
    else
        counting->beforeCount = [&] {
            other();
            VkUser = u01;
        };
    turns = {outer, {u02, Answer::Pass, {}, {}}};
    boxes.clear();
    if (GetParam() == Meanwhile::ListDialogOpen) {
        ServerProxy = a.proxy;
        TFMain main(QStringLiteral(u"演示公司"), ShellLink{a.proxy, a.tcp.get()});
        main.show();
        TFChild *list = List(main, QStringLiteral(u"Zelvo0202 采购入库;标准单据"));
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(WaitFor([&] { return Select(*list, Receipt); }));
        VkUser = u01;
        Press(*list, QStringLiteral(u"审核"));
    } else {
        Audit(*first, u01);
    }
    EXPECT_TRUE(turns.empty());
    EXPECT_EQ(Rows(QStringLiteral("select FEntryID, FStatus, [User] from ReviewEntry where SrurceVKI='") + Receipt +
                   "' order by FEntryID"),
              (QStringList{QStringLiteral("1|1|U01"), QStringLiteral("2|1|U02")}));
    EXPECT_EQ(Number("select FStatus from POInStock where VKI='" + Receipt + "'"), 1);
    EXPECT_EQ(Number("select count(*) from FIFOLayer where FBillVKI='" + Receipt + "'"), lines);
    EXPECT_DOUBLE_EQ(Number("select ISNULL(SUM(FQty),0) from ICInventory where FStock='W01'"), stock + brought);
    if (GetParam() != Meanwhile::ListDialogOpen) {
        EXPECT_EQ(first->Cds1().fieldByName(QStringLiteral("FStatus")).asInteger(), 1);
        EXPECT_FALSE(Editable(*first));
    }
    // U01 learns that the audit was made meanwhile only where U02's audit carried it.
    const std::vector<QString> told = GetParam() == Meanwhile::Counting
                                          ? std::vector<QString>{u01 + QStringLiteral(":") + BillChangedMeanwhile}
                                          : std::vector<QString>{};
    EXPECT_EQ(boxes, told);
}

INSTANTIATE_TEST_SUITE_P(Approvers, ReceiptApprovers,
                         ::testing::Values(Meanwhile::DialogOpen, Meanwhile::Counting, Meanwhile::ListDialogOpen));

} // namespace approvers_together
