// Saving a bill from the bill window: a new 200-line purchase order from the
// "保存" button to the window back in "修改" (batch, reload and notices
// included), and a "变更" save of that order (history copies of header, lines
// and deliveries, one line changed, reload). Beside each, the SQLite library
// on copies of the same files replaying, in one transaction, what an untimed
// save had the server run: its reads, the order's save-rule statements (在途数量,
// 已入库合计, received and open quantities), the row writes and the reload.
// Interleaved pairs on loopback against an in-process appserver with the demo business.
#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "connection/UnitTCPClient.h"
#include "dataset/Field.h"
#include "engine/BillBuilders.h"
#include "forms/ModalHook.h"
#include "ClickWaitShare.h"
#include "peer/CallOverhead.h"
#include "peer/CapturingProxy.h"
#include "peer/PeerRatio.h"
#include "peer/PlanScans.h"
#include "peer/RepaintClock.h"
#include "peer/SameFigures.h"
#include "peer/StatementShare.h"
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

constexpr int Lines = 200;
const QString Module = QStringLiteral("Zelvo0201");

QString Key(int kind, int n)
{
    return QStringLiteral("{%1-0000-0000-0000-%2}").arg(kind, 8, 10, QLatin1Char('0')).arg(n, 12, 10, QLatin1Char('0'));
}

struct Fixture {
    appserver::testing::TestAppServer server;
    std::unique_ptr<TVKTCPClient> tcp;
    bench::CapturingProxy *proxy = nullptr;
    std::unique_ptr<vk::ScopedModalHook> hook;
    std::unique_ptr<bench::SqliteReplay> peer;
    int boxes = 0;

