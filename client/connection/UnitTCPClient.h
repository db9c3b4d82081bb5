// The client's transport to the application server: every TCP connection of
// the process (one data connection per server proxy and the message
// connection), the line protocol on them (handshake, chunked upload, working
// phase, chunked download, resumption by connection number), the keep-alive
// job and the idle check. Four Asio I/O threads run the handlers; the request
// side meets them only through a connection's fields under its lock.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TVKTCPClient;

// Timings of the transport. The defaults are the product's; tests shrink them.
struct TTcpIntervals {
    int KeepAliveInterval = 60000; // ms of send silence before the keep-alive probes (<= 0: off)
    int KeepAliveTick = 1000;      // the keep-alive job's pause between passes
    int IdleCheckPeriod = 5001;    // how often the idle check looks at each connection
    int IdleLimit = 180000;        // no activity for longer than this: check reconnect
    int SendTextDelay = 100;       // the wait in SendText before a desktop line goes out
    int NoticeDelay = 50;          // the wait before a notice is handed to the message thread
    int CloseWait = 100;           // CloseConnection's pause between close and removal
    int MaxRetryPause = 60000;     // longest pause before reconnecting after protocol errors
};

// Bounds that turn a misbehaving peer into a protocol error.
struct TTcpLimits {
    std::int64_t MaxReplySize = std::int64_t(1) << 30; // largest "LONDBUFF:" total accepted
    int ProtocolErrorLimit = 3; // errors within one request before it ends with an empty reply
};

// One connection. Derived in spirit from the kit's remote connection: host,
// port, connected and automatic-reconnect flags, the lock, an activity stamp,
// the idle handler and the connection's own connect and receive handlers.
class TEchoContext : public std::enable_shared_from_this<TEchoContext> {
public:
    using ConnectHandler = std::function<void(TEchoContext &)>;
    using ReceiveHandler = std::function<void(TEchoContext &, const char *bytes, std::size_t count, int error)>;
    using IdleHandler = std::function<void(TEchoContext &)>;

    explicit TEchoContext(TVKTCPClient &owner);
    ~TEchoContext();

    // --- Fields of the protocol; guarded by Lock() unless said otherwise ---
    std::int32_t TransferState = 0; // 0 idle, 1 uploading, 2 server working, 3 downloading
    std::int64_t UploadPos = 0;
    std::int64_t DownloadPos = 0;
    std::atomic<std::int64_t> LastSendTick{0}; // TickCount() of the last send
    QByteArray StateWord;
    QByteArray Payload;     // "VKSERVER:" + hex text of the request
    QByteArray PartialLine; // received text without its LF yet (receive handlers only)
    QByteArray ReplyText;
    bool ReplyReady = false;
    std::int64_t ServerBufferSize = 0;
    std::int64_t DNA = -1;          // -1 no number yet, -2 the message connection
    QPointer<QObject> ProgressWindow;
    QPointer<QObject> ProgressThreadId; // receiver of WM_PROGRESS thread messages (the progress
                                        // thread's receiver()); set: report progress
    QByteArray RecvBuffer;            // the announced total plus room for a chunk's trailer
    std::int64_t DownloadTotal = 0;
    // A reply chunk whose head has arrived streams straight into RecvBuffer
    // (receive handlers only): bytes of it placed after DownloadPos (-1: none
    // streaming), and where its trailer was found (-1: not yet).
    std::int64_t ChunkFill = -1;
    std::int64_t ChunkTrailerAt = -1;
    int ProtocolErrors = 0;          // within the current request
    int ErrorStreak = 0;             // protocol errors since the last good handshake or reply
    std::atomic<std::int64_t> RetryNotBefore{0}; // TickCount() before which no reconnect is tried
    std::int64_t MessageNumber = 0;  // the number a "Re:" gave the message connection

    // --- Kit part ---
    QString Host;     // guarded by Lock()
    quint16 Port = 0; // guarded by Lock()
    std::atomic<bool> AutoReconnect{false};
    std::atomic<std::int64_t> ActivityTick{0};
    ConnectHandler OnConnected; // the connection's own, after the client-wide one
    ReceiveHandler OnReceived;  // the connection's own, before the client-wide one
    IdleHandler OnIdle;

    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }
    std::unique_lock<std::mutex> Guard() { return std::unique_lock<std::mutex>(mutex_); }

    bool Connected() const { return connected_.load(); }
    // Starts a connect unless connected or connecting.
    void ConnectASync();
    // A connect when not connected and the client runs.
    void CheckReconnect();
    // Queues a copy of the bytes; false when it cannot be sent (not connected, empty).
    bool PostWSASend(const QByteArray &bytes);
    // Closes the socket once queued bytes are out (or at once).
    void RequestDisconnect();
    // True when nothing was sent or received for more than ms.
    bool CheckActivityTimeOut(int ms) const;

    // Blocks until ReplyReady (true) or the time is up (false); timeoutMs < 0
    // waits without limit. For callers that need no message pumping.
    bool WaitReply(int timeoutMs);
    // Blocks until StateWord is empty and DNA is not -1, or the time is up.
    bool WaitReady(int timeoutMs);
    // Wakes the waiters above; called after the fields changed.
    void NotifyChanged();

    TVKTCPClient &Owner() { return owner_; }

    struct Link; // the socket side, private to the kit

