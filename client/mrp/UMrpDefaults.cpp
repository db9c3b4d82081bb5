// Field defaults of the MRP window's new rows, the defaults of the record the
// save creates in another module, and post errors. "Newid()"
// draws from a pool that is filled 60 at a time; "Today()" and "Now()" ask
// the server up to three times and say once when no answer came.
#include "mrp/UMrp.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "engine/RequiredFieldMessage.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"

namespace {

// Sixty "Select Newid()" queries joined by UNION ALL make one server call.
constexpr int GuidBatch = 60;

} // namespace

// The pool is refilled only when empty, and each call removes the first GUID. When the fetch
// brings no rows, the result is an empty string and the next call asks the server again.
QString TFMRP::NextGuid()
{
    if (FGuidPool.isEmpty()) {
        QStringList parts;
        for (int i = 0; i < GuidBatch; ++i)
            parts << QStringLiteral("Select Newid()");
        vk::DataSet rows;
        rows.setData(proxy_.OpenDataDB(COMPANIES, parts.join(QStringLiteral(" UNION ALL "))).toBytes());
        for (rows.first(); rows.active() && !rows.eof(); rows.next())
            FGuidPool << rows.field(0).asString();
    }
    return FGuidPool.isEmpty() ? QString() : FGuidPool.takeFirst();
}

// serverDates_ keeps the "no answer" notice to once per window.
double TFMRP::ServerDateDefault(bool withTime)
{
    return serverDates_.Ask(proxy_, withTime, this);
}

// Binds the three detail sets. A new row's defaults are written under QuietFields, so those writes
// do not reach OnFieldChange. Change handlers go only to the fields that exist when this runs.
// Post errors of all four sets, the header included, go to Cds1PostError.
void TFMRP::BindDataSetHandlers()
{
    for (vk::DataSet *d : {&Cdss_, &Cdss2_, &Cdss3_}) {
        d->onNewRecord = [this](vk::DataSet &ds) {
            const QuietFields quiet(quietFields_);
            CdssAfterInsert(ds);
        };
        for (int i = 0; i < d->fieldCount(); ++i)
            d->field(i).setOnChange([this](vk::Field &f) { OnFieldChange(f); });
        d->onPostError = [this](vk::DataSet &ds, const vk::DataSetError &e, vk::DataAction &a) {
            Cds1PostError(ds, e, a);
        };
    }
    Cds1_.onPostError = [this](vk::DataSet &ds, const vk::DataSetError &e, vk::DataAction &a) {
        Cds1PostError(ds, e, a);
    };
}

// Applies every CDS definition whose FTableType is "F" plus the set's name, so a set named "Cdss"
// reads the "FCdss" rows. Unlike FillEmptyDefaults, it overwrites fields without checking whether
// they are empty or their column is read-only.
void TFMRP::CdssAfterInsert(vk::DataSet &ds)
{
    vk::DataSet *cds = FindDataSet(QStringLiteral("CDS"));
    if (!cds || !cds->active())
        return;
    const QString type = QLatin1Char('F') + ds.name;
    const vk::Field *tt = cds->findField(QStringLiteral("FTableType"));
    const vk::Field *ff = cds->findField(QStringLiteral("FFiled"));
    const vk::Field *fd = cds->findField(QStringLiteral("Fdefault"));
    if (!tt || !ff || !fd)
        return;
    for (const vk::Bookmark r : cds->allRows()) {
        if (cds->valueAt(r, tt->index()).toString() != type)
            continue;
        const QString text = cds->valueAt(r, fd->index()).toString();
        vk::Field *f = ds.findField(cds->valueAt(r, ff->index()).toString());
        if (text.isEmpty() || !f)
            continue;
        // A result of 0 means the server gave no date, and the field is left as it is.
        if (text == QLatin1String("Today()") || text == QLatin1String("Now()")) {
            const double when = ServerDateDefault(text == QLatin1String("Now()"));
            if (when != 0)
                f->setValue(vk::Variant::fromOleDate(when));
        } else if (text == QLatin1String("User()")) {
            f->setAsString(UserName);
        } else if (text == QLatin1String("Newid()")) {
            f->setAsString(NextGuid());
        } else if (const qsizetype at = text.indexOf(QLatin1String("GetMainField(")); at >= 0) {
            QString arg = text.mid(at + 13);
            arg.truncate(arg.indexOf(QLatin1Char(')')));
            vk::DataSet *from = FindDataSet(arg.section(QLatin1Char(':'), 0, 0));
            const vk::Field *src = from ? from->findField(arg.section(QLatin1Char(':'), 1)) : nullptr;
            if (src)
                f->setValue(src->value());
        } else {
            f->setAsString(text);
        }
    }
}

