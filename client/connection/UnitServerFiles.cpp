// TKQW's file calls: check for a newer server copy, upload and download.
#include "connection/UnitServer.h"

#include "common/Captions.h"
#include "connection/FileTimes.h"
#include "connection/WireFiles.h"
#include "connection/ServerWait.h"
#include "dataset/DateTime.h"
#include "forms/MessageBox.h"
#include "protocol/CallText.h"
#include "protocol/WireKeys.h"
#include "protocol/XorHex.h"
#include "protocol/ZLibPro.h"
#include "text/Gb18030.h"

#include <QCryptographicHash>

#include <stdexcept>

// Sends the file name, the given time as float text and the path to the server, and returns true
// only when the reply's Result is exactly "1"; with no DataContext it returns false and sends
// nothing.
bool TKQW::CheckFile(const QString &FileName, double UpdateTime, const QString &PathName)
{
    if (!DataContext)
        return false;
    QByteArray reply;
    CallServer(CallText("CheckFile")
                   .arg("FileName", FileName)
                   .arg("UpdateTime", FloatText(UpdateTime))
                   .arg("PathName", FilePathArg(PathName))
                   .text(),
               false, reply);
    return GetResultValue("Result", reply) == "1";
}

bool TKQW::UpFile(const QString &LocalFile, const QString &FileName, const QString &PathName)
{
    if (!DataContext)
        return false;
    const QByteArray content = LoadFileToStr(LocalFile); // raises when it cannot be opened
    QByteArray reply;
    // The file's bytes travel XorHexEncode'd with the File key, and the time sent is the local
    // file's modification time, not one from the caller.
    CallServer(CallText("UpFile")
                   .arg("FileName", FileName)
                   .arg("UpdateTime", FloatText(GetFileModifyTime(LocalFile)))
                   .arg("ReFile", XorHexEncode(content, WireKey::File))
                   .arg("PathName", FilePathArg(PathName))
                   .text(),
               false, reply);
    return GetResultValue("Result", reply) == "1";
}

bool TKQW::DownFile(const QString &LocalFile, const QString &FileName, double TimeOffset, bool, const QString &PathName)
{
    if (!DataContext)
        return false;
    try {
        QByteArray reply;
        // MD5 "True" asks the server to return a digest alongside the content.
        CallServer(CallText("DownFile")
                       .arg("FileName", FileName)
                       .arg("MD5", QByteArrayView("True"))
                       .arg("PathName", FilePathArg(PathName))
                       .text(),
                   false, reply);
        // Only a Result of exactly "0" stops here; any other value goes on to the parsing below.
        if (GetResultValue("Result", reply) == "0")
            return false;
        double serverTime = 0;
        // An UpdateTime that does not parse gives false, and nothing is written.
        if (!ParseFloatText(GetResultValue("UpdateTime", reply), serverTime))
            return false;
        const QByteArray content = XorHexDecode(GetResultValue("ReFile", reply), WireKey::File);
        // The file is written only when its bytes match the digest the server
        // sent; it then replaces the target whole (SaveStrToFile renames a
        // temporary file over it).
        const QByteArray digest = GetResultValue("MD5", reply);
        // An empty digest skips the check; otherwise the hex digest is compared without regard to
        // case.
        if (!digest.isEmpty() &&
            QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex().compare(digest, Qt::CaseInsensitive) !=
                0)
            return false;
        QString message;
        const bool saved =
            SaveStrToFile(message, content, LocalFile, false, vk::localFromOleDate(serverTime + TimeOffset));
        // A failed save with an empty message returns false without showing anything.
        if (!saved && !message.isEmpty())
            vk::messageBox(message, vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Information);
        return saved;
    } catch (const TWaitCancelled &) {
        throw; // the user gave up: not a missing answer
    } catch (const std::exception &) {
        return false;
    }
}
