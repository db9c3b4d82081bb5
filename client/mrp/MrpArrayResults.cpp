// The result rows of the run over arrays (see MrpArrayResults.h).
#include "mrp/MrpArrayResults.h"

#include "mrp/MrpCalc.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace mrpcalc {

using vk::Bookmark;
using vk::DataSet;
using vk::Field;
using vk::Variant;

size_t qHash(const ResultKey &k, size_t seed)
{
    return qHashMulti(seed, k.mas, k.ord, k.prod, k.sub);
}

ResultTotals::ResultTotals(const MrpCalcInput &in, const vk::DataSet &tree, const ReqFields &fields)
    : in_(in)
    , d_(tree)
    , f_(fields)
{
}

Variant ResultTotals::Value(Bookmark b, const Field *f) const
{
    return f ? d_.valueAt(b, f->index()) : Variant::null();
}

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
        if (!resultIndex_.contains(k))
            resultIndex_.insert(std::move(k), i);
    }
}

void ResultTotals::Add(const ReqRow &row, const std::vector<ReqRow> &rows)
{
    DataSet *r = in_.Results;
    if (!r || !r->active())
        return;
    QString product = row.prod;
    double usage = row.bomTotal;
    // Pass-through levels (7): the usage multiplies up to the product above them.
    QSet<QString> seen;
    for (int a = row.parent; a >= 0; a = rows[size_t(a)].parent) {
        const ReqRow &up = rows[size_t(a)];
        if (up.typeDigit != 7 || up.mas != row.mas || up.ord != row.ord || seen.contains(up.prod))
            break;
        seen.insert(up.prod);
        usage *= up.bomTotal;
        product = up.prod;
    }
    ResultKey key{row.mas, row.ord, row.prod, row.sub};
    if (const auto found = resultIndex_.constFind(key); found != resultIndex_.cend()) {
        AddPending(row, found.value(), product, usage);
        return;
    }
    // A new result row: the requirement row's values as it holds them now.
    auto rf = [&](const char *n) { return r->findField(QString::fromLatin1(n)); };
    AppendResultRow(*r, d_, row.b, f_, in_.ActiveRows);
    if (Field *x = rf("PRODVKIS"))
        x->setValue(Variant(product));
    if (Field *x = rf("BOMTOTAL"))
        x->setValue(Variant(usage));
    r->post();
    resultIndex_.insert(std::move(key), static_cast<int>(resultRows_.size()));
    resultRows_.push_back(r->bookmark());
    pendingOf_.push_back(-1);
    resultPos_.Here(*r);
}

void ResultTotals::AddPending(const ReqRow &from, int index, const QString &product, double usage)
{
    DataSet &r = *in_.Results;
    const Bookmark row = resultRows_[size_t(index)];
    if (pendingOf_[size_t(index)] < 0) {
        const auto at = [&](Field *x) { return x ? r.valueAt(row, x->index()) : Variant::null(); };
        Pending p;
        p.ord = mrpcalc::NumAt(r, row, res_.ordQty);
        p.yt = mrpcalc::NumAt(r, row, res_.ytQty);
        p.mrp = mrpcalc::NumAt(r, row, res_.mrpQty);
        p.qty = mrpcalc::NumAt(r, row, res_.qty);
        p.sta = at(res_.staDate);
        p.over = at(res_.overDate);
        p.datesRead = true;
        pendingOf_[size_t(index)] = static_cast<int>(pending_.size());
        pending_.push_back(std::move(p));
        pendingRows_.push_back(index);
    }
    Pending &p = pending_[size_t(pendingOf_[size_t(index)])];
    p.added = true;
    p.last = from.b;
    if (f_.ordQty) {
        p.ordAdded = true;
        p.ord += from.ordQty.n();
        if (f_.ytQty)
            p.yt += from.ytQty.n();
    }
    if (f_.mrpQty)
        p.mrp += from.mrpQty.n();
    if (f_.qty)
        p.qty += from.qty.n();
    const Variant &start = from.staDate.cur, &due = from.overDate.cur;
    const bool earlier = res_.staDate && f_.staDate && !mrpcalc::Blank(start);
    const bool later = res_.overDate && f_.overDate && !mrpcalc::Blank(due);
    if ((earlier || later) && !p.datesRead) {
        p.sta = res_.staDate ? r.valueAt(row, res_.staDate->index()) : Variant::null();
        p.over = res_.overDate ? r.valueAt(row, res_.overDate->index()) : Variant::null();
        p.datesRead = true;
    }
    if (earlier && (p.sta.isNullOrUnassigned() || start.toOleDate() < p.sta.toOleDate()))
        p.sta = start;
    if (later && (p.over.isNullOrUnassigned() || due.toOleDate() > p.over.toOleDate()))
        p.over = due;
    p.product = product;
    p.usage = usage;
}

// What setting a result field to v would change: nothing when the row holds it already.
bool ResultTotals::Holds(const DataSet &r, Bookmark row, const Field &f, const Variant &v)
{
    if (vk::isNumericFieldType(f.dataType()) && v.type() == vk::VariantType::Double)
        if (const std::optional<double> now = r.quickNumberAt(row, f.index())) {
            const double next = StoredNumber(f, v.toDouble());
            return *now == next && std::signbit(*now) == std::signbit(next);
        }
    const Variant now = r.valueAt(row, f.index());
    const Variant next = CoercedFor(f, v);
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
        const Pending &p = pending_[size_t(pendingOf_[size_t(index)])];
        writes.clear();
        if (p.reset) {
            if (res_.oldQty)
                set(res_.oldQty, r->valueAt(row, res_.qty->index()));
            for (Field *x : {res_.mrpQty, res_.lQty, res_.boQty, res_.ordQty, res_.ytQty, res_.qty})
                if (x)
                    set(x, Variant(0.0));
        }
        if (p.added && res_.qjmod && f_.qjmod)
            set(res_.qjmod, Value(p.last, f_.qjmod));
        if (p.added && res_.ftype && f_.ftype)
            set(res_.ftype, Value(p.last, f_.ftype));
        if (p.ordAdded && res_.ordQty)
            set(res_.ordQty, Variant(p.ord));
        if (p.ordAdded && res_.ytQty && f_.ytQty)
            set(res_.ytQty, Variant(p.yt));
        if (res_.mrpQty && f_.mrpQty)
            set(res_.mrpQty, Variant(p.mrp));
        if (res_.qty && f_.qty)
            set(res_.qty, Variant(p.qty));
        if (res_.staDate && !p.sta.isNullOrUnassigned())
            set(res_.staDate, p.sta);
        if (res_.overDate && !p.over.isNullOrUnassigned())
            set(res_.overDate, p.over);
        if (p.added && res_.prodvkis)
            set(res_.prodvkis, Variant(p.product));
        if (p.added && res_.bomTotal)
            set(res_.bomTotal, Variant(p.usage));
        if (std::all_of(writes.begin(), writes.end(),
                        [&](const auto &w) { return Holds(*r, row, *w.first, w.second); }))
            continue;
        resultPos_.Go(*r, row);
        r->edit();
        for (const auto &[f, v] : writes)
            f->setValue(v);
        r->post();
    }
    resultPos_.Go(*r, resultRows_[size_t(pendingRows_.back())]);
}

} // namespace mrpcalc
