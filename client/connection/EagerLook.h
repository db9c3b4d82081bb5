// Looking again and again for the next step of a call's exchange rather than sleeping until it
// comes. On loopback a step takes less than waking a sleeping thread does, and a call takes
// several steps; but on a busy machine a thread that keeps looking loses its processor and
// gets it back later than a sleeping one is woken, so then nobody looks for a while.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace eager {

// The steady clock in nanoseconds.
std::int64_t NowNanos();

// Whether a thread may keep looking at now: the exchange's last step was a moment ago, and no
// look lost its processor lately.
bool Allowed(std::int64_t now, std::int64_t lastStep);

// Notes a look that ran from before to after; false when it lost its processor meanwhile, which
// stops all looking for a while.
bool KeptProcessor(std::int64_t before, std::int64_t after);

// Looks until changed() or looking no longer pays: the last step too long ago, the processor
// lost, or the deadline (NowNanos; 0: none) passed.
void LookUntil(const std::function<bool()> &changed, const std::atomic<std::int64_t> &lastStep, std::int64_t deadline);

} // namespace eager
