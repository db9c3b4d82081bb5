// The requirement run of the MRP window (see MrpCalc.h), row by row: the rules
// (MrpRules.h) read and write the fields of the row the walk stands on; lookups into
// the item list, the stock rows, the parameter bands and the result rows go through
// hashes built once per run, so a bill of material of thousands of rows stays linear.
#include "mrp/MrpCalc.h"

#include "mrp/MrpArrayRows.h"
#include "mrp/MrpArrayRun.h"
#include "mrp/MrpRules.h"
#include "mrp/MrpRunValues.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/models/DataSetTreeModel.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

// Keeps the item both in the what() text and in item_, so a caller can show the message or pick
// out the offending item through Item().
MrpCycleError::MrpCycleError(const QString &item)
    : std::runtime_error(QStringLiteral(u"物料清单循环引用: %1").arg(item).toStdString())
    , item_(item)
{}

// Counts only the unbroken run of zeros right after the first dot: "#,##0.00" gives 2, "0.0#"
// gives 1 and "0.#0" gives 0.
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
    const Variant cur = f->value();
    const bool wasBlank = cur.isNullOrUnassigned(), blank = v.isNullOrUnassigned();
    if (wasBlank && blank)
        return;
    // A change between blank and set is always written. Two set values are compared by the field's
    // type, so on a numeric field 2 and 2.0 count as the same and nothing is stored.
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

// Holds the indexes one row-by-row run needs. Go fills them in a fixed order: the walk order and
// parent links first, then stock and result rows. Summarize then finds result rows by key and
// Cells finds stock rows by item without scanning.
class MrpRun {
public:
    explicit MrpRun(const MrpCalcInput &in)
        : in_(in)
        , d_(*in.Tree)
        , f_(d_)
    {}

    void Go()
    {
        BuildOrder(); // refuses a looping bill of material before anything changes
        const mrpcalc::Rules rules(in_, f_);
        // Stock and result rows are indexed before the walk, because every walked row may take
        // from stock or add to a result row.
        IndexStock();
        ResetResults();
        const int n = static_cast<int>(order_.size());
        treePos_.Build(d_);
        for (int i = 0; i < n; ++i) {
            // Stage 2 counts walked rows from 1 to n, while stage 1 is the result reset.
            if (in_.Progress)
                in_.Progress(2, i + 1, n);
            Walk(rules, order_[i]);
        }
        StorePendingResults();
    }

private:
    // These read the row at a bookmark rather than the dataset's current record, and a missing
    // field reads as null, empty or 0.
    Variant V(Bookmark b, Field *f) const { return f ? d_.valueAt(b, f->index()) : Variant::null(); }
    QString S(Bookmark b, Field *f) const { return f ? d_.valueAt(b, f->index()).toString() : QString(); }
    double N(Bookmark b, const Field *f) const { return NumAt(d_, b, f); }

    void BuildOrder()
    {
        // Rows by key, and the parent a row names: a missing one is a broken chain.
        QHash<QString, Bookmark> byKey;
        const std::vector<Bookmark> rows = d_.allRows();
        for (const Bookmark b : rows)
            if (const QString k = S(b, f_.keys); !k.isEmpty() && !byKey.contains(k))
                byKey.insert(k, b);
        for (const Bookmark b : rows) {
            const QString p = S(b, f_.pans);
            if (p.isEmpty())
                continue;
            const auto it = byKey.constFind(p);
            // A parent key that matches no row is refused like a loop, naming the child's item.
            if (it == byKey.cend())
                throw MrpCycleError(S(b, f_.sub));
            parent_.insert(b.row, it.value());
        }
        {
            vk::DataSetTreeModel tree(&d_, QStringLiteral("keys"), QStringLiteral("pans"));
            if (const std::vector<Bookmark> cut = tree.cycleBreaks(); !cut.empty())
                throw MrpCycleError(S(cut.front(), f_.sub));
            // Pre-order puts every parent before its children, so when a row is walked, the parent
            // quantity, start date and type that Cells reads are already the computed ones.
            order_ = tree.preOrder();
        }
        // Each row is checked against its whole ancestor chain through TreeUp, still before any
        // field changes.
        for (const Bookmark b : order_)
            mrpcalc::RefuseItemUnderItself(S(b, f_.sub), TreeUp{*this, b});
    }

