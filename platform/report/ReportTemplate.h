// Report template files (".rtm"): the model as readable, versioned JSON of our own.
//
//   {"format": "zelvo-report", "version": 1, "name": "...", "pipeline": "DBPipeline1",
//    "page": {"width": 210, "height": 297, "margins": [10, 10, 10, 10], "landscape": false},
//    "bands": {"title": {...}, "pageHeader": {...}, "columnHeader": {...}, "detail": {...},
//              "summary": {...}, "pageFooter": {...}},
//    "groups": [{"field": "FDept", "keepTogether": true, "header": {...}, "footer": {...}}],
//    "subReports": [{"pipeline": "ppDBPipelin1", "header": {...}, "detail": {...}, "footer": {...}}]}
//   band:   {"height": 8, "pageBreakBefore": false, "reprintOnNewPage": false, "rowsPerPage": 0,
//            "fillBlankRows": false, "stretch": false, "objects": [...]}
//   object: {"type": "field", "x": 0, "y": 0, "w": 30, "h": 6, "pipeline": "", "field": "FQty",
//            "format": "#,##0.00", "font": {"family": "", "size": 10, "bold": false,
//            "italic": false}, "align": "right", "border": true, "pen": 0.2,
//            "wordWrap": false}
//            "text" for text and the prefix of "system"; "variable" for "system"; "file" for a
//            picture in the template's folder.
//
// Files come from users and servers: the loader refuses anything it does not understand (a
// newer version, unknown kinds, sizes off the page, names with paths) with a ReportError that
// says what and where, rather than printing something else than what was designed.
#pragma once

#include "report/ReportModel.h"

#include <QByteArray>

namespace vk {

inline constexpr int kReportTemplateVersion = 1;
inline constexpr qsizetype kMaxReportTemplateBytes = 8 * 1024 * 1024;

QByteArray saveReportTemplate(const Report &report);
Report loadReportTemplate(const QByteArray &bytes); // ReportError

// Files: ReportError naming the file when it cannot be read or written.
void saveReportTemplateFile(const Report &report, const QString &fileName);
Report loadReportTemplateFile(const QString &fileName);

// A picture's file name is one name in the template's folder: no folders, "..", NUL or
// control characters.
bool validTemplateFileName(const QString &name);

} // namespace vk
