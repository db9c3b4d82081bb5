// The bands of a report as the designer lists them: one reference per band, in the order the
// bands print, with the caption its section shows.
#pragma once

#include "report/ReportModel.h"

namespace vk {

struct BandRef {
    enum class Section : quint8 {
        Title,
        PageHeader,
        ColumnHeader,
        GroupHeader,
        Detail,
        SubHeader,
        SubDetail,
        SubFooter,
        GroupFooter,
        Summary,
        PageFooter,
    };
    Section section = Section::Detail;
    int index = 0; // the group or sub-report
    friend bool operator==(const BandRef &, const BandRef &) = default;
};

// Every band the report has, in print order (outer groups first, inner footers first).
QList<BandRef> reportBands(const Report &report);
// nullptr when the report has no such band.
Band *bandOf(Report &report, BandRef ref);
const Band *bandOf(const Report &report, BandRef ref);
QString bandCaption(const Report &report, BandRef ref);

// The page-level bands a user may switch on and off, and doing so.
QList<BandRef::Section> optionalSections();
bool hasSection(const Report &report, BandRef::Section section);
void setSection(Report &report, BandRef::Section section, bool present);

// A sub-report over a detail pipeline (header, detail and footer), or a group of the report's
// rows by a field (header and footer), added after the others; returns the new detail band or
// group header.
BandRef addSubReport(Report &report, const QString &pipeline);
BandRef addGroup(Report &report, const QString &field);
// Takes away the band's whole section: a page band, or the group or sub-report it belongs to.
void removeSection(Report &report, BandRef band);

} // namespace vk
