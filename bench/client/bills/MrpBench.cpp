// The requirement run ("转入") over a generated bill of material: 5 levels,
// 2 000 items with shared parts, about 10 000 requirement rows, usages whole
// or halves, stock counted as zero (stock mode 2) and totals per item (summary
// mode). Beside it the sqlite3 tool runs one recursive query over the same
// bill of material in a file (each row's requirement rounded per level,
// totals per item). The result rows must total what the query totals, and
// every level must be there; the goal is at most three times the tool's time.
#include "bills/MrpCalc.h"

#include "dataset/DataSet.h"
#include "dataset/Field.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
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

void Make(vk::DataSet &d, const QList<FieldDef> &defs)
{
    d.createDataSet(defs);
}

// The requirement rows as the MRP SQL delivers them, exploded from each ordered product.
int FillTree(const Bom &b, vk::DataSet &tree)
{
    Make(tree, {FieldDef(QStringLiteral("keys"), FieldType::String, 200),
                FieldDef(QStringLiteral("pans"), FieldType::String, 200),
                FieldDef(QStringLiteral("SUBVKI"), FieldType::String, 20),
                FieldDef(QStringLiteral("PRODVKI"), FieldType::String, 20),
                FieldDef(QStringLiteral("MASVKI"), FieldType::String, 40),
                FieldDef(QStringLiteral("ORDVKI"), FieldType::String, 40), FieldDef(QStringLiteral("FTYPE"), FieldType::Float),
                FieldDef(QStringLiteral("BOMTOTAL"), FieldType::Float), FieldDef(QStringLiteral("ORDQTY"), FieldType::Float),
                FieldDef(QStringLiteral("YTQTY"), FieldType::Float), FieldDef(QStringLiteral("MRPQTY"), FieldType::Float),
                FieldDef(QStringLiteral("KQTY"), FieldType::Float), FieldDef(QStringLiteral("QTY"), FieldType::Float)});
    int rows = 0;
    std::function<void(const QString &, const QString &, const QString &, const QString &, double, int)> add =
        [&](const QString &key, const QString &parent, const QString &item, const QString &product, double usage,
            int level) {
            const bool top = parent.isEmpty();
            const bool leaf = !b.children.contains(item);
            tree.appendRecord({Variant(key), Variant(parent), Variant(item), Variant(product), Variant(QStringLiteral("MRP1")),
                               Variant(product), Variant(top ? 3.0 : (leaf ? 1.0 : 2.0)), Variant(top ? 1.0 : usage),
                               Variant(top ? usage : 0.0), Variant(0.0), Variant(0.0), Variant(0.0),
                               Variant(top ? usage : 0.0)});
            ++rows;
            int i = 0;
            for (const auto &[child, u] : b.children.value(item))
                add(key + QLatin1Char('/') + QString::number(++i), key, child, product, u, level + 1);
        };
    for (const auto &[product, qty] : b.orders)
        add(product, QString(), product, product, qty, 0);
    return rows;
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

const char Query[] =
    "WITH RECURSIVE req(item, qty, lvl) AS (SELECT prod, qty, 0 FROM orders UNION ALL "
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

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Bom bom = Generate();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bom.db"));
    if (!WriteDatabase(bom, file)) {
        std::fprintf(stderr, "bench_mrp: the sqlite3 tool could not write %s\n", qPrintable(file));
        return 2;
    }
    vk::DataSet tree;
    const int rows = FillTree(bom, tree);
    const QByteArray treeData = tree.data();
    vk::DataSet header, results, stock, stockRows;
    Make(header, {FieldDef(QStringLiteral("MODE"), FieldType::Float), FieldDef(QStringLiteral("KStorMode"), FieldType::Float)});
    header.appendRecord({Variant(2.0), Variant(2.0)});
    Make(results, {FieldDef(QStringLiteral("MASVKI"), FieldType::String, 40), FieldDef(QStringLiteral("ORDVKI"), FieldType::String, 40),
                   FieldDef(QStringLiteral("PRODVKI"), FieldType::String, 20), FieldDef(QStringLiteral("SUBVKI"), FieldType::String, 20),
                   FieldDef(QStringLiteral("FTYPE"), FieldType::Float), FieldDef(QStringLiteral("QTY"), FieldType::Float),
                   FieldDef(QStringLiteral("OLDQTY"), FieldType::Float), FieldDef(QStringLiteral("MRPQTY"), FieldType::Float),
                   FieldDef(QStringLiteral("ORDQTY"), FieldType::Float), FieldDef(QStringLiteral("YTQTY"), FieldType::Float),
                   FieldDef(QStringLiteral("PRODVKIS"), FieldType::String, 20), FieldDef(QStringLiteral("BOMTOTAL"), FieldType::Float),
                   FieldDef(QStringLiteral("FEntryID"), FieldType::Float)});
    // Stock mode 2: every item with stock 0.
    Make(stockRows, {FieldDef(QStringLiteral("FMaterialID"), FieldType::String, 20), FieldDef(QStringLiteral("KQTY"), FieldType::Float)});
    for (const auto &pool : bom.pools)
        for (const QString &item : pool)
            stockRows.appendRecord({Variant(item), Variant(0.0)});
    const QByteArray emptyResults = results.data();

    std::vector<double> ours, tool;
    QHash<QString, double> expected;
    int deepest = 0;
    bool same = true;
    for (int round = 0; round < 5; ++round) {
        tree.setData(treeData);
        results.setData(emptyResults);
        QElapsedTimer t;
        t.start();
        stock.setData(stockRows.data()); // the run reloads the stock of its mode
        MrpCalcInput in;
        in.Tree = &tree;
        in.Header = &header;
        in.Results = &results;
        in.Stock = &stock;
        in.StockRowField = QStringLiteral("SUBVKI");
        in.StockKeyField = QStringLiteral("FMaterialID");
        in.Digits = 2;
        in.StockMode = 2;
        RunMrpCalculation(in);
        ours.push_back(t.nsecsElapsed() / 1e6);
        tool.push_back(RunTool(file, expected, deepest));
        if (round == 0) {
            QHash<QString, double> totals;
            const vk::Field &sub = results.fieldByName(QStringLiteral("SUBVKI"));
            const vk::Field &qty = results.fieldByName(QStringLiteral("QTY"));
            for (results.first(); !results.eof(); results.next())
                totals[sub.asString()] += qty.asFloat();
            same = totals.size() == expected.size() && deepest == Levels - 1;
            for (auto it = expected.cbegin(); it != expected.cend() && same; ++it)
                same = std::fabs(totals.value(it.key(), -1) - it.value()) < 1e-6;
        }
    }
    const double a = Median(ours), b = Median(tool);
    std::printf("bench_mrp: %d requirement rows, %d levels, %lld items totalled\n", rows, deepest + 1,
                static_cast<long long>(expected.size()));
    std::printf("  \"转入\" (requirement run, summary, stock mode 2): %.1f ms (median of 5)\n", a);
    std::printf("  sqlite3 tool, one recursive query:             %.1f ms (median of 5)\n", b);
    std::printf("  ratio %.2f (goal <= 3.00): %s; totals %s\n", a / b, a / b <= 3.0 ? "met" : "NOT met",
                same ? "equal" : "DIFFER");
    return same ? 0 : 1;
}
