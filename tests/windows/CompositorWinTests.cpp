// The compositor's entry points, resolved from the test compositor module that
// stands beside the test program in place of the system's, and the visual
// style's opacity.
#include "platform/Compositor.h"

#include "TestCompositorState.h"
#include "WinTestSupport.h"

#include <gtest/gtest.h>

#include <uxtheme.h>

#include <cstring>
#include <vector>

using velmora::platform::ColorizationEntryPoints;
using velmora::platform::ColorizationResultOf;
using velmora::platform::ReleaseColorizationEntryPoints;
using velmora::platform::ResolveColorizationEntryPoints;
using velmora::platform::StoreStatus;
using velmora::platform::StoreStatusOfColorizationResult;
using namespace velmora::testing;

namespace {

constexpr wchar_t kModule[] = L"dwmapi.dll";

bool SameRecord(const ColorizationParameters& a, const ColorizationParameters& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Seven different words, none of them 0, so that a word in the wrong place or
// a record cut short shows.
constexpr ColorizationParameters kCompositorRecord{0xC40F1E2D, 0x11223344, 61, 9, 30, 1, 0x5A5A0007};

class EntryPointsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        statePath = folder.Path() + L"compositor.state";
        SetAnswer({0, 0, kCompositorRecord});
        SetEnvironmentVariableW(kCompositorStateVariable, statePath.c_str());
        if (GetModuleHandleW(kModule))
            GTEST_SKIP() << "the compositor module is already loaded: nothing can stand in for it";
        const HMODULE module = LoadLibraryW(kModule);
        const bool ours = module && GetProcAddress(module, kTestCompositorMarker);
        if (module)
            FreeLibrary(module);
        if (!ours)
            GTEST_SKIP() << "the system's compositor module is found before the test's own";
    }

    void TearDown() override { SetEnvironmentVariableW(kCompositorStateVariable, nullptr); }

    void SetAnswer(const CompositorAnswer& answer) { ASSERT_TRUE(WriteWholeFile(statePath, &answer, sizeof answer)); }

    std::vector<CompositorCallRecord> Calls() const { return ReadCompositorCalls(statePath); }

    TemporaryFolder folder;
    std::wstring statePath;
};

TEST_F(EntryPointsTest, ResolutionLoadsTheModuleAndReleaseFreesIt)
{
    ColorizationEntryPoints entryPoints = ResolveColorizationEntryPoints();
    ASSERT_NE(entryPoints.get, nullptr);
    ASSERT_NE(entryPoints.set, nullptr);
    EXPECT_EQ(entryPoints.module, GetModuleHandleW(kModule));

    ReleaseColorizationEntryPoints(entryPoints);
    EXPECT_EQ(GetModuleHandleW(kModule), nullptr);
    EXPECT_EQ(entryPoints.get, nullptr);
    EXPECT_EQ(entryPoints.set, nullptr);
    EXPECT_EQ(entryPoints.module, nullptr);
}

// A module that something else loaded stays loaded when the entry points go.
TEST_F(EntryPointsTest, AModuleLoadedBeforeStaysLoaded)
{
    const HMODULE own = LoadLibraryW(kModule);
    ASSERT_NE(own, nullptr);
    ColorizationEntryPoints entryPoints = ResolveColorizationEntryPoints();
    EXPECT_NE(entryPoints.get, nullptr);
    EXPECT_NE(entryPoints.set, nullptr);
    EXPECT_EQ(entryPoints.module, nullptr);
    ReleaseColorizationEntryPoints(entryPoints);
    EXPECT_EQ(GetModuleHandleW(kModule), own);
    FreeLibrary(own);
    EXPECT_EQ(GetModuleHandleW(kModule), nullptr);
}

TEST_F(EntryPointsTest, ReadFillsTheWholeRecordFromTheCompositor)
{
    ColorizationEntryPoints entryPoints = ResolveColorizationEntryPoints();
    ASSERT_NE(entryPoints.get, nullptr);
    ColorizationParameters record{};
    EXPECT_EQ(entryPoints.get(&record), 0);
    EXPECT_TRUE(SameRecord(record, kCompositorRecord));

    const std::vector<CompositorCallRecord> calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].call, CompositorCall::Read);
    ReleaseColorizationEntryPoints(entryPoints);
}