    void IndexStock()
    {
        DataSet *stock = in_.Stock;
        // With no active stock list, stockQty_ stays null and StockHave reports no stock for every
        // row.
        if (!stock || !stock->active())
            return;
        stockQty_ = stock->findField(QStringLiteral("KQTY"));
        stockRowField_ = d_.findField(in_.StockRowField);
        const Field *key = stock->findField(in_.StockKeyField);
        // Without the key field, stockRow_ stays empty, so every StockHave lookup misses.
        if (!key)
            return;
        for (const Bookmark b : stock->allRows()) {
            const QString k = stock->valueAt(b, key->index()).toString();
            // Duplicate stock keys keep the first row.
            if (!stockRow_.contains(k))
                stockRow_.insert(k, b);
        }
        stockPos_.Build(*stock);
    }

    QString ResultKey(const QString &mas, const QString &ord, const QString &prod, const QString &sub) const
    {
        // The separator keeps the parts apart: "A" and "BC" give a different key from "AB" and
        // "C".
        return mas + QChar(0x1F) + ord + QChar(0x1F) + prod + QChar(0x1F) + sub;
    }

    // Zeroes the result rows' quantities in one of two ways and indexes each row by its four key
    // texts. With a totals handler, each row is edited now: the old QTY is copied into the
    // old-quantity field and the reset quantities are set to 0. Without one, each row is only
    // marked in pending_ and written once at the end.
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
                // Marking every existing row here means that Summarize finds these rows already
                // pending. Their additions therefore start from the reset, not from the values
                // stored in the row.
                pending_[row.row].reset = true;
                pendingRows_.push_back(row);
            } else {
                resultPos_.Go(*r, row);
                r->edit();
                if (res_.oldQty)
                    res_.oldQty->setValue(res_.qty->value());
                for (Field *x : mrpcalc::ResetQuantities(res_))
                    if (x)
                        x->setValue(Variant(0.0));
                r->post();
            }
            auto text = [&](Field *x) { return x ? r->valueAt(row, x->index()).toString() : QString(); };
            const QString k = ResultKey(text(mas), text(ord), text(prod), text(sub));
            // The first row with a given key receives the totals; later duplicates are left as
            // reset.
            if (!resultRow_.contains(k))
                resultRow_.insert(k, row);
        }
    }

    // The row being walked, as the rules read and set it (MrpRules.h): the dataset's current record.
    struct Cells {
        MrpRun &run;
        Bookmark b, parent;
        Bookmark stockRow = {}; // the stock row taken from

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

        // Looks up the stock row by the requirement row's item and remembers it in stockRow for
        // StockLeft. It gives nothing when there is no KQTY field or no matching stock row.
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
        // Writes to whatever row the last StockHave call found. With no such call, stockRow is the
        // default bookmark.
        void StockLeft(double left)
        {
            DataSet &stock = *run.in_.Stock;
            run.stockPos_.Go(stock, stockRow);
            stock.edit();
            stock.fieldByName(run.stockQty_->fieldName()).setValue(Variant(left));
            stock.post();
        }
    };

    void Walk(const mrpcalc::Rules &rules, Bookmark b)
    {
        // The cursor must stand on b before edit, because the rules write through the current
        // record's fields.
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
        // The type digit is read after post, so the decision to total uses the type the rules may
        // just have set.
        if (rules.Summary() && mrpcalc::Totalled(mrpcalc::TypeDigit(V(b, f_.ftype))))
            Summarize(b);
    }

    // The ancestors of a requirement row by its parent links.
    struct TreeUp {
        const MrpRun &run;
        Bookmark b;
        using At = QHash<quint32, Bookmark>::const_iterator;
        At First() const { return run.parent_.constFind(b.row); }
        bool Valid(At a) const { return a != run.parent_.cend(); }
        At Next(At a) const { return run.parent_.constFind(a.value().row); }
        int TypeDigit(At a) const { return mrpcalc::TypeDigit(run.V(a.value(), run.f_.ftype)); }
        QString Mas(At a) const { return run.S(a.value(), run.f_.mas); }
        QString Ord(At a) const { return run.S(a.value(), run.f_.ord); }
        QString Prod(At a) const { return run.S(a.value(), run.f_.prod); }
        QString Sub(At a) const { return run.S(a.value(), run.f_.sub); }
        double Usage(At a) const { return run.N(a.value(), run.f_.bomTotal); }
    };

    // Adds one walked row into the result row keyed by order and item. PassThrough may replace
    // product and usage from the ancestors, but the key uses the row's own product field.
    void Summarize(Bookmark b)
    {
        DataSet *r = in_.Results;
        if (!r || !r->active())
            return;
        QString product = S(b, f_.prod);
        double usage = N(b, f_.bomTotal);
        const QString mas = S(b, f_.mas), ord = S(b, f_.ord);
        mrpcalc::PassThrough(product, usage, mas, ord, TreeUp{*this, b});
        const QString key = ResultKey(mas, ord, S(b, f_.prod), S(b, f_.sub));
        const auto found = resultRow_.constFind(key);
        // A key not yet present gets a new row. That row is posted and indexed, so later rows with
        // the same key add to it.
        if (found == resultRow_.cend()) {
            mrpcalc::AppendResultRow(*r, d_, b, f_, in_.ActiveRows, product, usage);
            Stored(*r);
            resultRow_.insert(key, r->bookmark());
            resultPos_.Here(*r);
            return;
        }
        const Bookmark row = found.value();
        // Without a handler that watches the totals, a found row's additions wait for the end of the walk.
        if (!in_.ResultQtyHandler) {
            auto it = pending_.find(row.row);
            if (it == pending_.end()) {
                // In this mode every pre-existing row is already in pending_ from the reset, so
                // only rows appended during this run are read back here, once, on their first
                // later match.
                it = pending_.insert(row.row, mrpcalc::ReadResult(*r, row, res_));
                pendingRows_.push_back(row);
            }
            Add(it.value(), b, row, product, usage);
            return;
        }
        // With a handler, each addition is stored at once so the handler sees every new total.
        mrpcalc::ResultPending p = mrpcalc::ReadResult(*r, row, res_);
        Add(p, b, row, product, usage);
        resultPos_.Go(*r, row);
        r->edit();
        mrpcalc::StoreResult(p, f_, res_, *r, row, d_, [](Field *f, const Variant &v) { f->setValue(v); });
        Stored(*r);
    }

    // Posts a result row, the handler that watches the totals run first.
    void Stored(DataSet &r)
    {
        if (in_.ResultQtyHandler && res_.qty)
            in_.ResultQtyHandler(r, res_.qty->value());
        r.post();
    }

    // Passes the walked row's order, stock, MRP and total quantities, its dates and the adjusted
    // product and usage to AddToResult.
    void Add(mrpcalc::ResultPending &p, Bookmark b, Bookmark row, const QString &product, double usage)
    {
        const Variant start = V(b, f_.staDate), due = V(b, f_.overDate);
        mrpcalc::AddToResult(
            p, {b, N(b, f_.ordQty), N(b, f_.ytQty), N(b, f_.mrpQty), N(b, f_.qty), start, due, product, usage}, f_,
            res_, *in_.Results, row);
    }

    // Each found result row is stored once, with what the walk added to it.
    void StorePendingResults()
    {
        // The reset marks and deferred additions are written here. Rows are stored in the order
        // they were first touched.
        DataSet *r = in_.Results;
        if (!r || pendingRows_.empty())
            return;
        for (const Bookmark row : pendingRows_) {
            resultPos_.Go(*r, row);
            r->edit();
            mrpcalc::StoreResult(pending_.value(row.row), f_, res_, *r, row, d_,
                                 [](Field *f, const Variant &v) { f->setValue(v); });
            r->post();
        }
    }

    mrpcalc::ResultFields res_;
    // Keyed by result row number. pendingRows_ holds each key once, because a row is pushed only
    // when its entry is created.
    QHash<quint32, mrpcalc::ResultPending> pending_;
    std::vector<Bookmark> pendingRows_;

    const MrpCalcInput &in_;
    DataSet &d_;
    mrpcalc::ReqFields f_;
    std::vector<Bookmark> order_;
    // Maps a child's row number to its parent's bookmark; root rows have no entry.
    QHash<quint32, Bookmark> parent_;
    QHash<QString, Bookmark> stockRow_, resultRow_;
    Field *stockQty_ = nullptr, *stockRowField_ = nullptr;
    Positions treePos_, stockPos_, resultPos_;
};

} // namespace

// Skips the run over arrays, and does nothing when the requirement rows are missing or closed.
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
    // The row-by-row run is used only when the run over arrays declines the datasets before
    // changing anything.
    if (!RunMrpOverArrays(in))
        MrpRun(in).Go();
}
