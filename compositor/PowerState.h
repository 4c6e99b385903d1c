#pragma once

#include <functional>

// Whether the machine runs on battery, from the system's power service
// (org.freedesktop.UPower on the system bus, its OnBattery property). No bus or
// no such service counts as mains power. Changes are reported on the thread
// that runs the default GLib main context (the toolkit's).
namespace velmora::compositor {

class PowerState {
public:
    explicit PowerState(std::function<void()> changed = {});
    ~PowerState();
    PowerState(const PowerState&) = delete;
    PowerState& operator=(const PowerState&) = delete;

    bool OnBattery() const;

private:
    struct Watch;
    Watch* watch;
};

} // namespace velmora::compositor
