#pragma once

#include <functional>
#include <string>

// Part of the Linux desktop background: the picture the desktop's background
// settings name, for a program that shows the desktop itself.
namespace velmora::platform {

// The local file of the background picture (`picture-uri` of the desktop's
// background settings); empty when the settings are missing or name no local
// file. The file is not opened.
std::string DesktopBackgroundPicture();

// Calls `changed` whenever the desktop's background settings change, on the
// thread that runs the default GLib main context (the toolkit's), for as long
// as the object lives; never when the settings are missing.
class DesktopBackgroundWatch {
public:
    explicit DesktopBackgroundWatch(std::function<void()> changed);
    ~DesktopBackgroundWatch();
    DesktopBackgroundWatch(const DesktopBackgroundWatch&) = delete;
    DesktopBackgroundWatch& operator=(const DesktopBackgroundWatch&) = delete;

private:
    struct State;
    State* state;
};

} // namespace velmora::platform
