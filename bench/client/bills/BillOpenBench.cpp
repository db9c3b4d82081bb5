// A 500-line purchase order opened by "修改" from its list: from the click to
// the bill window shown with its lookups loaded, on loopback against an
// in-process appserver with the demo business. Beside it, in interleaved
// pairs, its two peers together: the SQLite library running the statements
// the opening ran (on copies of the same files), and the same window built
// from the packets the opening received, without a server. It counts the
// opening's calls (the combined one and the ones kept direct) and checks that
// a second opening reads no definition.
#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "connection/UnitTCPClient.h"
#include "dataset/Field.h"
#include "engine/BillBuilders.h"
#include "grid/DataGrid.h"
#include "forms/ModalHook.h"
#include "modules/BillExecutor.h"
#include "modules/ChildForm.h"
#include "modules/UChild.h"
#include "net/ServerMemory.h"
#include "peer/CallOverhead.h"
#include "peer/PacketProxy.h"
#include "peer/MeasuredFloor.h"
#include "peer/PeerRatio.h"
#include "peer/PlanScans.h"
#include "peer/VolumeFill.h"
#include "peer/RepaintClock.h"
#include "peer/SqlitePeer.h"
#include "peer/SqliteToolCopies.h"
#include "runtime/ShellCaches.h"
#include "shell/UMain.h"
#include "peer/DesktopSession.h"
#include "support/TestAppServer.h"
#include "tsql/Session.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr int Lines = 500;
const QString Orders = QStringLiteral(u"Zelvo0201 采购订单;标准单据");
const QString OrderKey = QStringLiteral("{0000B111-0000-0000-0000-000000000001}");

using Clock = std::chrono::steady_clock;

// One call the opening made: its kind, its statement (or the combined call's
// request) and its reply.
struct Call {
    QString kind, sql;
    vk::Variant reply;
    QString list; // the combined call's statement list
};

// The desktop's proxy, noting each call the client makes while recording.
class RecordingProxy : public TKQW {
public:
    bool recording = false;
    std::vector<Call> calls;
    // When the first of the client's own calls began while recording.
    std::optional<Clock::time_point> firstCall;

    vk::Variant OpenData(const QString &sql) override
    {
        return note("OpenData", sql, [&] { return TKQW::OpenData(sql); });
    }
    vk::Variant OpenDataDB(const QString &db, const QString &sql) override
    {
        return note("OpenDataDB", sql, [&] { return TKQW::OpenDataDB(db, sql); });
    }
    vk::Variant GetVar(const QString &sql) override
    {
        return note("GetVar", sql, [&] { return TKQW::GetVar(sql); });
    }
    vk::Variant GetVarDB(const QString &db, const QString &sql) override
    {
        return note("GetVarDB", sql, [&] { return TKQW::GetVarDB(db, sql); });
    }
    QString GetList(const QString &sql) override
    {
        return note("GetList", sql, [&] { return vk::Variant(TKQW::GetList(sql)); }).toString();
    }
    bool ExecSQLDB(const QString &db, const QString &sql) override
    {
        return note("ExecSQLDB", sql, [&] { return vk::Variant(TKQW::ExecSQLDB(db, sql)); }).toBool();
    }
    bool CheckRight(const QString &user, const QString &module, const QString &right, vk::Variant &msgs) override
    {
        return note("CheckRight", right, [&] { return vk::Variant(TKQW::CheckRight(user, module, right, msgs)); })
            .toBool();
    }
    vk::Variant GetBillData(const QString &args, QString &list) override
    {
        noteStart();
        ++depth_;
        const vk::Variant reply = TKQW::GetBillData(args, list);
        --depth_;
        if (recording && depth_ == 0)
            calls.push_back({QStringLiteral("GetBillData"), args, reply, list});
        return reply;
    }

private:
    template <class F>
    vk::Variant note(const char *kind, const QString &sql, F call)
    {
        noteStart();
        ++depth_;
        const vk::Variant reply = call();
        --depth_;
        // Only the client's own calls: one operation may run through another.
        if (recording && depth_ == 0)
            calls.push_back({QString::fromLatin1(kind), sql, reply, {}});
        return reply;
    }
    void noteStart()
    {
        if (recording && depth_ == 0 && !firstCall)
            firstCall = Clock::now();
    }
    int depth_ = 0;
};

