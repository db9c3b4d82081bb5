// GridColumns: the ordered columns of a grid. Column positions are the model's column numbers;
// hidden columns keep their place. Changes are announced so that the model, header, footer and
// frozen view follow.
#pragma once

#include "grid/GridColumn.h"

#include <QObject>

namespace vk {

class GridColumns : public QObject {
    Q_OBJECT
public:
    explicit GridColumns(QObject *parent = nullptr)
        : QObject(parent)
    {}

    int count() const { return static_cast<int>(columns_.size()); }
    const GridColumn &at(int i) const { return columns_.at(i); }
    const QList<GridColumn> &all() const { return columns_; }
    // The column bound to the field, ignoring case; -1 when none.
    int indexOfField(const QString &fieldName) const;

    int add(const GridColumn &column);
    void set(int i, const GridColumn &column);
    void setAll(const QList<GridColumn> &columns);
    void remove(int i);
    void move(int from, int to);
    void clear() { setAll({}); }

    // Changes that need no new layout.
    void setWidth(int i, int width);
    void setVisible(int i, bool visible);
    void setFooterText(int i, const QString &text);
    void setLastText(int i, const QString &text);
    // Whether the column's cells may be edited: nothing is drawn again.
    void setReadOnly(int i, bool readOnly);

signals:
    // Columns added, removed, moved or re-bound: everything is laid out anew.
    void layoutChanged();
    void columnChanged(int column);
    void widthChanged(int column, int width);
    void visibilityChanged(int column, bool visible);
    void footerTextChanged(int column);

private:
    QList<GridColumn> columns_;
};

} // namespace vk
