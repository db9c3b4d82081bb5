// DataSet master-detail link: a detail shows the rows whose first index fields (or, without an
// index, its fields of the same names) hold the master's current masterFields values, follows
// the master's scrolling, and gives new rows the master's key.
#include "dataset/DataSet.h"

#include "dataset/DataSetShared.h"

#include <QStringTokenizer>

#include <algorithm>

namespace vk {

void DataSet::setMasterSource(DataSet *master)
{
    if (master == master_)
        return;
    for (DataSet *m = master; m; m = m->master_)
        if (m == this)
            throw DataSetError(QStringLiteral("Circular master-detail link"));
    if (master_)
        std::erase(master_->details_, this);
    master_ = master;
    if (master_)
        master_->details_.push_back(this);
    masterChanged();
}

void DataSet::setMasterFields(const QString &fields)
{
    masterFields_ = fields.trimmed();
    masterChanged();
}

void DataSet::loadMasterKeys()
{
    masterKeys_.clear();
    detailKeys_.clear();
    masterEmpty_ = false;
    if (!master_ || masterFields_.isEmpty() || !active())
        return;
    // The detail side is the current index's fields.
    QString detailNames = indexFieldNames_;
    if (detailNames.isEmpty())
        for (const IndexDef &d : indexDefs_)
            if (d.name.compare(indexName_, Qt::CaseInsensitive) == 0)
                detailNames = d.fields;
    // Without an index (the index is often set after the link) the detail fields are the ones
    // named like the master fields.
    if (detailNames.isEmpty())
        detailNames = masterFields_;
    MasterLinkFields &link = masterLink_;
    const quint64 masterGeneration = master_->active() ? master_->fieldNames_.generation() : 0;
    if (link.source != master_ || link.masterGeneration != masterGeneration ||
        link.ownGeneration != fieldNames_.generation() || link.masterNames != masterFields_ ||
        link.detailNames != detailNames) {
        link = {};
        std::vector<Field *> masterFields;
        if (master_->active())
            masterFields = master_->fieldList(masterFields_);
        std::vector<Field *> detail = fieldList(detailNames);
        if (detail.size() < masterFields.size())
            throw DataSetError(QStringLiteral("%1: the index needs as many fields as the master fields '%2'")
                                   .arg(name, masterFields_));
        detail.resize(masterFields.size());
        link = {masterFields_,           detailNames,      master_, masterGeneration, fieldNames_.generation(),
                std::move(masterFields), std::move(detail)};
    }
    detailKeys_ = link.detail;
    if (!master_->active() || (master_->recordCount() == 0 && master_->state() != DataSetState::Insert)) {
        masterEmpty_ = true;
        return;
    }
    for (Field *f : link.master)
        masterKeys_.append(f->value());
}

bool DataSet::inMasterRange(quint32 row, MasterWalk *walk) const
{
    if (masterEmpty_)
        return false;
    // The lines of one master share its key: a row whose key texts are stored byte for byte as
    // those of a row already found in range is in range too, and no key is decoded for it.
    const RecordStore &store = shared_->store;
    const auto storedAsText = [&](const Field *f) {
        return f->kind_ != FieldKind::Lookup && f->column_ >= 0 && f->column_ < store.columnCount() &&
               store.isTextColumn(f->column_) && f->dataType() != FieldType::Bcd && f->dataType() != FieldType::FmtBcd;
    };
    if (walk && walk->first != ~0u && std::all_of(detailKeys_.begin(), detailKeys_.end(), [&](const Field *f) {
            return store.compare(row, walk->first, f->column_, false) == 0;
        }))
        return true;
    for (size_t i = 0; i < detailKeys_.size(); ++i) {
        Variant v = rowFieldValue(row, *detailKeys_[i]);
        const Variant &key = masterKeys_[static_cast<qsizetype>(i)];
        if (key.isNullOrUnassigned() || v.isNullOrUnassigned() || Variant::compare(v, key) != 0) {
            // Keys of different kinds (an integer key against a text) compare by their text.
            if (key.isNullOrUnassigned() || v.isNullOrUnassigned() || v.toString() != key.toString())
                return false;
        }
    }
    if (walk) {
        if (walk->first == ~0u && std::all_of(detailKeys_.begin(), detailKeys_.end(), storedAsText))
            walk->first = row;
        else
            walk->alike = false;
    }
    return true;
}

bool DataSet::linksByMasterField(const QString &name) const
{
    for (const QStringView part : QStringTokenizer(masterFields_, QLatin1Char(';'), Qt::SkipEmptyParts))
        if (part.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void DataSet::masterChanged()
{
    if (!active())
        return;
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        return; // the detail's edit stays on its row
    loadMasterKeys();
    std::vector<quint32> rows = visibleRows();
    // A master that moved or posted without changing which rows follow it (a header posted
    // before a save) leaves the detail as it is, as a range that did not change does: the
    // cursor stays and the views hear nothing, so a grid neither scrolls nor repaints its rows.
    if (rows == view_)
        return;
    showRows(std::move(rows), false);
    bof_ = true;
}

void DataSet::fillMasterKeys()
{
    // A master row still being entered may have got its keys after the detail last followed
    // it (defaults fill them once the row began): the new detail row takes them as they are now.
    if (master_ && master_->active() &&
        (master_->state() == DataSetState::Insert || master_->state() == DataSetState::Edit))
        loadMasterKeys();
    if (!master_ || detailKeys_.empty() || masterEmpty_)
        return;
    for (size_t i = 0; i < detailKeys_.size(); ++i) {
        Field *f = detailKeys_[i];
        try {
            buffer_[f->index()] = coerceToFieldType(f->dataType(), masterKeys_[static_cast<qsizetype>(i)], f->size());
        } catch (const VariantError &) {
            // A key that does not fit the detail field is left for the user to fill.
        }
    }
}

} // namespace vk
