// A bill header's editors through a save: 40 editors (texts, numbers, dates) over one header row,
// the row posted and loaded again from its packet, as a save posts the header and reloads it.
#include "grid/editors/DateEditors.h"
#include "grid/editors/TextEditors.h"

#include <QApplication>
#include <QDate>
#include <QWidget>

#include <benchmark/benchmark.h>

using namespace vk;

namespace {

constexpr int Each = 14; // of texts and numbers; dates take the rest of the 40

struct Header {
    DataSet head;
    QWidget window;
    QByteArray packet;

    Header()
    {
        FieldDefs defs;
        for (int i = 0; i < Each; ++i) {
            defs.push_back({QStringLiteral("T%1").arg(i), FieldType::String, 40});
            defs.push_back({QStringLiteral("N%1").arg(i), FieldType::Float});
        }
        for (int i = 0; i < 40 - 2 * Each; ++i)
            defs.push_back({QStringLiteral("D%1").arg(i), FieldType::Date});
        head.createDataSet(defs);
        head.append();
        for (int i = 0; i < head.fieldCount(); ++i) {
            Field &f = head.field(i);
            if (f.dataType() == FieldType::String)
                f.setValue(QStringLiteral("text %1").arg(i));
            else if (f.dataType() == FieldType::Float)
                f.setValue(i * 12.5);
            else
                f.setValue(QDate(2026, 1, 1).addDays(i));
        }
        head.post();
        head.mergeChangeLog();
        packet = head.data();
        for (int i = 0; i < head.fieldCount(); ++i) {
            const QString name = head.field(i).fieldName();
            DataEditor *e = nullptr;
            if (name.startsWith(QLatin1Char('T')))
                e = new DbTextEdit(&window);
            else if (name.startsWith(QLatin1Char('N')))
                e = new DbNumberEdit(&window);
            else
                e = new DbDateEdit(&window);
            e->setDataField(&head, name);
        }
    }
};

void BM_HeaderPostedAndReloaded(benchmark::State &state)
{
    Header h;
    int n = 0;
    for (auto _ : state) {
        h.head.edit();
        h.head.fieldByName(QStringLiteral("T0")).setValue(QString::number(++n % 2));
        h.head.post();
        h.head.setData(h.packet);
    }
}
BENCHMARK(BM_HeaderPostedAndReloaded)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
