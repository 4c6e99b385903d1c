// The desktop-wallpaper object: the absent class, the object's function
// table as the colour entry and the release reach it, and the object from a
// local server of the tests' own (WallpaperServer.cpp) through the proxy/stub
// module of its colour interface.
#include "platform/Wallpaper.h"
#include "tests/windows/helpers/UnownedComObject.h"

#include "tests/windows/helpers/WallpaperServerRegistration.h"

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <objbase.h>

#include <array>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

using velmora::platform::CreateDesktopWallpaper;
using velmora::platform::DesktopWallpaper;
using velmora::platform::ReleaseDesktopWallpaper;
using velmora::platform::WallpaperColorEntry;

namespace {

using velmora::test::UnownedComObject;

bool WallpaperClassRegistered()
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{C2CF3110-460E-4FC1-B9D0-8A1C0C9CC4BD}", 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Whether this thread runs no COM apartment: only then may it enter the
// multithreaded one (and it is left again at once).
bool ThreadHasNoCom()
{
    const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(result))
        CoUninitialize();
    return result == S_OK;
}

TEST(DesktopWallpaper, AnUnregisteredClassGivesNoObjectAndLeavesComAsItWas)
{
    if (WallpaperClassRegistered())
        GTEST_SKIP() << "the system has the desktop-wallpaper class";
    ASSERT_TRUE(ThreadHasNoCom());
    DesktopWallpaper* wallpaper = CreateDesktopWallpaper();
    EXPECT_EQ(wallpaper, nullptr);
    EXPECT_EQ(WallpaperColorEntry(wallpaper), nullptr);
    ReleaseDesktopWallpaper(wallpaper);
    EXPECT_TRUE(ThreadHasNoCom()) << "the creation left COM started on the thread";

    // Where the thread already runs COM, that stays as it is.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(CreateDesktopWallpaper(), nullptr);
    CoUninitialize();
    EXPECT_TRUE(ThreadHasNoCom());
}

// An object laid out as the shell's object is: a pointer to its function
// table first. Every function records that it was called; the first three
// behave as the functions every interface begins with.
struct FakeObject {
    void* const* table;
    uint32_t colour = 0;
};

std::array<int, 24> g_calls{};

HRESULT __stdcall FakeQueryInterface(FakeObject* object, REFIID, void** out)
{
    ++g_calls[0];
    *out = object;
    return S_OK;
}

template <size_t Slot> int32_t __stdcall SlotFunction(FakeObject* object, uint32_t* colour)
{
    ++g_calls[Slot];
    if (Slot == 21 && colour)
        *colour = object->colour;
    return 1;
}

template <size_t... Slots> std::array<void*, sizeof...(Slots) + 1> MakeTable(std::index_sequence<Slots...>)
{
    return {reinterpret_cast<void*>(&FakeQueryInterface), reinterpret_cast<void*>(&SlotFunction<Slots + 1>)...};
}

const std::array<void*, 24> kTable = MakeTable(std::make_index_sequence<23>());

std::array<int, 24> CallsOf(std::initializer_list<size_t> slots)
{
    std::array<int, 24> calls{};
    for (const size_t slot : slots)
        ++calls[slot];
    return calls;
}

TEST(DesktopWallpaper, TheColourEntryIsTheTwentySecondFunctionOfTheTable)
{
    g_calls = {};
    FakeObject object{kTable.data(), 0xA8123456};
    auto* wallpaper = reinterpret_cast<DesktopWallpaper*>(&object);
    const auto entry = WallpaperColorEntry(wallpaper);
    ASSERT_NE(entry, nullptr);
    uint32_t colour = 0;
    EXPECT_EQ(entry(wallpaper, &colour), 1);
    EXPECT_EQ(colour, 0xA8123456u);
    EXPECT_EQ(g_calls, CallsOf({21}));
}

TEST(DesktopWallpaper, ReleaseCallsTheObjectsReleaseOnce)
{
    g_calls = {};
    FakeObject object{kTable.data()};
    ReleaseDesktopWallpaper(reinterpret_cast<DesktopWallpaper*>(&object));
    EXPECT_EQ(g_calls, CallsOf({2}));
}

// A class object of the test's own, registered for the shell's class: it
// hands out the fake object for the interface whose table holds the colour.
class WallpaperClass : public UnownedComObject<IClassFactory, IID_IClassFactory> {
public:
    HRESULT __stdcall CreateInstance(IUnknown* outer, REFIID interfaceId, void** out) override
    {
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        if (interfaceId != kColourInterface)
            return E_NOINTERFACE;
        *out = &object;
        return S_OK;
    }
    HRESULT __stdcall LockServer(BOOL) override { return S_OK; }

    static constexpr CLSID kClass = {0xC2CF3110, 0x460E, 0x4FC1, {0xB9, 0xD0, 0x8A, 0x1C, 0x0C, 0x9C, 0xC4, 0xBD}};
    static constexpr IID kColourInterface = {
        0xC182461F, 0xDFAC, 0x4375, {0xAB, 0x6E, 0x4C, 0xC4, 0x5A, 0xA7, 0xF9, 0xCC}};
    FakeObject object{kTable.data(), 0xA8405060};
};

