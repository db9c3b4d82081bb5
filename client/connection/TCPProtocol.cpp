// The client's side of the line protocol: the handshake on connect, the
// receive handler of the data connections (buffer size, connection number,
// resumption, upload acknowledgements, working words, reply chunks), the
// message connection's notices and the sending of requests and desktop lines.
#include "connection/UnitTCPClient.h"

#include "common/MessageNumbers.h"
#include "connection/ProgressGate.h"
#include "forms/Messages.h"
#include "protocol/ReplyMemory.h"
#include "protocol/WireKeys.h"
#include "protocol/WireWords.h"
#include "protocol/XorHex.h"
#include "text/Gb18030.h"

#include <cassert>
#include <cstring>

namespace {

QByteArray hex10(std::int64_t n)
{
    return QByteArray::number(qulonglong(n), 16).toUpper().rightJustified(10, '0');
}

// A whole-line decimal number; a trailing CR is tolerated.
bool parseNumber(const QByteArray &text, std::int64_t &value)
{
    bool ok = false;
    value = text.trimmed().toLongLong(&ok);
    return ok && !text.trimmed().isEmpty();
}

// Room behind a reply in its buffer for a streamed chunk's trailer and line end.
constexpr std::int64_t kTrailerRoom = 64;

// Received text has no NUL: each becomes "?".
void replaceNuls(char *bytes, std::size_t count)
{
    for (char *nul = static_cast<char *>(std::memchr(bytes, 0, count)); nul;
         nul = static_cast<char *>(std::memchr(nul, 0, count - std::size_t(nul - bytes))))
        *nul = '?';
}

// The first place of the trailer in a chunk's bytes. Chunk data are hex digits, in which the
// trailer's first letter never occurs: a scan for that letter runs at memchr's speed, several
// times faster than glibc's memmem over the same bytes; other data are still searched exactly.
const char *findTrailer(const char *bytes, std::size_t count, const QByteArray &trailer)
{
    const std::size_t size = std::size_t(trailer.size());
    const char *end = bytes + count;
    for (const char *p = bytes; std::size_t(end - p) >= size; ++p) {
        p = static_cast<const char *>(std::memchr(p, trailer[0], std::size_t(end - p) - size + 1));
        if (!p)
            return nullptr;
        if (std::memcmp(p, trailer.constData(), size) == 0)
            return p;
    }
    return nullptr;
}

QByteArray chomp(const QByteArray &line)
{
    return line.endsWith('\r') ? line.left(line.size() - 1) : line;
}

bool isWorkingWord(const QByteArray &line)
{
    const QByteArray word = chomp(line);
    return word == "FINDING" || word == "WAIT" || word == "Waiting";
}

// Lines of a transfer that may still be on their way when a "RecConnDNA"
// exchange starts; they are not an answer to it.
bool isTransferLine(const QByteArray &line)
{
    return isWorkingWord(line) || line.startsWith("LONDBUFF:") || line.startsWith("IVKGO:") ||
           line.startsWith("IVKLO") || chomp(line) == WireConst::NoDataToken;
}

} // namespace

void TVKTCPClient::send(TEchoContext &context, const QByteArray &bytes)
{
    // Every send counts as activity for the keep-alive, also chunks and
    // download requests, so a long transfer is never probed and cut short.
    if (context.PostWSASend(bytes))
        context.LastSendTick = TickCount();
}

void TVKTCPClient::postProgress(TEchoContext &context, int wParam, int lParam)
{
    // Posted under the lock: whoever clears the receiver under it may free it afterwards.
    auto fields = context.Fields();
    if (QObject *receiver = fields->ProgressThreadId.data())
        ProgressGate::Post(receiver, wParam, lParam);
}

void TVKTCPClient::StartRequest(TEchoContext &context, const QByteArray &payload)
{
    bool handshaking = false;
    {
        auto fields = context.Fields();
        fields->ReplyReady = false;
        fields->ReplyText.clear();
        fields->TransferState = 1;
        fields->Payload = payload;
        fields->UploadPos = 0;
        fields->DownloadPos = 0;
        fields->DownloadTotal = 0;
        fields->RecvBuffer = QByteArray();
        fields->ProtocolErrors = 0;
        // Without a number the server could not take the request; the end of
        // the handshake announces it, and its errors count against it.
        handshaking = fields->DNA < 0 || (fields->State != TLinkState::Idle && fields->State != TLinkState::Upload);
        if (!handshaking)
            fields->State = TLinkState::Upload;
    }
    if (!handshaking)
        send(context, "IVKBUF:" + QByteArray::number(payload.size()) + "\r\n");
}

