// DataSet editing: the edit buffer, Append/Insert/Edit/Post/Cancel/Delete, field values,
// required fields and calculated fields.
#include "dataset/DataSet.h"

#include "dataset/DataSetShared.h"

#include <QScopeGuard>
#include <QVarLengthArray>

#include <algorithm>
#include <utility>

namespace vk {

void DataSet::checkBrowseMode()
{
    requireActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        if (modified_)
            post();
        else
            cancel();
    }
}

Variant DataSet::rowFieldValue(quint32 row, const Field &f) const
{
    if (f.kind_ == FieldKind::Lookup) {
        VariantList values;
        for (Field *k : fieldList(f.keyFields_))
            values.append(rowFieldValue(row, *k));
        return f.lookupValue(values);
    }
    if (row >= shared_->store.rowCount() || f.column_ < 0 || f.column_ >= shared_->store.columnCount())
        return Variant::null();
    return shared_->store.get(row, f.column_);
}

Variant DataSet::fieldValue(const Field &f) const
{
    if (!active())
        return Variant::null();
    if (state_ == DataSetState::CalcFields) {
        if (f.kind_ == FieldKind::Calculated)
            return buffer_.value(f.index_, Variant::null());
        return rowFieldValue(calcRow_, f);
    }
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        if (f.kind_ != FieldKind::Lookup) {
            const Variant &v = f.index_ < buffer_.size() ? buffer_[f.index_] : Variant::null();
            if (state_ == DataSetState::Edit && v.type() == VariantType::Unassigned &&
                !(static_cast<size_t>(f.index_) < touched_.size() && touched_[f.index_]))
                return rowFieldValue(currentRow(), f);
            return v;
        }
        // A lookup field reads the keys of the buffer.
        VariantList values;
        for (Field *k : fieldList(f.keyFields_))
            values.append(fieldValue(*k));
        return f.lookupValue(values);
    }
    quint32 row = currentRow();
    if (row == 0xFFFFFFFFu)
        return Variant::null();
    return rowFieldValue(row, f);
}

void DataSet::setFieldValue(Field &f, const Variant &v)
{
    if (state_ == DataSetState::CalcFields) {
        if (f.kind_ != FieldKind::Calculated)
            throw DataSetError(QStringLiteral("Field '%1' cannot be modified").arg(f.fieldName()));
        buffer_[f.index_] = coerceToFieldType(f.dataType(), v, f.size());
        return;
    }
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        throw DataSetError(QStringLiteral("Dataset not in edit or insert mode"));
    if (f.kind_ == FieldKind::Lookup)
        throw DataSetError(QStringLiteral("Field '%1' cannot be modified").arg(f.fieldName()));
    Variant value = [&] {
        try {
            return coerceToFieldType(f.dataType(), v, f.size());
        } catch (const VariantError &e) {
            throw DataSetError(QStringLiteral("Field '%1': %2").arg(f.fieldName(), e.message()));
        }
    }();
    storeFieldValue(f, std::move(value));
}

void DataSet::storeFieldValue(Field &f, Variant &&value)
{
    buffer_[f.index_] = std::move(value);
    if (static_cast<size_t>(f.index_) < touched_.size())
        touched_[f.index_] = true;
    modified_ = true;
    {
        const auto restore = qScopeGuard([this, outer = std::exchange(fieldBeingSet_, &f)] { fieldBeingSet_ = outer; });
        notify(DataSetObserver::Change::RowChanged, cur_);
    }
    // A detail linked by this field follows the new value at once, as it follows a scroll.
    for (DataSet *d : details_)
        if (d->linksByMasterField(f.fieldName()))
            d->masterChanged();
    if (f.onChange_)
        f.onChange_(f);
}

