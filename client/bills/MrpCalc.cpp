// The requirement run of the MRP window (see MrpCalc.h), row by row: the walk
// reads and writes fields by position; lookups into the item list, the stock rows, the
// parameter bands and the result rows go through hashes built once per run,
// so a bill of material of thousands of rows stays linear.
#include "bills/MrpCalc.h"

#include "bills/MrpArrayRows.h"
#include "bills/MrpArrayRun.h"
#include "bills/MrpRules.h"
#include "bills/MrpRunValues.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/models/DataSetTreeModel.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

// The exception carries the offending item both in its message and in item_, so a caller can name
// the item without parsing the text.
MrpCycleError::MrpCycleError(const QString &item)
    : std::runtime_error(QStringLiteral(u"物料清单循环引用: %1").arg(item).toStdString())
    , item_(item)
{
}

// Counts the zeros that directly follow the first dot of a display format, e.g. "#,##0.00" gives
// 2, "0.0#" gives 1, and a format with no dot gives 0.
int MrpQtyDigits(const QString &displayFormat)
{
    const qsizetype dot = displayFormat.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return 0;
    int n = 0;
    for (qsizetype i = dot + 1; i < displayFormat.size() && displayFormat[i] == QLatin1Char('0'); ++i)
        ++n;
    return n;
}

namespace {

using vk::Bookmark;
using vk::DataSet;
using vk::Field;
using vk::Variant;

using mrpcalc::Blank;
using mrpcalc::Num;
using mrpcalc::NumAt;
using mrpcalc::Positions;
using mrpcalc::Round;

// Writes a requirement field only when its value changes, so that a rerun leaves the rows it
// computes alike untouched (no store, no change to save).
void Put(Field *f, const Variant &v)
{
    // Both blank counts as unchanged; blank against non-blank always writes; otherwise the
    // comparison follows the field type, so 2 and 2.0 are equal in a numeric field and dates
    // compare as OLE day numbers.
    const Variant cur = f->value();
    const bool wasBlank = cur.isNullOrUnassigned(), blank = v.isNullOrUnassigned();
    if (wasBlank && blank)
        return;
    if (wasBlank == blank) {
        const vk::FieldType t = f->dataType();
        const bool same = vk::isNumericFieldType(t) ? cur.toDouble() == v.toDouble()
                          : vk::isDateFieldType(t)  ? cur.toOleDate() == v.toOleDate()
                                                    : cur.toString() == v.toString();
        if (same)
            return;
    }
    f->setValue(v);
}

// Holds the state of one run: Go builds the walk order and the lookup hashes, resets the result
// rows, walks every tree row through the rules, and then stores the deferred result totals.
class MrpRun {
public:
    explicit MrpRun(const MrpCalcInput &in)
        : in_(in)
        , d_(*in.Tree)
        , f_(d_)
    {
    }

    void Go()
    {
        // A throw here leaves the tree, stock and results unchanged, because the reset and the
        // walk only start after the order is built.
        BuildOrder(); // refuses a looping bill of material before anything changes
        const mrpcalc::Rules rules(in_, f_);
        IndexStock();
        ResetResults();
        // Progress reports phase 1 while results are reset and phase 2 while tree rows are walked,
        // each as (step, count).
        const int n = static_cast<int>(order_.size());
        treePos_.Build(d_);
        for (int i = 0; i < n; ++i) {
            if (in_.Progress)
                in_.Progress(2, i + 1, n);
            Walk(rules, order_[i]);
        }
        StorePendingResults();
    }

private:
    // A missing field reads as null or empty, so optional columns behave as blank rather than
    // failing.
    Variant V(Bookmark b, Field *f) const { return f ? d_.valueAt(b, f->index()) : Variant::null(); }
    QString S(Bookmark b, Field *f) const { return f ? d_.valueAt(b, f->index()).toString() : QString(); }
    double N(Bookmark b, const Field *f) const { return NumAt(d_, b, f); }

