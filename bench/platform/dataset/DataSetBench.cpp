// Dataset engine speed: loading and saving a 20 000 x 20 packet of mixed types, filtering and
// sorting it, building the delta of 1 000 edits, and 20 000 dates turned into date-times and
// back; loading a bill list's packet of as many rows. Also reports the dataset's memory next to
// the packet's size.
#include "dataset/DataSet.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace vk;

namespace {
constexpr int kRows = 20000;

FieldDefs mixedFields()
{
    FieldDefs d = {
        {"VKI", FieldType::Guid, 38},       {"FBillNo", FieldType::String, 20}, {"FName", FieldType::String, 40},
        {"FSpec", FieldType::String, 30},   {"FNote", FieldType::String, 80},   {"FUnit", FieldType::String, 10},
        {"FEntryID", FieldType::Integer},   {"FItemID", FieldType::Integer},    {"FStatus", FieldType::SmallInt},
        {"FKEntryID", FieldType::LargeInt}, {"FQty", FieldType::Float},         {"FPrice", FieldType::Float},
        {"FAmount", FieldType::Currency},   {"FTax", FieldType::Bcd, 4},        {"FRate", FieldType::Float},
        {"FChecked", FieldType::Boolean},   {"FDate", FieldType::Date},         {"FTime", FieldType::DateTime},
        {"FStock", FieldType::Integer},     {"FRemark", FieldType::String, 60},
    };
    d[13].precision = 18;
    return d;
}

QString word(std::mt19937 &rng, int minLen, int maxLen)
{
    static const char16_t letters[] = u"abcdefghijklmnopqrstuvwxyz物料规格单位仓库";
    std::uniform_int_distribution<int> len(minLen, maxLen), ch(0, 35);
    QString s;
    for (int i = len(rng); i > 0; --i)
        s += QChar(letters[ch(rng)]);
    return s;
}

const QByteArray &mixedPacket()
{
    static const QByteArray packet = [] {
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> small(0, 1000);
        std::uniform_real_distribution<double> real(0, 10000);
        DataSet ds;
        ds.createDataSet(mixedFields());
        ds.setLogChanges(false);
        for (int i = 0; i < kRows; ++i) {
            ds.appendRecord({QStringLiteral("{%1-0000-0000-0000-000000000000}").arg(i, 8, 16, QChar(u'0')),
                             QStringLiteral("SO%1").arg(i, 6, 10, QChar(u'0')),
                             word(rng, 4, 16),
                             word(rng, 2, 10),
                             i % 3 ? Variant::null() : Variant(word(rng, 10, 40)),
                             word(rng, 1, 3),
                             i % 50,
                             small(rng),
                             i % 4,
                             i * 7LL,
                             real(rng),
                             real(rng),
                             Currency::fromDouble(real(rng)),
                             Bcd::fromScaled(small(rng), 2),
                             0.13,
                             i % 2 == 0,
                             QDate(2024, 1, 1).addDays(i % 365),
                             Variant::fromOleDate(45000 + i / 100.0),
                             small(rng),
                             i % 5 ? Variant::null() : Variant(word(rng, 5, 30))});
        }
        return ds.data();
    }();
    return packet;
}

void BM_LoadPacket(benchmark::State &state)
{
    const QByteArray &packet = mixedPacket();
    std::size_t memory = 0;
    for (auto _ : state) {
        DataSet ds;
        ds.setData(packet);
        memory = ds.memoryBytes();
        benchmark::DoNotOptimize(ds.recordCount());
    }
    state.counters["packet_bytes"] = static_cast<double>(packet.size());
    state.counters["dataset_bytes"] = static_cast<double>(memory);
    state.counters["ratio"] = static_cast<double>(memory) / packet.size();
}
BENCHMARK(BM_LoadPacket)->Unit(benchmark::kMillisecond);

// A bill list's packet as the server sends it: 1 000 bills of 20 lines each, the bill's number,
// date, names and status repeated on each of its lines, small decimals, most notes empty.
const QByteArray &listPacket()
{
    static const QByteArray packet = [] {
        FieldDefs d = {
            {"VKI", FieldType::Guid, 38},          {"FBillNo", FieldType::String, 30},
            {"FDate", FieldType::DateTime},        {"FSupplierName", FieldType::String, 80},
            {"FDeptName", FieldType::String, 80},  {"FEmpName", FieldType::String, 80},
            {"FStatus", FieldType::Integer},       {"FUser", FieldType::String, 30},
            {"FAllAmount", FieldType::Bcd, 2},     {"FNote", FieldType::String, 200},
            {"SCRUTINY", FieldType::String, 30},   {"SCRUTIME", FieldType::DateTime},
            {"FEntryID", FieldType::Integer},      {"FItemName", FieldType::String, 80},
            {"FQty", FieldType::Bcd, 2},           {"FPrice", FieldType::Bcd, 2},
            {"FAmount", FieldType::Bcd, 2},        {"FInQty", FieldType::Bcd, 2},
            {"FNoInQty", FieldType::Bcd, 2},       {"FInTotal", FieldType::Bcd, 2},
            {"FLineNote", FieldType::String, 100},
        };
        DataSet ds;
        ds.createDataSet(d);
        ds.setLogChanges(false);
        const QString names[] = {QStringLiteral(u"华东物料供应有限公司"), QStringLiteral(u"采购部"),
                                 QStringLiteral(u"张三"), QStringLiteral(u"系统管理员")};
        for (int i = 0; i < kRows; ++i) {
            const int bill = i / 20, line = i % 20 + 1;
            ds.appendRecord({QStringLiteral("{%1-0000-0000-0000-000000000000}").arg(i, 8, 16, QChar(u'0')),
                             QStringLiteral("POORD%1").arg(bill, 6, 10, QChar(u'0')),
                             Variant::fromOleDate(45413 + bill / 50),
                             names[0] + QString::number(bill % 7),
                             names[1],
                             names[2],
                             bill % 3,
                             names[3],
                             Bcd::fromScaled(10000 + bill, 2),
                             bill % 10 ? Variant::null() : Variant(QStringLiteral(u"加急")),
                             Variant::null(),
                             Variant::null(),
                             line,
                             QStringLiteral(u"物料") + QString::number(line),
                             Bcd::fromScaled(line * 100, 2),
                             Bcd::fromScaled(250, 2),
                             Bcd::fromScaled(line * 250, 2),
                             Bcd::fromScaled(0, 2),
                             Bcd::fromScaled(line * 100, 2),
                             Bcd::fromScaled(0, 2),
                             Variant(QString())});
        }
        return ds.data();
    }();
    return packet;
}

void BM_LoadListPacket(benchmark::State &state)
{
    const QByteArray &packet = listPacket();
    for (auto _ : state) {
        DataSet ds;
        ds.setData(packet);
        benchmark::DoNotOptimize(ds.recordCount());
    }
    state.counters["packet_bytes"] = static_cast<double>(packet.size());
}
BENCHMARK(BM_LoadListPacket)->Unit(benchmark::kMillisecond);

// A bill reloaded after a save or an audit: its header (a hundred fields, one row) and its 500
// lines of sixty fields, most of them empty, names repeated from line to line.
FieldDefs billFields(int count)
{
    static const FieldType kinds[] = {FieldType::String,  FieldType::Integer, FieldType::Bcd,
                                      FieldType::String,  FieldType::Float,   FieldType::DateTime,
                                      FieldType::Boolean, FieldType::Bcd,     FieldType::SmallInt};
    FieldDefs d = {{"VKI", FieldType::Guid, 38}, {"MASVKI", FieldType::Guid, 38}};
    for (int i = int(d.size()); i < count; ++i) {
        FieldDef f(QStringLiteral("F%1Field%2").arg(QChar(u'A' + i % 26)).arg(i), kinds[i % 9], 40);
        if (f.type == FieldType::Bcd)
            f.precision = 18;
        d.append(f);
    }
    return d;
}

QByteArray billPacket(int fields, int rows)
{
    DataSet ds;
    ds.createDataSet(billFields(fields));
    ds.setLogChanges(false);
    for (int r = 0; r < rows; ++r) {
        VariantList row;
        row << QStringLiteral("{%1-0000-0000-0000-000000000002}").arg(r, 8, 16, QChar(u'0'))
            << QStringLiteral("{00000001-0000-0000-0000-000000000500}");
        for (int c = 2; c < fields; ++c) {
            if (c % 3 == 0) {
                row << Variant::null();
                continue;
            }
            switch (c % 9) {
            case 0:
                row << (c % 2 ? QStringLiteral(u"系统管理员") : QStringLiteral("I%1").arg(r, 4, 10, QChar(u'0')));
                break;
            case 1: row << r + c; break;
            case 2: row << Bcd::fromScaled(150 + r, 2); break;
            case 3: row << QStringLiteral(u"物料%1").arg(r % 7); break;
            case 4: row << r * 1.5; break;
            case 5: row << Variant::fromOleDate(45413 + r / 100.0); break;
            case 6: row << (r % 2 == 0); break;
            case 7: row << Bcd::fromScaled(0, 2); break;
            default: row << c; break;
            }
        }
        ds.appendRecord(row);
    }
    return ds.data();
}

void BM_ReloadBill(benchmark::State &state)
{
    static const QByteArray head = billPacket(100, 1), lines = billPacket(60, 500);
    DataSet h, l;
    for (auto _ : state) {
        h.setData(head);
        l.setData(lines);
        benchmark::DoNotOptimize(l.recordCount());
    }
    state.counters["line_bytes"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_ReloadBill)->Unit(benchmark::kMicrosecond);

// The list's decimals read row by row, every one of a row together, as its footers count them.
void BM_ListNumbersRowByRow(benchmark::State &state)
{
    DataSet ds;
    ds.setData(listPacket());
    std::vector<int> decimals;
    for (int i = 0; i < ds.fieldCount(); ++i)
        if (ds.field(i).dataType() == FieldType::Bcd)
            decimals.push_back(i);
    for (auto _ : state) {
        double sum = 0;
        for (int p = 0; p < ds.recordCount(); ++p) {
            const Bookmark b = ds.rowAt(p);
            for (const int f : decimals) {
                double v = 0;
                ds.quickNumberAt(b, f, v);
                sum += v;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ListNumbersRowByRow)->Unit(benchmark::kMillisecond);

// The server's way of building a reply: append row by row, then take the packet.
void BM_BuildByAppend(benchmark::State &state)
{
    DataSet source;
    source.setData(mixedPacket());
    std::vector<VariantList> rows;
    for (source.first(); !source.eof(); source.next()) {
        VariantList row;
        for (int i = 0; i < source.fieldCount(); ++i)
            row.append(source.field(i).value());
        rows.push_back(row);
    }
    for (auto _ : state) {
        DataSet ds;
        ds.createDataSet(mixedFields());
        ds.setLogChanges(false);
        for (const VariantList &row : rows)
            ds.appendRecord(row);
        benchmark::DoNotOptimize(ds.data());
    }
}
BENCHMARK(BM_BuildByAppend)->Unit(benchmark::kMillisecond);

void BM_SavePacket(benchmark::State &state)
{
    DataSet ds;
    ds.setData(mixedPacket());
    for (auto _ : state)
        benchmark::DoNotOptimize(ds.data());
}
BENCHMARK(BM_SavePacket)->Unit(benchmark::kMillisecond);

void BM_SaveXml(benchmark::State &state)
{
    DataSet ds;
    ds.setData(mixedPacket());
    QByteArray xml;
    for (auto _ : state)
        benchmark::DoNotOptimize(xml = ds.xmlData());
    state.counters["xml_bytes"] = static_cast<double>(xml.size());
}
BENCHMARK(BM_SaveXml)->Unit(benchmark::kMillisecond);

void BM_LoadXml(benchmark::State &state)
{
    DataSet ds;
    ds.setData(mixedPacket());
    const QByteArray xml = ds.xmlData();
    for (auto _ : state) {
        DataSet back;
        back.setData(xml);
        benchmark::DoNotOptimize(back.recordCount());
    }
}
BENCHMARK(BM_LoadXml)->Unit(benchmark::kMillisecond);

void BM_FilterAndSort(benchmark::State &state)
{
    DataSet ds;
    ds.setData(mixedPacket());
    for (auto _ : state) {
        ds.setFilter("FStatus in (1, 2) and FQty > 2000 and FName like '%a%'");
        ds.setFiltered(true);
        ds.setIndexFieldNames("FUnit;FPrice");
        benchmark::DoNotOptimize(ds.recordCount());
        ds.setIndexFieldNames("");
        ds.setFiltered(false);
    }
}
BENCHMARK(BM_FilterAndSort)->Unit(benchmark::kMillisecond);

void BM_SortAll(benchmark::State &state)
{
    DataSet ds;
    ds.setData(mixedPacket());
    for (auto _ : state) {
        ds.setIndexFieldNames("FName;FEntryID");
        benchmark::DoNotOptimize(ds.recordCount());
        ds.setIndexFieldNames("");
    }
}
BENCHMARK(BM_SortAll)->Unit(benchmark::kMillisecond);

// A bill's header posted (as before a save) with 200 lines following it in their line order:
// the lines check that the same rows still follow, in order.
void BM_HeaderPostWith200Lines(benchmark::State &state)
{
    DataSet head, lines;
    head.createDataSet({{"VKI", FieldType::String, 38}, {"FNote", FieldType::String, 40}});
    head.appendRecord({"{A}", "x"});
    lines.createDataSet(
        {{"MASVKI", FieldType::String, 38}, {"FEntryID", FieldType::Integer}, {"FQty", FieldType::Float}});
    for (int i = 1; i <= 200; ++i)
        lines.appendRecord({"{A}", i, double(i)});
    lines.setIndexFieldNames("MASVKI;FEntryID");
    lines.setMasterFields("VKI");
    lines.setMasterSource(&head);
    int n = 0;
    for (auto _ : state) {
        head.edit();
        head.fieldByName("FNote").setValue(QString::number(++n));
        head.post();
        benchmark::DoNotOptimize(lines.recordCount());
    }
}
BENCHMARK(BM_HeaderPostWith200Lines)->Unit(benchmark::kMicrosecond);

void BM_Delta1000Edits(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        DataSet ds;
        ds.setData(mixedPacket());
        state.ResumeTiming();
        ds.first();
        for (int i = 0; i < 1000; ++i) {
            ds.edit();
            ds.fieldByName("FQty").setValue(i);
            ds.fieldByName("FNote").setValue(QStringLiteral("edited"));
            ds.post();
            ds.moveBy(17);
        }
        QByteArray delta = ds.delta();
        benchmark::DoNotOptimize(delta);
        state.counters["delta_bytes"] = static_cast<double>(delta.size());
    }
}
BENCHMARK(BM_Delta1000Edits)->Unit(benchmark::kMillisecond);

// A new bill's 200 lines sent: every row inserted, every value written.
void BM_DeltaOf200NewLines(benchmark::State &state)
{
    DataSet loaded, lines;
    loaded.setData(mixedPacket());
    lines.createDataSet(mixedFields());
    loaded.first();
    for (int i = 0; i < 200; ++i, loaded.next()) {
        VariantList row;
        for (int c = 0; c < loaded.fieldCount(); ++c)
            row.append(loaded.field(c).value());
        lines.appendRecord(row);
    }
    for (auto _ : state) {
        QByteArray delta = lines.delta();
        benchmark::DoNotOptimize(delta);
    }
}
BENCHMARK(BM_DeltaOf200NewLines)->Unit(benchmark::kMicrosecond);

// A column of stored dates shown as date-times and read back, as editors and the grid's edit
// role do: no local-time lookup per value.
void BM_DateTimeRoundTrip(benchmark::State &state)
{
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < kRows; ++i) {
            const Variant v = Variant::fromOleDate(45000.0 + i * 0.013);
            sum += Variant(v.toDateTime()).toOleDate();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_DateTimeRoundTrip)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
