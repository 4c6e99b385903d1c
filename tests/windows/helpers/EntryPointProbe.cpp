// Resolves the compositor's entry points in a process of its own, so that a
// test can choose which modules the process meets: one planted beside it or
// in its current folder, one without the write entry point in the system's
// place, or none at all.
//
//   velmora_test_entry_point_probe <result file> [--limit-search]
//
// With --limit-search the process first limits its module search as the tool
// does at start. Writes one line:
//   "read=<0|1> write=<0|1> module=<0|1> system=<0|1> loadedAfterRelease=<0|1> named=<system|other|none>"
// where system says that the resolved module is the one in the system's
// folder, and named which module a plain load by the bare name
// "dwmapi.dll" gives afterwards.
#include "platform/Compositor.h"
#include "platform/ModuleSearch.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::wstring FileOf(HMODULE module)
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(path, length) : std::wstring();
}

bool IsSystemModule(HMODULE module)
{
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    const std::wstring system = std::wstring(folder, length) + L"\\dwmapi.dll";
    return module && lstrcmpiW(FileOf(module).c_str(), system.c_str()) == 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2 || argc > 3 || (argc == 3 && std::wcscmp(argv[2], L"--limit-search") != 0))
        return 2;
    if (argc == 3)
        velmora::platform::LimitModuleSearchToSystem();

    velmora::platform::ColorizationEntryPoints entryPoints = velmora::platform::ResolveColorizationEntryPoints();
    const bool read = entryPoints.get != nullptr;
    const bool write = entryPoints.set != nullptr;
    const bool module = entryPoints.module != nullptr;
    const bool system = IsSystemModule(static_cast<HMODULE>(entryPoints.module));
    velmora::platform::ReleaseColorizationEntryPoints(entryPoints);
    const bool loadedAfterRelease = GetModuleHandleW(L"dwmapi.dll") != nullptr;

    const HMODULE named = LoadLibraryW(L"dwmapi.dll");
    const char* namedIs = !named ? "none" : IsSystemModule(named) ? "system" : "other";
    if (named)
        FreeLibrary(named);

    FILE* out = _wfopen(argv[1], L"wb");
    if (!out)
        return 3;
    std::fprintf(out, "read=%d write=%d module=%d system=%d loadedAfterRelease=%d named=%s\n", read, write, module,
                 system, loadedAfterRelease, namedIs);
    return std::fclose(out) == 0 ? 0 : 3;
}
