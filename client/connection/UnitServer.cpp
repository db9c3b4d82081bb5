// TKQW's life cycle, reference counting and the request call.
#include "connection/UnitServer.h"

#include "common/MessageNumbers.h"
#include "connection/Delay.h"
#include "connection/LoginContext.h"
#include "connection/PasswordRule.h"
#include "connection/ServerWait.h"
#include "connection/ServerWaitWindow.h"
#include "connection/StartupConfig.h"
#include "connection/UnitTCPClient.h"
#include "connection/VKLondThread.h"
#include "forms/Messages.h"
#include "forms/PaintHold.h"
#include "protocol/WireKeys.h"
#include "protocol/WireWords.h"
#include "protocol/XorHex.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <cassert>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

TKQW *ServerProxy = nullptr;

namespace {

constexpr long S_OK_ = 0;
constexpr long E_NOINTERFACE_ = static_cast<long>(0x80004002L);

bool OnMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const QByteArray PlainError = QByteArrayLiteral("Result:Error;;");

// A wrapped reply made readable; the plain error and the no-data token come unwrapped.
void Unwrap(QByteArray &reply)
{
    if (!reply.isEmpty() && reply != PlainError && reply != WireConst::NoDataToken)
        reply = XorHexDecode(reply, WireKey::Reply);
}

// The request word and the call text's digits, written once into one buffer.
QByteArray RequestPayload(const QByteArray &callText)
{
    const QByteArrayView word(WireWord::Request);
    QByteArray payload(word.size() + 2 * callText.size(), Qt::Uninitialized);
    std::memcpy(payload.data(), word.data(), size_t(word.size()));
    XorHexEncodeTo(callText, WireKey::Request, payload.data() + word.size());
    return payload;
}

// The windows paint nothing while a call waits no longer than it takes the
// wait to show itself: a short wait's repaints only delay taking the reply, and
// what changed paints once the action is over. Input, timers and the wait's
// cancel still run meanwhile.
void HoldPaints(std::optional<vk::PaintHold> &quiet, int waitNoticeMs)
{
    if (OnMainThread())
        quiet.emplace(waitNoticeMs);
}

// Adds the time from its making to Stop (or its end) to a sum.
class RequestTimer {
public:
    explicit RequestTimer(std::atomic<std::int64_t> &sum)
        : sum_(sum)
    {}
    ~RequestTimer() { Stop(); }
    void Stop()
    {
        if (std::exchange(stopped_, true))
            return;
        sum_ += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::atomic<std::int64_t> &sum_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    bool stopped_ = false;
};

} // namespace

TKQW::TKQW()
    : WaitDisplay(std::make_unique<VKTCPThread>())
{}

TKQW::~TKQW()
{
    if (DataContext) {
        if (TVKTCPClient *client = DataContext->Owner())
            client->CloseConnection(DataContext);
        DataContext.reset();
    }
    WaitDisplay->Clear();
    RightCache.clear();
    if (ServerProxy == this)
        ServerProxy = nullptr;
}

long TKQW::QueryInterface(const QUuid &iid, void **object)
{
    if (iid == IID_IKQW || iid.isNull()) {
        *object = static_cast<IKQW *>(this);
        AddRef();
        return S_OK_;
    }
    *object = nullptr;
    return E_NOINTERFACE_;
}

unsigned long TKQW::AddRef()
{
    return ++refCount_;
}

unsigned long TKQW::Release()
{
    assert(refCount_.load() > 0 && "released more often than referenced");
    const unsigned long left = --refCount_;
    if (left == 0)
        delete this;
    return left;
}

void TKQW::Connect()
{
    if (!TcpClient)
        throw std::runtime_error("no TCP client");
    Connect(*TcpClient);
}

void TKQW::Connect(TVKTCPClient &client)
{
    QString host;
    int port = 0;
    SplitHostPort(Address, host, port);
    DataContext = client.AddDataConnection(host, static_cast<quint16>(port));
    std::this_thread::sleep_for(std::chrono::milliseconds(ConnectPauseMs));
    WaitDisplay = std::make_unique<VKTCPThread>();
}

bool TKQW::hasWindow()
{
    return !WaitDisplay->Window().isNull();
}

void TKQW::setCursor(bool busy)
{
    const QPointer<QObject> window = WaitDisplay->Window();
    const int cursor = busy ? vk::ProgressBusyCursor : vk::ProgressDefaultCursor;
    if (!window)
        return;
    // Off the window's thread the change is posted, in order with the next one: waiting for that
    // thread would hold the call up twice, and for good while that thread waits for this one.
    if (window->thread() == QThread::currentThread())
        vk::sendMessage(window, vk::WM_PROGRESS, cursor, cursor);
    else
        vk::postMessage(window, vk::WM_PROGRESS, cursor, cursor);
}

void TKQW::collectReply()
{
    if (active_ == 0)
        return;
    QByteArray text;
    if (!DataContext->TakeReply(text))
        return;
    if (abandoned_.erase(active_) == 0)
        finished_[active_] = std::move(text);
    active_ = 0;
}

// One slice of a wait: on the main thread window messages keep running, and
// the transport wakes the event loop when the reply is in, so the slice ends
// then rather than when its timer runs out.
static void WaitSlice(TEchoContext &context, bool forReply)
{
    QAbstractEventDispatcher *dispatcher = OnMainThread() ? QThread::currentThread()->eventDispatcher() : nullptr;
    if (!dispatcher) {
        forReply ? context.WaitReply(50) : context.WaitReady(50);
        return;
    }
    // Handlers that run in the wait may drop the proxy and its connection: hold it.
    struct Wake {
        std::shared_ptr<TEchoContext> context;
        QAbstractEventDispatcher *before;
        ~Wake() { context->SetWakeDispatcher(before); }
    } wake{context.shared_from_this(), nullptr};
    wake.before = wake.context->SetWakeDispatcher(dispatcher);
    TEchoContext &held = *wake.context;
    DelayUntil(10, [&held, forReply] { return forReply ? held.WaitReply(0) : held.WaitReady(0); });
}

// One turn of the reply wait, in the request's own order: on the main thread
// the window messages pending now run (its Delay), then the wait sleeps on the
// connection for up to 5 ms (its Sleep), which the reply ends at once. What
// comes meanwhile runs on the next turn, so a short call runs what was pending
// when it began and takes its reply straight from the transport's notice,
// without waking the event loop; a long one still pumps every few milliseconds.
static void ReplySlice(TEchoContext &context, std::atomic<std::int64_t> &eventNanos)
{
    if (!OnMainThread()) {
        context.WaitReply(50);
        return;
    }
    // Handlers that run here may drop the proxy and its connection: hold it.
    const std::shared_ptr<TEchoContext> held = context.shared_from_this();
    {
        RequestTimer events(eventNanos);
        PumpPending();
    }
    held->WaitReply(5);
}

bool TKQW::waitConnection(bool limited, std::uint64_t generation, TServerWaitNotice *notice)
{
    const std::int64_t start = NowMs();
    while (true) {
        if (ServerWaitGeneration() != generation)
            throw TWaitCancelled();
        if (notice) {
            notice->Tick();
            if (notice->Cancelled()) {
                lastCancelled_ = true;
                return false;
            }
        }
        // Its client is gone: the connection never gets ready.
        if (!DataContext->Owner())
            return false;
        collectReply();
        if (active_ == 0) {
            const TEchoSnapshot now = DataContext->Snapshot();
            if (now.State == TLinkState::Idle && now.DNA != -1)
                return true;
        }
        if (limited && NowMs() - start > ReplyTimeLimitMs)
            return false;
        // A request of ours is still running (we are nested inside its wait):
        // its reply ends the transfer, and collectReply keeps it for it.
        WaitSlice(*DataContext, active_ != 0);
    }
}

bool TKQW::CallServer(const QByteArray &callText, bool unwrap, QByteArray &reply)
{
    reply.clear();
    if (!DataContext)
        return false;
    ++requests_;
    const bool window = hasWindow();
    if (window)
        setCursor(true);
    struct CursorBack {
        TKQW *proxy;
        bool window;
        ~CursorBack()
        {
            if (window)
                proxy->setCursor(false);
        }
    } cursorBack{this, window};

    lastCancelled_ = false;
    lastGivenUp_ = false;
    // While windows may take no input, the GUI thread's wait shows the busy
    // cursor itself and passes input only to what ends the wait: at the
    // login the login window's 取消, later the wait window's.
    std::optional<TServerWait> guiWait;
    if (OnMainThread() && !DelayPumps())
        guiWait.emplace();
    // The global proxy (also while an operation holds its window aside) shows
    // a long wait and lets the user give up.
    std::optional<TServerWaitNotice> notice;
    if (OnMainThread() && (window || SavedWindow))
        notice.emplace(WaitDisplay->ThreadId().data(), WaitNoticeMs);
    TServerWaitNotice *shown = notice ? &*notice : nullptr;
    const std::uint64_t generation = ServerWaitGeneration();
    std::optional<vk::PaintHold> quiet;
    HoldPaints(quiet, WaitNoticeMs);

    RequestTimer timed(requestNanos_);
    const std::uint64_t id = ++nextId_;
    if (!waitConnection(!window, generation, shown))
        return false;
    active_ = id;
    TVKTCPClient *client = DataContext->Owner();
    if (!client)
        return false;
    client->StartRequest(*DataContext, RequestPayload(callText));
    if (!awaitReply(id, window, shown, generation, reply))
        return false;
    timed.Stop();
    if (unwrap)
        Unwrap(reply);
    return !reply.isEmpty();
}

void TKQW::giveUp(std::uint64_t id)
{
    // Only the newest given-up request keeps its reply for AskAgain; an
    // older one's reply, should it still come, belongs to nobody.
    if (givenUp_ != 0 && givenUp_ != id) {
        finished_.erase(givenUp_);
        if (active_ == givenUp_)
            abandoned_.insert(givenUp_);
    }
    givenUp_ = id;
    lastGivenUp_ = true;
}

bool TKQW::awaitReply(std::uint64_t id, bool window, TServerWaitNotice *shown, std::uint64_t generation,
                      QByteArray &reply)
{
    std::int64_t start = NowMs();
    while (true) {
        collectReply();
        const auto done = finished_.find(id);
        if (done != finished_.end()) {
            reply = std::move(done->second);
            finished_.erase(done);
            if (givenUp_ == id)
                givenUp_ = 0;
            return true;
        }
        // Neither in nor on its way: dropped with an older give-up.
        if (active_ != id) {
            if (givenUp_ == id)
                givenUp_ = 0;
            return false;
        }
        // Its client is gone: no reply comes any more.
        if (!DataContext->Owner()) {
            giveUp(id);
            return false;
        }
        ReplySlice(*DataContext, eventNanos_);
        if (shown) {
            shown->Tick();
            if (shown->Cancelled()) {
                giveUp(id);
                lastCancelled_ = true;
                return false;
            }
        }
        if (ServerWaitGeneration() != generation) {
            // The user gave up every wait: the reply, should it still come, belongs to nobody.
            if (active_ == id)
                abandoned_.insert(id);
            if (givenUp_ == id)
                givenUp_ = 0;
            throw TWaitCancelled();
        }
        if (NowMs() - start > ReplyTimeLimitMs) {
            if (window) {
                setCursor(false);
                start = NowMs();
                continue;
            }
            giveUp(id);
            return false;
        }
    }
}

bool TKQW::AskAgain(QByteArray &reply, bool unwrap)
{
    reply.clear();
    lastCancelled_ = false;
    lastGivenUp_ = false;
    const std::uint64_t id = givenUp_;
    if (id == 0 || !DataContext)
        return false;
    const bool window = hasWindow();
    std::optional<TServerWaitNotice> notice;
    if (OnMainThread() && (window || SavedWindow))
        notice.emplace(WaitDisplay->ThreadId().data(), WaitNoticeMs);
    std::optional<vk::PaintHold> quiet;
    HoldPaints(quiet, WaitNoticeMs);
    if (!awaitReply(id, window, notice ? &*notice : nullptr, ServerWaitGeneration(), reply))
        return false;
    if (unwrap)
        Unwrap(reply);
    return true;
}

QString TKQW::GetLoginContext()
{
    return LoginContextText();
}

bool TKQW::CheckEdit(const QString &, const QString &, const vk::Variant &)
{
    throw std::runtime_error("CheckEdit is not available on this transport");
}

vk::Variant TKQW::DataBaseList()
{
    throw std::runtime_error("DataBaseList is not available on this transport");
}

bool TKQW::CheckPasswordRule(const QString &Password, QString &Message)
{
    return ::CheckPasswordRule(Password, Message);
}

TKQW::WithoutWaitCursor::WithoutWaitCursor(TKQW &proxy)
    : proxy_(proxy)
{
    saved_ = proxy_.WaitDisplay->SwapWindow(nullptr);
    if (saved_)
        proxy_.SavedWindow = saved_;
}

TKQW::WithoutWaitCursor::~WithoutWaitCursor()
{
    if (!saved_)
        return;
    proxy_.WaitDisplay->SwapWindow(saved_);
    proxy_.SavedWindow = nullptr;
}

QString FilePathArg(const QString &PathName)
{
    const qsizetype colon = PathName.indexOf(QLatin1Char(':'));
    return (colon < 0 ? PathName : PathName.left(colon)).trimmed();
}
