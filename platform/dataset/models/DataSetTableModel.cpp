// Table model over a dataset (see DataSetTableModel.h).
#include "dataset/models/DataSetTableModel.h"

#include "dataset/models/QtValue.h"

#include <bit>

namespace vk {

namespace {
// Past this many rows a reload resets: printing every row would cost more than drawing a screen.
constexpr int kPrintedRows = 4000;
// The print of a row changed since the views were told of it: a value put in while it was edited
// is most often what comes back, but printing on every change would tax typing for that.
constexpr quint64 kChangedPrint = 0;
} // namespace

DataSetTableModel::DataSetTableModel(DataSet *ds, QObject *parent)
    : QAbstractTableModel(parent)
{
    setDataSet(ds);
}

DataSetTableModel::~DataSetTableModel()
{
    if (ds_)
        ds_->removeObserver(this);
}

void DataSetTableModel::setDataSet(DataSet *ds)
{
    beginResetModel();
    if (ds_)
        ds_->removeObserver(this);
    ds_ = ds;
    if (ds_)
        ds_->addObserver(this);
    rebuildColumns();
    rows_ = ds_ ? ds_->recordCount() : 0;
    insertRow_ = ds_ && ds_->state() == DataSetState::Insert ? ds_->insertPosition() : -1;
    endResetModel();
    takePrints();
}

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

quint64 DataSetTableModel::mixPrint(quint64 print, quint64 value)
{
    value *= 0xbf58476d1ce4e5b9ull;
    value ^= value >> 31;
    print = (print ^ value) * 0x94d049bb133111ebull;
    return print ^ (print >> 29);
}

quint64 DataSetTableModel::valuePrint(const Variant &v)
{
    // The kind goes in too: Int 1 and Double 1.0 are equal values but may show otherwise.
    const quint64 kind = static_cast<quint64>(v.type());
    switch (v.type()) {
    case VariantType::Unassigned:
    case VariantType::Null: return kind;
    case VariantType::Bool:
    case VariantType::Int: return mixPrint(kind, static_cast<quint64>(v.toInt64()));
    case VariantType::Double: return mixPrint(kind, std::bit_cast<quint64>(v.toDouble()));
    case VariantType::DateTime: return mixPrint(kind, std::bit_cast<quint64>(v.toOleDate()));
    case VariantType::Currency: return mixPrint(kind, static_cast<quint64>(v.toCurrency().scaled));
    case VariantType::Bcd: return mixPrint(kind, qHash(v.toBcd().toString()));
    case VariantType::String: return mixPrint(kind, qHash(v.toString()));
    case VariantType::Bytes: return mixPrint(kind, qHash(v.toBytes()));
    case VariantType::Array: {
        quint64 print = kind;
        for (qsizetype i = 0; i < v.arrayCount(); ++i)
            print = mixPrint(print, valuePrint(v.at(i)));
        return print;
    }
    }
    return kind;
}

quint64 DataSetTableModel::rowPrint(int row) const
{
    quint64 print = 0;
    for (const Field *f : columns_) {
        quint64 cell = 0;
        if (f) {
            try {
                cell = valuePrint(cellValue(row, *f));
            } catch (const std::exception &) {
                cell = ~0ull; // shown empty, as data() does
            }
        }
        print = mixPrint(print, cell);
    }
    return print;
}

std::vector<DataSetTableModel::ColumnLook> DataSetTableModel::looksOf(const std::vector<Field *> &fields) const
{
    std::vector<ColumnLook> looks(fields.size());
    for (std::size_t c = 0; c < fields.size(); ++c)
        if (const Field *f = fields[c])
            looks[c] = {true, f->fieldName(), f->displayFormat(), f->displayLabel(), f->dataType(), f->fieldKind()};
    return looks;
}

void DataSetTableModel::takePrints()
{
    looks_.clear();
    prints_.clear();
    printed_ = false;
    if (!ds_ || rows_ > kPrintedRows)
        return;
    looks_ = looksOf(columns_);
    prints_.resize(static_cast<std::size_t>(rows_));
    for (int position = 0; position < rows_; ++position)
        prints_[static_cast<std::size_t>(position)] = rowPrint(toModel(position));
    printed_ = true;
}

bool DataSetTableModel::reloadInPlace()
{
    if (!printed_ || insertRow_ >= 0 || ds_->state() == DataSetState::Insert || ds_->recordCount() != rows_ ||
        prints_.size() != static_cast<std::size_t>(rows_))
        return false;
    std::vector<Field *> fields = columnFields();
    if (looksOf(fields) != looks_)
        return false;
    // The fields may be new ones (a reload makes them anew): the old ones are never read again.
    columns_ = std::move(fields);
    const int lastColumn = static_cast<int>(columns_.size()) - 1;
    int first = -1; // the first row of a run of changed rows
    for (int row = 0; row <= rows_; ++row) {
        bool changed = false;
        if (row < rows_) {
            const quint64 print = rowPrint(row);
            changed = print != prints_[static_cast<std::size_t>(row)] || print == kChangedPrint;
            prints_[static_cast<std::size_t>(row)] = print;
        }
        if (changed && first < 0) {
            first = row;
        } else if (!changed && first >= 0) {
            if (lastColumn >= 0)
                emit dataChanged(index(first, 0), index(row - 1, lastColumn));
            first = -1;
        }
    }
    emit rowsReloaded();
    return true;
}

void DataSetTableModel::resetRows()
{
    beginResetModel();
    rebuildColumns();
    rows_ = ds_->recordCount();
    insertRow_ = ds_->state() == DataSetState::Insert ? std::clamp(ds_->insertPosition(), 0, rows_) : -1;
    endResetModel();
    takePrints();
}

Field *DataSetTableModel::fieldAt(int column) const
{
    return column >= 0 && column < static_cast<int>(columns_.size()) ? columns_[column] : nullptr;
}

int DataSetTableModel::columnOf(const Field *f) const
{
    auto it = std::find(columns_.begin(), columns_.end(), f);
    return it == columns_.end() ? -1 : static_cast<int>(it - columns_.begin());
}

int DataSetTableModel::rowCount(const QModelIndex &parent) const
{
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
    int position = toDataSet(row);
    if (ds_->state() == DataSetState::Edit && position == ds_->recNo() - 1)
        return f.value();
    Bookmark b = ds_->rowAt(position);
    return b.isValid() ? ds_->valueAt(b, f.index()) : Variant::null();
}

QVariant DataSetTableModel::data(const QModelIndex &index, int role) const
{
    Field *f = fieldAt(index.column());
    if (!ds_ || !f || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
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
        if (ds_->recNo() - 1 != position)
            ds_->setRecNo(position + 1);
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
    if (!f->readOnly() && f->fieldKind() != FieldKind::Lookup && !(ds_ && ds_->readOnly()))
        fl |= Qt::ItemIsEditable;
    return fl;
}

void DataSetTableModel::followState()
{
    bool inserting = ds_->state() == DataSetState::Insert;
    if (inserting && insertRow_ < 0) {
        int row = std::clamp(ds_->insertPosition(), 0, rows_);
        beginInsertRows({}, row, row);
        insertRow_ = row;
        endInsertRows();
    } else if (!inserting && insertRow_ >= 0) {
        beginRemoveRows({}, insertRow_, insertRow_);
        insertRow_ = -1;
        endRemoveRows();
    }
    if (!inserting)
        newRowNoted_ = false;
}

void DataSetTableModel::noteNewRow()
{
    newRowNoted_ = ds_ && ds_->state() == DataSetState::Insert;
    newRowDefaults_.clear();
    if (!newRowNoted_)
        return;
    for (int i = 0; i < ds_->fieldCount(); ++i)
        newRowDefaults_.append(ds_->field(i).fieldKind() == FieldKind::Data ? ds_->field(i).value() : Variant());
}

bool DataSetTableModel::newRowUntouched() const
{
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
        if (!reloadInPlace())
            resetRows();
        break;
    case Change::RowAboutToBeInserted:
        // The new row posted where it was shown stays that row (see setPostNewRowInPlace).
        if (postInPlace_ && insertRow_ >= 0 && ds_->state() != DataSetState::Insert && position == insertRow_) {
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
            ++rows_;
            notePrint(position, true);
            if (lastColumn >= 0)
                emit dataChanged(index(row, 0), index(row, lastColumn));
            break;
        }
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
        if (printed_ && position >= 0 && static_cast<std::size_t>(position) < prints_.size())
            prints_.erase(prints_.begin() + position);
        endRemoveRows();
        break;
    case Change::RowChanged: {
        const bool inserting = ds_->state() == DataSetState::Insert;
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
        row = row < 0 ? -1 : toModel(row);
        emit currentRowChanged(row);
        if (selection_ && !syncing_ && row >= 0 && row < rowCount()) {
            syncing_ = true;
            int col = std::max(0, selection_->currentIndex().column());
            selection_->setCurrentIndex(index(row, col),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            syncing_ = false;
        }
        break;
    }
    }
}

void DataSetTableModel::notePrint(int position, bool inserted)
{
    if (!printed_)
        return;
    if (position < 0 || position >= rows_ || rows_ > kPrintedRows ||
        prints_.size() + (inserted ? 1 : 0) != static_cast<std::size_t>(rows_)) {
        // Out of step or too many rows: the next reset is a plain one.
        printed_ = false;
        prints_.clear();
        return;
    }
    const quint64 print = inserted ? rowPrint(toModel(position)) : kChangedPrint;
    if (inserted)
        prints_.insert(prints_.begin() + position, print);
    else
        prints_[static_cast<std::size_t>(position)] = print;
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
    if (refused)
        emit rowChangeRefused(lastError_);
}

} // namespace vk
