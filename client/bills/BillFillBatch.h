// A fill of many lines at once (a source pick, a stored query's rows): the views of the header and
// the lines (editors, grid rows, footers) wait for its end, and so do the totals the line
// formulas write into the header; at the end the views are told once and each total is written
// once, with the values the fill would have left line by line.
#pragma once

#include "windowparts/BillFormulaRun.h"

#include <vector>

namespace vk {
class DataSet;
}

class BillFillBatch {
public:
    // header: the datasets whose views wait and that take held-back totals; lines: the datasets
    // the fill appends to, whose views wait too; postsLines: the filler posts each line itself.
    BillFillBatch(std::vector<vk::DataSet *> header, std::vector<vk::DataSet *> lines, bool postsLines = false);
    ~BillFillBatch();
    BillFillBatch(const BillFillBatch &) = delete;
    BillFillBatch &operator=(const BillFillBatch &) = delete;

    // Holds the total back when it sums one of the lines into a dataset that is not a line.
    bool Defer(const DeferredTotal &total);
    // Whether a total is held back for ds's field.
    bool Holds(const vk::DataSet &ds, const QString &field) const;
    // Whether the filler posts ds's lines itself: a formula whose total is held back leaves
    // the line it stands on to the filler.
    bool PostsLine(const vk::DataSet &ds) const { return postsLines_ && Among(lines_, &ds); }
    // The held-back totals, in the order their statements last ran; the batch holds none after.
    std::vector<DeferredTotal> Take();
    // Holds the footer's follow-up of a scroll of one of the lines until they follow again: a
    // fill scrolls them once per line, and only the last scroll of each shows.
    bool HoldScroll(const vk::DataSet &ds);
    // The lines whose scrolls were held, the last scrolled last; the batch holds none after.
    std::vector<const vk::DataSet *> TakeScrolls();
    // The lines' views follow again (the totals are read from them), then the header's.
    void ReleaseLines();
    void ReleaseHeader();

private:
    static bool Among(const std::vector<vk::DataSet *> &sets, const vk::DataSet *ds);
    std::vector<vk::DataSet *> header_, lines_;
    std::vector<DeferredTotal> pending_;
    std::vector<const vk::DataSet *> scrolled_;
    bool postsLines_;
};
