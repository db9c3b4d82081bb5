// The main window: an MDI frame captioned with the account's company, with the
// "系统" menu, the module menu and the module bar built from the application's
// module rows, the "窗体" window menu, the status bar and the message window.
// Its first showing opens the message connection and starts the worker
// threads; closing it asks the exit question and shuts everything down in
// order.
#pragma once

#include "common/AdminUser.h"

#include "dataset/Variant.h"
#include "runtime/FontText.h"
#include "runtime/ReviewSwitch.h"
#include "shell/MainCommand.h"
#include "shell/ModuleRows.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>

#include <memory>

class IdleWaiterThread;
class VKCdssKey;
class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMessageBox;
class QTimer;
class TFMessage;
class TKQW;
class TModuleBar;
class TVKTCPClient;
class VKMessageThread;
struct MessageRow;
struct ShellCaches;
namespace vk {
class DataSet;
}

// What the window talks through; the program's globals unless a test gives
// its own (two desktops in one process).
struct ShellLink {
    TKQW *proxy = nullptr;
    TVKTCPClient *tcp = nullptr;
};

// Timings and bounds of the main window; the defaults are the product's.
struct ShellTuning {
    int readAttempts = 3;   // each start-up read, before giving up
    int exitTickMs = 900;   // the automatic exit answer's tick
    int animateMs = 1500;   // the "My Job" animation
    int joinWaitMs = 5000;  // each worker thread's end at shut-down
    int closeRounds = 3;    // attempts to close the windows at shut-down
    int startDelayMs = 200; // the pause after the first showing
    bool selfUpdate = true;
};
ShellTuning &Shell();

// The administrator's user id.

class TFMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFMain(const QString &caption, QWidget *parent = nullptr);
    TFMain(const QString &caption, const ShellLink &link, QWidget *parent = nullptr);
    ~TFMain() override;

    // False when the module rows could not be read (after a bounded number of
    // attempts): the first showing says so, and the window runs without modules.
    bool Created() const { return created_; }

    // Opens the module of a module text "number name;class".
    void ChildExecute(const QString &moduleText);
    // Shows every open window of the module captioned so; true when one is now
    // the active window (nothing more to open).
    bool BringModuleToFront(const QString &caption);
    // Opens the bill of the rows' current record ("Moduleid", "VKI") for
    // browsing, once the user may browse that module.
    void DBGridEh1DblClick(const vk::DataSet &rows);
    // The caches and open-window registry this window shares with its threads.
    std::shared_ptr<ShellCaches> SharedCaches() const { return caches_; }
    // The busy mark: false while it is held (and not older than 20 s).
    bool BeginBusy();
    void EndBusy();
    // The millisecond clock of the busy mark; tests move it.
    static qint64 (*BusyClock)();

    // Fills the message window: the to-do senders and the favourites.
    void InitMainForm();
    // Stores a "MESSAGE:" notice and updates the unread count.
    void VKMessageWork(const NoticePayload &payload);

    TKQW *Proxy() const { return link_.proxy; }
    TVKTCPClient *Tcp() const { return link_.tcp; }
    TFMessage *Message() const { return FMessage; }
    VKMessageThread *MessageThreadObject() const { return messageThread_.get(); }
    const ModuleLayout &Layout() const { return layout_; }
    // True once the shut-down ran.
    bool ShutDown() const { return shutDown_; }

    // --- controls ---
    QMdiArea *MdiArea;
    TModuleBar *mxOutlookBarPro1;
    QLabel *StatusPanels[4];
    QMenu *System;
    QMenu *FWindowMenu = nullptr;
    QAction *ActPassW, *ActRight, *ActFont, *ActClass, *ActClose, *AcAbout, *ActMessage;
    QAction *WindowCascade1, *WindowTileHorizontal1, *WindowTileVertical1;
    QTimer *Timer1, *Timer2;
    TFMessage *FMessage = nullptr;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Creation (MainCreate.cpp).
    void FormCreate();
    void buildActions();
    void buildMenu();
    template <class Read>
    bool retried(Read read);
    void readFont();
    bool readModuleRows();
    void readLookDate();
    // First showing (MainShow.cpp).
    void FormShow();
    void startThreads();
    // The "系统" actions (MainActions.cpp).
    void ActPassWExecute();
    void ActRightExecute();
    void ActFontExecute();
    void ActClassExecute();
    void AcAboutExecute();
    void ActMessageExecute();
    void ChooseFavourites();
    // False when refused as busy; a message taken is marked read.
    bool OpenMessageBill(const MessageRow &row);
    void tileWindows(Qt::Orientation orientation);
    // Timers, the exit question and the shut-down (MainShutdown.cpp).
    void Timer1Timer();
    void Timer2Timer();
    bool FormCloseQuery();
    void FormClose();
    int ownExitBox(const struct ExitQuestion &question);

    ShellLink link_;
    bool created_ = false;
    bool shown_ = false;
    bool shutDown_ = false;
    bool skipExitQuestion_ = false;
    bool busy_ = false;
    qint64 busyTick_ = 0;
    QPointer<QMessageBox> FExitBox;
    int FExitTicks = 0;
    ModuleLayout layout_;
    QPointer<QMdiSubWindow> messageSub_;
    std::shared_ptr<ShellCaches> caches_;
    std::unique_ptr<VKMessageThread> messageThread_;
    std::unique_ptr<VKCdssKey> cdssKeyThread_; // the lookup-row thread of bulk fills
    std::unique_ptr<IdleWaiterThread> filterThread_;
};

// The application's main window once it exists.
extern TFMain *FMain;
// The company's LookDate ('2017-01-01' when it has none).
extern QDateTime LookDate;
// The message argument of right checks.
extern vk::Variant MsgsScratch;
