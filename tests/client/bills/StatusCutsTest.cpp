// The actions that change stored state, other than a bill's save, run at a
// desktop whose link to the server is cut at random (in the upload, the
// server's work and the download) or whose server restarts between running
// the batch and handing over its reply: a receipt's audit and unaudit from its
// window, a receipt picked from an order line and saved, receipts audited one
// after another from their list, a receipt deleted from its list, and an
// employee added in the record window and deleted from the basic list. Each
// runs once or not at all, the window says which (or that no reply came), and a
// second press after a failure does not run it twice.
#include "BillSaveFixture.h"
#include "ReceiptPickRoad.h"

#include "CuttingRelay.h"
#include "TcpTestKit.h"

#include "app/ServerAssembly.h"
#include "bills/UBill.h"
#include "edit/UEdit.h"
#include "connection/UnitTCPClient.h"
#include "grid/DataGrid.h"
#include "grid/RowHeader.h"
#include "grid/editors/ChoiceEditors.h"
#include "net/AppServer.h"
#include "rules/LockThread.h"
#include "rules/StatusBatch.h"
#include "runtime/ReviewSwitch.h"
#include "shell/UMain.h"
#include "support/ActiveWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <mutex>
#include <ostream>
#include <utility>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << s.toStdString();
}
QT_END_NAMESPACE

