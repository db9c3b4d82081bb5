// The record-edit window is not provided yet: the operations say so.
#include "modules/BasicEditOpeners.h"

#include "modules/UChild.h"

#include "common/Captions.h"
#include "forms/MessageBox.h"

#include <QAction>

namespace {
void NotYetProvided(TFChild &list, QAction &action)
{
    list.EndBusy();
    vk::messageBox(QStringLiteral(u"“%1”的功能尚未提供，暂时不能使用！").arg(action.text()), vk::CaptionHint,
                   vk::MsgButtons::Ok, vk::MsgIcon::Information, vk::ModalResult::None, true, &list);
}
} // namespace

void BasicAddRecords(TFChild &list, QAction &action) { NotYetProvided(list, action); }
void BasicModifyRecord(TFChild &list, QAction &action) { NotYetProvided(list, action); }
void BasicCopyRecord(TFChild &list, QAction &action) { NotYetProvided(list, action); }
void BasicPictureView(TFChild &list, QAction &action) { NotYetProvided(list, action); }
