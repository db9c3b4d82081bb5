// The demo's 采购订单 reached as a user reaches it: the bill a message names,
// opened by a double click in the message window; from the list, the export of
// its rows, the bill's own query ("联查") and the per-report print items.
#include "BillRoadFixture.h"

#include "common/MessageNumbers.h"
#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "engine/GridExchange.h"
#include "engine/MetadataLookups.h"
#include "exchange/WorkbookReader.h"
#include "forms/Messages.h"
#include "shell/MainCommand.h"
#include "shell/ModuleBar.h"
#include "shell/UMessage.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <functional>
#include <utility>

namespace {

class BillListRoad : public BillRoad {
protected:
    struct Seen {
        bool shown = false;
        QString mode, billNo;
        bool saveEnabled = false;
        int locks = -1;
    };

    int Locks(TKQW *proxy) const
    {
        return proxy->GetVarDB(COMPANIES, QStringLiteral("select count(*) from VKILock")).toInt();
    }

    // Reads the bill window as it comes up and leaves it by "退出".
    void WatchBill(TKQW *proxy)
    {
        onBill = [this, proxy](TFBILL &bill) {
            seen.shown = true;
            seen.mode = bill.windowTitle();
            if (auto *e = bill.findChild<QLineEdit *>(QStringLiteral("TE2")))
                seen.billNo = e->text();
            seen.saveEnabled = bill.Action(QStringLiteral("ActSave"))->isEnabled();
            seen.locks = Locks(proxy);
            bill.Action(QStringLiteral("ActClose"))->trigger();
        };
    }

    // A message naming the bill arrives and the user double-clicks it among the to-dos.
    void OpenFromMessage(TFMain &main, const QString &key, const QString &module = QStringLiteral("Zelvo0201"))
    {
        TFMessage *message = main.Message();
        NoticePayload notice;
        notice.notice.message = true;
        notice.notice.moduleId = module;
        notice.notice.key = key;
        notice.notice.userCName = QStringLiteral("AD");
        // As the relay stamps it: only its sender may bring the read message back.
        notice.notice.senderUser = QStringLiteral("AD");
        notice.notice.billNo = QStringLiteral("B001");
        QTableView *grid = message->DBGridEh2;
        const int before = grid->model()->rowCount();
        main.VKMessageWork(notice);
        ASSERT_TRUE(WaitFor([&] { return grid->model()->rowCount() > before; }));
        const QPoint cell = grid->visualRect(grid->model()->index(0, 2)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
    }

    // The program's global proxy, as a logged-in session sets it: the lock test asks through it.
    struct GlobalProxy {
        explicit GlobalProxy(TKQW *proxy) { ServerProxy = proxy; }
        ~GlobalProxy() { ServerProxy = nullptr; }
    };

    // The message window is filled (its last step names the to-do senders) before the user works. Its
    // width is no sign: the maximised frame may lay the message window out again afterwards.
    bool MessagesReady(TFMain &main)
    {
        return WaitFor([&] { return main.MessageThreadObject() && main.Message()->isVisible(); }) &&
               WaitFor([&] { return !main.Message()->Todo()->Senders().isEmpty(); });
    }

    // The key of the first bill of the master table by number.
    static QString FirstKey(TKQW *proxy, const QString &master)
    {
        return proxy
            ->GetVarDB(COMPANIES,
                       QStringLiteral("select top 1 VKI from ") + master + QStringLiteral(" order by FBillNo"))
            .toString();
    }

    Seen seen;
};

// The program's proxy with a step run just before it writes a record lock.
class LockArmingKQW : public TKQW {
public:
    bool ExecSQLDB(const QString &DBName, const QString &SQL) override
    {
        if (SQL.startsWith(QLatin1String("INSERT INTO VKILock")))
            if (auto step = std::exchange(BeforeLock, {}))
                step();
        return TKQW::ExecSQLDB(DBName, SQL);
    }
    std::function<void()> BeforeLock;
};

} // namespace

TEST_F(BillListRoad, MessageOpensItsBillForModifyOrBrowseAndSaysWhenItIsGone)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    const GlobalProxy global(d.proxy);
    ASSERT_TRUE(MessagesReady(main));
    const QString master = GetModuleTableName(*d.proxy, QStringLiteral("Zelvo0201"), QStringLiteral("FTableName"));
    const QString key = FirstKey(d.proxy, master);
    ASSERT_FALSE(key.isEmpty());
    const QString billNo = d.proxy
                               ->GetVarDB(COMPANIES, QStringLiteral("select FBillNo from ") + master +
                                                         QStringLiteral(" where VKI='") + key + QLatin1Char('\''))
                               .toString();
    WatchBill(d.proxy);

