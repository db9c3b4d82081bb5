// GridModel: the table model of a grid: one model column per grid column (hidden ones too), the
// cell texts the columns' patterns, pick lists and lookups give, Boolean fields as check boxes,
// and the window's cell colours. Edits go through the dataset's Edit/Post (see
// DataSetTableModel); a key-list cell stores the key of the text picked, a lookup cell the key
// of the row picked.
#pragma once

#include "dataset/models/DataSetTableModel.h"
#include "grid/GridColumns.h"

#include <QColor>
#include <QHash>

#include <functional>
#include <vector>

namespace vk {

// What the cell colour callback is told about a cell.
struct CellInfo {
    int row = 0; // model row
    int column = 0;
    Bookmark record; // invalid for the row being inserted
    const Field *field = nullptr;
    Variant value;
};

struct CellColors {
    QColor background; // invalid: the grid's own
    QColor foreground;
};

using CellColorHandler = std::function<CellColors(const CellInfo &)>;

class GridModel : public DataSetTableModel {
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::UserRole + 1, // header: the whole title with its '|' parts
        TextRole,                     // the shown text, also for check-box cells
    };

    explicit GridModel(GridColumns *columns, QObject *parent = nullptr);

    GridColumns *columns() const { return columns_; }
    void setCellColorHandler(CellColorHandler handler);

    // The value and the shown text of a cell.
    Variant value(int row, int column) const;
    QString displayText(int row, int column) const;
    // The text the column shows for a value.
    QString textFor(int column, const Variant &value) const;
    // The field an edit of the column writes: the lookup's data field, else the column's field.
    Field *targetField(int column) const;
    // The pattern the column shows its values with.
    QString displayFormatOf(int column) const;
    CellColors cellColors(int row, int column) const;
    // The lookup a column edits through: its own, or that of its dataset lookup field.
    ColumnLookup lookupOf(int column) const;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    void multiData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

protected:
    std::vector<Field *> columnFields() const override;
    // The shown columns' values and the window's colours.
    quint64 rowPrint(int row, quint32 *cells = nullptr) const override;
    quint64 looksPrint() const override;

private:
    // What every role of a cell reads: its field (null for a cell outside the rows or without a
    // field), its column, and whether it shows a check box.
    struct CellContext {
        Field *field = nullptr;
        const GridColumn *column = nullptr;
        bool check = false;
    };
    CellContext cellContext(const QModelIndex &index) const;
    // Whether a role is answered from the cell (the rest are always empty).
    bool asksCell(int role) const;
    QVariant cellData(const QModelIndex &index, const CellContext &cell, int role) const;
    QString lookupText(int column, const Variant &key) const;
    // Whether a cell's shown text may be kept: not the row being edited, not a column whose
    // text comes from another dataset or a handler.
    bool keepsText(int row, int column) const;
    void forgetTexts() const;
    // The kept text of a cell shown lately while the dataset browses, or null.
    const QString *keptText(int row, int column) const;

    GridColumns *columns_;
    CellColorHandler colorHandler_;
    struct LookupCache {
        quint64 version = ~0ull;
        QHash<QString, QString> texts;
    };
    mutable QHash<int, LookupCache> lookupCache_;
    // The shown texts of the cells painted lately: every repaint asks each visible cell again,
    // and formatting is most of what a cell costs. A slot per cell of a few screens, found by
    // row and column; a slot of an older generation is empty. Any change the model reports, a
    // change of the dataset's version or of the dataset itself starts a new generation.
    struct KeptText {
        quint64 key = 0;
        quint64 generation = 0;
        QString text;
    };
    static constexpr int KeptTextSlots = 4096;
    mutable std::vector<KeptText> keptTexts_;
    mutable quint64 generation_ = 1;
    mutable const DataSet *keptFor_ = nullptr;
    mutable quint64 keptVersion_ = 0;
};

} // namespace vk
