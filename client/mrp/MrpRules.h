// The rules of the requirement run (MrpCalc.h), written once for both runs: the
// row-by-row run over the dataset's fields and the run over arrays
// (MrpArrayRun.h) each hand the row being walked over as cells, and only how a
// cell is read and stored differs. What a row's quantities become (gross, extras,
// stock taken, planned adjustments, rounding), its dates and its type, and how
// the result rows total it, are decided here.
//
// The cells of a walked row (both runs):
//   double Get(Quantity) const      the number the field gives back (blank: 0)
//   void Set(Quantity, double)      a quantity set (unchanged values are not set)
//   void Copy(Quantity to, Quantity from)
//   vk::Variant Type() const; void SetType(const vk::Variant &)
//   bool NoStockSet() const; void SetNoStock()           ISKQTY
//   vk::Variant Over() const; void SetDates(double over, double start)
//   vk::Variant ParentStart() const; double ParentQty() const; int ParentTypeDigit() const
//   double Usage() const, PhsProTime() const, ProdCycle() const, PmcsDay() const
//   QString Item() const; vk::Bookmark Row() const; bool HasParent() const
//   std::optional<double> StockHave()   the stock row's KQTY; nullopt: no stock row
//   void StockLeft(double left)         what the row leaves in it
#pragma once

#include "mrp/MrpArrayRows.h"
#include "mrp/MrpCalc.h"
#include "mrp/MrpRunValues.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace mrpcalc {

class Rules {
public:
    Rules(const MrpCalcInput &in, const ReqFields &f);

    bool Summary() const { return summary_; }

    // Walks one row, its parent walked before it.
    template <class Cells>
    void Walk(Cells &c) const
    {
        int digits = in_.Digits;
        const auto itemRow = items_.rows.constFind(c.Item());
        const bool haveItem = itemRow != items_.rows.cend();
        // 5: the type comes from the item's make type, and the item's own rounding.
        if (f_.ftype) {
            const vk::Variant &type = c.Type();
            if (Num(type) == 5 && !Blank(type)) {
                // An item no longer in the list has no make type: its row is totalled with an empty
                // type rather than hidden as a part only shown.
                if (items_.madeType)
                    c.SetType(haveItem ? in_.Items->valueAt(itemRow.value(), items_.madeType->index())
                                       : vk::Variant::null());
                if (haveItem && items_.roundInt)
                    digits = static_cast<int>(NumAt(*in_.Items, itemRow.value(), items_.roundInt));
            }
        }
        if (f_.isKQty && in_.Header && NoStockFor(f_.ftype ? c.Type() : vk::Variant::null()))
            c.SetNoStock();
        if (c.HasParent())
            Child(c, digits, haveItem ? itemRow.value() : vk::Bookmark{});
        else
            TopLevel(c, digits);
    }

private:
    // Whether the header's "ISNot" + type + "KQTY" is set (a type's looked up once).
    bool NoStockFor(const vk::Variant &type) const;

    template <class Cells>
    bool StockConsidered(const Cells &c) const
    {
        return in_.Stock && in_.Stock->active() && !(f_.isKQty && c.NoStockSet());
    }

    // Sets KQTY and QTY from the stock row; the stock is consumed.
    template <class Cells>
    void Allocate(Cells &c) const
    {
        const double need = f_.mrpQty ? c.Get(Quantity::Mrp) : 0.0;
        auto setQty = [&](double q) {
            if (f_.qty)
                c.Set(Quantity::Qty, std::max(0.0, q));
        };
        const std::optional<double> have = c.StockHave();
        if (!have) {
            setQty(need);
            return;
        }
        double take = *have;
        double left = 0;
        if (*have > 0) {
            take = *have >= need ? need : *have;
            left = *have - take;
        }
        c.StockLeft(left);
        if (f_.kQty)
            c.Set(Quantity::K, take);
        setQty(need - take);
    }

    // QTY plus the planned adjustment; what it takes below 0 goes back to PMCQTY.
    template <class Cells>
    double Planned(Cells &c) const
    {
        double q = c.Get(Quantity::Qty) + c.Get(Quantity::Pmc);
        if (q < 0) {
            c.Set(Quantity::Pmc, -q);
            q = 0;
        }
        return q;
    }

    template <class Cells>
    void PlannedAdjustment(Cells &c, int digits) const
    {
        if (!f_.pmcQty || !f_.qty)
            return;
        if (in_.StockMode == 1)
            c.Set(Quantity::Pmc, 0.0);
        c.Set(Quantity::Qty, Round(digits, Planned(c)));
        if (f_.pmcaQty)
            c.Copy(Quantity::Pmca, Quantity::Qty);
    }

    double BandExtra(const QString &item, double gross) const
    {
        if (const auto it = bands_.constFind(item); it != bands_.cend())
            for (const QtyBand &band : it.value())
                if (band.min < gross && band.max >= gross)
                    return band.extra;
        return 0.0;
    }