    // Nobody holds it: "修改", under the user's own lock while the window is open.
    OpenFromMessage(main, key);
    ASSERT_TRUE(seen.shown) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    EXPECT_EQ(seen.mode, QStringLiteral(u"修改"));
    EXPECT_EQ(seen.billNo, billNo);
    EXPECT_TRUE(seen.saveEnabled);
    EXPECT_EQ(seen.locks, 1);
    EXPECT_EQ(Locks(d.proxy), 0);

    // Another user holds it: "浏览" without a question, and that lock stays.
    Sql(QStringLiteral("DEMODATA"),
        QStringLiteral("INSERT INTO VKILock(VKI, LockVKI, FUserID, FModuleID, LockTime) VALUES('") + key +
            QStringLiteral("','") + key + QStringLiteral("','U01','Zelvo0201',getdate())"));
    seen = {};
    boxes.clear();
    OpenFromMessage(main, key);
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(seen.mode, QStringLiteral(u"浏览"));
    EXPECT_FALSE(seen.saveEnabled);
    EXPECT_EQ(Locks(d.proxy), 1);

    // A bill deleted since the message was sent.
    seen = {};
    boxes.clear();
    OpenFromMessage(main, QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}"));
    EXPECT_FALSE(seen.shown);
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"单据已删除！")});
}

TEST_F(BillListRoad, ExportWritesEveryRowAndTicksMessageRefreshAgain)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    const int rows = orders->Cds1.recordCount();
    ASSERT_GT(rows, 1);
    QString written;
    const vk::DocumentOpener old = vk::setDocumentOpener([&](const QString &f) {
        written = f;
        return true;
    });
    orders->RefreshB->setChecked(false);
    QToolButton *exportButton = ListButton(*orders, QStringLiteral(u"导出"));
    ASSERT_NE(exportButton, nullptr);
    QTest::mouseClick(exportButton, Qt::LeftButton);
    vk::setDocumentOpener(old);
    ASSERT_FALSE(written.isEmpty()) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    const vk::SheetData sheet = vk::readWorkbookFile(written);
    EXPECT_EQ(sheet.rowCount(), rows + 1); // the titles, then every row
    EXPECT_TRUE(orders->RefreshB->isChecked());
    EXPECT_TRUE(orders->FAutoRefresh);
    QFile::remove(written);
}

TEST_F(BillListRoad, QueryAnalysisShowsTheBillsOwnQueryOnTheCurrentBill)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    ASSERT_GT(orders->Cds1.recordCount(), 1);
    orders->Cds1.next();
    const QString billNo = orders->Cds1.fieldByName(QStringLiteral("FBillNo")).asString();
    const QString key = orders->Cds1.fieldByName(QStringLiteral("VKI")).asString();
    const int lines = d.proxy
                          ->GetVarDB(COMPANIES, QStringLiteral("select count(*) from POOrderEntry where MASVKI='") +
                                                    key + QLatin1Char('\''))
                          .toInt();
    ASSERT_GT(lines, 0);

    QString caption;
    QStringList billNos;
    onForm = [&](QDialog &form) {
        TFChild *query = form.findChild<TFChild *>();
        if (!query)
            return;
        caption = form.windowTitle();
        WaitFor([&] { return query->Cds1.active(); });
        for (query->Cds1.first(); !query->Cds1.eof(); query->Cds1.next())
            billNos << query->Cds1.fieldByName(QStringLiteral("FBillNo")).asString();
    };
    QToolButton *analyse = ListButton(*orders, QStringLiteral(u"联查"));
    ASSERT_NE(analyse, nullptr);
    QTest::mouseClick(analyse, Qt::LeftButton);
    onForm = {};
    EXPECT_EQ(caption, QStringLiteral(u"Zelvo0201BILL 联查"));
    EXPECT_EQ(billNos, QStringList(lines, billNo)) << (boxes.empty() ? std::string() : boxes.back().toStdString());

    // The bill type decides, not the list's class: a module that is no standard bill shows nothing.
    Sql(QStringLiteral("DEMOSYS"),
        QStringLiteral(u"UPDATE TClassBill SET FBillType = N'基本资料' WHERE FNumber = 'Zelvo0201'"));
    caption.clear();
    onForm = [&](QDialog &form) { caption = form.windowTitle(); };
    QTest::mouseClick(analyse, Qt::LeftButton);
    EXPECT_EQ(caption, QString());
    // The list takes the next action.
    Sql(QStringLiteral("DEMOSYS"),
        QStringLiteral(u"UPDATE TClassBill SET FBillType = N'标准单据' WHERE FNumber = 'Zelvo0201'"));
    QTest::mouseClick(analyse, Qt::LeftButton);
    onForm = {};
    EXPECT_EQ(caption, QStringLiteral(u"Zelvo0201BILL 联查"));
}

