// The requirement run over arrays (see MrpArrayRun.h). It follows the row-by-row
// run step for step: a field "set" here is set there, and a number read back here
// is the number the field gives back there (a decimal keeps 15 digits and its
// scale), so that both store the same values and post the same rows.
#include "bills/MrpArrayRun.h"

#include "bills/MrpCalc.h"
#include "bills/MrpRunValues.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using vk::Bookmark;
using vk::DataSet;
using vk::Field;
using vk::FieldType;
using vk::Variant;

// Whether x is n / 10^k for some k up to six (and up to the field's scale, when it has one)
// below 10^15: such a number is stored as that decimal and read back as x itself.
bool ShortDecimal(double x, int scale)
{
    // Tries k = 0..6 decimals: x·10^k is rounded to an integer n, and the test is whether n/10^k
    // gives back exactly x. For x = 1.25 with scale 2, k=0 gives 1 and k=1 gives 12/10, neither
    // equal; k=2 gives 125/100 = 1.25, so the result is true. With scale 1 the loop stops at k=2
    // and returns false.
    static constexpr double Powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
    for (int k = 0; k <= 6; ++k) {
        if (scale > 0 && k > scale)
            return false;
        const double n = std::nearbyint(x * Powers[k]);
        // An integer part of 15 digits or more leaves the decimal's range, so x is not treated as
        // short.
        if (std::fabs(n) >= 1e15)
            return false;
        if (n / Powers[k] == x)
            return true;
    }
    return false;
}

// What the field holds once set to v, with the error a set would raise.
Variant CoercedFor(const Field &f, const Variant &v)
{
    // Converts v as the field's type and size would. A conversion error is rethrown as a
    // DataSetError prefixed with the field name, so the run fails the way a real set does.
    try {
        return vk::coerceToFieldType(f.dataType(), v, f.size());
    } catch (const vk::VariantError &e) {
        throw vk::DataSetError(QStringLiteral("Field '%1': %2").arg(f.fieldName(), e.message()));
    }
}

// The number a numeric field gives back once set to x.
double StoredNumber(const Field &f, double x)
{
    // A Float keeps x unless it is NaN. A BCD kind keeps a short decimal unchanged, except that -0
    // becomes +0, since x == 0 holds for -0. NaN, long decimals and integer types go through the
    // real coercion, and the number is read back from the result.
    switch (f.dataType()) {
    case FieldType::Float:
        if (!std::isnan(x))
            return x;
        break;
    case FieldType::Bcd:
    case FieldType::FmtBcd:
        if (ShortDecimal(x, f.size()))
            return x == 0 ? 0.0 : x;
        break;
    default: break;
    }
    return mrpcalc::Num(CoercedFor(f, Variant(x)));
}

// A missing field counts as writable, since the walk skips it. A present field must be a data
// field and not read-only.
bool Writable(const Field *f)
{
    return !f || (f->fieldKind() == vk::FieldKind::Data && !f->readOnly());
}

// A quantity of a requirement row.
struct QtyCell {
    double v = 0; // as the field gives it back
    bool null = true;
    bool set = false; // the run set the field
    Variant put;      // what it was set to last
    double was = 0;   // what it held before the run
    bool wasNull = true, wasExact = false; // exact: the number is the stored decimal's own
    // Null takes part in arithmetic as zero.
    double n() const { return null ? 0.0 : v; }
    // The field holds what it held before the run (a value set may round to it).
    bool Kept() const
    {
        // Only an exactly loaded number can count as kept. A non-null value loaded through the
        // variant path is never judged kept, so a set on it always rewrites the row. Equal numbers
        // whose sign bits differ, such as 0 and -0, count as changed.
        return wasExact && null == wasNull && (null || (v == was && std::signbit(v) == std::signbit(was)));
    }
};

// A field kept as its value: the type, the dates, ISKQTY.
struct ValueCell {
    Variant cur; // as the field gives it back, and what a set writes (it converts to itself)
    bool set = false;
    // The field holds what it held before the run (the row is not written yet).
    bool Kept(const Variant &was) const
    {
        // Blank on one side matches only blank on the other. Otherwise the variant types must
        // match as well, so 5 and "5" differ.
        if (cur.isNullOrUnassigned() || was.isNullOrUnassigned())
            return cur.isNullOrUnassigned() && was.isNullOrUnassigned();
        return cur.type() == was.type() && cur == was;
    }
};

struct ReqRow {
    Bookmark b;
    int parent = -1; // index in the rows
    QString pans, sub, prod, mas, ord, stockKey;
    double bomTotal = 0, phsProTime = 0, prodCycle = 0, pmcsDay = 0;
    QtyCell ordQty, ytQty, pmcYtQty, mrpQty, kQty, qty, pmcQty, pmcaQty, qjmod;
    ValueCell ftype, isKQty, staDate, overDate;
    int typeDigit = -1; // FTYPE's trimmed text as one digit, -1 for any other text
    // Some Put changed a cell of this row. WriteTree skips rows where this is false.
    bool modified = false;
};

// A stock row as the run consumes it.
struct StockCell {
    Bookmark b;
    // Set on the row's first allocation, when its KQTY is read. Rows never consumed are never
    // read.
    bool loaded = false;
    double qty = 0; // as the field gives it back
    // qty is the number the stock field would give back; put is the unrounded remainder that
    // WriteStock writes.
    double put = 0;
    bool written = false;
};

// One MINQTY..MAXQTY band of a parameter row with its MUQTY extra. A gross quantity falls in the
// band when min < gross ≤ max.
struct QtyBand {
    double min, max, extra;
};

// A result row's key: the requirement row's MASVKI, ORDVKI, PRODVKI and SUBVKI.
struct ResultKey {
    QString mas, ord, prod, sub;
    friend bool operator==(const ResultKey &, const ResultKey &) = default;
};