void DataSet::startEditBuffer(bool blank)
{
    buffer_.clear();
    touched_.assign(fields_.size(), false);
    quint32 row = currentRow();
    // An edit reads a field of its row when asked (Unassigned: not read yet): a row of many
    // fields edited in one or two was read whole before.
    const bool fromRow = !blank && row != 0xFFFFFFFFu;
    // Made at once, not appended one by one: a fill starts a buffer for every line.
    const qsizetype n = qsizetype(fields_.size());
    if (!fromRow) {
        buffer_.fill(Variant::null(), n);
    } else {
        buffer_.resize(n);
        for (qsizetype i = 0; i < n; ++i)
            if (fields_[size_t(i)]->kind_ == FieldKind::Lookup)
                buffer_[i] = Variant::null();
    }
    modified_ = false;
}

void DataSet::append()
{
    requireWritable();
    checkBrowseMode();
    if (beforeInsert)
        beforeInsert(*this);
    startEditBuffer(true);
    insertPosition_ = -1;
    state_ = DataSetState::Insert;
    eof_ = true;
    fillMasterKeys();
    notify(DataSetObserver::Change::StateChanged);
    newRecord();
}

void DataSet::insert()
{
    requireWritable();
    checkBrowseMode();
    if (beforeInsert)
        beforeInsert(*this);
    startEditBuffer(true);
    insertPosition_ = cur_ < 0 ? 0 : cur_;
    state_ = DataSetState::Insert;
    fillMasterKeys();
    notify(DataSetObserver::Change::StateChanged);
    newRecord();
}

void DataSet::newRecord()
{
    // Defaults of a new row are no change of the user's: a row left with only those is dropped.
    if (onNewRecord)
        onNewRecord(*this);
    modified_ = false;
}

void DataSet::edit()
{
    requireWritable();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        return;
    if (view_.empty()) {
        append(); // editing an empty dataset starts a new row
        return;
    }
    if (beforeEdit)
        beforeEdit(*this);
    startEditBuffer(false);
    state_ = DataSetState::Edit;
    notify(DataSetObserver::Change::StateChanged);
}

void DataSet::cancel()
{
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        return;
    bool wasInsert = state_ == DataSetState::Insert;
    state_ = DataSetState::Browse;
    buffer_.clear();
    modified_ = false;
    notify(DataSetObserver::Change::StateChanged);
    if (!wasInsert)
        notify(DataSetObserver::Change::RowChanged, cur_);
    bof_ = cur_ <= 0;
    eof_ = view_.empty();
    if (afterCancel)
        afterCancel(*this);
}

void DataSet::checkRequired() const
{
    // Every post asks: a value is looked at where it stands (as fieldValue finds it), not copied.
    const auto rowBlank = [this](quint32 row, const Field &f) {
        const RecordStore &store = shared_->store;
        return row >= store.rowCount() || f.column_ < 0 || f.column_ >= store.columnCount() ||
               store.isNull(row, f.column_);
    };
    const auto blank = [&](const Field &f) {
        if (!active())
            return true;
        if (state_ == DataSetState::CalcFields)
            return rowBlank(calcRow_, f);
        if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
            if (f.index_ >= buffer_.size())
                return true;
            const Variant &v = buffer_[f.index_];
            if (state_ == DataSetState::Edit && v.isUnassigned() &&
                !(static_cast<size_t>(f.index_) < touched_.size() && touched_[f.index_]))
                return rowBlank(currentRow(), f);
            return v.isNullOrUnassigned();
        }
        const quint32 row = currentRow();
        return row == 0xFFFFFFFFu || rowBlank(row, f);
    };
    for (const auto &f : fields_) {
        if (f->kind_ != FieldKind::Data || !f->required() || f->dataType() == FieldType::AutoInc)
            continue;
        if (blank(*f))
            throw DataSetError(QStringLiteral("Field '%1' must have a value").arg(f->fieldName()));
    }
}

void DataSet::post()
{
    requireActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        return;
    for (int attempt = 0;; ++attempt) {
        try {
            if (beforePost)
                beforePost(*this);
            checkRequired();
            break;
        } catch (const DataSetError &e) {
            DataAction action = DataAction::Fail;
            if (onPostError)
                onPostError(*this, e, action);
            if (action == DataAction::Abort)
                throw AbortError();
            if (action != DataAction::Retry || attempt >= 100)
                throw;
        }
    }
    writeBuffer();
    if (afterPost)
        afterPost(*this);
}

