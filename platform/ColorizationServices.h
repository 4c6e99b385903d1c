#pragma once

#include "platform/Compositor.h"
#include "platform/Wallpaper.h"

namespace velmora::platform {

// What the window reaches the compositor's colours and the desktop background
// through: the compositor's two colorization entry points and the shell's
// desktop-wallpaper object with its colour entry. Any of them is null where
// the platform offers none, and nothing is then called through it.
//
// Made once by the window's set-up and given back when the window goes: the
// object keeps loaded what the entry points live in and holds the wallpaper
// object for its whole life.
class ColorizationServices {
public:
    ColorizationServices();
    ~ColorizationServices();

    ColorizationServices(const ColorizationServices&) = delete;
    ColorizationServices& operator=(const ColorizationServices&) = delete;

    GetColorizationParametersFn getColorizationParameters = nullptr;
    SetColorizationParametersFn setColorizationParameters = nullptr;
    GetWallpaperColorFn getWallpaperColor = nullptr;
    DesktopWallpaper* desktopWallpaper = nullptr;

private:
    ColorizationEntryPoints entryPoints;
};

} // namespace velmora::platform
