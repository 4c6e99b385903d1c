#include "platform/ColorizationServices.h"

namespace velmora::platform {

ColorizationServices::ColorizationServices() : entryPoints(ResolveColorizationEntryPoints())
{
    getColorizationParameters = entryPoints.get;
    setColorizationParameters = entryPoints.set;
    desktopWallpaper = CreateDesktopWallpaper();
    getWallpaperColor = WallpaperColorEntry(desktopWallpaper);
}

ColorizationServices::~ColorizationServices()
{
    // The wallpaper object first: it may live in what the entry points loaded.
    ReleaseDesktopWallpaper(desktopWallpaper);
    ReleaseColorizationEntryPoints(entryPoints);
}

} // namespace velmora::platform
