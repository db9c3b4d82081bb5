// The search operation of a module list: the condition dialog again, then the
// list under the filter it gives.
#include "modules/CaseFilter.h"
#include "modules/UChild.h"

#include "common/Captions.h"
#include "common/MessageNumbers.h"
#include "forms/MessageBox.h"
#include "forms/Messages.h"
#include "serverapi/IKQW.h"
#include "shell/WaitGuard.h"

void TFChild::SearchList()
{
    QString where;
    const TAfterWait after(this);
    // The dialog releases the busy mark before it shows.
    const CaseFilterResult answer = BuildCaseFilter(proxy_, FModuleID, this, true, where);
    // A refused condition was told; the list stays as it is.
    if (!after.MayGoOn() || answer == CaseFilterResult::Refused)
        return;
    RetakeBusy();
    if (!after.MayGoOn())
        return;
    // A FROM text with its own WHERE takes the conditions after an "and".
    if (FListSelect.contains(QLatin1String(" where "))) {
        const qsizetype at = where.indexOf(QLatin1String(" where "));
        where = at < 0 ? QStringLiteral(" and ") + where : where.replace(at, 7, QStringLiteral(" and "));
    }
    FListWhere = where;
    vk::Variant data = proxy_.OpenData(FListSelect + FListWhere + FListOrder);
    if (!after.MayGoOn())
        return;
    if (!data.isBytes()) {
        EndBusy();
        vk::messageBox(QStringLiteral(u"你的查找条件设置有误!"), vk::CaptionHint, vk::MsgButtons::Ok,
                       vk::MsgIcon::Information, vk::ModalResult::None, true, this);
        if (!after.MayGoOn())
            return;
        RetakeBusy();
        if (!after.MayGoOn())
            return;
        FListWhere.clear();
        data = proxy_.OpenData(FListSelect + FListOrder);
        if (!after.MayGoOn())
            return;
    }
    if (data.isBytes())
        vk::postMessage(this, vk::WM_DATACHANGED, 0, 1, data.toBytes());
    EndBusy();
}