// Stores the edit buffer: a new row for Insert, the current row for Edit (its original values
// kept aside the first time it changes).
void DataSet::writeBuffer()
{
    DataSetShared &sh = *shared_;
    quint32 row;
    int preferred = -1;
    const bool isNew = state_ == DataSetState::Insert;
    quint32 shadow = 0xFFFFFFFFu; // made by this write
    if (isNew) {
        row = sh.addRow(sh.logChanges ? RowStatus::Inserted : RowStatus::Unmodified);
        preferred = insertPosition_;
        for (const auto &f : fields_) {
            if (f->kind_ == FieldKind::Data && f->dataType() == FieldType::AutoInc &&
                buffer_[f->index_].isNullOrUnassigned())
                buffer_[f->index_] = Variant(sh.nextAutoInc++);
        }
    } else {
        row = currentRow();
        if (sh.logChanges && sh.status[row] == RowStatus::Unmodified) {
            shadow = sh.addRow(RowStatus::Shadow);
            sh.store.copyInto(shadow, row);
            sh.original.insert(row, shadow);
            sh.status[row] = RowStatus::Modified;
        }
    }
    // An edited row keeps the fields it was not given: rewriting every text of the row would
    // rebuild its text block once per field. The texts it was given go into one new block,
    // written first: the store may refuse texts (past its limit), and then nothing has changed
    // and the dataset stays in its edit state with the buffer.
    std::vector<RecordStore::TextValue> texts;
    // A new row's texts go in as one run: a text at a time was most of a fill line's post.
    QVarLengthArray<RecordStore::TextVariant, 32> newTexts;
    QVarLengthArray<const Field *, 64> others; // on the stack for a line of a fill
    others.reserve(qsizetype(fields_.size()));
    for (const auto &f : fields_) {
        if (f->kind_ != FieldKind::Data)
            continue;
        if (!isNew && static_cast<size_t>(f->index_) < touched_.size() && !touched_[f->index_])
            continue;
        const Variant &v = buffer_[f->index_];
        if (isNew && sh.store.isTextColumn(f->column_))
            newTexts.append({f->column_, &v});
        else if (!isNew && !v.isNullOrUnassigned() && sh.store.isTextColumn(f->column_))
            texts.push_back({f->column_, v.toString().toUtf8()});
        else
            others.push_back(f.get());
    }
    try {
        sh.store.setTexts(row, texts);
        sh.store.setTextValues(row, newTexts.constData(), newTexts.size());
        for (const Field *f : others) {
            const Variant &v = buffer_[f->index_];
            sh.store.set(row, f->column_, v);
            if (f->dataType() == FieldType::AutoInc && !v.isNullOrUnassigned())
                sh.nextAutoInc = std::max(sh.nextAutoInc, v.toInt64() + 1);
        }
    } catch (...) {
        // Only a new row's texts can fail part-way (an edit's texts go first, in one block): the
        // row is dropped; an edit gives back its shadow.
        if (isNew) {
            sh.status[row] = RowStatus::Dead;
        } else if (shadow != 0xFFFFFFFFu) {
            sh.original.remove(row);
            sh.status[row] = RowStatus::Unmodified;
            sh.status[shadow] = RowStatus::Dead;
        }
        throw;
    }
    if (isNew) {
        // Insert goes before the current row in the natural order too.
        quint32 before = insertPosition_ >= 0 && insertPosition_ < static_cast<int>(view_.size())
                             ? view_[insertPosition_]
                             : 0xFFFFFFFFu;
        auto at = before == 0xFFFFFFFFu ? sh.order.end() : std::find(sh.order.begin(), sh.order.end(), before);
        sh.order.insert(at, row);
    }
    state_ = DataSetState::Browse;
    buffer_.clear();
    modified_ = false;
    computeCalcFields(row);
    placeRow(row, preferred, isNew);
    notify(DataSetObserver::Change::StateChanged, -1, true);
    for (DataSet *c : sh.cursors)
        if (c != this)
            c->dataChangedElsewhere();
    scrolled();
}