    void BuildOrder()
    {
        // Rows by key, and the parent a row names: a missing one is a broken chain.
        QHash<QString, Bookmark> byKey;
        // When two rows share a key, the first one in row order is the parent that children
        // resolve to.
        const std::vector<Bookmark> rows = d_.allRows();
        for (const Bookmark b : rows)
            if (const QString k = S(b, f_.keys); !k.isEmpty() && !byKey.contains(k))
                byKey.insert(k, b);
        for (const Bookmark b : rows) {
            const QString p = S(b, f_.pans);
            if (p.isEmpty())
                continue;
            const auto it = byKey.constFind(p);
            // A parent key with no matching row is reported through the same exception, naming the
            // child's item.
            if (it == byKey.cend())
                throw MrpCycleError(S(b, f_.sub));
            parent_.insert(b.row, it.value());
        }
        {
            vk::DataSetTreeModel tree(&d_, QStringLiteral("keys"), QStringLiteral("pans"));
            if (const std::vector<Bookmark> cut = tree.cycleBreaks(); !cut.empty())
                throw MrpCycleError(S(cut.front(), f_.sub));
            // The pre-order puts each parent before its children, so a row's parent is already
            // computed when the row is walked.
            order_ = tree.preOrder();
        }
        // An item under itself: the same item on its own path.
        for (const Bookmark b : order_) {
            const QString item = S(b, f_.sub);
            if (item.isEmpty())
                continue;
            // Climbs the recorded parents of each row; the same item anywhere above it is a loop
            // even when the keys differ.
            for (auto it = parent_.constFind(b.row); it != parent_.cend(); it = parent_.constFind(it.value().row))
                if (S(it.value(), f_.sub) == item)
                    throw MrpCycleError(item);
        }
    }

    void IndexStock()
    {
        DataSet *stock = in_.Stock;
        if (!stock || !stock->active())
            return;
        // The stock quantity is read from the KQTY column; the tree field named by StockRowField
        // holds the key that picks the stock row.
        stockQty_ = stock->findField(QStringLiteral("KQTY"));
        stockRowField_ = d_.findField(in_.StockRowField);
        const Field *key = stock->findField(in_.StockKeyField);
        // Without the key column nothing is indexed, so StockHave finds no stock row for any item.
        if (!key)
            return;
        for (const Bookmark b : stock->allRows()) {
            const QString k = stock->valueAt(b, key->index()).toString();
            // Only the first stock row per key is kept, and that row is the one drawn down.
            if (!stockRow_.contains(k))
                stockRow_.insert(k, b);
        }
        stockPos_.Build(*stock);
    }

    QString ResultKey(const QString &mas, const QString &ord, const QString &prod, const QString &sub) const
    {
        // The unit separator keeps the parts apart, so ("a","bc") and ("ab","c") give different
        // keys.
        return mas + QChar(0x1F) + ord + QChar(0x1F) + prod + QChar(0x1F) + sub;
    }

    void ResetResults()
    {
        DataSet *r = in_.Results;
        if (!r || !r->active())
            return;
        const std::vector<Bookmark> rows = r->allRows();
        resultPos_.Build(*r);
        res_ = mrpcalc::FindResultFields(*r);
        Field *mas = res_.mas, *ord = res_.ord, *prod = res_.prod, *sub = res_.sub;
        // Without a handler that watches the totals, the reset is stored with the walk's additions.
        const bool deferred = !in_.ResultQtyHandler;
        const int n = static_cast<int>(rows.size());
        for (int i = 0; i < n; ++i) {
            if (in_.Progress)
                in_.Progress(1, i + 1, n);
            const Bookmark row = rows[i];
            if (deferred) {
                Pending p;
                p.reset = true;
                p.oldQty = res_.qty ? r->valueAt(row, res_.qty->index()) : Variant::null();
                p.sta = res_.staDate ? r->valueAt(row, res_.staDate->index()) : Variant::null();
                p.over = res_.overDate ? r->valueAt(row, res_.overDate->index()) : Variant::null();
                pending_.insert(row.row, p);
                pendingRows_.push_back(row);
            } else {
                resultPos_.Go(*r, row);
                r->edit();
                if (res_.oldQty)
                    res_.oldQty->setValue(res_.qty->value());
                for (Field *x : {res_.mrpQty, res_.lQty, res_.boQty, res_.ordQty, res_.ytQty, res_.qty})
                    if (x)
                        x->setValue(Variant(0.0));
                r->post();
            }
            // Every result row is indexed by its four-part key before the walk, keeping the first
            // row when keys repeat.
            auto text = [&](Field *x) { return x ? r->valueAt(row, x->index()).toString() : QString(); };
            const QString k = ResultKey(text(mas), text(ord), text(prod), text(sub));
            if (!resultRow_.contains(k))
                resultRow_.insert(k, row);
        }
    }

    // The row being walked, as the rules read and set it (MrpRules.h): the dataset's current record.
    struct Cells {
        MrpRun &run;
        Bookmark b, parent;
        Bookmark stockRow = {}; // the stock row taken from

