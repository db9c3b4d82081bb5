// The grid's table model (see GridModel.h).
#include "grid/GridModel.h"

#include "dataset/models/QtValue.h"
#include "format/FormatCache.h"

#include <optional>

namespace vk {

GridModel::GridModel(GridColumns *columns, QObject *parent)
    : DataSetTableModel(nullptr, parent)
    , columns_(columns)
{
    // Whatever the views are told of changes the kept texts hear too.
    connect(this, &QAbstractItemModel::modelReset, this, [this] { forgetTexts(); });
    connect(this, &QAbstractItemModel::layoutChanged, this, [this] { forgetTexts(); });
    connect(this, &QAbstractItemModel::rowsInserted, this, [this] { forgetTexts(); });
    connect(this, &QAbstractItemModel::rowsRemoved, this, [this] { forgetTexts(); });
    connect(this, &QAbstractItemModel::rowsMoved, this, [this] { forgetTexts(); });
    connect(this, &QAbstractItemModel::columnsInserted, this, [this] { forgetTexts(); });
    connect(this, &QAbstractItemModel::columnsRemoved, this, [this] { forgetTexts(); });
    connect(this, &QAbstractItemModel::dataChanged, this, [this] { forgetTexts(); });
    connect(columns_, &GridColumns::layoutChanged, this, [this] {
        forgetTexts();
        lookupCache_.clear();
        resetColumns();
    });
    connect(columns_, &GridColumns::columnChanged, this, [this](int column) {
        forgetTexts();
        lookupCache_.remove(column);
        if (rowCount() > 0)
            emit dataChanged(index(0, column), index(rowCount() - 1, column));
        emit headerDataChanged(Qt::Horizontal, column, column);
    });
}

std::vector<Field *> GridModel::columnFields() const
{
    std::vector<Field *> fields;
    for (const GridColumn &c : columns_->all())
        fields.push_back(dataSet() ? dataSet()->findField(c.fieldName) : nullptr);
    return fields;
}

quint64 GridModel::rowPrint(int row, quint32 *cells) const
{
    // Hidden columns draw nothing (looksPrint holds which they are); one read of each shown value
    // serves its print and its colours.
    CellInfo info;
    info.row = row;
    if (colorHandler_ && row != insertRow())
        info.record = dataSet()->rowAt(toDataSet(row));
    quint64 print = 0;
    for (int column = 0; column < columnCount(); ++column) {
        Field *f = fieldAt(column);
        if (cells)
            cells[column] = 0;
        if (!f || !columns_->at(column).visible)
            continue;
        quint64 cell = 0;
        try {
            const Variant v = cellValue(row, *f);
            cell = valuePrint(v);
            if (colorHandler_) {
                info.column = column;
                info.field = f;
                info.value = v;
                const CellColors colors = colorHandler_(info);
                for (const QColor &color : {colors.background, colors.foreground})
                    cell = mixPrint(cell, color.isValid() ? color.rgba64() : 1ull << 63);
            }
        } catch (const std::exception &) {
            cell = ~0ull;
        }
        if (cells)
            cells[column] = cellPart(cell);
        print = mixPrint(print, mixPrint(static_cast<quint64>(column), cell));
    }
    return print;
}

quint64 GridModel::looksPrint() const
{
    // The shown columns, and every list a column looks its texts up in as it stands: a list
    // changed since the rows were printed makes the next reload a plain reset.
    quint64 print = 0;
    for (int column = 0; column < columns_->count(); ++column) {
        print = mixPrint(print, columns_->at(column).visible);
        const ColumnLookup l = lookupOf(column);
        if (l.isSet() && l.list)
            print = mixPrint(mixPrint(print, reinterpret_cast<quintptr>(l.list)), l.list->changeVersion());
    }
    return print;
}

void GridModel::setCellColorHandler(CellColorHandler handler)
{
    colorHandler_ = std::move(handler);
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         {Qt::BackgroundRole, Qt::ForegroundRole});
}

ColumnLookup GridModel::lookupOf(int column) const
{
    const GridColumn &c = columns_->at(column);
    if (c.lookup.isSet())
        return c.lookup;
    ColumnLookup l;
    if (Field *f = fieldAt(column); f && f->fieldKind() == FieldKind::Lookup && f->lookupDataSet()) {
        l.list = f->lookupDataSet();
        l.keyField = f->lookupKeyFields();
        l.resultField = f->lookupResultField();
        l.dataField = f->keyFields();
    }
    return l;
}

Field *GridModel::targetField(int column) const
{
    if (column < 0 || column >= columns_->count() || !dataSet())
        return nullptr;
    const ColumnLookup l = lookupOf(column);
    if (l.isSet() && !l.dataField.isEmpty())
        return dataSet()->findField(l.dataField);
    return fieldAt(column);
}

