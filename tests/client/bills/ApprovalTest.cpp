// Approval of the demo's 采购订单 (step 1 by 采购组 G01, so U01; step 2 by AD)
// through the bill window's "审核" against the appserver: the dialog opens on
// the user's step, each decision is stored and moves FStatus, the window
// follows, and every failure or refusal audits nothing.
#include "BillSaveFixture.h"

#include "bills/ReviewEntries.h"
#include "bills/TFReviewed.h"
#include "forms/Messages.h"
#include "grid/DataGrid.h"
#include "grid/editors/ChoiceEditors.h"
#include "shell/NoticeLine.h"
#include "shell/UMain.h"

#include <QPushButton>
#include <QTest>

namespace {

const QString StepOne = QStringLiteral("{A1101000-0000-4000-8000-000000000011}");
const QString StepTwo = QStringLiteral("{A1101000-0000-4000-8000-000000000012}");
const QString Receipt = QStringLiteral("{E01F5057-CA02-135E-92B1-D3F28EDE0D7A}");

// The notice lines another desktop's message thread receives.
class LineCatcher : public QObject {
public:
    bool event(QEvent *e) override
    {
        if (auto *m = dynamic_cast<vk::Message *>(e); m && m->number() == 1157)
            if (const QByteArray *line = m->payloadAs<QByteArray>())
                lines << DecodeNoticeLine(*line);
        return QObject::event(e);
    }
    QStringList lines;
};

// Refuses the batches that set a bill's status, while asked to; sends the rest on.
class StatusRefusingKQW : public TKQW {
public:
    bool UpDataBill(const QString &DBName, const vk::Variant &ExecType, const vk::Variant &SQLSTR,
                    const vk::Variant &Delta, QString &ErrorStr) override
    {
        if (refuse)
            for (const vk::Variant &text : SQLSTR.toArray())
                if (text.toString().contains(QStringLiteral("set FStatus="))) {
                    ErrorStr = QStringLiteral("refused");
                    return false;
                }
        return TKQW::UpDataBill(DBName, ExecType, SQLSTR, Delta, ErrorStr);
    }
    bool refuse = false;
};

// Lets another desktop's statement in just before each of this desktop's own.
class InterleavingKQW : public TKQW {
public:
    bool ExecSQLDB(const QString &DBName, const QString &SQL) override
    {
        if (before)
            before(DBName, SQL);
        return TKQW::ExecSQLDB(DBName, SQL);
    }
    std::function<void(const QString &, const QString &)> before;
};

// What the dialog showed when it opened.
struct Seen {
    bool shown = false;
    bool decides = false; // "通过" and "驳回" enabled
    int rows = 0;
    QString step; // DMASVKI of the current row
    QStringList titles;
};

class Approval : public BillSaveServer {
protected:
    void SetUp() override
    {
        BillSaveServer::SetUp();
        ReviewedEnabled = true;
        watch = std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box) {
                boxes.push_back(r.box->text);
                return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
            }
            auto *dialog = qobject_cast<TFReviewed *>(r.form);
            if (!dialog)
                return vk::ModalResult::Cancel;
            seen.shown = true;
            seen.decides = dialog->Button1->isEnabled() && dialog->Button2->isEnabled();
            seen.rows = dialog->Cds1.recordCount();
            seen.step =
                dialog->Cds1.isEmpty() ? QString() : dialog->Cds1.fieldByName(QStringLiteral("DMASVKI")).asString();
            seen.titles.clear();
            for (int i = 0; i < dialog->DBGridEh1->columns().count(); ++i)
                seen.titles << dialog->DBGridEh1->columns().at(i).title;
            dialog->show();
            if (answer == Answer::Pass)
                QTest::mouseClick(dialog->Button1, Qt::LeftButton);
            else if (answer == Answer::Reject)
                QTest::mouseClick(dialog->Button2, Qt::LeftButton);
            else
                dialog->close();
            return dialog->modalResult();
        });
    }
    void TearDown() override
    {
        ReviewedEnabled = false;
        VkUser = QStringLiteral("AD");
        BillSaveServer::TearDown();
    }

    // A new order with one line, saved by its first audit.
    std::unique_ptr<TFBILL> NewOrder(TKQW &proxy, QString &key)
    {
        auto bill = OpenOrder(proxy, QStringLiteral(u"添加"));
        bill->show();
        key = NewKey();
        FillNewHeader(*bill, key);
        AddLine(*bill, 1, QStringLiteral("I0001"), 2, 3.5);
        return bill;
    }
    // "审核" pressed by a user, who answers the dialog so.
    enum class Answer { Pass, Reject, Close };
    void Audit(TFBILL &bill, const char *user, Answer a)
    {
        VkUser = QString::fromLatin1(user);
        answer = a;
        seen = {};
        boxes.clear();
        QTest::mouseClick(
            qobject_cast<QToolButton *>(bill.ToolBar1->widgetForAction(bill.Action(QStringLiteral("ActA")))),
            Qt::LeftButton);
    }
    QStringList Steps(const QString &key)
    {
        QStringList out;
        appserver::tsql::Session session(server->DataDir(), QStringLiteral("DEMODATA"));
        const auto r = session.execute(
            QStringLiteral("select FEntryID, FStatus, [User], FBillNo from ReviewEntry where SrurceVKI='") + key +
                QStringLiteral("' order by FEntryID"),
            QStringLiteral("DEMODATA"));
        if (!r.ok)
            return {QStringLiteral("error: ") + r.error.text()};
        for (const auto &row : r.resultSets.front().rows)
            out << row[0].toString() + QLatin1Char(':') + row[1].toString() + QLatin1Char(':') + row[2].toString();
        return out;
    }
    qint64 Status(const QString &key)
    {
        return Count(QStringLiteral("select FStatus from POOrder where VKI='") + key + "'");
    }
    qint64 AuditLogs()
    {
        appserver::tsql::Session session(server->DataDir(), QStringLiteral("DEMOSYS"));
        const auto r = session.execute(QStringLiteral("select count(*) from sysLog where FModuleID='Zelvo0201' and "
                                                      "FRightName=N'审核'"),
                                       QStringLiteral("DEMOSYS"));
        return r.ok ? r.resultSets.front().rows.front().front().toInt() : -1;
    }
    StatusRefusingKQW *Refusing(TVKTCPClient &tcp)
    {
        auto *proxy = new StatusRefusingKQW;
        proxy->AddRef(); // released in TearDown
        proxy->Address = server->Address();
        proxy->DataContext = tcp.AddDataConnection(QStringLiteral("127.0.0.1"), server->Port());
        proxy->ReplyTimeLimitMs = 20000;
        proxies.push_back(proxy);
        return proxy;
    }
    static bool Editable(TFBILL &bill) { return bill.Action(QStringLiteral("ActSave"))->isEnabled(); }
    // Both desktops on the message connection; what b's message thread receives goes to caught.
    bool Listening(Desktop &a, Desktop &b, LineCatcher &caught)
    {
        b.tcp->SetMessageThread(&caught);
        a.tcp->OpenMessageConnection(QStringLiteral("127.0.0.1"), server->Port());
        b.tcp->OpenMessageConnection(QStringLiteral("127.0.0.1"), server->Port());
        return WaitFor([&] { return server->Server().MessageConnectionCount() == 2; });
    }

    Answer answer = Answer::Close;
    Seen seen;
};

