// The preview compositor's power state: UPower's OnBattery property on the
// system bus, here a private bus with a stand-in power service.

#include "compositor/PowerState.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace {

using velmora::compositor::PowerState;

// The service registers its object from this description: one read-only boolean OnBattery on the
// UPower interface, with no methods.
constexpr char kIntrospection[] = "<node><interface name='org.freedesktop.UPower'>"
                                  "<property name='OnBattery' type='b' access='read'/>"
                                  "</interface></node>";

// A power service on the bus at `address`, in a thread with its own main
// loop, so that it answers while the test's thread waits for it.
class PowerService {
public:
    // The constructor returns only after Run has tried to own the name. It throws unless Run
    // became primary owner, so a constructed service is already on the bus.
    PowerService(const std::string& address, bool onBattery) : onBattery(onBattery)
    {
        std::promise<bool> owned;
        std::future<bool> ready = owned.get_future();
        // Capturing `owned` by reference holds only because the constructor blocks on ready.get()
        // until Run has called set_value.
        thread = std::thread([this, address, &owned] { Run(address, owned); });
        if (!ready.get())
            throw std::runtime_error("the power service did not get its name");
    }

    ~PowerService()
    {
        // The quit is sent through the service's own context, so it runs on the service thread.
        // Run had set `context` and `loop` before reporting ownership.
        g_main_context_invoke(
            context,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop);
        // The join waits for Run's cleanup, which closes the connection and so drops the name from
        // the bus.
        thread.join();
    }

    // Changes the property and announces it, as the service does when the
    // machine is plugged in or unplugged.
    void SetOnBattery(bool value)
    {
        // onBattery is atomic because this test thread writes it while GetProperty reads it on the
        // service thread.
        onBattery = value;
        g_main_context_invoke(
            context,
            [](gpointer self) {
                static_cast<PowerService*>(self)->Announce();
                return G_SOURCE_REMOVE;
            },
            this);
    }

private:
    void Run(const std::string& address, std::promise<bool>& owned)
    {
        context = g_main_context_new();
        // Made thread-default before the connection is created, so GDBus dispatches the
        // connection's calls and property reads on this thread's loop.
        g_main_context_push_thread_default(context);
        loop = g_main_loop_new(context, FALSE);
        // The message-bus flag makes the connection register with the bus, which RequestName
        // needs.
        connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        // The vtable is static because it must outlive the registration. Only property reads are
        // answered.
        static const GDBusInterfaceVTable vtable = {nullptr, &GetProperty, nullptr, {}};
        const guint object = g_dbus_connection_register_object(connection, "/org/freedesktop/UPower",
                                                               info->interfaces[0], &vtable, this, nullptr, nullptr);
        // Flags 0 ask for the name with no replacement or queueing options. Without a reply,
        // `result` stays 0 and is reported as not owned.
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.UPower", 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, nullptr);
        guint32 result = 0;
        if (reply) {
            g_variant_get(reply, "(u)", &result);
            g_variant_unref(reply);
        }
        owned.set_value(result == 1); // primary owner
        // The loop serves property reads and Announce calls until the destructor quits it.
        g_main_loop_run(loop);
        // The object is unregistered before its interface info is released.
        g_dbus_connection_unregister_object(connection, object);
        g_dbus_node_info_unref(info);
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
        g_main_context_pop_thread_default(context);
        g_main_loop_unref(loop);
    }

    static GVariant* GetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                 GError** error, gpointer self)
    {
        if (g_strcmp0(name, "OnBattery") == 0)
            return g_variant_new_boolean(static_cast<PowerService*>(self)->onBattery);
        // Any other property name fails with the D-Bus unknown-property error.
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
        return nullptr;
    }

    void Announce()
    {
        GVariantBuilder changed;
        g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&changed, "{sv}", "OnBattery", g_variant_new_boolean(onBattery));
        // A null destination broadcasts the signal. The null string array sends an empty list of
        // invalidated properties.
        g_dbus_connection_emit_signal(
            connection, nullptr, "/org/freedesktop/UPower", "org.freedesktop.DBus.Properties", "PropertiesChanged",
            g_variant_new("(sa{sv}as)", "org.freedesktop.UPower", &changed, nullptr), nullptr);
    }

    std::atomic<bool> onBattery;
    std::thread thread;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusConnection* connection = nullptr;
};

// A private bus that the process takes for its system bus. Every test is a
// process of its own (the system bus connection is made once per process).
class PowerStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A private bus daemon is started for each test. DBUS_SYSTEM_BUS_ADDRESS is set before any
        // PowerState exists, so its system bus connection lands here.
        bus = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus);
        address = g_test_dbus_get_bus_address(bus);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    }
    void TearDown() override
    {
        g_test_dbus_down(bus);
        g_object_unref(bus);
    }

    // Runs the default main context (the toolkit's, in the compositor) until
    // `done` holds or two seconds pass.
    static bool Until(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            // A non-blocking iteration of the default context, where PowerState's bus signals are
            // delivered. The short sleep keeps the loop from spinning.
            g_main_context_iteration(nullptr, FALSE);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    GTestDBus* bus = nullptr;
    std::string address;
};

TEST_F(PowerStateTest, NoPowerServiceMeansMainsPower)
{
    PowerState power;
    // With no owner of the UPower name, the answer is mains power.
    EXPECT_FALSE(power.OnBattery());
}

TEST_F(PowerStateTest, ReadsTheServiceAndFollowsItsChanges)
{
    PowerService service(address, true);
    std::atomic<int> changes{0};
    // The callback only counts. The count is atomic since Until reads it while dispatch may call
    // the callback.
    PowerState power([&] { ++changes; });
    // This is checked without pumping, so the first value must already be read during
    // construction.
    EXPECT_TRUE(power.OnBattery());

    service.SetOnBattery(false);
    EXPECT_TRUE(Until([&] { return changes > 0 && !power.OnBattery(); })) << "the change was not seen";
    // The count is snapshotted so the next wait demands a further callback, not the one already
    // seen.
    const int seen = changes;
    service.SetOnBattery(true);
    EXPECT_TRUE(Until([&] { return changes > seen && power.OnBattery(); }));
}

TEST_F(PowerStateTest, AServiceThatComesOrGoesIsNoticed)
{
    std::atomic<int> changes{0};
    // Here PowerState exists before any service, so it has to notice the name appearing later.
    PowerState power([&] { ++changes; });
    EXPECT_FALSE(power.OnBattery());
    {
        PowerService service(address, true);
        EXPECT_TRUE(Until([&] { return changes > 0 && power.OnBattery(); })) << "the service's arrival";
    }
    const int seen = changes;
    EXPECT_TRUE(Until([&] { return changes > seen && !power.OnBattery(); })) << "the service leaving means mains power";
}

TEST(PowerStateWithoutBus, NoSystemBusMeansMainsPower)
{
    // A bus path that does not exist: construction must still finish and report mains power.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velmora-test-bus", 1);
    PowerState power;
    EXPECT_FALSE(power.OnBattery());
}

} // namespace