void TVKTCPClient::ContextConnected(TEchoContext &context)
{
    QByteArray text;
    {
        auto fields = context.Fields();
        if (fields->DNA == -2)
            return;
        if (fields->DNA == -1) {
            fields->State = TLinkState::BufferSize;
            text = fields->StateWord();
        } else {
            // Also when a "RecConnDNA" exchange was cut: its text went out on
            // the old socket, so waiting for the keep-alive to repeat it would
            // stall the transfer for a whole interval. The exchange only asks
            // where the transfer stands; it never runs a call.
            fields->State = TLinkState::Resume;
            text = fields->StateWord();
        }
    }
    if (!text.isEmpty())
        send(context, text);
}

void TVKTCPClient::DataReceived(TEchoContext &context, const char *bytes, std::size_t count, int error)
{
    assert(context.onStrand());
    if (error != 0 || count == 0)
        return;
    {
        auto fields = context.Fields();
        if (fields->DNA == -2)
            return; // the message connection's own handler reads its lines
    }
    // Lines are cut from the bytes; once a reply chunk's head is in, its data
    // go straight into the reply buffer (one copy) until its line ends, and
    // whatever follows is read as lines again.
    QByteArray carry;
    while (count > 0) {
        if (context.read_.ChunkFill >= 0) {
            const std::int64_t used = streamChunk(context, bytes, count);
            if (used < 0) {
                context.read_.PartialLine.clear();
                context.read_.ChunkFill = -1;
                context.read_.ChunkTrailerAt = -1;
                protocolError(context);
                return;
            }
            bytes += used;
            count -= std::size_t(used);
            continue;
        }
        if (!receiveLines(context, bytes, count)) {
            context.read_.PartialLine.clear();
            context.read_.ChunkFill = -1;
            context.read_.ChunkTrailerAt = -1;
            protocolError(context);
            return;
        }
        count = 0;
        startStreaming(context);
        if (context.read_.ChunkFill >= 0 && !context.read_.PartialLine.isEmpty()) {
            carry = std::move(context.read_.PartialLine);
            context.read_.PartialLine = QByteArray();
            bytes = carry.constData();
            count = std::size_t(carry.size());
        }
    }
}

bool TVKTCPClient::receiveLines(TEchoContext &context, const char *bytes, std::size_t count)
{
    // The bytes go straight behind the partial line (a NUL becomes "?") and
    // the lines are read in place.
    QByteArray &text = context.read_.PartialLine;
    const qsizetype old = text.size();
    text.append(bytes, qsizetype(count));
    char *fresh = text.data() + old;
    replaceNuls(fresh, count);
    qsizetype start = 0;
    for (;;) {
        qsizetype end = -1;
        const QByteArray trailer = chunkTrailer(context);
        if (trailer.isEmpty()) {
            end = text.indexOf('\n', start);
        } else {
            // A reply chunk ends at the line end after its trailer; line feeds
            // before it belong to the data. What was searched before is not
            // searched again.
            const qsizetype from = start == 0 ? std::max<qsizetype>(0, old - trailer.size()) : start;
            const qsizetype at = text.indexOf(trailer, from);
            if (at >= 0)
                end = text.indexOf('\n', at + trailer.size());
        }
        if (end < 0)
            break;
        const QByteArray line = QByteArray::fromRawData(text.constData() + start, end - start);
        start = end + 1;
        if (!handleLine(context, line))
            return false;
    }
    text.remove(0, start);
    return true;
}

void TVKTCPClient::startStreaming(TEchoContext &context)
{
    const QByteArray trailer = chunkTrailer(context);
    if (trailer.isEmpty() || context.read_.PartialLine.size() < trailer.size())
        return;
    // The head is the trailer with ":" for ";".
    QByteArray head = trailer;
    head[head.size() - 1] = ':';
    if (!context.read_.PartialLine.startsWith(head))
        return;
    context.read_.PartialLine.remove(0, head.size());
    context.read_.ChunkFill = 0;
    context.read_.ChunkTrailerAt = -1;
}

