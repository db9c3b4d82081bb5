// A desktop left idle with a receipt open while its server stops: the clerk then types a note
// and presses 保存. With the server still down the save fails and says so, and nothing is
// stored; with the server back (a new one on the same files and port) the same window saves
// the note once, and the desktop goes on with its lists.
#include "BillSaveFixture.h"
#include "ReceiptPickRoad.h"

#include "app/ServerAssembly.h"
#include "bills/UBill.h"
#include "net/AppServer.h"
#include "connection/UnitTCPClient.h"
#include "shell/UMain.h"
#include "shell/UMessage.h"
#include "support/ActiveWindow.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <algorithm>

namespace idle_outage {

using namespace receipt_pick_road;

const QString ReceiptList = QStringLiteral(u"Zelvo0202 采购入库;标准单据");
// The unaudited sample receipt.
const QString Receipt = QStringLiteral("{E01F5057-CA02-135E-92B1-D3F28EDE0D7A}");

class IdleOutage : public BillListServer {
protected:
    void TearDown() override
    {
        if (restarted)
            restarted->Stop();
        BillListServer::TearDown();
    }
    // Another server on the stopped one's files and port.
    void Restart()
    {
        restarted = std::make_unique<appserver::AppServer>();
        restarted->SetLogSink({});
        appserver::AssembleServer(*restarted, server->DataDir());
        restarted->Start("127.0.0.1", server->Port());
    }
    QString Said(std::size_t from) const
    {
        QStringList said;
        for (auto i = boxes.begin() + qsizetype(from); i != boxes.end(); ++i)
            said << *i;
        return said.join(QStringLiteral(" | "));
    }
    QString Note()
    {
        return Rows(QStringLiteral("SELECT FNote FROM POInStock WHERE VKI = '%1'").arg(Receipt)).value(0);
    }
    QString Lines()
    {
        return Rows(QStringLiteral("SELECT count(*) FROM POInStockEntry WHERE MASVKI = '%1'").arg(Receipt)).value(0);
    }

    std::unique_ptr<appserver::AppServer> restarted;
};

TEST_F(IdleOutage, ASaveWhileTheServerIsDownFailsAndStoresNothingThenSavesOnceItIsBack)
{
    Desktop d = NewDesktop();
    d.proxy->ReplyTimeLimitMs = 3000;
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *receipts = List(main, ReceiptList);
    ASSERT_NE(receipts, nullptr);
    ASSERT_TRUE(Select(*receipts, Receipt));
    const QString note = Note(), lines = Lines();
    std::size_t downFrom = 0, backFrom = 0;
    bool opened = false, stillOpen = false;
    onBill = [&](TFBILL &bill) {
        opened = true;
        bill.show();
        bill.activateWindow();
        ASSERT_TRUE(WaitForActiveWindow(&bill));
        // Idle: the server stops under the open window.
        server->Stop();
        TypeInto(bill, "TE10", QStringLiteral("idle-1"));
        downFrom = boxes.size();
        Click(bill, "ActSave");
        stillOpen = bill.isVisible();
        // Back: the same window, the same press.
        Restart();
        backFrom = boxes.size();
        Click(bill, "ActSave");
        if (bill.isVisible())
            Click(bill, "ActClose");
    };
    Press(*receipts, QStringLiteral(u"修改"));
    onBill = nullptr;
    ASSERT_TRUE(opened);
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(std::any_of(boxes.begin() + qsizetype(downFrom), boxes.begin() + qsizetype(backFrom),
                             [](const QString &b) { return b == QStringLiteral(u"保存成功！"); }))
        << Said(downFrom).toStdString();
    // Told in the user's words that the server did not answer.
    EXPECT_TRUE(std::any_of(boxes.begin() + qsizetype(downFrom), boxes.begin() + qsizetype(backFrom),
                            [](const QString &b) {
                                return b.startsWith(QStringLiteral(u"本单据不能修改")) &&
                                       b.contains(QStringLiteral(u"没有得到服务器的回答"));
                            }))
        << Said(downFrom).toStdString();
    EXPECT_TRUE(std::find(boxes.begin() + qsizetype(backFrom), boxes.end(), QStringLiteral(u"保存成功！")) !=
                boxes.end())
        << Said(backFrom).toStdString();
    EXPECT_TRUE(Note().startsWith(QStringLiteral("idle-1")) || Note().endsWith(QStringLiteral("idle-1")))
        << Note().toStdString() << " was " << note.toStdString();
    EXPECT_EQ(Lines(), lines);
    // The desktop goes on: the list reads again.
    receipts->RequeryList();
    EXPECT_GT(receipts->Cds1.recordCount(), 0);
}

} // namespace idle_outage

namespace idle_outage {

// Two idle desktops over a server restart: their message connections come back by themselves,
// and a notice one sends afterwards lands in the other's message list.
TEST_F(IdleOutage, NoticesReachTheOtherDesktopAgainAfterTheServerIsBack)
{
    Desktop a = NewDesktop();
    Desktop b = NewDesktop();
    TFMain sender(QStringLiteral("A"), ShellLink{a.proxy, a.tcp.get()});
    TFMain receiver(QStringLiteral("B"), ShellLink{b.proxy, b.tcp.get()});
    sender.show();
    receiver.show();
    ASSERT_TRUE(WaitFor([&] { return server->Server().MessageConnectionCount() == 2; }));
    server->Stop();
    Restart();
    ASSERT_TRUE(WaitFor([&] { return restarted->MessageConnectionCount() == 2; }, 30000))
        << restarted->MessageConnectionCount();
    a.tcp->SendDesktopLine(QStringLiteral(u"MESSAGE:保存;Moduleid:Zelvo0202;VKI:{0F8FAD5B-D9CB-469F-A165-70867728950E};"
                                          u"Status:0;UserCName:AD;ExecType:save;FBillNo:RK-BACK;modulename:采购入库;"));
    EXPECT_TRUE(WaitFor([&] { return receiver.Message()->Messages()->Count() == 1; }, 10000));
}

} // namespace idle_outage