TEST_F(Approval, StepOneByItsGroupThenStepTwoByTheAdministrator)
{
    Desktop a = NewDesktop();
    Desktop b = NewDesktop();
    LineCatcher caught;
    ASSERT_TRUE(Listening(a, b, caught));
    QString key;
    auto bill = NewOrder(*a.proxy, key);
    bill->NoticeTcp = a.tcp.get();

    Audit(*bill, "U01", Answer::Pass);
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(seen.decides);
    EXPECT_EQ(seen.rows, 2);
    EXPECT_EQ(seen.step, StepOne);
    // The columns come from the definitions of the rows' grid.
    EXPECT_EQ(seen.titles, (QStringList{QStringLiteral(u"单据编号"), QStringLiteral(u"步骤"), QStringLiteral(u"状态*"),
                                        QStringLiteral(u"审批人"), QStringLiteral(u"意见")}));
    EXPECT_EQ(Steps(key), (QStringList{QStringLiteral("1:1:U01"), QStringLiteral("2:0:")}));
    EXPECT_EQ(Status(key), 5);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ReviewEntry where SrurceVKI='") + key +
                    "' and FBillNo=(select FBillNo from POOrder where VKI='" + key + "')"),
              2);
    // Under approval: read-only, no stamp, no close; the header's editors look read-only too
    // (the date and the supplier: a plain editor and a lookup).
    EXPECT_FALSE(Editable(*bill));
    EXPECT_TRUE(bill->FCdss->isReadOnly());
    auto *date = bill->findChild<QWidget *>(QStringLiteral("TE3"));
    auto *supplier = qobject_cast<vk::DbLookupCombo *>(bill->findChild<QWidget *>(QStringLiteral("TE4")));
    ASSERT_TRUE(date && supplier);
    EXPECT_FALSE(date->isEnabled());
    EXPECT_TRUE(supplier->isReadOnly());
    EXPECT_FALSE(bill->Panel3().isVisible());
    EXPECT_FALSE(bill->Action(QStringLiteral("ActO"))->isVisible());
    EXPECT_EQ(bill->Cds1().fieldByName(QStringLiteral("FStatus")).asInteger(), 5);
    ASSERT_TRUE(WaitFor([&] { return !caught.lines.isEmpty(); }));
    EXPECT_TRUE(caught.lines.front().contains(QStringLiteral(u"MESSAGE:审批;MODULEID:ZELVO0201;VKI:") + key,
                                              Qt::CaseInsensitive))
        << caught.lines.front().toStdString();

    Audit(*bill, "AD", Answer::Pass);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.step, StepTwo); // the passed step is skipped
    EXPECT_EQ(Steps(key), (QStringList{QStringLiteral("1:1:U01"), QStringLiteral("2:1:AD")}));
    EXPECT_EQ(Status(key), 1);
    EXPECT_FALSE(Editable(*bill));
    EXPECT_TRUE(bill->Panel3().isVisible());
    EXPECT_EQ(AuditLogs(), 2);
}