size_t qHash(const ResultKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.mas, k.ord, k.prod, k.sub);
}

// FTYPE's trimmed text as one digit ("5" → 5), -1 for any other text.
int TypeDigit(const Variant &v)
{
    // An integer variant maps directly when it is 0..9. Any other integer gives -1 without going
    // through text.
    if (v.type() == vk::VariantType::Int) {
        const qint64 i = v.toInt64();
        return i >= 0 && i <= 9 ? static_cast<int>(i) : -1;
    }
    const QString t = v.toString().trimmed();
    return t.size() == 1 && t[0] >= u'0' && t[0] <= u'9' ? t[0].unicode() - u'0' : -1;
}

// Loads every requirement row into memory once and walks the rows parents first, setting
// quantities, dates and stock use in cells. It then writes back only the rows that changed, each
// consumed stock row and the result totals. Each cell holds what its field would give back, so
// later steps read the numbers that a stored field would return.
class ArrayRun {
public:
    explicit ArrayRun(const MrpCalcInput &in)
        : in_(in)
        , d_(*in.Tree)
    {
        // A field the tree lacks stays null, and each later step that needs it is skipped.
        auto f = [&](const char *n) { return d_.findField(QString::fromLatin1(n)); };
        keys_ = f("keys"), pans_ = f("pans"), sub_ = f("SUBVKI"), prod_ = f("PRODVKI"), mas_ = f("MASVKI"),
        ord_ = f("ORDVKI"), ftype_ = f("FTYPE"), ordQty_ = f("ORDQTY"), ytQty_ = f("YTQTY"),
        pmcYtQty_ = f("PMCYTQTY"), mrpQty_ = f("MRPQTY"), kQty_ = f("KQTY"), qty_ = f("QTY"), pmcQty_ = f("PMCQTY"),
        pmcaQty_ = f("PMCAQTY"), isKQty_ = f("ISKQTY"), qjmod_ = f("QJMOD"), staDate_ = f("STADATE"),
        overDate_ = f("OVERDATE"), phsProTime_ = f("PHSPROTIME"), prodCycle_ = f("PRODCYCLE"), pmcsDay_ = f("PMCSDAY"),
        bomTotal_ = f("BOMTOTAL");
        // Stock fields are looked up only for an active stock dataset. Otherwise stockQty_ stays
        // null, and allocation sets QTY to the full need.
        if (in_.Stock && in_.Stock->active()) {
            stockQty_ = in_.Stock->findField(QStringLiteral("KQTY"));
            stockRowField_ = d_.findField(in_.StockRowField);
        }
    }

    bool Go()
    {
        // False means the run declined, either because it is not eligible or because of a hidden
        // row or a duplicate key. Nothing has changed at that point.
        if (!Eligible() || !LoadRows())
            return false;
        // BuildOrder throws for a loop, before any dataset is touched.
        BuildOrder(); // refuses a looping bill of material before anything changes
        IndexItems();
        IndexStock();
        IndexParams();
        ResetResults();
        // Header MODE 2 turns on the summary into the result rows. A missing header or field reads
        // as 0.
        summary_ = HeaderNumber(QStringLiteral("MODE")) == 2;
        headerQjmod_ = HeaderNumber(QStringLiteral("QJMOD"));
        const int n = static_cast<int>(order_.size());
        for (int i = 0; i < n; ++i) {
            if (in_.Progress)
                in_.Progress(2, i + 1, n);
            // Parents come before children in order_, so each child reads its parent's final QTY,
            // STADATE and typeDigit.
            Walk(rows_[order_[i]]);
        }
        // The tree is written before Summarize, which copies a new result row's fields from the
        // stored tree row.
        WriteTree();
        WriteStock();
        // Rows of type 5 or 7 are not summarized themselves. A type 7 row's usage is multiplied
        // into the rows below it.
        if (summary_)
            for (const int i : order_)
                if (rows_[i].typeDigit != 5 && rows_[i].typeDigit != 7)
                    Summarize(rows_[i]);
        StorePendingResults();
        return true;
    }

private:
    std::vector<Field *> Quantities() const
    {
        return {ordQty_, ytQty_, pmcYtQty_, mrpQty_, kQty_, qty_, pmcQty_, pmcaQty_, qjmod_};
    }

    bool Eligible() const
    {
        // A result quantity handler, a read-only tree, or a tree that is not browsing makes the
        // run decline.
        if (in_.ResultQtyHandler || d_.readOnly() || d_.state() != vk::DataSetState::Browse)
            return false;
        // Handlers that would see every row of the walk.
        if (d_.beforeEdit || d_.afterCancel || d_.afterScroll || d_.beforePost || d_.afterPost)
            return false;
        for (const Field *f : Quantities())
            if (f && (!vk::isNumericFieldType(f->dataType()) || !Writable(f)))
                return false;
        for (const Field *f : {ftype_, isKQty_, staDate_, overDate_})
            if (!Writable(f))
                return false;
        // The stock dataset must hold a writable numeric KQTY and be browsing.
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
        for (const Field *f : {ftype_, isKQty_, staDate_, overDate_})
            if (f && f == stockRowField_)
                return false;
        return true;
    }

    QString Text(Bookmark b, const Field *f) const { return f ? d_.valueAt(b, f->index()).toString() : QString(); }
    Variant Value(Bookmark b, const Field *f) const { return f ? d_.valueAt(b, f->index()) : Variant::null(); }

