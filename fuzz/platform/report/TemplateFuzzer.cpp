// Fuzzes the template loader: any bytes either load or raise ReportError; a loaded template
// saves and loads back the same, and lays out over a small master-detail without crashing.
#include "report/ReportError.h"
#include "report/ReportLayout.h"
#include "report/ReportPipelines.h"
#include "report/ReportTemplate.h"

#include "dataset/DataSet.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

using namespace vk;

// Fontconfig keeps its caches for the life of the process; they are no leak of ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Word-wrapped texts are measured with fonts, which need the GUI application.
    static QGuiApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_report_template";
        static char *argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    static ReportPipelines *pipelines = [] {
        auto *master = new DataSet;
        master->createDataSet({{"VKI", FieldType::Integer}, {"FBillNo", FieldType::String, 20}});
        master->appendRecord({1, "A001"});
        master->appendRecord({2, "A002"});
        auto *lines = new DataSet;
        lines->createDataSet(
            {{"DMASVKI", FieldType::Integer}, {"FAmount", FieldType::Float}, {"FPic", FieldType::Blob}});
        for (int i = 0; i < 5; ++i)
            lines->appendRecord({1 + i % 2, i * 1.25, Variant::fromBytes(QByteArray("\x89PNG\r\n", 6))});
        auto *p = new ReportPipelines;
        p->bind("P", master);
        p->bind("L", lines);
        p->link("L", "P", "VKI", "DMASVKI");
        return p;
    }();
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    Report report;
    try {
        report = loadReportTemplate(bytes);
    } catch (const ReportError &) {
        return 0;
    }
    if (!(loadReportTemplate(saveReportTemplate(report)) == report))
        std::abort();
    try {
        (void)layoutReport(report, *pipelines, QStringLiteral("/nonexistent"));
    } catch (const ReportError &) {
    }
    return 0;
}
