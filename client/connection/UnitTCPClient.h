// The client's transport to the application server: every TCP connection of
// the process (one data connection per server proxy and the message
// connection), the line protocol on them (handshake, chunked upload, working
// phase, chunked download, resumption by connection number), the keep-alive
// job and the idle check. Four Asio I/O threads run the handlers, each
// connection's on its own strand; nothing there sleeps. The request side meets
// them only through a connection's fields under its lock.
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
#include <vector>

class QAbstractEventDispatcher;
class TVKTCPClient;

// Timings of the transport. The defaults are the product's; tests shrink them.
struct TTcpIntervals {
    int KeepAliveInterval = 60000; // ms of send silence before the keep-alive probes (<= 0: off)
    int KeepAliveTick = 1000;      // the keep-alive job's period
    int IdleCheckPeriod = 5001;    // how often the idle check looks at each connection
    int IdleLimit = 180000;        // no activity for longer than this: check reconnect
    int SendTextDelay = 100;       // the wait in SendText before a desktop line goes out
    int NoticeDelay = 50;          // the wait before a notice is handed to the message thread
    int MaxRetryPause = 60000;     // longest pause before reconnecting after protocol errors
};

// Bounds that turn a misbehaving peer into a protocol error.
struct TTcpLimits {
    std::int64_t MaxReplySize = std::int64_t(1) << 30; // largest "LONDBUFF:" total accepted
    int ProtocolErrorLimit = 3;                        // errors within one request before it ends with an empty reply
};

// Where a connection stands in the line protocol. Each state is entered by
// sending its wire text (LinkStateText); the receive handler reads the next
// line according to it.
enum class TLinkState {
    Idle,       // ready for a request
    Begin,      // no handshake yet
    BufferSize, // "SERVERSETING;WSARecvBufferSize": asked the server's buffer size
    ConnNumber, // "GetConnDNA": asked for a connection number
    Resume,     // "RecConnDNA:" + number + CR: asked to resume by number
    Upload,     // "IVKBUF:": request announced, chunks going out
    UploadDone, // "VKBUFFOVER;": request sent, server working
    Working,    // "LONDBUF": a working word came, the reply is announced next
    Download,   // "IGETBUF:": reply chunks coming in
};

// The wire text of a state (the number goes into "RecConnDNA:").
QByteArray LinkStateText(TLinkState state, std::int64_t dna);

// The fields of a connection that the request side and the receive handlers
// share. Only reached through TEchoContext::Fields(), which holds the lock.
struct TEchoFields {
    std::int32_t TransferState = 0; // 0 idle, 1 uploading, 2 server working, 3 downloading
    TLinkState State = TLinkState::Idle;
    std::int64_t UploadPos = 0;
    std::int64_t DownloadPos = 0;
    QByteArray Payload; // "VKSERVER:" + hex text of the request
    QByteArray ReplyText;
    bool ReplyReady = false;
    std::int64_t ServerBufferSize = 0;
    std::int64_t DNA = -1; // -1 no number yet, -2 the message connection
    // Receiver of WM_PROGRESS thread messages (the progress thread's
    // receiver()); set: report progress. Posted to under the lock, so whoever
    // clears it under the lock may free the receiver afterwards.
    QPointer<QObject> ProgressThreadId;
    QByteArray RecvBuffer; // the announced total plus room for a chunk's trailer
    std::int64_t DownloadTotal = 0;
    int ProtocolErrors = 0;         // within the current request
    int ErrorStreak = 0;            // protocol errors since the last good handshake or reply
    std::int64_t MessageNumber = 0; // the number a "Re:" gave the message connection
    QString Host;
    quint16 Port = 0;

    QByteArray StateWord() const { return LinkStateText(State, DNA); }
};

// What the request side looks at while it waits, taken in one go.
struct TEchoSnapshot {
    TLinkState State = TLinkState::Begin;
    std::int64_t DNA = -1;
    std::int32_t TransferState = 0;
    bool ReplyReady = false;
};

// Fields plus the lock that guards them, for as long as this lives.
class TLockedEchoFields {
public:
    TLockedEchoFields(std::mutex &mutex, TEchoFields &fields)
        : lock_(mutex)
        , fields_(fields)
    {}
    TEchoFields *operator->() const { return &fields_; }
    TEchoFields &operator*() const { return fields_; }

private:
    std::unique_lock<std::mutex> lock_;
    TEchoFields &fields_;
};

