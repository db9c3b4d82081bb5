// The requirement run over arrays (see MrpArrayRun.h). The rules (MrpRules.h) set
// the same cells here as in the row-by-row run, and a number read back here is the
// number the field gives back there (a decimal keeps 15 digits and its scale), so
// that both store the same values and post the same rows.
#include "mrp/MrpArrayRun.h"

#include "mrp/MrpArrayResults.h"
#include "mrp/MrpArrayRows.h"
#include "mrp/MrpCalc.h"
#include "mrp/MrpRules.h"
#include "mrp/MrpRunValues.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

using mrpcalc::CoercedFor;
using mrpcalc::QtyCell;
using mrpcalc::ReqRow;
using mrpcalc::StoredNumber;
using mrpcalc::TypeDigit;
using mrpcalc::ValueCell;
using vk::Bookmark;
using vk::DataSet;
using vk::Field;
using vk::FieldType;
using vk::Variant;

// An absent field passes, because the write-back skips absent fields; a present one must be a
// writable data field.
bool Writable(const Field *f)
{
    return !f || (f->fieldKind() == vk::FieldKind::Data && !f->readOnly());
}

// A stock row as the run consumes it.
struct StockCell {
    Bookmark b;
    // Set by the first StockHave for this row, which reads the quantity once. Later rows with the
    // same key see what StockLeft left.
    bool loaded = false;
    double qty = 0; // as the field gives it back
    // The unrounded quantity that gets written; qty keeps what the field gives back.
    double put = 0;
    // Keeps the row from entering stockWritten_ twice.
    bool written = false;
};

// Walks the requirement rules over in-memory copies of the tree's rows, then writes only the tree,
// stock and result rows that change, each one once.
class ArrayRun {
public:
    explicit ArrayRun(const MrpCalcInput &in)
        : in_(in)
        , d_(*in.Tree)
        , f_(d_)
        , results_(in, d_, f_)
    {
        // Without an active stock dataset stockQty_ stays null, so Eligible skips its stock checks
        // and StockHave finds nothing.
        if (in_.Stock && in_.Stock->active()) {
            stockQty_ = in_.Stock->findField(QStringLiteral("KQTY"));
            stockRowField_ = d_.findField(in_.StockRowField);
        }
    }

    bool Go()
    {
        // A false return comes before any dataset is touched.
        if (!Eligible() || !LoadRows())
            return false;
        BuildOrder(); // refuses a looping bill of material before anything changes
        const mrpcalc::Rules rules(in_, f_);
        IndexStock();
        results_.Reset();
        const int n = static_cast<int>(order_.size());
        for (int i = 0; i < n; ++i) {
            if (in_.Progress)
                in_.Progress(2, i + 1, n);
            ReqRow &r = rows_[order_[i]];
            // Rows are walked parents first, so a child's Cells sees its parent's cells as the
            // walk left them.
            Cells c{*this, r, r.parent >= 0 ? &rows_[r.parent] : nullptr};
            rules.Walk(c);
            // Set after the walk, so a child's ParentTypeDigit reads the parent's type as the walk
            // set it; the Totalled filter below reads it too.
            r.typeDigit = f_.ftype ? TypeDigit(r.ftype.cur) : -1;
        }
        // The tree and stock are written before the results are totalled, and the summary adds
        // rows in the walk's order.
        WriteTree();
        WriteStock();
        if (rules.Summary())
            for (const int i : order_)
                if (mrpcalc::Totalled(rows_[i].typeDigit))
                    results_.Add(rows_[i], rows_);
        results_.Store();
        return true;
    }

private:
    std::vector<Field *> Quantities() const
    {
        return {f_.ordQty, f_.ytQty, f_.pmcYtQty, f_.mrpQty, f_.kQty, f_.qty, f_.pmcQty, f_.pmcaQty, f_.qjmod};
    }

