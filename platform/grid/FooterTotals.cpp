// Footer totals kept change by change (see FooterTotals.h).
#include "grid/FooterTotals.h"

#include "format/FormatCache.h"

#include <cmath>

namespace vk {

namespace {
constexpr double kNothing = std::numeric_limits<double>::quiet_NaN();
}

FooterTotals::FooterTotals(GridModel *model, QObject *parent)
    : QObject(parent)
    , model_(model)
{
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        if (model_->dataSet() != ds_ || accs_.size() != static_cast<std::size_t>(model_->columns()->count()))
            attach();
    });
    // Columns re-laid out or changed may bring other footers: count again.
    connect(model_->columns(), &GridColumns::layoutChanged, this, [this] { attach(); });
    connect(model_->columns(), &GridColumns::columnChanged, this, [this](int column) { columnChanged(column); });
    connect(model_->columns(), &GridColumns::footerTextChanged, this, &FooterTotals::changed);
    attach();
}

FooterTotals::~FooterTotals()
{
    if (ds_)
        ds_->removeObserver(this);
}

void FooterTotals::dataSetDestroyed(DataSet &)
{
    ds_ = nullptr;
    accs_.clear();
}

void FooterTotals::attach()
{
    if (ds_ != model_->dataSet()) {
        if (ds_)
            ds_->removeObserver(this);
        ds_ = model_->dataSet();
        if (ds_)
            ds_->addObserver(this);
    }
    rescan();
}

// A column changed in place (made read-only, say): its totals stand unless its footer or field
// did change; the footer is drawn again either way.
void FooterTotals::columnChanged(int column)
{
    if (ds_ == model_->dataSet() && column >= 0 && static_cast<std::size_t>(column) < accs_.size() &&
        accs_.size() == static_cast<std::size_t>(model_->columns()->count())) {
        const Acc &a = accs_[static_cast<std::size_t>(column)];
        const FooterKind kind = model_->columns()->at(column).footer;
        const bool summed = kind == FooterKind::Sum || kind == FooterKind::Count || kind == FooterKind::Avg;
        if (a.kind == kind && a.field == (summed ? model_->fieldAt(column) : nullptr)) {
            emit changed();
            return;
        }
    }
    attach();
}

double FooterTotals::number(const Variant &v)
{
    if (v.isNullOrUnassigned())
        return kNothing;
    try {
        return v.toDouble();
    } catch (const VariantError &) {
        return kNothing; // a text that is no number adds nothing
    }
}

Variant FooterTotals::rowValue(const Acc &a, int position) const
{
    if (ds_->state() == DataSetState::Edit && position == ds_->recNo() - 1)
        return a.field->value(); // the edit buffer
    const Bookmark b = ds_->rowAt(position);
    return b.isValid() ? ds_->valueAt(b, a.field->index()) : Variant::null();
}

void FooterTotals::setRow(Acc &a, quint32 row, double v)
{
    if (row >= a.byRow.size())
        a.byRow.resize(std::max<std::size_t>(row + 1, a.byRow.size() * 2), kNothing);
    const double old = a.byRow[row];
    if (!std::isnan(old)) {
        a.sum -= old;
        --a.count;
    }
    if (!std::isnan(v)) {
        a.sum += v;
        ++a.count;
    }
    a.byRow[row] = v;
}

