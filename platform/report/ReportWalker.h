// Walks a report's data once and lists the bands it prints, in order, with their values filled
// in: title, group headers and footers, detail rows, sub-reports, summary. Page bands are not in
// the list (they depend on where pages break) but are filled on request for a master row.
// Sums are added up here, per group, per sub-report and for the whole report; each row carries
// what it adds to the page footer's sums, which the pages add up.
#pragma once

#include "report/PreparedReport.h"

#include "dataset/DataSet.h"
#include "format/DecimalSum.h"

#include <QHash>

#include <vector>

namespace vk {

class ReportPipelines;

struct BandInstance {
    const Band *band = nullptr; // nullptr: the end of a section that has no footer
    QList<PageItem> items;
    Bookmark masterRow; // the report pipeline's row when the band printed
    int opens = -1;     // a header: the section it opens (repeated on new pages)
    int closes = -1;    // a footer or end: the section it closes
    int keepId = 0;     // instances with the same non-zero id stay on one page when they fit
    bool detailRow = false;
    QHash<const ReportObject *, DecimalSum> pageSums; // what the row adds to the page footer's sums
    double stretched = -1;                            // the height a stretching band takes here
    double height() const { return !band ? 0 : stretched >= 0 ? stretched : band->height; }
};

class ReportWalker {
public:
    // ReportError when a pipeline the report names is not bound.
    ReportWalker(const Report &report, const ReportPipelines &pipelines, QString templateFolder);
    // Puts the cursors of the report's pipelines back where they were.
    ~ReportWalker();
    ReportWalker(const ReportWalker &) = delete;
    ReportWalker &operator=(const ReportWalker &) = delete;

    // ReportError for a field the data does not have.
    std::vector<BandInstance> walk();
    using Sums = QHash<const ReportObject *, DecimalSum>;
    // A page band's items with the report pipeline on the given row and its sums (of the page).
    QList<PageItem> pageBand(const Band &band, Bookmark masterRow, const Sums &sums);

private:
    struct SumScope {
        const Band *band = nullptr;
        DataSet *pipeline = nullptr; // the band's own pipeline, for sums that name none
        Sums sums;
    };

    DataSet *pipelineOf(const ReportObject &o, DataSet *own) const;
    Field &fieldOf(const ReportObject &o, DataSet *own) const;
    // Page bands (pageBand) keep their height: the page is laid out around it.
    BandInstance make(const Band &band, DataSet *own, const SumScope *scope, bool pageBand = false);
    void put(const std::optional<Band> &band, DataSet *own, const SumScope *scope, int opens = -1, int closes = -1);
    void addRow(DataSet *pipeline);
    void addTo(SumScope &scope, DataSet *pipeline, Sums &into) const;
    void putRow(const Band &band, DataSet *pipeline);
    void openScope(SumScope &scope, const std::optional<Band> &band, DataSet *pipeline);
    void walkSubReports();
    void groupHeaders(int from);
    void groupFooters(int from);
    QImage picture(const ReportObject &o, DataSet *own);

    const Report &report_;
    const ReportPipelines *pipelines_ = nullptr;
    QString folder_;
    DataSet *main_ = nullptr;
    std::vector<DataSet *> subs_;
    std::vector<std::pair<DataSet *, Bookmark>> saved_;
    std::vector<BandInstance> out_;
    SumScope reportScope_, pageScope_;
    std::vector<SumScope> groupScopes_, subScopes_;
    std::vector<SumScope *> open_; // scopes rows are added to
    int keepId_ = 0, nextKeepId_ = 0;
    int keepOwner_ = -1; // the outermost open group that keeps together
    QHash<QString, QImage> files_;
};

} // namespace vk
