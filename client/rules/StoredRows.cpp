// The lines a rule command walks (see StoredRows.h).
#include "rules/StoredRows.h"

#include "dataset/Field.h"

StoredRows::StoredRows(const vk::DataSet &ds)
    : ds_(ds)
{
    if (!ds.active())
        throw vk::DataSetError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    rows_ = ds.allRows();
}

int StoredRows::field(const QString &name) const
{
    const vk::Field *f = ds_.findField(name);
    if (!f || f->fieldKind() != vk::FieldKind::Data)
        throw vk::DataSetError(QStringLiteral("Field '%1' not found").arg(name));
    return f->index();
}

double StoredRows::number(vk::Bookmark row, int field) const
{
    // Integers, floats and short decimals straight from the store: a save's checks read two
    // numbers of every line.
    if (double quick; ds_.quickNumberAt(row, field, quick))
        return quick;
    const vk::Variant v = value(row, field);
    return v.isNull() ? 0.0 : v.toDouble();
}