QString GridModel::lookupText(int column, const Variant &key) const
{
    const ColumnLookup l = lookupOf(column);
    if (l.resultField.isEmpty() || key.isNullOrUnassigned())
        return key.toString();
    LookupCache &cache = lookupCache_[column];
    if (cache.version != l.list->changeVersion()) {
        cache.texts.clear();
        cache.version = l.list->changeVersion();
    }
    const QString keyText = key.toString();
    auto it = cache.texts.constFind(keyText);
    if (it != cache.texts.constEnd())
        return *it;
    const Variant found = l.list->lookup(l.keyField, key, l.resultField);
    return *cache.texts.insert(keyText, found.isNullOrUnassigned() ? QString() : found.toString());
}

QString GridModel::displayFormatOf(int column) const
{
    const GridColumn &c = columns_->at(column);
    if (!c.displayFormat.isEmpty())
        return c.displayFormat;
    Field *f = fieldAt(column);
    return f ? f->displayFormat() : QString();
}

Variant GridModel::value(int row, int column) const
{
    Field *f = fieldAt(column);
    if (!f || row < 0 || row >= rowCount())
        return Variant::null();
    return cellValue(row, *f);
}

void GridModel::forgetTexts() const
{
    ++generation_;
}

bool GridModel::keepsText(int row, int column) const
{
    const Field *f = fieldAt(column);
    const GridColumn &c = columns_->at(column);
    if (f->fieldKind() != FieldKind::Data || c.lookup.isSet() || row == insertRow())
        return false;
    // A check box shows no text: a kept one would be handed out as the cell's display.
    if (f->dataType() == FieldType::Boolean && !c.hasKeyList())
        return false;
    return !(dataSet()->state() == DataSetState::Edit && toDataSet(row) == dataSet()->recNo() - 1);
}

const QString *GridModel::keptText(int row, int column) const
{
    const DataSet *ds = dataSet();
    if (keptTexts_.empty() || keptFor_ != ds || !ds || keptVersion_ != ds->changeVersion() ||
        ds->state() != DataSetState::Browse || row < 0 || column < 0)
        return nullptr;
    const quint64 cell = quint64(row) * quint64(columnCount()) + quint64(column);
    const KeptText &slot = keptTexts_[cell % KeptTextSlots];
    return slot.generation == generation_ && slot.key == cell ? &slot.text : nullptr;
}

QString GridModel::displayText(int row, int column) const
{
    Field *f = fieldAt(column);
    if (!f || row < 0 || row >= rowCount())
        return QString();
    if (!keepsText(row, column))
        return textFor(column, cellValue(row, *f));
    if (keptFor_ != dataSet() || keptVersion_ != dataSet()->changeVersion()) {
        keptFor_ = dataSet();
        keptVersion_ = dataSet()->changeVersion();
        ++generation_;
    }
    if (keptTexts_.empty())
        keptTexts_.resize(KeptTextSlots);
    const quint64 cell = quint64(row) * quint64(columnCount()) + quint64(column);
    KeptText &slot = keptTexts_[cell % KeptTextSlots];
    if (slot.generation != generation_ || slot.key != cell) {
        slot.text = textFor(column, cellValue(row, *f));
        slot.key = cell;
        slot.generation = generation_;
    }
    return slot.text;
}

QString GridModel::textFor(int column, const Variant &v) const
{
    Field *f = fieldAt(column);
    if (!f)
        return QString();
    const GridColumn &c = columns_->at(column);
    if (c.hasKeyList())
        return c.pickTextFor(v.toString());
    if (c.lookup.isSet())
        return lookupText(column, v);
    return formatDisplayValue(f->dataType(), v, displayFormatOf(column));
}

CellColors GridModel::cellColors(int row, int column) const
{
    if (!colorHandler_)
        return {};
    CellInfo info;
    info.row = row;
    info.column = column;
    info.field = fieldAt(column);
    if (row != insertRow())
        info.record = dataSet()->rowAt(toDataSet(row));
    info.value = value(row, column);
    return colorHandler_(info);
}

Q_ALWAYS_INLINE GridModel::CellContext GridModel::cellContext(const QModelIndex &index) const
{
    CellContext cell;
    cell.field = fieldAt(index.column());
    if (!dataSet() || !cell.field || index.row() < 0 || index.row() >= rowCount()) {
        cell.field = nullptr;
        return cell;
    }
    cell.column = &columns_->at(index.column());
    cell.check = cell.field->dataType() == FieldType::Boolean && !cell.column->hasKeyList();
    return cell;
}

Q_ALWAYS_INLINE bool GridModel::asksCell(int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case TextRole:
    case Qt::EditRole:
    case Qt::CheckStateRole:
    case Qt::TextAlignmentRole: return true;
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: return bool(colorHandler_);
    default: return false;
    }
}

