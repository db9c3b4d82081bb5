// The main window shut down by an update announcement (its exit question answered by its own
// timer) while a clerk is in the middle of something: a receipt with a typed note and line not
// saved, a receipt's save waiting for its reply, the "保存成功！" box of a save on screen, a
// customer's record window with typed text. The database then holds what was saved and nothing
// that was not; nothing is asked but the exit question.
#include "BillSaveFixture.h"
#include "ReceiptPickRoad.h"

#include "bills/UBill.h"
#include "edit/UEdit.h"
#include "shell/MainCommand.h"
#include "shell/UMain.h"
#include "support/ActiveWindow.h"
#include "tsql/Session.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace shut_down_road {

using namespace receipt_pick_road;

const QString ReceiptList = QStringLiteral(u"Zelvo0202 采购入库;标准单据");
const QString CustomerList = QStringLiteral(u"Zelvo0103 客户;基本资料");
// The unaudited sample receipt.
const QString Receipt = QStringLiteral("{E01F5057-CA02-135E-92B1-D3F28EDE0D7A}");

// A proxy whose next bill batch waits behind another transaction until released.
class HeldKQW : public TKQW {
public:
    // Runs the test's BeforeBatch hook before passing the batch on. std::exchange empties the hook
    // before calling it, so it fires for one batch only, even if the hook leads to another
    // UpDataBill.
    bool UpDataBill(const QString &DBName, const vk::Variant &ExecType, const vk::Variant &SQLSTR,
                    const vk::Variant &Delta, QString &ErrorStr) override
    {
        if (BeforeBatch)
            std::exchange(BeforeBatch, nullptr)();
        return TKQW::UpDataBill(DBName, ExecType, SQLSTR, Delta, ErrorStr);
    }
    // Empty means the proxy behaves exactly like TKQW; a test sets it just before the save it
    // wants to hold.
    std::function<void()> BeforeBatch;
};

class ShutDownRoad : public BillListServer {
protected:
    // A test that fails while still holding its transaction would leave the server blocked behind
    // it, so it is committed before the base teardown.
    void TearDown() override
    {
        if (turn)
            turn->commit(nullptr);
        turn.reset();
        BillListServer::TearDown();
    }
    // Joins every box text recorded so far, for failure messages.
    QString Said() const { return QStringList(boxes.begin(), boxes.end()).join(QStringLiteral(" | ")); }
    // Reads the sample receipt's note. value(0) gives an empty string if the row is gone.
    QString Note()
    {
        return Rows(QStringLiteral("SELECT FNote FROM POInStock WHERE VKI = '%1'").arg(Receipt)).value(0);
    }
    QStringList ReceiptLines()
    {
        // FEntryID order keeps two snapshots of the same lines comparable element by element.
        return Rows(QStringLiteral("SELECT FItem, FQty FROM POInStockEntry WHERE MASVKI = '%1' ORDER BY FEntryID")
                        .arg(Receipt));
    }
    // The command is posted, not sent, so the main window handles it on a later event-loop turn;
    // callers then WaitFor ShutDown().
    static void Announce(TFMain &main) { vk::postMessage(&main, vk::WM_MAINCOMMAND, vk::MainCommandUpdate, 0); }
    // Opens the receipt from its list for 修改 and runs the steps in its window.
    void WorkReceipt(TFMain &main, const std::function<void(TFBILL &)> &steps)
    {
        TFChild *receipts = List(main, ReceiptList);
        ASSERT_NE(receipts, nullptr);
        ASSERT_TRUE(Select(*receipts, Receipt));
        bool opened = false;
        // The steps run inside the bill's window while the 修改 click is still being handled. onBill
        // is cleared afterwards because the lambda captures this call's locals.
        onBill = [&](TFBILL &bill) {
            opened = true;
            bill.show();
            bill.activateWindow();
            ASSERT_TRUE(WaitForActiveWindow(&bill));
            steps(bill);
        };
        QTest::mouseClick(ListButton(*receipts, QStringLiteral(u"修改")), Qt::LeftButton);
        onBill = nullptr;
        ASSERT_TRUE(opened) << Said().toStdString();
    }

    std::unique_ptr<appserver::tsql::Session> turn;
};

TEST_F(ShutDownRoad, TypedButUnsavedReceiptStoresNothing)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    const QString note = Note();
    const QStringList lines = ReceiptLines();
    WorkReceipt(main, [&](TFBILL &bill) {
        TypeInto(bill, "TE10", QStringLiteral("unsaved"));
        vk::DataSet &cdss = *bill.DetailDataSet(QStringLiteral("Cdss"));
        cdss.first();
        cdss.edit();
        // The quantity is posted to the detail dataset only, never saved, so the database must
        // keep the old lines.
        cdss.fieldByName(QStringLiteral("FQty")).setValue(999);
        cdss.post();
        // Cleared just before the announcement, so the later check sees only boxes raised by the
        // shutdown.
        boxes.clear();
        Announce(main);
        ASSERT_TRUE(WaitFor([&] { return main.ShutDown(); }));
    });
    EXPECT_EQ(Note(), note);
    EXPECT_EQ(ReceiptLines(), lines);
    EXPECT_EQ(boxes, std::vector<QString>{}) << Said().toStdString();
}

