/*
 * Reports whether the machine runs on battery, from UPower's cached OnBattery property, read
 * through a GDBus proxy, and calls the given callback when the properties change or the service's
 * bus owner changes. The heap-held Watch keeps the proxy and the callback, and it is the user data
 * of both signal handlers, so the destructor disconnects them before deleting it. A missing bus,
 * proxy, owner or property, or a non-boolean value, reads as mains power.
 */
#include "compositor/PowerState.h"

#include <gio/gio.h>

namespace velmora::compositor {

namespace {

constexpr char kService[] = "org.freedesktop.UPower";
constexpr char kObject[] = "/org/freedesktop/UPower";
constexpr char kInterface[] = "org.freedesktop.UPower";
constexpr char kOnBattery[] = "OnBattery";

} // namespace

struct PowerState::Watch {
    GDBusProxy* proxy = nullptr;
    std::function<void()> changed;

    static void OnPropertiesChanged(GDBusProxy*, GVariant*, GStrv, gpointer self)
    {
        auto* watch = static_cast<Watch*>(self);
        if (watch->changed)
            watch->changed();
    }
    static void OnOwnerChanged(GObject*, GParamSpec*, gpointer self)
    {
        // A service appearing or leaving is reported like a property change, and the callback
        // rereads OnBattery.
        OnPropertiesChanged(nullptr, nullptr, nullptr, self);
    }
};

PowerState::PowerState(std::function<void()> changed) : watch(new Watch)
{
    watch->changed = std::move(changed);
    // Without a system bus there is nothing to ask: mains power.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (!bus)
        return;
    // The service is not started by this call; the proxy may have no owner until it appears.
    watch->proxy = g_dbus_proxy_new_sync(bus, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, nullptr, kService, kObject,
                                         kInterface, nullptr, nullptr);
    g_object_unref(bus);
    if (watch->proxy) {
        g_signal_connect(watch->proxy, "g-properties-changed", G_CALLBACK(Watch::OnPropertiesChanged), watch);
        g_signal_connect(watch->proxy, "notify::g-name-owner", G_CALLBACK(Watch::OnOwnerChanged), watch);
    }
}

PowerState::~PowerState()
{
    if (watch->proxy) {
        g_signal_handlers_disconnect_by_data(watch->proxy, watch);
        g_object_unref(watch->proxy);
    }
    delete watch;
}

bool PowerState::OnBattery() const
{
    if (!watch->proxy)
        return false;
    gchar* owner = g_dbus_proxy_get_name_owner(watch->proxy);
    const bool present = owner != nullptr;
    g_free(owner);
    // Without an owner the service is not running, so mains power is reported.
    if (!present)
        return false;
    GVariant* value = g_dbus_proxy_get_cached_property(watch->proxy, kOnBattery);
    if (!value)
        return false;
    const bool onBattery = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    return onBattery;
}

} // namespace velmora::compositor
