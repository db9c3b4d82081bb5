/*
 * Each list action starts by pumping pending events and taking the busy mark, then asks the server
 * for the user's right, with every step stopping quietly if the list closed while waiting.
 */
#include "modules/ListActionFrame.h"

#include "connection/Delay.h"
#include "connection/LoginContext.h"
#include "modules/ListRunEnd.h"
#include "serverapi/IKQW.h"
#include "shell/WaitGuard.h"

bool EnterListAction(TFChild &list, const TAfterWait &after)
{
    Delay(100);
    // The closed-list check comes first, so a gone list is never marked; true from BeginBusy means
    // another action holds it.
    return after.MayGoOn() && !list.BeginBusy();
}

std::optional<bool> AskActionRight(IKQW &proxy, const QString &module, const QString &right, const TAfterWait &after)
{
    vk::Variant msgs;
    const bool may = proxy.CheckRight(VkUser, module, right, msgs);
    if (!after.MayGoOn())
        return std::nullopt;
    return may;
}

void RefuseListAction(TFChild &list, const QString &module, const QString &right)
{
    EndRun(list);
    ListBox(list, QStringLiteral(u"你没有模块 ") + module + QStringLiteral(u" 的 ") + right + QStringLiteral(u"权限!"),
            vk::MsgIcon::Information);
}

bool ListActionAllowed(TFChild &list, IKQW &proxy, const QString &module, const QString &right, const TAfterWait &after)
{
    const std::optional<bool> may = AskActionRight(proxy, module, right, after);
    if (may && !*may)
        RefuseListAction(list, module, right);
    // A list closed during the ask gives false with no message.
    return may.value_or(false);
}
