// The data grid's row order and title filters, both through the dataset (see DataGrid.h).
#include "grid/DataGrid.h"

#include "grid/GridHeader.h"

#include <QMenu>

#include <map>

namespace vk {

namespace {
const QString kTitleOrder = QStringLiteral("GRID_TITLE_ORDER");

// A value as a literal of the dataset's filter language.
QString filterLiteral(const Variant &v)
{
    switch (v.type()) {
    case VariantType::Bool: return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case VariantType::Int:
    case VariantType::Double:
    case VariantType::Currency:
    case VariantType::Bcd: return v.toString();
    case VariantType::DateTime: return u'\'' + formatOleDate(v.toOleDate()) + u'\'';
    default: {
        QString text = v.toString();
        text.replace(u'\'', QStringLiteral("''"));
        return u'\'' + text + u'\'';
    }
    }
}

struct VariantLess {
    bool operator()(const Variant &a, const Variant &b) const { return Variant::compare(a, b) < 0; }
};
} // namespace

void DataGrid::onTitleClicked(int column)
{
    if (!sortOnClick_ || column < 0)
        return;
    const Qt::SortOrder order =
        sortColumn_ == column && sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    sortByColumnField(column, order);
}

bool DataGrid::sortByColumnField(int column, Qt::SortOrder order)
{
    DataSet *ds = dataSet();
    Field *f = model_->fieldAt(column);
    if (!ds || !ds->active() || !f || f->fieldKind() == FieldKind::Lookup)
        return false;
    IndexDef index;
    index.name = kTitleOrder;
    index.fields = f->fieldName();
    index.descending = order == Qt::DescendingOrder;
    if (sortColumn_ == -1) {
        baseIndexFields_ = ds->indexFieldNames();
        baseIndexName_ = ds->indexName();
    }
    try {
        ds->setIndexFieldNames(QString());
        ds->addIndex(index);
        ds->setIndexName(kTitleOrder);
    } catch (const DataSetError &) {
        return false;
    }
    sortColumn_ = column;
    sortOrder_ = order;
    header_->setSortColumn(column, order);
    return true;
}

QStringList DataGrid::titleFilterValues(int column) const
{
    DataSet *ds = dataSet();
    Field *f = model_->fieldAt(column);
    if (!ds || !f)
        return {};
    std::map<Variant, bool, VariantLess> seen;
    for (Bookmark b : ds->allRows())
        seen.emplace(ds->valueAt(b, f->index()), true);
    QStringList texts;
    for (const auto &[value, _] : seen) {
        const QString text = model_->textFor(column, value);
        if (!text.isEmpty() && !texts.contains(text))
            texts.append(text);
    }
    texts.sort(Qt::CaseInsensitive);
    return texts;
}

void DataGrid::setTitleFilter(int column, const QString &text)
{
    if (text.isEmpty())
        titleFilters_.remove(column);
    else
        titleFilters_.insert(column, text);
    applyFilters();
    emit titleFilterChanged(column, text);
}

void DataGrid::setSearchText(const QString &text)
{
    searchText_ = text;
    applyFilters();
}

QString DataGrid::searchCondition() const
{
    // As the title filters do, by the values whose shown text holds the search text, so that
    // what is matched is what the cell shows (pick lists, lookups, formats).
    DataSet *ds = dataSet();
    QStringList any;
    for (int column : shownColumns()) {
        Field *f = model_->fieldAt(column);
        if (!f)
            continue;
        std::map<Variant, bool, VariantLess> values;
        for (Bookmark b : ds->allRows()) {
            const Variant v = ds->valueAt(b, f->index());
            if (!v.isNullOrUnassigned() && !values.count(v) &&
                model_->textFor(column, v).contains(searchText_, Qt::CaseInsensitive))
                values.emplace(v, true);
        }
        if (values.empty())
            continue;
        QStringList literals;
        for (const auto &[v, _] : values)
            literals.append(filterLiteral(v));
        any.append(u'[' + f->fieldName() + QStringLiteral("] IN (") + literals.join(u',') + u')');
    }
    if (any.isEmpty())
        return QStringLiteral("1 = 0");
    return u'(' + any.join(QStringLiteral(" OR ")) + u')';
}

void DataGrid::applyFilters()
{
    DataSet *ds = dataSet();
    if (!ds)
        return;
    if (!filtering_) {
        baseFilter_ = ds->filter();
        baseFiltered_ = ds->filtered();
    }
    QStringList parts;
    if (baseFiltered_ && !baseFilter_.trimmed().isEmpty())
        parts.append(u'(' + baseFilter_ + u')');
    for (auto it = titleFilters_.constBegin(); it != titleFilters_.constEnd(); ++it) {
        Field *f = model_->fieldAt(it.key());
        if (!f)
            continue;
        // Every value showing the picked text (a pick list or lookup may show one text for several).
        std::map<Variant, bool, VariantLess> values;
        for (Bookmark b : ds->allRows()) {
            const Variant v = ds->valueAt(b, f->index());
            if (!v.isNullOrUnassigned() && !values.count(v) && model_->textFor(it.key(), v) == it.value())
                values.emplace(v, true);
        }
        const QString name = u'[' + f->fieldName() + u']';
        QStringList literals;
        for (const auto &[v, _] : values)
            literals.append(filterLiteral(v));
        parts.append(literals.isEmpty()     ? name + QStringLiteral(" = NULL AND ") + name + QStringLiteral(" <> NULL")
                     : literals.size() == 1 ? name + QStringLiteral(" = ") + literals.front()
                                            : name + QStringLiteral(" IN (") + literals.join(u',') + u')');
    }
    if (!searchText_.isEmpty())
        parts.append(searchCondition());
    if (titleFilters_.isEmpty() && searchText_.isEmpty()) {
        filtering_ = false;
        ds->setFilter(baseFilter_);
        ds->setFiltered(baseFiltered_);
        return;
    }
    filtering_ = true;
    ds->setFilter(parts.join(QStringLiteral(" AND ")));
    ds->setFiltered(true);
}

void DataGrid::dropTitleOrderAndFilters()
{
    // The dataset goes back to its own order and filter, as the title shows it.
    DataSet *ds = dataSet();
    titleFilters_.clear();
    searchText_.clear();
    if (filtering_ && ds) {
        ds->setFilter(baseFilter_);
        ds->setFiltered(baseFiltered_);
    }
    filtering_ = false;
    if (sortColumn_ != -1 && ds) {
        if (baseIndexFields_.isEmpty())
            ds->setIndexName(baseIndexName_);
        else
            ds->setIndexFieldNames(baseIndexFields_);
    }
    sortColumn_ = -1;
    if (header_->sortColumn() != -1)
        header_->setSortColumn(-1, Qt::AscendingOrder);
}

void DataGrid::showTitleFilterMenu(int column, const QPoint &globalPos)
{
    if (filterMenu_)
        filterMenu_->deleteLater();
    filterMenu_ = new QMenu(this);
    filterMenu_->setObjectName(QStringLiteral("TitleFilterMenu"));
    filterMenu_->addAction(QStringLiteral(u"(全部)"), this, [this, column] { clearTitleFilter(column); });
    const QString current = titleFilter(column);
    for (const QString &text : titleFilterValues(column)) {
        QAction *a = filterMenu_->addAction(text, this, [this, column, text] { setTitleFilter(column, text); });
        a->setCheckable(true);
        a->setChecked(text == current);
    }
    connect(filterMenu_, &QMenu::aboutToHide, filterMenu_, &QObject::deleteLater);
    filterMenu_->popup(globalPos);
}

} // namespace vk
