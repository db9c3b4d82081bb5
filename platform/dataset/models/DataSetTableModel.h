// DataSetTableModel: a Qt table model over a dataset for the grids. Columns are the visible
// fields in order with their display labels as headers; cells show display texts; an edit goes
// through Edit/Post on the dataset (or, holding row edits, through Edit until the row is left);
// rows follow the dataset's inserts and deletes (a row being
// inserted shows as an extra row until it is posted or cancelled); the dataset's
// current row and the view's current index are kept in step through bindSelectionModel().
// A reset of the dataset (a reload) that leaves the shown columns and the row count as they were
// announces only the rows that show otherwise, so that views draw only those again.
#pragma once

#include "dataset/DataSet.h"

#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QPointer>

namespace vk {

class DataSetTableModel : public QAbstractTableModel, private DataSetObserver {
    Q_OBJECT
public:
    explicit DataSetTableModel(DataSet *ds = nullptr, QObject *parent = nullptr);
    ~DataSetTableModel() override;

    // The dataset must outlive the model or be replaced (nullptr) before it goes.
    void setDataSet(DataSet *ds);
    DataSet *dataSet() const { return ds_; }
    Field *fieldAt(int column) const;
    int columnOf(const Field *f) const; // -1 when not shown

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Moves the dataset with the view's current index, and the view's current index with the
    // dataset. One selection model at a time.
    void bindSelectionModel(QItemSelectionModel *selection);
    QString lastError() const { return lastError_; }

    // The value a row shows for a field: the edit buffer for the row being edited or inserted.
    Variant cellValue(int row, const Field &f) const;
    // Model rows and dataset positions differ by the row being inserted, when there is one.
    int toModel(int position) const { return insertRow_ >= 0 && position >= insertRow_ ? position + 1 : position; }
    int toDataSet(int row) const { return insertRow_ >= 0 && row > insertRow_ ? row - 1 : row; }
    int insertRow() const { return insertRow_; }
    // Sets a field of a row through Edit/Post (the row being inserted keeps it in its buffer;
    // holding row edits, so does the row being edited). False with lastError() set when the
    // dataset refuses it.
    bool setFieldValue(int row, Field &f, const Variant &value);
    // Off (the default): every cell edit is posted at once. On: the row stays in edit until the
    // view's current row moves to another row, which posts it, as data grids do.
    void setHoldRowEdits(bool on) { holdRowEdits_ = on; }
    bool holdRowEdits() const { return holdRowEdits_; }
    // Shows the columns anew (after columnFields() changed).
    void resetColumns();
    // The row being inserted was added by the user through the view: until a value other than
    // its defaults is entered it is untouched, and leaving it drops it rather than posting it.
    void noteNewRow();
    bool newRowUntouched() const;
    // While on, the row being inserted, posted where it is shown, stays that row of the model (a
    // cell editor on it stays open) instead of going and coming back as another row.
    void setPostNewRowInPlace(bool on) { postInPlace_ = on; }

signals:
    // The dataset was reset and the model kept its rows, announcing those that show otherwise:
    // views close their editors as a reset would.
    void rowsReloaded();
    // The dataset's current row changed (row -1 when empty).
    void currentRowChanged(int row);
    // Leaving a row could not post it (or move the dataset): the dataset stays on its row.
    void rowChangeRefused(const QString &error);

protected:
    // The fields shown as columns, in order (null for a column bound to no field); the visible
    // fields by default.
    virtual std::vector<Field *> columnFields() const;
    // A number that differs whenever a row shows otherwise (within the columns' looks): the shown
    // fields' values by default. With `cells`, each column's own part goes there too (one per
    // column), so that a reload announces only the columns that changed.
    virtual quint64 rowPrint(int row, quint32 *cells = nullptr) const;
    // What else the rows are shown with that the prints leave out (0 when nothing): a reload
    // that finds it otherwise resets.
    virtual quint64 looksPrint() const { return 0; }
    static quint64 mixPrint(quint64 print, quint64 value);
    // A row is being drawn (its data is asked for): it is printed now unless it was since it
    // last changed, so that the prints are of what the views show.
    void notePainted(int row) const
    {
        if (!printed_ || row < 0 || row == insertRow_)
            return;
        const auto position = static_cast<std::size_t>(toDataSet(row));
        if (position < prints_.size() && prints_[position] == UnknownPrint)
            prints_[position] = rowPrint(row, printWidth_ > 0 ? cellPrints_.data() + position * printWidth_ : nullptr);
    }
    // A cell's part of its row's print, as rowPrint() notes it.
    static quint32 cellPart(quint64 print) { return static_cast<quint32>(print ^ (print >> 32)); }
    static quint64 valuePrint(const Variant &v);

private:
    // What a column shows its values with, read off its field when the rows were announced (the
    // fields themselves may be gone by the next reset).
    struct ColumnLook {
        bool bound = false;
        QString name, format, label;
        FieldType type = FieldType::Unknown;
        FieldKind kind = FieldKind::Data;
        bool operator==(const ColumnLook &) const = default;
    };
    std::vector<ColumnLook> looksOf(const std::vector<Field *> &fields) const;
    void takePrints();
    // The reset's quick path: true when the rows were kept and only the changed ones announced.
    bool reloadInPlace();
    void resetRows();
    // Keeps the prints in step with a dataset row told of as inserted or changed.
    void notePrint(int position, bool inserted);
    void dropPrint(int position);
    void dataSetChanged(DataSet &ds, Change change, int position) override;
    void dataSetDestroyed(DataSet &) override { setDataSet(nullptr); }
    void rebuildColumns();
    void followState();
    void onViewCurrentChanged(const QModelIndex &current);

    DataSet *ds_ = nullptr;
    std::vector<Field *> columns_;
    int rows_ = 0;       // dataset rows the model has announced
    int insertRow_ = -1; // model row of the row being inserted, or -1
    QPointer<QItemSelectionModel> selection_;
    bool syncing_ = false;
    bool holdRowEdits_ = false;
    bool postInPlace_ = false;
    bool postedInPlace_ = false; // the row being inserted is being posted at its own place
    bool newRowNoted_ = false;
    VariantList newRowDefaults_; // the noted new row's values as it was added
    // The looks of the columns and a print of each dataset row as it was last drawn; empty looks
    // when not kept (a row being inserted).
    std::vector<ColumnLook> looks_;
    static constexpr quint64 UnknownPrint = 0; // not drawn since it changed
    mutable std::vector<quint64> prints_;
    // Each printed row's cells' parts, printWidth_ (the columns then, or none for a long list) to a row.
    mutable std::vector<quint32> cellPrints_;
    std::size_t printWidth_ = 0;
    quint64 looksPrint_ = 0;
    bool printed_ = false;
    QString lastError_;
};

} // namespace vk
