// WM_MAINCOMMAND to the main window: wParam 0 fills the message window, 1 is
// the server's update announcement, and a notice carries its ids and line as
// the event's payload.
#pragma once

#include "common/MessageNumbers.h"
#include "shell/NoticeLine.h"

#include <QString>

using vk::MainCommandFill;
using vk::MainCommandNotice;
using vk::MainCommandUpdate;

struct NoticePayload {
    QString ids;
    QString line;
    Notice notice;
};
