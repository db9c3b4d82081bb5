// The purchase-order list with 20 000 entry rows: from the module click to the
// rows painted and the footers summed, beside the SQLite library running the same
// query on copies of the same files (31 interleaved pairs: the peer itself swings
// between rounds; the ratio's min, median and max); a click on the module once it is
// open; and a notice's fresh packet applied to the open list. On loopback
// against an in-process appserver with the demo business.
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "connection/UnitTCPClient.h"
#include "forms/ModalHook.h"
#include "grid/DataGrid.h"
#include "modules/ChildForm.h"
#include "modules/UChild.h"
#include "shell/UMain.h"
#include "net/ServerMemory.h"
#include "peer/MeasuredFloor.h"
#include "peer/PeerRatio.h"
#include "peer/PlanScans.h"
#include "peer/SqlitePeer.h"
#include "peer/SqliteToolCopies.h"
#include "peer/DesktopSession.h"
#include "support/TestAppServer.h"
#include "tsql/Session.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int Rows = 20000;
const QString Orders = QStringLiteral(u"Zelvo0201 采购订单;标准单据");
const QString Items = QStringLiteral(u"Zelvo0102 物料;基本资料");

QString guid(int kind, int n)
{
    return QStringLiteral("{%1-0000-0000-0000-%2}").arg(kind, 8, 10, QLatin1Char('0')).arg(n, 12, 10, QLatin1Char('0'));
}

// Bytes the database file takes, as its pages (the committed log's pages counted).
qint64 fileBytes(const QString &file)
{
    sqlite3 *db = nullptr;
    qint64 bytes = -1;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        const auto pragma = [db](const char *sql) {
            sqlite3_stmt *stmt = nullptr;
            qint64 value = 0;
            if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
                value = sqlite3_column_int64(stmt, 0);
            sqlite3_finalize(stmt);
            return value;
        };
        bytes = pragma("PRAGMA page_count") * pragma("PRAGMA page_size");
    }
    sqlite3_close(db);
    return bytes;
}

struct Fixture {
    appserver::testing::TestAppServer server;
    std::unique_ptr<TVKTCPClient> tcp;
    TKQW *proxy = nullptr;
    std::unique_ptr<TFMain> main;
    std::unique_ptr<vk::ScopedModalHook> hook;

    // The file's growth by the list's rows (orders and lines, their indexes included).
    qint64 rowBytesInFile = 0;

    Fixture()
    {
        bench::PlanScans::Start(server.DataDir());
        server.Start();
        const QString file = QDir(server.DataDir()).filePath(QStringLiteral("DEMODATA.db"));
        const qint64 before = fileBytes(file);
        fill();
        rowBytesInFile = (fileBytes(file) - before) / Rows;
        bench::SignInDemo();
        Shell().startDelayMs = 0;
        Shell().selfUpdate = false;
        tcp = std::make_unique<TVKTCPClient>();
        proxy = bench::ConnectProxy(*tcp, server, COMPANIES);
        hook = std::make_unique<vk::ScopedModalHook>(bench::AnswerModals());
        InstallModuleWindows();
        main = std::make_unique<TFMain>(QStringLiteral(u"演示公司"), ShellLink{proxy, tcp.get()});
        main->show();
    }
    void fill()
    {
        appserver::tsql::Session session(server.DataDir(), QStringLiteral("DEMODATA"));
        session.begin();
        // 1000 orders of 20 lines each.
        for (int order = 0; order < Rows / 20; ++order) {
            QString batch = QStringLiteral("INSERT INTO POOrder (VKI, FBillNo, FDate, FSupplier, FDept, FEmp, FStatus, "
                                           "FUser, FAllAmount) VALUES ('%1', 'B%2', '2024-05-01', 'S001', 'D01', "
                                           "'E01', 0, N'系统管理员', 100)\r")
                                .arg(guid(1, order))
                                .arg(order, 6, 10, QLatin1Char('0'));
            for (int line = 0; line < 20; ++line)
                batch += QStringLiteral("INSERT INTO POOrderEntry (VKI, MASVKI, FEntryID, FItem, FQty, FPrice, "
                                        "FAmount) VALUES ('%1', '%2', %3, 'I%4', %5, 2.50, %6)\r")
                             .arg(guid(2, order * 20 + line))
                             .arg(guid(1, order))
                             .arg(line + 1)
                             .arg(1 + line, 4, 10, QLatin1Char('0'))
                             .arg(line + 1)
                             .arg((line + 1) * 2.5, 0, 'f', 2);
            const auto result = session.execute(batch);
            if (!result.ok)
                std::fprintf(stderr, "fill failed: %s\n", qPrintable(result.error.text()));
        }
        session.commit();
    }
    ~Fixture()
    {
        main.reset();
        proxy->Release();
        tcp.reset();
    }