// An audit whose first step is rejected leaves the bill open, and the other desktops hear of an
// audit, not of an unaudit.
TEST_F(Approval, ARejectedFirstStepIsToldAsAnAudit)
{
    Desktop a = NewDesktop();
    Desktop b = NewDesktop();
    LineCatcher caught;
    ASSERT_TRUE(Listening(a, b, caught));
    QString key;
    auto bill = NewOrder(*a.proxy, key);
    bill->NoticeTcp = a.tcp.get();
    Audit(*bill, "U01", Answer::Reject);
    EXPECT_EQ(Status(key), 0);
    EXPECT_TRUE(Editable(*bill));
    ASSERT_TRUE(WaitFor([&] { return !caught.lines.isEmpty(); }));
    EXPECT_TRUE(caught.lines.front().contains(QStringLiteral(u"MESSAGE:审核;MODULEID:ZELVO0201;VKI:") + key,
                                              Qt::CaseInsensitive))
        << caught.lines.front().toStdString();
}

// Two desktops at a bill's first audit together: its steps are made once.
TEST_F(Approval, TwoDesktopsAtAFirstAuditMakeTheStepsOnce)
{
    auto *racing = new InterleavingKQW;
    Desktop a = NewDesktop(racing);
    Desktop b = NewDesktop();
    QString key;
    auto bill = NewOrder(*a.proxy, key);
    // b's first audit makes the steps after a read none and before a's own copy of them.
    racing->before = [&](const QString &db, const QString &sql) {
        if (sql.startsWith(QStringLiteral("INSERT INTO ReviewEntry"))) {
            EXPECT_TRUE(b.proxy->ExecSQLDB(db, sql));
        }
    };
    Audit(*bill, "U01", Answer::Pass);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.rows, 2);
    EXPECT_EQ(Steps(key), (QStringList{QStringLiteral("1:1:U01"), QStringLiteral("2:0:")}));
    EXPECT_EQ(Status(key), 5);
}