namespace status_cuts {

using namespace receipt_pick_road;

const QString ReceiptList = QStringLiteral(u"Zelvo0202 采购入库;标准单据");
// A receipt of five items into 原料仓 (W01), none of which the warehouse holds yet.
const QString Receipt = QStringLiteral("{E01F5057-CA02-135E-92B1-D3F28EDE0D7A}");
// The first line of an audited order that no receipt took from yet.
const QString OpenOrderLine = QStringLiteral(
    "SELECT TOP 1 e.VKI FROM POOrderEntry e INNER JOIN POOrder h ON h.VKI = e.MASVKI WHERE h.FStatus = 1 AND NOT "
    "EXISTS (SELECT 1 FROM POInStockEntry r WHERE r.FOrderInterID = e.VKI) ORDER BY h.FBillNo, e.FEntryID");

// A bill batch whose SQL holds a text arms a step just before it goes out (once).
class ArmingKQW : public TKQW {
public:
    bool UpDataBill(const QString &DBName, const vk::Variant &ExecType, const vk::Variant &SQLSTR,
                    const vk::Variant &Delta, QString &ErrorStr) override
    {
        if (BeforeBatch) {
            QString texts;
            for (const vk::Variant &t : SQLSTR.toArray())
                texts += t.toString();
            if (texts.contains(Marker, Qt::CaseInsensitive)) {
                std::exchange(BeforeBatch, nullptr)();
                const bool applied = TKQW::UpDataBill(DBName, ExecType, SQLSTR, Delta, ErrorStr);
                if (AfterBatch)
                    std::exchange(AfterBatch, nullptr)();
                return applied;
            }
        }
        return TKQW::UpDataBill(DBName, ExecType, SQLSTR, Delta, ErrorStr);
    }
    QString Marker;
    std::function<void()> BeforeBatch, AfterBatch;
};

enum class Action { BillAudit, PickedReceipt, ListAudits, ListDelete, ListClose, RecordAdd, RecordDelete };
// Restart: the server restarts between running the batch and handing over its reply.
// GivenUp: the server is slow with the batch and the window gives its reply up.
// NoReply: the window gives the reply up, and its asking again too; the batch runs after.
enum class Fault { RandomCuts, Restart, GivenUp, NoReply };

struct Case {
    const char *name;
    Action action;
    Fault fault;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

const Case Cases[] = {
    {"BillAuditRandomCuts", Action::BillAudit, Fault::RandomCuts},
    {"BillAuditRestart", Action::BillAudit, Fault::Restart},
    {"PickedReceiptRandomCuts", Action::PickedReceipt, Fault::RandomCuts},
    {"PickedReceiptRestart", Action::PickedReceipt, Fault::Restart},
    {"ListAuditsRandomCuts", Action::ListAudits, Fault::RandomCuts},
    {"ListAuditsRestart", Action::ListAudits, Fault::Restart},
    {"ListDeleteRandomCuts", Action::ListDelete, Fault::RandomCuts},
    {"ListDeleteRestart", Action::ListDelete, Fault::Restart},
    {"RecordAddRandomCuts", Action::RecordAdd, Fault::RandomCuts},
    {"RecordAddRestart", Action::RecordAdd, Fault::Restart},
    {"RecordAddGivenUp", Action::RecordAdd, Fault::GivenUp},
    {"RecordAddNoReply", Action::RecordAdd, Fault::NoReply},
    {"RecordDeleteRandomCuts", Action::RecordDelete, Fault::RandomCuts},
    {"RecordDeleteGivenUp", Action::RecordDelete, Fault::GivenUp},
    {"RecordDeleteNoReply", Action::RecordDelete, Fault::NoReply},
    {"BillAuditGivenUp", Action::BillAudit, Fault::GivenUp},
    {"PickedReceiptGivenUp", Action::PickedReceipt, Fault::GivenUp},
    {"ListAuditsGivenUp", Action::ListAudits, Fault::GivenUp},
    {"ListDeleteGivenUp", Action::ListDelete, Fault::GivenUp},
    {"BillAuditNoReply", Action::BillAudit, Fault::NoReply},
    {"ListAuditsNoReply", Action::ListAudits, Fault::NoReply},
    {"ListDeleteNoReply", Action::ListDelete, Fault::NoReply},
    {"ListCloseRestart", Action::ListClose, Fault::Restart},
    {"ListCloseGivenUp", Action::ListClose, Fault::GivenUp},
    {"ListCloseNoReply", Action::ListClose, Fault::NoReply},
};

// A company that audits without approval steps, while it lives.
struct ApprovalsOff {
    bool was = std::exchange(ReviewedEnabled, false);
    ~ApprovalsOff() { ReviewedEnabled = was; }
};

class StatusCuts : public BillListServer, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        BillListServer::SetUp();
        port = server->Port();
        tcptest::CuttingRelay::Limits limits;
        limits.MaxBytes = 20000;
        limits.MinMs = 5;
        limits.MaxMs = 150;
        limits.MaxPiece = 1500;
        const bool random = GetParam().fault == Fault::RandomCuts;
        relay = std::make_unique<tcptest::CuttingRelay>(server->Port(), random ? 60 : 0, limits, 20261217u);
        if (random)
            relay->CutWhenClientSends("VKBUFFOVER;", 2); // cuts that fall in the server's work
        d.tcp = std::make_unique<TVKTCPClient>(tcptest::FastIntervals());
        proxy = new ArmingKQW;
        proxy->AddRef(); // released in TearDown
        proxy->Address = QStringLiteral("127.0.0.1:%1").arg(relay->Port());
        proxy->DataContext = d.tcp->AddDataConnection(QStringLiteral("127.0.0.1"), relay->Port());
        proxy->ReplyTimeLimitMs = 60000;
        proxies.push_back(proxy);
        d.proxy = proxy;
        ServerProxy = proxy;
        TcpClient = d.tcp.get();
        main = std::make_unique<TFMain>(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
        main->show();
        watch = std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box) {
                boxes.push_back(r.box->text);
                // The window has spoken: the batch held back since it went out may run now.
                if (turn && GetParam().fault == Fault::NoReply)
                    ReleaseTurn();
                return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
            }
            if (auto *bill = qobject_cast<TFBILL *>(r.form); bill && onBill) {
                const QPointer<TFBILL> alive(bill);
                onBill(*bill);
                return alive ? alive->modalResult() : vk::ModalResult::Cancel;
            }
            if (auto *edit = qobject_cast<TFEdit *>(r.form); edit && onEdit)
                return onEdit(*edit);
            if (auto *picker = r.form ? r.form->findChild<TFChild *>() : nullptr; picker && onPicker) {
                const QPointer<QWidget> form(r.form);
                onPicker(*picker);
                auto *f = qobject_cast<vk::Form *>(form.data());
                return f ? f->modalResult() : vk::ModalResult::Cancel;
            }
            if (r.form && r.form->objectName() == QLatin1String("FDialog"))
                return vk::ModalResult::Ok;
            return vk::ModalResult::Cancel;
        });
    }
    void TearDown() override
    {
        EXPECT_TRUE(VKLockThread::WaitAllEnded(60000)) << "a pick's lock thread is still at work";
        main.reset();
        turn.reset();
        ServerProxy = nullptr;
        TcpClient = nullptr;
        {
            std::lock_guard guard(restartLock);
            if (restarted)
                restarted->Stop();
        }
        BillListServer::TearDown();
        relay.reset();
    }

    // The case's fault, for the next batch whose SQL holds `marker`. RandomCuts: the link also
    // breaks once the batch is uploaded, before the server runs it. Restart: the batch runs, the
    // link breaks before its reply is fetched, and another server starts on the files before the
    // client asks again. GivenUp: another transaction holds the batch's turn until the window
    // has given the reply up at its time limit. NoReply: it holds it until the window has told the
    // user, after giving up the reply and its asking again.
    void ArmFault(const QString &marker)
    {
        proxy->Marker = marker;
        if (GetParam().fault == Fault::NoReply) {
            proxy->BeforeBatch = [this] {
                turn = std::make_unique<appserver::tsql::Session>(server->DataDir(), QStringLiteral("DEMODATA"));
                ASSERT_TRUE(turn->begin(nullptr));
                proxy->ReplyTimeLimitMs = 300;
            };
            proxy->AfterBatch = [this] { givenUp = givenUp || proxy->LastCallGivenUp(); };
            return;
        }
        if (GetParam().fault == Fault::GivenUp) {
            proxy->BeforeBatch = [this] {
                turn = std::make_unique<appserver::tsql::Session>(server->DataDir(), QStringLiteral("DEMODATA"));
                ASSERT_TRUE(turn->begin(nullptr));
                proxy->ReplyTimeLimitMs = 300;
            };
            proxy->AfterBatch = [this] {
                EXPECT_TRUE(proxy->LastCallGivenUp());
                givenUp = givenUp || proxy->LastCallGivenUp();
                proxy->ReplyTimeLimitMs = 60000;
                turn->commit(nullptr);
                turn.reset();
            };
            return;
        }
        if (GetParam().fault == Fault::RandomCuts) {
            // One cut made to fall in the server's work on this batch, beside the random ones.
            proxy->BeforeBatch = [this] { relay->CutWhenClientSends("VKBUFFOVER;", 1); };
            return;
        }
        proxy->BeforeBatch = [this] {
            relay->CutWhenClientSends("VKBUFFOVER;", 1);
            relay->RunAndCutWhenClientSends("IGETBUF:", [this] {
                std::lock_guard guard(restartLock);
                if (restarted)
                    restarted->Stop();
                else
                    server->Stop();
                auto next = std::make_unique<appserver::AppServer>();
                next->SetLogSink({});
                appserver::AssembleServer(*next, server->DataDir());
                next->Start("127.0.0.1", port);
                restarted = std::move(next);
            });
        };
    }
    // A batch given up runs on after the window went on: the next call on the same connection
    // is answered only after it, so the data read next is what the batch left.
    void Settle()
    {
        if (turn)
            ReleaseTurn(); // the window said nothing
        if (GetParam().fault == Fault::GivenUp || GetParam().fault == Fault::NoReply)
            proxy->GetVar(QStringLiteral("select 1"));
    }
    // Presses the list's button on the row of the key with the fault armed for the batch that holds
    // the marker; the boxes shown from then on start at the index returned.
    std::size_t PressUnderFault(TFChild &list, const QString &key, const QString &marker, const QString &button)
    {
        EXPECT_TRUE(WaitFor([&] { return Select(list, key); }, 30000)) << key.toStdString();
        const std::size_t from = boxes.size();
        ArmFault(marker);
        Press(list, button);
        Settle();
        ExpectToldUnknown(from);
        return from;
    }
    void ReleaseTurn()
    {
        proxy->ReplyTimeLimitMs = 60000;
        turn->commit(nullptr);
        turn.reset();
    }
    // NoReply: the user was told the outcome is unknown, never that the action failed.
    void ExpectToldUnknown(std::size_t from)
    {
        if (GetParam().fault != Fault::NoReply)
            return;
        EXPECT_TRUE(std::count(boxes.begin() + qsizetype(from), boxes.end(), BatchOutcomeUnknown) == 1)
            << SaidSince(from).toStdString();
    }
    bool Restarted()
    {
        std::lock_guard guard(restartLock);
        return restarted != nullptr;
    }

    double Number(const QString &sql) { return Rows(sql).value(0).toDouble(); }
    // Stock, cost layers, order lines' received quantities and the receipts with their lines.
    QStringList Stored()
    {
        return Rows(QStringLiteral("select FStock, FMaterialID, FQty, FUseQty, FInAmount from ICInventory "
                                   "where FQty <> 0 or FUseQty <> 0 or FInAmount <> 0 order by FStock, FMaterialID")) +
               Rows(QStringLiteral("select FBillVKI, FItem, FQty from FIFOLayer order by FBillVKI, FItem, FQty")) +
               Rows(QStringLiteral("select VKI, FInQty, FNoInQty from POOrderEntry order by VKI")) +
               Rows(QStringLiteral("select VKI, FStatus from POInStock order by VKI")) +
               Rows(QStringLiteral("select MASVKI, FItem, FQty from POInStockEntry order by MASVKI, FItem, FQty"));
    }
    QString SaidSince(std::size_t from) const
    {
        QStringList said;
        for (auto i = boxes.begin() + qsizetype(from); i != boxes.end(); ++i)
            said << *i;
        return said.join(QStringLiteral(" | "));
    }
    bool SaidFailure(std::size_t from) const
    {
        return std::any_of(boxes.begin() + qsizetype(from), boxes.end(),
                           [](const QString &b) { return b.contains(QStringLiteral(u"不成功")); });
    }

    // NoReply: the window still shows the bill as it was before the press. Pressed again, its
    // save is refused as made on a status the bill no longer has, and nothing is written.
    void PressAgainAfterUnknown(TFBILL &bill)
    {
        if (GetParam().fault != Fault::NoReply)
            return;
        const std::size_t from = boxes.size();
        const QStringList stored = Stored();
        Click(bill, "ActA");
        EXPECT_TRUE(SaidSince(from).contains(BillChangedMeanwhile)) << SaidSince(from).toStdString();
        EXPECT_EQ(Stored(), stored);
    }

    void BillAudit();
    void PickedReceipt();
    void ListAudits();
    void ListDelete();
    void ListClose();
    void RecordAdd();
    void RecordDelete();

    Desktop d;
    ArmingKQW *proxy = nullptr;
    std::unique_ptr<tcptest::CuttingRelay> relay;
    std::unique_ptr<TFMain> main;
    std::function<void(TFChild &)> onPicker;
    std::function<vk::ModalResult(TFEdit &)> onEdit;
    std::mutex restartLock; // the restart runs on the relay's thread
    std::unique_ptr<appserver::AppServer> restarted;
    quint16 port = 0;
    std::unique_ptr<appserver::tsql::Session> turn;
    bool givenUp = false;
};

