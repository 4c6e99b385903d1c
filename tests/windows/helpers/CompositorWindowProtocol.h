#pragma once

// What the tests and the compositor window helper agree on.

#include <cstdint>

namespace velmora::test {

// Messages that the helper's window records: the compositor's two and
// everything from WM_APP up (0x8000, the emulated compositor's own among them).
constexpr unsigned kLoggedThemeChanged = 0x031A;
constexpr unsigned kLoggedColorizationChanged = 0x0320;

// The tests' own window, which the helper sends to in "callback" mode while it
// handles a message, and what it sends.
constexpr wchar_t kCallerClass[] = L"VelmoraTestCaller";
constexpr unsigned kCallbackMessage = 0x8000 + 0x77; // WM_APP + 0x77
constexpr unsigned kCallbackTimeoutMs = 5000;

// How long a "silent" helper lives without ever handling a message: far past
// any bound a send may wait, so that a send without one shows.
constexpr unsigned kSilentLifetimeMs = 20000;

} // namespace velmora::test
