#pragma once

// Prints the monotonic clock once the given window is on screen and the
// event queue has drained, then ends the program. The start-up script reads
// the line and compares it with the moment it started the process.

#include <wx/app.h>
#include <wx/toplevel.h>

#include <cstdio>
#include <ctime>

namespace velmora::bench {

inline void ReportShownAndExit(wxTopLevelWindow* window)
{
    wxTheApp->CallAfter([window] {
        while (!window->IsShownOnScreen())
            wxTheApp->Yield(true);
        window->Update();
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("shown %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
        window->Destroy();
    });
}

} // namespace velmora::bench
