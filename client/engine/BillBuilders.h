// The steps of the bill window's build, one file per concern; InitBillForm
// runs them in order.
#pragma once

#include <QString>
#include <QStringList>

class BillForm;
class TKQW;
class BillDataSource;
namespace vk {
class DataSet;
}

struct BillBuildContext {
    BillForm &form;
    BillDataSource &data;
    vk::DataSet &cds; // the definition rows
    QString defModule;
    bool inserting = false;
    bool priceRight = true;
    QStringList priceFields{}; // the "Price" fields of every table
    TKQW *proxy = nullptr;
};

// Rights and the actions that follow from them and from the module row.
void BuildBillActions(BillBuildContext &ctx);
// The module commands of the VKI field's script, read when the header reaches that row.
void ApplyModuleCommands(BillBuildContext &ctx, const QString &script);
// After the details: the change operation when the module offers it.
void BuildBillChangeActions(BillBuildContext &ctx);
// The script from the first occurrence of name to its end; without a ");"
// after it the last two characters are dropped.
QString CommandText(const QString &script, const QString &name);
// The title, the header editors laid out in rows and on the tabs.
void BuildBillHeader(BillBuildContext &ctx);
// The detail datasets, their grids and columns.
void BuildBillDetails(BillBuildContext &ctx);

// Fills an opened bill window from the definitions of defModule. Raises on a
// failed read or a broken definition; the opener reports it.
void InitBillForm(BillForm &form, const QString &defModule, TKQW &proxy);
