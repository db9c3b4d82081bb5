#include "connection/EagerLook.h"

#include <chrono>

namespace eager {

namespace {

// How long after an exchange's last step a thread keeps looking for the next: a small call's
// step on loopback, and the server's work on it, take less.
constexpr std::chrono::nanoseconds kWindow = std::chrono::microseconds(500);
// A look that took longer lost its processor to another thread.
constexpr std::chrono::nanoseconds kLostProcessor = std::chrono::microseconds(300);
// How long nobody looks after a look lost its processor.
constexpr std::chrono::nanoseconds kBusyPause = std::chrono::milliseconds(100);

std::atomic<std::int64_t> allowedFrom{0}; // NowNanos before which nobody looks

void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

std::int64_t NowNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool Allowed(std::int64_t now, std::int64_t lastStep)
{
    return now - lastStep < kWindow.count() && now >= allowedFrom.load(std::memory_order_relaxed);
}

bool KeptProcessor(std::int64_t before, std::int64_t after)
{
    if (after - before <= kLostProcessor.count())
        return true;
    allowedFrom.store(after + kBusyPause.count(), std::memory_order_relaxed);
    return false;
}

void LookUntil(const std::function<bool()> &changed, const std::atomic<std::int64_t> &lastStep, std::int64_t deadline)
{
    for (std::int64_t last = NowNanos(); !changed();) {
        relax();
        const std::int64_t now = NowNanos();
        if (!KeptProcessor(last, now) || !Allowed(now, lastStep.load(std::memory_order_relaxed)) ||
            (deadline > 0 && now > deadline))
            return;
        last = now;
    }
}

} // namespace eager