// The window's peer: every read answered from what the opening received.
class ReplayProxy : public bench::PacketProxy {
public:
    QHash<QString, vk::Variant> replies;
    Call combinedCall;
    vk::Variant answer(const QString &sql) override { return replies.value(sql, vk::Variant::null()); }

protected:
    vk::Variant combined(const QString &, QString &list) override
    {
        list = combinedCall.list;
        return combinedCall.reply;
    }
};

struct Fixture {
    appserver::testing::TestAppServer server;
    std::unique_ptr<TVKTCPClient> tcp;
    RecordingProxy *proxy = nullptr;
    std::unique_ptr<TFMain> main;
    std::unique_ptr<vk::ScopedModalHook> hook;
    TFChild *list = nullptr;
    Clock::time_point shownAt;
    bench::RepaintMark paintsAtShown; // the bill shows: the opening's repaints end there
    bool shownOk = false;
    int shownLines = 0;
    std::uint64_t wireCalls = 0; // requests that went to the server in the last opening
    // When set, the opening's floor is measured too: the list's window from the click to the bill
    // shown (the bill's own first paint is not in the opening's time, so not in its floor either).
    bench::MeasuredFloor *floor = nullptr;

    Fixture()
    {
        bench::PlanScans::Start(server.DataDir());
        server.Start();
        appserver::tsql::Session session(server.DataDir(), QStringLiteral("DEMODATA"));
        session.begin();
        QString batch =
            QStringLiteral("INSERT INTO POOrder (VKI, FBillNo, FDate, FSupplier, FDept, FEmp, FStatus, FUser, "
                           "FAllAmount) VALUES ('%1', 'B000001', '2024-05-01', 'S001', 'D01', 'E01', 0, "
                           "N'系统管理员', 100)\r")
                .arg(OrderKey);
        for (int line = 0; line < Lines; ++line)
            batch += QStringLiteral("INSERT INTO POOrderEntry (VKI, MASVKI, FEntryID, FItem, FQty, FPrice, FAmount) "
                                    "VALUES ('{0000B222-0000-0000-0000-%1}', '%2', %3, 'I%4', %5, 2.50, %6)\r")
                         .arg(line, 12, 10, QLatin1Char('0'))
                         .arg(OrderKey)
                         .arg(line + 1)
                         .arg(1 + line % 100, 4, 10, QLatin1Char('0'))
                         .arg(line + 1)
                         .arg((line + 1) * 2.5, 0, 'f', 2);
        if (const auto result = session.execute(batch); !result.ok)
            std::fprintf(stderr, "fill failed: %s\n", qPrintable(result.error.text()));
        session.commit();
        if (bench::VolumeWanted())
            bench::FillBillVolume(server.DataDir());
        bench::SignInDemo();
        Shell().startDelayMs = 0;
        Shell().selfUpdate = false;
        tcp = std::make_unique<TVKTCPClient>();
        proxy = bench::ConnectProxy<RecordingProxy>(*tcp, server, COMPANIES);
        // The bill window: the time it shows, then "退出"; boxes answered Yes.
        hook = std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box)
                return bench::AnswerBox(*r.box, {.question = vk::ModalResult::Yes, .printQuestions = false});
            if (auto *bill = qobject_cast<TFBILL *>(r.form)) {
                shownAt = Clock::now();
                paintsAtShown = bench::RepaintMark();
                shownLines = bill->FCdss->dataSet() ? bill->FCdss->dataSet()->recordCount() : 0;
                shownOk = bill->FindDataSet(QStringLiteral("TC104")) != nullptr;
                proxy->recording = false;
                if (floor)
                    floor->after(main.get(), proxy->RequestCount());
                bill->Action(QStringLiteral("ActClose"))->trigger();
                return bill->modalResult();
            }
            // The list's query-condition dialog is confirmed as it stands.
            return vk::ModalResult::Ok;
        });
        InstallModuleWindows();
        main = std::make_unique<TFMain>(QStringLiteral(u"演示公司"), ShellLink{proxy, tcp.get()});
        main->show();
        main->ChildExecute(Orders);
        QMdiSubWindow *sub = main->MdiArea->activeSubWindow();
        list = sub ? qobject_cast<TFChild *>(sub->widget()) : nullptr;
        QElapsedTimer wait;
        wait.start();
        while (list && !list->Cds1.active() && wait.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    ~Fixture()
    {
        main.reset();
        proxy->Release();
        tcp.reset();
    }

    QToolButton *modifyButton() const
    {
        for (QToolButton *b : list->ToolBar1->findChildren<QToolButton *>())
            if (b->defaultAction() && b->defaultAction()->text().startsWith(QStringLiteral(u"修改")))
                return b;
        return nullptr;
    }

    // One opening by "修改", click to shown; seconds, negative when the window did not come up whole.
    // Of the last opening: seconds from the click to the first server call (the list frame's own wait).
    double frameWait = -1;

    double open()
    {
        if (!list || !list->Cds1.locate(QStringLiteral("VKI"), vk::Variant(OrderKey))) {
            std::fprintf(stderr, "the order is not in the list of %d rows (%s)\n", list ? list->Cds1.recordCount() : -1,
                         list && list->Cds1.findField(QStringLiteral("VKI"))
                             ? qPrintable(list->Cds1.fieldByName(QStringLiteral("VKI")).asString())
                             : "no VKI");
            return -1;
        }
        QToolButton *button = modifyButton();
        if (!button)
            return -1;
        // The list has painted what came before, as it has when a user clicks.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        shownOk = false;
        shownLines = 0;
        proxy->calls.clear();
        proxy->firstCall.reset();
        if (floor)
            floor->before(main.get(), proxy->RequestCount());
        proxy->recording = true;
        const std::uint64_t before = proxy->RequestCount();
        const auto start = Clock::now();
        button->click();
        proxy->recording = false;
        wireCalls = proxy->RequestCount() - before;
        frameWait = proxy->firstCall ? std::chrono::duration<double>(*proxy->firstCall - start).count() : -1;
        if (!shownOk || shownLines != Lines) {
            std::fprintf(stderr, "bill shown: %d, lookups %d, lines %d\n", int(shownAt > start), int(shownOk),
                         shownLines);
            return -1;
        }
        return std::chrono::duration<double>(shownAt - start).count();
    }
};

