// The lookup-row thread and its registration.
#include "runtime/CdssKeyThread.h"

#include "common/MessageNumbers.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {
std::atomic<VKCdssKey *> globalThread{nullptr};
// How long a hand-over waits for the thread before it takes what was gathered.
constexpr auto HandOverWait = std::chrono::seconds(30);
} // namespace

VKCdssKey *CdssKeyThread()
{
    return globalThread.load();
}

void SetCdssKeyThread(VKCdssKey *thread)
{
    globalThread.store(thread);
}

VKCdssKey::VKCdssKey() = default;

VKCdssKey::~VKCdssKey()
{
    Stop(5000);
    VKCdssKey *self = this;
    globalThread.compare_exchange_strong(self, nullptr);
}

void VKCdssKey::Lock()
{
    fillLock_.lock();
}

void VKCdssKey::Unlock()
{
    fillLock_.unlock();
}

bool VKCdssKey::Register(const vk::DataSet &keyList, vk::DataSet &owner)
{
    std::lock_guard guard(regLock_);
    if (owner_)
        return false;
    auto source = std::make_unique<vk::DataSet>();
    source->copyDataFrom(keyList);
    auto target = std::make_unique<vk::DataSet>();
    target->copyDataFrom(owner);
    // Gathered rows need none of the table's required fields.
    for (int i = 0; i < target->fieldCount(); ++i)
        target->field(i).setRequired(false);
    source_ = std::move(source);
    target_ = std::move(target);
    owner_ = &owner;
    owner.close();
    return true;
}

bool VKCdssKey::HasRegistration() const
{
    std::lock_guard guard(regLock_);
    return owner_ != nullptr;
}

void VKCdssKey::PostKey(CdssKey record)
{
    postMessage(vk::WM_CDSSKEY, 0, 1, std::move(record));
}

void VKCdssKey::HandOver()
{
    std::uint64_t wake = 0;
    {
        std::lock_guard guard(ackLock_);
        wake = ++wakesPosted_;
    }
    // The wake follows every key posted before it, so its acknowledgement says they are done.
    postMessage(vk::WM_CDSSKEY, qintptr(wake), 0);
    if (isRunning()) {
        std::unique_lock guard(ackLock_);
        acked_.wait_for(guard, HandOverWait, [&] { return wakesDone_ >= wake || !isRunning(); });
    }
    std::lock_guard guard(regLock_);
    if (owner_ && target_)
        owner_->copyDataFrom(*target_);
    owner_ = nullptr;
    source_.reset();
    target_.reset();
}

void VKCdssKey::Abandon()
{
    std::lock_guard guard(regLock_);
    owner_ = nullptr;
    source_.reset();
    target_.reset();
}

bool VKCdssKey::Stop(int ms)
{
    if (!isRunning())
        return true;
    requestInterruption();
    postMessage(vk::WM_CDSSKEY, 0, 0);
    const bool ended = wait(QDeadlineTimer(ms));
    acked_.notify_all();
    return ended;
}

std::uint64_t VKCdssKey::KeysDone() const
{
    std::lock_guard guard(regLock_);
    return keysDone_;
}

void VKCdssKey::threadMessage(vk::Message &message)
{
    if (message.number() != vk::WM_CDSSKEY)
        return;
    if (message.lParam() == 0) {
        // wParam: the hand-over's wake number; 0 only wakes.
        if (message.wParam() > 0)
            acknowledge(std::uint64_t(message.wParam()));
        if (isInterruptionRequested())
            quit();
        return;
    }
    if (const CdssKey *record = message.payloadAs<CdssKey>())
        take(*record);
}

void VKCdssKey::acknowledge(std::uint64_t wake)
{
    {
        std::lock_guard guard(ackLock_);
        wakesDone_ = std::max(wakesDone_, wake);
    }
    acked_.notify_all();
}

void VKCdssKey::take(const CdssKey &record)
{
    std::lock_guard guard(regLock_);
    ++keysDone_;
    // A key of another lookup dataset, or one the key list lacks or the copy has, changes nothing.
    if (!owner_ || record.owner != owner_ || !source_ || !target_ || record.keyFields.isEmpty())
        return;
    try {
        if (!source_->locate(record.keyFields, record.key) || target_->locate(record.keyFields, record.key))
            return;
        target_->append();
        const int n = std::min(target_->fieldCount(), source_->fieldCount());
        for (int i = 0; i < n; ++i)
            if (target_->field(i).fieldKind() == vk::FieldKind::Data)
                target_->field(i).setValue(source_->field(i).value());
        target_->post();
    } catch (const std::exception &) {
        // The row that will not copy is left out; the rest goes on.
        if (target_->state() == vk::DataSetState::Edit || target_->state() == vk::DataSetState::Insert)
            target_->cancel();
    }
}