    // The quick path reads the number straight from storage and marks it exact. The variant path
    // converts the value, and there only a null counts as exact. Current and before-run values
    // start equal.
    void Load(QtyCell &c, Bookmark b, const Field *f) const
    {
        if (!f)
            return;
        if (const std::optional<double> quick = d_.quickNumberAt(b, f->index())) {
            c.v = c.was = *quick;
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
        // A count that differs from recordCount, such as rows hidden from the visible order, makes
        // the run decline.
        const std::vector<Bookmark> all = d_.allRows();
        if (static_cast<int>(all.size()) != d_.recordCount())
            return false;
        byKey_.reserve(static_cast<qsizetype>(all.size()));
        // top is the largest row index + 1, used to size a map from dataset row to index in rows_.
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
            // Rows with an empty key are not indexed, so no other row can name them as parent. A
            // repeated non-empty key declines the run.
            if (const QString k = Text(b, keys_); !k.isEmpty()) {
                if (byKey_.contains(k))
                    return false;
                byKey_.insert(k, static_cast<int>(i));
            }
            r.pans = Text(b, pans_);
            r.sub = Text(b, sub_);
            r.prod = Text(b, prod_);
            r.mas = Text(b, mas_);
            r.ord = Text(b, ord_);
            // When the stock row field is SUBVKI, the text already read is reused.
            r.stockKey = stockRowField_ == sub_ ? r.sub : Text(b, stockRowField_);
            r.bomTotal = mrpcalc::NumAt(d_, b, bomTotal_);
            r.phsProTime = mrpcalc::NumAt(d_, b, phsProTime_);
            r.prodCycle = mrpcalc::NumAt(d_, b, prodCycle_);
            r.pmcsDay = mrpcalc::NumAt(d_, b, pmcsDay_);
            Load(r.ordQty, b, ordQty_);
            Load(r.ytQty, b, ytQty_);
            Load(r.pmcYtQty, b, pmcYtQty_);
            Load(r.mrpQty, b, mrpQty_);
            Load(r.kQty, b, kQty_);
            Load(r.qty, b, qty_);
            Load(r.pmcQty, b, pmcQty_);
            Load(r.pmcaQty, b, pmcaQty_);
            Load(r.qjmod, b, qjmod_);
            for (auto [cell, f] : {std::pair{&r.ftype, ftype_}, std::pair{&r.isKQty, isKQty_},
                                   std::pair{&r.staDate, staDate_}, std::pair{&r.overDate, overDate_}})
                cell->cur = Value(b, f);
        }
        // visible_ maps each visible position p to its index in rows_, through the row that
        // rowAt(p) returns.
        const int n = d_.recordCount();
        visible_.reserve(n);
        for (int p = 0; p < n; ++p)
            visible_.push_back(indexOf[d_.rowAt(p).row]);
        return true;
    }

    // The parent links, the walk's order (parents first, siblings in the dataset's order) and the
    // refusals, as the tree model of the row-by-row run gives them.
    void BuildOrder()
    {
        // A parent is found by matching pans against keys. A pans value that names no key throws
        // as a cycle, with the row's item.
        for (ReqRow &r : rows_) {
            if (r.pans.isEmpty())
                continue;
            const auto it = byKey_.constFind(r.pans);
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
        // Positions are linked in visible order. Each time, the chain of links already made is
        // followed up from the would-be parent, and meeting p itself throws. For example, with
        // position 0 under 1 and 1 under 0: p=0 links to 1, whose chain ends. For p=1 the chain
        // runs 0, then 1, which is p, so it throws.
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
        // Filling in position order keeps siblings in the dataset's visible order.
        for (int p = 0; p < n; ++p)
            kids[fill[up[p] + 1]++] = p;
        // Roots are the children of -1 (slot 0).
        order_.reserve(n);
        std::vector<int> stack;
        for (int k = first[1] - 1; k >= first[0]; --k)
            stack.push_back(kids[k]);
        // Children are pushed last to first, so the pops come out in preorder. Each row is
        // followed by its whole subtree before its next sibling.
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            order_.push_back(visible_[p]);
            for (int k = first[p + 2] - 1; k >= first[p + 1]; --k)
                stack.push_back(kids[k]);
        }
        // An item under itself: the same item on its own path.
        for (const int i : order_) {
            const QString &item = rows_[i].sub;
            if (item.isEmpty())
                continue;
            for (int a = rows_[i].parent; a >= 0; a = rows_[a].parent)
                if (rows_[a].sub == item)
                    throw MrpCycleError(item);
        }
    }

    // A missing header or field reads as 0.
    double HeaderNumber(const QString &name) const
    {
        const Field *f = in_.Header ? in_.Header->findField(name) : nullptr;
        return f ? mrpcalc::Num(f->value()) : 0.0;
    }

    void IndexItems()
    {
        // The item rows are optional. Without a key field, no item is indexed, so haveItem is
        // false for every row.
        DataSet *items = in_.Items;
        if (!items || !items->active())
            return;
        const Field *key = items->findField(in_.ItemKeyField);
        madeType_ = items->findField(QStringLiteral("MADETYPE"));
        roundInt_ = items->findField(QStringLiteral("Roundint"));
        itemQjmod_ = items->findField(QStringLiteral("QJMOD"));
        if (!key)
            return;
        for (const Bookmark b : items->allRows()) {
            const QString k = items->valueAt(b, key->index()).toString();
            // When items share a key, the first row in allRows order is the one used.
            if (!itemRow_.contains(k))
                itemRow_.insert(k, b);
        }
    }

    void IndexStock()
    {
        DataSet *stock = in_.Stock;
        if (!stock || !stock->active())
            return;
        const Field *key = stock->findField(in_.StockKeyField);
        if (!key)
            return;
        // The first stock row of each key is kept; stock_ holds the cells in the same order, and
        // stockRow_ indexes them.
        for (const Bookmark b : stock->allRows()) {
            const QString k = stock->valueAt(b, key->index()).toString();
            if (!stockRow_.contains(k)) {
                stockRow_.insert(k, static_cast<int>(stock_.size()));
                stock_.push_back({b});
            }
        }
        // Positions for the cursor moves of WriteStock.
        stockPos_.Build(*stock);
    }