std::unique_ptr<Fixture> shared;
Fixture &Shared()
{
    if (!shared)
        shared = std::make_unique<Fixture>();
    return *shared;
}

bench::PeerRatio pairs;
bench::RepaintShare repaint;
bench::CallOverhead openCalls;
bench::MeasuredFloor openFloor;
std::vector<Call> firstCalls, secondCalls;
std::uint64_t firstWire = 0, secondWire = 0;
std::vector<double> toolTimes, windowTimes, frameWaits, oursTimes;

bool IsDefinitionRead(const QString &sql)
{
    return sql.startsWith(QLatin1String(" SELECT t.FNumber, t.FName, t.FTableName"));
}

// The statements in SQLite's words: three-part names to attached names, N'' to '', + on texts to ||.
QString SqliteText(QString sql)
{
    static const QRegularExpression threePart(QStringLiteral("\\[(\\w+)\\]\\.dbo\\."));
    sql.replace(threePart, QStringLiteral("\\1."));
    sql.replace(QStringLiteral("dbo."), QString());
    sql.replace(QStringLiteral(" N'"), QStringLiteral(" '"));
    sql.replace(QStringLiteral("=N'"), QStringLiteral("='"));
    sql.replace(QStringLiteral("+'_V'"), QStringLiteral("||'_V'"));
    sql.replace(QStringLiteral("+' '+"), QStringLiteral("||' '||"));
    // The lock row is taken again at each run (the opening frees it at close).
    sql.replace(QStringLiteral("INSERT INTO VKILock"), QStringLiteral("INSERT OR REPLACE INTO VKILock"));
    sql.replace(QStringLiteral("getdate()"), QStringLiteral("datetime('now')"), Qt::CaseInsensitive);
    // "IF EXISTS (q) select 1 else select 0" as one select.
    static const QRegularExpression ifExists(QStringLiteral("^IF EXISTS \\((.*)\\) select 1 else select 0$"),
                                             QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::DotMatchesEverythingOption);
    sql.replace(ifExists, QStringLiteral("select exists (\\1)"));
    static const QRegularExpression top(QStringLiteral("(?i)select\\s+top\\s+\\d+\\s"));
    sql.replace(top, QStringLiteral("select "));
    return sql;
}

