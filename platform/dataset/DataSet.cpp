// DataSet structure: fields, opening and closing, shared rows, observers.
#include "dataset/DataSet.h"

#include "dataset/DataSetShared.h"
#include "dataset/FilterExpr.h"

#include <QVarLengthArray>

#include <algorithm>
#include <utility>

namespace vk {

DataSetError::DataSetError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

DataSet::DataSet() = default;

// Tears down every link in both directions, so nothing else keeps a pointer into this dataset: the
// details lose their master, the master drops this detail, the shared rows drop this cursor, and
// lookup fields elsewhere forget it.
DataSet::~DataSet()
{
    for (DataSet *d : details_)
        d->master_ = nullptr;
    if (master_)
        std::erase(master_->details_, this);
    if (shared_)
        std::erase(shared_->cursors, this);
    // Lookup fields and views elsewhere must not keep pointing here.
    for (Field *f : lookupUsers_)
        f->lookupDataSet_ = nullptr;
    // These are this dataset's own lookup fields. Each is taken off the users list of the dataset
    // it reads, so that dataset will not later clear a pointer into a field destroyed here.
    for (Field *f : lookupUsersOfOthers())
        if (f->lookupDataSet_)
            std::erase(f->lookupDataSet_->lookupUsers_, f);
    // Works on a copy because an observer may call removeObserver from dataSetDestroyed, which
    // would change observers_ during the loop.
    auto observers = observers_;
    for (DataSetObserver *o : observers)
        o->dataSetDestroyed(*this);
}

std::vector<Field *> DataSet::lookupUsersOfOthers() const
{
    std::vector<Field *> out;
    for (const auto &f : fields_)
        if (f->kind_ == FieldKind::Lookup)
            out.push_back(f.get());
    return out;
}

void DataSet::requireActive() const
{
    if (!active())
        throw DataSetError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void DataSet::requireWritable() const
{
    requireActive();
    if (readOnly_)
        throw DataSetError(QStringLiteral("Cannot modify a read-only dataset"));
}

void DataSet::requireBrowse(const char *action) const
{
    requireActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        throw DataSetError(
            QStringLiteral("Cannot %1 while the dataset is in edit or insert mode").arg(QLatin1String(action)));
}

void DataSet::createDataSet()
{
    // Passes a copy, so inside the overload defs does not alias fieldDefs_, which that overload
    // reassigns while still reading defs.
    createDataSet(FieldDefs(fieldDefs_));
}

void DataSet::createDataSet(const FieldDefs &defs)
{
    createDataSet(defs, nullptr);
}

void DataSet::createDataSet(const FieldDefs &defs, const std::function<void(DataSetShared &)> &fill)
{
    FieldNameSet defNames;
    defNames.reserve(defs.size());
    // Every def is checked before anything changes. A bad list throws and leaves the dataset, its
    // fields and its rows as they were.
    for (int i = 0; i < defs.size(); ++i) {
        if (!validFieldName(defs[i].name))
            throw DataSetError(QStringLiteral("Field %1 has no valid name").arg(i + 1));
        if (defs[i].type == FieldType::Unknown)
            throw DataSetError(QStringLiteral("Field '%1' has no type").arg(defs[i].name));
        if (!defNames.insert(defs[i].name))
            throw DataSetError(QStringLiteral("Duplicate field name '%1'").arg(defs[i].name));
    }
    // A reload most often brings the same fields back: their names keep their places, and
    // their settings.
    const FieldNameIndex names = fieldNames_;
    // Taken before the close below, because dropShared destroys the data fields and invalidates
    // fieldNames_.
    std::vector<FieldSettings> kept;
    for (const auto &f : fields_)
        if (f->kind_ == FieldKind::Data)
            kept.push_back(f->settings());
    // Calculated and lookup fields of a closed dataset survive reopening.
    if (!fill)
        close();
    else if (active())
        dropShared(); // the details follow the rows loaded, once
    // Calculated and lookup fields survive unless a new def takes their name, compared
    // case-insensitively. For example, a calculated "TOTAL" is dropped when defs holds "total",
    // and it is destroyed by the clear below.
    std::vector<std::unique_ptr<Field>> extra;
    for (auto &f : fields_) {
        bool clash = std::any_of(defs.begin(), defs.end(), [&](const FieldDef &d) {
            return d.name.compare(f->fieldName(), Qt::CaseInsensitive) == 0;
        });
        if (f->kind_ != FieldKind::Data && !clash)
            extra.push_back(std::move(f));
    }
    fields_.clear();
    auto shared = std::make_shared<DataSetShared>();
    shared->defs = defs;
    shared->dataFields = static_cast<int>(defs.size());
    QList<FieldType> types;
    for (const FieldDef &d : defs)
        types.append(d.type);
    shared->store = RecordStore(types);
    fieldDefs_ = defs;
    // For a data field, the field index and the store column are the same number i.
    for (int i = 0; i < defs.size(); ++i)
        fields_.push_back(std::unique_ptr<Field>(new Field(this, defs[i], FieldKind::Data, i, i)));
    // Settings follow a field by name. A field that is no longer in defs simply loses its
    // settings.
    for (const FieldSettings &k : kept)
        for (auto &f : fields_)
            if (f->fieldName().compare(k.name, Qt::CaseInsensitive) == 0) {
                f->applySettings(k);
                break;
            }
    // Survivors are renumbered after the data fields. With 3 defs, a calculated then a lookup
    // survivor become indices 3 and 4, and the calculated one also gets store column 3. The lookup
    // field gets no column.
    for (auto &f : extra) {
        f->index_ = static_cast<int>(fields_.size());
        if (f->kind_ == FieldKind::Calculated) {
            f->column_ = static_cast<int>(shared->defs.size());
            shared->defs.append(f->def_);
            shared->store.addColumn(f->def_.type);
        }
        fields_.push_back(std::move(f));
    }
    fieldNames_.adopt(names, fields_);
    if (!fill) {
        attachShared(std::move(shared));
        return;
    }
    // Unlike attachShared, the view is not built until the rows are in and the calculated fields
    // computed.
    bindShared(std::move(shared));
    try {
        fill(*shared_);
        computeAllCalcFields();
    } catch (...) {
        // Shown as the empty dataset it was before the rows came.
        showRows({}, false);
        throw;
    }
    rebuildView(false);
}

void DataSet::attachShared(std::shared_ptr<DataSetShared> shared)
{
    bindShared(std::move(shared));
    rebuildView(false);
    for (DataSet *d : details_)
        d->masterChanged();
}

void DataSet::bindShared(std::shared_ptr<DataSetShared> shared)
{
    // A dataset is in at most one cursors list: it leaves the old shared rows before joining the
    // new ones.
    if (shared_)
        std::erase(shared_->cursors, this);
    shared_ = std::move(shared);
    shared_->cursors.push_back(this);
    state_ = DataSetState::Browse;
    buffer_.clear();
    modified_ = false;
    // An index or filter set while closed applies now; a bad one is dropped rather than
    // leaving the dataset unusable.
    try {
        // A failure here or in the filter parse is swallowed by switching the ordering or
        // filtering off. The open itself still succeeds.
        updateSortKeys();
    } catch (const DataSetError &) {
        sortKeys_.clear();
    }
    if (filtered_) {
        try {
            filterExpr_ = FilterExpr::parse(filterText_, *this);
        } catch (const DataSetError &) {
            filtered_ = false;
            filterExpr_.reset();
        }
    }
    if (master_)
        loadMasterKeys();
}

void DataSet::close()
{
    // Closing a closed dataset does nothing, and its details are not told again.
    if (!active())
        return;
    dropShared();
    for (DataSet *d : details_)
        d->masterChanged();
}

void DataSet::dropShared()
{
    if (shared_)
        std::erase(shared_->cursors, this);
    shared_.reset();
    // Only calculated and lookup fields remain. They are renumbered from 0 so that field(i) still
    // matches index_.
    std::erase_if(fields_, [](const std::unique_ptr<Field> &f) { return f->kind_ == FieldKind::Data; });
    for (int i = 0; i < fieldCount(); ++i)
        fields_[i]->index_ = i;
    fieldNames_.invalidate();
    view_.clear();
    // The same empty cursor as a never-opened dataset: no current row, with both bof and eof set.
    cur_ = -1;
    bof_ = eof_ = true;
    state_ = DataSetState::Inactive;
    buffer_.clear();
    filterExpr_.reset();
    touch();
    notify(DataSetObserver::Change::Reset);
}

Field &DataSet::addCalculatedField(const QString &name, FieldType type, int size)
{
    if (findField(name))
        throw DataSetError(QStringLiteral("Duplicate field name '%1'").arg(name));
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        throw DataSetError(QStringLiteral("Cannot add a field while the dataset is in edit or insert mode"));
    FieldDef def(name, type, size);
    // On a closed dataset the column stays -1. The next createDataSet gives the field a store
    // column after the data columns.
    int column = -1;
    if (shared_) {
        column = static_cast<int>(shared_->defs.size());
        shared_->defs.append(def);
        shared_->store.addColumn(type);
        // Clones see the column through their own field lists only when they add it too.
    }
    // The index is fieldCount() taken before the push, so the new field is always the last.
    fields_.push_back(std::unique_ptr<Field>(new Field(this, def, FieldKind::Calculated, fieldCount(), column)));
    fieldNames_.invalidate();
    // Fills the new column for the rows already held.
    if (shared_)
        computeAllCalcFields();
    touch();
    notify(DataSetObserver::Change::Reset);
    return *fields_.back();
}

Field &DataSet::addLookupField(const QString &name, FieldType type, int size, const QString &keyFields,
                               DataSet *lookupDataSet, const QString &lookupKeyFields, const QString &resultField)
{
    if (findField(name))
        throw DataSetError(QStringLiteral("Duplicate field name '%1'").arg(name));
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        throw DataSetError(QStringLiteral("Cannot add a field while the dataset is in edit or insert mode"));
    // A lookup field never gets a store column (-1). Its value comes through setLookup's link to
    // the other dataset.
    fields_.push_back(
        std::unique_ptr<Field>(new Field(this, FieldDef(name, type, size), FieldKind::Lookup, fieldCount(), -1)));
    fieldNames_.invalidate();
    Field &f = *fields_.back();
    f.setLookup(lookupDataSet, keyFields, lookupKeyFields, resultField);
    touch();
    notify(DataSetObserver::Change::Reset);
    return f;
}

Field *DataSet::findField(const QString &name) const
{
    const int i = fieldNames_.find(fields_, name);
    return i < 0 ? nullptr : fields_[static_cast<size_t>(i)].get();
}

Field &DataSet::fieldByName(const QString &name) const
{
    if (Field *f = findField(name))
        return *f;
    // With name "Orders" the message reads "Orders: Field 'X' not found". With no name it has no
    // prefix.
    QString owner = this->name.isEmpty() ? QString() : this->name + QStringLiteral(": ");
    throw DataSetError(QStringLiteral("%1Field '%2' not found").arg(owner, name));
}

std::vector<Field *> DataSet::fieldList(const QString &names) const
{
    std::vector<Field *> out;
    // Splitting "A; ;B" gives "A", " ", "B". The blank part trims to empty and is skipped, which
    // leaves A and B. Any unknown name throws before a list is returned.
    for (const QString &n : names.split(u';', Qt::SkipEmptyParts)) {
        QString t = n.trimmed();
        if (!t.isEmpty())
            out.push_back(&fieldByName(t));
    }
    return out;
}

void DataSet::touch()
{
    ++version_;
}

void DataSet::notify(DataSetObserver::Change change, int position, bool currentFollows)
{
    // While controls are disabled, row and structure notices collapse into one pending Reset.
    // Cursor and state notices are dropped outright.
    if (disableCount_ > 0) {
        if (change != DataSetObserver::Change::CurrentChanged && change != DataSetObserver::Change::StateChanged)
            pendingReset_ = true;
        return;
    }
    // Observers may remove themselves while being told. A header's editors are told of every
    // value set: the copy stays off the heap.
    const QVarLengthArray<DataSetObserver *, 32> copy(observers_.begin(), observers_.end());
    // Told of this notice only: one an observer causes meanwhile says its own.
    struct Follows {
        bool &flag;
        const bool was;
        // Restores the previous flag on every exit, including an observer throwing. A nested
        // notify sets and restores its own value.
        ~Follows() { flag = was; }
    } follows{currentChangeFollows_, std::exchange(currentChangeFollows_, currentFollows)};
    // Membership is checked again before each call, so an observer removed by an earlier one in
    // this loop is not told.
    for (DataSetObserver *o : copy)
        if (std::find(observers_.begin(), observers_.end(), o) != observers_.end())
            o->dataSetChanged(*this, change, position);
}

void DataSet::addObserver(DataSetObserver *o)
{
    // Adding an observer twice has no effect, so it is told each change only once.
    if (std::find(observers_.begin(), observers_.end(), o) == observers_.end())
        observers_.push_back(o);
}

void DataSet::removeObserver(DataSetObserver *o)
{
    std::erase(observers_, o);
}

std::size_t DataSet::memoryBytes() const
{
    // An estimate taken from capacities, so reserved space counts. A closed dataset counts only
    // itself and its view.
    std::size_t n = sizeof(*this) + view_.capacity() * sizeof(quint32);
    if (shared_)
        n += shared_->store.memoryBytes() + shared_->status.capacity() + shared_->order.capacity() * sizeof(quint32) +
             static_cast<std::size_t>(shared_->original.capacity()) * 16;
    return n;
}

} // namespace vk
