// Deleting the current row of a basic-data list: the question, the module's
// BeforeSave rules, and the rules' statements with the delete as one batch, so
// that a refused delete leaves nothing of the rules applied.
#include "modules/BasicExecutor.h"
#include "modules/CustomActions.h"
#include "modules/ListRuleHost.h"
#include "modules/TreeFilter.h"
#include "modules/UChild.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "engine/MetadataLookups.h"
#include "forms/MessageBox.h"
#include "rules/ModuleNotices.h"
#include "rules/RuleHost.h"
#include "rules/RunRules.h"
#include "serverapi/IKQW.h"
#include "shell/WaitGuard.h"

#include <QAction>

namespace {

QString FirstDefinitionText(const TFChild &list, const QString &column)
{
    const vk::Field *field = list.CDS.active() ? list.CDS.findField(column) : nullptr;
    return field && !list.CDS.isEmpty() ? list.CDS.valueAt(list.CDS.rowAt(0), field->index()).toString() : QString();
}

} // namespace

void BasicDeleteRecord(TFChild &list, IKQW &proxy, QAction &action)
{
    // Each after.MayGoOn() check below follows a call that can wait on the server or show a
    // window, and when it fails the function returns at once without touching the list again.
    const TAfterWait after(&list);
    // The wait display and busy state are ended so the question shows without them, and RetakeBusy
    // takes the busy state back once the user answers.
    EndBasicRun(list);
    // No is the default button, so only an explicit Yes goes on to delete.
    const bool yes = vk::messageBox(QStringLiteral(u"是否删除Y/N?"), vk::CaptionHint, vk::MsgButtons::YesNo,
                                    vk::MsgIcon::Question, vk::ModalResult::No, true, &list) == vk::ModalResult::Yes;
    if (!after.MayGoOn() || !yes)
        return;
    list.RetakeBusy();
    if (!after.MayGoOn())
        return;
    // The row may have gone while the question was up.
    if (!list.Cds1.active() || list.Cds1.isEmpty()) {
        EndBasicRun(list);
        return;
    }
    const QString module = list.FModuleID;
    const vk::Field *vki = list.Cds1.findField(QStringLiteral("VKI"));
    const QString key = vki ? vki->asString() : QString();
    // byFid later decides whose notice lines are sent: with an FID column the rules' lines are
    // kept, otherwise the list's own line replaces them.
    const bool byFid = list.Cds1.findField(QStringLiteral("FID")) != nullptr;
    const QString table = BasicTableName(list, proxy);
    const QString condition = BasicRowCondition(list, proxy);
    if (!after.MayGoOn())
        return;
    // Either one empty means the row cannot be addressed, so nothing is sent.
    if (table.isEmpty() || condition.isEmpty()) {
        EndBasicRun(list);
        return;
    }

    QString rulesSql, notices;
    // Rules run only when the row has a VKI field and the first CDS row's BeforeSave text is not
    // blank; they may refuse the delete and may return SQL in rulesSql and notice lines in
    // notices.
    if (vki && !FirstDefinitionText(list, QStringLiteral("BeforeSave")).trimmed().isEmpty()) {
        ListRuleHost host(list, proxy);
        const bool may = RunBeforeSaveRules(module, action.toolTip(), key, rulesSql, notices, host);
        if (!after.MayGoOn())
            return;
        if (!may) {
            EndBasicRun(list);
            return;
        }
    }
    // Three parallel arrays, one entry per statement, with the rules' SQL before the delete; for
    // example with rules kinds is ["ExecSQL","ExecSQL"] and both deltas are empty.
    vk::VariantList kinds, texts, deltas;
    if (!rulesSql.trimmed().isEmpty()) {
        kinds << vk::Variant(QStringLiteral("ExecSQL"));
        texts << vk::Variant(rulesSql);
        deltas << vk::Variant();
    }
    kinds << vk::Variant(QStringLiteral("ExecSQL"));
    texts << vk::Variant(QStringLiteral("delete from ") + table + QStringLiteral(" where ") + condition);
    deltas << vk::Variant();
    QString error;
    const QString database = AppName == QLatin1String("RILO") ? DBNAME : COMPANIES;
    // A reply given up is asked for again, so that a delete the server ran is not reported as refused.
    auto *server = dynamic_cast<TKQW *>(&proxy);
    const bool deleted = server
                             ? server->UpDataBillAnswered(database, vk::Variant::array(kinds),
                                                          vk::Variant::array(texts), vk::Variant::array(deltas), error)
                             : proxy.UpDataBill(database, vk::Variant::array(kinds), vk::Variant::array(texts),
                                                vk::Variant::array(deltas), error);
    if (!after.MayGoOn())
        return;
    if (!deleted) {
        EndBasicRun(list);
        // An error whose outcome is unknown is shown as the server gave it, since the row may in
        // fact be gone; any other failure gets the "in use" text.
        vk::messageBox(OutcomeUnknown(error) ? error : QStringLiteral(u"删除失败，资料已经在用！"), vk::CaptionHint,
                       vk::MsgButtons::Ok, vk::MsgIcon::Information, vk::ModalResult::None, true, &list);
        return;
    }
    // By key the list's own line tells the others; by FID the rules' lines do.
    if (!byFid && vki)
        notices = QStringLiteral("BASIC:") + BasicActionCaption(action) + QStringLiteral(";Moduleid:") + module +
                  QStringLiteral(";VKI:") + key + QLatin1Char('\r');
    if (ServerProxy)
        WriteSysLog(module, QStringLiteral(u"删除"), 0, condition);
    if (!after.MayGoOn())
        return;
    list.RequeryList();
    if (!after.MayGoOn())
        return;
    // The list's rows are requeried and then its tree is reloaded, with a liveness check after
    // each because either can wait while the list closes.
    ReloadListTree(list, proxy);
    if (!after.MayGoOn())
        return;
    EndBasicRun(list);
    // Notices go out last, after the run has ended and the list shows the new rows.
    SendModuleNotices(notices, ListNoticeTcp(list));
}