// Audit, then unaudit, by the window's button; a press that failed is pressed again.
void StatusCuts::BillAudit()
{
    TFChild *list = List(*main, ReceiptList);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(Select(*list, Receipt));
    const QStringList before = Stored();
    const double lines = Number("select count(*) from POInStockEntry where MASVKI='" + Receipt + "'");
    const double brought = Number("select SUM(FQty) from POInStockEntry where MASVKI='" + Receipt + "'");
    const double stockBefore = Number("select ISNULL(SUM(FQty),0) from ICInventory where FStock='W01'");
    ASSERT_GT(lines, 0);
    QStringList audited;
    bool closedOk = false;
    onBill = [&](TFBILL &bill) {
        bill.show();
        const QPointer<TFBILL> alive(&bill);
        for (int press = 1; press <= 2 && alive; ++press) {
            const std::size_t from = boxes.size();
            ArmFault(QStringLiteral("set FStatus=1"));
            Click(bill, "ActA");
            Settle();
            ExpectToldUnknown(from);
            const bool failed = SaidFailure(from);
            const QString status = Rows("select FStatus from POInStock where VKI='" + Receipt + "'").value(0);
            // Run once, and said so; or not run, and said so.
            EXPECT_EQ(status, failed ? "0" : "1") << press << ": " << SaidSince(from).toStdString();
            if (failed) {
                EXPECT_EQ(Stored(), before) << press;
                continue;
            }
            EXPECT_EQ(Number("select count(*) from FIFOLayer where FBillVKI='" + Receipt + "'"), lines);
            EXPECT_DOUBLE_EQ(Number("select ISNULL(SUM(FQty),0) from ICInventory where FStock='W01'"),
                             stockBefore + brought);
            ASSERT_TRUE(alive);
            audited = Stored();
            if (GetParam().fault == Fault::NoReply) {
                PressAgainAfterUnknown(bill);
                if (alive)
                    Click(bill, "ActClose"); // the user reopens it to go on
                return;
            }
            EXPECT_EQ(bill.Cds1().fieldByName(QStringLiteral("FStatus")).asInteger(), 1);
            break;
        }
        ASSERT_FALSE(audited.isEmpty()) << "two presses and not audited: " << SaidSince(0).toStdString();
        for (int press = 1; press <= 2 && alive; ++press) {
            const std::size_t from = boxes.size();
            ArmFault(QStringLiteral("set FStatus=0"));
            Click(bill, "ActA");
            Settle();
            ExpectToldUnknown(from);
            const bool failed = SaidFailure(from);
            EXPECT_EQ(Stored(), failed ? audited : before) << press << ": " << SaidSince(from).toStdString();
            if (!failed) {
                ASSERT_TRUE(alive);
                EXPECT_EQ(bill.Cds1().fieldByName(QStringLiteral("FStatus")).asInteger(), 0);
                closedOk = true;
                break;
            }
        }
        if (alive)
            Click(bill, "ActClose");
    };
    Press(*list, QStringLiteral(u"修改"));
    onBill = nullptr;
    if (GetParam().fault == Fault::NoReply) {
        EXPECT_FALSE(audited.isEmpty());
        EXPECT_EQ(Stored(), audited);
        return;
    }
    EXPECT_TRUE(closedOk) << SaidSince(0).toStdString();
    EXPECT_EQ(Stored(), before);
}

