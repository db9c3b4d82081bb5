// The columns of a grid (see GridColumns.h).
#include "grid/GridColumns.h"

#include "dataset/FieldNameIndex.h"

namespace vk {

int GridColumns::indexOfField(const QString &fieldName) const
{
    // Other lengths and most other names fail on the first code units, without folding.
    for (int i = 0; i < count(); ++i)
        if (sameFieldName(columns_[i].fieldName, fieldName))
            return i;
    return -1;
}

int GridColumns::add(const GridColumn &column)
{
    columns_.append(column);
    emit layoutChanged();
    return count() - 1;
}

void GridColumns::set(int i, const GridColumn &column)
{
    const bool relayout = columns_[i].fieldName != column.fieldName || columns_[i].title != column.title ||
                          columns_[i].visible != column.visible || columns_[i].width != column.width;
    columns_[i] = column;
    if (relayout)
        emit layoutChanged();
    else
        emit columnChanged(i);
}

void GridColumns::setAll(const QList<GridColumn> &columns)
{
    columns_ = columns;
    emit layoutChanged();
}

void GridColumns::remove(int i)
{
    columns_.removeAt(i);
    emit layoutChanged();
}

void GridColumns::move(int from, int to)
{
    if (from == to)
        return;
    columns_.move(from, to);
    emit layoutChanged();
}

void GridColumns::setWidth(int i, int width)
{
    if (columns_[i].width == width)
        return;
    columns_[i].width = width;
    emit widthChanged(i, width);
}

void GridColumns::setVisible(int i, bool visible)
{
    if (columns_[i].visible == visible)
        return;
    columns_[i].visible = visible;
    emit visibilityChanged(i, visible);
}

void GridColumns::setFooterText(int i, const QString &text)
{
    columns_[i].footerText = text;
    emit footerTextChanged(i);
}

void GridColumns::setLastText(int i, const QString &text)
{
    columns_[i].lastText = text;
}

// The model asks for the flag whenever a cell is to be edited; no cell or title looks different.
void GridColumns::setReadOnly(int i, bool readOnly)
{
    columns_[i].readOnly = readOnly;
}

} // namespace vk