TEST_F(Approval, DecisionsMoveTheBillAsTheyCount)
{
    Desktop d = NewDesktop();
    // The second step rejected after the first passed: still under approval.
    QString key;
    auto bill = NewOrder(*d.proxy, key);
    Audit(*bill, "U01", Answer::Pass);
    Audit(*bill, "AD", Answer::Reject);
    EXPECT_EQ(seen.step, StepTwo);
    EXPECT_EQ(Steps(key), (QStringList{QStringLiteral("1:1:U01"), QStringLiteral("2:2:AD")}));
    EXPECT_EQ(Status(key), 5);
    EXPECT_FALSE(Editable(*bill));

    // The first step of a new bill rejected: back to not audited, open for editing.
    QString other;
    auto second = NewOrder(*d.proxy, other);
    Audit(*second, "U01", Answer::Reject);
    EXPECT_EQ(Steps(other), (QStringList{QStringLiteral("1:2:U01"), QStringLiteral("2:0:")}));
    EXPECT_EQ(Status(other), 0);
    EXPECT_TRUE(Editable(*second));
    EXPECT_FALSE(second->FCdss->isReadOnly());

    // A member of 'Administrators' decides any step: AD takes the first of a third bill.
    QString third;
    auto admin = NewOrder(*d.proxy, third);
    Audit(*admin, "AD", Answer::Pass);
    EXPECT_EQ(seen.step, StepOne);
    EXPECT_EQ(Steps(third), (QStringList{QStringLiteral("1:1:AD"), QStringLiteral("2:0:")}));
    EXPECT_EQ(Status(third), 5);
}

TEST_F(Approval, NoDecisionAuditsNothing)
{
    Desktop d = NewDesktop();
    QString key;
    auto bill = NewOrder(*d.proxy, key);
    // U02 may audit but decides no step: the rows only, nothing sent.
    Audit(*bill, "U02", Answer::Pass);
    ASSERT_TRUE(seen.shown);
    EXPECT_FALSE(seen.decides);
    EXPECT_EQ(Steps(key), (QStringList{QStringLiteral("1:0:"), QStringLiteral("2:0:")}));
    EXPECT_EQ(Status(key), 0);
    EXPECT_TRUE(boxes.empty());
    // The dialog closed by its approver: nothing either.
    Audit(*bill, "U01", Answer::Close);
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(seen.decides);
    EXPECT_EQ(Steps(key), (QStringList{QStringLiteral("1:0:"), QStringLiteral("2:0:")}));
    EXPECT_EQ(Status(key), 0);
    EXPECT_EQ(AuditLogs(), 0);
    EXPECT_TRUE(Editable(*bill));
}

TEST_F(Approval, UnauditWithoutTheRightShowsTheStepsOnly)
{
    Desktop d = NewDesktop();
    QString key;
    auto bill = NewOrder(*d.proxy, key);
    Audit(*bill, "U01", Answer::Pass);
    Audit(*bill, "AD", Answer::Pass);
    ASSERT_EQ(Status(key), 1);
    // U01 holds no "反审": the steps are shown read-only and no refusal follows.
    Audit(*bill, "U01", Answer::Reject);
    ASSERT_TRUE(seen.shown);
    EXPECT_FALSE(seen.decides);
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
    EXPECT_EQ(Status(key), 1);
    EXPECT_EQ(Steps(key), (QStringList{QStringLiteral("1:1:U01"), QStringLiteral("2:1:AD")}));

    // AD takes step 2 back: the bill is under approval again.
    Audit(*bill, "AD", Answer::Reject);
    EXPECT_EQ(seen.step, StepTwo);
    EXPECT_EQ(Status(key), 5);
    EXPECT_FALSE(Editable(*bill));
    EXPECT_FALSE(bill->Panel3().isVisible());
}