    template <class Cells>
    void Child(Cells &c, int digits, vk::Bookmark itemRow) const
    {
        if (f_.qjmod) {
            double q = headerQjmod_;
            if (itemRow.isValid() && items_.qjmod)
                q = std::min(NumAt(*in_.Items, itemRow, items_.qjmod), headerQjmod_);
            c.Set(Quantity::Qjmod, q);
        }
        if (f_.kQty)
            c.Set(Quantity::K, 0.0);
        const double parentQty = c.ParentQty();
        const double usage = c.Usage();
        if (f_.ordQty) {
            const double gross = parentQty * usage;
            c.Set(Quantity::Ord, gross);
            double extra = 0.0;
            if (paramsLoaded_)
                extra = BandExtra(c.Item(), gross);
            else if (f_.ytQty)
                extra = BaseExtra(in_.ExtraBase, c.Row(), c.Get(Quantity::Yt));
            if (f_.pmcYtQty) {
                if (in_.StockMode == 1)
                    c.Set(Quantity::PmcYt, 0.0);
                extra += c.Get(Quantity::PmcYt);
            }
            if (f_.ytQty)
                c.Set(Quantity::Yt, extra);
            if (f_.mrpQty)
                c.Set(Quantity::Mrp, gross + extra);
            if (StockConsidered(c))
                Allocate(c);
            else if (f_.qty && f_.mrpQty)
                c.Copy(Quantity::Qty, Quantity::Mrp);
            if (f_.qty)
                c.Set(Quantity::Qty, Round(digits, c.Get(Quantity::Qty)));
            // Backward from the parent's start: its lead time, then the row's own cycle.
            const vk::Variant &parentStart = c.ParentStart();
            if (f_.overDate && f_.staDate && !Blank(parentStart)) {
                const double over = parentStart.toOleDate() - (f_.phsProTime ? c.PhsProTime() : 0.0);
                c.SetDates(over, over - (f_.prodCycle ? c.ProdCycle() : 0.0));
            }
        } else {
            const double need = parentQty * usage;
            if (f_.mrpQty)
                c.Set(Quantity::Mrp, need);
            if (f_.qty)
                c.Set(Quantity::Qty, Round(digits, need));
        }
        PlannedAdjustment(c, digits);
        if (f_.pmcsDay && f_.overDate && f_.staDate) {
            const vk::Variant &due = c.Over();
            if (!due.isNullOrUnassigned()) {
                const double over = due.toOleDate() + c.PmcsDay();
                c.SetDates(over, over - (f_.prodCycle ? c.ProdCycle() : 0.0));
            }
        }
        // Under a part that is bought, kept or made whole, the row is only shown.
        if (f_.ftype) {
            const int t = c.ParentTypeDigit();
            if (t == 0 || t == 1 || t == 4 || t == 5)
                c.SetType(vk::Variant(5));
        }
    }

    template <class Cells>
    void TopLevel(Cells &c, int digits) const
    {
        const double was = f_.qty ? c.Get(Quantity::Qty) : 0.0;
        if (f_.mrpQty)
            c.Set(Quantity::Mrp, f_.ordQty ? c.Get(Quantity::Ord) : 0.0);
        if (StockConsidered(c)) {
            Allocate(c);
            if (f_.pmcQty && f_.qty)
                c.Set(Quantity::Qty, Planned(c));
            if (f_.pmcaQty && f_.qty)
                c.Copy(Quantity::Pmca, Quantity::Qty);
        } else if (f_.qty && f_.mrpQty) {
            c.Copy(Quantity::Qty, Quantity::Mrp);
        }
        if (f_.qty)
            c.Set(Quantity::Qty, Round(digits, c.Get(Quantity::Qty)));
        // A product ordered at 0 stays at 0.
        if (was == 0 && f_.qty)
            c.Set(Quantity::Qty, 0.0);
    }

    double HeaderNumber(const QString &name) const;