void FooterTotals::rescan(bool announce)
{
    ++rescans_;
    accs_.assign(model_->columns()->count(), Acc());
    bool any = false;
    for (int c = 0; c < model_->columns()->count(); ++c) {
        Acc &a = accs_[c];
        a.kind = model_->columns()->at(c).footer;
        a.field = model_->fieldAt(c);
        if (a.kind == FooterKind::Sum || a.kind == FooterKind::Count || a.kind == FooterKind::Avg)
            any = any || a.field;
        else
            a.field = nullptr;
    }
    if (any && ds_ && ds_->active()) {
        std::vector<Acc *> summed;
        for (Acc &a : accs_)
            if (a.field)
                summed.push_back(&a);
        // Row by row, all the footers of a row together: the dataset walks a row's texts once
        // for them all.
        const int n = ds_->recordCount();
        std::vector<quint32> rows(static_cast<std::size_t>(n));
        const int editing = ds_->state() == DataSetState::Edit ? ds_->recNo() - 1 : -1;
        std::vector<int> fieldIndexes;
        for (Acc *a : summed) {
            a->byRow.assign(static_cast<std::size_t>(n), kNothing);
            fieldIndexes.push_back(a->field->index());
        }
        for (int p = 0; p < n; ++p) {
            const Bookmark b = ds_->rowAt(p);
            rows[static_cast<std::size_t>(p)] = b.row;
            for (std::size_t i = 0; i < summed.size(); ++i) {
                Acc &a = *summed[i];
                // Numbers straight from the rows where the dataset has them without a Variant:
                // a decimal column through Variants costs a text parse per row.
                double v;
                if (p == editing || !ds_->quickNumberAt(b, fieldIndexes[i], v))
                    v = number(rowValue(a, p));
                if (b.row >= a.byRow.size())
                    a.byRow.resize(std::max<std::size_t>(b.row + 1, a.byRow.size() * 2), kNothing);
                a.byRow[b.row] = v;
            }
        }
        // Then each footer adds its rows up in their order, the sum kept out of memory meanwhile.
        for (Acc *a : summed) {
            long double sum = 0;
            qint64 count = 0;
            for (const quint32 row : rows) {
                const double v = a->byRow[row];
                if (!std::isnan(v)) {
                    sum += v;
                    ++count;
                }
            }
            a->sum = sum;
            a->count = count;
        }
        if (ds_->state() == DataSetState::Insert)
            for (Acc *a : summed)
                a->pending = number(a->field->value());
    }
    if (announce)
        emit changed();
}

void FooterTotals::dataSetChanged(DataSet &ds, Change change, int position)
{
    if (&ds != ds_)
        return;
    switch (change) {
    case Change::Reset: {
        // A reload that leaves every total as it was leaves the footer undrawn. What else a reset
        // shows otherwise (a pattern, the columns) the grid draws again on its own.
        std::vector<Variant> before(accs_.size());
        for (std::size_t c = 0; c < accs_.size(); ++c)
            before[c] = total(static_cast<int>(c));
        rescan(false);
        bool same = before.size() == accs_.size();
        for (std::size_t c = 0; same && c < accs_.size(); ++c) {
            const Variant now = total(static_cast<int>(c));
            same = before[c].type() == now.type() && before[c] == now;
        }
        if (!same)
            emit changed();
        return;
    }
    case Change::RowInserted:
    case Change::RowAboutToBeRemoved:
    case Change::RowChanged: break;
    case Change::StateChanged:
        if (ds.state() != DataSetState::Insert) {
            bool had = false;
            for (Acc &a : accs_) {
                had = had || !std::isnan(a.pending);
                a.pending = kNothing;
            }
            if (had)
                emit changed();
        }
        return;
    default: return;
    }
    bool any = false;
    for (Acc &a : accs_) {
        if (!a.field)
            continue;
        any = true;
        if (change == Change::RowChanged && ds.state() == DataSetState::Insert) {
            a.pending = number(a.field->value());
            continue;
        }
        const Bookmark b = ds.rowAt(position);
        if (!b.isValid())
            continue;
        setRow(a, b.row, change == Change::RowAboutToBeRemoved ? kNothing : number(rowValue(a, position)));
    }
    if (any)
        emit changed();
}

Variant FooterTotals::total(int column) const
{
    if (column < 0 || column >= static_cast<int>(accs_.size()) || !accs_[column].field)
        return Variant::null();
    const Acc &a = accs_[column];
    long double sum = a.sum;
    qint64 count = a.count;
    if (!std::isnan(a.pending)) {
        sum += a.pending;
        ++count;
    }
    switch (a.kind) {
    case FooterKind::Sum: return Variant(static_cast<double>(sum));
    case FooterKind::Count: return Variant(count);
    case FooterKind::Avg: return count == 0 ? Variant::null() : Variant(static_cast<double>(sum / count));
    default: return Variant::null();
    }
}

QString FooterTotals::text(int column) const
{
    if (column < 0 || column >= model_->columns()->count())
        return QString();
    const GridColumn &c = model_->columns()->at(column);
    if (c.footer == FooterKind::Custom)
        return c.footerText;
    const Variant v = total(column);
    if (v.isNullOrUnassigned())
        return QString();
    if (c.footer == FooterKind::Count)
        return c.footerFormat.isEmpty() ? v.toString() : formatNumber(v.toDouble(), c.footerFormat);
    const QString pattern = c.footerFormat.isEmpty() ? model_->displayFormatOf(column) : c.footerFormat;
    // Totals of exact values are shown without the noise of binary fractions.
    return formatNumber(v.toDouble(), pattern.isEmpty() ? QStringLiteral("0.##########") : pattern);
}

} // namespace vk
