// Band references (see DesignerBands.h).
#include "report/DesignerBands.h"

namespace vk {

namespace {
using S = BandRef::Section;

Band emptyBand(double height)
{
    Band band;
    band.height = height;
    return band;
}

std::optional<Band> *pageBand(Report &r, S s)
{
    switch (s) {
    case S::Title: return &r.title;
    case S::PageHeader: return &r.pageHeader;
    case S::ColumnHeader: return &r.columnHeader;
    case S::Detail: return &r.detail;
    case S::Summary: return &r.summary;
    case S::PageFooter: return &r.pageFooter;
    default: return nullptr;
    }
}
} // namespace

QList<BandRef> reportBands(const Report &r)
{
    QList<BandRef> out;
    auto add = [&](S s, int i = 0) {
        if (bandOf(r, {s, i}))
            out.append({s, i});
    };
    add(S::Title);
    add(S::PageHeader);
    add(S::ColumnHeader);
    for (int g = 0; g < r.groups.size(); ++g)
        add(S::GroupHeader, g);
    add(S::Detail);
    for (int i = 0; i < r.subReports.size(); ++i) {
        add(S::SubHeader, i);
        add(S::SubDetail, i);
        add(S::SubFooter, i);
    }
    for (int g = static_cast<int>(r.groups.size()) - 1; g >= 0; --g)
        add(S::GroupFooter, g);
    add(S::Summary);
    add(S::PageFooter);
    return out;
}

Band *bandOf(Report &r, BandRef ref)
{
    auto opt = [](std::optional<Band> &b) { return b ? &*b : nullptr; };
    const bool inGroups = ref.index >= 0 && ref.index < r.groups.size();
    const bool inSubs = ref.index >= 0 && ref.index < r.subReports.size();
    switch (ref.section) {
    case S::GroupHeader: return inGroups ? opt(r.groups[ref.index].header) : nullptr;
    case S::GroupFooter: return inGroups ? opt(r.groups[ref.index].footer) : nullptr;
    case S::SubHeader: return inSubs ? opt(r.subReports[ref.index].header) : nullptr;
    case S::SubFooter: return inSubs ? opt(r.subReports[ref.index].footer) : nullptr;
    case S::SubDetail: return inSubs ? &r.subReports[ref.index].detail : nullptr;
    default: return opt(*pageBand(r, ref.section));
    }
}

const Band *bandOf(const Report &r, BandRef ref)
{
    return bandOf(const_cast<Report &>(r), ref);
}

QString bandCaption(const Report &r, BandRef ref)
{
    switch (ref.section) {
    case S::Title: return QStringLiteral("标题");
    case S::PageHeader: return QStringLiteral("页眉");
    case S::ColumnHeader: return QStringLiteral("栏头");
    case S::Detail:
        return QStringLiteral("明细") + (r.pipeline.isEmpty() ? QString() : QStringLiteral(": ") + r.pipeline);
    case S::Summary: return QStringLiteral("汇总");
    case S::PageFooter: return QStringLiteral("页脚");
    case S::GroupHeader: return QStringLiteral("组头: ") + r.groups.value(ref.index).field;
    case S::GroupFooter: return QStringLiteral("组尾: ") + r.groups.value(ref.index).field;
    case S::SubHeader: return QStringLiteral("子报表头: ") + r.subReports.value(ref.index).pipeline;
    case S::SubDetail: return QStringLiteral("子报表明细: ") + r.subReports.value(ref.index).pipeline;
    case S::SubFooter: return QStringLiteral("子报表尾: ") + r.subReports.value(ref.index).pipeline;
    }
    return QString();
}

QList<BandRef::Section> optionalSections()
{
    return {S::Title, S::PageHeader, S::ColumnHeader, S::Detail, S::Summary, S::PageFooter};
}

bool hasSection(const Report &r, S s)
{
    auto *b = pageBand(const_cast<Report &>(r), s);
    return b && b->has_value();
}

void setSection(Report &r, S s, bool present)
{
    auto *b = pageBand(r, s);
    if (!b || b->has_value() == present)
        return;
    if (present)
        *b = emptyBand(10);
    else
        b->reset();
}

BandRef addSubReport(Report &r, const QString &pipeline)
{
    SubReport sub;
    sub.pipeline = pipeline;
    sub.detail = emptyBand(6);
    sub.header = sub.footer = sub.detail;
    r.subReports.append(sub);
    return {S::SubDetail, static_cast<int>(r.subReports.size()) - 1};
}

BandRef addGroup(Report &r, const QString &field)
{
    ReportGroup group;
    group.field = field;
    group.header = group.footer = emptyBand(6);
    r.groups.append(group);
    return {S::GroupHeader, static_cast<int>(r.groups.size()) - 1};
}

void removeSection(Report &r, BandRef ref)
{
    switch (ref.section) {
    case S::GroupHeader:
    case S::GroupFooter:
        if (ref.index >= 0 && ref.index < r.groups.size())
            r.groups.removeAt(ref.index);
        break;
    case S::SubHeader:
    case S::SubDetail:
    case S::SubFooter:
        if (ref.index >= 0 && ref.index < r.subReports.size())
            r.subReports.removeAt(ref.index);
        break;
    default: setSection(r, ref.section, false); break;
    }
}

} // namespace vk