    void IndexParams()
    {
        DataSet *p = in_.Params;
        if (!p || !p->active())
            return;
        const Field *vki = p->findField(QStringLiteral("VKI"));
        const Field *min = p->findField(QStringLiteral("MINQTY"));
        const Field *max = p->findField(QStringLiteral("MAXQTY"));
        const Field *mu = p->findField(QStringLiteral("MUQTY"));
        // All four fields are required. Without them paramsLoaded_ stays false, and Child uses the
        // row's own YTQTY as the extra.
        if (!vki || !min || !max || !mu)
            return;
        paramsLoaded_ = true;
        // Bands of each VKI are kept in dataset order, and Child uses the first band that matches.
        for (const Bookmark b : p->allRows())
            bands_[p->valueAt(b, vki->index()).toString()].push_back(
                {mrpcalc::Num(p->valueAt(b, min->index())), mrpcalc::Num(p->valueAt(b, max->index())),
                 mrpcalc::Num(p->valueAt(b, mu->index()))});
    }

    // ---- setting a field of the row being walked

    void Put(ReqRow &r, QtyCell &c, const Field &f, double x)
    {
        // An equal non-null value changes nothing: the cell, its set flag and the row's modified
        // flag stay as they are. Otherwise v becomes what the field would give back, while put
        // keeps the exact x for the write.
        if (!c.null && c.v == x)
            return;
        c.v = StoredNumber(f, x);
        c.null = false;
        c.set = true;
        c.put = Variant(x);
        r.modified = true;
    }

    // Sets the field to what another field of the row holds.
    void PutFrom(ReqRow &r, QtyCell &c, const Field &f, const QtyCell &src, const Field &from)
    {
        // Nothing changes when nullness matches and, for non-null, the numbers match.
        if (c.null == src.null && (c.null || c.v == src.v))
            return;
        // What is written is what the source field holds. That is its last set value coerced as
        // the source field, or the stored variant when the walk did not set it.
        const Variant v = src.set ? CoercedFor(from, src.put) : d_.valueAt(r.b, from.index());
        c.put = v;
        c.null = src.null;
        if (src.null)
            c.v = 0;
        else
            c.v = f.dataType() == from.dataType() && f.size() == from.size() ? src.v
                                                                              : mrpcalc::Num(CoercedFor(f, v));
        c.set = true;
        r.modified = true;
    }

    void Put(ReqRow &r, ValueCell &c, const Field &f, const Variant &v)
    {
        const Variant &cur = c.cur;
        const bool wasBlank = cur.isNullOrUnassigned(), blank = v.isNullOrUnassigned();
        if (wasBlank && blank)
            return;
        // Values are compared by the field's kind: numbers as doubles, dates as OLE dates,
        // everything else as text. Setting 5 on a string field that holds "5" is therefore no
        // change.
        if (wasBlank == blank) {
            const FieldType t = f.dataType();
            const bool same = vk::isNumericFieldType(t) ? cur.toDouble() == v.toDouble()
                              : vk::isDateFieldType(t)  ? cur.toOleDate() == v.toOleDate()
                                                        : cur.toString() == v.toString();
            if (same)
                return;
        }
        // cur holds the coerced value, which is both what later steps read and what WriteTree
        // writes.
        c.cur = CoercedFor(f, v);
        c.set = true;
        r.modified = true;
    }

    // ---- the walk

    // Whether the header's "ISNot" + type + "KQTY" is set, by type text (a digit's looked up once).
    bool NoStockForType(const ReqRow &r)
    {
        // Digit types are cached in a ten-slot array (-1 unknown, 0 unset, 1 set); every other
        // type text, including the empty one, is cached in a hash. FTYPE "3" reads the header
        // field ISNot3KQTY only once per run.
        const int digit = ftype_ ? TypeDigit(r.ftype.cur) : -1;
        if (digit >= 0) {
            signed char &known = noStockByDigit_[digit];
            if (known < 0) {
                const Field *no =
                    in_.Header->findField(QStringLiteral("ISNot") + QString::number(digit) + QStringLiteral("KQTY"));
                known = no && no->asBoolean() ? 1 : 0;
            }
            return known == 1;
        }
        const QString type = ftype_ ? r.ftype.cur.toString().trimmed() : QString();
        const auto it = noStock_.constFind(type);
        if (it != noStock_.cend())
            return it.value();
        const Field *no = in_.Header->findField(QStringLiteral("ISNot") + type + QStringLiteral("KQTY"));
        const bool set = no && no->asBoolean();
        noStock_.insert(type, set);
        return set;
    }

    void Walk(ReqRow &r)
    {
        // Rounding digits default to the run's own Digits.
        int digits = in_.Digits;
        const auto itemRow = itemRow_.constFind(r.sub);
        const bool haveItem = itemRow != itemRow_.cend();
        // 5: the type comes from the item's make type, and the item's own rounding.
        if (ftype_ && mrpcalc::Num(r.ftype.cur) == 5 && !mrpcalc::Blank(r.ftype.cur)) {
            if (haveItem && madeType_)
                Put(r, r.ftype, *ftype_, in_.Items->valueAt(itemRow.value(), madeType_->index()));
            if (haveItem && roundInt_)
                digits = static_cast<int>(mrpcalc::NumAt(*in_.Items, itemRow.value(), roundInt_));
        }
        // Runs after any FTYPE replacement, so the new type decides. Setting ISKQTY to true keeps
        // stock out of the allocation.
        if (isKQty_ && in_.Header && NoStockForType(r))
            Put(r, r.isKQty, *isKQty_, Variant(true));
        if (r.parent >= 0)
            Child(r, rows_[r.parent], digits, haveItem ? itemRow.value() : Bookmark{});
        else
            TopLevel(r, digits);
        // Recorded after Child, so a type 5 that Child forced is the type the children see.
        r.typeDigit = ftype_ ? TypeDigit(r.ftype.cur) : -1;
    }

