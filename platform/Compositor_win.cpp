// The compositor's colorization entry points are two functions of its client
// library that it exports by ordinal only; the parameters live in the running
// compositor, which applies a record as soon as the write entry point returns.
// The visual style's opacity comes from the visual-styles service.
#include "platform/Compositor.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <uxtheme.h>

#include <string>

namespace velmora::platform {

namespace {

constexpr wchar_t kCompositorModule[] = L"dwmapi.dll";
constexpr WORD kGetColorizationParametersOrdinal = 127;
constexpr WORD kSetColorizationParametersOrdinal = 131;

// The style's window class, and where its colorization opacity is kept.
constexpr wchar_t kThemeClass[] = L"DWMWindow";
constexpr int kThemePart = 47;
constexpr int kThemeState = 2;
constexpr int kColorizationOpacityProperty = 2432;

template <typename Function> Function EntryPoint(HMODULE module, WORD ordinal)
{
    // An exported function reaches us as a generic procedure address; the
    // ordinal's own signature is the one in the header.
    const FARPROC address = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
    return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

// <system folder>\dwmapi.dll, or empty when the system's folder is unknown.
std::wstring SystemModulePath()
{
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    return std::wstring(folder, length) + L"\\" + kCompositorModule;
}

} // namespace

ColorizationEntryPoints ResolveColorizationEntryPoints()
{
    ColorizationEntryPoints entryPoints;
    // The system's copy of the module and nothing else: one of the same name
    // beside the program or in the current folder (a Downloads folder, say)
    // would otherwise be loaded in its place and run inside the tool. The
    // whole path is named, so that a module of that name that something else
    // has loaded from elsewhere is not taken for it either; its own
    // dependencies come from the system's folder too. Every resolution holds
    // a reference of its own, which the release gives back.
    const std::wstring path = SystemModulePath();
    if (path.empty())
        return entryPoints;
    const HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module)
        return entryPoints;
    entryPoints.module = module;
    entryPoints.get = EntryPoint<GetColorizationParametersFn>(module, kGetColorizationParametersOrdinal);
    entryPoints.set = EntryPoint<SetColorizationParametersFn>(module, kSetColorizationParametersOrdinal);
    return entryPoints;
}

void ReleaseColorizationEntryPoints(ColorizationEntryPoints& entryPoints)
{
    if (entryPoints.module)
        FreeLibrary(static_cast<HMODULE>(entryPoints.module));
    entryPoints = {};
}

bool QueryThemeColorizationOpacity(int32_t& opacity)
{
    const HTHEME theme = OpenThemeData(nullptr, kThemeClass);
    if (!theme)
        return false;
    int value = 0;
    const HRESULT result = GetThemeInt(theme, kThemePart, kThemeState, kColorizationOpacityProperty, &value);
    CloseThemeData(theme);
    if (FAILED(result))
        return false;
    opacity = value;
    return true;
}

std::string ColorizationStoreLocation()
{
    // The parameters are kept by the running compositor, not in a file: the
    // status line names them after it ("Не удалось сохранить <this>: <reason>").
    return "параметры цвета диспетчера окон рабочего стола";
}

} // namespace velmora::platform
