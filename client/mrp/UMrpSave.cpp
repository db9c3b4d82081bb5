// "保存" of the MRP window and the user's column layout stored on close. The
// record that the results' ActiveVKI points to is not sent from here: it goes
// into the opener's one save batch (UBillMrp.cpp), so a refused batch leaves
// nothing behind.
#include "mrp/UMrp.h"

#include "mrp/MrpTree.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "protocol/SqlQuote.h"

void TFMRP::ActSaveExecute()
{
    // The toolbar takes no focus: an open cell editor hands its value to its line (and runs
    // the line's formulas) here, and a line added and never typed into is dropped.
    MT1->submitEditor();
    for (vk::DataGrid *grid : findChildren<vk::DataGrid *>()) {
        grid->submitEditor();
        grid->dropUntouchedNewRow();
    }
    for (vk::DataSet *d : {&Cds1_, &Cdss_, &Cdss2_, &Cdss3_})
        if (d->active() && (d->state() == vk::DataSetState::Edit || d->state() == vk::DataSetState::Insert))
            d->post();
    setModalResult(vk::ModalResult::Ok);
}

void TFMRP::StoreGridSeting()
{
    if (layoutStored_ || FModuleID.isEmpty())
        return;
    layoutStored_ = true;
    const QString where = QStringLiteral(" where UserID=") + QuotedSql(VkUser) + QStringLiteral(" and Moduleid=") +
                          QuotedSql(FModuleID) + QStringLiteral(" and FromType=") +
                          QuotedSql(QStringLiteral("MRPBill"));
    try {
        proxy_.ExecSQLDB(COMPANIES, QStringLiteral("delete from GridSeting") + where);
        vk::DataSet rows;
        rows.setData(proxy_.OpenDataDB(COMPANIES, QStringLiteral("select * from GridSeting") + where).toBytes());
        if (!rows.active())
            return;
        auto set = [&](const char *name, const vk::Variant &v) {
            if (vk::Field *f = rows.findField(QString::fromLatin1(name)))
                f->setValue(v);
        };
        for (const QString &name : FGridNames.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            vk::DataGrid *grid = DetailGrid(name);
            if (!grid)
                continue;
            for (int i = 0; i < grid->columns().count(); ++i) {
                const vk::GridColumn &c = grid->columns().at(i);
                rows.append();
                set("UserID", VkUser);
                set("Moduleid", FModuleID);
                set("FromType", QStringLiteral("MRPBill"));
                set("GridName", name);
                set("FieldName", c.fieldName + QString::number(c.tag));
                set("FIndex", c.tag);
                set("FWidth", c.width);
                set("ColIndex", i);
                rows.post();
            }
        }
        if (rows.changeCount() > 0)
            proxy_.UpdateDataDB(COMPANIES, QStringLiteral("select * from GridSeting where 1=-1"),
                                vk::Variant::fromBytes(rows.delta()));
    } catch (const std::exception &) {
        // The layout is a convenience: a failed store leaves the old one.
    }
}
