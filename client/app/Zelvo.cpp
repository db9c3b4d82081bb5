// Zelvo, the desktop client: connect and log in, then the main window; without
// a logged-in user the process ends without showing one.
#include "connection/LoginContext.h"
#include "connection/UStartup.h"
#include "forms/FontScale.h"
#include "forms/Translations.h"
#include "modules/ChildForm.h"
#include "print/UnitPub.h"
#include "rules/LockThread.h"
#include "shell/UMain.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    vk::installFontSubstitutes();
    vk::installChineseTranslations(); // 确定/取消/是/否 on the buttons of Qt's boxes
    TClientSession session;
    if (!ConnectAndLogin(session))
        return 0;

    InstallModuleWindows();
    FMain = new TFMain(AcctName.isEmpty() ? AccName : AcctName);
    FMain->show();
    const int code = app.exec();
    delete FMain;
    FMain = nullptr;
    // A pick's lock thread still writing its locks uses the proxy's address and the TCP client.
    VKLockThread::WaitAllEnded(10000);
    // Shut-down: the progress thread stops, the server proxy closes its
    // connection and the I/O threads end, all before static objects go.
    session.End();
    return code;
}