    bool Eligible() const
    {
        if (in_.ResultQtyHandler || d_.readOnly() || d_.state() != vk::DataSetState::Browse)
            return false;
        // Handlers that would see every row of the walk.
        if (d_.beforeEdit || d_.afterCancel || d_.afterScroll || d_.beforePost || d_.afterPost)
            return false;
        for (const Field *f : Quantities())
            if (f && (!vk::isNumericFieldType(f->dataType()) || !Writable(f)))
                return false;
        for (const Field *f : {f_.ftype, f_.isKQty, f_.staDate, f_.overDate})
            if (!Writable(f))
                return false;
        if (stockQty_) {
            const DataSet &stock = *in_.Stock;
            if (!vk::isNumericFieldType(stockQty_->dataType()) || !Writable(stockQty_) || stock.readOnly() ||
                stock.state() != vk::DataSetState::Browse)
                return false;
        }
        // The stock key must not be a field the walk changes.
        for (const Field *f : Quantities())
            if (f && f == stockRowField_)
                return false;
        // Each row's stock key is read once in LoadRows, so a walk that changed it would leave the
        // lookup on the old text.
        for (const Field *f : {f_.ftype, f_.isKQty, f_.staDate, f_.overDate})
            if (f && f == stockRowField_)
                return false;
        return true;
    }

    // An absent field reads as empty text or as null.
    QString Text(Bookmark b, const Field *f) const { return f ? d_.valueAt(b, f->index()).toString() : QString(); }
    Variant Value(Bookmark b, const Field *f) const { return f ? d_.valueAt(b, f->index()) : Variant::null(); }

    // A number read by the quick path is exact. One read through a Variant counts as exact only
    // when null, so a non-null slow-path cell that gets set is never Kept, and its row is written.
    void Load(QtyCell &c, Bookmark b, const Field *f) const
    {
        if (!f)
            return;
        if (double quick; d_.quickNumberAt(b, f->index(), quick)) {
            c.v = c.was = quick;
            c.null = c.wasNull = false;
            c.wasExact = true;
            return;
        }
        const Variant v = d_.valueAt(b, f->index());
        c.null = c.wasNull = v.isNullOrUnassigned();
        c.v = c.was = c.null ? 0.0 : v.toDouble();
        c.wasExact = c.null;
    }

    // Every row's fields, once; false when a row is hidden or two rows share a key.
    bool LoadRows()
    {
        const std::vector<Bookmark> all = d_.allRows();
        // If the count differs from the record count, some rows are hidden, and the run declines.
        if (static_cast<int>(all.size()) != d_.recordCount())
            return false;
        byKey_.reserve(static_cast<qsizetype>(all.size()));
        // indexOf maps a bookmark's row number to the row's index; it is sized by the largest row
        // number plus one.
        quint32 top = 0;
        for (const Bookmark b : all)
            top = std::max(top, b.row + 1);
        std::vector<int> indexOf(top, -1);
        rows_.resize(all.size());
        for (size_t i = 0; i < all.size(); ++i) {
            ReqRow &r = rows_[i];
            const Bookmark b = all[i];
            r.b = b;
            indexOf[b.row] = static_cast<int>(i);
            // Rows with empty keys are not indexed, so no pans can name them as a parent; a
            // repeated key declines the run.
            if (const QString k = Text(b, f_.keys); !k.isEmpty()) {
                if (byKey_.contains(k))
                    return false;
                byKey_.insert(k, static_cast<int>(i));
            }
            r.pans = Text(b, f_.pans);
            r.sub = Text(b, f_.sub);
            r.prod = Text(b, f_.prod);
            r.mas = Text(b, f_.mas);
            r.ord = Text(b, f_.ord);
            // When the stock key field is SUBVKI the text already read is reused; an absent field
            // gives empty text.
            r.stockKey = stockRowField_ == f_.sub ? r.sub : Text(b, stockRowField_);
            r.bomTotal = mrpcalc::NumAt(d_, b, f_.bomTotal);
            r.phsProTime = mrpcalc::NumAt(d_, b, f_.phsProTime);
            r.prodCycle = mrpcalc::NumAt(d_, b, f_.prodCycle);
            r.pmcsDay = mrpcalc::NumAt(d_, b, f_.pmcsDay);
            Load(r.ordQty, b, f_.ordQty);
            Load(r.ytQty, b, f_.ytQty);
            Load(r.pmcYtQty, b, f_.pmcYtQty);
            Load(r.mrpQty, b, f_.mrpQty);
            Load(r.kQty, b, f_.kQty);
            Load(r.qty, b, f_.qty);
            Load(r.pmcQty, b, f_.pmcQty);
            Load(r.pmcaQty, b, f_.pmcaQty);
            Load(r.qjmod, b, f_.qjmod);
            for (auto [cell, f] : {std::pair{&r.ftype, f_.ftype}, std::pair{&r.isKQty, f_.isKQty},
                                   std::pair{&r.staDate, f_.staDate}, std::pair{&r.overDate, f_.overDate}})
                cell->cur = Value(b, f);
        }
        const int n = d_.recordCount();
        visible_.reserve(n);
        // visible_ lists row indexes in dataset position order, which gives the sibling order and
        // the positions used for loop checks.
        for (int p = 0; p < n; ++p)
            visible_.push_back(indexOf[d_.rowAt(p).row]);
        return true;
    }

