#pragma once

#include "platform/CallingConvention.h"
#include "platform/ColorizationParameters.h"
#include "platform/StoreStatus.h"

#include <cstdint>
#include <string>

namespace velmora::platform {

// The compositor's two colorization entry points: read fills the whole
// 28-byte record, write applies one (the second argument is reserved, 0).
//
// The write entry point itself makes a running compositor take the record:
// the compositor's own entry point applies it at once, and the Linux
// emulation announces the stored record with kMessageParametersWritten.
// Callers send no message of their own after a write.
using GetColorizationParametersFn = int32_t(VELMORA_SYSCALL*)(ColorizationParameters*);
using SetColorizationParametersFn = int32_t(VELMORA_SYSCALL*)(ColorizationParameters*, uint32_t);

struct ColorizationEntryPoints {
    GetColorizationParametersFn get = nullptr;
    SetColorizationParametersFn set = nullptr;
    void* module = nullptr; // what keeps them loaded, where the platform loads them
};

// Resolves the entry points; either may be null when the compositor offers
// none. Release gives back what the resolution loaded; the entry points are
// unusable afterwards.
ColorizationEntryPoints ResolveColorizationEntryPoints();
void ReleaseColorizationEntryPoints(ColorizationEntryPoints& entryPoints);

// The entry points' result: 0 (or any non-negative value) for success, a
// negative code otherwise. A store that keeps the parameters reports why a
// write did not land as one of these codes, one per StoreStatus.
constexpr int32_t ColorizationResultOf(StoreStatus status)
{
    return status == StoreStatus::Ok ? 0 : static_cast<int32_t>(0x80040200u + static_cast<uint32_t>(status));
}
// What a result says of the parameters' store; any other failure is Failed.
constexpr StoreStatus StoreStatusOfColorizationResult(int32_t result)
{
    if (result >= 0)
        return StoreStatus::Ok;
    const uint32_t code = static_cast<uint32_t>(result);
    const uint32_t reason = code - 0x80040200u;
    if ((code & 0xFFFFFF00u) == 0x80040200u && reason > 0 && reason <= static_cast<uint32_t>(StoreStatus::Failed))
        return static_cast<StoreStatus>(reason);
    return StoreStatus::Failed;
}

// Where the compositor keeps the parameters, as a person would name the place
// in a message.
std::string ColorizationStoreLocation();

// The visual style's colorization opacity, 0..100; false when the style
// defines none (the caller's variable is left as it was).
bool QueryThemeColorizationOpacity(int32_t& opacity);

// Messages to the compositor.
constexpr uint32_t kMessageThemeChanged = 0x031A;
constexpr uint32_t kMessageColorizationChanged = 0x0320;
constexpr uint32_t kMessageParametersWritten = 0x8001;

// Sends `message` with both parameters 0 and waits (boundedly) for the answer.
// Returns false when no compositor was found to take it (its message window,
// or on Linux its socket) and nothing was sent.
bool SendCompositorMessage(uint32_t message);

// Most the send waits for an unresponsive compositor, in milliseconds.
constexpr int kMessageTimeoutMs = 500;

} // namespace velmora::platform
