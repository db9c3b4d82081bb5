// The audit road of the stock bills: a 500-line 采购入库 audited from its
// button to the locked window (stock rows made and raised, status stamped,
// reload included), and a new 300-line 采购入库 whose lines come from 30
// purchase orders saved from its button (the write-back into the order lines
// inside the orders' 在途数量 and 已入库合计 brackets, reload included). Each
// beside the SQLite library on a tool copy of the same file running the same
// statements in SQLite's dialect in one transaction, plus the reload queries.
// The audit's peer replays what an untimed audit had the server run (its reads, the save batch
// before it with the items' 最近进价 and the first-in-first-out layers, the status batch with the
// stock rows, the reload and the system-log row) in one transaction; the receipt save's peer is
// written by hand. Interleaved pairs on loopback against an in-process appserver.
#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "connection/UnitTCPClient.h"
#include "dataset/Field.h"
#include "engine/BillBuilders.h"
#include "forms/ModalHook.h"
#include "modules/BillExecutor.h"
#include "ClickWaitShare.h"
#include "peer/CallOverhead.h"
#include "peer/CapturingProxy.h"
#include "peer/PeerRatio.h"
#include "peer/PlanScans.h"
#include "peer/RepaintClock.h"
#include "peer/SameFigures.h"
#include "peer/StatementShare.h"
#include "peer/SqlitePeer.h"
#include "peer/SqliteReplay.h"
#include "peer/ToolCopies.h"
#include "peer/VolumeFill.h"
#include "peer/DesktopSession.h"
#include "peer/MeasuredFloor.h"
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
#include <functional>
#include <memory>