TEST_F(Approval, FailuresAuditNothingAndSayWhatFailed)
{
    Desktop d = NewDesktop();
    // The rows cannot be inserted (the table lost a column the insert names).
    Sql(QStringLiteral("DEMODATA"), QStringLiteral("DROP TABLE ReviewEntry"));
    Sql(QStringLiteral("DEMODATA"),
        QStringLiteral(
            "CREATE TABLE ReviewEntry (VKI uniqueidentifier NOT NULL, MASVKI uniqueidentifier NULL, "
            "DMASVKI uniqueidentifier NULL, SrurceVKI uniqueidentifier NULL, FBillNo nvarchar(30) NULL, FEntryID int NULL, "
            "[User] varchar(20) NULL, "
            "Remark nvarchar(200) NULL)"));
    QString key;
    auto bill = NewOrder(*d.proxy, key);
    Audit(*bill, "U01", Answer::Pass);
    EXPECT_FALSE(seen.shown);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], QStringLiteral(u"审批流：生成审批记录不成功！"));
    EXPECT_EQ(Status(key), 0);
    EXPECT_EQ(AuditLogs(), 0);
    EXPECT_TRUE(Editable(*bill));

    // No table at all: the rows cannot be read.
    Sql(QStringLiteral("DEMODATA"), QStringLiteral("DROP TABLE ReviewEntry"));
    vk::DataSet header;
    EXPECT_EQ(BuildReviewEntries(*d.proxy, OrderModule, key, &header, false), ReviewNoTurn);
    EXPECT_EQ(boxes.back(), QStringLiteral(u"审批流：读取审批记录不成功！"));
}

TEST_F(Approval, ADecisionStaysWhenTheStatusBatchFailsAndCountsAtTheNextAudit)
{
    Desktop d = NewDesktop();
    StatusRefusingKQW *proxy = Refusing(*d.tcp);
    QString key;
    auto bill = NewOrder(*proxy, key);
    proxy->refuse = true;
    Audit(*bill, "U01", Answer::Pass);
    ASSERT_TRUE(seen.shown);
    // The server's reason is shown with it.
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"提交审核不成功！\rrefused")});
    EXPECT_EQ(Steps(key), (QStringList{QStringLiteral("1:1:U01"), QStringLiteral("2:0:")}));
    EXPECT_EQ(Status(key), 0);
    EXPECT_EQ(AuditLogs(), 0);
    EXPECT_TRUE(Editable(*bill));
    // The bill's save went through before the refusal: its next audit saves it again as it is.
    proxy->refuse = false;
    Audit(*bill, "AD", Answer::Pass);
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
    EXPECT_EQ(seen.step, StepTwo);
    EXPECT_EQ(Status(key), 1);
}

TEST_F(Approval, ModulesWithoutDefinitionOrApprovalsOffNeedNoApproval)
{
    Desktop d = NewDesktop();
    vk::DataSet header;
    header.setData(d.proxy->OpenData(QStringLiteral("select * from POInStock where VKI='") + Receipt + "'").toBytes());
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(BuildReviewEntries(*d.proxy, QStringLiteral("Zelvo0202"), Receipt, &header, false), ReviewNone);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ReviewEntry")), 0);
    EXPECT_FALSE(seen.shown);
    EXPECT_TRUE(boxes.empty());
    ReviewedEnabled = false;
    EXPECT_EQ(BuildReviewEntries(*d.proxy, OrderModule, Receipt, &header, false), ReviewNone);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ReviewEntry")), 0);
}

} // namespace
