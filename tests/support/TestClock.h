#pragma once

// The wall clock as the code under test reads it, set forward or back by a
// test, while the file system's clock runs on: a file written now looks old
// to the code, or written in the future, as after the system clock was
// changed. Linked with -Wl,--wrap=clock_gettime (velmora_test_clock in
// tests/CMakeLists.txt): only calls made from the test program's own
// objects and static libraries are moved, and only CLOCK_REALTIME.

#include <chrono>

namespace velmora::test {

class ScopedClockOffset {
public:
    explicit ScopedClockOffset(std::chrono::seconds offset);
    ~ScopedClockOffset();
    ScopedClockOffset(const ScopedClockOffset&) = delete;
    ScopedClockOffset& operator=(const ScopedClockOffset&) = delete;

private:
    long long previous;
};

} // namespace velmora::test