// A new receipt takes an open order line through the picker and is saved by its button.
void StatusCuts::PickedReceipt()
{
    const QString line = Rows(OpenOrderLine).value(0);
    ASSERT_FALSE(line.isEmpty());
    const QString supplier = Rows("SELECT h.FSupplier FROM POOrder h INNER JOIN POOrderEntry e ON e.MASVKI = h.VKI "
                                  "WHERE e.VKI = '" +
                                  line + "'")
                                 .value(0);
    const double ordered = Number("SELECT FQty FROM POOrderEntry WHERE VKI = '" + line + "'");
    ASSERT_GT(ordered, 0);
    TFChild *list = List(*main, ReceiptList);
    ASSERT_NE(list, nullptr);
    const QStringList before = Stored();
    bool picked = false, saved = false;
    onPicker = [&](TFChild &picker) { picked = Tick(picker, line); };
    onBill = [&](TFBILL &bill) {
        PickFromOrders(bill, supplier, QStringLiteral("DN-CUT"));
        const QPointer<TFBILL> alive(&bill);
        for (int press = 1; press <= 2 && alive && !saved; ++press) {
            const std::size_t from = boxes.size();
            ArmFault(QString()); // the save's batch
            Click(bill, "ActSave");
            Settle();
            saved = std::count(boxes.begin() + qsizetype(from), boxes.end(), QStringLiteral(u"保存成功！")) == 1;
            const double receipts = Number("SELECT COUNT(*) FROM POInStock WHERE FDeliveryNo = 'DN-CUT'");
            const double received = Number("SELECT FInQty FROM POOrderEntry WHERE VKI = '" + line + "'");
            const double taken =
                Number("SELECT ISNULL(SUM(FQty),0) FROM POInStockEntry WHERE FOrderInterID = '" + line + "'");
            EXPECT_EQ(receipts, saved ? 1 : 0) << press << ": " << SaidSince(from).toStdString();
            if (saved) {
                EXPECT_GT(taken, 0) << press;
            }
            EXPECT_DOUBLE_EQ(received, taken) << press;
            EXPECT_DOUBLE_EQ(Number("SELECT FNoInQty FROM POOrderEntry WHERE VKI = '" + line + "'"), ordered - taken);
            if (!saved) {
                EXPECT_EQ(Stored(), before) << press;
            } else if (alive) {
                EXPECT_EQ(alive->windowTitle(), QStringLiteral(u"修改"));
            }
        }
        if (alive)
            Click(*alive, "ActClose");
    };
    Press(*list, QStringLiteral(u"添加"));
    onBill = nullptr;
    onPicker = nullptr;
    EXPECT_TRUE(picked);
    EXPECT_TRUE(saved) << SaidSince(0).toStdString();
}