std::int64_t TVKTCPClient::streamChunk(TEchoContext &context, const char *bytes, std::size_t count)
{
    std::int64_t position = 0;
    {
        auto fields = context.Fields();
        position = fields->DownloadPos;
    }
    const QByteArray trailer = "IVKLO" + hex10(position) + ";";
    std::size_t used = 0;
    if (context.read_.ChunkTrailerAt < 0) {
        QByteArray rest;
        bool lineEnded = false;
        {
            // Data and trailer land in the buffer, which has room for the
            // trailer behind the whole reply; a chunk that does not fit is an error.
            auto fields = context.Fields();
            if (fields->State != TLinkState::Download || position + context.read_.ChunkFill > fields->RecvBuffer.size())
                return -1; // the transfer was reset under the chunk
            char *buffer = fields->RecvBuffer.data() + position;
            const std::int64_t room = fields->RecvBuffer.size() - position - context.read_.ChunkFill;
            used = std::size_t(std::clamp<std::int64_t>(room, 0, std::int64_t(count)));
            assert(position + context.read_.ChunkFill + std::int64_t(used) <= fields->RecvBuffer.size());
            char *fresh = buffer + context.read_.ChunkFill;
            if (fresh != bytes) // a read straight into the buffer placed them already
                std::memcpy(fresh, bytes, used);
            replaceNuls(fresh, used);
            const std::int64_t from = std::max<std::int64_t>(0, context.read_.ChunkFill - trailer.size() + 1);
            context.read_.ChunkFill += std::int64_t(used);
            const char *found = findTrailer(buffer + from, std::size_t(context.read_.ChunkFill - from), trailer);
            const qsizetype at = found ? found - buffer : -1;
            if (at < 0)
                return used < count ? -1 : std::int64_t(used);
            context.read_.ChunkTrailerAt = at;
            // Placed bytes behind the trailer: up to the line end they belong
            // to the chunk's line; after it they are lines of their own.
            const std::int64_t behind = at + trailer.size();
            const QByteArrayView placed(buffer + behind, qsizetype(context.read_.ChunkFill - behind));
            const qsizetype lineEnd = placed.indexOf('\n');
            lineEnded = lineEnd >= 0;
            if (lineEnded)
                rest = placed.sliced(lineEnd + 1).toByteArray();
        }
        if (lineEnded) {
            const std::int64_t at = context.read_.ChunkTrailerAt;
            context.read_.ChunkFill = -1;
            context.read_.ChunkTrailerAt = -1;
            if (!chunkArrived(context, position, at))
                return -1;
            if (!rest.isEmpty() && !receiveLines(context, rest.constData(), std::size_t(rest.size())))
                return -1;
            return std::int64_t(used);
        }
    }
    // The trailer is in: the rest of its line is skipped up to the line end.
    const void *lineEnd = std::memchr(bytes + used, '\n', count - used);
    if (!lineEnd)
        return std::int64_t(count);
    const std::int64_t at = context.read_.ChunkTrailerAt;
    context.read_.ChunkFill = -1;
    context.read_.ChunkTrailerAt = -1;
    if (!chunkArrived(context, position, at))
        return -1;
    return static_cast<const char *>(lineEnd) - bytes + 1;
}

QByteArray TVKTCPClient::chunkTrailer(TEchoContext &context)
{
    auto fields = context.Fields();
    if (fields->State != TLinkState::Download)
        return {};
    return "IVKLO" + hex10(fields->DownloadPos) + ";";
}

bool TVKTCPClient::handleLine(TEchoContext &context, const QByteArray &line)
{
    TLinkState state = TLinkState::Idle;
    {
        auto fields = context.Fields();
        state = fields->State;
    }

    switch (state) {
    case TLinkState::BufferSize: {
        std::int64_t size = 0;
        if (!parseNumber(line, size) || size <= WireConst::ChunkFrameReserve)
            return false;
        QByteArray next;
        {
            auto fields = context.Fields();
            fields->ServerBufferSize = size;
            fields->State = fields->DNA == -1 ? TLinkState::ConnNumber : TLinkState::Resume;
            next = fields->StateWord();
        }
        send(context, next);
        return true;
    }

    case TLinkState::ConnNumber: {
        std::int64_t dna = 0;
        if (!parseNumber(line.mid(8), dna) || dna <= 0)
            return false;
        bool pending = false;
        {
            auto fields = context.Fields();
            fields->DNA = dna;
            fields->State = TLinkState::Idle;
            fields->ErrorStreak = 0;
            pending = fields->TransferState >= 1;
        }
        // A new number after a failed resumption: the pending request goes
        // again rather than being left without a reply.
        if (pending)
            announceAgain(context);
        context.NotifyChanged();
        return true;
    }

    case TLinkState::Resume: return resumeAnswer(context, line);

    case TLinkState::Upload:
        if (line.startsWith("IVKGO:"))
            return uploadStep(context, line);
        return true;

    case TLinkState::UploadDone:
        if (isWorkingWord(line)) {
            auto fields = context.Fields();
            if (fields->State == TLinkState::UploadDone)
                fields->State = TLinkState::Working;
            return true;
        }
        // No working word before the announcement: start the download anyway.
        if (line.startsWith("LONDBUFF:"))
            return downloadStart(context, line);
        return true;

    case TLinkState::Working:
        if (line.startsWith("LONDBUFF:"))
            return downloadStart(context, line);
        return true;

    case TLinkState::Download: return downloadStep(context, line);

    case TLinkState::Idle:
    case TLinkState::Begin: return true;
    }
    return true;
}