// Defaults of the record created in another module are read from that module's class definition.
// Single quotes in the module number are doubled for the SQL literal. Only the "FTableName"
// (header) rows apply. Here "Newid()" asks the server once per field instead of using the pool.
void TFMRP::JSAfterInsert(const QString &module, vk::DataSet &ds)
{
    vk::DataSet defs;
    defs.setData(proxy_
                     .OpenDataDB(DBNAME, QStringLiteral("SELECT TClassBillEntry.FTableType, TClassBillEntry.Fdefault, "
                                                        "TClassBillEntry.FFiled FROM TClassBill INNER JOIN "
                                                        "TClassBillEntry ON TClassBill.FID = TClassBillEntry.FID WHERE "
                                                        "(TClassBill.FNumber = N'") +
                                             QString(module).replace(QLatin1Char('\''), QStringLiteral("''")) +
                                             QStringLiteral("')"))
                     .toBytes());
    // An inactive result (no definitions loaded) leaves the record untouched.
    if (!defs.active())
        return;
    for (defs.first(); !defs.eof(); defs.next()) {
        if (defs.fieldByName(QStringLiteral("FTableType")).asString() != QLatin1String("FTableName"))
            continue;
        const QString text = defs.fieldByName(QStringLiteral("Fdefault")).asString();
        vk::Field *f = ds.findField(defs.fieldByName(QStringLiteral("FFiled")).asString());
        if (text.isEmpty() || !f)
            continue;
        if (text == QLatin1String("Newid()"))
            f->setValue(proxy_.GetVarDB(COMPANIES, QStringLiteral("Select Newid()")));
        // Both spellings draw a number.
        else if (text == QLatin1String("GetBillNo(") || text == QLatin1String("GetBillNo()"))
            f->setAsString(proxy_.GetBillNo(module, VkUser));
        else if (text == QLatin1String("UserName()") || text == QLatin1String("User()"))
            f->setAsString(UserName);
        else if (text.startsWith(QLatin1String("Today()")) || text == QLatin1String("Now()")) {
            // No answer leaves the field empty rather than 1899-12-30.
            if (const double when = ServerDateDefault(text == QLatin1String("Now()")); when != 0)
                f->setValue(vk::Variant::fromOleDate(when));
        } else
            f->setAsString(text);
    }
}

// Every post error aborts the post.
void TFMRP::Cds1PostError(vk::DataSet &ds, const vk::DataSetError &error, vk::DataAction &action)
{
    action = vk::DataAction::Abort;
    // While the message box is open, a further post error only aborts and shows nothing.
    // postErrorShown_ is cleared again once the box closes.
    if (postErrorShown_)
        return;
    postErrorShown_ = true;
    vk::DataSet *cds = FindDataSet(QStringLiteral("CDS"));
    // The type uses the same naming as the definition rows ("FTableName" for the header, "F" plus
    // the name for details), so the translated message can name the field's caption from the CDS
    // data.
    const QString type = &ds == &Cds1_ ? QStringLiteral("FTableName") : QLatin1Char('F') + ds.name;
    vk::messageBox(TranslateRequiredError(error.message(), cds && cds->active() ? cds->data() : QByteArray(), type),
                   vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning, vk::ModalResult::None, true, this);
    postErrorShown_ = false;
}