// Three unaudited receipts audited from their list, one after another.
void StatusCuts::ListAudits()
{
    const QStringList keys = Rows("select top 3 VKI from POInStock where FStatus=0 and VKI in (select MASVKI from "
                                  "POInStockEntry) order by VKI");
    ASSERT_EQ(keys.size(), 3);
    TFChild *list = List(*main, ReceiptList);
    ASSERT_NE(list, nullptr);
    for (const QString &key : keys) {
        const double lines = Number("select count(*) from POInStockEntry where MASVKI='" + key + "'");
        QStringList before = Stored();
        bool audited = false;
        for (int press = 1; press <= 2 && !audited; ++press) {
            ASSERT_TRUE(WaitFor([&] { return Select(*list, key); }, 30000)) << key.toStdString();
            const std::size_t from = boxes.size();
            ArmFault(QStringLiteral("set FStatus=1"));
            Press(*list, QStringLiteral(u"审核"));
            Settle();
            ExpectToldUnknown(from);
            if (GetParam().fault == Fault::NoReply)
                list->RequeryList(); // as the user, told to look again
            const bool failed = SaidFailure(from);
            const QString status = Rows("select FStatus from POInStock where VKI='" + key + "'").value(0);
            EXPECT_EQ(status, failed ? "0" : "1") << key.toStdString() << " " << SaidSince(from).toStdString();
            if (failed) {
                EXPECT_EQ(Stored(), before);
                continue;
            }
            audited = true;
            EXPECT_EQ(Number("select count(*) from FIFOLayer where FBillVKI='" + key + "'"), lines);
            // The list shows it audited.
            EXPECT_TRUE(WaitFor(
                [&] {
                    return Select(*list, key) && list->Cds1.fieldByName(QStringLiteral("FStatus")).asInteger() == 1;
                },
                30000));
        }
        EXPECT_TRUE(audited) << key.toStdString() << ": " << SaidSince(0).toStdString();
    }
}