// The object comes from the shell's class, for the interface whose table
// holds the colour; it keeps COM running on the thread while it lives, also
// after the code that started COM has ended its own use of it.
TEST(DesktopWallpaper, TheClassesObjectGivesItsColourAndKeepsComUntilReleased)
{
    ASSERT_TRUE(ThreadHasNoCom());
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    WallpaperClass wallpaperClass;
    DWORD registration = 0;
    ASSERT_EQ(CoRegisterClassObject(WallpaperClass::kClass, &wallpaperClass, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                    &registration),
              S_OK);
    void* probe = nullptr;
    const bool reachable = SUCCEEDED(CoCreateInstance(WallpaperClass::kClass, nullptr, CLSCTX_LOCAL_SERVER,
                                                      WallpaperClass::kColourInterface, &probe)) &&
                           probe == &wallpaperClass.object;

    g_calls = {};
    DesktopWallpaper* wallpaper = reachable ? CreateDesktopWallpaper() : nullptr;
    CoRevokeClassObject(registration);
    CoUninitialize();
    if (!reachable)
        GTEST_SKIP() << "a class registered by this process is not handed out here";

    ASSERT_EQ(wallpaper, reinterpret_cast<DesktopWallpaper*>(&wallpaperClass.object));
    EXPECT_FALSE(ThreadHasNoCom()) << "COM ended while the object lives";
    const auto entry = WallpaperColorEntry(wallpaper);
    ASSERT_NE(entry, nullptr);
    uint32_t colour = 0;
    entry(wallpaper, &colour);
    EXPECT_EQ(colour, 0xA8405060u);

    g_calls = {};
    ReleaseDesktopWallpaper(wallpaper);
    EXPECT_EQ(g_calls, CallsOf({2}));
    EXPECT_TRUE(ThreadHasNoCom()) << "COM was left running after the object went";
}

// ---------------------------------------------------------------------------
// The object from the tests' local server

class DesktopWallpaperServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!velmora::test::UnderWine())
            GTEST_SKIP() << velmora::test::kSystemWallpaperClassKept;
        ASSERT_TRUE(ThreadHasNoCom());
    }
};

using velmora::test::Hex;
using velmora::test::RegisteredWallpaperServer;
using velmora::test::Utf8;
using Log = std::vector<std::string>;

struct ServerCase {
    uint32_t colour;
    bool threadRunsCom; // whether the thread has COM running before the object is made
};

TEST_F(DesktopWallpaperServer, TheServersColourReachesTheColourEntryWholeAndEachObjectHasAServerOfItsOwn)
{
    // The layer hands on the word as the object stores it, alpha included:
    // the alpha the Linux layer gives, none at all, and every bit set. Where
    // the thread runs COM of its own, which keeps the object's connection
    // after the layer is done with it, only the object's release ends the
    // server.
    std::set<DWORD> servers;
    for (const ServerCase c :
         {ServerCase{0xA8123456u, false}, ServerCase{0x00ABCDEFu, true}, ServerCase{0xFFFFFFFFu, false}}) {
        SCOPED_TRACE(Utf8(Hex(c.colour)) + (c.threadRunsCom ? " on a thread running COM" : ""));
        RegisteredWallpaperServer server(c.colour, S_OK);
        ASSERT_TRUE(server.Registered());
        if (c.threadRunsCom) {
            ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        }

        DesktopWallpaper* wallpaper = CreateDesktopWallpaper();
        ASSERT_NE(wallpaper, nullptr);
        const auto entry = WallpaperColorEntry(wallpaper);
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(server.ProcessId(), 0u);
        servers.insert(server.ProcessId());
        for (int call = 1; call <= 2; ++call) {
            uint32_t got = 0x5A5A5A5A;
            EXPECT_EQ(entry(wallpaper, &got), S_OK) << "call " << call;
            EXPECT_EQ(got, c.colour) << "call " << call;
        }
        EXPECT_EQ(server.Log(), (Log{"started", "colour", "colour"}));

        ReleaseDesktopWallpaper(wallpaper);
        EXPECT_TRUE(server.Ended());
        EXPECT_EQ(server.Log(), (Log{"started", "colour", "colour", "released", "ended"}));
        if (c.threadRunsCom)
            CoUninitialize();
        EXPECT_TRUE(ThreadHasNoCom()) << "COM was left running after the object went";
    }
    EXPECT_EQ(servers.size(), 3u) << "objects shared a server process";
}

TEST_F(DesktopWallpaperServer, AFailingColourFunctionsResultReachesTheCaller)
{
    for (const HRESULT failure : {E_FAIL, E_ACCESSDENIED, E_NOTIMPL}) {
        SCOPED_TRACE(Utf8(Hex(static_cast<uint32_t>(failure))));
        RegisteredWallpaperServer server(0xA8123456u, failure);
        ASSERT_TRUE(server.Registered());
        DesktopWallpaper* wallpaper = CreateDesktopWallpaper();
        ASSERT_NE(wallpaper, nullptr);
        uint32_t got = 0;
        EXPECT_EQ(WallpaperColorEntry(wallpaper)(wallpaper, &got), failure);
        ReleaseDesktopWallpaper(wallpaper);
        EXPECT_TRUE(server.Ended());
        EXPECT_EQ(server.Log(), (Log{"started", "colour", "released", "ended"}));
    }
}

} // namespace
