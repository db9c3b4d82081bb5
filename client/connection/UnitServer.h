// TKQW: the server proxy, the one object through which every window, worker
// thread and module package talks to the application server. Each operation
// builds a call text, sends it with CallServer on the proxy's own data
// connection, waits for the reply (pumping window messages on the main
// thread) and takes the reply apart.
#pragma once

#include "connection/VKTCPThread.h"
#include "serverapi/IKQW.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>

class ModuleTableCache;
class DefinitionMemo;
class TServerWaitNotice;
class TEchoContext;
class TVKTCPClient;
#include "connection/UnitLood.h"
class VKLondThread;

// One cached right check.
struct RightRec {
    QString UserID;
    QString ModID;
    QString RightName;
    bool Result = false;
};

// What became of a bill batch whose reply was given up.
enum class BatchOutcome { Applied, Refused, Unknown };
// A batch's error when its reply never came: the server may have run it.
inline const QString BatchOutcomeUnknown = QStringLiteral(u"没有收到服务器的答复,不知是否已执行!\r请重新打开查看。");
// Whether a batch's error is that one: the user is told so, not that the action failed.
inline bool OutcomeUnknown(const QString &error)
{
    return error == BatchOutcomeUnknown;
}

// Held only by counted references (IKQWPtr, TKQWRef, AddRef/Release): the
// last Release destroys it.
class TKQW : public IKQW {
public:
    TKQW();
    TKQW(const TKQW &) = delete;
    TKQW &operator=(const TKQW &) = delete;

    // --- Fields ---
    QString Address;      // host, optionally ":" port
    QString DatabaseName; // set by a worker thread's creator (COMPANIES)
    std::shared_ptr<TEchoContext> DataContext;
    std::unique_ptr<VKTCPThread> WaitDisplay;
    // The global proxy's progress thread and window; the client session owns them.
    VKLondThread *ProgressThread = nullptr;
    QPointer<TFLood> ProgressWindow;
    QPointer<QObject> SavedWindow; // the wait display's window, held aside
    QList<RightRec> RightCache;
    // The module metadata lookups keep their table-name cache here for the
    // proxy's life (engine/MetadataLookups.h).
    std::shared_ptr<ModuleTableCache> TableNameCache;
    // Definition answers kept with them, for the same life (engine/DefinitionMemo.h).
    std::shared_ptr<DefinitionMemo> DefinitionCache;

    // The reply wait's limit for a proxy without a wait window (and for the
    // operations that run without the wait cursor); the connection wait obeys
    // it too. With a window the wait goes on, restoring the cursor each time.
    int ReplyTimeLimitMs = 300000;
    // How often ExecSQL repeats a reply that is neither "1" nor "0".
    int ExecRepeatLimit = 3;
    // Connect's pause after starting the connect.
    int ConnectPauseMs = 500;
    // A request of the global proxy (a wait display with a window) that waits
    // longer than this shows the wait and lets the user give up.
    int WaitNoticeMs = 1500;

    // Worker-thread proxies: a data connection of their own on the global TCP
    // client, from Address; a wait display without window (so every reply has
    // a time limit). Returns at once: the first request waits for the handshake.
    void Connect();
    // The same on the given client (a thread that runs later takes the one it was made with).
    void Connect(TVKTCPClient &client);
    // Called when the user has confirmed the exit question; nothing to do.
    void BeforeExit() {}

    // The request call. False when no reply came (the reply is then empty),
    // also when the user gave up in the wait window (LastCallCancelled).
    // Throws TWaitCancelled when the user gave up waiting (CancelServerWaits).
    // unwrap: decode the reply with the reply key unless it is the plain
    // error reply or the no-data token.
    bool CallServer(const QByteArray &callText, bool unwrap, QByteArray &reply);

    // Count of requests sent (for tests of the caches).
    std::uint64_t RequestCount() const { return requests_.load(); }
    // Time the callers spent in requests, from the wait for the connection to
    // the reply taken (benchmarks set it beside the server's own handling).
    std::int64_t RequestNanos() const { return requestNanos_.load(); }
    // Time the GUI thread's reply waits spent running window events (benchmarks
    // tell it apart from the transport's share of the time above).
    std::int64_t EventNanos() const { return eventNanos_.load(); }
    // The last request ended because the user gave up waiting for it.
    bool LastCallCancelled() const { return lastCancelled_; }
    // The last request was given up (by the user or at the time limit): the
    // server may still run it, and its reply still comes on the connection.
    bool LastCallGivenUp() const { return lastGivenUp_; }
    // Asks again for the reply of the newest given-up request (the transfer
    // goes on after a give-up; a data-changing call is never sent twice):
    // waits for it as a request waits. False when there is none, or this
    // wait too was given up (it can be asked again). The reply is as the
    // wire gave it, or unwrapped as CallServer unwraps it.
    bool AskAgain(QByteArray &reply, bool unwrap = false);
    // The outcome of the newest given-up UpDataBill, asked again; Unknown
    // when its reply is still not in (ErrorStr as UpDataBill gives it).
    BatchOutcome UpDataBillAgain(QString &ErrorStr);
    // UpDataBill, its reply asked for again when it was given up (the batch is
    // never sent twice); when that reply does not come either, false with
    // BatchOutcomeUnknown as the error.
    bool UpDataBillAnswered(const QString &DBName, const vk::Variant &ExecType, const vk::Variant &SQLSTR,
                            const vk::Variant &Delta, QString &ErrorStr);