// An unaudited receipt taken from order lines deleted from its list: the order lines get their
// quantities back once.
void StatusCuts::ListDelete()
{
    const QString receipt = Rows("select top 1 h.VKI from POInStock h where h.FStatus=0 and exists (select 1 from "
                                 "POInStockEntry e where e.MASVKI=h.VKI and e.FOrderInterID is not null) "
                                 "order by h.VKI")
                                .value(0);
    ASSERT_FALSE(receipt.isEmpty());
    ASSERT_FALSE(receipt.startsWith(QStringLiteral("error")));
    const QString orderLines = "select o.VKI, o.FInQty, o.FNoInQty, e.FQty from POOrderEntry o inner join "
                               "POInStockEntry e on e.FOrderInterID=o.VKI where e.MASVKI='" +
                               receipt + "' order by o.VKI";
    const QStringList linesBefore = Rows(orderLines);
    ASSERT_FALSE(linesBefore.isEmpty());
    const double receiptLines = Number("select count(*) from POInStockEntry where MASVKI='" + receipt + "'");
    TFChild *list = List(*main, ReceiptList);
    ASSERT_NE(list, nullptr);
    const QStringList before = Stored();
    bool deleted = false;
    for (int press = 1; press <= 2 && !deleted; ++press) {
        ASSERT_TRUE(WaitFor([&] { return Select(*list, receipt); }, 30000));
        const std::size_t from = boxes.size();
        ArmFault(QStringLiteral("delete"));
        Press(*list, QStringLiteral(u"删除"));
        Settle();
        ExpectToldUnknown(from);
        if (GetParam().fault == Fault::NoReply)
            list->RequeryList(); // as the user, told to look again
        const bool failed = SaidFailure(from);
        const double headers = Number("select count(*) from POInStock where VKI='" + receipt + "'");
        const double lines = Number("select count(*) from POInStockEntry where MASVKI='" + receipt + "'");
        EXPECT_EQ(headers, failed ? 1 : 0) << press << ": " << SaidSince(from).toStdString();
        EXPECT_EQ(lines, failed ? receiptLines : 0);
        if (failed) {
            EXPECT_EQ(Stored(), before);
            continue;
        }
        deleted = true;
        for (const QString &was : linesBefore) {
            const QStringList f = was.split(QLatin1Char('|'));
            const double qty = f[3].toDouble();
            EXPECT_DOUBLE_EQ(Number("select FInQty from POOrderEntry where VKI='" + f[0] + "'"), f[1].toDouble() - qty);
            EXPECT_DOUBLE_EQ(Number("select FNoInQty from POOrderEntry where VKI='" + f[0] + "'"),
                             f[2].toDouble() + qty);
        }
        EXPECT_TRUE(WaitFor([&] { return !Select(*list, receipt); }, 30000)) << "the list still shows it";
    }
    EXPECT_TRUE(deleted) << SaidSince(0).toStdString();
}

