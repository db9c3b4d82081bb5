// A pick of 1 000 order lines into a 采购入库 from the picker's OK to the window idle (bulk fill, the
// copy rules, 1 000 record locks posted), less the 1 ms pump per row that the working panel takes,
// beside its peer: a plain loop appending the same rows with the dataset engine, with their keys,
// line numbers, lock statements and (where the handlers run) amounts and total. Goal: ours <= 2x.
// It reports when the lock thread has written the locks. Then a scanned code to its line in a 销售出库
// beside a bare OpenData of the same SELECT. Goal: ours <= 2x. Loopback, in-process appserver, demo business.
#include "bills/UBill.h"
#include "calls/BarCodeSource.h"
#include "connection/Delay.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "connection/UnitTCPClient.h"
#include "dataset/Field.h"
#include "engine/BillBuilders.h"
#include "forms/ModalHook.h"
#include "peer/MeasuredFloor.h"
#include "peer/PeerRatio.h"
#include "peer/PlanScans.h"
#include "peer/SqlitePeer.h"
#include "peer/ToolCopies.h"
#include "peer/VolumeFill.h"
#include "peer/RepaintClock.h"
#include "protocol/SqlQuote.h"
#include "rules/SourcePick.h"
#include "peer/DesktopSession.h"
#include "support/TestAppServer.h"
#include "tsql/Session.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QUuid>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Rows = 1000;
constexpr int PickPairs = 5;
constexpr int ScanPairs = 30;
constexpr int ListPairs = 15;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

QString NewKey()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

// Order lines as the picker's list holds them.
void SourceRows(vk::DataSet &rows)
{
    rows.createDataSet({{QStringLiteral("Newid"), vk::FieldType::String, 38},
                        {QStringLiteral("VKI"), vk::FieldType::String, 38},
                        {QStringLiteral("FItem"), vk::FieldType::String, 20},
                        {QStringLiteral("FQty"), vk::FieldType::Float},
                        {QStringLiteral("FPrice"), vk::FieldType::Float},
                        {QStringLiteral("FAmount"), vk::FieldType::Float}});
    for (int i = 0; i < Rows; ++i)
        rows.appendRecord({NewKey(), NewKey(), QStringLiteral("I%1").arg(1 + i % 120, 4, 10, QLatin1Char('0')),
                           double(1 + i % 9), 2.5, 2.5 * (1 + i % 9)});
}

int LockCount(appserver::testing::TestAppServer &server)
{
    appserver::tsql::Session session(server.DataDir(), QStringLiteral("DEMODATA"));
    const auto r = session.execute(QStringLiteral("SELECT COUNT(*) FROM VKILock"), QStringLiteral("DEMODATA"));
    return r.ok && !r.resultSets.empty() && !r.resultSets.front().rows.empty()
               ? r.resultSets.front().rows.front().front().toInt()
               : -1;
}

std::unique_ptr<TFBILL> OpenBill(TKQW &proxy, const QString &module, const QString &table)
{
    auto bill = std::make_unique<TFBILL>();
    bill->ModuleIdText = module;
    bill->Proxy = &proxy;
    bill->setWindowTitle(QStringLiteral(u"添加"));
    bill->Cds1().setData(proxy.OpenData(QStringLiteral("select * from %1 where 1=-1").arg(table)).toBytes());
    InitBillForm(*bill, module, proxy);
    vk::DataSet &head = bill->Cds1();
    if (head.state() != vk::DataSetState::Insert && head.state() != vk::DataSetState::Edit)
        head.append();
    head.fieldByName(QStringLiteral("VKI")).setAsString(NewKey());
    return bill;
}