private:
    friend class TVKTCPClient;
    bool waitUntil(int timeoutMs, const std::function<bool()> &ready);

    TVKTCPClient &owner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<bool> connected_{false};
    std::unique_ptr<Link> link_;
};

class TVKTCPClient {
public:
    explicit TVKTCPClient(TTcpIntervals intervals = {}, TTcpLimits limits = {});
    ~TVKTCPClient();
    TVKTCPClient(const TVKTCPClient &) = delete;
    TVKTCPClient &operator=(const TVKTCPClient &) = delete;

    // A data connection for a server proxy: DNA -1, StateWord "Begin",
    // automatic reconnect on, connect started, idle handler CheckIdle. The
    // caller splits its address into host and port (SplitHostPort); Host and
    // Port may be changed later under the connection's lock.
    TEchoContext *AddDataConnection(const QString &host, quint16 port);
    // The message connection (DNA -2), kept as MessageContext.
    TEchoContext *OpenMessageConnection(const QString &host, quint16 port);
    TEchoContext *MessageContext() const { return messageContext_; }

    // Announces a request on a data connection whose StateWord is empty:
    // TransferState 1, Payload, StateWord "IVKBUF:", ReplyReady cleared, then
    // "IVKBUF:" + length + CR LF is sent. The handlers do the rest. While the
    // handshake has not finished the request waits and is announced at its end.
    void StartRequest(TEchoContext &context, const QByteArray &payload);

    // Waits SendTextDelay, sends the bytes and sets LastSendTick.
    void SendText(TEchoContext &context, const QByteArray &text);
    // One desktop line on the message connection: blanks, CR and LF removed,
    // then "TYPE:DESKTOP;" + the line encoded with the request key + LF, the
    // line being "DBNAME:" + account + ";USERID:" + user + ";" + text; a lone
    // $FF goes out as it is. Account and user come from DesktopIdentity
    // (default: the login context's SDBNAME and VkUser).
    void SendDesktopLine(const QString &text);
    void SendDesktopLine(const QByteArray &text); // GB18030 bytes as they are
    std::function<std::pair<QString, QString>()> DesktopIdentity; // account (SDBNAME), user (VkUser)

    // Sends "RecClosDNA\n", closes the socket, waits CloseWait ms and removes
    // (frees) the connection. The pointer is invalid afterwards.
    void CloseConnection(TEchoContext *context);

    // Receivers of the messages the transport posts on the GUI side: the main
    // window gets WM_MAINCOMMAND (1127) wParam 1 on "SYSUPDATE"; the message
    // thread gets WM_DATACHANGED (1157) wParam 10 with each notice line as the
    // QByteArray payload. Both are vk::Message events (forms/Messages.h).
    void SetMainWindow(QObject *mainWindow) { mainWindow_ = mainWindow; }
    void SetMessageThread(QObject *receiver) { messageThread_ = receiver; }

    // The wait used by SendText and before notices. Default: Delay.
    std::function<void(int ms)> DelayHook;

    const TTcpIntervals &Intervals() const { return intervals_; }
    std::size_t ConnectionCount() const;
    static std::int64_t TickCount();

    // Handlers (the kit calls them; public for the tests of the protocol).
    void ContextConnected(TEchoContext &context);
    void DataReceived(TEchoContext &context, const char *bytes, std::size_t count, int error);
    void MessageConnected(TEchoContext &context);
    void MessageReceived(TEchoContext &context, const char *bytes, std::size_t count, int error);
    void CheckIdle(TEchoContext &context);

private:
    friend class TEchoContext;
    struct Kit;

    TEchoContext *addConnection(const QString &host, quint16 port, std::int64_t dna);
    bool handleLine(TEchoContext &context, const QByteArray &line);
    QByteArray chunkTrailer(TEchoContext &context);
    bool uploadStep(TEchoContext &context, const QByteArray &line);
    bool downloadStart(TEchoContext &context, const QByteArray &line);
    bool downloadStep(TEchoContext &context, const QByteArray &line);
    bool chunkArrived(TEchoContext &context, std::int64_t position, std::int64_t count);
    bool receiveLines(TEchoContext &context, const char *bytes, std::size_t count);
    void startStreaming(TEchoContext &context);
    std::int64_t streamChunk(TEchoContext &context, const char *bytes, std::size_t count);
    void announceAgain(TEchoContext &context);
    void protocolError(TEchoContext &context);
    void postProgress(TEchoContext &context, int wParam, int lParam);
    void send(TEchoContext &context, const QByteArray &bytes);
    void sendDesktopLine(TEchoContext &context, QByteArray text);
    void startReading(const std::shared_ptr<TEchoContext> &context, std::uint64_t generation);
    void writeNext(const std::shared_ptr<TEchoContext> &context);
    void scheduleMonitor();
    void keepAlive();
    void delay(int ms);

    TTcpIntervals intervals_;
    TTcpLimits limits_;
    std::unique_ptr<Kit> kit_;
    mutable std::mutex spinLock_; // guards the list of connections
    std::vector<std::shared_ptr<TEchoContext>> connections_;
    TEchoContext *messageContext_ = nullptr;
    QPointer<QObject> mainWindow_;
    QPointer<QObject> messageThread_;
    std::atomic<bool> terminated_{false};
    std::mutex keepAliveLock_;
    std::condition_variable keepAliveWake_;
    std::thread keepAliveThread_;
};

// The process-wide client, created at start-up.
extern TVKTCPClient *TcpClient;

