// The desktop background's colour comes from the shell's desktop-wallpaper
// object, which lives in a local server. The object handed out is the
// interface pointer itself; its colour entry is a function of its table, called
// with the object as its first argument.
#include "platform/Wallpaper.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <vector>

namespace velmora::platform {

namespace {

// The shell's desktop-wallpaper class, and the interface of it whose table
// holds the colour entry.
constexpr CLSID kDesktopWallpaperClass = {0xC2CF3110, 0x460E, 0x4FC1, {0xB9, 0xD0, 0x8A, 0x1C, 0x0C, 0x9C, 0xC4, 0xBD}};
constexpr IID kWallpaperColourInterface = {
    0xC182461F, 0xDFAC, 0x4375, {0xAB, 0x6E, 0x4C, 0xC4, 0x5A, 0xA7, 0xF9, 0xCC}};

// Place of the colour entry in the interface's function table, counted from 0
// with the three functions every interface begins with.
constexpr size_t kColourSlot = 21;

// The toolkit has COM running on its user-interface thread before any window
// exists. Where the object is made on a thread without it, COM is started for
// the object's lifetime: the objects of this thread that hold such a start.
thread_local std::vector<DesktopWallpaper*> t_holdingCom;

IUnknown* ObjectOf(DesktopWallpaper* wallpaper)
{
    return reinterpret_cast<IUnknown*>(wallpaper);
}

} // namespace

DesktopWallpaper* CreateDesktopWallpaper()
{
    // S_OK or S_FALSE both take a reference on this thread's COM that must be
    // given back; a thread already in the multithreaded apartment refuses
    // (RPC_E_CHANGED_MODE), which is no reference and works as it is.
    const bool startedCom = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    void* object = nullptr;
    if (FAILED(CoCreateInstance(kDesktopWallpaperClass, nullptr, CLSCTX_LOCAL_SERVER, kWallpaperColourInterface,
                                &object)) ||
        !object) {
        if (startedCom)
            CoUninitialize();
        return nullptr;
    }
    auto* wallpaper = static_cast<DesktopWallpaper*>(object);
    if (startedCom)
        t_holdingCom.push_back(wallpaper);
    return wallpaper;
}

GetWallpaperColorFn WallpaperColorEntry(DesktopWallpaper* wallpaper)
{
    if (!wallpaper)
        return nullptr;
    void* const* table = *reinterpret_cast<void* const* const*>(wallpaper);
    return reinterpret_cast<GetWallpaperColorFn>(table[kColourSlot]);
}

void ReleaseDesktopWallpaper(DesktopWallpaper* wallpaper)
{
    if (!wallpaper)
        return;
    ObjectOf(wallpaper)->Release();
    const auto holding = std::find(t_holdingCom.begin(), t_holdingCom.end(), wallpaper);
    if (holding != t_holdingCom.end()) {
        t_holdingCom.erase(holding);
        CoUninitialize();
    }
}

} // namespace velmora::platform
