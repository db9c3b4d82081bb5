// Notice lines between desktops as this client receives them. A line comes
// from another desktop through the server, so every field is untrusted: the
// account must match as a whole, the module number and the key must have
// their forms, and a line that fails any test is dropped, never raised.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// A received line decoded (reply key) and upper-cased (ASCII letters only);
// empty for "OK", a lone $FF and lines with CR or $0E.
QString DecodeNoticeLine(const QByteArray &raw);

// A line this desktop sent, from its plain text before encoding ("DBNAME:" +
// account + ";USERID:" + user + ";" + notice), in the form a received line
// takes: upper-cased the same way, its first key behind a ";" as in a relayed line.
QString OwnNoticeLine(const QByteArray &plain);

// True when the line's "DBNAME:" value is exactly the account.
bool NoticeForAccount(const QString &line, const QString &account);

// Letters and digits, 1 to 32 of them.
bool ValidModuleNumber(const QString &text);
// "{" + 36 GUID characters + "}", or an integer of up to 18 digits.
bool ValidNoticeKey(const QString &text);

struct Notice {
    bool basic = false;
    bool message = false;
    QString moduleId;
    QString key; // VKI
    int status = 0;
    QString userId, userCName, execType, billNo, moduleName;
    // Who sent it, as the server's relay stamped it in front of the line
    // ("TYPE:DESKTOP;FROMUSER:" + user + ";FROMACCOUNT:" + account + ";"):
    // the user and account the sending connection registered with. Empty
    // when the line carries no stamp.
    QString senderUser, senderAccount;
    // What the line itself claims ("USERID:", "UserCName:").
    QString claimedUserId, claimedName;
    // The claim does not fit the stamp, or there is no stamp to check it by.
    bool senderMismatch = false;
};

// The fields of an accepted line; nothing when a field the line's kind needs
// is missing or malformed. userId and userCName hold the claim until
// ApplySender replaces them.
std::optional<Notice> ParseNotice(const QString &line);

// Settles the sender of a "MESSAGE:" notice by its stamp: the user id is the
// stamped one, and the name shown is the claimed name when it is that user's
// id or name, else the stamped user's name (nameOf; the id itself when it
// finds none), marked as a mismatch. A line without a stamp keeps its claim,
// marked.
void ApplySender(Notice &notice, const std::function<QString(const QString &userId)> &nameOf);

// The ids of every class sharing the main table of the module's class.
QString SharedClassIdsSql(const QString &moduleId);
