// One notice line per module. A line is dropped only when a kept line names
// exactly its module: a module number that merely occurs inside a kept line
// (a longer number, a key) must still be announced.
#include "rules/ModuleNotices.h"

#include "connection/UnitTCPClient.h"
#include "protocol/ZLibPro.h"

#include <QStringList>

void SendModuleNotices(const QString &Notices, const std::function<void(const QString &)> &send)
{
    QStringList kept, modules;
    QString text = Notices;
    for (qsizetype end = text.indexOf(QLatin1Char('\r')); end >= 0; end = text.indexOf(QLatin1Char('\r'))) {
        const QString line = text.left(end);
        text.remove(0, end + 1);
        const QString module = GetKeyValue(QStringLiteral("Moduleid:"), line);
        if (modules.contains(module))
            continue;
        modules << module;
        kept << line;
    }
    for (qsizetype i = kept.size() - 1; i >= 0; --i)
        send(kept[i] + QLatin1Char(';'));
}

void SendModuleNotices(const QString &Notices, TVKTCPClient *tcp)
{
    TVKTCPClient *client = tcp ? tcp : TcpClient;
    if (!client)
        return;
    SendModuleNotices(Notices, [client](const QString &line) { client->SendDesktopLine(line); });
}