TEST_F(BillListRoad, PrintMenuOffersEachOtherReportAndPrintsTheCurrentRowByIt)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    ASSERT_GT(orders->Cds1.recordCount(), 1);
    orders->Cds1.next();
    const QString billNo = orders->Cds1.fieldByName(QStringLiteral("FBillNo")).asString();

    QToolButton *print = ListButton(*orders, QStringLiteral(u"打印"));
    ASSERT_NE(print, nullptr);
    ASSERT_NE(print->menu(), nullptr);
    ASSERT_EQ(print->menu()->actions().size(), 1) << "送货单 only: 打印 is the button itself";
    QAction *delivery = MenuItem(print, QStringLiteral(u"送货单"));
    ASSERT_NE(delivery, nullptr);
    const QStringList pages = PrintToPdf([&] { delivery->trigger(); }, QStringLiteral("delivery.pdf"));
    EXPECT_EQ(previews, 1) << (boxes.empty() ? std::string() : boxes.front().toStdString());
    EXPECT_EQ(ReportFile, QDir(program.path()).filePath(QStringLiteral(u"Zelvo0201送货单.rtm")));
    if (lumeno::testing::havePdfToText()) {
        ASSERT_FALSE(pages.isEmpty());
        EXPECT_TRUE(pages.front().contains(billNo)) << "the current row, not the first";
        EXPECT_TRUE(pages.front().contains(QStringLiteral(u"送货单")));
    }

    // A module with the one report "打印" keeps a plain button.
    TFChild *receipts = OpenList(main, QStringLiteral(u"Zelvo0202 采购入库;标准单据"));
    ASSERT_NE(receipts, nullptr);
    QToolButton *plain = ListButton(*receipts, QStringLiteral(u"打印"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->menu(), nullptr);
}

TEST_F(BillListRoad, ABillOpenedFromAMessageOutlivesAShutDownAndGivesItsLockBack)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    const GlobalProxy global(d.proxy);
    ASSERT_TRUE(MessagesReady(main));
    const QString key =
        FirstKey(d.proxy, GetModuleTableName(*d.proxy, QStringLiteral("Zelvo0201"), QStringLiteral("FTableName")));
    ASSERT_FALSE(key.isEmpty());
    // While the bill is open the server announces an update; the exit question is
    // answered by its timer and the main window shuts down under the bill, which the
    // user closes after.
    onBill = [&](TFBILL &bill) {
        seen.shown = true;
        seen.locks = Locks(d.proxy);
        vk::postMessage(&main, vk::WM_MAINCOMMAND, vk::MainCommandUpdate, 0);
        EXPECT_TRUE(WaitFor([&] { return main.ShutDown(); }));
        QCoreApplication::processEvents();
        bill.Action(QStringLiteral("ActClose"))->trigger();
    };
    OpenFromMessage(main, key);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.locks, 1);
    EXPECT_EQ(main.Message(), nullptr);
    EXPECT_EQ(Locks(d.proxy), 0);
}