// A new employee typed into the record window and saved by its button; a save that failed is
// tried again from the same window, as its input stays there.
void StatusCuts::RecordAdd()
{
    TFChild *list = List(*main, QStringLiteral(u"Zelvo0107 职员"));
    ASSERT_NE(list, nullptr);
    const QString stored = QStringLiteral("select count(*) from Emp where FNumber='E98'");
    ASSERT_EQ(Number(stored), 0);
    int windows = 0;
    std::size_t from = 0;
    bool saved = false;
    onEdit = [&](TFEdit &edit) {
        if (++windows > 1) {
            // After a save: a failed one shows its window again, a done one the next new record's.
            Settle();
            saved = boxes.size() == from;
            EXPECT_EQ(Number(stored), saved ? 1 : 0) << windows << ": " << SaidSince(from).toStdString();
            if (saved || windows > 2)
                return vk::ModalResult::Cancel;
        } else {
            edit.show();
            edit.activateWindow();
            EXPECT_TRUE(WaitForActiveWindow(&edit));
            for (const auto &[name, text] :
                 {std::pair{"TE2", QStringLiteral("E98")}, std::pair{"TE3", QStringLiteral("Lin")}}) {
                auto *e = edit.findChild<QLineEdit *>(QString::fromLatin1(name));
                EXPECT_NE(e, nullptr) << name;
                if (!e)
                    continue;
                e->setFocus();
                QTest::keyClicks(e, text);
                QTest::keyClick(e, Qt::Key_Tab);
            }
            ArmFault(QStringLiteral("Emp where 1=2"));
        }
        from = boxes.size();
        QTest::mouseClick(edit.ToolBar1->widgetForAction(edit.ActSave), Qt::LeftButton);
        return edit.modalResult();
    };
    Press(*list, QStringLiteral(u"添加"));
    onEdit = nullptr;
    Settle();
    ExpectToldUnknown(from);
    EXPECT_EQ(Number(stored), 1) << SaidSince(0).toStdString();
    if (GetParam().fault != Fault::NoReply) {
        EXPECT_TRUE(saved) << SaidSince(0).toStdString();
    }
}