namespace {

constexpr int AuditLines = 500;
constexpr int Orders = 30;
constexpr int OrderLines = 10;
// Module id handed to every receipt window opened here and to InitBillForm.
const QString Receipts = QStringLiteral("Zelvo0202");
// Same layout as Key(1, 500), so it cannot clash with the keys of kind 2 and up that Key makes
// below.
const QString Receipt = QStringLiteral("{00000001-0000-0000-0000-000000000500}");

QString Key(int kind, int n)
{
    // Builds a braced key from a kind and a serial, zero-padded to 8 and 12 digits: Key(3, 7)
    // gives "{00000003-0000-0000-0000-000000000007}". The kind keeps rows apart: 2 for receipt
    // lines, 3 for orders, 4 for order lines, 5 and 6 for the new receipts, 10 + n and 60 + n for
    // the lines of save n.
    return QStringLiteral("{%1-0000-0000-0000-%2}").arg(kind, 8, 10, QLatin1Char('0')).arg(n, 12, 10, QLatin1Char('0'));
}
QString Item(int i)
{
    // Item(7) gives "I0007"; receipt line n and order line n both use Item(n), so the item numbers
    // line up across the tables.
    return QStringLiteral("I%1").arg(i, 4, 10, QLatin1Char('0'));
}
double Since(std::chrono::steady_clock::time_point start)
{
    // Seconds since start as a double, so it can be added to the peer's reload time.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One instance serves both benchmarks through fixture(), so the server, its seeded data and the
// proxy carry over, and the second benchmark sees what the first left behind.
struct Fixture {
    appserver::testing::TestAppServer server;
    std::unique_ptr<TVKTCPClient> tcp;
    // Released in the destructor rather than deleted.
    bench::CapturingProxy *proxy = nullptr;
    std::unique_ptr<vk::ScopedModalHook> hook;
    std::unique_ptr<bench::SqlitePeer> peer;
    std::unique_ptr<bench::SqliteReplay> replay;

    Fixture()
    {
        bench::PlanScans::Start(server.DataDir());
        server.Start();
        bench::SignInDemo(true);
        // Seeding comes before ToolCopies, so the SQLite copy starts from the same rows as the
        // server.
        Seed();
        if (bench::VolumeWanted())
            bench::FillBillVolume(server.DataDir());
        const QString tool =
            bench::ToolCopies(server.DataDir(), {QStringLiteral("DEMODATA"), QStringLiteral("DEMOSYS")});
        peer = std::make_unique<bench::SqlitePeer>(QDir(tool).filePath(QStringLiteral("DEMODATA.db")).toStdString());
        replay = std::make_unique<bench::SqliteReplay>(tool);
        tcp = std::make_unique<TVKTCPClient>(bench::NoSendDelays());
        // The global TcpClient points at this client until the destructor clears it.
        TcpClient = tcp.get();
        proxy = bench::ConnectProxy<bench::CapturingProxy>(*tcp, server);
        // Question boxes raised by the audit or the save are answered Yes without printing, so no
        // click waits on a user.
        hook = std::make_unique<vk::ScopedModalHook>(
            bench::AnswerModals({.question = vk::ModalResult::Yes, .printQuestions = false, .printOthers = false}));
    }
    ~Fixture()
    {
        // The hook is removed, the proxy released and the global TcpClient cleared, all before the
        // members' own destructors run.
        hook.reset();
        proxy->Release();
        TcpClient = nullptr;
    }

    // The 500-line receipt to audit and the 30 open orders of ten lines, on both sides alike.
    void Seed()
    {
        // One batch for a single execute: the receipt header at status 0, its lines, the orders
        // and their lines, then the items' on-order figure.
        QString sql = QStringLiteral("INSERT INTO POInStock (VKI, FBillNo, FDeliveryNo, FDate, FSupplier, FStock, "
                                     "FStatus, FUser, FAllAmount) VALUES ('") +
                      Receipt +
                      QStringLiteral("', 'RA500', 'SHA500', GETDATE(), 'S001', 'W01', 0, N'系统管理员', 0)\n");
        // Each receipt line is quantity 2 at 1.5, amount 3, with items I0001 to I0500.
        for (int i = 1; i <= AuditLines; ++i)
            sql += QStringLiteral("INSERT INTO POInStockEntry (VKI, MASVKI, FEntryID, FItem, FQty, FPrice, FAmount) "
                                  "VALUES ('%1', '%2', %3, '%4', 2, 1.5, 3)\n")
                       .arg(Key(2, i), Receipt)
                       .arg(i)
                       .arg(Item(i));
        for (int o = 1; o <= Orders; ++o) {
            // Orders sit at status 1 with FInTotal 0; each of their lines orders 1000, with 0
            // received and 1000 still open.
            sql += QStringLiteral("INSERT INTO POOrder (VKI, FBillNo, FDate, FSupplier, FStatus, FUser, FAllAmount, "
                                  "FInTotal) VALUES ('%1', 'PB%2', GETDATE(), 'S001', 1, N'系统管理员', 0, 0)\n")
                       .arg(Key(3, o))
                       .arg(o);
            for (int l = 1; l <= OrderLines; ++l) {
                const int n = (o - 1) * OrderLines + l;
                sql += QStringLiteral("INSERT INTO POOrderEntry (VKI, MASVKI, FEntryID, FItem, FQty, FPrice, FAmount, "
                                      "FInQty, FNoInQty) VALUES ('%1', '%2', %3, '%4', 1000, 1.5, 1500, 0, 1000)\n")
                           .arg(Key(4, n), Key(3, o))
                           .arg(l)
                           .arg(Item(n));
            }
        }
        // Sets each item's on-order quantity to the open quantity of its order lines: 1000 for
        // I0001 to I0300, and 0 through ISNULL for items that no order line names.
        sql += QStringLiteral("UPDATE Item SET FOnOrderQty = ISNULL((SELECT SUM(e.FNoInQty) FROM POOrderEntry e WHERE "
                              "e.FItem = Item.FNumber), 0)\n");
        appserver::tsql::Session session(server.DataDir(), QStringLiteral("DEMODATA"));
        const auto result = session.execute(sql, QStringLiteral("DEMODATA"));
        // A failed seed is only printed; the benchmarks still run.
        if (!result.ok)
            std::fprintf(stderr, "seed: %s\n", qPrintable(result.error.message));
    }

    // With no key the header query matches no row (1=-1), which gives an empty new bill. With a
    // key, that receipt is loaded and ApplyBillOpenState is applied to it. The mode becomes the
    // window title, which the save benchmark reads afterwards.
    std::unique_ptr<TFBILL> Open(const QString &mode, const QString &key = QString())
    {
        auto bill = std::make_unique<TFBILL>();
        bill->ModuleIdText = Receipts;
        bill->Proxy = proxy;
        bill->setWindowTitle(mode);
        bill->Cds1().setData(proxy
                                 ->OpenData(QStringLiteral("select * from POInStock where ") +
                                            (key.isEmpty() ? QStringLiteral("1=-1") : "VKI='" + key + "'"))
                                 .toBytes());
        InitBillForm(*bill, Receipts, *proxy);
        if (!key.isEmpty())
            ApplyBillOpenState(*bill, false);
        bill->show();
        return bill;
    }
    // A click on the action's button; `pressed` runs between the press (whose pass paints the
    // button sunken, before the action) and the release (which runs the action).
    static void Press(TFBILL &bill, const char *action, const std::function<void()> &pressed = {})
    {
        // Finds the toolbar button bound to the named action, so a real press and release go
        // through the button instead of a direct trigger.
        auto *button =
            qobject_cast<QToolButton *>(bill.ToolBar1->widgetForAction(bill.Action(QString::fromLatin1(action))));
        QTest::mousePress(button, Qt::LeftButton);
        // The benchmarks start the repaint clock here, between the press and the release.
        if (pressed)
            pressed();
        QTest::mouseRelease(button, Qt::LeftButton);
    }
};

// The window has painted what came before, as it has when a user clicks.
void Settle(TFBILL &bill)
{
    // Only reported; the run carries on even if the window was not exposed.
    if (!QTest::qWaitForWindowExposed(&bill))
        std::fprintf(stderr, "the bill window was not shown\n");
    // Three passes let the queued events drain before any timer starts.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

Fixture &fixture()
{
    // Built on the first call, so starting the server and seeding happen inside the first
    // benchmark, before its timed loop.
    static Fixture f;
    return f;
}

double PeerReload(bench::SqlitePeer &peer, const std::string &key)
{
    // The peer's reload time is the header query plus the ordered lines query, summed.
    return peer.run("select * from POInStock where VKI='" + key + "'") +
           peer.run("select * from POInStockEntry where MASVKI='" + key + "' order by FEntryID");
}

void AuditBesideSqlite(benchmark::State &state)
{
    Fixture &f = fixture();
    bench::PeerRatio pairs;
    bench::ClickWaitShare wait;
    bench::RepaintShare repaint;
    bench::StatementShare statements;
    bench::CallOverhead calls;
    bench::MeasuredFloor floor;
    // Stays true only if every timed audit left the save action disabled and FStatus at 1.
    bool allLocked = true;
    // Overwritten each round, so the counter reports the requests of the last timed audit.
    std::uint64_t requests = 0;
    // One audit and unaudit to warm up, then an untimed audit and unaudit noting what they had
    // the server run (printed with BILL_BENCH_STATEMENTS): the peer replays those.
    const auto capture = [&f](TFBILL &bill, const char *what) {
        f.proxy->sent.clear();
        f.proxy->capturing = true;
        Fixture::Press(bill, "ActA");
        f.proxy->capturing = false;
        if (qEnvironmentVariableIsSet("BILL_BENCH_STATEMENTS"))
            f.proxy->print(what);
        return std::move(f.proxy->sent);
    };
    std::vector<bench::CapturingProxy::Sent> audit, unaudit;
    {
        auto bill = f.Open(QStringLiteral(u"修改"), Receipt);
        Settle(*bill);
        // Two presses of ActA, an audit and then an unaudit, leave the receipt unaudited, as the
        // timed rounds need.
        Fixture::Press(*bill, "ActA");
        Fixture::Press(*bill, "ActA");
    }
    {
        auto bill = f.Open(QStringLiteral(u"修改"), Receipt);
        Settle(*bill);
        // Audit and then unaudit again, so the receipt is back to unaudited before the loop.
        audit = capture(*bill, "audit of a 500-line 采购入库");
        unaudit = capture(*bill, "unaudit of a 500-line 采购入库");
    }
    // Statement text passes to the replay unchanged.
    const auto same = [](const QString &text) { return text; };
    const auto auditSteps = f.replay->runnable(f.replay->steps(audit, same), "audit");
    const auto unauditSteps = f.replay->runnable(f.replay->steps(unaudit, same), "unaudit (untimed)");
    // Two warm-up rounds on the peer. Each audit is followed by its unaudit, so the copy is
    // unaudited again for the next.
    for (int i = 0; i < 2; ++i) {
        f.replay->run(auditSteps);
        f.replay->run(unauditSteps);
    }
    if (qEnvironmentVariableIsSet("BILL_BENCH_STATEMENTS"))
        f.replay->printTimes(auditSteps);
    for (auto _ : state) {
        auto bill = f.Open(QStringLiteral(u"修改"), Receipt);
        Settle(*bill);
        // Request count before the press; the difference after the paint is this round's request
        // total.
        const std::uint64_t before = f.proxy->RequestCount();
        floor.before(bill.get(), f.proxy->RequestCount());
        wait.begin();
        statements.begin();
        calls.begin(bench::CallOverhead::Of(*f.proxy, f.server));
        QElapsedTimer timer;
        timer.start();
        // The timer runs from before the press to FinishPaint, so the server round trips, the
        // reload and the repaint of the locked window all fall inside ours.
        Fixture::Press(*bill, "ActA", [&] { repaint.begin(); });
        bench::FinishPaint();
        const double ours = timer.nsecsElapsed() / 1e9;
        calls.end(bench::CallOverhead::Of(*f.proxy, f.server));
        wait.end(ours);
        repaint.end(ours);
        statements.end();
        floor.after(bill.get(), f.proxy->RequestCount());
        requests = f.proxy->RequestCount() - before;
        // Locked means the save action is disabled and the header reads status 1 once the audit is
        // done.
        allLocked = allLocked && !bill->Action(QStringLiteral("ActSave"))->isEnabled() &&
                    bill->Cds1().fieldByName(QStringLiteral("FStatus")).asInteger() == 1;
        // Outside the timer, the receipt goes back to unaudited, so every round audits from the
        // same state.
        Fixture::Press(*bill, "ActA"); // unaudited again for the next round, untimed

        // Only the peer's audit is timed; its unaudit resets the copy, like the untimed press
        // above.
        const double theirs = f.replay->run(auditSteps);
        f.replay->run(unauditSteps);
        pairs.add(ours, theirs, wait.last(), repaint.last());
        statements.add(theirs);
        floor.add(theirs, 0, repaint.last());
        // With UseManualTime the reported time is ours alone; the peer's time reaches only the
        // printed pair table.
        state.SetIterationTime(ours);
    }
    state.counters["audited_and_locked"] = allLocked ? 1 : 0;
    state.counters["requests"] = double(requests);
    state.counters["peer_steps"] = double(auditSteps.size());
    // 1 when SameFigures agrees, between the server's data folder and the replay copy, on these
    // stock, last-price, layer and log figures; the log count is read from DEMOSYS.
    state.counters["peer_figures_same"] =
        bench::SameFigures(f.server.DataDir(), *f.replay,
                           {{"select count(*) from ICInventory", 0},
                            {"select sum(FQty) from ICInventory", 2},
                            {"select sum(FUseQty) from ICInventory", 2},
                            {"select sum(FInAmount) from ICInventory", 2},
                            {"select sum(FLastPrice) from Item", 2},
                            {"select count(*) from FIFOLayer", 0},
                            {"select count(*) from sysLog where FModuleID = 'Zelvo0202'", 0, "DEMOSYS"}})
            ? 1
            : 0;
    // The last argument is the goal the pairs are printed against: ours at most 2 times sqlite.
    pairs.print("audit of a 500-line 采购入库, button to locked window", "sqlite", 2.0);
    wait.print("audit of a 500-line 采购入库, button to locked window");
    repaint.print("audit of a 500-line 采购入库, button to locked window");
    statements.print("audit of a 500-line 采购入库, button to locked window");
    calls.print("audit of a 500-line 采购入库, button to locked window");
    floor.print("audit of a 500-line 采购入库, button to locked window");
}
// Fifteen fixed rounds; the manual time set in each round is what Google Benchmark reports.
BENCHMARK(AuditBesideSqlite)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();

// A new receipt taking one piece from each line of the 30 orders.
void FillReceipt(TFBILL &bill, const QString &key, int n)
{
    vk::DataSet &h = bill.Cds1();
    // The header is put into edit state only when it is not already inserting or editing.
    if (h.state() != vk::DataSetState::Insert && h.state() != vk::DataSetState::Edit)
        h.edit();
    h.fieldByName(QStringLiteral("VKI")).setAsString(key);
    h.fieldByName(QStringLiteral("FBillNo")).setAsString(QStringLiteral("RB%1").arg(n));
    h.fieldByName(QStringLiteral("FDate")).setValue(vk::Variant(QDateTime::currentDateTime()));
    h.fieldByName(QStringLiteral("FSupplier")).setAsString(QStringLiteral("S001"));
    h.fieldByName(QStringLiteral("FStock")).setAsString(QStringLiteral("W01"));
    h.fieldByName(QStringLiteral("FDeliveryNo")).setAsString(QStringLiteral("SHB%1").arg(n));
    vk::DataSet &d = *bill.DetailDataSet(QStringLiteral("Cdss"));
    for (int i = 1; i <= Orders * OrderLines; ++i) {
        d.append();
        // Kind 10 + n keeps the line keys of save n apart from every earlier save: save 1 uses
        // kind 11, save 2 uses kind 12.
        d.fieldByName(QStringLiteral("VKI")).setAsString(Key(10 + n, i));
        d.fieldByName(QStringLiteral("MASVKI")).setAsString(key);
        d.fieldByName(QStringLiteral("FEntryID")).setValue(i);
        d.fieldByName(QStringLiteral("FItem")).setAsString(Item(i));
        d.fieldByName(QStringLiteral("FQty")).setValue(1);
        d.fieldByName(QStringLiteral("FPrice")).setValue(1.5);
        d.fieldByName(QStringLiteral("FAmount")).setValue(1.5);
        d.fieldByName(QStringLiteral("FSrurceType")).setAsString(QStringLiteral("201"));
        // FOrderInterID is the link that the peer's write-back joins on to reach the order line.
        d.fieldByName(QStringLiteral("FOrderInterID")).setAsString(Key(4, i));
        d.post();
    }
}

// The orders' bracket around the write-back: 在途数量 by item and 已入库合计 by order, taken off ("-")
// or added ("+") for the order lines the receipt names.
std::string PeerBracket(const std::string &key, const char *sign)
{
    // Subquery for the order lines that this receipt's lines point at.
    const std::string lines = "(SELECT FOrderInterID FROM POInStockEntry WHERE MASVKI = '" + key + "')";
    // Two UPDATE ... FROM statements over grouped sums, one by item and one by order. The caller
    // subtracts these sums before the order lines change and adds them back after, so only the
    // change stays: an item whose one line goes from 1000 open to 999 ends 1000 − 1000 + 999 =
    // 999, and its order's FInTotal goes 0 − 0 + 1 = 1.
    return std::string("UPDATE Item SET FOnOrderQty = Item.FOnOrderQty ") + sign +
           " S.FNoInQty FROM (SELECT FItem, SUM(FNoInQty) AS FNoInQty FROM POOrderEntry WHERE VKI IN " + lines +
           " GROUP BY FItem) AS S WHERE Item.FNumber = S.FItem;" + "UPDATE POOrder SET FInTotal = POOrder.FInTotal " +
           sign + " T.FInQty FROM (SELECT MASVKI, SUM(FInQty) AS FInQty FROM POOrderEntry WHERE VKI IN " + lines +
           " GROUP BY MASVKI) AS T WHERE POOrder.VKI = T.MASVKI;";
}

double PeerReceiptSave(bench::SqlitePeer &peer, const std::string &key, int n)
{
    // One script from BEGIN to COMMIT, run whole by setup. Peer bill numbers carry a P prefix and
    // line keys use kind 60 + n.
    std::string sql =
        "BEGIN;INSERT INTO POInStock (VKI, FBillNo, FDate, FSupplier, FStock, FDeliveryNo, FStatus) VALUES ('" + key +
        "', 'PRB" + std::to_string(n) + "', datetime('now'), 'S001', 'W01', 'PSHB" + std::to_string(n) + "', 0);";
    for (int i = 1; i <= Orders * OrderLines; ++i)
        sql += "INSERT INTO POInStockEntry (VKI, MASVKI, FEntryID, FItem, FQty, FPrice, FAmount, FSrurceType, "
               "FOrderInterID) VALUES ('" +
               Key(60 + n, i).toStdString() + "', '" + key + "', " + std::to_string(i) + ", '" + Item(i).toStdString() +
               "', 1, 1.5, 1.5, '201', '" + Key(4, i).toStdString() + "');";
    sql += PeerBracket(key, "-");
    // The write-back: each named order line adds the received quantity to FInQty and takes it off
    // FNoInQty. On the first save, Key(4, 15) goes from 0 and 1000 to 1 and 999.
    sql += "UPDATE POOrderEntry SET FInQty = POOrderEntry.FInQty + T.FQty, FNoInQty = POOrderEntry.FNoInQty - T.FQty "
           "FROM (SELECT MASVKI, FOrderInterID, SUM(FQty) AS FQty FROM POInStockEntry WHERE MASVKI = '" +
           key + "' GROUP BY MASVKI, FOrderInterID) AS T WHERE POOrderEntry.VKI = T.FOrderInterID;";
    sql += PeerBracket(key, "+");
    // Each item's last price becomes the price on this receipt's line for that item.
    sql +=
        "UPDATE Item SET FLastPrice = E.FPrice FROM POInStockEntry AS E WHERE Item.FNumber = E.FItem AND E.MASVKI = '" +
        key + "';";
    sql += "DELETE FROM t_UserBillNO WHERE FModuleID='Zelvo0202' AND FUserID='AD';COMMIT;";
    // The timer starts before the delivery-number count, so the duplicate check, the script and,
    // through PeerReload, the reload all count toward the peer's time.
    const auto start = std::chrono::steady_clock::now();
    peer.run("select count(*) from POInStock where FSupplier='S001' and FDeliveryNo='PSHB" + std::to_string(n) + "'");
    peer.setup(sql);
    return Since(start) + PeerReload(peer, key);
}

void ReceiptFromOrdersBesideSqlite(benchmark::State &state)
{
    Fixture &f = fixture();
    bench::PeerRatio pairs;
    bench::ClickWaitShare wait;
    bench::RepaintShare repaint;
    bench::StatementShare statements;
    bench::CallOverhead calls;
    bench::MeasuredFloor floor;
    bool allSaved = true;
    // Counts rounds, giving each save its own keys and bill numbers and giving the final check the
    // FInQty it expects.
    int n = 0;
    std::uint64_t requests = 0;
    for (auto _ : state) {
        ++n;
        // Ours saves under Key(5, n); the peer saves under Key(6, n) on its own copy.
        const QString key = Key(5, n);
        auto bill = f.Open(QStringLiteral(u"添加"));
        FillReceipt(*bill, key, n);
        // Settle runs after the fill, so the 300 new lines are painted before the timer starts.
        Settle(*bill);
        const std::uint64_t before = f.proxy->RequestCount();
        floor.before(bill.get(), f.proxy->RequestCount());
        wait.begin();
        statements.begin();
        calls.begin(bench::CallOverhead::Of(*f.proxy, f.server));
        QElapsedTimer timer;
        timer.start();
        Fixture::Press(*bill, "ActSave", [&] { repaint.begin(); });
        bench::FinishPaint();
        const double ours = timer.nsecsElapsed() / 1e9;
        calls.end(bench::CallOverhead::Of(*f.proxy, f.server));
        wait.end(ours);
        repaint.end(ours);
        statements.end();
        floor.after(bill.get(), f.proxy->RequestCount());
        requests = f.proxy->RequestCount() - before;
        // Saved means the title went from 添加 to 修改, all 300 lines came back, and no line has
        // pending changes.
        allSaved = allSaved && bill->windowTitle() == QStringLiteral(u"修改") &&
                   bill->DetailDataSet(QStringLiteral("Cdss"))->recordCount() == Orders * OrderLines &&
                   bill->DetailDataSet(QStringLiteral("Cdss"))->changeCount() == 0;
        const double theirs = PeerReceiptSave(*f.peer, Key(6, n).toStdString(), n);
        pairs.add(ours, theirs, wait.last(), repaint.last());
        statements.add(theirs);
        floor.add(theirs, 0, repaint.last());
        state.SetIterationTime(ours);
    }
    // Every save wrote back once: each order line took one piece per save.
    appserver::tsql::Session session(f.server.DataDir(), QStringLiteral("DEMODATA"));
    // After n saves every order line should hold FInQty n, since each save took one piece from
    // each line. The query counts the order lines (key kind 4) that differ.
    const auto check = session.execute(
        QStringLiteral("select count(*) from POOrderEntry where VKI like '{00000004-%' and FInQty <> %1").arg(n),
        QStringLiteral("DEMODATA"));
    // A failed query or any nonzero count clears the counter.
    const bool once = check.ok && check.resultSets.front().rows.front().front().toInt() == 0;
    state.counters["saved_and_written_back_once"] = allSaved && once ? 1 : 0;
    state.counters["requests"] = double(requests);
    pairs.print("new 300-line 采购入库 from 30 orders, button to 修改", "sqlite", 2.0);
    wait.print("new 300-line 采购入库 from 30 orders, button to 修改");
    repaint.print("new 300-line 采购入库 from 30 orders, button to 修改");
    statements.print("new 300-line 采购入库 from 30 orders, button to 修改");
    calls.print("new 300-line 采购入库 from 30 orders, button to 修改");
    floor.print("new 300-line 采购入库 from 30 orders, button to 修改");
}
BENCHMARK(ReceiptFromOrdersBesideSqlite)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    // Set before the application object is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::RepaintTimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Printed once, after every benchmark has run.
    bench::PlanScans::Print();
    benchmark::Shutdown();
    return 0;
}
