// The compositor's message window is the top-level window of class "Dwm". A
// message is sent to it synchronously, so that the compositor has read the
// settings written before the send by the time the send returns, but the wait
// is bounded: a compositor that does not answer costs the caller at most
// kMessageTimeoutMs, never a frozen window.
//
// The wait is not blocking (no SMTO_BLOCK): while it waits, the calling thread
// still handles the messages that other threads and processes send to its own
// windows. The compositor may send to the tool's windows while it handles our
// message (it tells every top-level window of a colour change); a blocking
// wait would leave such a send unanswered until our bound ran out, which
// would stall both sides for the whole bound on every event of a dragged
// slider. SMTO_ABORTIFHUNG returns at once when the system already considers
// the compositor's thread hung.
#include "platform/Compositor.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace velmora::platform {

bool SendCompositorMessage(uint32_t message)
{
    const HWND window = FindWindowW(L"Dwm", nullptr);
    if (!window)
        return false;
    DWORD_PTR answer = 0; // nobody examines it
    SendMessageTimeoutW(window, message, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, static_cast<UINT>(kMessageTimeoutMs),
                        &answer);
    return true;
}

} // namespace velmora::platform
