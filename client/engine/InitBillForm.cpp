// The bill window's build in order: data preparation (definition, module row,
// grid settings), actions and rights, header, details, then the finish.
#include "engine/BillBuilders.h"

#include "engine/BillDataSource.h"
#include "engine/BillFieldDef.h"
#include "engine/BillForm.h"
#include "engine/BillGridLayout.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "definitions/BillDataSql.h"
#include "runtime/ShellCaches.h"

#include <QTabWidget>

#include <stdexcept>

void InitBillForm(BillForm &form, const QString &defModule, TKQW &proxy)
{
    ShellCaches *caches = Caches.get();
    BillDataSource data(proxy, caches ? &caches->BillDefCache : nullptr, caches ? &caches->FidCache : nullptr);
    data.AskCombined(defModule, data.DefinitionCached(defModule), BillKeyText(form.Cds1()));

    // The module row: its grid style.
    {
        vk::DataSet module;
        module.setData(data.OpenDB(DBNAME, zelvo::defs::ModuleRowQuery(defModule)).toBytes());
        const vk::Field *billR = module.findField(QStringLiteral("module_BillR"));
        form.Built().BillR = billR && !module.isEmpty() && !billR->isNull() ? billR->asInteger() : 0;
    }
    const QString definitionSql = zelvo::defs::BillDefinitionQuery(defModule);
    vk::DataSet cds;
    cds.setData(data.Definition(defModule, definitionSql).toBytes());
    if (cds.isEmpty())
        throw std::runtime_error(QStringLiteral("module %1 has no definition").arg(defModule).toStdString());
    form.GridSeting().setData(
        data.OpenDB(COMPANIES, zelvo::defs::BillGridSetingQuery(VkUser, form.FModuleID())).toBytes());

    BillBuildContext ctx{form, data, cds, defModule};
    ctx.proxy = &proxy;
    BuildBillActions(ctx);
    BuildBillHeader(ctx);
    BuildBillDetails(ctx);
    BuildBillChangeActions(ctx);

    // Only a whole build names "CDS", so nothing finds a half-built one.
    vk::DataSet &named = form.AddDataSet(QStringLiteral("CDS"));
    named.setData(cds.data());
    named.setFilter(cds.filter());
    named.setFiltered(cds.filtered());
    ApplySizeSets(form, named);
    SetGridIndex(form);
    form.PageControl1().setCurrentIndex(0);
}