TEST_F(ShutDownRoad, ASaveWaitingForItsReplyIsStoredOnce)
{
    // Kept as HeldKQW so the test can set its hook after the desktop is built.
    auto *proxy = new HeldKQW;
    Desktop d = NewDesktop(proxy);
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    const QStringList lines = ReceiptLines();
    bool shutInWait = false;
    WorkReceipt(main, [&](TFBILL &bill) {
        TypeInto(bill, "TE10", QStringLiteral("held"));
        // The batch waits behind another transaction; the update comes in meanwhile, and the
        // transaction ends once the main window is down.
        proxy->BeforeBatch = [&] {
            // A second session begins its own transaction on the same data, so the save's batch
            // that follows waits behind it.
            turn = std::make_unique<appserver::tsql::Session>(server->DataDir(), QStringLiteral("DEMODATA"));
            ASSERT_TRUE(turn->begin(nullptr));
            Announce(main);
            auto *poll = new QTimer(&bill);
            // Every 10 ms, while the save still waits, checks whether the main window is down.
            // Only then is the blocking transaction committed, letting the save's reply arrive
            // after the shutdown; shutInWait records that order.
            QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
                if (!main.ShutDown() || !turn)
                    return;
                shutInWait = true;
                turn->commit(nullptr);
                turn.reset();
                poll->deleteLater();
            });
            poll->start(10);
        };
        boxes.clear();
        Click(bill, "ActSave");
        ASSERT_TRUE(WaitFor([&] { return main.ShutDown(); }));
    });
    EXPECT_TRUE(shutInWait);
    // The held save still lands: its note is stored and its lines are unchanged.
    EXPECT_EQ(Note(), QStringLiteral("held"));
    EXPECT_EQ(ReceiptLines(), lines);
}

TEST_F(ShutDownRoad, AnUpdateWhileTheSavedBoxIsUpKeepsTheSaveOnce)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    const QStringList lines = ReceiptLines();
    bool down = false;
    // Reacts only to the saved box and only once (down), announcing the update while that box is
    // still on screen.
    onQuestion = [&](const QString &text) {
        if (text != QStringLiteral(u"保存成功！") || down)
            return;
        Announce(main);
        down = WaitFor([&] { return main.ShutDown(); });
    };
    WorkReceipt(main, [&](TFBILL &bill) {
        TypeInto(bill, "TE10", QStringLiteral("boxed"));
        Click(bill, "ActSave");
    });
    onQuestion = nullptr;
    EXPECT_TRUE(down) << Said().toStdString();
    // The save shown by the box is kept, and the shutdown does not store it a second time.
    EXPECT_EQ(Note(), QStringLiteral("boxed"));
    EXPECT_EQ(ReceiptLines(), lines);
}

TEST_F(ShutDownRoad, ARecordWindowWithTypedTextStoresNothing)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *customers = List(main, CustomerList);
    ASSERT_NE(customers, nullptr);
    // The test needs at least one customer; it edits the first row of the list.
    ASSERT_GT(customers->Cds1.recordCount(), 0);
    customers->Cds1.first();
    const QString key = customers->Cds1.fieldByName(QStringLiteral("VKI")).asString();
    const auto name = [&] { return Rows(QStringLiteral("SELECT FName FROM Customer WHERE VKI = '%1'").arg(key)); };
    const QStringList before = name();
    bool shown = false;
    // Intercepts every modal form. Anything but a record window gets nullopt and is handled
    // normally.
    vk::ScopedModalHook edits([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        auto *edit = qobject_cast<TFEdit *>(r.form);
        if (!edit)
            return std::nullopt;
        shown = true;
        edit->show();
        edit->activateWindow();
        WaitForActiveWindow(edit);
        if (auto *field = edit->findChild<QLineEdit *>(QStringLiteral("TE3"))) {
            QTest::mouseClick(field, Qt::LeftButton);
            QTest::keyClicks(field, QStringLiteral("typed"));
        }
        boxes.clear();
        Announce(main);
        WaitFor([&] { return main.ShutDown(); });
        // If the shutdown left the form without a result, Cancel is returned so the modal call
        // still ends without storing the typed text.
        return edit->modalResult() == vk::ModalResult::None ? vk::ModalResult::Cancel : edit->modalResult();
    });
    QTest::mouseClick(ListButton(*customers, QStringLiteral(u"修改")), Qt::LeftButton);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(main.ShutDown());
    EXPECT_EQ(name(), before);
    EXPECT_EQ(boxes, std::vector<QString>{}) << Said().toStdString();
}

} // namespace shut_down_road