bool TVKTCPClient::resumeAnswer(TEchoContext &context, const QByteArray &line)
{
    if (line.startsWith("OK")) {
        QByteArray next;
        bool again = false;
        {
            auto fields = context.Fields();
            if (fields->TransferState <= 0) {
                fields->State = TLinkState::Idle;
            } else if (fields->TransferState == 1) {
                again = true;
            } else {
                // A download keeps what it has: the same number holds the
                // same reply, and the next "LONDBUFF:" resumes it.
                fields->State = TLinkState::Working;
                next = fields->StateWord();
            }
        }
        if (again)
            announceAgain(context);
        if (!next.isEmpty())
            send(context, next);
        context.NotifyChanged();
        return true;
    }
    if (line.startsWith("Re:")) {
        std::int64_t dna = 0;
        if (!parseNumber(line.mid(3), dna) || dna <= 0)
            return false;
        bool again = false;
        {
            auto fields = context.Fields();
            fields->DNA = dna;
            if (fields->TransferState <= 0)
                fields->State = TLinkState::Idle;
            else
                again = true;
        }
        if (again)
            announceAgain(context);
        context.NotifyChanged();
        return true;
    }
    if (isTransferLine(line))
        return true; // still in flight from before the exchange; "OK" resumes it
    QByteArray next;
    {
        auto fields = context.Fields();
        fields->State = TLinkState::ConnNumber;
        next = fields->StateWord();
    }
    send(context, next);
    return true;
}

bool TVKTCPClient::uploadStep(TEchoContext &context, const QByteArray &line)
{
    std::int64_t held = 0;
    if (!parseNumber(line.mid(6), held) || held < 0)
        return false;
    QByteArray payload;
    std::int64_t room = 0;
    {
        auto fields = context.Fields();
        fields->UploadPos = held;
        payload = fields->Payload;
        room = fields->ServerBufferSize - WireConst::ChunkFrameReserve;
    }
    const std::int64_t length = payload.size();
    // The progress goes to the strip's thread once the next step is on the wire: posting wakes
    // that thread, and the server need not wait for it. Its answer comes back to this thread,
    // so the progress still goes out before anything that follows.
    if (held < length) {
        const std::int64_t count = std::min(room, length - held);
        const QByteArray mark = "IVKGO" + hex10(held);
        QByteArray chunk;
        chunk.reserve(qsizetype(count) + 40);
        chunk += mark;
        chunk += ':';
        chunk.append(payload.constData() + held, qsizetype(count));
        chunk += mark;
        chunk += ";\r\n";
        send(context, chunk);
    } else {
        {
            auto fields = context.Fields();
            fields->TransferState = 2;
            fields->State = TLinkState::UploadDone;
        }
        send(context, QByteArrayLiteral("VKBUFFOVER;"));
    }
    if (held == 0)
        postProgress(context, vk::ProgressShowBar, 100);
    else if (length > 0)
        postProgress(context, vk::ProgressPosition, int(std::min<std::int64_t>(100, held * 100 / length)));
    return true;
}

bool TVKTCPClient::downloadStart(TEchoContext &context, const QByteArray &line)
{
    std::int64_t total = 0;
    if (!parseNumber(line.mid(9), total) || total < 0 || total > limits_.MaxReplySize)
        return false;
    std::int64_t from = 0;
    try {
        auto fields = context.Fields();
        // The same reply announced again after a break: go on at the chunk
        // reached rather than fetch it all again over a link that keeps breaking.
        const bool resume = fields->TransferState == 3 && fields->DownloadTotal == total &&
                            fields->RecvBuffer.size() == total + kTrailerRoom && fields->DownloadPos > 0 &&
                            fields->DownloadPos < total;
        if (resume) {
            from = fields->DownloadPos;
        } else {
            fields->DownloadPos = 0;
            fields->RecvBuffer = QByteArray();
            fields->RecvBuffer.resize(qsizetype(total + kTrailerRoom));
            AdviseHugePages(fields->RecvBuffer.data(), fields->RecvBuffer.size());
            fields->DownloadTotal = total;
        }
        fields->TransferState = 3;
        fields->State = TLinkState::Download;
    } catch (const std::bad_alloc &) {
        return false;
    }
    send(context, "IGETBUF:" + QByteArray::number(from) + ";");
    if (from == 0)
        postProgress(context, vk::ProgressShowBar, 100);
    return true;
}