    bool StockConsidered(const ReqRow &r) const
    {
        if (!in_.Stock || !in_.Stock->active())
            return false;
        const Variant &no = r.isKQty.cur;
        // A null ISKQTY, or a tree without the field, leaves stock considered.
        return !(isKQty_ && !no.isNull() && no.toBool());
    }

    // Sets KQTY and QTY from the stock rows; the stock is consumed.
    void Allocate(ReqRow &r)
    {
        // need is the row's MRPQTY. Without a stock field, or without a stock row for the key, QTY
        // gets the whole need, clamped at zero.
        const double need = mrpQty_ ? r.mrpQty.n() : 0.0;
        auto setQty = [&](double q) {
            if (qty_)
                Put(r, r.qty, *qty_, std::max(0.0, q));
        };
        if (!stockQty_) {
            setQty(need);
            return;
        }
        // Without a stock row field the key is the empty text.
        const auto it = stockRow_.constFind(stockRowField_ ? r.stockKey : QString());
        if (it == stockRow_.cend()) {
            setQty(need);
            return;
        }
        StockCell &s = stock_[it.value()];
        if (!s.loaded) {
            s.qty = mrpcalc::NumAt(*in_.Stock, s.b, stockQty_);
            s.loaded = true;
        }
        const double have = s.qty;
        double take = have;
        double left = 0;
        // Worked cases for `have` and `need`. have 8 and need 10 take 8, leave 0, and give QTY 2.
        // have 15 and need 10 take 10, leave 5, and give QTY 0. A non-positive have is taken
        // whole: have -3 and need 10 set KQTY -3, leave 0, and give QTY 13.
        if (have > 0) {
            take = have >= need ? need : have;
            left = have - take;
        }
        // Later rows that share this stock row see what the field would give back.
        s.qty = StoredNumber(*stockQty_, left);
        s.put = left;
        // Each stock row is recorded once, in the order it was first consumed; lastStock_ is the
        // latest consumed.
        if (!s.written)
            stockWritten_.push_back(it.value());
        s.written = true;
        lastStock_ = it.value();
        if (kQty_)
            Put(r, r.kQty, *kQty_, take);
        setQty(need - take);
    }

    void PlannedAdjustment(ReqRow &r, int digits)
    {
        // Applies only when both PMCQTY and QTY exist.
        if (!pmcQty_ || !qty_)
            return;
        if (in_.StockMode == 1)
            Put(r, r.pmcQty, *pmcQty_, 0.0);
        // A negative sum moves the shortfall into PMCQTY as a positive number and leaves QTY at
        // zero. For example, QTY 3 and PMCQTY -5 give q = -2, so PMCQTY becomes 2 and QTY 0. QTY
        // is rounded afterwards, and PMCAQTY copies it.
        double q = r.qty.n() + r.pmcQty.n();
        if (q < 0) {
            Put(r, r.pmcQty, *pmcQty_, -q);
            q = 0;
        }
        Put(r, r.qty, *qty_, mrpcalc::Round(digits, q));
        if (pmcaQty_)
            PutFrom(r, r.pmcaQty, *pmcaQty_, r.qty, *qty_);
    }

    void Child(ReqRow &r, const ReqRow &parent, int digits, Bookmark itemRow)
    {
        // QJMOD is the header's value, or the smaller of the item's and the header's when the item
        // has one.
        if (qjmod_) {
            double q = headerQjmod_;
            if (itemRow.isValid() && itemQjmod_)
                q = std::min(mrpcalc::NumAt(*in_.Items, itemRow, itemQjmod_), headerQjmod_);
            Put(r, r.qjmod, *qjmod_, q);
        }
        // KQTY starts at zero, so a row that gets no stock shows none.
        if (kQty_)
            Put(r, r.kQty, *kQty_, 0.0);
        const double parentQty = parent.qty.n();
        const double usage = r.bomTotal;
        if (ordQty_) {
            // Gross is the parent's QTY times this row's usage: 10 × 2.5 gives 25.
            const double gross = parentQty * usage;
            Put(r, r.ordQty, *ordQty_, gross);
            double extra = 0.0;
            // With parameter bands, the first band of this item with min < gross ≤ max gives the
            // extra: band 0..50 with extra 3 gives 3, and no matching band gives 0. Without loaded
            // parameters, the row's current YTQTY is the extra.
            if (paramsLoaded_) {
                if (const auto bands = bands_.constFind(r.sub); bands != bands_.cend())
                    for (const QtyBand &band : bands.value())
                        if (band.min < gross && band.max >= gross) {
                            extra = band.extra;
                            break;
                        }
            } else if (ytQty_) {
                extra = r.ytQty.n();
            }
            if (pmcYtQty_) {
                // StockMode 1 zeroes PMCYTQTY before it is added, so it adds nothing.
                if (in_.StockMode == 1)
                    Put(r, r.pmcYtQty, *pmcYtQty_, 0.0);
                extra += r.pmcYtQty.n();
            }
            if (ytQty_)
                Put(r, r.ytQty, *ytQty_, extra);
            // MRPQTY is gross plus extra, 25 + 3 = 28 in the example above.
            if (mrpQty_)
                Put(r, r.mrpQty, *mrpQty_, gross + extra);
            if (StockConsidered(r))
                Allocate(r);
            else if (qty_ && mrpQty_)
                PutFrom(r, r.qty, *qty_, r.mrpQty, *mrpQty_);
            if (qty_)
                Put(r, r.qty, *qty_, mrpcalc::Round(digits, r.qty.n()));
            const Variant &parentStart = parent.staDate.cur;
            // OVERDATE is the parent's STADATE less PHSPROTIME days, and STADATE is OVERDATE less
            // PRODCYCLE. A parent start of day 100, with protime 2 and cycle 5, gives over 98 and
            // start 93. A blank parent start leaves both dates alone.
            if (overDate_ && staDate_ && !mrpcalc::Blank(parentStart)) {
                const double over = parentStart.toOleDate() - (phsProTime_ ? r.phsProTime : 0.0);
                Put(r, r.overDate, *overDate_, Variant::fromOleDate(over));
                Put(r, r.staDate, *staDate_, Variant::fromOleDate(over - (prodCycle_ ? r.prodCycle : 0.0)));
            }
        } else {
            // Without ORDQTY there is no extra or stock: MRPQTY is the gross need, and QTY is that
            // need rounded.
            const double need = parentQty * usage;
            if (mrpQty_)
                Put(r, r.mrpQty, *mrpQty_, need);
            if (qty_)
                Put(r, r.qty, *qty_, mrpcalc::Round(digits, need));
        }
        PlannedAdjustment(r, digits);
        // PMCSDAY moves a non-blank OVERDATE later, and STADATE is derived from it again.
        if (pmcsDay_ && overDate_ && staDate_ && !r.overDate.cur.isNullOrUnassigned()) {
            const double over = r.overDate.cur.toOleDate() + r.pmcsDay;
            Put(r, r.overDate, *overDate_, Variant::fromOleDate(over));
            Put(r, r.staDate, *staDate_, Variant::fromOleDate(over - (prodCycle_ ? r.prodCycle : 0.0)));
        }
        // Under a part that is bought, kept or made whole, the row is only shown.
        if (ftype_) {
            const int t = parent.typeDigit;
            // This runs after Walk's MADETYPE step, so the forced 5 wins. Because typeDigit is
            // read afterwards, the 5 then spreads to every row below.
            if (t == 0 || t == 1 || t == 4 || t == 5)
                Put(r, r.ftype, *ftype_, Variant(5));
        }
    }