        // Get, Set and Copy work on the current record of the tree, which Walk has positioned on
        // b; writes go through Put, so unchanged values leave the record unmodified.
        Field *F(mrpcalc::Quantity q) const { return run.f_.Of(q); }
        double Get(mrpcalc::Quantity q) const { return Num(F(q)->value()); }
        void Set(mrpcalc::Quantity q, double x) { Put(F(q), Variant(x)); }
        void Copy(mrpcalc::Quantity to, mrpcalc::Quantity from) { Put(F(to), F(from)->value()); }
        Variant Type() const { return run.f_.ftype->value(); }
        void SetType(const Variant &v) { Put(run.f_.ftype, v); }
        bool NoStockSet() const { return run.f_.isKQty->asBoolean(); }
        void SetNoStock() { Put(run.f_.isKQty, Variant(true)); }
        Variant Over() const { return run.f_.overDate->value(); }
        void SetDates(double over, double start)
        {
            Put(run.f_.overDate, Variant::fromOleDate(over));
            Put(run.f_.staDate, Variant::fromOleDate(start));
        }
        // The parent is read by bookmark rather than as the current record; an invalid bookmark
        // means a root row.
        Variant ParentStart() const { return run.V(parent, run.f_.staDate); }
        double ParentQty() const { return run.N(parent, run.f_.qty); }
        int ParentTypeDigit() const { return mrpcalc::TypeDigit(run.V(parent, run.f_.ftype)); }
        double Here(const Field *f) const { return f ? Num(f->value()) : 0.0; }
        double Usage() const { return Here(run.f_.bomTotal); }
        double PhsProTime() const { return Here(run.f_.phsProTime); }
        double ProdCycle() const { return Here(run.f_.prodCycle); }
        double PmcsDay() const { return Here(run.f_.pmcsDay); }
        QString Item() const { return run.S(b, run.f_.sub); }
        Bookmark Row() const { return b; }
        bool HasParent() const { return parent.isValid(); }

        // Looks up the stock row by the walked row's stock key and remembers it, so StockLeft must
        // only follow a StockHave that returned a value.
        std::optional<double> StockHave()
        {
            if (!run.stockQty_)
                return std::nullopt;
            const QString key = run.stockRowField_ ? run.stockRowField_->asString() : QString();
            const auto it = run.stockRow_.constFind(key);
            if (it == run.stockRow_.cend())
                return std::nullopt;
            stockRow = it.value();
            return NumAt(*run.in_.Stock, stockRow, run.stockQty_);
        }
        void StockLeft(double left)
        {
            DataSet &stock = *run.in_.Stock;
            // The stock dataset is moved to the remembered row and the remaining quantity is
            // posted there straight away, so a later row with the same key sees the reduced stock.
            run.stockPos_.Go(stock, stockRow);
            stock.edit();
            stock.fieldByName(run.stockQty_->fieldName()).setValue(Variant(left));
            stock.post();
        }
    };

    void Walk(const mrpcalc::Rules &rules, Bookmark b)
    {
        // Positions the tree on the row and opens it for editing; the rules then read and write it
        // through Cells.
        treePos_.Go(d_, b);
        d_.edit();
        const auto parent = parent_.constFind(b.row);
        Cells c{*this, b, parent != parent_.cend() ? parent.value() : Bookmark{}};
        rules.Walk(c);
        // A row the run left as it was is not stored again.
        if (d_.modified())
            d_.post();
        else
            d_.cancel();
        // Only types that Totalled accepts feed the results, and only when the rules ask for a
        // summary.
        if (rules.Summary() && mrpcalc::Totalled(mrpcalc::TypeDigit(V(b, f_.ftype))))
            Summarize(b);
    }