// One connection. Derived in spirit from the kit's remote connection: host,
// port, connected and automatic-reconnect flags, an activity stamp, the idle
// handler and the connection's own connect and receive handlers. Connections
// are handed out as shared handles: one that was closed stays a valid object
// that sends nothing.
class TEchoContext : public std::enable_shared_from_this<TEchoContext> {
public:
    using ConnectHandler = std::function<void(TEchoContext &)>;
    using ReceiveHandler = std::function<void(TEchoContext &, const char *bytes, std::size_t count, int error)>;
    using IdleHandler = std::function<void(TEchoContext &)>;

    explicit TEchoContext(TVKTCPClient &owner);
    ~TEchoContext();

    // The shared fields under their lock (RAII: released at the end of the
    // full expression or when the holder goes).
    TLockedEchoFields Fields() { return TLockedEchoFields(mutex_, fields_); }
    TEchoSnapshot Snapshot();
    // Moves a finished reply out; false while there is none.
    bool TakeReply(QByteArray &reply);
    // Host and port for the next connect.
    void SetAddress(const QString &host, quint16 port);

    std::atomic<std::int64_t> LastSendTick{0};   // TickCount() of the last send
    std::atomic<std::int64_t> RetryNotBefore{0}; // TickCount() before which no reconnect is tried
    std::atomic<bool> AutoReconnect{false};
    std::atomic<std::int64_t> ActivityTick{0};
    // Set before the connection is started, read on its strand only.
    ConnectHandler OnConnected; // the connection's own, after the client-wide one
    ReceiveHandler OnReceived;  // the connection's own, before the client-wide one
    IdleHandler OnIdle;

    bool Connected() const { return connected_.load(); }
    // Bytes received after the last line end (receive side).
    qsizetype PendingBytes() const { return read_.PartialLine.size(); }
    // Starts a connect unless connected or connecting.
    void ConnectASync();
    // A connect when not connected and the client runs.
    void CheckReconnect();
    // Sends the bytes, from the calling thread when nothing is queued before them, or queues a
    // copy; false when they cannot be sent (not connected, empty). Safe from any thread.
    bool PostWSASend(const QByteArray &bytes);
    // Closes the socket once queued bytes are out (or at once).
    void RequestDisconnect();
    // True when nothing was sent or received for more than ms.
    bool CheckActivityTimeOut(int ms) const;

    // Blocks until ReplyReady (true) or the time is up (false); timeoutMs < 0
    // waits without limit, 0 only looks. For callers that need no message pumping.
    bool WaitReply(int timeoutMs);
    // Blocks until the connection is idle with a number, or the time is up.
    bool WaitReady(int timeoutMs);
    // Wakes the waiters above, and the event loop set below; called after the
    // fields changed.
    void NotifyChanged();
    // A wait that runs the GUI thread's event loop, rather than blocking on
    // the condition, sets that loop's dispatcher here so that a change wakes it
    // at once (wakeUp is safe from any thread). Returns the one set before,
    // which a nested wait puts back; cleared before the waiter goes.
    QAbstractEventDispatcher *SetWakeDispatcher(QAbstractEventDispatcher *dispatcher);

    // The client this connection belongs to; null once that client is gone.
    TVKTCPClient *Owner() const { return owner_.load(); }

    struct Link; // the socket side, private to the kit

private:
    friend class TVKTCPClient;
    bool waitUntil(int timeoutMs, const std::function<bool(const TEchoFields &)> &ready);
    // Runs fn on the connection's strand after ms (in the order asked).
    void later(int ms, std::function<void()> fn);
    void armAgenda();
    // True on the connection's strand (or when it has none any more).
    bool onStrand() const;

    // Lines being read; touched on the connection's strand only.
    struct ReadState {
        QByteArray PartialLine; // received text without its LF yet
        // A reply chunk whose head has arrived streams straight into RecvBuffer:
        // bytes of it placed after DownloadPos (-1: none streaming), and where
        // its trailer was found (-1: not yet).
        std::int64_t ChunkFill = -1;
        std::int64_t ChunkTrailerAt = -1;
    };

    // Cleared by the client as it goes, while a worker thread's proxy may look.
    std::atomic<TVKTCPClient *> owner_;
    std::mutex mutex_;
    TEchoFields fields_;
    ReadState read_;
    std::condition_variable changed_;
    std::mutex wakeMutex_;
    QAbstractEventDispatcher *wakeDispatcher_ = nullptr; // under wakeMutex_
    std::atomic<bool> connected_{false};
    std::unique_ptr<Link> link_;
};

class TVKTCPClient {
public:
    explicit TVKTCPClient(TTcpIntervals intervals = {}, TTcpLimits limits = {});
    // Stops the I/O threads; connections still held elsewhere send nothing more.
    ~TVKTCPClient();
    TVKTCPClient(const TVKTCPClient &) = delete;
    TVKTCPClient &operator=(const TVKTCPClient &) = delete;