// Inlined into both askers: painting calls them for every role of every cell.
Q_ALWAYS_INLINE QVariant GridModel::cellData(const QModelIndex &index, const CellContext &cell, int role) const
{
    Field *f = cell.field;
    const GridColumn &c = *cell.column;
    const bool check = cell.check;
    try {
        switch (role) {
        case Qt::DisplayRole: return check ? QVariant() : QVariant(displayText(index.row(), index.column()));
        case TextRole: return displayText(index.row(), index.column());
        case Qt::EditRole: {
            const Variant v = value(index.row(), index.column());
            if (c.hasKeyList())
                return c.pickTextFor(v.toString());
            if (c.editsAsDate() && isTextFieldType(f->dataType())) {
                double d = 0;
                return parseOleDateText(v.toString(), d) ? QVariant(oleDatePart(d)) : QVariant(QDate());
            }
            return toQVariant(v);
        }
        case Qt::CheckStateRole:
            if (!check)
                return QVariant();
            {
                const Variant v = value(index.row(), index.column());
                return v.isNullOrUnassigned() || !v.toBool() ? Qt::Unchecked : Qt::Checked;
            }
        case Qt::TextAlignmentRole:
            if (c.alignment)
                return QVariant(c.alignment | Qt::AlignVCenter);
            return isNumericFieldType(f->dataType()) && !c.hasKeyList() && !c.lookup.isSet()
                       ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                       : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::BackgroundRole:
        case Qt::ForegroundRole: {
            const CellColors colors = cellColors(index.row(), index.column());
            const QColor &color = role == Qt::BackgroundRole ? colors.background : colors.foreground;
            return color.isValid() ? QVariant(color) : QVariant();
        }
        default: return QVariant();
        }
    } catch (const std::exception &) {
        return QVariant(); // a value that cannot be shown leaves the cell empty
    }
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    // Painting asks every cell for many roles; those the grid does not use cost nothing, and a
    // text shown lately is handed out again as it is.
    notePainted(index.row());
    if (role == Qt::DisplayRole)
        if (const QString *kept = keptText(index.row(), index.column()))
            return *kept;
    if (!asksCell(role))
        return QVariant();
    const CellContext cell = cellContext(index);
    return cell.field ? cellData(index, cell, role) : QVariant();
}

void GridModel::multiData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const
{
    // A painted cell asks for all its roles at once: the cell's column and field are looked up
    // once for them all, each role then answers as data() does.
    notePainted(index.row());
    std::optional<CellContext> cell;
    for (QModelRoleData &d : roleDataSpan) {
        const int role = d.role();
        if (role == Qt::DisplayRole)
            if (const QString *kept = keptText(index.row(), index.column())) {
                d.setData(*kept);
                continue;
            }
        if (!asksCell(role)) {
            d.clearData();
            continue;
        }
        if (!cell)
            cell = cellContext(index);
        d.setData(cell->field ? cellData(index, *cell, role) : QVariant());
    }
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int column = index.column();
    Field *target = targetField(column);
    if (!target || !dataSet() || index.row() < 0 || index.row() >= rowCount())
        return false;
    const GridColumn &c = columns_->at(column);
    Variant v;
    if (role == Qt::CheckStateRole) {
        v = Variant(value.toInt() == Qt::Checked);
    } else if (role != Qt::EditRole) {
        return false;
    } else if (c.hasKeyList()) {
        v = c.keyFor(value.toString());
    } else if (c.editsAsDate() && isTextFieldType(target->dataType()) && value.metaType().id() == QMetaType::QDate) {
        v = value.toDate().isValid() ? Variant(value.toDate().toString(QStringLiteral("yyyy-MM-dd"))) : Variant::null();
    } else if (value.metaType().id() == QMetaType::QString && value.toString().isEmpty() &&
               !isTextFieldType(target->dataType())) {
        v = Variant::null(); // clearing a number or date cell
    } else if (value.metaType().id() == QMetaType::QString && isNumericFieldType(target->dataType())) {
        // Typed numbers may carry the pattern's literal text and thousands separators.
        const auto n = cachedNumberFormat(displayFormatOf(column)).parse(value.toString());
        v = n ? Variant(*n) : Variant(value.toString());
    } else {
        v = fromQVariant(value);
    }
    if (!setFieldValue(index.row(), *target, v))
        return false;
    if (role == Qt::EditRole)
        columns_->setLastText(column, value.toString());
    if (target != fieldAt(column))
        emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical || section < 0 || section >= columns_->count())
        return DataSetTableModel::headerData(section, orientation, role);
    if (role != Qt::DisplayRole && role != TitleRole)
        return QVariant();
    Field *f = fieldAt(section);
    const QStringList parts = columns_->at(section).titleParts(f ? f->displayLabel() : columns_->at(section).fieldName);
    return role == TitleRole ? parts.join(u'|') : parts.back();
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    const int column = index.column();
    Field *f = fieldAt(column);
    Field *target = targetField(column);
    if (!f)
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const GridColumn &c = columns_->at(column);
    if (c.readOnly || !target || target->readOnly() || target->fieldKind() == FieldKind::Lookup ||
        dataSet()->readOnly())
        return fl;
    if (f->dataType() == FieldType::Boolean && !c.hasKeyList())
        return fl | Qt::ItemIsUserCheckable;
    return fl | Qt::ItemIsEditable;
}

} // namespace vk