    // --- IVKUnknown ---
    long QueryInterface(const QUuid &iid, void **object) override;
    unsigned long AddRef() override;
    unsigned long Release() override;

    // --- IKQW, in the interface's order ---
    QString GetLoginContext() override;
    bool CheckRight(const QString &UserID, const QString &ModID, const QString &RightName, vk::Variant &Msgs) override;
    bool CheckEdit(const QString &UserID, const QString &ModID, const vk::Variant &ItemID) override;
    vk::Variant OpenData(const QString &SQL) override;
    vk::Variant BarCodeSrurce(const QString &Fields) override;
    vk::Variant OpenDataDB(const QString &DBName, const QString &SQL) override;
    vk::Variant GetVar(const QString &SQL) override;
    vk::Variant GetVarDB(const QString &DBName, const QString &SQL) override;
    QString GetList(const QString &SQL) override;
    QStringList GetStringList(const QString &SQL) override;
    bool ExecSQL(const QString &SQL) override;
    bool ExecSQLApp(const QString &SQL) override;
    bool ExecSQLDB(const QString &DBName, const QString &SQL) override;
    bool UseAndExecSQL(const QString &DBName, const QString &SQL) override;
    int UpdateData(const QString &SQL, const vk::Variant &Delta) override;
    int UpdateDataDB(const QString &DBName, const QString &SQL, const vk::Variant &Delta) override;
    vk::Variant DataBaseList() override;
    double GetServerDate() override;
    double GetServerTime() override;
    double GetServerDateTime() override;
    QString GetBillNo(const QString &ModName, const QString &UserID) override;
    vk::Variant OpenDataArrany(const QString &SQL, const vk::Variant &ParamArr, const vk::Variant &ValueArr) override;
    vk::Variant ResultParam(const QString &ModID, vk::Variant &ModData) override;
    bool ExecSQLError(const QString &SQL, QString &ErrorStr) override;
    bool UpDataBill(const QString &DBName, const vk::Variant &ExecType, const vk::Variant &SQLSTR,
                    const vk::Variant &Delta, QString &ErrorStr) override;
    vk::Variant GetBillData(const QString &Args, QString &TableList) override;
    bool CheckFile(const QString &FileName, double UpdateTime, const QString &PathName) override;
    bool DownFile(const QString &LocalFile, const QString &FileName, double TimeOffset, bool MD5,
                  const QString &PathName) override;
    bool UpFile(const QString &LocalFile, const QString &FileName, const QString &PathName) override;
    bool CheckPasswordRule(const QString &Password, QString &Message) override;

protected:
    virtual ~TKQW();

private:
    // Holds the wait display's window aside while an operation runs without
    // the wait cursor, and puts it back on every path.
    class WithoutWaitCursor {
    public:
        explicit WithoutWaitCursor(TKQW &proxy);
        ~WithoutWaitCursor();

    private:
        TKQW &proxy_;
        QPointer<QObject> saved_;
    };

    bool hasWindow();
    void setCursor(bool busy);
    // Takes a finished reply off the connection for the request it belongs to.
    void collectReply();
    bool waitConnection(bool limited, std::uint64_t generation, TServerWaitNotice *notice);
    // Waits for the reply of request id; false when the wait was given up.
    bool awaitReply(std::uint64_t id, bool window, TServerWaitNotice *shown, std::uint64_t generation,
                    QByteArray &reply);
    void giveUp(std::uint64_t id);
    vk::Variant packetReply(const QByteArray &reply, bool inflate, const QByteArray &name = "Result");

    std::atomic<unsigned long> refCount_{0};
    std::atomic<std::uint64_t> requests_{0};
    std::atomic<std::int64_t> requestNanos_{0};
    std::atomic<std::int64_t> eventNanos_{0};
    // The request whose transfer runs on the connection (0: none), replies
    // that arrived for requests still waiting further down the stack, and
    // requests that gave up waiting (their replies are dropped).
    std::uint64_t active_ = 0;
    std::uint64_t nextId_ = 0;
    std::map<std::uint64_t, QByteArray> finished_;
    std::set<std::uint64_t> abandoned_;
    // The newest given-up request, whose reply is kept for AskAgain (0: none).
    std::uint64_t givenUp_ = 0;
    bool lastCancelled_ = false;
    bool lastGivenUp_ = false;
};

// A counted reference to a proxy.
class TKQWRef {
public:
    TKQWRef() = default;
    explicit TKQWRef(TKQW *proxy)
        : p_(proxy)
    {
        if (p_)
            p_->AddRef();
    }
    TKQWRef(const TKQWRef &other)
        : TKQWRef(other.p_)
    {}
    TKQWRef &operator=(TKQWRef other) noexcept
    {
        std::swap(p_, other.p_);
        return *this;
    }
    ~TKQWRef()
    {
        if (p_)
            p_->Release();
    }
    TKQW *get() const { return p_; }
    TKQW *operator->() const { return p_; }
    TKQW &operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() { TKQWRef().swap(*this); }
    void swap(TKQWRef &other) noexcept { std::swap(p_, other.p_); }

private:
    TKQW *p_ = nullptr;
};

// The global proxy of the windows on the main thread: the client session's,
// not an owner of it.
extern TKQW *ServerProxy;

// The database part of a file call's path argument: the text before its
// first ":", trimmed.
QString FilePathArg(const QString &PathName);