void DataSet::deleteRecord()
{
    requireWritable();
    if (state_ == DataSetState::Insert) {
        cancel();
        return;
    }
    if (state_ == DataSetState::Edit)
        cancel();
    quint32 row = currentRow();
    if (row == 0xFFFFFFFFu)
        throw DataSetError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (beforeDelete)
        beforeDelete(*this);
    DataSetShared &sh = *shared_;
    if (sh.status[row] == RowStatus::Inserted || !sh.logChanges) {
        sh.status[row] = RowStatus::Dead;
        std::erase(sh.order, row);
    } else {
        sh.status[row] = RowStatus::Deleted;
    }
    int pos = cur_;
    notify(DataSetObserver::Change::RowAboutToBeRemoved, pos);
    view_.erase(view_.begin() + pos);
    touch();
    notify(DataSetObserver::Change::RowRemoved, pos);
    cur_ = view_.empty() ? -1 : std::min(pos, static_cast<int>(view_.size()) - 1);
    bof_ = cur_ <= 0;
    eof_ = view_.empty() || pos >= static_cast<int>(view_.size());
    for (DataSet *c : sh.cursors)
        if (c != this)
            c->dataChangedElsewhere();
    scrolled();
    if (afterDelete)
        afterDelete(*this);
}

void DataSet::computeCalcFields(quint32 row)
{
    if (!onCalcFields)
        return;
    bool any =
        std::any_of(fields_.begin(), fields_.end(), [](const auto &f) { return f->kind_ == FieldKind::Calculated; });
    if (!any)
        return;
    DataSetState saved = state_;
    VariantList savedBuffer = std::move(buffer_);
    buffer_.clear();
    buffer_.fill(Variant::null(), fieldCount());
    state_ = DataSetState::CalcFields;
    calcRow_ = row;
    try {
        onCalcFields(*this);
    } catch (...) {
        state_ = saved;
        buffer_ = std::move(savedBuffer);
        throw;
    }
    for (const auto &f : fields_)
        if (f->kind_ == FieldKind::Calculated && f->column_ >= 0)
            shared_->store.set(row, f->column_, buffer_[f->index_]);
    state_ = saved;
    buffer_ = std::move(savedBuffer);
}

void DataSet::computeAllCalcFields()
{
    if (!onCalcFields || !shared_)
        return;
    for (quint32 r : shared_->order)
        if (shared_->live(r))
            computeCalcFields(r);
}

void DataSet::appendRecord(const VariantList &values)
{
    append();
    postValues(values);
}

void DataSet::insertRecord(const VariantList &values)
{
    insert();
    postValues(values);
}

// Sets the new row's data fields by position (Unassigned ones keep their defaults) and posts it.
void DataSet::postValues(const VariantList &values)
{
    try {
        for (int i = 0; i < values.size() && i < fieldCount(); ++i)
            if (fields_[i]->kind_ == FieldKind::Data && !values[i].isUnassigned())
                field(i).setValue(values[i]);
        post();
    } catch (...) {
        cancel();
        throw;
    }
}

void DataSet::emptyDataSet()
{
    checkBrowseMode();
    if (view_.empty())
        return;
    // One pass instead of deleting row by row; the deletes are logged all the same.
    DataSetShared &sh = *shared_;
    for (quint32 row : view_)
        sh.status[row] = sh.status[row] == RowStatus::Inserted || !sh.logChanges ? RowStatus::Dead : RowStatus::Deleted;
    std::erase_if(sh.order, [&](quint32 r) { return sh.status[r] == RowStatus::Dead; });
    for (DataSet *c : sh.cursors)
        c->rebuildView(false);
}

} // namespace vk
