// The message thread: takes the notice lines the message connection receives,
// keeps the lines of its own account, refreshes cached lookup data and open
// windows for "BASIC:" notices with a proxy of its own, and hands every
// accepted line to the main window. The notices this desktop sends come here
// too, and refresh its own windows.
#pragma once

#include "connection/UnitServer.h"
#include "forms/MessageThread.h"
#include "shell/NoticeLine.h"
#include "runtime/ShellCaches.h"

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>

class TVKTCPClient;

class VKMessageThread : public vk::MessageThread {
    Q_OBJECT
public:
    struct Setup {
        QString address;   // the server, as the global proxy has it
        QString systemDb;  // DBNAME
        QString companyDb; // COMPANIES
        QString account;   // SDBNAME
        TVKTCPClient *tcp = nullptr;
        std::shared_ptr<ShellCaches> caches;
        int rereadLimit = 3; // reads of one lookup before it is stored as Null
    };

    explicit VKMessageThread(Setup setup);
    ~VKMessageThread() override;

    // The main window that gets the accepted lines; null stops posting. Posting
    // and clearing take the same lock, so nothing reaches a window that is gone.
    void SetMainWindow(QObject *window);

    // Asks the thread to end and wakes it; then waits up to ms for it. False
    // when it did not end in time.
    bool Stop(int ms);

    // Lines handled so far (accepted or not).
    int HandledCount() const { return handled_.load(); }

protected:
    void run() override;
    void threadMessage(vk::Message &message) override;

private:
    void handleLine(const QByteArray &raw);
    // A notice this desktop sent (plain text): refreshes its own windows.
    void handleOwnLine(const QByteArray &plain);
    // The lookup refresh of a "BASIC:" notice; returns the class ids.
    QString VKMessageLond(const Notice &notice);
    // The name of a user of the account (ASCII upper-cased), from the
    // company database once per user; empty when it cannot be read.
    QString userName(const QString &userId);

    Setup setup_;
    TKQWRef proxy_; // lives on the thread
    std::mutex windowLock_;
    QObject *mainWindow_ = nullptr;
    std::atomic<int> handled_{0};
    QHash<QString, QString> names_; // the thread's own
};