    Fixture()
    {
        bench::PlanScans::Start(server.DataDir());
        server.Start();
        bench::SignInDemo(true);
        // The history tables a changed order writes: its header, its lines and the lines' deliveries.
        {
            appserver::tsql::Session session(server.DataDir(), QStringLiteral("DEMODATA"));
            for (const char *table : {"POOrder", "POOrderEntry", "POOrderDelivery"}) {
                const auto info = session.tableInfo(QString::fromLatin1(table));
                QString columns = QStringLiteral("FVersion varchar(10) NULL");
                for (const auto &c : info->columns)
                    columns +=
                        QStringLiteral(", ") + c.name + QLatin1Char(' ') + c.type.name() + QStringLiteral(" NULL");
                session.execute(QStringLiteral("CREATE TABLE ") + table + QStringLiteral("Version (") + columns +
                                    QLatin1Char(')'),
                                QStringLiteral("DEMODATA"));
            }
        }
        if (bench::VolumeWanted())
            bench::FillBillVolume(server.DataDir());
        peer = std::make_unique<bench::SqliteReplay>(
            bench::ToolCopies(server.DataDir(), {QStringLiteral("DEMODATA"), QStringLiteral("DEMOSYS")}));
        tcp = std::make_unique<TVKTCPClient>(bench::NoSendDelays());
        TcpClient = tcp.get();
        proxy = bench::ConnectProxy<bench::CapturingProxy>(*tcp, server);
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
        bill->Cds1().setData(proxy
                                 ->OpenData(QStringLiteral("select * from POOrder where ") +
                                            (key.isEmpty() ? QStringLiteral("1=-1") : "VKI='" + key + "'"))
                                 .toBytes());
        InitBillForm(*bill, Module, *proxy);
        bill->show();
        return bill;
    }
    // A click on "保存"; `pressed` runs between the press (whose pass paints the button sunken,
    // before the action) and the release (which runs the save).
    static void Press(TFBILL &bill, const std::function<void()> &pressed = {})
    {
        auto *button =
            qobject_cast<QToolButton *>(bill.ToolBar1->widgetForAction(bill.Action(QStringLiteral("ActSave"))));
        QTest::mousePress(button, Qt::LeftButton);
        if (pressed)
            pressed();
        QTest::mouseRelease(button, Qt::LeftButton);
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

// The captured new order's keys, bill number and history version made the peer's own: a header
// key of kind headerKind numbered n, its lines' keys of kind lineKind, "B<n>", the version given.
constexpr int CapturedOrder = 9991;
bench::SqliteReplay::Rekey OrderRekey(int headerKind, int lineKind, int n, const QString &version = QString())
{
    return [=](const QString &text) {
        static const QRegularExpression lines(
            QStringLiteral("\\{00000003-0000-0000-0000-00000%1(\\d{3})\\}").arg(CapturedOrder));
        QString out = text;
        out.replace(Key(1, CapturedOrder), Key(headerKind, n));
        if (out.contains(QLatin1String("{00000003-"))) {
            QRegularExpressionMatch m;
            qsizetype from = 0;
            while ((m = lines.match(out, from)).hasMatch()) {
                const QString key = Key(lineKind, n * 1000 + m.captured(1).toInt());
                out.replace(m.capturedStart(), m.capturedLength(), key);
                from = m.capturedStart() + key.size();
            }
        }
        if (out == QStringLiteral("B%1").arg(CapturedOrder))
            out = QStringLiteral("B%1").arg(n);
        if (!version.isEmpty())
            out.replace(QStringLiteral("select '001',"), QStringLiteral("select '%1',").arg(version));
        return out;
    };
}

// What saving a new order had the server run, noted once in an untimed save after one to warm up
// (printed with BILL_BENCH_STATEMENTS); the peer replays those orders too.
const std::vector<bench::CapturingProxy::Sent> &NewOrderCapture()
{
    static const std::vector<bench::CapturingProxy::Sent> sent = [] {
        Fixture &f = fixture();
        for (const int n : {CapturedOrder - 1, CapturedOrder}) {
            auto bill = f.Open(QStringLiteral(u"添加"));
            FillNewOrder(*bill, Key(1, n), n, 3);
            Settle(*bill);
            f.proxy->sent.clear();
            f.proxy->capturing = n == CapturedOrder;
            Fixture::Press(*bill);
            f.proxy->capturing = false;
        }
        if (qEnvironmentVariableIsSet("BILL_BENCH_STATEMENTS"))
            f.proxy->print("new 200-line order");
        std::vector<bench::CapturingProxy::Sent> out = std::move(f.proxy->sent);
        const auto steps = f.peer->runnable(f.peer->steps(out, OrderRekey(2, 4, CapturedOrder)), "new order");
        if (qEnvironmentVariableIsSet("BILL_BENCH_STATEMENTS"))
            f.peer->printTimes(steps);
        for (const int n : {CapturedOrder - 1, CapturedOrder})
            f.peer->run(f.peer->steps(out, OrderRekey(2, 4, n)));
        return out;
    }();
    return sent;
}

void NewOrderBesideSqlite(benchmark::State &state)
{
    Fixture &f = fixture();
    const auto &capture = NewOrderCapture();
    bench::PeerRatio pairs;
    bench::ClickWaitShare wait;
    bench::RepaintShare repaint;
    bench::StatementShare statements;
    bench::CallOverhead calls;
    bench::MeasuredFloor floor;
    int n = 0;
    bool allSaved = true;
    for (auto _ : state) {
        ++n;
        const QString key = Key(1, n);
        auto bill = f.Open(QStringLiteral(u"添加"));
        FillNewOrder(*bill, key, n, 3);
        Settle(*bill);
        floor.before(bill.get(), f.proxy->RequestCount());
        wait.begin();
        statements.begin();
        calls.begin(bench::CallOverhead::Of(*f.proxy, f.server));
        QElapsedTimer timer;
        timer.start();
        Fixture::Press(*bill, [&] { repaint.begin(); });
        bench::FinishPaint();
        const double ours = timer.nsecsElapsed() / 1e9;
        calls.end(bench::CallOverhead::Of(*f.proxy, f.server));
        wait.end(ours);
        repaint.end(ours);
        statements.end();
        floor.after(bill.get(), f.proxy->RequestCount());
        allSaved = allSaved && bill->windowTitle() == QStringLiteral(u"修改") &&
                   bill->DetailDataSet(QStringLiteral("Cdss"))->recordCount() == Lines &&
                   bill->DetailDataSet(QStringLiteral("Cdss"))->changeCount() == 0;
        const auto steps = f.peer->steps(capture, OrderRekey(2, 4, n));
        const double theirs = f.peer->run(steps);
        pairs.add(ours, theirs, wait.last(), repaint.last());
        statements.add(theirs);
        floor.add(theirs, 0, repaint.last());
        state.SetIterationTime(ours);
    }
    state.counters["saved_and_reloaded"] = allSaved ? 1 : 0;
    // The lines' open and received quantities come from the save rules. 在途数量 (an integer column
    // raised by decimal quantities) is left out: in SQLite the peer adds the quantities' stored
    // form, its value times 100, where the server converts; the rows it touches are the same.
    state.counters["peer_figures_same"] = bench::SameFigures(f.server.DataDir(), *f.peer,
                                                             {{"select count(*) from POOrderEntry", 0},
                                                              {"select sum(FNoInQty) from POOrderEntry", 2},
                                                              {"select sum(FInQty) from POOrderEntry", 2},
                                                              {"select sum(FInTotal) from POOrder", 2}})
                                              ? 1
                                              : 0;
    pairs.print("new 200-line order, button to 修改", "sqlite", 2.0);
    wait.print("new 200-line order, button to 修改");
    repaint.print("new 200-line order, button to 修改");
    statements.print("new 200-line order, button to 修改");
    calls.print("new 200-line order, button to 修改");
    floor.print("new 200-line order, button to 修改");
}
BENCHMARK(NewOrderBesideSqlite)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();

void ChangedOrderBesideSqlite(benchmark::State &state)
{
    Fixture &f = fixture();
    // One order on each side, changed again and again: each change copies it whole.
    const QString key = Key(5, 1);
    {
        auto bill = f.Open(QStringLiteral(u"添加"));
        FillNewOrder(*bill, key, 9001, 7);
        Fixture::Press(*bill);
        f.peer->run(f.peer->steps(NewOrderCapture(), OrderRekey(6, 8, 9001)));
    }
    // One change to warm up, then an untimed one noting what it had the server run (printed with
    // BILL_BENCH_STATEMENTS); the peer replays both. The change's keys are the captured order's,
    // made the changed order's own.
    const auto change = [&](int qty, bool capture) {
        auto bill = f.Open(QStringLiteral(u"变更"), key);
        vk::DataSet &d = *bill->DetailDataSet(QStringLiteral("Cdss"));
        d.first();
        d.edit();
        d.fieldByName(QStringLiteral("FQty")).setValue(qty);
        d.post();
        Settle(*bill);
        f.proxy->sent.clear();
        f.proxy->capturing = capture;
        Fixture::Press(*bill);
        f.proxy->capturing = false;
    };
    change(999, false);
    change(1000, true);
    if (qEnvironmentVariableIsSet("BILL_BENCH_STATEMENTS"))
        f.proxy->print("变更 of a 200-line order");
    const std::vector<bench::CapturingProxy::Sent> capture = std::move(f.proxy->sent);
    const auto toPeer = [&](int version) {
        const bench::SqliteReplay::Rekey mine =
            OrderRekey(6, 8, 9001, QStringLiteral("%1").arg(version, 3, 10, QLatin1Char('0')));
        return [mine](const QString &text) {
            QString out = text;
            out.replace(Key(5, 1), Key(1, CapturedOrder));
            static const QRegularExpression lines(QStringLiteral("\\{00000007-0000-0000-0000-000009001(\\d{3})\\}"));
            out.replace(lines, QStringLiteral("{00000003-0000-0000-0000-00000%1\\1}").arg(CapturedOrder));
            return mine(out);
        };
    };
    const auto steps = f.peer->runnable(f.peer->steps(capture, toPeer(1)), "change");
    if (qEnvironmentVariableIsSet("BILL_BENCH_STATEMENTS"))
        f.peer->printTimes(steps);
    f.peer->run(f.peer->runnable(f.peer->steps(capture, toPeer(0)), "change"));
    f.peer->run(steps);
    bench::PeerRatio pairs;
    bench::ClickWaitShare wait;
    bench::RepaintShare repaint;
    bench::StatementShare statements;
    bench::CallOverhead calls;
    bench::MeasuredFloor floor;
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
        floor.before(bill.get(), f.proxy->RequestCount());
        wait.begin();
        statements.begin();
        calls.begin(bench::CallOverhead::Of(*f.proxy, f.server));
        QElapsedTimer timer;
        timer.start();
        Fixture::Press(*bill, [&] { repaint.begin(); });
        bench::FinishPaint();
        const double ours = timer.nsecsElapsed() / 1e9;
        calls.end(bench::CallOverhead::Of(*f.proxy, f.server));
        wait.end(ours);
        repaint.end(ours);
        statements.end();
        floor.after(bill.get(), f.proxy->RequestCount());
        allSaved = allSaved && bill->windowTitle() == QStringLiteral(u"修改") &&
                   !bill->Action(QStringLiteral("ActSave"))->isEnabled();
        const auto peerSteps = f.peer->preparable(f.peer->steps(capture, toPeer(n + 1)));
        const double theirs = f.peer->run(peerSteps);
        pairs.add(ours, theirs, wait.last(), repaint.last());
        statements.add(theirs);
        floor.add(theirs, 0, repaint.last());
        state.SetIterationTime(ours);
    }
    state.counters["changed_and_locked"] = allSaved ? 1 : 0;
    // The changed quantity differs from side to side (the peer writes the captured one), the copies not.
    state.counters["peer_figures_same"] = bench::SameFigures(f.server.DataDir(), *f.peer,
                                                             {{"select count(*) from POOrderVersion", 0},
                                                              {"select count(*) from POOrderEntryVersion", 0},
                                                              {"select count(*) from POOrderEntry", 0}})
                                              ? 1
                                              : 0;
    pairs.print("变更 of a 200-line order with its history copies", "sqlite", 2.0);
    wait.print("变更 of a 200-line order with its history copies");
    repaint.print("变更 of a 200-line order with its history copies");
    statements.print("变更 of a 200-line order with its history copies");
    calls.print("变更 of a 200-line order with its history copies");
    floor.print("变更 of a 200-line order with its history copies");
}
BENCHMARK(ChangedOrderBesideSqlite)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::RepaintTimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    bench::PlanScans::Print();
    benchmark::Shutdown();
    return 0;
}
