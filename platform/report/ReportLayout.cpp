// Template and data to pages (see ReportLayout.h).
#include "report/ReportLayout.h"

#include "report/Paginator.h"
#include "report/ReportError.h"
#include "report/ReportWalker.h"

#include "format/FormatCache.h"

namespace vk {

namespace {
QString variableText(const PageItem &item, int page, int pages, const QDateTime &now)
{
    auto pattern = [&](const char *fallback) {
        return item.format.isEmpty() ? QString::fromLatin1(fallback) : item.format;
    };
    switch (*item.variable) {
    case SystemVariable::PageNumber: return QString::number(page);
    case SystemVariable::PageCount: return QString::number(pages);
    case SystemVariable::PageOfCount: return QStringLiteral("%1/%2").arg(page).arg(pages);
    case SystemVariable::Date: return formatDateTime(now, pattern("yyyy-mm-dd"));
    case SystemVariable::Time: return formatDateTime(now, pattern("hh:nn:ss"));
    case SystemVariable::DateTime: return formatDateTime(now, pattern("yyyy-mm-dd hh:nn:ss"));
    }
    return QString();
}

PreparedReport layOut(const Report &report, const ReportPipelines &pipelines, const QString &templateFolder,
                      const QDateTime &now)
{
    ReportWalker walker(report, pipelines, templateFolder);
    const std::vector<BandInstance> bands = walker.walk();
    Paginator paginator(report, [&walker](const Band &band, Bookmark row, const ReportWalker::Sums &sums) {
        return walker.pageBand(band, row, sums);
    });
    PreparedReport out;
    out.name = report.name;
    out.pages = paginator.paginate(bands);
    out.width = paginator.pageWidth();
    out.height = paginator.pageHeight();
    const int count = static_cast<int>(out.pages.size());
    for (int p = 0; p < count; ++p)
        for (PageItem &item : out.pages[p].items)
            if (item.variable)
                item.text += variableText(item, p + 1, count, now);
    return out;
}
} // namespace

PreparedReport layoutReport(const Report &report, const ReportPipelines &pipelines, const QString &templateFolder,
                            const QDateTime &now)
{
    try {
        return layOut(report, pipelines, templateFolder, now);
    } catch (const VariantError &e) {
        // A value the template's use does not fit (the dataset names the types).
        throw ReportError(QStringLiteral(u"报表的数据与模板不符：%1").arg(e.message()));
    } catch (const DataSetError &e) {
        throw ReportError(QStringLiteral(u"报表的数据与模板不符：%1").arg(e.message()));
    }
}

} // namespace vk