void MeasurePick(appserver::testing::TestAppServer &server, TKQW &proxy, bool detached)
{
    vk::DataSet rows;
    SourceRows(rows);
    // The clock starts at the picker's OK: the caption read and the lock thread's start come before
    // the picker shows.
    Clock::time_point okAt;
    bench::MeasuredFloor floor;
    SetSourcePicker([&rows, &okAt, &floor, &proxy](IKQW &, const SourcePickerRequest &, const SourceRowsTaker &take) {
        QList<vk::Bookmark> all;
        for (int p = 0; p < rows.recordCount(); ++p)
            all << rows.rowAt(p);
        okAt = Clock::now();
        floor.countCallsFrom(proxy.RequestCount());
        take(rows, all);
    });
    const QString rules = QStringLiteral("FItem!FItem;FQty!FQty;FPrice!FPrice;FAmount!FAmount;FOrderInterID!VKI;");
    bench::PeerRatio pairs;
    bench::RepaintShare repaint;
    for (int s = 0; s < PickPairs; ++s) {
        auto bill = OpenBill(proxy, QStringLiteral("Zelvo0202"), QStringLiteral("POInStock"));
        // The pump the working panel takes per row (its labels, the 1 ms wait, the repaint), measured alone.
        bill->show();
        // Shown and active before the clock, as a window a user picks into is: its first activation
        // maximises it, which is not the pick's work.
        QElapsedTimer shown;
        shown.start();
        while (!bill->isActiveWindow() && shown.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
        bill->BeginLongUp();
        auto start = Clock::now();
        for (int i = 1; i <= Rows; ++i) {
            bill->LongUpStep(i, Rows);
            Delay(1);
        }
        const double pumps = Seconds(Clock::now() - start);
        bill->EndLongUp();
        vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
        const QString key = bill->Cds1().fieldByName(QStringLiteral("VKI")).asString();
        // The pick reads FFormatStr where "CDS" stands: the source kind's row.
        vk::DataSet *cds = bill->FindDataSet(QStringLiteral("CDS"));
        cds->setFiltered(false);
        cds->locate(QStringLiteral("FFiled"), vk::Variant(QStringLiteral("FSrurceType")));
        if (detached) {
            cds->edit();
            cds->fieldByName(QStringLiteral("FFormatStr")).setAsString(QStringLiteral("False"));
            cds->post();
        }
        okAt = {};
        floor.before(bill.get(), proxy.RequestCount());
        repaint.begin();
        bill->PickSourceRows(QStringLiteral("201"), rules, QString(), bill->Cds1(), lines, key, QString());
        QCoreApplication::processEvents();
        bench::FinishPaint();
        const auto picked = Clock::now();
        const double ours = Seconds(picked - okAt) - pumps;
        repaint.end(ours);
        floor.after(bill.get(), proxy.RequestCount());
        if (lines.recordCount() != Rows)
            std::printf("the receipt has %d lines, not %d\n", lines.recordCount(), Rows);
        QElapsedTimer wait;
        wait.start();
        while (LockCount(server) < Rows && wait.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::printf("pick %d: %.1f ms less %.1f ms of pumps; the %d locks stood %.1f ms after the copy\n", s + 1,
                    (ours + pumps) * 1000, pumps * 1000, LockCount(server), Seconds(Clock::now() - picked) * 1000);

        // The peer: what a plain program does per row with the dataset engine: a line with its key,
        // the bill's key and its line number, the copied values and the source kind, the lock
        // statement of its source row (the constant parts built once); where the column handlers
        // run, also the amount from quantity and price, summed into the header total written once.
        vk::DataSet plain;
        plain.createDataSet(lines.fieldDefs());
        for (int i = 0; i < plain.fieldCount(); ++i)
            plain.field(i).setRequired(false); // the window's lines take their keys from the header
        const char *targets[] = {"VKI", "FItem", "FQty", "FPrice", "FAmount", "FOrderInterID"};
        const int sources[] = {0, 2, 3, 4, 5, 1};
        std::vector<vk::Field *> to;
        for (const char *t : targets)
            to.push_back(&plain.fieldByName(QString::fromLatin1(t)));
        vk::Field &kind = plain.fieldByName(QStringLiteral("ZPTYPE"));
        vk::Field &master = plain.fieldByName(QStringLiteral("MASVKI"));
        vk::Field &entry = plain.fieldByName(QStringLiteral("FEntryID"));
        vk::Field &amount = plain.fieldByName(QStringLiteral("FAmount"));
        vk::DataSet head;
        for (const vk::FieldDef &d : bill->Cds1().fieldDefs())
            if (d.name == QLatin1String("FAllAmount"))
                head.createDataSet({d});
        head.append();
        QStringList locks;
        start = Clock::now();
        const QString lockHead =
            QStringLiteral("INSERT INTO VKILock(VKI, LockVKI, FUserID, FModuleID, LockTime)VALUES(") + QuotedSql(key) +
            QLatin1Char(',');
        const QString lockTail = QLatin1Char(',') + QuotedSql(VkUser) + QLatin1Char(',') +
                                 QuotedSql(QStringLiteral("201")) + QStringLiteral(",getdate())");
        const vk::Variant masterKey(key);
        const vk::Variant kindText(QStringLiteral("201"));
        double total = 0;
        int line = 0;
        for (rows.first(); !rows.eof(); rows.next()) {
            plain.append();
            master.setValue(masterKey);
            entry.setValue(vk::Variant(++line));
            for (size_t i = 0; i < to.size(); ++i)
                to[i]->setValue(rows.field(sources[i]).value());
            kind.setValue(kindText);
            if (!detached) {
                const double a = rows.field(3).value().toDouble() * rows.field(4).value().toDouble();
                amount.setValue(vk::Variant(a));
                total += a;
            }
            plain.post();
            locks << lockHead + QuotedSql(rows.field(1).asString()) + lockTail;
        }
        if (!detached) {
            head.fieldByName(QStringLiteral("FAllAmount")).setValue(vk::Variant(total));
            head.post();
        }
        const double theirs = Seconds(Clock::now() - start);
        pairs.add(ours, theirs, 0, repaint.last());
        floor.add(theirs, 0, repaint.last());
        bill->FormClose(vk::ModalResult::Cancel); // its locks go with it
        appserver::tsql::Session(server.DataDir(), QStringLiteral("DEMODATA"))
            .execute(QStringLiteral("DELETE FROM VKILock"), QStringLiteral("DEMODATA"));
    }
    const char *what = detached ? "1 000 order lines picked into 采购入库, grid detached (less the pumps)"
                                : "1 000 order lines picked into 采购入库, column handlers run (less the pumps)";
    pairs.print(what, "plain appends", 2.0);
    repaint.print(what);
    floor.print(what, 2.0, "plain appends");
    SetSourcePicker({});
}

void MeasureScan(appserver::testing::TestAppServer &server, TKQW &proxy)
{
    auto bill = OpenBill(proxy, QStringLiteral("Zelvo0302"), QStringLiteral("SOOutStock"));
    vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
    vk::DataSet *cds = bill->FindDataSet(QStringLiteral("CDS"));
    cds->setFiltered(false);
    cds->locate(QStringLiteral("FFiled"), vk::Variant(QStringLiteral("FSrurceType")));
    const QString key = bill->Cds1().fieldByName(QStringLiteral("VKI")).asString();
    bench::PeerRatio pairs;
    for (int s = 0; s < ScanPairs; ++s) {
        const QString code = QStringLiteral("6900000%1").arg(1 + s % 100, 4, 10, QLatin1Char('0'));
        const int before = lines.recordCount();
        auto start = Clock::now();
        bill->PullSourceByBarCode(QStringLiteral("102"), QStringLiteral("FItem!FNumber;FPrice!FPrice;"), QString(),
                                  bill->Cds1(), lines, code, key, QString());
        QCoreApplication::processEvents();
        const double ours = Seconds(Clock::now() - start);
        if (lines.recordCount() != before + 1)
            std::printf("scan %s: %d lines added\n", qPrintable(code), lines.recordCount() - before);
        // The statement the server runs for the scan, built beside the timing.
        appserver::tsql::Session system(server.DataDir(), QStringLiteral("DEMOSYS"));
        const QString sql = appserver::calls::BuildBarCodeSourceSql(system, QStringLiteral("DEMOSYS"), 102, false,
                                                                    QString(), QStringLiteral("FBarCode"), code)
                                .sql;
        start = Clock::now();
        const vk::Variant bare = proxy.OpenData(sql);
        vk::DataSet peer;
        peer.setData(bare.toBytes());
        pairs.add(ours, Seconds(Clock::now() - start));
    }
    pairs.print("a scanned code to its line in 销售出库", "bare OpenData of the same SELECT", 2.0);
    bill->FormClose(vk::ModalResult::Cancel);
}

// A delivery from orders: the pick list of one customer's order lines not yet delivered, read as
// the order module's pick list reads them, beside the SQLite library on a copy of the same file.
void MeasureSalesPickList(appserver::testing::TestAppServer &server, TKQW &proxy)
{
    const QString sql = QStringLiteral(
        "SELECT FTableName.FBillNo, FTableName.FDate, FTableName.FCustomer, FCdss.VKI, FCdss.FItem, FCdss.FQty, "
        "FCdss.FPrice, FCdss.FAmount FROM SOOrder AS FTableName INNER JOIN SOOrderEntry AS FCdss ON FTableName.VKI = "
        "FCdss.MASVKI AND FTableName.FStatus = 1 AND NOT EXISTS (SELECT 1 FROM SOOutStockEntry r WHERE "
        "r.FOrderInterID = FCdss.VKI) WHERE FTableName.FCustomer = 'C001' ORDER BY FTableName.FBillNo, "
        "FCdss.FEntryID");
    const QString folder = bench::ToolCopies(server.DataDir(), {QStringLiteral("DEMODATA")});
    bench::SqlitePeer peer(QDir(folder).filePath(QStringLiteral("DEMODATA.db")).toStdString());
    bench::PeerRatio pairs;
    long rows = 0;
    for (int s = 0; s < ListPairs; ++s) {
        const auto start = Clock::now();
        const vk::Variant packet = proxy.OpenDataDB(COMPANIES, sql);
        const double ours = Seconds(Clock::now() - start);
        pairs.add(ours, peer.run(sql.toStdString(), &rows));
    }
    std::printf("delivery from orders, one customer's pick list: %ld open order lines\n", rows);
    pairs.print("  its select through the server", "sqlite3 on the same select", 0);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::RepaintTimedApplication app(argc, argv);
    appserver::testing::TestAppServer server;
    bench::PlanScans::Start(server.DataDir());
    server.Start();
    if (bench::VolumeWanted())
        bench::FillBillVolume(server.DataDir());
    bench::SignInDemo(true);
    auto tcp = std::make_unique<TVKTCPClient>();
    auto *proxy = bench::ConnectProxy(*tcp, server, COMPANIES);
    // The lock thread opens its own connection on the program's client to the program's server.
    ServerProxy = proxy;
    TcpClient = tcp.get();
    {
        vk::ScopedModalHook hook(bench::AnswerModals({.question = vk::ModalResult::No}, vk::ModalResult::Cancel));
        MeasurePick(server, *proxy, false);
        MeasurePick(server, *proxy, true);
        MeasureScan(server, *proxy);
        MeasureSalesPickList(server, *proxy);
    }
    ServerProxy = nullptr;
    TcpClient = nullptr;
    proxy->Release();
    tcp.reset();
    bench::PlanScans::Print();
    return 0;
}