bool TVKTCPClient::downloadStep(TEchoContext &context, const QByteArray &line)
{
    std::int64_t position = 0;
    std::int64_t total = 0;
    {
        auto fields = context.Fields();
        position = fields->DownloadPos;
        total = fields->DownloadTotal;
    }
    const QByteArray trailer = "IVKLO" + hex10(position) + ";";
    // A well-formed chunk ends with its trailer; only other lines are searched.
    const qsizetype at = line.endsWith(trailer) ? line.size() - trailer.size() : line.indexOf(trailer);
    if (at < 10)
        return false; // the receive handler passes only lines that hold the trailer
    const qsizetype colon = line.indexOf(':');
    const std::int64_t count = std::int64_t(at) - 16;
    // The chunk must lie inside the announced reply, and an empty one may
    // only end an empty reply; anything else is a protocol error.
    if (colon < 0 || count < 0 || colon + 1 + count > line.size() || position + count > total ||
        (count == 0 && position < total))
        return false;

    {
        auto fields = context.Fields();
        assert(position + count <= fields->RecvBuffer.size()); // the reply lies inside its buffer
        if (count > 0)
            std::memcpy(fields->RecvBuffer.data() + position, line.constData() + colon + 1, std::size_t(count));
    }
    return chunkArrived(context, position, count);
}

bool TVKTCPClient::chunkArrived(TEchoContext &context, std::int64_t position, std::int64_t count)
{
    bool complete = false;
    std::int64_t total = 0;
    {
        auto fields = context.Fields();
        total = fields->DownloadTotal;
        // The chunk must lie inside the announced reply, and an empty one may
        // only end an empty reply; anything else is a protocol error.
        if (count < 0 || position + count > total || (count == 0 && position < total))
            return false;
        fields->DownloadPos = position + count;
        assert(fields->DownloadPos <= total && fields->State == TLinkState::Download);
        complete = fields->DownloadPos >= total;
        if (complete) {
            fields->RecvBuffer.resize(qsizetype(total)); // drops the trailer room, keeps the bytes
            fields->ReplyText = std::move(fields->RecvBuffer);
            fields->RecvBuffer = QByteArray();
            fields->ReplyReady = true;
            fields->TransferState = 0;
            fields->State = TLinkState::Idle;
            fields->ProtocolErrors = 0;
            fields->ErrorStreak = 0;
        }
    }
    // A further chunk is asked for before the progress is posted (see uploadStep); the last
    // chunk's progress goes out before the waiter wakes, so that it precedes what the waiter
    // then tells the strip.
    const int percent = total > 0 ? int((position + count) * 100 / total) : 100;
    if (complete) {
        postProgress(context, vk::ProgressPosition, percent);
        context.NotifyChanged();
    } else {
        send(context, "IGETBUF:" + QByteArray::number(position + count) + ";");
        postProgress(context, vk::ProgressPosition, percent);
    }
    return true;
}

void TVKTCPClient::announceAgain(TEchoContext &context)
{
    QByteArray text;
    {
        auto fields = context.Fields();
        fields->TransferState = 1;
        fields->State = TLinkState::Upload;
        fields->UploadPos = 0;
        fields->DownloadPos = 0;
        fields->RecvBuffer = QByteArray();
        text = "IVKBUF:" + QByteArray::number(fields->Payload.size()) + "\r\n";
    }
    send(context, text);
}

