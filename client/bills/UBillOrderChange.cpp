// The header's order (FOrderInterID) changed: the tables the user does not enter are read again
// for that order, the lines are rebuilt from the order's lines with open quantities, and the size
// columns take the order's size labels.
#include "bills/UBill.h"

#include "common/Captions.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "engine/MetadataLookups.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"

namespace {

void DeleteAll(vk::DataSet &ds)
{
    while (ds.active() && !ds.isEmpty()) {
        ds.last();
        ds.deleteRecord();
    }
}

bool IsQuantity(const QString &field)
{
    return field.startsWith(QLatin1String("FQty"), Qt::CaseInsensitive);
}

// The line's own keys and numbers: the new line keeps what its defaults and its master gave it.
bool KeepsOwn(const QString &field)
{
    for (const char *own : {"FInterID", "FEntryID", "VKI", "MASVKI"})
        if (field.compare(QLatin1String(own), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

void TFBILL::FOrderInterChange(vk::Field &sender)
{
    vk::DataSet &lines = Cdss_[0];
    if (!lines.active())
        return;
    const int order = sender.asInteger();
    try {
        DeleteAll(lines);
        DeleteAll(Cdss_[1]);
        vk::DataSet *cds = FindDataSet(QStringLiteral("CDS"));
        TKQW *proxy = Proxy ? Proxy : ServerProxy;
        if (cds && cds->active() && proxy) {
            vk::DataSet tables;
            tables.setData(cds->data());
            tables.setFilter(QStringLiteral("FIndex=1 and FTableType<>'FTableName'"));
            tables.setFiltered(true);
            for (tables.first(); !tables.eof(); tables.next()) {
                const QString type = tables.fieldByName(QStringLiteral("FTableType")).asString();
                const vk::Field *enabled = tables.findField(type + QStringLiteral("Enabled"));
                vk::DataSet *target = FindDataSet(type.mid(1));
                if (!enabled || enabled->asBoolean() || !target)
                    continue;
                const QString table = GetModuleTableName(*proxy, ModuleIdText, type);
                const vk::Variant packet = proxy->OpenData(QStringLiteral("select * from ") + table +
                                                           QStringLiteral(" where FInterID=") + QString::number(order));
                if (!packet.isNullOrUnassigned() && !packet.toBytes().isEmpty())
                    target->setData(packet.toBytes());
                else if (target->active())
                    target->emptyDataSet();
            }
        }
        // The order's lines with an open quantity become the bill's lines.
        vk::DataSet &orderLines = Cdss_[2];
        if (orderLines.active() && orderLines.findField(QStringLiteral("FQty"))) {
            for (; !orderLines.eof(); orderLines.next()) {
                if (orderLines.fieldByName(QStringLiteral("FQty")).asFloat() <= 0)
                    continue;
                lines.append();
                for (int i = 0; i < lines.fieldCount(); ++i) {
                    vk::Field &f = lines.field(i);
                    if (f.fieldKind() != vk::FieldKind::Data || KeepsOwn(f.fieldName()))
                        continue;
                    if (!IsQuantity(f.fieldName())) {
                        f.setValue(orderLines.fieldByName(f.fieldName()).value());
                        continue;
                    }
                    const int column = FCdss->columns().indexOfField(f.fieldName());
                    if (column < 0 || !FCdss->columns().at(column).readOnly)
                        f.setValue(0);
                }
                lines.post();
            }
        }
        lines.first();
        // The size columns take the size set's labels.
        vk::DataSet &sizes = Cdss_[1];
        if (sizes.active() && sizes.findField(QStringLiteral("FSetSizeID")) && cds) {
            for (sizes.first(); !sizes.eof(); sizes.next())
                FSetSizeChange(sizes.fieldByName(QStringLiteral("FSetSizeID")));
        }
    } catch (const vk::AbortError &) {
    } catch (const std::exception &e) {
        // The lines appended so far stay.
        if (lines.state() == vk::DataSetState::Insert)
            lines.cancel();
        vk::messageBox(QString::fromUtf8(e.what()), vk::CaptionError, vk::MsgButtons::Ok, vk::MsgIcon::Error,
                       vk::ModalResult::None, true, this);
    }
}