// The statements the opening had the server run: the combined call's list and the direct reads.
QStringList ServerStatements(const std::vector<Call> &calls)
{
    QStringList out;
    for (const Call &c : calls) {
        if (c.kind == QLatin1String("GetBillData"))
            out << c.list.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
        else if (c.kind != QLatin1String("CheckRight"))
            out << c.sql;
    }
    return out;
}

// The window built from the packets, as the opener builds it, until shown.
double BuildFromPackets(ReplayProxy &replay, const vk::Variant &header)
{
    const auto start = Clock::now();
    auto *bill = new TFBILL;
    bill->ModuleIdText = QStringLiteral("Zelvo0201");
    bill->Proxy = &replay;
    bill->setWindowTitle(QStringLiteral(u"修改"));
    double seconds = -1;
    try {
        bill->Cds1().setData(header.toBytes());
        ApplyBillOpenState(*bill, false);
        InitBillForm(*bill, QStringLiteral("Zelvo0201"), replay);
        bill->showModal(); // the hook notes the time and closes it
        seconds = std::chrono::duration<double>(Shared().shownAt - start).count();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "peer build: %s\n", e.what());
    }
    delete bill;
    return seconds;
}

void BM_OpenBillByModify(benchmark::State &state)
{
    Fixture &f = Shared();
    // Steady state: the first opening fills the definition cache and grows the heaps.
    for (int i = 0; i < 3; ++i)
        f.open();
    for (auto _ : state) {
        if (f.open() < 0) {
            state.SkipWithError("bill not shown whole");
            break;
        }
    }
}
BENCHMARK(BM_OpenBillByModify)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_OpenBesidePeers(benchmark::State &state)
{
    Fixture &f = Shared();
    // The first opening after a cleared definition cache, then a second one.
    if (Caches)
        Caches->BillDefCache.Clear();
    if (f.open() < 0) {
        state.SkipWithError("bill not shown whole");
        return;
    }
    firstCalls = f.proxy->calls;
    firstWire = f.wireCalls;
    if (f.open() < 0) {
        state.SkipWithError("bill not shown whole");
        return;
    }
    secondCalls = f.proxy->calls;
    secondWire = f.wireCalls;

    // The window's peer answers what the second opening received.
    ReplayProxy replay;
    vk::Variant header;
    for (const Call &c : secondCalls) {
        if (c.kind == QLatin1String("GetBillData"))
            replay.combinedCall = c;
        else
            replay.replies.insert(c.sql, c.reply);
        if (c.sql.startsWith(QLatin1String("select * from POOrder where")))
            header = c.reply;
    }
    const QString folder = bench::ToolCopies(f.server.DataDir());
    QStringList statements;
    for (const QString &s : ServerStatements(secondCalls))
        statements << SqliteText(s);
    try {
        bench::SqlitePeer peer(QDir(folder).filePath(QStringLiteral("DEMODATA.db")).toStdString());
        const QString file = QDir(folder).filePath(QStringLiteral("DEMODATA.db"));
        peer.setup(
            (QStringLiteral("attach '%1' as DEMOSYS; ").arg(QDir(folder).filePath(QStringLiteral("DEMOSYS.db"))) +
             bench::StoredViews(file, statements.join(QLatin1Char('\n')) + QLatin1Char(' ')))
                .toStdString());
        // Statements SQLite cannot run as written are named once and left out of its side.
        QStringList runnable;
        for (const QString &s : statements) {
            try {
                peer.run(s.toStdString());
                runnable << s;
            } catch (const std::exception &e) {
                std::fprintf(stderr, "sqlite3 leaves out: %s (%s)\n", qPrintable(s.left(120)), e.what());
            }
        }
        for (auto _ : state) {
            openCalls.begin(bench::CallOverhead::Of(*f.proxy, f.server));
            repaint.begin();
            f.floor = &openFloor;
            const double ours = f.open();
            f.floor = nullptr;
            if (ours > 0)
                repaint.end(ours, f.paintsAtShown);
            openCalls.end(bench::CallOverhead::Of(*f.proxy, f.server));
            double tool = 0;
            for (const QString &s : runnable)
                tool += peer.run(s.toStdString());
            const double window = BuildFromPackets(replay, header);
            if (ours < 0 || window < 0) {
                state.SkipWithError("bill not shown whole");
                break;
            }
            pairs.add(ours, tool + window, std::max(f.frameWait, 0.0), repaint.last());
            openFloor.add(tool + window);
            if (f.frameWait >= 0) {
                frameWaits.push_back(f.frameWait);
                oursTimes.push_back(ours);
            }
            toolTimes.push_back(tool);
            windowTimes.push_back(window);
        }
        state.counters["sqlite_statements"] = double(runnable.size());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        state.SkipWithError("sqlite3 failed");
    }
}
BENCHMARK(BM_OpenBesidePeers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(11);

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void PrintCalls(const char *what, const std::vector<Call> &calls, std::uint64_t wire)
{
    int combined = 0, definitions = 0;
    QStringList direct;
    bool askedDefinition = false;
    for (const Call &c : calls) {
        if (c.kind == QLatin1String("GetBillData")) {
            ++combined;
            askedDefinition = askedDefinition || c.sql.startsWith(QLatin1String("GetFidDataList:True"));
            for (const QString &s : c.list.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts))
                definitions += IsDefinitionRead(s) ? 1 : 0;
            continue;
        }
        definitions += IsDefinitionRead(c.sql) ? 1 : 0;
        direct << c.kind + QLatin1Char(' ') + c.sql.simplified().left(90);
    }
    std::printf("%s: %zu calls: %d combined + %lld direct (%llu went to the server, the rest answered by the "
                "proxy's right cache); definition read %d time(s)%s\n",
                what, calls.size(), combined, static_cast<long long>(direct.size()),
                static_cast<unsigned long long>(wire), definitions,
                askedDefinition ? ", asked in the combined call" : ", not asked");
    for (const QString &d : direct)
        std::printf("  direct: %s\n", qPrintable(d));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::RepaintTimedApplication app(argc, argv);
    appserver::KeepReplyMemory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PrintCalls("first opening", firstCalls, firstWire);
    PrintCalls("second opening", secondCalls, secondWire);
    std::printf("peers apart (medians): sqlite3 %.2f ms, window from packets %.2f ms\n", Median(toolTimes) * 1000,
                Median(windowTimes) * 1000);
    pairs.print("500-line order opened by modify beside sqlite3 and the window from packets", "peers", 1.5);
    repaint.print("500-line order opened by modify (click to the bill shown; the bill's own first paint is not here)");
    openCalls.print("500-line order opened by modify");
    openFloor.print("500-line order opened by modify", 1.5, "peers");
    // Informative: the ratio above keeps the frame's wait, which the product must keep.
    if (!frameWaits.empty()) {
        std::vector<double> shares, rest;
        for (size_t i = 0; i < frameWaits.size(); ++i) {
            shares.push_back(frameWaits[i] / oursTimes[i]);
            rest.push_back(oursTimes[i] - frameWaits[i]);
        }
        std::printf("  of it the list frame's own wait (click to its first server call; its Delay 100 ms, kept): "
                    "median %.2f ms of ours %.2f ms (%.0f%%); after it %.2f ms\n",
                    Median(frameWaits) * 1000, Median(oursTimes) * 1000, Median(shares) * 100, Median(rest) * 1000);
    }
    shared.reset();
    benchmark::Shutdown();
    bench::PlanScans::Print();
    return 0;
}
