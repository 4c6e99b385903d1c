// Resolves the compositor's entry points in a process of its own, so that a
// test can choose which module the process finds: one without the write entry
// point beside it, or none at all.
//
//   velmora_test_entry_point_probe <result file>
//
// Writes one line: "read=<0|1> write=<0|1> module=<0|1> loadedAfterRelease=<0|1>".
#include "platform/Compositor.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 2;
    velmora::platform::ColorizationEntryPoints entryPoints = velmora::platform::ResolveColorizationEntryPoints();
    const bool read = entryPoints.get != nullptr;
    const bool write = entryPoints.set != nullptr;
    const bool module = entryPoints.module != nullptr;
    velmora::platform::ReleaseColorizationEntryPoints(entryPoints);
    const bool loadedAfterRelease = GetModuleHandleW(L"dwmapi.dll") != nullptr;

    FILE* out = _wfopen(argv[1], L"wb");
    if (!out)
        return 3;
    std::fprintf(out, "read=%d write=%d module=%d loadedAfterRelease=%d\n", read, write, module,
                 loadedAfterRelease);
    return std::fclose(out) == 0 ? 0 : 3;
}
