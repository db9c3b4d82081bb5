// The copy of a basic record from a bill's lookup (see BasicRecordCopy.h).
#include "modules/BasicRecordCopy.h"

#include "bills/BillBuildError.h"
#include "edit/EditRecordSave.h"
#include "edit/UEdit.h"
#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "engine/InitEditForm.h"
#include "engine/MetadataLookups.h"
#include "modules/ModulePick.h"
#include "protocol/SqlQuote.h"
#include "rules/ModuleNotices.h"
#include "windowparts/ActionErrors.h"

#include "dataset/Field.h"
#include "forms/MessageBox.h"

#include <memory>
#include <stdexcept>

namespace {

// Holds the notice sender that replaces the message connection. It is a function-local static, so
// it starts empty and stays set until SetBasicNoticeSender replaces or clears it.
std::function<void(const QString &)> &NoticeSender()
{
    static std::function<void(const QString &)> send;
    return send;
}

} // namespace

// A field is filled only when the new record has no value for it; a null or empty-string value
// counts as none. The field names are compared in upper case, so "Code" and "fid" match too.
void FillCopiedRecord(TFEdit &edit, const vk::DataSet &Source)
{
    vk::DataSet &rec = edit.Cds1();
    if (Source.active() && !Source.isEmpty()) {
        // CopyBasicRecord appends its row before it calls this, so the copy fills that row. A
        // second row is appended only when the dataset is no longer editing.
        if (rec.state() != vk::DataSetState::Edit && rec.state() != vk::DataSetState::Insert)
            rec.append();
        for (int i = 0; i < Source.fieldCount(); ++i) {
            const vk::Field &from = Source.field(i);
            vk::Field *to = rec.findField(from.fieldName());
            if (!to || (!to->isNull() && !to->asString().isEmpty()))
                continue; // the defaults of the new record win
            const QString name = from.fieldName().toUpper();
            if (name == QLatin1String("CODE"))
                continue;
            if (name == QLatin1String("FID") || name == QLatin1String("FSTATUS"))
                to->setValue(0);
            else
                to->setValue(from.value());
        }
    }
    // This runs even when Source is inactive. For each CDS row, the editor named "TE" plus the
    // row's FIndex gets its update handler; FIndex 3 gives "TE3". Without an FIndex field, no
    // handler runs.
    if (vk::DataSet *cds = edit.FindDataSet(QStringLiteral("CDS")); cds && cds->active()) {
        const vk::Field *index = cds->findField(QStringLiteral("FIndex"));
        for (const vk::Bookmark b : cds->allRows())
            if (QWidget *e =
                    index ? edit.findChild<QWidget *>(QStringLiteral("TE") + cds->valueAt(b, index->index()).toString())
                          : nullptr)
                edit.FireUpdateData(e);
    }
}

void SendBasicNotices(const QString &notices, TVKTCPClient *tcp)
{
    if (notices.isEmpty())
        return;
    // When a sender is set, it takes the notices and the tcp argument is not used.
    if (NoticeSender())
        SendModuleNotices(notices, NoticeSender());
    else
        SendModuleNotices(notices, tcp);
}

void SetBasicNoticeSender(std::function<void(const QString &)> send)
{
    NoticeSender() = std::move(send);
}

void InstallRecordEditPick()
{
    TFEdit::SetModulePicker(&PickFromModuleList);
}

vk::Variant CopyBasicRecord(IKQW &proxy, const QString &LookupFID, const QString &KeyFields, const QString &SourceKey)
{
    // Installed on every copy, so the window opened below picks through the module lists.
    InstallRecordEditPick();
    bool isId = false;
    // The class id must parse as an integer once trimmed. " 12 " gives 12; any other text gives
    // Null before any query runs.
    const int fid = LookupFID.trimmed().toInt(&isId);
    if (!isId)
        return vk::Variant::null();
    const vk::Variant caption = proxy.GetVarDB(
        DBNAME,
        QStringLiteral("SELECT module.module_id_s+' '+module.module_name_s FROM TClassBill INNER JOIN module ON "
                       "TClassBill.FNumber = module.module_id_s WHERE TClassBill.FID = ") +
            QString::number(fid));
    if (caption.isNullOrUnassigned() || caption.toString().isEmpty())
        return vk::Variant::null();
    // The caption is the module id, a space, then its name. The id is the text before the first
    // space.
    const QString module = caption.toString().section(QLatin1Char(' '), 0, 0);
    // The table lookup needs a TKQW. Any other proxy yields an empty table, and so Null.
    auto *server = dynamic_cast<TKQW *>(&proxy);
    const QString table = server ? GetModuleTableName(*server, module, QStringLiteral("FTableName")) : QString();
    if (table.isEmpty())
        return vk::Variant::null();
    auto edit = std::make_unique<TFEdit>(&proxy);
    vk::DataSet source;
    // When this does not return bytes, the source stays inactive. The window then opens with only
    // its own defaults.
    const vk::Variant from =
        proxy.OpenData(QStringLiteral("select * from ") + table + QStringLiteral(" where VKI=") + QuotedSql(SourceKey));
    if (from.isBytes())
        source.setData(from.toBytes());
    // "1=2" matches no row, so this gives only the table's columns for the new record.
    const vk::Variant empty = proxy.OpenData(QStringLiteral("select * from ") + table + QStringLiteral(" where 1=2"));
    if (!empty.isBytes())
        return vk::Variant::null();
    vk::DataSet &rec = edit->Cds1();
    rec.setData(empty.toBytes());
    // The row is appended before InitEditForm, so the form fills this row. FillCopiedRecord then
    // keeps whatever the form put into it.
    rec.append();
    try {
        InitEditForm(*edit, proxy, module, edit->Registry());
    } catch (const std::exception &e) {
        // Named as the other record windows name a definition that does not build; the reason in
        // the user's words, as the bill's key showed it alone.
        const std::runtime_error reason(KnownErrorWords(QString::fromUtf8(e.what())).toStdString());
        throw std::runtime_error(BillBuildErrorText(caption.toString(), reason).toStdString());
    }
    FillCopiedRecord(*edit, source);
    edit->setWindowTitle(QStringLiteral(u"复制"));
    // Each OK tries to store the record, and a refusal shows the window again. Cancel, or an
    // outcome that cannot be known, ends with Null.
    while (edit->showModal() == vk::ModalResult::Ok) {
        QString error;
        if (!SaveEditRecord(proxy, rec, table, error, edit->StoreChecks())) {
            // The server's words; the window keeps the input for another try.
            vk::messageBox(error, vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Information, vk::ModalResult::None,
                           true, edit.get());
            if (OutcomeUnknown(error))
                break; // stored or not, it must not be sent again
            continue;
        }
        if (const vk::Field *vki = rec.findField(QStringLiteral("VKI")))
            SendBasicNotices(BasicNotice(QStringLiteral(u"添加"), module, vki->asString()) + QLatin1Char('\r'));
        // Only the first of the key fields counts. "FNumber;FName" gives "FNumber"; when the
        // record lacks that field, the result is Null.
        QString field = KeyFields;
        if (const qsizetype semi = field.indexOf(QLatin1Char(';')); semi >= 0)
            field.truncate(semi);
        const vk::Field *key = rec.findField(field);
        return key ? key->value() : vk::Variant::null();
    }
    return vk::Variant::null();
}
