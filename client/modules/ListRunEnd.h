// Ending an action run of a list window: what every list action does when it stops.
#pragma once

#include "common/Captions.h"
#include "forms/MessageBox.h"
#include "modules/UChild.h"
#include "shell/ProxyWait.h"

#include <QString>

// Hides the wait box and lets the window take the next action.
inline void EndRun(TFChild &list)
{
    ProxyWait::Hide();
    list.EndBusy();
}

// A message box over the list with the usual caption and an OK button.
inline void ListBox(TFChild &list, const QString &text, vk::MsgIcon icon)
{
    vk::messageBox(text, vk::CaptionHint, vk::MsgButtons::Ok, icon, vk::ModalResult::None, true, &list);
}