TEST_F(BillListRoad, ModifyReadsTheBillAgainAndABillDeletedMeanwhileOpensNothing)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    ASSERT_GT(orders->Cds1.recordCount(), 1);
    WatchBill(d.proxy);
    const auto count = [&] {
        return d.proxy->GetVarDB(COMPANIES, QStringLiteral("select count(*) from POOrder")).toInt();
    };

    // Another desktop audits the first order after the list was read: it opens as it now is.
    orders->Cds1.first();
    ASSERT_EQ(orders->Cds1.fieldByName(QStringLiteral("FStatus")).asInteger(), 0);
    const QString audited = orders->Cds1.fieldByName(QStringLiteral("VKI")).asString();
    const QString auditedNo = orders->Cds1.fieldByName(QStringLiteral("FBillNo")).asString();
    Sql(QStringLiteral("DEMODATA"),
        QStringLiteral("UPDATE POOrder SET FStatus=1 WHERE VKI='") + audited + QLatin1Char('\''));
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"修改")), Qt::LeftButton);
    ASSERT_TRUE(seen.shown) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    EXPECT_EQ(seen.billNo, auditedNo);
    EXPECT_FALSE(seen.saveEnabled);
    EXPECT_EQ(Locks(d.proxy), 0);

    // Another desktop deletes the second order: told so, no window, no lock left, no bill made.
    orders->Cds1.setRecNo(2);
    const QString gone = orders->Cds1.fieldByName(QStringLiteral("VKI")).asString();
    Sql(QStringLiteral("DEMODATA"), QStringLiteral("DELETE FROM POOrder WHERE VKI='") + gone + QLatin1Char('\''));
    const int bills = count();
    seen = {};
    boxes.clear();
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"修改")), Qt::LeftButton);
    EXPECT_FALSE(seen.shown) << seen.mode.toStdString() << " " << seen.billNo.toStdString();
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"单据已删除！")});
    EXPECT_EQ(Locks(d.proxy), 0);
    EXPECT_EQ(count(), bills);
    EXPECT_FALSE(orders->BeginBusy());
    orders->EndBusy();
}

TEST_F(BillListRoad, ModifyOpensTheBillItLockedWhenTheListIsReadAgainMeanwhile)
{
    auto *arming = new LockArmingKQW;
    Desktop d = NewDesktop(arming);
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    const auto billAt = [&](int recNo) {
        orders->Cds1.setRecNo(recNo);
        return orders->Cds1.fieldByName(QStringLiteral("FBillNo")).asString();
    };
    // The list's last row of the second order, the third order's rows after it.
    const QString first = billAt(1);
    QString second;
    int last = 0;
    for (int r = 2; r <= orders->Cds1.recordCount() && last == 0; ++r) {
        const QString no = billAt(r);
        if (no != first && second.isEmpty())
            second = no;
        else if (no != first && no != second)
            last = r - 1;
    }
    ASSERT_GT(last, 0);
    orders->Cds1.setRecNo(last);
    // Another desktop deletes the first order while this one asks for the lock, and its notice
    // has the list read again as the wait pumps the posted rows.
    arming->BeforeLock = [&] {
        Sql(QStringLiteral("DEMODATA"),
            QStringLiteral("DELETE FROM POOrder WHERE FBillNo='") + first + QLatin1Char('\''));
        orders->RequeryList();
        QCoreApplication::processEvents();
    };
    WatchBill(d.proxy);
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"修改")), Qt::LeftButton);
    EXPECT_FALSE(arming->BeforeLock);
    ASSERT_TRUE(seen.shown) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    EXPECT_EQ(seen.billNo, second);
    EXPECT_EQ(seen.locks, 1);
    EXPECT_EQ(Locks(d.proxy), 0);
}

// A message may name a module whose rows are no bills (a query, a chart, basic
// data) or one the account does not have: the double click says so and the
// main window goes on.
TEST_F(BillListRoad, AMessageNamingNoBillModuleSaysSoAndTheWindowGoesOn)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    const GlobalProxy global(d.proxy);
    ASSERT_TRUE(MessagesReady(main));
    WatchBill(d.proxy);
    const QString key = QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}");
    for (const char *module : {"Zelvo0401", "Zelvo0501", "Zelvo0102", "ZZ99"}) {
        SCOPED_TRACE(module);
        seen = {};
        boxes.clear();
        OpenFromMessage(main, key, QString::fromLatin1(module));
        EXPECT_FALSE(seen.shown);
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(main.BeginBusy());
        main.EndBusy();
    }
}
