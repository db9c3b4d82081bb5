// Start of a logged-in client to its main window with menu and module bar
// (connect, the login's password check, the window's start-up reads), the
// password hash alone (its share of the start), and the time a notice takes
// from one desktop's send to the other desktop's message list, on loopback
// against an in-process appserver with the demo business and its modules.
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "connection/UnitTCPClient.h"
#include "forms/ModalHook.h"
#include "protocol/PasswordHash.h"
#include "shell/MessageStore.h"
#include "shell/UMain.h"
#include "shell/UMessage.h"
#include "peer/DesktopSession.h"
#include "support/TestAppServer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <memory>

namespace {

appserver::testing::TestAppServer *Server = nullptr;

void Prepare()
{
    Server = new appserver::testing::TestAppServer;
    Server->Start();
    bench::SignInDemo();
    Shell().startDelayMs = 0;
    Shell().selfUpdate = false;
}

struct Desktop {
    std::unique_ptr<TVKTCPClient> tcp;
    TKQW *proxy = nullptr;
    explicit Desktop(TTcpIntervals intervals = {})
    {
        tcp = std::make_unique<TVKTCPClient>(intervals);
        proxy = bench::ConnectProxy(*tcp, *Server);
    }
    ~Desktop()
    {
        proxy->Release();
        tcp.reset();
    }
};

// The bar of the demo's modules, as a first (untimed) start builds it.
int DemoBarSize = -1;

void BM_StartToMainWindow(benchmark::State &state)
{
    const QString password = QStringLiteral("admin123");
    for (auto _ : state) {
        auto desktop = std::make_unique<Desktop>();
        Desktop &d = *desktop;
        // The login's check, as the login window runs it.
        const QString name = d.proxy
                                 ->GetVarDB(COMPANIES, "select user_name_s from sysuser where user_id_s ='AD' and "
                                                       "user_password_s=" +
                                                           PasswordLiteral("AD", password))
                                 .toString();
        auto window = std::make_unique<TFMain>(name, ShellLink{d.proxy, d.tcp.get()});
        benchmark::DoNotOptimize(window->Layout().menu.size());
        const int bar = int(window->Layout().bar.size());
        // Closing connections is not part of the start.
        state.PauseTiming();
        window.reset();
        desktop.reset();
        if (name.isEmpty() || bar == 0 || (DemoBarSize >= 0 && bar != DemoBarSize)) {
            state.SkipWithError(name.isEmpty() ? "login refused" : "module bar not built");
            break;
        }
        DemoBarSize = bar;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToMainWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(7);

void BM_PasswordHash(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(PasswordLiteral("AD", "admin123"));
}
BENCHMARK(BM_PasswordHash)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(7);

// Arg 1: the transport's own waits (100 ms before a desktop line goes out,
// 50 ms before a received notice is handed over); 0: without them.
void BM_NoticeRelay(benchmark::State &state)
{
    const TTcpIntervals intervals = state.range(0) == 0 ? bench::NoSendDelays() : TTcpIntervals{};
    Desktop a(intervals), b(intervals);
    auto sender = std::make_unique<TFMain>(QStringLiteral("A"), ShellLink{a.proxy, a.tcp.get()});
    auto receiver = std::make_unique<TFMain>(QStringLiteral("B"), ShellLink{b.proxy, b.tcp.get()});
    sender->show();
    receiver->show();
    QElapsedTimer wait;
    wait.start();
    while (!(a.tcp->MessageContext() && a.tcp->MessageContext()->Connected() && b.tcp->MessageContext() &&
             b.tcp->MessageContext()->Connected()) &&
           wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(300);
    QCoreApplication::processEvents();
    TMessageStore *store = receiver->Message()->Messages();
    int key = 0;
    for (auto _ : state) {
        const int before = store->Count();
        a.tcp->SendDesktopLine(QStringLiteral("MESSAGE:X;Moduleid:B001;VKI:%1;Status:0;UserCName:AD;").arg(++key));
        QElapsedTimer t;
        t.start();
        while (store->Count() == before && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (store->Count() == before)
            state.SkipWithError("notice lost");
    }
    vk::ScopedModalHook yes([](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        return r.box ? std::optional(vk::ModalResult::Yes) : std::nullopt;
    });
    sender->close();
    receiver->close();
}
BENCHMARK(BM_NoticeRelay)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(5);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete Server;
    return 0;
}
