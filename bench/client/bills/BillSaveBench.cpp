// Saving a bill from the bill window: a new 200-line purchase order from the
// "保存" button to the window back in "修改" (batch, reload and notices
// included), beside the SQLite library running the same inserts in one
// transaction and the reload queries on a copy of the same file; and a
// "变更" save of that order (history copies of header, lines and deliveries, one line
// changed, reload) beside the same statements there. Interleaved pairs on
// loopback against an in-process appserver with the demo business.
#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "connection/UnitTCPClient.h"
#include "dataset/Field.h"
#include "engine/BillBuilders.h"
#include "forms/ModalHook.h"
#include "ClickWaitShare.h"
#include "peer/PeerRatio.h"
#include "peer/RepaintClock.h"
#include "peer/SqlitePeer.h"
#include "peer/ToolCopies.h"
#include "support/TestAppServer.h"
#include "tsql/Session.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int Lines = 200;
const QString Module = QStringLiteral("Zelvo0201");

QString Key(int kind, int n)
{
    return QStringLiteral("{%1-0000-0000-0000-%2}").arg(kind, 8, 10, QLatin1Char('0')).arg(n, 12, 10, QLatin1Char('0'));
}

struct Fixture {
    appserver::testing::TestAppServer server;
    std::unique_ptr<TVKTCPClient> tcp;
    TKQW *proxy = nullptr;
    std::unique_ptr<vk::ScopedModalHook> hook;
    std::unique_ptr<bench::SqlitePeer> peer;
    int boxes = 0;
    std::string deliveryColumns; // ", VKI, MASVKI, …" of the deliveries, for the peer's history copy

    Fixture()
    {
        server.Start();
        VkUser = QStringLiteral("AD");
        UserName = QStringLiteral(u"系统管理员");
        AppName = QStringLiteral("Zelvo");
        SDBNAME = QStringLiteral("0001");
        DBNAME = QStringLiteral("DEMOSYS");
        UseCOMPANIES = COMPANIES = QStringLiteral("DEMODATA");
        // The history tables a changed order writes: its header, its lines and the lines' deliveries.
        {
            appserver::tsql::Session session(server.DataDir(), QStringLiteral("DEMODATA"));
            for (const char *table : {"POOrder", "POOrderEntry", "POOrderDelivery"}) {
                const auto info = session.tableInfo(QString::fromLatin1(table));
                QString columns = QStringLiteral("FVersion varchar(10) NULL");
                QString names;
                for (const auto &c : info->columns) {
                    columns += QStringLiteral(", ") + c.name + QLatin1Char(' ') + c.type.name() + QStringLiteral(" NULL");
                    names += QStringLiteral(", ") + c.name;
                }
                if (QLatin1String(table) == QLatin1String("POOrderDelivery"))
                    deliveryColumns = names.toStdString();
                session.execute(QStringLiteral("CREATE TABLE ") + table + QStringLiteral("Version (") + columns +
                                    QLatin1Char(')'),
                                QStringLiteral("DEMODATA"));
            }
        }
        const QString tool = bench::ToolCopies(server.DataDir(), {QStringLiteral("DEMODATA")});
        peer = std::make_unique<bench::SqlitePeer>(QDir(tool).filePath(QStringLiteral("DEMODATA.db")).toStdString());
        TTcpIntervals intervals;
        intervals.SendTextDelay = 0;
        intervals.NoticeDelay = 0;
        tcp = std::make_unique<TVKTCPClient>(intervals);
        TcpClient = tcp.get();
        proxy = new TKQW;
        proxy->AddRef();
        proxy->Address = server.Address();
        proxy->DataContext = tcp->AddDataConnection(QStringLiteral("127.0.0.1"), server.Port());
        hook = std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box)
                ++boxes;
            return vk::ModalResult::Ok;
        });
    }
    ~Fixture()
    {
        hook.reset();
        proxy->Release();
        TcpClient = nullptr;
    }

    std::unique_ptr<TFBILL> Open(const QString &mode, const QString &key = QString())
    {
        auto bill = std::make_unique<TFBILL>();
        bill->ModuleIdText = Module;
        bill->Proxy = proxy;
        bill->setWindowTitle(mode);
        bill->Cds1().setData(proxy->OpenData(QStringLiteral("select * from POOrder where ") +
                                             (key.isEmpty() ? QStringLiteral("1=-1") : "VKI='" + key + "'"))
                                 .toBytes());
        InitBillForm(*bill, Module, *proxy);
        bill->show();
        return bill;
    }
    static void Press(TFBILL &bill)
    {
        QTest::mouseClick(qobject_cast<QToolButton *>(bill.ToolBar1->widgetForAction(bill.Action(QStringLiteral("ActSave")))),
                          Qt::LeftButton);
    }
};

