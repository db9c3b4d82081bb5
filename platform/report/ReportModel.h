// The band report model: a page, the bands that print on it, and the objects on each band.
// Sizes are millimetres from the band's top-left corner. The model is plain data; the template
// file (ReportTemplate.h) stores it, the layout (ReportLayout.h) fills pages from it.
//
// Bands print in this order: the page header at the top of every page, the title once on the
// first page, the column header on every page, then for each row of the report's pipeline its
// group headers, the detail band and the sub-reports of the detail (each over a pipeline of its
// own, usually linked to the master row), the group footers, finally the summary; the page footer
// sits at the bottom of every page.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace vk {

enum class ReportObjectKind : quint8 { Text, Field, SystemVariable, Line, Box, Picture, Sum };
enum class SystemVariable : quint8 { PageNumber, PageCount, PageOfCount, Date, Time, DateTime };
enum class TextAlign : quint8 { Left, Center, Right };

struct ReportFont {
    QString family;   // "" for the renderer's default
    double size = 10; // points
    bool bold = false;
    bool italic = false;
    friend bool operator==(const ReportFont &, const ReportFont &) = default;
};

struct ReportObject {
    ReportObjectKind kind = ReportObjectKind::Text;
    double x = 0, y = 0, width = 0, height = 0; // mm within the band
    QString text;                               // Text: the text; SystemVariable: a prefix (e.g. "第")
    QString pipeline;                           // Field, Sum, Picture from a field: "" for the band's own pipeline
    QString field;                              // Field, Sum, Picture from a blob field
    QString format;                             // display pattern of Field, Sum and SystemVariable date/time values
    QString file;                               // Picture from a file: a name in the template's folder
    SystemVariable variable = SystemVariable::PageNumber;
    ReportFont font;
    TextAlign align = TextAlign::Left;
    bool border = false;   // a frame around Text, Field, SystemVariable, Sum
    double penWidth = 0.2; // mm, for lines, boxes and borders
    bool wordWrap = false; // Text, Field: long texts break into lines within the width
    friend bool operator==(const ReportObject &, const ReportObject &) = default;
};

struct Band {
    double height = 0; // mm
    QList<ReportObject> objects;
    bool pageBreakBefore = false;  // starts a new page (unless it is first on its page)
    bool reprintOnNewPage = false; // headers: repeated at the top of a page their section runs onto
    // Detail bands: at most this many rows a page (0: as many as fit), and whether a page whose
    // rows end early is filled up with blank rows (the band's lines and boxes without data).
    int rowsPerPage = 0;
    bool fillBlankRows = false;
    // The band grows, where it prints, to hold the lines of its word-wrapped texts (page header
    // and footer keep their height: the page is laid out around them).
    bool stretch = false;
    friend bool operator==(const Band &, const Band &) = default;
};

// Rows of the report's pipeline grouped by a field's value.
struct ReportGroup {
    QString field;
    bool keepTogether = false; // a group that fits on a page is not split across two
    std::optional<Band> header, footer;
    friend bool operator==(const ReportGroup &, const ReportGroup &) = default;
};

// A detail pipeline printed after each detail row of the report.
struct SubReport {
    QString pipeline;
    std::optional<Band> header, footer;
    Band detail;
    friend bool operator==(const SubReport &, const SubReport &) = default;
};

struct ReportPage {
    double width = 210, height = 297; // mm
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    bool landscape = false;
    friend bool operator==(const ReportPage &, const ReportPage &) = default;
};

struct Report {
    QString name;
    ReportPage page;
    QString pipeline; // "" prints the detail once, without data
    std::optional<Band> title, pageHeader, columnHeader, summary, pageFooter;
    std::optional<Band> detail;
    QList<ReportGroup> groups; // outermost first
    QList<SubReport> subReports;
    friend bool operator==(const Report &, const Report &) = default;
};

// Names of kinds as the template file writes them.
QString reportObjectKindName(ReportObjectKind kind);
std::optional<ReportObjectKind> reportObjectKindFromName(const QString &name);
QString systemVariableName(SystemVariable variable);
std::optional<SystemVariable> systemVariableFromName(const QString &name);
QString textAlignName(TextAlign align);
std::optional<TextAlign> textAlignFromName(const QString &name);

} // namespace vk
