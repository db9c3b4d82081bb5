// Reading definition rows (see BillFieldDef.h).
#include "engine/BillFieldDef.h"
#include "engine/FieldKinds.h"

#include "dataset/DataSet.h"
#include "dataset/Field.h"

// Reads the current row only. A missing column and a null value both give an empty string.
QString DefText(const vk::DataSet &cds, const QString &column)
{
    const vk::Field *f = cds.findField(column);
    return f && !f->isNull() ? f->asString() : QString();
}

// Surrounding spaces are ignored. Only "1" or "true" in any letter case counts as set, so a
// missing column, a blank value or "yes" all read as false.
bool DefFlag(const vk::DataSet &cds, const QString &column)
{
    const QString t = DefText(cds, column).trimmed();
    return t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Reads the dataset's current row, so the caller positions the cursor first. Numeric columns go
// through toInt, so blank or non-numeric text becomes 0.
BillFieldDef ReadFieldDef(const vk::DataSet &cds)
{
    BillFieldDef d;
    d.FIndex = DefText(cds, QStringLiteral("FIndex")).toInt();
    d.FTableType = DefText(cds, QStringLiteral("FTableType"));
    d.FFiled = DefText(cds, QStringLiteral("FFiled"));
    d.FFiledDesc = DefText(cds, QStringLiteral("FFiledDesc"));
    d.FDataType = DefText(cds, QStringLiteral("FDataType"));
    // A type the builders do not know is a text field.
    if (d.FDataType.trimmed().isEmpty())
        d.FDataType = QLatin1String(FieldKindRow(FieldKind::String).name);
    d.FFormatStr = DefText(cds, QStringLiteral("FFormatStr"));
    d.Fdefault = DefText(cds, QStringLiteral("Fdefault"));
    d.FComboBoxKey = DefText(cds, QStringLiteral("FComboBoxKey"));
    d.FComboBoxStr = DefText(cds, QStringLiteral("FComboBoxStr"));
    d.FKeyFiled = DefText(cds, QStringLiteral("FKeyFiled"));
    d.FDisplayFiled = DefText(cds, QStringLiteral("FDisplayFiled"));
    d.FLookUpFileds = DefText(cds, QStringLiteral("FLookUpFileds"));
    d.FMasterFilter = DefText(cds, QStringLiteral("FMasterFilter"));
    d.FMaster = DefText(cds, QStringLiteral("FMaster"));
    d.FIndexField = DefText(cds, QStringLiteral("FIndexField"));
    d.FMasterField = DefText(cds, QStringLiteral("FMasterField"));
    d.Script = DefText(cds, QStringLiteral("DBLookupComboboxEhUpdateData"));
    d.FLookUpTableName = DefText(cds, QStringLiteral("FLookUpTableName"));
    // A zero FDataLong makes the editors and columns that scale it zero pixels wide.
    d.FDataLong = DefText(cds, QStringLiteral("FDataLong")).toInt();
    d.FHeight = DefText(cds, QStringLiteral("FHeight")).toInt();
    d.FLookUpTableID = DefText(cds, QStringLiteral("FLookUpTableID")).toInt();
    d.FEnabled = DefFlag(cds, QStringLiteral("FEnabled"));
    d.FIsEditer = DefFlag(cds, QStringLiteral("FIsEditer"));
    d.FIsEdit = DefFlag(cds, QStringLiteral("FIsEdit"));
    d.FRequired = DefFlag(cds, QStringLiteral("FRequired"));
    return d;
}
