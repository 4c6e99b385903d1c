#pragma once

// What the test compositor module (a dwmapi.dll of our own, loaded in place of
// the system's) and the tests share: one state file, named by the environment
// variable below in the process that calls the entry points. The file starts
// with the answer the tests chose and goes on with one record per call, in
// the order of the calls.

#include "platform/ColorizationParameters.h"

#include <cstdint>

namespace velmora::test {

constexpr wchar_t kCompositorStateVariable[] = L"VELMORA_TEST_COMPOSITOR_STATE";

// Set (to anything) in the calling process, the module behaves as a running
// compositor does: a write that it answers with success becomes the record
// that later reads return (the answer's record is replaced in the state
// file), and the compositor's window (class "Dwm") is then sent
// kCompositorRecordTaken, so that a test sees the record's arrival in order
// with the window's other messages.
constexpr wchar_t kCompositorLiveVariable[] = L"VELMORA_TEST_COMPOSITOR_LIVE";
constexpr unsigned kCompositorRecordTaken = 0x8001; // WM_APP + 1

// Exported by name from the test module only, so that a test can tell it from
// the system's module.
constexpr char kTestCompositorMarker[] = "VelmoraTestCompositor";

struct CompositorAnswer {
    int32_t readResult;            // what the read entry point returns
    int32_t writeResult;           // what the write entry point returns
    ColorizationParameters record; // what the read entry point fills in
};

enum class CompositorCall : uint32_t { Read = 127, Write = 131 };

struct CompositorCallRecord {
    CompositorCall call;
    uint32_t secondArgument;       // the write's second argument; 0 for a read
    ColorizationParameters record; // what a write was given; for a read, what it filled in
};

} // namespace velmora::test
