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
#include "shell/ShellCaches.h"

#include <QAction>
#include <QTabWidget>

#include <stdexcept>

namespace {

bool Right(TKQW &proxy, const QString &defModule, const QString &right)
{
    vk::Variant msgs;
    return proxy.CheckRight(VkUser, defModule, right, msgs);
}

void SetVisible(BillForm &form, const char *name, bool on)
{
    if (QAction *a = form.Action(QString::fromLatin1(name)))
        a->setVisible(on);
}

} // namespace

void BuildBillActions(BillBuildContext &ctx)
{
    BillForm &form = ctx.form;
    SetVisible(form, "ActA", Right(*ctx.proxy, ctx.defModule, QStringLiteral(u"审核")));
    if (QAction *o = form.Action(QStringLiteral("ActO")))
        o->setEnabled(Right(*ctx.proxy, ctx.defModule, QStringLiteral(u"关闭")));
    QAction *print = form.Action(QStringLiteral("ActPrint"));
    if (print && form.Cds1().findField(QStringLiteral("VKI"))) {
        const bool may = Right(*ctx.proxy, ctx.defModule, QStringLiteral(u"打印"));
        print->setEnabled(may);
    }
    if (print)
        print->setVisible(!form.Cds1().isEmpty());
    ctx.priceRight = Right(*ctx.proxy, ctx.defModule, QStringLiteral(u"单价"));
    form.Built().PriceRight = ctx.priceRight;
    const QString redBlue = DefText(ctx.cds, QStringLiteral("FRedBlue"));
    if (!redBlue.isEmpty())
        SetVisible(form, "ActRedBlue", DefFlag(ctx.cds, QStringLiteral("FRedBlue")));
    // A bill with rows is edited in place; a new one gets its row now.
    if (form.Cds1().isEmpty())
        form.Cds1().append();
    else
        form.Cds1().edit();
    ctx.inserting = form.Cds1().state() == vk::DataSetState::Insert;
}

void InitBillForm(BillForm &form, const QString &defModule, TKQW &proxy)
{
    ShellCaches *caches = Caches.get();
    BillDataSource data(proxy, caches ? &caches->BillDefCache : nullptr,
                        caches ? &caches->FidCache : nullptr);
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

    // Only a whole build names "CDS", so nothing finds a half-built one.
    vk::DataSet &named = form.AddDataSet(QStringLiteral("CDS"));
    named.setData(cds.data());
    named.setFilter(cds.filter());
    named.setFiltered(cds.filtered());
    ApplySizeSets(form, named);
    SetGridIndex(form);
    form.PageControl1().setCurrentIndex(0);
}
