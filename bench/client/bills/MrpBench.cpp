// "转入" in the MRP window over a generated bill of material: 5 levels, 2 000
// items with shared parts, about 10 000 requirement rows, usages whole or
// halves, stock counted as zero (stock mode 2) and totals per item (summary
// mode), the window built over the demo's 物料需求计划 against the in-process
// server. Beside it, in interleaved runs, the SQLite library runs one recursive
// query over the same bill of material in a file (each row's requirement
// rounded per level, totals per item), timed alone as the tool's own timer
// would (the tool's process start, about 40 ms on a loaded machine, is printed
// apart: counted in, it made ours look better). The result rows must total what
// the tool's run of the query totals, and every level must be there; the goal
// is at most three times the query's time. Then the same run with stock and production bands (the
// stock rows the opener prepared, a band for every item): its time is reported.
#include "mrp/UMrp.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "connection/UnitTCPClient.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "engine/InitMRPForm.h"
#include "forms/ModalHook.h"
#include "grid/DataGrid.h"
#include "peer/PeerRatio.h"
#include "peer/PlanScans.h"
#include "peer/SqlitePeer.h"
#include "peer/VolumeFill.h"
#include "peer/DesktopSession.h"
#include "support/TestAppServer.h"
#include "tsql/Session.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using vk::FieldDef;
using vk::FieldType;
using vk::Variant;

constexpr int Levels = 5;
constexpr int PoolSizes[Levels] = {30, 100, 300, 600, 970}; // 2 000 items
constexpr int Children = 4;

struct Bom {
    std::vector<std::vector<QString>> pools;
    QHash<QString, std::vector<std::pair<QString, double>>> children; // parent -> (child, usage)
    std::vector<std::pair<QString, double>> orders;                   // product, quantity
};

Bom Generate()
{
    QRandomGenerator rng(20261214);
    Bom b;
    b.pools.resize(Levels);
    int n = 0;
    for (int l = 0; l < Levels; ++l)
        for (int i = 0; i < PoolSizes[l]; ++i)
            b.pools[l].push_back(QStringLiteral("M%1").arg(++n, 5, 10, QLatin1Char('0')));
    // Each part below the top is drawn from the next level's pool: parts are shared.
    for (int l = 0; l + 1 < Levels; ++l)
        for (const QString &parent : b.pools[l]) {
            std::vector<std::pair<QString, double>> kids;
            while (kids.size() < Children) {
                const QString &child = b.pools[l + 1][rng.bounded(PoolSizes[l + 1])];
                if (std::any_of(kids.begin(), kids.end(), [&](const auto &k) { return k.first == child; }))
                    continue;
                const double usage = (1 + rng.bounded(6)) / 2.0; // 0.5 … 3, whole or halves
                kids.emplace_back(child, usage);
            }
            b.children.insert(parent, kids);
        }
    for (const QString &product : b.pools[0])
        b.orders.emplace_back(product, 10 + rng.bounded(40));
    return b;
}

bool WriteDatabase(const Bom &b, const QString &file)
{
    QString sql = QStringLiteral("BEGIN;\nCREATE TABLE bom(parent TEXT, child TEXT, usage REAL);\n"
                                 "CREATE TABLE orders(prod TEXT, qty REAL);\n");
    for (auto it = b.children.cbegin(); it != b.children.cend(); ++it)
        for (const auto &[child, usage] : it.value())
            sql += QStringLiteral("INSERT INTO bom VALUES('%1','%2',%3);\n").arg(it.key(), child).arg(usage);
    for (const auto &[product, qty] : b.orders)
        sql += QStringLiteral("INSERT INTO orders VALUES('%1',%2);\n").arg(product).arg(qty);
    sql += QStringLiteral("CREATE INDEX bom_parent ON bom(parent);\nCOMMIT;\n");
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file});
    p.write(sql.toUtf8());
    p.closeWriteChannel();
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

const char Query[] = "WITH RECURSIVE req(item, qty, lvl) AS (SELECT prod, qty, 0 FROM orders UNION ALL "
                     "SELECT b.child, round(r.qty * b.usage, 2), r.lvl + 1 FROM req r JOIN bom b ON b.parent = r.item) "
                     "SELECT item, sum(qty), max(lvl) FROM req GROUP BY item;";

// The tool's totals per item and the deepest level; the time of the whole call.
double RunTool(const QString &file, QHash<QString, double> &totals, int &deepest)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, QString::fromLatin1(Query)});
    p.waitForFinished(60000);
    const double ms = t.nsecsElapsed() / 1e6;
    totals.clear();
    deepest = 0;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split('|');
        if (parts.size() != 3)
            continue;
        totals.insert(QString::fromUtf8(parts[0]), parts[1].toDouble());
        deepest = std::max(deepest, parts[2].toInt());
    }
    return ms;
}