void TVKTCPClient::protocolError(TEchoContext &context)
{
    // The peer broke the protocol: drop the connection so the reconnect path
    // resumes the transfer. A request that keeps failing ends with an empty
    // reply, and the connection takes a fresh number so the server's memory
    // of the abandoned request cannot answer the next one.
    // Each error in a row doubles the pause before the next connect, so a
    // peer that keeps breaking the protocol is not hammered.
    {
        auto fields = context.Fields();
        ++fields->ProtocolErrors;
        ++fields->ErrorStreak;
        const int doublings = std::min(fields->ErrorStreak - 1, 20);
        const std::int64_t pause = std::min<std::int64_t>(
            std::int64_t(std::max(1, intervals_.KeepAliveTick)) << doublings, std::max(1, intervals_.MaxRetryPause));
        context.RetryNotBefore = TickCount() + pause;
        if (fields->TransferState >= 1 && fields->ProtocolErrors >= limits_.ProtocolErrorLimit) {
            fields->ReplyText.clear();
            fields->ReplyReady = true;
            fields->TransferState = 0;
            fields->RecvBuffer = QByteArray();
            fields->ProtocolErrors = 0;
            fields->DNA = -1;
            fields->State = TLinkState::Begin;
        }
    }
    context.NotifyChanged();
    context.RequestDisconnect();
}

// ---------------------------------------------------------------- message connection

void TVKTCPClient::MessageConnected(TEchoContext &context)
{
    const QString user = DesktopIdentity ? DesktopIdentity().second : QString();
    sendDesktopLine(context, "LoginUser:" + vk::toGb18030(user) + ";");
}

void TVKTCPClient::MessageReceived(TEchoContext &context, const char *bytes, std::size_t count, int error)
{
    if (error != 0 || count == 0)
        return;
    QByteArray data(bytes, qsizetype(count));
    data.replace('\0', '?');
    const QByteArray text = context.read_.PartialLine + data;
    context.read_.PartialLine.clear();
    qsizetype start = 0;
    for (qsizetype end = text.indexOf('\n'); end >= 0; end = text.indexOf('\n', start)) {
        const QByteArray line = text.sliced(start, end - start);
        start = end + 1;
        if (line.startsWith("Re:")) {
            // The message connection keeps its identity; the number is only noted.
            std::int64_t number = 0;
            if (parseNumber(line.mid(3), number)) {
                auto fields = context.Fields();
                fields->MessageNumber = number;
            }
            continue;
        }
        if (chomp(line) == WireWord::SysUpdate) {
            postToGui(true, vk::WM_MAINCOMMAND, vk::MainCommandUpdate, QByteArray());
            return; // the client is closing: the rest is not handled
        }
        if (line.isEmpty() || line.contains('\r') || line.contains('\x0E') || line.contains('\xFF'))
            continue;
        // Each notice goes to the message thread after a pause, kept by a
        // timer on this connection's strand rather than a sleep here.
        context.later(intervals_.NoticeDelay,
                      [this, line] { postToGui(false, vk::WM_DATACHANGED, vk::DataChangedLine, line); });
    }
    // A notice split over reads waits for its end; a peer that never sends
    // one cannot make the buffer grow without bound.
    context.read_.PartialLine = text.sliced(start);
    if (context.read_.PartialLine.size() > 16 * 1024 * 1024)
        context.read_.PartialLine.clear();
}

void TVKTCPClient::SendText(TEchoContext &context, const QByteArray &text)
{
    context.later(intervals_.SendTextDelay, [this, &context, text] { send(context, text); });
}

namespace {
// Blanks and line ends never go into a desktop line.
QByteArray desktopText(QByteArray text)
{
    return text.replace(" ", "").replace("\n", "").replace("\r", "");
}
} // namespace

QByteArray TVKTCPClient::desktopPlain(const QByteArray &text) const
{
    QString account;
    QString user;
    if (DesktopIdentity)
        std::tie(account, user) = DesktopIdentity();
    return "DBNAME:" + vk::toGb18030(account) + ";USERID:" + vk::toGb18030(user) + ";" + text;
}

void TVKTCPClient::sendDesktopLine(TEchoContext &context, QByteArray text)
{
    text = desktopText(std::move(text));
    QByteArray line;
    if (text == "\xFF") {
        line = text + '\n';
    } else {
        line = "TYPE:DESKTOP;" + XorHexEncode(desktopPlain(text), WireKey::Request) + '\n';
    }
    SendText(context, line);
}

void TVKTCPClient::SendDesktopLine(const QString &text)
{
    SendDesktopLine(vk::toGb18030(text));
}

void TVKTCPClient::SendDesktopLine(const QByteArray &text)
{
    if (const Connection context = MessageContext())
        sendDesktopLine(*context, text);
    // The relay passes a notice to the other desktops only: this desktop's own
    // windows (a list refreshed by notices) hear it from here.
    if (text.contains("BASIC:") || text.contains("MESSAGE:"))
        postToGui(false, vk::WM_DATACHANGED, vk::DataChangedOwnLine, desktopPlain(desktopText(text)));
}
