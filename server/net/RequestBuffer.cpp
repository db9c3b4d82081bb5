// Upload storage in memory or in an anonymous temporary file.
#include "net/RequestBuffer.h"

#include "net/WholeHex.h"
#include "protocol/WireWords.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

#include <utility>

namespace appserver {

namespace {
const QByteArrayView kWrapper = WireWord::Request;
// Spilled requests are decoded in pieces of this many hex digits (even).
constexpr std::int64_t kPiece = 1 << 20;
} // namespace

RequestBuffer::~RequestBuffer()
{
    Release();
}

RequestBuffer::RequestBuffer(RequestBuffer &&other) noexcept
{
    *this = std::move(other);
}

RequestBuffer &RequestBuffer::operator=(RequestBuffer &&other) noexcept
{
    if (this != &other) {
        Release();
        budget_ = std::exchange(other.budget_, nullptr);
        reserved_ = std::exchange(other.reserved_, 0);
        size_ = std::exchange(other.size_, 0);
        memory_ = std::exchange(other.memory_, QByteArray());
        file_ = std::exchange(other.file_, nullptr);
    }
    return *this;
}

bool RequestBuffer::Reserve(RequestBudget &budget, std::int64_t declared)
{
    Release();
    const bool small = declared <= budget.SpillThreshold;
    if (small && budget.InMemory.fetch_add(declared) + declared <= budget.MemoryLimit) {
        budget_ = &budget;
        reserved_ = declared;
        memory_.reserve(qsizetype(declared));
        return true;
    }
    if (small)
        budget.InMemory.fetch_sub(declared);
    if (budget.Spilled.fetch_add(declared) + declared > budget.SpillLimit) {
        budget.Spilled.fetch_sub(declared);
        return false;
    }
    file_ = std::tmpfile();
    if (!file_) {
        budget.Spilled.fetch_sub(declared);
        return false;
    }
    budget_ = &budget;
    reserved_ = declared;
    return true;
}

bool RequestBuffer::Append(const char *data, std::int64_t count)
{
    if (file_) {
        if (std::fwrite(data, 1, std::size_t(count), file_) != std::size_t(count))
            return false;
    } else {
        memory_.append(data, qsizetype(count));
    }
    size_ += count;
    return true;
}

void RequestBuffer::Release()
{
    if (budget_)
        (file_ ? budget_->Spilled : budget_->InMemory).fetch_sub(reserved_);
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    budget_ = nullptr;
    reserved_ = 0;
    size_ = 0;
    memory_ = QByteArray();
}

QByteArray RequestBuffer::Head(std::int64_t count) const
{
    if (!file_)
        return memory_.left(qsizetype(count));
    QByteArray head(qsizetype(std::min(count, size_)), Qt::Uninitialized);
    std::fflush(file_);
    std::rewind(file_);
    head.truncate(qsizetype(std::fread(head.data(), 1, std::size_t(head.size()), file_)));
    std::fseek(file_, 0, SEEK_END);
    return head;
}

bool RequestBuffer::DecodeCall(std::uint8_t key, QByteArray &callText, QByteArray &digest) const
{
    if (!DecodeCall(key, callText))
        return false;
    digest = CallDigest(callText);
    return true;
}

bool RequestBuffer::DecodeCall(std::uint8_t key, QByteArray &callText) const
{
    callText.clear();
    if (size_ < kWrapper.size() || (size_ - kWrapper.size()) % 2 != 0)
        return false;
    // In memory the wrapper is looked at in place: no copy of the head for every call.
    if (file_ ? !Head(kWrapper.size()).startsWith(kWrapper) : !QByteArrayView(memory_).startsWith(kWrapper))
        return false;
    callText.reserve(qsizetype((size_ - kWrapper.size()) / 2));
    bool whole = true;
    if (!file_) {
        whole = DecodeWholeHex(QByteArrayView(memory_).sliced(kWrapper.size()), key, callText);
    } else {
        std::fflush(file_);
        std::fseek(file_, long(kWrapper.size()), SEEK_SET);
        QByteArray piece(qsizetype(kPiece), Qt::Uninitialized);
        for (std::int64_t left = size_ - kWrapper.size(); whole && left > 0;) {
            const auto want = std::size_t(std::min(left, kPiece));
            const std::size_t got = std::fread(piece.data(), 1, want, file_);
            whole = got == want && DecodeWholeHex(QByteArrayView(piece.constData(), qsizetype(got)), key, callText);
            left -= std::int64_t(got);
        }
        std::fseek(file_, 0, SEEK_END);
    }
    if (!whole) {
        callText.clear();
        return false;
    }
    return true;
}

QByteArray CallDigest(const QByteArray &callText)
{
    // The library's SHA-256 uses the processor's hashing instructions: a bill save's 47 KB text
    // takes some 30 us where Qt's own code takes 240 us or more, on every journalled call.
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int size = 0;
    if (EVP_Digest(callText.constData(), std::size_t(callText.size()), reinterpret_cast<unsigned char *>(digest.data()),
                   &size, EVP_sha256(), nullptr) == 1 &&
        size == 32)
        return digest;
    return QCryptographicHash::hash(callText, QCryptographicHash::Sha256);
}

} // namespace appserver
