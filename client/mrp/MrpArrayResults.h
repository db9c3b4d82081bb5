// The result rows of the run over arrays (MrpArrayRun.h): reset, totalled per
// MASVKI;ORDVKI;PRODVKI;SUBVKI from the requirement rows once those hold their
// values, and each stored once, only when that changes it.
#pragma once

#include "mrp/MrpArrayRows.h"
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
    // A found result row's totals, dates and last values while the walk's rows are added.
    struct Pending {
        double ord = 0, yt = 0, mrp = 0, qty = 0;
        vk::Variant sta, over;
        bool datesRead = false;
        vk::Bookmark last; // the requirement row added last: its QJMOD and FTYPE
        bool reset = false; // the run's reset of the row is still to store
        bool ordAdded = false, added = false;
        QString product;
        double usage = 0;
    };

    void AddPending(const ReqRow &from, int index, const QString &product, double usage);
    static bool Holds(const vk::DataSet &r, vk::Bookmark row, const vk::Field &f, const vk::Variant &v);
    vk::Variant Value(vk::Bookmark b, const vk::Field *f) const;

    const MrpCalcInput &in_;
    const vk::DataSet &d_;
    const ReqFields &f_;
    ResultFields res_;
    std::vector<vk::Bookmark> resultRows_; // the rows reset, then the rows added
    std::vector<int> pendingOf_;           // by result row: its totals in pending_, -1 for none
    std::vector<Pending> pending_;
    std::vector<int> pendingRows_;         // the result rows to store, in order
    QHash<ResultKey, int> resultIndex_;    // the first result row of each key
    Positions resultPos_;
};

} // namespace mrpcalc
