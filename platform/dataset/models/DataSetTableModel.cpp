// Table model over a dataset (see DataSetTableModel.h).
#include "dataset/models/DataSetTableModel.h"

#include "dataset/models/QtValue.h"

namespace vk {

// The dataset may be null; setDataSet() does all the wiring, so a model built empty and given a
// dataset later ends in the same state.
DataSetTableModel::DataSetTableModel(DataSet *ds, QObject *parent)
    : QAbstractTableModel(parent)
{
    setDataSet(ds);
}

DataSetTableModel::~DataSetTableModel()
{
    // Without this the dataset would keep calling a destroyed observer; when the dataset goes
    // first, dataSetDestroyed() has already set ds_ to null.
    if (ds_)
        ds_->removeObserver(this);
}

void DataSetTableModel::setDataSet(DataSet *ds)
{
    // The whole swap sits inside one reset, so views never see columns of one dataset with the row
    // count of another.
    beginResetModel();
    if (ds_)
        ds_->removeObserver(this);
    ds_ = ds;
    if (ds_)
        ds_->addObserver(this);
    rebuildColumns();
    rows_ = ds_ ? ds_->recordCount() : 0;
    // A dataset already inserting shows its pending row at once, at its insert position.
    insertRow_ = ds_ && ds_->state() == DataSetState::Insert ? ds_->insertPosition() : -1;
    endResetModel();
    // Prints are taken after the reset so they are sized to the new rows_ and every row starts as
    // not yet drawn.
    takePrints();
}

// Precondition: ds_ is set; rebuildColumns() and the reload path both check it before calling.
std::vector<Field *> DataSetTableModel::columnFields() const
{
    std::vector<Field *> fields;
    for (int i = 0; i < ds_->fieldCount(); ++i)
        if (ds_->field(i).visible())
            fields.push_back(&ds_->field(i));
    return fields;
}

void DataSetTableModel::rebuildColumns()
{
    columns_.clear();
    if (ds_)
        columns_ = columnFields();
}

void DataSetTableModel::resetColumns()
{
    beginResetModel();
    rebuildColumns();
    endResetModel();
    takePrints();
}

Field *DataSetTableModel::fieldAt(int column) const
{
    // Out-of-range columns give null, which data(), setData(), flags() and headerData() each treat
    // as "no column".
    return column >= 0 && column < static_cast<int>(columns_.size()) ? columns_[column] : nullptr;
}

int DataSetTableModel::columnOf(const Field *f) const
{
    // A linear search returning the first match; columns are few, and a field shown twice reports
    // its first column.
    auto it = std::find(columns_.begin(), columns_.end(), f);
    return it == columns_.end() ? -1 : static_cast<int>(it - columns_.begin());
}

int DataSetTableModel::rowCount(const QModelIndex &parent) const
{
    // Flat table: with rows_ 10 and insertRow_ 3 the view sees 11 rows, model row 3 being the
    // pending one.
    return parent.isValid() ? 0 : rows_ + (insertRow_ >= 0 ? 1 : 0);
}

int DataSetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

Variant DataSetTableModel::cellValue(int row, const Field &f) const
{
    // The row being inserted or edited shows the edit buffer.
    if (row == insertRow_)
        return f.value();
    // recNo() is 1-based. For example, with insertRow_ 3, model row 5 maps to position 4, which is
    // the edited row when recNo() is 5.
    int position = toDataSet(row);
    if (ds_->state() == DataSetState::Edit && position == ds_->recNo() - 1)
        return f.value();
    Bookmark b = ds_->rowAt(position);
    // Rows other than the edited one are read through a bookmark, so the dataset's cursor is never
    // moved just to draw a cell.
    return b.isValid() ? ds_->valueAt(b, f.index()) : Variant::null();
}

QVariant DataSetTableModel::data(const QModelIndex &index, int role) const
{
    Field *f = fieldAt(index.column());
    if (!ds_ || !f || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    // Records the row's print now, so a later reload compares against what the view actually drew.
    notePainted(index.row());
    try {
        switch (role) {
        case Qt::DisplayRole: return formatDisplayValue(f->dataType(), cellValue(index.row(), *f), f->displayFormat());
        case Qt::EditRole: return toQVariant(cellValue(index.row(), *f));
        case Qt::TextAlignmentRole:
            return isNumericFieldType(f->dataType()) ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                     : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        default: return QVariant();
        }
    } catch (const std::exception &) {
        return QVariant(); // a value that cannot be shown leaves the cell empty
    }
}

bool DataSetTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    Field *f = fieldAt(index.column());
    if (role != Qt::EditRole || !ds_ || !f || index.row() >= rowCount())
        return false;
    // The QVariant is converted once here; all refusal handling lives in setFieldValue().
    return setFieldValue(index.row(), *f, fromQVariant(value));
}

bool DataSetTableModel::setFieldValue(int row, Field &f, const Variant &value)
{
    bool held = false; // the row was already in edit with changes of its own
    try {
        if (row == insertRow_) {
            // The new row takes values until the user leaves it (which posts it).
            f.setValue(value);
            lastError_.clear();
            return true;
        }
        int position = toDataSet(row);
        // The cursor moves only when needed, because setRecNo() may post a pending edit on another
        // row.
        if (ds_->recNo() - 1 != position)
            ds_->setRecNo(position + 1);
        // Only when holding row edits and the row already carries its own changes must a refused
        // value keep them, so that case is noted before edit().
        held = holdRowEdits_ && ds_->state() == DataSetState::Edit && ds_->modified();
        ds_->edit();
        f.setValue(value);
        if (!holdRowEdits_)
            ds_->post();
        lastError_.clear();
        return true;
    } catch (const AbortError &) {
        lastError_.clear();
    } catch (const std::exception &e) {
        lastError_ = QString::fromUtf8(e.what());
    }
    // A refused value leaves the row's earlier changes in place.
    if (ds_->state() == DataSetState::Edit && !held)
        ds_->cancel();
    return false;
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    Field *f = fieldAt(section);
    return f ? QVariant(f->displayLabel()) : QVariant();
}

Qt::ItemFlags DataSetTableModel::flags(const QModelIndex &index) const
{
    Field *f = fieldAt(index.column());
    if (!f)
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A lookup field is never editable in the grid, even when the field itself is writable.
    if (!f->readOnly() && f->fieldKind() != FieldKind::Lookup && !(ds_ && ds_->readOnly()))
        fl |= Qt::ItemIsEditable;
    return fl;
}

void DataSetTableModel::followState()
{
    bool inserting = ds_->state() == DataSetState::Insert;
    if (inserting && insertRow_ < 0) {
        // The pending row is clamped into range: with insertPosition() 12 and rows_ 10 it shows as
        // row 10, the last.
        int row = std::clamp(ds_->insertPosition(), 0, rows_);
        beginInsertRows({}, row, row);
        insertRow_ = row;
        endInsertRows();
    } else if (!inserting && insertRow_ >= 0) {
        beginRemoveRows({}, insertRow_, insertRow_);
        insertRow_ = -1;
        endRemoveRows();
    }
    // Clearing the note on every non-insert state stops a snapshot from one insert applying to the
    // next.
    if (!inserting)
        newRowNoted_ = false;
}

void DataSetTableModel::noteNewRow()
{
    newRowNoted_ = ds_ && ds_->state() == DataSetState::Insert;
    newRowDefaults_.clear();
    if (!newRowNoted_)
        return;
    // Only Data fields are snapshotted; other kinds store an empty Variant and are skipped by
    // newRowUntouched().
    for (int i = 0; i < ds_->fieldCount(); ++i)
        newRowDefaults_.append(ds_->field(i).fieldKind() == FieldKind::Data ? ds_->field(i).value() : Variant());
}

bool DataSetTableModel::newRowUntouched() const
{
    // A field count that differs from the snapshot counts as touched, so the row is posted rather
    // than dropped.
    if (!newRowNoted_ || !ds_ || ds_->state() != DataSetState::Insert || newRowDefaults_.size() != ds_->fieldCount())
        return false;
    for (int i = 0; i < ds_->fieldCount(); ++i)
        if (ds_->field(i).fieldKind() == FieldKind::Data && !(ds_->field(i).value() == newRowDefaults_.at(i)))
            return false;
    return true;
}

void DataSetTableModel::dataSetChanged(DataSet &, Change change, int position)
{
    const int lastColumn = static_cast<int>(columns_.size()) - 1;
    switch (change) {
    case Change::Reset:
        // A reload that keeps the same rows and looks announces only the changed cells; anything
        // else falls back to a full reset.
        if (!reloadInPlace())
            resetRows();
        break;
    case Change::RowAboutToBeInserted:
        // The new row posted where it was shown stays that row (see setPostNewRowInPlace).
        if (postInPlace_ && insertRow_ >= 0 && ds_->state() != DataSetState::Insert && position == insertRow_) {
            // No beginInsertRows here: the row that RowInserted turns real is the one already
            // shown, so the model's row count stays unchanged.
            postedInPlace_ = true;
            break;
        }
        beginInsertRows({}, toModel(position), toModel(position));
        break;
    case Change::RowInserted:
        if (postedInPlace_) {
            postedInPlace_ = false;
            const int row = insertRow_;
            insertRow_ = -1;
            // rows_ grows while the pending row goes, so rowCount() is unchanged and only a
            // dataChanged is due.
            ++rows_;
            notePrint(position, true);
            if (lastColumn >= 0)
                emit dataChanged(index(row, 0), index(row, lastColumn));
            break;
        }
        // A row inserted above the pending one pushes it down; begin/end insert used the mapping
        // from before this shift.
        if (insertRow_ >= 0 && position < insertRow_)
            ++insertRow_;
        ++rows_;
        notePrint(position, true);
        endInsertRows();
        break;
    case Change::RowAboutToBeRemoved: beginRemoveRows({}, toModel(position), toModel(position)); break;
    case Change::RowRemoved:
        if (insertRow_ > 0 && position < insertRow_)
            --insertRow_;
        --rows_;
        // A print is dropped only while prints are kept in step; otherwise notePrint() has already
        // abandoned them.
        if (printed_ && position >= 0 && static_cast<std::size_t>(position) < prints_.size())
            dropPrint(position);
        endRemoveRows();
        break;
    case Change::RowChanged: {
        const bool inserting = ds_->state() == DataSetState::Insert;
        // While inserting, RowChanged refers to the edit buffer, which lives in the pending row
        // and has no print.
        int row = inserting ? insertRow_ : toModel(position);
        if (!inserting)
            notePrint(position, false);
        if (row >= 0 && row < rowCount() && lastColumn >= 0)
            emit dataChanged(index(row, 0), index(row, lastColumn));
        break;
    }
    case Change::StateChanged: followState(); break;
    case Change::CurrentChanged: {
        int row = ds_->recNo() - 1;
        // recNo() 0 (no current row) becomes -1, which is what currentRowChanged reports for an
        // empty dataset.
        row = row < 0 ? -1 : toModel(row);
        emit currentRowChanged(row);
        if (selection_ && !syncing_ && row >= 0 && row < rowCount()) {
            // syncing_ stops the view's currentChanged from moving the dataset back while this
            // call moves the view.
            syncing_ = true;
            // The view keeps its column and selects the whole row.
            int col = std::max(0, selection_->currentIndex().column());
            selection_->setCurrentIndex(index(row, col),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            syncing_ = false;
        }
        break;
    }
    }
}

void DataSetTableModel::bindSelectionModel(QItemSelectionModel *selection)
{
    if (selection_)
        disconnect(selection_, nullptr, this, nullptr);
    selection_ = selection;
    if (selection_)
        connect(selection_, &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex &current, const QModelIndex &) { onViewCurrentChanged(current); });
}

void DataSetTableModel::onViewCurrentChanged(const QModelIndex &current)
{
    // Moving onto the pending row is ignored: the dataset is already on it.
    if (syncing_ || !ds_ || !current.isValid() || current.row() == insertRow_)
        return;
    int position = toDataSet(current.row());
    if (position == ds_->recNo() - 1 && ds_->state() != DataSetState::Insert)
        return;
    syncing_ = true;
    bool refused = false;
    try {
        // Leaving the new row posts it (or drops it when nothing was entered).
        if (ds_->state() == DataSetState::Insert) {
            if (ds_->modified() && !newRowUntouched())
                ds_->post();
            else
                ds_->cancel();
            // Posting or cancelling changes the pending row's mapping, so the position is computed
            // again.
            position = toDataSet(current.row());
        }
        ds_->setRecNo(position + 1); // posts a pending edit first
    } catch (const AbortError &) {
        lastError_.clear();
        refused = true;
    } catch (const std::exception &e) {
        lastError_ = QString::fromUtf8(e.what());
        refused = true;
    }
    syncing_ = false;
    // The dataset stays on its row; for an abort the signal carries an empty message.
    if (refused)
        emit rowChangeRefused(lastError_);
}

} // namespace vk
