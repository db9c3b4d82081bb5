// The lookups of the bill window's detail rows: the lookup dataset a row
// needs ("TC", the partial key lookup "KeyTC" over large tables, stored-query
// datasets "CdssQ"), the lookup field it adds to its detail dataset, its
// default text, and the drop-down columns of lookup editors.
#pragma once

#include "grid/GridColumn.h"

#include <QList>
#include <QString>

struct BillBuildContext;
struct BillFieldDef;
class BillForm;
namespace vk {
class DataGrid;
class DataSet;
} // namespace vk

// A detail table while its rows are walked.
struct DetailTable {
    QString type;    // "FCdss" …
    QString dataSet; // "Cdss" …
    QString table;
    QString condition; // the load condition, empty for a whole table
    vk::DataSet *ds = nullptr;
    vk::DataGrid *grid = nullptr;
};

// Key lookups over more rows than this load only the rows the bill uses.
inline constexpr int kFullKeyLookupRows = 1000;

// The dataset behind a data source name: "Ds1", "Dss" … "Dss6", or one the
// builder made ("TD…", "DssQ…"); null when there is none.
vk::DataSet *DataSetOfSource(BillForm &form, const QString &source);
// "Dss" for "Cdss", "Ds1" for "Cds1".
QString SourceOfDataSet(const QString &dataSet);
// The lookup field's name of a row: field + id (without its sign) + display field.
QString DetailLookupFieldName(const BillFieldDef &def);

// The lookup dataset of a "LookUP", "KeyLookUp" or "StorLookUP" row (made or
// loaded when missing); null for other rows.
vk::DataSet *DetailLookupDataSet(BillBuildContext &ctx, const BillFieldDef &def, const DetailTable &t);
// The lookup field of the row in the detail dataset, when the row needs one.
void AddDetailLookupField(BillBuildContext &ctx, const BillFieldDef &def, const DetailTable &t, vk::DataSet &list);
// The row's default text for new lines, indexed by the field's tag.
void AddDetailDefaultText(BillBuildContext &ctx, const BillFieldDef &def, vk::DataSet &ds);
// A stock lookup follows its master.
void LinkStockLookup(BillBuildContext &ctx, const BillFieldDef &def, vk::DataSet &list);
// The list source of a key-lookup column (made when missing).
vk::DataSet *KeyLookupListSource(BillBuildContext &ctx, const BillFieldDef &def, vk::DataSet *list);

// Appends a column per ";"-separated field: width w when it is the list's
// only column, 2w otherwise, money green.
void AddDropDownColumns(QList<vk::DropDownColumn> &columns, const QString &fieldList, int width);
