#pragma once

#include <string>

// Part of the Linux desktop background: the picture the desktop's background
// settings name, for a program that shows the desktop itself.
namespace velmora::platform {

// The local file of the background picture (`picture-uri` of the desktop's
// background settings); empty when the settings are missing or name no local
// file. The file is not opened.
std::string DesktopBackgroundPicture();

} // namespace velmora::platform