    void Summarize(Bookmark b)
    {
        DataSet *r = in_.Results;
        if (!r || !r->active())
            return;
        // Starts from the row's own product and usage; the climb below may replace both.
        QString product = S(b, f_.prod);
        double usage = N(b, f_.bomTotal);
        const QString mas = S(b, f_.mas), ord = S(b, f_.ord);
        // Pass-through levels (7): the usage multiplies up to the product above them.
        QSet<QString> seen;
        // Example: a row with usage 2 under a type-7 parent with usage 3, itself under a type-7
        // parent with usage 4, all on the same mas and ord, gives usage 24 and the top parent's
        // product. The climb stops at another type, another mas or ord, or a product already met.
        for (auto p = parent_.constFind(b.row); p != parent_.cend(); p = parent_.constFind(p.value().row)) {
            const Bookmark up = p.value();
            if (S(up, f_.ftype).trimmed() != QLatin1String("7") || S(up, f_.mas) != mas || S(up, f_.ord) != ord ||
                seen.contains(S(up, f_.prod)))
                break;
            seen.insert(S(up, f_.prod));
            usage *= N(up, f_.bomTotal);
            product = S(up, f_.prod);
        }
        auto rf = [&](const char *n) { return r->findField(QString::fromLatin1(n)); };
        auto add = [&](const char *n, Field *from) {
            if (Field *x = rf(n); x && from)
                x->setValue(Variant(Num(x->value()) + N(b, from)));
        };
        // The key uses the row's own product, not the climbed one, so the climb only changes the
        // PRODVKIS and BOMTOTAL written below.
        const QString key = ResultKey(mas, ord, S(b, f_.prod), S(b, f_.sub));
        const auto found = resultRow_.constFind(key);
        Field *qty = rf("QTY");
        // Without a handler that watches the totals, a found row's additions wait for the end of the walk.
        if (found != resultRow_.cend() && !in_.ResultQtyHandler) {
            AddPending(b, found.value(), product, usage);
            return;
        }
        if (found != resultRow_.cend()) {
            resultPos_.Go(*r, found.value());
            r->edit();
            // On a found row, QJMOD and FTYPE take the latest walked value while the quantities
            // add up, ORDQTY and YTQTY only when the tree has an ORDQTY field.
            if (Field *x = rf("QJMOD"); x && f_.qjmod)
                x->setValue(V(b, f_.qjmod));
            if (Field *x = rf("FTYPE"); x && f_.ftype)
                x->setValue(V(b, f_.ftype));
            if (f_.ordQty) {
                add("ORDQTY", f_.ordQty);
                add("YTQTY", f_.ytQty);
            }
            add("MRPQTY", f_.mrpQty);
            add("QTY", f_.qty);
            // The start date keeps the earliest and the over date the latest of the rows summed
            // into this result row.
            if (Field *x = rf("STADATE"); x && f_.staDate && !Blank(V(b, f_.staDate)))
                if (x->isNull() || V(b, f_.staDate).toOleDate() < x->value().toOleDate())
                    x->setValue(V(b, f_.staDate));
            if (Field *x = rf("OVERDATE"); x && f_.overDate && !Blank(V(b, f_.overDate)))
                if (x->isNull() || V(b, f_.overDate).toOleDate() > x->value().toOleDate())
                    x->setValue(V(b, f_.overDate));
        } else {
            // A new result row is written at once, even without a handler; only rows found by key
            // are deferred.
            mrpcalc::AppendResultRow(*r, d_, b, f_, in_.ActiveRows);
        }
        if (Field *x = rf("PRODVKIS"))
            x->setValue(Variant(product));
        if (Field *x = rf("BOMTOTAL"))
            x->setValue(Variant(usage));
        // The handler sees the result row still in edit, with its new QTY, before it is posted.
        if (in_.ResultQtyHandler && qty)
            in_.ResultQtyHandler(*r, qty->value());
        r->post();
        // A new row is indexed under its key and position, so a later row with the same key is
        // added into it, deferred when there is no handler.
        if (found == resultRow_.cend()) {
            resultRow_.insert(key, r->bookmark());
            resultPos_.Here(*r);
        }
    }

    // A found result row's totals, dates and last values while the walk runs.
    struct Pending {
        double ord = 0, yt = 0, mrp = 0, qty = 0;
        Variant sta, over, qjmod, ftype, oldQty;
        bool reset = false; // the run's reset of the row is still to store
        bool ordAdded = false, qjmodSet = false, ftypeSet = false, added = false;
        QString product;
        double usage = 0;
    };