    using Connection = std::shared_ptr<TEchoContext>;

    // A data connection for a server proxy: DNA -1, state Begin, automatic
    // reconnect on, connect started, idle handler CheckIdle. The caller splits
    // its address into host and port (SplitHostPort); SetAddress changes them.
    Connection AddDataConnection(const QString &host, quint16 port);
    // The message connection (DNA -2), kept as MessageContext.
    Connection OpenMessageConnection(const QString &host, quint16 port);
    Connection MessageContext() const;

    // Announces a request on an idle data connection: TransferState 1,
    // Payload, state Upload, ReplyReady cleared, then "IVKBUF:" + length +
    // CR LF is sent. The handlers do the rest. While the handshake has not
    // finished the request waits and is announced at its end.
    void StartRequest(TEchoContext &context, const QByteArray &payload);

    // Sends the bytes after SendTextDelay (a timer on the connection's
    // strand; the caller does not wait) and sets LastSendTick.
    void SendText(TEchoContext &context, const QByteArray &text);
    // One desktop line on the message connection: blanks, CR and LF removed,
    // then "TYPE:DESKTOP;" + the line encoded with the request key + LF, the
    // line being "DBNAME:" + account + ";USERID:" + user + ";" + text; a lone
    // $FF goes out as it is. Account and user come from DesktopIdentity
    // (default: the login context's SDBNAME and VkUser).
    void SendDesktopLine(const QString &text);
    void SendDesktopLine(const QByteArray &text);                 // GB18030 bytes as they are
    std::function<std::pair<QString, QString>()> DesktopIdentity; // account (SDBNAME), user (VkUser)

    // Takes the connection off the list, sends "RecClosDNA\n" and closes the
    // socket once that is out. The caller returns at once.
    void CloseConnection(const Connection &context);

    // Receivers of the messages the transport posts on the GUI side: the main
    // window gets WM_MAINCOMMAND (1127) wParam 1 on "SYSUPDATE"; the message
    // thread gets WM_DATACHANGED (1157) wParam 10 with each notice line as the
    // QByteArray payload. Both are vk::Message events (forms/Messages.h).
    void SetMainWindow(QObject *mainWindow);
    void SetMessageThread(QObject *receiver);

    const TTcpIntervals &Intervals() const { return intervals_; }
    std::size_t ConnectionCount() const;
    static std::int64_t TickCount();

    // Hands bytes to the connection's receive handlers on its strand, as a
    // read would, and returns once they ran (tests and fuzzers drive the
    // protocol through it).
    void InjectReceived(TEchoContext &context, const QByteArray &bytes);

    // Handlers; the kit calls them on the connection's strand.
    void ContextConnected(TEchoContext &context);
    void DataReceived(TEchoContext &context, const char *bytes, std::size_t count, int error);
    void MessageConnected(TEchoContext &context);
    void MessageReceived(TEchoContext &context, const char *bytes, std::size_t count, int error);
    void CheckIdle(TEchoContext &context);

private:
    friend class TEchoContext;
    struct Kit;

    Connection addConnection(const QString &host, quint16 port, std::int64_t dna);
    bool handleLine(TEchoContext &context, const QByteArray &line);
    bool resumeAnswer(TEchoContext &context, const QByteArray &line);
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
    void postToGui(bool mainWindow, int number, int wParam, const QByteArray &line);
    void send(TEchoContext &context, const QByteArray &bytes);
    void sendDesktopLine(TEchoContext &context, QByteArray text);
    // "DBNAME:" + account + ";USERID:" + user + ";" + text, as a desktop line carries it.
    QByteArray desktopPlain(const QByteArray &text) const;
    void keepAliveProbe(TEchoContext &context);
    void startReading(const std::shared_ptr<TEchoContext> &context, std::uint64_t generation);
    // Sends the queue of a connection on its strand, for the send epoch it was asked in.
    void writeNext(const std::shared_ptr<TEchoContext> &context, std::uint64_t epoch);
    void scheduleMonitor();
    void scheduleKeepAlive();
    std::vector<Connection> snapshotConnections() const;

    TTcpIntervals intervals_;
    TTcpLimits limits_;
    std::unique_ptr<Kit> kit_;
    mutable std::mutex spinLock_; // guards the lists of connections and the two receivers
    std::vector<Connection> connections_;
    std::vector<std::weak_ptr<TEchoContext>> closing_; // closed, maybe still sending their goodbye
    std::weak_ptr<TEchoContext> messageContext_;
    QPointer<QObject> mainWindow_;
    QPointer<QObject> messageThread_;
};

// The process-wide client, created at start-up.
extern TVKTCPClient *TcpClient;