// The window has painted what came before, as it has when a user clicks.
void Settle(TFBILL &bill)
{
    if (!QTest::qWaitForWindowExposed(&bill))
        std::fprintf(stderr, "the bill window was not shown\n");
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// The values of a new order and its lines, as the window and the peer write them.
QString HeaderValues(const QString &key, int n)
{
    return QStringLiteral("'%1', 'B%2', '2026-12-14', 'S001', 0, '系统管理员', 'bench'").arg(key).arg(n);
}
QString LineValues(const QString &key, const QString &lineKey, int i)
{
    return QStringLiteral("'%1', '%2', %3, 'I%4', %5, 1.5, %6").arg(lineKey, key).arg(i).arg(i % 100, 4, 10, QLatin1Char('0'))
        .arg(i).arg(i * 1.5);
}

void FillNewOrder(TFBILL &bill, const QString &key, int n, int kind)
{
    vk::DataSet &h = bill.Cds1();
    h.fieldByName(QStringLiteral("VKI")).setAsString(key);
    h.fieldByName(QStringLiteral("FBillNo")).setAsString(QStringLiteral("B%1").arg(n));
    h.fieldByName(QStringLiteral("FSupplier")).setAsString(QStringLiteral("S001"));
    h.fieldByName(QStringLiteral("FNote")).setAsString(QStringLiteral("bench"));
    vk::DataSet &d = *bill.DetailDataSet(QStringLiteral("Cdss"));
    for (int i = 1; i <= Lines; ++i) {
        d.append();
        d.fieldByName(QStringLiteral("VKI")).setAsString(Key(kind, n * 1000 + i));
        d.fieldByName(QStringLiteral("MASVKI")).setAsString(key);
        d.fieldByName(QStringLiteral("FEntryID")).setValue(i);
        d.fieldByName(QStringLiteral("FItem")).setAsString(QStringLiteral("I%1").arg(i % 100, 4, 10, QLatin1Char('0')));
        d.fieldByName(QStringLiteral("FQty")).setValue(i);
        d.fieldByName(QStringLiteral("FPrice")).setValue(1.5);
        d.fieldByName(QStringLiteral("FAmount")).setValue(i * 1.5);
        d.post();
    }
}

double PeerNewOrder(bench::SqlitePeer &peer, const QString &key, int n, int kind)
{
    QString sql = QStringLiteral("BEGIN; INSERT INTO POOrder (VKI, FBillNo, FDate, FSupplier, FStatus, FUser, FNote) "
                                 "VALUES (") + HeaderValues(key, n) + QStringLiteral(");");
    for (int i = 1; i <= Lines; ++i)
        sql += QStringLiteral("INSERT INTO POOrderEntry (VKI, MASVKI, FEntryID, FItem, FQty, FPrice, FAmount) VALUES (") +
               LineValues(key, Key(kind, n * 1000 + i), i) + QStringLiteral(");");
    sql += QStringLiteral("DELETE FROM t_UserBillNO WHERE FModuleID='Zelvo0201' AND FUserID='AD'; COMMIT;");
    const std::string text = sql.toStdString();
    const auto start = std::chrono::steady_clock::now();
    peer.setup(text);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    seconds += peer.run("select * from POOrder where VKI='" + key.toStdString() + "'");
    seconds += peer.run("select * from POOrderEntry where MASVKI='" + key.toStdString() + "'");
    seconds += peer.run("select * from POOrderDelivery where MASVKI='" + key.toStdString() + "'");
    return seconds;
}

void NewOrderBesideSqlite(benchmark::State &state)
{
    Fixture &f = fixture();
    bench::PeerRatio pairs;
    bench::ClickWaitShare wait;
    bench::RepaintShare repaint;
    int n = 0;
    bool allSaved = true;
    for (auto _ : state) {
        ++n;
        const QString key = Key(1, n), peerKey = Key(2, n);
        auto bill = f.Open(QStringLiteral(u"添加"));
        FillNewOrder(*bill, key, n, 3);
        Settle(*bill);
        wait.begin();
        repaint.begin();
        QElapsedTimer timer;
        timer.start();
        Fixture::Press(*bill);
        const double ours = timer.nsecsElapsed() / 1e9;
        wait.end(ours);
        repaint.end(ours);
        allSaved = allSaved && bill->windowTitle() == QStringLiteral(u"修改") &&
                   bill->DetailDataSet(QStringLiteral("Cdss"))->recordCount() == Lines &&
                   bill->DetailDataSet(QStringLiteral("Cdss"))->changeCount() == 0;
        const double theirs = PeerNewOrder(*f.peer, peerKey, n, 4);
        pairs.add(ours, theirs);
        state.SetIterationTime(ours);
    }
    state.counters["saved_and_reloaded"] = allSaved ? 1 : 0;
    pairs.print("new 200-line order, button to 修改", "sqlite", 2.0);
    wait.print("new 200-line order, button to 修改");
    repaint.print("new 200-line order, button to 修改");
}
BENCHMARK(NewOrderBesideSqlite)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();

void ChangedOrderBesideSqlite(benchmark::State &state)
{
    Fixture &f = fixture();
    // One order on each side, changed again and again: each change copies it whole.
    const QString key = Key(5, 1), peerKey = Key(6, 1);
    {
        auto bill = f.Open(QStringLiteral(u"添加"));
        FillNewOrder(*bill, key, 9001, 7);
        Fixture::Press(*bill);
        PeerNewOrder(*f.peer, peerKey, 9001, 8);
    }
    bench::PeerRatio pairs;
    bench::ClickWaitShare wait;
    bench::RepaintShare repaint;
    int n = 0;
    bool allSaved = true;
    for (auto _ : state) {
        ++n;
        auto bill = f.Open(QStringLiteral(u"变更"), key);
        vk::DataSet &d = *bill->DetailDataSet(QStringLiteral("Cdss"));
        d.first();
        d.edit();
        d.fieldByName(QStringLiteral("FQty")).setValue(1000 + n);
        d.post();
        Settle(*bill);
        wait.begin();
        repaint.begin();
        QElapsedTimer timer;
        timer.start();
        Fixture::Press(*bill);
        const double ours = timer.nsecsElapsed() / 1e9;
        wait.end(ours);
        repaint.end(ours);
        allSaved = allSaved && bill->windowTitle() == QStringLiteral(u"修改") && !bill->Action(QStringLiteral("ActSave"))->isEnabled();

        const std::string k = peerKey.toStdString(), version = QStringLiteral("%1").arg(n - 1, 3, 10, QLatin1Char('0')).toStdString();
        const std::string sql =
            "BEGIN; INSERT INTO POOrderEntryVersion (FVersion, VKI, MASVKI, FEntryID, FItem, FQty, FPrice, FAmount, FNote) "
            "SELECT '" + version + "', VKI, MASVKI, FEntryID, FItem, FQty, FPrice, FAmount, FNote FROM POOrderEntry WHERE MASVKI='" + k +
            "'; INSERT INTO POOrderVersion (FVersion, VKI, FBillNo, FDate, FSupplier, FDept, FEmp, FStatus, FUser, FNote, FAllAmount) "
            "SELECT '" + version + "', VKI, FBillNo, FDate, FSupplier, FDept, FEmp, FStatus, FUser, FNote, FAllAmount FROM POOrder WHERE VKI='" + k +
            "'; INSERT INTO POOrderDeliveryVersion (FVersion" + f.deliveryColumns + ") SELECT '" + version + "'" +
            f.deliveryColumns + " FROM POOrderDelivery WHERE MASVKI='" + k +
            "'; UPDATE POOrderEntry SET FQty=" + std::to_string(1000 + n) + " WHERE VKI='" + Key(8, 9001 * 1000 + 1).toStdString() +
            "'; COMMIT;";
        const auto start = std::chrono::steady_clock::now();
        f.peer->setup(sql);
        double theirs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        theirs += f.peer->run("select max(FVersion) from POOrderVersion where VKI='" + k + "'");
        theirs += f.peer->run("select * from POOrder where VKI='" + k + "'");
        theirs += f.peer->run("select * from POOrderEntry where MASVKI='" + k + "'");
        theirs += f.peer->run("select * from POOrderDelivery where MASVKI='" + k + "'");
        pairs.add(ours, theirs);
        state.SetIterationTime(ours);
    }
    state.counters["changed_and_locked"] = allSaved ? 1 : 0;
    pairs.print("变更 of a 200-line order with its history copies", "sqlite", 2.0);
    wait.print("变更 of a 200-line order with its history copies");
    repaint.print("变更 of a 200-line order with its history copies");
}
BENCHMARK(ChangedOrderBesideSqlite)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::RepaintTimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