    void TopLevel(ReqRow &r, int digits)
    {
        // The QTY held before the run, with null read as zero.
        const double was = qty_ ? r.qty.n() : 0.0;
        if (mrpQty_)
            Put(r, r.mrpQty, *mrpQty_, ordQty_ ? r.ordQty.n() : 0.0);
        // Unlike Child, the top level does not zero PMCQTY under StockMode 1, and it does not
        // round before PMCAQTY copies QTY.
        if (StockConsidered(r)) {
            Allocate(r);
            if (pmcQty_ && qty_) {
                double q = r.qty.n() + r.pmcQty.n();
                if (q < 0) {
                    Put(r, r.pmcQty, *pmcQty_, -q);
                    q = 0;
                }
                Put(r, r.qty, *qty_, q);
            }
            if (pmcaQty_ && qty_)
                PutFrom(r, r.pmcaQty, *pmcaQty_, r.qty, *qty_);
        } else if (qty_ && mrpQty_) {
            PutFrom(r, r.qty, *qty_, r.mrpQty, *mrpQty_);
        }
        if (qty_)
            Put(r, r.qty, *qty_, mrpcalc::Round(digits, r.qty.n()));
        // A top row whose QTY was zero or null before the run ends at zero, whatever was computed.
        // Its children, walked later, then get a gross of zero.
        if (was == 0 && qty_)
            Put(r, r.qty, *qty_, 0.0);
    }

    // ---- writing back

    // Whether every field the walk set holds what it held: the row is not stored again (a value
    // that rounds on store to what the field holds is no change).
    template <typename Quantities, typename Values>
    bool Kept(const ReqRow &r, const Quantities &quantities, const Values &values) const
    {
        // Fields the tree lacks, and cells the walk never set, are ignored. One set cell that is
        // not kept makes the row be stored.
        for (const auto &[f, cell] : quantities)
            if (f && (r.*cell).set && !(r.*cell).Kept())
                return false;
        for (const auto &[f, cell] : values)
            if (f && (r.*cell).set && !(r.*cell).Kept(Value(r.b, f)))
                return false;
        return true;
    }

    // Each changed row once, in the walk's order; the cursor ends on the last row walked.
    void WriteTree()
    {
        // Each tree field is paired with its cell member, in the order the fields are written.
        const std::pair<Field *, QtyCell ReqRow::*> quantities[] = {
            {ordQty_, &ReqRow::ordQty}, {ytQty_, &ReqRow::ytQty}, {pmcYtQty_, &ReqRow::pmcYtQty},
            {mrpQty_, &ReqRow::mrpQty}, {kQty_, &ReqRow::kQty},   {qty_, &ReqRow::qty},
            {pmcQty_, &ReqRow::pmcQty}, {pmcaQty_, &ReqRow::pmcaQty}, {qjmod_, &ReqRow::qjmod}};
        const std::pair<Field *, ValueCell ReqRow::*> values[] = {{ftype_, &ReqRow::ftype},
                                                                  {isKQty_, &ReqRow::isKQty},
                                                                  {staDate_, &ReqRow::staDate},
                                                                  {overDate_, &ReqRow::overDate}};
        if (order_.empty())
            return;
        treePos_.Build(d_);
        for (const int i : order_) {
            const ReqRow &r = rows_[i];
            if (!r.modified || Kept(r, quantities, values))
                continue;
            // Quantities write put, the exact number the walk chose; value fields write cur, which
            // is already coerced.
            treePos_.Go(d_, r.b);
            d_.edit();
            for (const auto &[f, cell] : quantities)
                if (f && (r.*cell).set)
                    f->setValue((r.*cell).put);
            for (const auto &[f, cell] : values)
                if (f && (r.*cell).set)
                    f->setValue((r.*cell).cur);
            d_.post();
        }
        // The cursor goes to the last row of the walk, even when that row was not written.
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
        // Rows are written in first-consumption order. The last consumed row is written last, so
        // the cursor ends there.
        for (const int s : stockWritten_)
            if (s != lastStock_)
                write(stock_[s]);
        write(stock_[lastStock_]);
    }

    // ---- the result rows, totalled once the requirement rows hold their values