// The write hands over the record and the second argument as they are, and
// its result tells the caller what became of the record.
TEST_F(EntryPointsTest, WriteHandsTheRecordAndTheSecondArgumentToTheCompositor)
{
    ColorizationEntryPoints entryPoints = ResolveColorizationEntryPoints();
    ASSERT_NE(entryPoints.set, nullptr);
    const struct {
        uint32_t second;
        int32_t result;
        StoreStatus status;
    } cases[] = {
        {0, 0, StoreStatus::Ok},
        {0x12345678, ColorizationResultOf(StoreStatus::NoSpace), StoreStatus::NoSpace},
        {0, static_cast<int32_t>(0x80070005u), StoreStatus::Failed},
    };
    ColorizationParameters sent{0xA0102030, 0xA0102030, 40, 10, 55, 1, 1};
    for (const auto& c : cases) {
        SetAnswer({0, c.result, kCompositorRecord});
        sent.color += 1;
        EXPECT_EQ(StoreStatusOfColorizationResult(entryPoints.set(&sent, c.second)), c.status);
        const std::vector<CompositorCallRecord> calls = Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].call, CompositorCall::Write);
        EXPECT_EQ(calls[0].secondArgument, c.second);
        EXPECT_TRUE(SameRecord(calls[0].record, sent));
    }
    ReleaseColorizationEntryPoints(entryPoints);
}

// In a process of its own, beside a module that lacks the write entry point,
// or with no module to be found. Wine finds a module beside the program before
// its own (the tests' prefix prefers it); for one program name the tests
// switch Wine's own module off.
class EntryPointsProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!UnderWine())
            GTEST_SKIP() << "the system's compositor module is always found first and cannot be hidden";
    }

    std::string Probe(const wchar_t* programName = L"velmora_test_entry_point_probe.exe")
    {
        const std::wstring probe = folder.Path() + programName;
        EXPECT_TRUE(CopyFileW((ProgramFolder() + L"velmora_test_entry_point_probe.exe").c_str(), probe.c_str(), FALSE));
        const std::wstring result = folder.Path() + L"result.txt";
        ChildProcess child(probe, {result});
        EXPECT_TRUE(child.Started());
        EXPECT_EQ(child.Wait(30000), 0u);
        return ReadWholeFile(result);
    }

    TemporaryFolder folder;
};

TEST_F(EntryPointsProbeTest, AModuleWithoutTheWriteEntryPointGivesOnlyTheRead)
{
    ASSERT_TRUE(CopyFileW((ProgramFolder() + L"velmora_test_dwmapi_without_write.dll").c_str(),
                          (folder.Path() + kModule).c_str(), FALSE));
    EXPECT_EQ(Probe(), "read=1 write=0 module=1 loadedAfterRelease=0\n");
}

TEST_F(EntryPointsProbeTest, TheFullModuleGivesBoth)
{
    ASSERT_TRUE(CopyFileW((ProgramFolder() + kModule).c_str(), (folder.Path() + kModule).c_str(), FALSE));
    EXPECT_EQ(Probe(), "read=1 write=1 module=1 loadedAfterRelease=0\n");
}

TEST_F(EntryPointsProbeTest, NoModuleGivesNoEntryPoints)
{
    // Wine's own module switched off for this program name; none beside it.
    const wchar_t name[] = L"velmora_test_without_compositor.exe";
    const std::wstring settings = std::wstring(L"Software\\Wine\\AppDefaults\\") + name;
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (settings + L"\\DllOverrides").c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, L"dwmapi", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(Probe(name), "read=0 write=0 module=0 loadedAfterRelease=0\n");
    RegDeleteTreeW(HKEY_CURRENT_USER, settings.c_str());
}

// Without visual-style data for the compositor's window class there is no
// opacity, and the caller's value stays.
TEST(ThemeOpacity, NoStyleDataLeavesTheCallersValue)
{
    if (const HTHEME theme = OpenThemeData(nullptr, L"DWMWindow")) {
        CloseThemeData(theme);
        GTEST_SKIP() << "a visual style is active";
    }
    int32_t opacity = 12345;
    EXPECT_FALSE(velmora::platform::QueryThemeColorizationOpacity(opacity));
    EXPECT_EQ(opacity, 12345);
}

} // namespace