const QString Plan = QStringLiteral("{7A5C0000-0000-4000-8000-00000000BE01}");

// The requirement rows as the MRP SQL delivers them, exploded from each ordered product, into
// the window's requirement rows (the tree detached while they come, as the opener does).
int FillTree(const Bom &b, TFMRP &mrp)
{
    vk::DataSet &tree = *mrp.DetailDataSet(QStringLiteral("Cdss"));
    mrp.FCdss->setDataSet(nullptr);
    auto set = [&](const char *name, const vk::Variant &v) {
        if (vk::Field *f = tree.findField(QString::fromLatin1(name)))
            f->setValue(v);
    };
    int rows = 0;
    std::function<void(const QString &, const QString &, const QString &, const QString &, double)> add =
        [&](const QString &key, const QString &parent, const QString &item, const QString &product, double usage) {
            const bool top = parent.isEmpty();
            const bool leaf = !b.children.contains(item);
            tree.append();
            set("keys", Variant(key));
            set("pans", Variant(parent));
            set("SUBVKI", Variant(item));
            set("PRODVKI", Variant(product));
            set("MASVKI", Variant(Plan));
            set("ORDVKI", Variant(product));
            set("FTYPE", Variant(top ? 3.0 : (leaf ? 1.0 : 2.0)));
            set("BOMTOTAL", Variant(top ? 1.0 : usage));
            set("ORDQTY", Variant(top ? usage : 0.0));
            set("QTY", Variant(top ? usage : 0.0));
            tree.post();
            ++rows;
            int i = 0;
            for (const auto &[child, u] : b.children.value(item))
                add(key + QLatin1Char('/') + QString::number(++i), key, child, product, u);
        };
    for (const auto &[product, qty] : b.orders)
        add(product, QString(), product, product, qty);
    mrp.FCdss->setDataSet(&tree);
    return rows;
}

struct Server {
    appserver::testing::TestAppServer server;
    std::unique_ptr<TVKTCPClient> tcp;
    TKQW *proxy = nullptr;
    std::unique_ptr<vk::ScopedModalHook> hook;

    Server()
    {
        bench::PlanScans::Start(server.DataDir());
        server.Start();
        if (bench::VolumeWanted())
            bench::FillBillVolume(server.DataDir());
        bench::SignInDemo(true);
        tcp = std::make_unique<TVKTCPClient>(bench::NoSendDelays());
        TcpClient = tcp.get();
        proxy = bench::ConnectProxy(*tcp, server);
        hook = std::make_unique<vk::ScopedModalHook>(bench::AnswerModals({.label = "bench_mrp: box"}));
    }
    // Every generated item becomes a product of class 04, whose bands add 1 up to 100 and 5 above.
    void AddBands(const Bom &b)
    {
        appserver::tsql::Session session(server.DataDir(), QStringLiteral("DEMODATA"));
        session.begin();
        QString batch;
        for (const auto &pool : b.pools)
            for (const QString &item : pool)
                batch += QStringLiteral("INSERT INTO PRODUCT (VKI, CLAS) VALUES ('%1', '04')\r").arg(item);
        if (const auto result = session.execute(batch); !result.ok)
            std::fprintf(stderr, "bench_mrp: products not added: %s\n", qPrintable(result.error.text()));
        session.commit();
    }
    ~Server()
    {
        hook.reset();
        proxy->Release();
        TcpClient = nullptr;
    }
};

// The MRP window of the plan, built as the opener builds it, with the generated rows.
std::unique_ptr<TFMRP> OpenWindow(Server &s, const Bom &b, int &rows)
{
    auto mrp = std::make_unique<TFMRP>(*s.proxy);
    mrp->Cds1().setData(
        s.proxy->OpenDataDB(COMPANIES, QStringLiteral("SELECT * FROM MRPPlan WHERE VKI='") + Plan + "'").toBytes());
    mrp->BillMode = QStringLiteral(u"修改");
    InitMRPForm(*mrp, *s.proxy, QStringLiteral("225"), Plan);
    rows = FillTree(b, *mrp);
    mrp->show();
    return mrp;
}

// One "转入" in milliseconds.
double Transfer(TFMRP &mrp)
{
    QElapsedTimer t;
    t.start();
    mrp.ActExpot->trigger();
    return t.nsecsElapsed() / 1e6;
}