    // The parent links, the walk's order (parents first, siblings in the dataset's order) and the
    // refusals, as the tree model of the row-by-row run gives them.
    void BuildOrder()
    {
        for (ReqRow &r : rows_) {
            if (r.pans.isEmpty())
                continue;
            const auto it = byKey_.constFind(r.pans);
            // A pans that names no row's key throws with the row's item, just as a loop does.
            if (it == byKey_.cend())
                throw MrpCycleError(r.sub);
            r.parent = it.value();
        }
        const int n = static_cast<int>(visible_.size());
        std::vector<int> positionOf(rows_.size());
        for (int p = 0; p < n; ++p)
            positionOf[visible_[p]] = p;
        // A link is cut where it would close a loop, looking only at the links made so far.
        std::vector<int> up(n, -1);
        // up[p] is the parent's position, set only for positions already passed, so a chain stops
        // at -1 or at an unset later position unless it returns to p. Example: position 0 has its
        // parent at 1, and 1 has its parent at 0. At p = 0 the chain reaches 1 and stops, so up[0]
        // = 1. At p = 1 the chain 0, 1 reaches p and throws.
        for (int p = 0; p < n; ++p) {
            const int parent = rows_[visible_[p]].parent;
            int link = parent < 0 ? -1 : positionOf[parent];
            for (int a = link; a >= 0; a = up[a])
                if (a == p) {
                    throw MrpCycleError(rows_[visible_[p]].sub);
                }
            up[p] = link;
        }
        // Children by position, in position order.
        std::vector<int> first(n + 2, 0);
        for (int p = 0; p < n; ++p)
            ++first[up[p] + 2];
        for (int p = 1; p < n + 2; ++p)
            first[p] += first[p - 1];
        std::vector<int> kids(n);
        std::vector<int> fill(first.begin(), first.end() - 1);
        for (int p = 0; p < n; ++p)
            kids[fill[up[p] + 1]++] = p;
        // Roots are the children of -1 (slot 0).
        order_.reserve(n);
        std::vector<int> stack;
        // Children are pushed in reverse so that the first sibling pops first; the example yields
        // the depth-first order 0, 1, 2.
        for (int k = first[1] - 1; k >= first[0]; --k)
            stack.push_back(kids[k]);
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            order_.push_back(visible_[p]);
            for (int k = first[p + 2] - 1; k >= first[p + 1]; --k)
                stack.push_back(kids[k]);
        }
        // Each row's item is checked against its ancestors' items, still before any write.
        for (const int i : order_)
            mrpcalc::RefuseItemUnderItself(rows_[i].sub, mrpcalc::RowAncestors{rows_, rows_[i].parent});
    }

    void IndexStock()
    {
        DataSet *stock = in_.Stock;
        if (!stock || !stock->active())
            return;
        // Without the key field nothing is indexed, so StockHave finds no row and no stock is
        // written.
        const Field *key = stock->findField(in_.StockKeyField);
        if (!key)
            return;
        for (const Bookmark b : stock->allRows()) {
            const QString k = stock->valueAt(b, key->index()).toString();
            // Only the first stock row of each key is consumed; later rows with the same key are
            // ignored.
            if (!stockRow_.contains(k)) {
                stockRow_.insert(k, static_cast<int>(stock_.size()));
                stock_.push_back({b});
            }
        }
        stockPos_.Build(*stock);
    }

    // ---- setting a field of the row being walked

    void Put(ReqRow &r, QtyCell &c, const Field &f, double x)
    {
        // Setting the value the cell already gives back changes nothing and leaves the row
        // unmodified.
        if (!c.null && c.v == x)
            return;
        // v keeps what the field will give back, and put keeps the raw x that gets written, so the
        // field does its own rounding. For a Bcd field of size 1, x = 0.25 gives v = 0.3.
        c.v = StoredNumber(f, x);
        c.null = false;
        c.set = true;
        c.put = Variant(x);
        r.modified = true;
    }

    // Sets the field to what another field of the row holds.
    void PutFrom(ReqRow &r, QtyCell &c, const Field &f, const QtyCell &src, const Field &from)
    {
        if (c.null == src.null && (c.null || c.v == src.v))
            return;
        // A source the run has set is read as its own field would hold its put; an untouched
        // source is read from the dataset.
        const Variant v = src.set ? CoercedFor(from, src.put) : d_.valueAt(r.b, from.index());
        c.put = v;
        c.null = src.null;
        // A null source makes the target null, with a null put. A non-null number passes straight
        // over only when both fields share type and size; otherwise it goes through coercion into
        // the target field.
        if (src.null)
            c.v = 0;
        else
            c.v = f.dataType() == from.dataType() && f.size() == from.size() ? src.v : mrpcalc::Num(CoercedFor(f, v));
        c.set = true;
        r.modified = true;
    }

    void Put(ReqRow &r, ValueCell &c, const Field &f, const Variant &v)
    {
        const Variant &cur = c.cur;
        const bool wasBlank = cur.isNullOrUnassigned(), blank = v.isNullOrUnassigned();
        if (wasBlank && blank)
            return;
        // Two non-blank values are compared as numbers, as OLE dates or as text, depending on the
        // field's type. So a date given again as another variant type for the same moment is no
        // change.
        if (wasBlank == blank) {
            const FieldType t = f.dataType();
            const bool same = vk::isNumericFieldType(t) ? cur.toDouble() == v.toDouble()
                              : vk::isDateFieldType(t)  ? cur.toOleDate() == v.toOleDate()
                                                        : cur.toString() == v.toString();
            if (same)
                return;
        }
        // cur keeps the value coerced to the field's type, which is both what is compared later
        // and what is written.
        c.cur = CoercedFor(f, v);
        c.set = true;
        r.modified = true;
    }

    // ---- the row being walked, as the rules read and set it (MrpRules.h)

    struct Cells {
        ArrayRun &run;
        ReqRow &r;
        const ReqRow *parent;
        // Set by StockHave. StockLeft writes to this stock row, so it relies on an earlier
        // StockHave on the same Cells that found one.
        int stock = -1; // the stock row taken from

        QtyCell &Cell(mrpcalc::Quantity q) const
        {
            using mrpcalc::Quantity;
            switch (q) {
            case Quantity::Ord: return r.ordQty;
            case Quantity::Yt: return r.ytQty;
            case Quantity::PmcYt: return r.pmcYtQty;
            case Quantity::Mrp: return r.mrpQty;
            case Quantity::K: return r.kQty;
            case Quantity::Qty: return r.qty;
            case Quantity::Pmc: return r.pmcQty;
            case Quantity::Pmca: return r.pmcaQty;
            case Quantity::Qjmod: break;
            }
            return r.qjmod;
        }
        double Get(mrpcalc::Quantity q) const { return Cell(q).n(); }
        void Set(mrpcalc::Quantity q, double x) { run.Put(r, Cell(q), *run.f_.Of(q), x); }
        void Copy(mrpcalc::Quantity to, mrpcalc::Quantity from)
        {
            run.PutFrom(r, Cell(to), *run.f_.Of(to), Cell(from), *run.f_.Of(from));
        }
        const Variant &Type() const { return r.ftype.cur; }
        void SetType(const Variant &v) { run.Put(r, r.ftype, *run.f_.ftype, v); }
        // A null ISKQTY counts as not set.
        bool NoStockSet() const { return !r.isKQty.cur.isNull() && r.isKQty.cur.toBool(); }
        void SetNoStock() { run.Put(r, r.isKQty, *run.f_.isKQty, Variant(true)); }
        const Variant &Over() const { return r.overDate.cur; }
        void SetDates(double over, double start)
        {
            run.Put(r, r.overDate, *run.f_.overDate, Variant::fromOleDate(over));
            run.Put(r, r.staDate, *run.f_.staDate, Variant::fromOleDate(start));
        }
        // parent is null for a root, and these three reads use it without a check, so they hold
        // only where HasParent is true.
        const Variant &ParentStart() const { return parent->staDate.cur; }
        double ParentQty() const { return parent->qty.n(); }
        int ParentTypeDigit() const { return parent->typeDigit; }
        double Usage() const { return r.bomTotal; }
        double PhsProTime() const { return r.phsProTime; }
        double ProdCycle() const { return r.prodCycle; }
        double PmcsDay() const { return r.pmcsDay; }
        const QString &Item() const { return r.sub; }
        Bookmark Row() const { return r.b; }
        bool HasParent() const { return parent != nullptr; }

        std::optional<double> StockHave()
        {
            if (!run.stockQty_)
                return std::nullopt;
            // Without a stock row field, every row looks up the empty key.
            const auto it = run.stockRow_.constFind(run.stockRowField_ ? r.stockKey : QString());
            if (it == run.stockRow_.cend())
                return std::nullopt;
            stock = it.value();
            StockCell &s = run.stock_[stock];
            if (!s.loaded) {
                s.qty = mrpcalc::NumAt(*run.in_.Stock, s.b, run.stockQty_);
                s.loaded = true;
            }
            return s.qty;
        }
        // The stock row is written once, after the walk.
        void StockLeft(double left)
        {
            // qty takes what the field gives back, so the next row with this key sees the rounded
            // remainder; lastStock_ records the latest consumer for the final cursor.
            StockCell &s = run.stock_[stock];
            s.qty = StoredNumber(*run.stockQty_, left);
            s.put = left;
            if (!s.written)
                run.stockWritten_.push_back(stock);
            s.written = true;
            run.lastStock_ = stock;
        }
    };

    // ---- writing back

    // Whether every field the walk set holds what it held: the row is not stored again (a value
    // that rounds on store to what the field holds is no change).
    template <typename Quantities, typename Values>
    bool Kept(const ReqRow &r, const Quantities &quantities, const Values &values) const
    {
        for (const auto &[f, cell] : quantities)
            if (f && (r.*cell).set && !(r.*cell).Kept())
                return false;
        // Values are compared with what the dataset holds now, which is still the value from
        // before the run, since rows are written only afterwards.
        for (const auto &[f, cell] : values)
            if (f && (r.*cell).set && !(r.*cell).Kept(Value(r.b, f)))
                return false;
        return true;
    }

    // Each changed row once, in the walk's order; the cursor ends on the last row walked.
    void WriteTree()
    {
        // Pointers to members pair each field with its cell, so the same lists drive both the Kept
        // check and the writes.
        const std::pair<Field *, QtyCell ReqRow::*> quantities[] = {
            {f_.ordQty, &ReqRow::ordQty}, {f_.ytQty, &ReqRow::ytQty},     {f_.pmcYtQty, &ReqRow::pmcYtQty},
            {f_.mrpQty, &ReqRow::mrpQty}, {f_.kQty, &ReqRow::kQty},       {f_.qty, &ReqRow::qty},
            {f_.pmcQty, &ReqRow::pmcQty}, {f_.pmcaQty, &ReqRow::pmcaQty}, {f_.qjmod, &ReqRow::qjmod}};
        const std::pair<Field *, ValueCell ReqRow::*> values[] = {{f_.ftype, &ReqRow::ftype},
                                                                  {f_.isKQty, &ReqRow::isKQty},
                                                                  {f_.staDate, &ReqRow::staDate},
                                                                  {f_.overDate, &ReqRow::overDate}};
        // Without rows the cursor is left where it is.
        if (order_.empty())
            return;
        treePos_.Build(d_);
        for (const int i : order_) {
            const ReqRow &r = rows_[i];
            // A row whose sets all came back to what it held is skipped, even though it is marked
            // modified.
            if (!r.modified || Kept(r, quantities, values))
                continue;
            treePos_.Go(d_, r.b);
            d_.edit();
            // Quantities write the raw put so the field does its own rounding; values write the
            // coerced cur.
            for (const auto &[f, cell] : quantities)
                if (f && (r.*cell).set)
                    f->setValue((r.*cell).put);
            for (const auto &[f, cell] : values)
                if (f && (r.*cell).set)
                    f->setValue((r.*cell).cur);
            d_.post();
        }
        // The cursor lands on the last row in the walk's order, even when that row was skipped.
        treePos_.Go(d_, rows_[order_.back()].b);
    }

    // Each consumed stock row once with what is left; the cursor ends on the last one consumed.
    void WriteStock()
    {
        if (stockWritten_.empty())
            return;
        DataSet &stock = *in_.Stock;
        auto write = [&](const StockCell &s) {
            stockPos_.Go(stock, s.b);
            stock.edit();
            stockQty_->setValue(Variant(s.put));
            stock.post();
        };
        // The last consumed row is held back and written last, so the cursor ends on it.
        for (const int s : stockWritten_)
            if (s != lastStock_)
                write(stock_[s]);
        write(stock_[lastStock_]);
    }

    const MrpCalcInput &in_;
    DataSet &d_;
    const mrpcalc::ReqFields f_;
    mrpcalc::ResultTotals results_;
    std::vector<ReqRow> rows_;
    std::vector<int> visible_; // row indexes in the dataset's visible order
    std::vector<int> order_;   // row indexes, parents before children
    // Key text to row index; rows with empty keys are absent.
    QHash<QString, int> byKey_;
    // Stock key text to its index in stock_, first row of each key only.
    QHash<QString, int> stockRow_;
    std::vector<StockCell> stock_;
    // stock_ indexes in the order they were first consumed.
    std::vector<int> stockWritten_;
    int lastStock_ = -1;
    Field *stockQty_ = nullptr, *stockRowField_ = nullptr;
    mrpcalc::Positions treePos_, stockPos_;
};

} // namespace

bool RunMrpOverArrays(const MrpCalcInput &in)
{
    // Without an active tree nothing runs; a MrpCycleError from building the order passes out to
    // the caller.
    if (!in.Tree || !in.Tree->active())
        return false;
    return ArrayRun(in).Go();
}