    const MrpCalcInput &in_;
    const ReqFields &f_;
    ItemIndex items_;
    QHash<QString, std::vector<QtyBand>> bands_;
    bool paramsLoaded_ = false, summary_ = false;
    double headerQjmod_ = 0;
    mutable QHash<QString, bool> noStock_;
    mutable signed char noStockByDigit_[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// Whether a walked row of this type is totalled in the result rows: not what is only shown (5)
// nor a pass-through level (7).
inline bool Totalled(int typeDigit)
{
    return typeDigit != 5 && typeDigit != 7;
}

// The product and usage a result row shows: pass-through levels (7) above the row, of its MASVKI
// and ORDVKI, multiply the usage up to the product above them. `up` gives the ancestors:
// First(), Valid(a), Next(a), TypeDigit(a), Mas(a), Ord(a), Prod(a), Usage(a).
template <class Up>
void PassThrough(QString &product, double &usage, const QString &mas, const QString &ord, const Up &up)
{
    QSet<QString> seen;
    for (auto a = up.First(); up.Valid(a); a = up.Next(a)) {
        if (up.TypeDigit(a) != 7 || up.Mas(a) != mas || up.Ord(a) != ord || seen.contains(up.Prod(a)))
            break;
        seen.insert(up.Prod(a));
        usage *= up.Usage(a);
        product = up.Prod(a);
    }
}

// A found result row's totals, dates and last values while the walk's rows are added to it.
struct ResultPending {
    double ord = 0, yt = 0, mrp = 0, qty = 0;
    vk::Variant sta, over;
    bool datesRead = false;
    vk::Bookmark last;  // the requirement row added last: its QJMOD and FTYPE
    bool reset = false; // the run's reset of the row is still to store
    bool ordAdded = false, added = false;
    QString product;
    double usage = 0;
};

// The totals of result row `row` of `r` as it holds them (a row the run did not reset).
ResultPending ReadResult(const vk::DataSet &r, vk::Bookmark row, const ResultFields &res);

// A requirement row's values as a result row adds them.
struct ResultAddend {
    vk::Bookmark row;
    double ord, yt, mrp, qty;
    const vk::Variant &start, &due;
    const QString &product; // after the pass-through levels
    double usage;
};

// Refuses an item under itself: the same item on its own path loops. `up` as for PassThrough,
// with Sub(a).
template <class Up>
void RefuseItemUnderItself(const QString &item, const Up &up)
{
    if (item.isEmpty())
        return;
    for (auto a = up.First(); up.Valid(a); a = up.Next(a))
        if (up.Sub(a) == item)
            throw MrpCycleError(item);
}

// Adds a requirement row to result row `row` of `r`: the quantities total, the start is the
// earliest, the due date the latest; the row added last gives QJMOD, FTYPE, product and usage.
inline void AddToResult(ResultPending &p, const ResultAddend &a, const ReqFields &f, const ResultFields &res,
                        const vk::DataSet &r, vk::Bookmark row)
{
    p.added = true;
    p.last = a.row;
    if (f.ordQty) {
        p.ordAdded = true;
        p.ord += a.ord;
        if (f.ytQty)
            p.yt += a.yt;
    }
    if (f.mrpQty)
        p.mrp += a.mrp;
    if (f.qty)
        p.qty += a.qty;
    const bool earlier = res.staDate && f.staDate && !Blank(a.start);
    const bool later = res.overDate && f.overDate && !Blank(a.due);
    // A reset row's dates are read when a row first brings one.
    if ((earlier || later) && !p.datesRead) {
        p.sta = res.staDate ? r.valueAt(row, res.staDate->index()) : vk::Variant::null();
        p.over = res.overDate ? r.valueAt(row, res.overDate->index()) : vk::Variant::null();
        p.datesRead = true;
    }
    if (earlier && (p.sta.isNullOrUnassigned() || a.start.toOleDate() < p.sta.toOleDate()))
        p.sta = a.start;
    if (later && (p.over.isNullOrUnassigned() || a.due.toOleDate() > p.over.toOleDate()))
        p.over = a.due;
    p.product = a.product;
    p.usage = a.usage;
}

// The result quantities a reset sets to 0 (OLDQTY takes QTY first).
inline std::array<vk::Field *, 6> ResetQuantities(const ResultFields &res)
{
    return {res.mrpQty, res.lQty, res.boQty, res.ordQty, res.ytQty, res.qty};
}

// What a run stores in result row `row` of `r`, field by field in the order set: the reset, the
// last added row's QJMOD and FTYPE (from the requirement rows `req`), the totals and dates, the
// product and usage.
template <class Set>
void StoreResult(const ResultPending &p, const ReqFields &f, const ResultFields &res, const vk::DataSet &r,
                 vk::Bookmark row, const vk::DataSet &req, Set &&set)
{
    using vk::Variant;
    if (p.reset) {
        if (res.oldQty)
            set(res.oldQty, r.valueAt(row, res.qty->index()));
        for (vk::Field *x : ResetQuantities(res))
            if (x)
                set(x, Variant(0.0));
    }
    if (p.added && res.qjmod && f.qjmod)
        set(res.qjmod, req.valueAt(p.last, f.qjmod->index()));
    if (p.added && res.ftype && f.ftype)
        set(res.ftype, req.valueAt(p.last, f.ftype->index()));
    if (p.ordAdded && res.ordQty)
        set(res.ordQty, Variant(p.ord));
    if (p.ordAdded && res.ytQty && f.ytQty)
        set(res.ytQty, Variant(p.yt));
    if (res.mrpQty && f.mrpQty)
        set(res.mrpQty, Variant(p.mrp));
    if (res.qty && f.qty)
        set(res.qty, Variant(p.qty));
    if (res.staDate && !p.sta.isNullOrUnassigned())
        set(res.staDate, p.sta);
    if (res.overDate && !p.over.isNullOrUnassigned())
        set(res.overDate, p.over);
    if (p.added && res.prodvkis)
        set(res.prodvkis, Variant(p.product));
    if (p.added && res.bomTotal)
        set(res.bomTotal, Variant(p.usage));
}

} // namespace mrpcalc
