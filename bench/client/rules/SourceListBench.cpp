// A bill's related documents: a 采购入库 whose 30 lines come from 30 purchase orders, listed
// from the window (BuildSourceList: its questions and the final select through the proxy) beside
// the SQLite library running the final select on a copy of the same file, in interleaved pairs.
// Goal: ours <= 2.5x (one round trip is the floor). Loopback, in-process appserver, demo business, definitions cached as the
// running program caches them.
#include "bills/BillActionGuards.h"
#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "connection/UnitTCPClient.h"
#include "dataset/Packet.h"
#include "engine/BillBuilders.h"
#include "forms/ModalHook.h"
#include "peer/CallOverhead.h"
#include "peer/MeasuredFloor.h"
#include "peer/PeerRatio.h"
#include "peer/PlanScans.h"
#include "peer/SqlitePeer.h"
#include "peer/ToolCopies.h"
#include "peer/VolumeFill.h"
#include "rules/SourceList.h"
#include "runtime/ShellCaches.h"
#include "peer/DesktopSession.h"
#include "support/TestAppServer.h"
#include "tsql/Session.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QUuid>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Sources = 30;
constexpr int Pairs = 41;
using Clock = std::chrono::steady_clock;

QString NewKey()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

// Thirty orders of one line each and a receipt taking each of those lines; its key.
QString MakeReceipt(appserver::testing::TestAppServer &server)
{
    appserver::tsql::Session session(server.DataDir(), QStringLiteral("DEMODATA"));
    const QString receipt = NewKey();
    QString batch =
        QStringLiteral(
            "INSERT INTO POInStock (VKI, FBillNo, FDeliveryNo, FDate, FSupplier, FStock, FStatus) VALUES ('") +
        receipt + QStringLiteral("', 'RKBENCH', 'SHBENCH', GETDATE(), 'S001', 'W01', 0)\n");
    for (int i = 1; i <= Sources; ++i) {
        const QString order = NewKey(), line = NewKey();
        batch +=
            QStringLiteral("INSERT INTO POOrder (VKI, FBillNo, FDate, FSupplier, FStatus) VALUES ('%1', 'CGBENCH%2', "
                           "GETDATE(), 'S001', 1)\n")
                .arg(order)
                .arg(i, 2, 10, QLatin1Char('0'));
        batch += QStringLiteral("INSERT INTO POOrderEntry (VKI, MASVKI, FEntryID, FItem, FQty, FPrice, FAmount) VALUES "
                                "('%1', '%2', 1, 'I0001', 10, 1, 10)\n")
                     .arg(line, order);
        batch += QStringLiteral("INSERT INTO POInStockEntry (VKI, MASVKI, FEntryID, FItem, FQty, FPrice, FAmount, "
                                "FSrurceType, FOrderInterID) VALUES ('%1', '%2', %3, 'I0001', 10, 1, 10, 201, '%4')\n")
                     .arg(NewKey(), receipt)
                     .arg(i)
                     .arg(line);
    }
    const auto r = session.execute(batch, QStringLiteral("DEMODATA"));
    if (!r.ok)
        std::fprintf(stderr, "sample receipt: %s\n", qPrintable(r.error.message));
    return receipt;
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Seconds one run of the action takes; timed on its own, before the peer's run it is paired with.
template <class Action>
double Timed(Action action)
{
    const auto start = Clock::now();
    action();
    return Seconds(Clock::now() - start);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    appserver::testing::TestAppServer server;
    bench::PlanScans::Start(server.DataDir());
    server.Start();
    if (bench::VolumeWanted())
        bench::FillBillVolume(server.DataDir());
    bench::SignInDemo(true);
    Caches = std::make_shared<ShellCaches>();
    auto tcp = std::make_unique<TVKTCPClient>();
    auto *proxy = bench::ConnectProxy(*tcp, server, COMPANIES);
    ServerProxy = proxy;
    {
        const bench::AfterLogin desktop(*proxy);
        vk::ScopedModalHook hook(bench::AnswerModals(
            {.question = vk::ModalResult::Cancel, .other = vk::ModalResult::Cancel}, vk::ModalResult::Cancel));
        const QString key = MakeReceipt(server);
        auto bill = std::make_unique<TFBILL>();
        bill->ModuleIdText = QStringLiteral("Zelvo0202");
        bill->Proxy = proxy;
        bill->setWindowTitle(QStringLiteral(u"修改"));
        bill->Cds1().setData(
            proxy->OpenData(QStringLiteral("select * from POInStock where VKI='") + key + "'").toBytes());
        InitBillForm(*bill, bill->ModuleIdText, *proxy);
        BillRuleHost host(*bill);
        const QString statement = SourceListStatement(bill->ModuleIdText, key, host);
        const QString folder = bench::ToolCopies(server.DataDir(), {QStringLiteral("DEMODATA")});
        try {
            bench::SqlitePeer peer(QDir(folder).filePath(QStringLiteral("DEMODATA.db")).toStdString());
            long peerRows = 0;
            peer.run(statement.toStdString(), &peerRows);
            bench::PeerRatio pairs;
            bench::CallOverhead calls;
            // The list is built without a window on show: nothing to repaint.
            bench::MeasuredFloor least;
            std::vector<double> serverMs;
            for (int p = 0; p < Pairs; ++p) {
                const auto before = bench::CallOverhead::Of(*proxy, server);
                calls.begin(before);
                least.before(nullptr, before.requests);
                vk::Variant packet;
                const double ours = Timed([&] { packet = BuildSourceList(bill->ModuleIdText, key, host); });
                const auto after = bench::CallOverhead::Of(*proxy, server);
                calls.end(after);
                least.after(nullptr, after.requests);
                serverMs.push_back(double(after.serverNanos - before.serverNanos) / 1e6);
                const auto rows = packet.isBytes() ? vk::readPacket(packet.toBytes()).rows.size() : 0;
                if (long(rows) != Sources || peerRows != Sources) {
                    std::fprintf(stderr, "listed %d, sqlite3 %ld, of %d sources\n", int(rows), peerRows, Sources);
                    break;
                }
                const double theirs = peer.run(statement.toStdString());
                pairs.add(ours, theirs);
                least.add(theirs);
            }
            pairs.print("related documents of a receipt with 30 sources", "sqlite3 on the final select", 2.5);
            least.print("related documents of a receipt with 30 sources", 2.5, "sqlite3 on the final select");
            calls.print("  its server calls");
            std::printf("  the server's own handling of them: median %.3f ms a run (informative)\n",
                        bench::Median(serverMs));
            // Where the time goes: the questions that build the statement, and the final select alone.
            bench::PeerRatio build, select;
            for (int p = 0; p < Pairs; ++p) {
                const double building = Timed([&] { SourceListStatement(bill->ModuleIdText, key, host); });
                build.add(building, peer.run(statement.toStdString()));
                const double selecting = Timed([&] { proxy->OpenDataDB(COMPANIES, statement); });
                select.add(selecting, peer.run(statement.toStdString()));
            }
            build.print("  of it the statement's questions", "sqlite3 on the final select", 0);
            // The same alone, finer: the window's copy and the kept statement, as every list asks again.
            std::vector<double> statementUs;
            for (int p = 0; p < 20 * Pairs; ++p)
                statementUs.push_back(Timed([&] { SourceListStatement(bill->ModuleIdText, key, host); }) * 1e6);
            std::printf("  the statement asked again, alone: median %.1f us over %d runs (informative)\n",
                        bench::Median(statementUs), int(statementUs.size()));
            // The floor of any call: one round trip of the smallest select.
            bench::PeerRatio floor;
            for (int p = 0; p < Pairs; ++p) {
                const double trip = Timed([&] { proxy->OpenDataDB(COMPANIES, QStringLiteral("select 1 AS A")); });
                floor.add(trip, peer.run("select 1 AS A"));
            }
            floor.print("  one round trip of 'select 1'", "sqlite3 on it", 0);
            select.print("  of it the final select through the server", "sqlite3 on the final select", 0);
            // The same select in the server's engine alone, without the transport and the packet.
            appserver::tsql::Session engine(server.DataDir(), COMPANIES);
            bench::PeerRatio alone;
            for (int p = 0; p < Pairs; ++p) {
                const double ran = Timed([&] { engine.execute(statement, COMPANIES); });
                alone.add(ran, peer.run(statement.toStdString()));
            }
            alone.print("  the final select in the server's engine alone", "sqlite3 on the final select", 0);
            // The click as the window takes it: the list built and its rows loaded into the box's
            // dataset and grid (the window is not shown, so nothing paints and each click loads).
            QAction *action = bill->Action(QStringLiteral("ActSourceList"));
            bench::PeerRatio click;
            for (int p = 0; action && p < Pairs; ++p) {
                const double clicked = Timed([&] { action->trigger(); });
                if (bill->FindDataSet(QStringLiteral("CdsSourceList"))->recordCount() != Sources) {
                    std::fprintf(stderr, "the box holds no %d rows\n", Sources);
                    break;
                }
                click.add(clicked, peer.run(statement.toStdString()));
            }
            click.print("  the click through the window, its box filled", "sqlite3 on the final select", 0);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        bill->FormClose(vk::ModalResult::Cancel);
    }
    ServerProxy = nullptr;
    Caches.reset();
    proxy->Release();
    tcp.reset();
    bench::PlanScans::Print();
    return 0;
}