    void ResetResults()
    {
        // Every existing result row is marked for reset. Its Pending entry has reset set and zero
        // totals, with dates not yet read, and pendingOf_[i] is i.
        DataSet *r = in_.Results;
        if (!r || !r->active())
            return;
        const std::vector<Bookmark> rows = r->allRows();
        resultPos_.Build(*r);
        auto f = [&](const char *n) { return r->findField(QString::fromLatin1(n)); };
        res_ = {f("ORDQTY"), f("YTQTY"), f("MRPQTY"), f("QTY"), f("STADATE"), f("OVERDATE"), f("QJMOD"), f("FTYPE"),
                f("PRODVKIS"), f("BOMTOTAL")};
        Field *mas = f("MASVKI"), *ord = f("ORDVKI"), *prod = f("PRODVKI"), *sub = f("SUBVKI");
        // OLDQTY is used only with QTY, since the reset copies QTY into it.
        oldQty_ = res_.qty ? f("OLDQTY") : nullptr;
        lQty_ = f("LQTY");
        boQty_ = f("BOQTY");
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
            // When several rows share a key, the first one takes the totals.
            if (!resultIndex_.contains(k))
                resultIndex_.insert(std::move(k), i);
        }
    }

    void Summarize(const ReqRow &row)
    {
        DataSet *r = in_.Results;
        if (!r || !r->active())
            return;
        QString product = row.prod;
        double usage = row.bomTotal;
        // Pass-through levels (7): the usage multiplies up to the product above them.
        QSet<QString> seen;
        // Climbs through type 7 parents with the same MASVKI and ORDVKI, multiplying their usages
        // and taking the topmost product. A product already seen stops the climb. Usage 2 under
        // type 7 rows of usage 3 and 4 gives 24.
        for (int a = row.parent; a >= 0; a = rows_[a].parent) {
            const ReqRow &up = rows_[a];
            if (up.typeDigit != 7 || up.mas != row.mas || up.ord != row.ord || seen.contains(up.prod))
                break;
            seen.insert(up.prod);
            usage *= up.bomTotal;
            product = up.prod;
        }
        // The key uses the row's own PRODVKI, not the product reached by the climb.
        ResultKey key{row.mas, row.ord, row.prod, row.sub};
        if (const auto found = resultIndex_.constFind(key); found != resultIndex_.cend()) {
            AddPending(row, found.value(), product, usage);
            return;
        }
        // A new result row: the requirement row's values as it holds them now.
        const Bookmark b = row.b;
        auto rf = [&](const char *n) { return r->findField(QString::fromLatin1(n)); };
        // A count of -1 is left unchanged.
        if (in_.ActiveRows && *in_.ActiveRows != -1)
            ++*in_.ActiveRows;
        const int count = r->recordCount();
        r->append();
        // FEntryID counts on from the rows already present: 12 rows give 13.
        if (Field *x = rf("FEntryID"))
            x->setValue(Variant(count + 1));
        if (Field *x = rf("QJMOD"); x && qjmod_)
            x->setValue(Value(b, qjmod_));
        // Blank data fields are copied from the same-named fields of the stored tree row, which
        // WriteTree has already written.
        for (int i = 0; i < r->fieldCount(); ++i) {
            Field &x = r->field(i);
            if (x.fieldKind() != vk::FieldKind::Data || !mrpcalc::Blank(x.value()))
                continue;
            if (Field *from = d_.findField(x.fieldName()))
                x.setValue(Value(b, from));
        }
        // ActiveVKI takes MASVKI when the row's FTYPE is 2 or more.
        if (Field *x = rf("ActiveVKI"); x && mrpcalc::NumAt(d_, b, ftype_) >= 2)
            x->setValue(Value(b, mas_));
        if (Field *x = rf("PRODVKIS"))
            x->setValue(Variant(product));
        if (Field *x = rf("BOMTOTAL"))
            x->setValue(Variant(usage));
        r->post();
        // The new row is indexed, so later rows with the same key add to it. pendingOf_ -1 makes
        // their first add read its current totals.
        resultIndex_.insert(std::move(key), static_cast<int>(resultRows_.size()));
        resultRows_.push_back(r->bookmark());
        pendingOf_.push_back(-1);
        resultPos_.Here(*r);
    }

    // A found result row's totals, dates and last values while the walk's rows are added.
    struct Pending {
        double ord = 0, yt = 0, mrp = 0, qty = 0;
        Variant sta, over;
        bool datesRead = false;
        Bookmark last; // the requirement row added last: its QJMOD and FTYPE
        bool reset = false; // the run's reset of the row is still to store
        bool ordAdded = false, added = false;
        QString product;
        double usage = 0;
    };

    void AddPending(const ReqRow &from, int index, const QString &product, double usage)
    {
        DataSet &r = *in_.Results;
        const Bookmark row = resultRows_[size_t(index)];
        // On the first add to a new row, its stored totals and dates are read, and later adds are
        // summed onto them. Rows that were reset already have an entry.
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
        // ORDQTY is totalled only when the tree has ORDQTY, and YTQTY only together with it.
        if (ordQty_) {
            p.ordAdded = true;
            p.ord += from.ordQty.n();
            if (ytQty_)
                p.yt += from.ytQty.n();
        }
        if (mrpQty_)
            p.mrp += from.mrpQty.n();
        if (qty_)
            p.qty += from.qty.n();
        const Variant &start = from.staDate.cur, &due = from.overDate.cur;
        const bool earlier = res_.staDate && staDate_ && !mrpcalc::Blank(start);
        const bool later = res_.overDate && overDate_ && !mrpcalc::Blank(due);
        // For a reset row, the dates are read lazily at the first dated add.
        if ((earlier || later) && !p.datesRead) {
            p.sta = res_.staDate ? r.valueAt(row, res_.staDate->index()) : Variant::null();
            p.over = res_.overDate ? r.valueAt(row, res_.overDate->index()) : Variant::null();
            p.datesRead = true;
        }
        // The earliest start and the latest due date win. A stored start of 100 followed by adds
        // of 95 and then 98 ends at 95.
        if (earlier && (p.sta.isNullOrUnassigned() || start.toOleDate() < p.sta.toOleDate()))
            p.sta = start;
        if (later && (p.over.isNullOrUnassigned() || due.toOleDate() > p.over.toOleDate()))
            p.over = due;
        // The product and usage of the last row added are the ones stored.
        p.product = product;
        p.usage = usage;
    }

    // What setting a result field to v would change: nothing when the row holds it already.
    static bool Holds(const DataSet &r, Bookmark row, const Field &f, const Variant &v)
    {
        // A stored number that can be read quickly is compared with what the field would store,
        // sign bit included. Anything else follows the blank and type rules of ValueCell::Kept.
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
    void StorePendingResults()
    {
        DataSet *r = in_.Results;
        if (!r || pendingRows_.empty())
            return;
        std::vector<std::pair<Field *, Variant>> writes;
        // A second set of the same field replaces the first. A reset's QTY 0 followed by a total
        // of 40 writes 40, once.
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
                // The current QTY is saved into OLDQTY before it is zeroed.
                if (oldQty_)
                    set(oldQty_, r->valueAt(row, res_.qty->index()));
                for (Field *x : {res_.mrpQty, lQty_, boQty_, res_.ordQty, res_.ytQty, res_.qty})
                    if (x)
                        set(x, Variant(0.0));
            }
            if (p.added && res_.qjmod && qjmod_)
                set(res_.qjmod, Value(p.last, qjmod_));
            if (p.added && res_.ftype && ftype_)
                set(res_.ftype, Value(p.last, ftype_));
            if (p.ordAdded && res_.ordQty)
                set(res_.ordQty, Variant(p.ord));
            if (p.ordAdded && res_.ytQty && ytQty_)
                set(res_.ytQty, Variant(p.yt));
            // MRPQTY and QTY are written even when nothing was added, so a reset row that no
            // walked row matches keeps its zeros.
            if (res_.mrpQty && mrpQty_)
                set(res_.mrpQty, Variant(p.mrp));
            if (res_.qty && qty_)
                set(res_.qty, Variant(p.qty));
            if (res_.staDate && !p.sta.isNullOrUnassigned())
                set(res_.staDate, p.sta);
            if (res_.overDate && !p.over.isNullOrUnassigned())
                set(res_.overDate, p.over);
            if (p.added && res_.prodvkis)
                set(res_.prodvkis, Variant(p.product));
            if (p.added && res_.bomTotal)
                set(res_.bomTotal, Variant(p.usage));
            // When the row already holds every value, it is neither edited nor posted.
            if (std::all_of(writes.begin(), writes.end(),
                            [&](const auto &w) { return Holds(*r, row, *w.first, w.second); }))
                continue;
            resultPos_.Go(*r, row);
            r->edit();
            for (const auto &[f, v] : writes)
                f->setValue(v);
            r->post();
        }
        // The cursor ends on the last pending row, even when that row was skipped.
        resultPos_.Go(*r, resultRows_[size_t(pendingRows_.back())]);
    }

    struct ResultFields {
        Field *ordQty = nullptr, *ytQty = nullptr, *mrpQty = nullptr, *qty = nullptr, *staDate = nullptr,
              *overDate = nullptr, *qjmod = nullptr, *ftype = nullptr, *prodvkis = nullptr, *bomTotal = nullptr;
    } res_;
    Field *oldQty_ = nullptr, *lQty_ = nullptr, *boQty_ = nullptr;
    std::vector<Bookmark> resultRows_;  // the rows reset, then the rows added
    std::vector<int> pendingOf_;        // by result row: its totals in pending_, -1 for none
    std::vector<Pending> pending_;
    std::vector<int> pendingRows_;      // the result rows to store, in order
    QHash<ResultKey, int> resultIndex_; // the first result row of each key

    const MrpCalcInput &in_;
    DataSet &d_;
    // Each pointer is null when the tree lacks the field.
    Field *keys_, *pans_, *sub_, *prod_, *mas_, *ord_, *ftype_, *ordQty_, *ytQty_, *pmcYtQty_, *mrpQty_, *kQty_, *qty_,
        *pmcQty_, *pmcaQty_, *isKQty_, *qjmod_, *staDate_, *overDate_, *phsProTime_, *prodCycle_, *pmcsDay_,
        *bomTotal_;
    std::vector<ReqRow> rows_;
    std::vector<int> visible_; // row indexes in the dataset's visible order
    std::vector<int> order_;   // row indexes, parents before children
    // Keys text to its index in rows_. Empty keys are absent.
    QHash<QString, int> byKey_;
    QHash<QString, Bookmark> itemRow_;
    // Stock key text to its index in stock_.
    QHash<QString, int> stockRow_;
    std::vector<StockCell> stock_;
    std::vector<int> stockWritten_;
    int lastStock_ = -1;
    QHash<QString, std::vector<QtyBand>> bands_;
    QHash<QString, bool> noStock_;
    // Per FTYPE digit: -1 not yet read, 0 unset, 1 set.
    signed char noStockByDigit_[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    Field *madeType_ = nullptr, *roundInt_ = nullptr, *itemQjmod_ = nullptr;
    Field *stockQty_ = nullptr, *stockRowField_ = nullptr;
    mrpcalc::Positions treePos_, stockPos_, resultPos_;
    bool paramsLoaded_ = false, summary_ = false;
    double headerQjmod_ = 0;
};

} // namespace

bool RunMrpOverArrays(const MrpCalcInput &in)
{
    // A missing or closed tree returns false, the same as a declined run.
    if (!in.Tree || !in.Tree->active())
        return false;
    return ArrayRun(in).Go();
}