QHash<QString, double> ResultTotals(TFMRP &mrp)
{
    QHash<QString, double> totals;
    vk::DataSet &results = *mrp.DetailDataSet(QStringLiteral("Cdss3"));
    const vk::Field &sub = results.fieldByName(QStringLiteral("SUBVKI"));
    const vk::Field &qty = results.fieldByName(QStringLiteral("QTY"));
    for (results.first(); !results.eof(); results.next())
        totals[sub.asString()] += qty.asFloat();
    return totals;
}

void SetHeader(TFMRP &mrp, double stockMode)
{
    vk::DataSet &h = mrp.Cds1();
    if (h.state() == vk::DataSetState::Browse)
        h.edit();
    h.fieldByName(QStringLiteral("MODE")).setValue(Variant(2.0));
    h.fieldByName(QStringLiteral("KStorMode")).setValue(Variant(stockMode));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Bom bom = Generate();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bom.db"));
    if (!WriteDatabase(bom, file)) {
        std::fprintf(stderr, "bench_mrp: the sqlite3 tool could not write %s\n", qPrintable(file));
        return 2;
    }
    Server server;
    int rows = 0;
    auto mrp = OpenWindow(server, bom, rows);
    SetHeader(*mrp, 2);

    // Stock mode 2 (every item at 0), no bands for the tool's totals: interleaved pairs.
    constexpr int Rounds = 7;
    bench::SqlitePeer library(file.toStdString());
    bench::PeerRatio ratio, withStart;
    QHash<QString, double> expected;
    int deepest = 0;
    bool same = true;
    std::vector<double> firstRun;
    for (int round = 0; round < Rounds; ++round) {
        const double ours = Transfer(*mrp);
        const double query = library.run(Query);
        const double tool = RunTool(file, expected, deepest);
        // The first run appends the result rows, the later ones add into them.
        if (round == 0) {
            firstRun.push_back(ours);
        } else {
            ratio.add(ours / 1000, query);
            withStart.add(ours / 1000, tool / 1000);
        }
        if (round == 0 || round == Rounds - 1) {
            const QHash<QString, double> totals = ResultTotals(*mrp);
            bool equal = totals.size() == expected.size() && deepest == Levels - 1;
            for (auto it = expected.cbegin(); it != expected.cend() && equal; ++it)
                equal = std::fabs(totals.value(it.key(), -1) - it.value()) < 1e-6;
            same = same && equal;
        }
    }
    std::printf("bench_mrp: %d requirement rows, %d levels, %lld items totalled; the machine is shared with other "
                "builds\n",
                rows, deepest + 1, static_cast<long long>(expected.size()));
    std::printf("  first \"转入\" (appends the result rows): %.1f ms\n", firstRun.front());
    ratio.print("  \"转入\" in the window, summary, stock mode 2, beside one recursive query in the SQLite library",
                "sqlite3 library", 3.0);
    withStart.print("  (the same beside the sqlite3 tool with its process start, for reference)", "sqlite3 tool", 3.0);
    std::printf("  result totals %s the tool's; every level %s\n", same ? "equal" : "DIFFER",
                deepest == Levels - 1 ? "there" : "MISSING");

    // With stock and bands: the opener's stock rows (5 of every item, mode 0) and a band for every
    // item, allocated row by row.
    {
        vk::DataSet stock;
        stock.createDataSet({FieldDef(QStringLiteral("FMaterialID"), FieldType::String, 20),
                             FieldDef(QStringLiteral("KQTY"), FieldType::Float)});
        for (const auto &pool : bom.pools)
            for (const QString &item : pool)
                stock.appendRecord({Variant(item), Variant(5.0)});
        mrp->FStockData = stock.data();
        server.AddBands(bom);
        SetHeader(*mrp, 0);
        std::vector<double> times;
        for (int round = 0; round < 5; ++round)
            times.push_back(Transfer(*mrp));
        std::sort(times.begin(), times.end());
        double allocated = 0;
        vk::DataSet &tree = *mrp->DetailDataSet(QStringLiteral("Cdss"));
        const vk::Field &kqty = tree.fieldByName(QStringLiteral("KQTY"));
        for (tree.first(); !tree.eof(); tree.next())
            allocated += kqty.asFloat();
        std::printf("  \"转入\" with stock and bands (report): min/median/max %.1f / %.1f / %.1f ms over 5 runs; stock "
                    "allocated %.0f\n",
                    times.front(), times[times.size() / 2], times.back(), allocated);
    }
    mrp.reset();
    bench::PlanScans::Print();
    return same ? 0 : 1;
}
