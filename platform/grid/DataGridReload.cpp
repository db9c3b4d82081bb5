// A new packet loaded into the grid's own dataset: shown as a grid set anew over it shows it, the
// rows that show as they did left undrawn (see DataSetTableModel.h on kept reloads).
#include "grid/DataGrid.h"

#include "grid/FrozenColumnsView.h"
#include "grid/GridHeader.h"
#include "grid/RowHeader.h"

#include <QItemSelectionModel>
#include <QScrollBar>

#include <set>

namespace vk {

bool DataGrid::reloadDataSet(const std::function<void()> &load)
{
    DataSet *ds = dataSet();
    // A grid without columns takes the new fields' columns, one scrolled goes back to its start,
    // and one ordered or filtered by a title shows the rows in their own order, all of them: set
    // anew, drawn whole.
    if (!ds || columns_->count() == 0 || verticalScrollBar()->value() != 0 || horizontalScrollBar()->value() != 0 ||
        sortColumn_ != -1 || filtering_) {
        setDataSet(nullptr);
        try {
            load();
        } catch (...) {
            setDataSet(ds);
            throw;
        }
        setDataSet(ds);
        return false;
    }
    // A grid set anew has no current cell and nothing selected until the dataset moves: the
    // dataset's cursor is not followed while it loads, and the rows marked are drawn again.
    std::set<int> marked;
    if (currentIndex().isValid())
        marked.insert(currentIndex().row());
    for (const QItemSelectionRange &range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            marked.insert(row);
    bool reset = false;
    const QMetaObject::Connection resets =
        connect(model_, &QAbstractItemModel::modelReset, this, [&reset] { reset = true; });
    model_->bindSelectionModel(nullptr);
    const auto finish = [&] {
        disconnect(resets);
        if (!reset) {
            selectionModel()->reset(); // as a model reset leaves it, unannounced
            for (int row : marked) {
                const int y = rowViewportPosition(row);
                const int h = rowHeight(row);
                viewport()->update(0, y, viewport()->width(), h);
                if (frozenView_)
                    frozenView_->viewport()->update(0, y, frozenView_->viewport()->width(), h);
                rowHeader_->viewport()->update(0, y, rowHeader_->viewport()->width(), h);
            }
        }
        model_->bindSelectionModel(selectionModel());
    };
    try {
        load();
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return !reset;
}

} // namespace vk
