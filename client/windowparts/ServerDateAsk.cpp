// A window's date defaults from the server (see ServerDateAsk.h).
#include "windowparts/ServerDateAsk.h"

#include "common/Captions.h"
#include "connection/UnitServer.h"
#include "forms/MessageBox.h"

// Asks up to Tries times and returns the first nonzero answer. After that many zeros it returns 0,
// and only the first such failure on this object shows a warning box, parented to window.
double ServerDateAsk::Ask(TKQW &proxy, bool withTime, QWidget *window)
{
    for (int i = 0; i < Tries; ++i) {
        const double when = withTime ? proxy.GetServerDateTime() : proxy.GetServerDate();
        if (when != 0)
            return when;
    }
    if (!warned_) {
        warned_ = true;
        vk::messageBox(QStringLiteral(u"取不到服务器日期，日期默认值没有填写。"), vk::CaptionHint, vk::MsgButtons::Ok,
                       vk::MsgIcon::Warning, vk::ModalResult::None, true, window);
    }
    return 0;
}
