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

} // namespace vk
