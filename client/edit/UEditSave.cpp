// The record-edit window's save: the record is posted and the module's
// BeforeSave rules check it; the window then closes with OK and its opener
// stores the record (SaveEditRecord).
#include "edit/EditRecordSave.h"
#include "edit/UEdit.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "engine/RequiredFieldMessage.h"
#include "rules/RunRules.h"
#include "serverapi/IKQW.h"

#include "dataset/Field.h"
#include "forms/MessageBox.h"

#include <QPointer>

void TFEdit::ActSaveExecute()
{
    const QPointer<TFEdit> alive(this);
    // A toolbar button takes no focus: the editor being typed in hands its text to the field first.
    P_->setFocus();
    try {
        if (Cds1_.state() == vk::DataSetState::Edit || Cds1_.state() == vk::DataSetState::Insert)
            Cds1_.post();
        QString mode = windowTitle();
        if (mode == QStringLiteral(u"复制"))
            mode = QStringLiteral(u"添加");
        const vk::Field *vki = Cds1_.findField(QStringLiteral("VKI"));
        const QString key = vki && !vki->isNull() ? vki->asString() : QString();
        if (key.isEmpty()) {
            setModalResult(vk::ModalResult::Ok);
            return;
        }
        QString sql, notices;
        FStoreChecks.clear();
        const bool accepted = RunBeforeSaveRules(FModuleID, mode, key, sql, notices, *this);
        if (alive && accepted)
            setModalResult(vk::ModalResult::Ok);
    } catch (const vk::AbortError &) {
        // The post told its own message; the window stays open with the input. Other errors
        // reach the action's runner, which shows them.
    }
}

void TFEdit::Cds1AfterInsert(vk::DataSet &ds)
{
    if (vk::Field *f = ds.findField(QStringLiteral("FInterID")))
        f->setValue(0);
    if (vk::Field *f = ds.findField(QStringLiteral("FStatus")))
        f->setValue(0);
    if (vk::Field *f = ds.findField(QStringLiteral("FUser")))
        f->setValue(UserName);
    if (vk::Field *f = ds.findField(QStringLiteral("VKI"))) {
        const vk::Variant key = Proxy().GetVar(QStringLiteral("Select Newid()"));
        if (!key.isNullOrUnassigned())
            f->setValue(key);
    }
}

void TFEdit::Cds1PostError(vk::DataSet &, const vk::DataSetError &error, vk::DataAction &action)
{
    action = vk::DataAction::Abort;
    QByteArray definitions;
    if (const vk::DataSet *cds = FindDataSet(QStringLiteral("CDS")); cds && cds->active())
        definitions = cds->data();
    const QString message = TranslateRequiredError(error.message(), definitions, QStringLiteral("FCds1"));
    vk::messageBox(message, vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning, vk::ModalResult::None, true,
                   this);
}

bool SaveEditRecord(IKQW &proxy, vk::DataSet &record, const QString &table, QString &error, const QStringList &checks)
{
    error.clear();
    if (record.state() == vk::DataSetState::Edit || record.state() == vk::DataSetState::Insert)
        record.post();
    if (record.changeCount() == 0)
        return true;
    if (vk::Field *stamp = record.findField(QStringLiteral("VKEditTime"))) {
        if (record.state() != vk::DataSetState::Edit && record.state() != vk::DataSetState::Insert)
            record.edit();
        stamp->setValue(vk::Variant::fromOleDate(proxy.GetServerDateTime()));
        record.post();
    }
    // The checks go in the same batch: a refusal stores nothing.
    vk::VariantList kindList, textList, deltaList;
    for (const QString &check : checks) {
        kindList << vk::Variant(QStringLiteral("ExecSQL"));
        textList << vk::Variant(check);
        deltaList << vk::Variant::null();
    }
    kindList << vk::Variant(QStringLiteral("UpdateData"));
    textList << vk::Variant(QStringLiteral("select * from ") + table + QStringLiteral(" where 1=2"));
    deltaList << vk::Variant::fromBytes(record.delta());
    const vk::Variant kinds = vk::Variant::array(kindList);
    const vk::Variant texts = vk::Variant::array(textList);
    const vk::Variant deltas = vk::Variant::array(deltaList);
    // A reply given up is asked for again: the record's insert must not be sent twice.
    auto *server = dynamic_cast<TKQW *>(&proxy);
    const bool saved = server ? server->UpDataBillAnswered(AppDatabase(), kinds, texts, deltas, error)
                              : proxy.UpDataBill(AppDatabase(), kinds, texts, deltas, error);
    if (saved)
        record.mergeChangeLog();
    else if (error.isEmpty())
        error = QStringLiteral(u"保存失败！");
    return saved;
}

QString BasicNotice(const QString &mode, const QString &module, const QString &key)
{
    return QStringLiteral("BASIC:") + mode + QStringLiteral(";Moduleid:") + module + QStringLiteral(";VKI:") + key;
}
