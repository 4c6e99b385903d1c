/*
 * Adds a shared offset to the realtime clock seen by wrapped calls; ScopedClockOffset sets it and
 * restores the value it replaced, so nested offsets unwind in reverse order.
 */
#include "TestClock.h"

#include <atomic>
#include <ctime>

namespace {

std::atomic<long long> offsetSeconds{0};

} // namespace

extern "C" int __real_clock_gettime(clockid_t clock, timespec* now);

extern "C" int __wrap_clock_gettime(clockid_t clock, timespec* now)
{
    const int result = __real_clock_gettime(clock, now);
    // Failed calls and every other clock pass through untouched.
    if (result == 0 && clock == CLOCK_REALTIME)
        now->tv_sec += offsetSeconds.load();
    return result;
}

namespace velmora::test {

ScopedClockOffset::ScopedClockOffset(std::chrono::seconds offset) : previous(offsetSeconds.exchange(offset.count()))
{}

ScopedClockOffset::~ScopedClockOffset()
{
    offsetSeconds.store(previous);
}

} // namespace velmora::test
