#pragma once

// Prints the monotonic clock once the given window is on screen and the
// event queue has drained, and whether OpenGL was set up, then ends the
// program. The start-up script reads
// the line and compares it with the moment it started the process.

#include <wx/app.h>
#include <wx/toplevel.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace velmora::bench {

inline bool MapsOpenGl()
{
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps)
        return false;
    char line[4096];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, maps))
        found = std::strstr(line, "libGL") || std::strstr(line, "libEGL");
    std::fclose(maps);
    return found;
}

inline void ReportShownAndExit(wxTopLevelWindow* window)
{
    wxTheApp->CallAfter([window] {
        while (!window->IsShownOnScreen())
            wxTheApp->Yield(true);
        window->Update();
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("shown %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        // Whether the process set up OpenGL, which a display that has just
        // reset makes GTK do at every start, and a desktop never does.
        std::printf("gl %d\n", MapsOpenGl() ? 1 : 0);
        std::fflush(stdout);
        window->Destroy();
    });
}

} // namespace velmora::bench
