// The result rows of the run over arrays (MrpArrayRun.h): reset, totalled per
// MASVKI;ORDVKI;PRODVKI;SUBVKI from the requirement rows once those hold their
// values, and each stored once, only when that changes it.
#pragma once

#include "mrp/MrpArrayRows.h"
#include "mrp/MrpRules.h"
#include "mrp/MrpRunValues.h"

#include <QHash>

#include <vector>

struct MrpCalcInput;

namespace mrpcalc {

// A result row's key: the requirement row's MASVKI, ORDVKI, PRODVKI and SUBVKI.
struct ResultKey {
    QString mas, ord, prod, sub;
    friend bool operator==(const ResultKey &, const ResultKey &) = default;
};
size_t qHash(const ResultKey &k, size_t seed = 0);

class ResultTotals {
public:
    ResultTotals(const MrpCalcInput &in, const vk::DataSet &tree, const ReqFields &fields);
    // OLDQTY takes QTY, the quantities go to 0 (stored with the totals).
    void Reset();
    // Adds a requirement row of the summary (its ancestors among rows give the pass-through
    // levels); a key without a result row gets a new one.
    void Add(const ReqRow &row, const std::vector<ReqRow> &rows);
    void Store();

private:
    void AddPending(const ReqRow &from, int index, const QString &product, double usage);
    static bool Holds(const vk::DataSet &r, vk::Bookmark row, const vk::Field &f, const vk::Variant &v);

    const MrpCalcInput &in_;
    const vk::DataSet &d_;
    const ReqFields &f_;
    ResultFields res_;
    std::vector<vk::Bookmark> resultRows_; // the rows reset, then the rows added
    std::vector<int> pendingOf_;           // by result row: its totals in pending_, -1 for none
    std::vector<ResultPending> pending_;
    std::vector<int> pendingRows_;      // the result rows to store, in order
    QHash<ResultKey, int> resultIndex_; // the first result row of each key
    Positions resultPos_;
};

} // namespace mrpcalc