    TFChild *active() const
    {
        QMdiSubWindow *sub = main->MdiArea->activeSubWindow();
        return sub ? qobject_cast<TFChild *>(sub->widget()) : nullptr;
    }
    // Clicks the module and waits for its rows and footers.
    TFChild *open(const QString &text)
    {
        main->ChildExecute(text);
        TFChild *child = active();
        if (!child)
            return nullptr;
        QElapsedTimer wait;
        wait.start();
        while (!child->Cds1.active() && wait.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return child;
    }
    void closeAll()
    {
        main->MdiArea->closeAllSubWindows();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

std::unique_ptr<Fixture> shared;
Fixture &Shared()
{
    if (!shared)
        shared = std::make_unique<Fixture>();
    return *shared;
}

// The footer of a summed column, as the grid shows it.
QString footerOf(TFChild &child, const QString &field)
{
    for (int i = 0; i < child.DBGridEh1->columns().count(); ++i)
        if (child.DBGridEh1->columns().at(i).fieldName == field)
            return child.DBGridEh1->footerText(i);
    return {};
}

QString listQuery;
bench::PeerRatio pairs;
bench::MeasuredFloor openFloor;

// One opening of the order list, from the click to the footers summed; seconds,
// or a negative value when the list did not load. Leaves the list open.
double openOrders(Fixture &f)
{
    const auto start = std::chrono::steady_clock::now();
    TFChild *child = f.open(Orders);
    if (!child || child->Cds1.recordCount() != Rows)
        return -1;
    benchmark::DoNotOptimize(footerOf(*child, QStringLiteral("FQty")));
    // The rows are shown once the grid has painted them: the repaint their arrival asked for.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    listQuery = child->FListSelect + child->FListWhere + child->FListOrder;
    return seconds;
}

void BM_OpenModuleList(benchmark::State &state)
{
    Fixture &f = Shared();
    // Steady state is measured: the first openings also pay for the heaps of
    // the process and of each of the server's call threads, which a running
    // server has long grown.
    const int callThreads = std::max(4, int(std::thread::hardware_concurrency()));
    for (int i = 0; i < 2 * callThreads; ++i) {
        f.open(Orders);
        f.closeAll();
    }
    for (auto _ : state) {
        const double seconds = openOrders(f);
        state.PauseTiming();
        f.closeAll();
        state.ResumeTiming();
        if (seconds < 0) {
            state.SkipWithError("list not loaded");
            break;
        }
    }
}
BENCHMARK(BM_OpenModuleList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The list query in SQLite's words: three-part names to attached names, TOP to LIMIT.
QString sqliteQuery(QString sql)
{
    sql.replace(QStringLiteral("[DEMOSYS].dbo."), QStringLiteral("DEMOSYS."));
    sql.replace(QStringLiteral("Select TOP 20000 "), QStringLiteral("select "));
    return sql + QStringLiteral(" limit 20000");
}

// The opening and the library peer in turn, one pair per iteration. The peer's
// setup (the copies, the attached database, the views) is not timed.
void BM_OpenBesideSqlite(benchmark::State &state)
{
    Fixture &f = Shared();
    f.closeAll();
    if (openOrders(f) < 0) {
        state.SkipWithError("list not loaded");
        return;
    }
    f.closeAll();
    const QString folder = bench::ToolCopies(f.server.DataDir());
    const QString file = QDir(folder).filePath("DEMODATA.db");
    const QString query = sqliteQuery(listQuery);
    try {
        bench::SqlitePeer peer(file.toStdString());
        peer.setup((QStringLiteral("attach '%1' as DEMOSYS; ").arg(QDir(folder).filePath("DEMOSYS.db")) +
                    bench::StoredViews(file, query))
                       .toStdString());
        peer.run(query.toStdString());
        for (auto _ : state) {
            state.PauseTiming();
            openFloor.before(f.main.get(), f.proxy->RequestCount());
            state.ResumeTiming();
            const double ours = openOrders(f);
            state.PauseTiming();
            openFloor.after(f.main.get(), f.proxy->RequestCount());
            f.closeAll();
            state.ResumeTiming();
            long rows = 0;
            const double theirs = peer.run(query.toStdString(), &rows);
            if (ours < 0 || rows != Rows) {
                state.SkipWithError("list not loaded");
                break;
            }
            pairs.add(ours, theirs);
            openFloor.add(ours > 0 ? theirs : 0);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n%s\n", e.what(), qPrintable(query));
        state.SkipWithError("sqlite3 failed");
    }
}
BENCHMARK(BM_OpenBesideSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(31);

// Heap bytes in use, the allocator's blocks of every thread and its mapped ones.
double heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd);
}

// What the process holds more while the list is open than once it is closed, per row shown,
// beside the row's bytes in the database file; the dataset's own share apart. The server runs
// in this process, but it keeps nothing of a reply once it is sent.
void BM_ListMemory(benchmark::State &state)
{
    Fixture &f = Shared();
    std::vector<double> perRow, datasetPerRow;
    for (auto _ : state) {
        f.closeAll();
        const double closed = heapInUse();
        TFChild *child = f.open(Orders);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (!child || child->Cds1.recordCount() != Rows) {
            state.SkipWithError("list not loaded");
            break;
        }
        perRow.push_back((heapInUse() - closed) / Rows);
        datasetPerRow.push_back(double(child->Cds1.memoryBytes()) / Rows);
        f.closeAll();
    }
    if (perRow.empty())
        return;
    const double held = bench::Median(perRow);
    state.counters["bytes_per_row"] = held;
    state.counters["file_bytes_per_row"] = double(f.rowBytesInFile);
    std::printf("list memory: %.0f bytes per row shown (the dataset %.0f), the row in the database file %lld "
                "bytes; ratio %.2f (goal <= 2.00)\n",
                held, bench::Median(datasetPerRow), static_cast<long long>(f.rowBytesInFile),
                f.rowBytesInFile > 0 ? held / double(f.rowBytesInFile) : 0.0);
    std::fflush(stdout);
}
BENCHMARK(BM_ListMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Of the opening, the list query's call alone (server and transport).
void BM_ListQueryCall(benchmark::State &state)
{
    Fixture &f = Shared();
    if (listQuery.isEmpty()) {
        state.SkipWithError("run with the list benchmark");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(f.proxy->OpenData(listQuery));
}
BENCHMARK(BM_ListQueryCall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Of the call, the appserver's SQL layer alone running the list query in process.
void BM_ListQueryInServerLayer(benchmark::State &state)
{
    Fixture &f = Shared();
    if (listQuery.isEmpty()) {
        state.SkipWithError("run with the list benchmark");
        return;
    }
    appserver::tsql::Session session(f.server.DataDir(), QStringLiteral("DEMODATA"));
    for (auto _ : state) {
        const auto result = session.execute(listQuery);
        if (!result.ok)
            state.SkipWithError("query failed");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ListQueryInServerLayer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same as the SQL calls run it, the rows kept compact for the packet.
void BM_ListQueryForPacketInServerLayer(benchmark::State &state)
{
    Fixture &f = Shared();
    if (listQuery.isEmpty()) {
        state.SkipWithError("run with the list benchmark");
        return;
    }
    appserver::tsql::Session session(f.server.DataDir(), QStringLiteral("DEMODATA"));
    for (auto _ : state) {
        const auto result = session.executeForPacket(listQuery, QStringLiteral("DEMODATA"));
        if (!result.ok)
            state.SkipWithError("query failed");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ListQueryForPacketInServerLayer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A click on a module whose window is open but behind another one.
void BM_OpenAlreadyOpenModule(benchmark::State &state)
{
    Fixture &f = Shared();
    f.open(Items);
    f.open(QStringLiteral(u"Zelvo0103 客户;基本资料"));
    const QList<QMdiSubWindow *> subs = f.main->MdiArea->subWindowList();
    for (auto _ : state) {
        state.PauseTiming();
        f.main->MdiArea->setActiveSubWindow(subs.back());
        state.ResumeTiming();
        f.main->ChildExecute(Items);
        if (f.main->MdiArea->subWindowList().size() != subs.size())
            state.SkipWithError("a second window opened");
    }
    f.closeAll();
}
BENCHMARK(BM_OpenAlreadyOpenModule)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50)->Repetitions(5);

// A notice's fresh packet of the 20 000-row list, applied to the open list.
void BM_ApplyNoticePacket(benchmark::State &state)
{
    Fixture &f = Shared();
    TFChild *child = f.open(Orders);
    const vk::Variant packet = f.proxy->OpenData(child->FListSelect + child->FListWhere + child->FListOrder);
    for (auto _ : state) {
        child->SetPacket(packet.toBytes());
        child->ApplyData();
        if (child->Cds1.recordCount() != Rows)
            state.SkipWithError("packet not applied");
        benchmark::DoNotOptimize(footerOf(*child, QStringLiteral("FQty")));
    }
    f.closeAll();
}
BENCHMARK(BM_ApplyNoticePacket)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same, the list drawn afterwards, a value of a row on the screen changed every other time:
// what the user waits for when a notice reloads the open list (at its start, or scrolled down).
void BM_ApplyNoticePacketDrawn(benchmark::State &state)
{
    Fixture &f = Shared();
    TFChild *child = f.open(Orders);
    const QString query = child->FListSelect + child->FListWhere + child->FListOrder;
    // The first line of the first and of the last order, wherever the list's order puts them.
    const auto moveFirstLines = [&](int by) {
        f.proxy->ExecSQL(QStringLiteral("UPDATE POOrderEntry SET FQty = FQty + %1 WHERE FEntryID = 1 AND MASVKI "
                                        "IN ('%2', '%3')")
                             .arg(by)
                             .arg(guid(1, 0), guid(1, Rows / 20 - 1)));
    };
    const QByteArray same = f.proxy->OpenData(query).toBytes();
    moveFirstLines(1);
    const QByteArray moved = f.proxy->OpenData(query).toBytes();
    moveFirstLines(-1);
    QCoreApplication::processEvents();
    int turn = 0;
    for (auto _ : state) {
        if (state.range(0) != 0) { // the user scrolled down the list meanwhile
            state.PauseTiming();
            child->DBGridEh1->verticalScrollBar()->setValue(500);
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
        child->SetPacket(++turn % 2 ? moved : same);
        child->ApplyData();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (child->Cds1.recordCount() != Rows)
            state.SkipWithError("packet not applied");
    }
    f.closeAll();
}
BENCHMARK(BM_ApplyNoticePacketDrawn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The server runs in this process: it gets the allocator settings the server
    // program makes at start-up.
    appserver::KeepReplyMemory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    pairs.print("order list opened beside the SQLite library", "sqlite3", 1.2);
    openFloor.print("order list opened beside the SQLite library", 1.2, "sqlite3");
    shared.reset();
    benchmark::Shutdown();
    bench::PlanScans::Print();
    return 0;
}
