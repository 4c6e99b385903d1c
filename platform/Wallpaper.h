#pragma once

#include "platform/CallingConvention.h"

#include <cstdint>

namespace velmora::platform {

// The desktop-wallpaper object: present when the desktop's background
// settings can be read.
struct DesktopWallpaper;

// Stores the colour of the desktop background, packed 0xAARRGGBB.
using GetWallpaperColorFn = int32_t(VELMORA_SYSCALL*)(DesktopWallpaper*, uint32_t*);

// Null when the object is not available.
DesktopWallpaper* CreateDesktopWallpaper();
// The object's colour entry; null for a null object.
GetWallpaperColorFn WallpaperColorEntry(DesktopWallpaper* wallpaper);
void ReleaseDesktopWallpaper(DesktopWallpaper* wallpaper);

} // namespace velmora::platform
