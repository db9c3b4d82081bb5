// The dispatch tables of the two engines. The commands live in their
// families' files; the linked MRP delete has no handler yet, so a text that
// names it is refused.
#include "rules/RuleCommands.h"

#include "rules/AuditCommands.h"
#include "rules/CheckCommands.h"
#include "rules/CodeCheck.h"
#include "rules/FifoCommands.h"
#include "rules/MrpDelete.h"
#include "rules/SourceWriteBack.h"
#include "rules/StockCommands.h"

namespace {

// Except stays false, so Applies holds only for the listed words.
RuleActions Only(std::initializer_list<const char16_t *> words)
{
    RuleActions a;
    for (const char16_t *w : words)
        a.Words << QString::fromUtf16(w);
    return a;
}

// Except flips Applies: with notAudit, "审核" is listed, so true != true makes it false, while "删除"
// gives false != true, which is true.
RuleActions AnyBut(std::initializer_list<const char16_t *> words)
{
    RuleActions a = Only(words);
    a.Except = true;
    return a;
}

using Handler = std::function<bool(RuleRun &, const QString &)>;

// The removed count is the name's length plus its "(": "CheckCode" removes 10. An omitted handler
// leaves Run empty, which Dispatch turns into NotBuiltRefusal.
RuleCommand Anywhere(const char *name, RuleActions actions, Handler run = {})
{
    const QString n = QString::fromLatin1(name);
    return RuleCommand{n, RuleFind::Anywhere, int(n.size()) + 1, std::move(actions), std::move(run)};
}

// Every row below passes the name's length plus one as removed, as Anywhere computes:
// "OnAuditToBill" is 13 characters, so it passes 14.
RuleCommand At(const char *name, RuleFind find, int removed, RuleActions actions, Handler run = {})
{
    return RuleCommand{QString::fromLatin1(name), find, removed, std::move(actions), std::move(run)};
}

} // namespace

// Both arguments go in one arg call, so a "%" in the command text is never substituted again as
// %2.
QString NotBuiltRefusal(const QString &command, const QString &action)
{
    return QStringLiteral(u"规则命令“%1”尚未提供，不能%2！").arg(command, action);
}

const std::vector<RuleCommand> &BeforeSaveCommands()
{
    // Built once on first call. The order matters because each command found takes its parameters
    // and everything before them off the line, and later commands see only the rest.
    static const std::vector<RuleCommand> table = [] {
        // Applies to every action word except audit and unaudit.
        const RuleActions notAudit = AnyBut({u"审核", u"反审"});
        return std::vector<RuleCommand>{
            Anywhere("CheckCode", Only({u"添加"}), RunCheckCode), // record-edit windows only; see RunBeforeSaveRules
            Anywhere("CheckRepeat", Only({u"添加", u"复制", u"修改"}), RunCheckRepeat),
            Anywhere("OnAuditCheckFIFO", Only({u"审核"}), RunOnAuditCheckFIFO),
            Anywhere("OnCheckFIFO", Only({u"添加", u"修改"}), RunOnCheckFIFO),
            Anywhere("CheckItemDel", Only({u"删除"}), RunCheckItemDel),
            Anywhere("UpdateSrurce", notAudit, RunUpdateSrurce),
            Anywhere("UpdateBillFields", notAudit, RunUpdateBillFields),
            Anywhere("DeleteFIFOStor", notAudit, RunDeleteFIFOStor),
            Anywhere("UpdateFIFOData", notAudit, RunUpdateFIFOData),
            Anywhere("UpdateStor", notAudit, RunUpdateStor),
            Anywhere("UpdateCost", notAudit, RunUpdateCost),
            Anywhere("OnCheckAudit", Only({u"审核"}), RunOnCheckAudit),
            Anywhere("CheckSrurceBill", Only({u"反审"}), RunCheckSrurceBill),
            Anywhere("CheckSrurce", Only({u"反审"}), RunCheckSrurce),
            Anywhere("MRPDelete", Only({u"删除"}), MRPDelete),
        };
    }();
    return table;
}

const std::vector<RuleCommand> &AfterSaveCommands()
{
    static const std::vector<RuleCommand> table = [] {
        const RuleActions audit = Only({u"审核"}), unaudit = Only({u"反审"});
        // Applies to every action word except delete, unaudit and audit.
        const RuleActions saves = AnyBut({u"删除", u"反审", u"审核"});
        // Column1 finds a command only when its name starts the rest of the line; Anywhere finds
        // it before any "(".
        const RuleFind any = RuleFind::Anywhere, first = RuleFind::Column1;
        // SetCloseQty has one row per action word. Applicable keeps at most one of them for a
        // run's action, so a line is not dispatched to it twice. RunExecQueFrom and
        // RunAuditUpdateStor serve several rows.
        return std::vector<RuleCommand>{
            At("OnAuditExecQueAFrom", first, 20, audit, RunExecQueFrom),
            At("OnAuditToBill", any, 14, audit, RunOnAuditToBill),
            At("OnAuditUpdateStorA", any, 19, audit, RunAuditUpdateStor),
            At("OnAuditUpdateBillFields", any, 24, audit, RunAuditUpdateBillFields),
            At("OnUnAuditExecQueAFrom", first, 22, unaudit, RunExecQueFrom),
            At("OnAuditDellBill", any, 16, unaudit, RunOnAuditDellBill),
            At("OnUnAuditUpdateBillFields", any, 26, unaudit, RunUnAuditUpdateBillFields),
            At("OnUnAuditUpdateStorA", any, 21, unaudit, RunAuditUpdateStor),
            At("SetCloseQty", any, 12, Only({u"关闭"}), RunSetCloseQty),
            At("SetCloseQty", any, 12, Only({u"反关"}), RunSetCloseQty),
            At("ExecQueFrom", first, 12, saves, RunExecQueFrom),
            At("UpdateSrurce", first, 13, saves, RunUpdateSrurce),
            At("InsertFIFOStor", any, 15, saves, RunInsertFIFOStor),
            At("SetFIFOData", any, 12, saves, RunSetFIFOData),
            At("UpdateFIFOData", any, 15, saves, RunUpdateFIFOData),
            At("UpdateStor", first, 11, saves, RunUpdateStor),
            At("UpdateCost", first, 11, saves, RunUpdateCost),
            At("UpdateBillFields", first, 17, saves, RunUpdateBillFields),
        };
    }();
    return table;
}