    void AddPending(Bookmark b, Bookmark row, const QString &product, double usage)
    {
        DataSet &r = *in_.Results;
        const auto at = [&](Field *x) { return x ? r.valueAt(row, x->index()) : Variant::null(); };
        // A row already reset or added to is reused; a row met here for the first time seeds its
        // totals and dates from what is stored and joins the store list.
        auto it = pending_.find(row.row);
        if (it == pending_.end()) {
            Pending p;
            p.ord = NumAt(r, row, res_.ordQty);
            p.yt = NumAt(r, row, res_.ytQty);
            p.mrp = NumAt(r, row, res_.mrpQty);
            p.qty = NumAt(r, row, res_.qty);
            p.sta = at(res_.staDate);
            p.over = at(res_.overDate);
            it = pending_.insert(row.row, p);
            pendingRows_.push_back(row);
        }
        Pending &p = it.value();
        p.added = true;
        if (res_.qjmod && f_.qjmod) {
            p.qjmod = V(b, f_.qjmod);
            p.qjmodSet = true;
        }
        if (res_.ftype && f_.ftype) {
            p.ftype = V(b, f_.ftype);
            p.ftypeSet = true;
        }
        if (f_.ordQty) {
            p.ordAdded = true;
            p.ord += N(b, f_.ordQty);
            if (f_.ytQty)
                p.yt += N(b, f_.ytQty);
        }
        if (f_.mrpQty)
            p.mrp += N(b, f_.mrpQty);
        if (f_.qty)
            p.qty += N(b, f_.qty);
        // Dates are compared against the stored ones even on a reset row, so an earlier stored
        // start survives unless a walked row is earlier still.
        if (const Variant start = V(b, f_.staDate); res_.staDate && !Blank(start))
            if (p.sta.isNullOrUnassigned() || start.toOleDate() < p.sta.toOleDate())
                p.sta = start;
        if (const Variant due = V(b, f_.overDate); res_.overDate && !Blank(due))
            if (p.over.isNullOrUnassigned() || due.toOleDate() > p.over.toOleDate())
                p.over = due;
        // The last row added decides the product and usage that are written.
        p.product = product;
        p.usage = usage;
    }

    // Each found result row is stored once, with what the walk added to it.
    void StorePendingResults()
    {
        DataSet *r = in_.Results;
        if (!r || pendingRows_.empty())
            return;
        // Rows are stored in the order they entered the list: reset rows first in result order,
        // then rows first met during the walk.
        for (const Bookmark row : pendingRows_) {
            const Pending &p = pending_.value(row.row);
            resultPos_.Go(*r, row);
            r->edit();
            // The reset zeroes the totals first, so the sums below replace them rather than add to
            // the old figures.
            if (p.reset) {
                if (res_.oldQty)
                    res_.oldQty->setValue(p.oldQty);
                for (Field *x : {res_.mrpQty, res_.lQty, res_.boQty, res_.ordQty, res_.ytQty, res_.qty})
                    if (x)
                        x->setValue(Variant(0.0));
            }
            if (p.qjmodSet)
                res_.qjmod->setValue(p.qjmod);
            if (p.ftypeSet)
                res_.ftype->setValue(p.ftype);
            if (p.ordAdded && res_.ordQty)
                res_.ordQty->setValue(Variant(p.ord));
            if (p.ordAdded && res_.ytQty && f_.ytQty)
                res_.ytQty->setValue(Variant(p.yt));
            // A total is written only when both datasets have the column; a reset row with no
            // additions keeps its zeroes.
            if (res_.mrpQty && f_.mrpQty)
                res_.mrpQty->setValue(Variant(p.mrp));
            if (res_.qty && f_.qty)
                res_.qty->setValue(Variant(p.qty));
            if (res_.staDate && !p.sta.isNullOrUnassigned())
                res_.staDate->setValue(p.sta);
            if (res_.overDate && !p.over.isNullOrUnassigned())
                res_.overDate->setValue(p.over);
            // Product and usage are written only for rows the walk added to, so a row that was
            // only reset keeps its stored ones.
            if (p.added && res_.prodvkis)
                res_.prodvkis->setValue(Variant(p.product));
            if (p.added && res_.bomTotal)
                res_.bomTotal->setValue(Variant(p.usage));
            r->post();
        }
    }

    mrpcalc::ResultFields res_;
    // Keyed by row number; pendingRows_ keeps the order in which rows were first met, which the
    // hash does not.
    QHash<quint32, Pending> pending_;
    std::vector<Bookmark> pendingRows_;

    const MrpCalcInput &in_;
    DataSet &d_;
    mrpcalc::ReqFields f_;
    std::vector<Bookmark> order_;
    // Maps a child's row number to its parent's bookmark; roots have no entry.
    QHash<quint32, Bookmark> parent_;
    QHash<QString, Bookmark> stockRow_, resultRow_;
    Field *stockQty_ = nullptr, *stockRowField_ = nullptr;
    // Position caches for each dataset, used to move the current record to a bookmark before
    // editing.
    Positions treePos_, stockPos_, resultPos_;
};

} // namespace

// Runs the row-by-row walk directly, without trying the array run first; an inactive or missing
// tree does nothing.
void RunMrpCalculationRowByRow(const MrpCalcInput &in)
{
    if (!in.Tree || !in.Tree->active())
        return;
    MrpRun(in).Go();
}

void RunMrpCalculation(const MrpCalcInput &in)
{
    if (!in.Tree || !in.Tree->active())
        return;
    // The array run is tried first; the row walk runs only when it returns false.
    if (!RunMrpOverArrays(in))
        MrpRun(in).Go();
}
