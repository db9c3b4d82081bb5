// The bill of a grid row (a document-link grid), opened for browsing.
#include "shell/UMain.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/DataSet.h"
#include "forms/MessageBox.h"
#include "shell/ModuleOpener.h"
#include "shell/WaitGuard.h"

void TFMain::DBGridEh1DblClick(const vk::DataSet &rows)
{
    if (!BeginBusy())
        return;
    const TAfterWait after(this);
    struct EndOnExit {
        const TAfterWait &after;
        TFMain *main;
        ~EndOnExit()
        {
            if (after.MayGoOn())
                main->EndBusy();
        }
    } endOnExit{after, this};
    try {
        if (!rows.active() || rows.isEmpty())
            return;
        const vk::Field *module = rows.findField(QStringLiteral("Moduleid"));
        const vk::Field *key = rows.findField(QStringLiteral("VKI"));
        if (!module || !key)
            return;
        const QString moduleId = module->asString().trimmed();
        // The row names any module: its bill is shown only to who may browse it.
        vk::Variant msgs;
        const bool may = link_.proxy->CheckRight(VkUser, moduleId, QStringLiteral(u"浏览"), msgs);
        if (!after.MayGoOn())
            return;
        if (!may) {
            EndBusy();
            vk::messageBox(QStringLiteral(u"你没有权限进入 ") + moduleId, vk::CaptionHint, vk::MsgButtons::Ok,
                           vk::MsgIcon::Information, vk::ModalResult::None, true, this);
            return;
        }
        EndBusy();
        OpenModule(ModuleOpenRequest{moduleId, {}, {}, key->asString().trimmed(), QStringLiteral(u"浏览")}, this);
    } catch (const std::exception &) {
        // The mark is ended on the way out; the grid stays as it was.
    }
}