// An employee deleted from the basic list by its button; a delete that failed is pressed again.
void StatusCuts::RecordDelete()
{
    Sql(QStringLiteral("DEMODATA"), QStringLiteral("INSERT INTO Emp (VKI, FNumber, FName) VALUES "
                                                   "('{5D1E0F43-0B7A-4C59-9E7C-3A41C7F0E097}', 'E97', 'Tan')"));
    const QString key = QStringLiteral("{5D1E0F43-0B7A-4C59-9E7C-3A41C7F0E097}");
    const QString stored = QStringLiteral("select count(*) from Emp where FNumber='E97'");
    ASSERT_EQ(Number(stored), 1);
    TFChild *list = List(*main, QStringLiteral(u"Zelvo0107 职员"));
    ASSERT_NE(list, nullptr);
    bool deleted = false;
    for (int press = 1; press <= 2 && !deleted; ++press) {
        const std::size_t from = PressUnderFault(*list, key, QStringLiteral("delete from"), QStringLiteral(u"删除"));
        const bool failed = SaidSince(from).contains(QStringLiteral(u"删除失败"));
        EXPECT_EQ(Number(stored), failed ? 1 : 0) << press << ": " << SaidSince(from).toStdString();
        deleted = !failed;
    }
    EXPECT_TRUE(deleted) << SaidSince(0).toStdString();
}

// An audited order closed from its list: it ends closed once, its items' 在途数量 and its lines
// as they were (the close takes them off and puts them back in its one batch).
void StatusCuts::ListClose()
{
    const QString order = QStringLiteral("{1A61DBE2-2E44-158B-AE97-BA94D0EDA82F}");
    ASSERT_EQ(Rows("select FStatus from POOrder where VKI='" + order + "'").value(0), QStringLiteral("1"));
    const auto figures = [&] {
        return Rows(QStringLiteral("select FNumber, FOnOrderQty from Item order by FNumber")) +
               Rows("select VKI, FQty, FInQty, FNoInQty from POOrderEntry where MASVKI='" + order + "' order by VKI") +
               Rows("select FInTotal from POOrder where VKI='" + order + "'");
    };
    const QStringList before = figures();
    TFChild *list = List(*main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(list, nullptr);
    bool closed = false;
    for (int press = 1; press <= 2 && !closed; ++press) {
        const std::size_t from =
            PressUnderFault(*list, order, QStringLiteral("set FStatus=3"), QStringLiteral(u"关闭"));
        if (GetParam().fault == Fault::NoReply)
            list->RequeryList();
        const QString status = Rows("select FStatus from POOrder where VKI='" + order + "'").value(0);
        EXPECT_TRUE(status == QStringLiteral("1") || status == QStringLiteral("3")) << status.toStdString();
        EXPECT_EQ(figures(), before) << SaidSince(from).toStdString();
        closed = status == QStringLiteral("3");
    }
    EXPECT_TRUE(closed) << SaidSince(0).toStdString();
}

TEST_P(StatusCuts, RunsOnceOrNotAndSaysWhich)
{
    const ApprovalsOff off;
    switch (GetParam().action) {
    case Action::BillAudit: BillAudit(); break;
    case Action::PickedReceipt: PickedReceipt(); break;
    case Action::ListAudits: ListAudits(); break;
    case Action::ListDelete: ListDelete(); break;
    case Action::ListClose: ListClose(); break;
    case Action::RecordAdd: RecordAdd(); break;
    case Action::RecordDelete: RecordDelete(); break;
    }
    if (GetParam().fault == Fault::Restart)
        EXPECT_TRUE(Restarted()) << "the server never restarted";
    else if (GetParam().fault == Fault::GivenUp || GetParam().fault == Fault::NoReply)
        EXPECT_TRUE(givenUp) << "no reply was given up";
    else
        EXPECT_GE(relay->Cuts(), 5);
    std::printf("%s: cuts %d (upload %d, working %d + %d, download %d), boxes: %s\n", GetParam().name, relay->Cuts(),
                relay->CutsIn(tcptest::CuttingRelay::Upload), relay->CutsIn(tcptest::CuttingRelay::Working),
                relay->TriggeredCuts(), relay->CutsIn(tcptest::CuttingRelay::Download),
                SaidSince(0).toStdString().c_str());
}

INSTANTIATE_TEST_SUITE_P(Actions, StatusCuts, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace status_cuts
