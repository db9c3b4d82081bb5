// The result rows of the run over arrays (see MrpArrayResults.h).
#include "mrp/MrpArrayResults.h"

#include "mrp/MrpCalc.h"
#include "mrp/MrpRules.h"

#include <algorithm>
#include <cmath>

namespace mrpcalc {

using vk::Bookmark;
using vk::DataSet;
using vk::Field;
using vk::Variant;

// Hashes all four key texts with the seed, so keys that compare equal under the defaulted == also
// hash equal.
size_t qHash(const ResultKey &k, size_t seed)
{
    return qHashMulti(seed, k.mas, k.ord, k.prod, k.sub);
}

// Only keeps references. The result fields, the positions and the key index that Add and Store use
// are filled by Reset.
ResultTotals::ResultTotals(const MrpCalcInput &in, const vk::DataSet &tree, const ReqFields &fields)
    : in_(in)
    , d_(tree)
    , f_(fields)
{}

// Does nothing without an active results dataset. Each existing row becomes pending with the reset
// flag, so Store visits every one of them. Because pending_ starts empty, row i is also slot i of
// pending_.
void ResultTotals::Reset()
{
    DataSet *r = in_.Results;
    if (!r || !r->active())
        return;
    const std::vector<Bookmark> rows = r->allRows();
    resultPos_.Build(*r);
    res_ = FindResultFields(*r);
    Field *mas = res_.mas, *ord = res_.ord, *prod = res_.prod, *sub = res_.sub;
    const int n = static_cast<int>(rows.size());
    resultRows_.reserve(rows.size());
    pendingOf_.reserve(rows.size());
    pending_.reserve(rows.size());
    pendingRows_.reserve(rows.size());
    resultIndex_.reserve(n);
    for (int i = 0; i < n; ++i) {
        if (in_.Progress)
            in_.Progress(1, i + 1, n);
        const Bookmark row = rows[i];
        // The quantity kept aside and the dates are read when they are needed: the row holds
        // them until it is stored.
        resultRows_.push_back(row);
        pendingOf_.push_back(i);
        pending_.emplace_back().reset = true;
        pendingRows_.push_back(i);
        auto text = [&](Field *x) { return x ? r->valueAt(row, x->index()).toString() : QString(); };
        ResultKey k{text(mas), text(ord), text(prod), text(sub)};
        // For a repeated key the earlier row keeps the index, so later rows with that key are
        // reset but never get totals. An absent key field reads as empty text.
        if (!resultIndex_.contains(k))
            resultIndex_.insert(std::move(k), i);
    }
}

void ResultTotals::Add(const ReqRow &row, const std::vector<ReqRow> &rows)
{
    DataSet *r = in_.Results;
    if (!r || !r->active())
        return;
    // Product and usage start as the row's own and go through PassThrough with the row's
    // ancestors. Whatever they hold afterwards is what the result row is given.
    QString product = row.prod;
    double usage = row.bomTotal;
    PassThrough(product, usage, row.mas, row.ord, RowAncestors{rows, row.parent});
    ResultKey key{row.mas, row.ord, row.prod, row.sub};
    if (const auto found = resultIndex_.constFind(key); found != resultIndex_.cend()) {
        AddPending(row, found.value(), product, usage);
        return;
    }
    // A new result row: the requirement row's values as it holds them now.
    AppendResultRow(*r, d_, row.b, f_, in_.ActiveRows, product, usage);
    r->post();
    // The index is taken before the push, so it names the new row's own slot. With pendingOf_ at
    // -1, a later Add with this key first reads the posted values back and totals on top of them.
    // Until then the row is not pending, and Store leaves it alone.
    resultIndex_.insert(std::move(key), static_cast<int>(resultRows_.size()));
    resultRows_.push_back(r->bookmark());
    pendingOf_.push_back(-1);
    resultPos_.Here(*r);
}

void ResultTotals::AddPending(const ReqRow &from, int index, const QString &product, double usage)
{
    DataSet &r = *in_.Results;
    const Bookmark row = resultRows_[size_t(index)];
    // Totals are made only when first needed, and only for rows added in this run; reset rows
    // already point at their entry.
    if (pendingOf_[size_t(index)] < 0) {
        pendingOf_[size_t(index)] = static_cast<int>(pending_.size());
        pending_.push_back(ReadResult(r, row, res_));
        pendingRows_.push_back(index);
    }
    AddToResult(pending_[size_t(pendingOf_[size_t(index)])],
                {from.b, from.ordQty.n(), from.ytQty.n(), from.mrpQty.n(), from.qty.n(), from.staDate.cur,
                 from.overDate.cur, product, usage},
                f_, res_, r, row);
}

// What setting a result field to v would change: nothing when the row holds it already.
bool ResultTotals::Holds(const DataSet &r, Bookmark row, const Field &f, const Variant &v)
{
    // A Double going into a numeric field is compared as the number the field would give back,
    // sign included. For example, a Float field holding 0 and set to -0.0 counts as a change.
    if (vk::isNumericFieldType(f.dataType()) && v.type() == vk::VariantType::Double)
        if (double now; r.quickNumberAt(row, f.index(), now)) {
            const double next = StoredNumber(f, v.toDouble());
            return now == next && std::signbit(now) == std::signbit(next);
        }
    const Variant now = r.valueAt(row, f.index());
    const Variant next = CoercedFor(f, v);
    // Null and unassigned match only each other. Otherwise the coerced variant must agree in both
    // type and value.
    if (now.isNullOrUnassigned() || next.isNullOrUnassigned())
        return now.isNullOrUnassigned() && next.isNullOrUnassigned();
    return now.type() == next.type() && now == next;
}

// Each found result row is stored once, with what the walk added to it, and only when that
// changes it; the cursor ends on the last of them.
void ResultTotals::Store()
{
    DataSet *r = in_.Results;
    if (!r || pendingRows_.empty())
        return;
    std::vector<std::pair<Field *, Variant>> writes;
    // A second write to the same field replaces the first in place, so each field is set once,
    // with its last value, in first-write order.
    auto set = [&](Field *f, const Variant &v) {
        for (auto &w : writes)
            if (w.first == f) {
                w.second = v;
                return;
            }
        writes.emplace_back(f, v);
    };
    for (const int index : pendingRows_) {
        const Bookmark row = resultRows_[size_t(index)];
        const ResultPending &p = pending_[size_t(pendingOf_[size_t(index)])];
        writes.clear();
        StoreResult(p, f_, res_, *r, row, d_, set);
        // An empty write list also counts as held, so such a row is neither edited nor posted.
        if (std::all_of(writes.begin(), writes.end(),
                        [&](const auto &w) { return Holds(*r, row, *w.first, w.second); }))
            continue;
        resultPos_.Go(*r, row);
        r->edit();
        for (const auto &[f, v] : writes)
            f->setValue(v);
        r->post();
    }
    // The cursor moves to the last pending row even when that row was skipped.
    resultPos_.Go(*r, resultRows_[size_t(pendingRows_.back())]);
}

} // namespace mrpcalc
