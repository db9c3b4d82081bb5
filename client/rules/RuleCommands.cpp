// The dispatch tables of the two engines. The commands of the checks, the
// status and stock updates, the write-back into source documents and the FIFO
// stock come with their own files; until then their entries have no handler.
#include "rules/RuleCommands.h"

namespace {

RuleActions Only(std::initializer_list<const char16_t *> words)
{
    RuleActions a;
    for (const char16_t *w : words)
        a.Words << QString::fromUtf16(w);
    return a;
}

RuleActions AnyBut(std::initializer_list<const char16_t *> words)
{
    RuleActions a = Only(words);
    a.Except = true;
    return a;
}

RuleCommand Anywhere(const char *name, RuleActions actions)
{
    const QString n = QString::fromLatin1(name);
    return RuleCommand{n, RuleFind::Anywhere, int(n.size()) + 1, std::move(actions), {}};
}

RuleCommand At(const char *name, RuleFind find, int removed, RuleActions actions)
{
    return RuleCommand{QString::fromLatin1(name), find, removed, std::move(actions), {}};
}

} // namespace

QString NotBuiltRefusal(const QString &command, const QString &action)
{
    return QStringLiteral(u"规则命令“%1”尚未提供，不能%2！").arg(command, action);
}

const std::vector<RuleCommand> &BeforeSaveCommands()
{
    static const std::vector<RuleCommand> table = [] {
        const RuleActions notAudit = AnyBut({u"审核", u"反审"});
        return std::vector<RuleCommand>{
            Anywhere("CheckCode", Only({u"添加"})), // record-edit windows only; see RunBeforeSaveRules
            Anywhere("CheckRepeat", Only({u"添加", u"复制", u"修改"})),
            Anywhere("OnAuditCheckFIFO", Only({u"审核"})),
            Anywhere("OnCheckFIFO", Only({u"添加", u"修改"})),
            Anywhere("CheckItemDel", Only({u"删除"})),
            Anywhere("UpdateSrurce", notAudit),
            Anywhere("UpdateBillFields", notAudit),
            Anywhere("DeleteFIFOStor", notAudit),
            Anywhere("UpdateFIFOData", notAudit),
            Anywhere("UpdateStor", notAudit),
            Anywhere("UpdateCost", notAudit),
            Anywhere("OnCheckAudit", Only({u"审核"})),
            Anywhere("CheckSrurceBill", Only({u"反审"})),
            Anywhere("CheckSrurce", Only({u"反审"})),
            Anywhere("MRPDelete", Only({u"删除"})),
        };
    }();
    return table;
}

const std::vector<RuleCommand> &AfterSaveCommands()
{
    static const std::vector<RuleCommand> table = [] {
        const RuleActions audit = Only({u"审核"}), unaudit = Only({u"反审"});
        const RuleActions saves = AnyBut({u"删除", u"反审", u"审核"});
        const RuleFind any = RuleFind::Anywhere, first = RuleFind::Column1;
        return std::vector<RuleCommand>{
            At("OnAuditExecQueAFrom", first, 20, audit),
            At("OnAuditToBill", any, 14, audit),
            At("OnAuditUpdateStorA", any, 19, audit),
            At("OnAuditUpdateBillFields", any, 24, audit),
            At("OnUnAuditExecQueAFrom", first, 22, unaudit),
            At("OnAuditDellBill", any, 16, unaudit),
            At("OnUnAuditUpdateBillFields", any, 26, unaudit),
            At("OnUnAuditUpdateStorA", any, 21, unaudit),
            At("SetCloseQty", any, 12, Only({u"关闭"})),
            At("SetCloseQty", any, 12, Only({u"反关"})),
            At("ExecQueFrom", first, 12, saves),
            At("UpdateSrurce", first, 13, saves),
            At("InsertFIFOStor", any, 15, saves),
            At("SetFIFOData", any, 12, saves),
            At("UpdateFIFOData", any, 15, saves),
            At("UpdateStor", first, 11, saves),
            At("UpdateCost", first, 11, saves),
            At("UpdateBillFields", first, 17, saves),
        };
    }();
    return table;
}
