// Printing and PDF output (see ReportPrinter.h).
#include "report/ReportPrinter.h"

#include "report/PagePainter.h"
#include "report/ReportError.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace vk {

namespace {
QPageLayout layoutOf(const PreparedReport &report)
{
    // The report draws its own margins; the paper is the report's size.
    return QPageLayout(QPageSize(QSizeF(report.width, report.height), QPageSize::Millimeter), QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}
} // namespace

bool paintReportPages(const PreparedReport &report, QPagedPaintDevice &device, int firstPage, int lastPage)
{
    const int count = static_cast<int>(report.pages.size());
    if (lastPage < 0 || lastPage > count)
        lastPage = count;
    firstPage = std::max(1, firstPage);
    device.setPageLayout(layoutOf(report));
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const double pixelsPerMm = device.logicalDpiX() / 25.4;
    for (int p = firstPage; p <= lastPage; ++p) {
        if (p > firstPage)
            device.newPage();
        paintReportPage(painter, report.pages[p - 1], pixelsPerMm);
    }
    return painter.end();
}

bool printReport(const PreparedReport &report, QPrinter &printer)
{
    printer.setFullPage(true);
    if (printer.docName().isEmpty())
        printer.setDocName(report.name);
    int first = 1, last = -1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = printer.fromPage();
        last = printer.toPage();
    }
    return paintReportPages(report, printer, first, last);
}

void writeReportPdf(const PreparedReport &report, const QString &fileName, const QString &documentTitle)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral(u"不能写入“%1”：%2").arg(fileName, file.errorString()));
    QPdfWriter writer(&file);
    writer.setResolution(600);
    writer.setTitle(documentTitle.isEmpty() ? report.name : documentTitle);
    writer.setCreator(QStringLiteral("Zelvo"));
    if (!paintReportPages(report, writer))
        throw ReportError(QStringLiteral(u"不能写入“%1”").arg(fileName));
}

} // namespace vk
