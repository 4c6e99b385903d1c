// The compositor's entry points, resolved from the test compositor module that
// the tests' Wine prefix holds in the system's folder in place of the
// system's, never from a module of that name elsewhere; and the visual
// style's opacity.
#include "platform/Compositor.h"

#include "tests/windows/helpers/TestCompositorState.h"
#include "tests/windows/helpers/WinTestSupport.h"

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
using namespace velmora::test;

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
        // The tests need the test module in the system's place; without it they
        // fail rather than skip, since a skip would pass unnoticed.
        ASSERT_EQ(GetModuleHandleW(kModule), nullptr) << "the compositor module is already loaded";
        const HMODULE module = LoadLibraryExW(SystemCompositorModule().c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        const bool ours = module && GetProcAddress(module, kTestCompositorMarker);
        if (module)
            FreeLibrary(module);
        ASSERT_TRUE(ours) << "the system's folder holds no test compositor module (the tests' Wine prefix puts it "
                             "there, with the native module preferred)";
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

// A module that something else loaded stays loaded when the entry points go:
// the resolution holds a reference of its own to the same module.
TEST_F(EntryPointsTest, AModuleLoadedBeforeStaysLoaded)
{
    const HMODULE own = LoadLibraryW(kModule);
    ASSERT_NE(own, nullptr);
    ColorizationEntryPoints entryPoints = ResolveColorizationEntryPoints();
    EXPECT_NE(entryPoints.get, nullptr);
    EXPECT_NE(entryPoints.set, nullptr);
    EXPECT_EQ(entryPoints.module, own);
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

// In a process of its own: with modules of the compositor's name planted
// beside the program and in its current folder, with one that lacks the write
// entry point in the system's place, or with none to be found. For one program
// name the tests switch Wine's own module off.
class EntryPointsProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!UnderWine())
            GTEST_SKIP() << "the system's compositor module cannot be replaced or hidden";
    }

    // Where a probe finds a planted module.
    enum class Planted { Nowhere, BesideTheProgram, InTheCurrentFolder };

    // The probe's report (see EntryPointProbe.cpp), run as `programName` from a
    // folder of its own, with the module that lacks the write entry point
    // planted where `planted` says under the compositor module's name.
    std::string Probe(Planted planted, bool limitSearch, const wchar_t* programName = kProbe)
    {
        // A folder of its own for each run, all removed with the test's folder.
        const std::wstring run = folder.Path() + std::to_wstring(++runs) + L"\\";
        const std::wstring programs = run + L"programs\\";
        const std::wstring current = run + L"current\\";
        EXPECT_TRUE(CreateDirectoryW(run.c_str(), nullptr));
        EXPECT_TRUE(CreateDirectoryW(programs.c_str(), nullptr));
        EXPECT_TRUE(CreateDirectoryW(current.c_str(), nullptr));
        const std::wstring probe = programs + programName;
        EXPECT_TRUE(CopyFileW((ProgramFolder() + kProbe).c_str(), probe.c_str(), FALSE));
        if (planted != Planted::Nowhere) {
            const std::wstring where = planted == Planted::BesideTheProgram ? programs : current;
            EXPECT_TRUE(CopyFileW((ProgramFolder() + kModuleWithoutWrite).c_str(), (where + kModule).c_str(), FALSE));
        }
        const std::wstring result = run + L"result.txt";
        std::vector<std::wstring> arguments{result};
        if (limitSearch)
            arguments.push_back(L"--limit-search");
        ChildProcess child(probe, arguments, {}, current);
        EXPECT_TRUE(child.Started());
        EXPECT_EQ(child.Wait(30000), 0u);
        return ReadWholeFile(result);
    }

    static constexpr wchar_t kProbe[] = L"velmora_test_entry_point_probe.exe";
    static constexpr wchar_t kWithoutCompositor[] = L"velmora_test_without_compositor.exe";
    static constexpr wchar_t kModuleWithoutWrite[] = L"velmora_test_dwmapi_without_write.dll";
    TemporaryFolder folder;
    int runs = 0;
};

TEST_F(EntryPointsProbeTest, TheSystemsModuleGivesBoth)
{
    EXPECT_EQ(Probe(Planted::Nowhere, false), "read=1 write=1 module=1 system=1 loadedAfterRelease=0 named=system\n");
}

// A module of the compositor's name beside the program (as in a Downloads
// folder) or in the current folder is never the one resolved: the write entry
// point that the planted one lacks is there. Loaded by its bare name the
// module beside the program would be taken, unless the search is limited as
// the tool limits it at start.
TEST_F(EntryPointsProbeTest, APlantedModuleIsNeverResolved)
{
    const struct {
        Planted planted;
        bool limitSearch;
        const char* report;
    } cases[] = {
        {Planted::BesideTheProgram, false, "read=1 write=1 module=1 system=1 loadedAfterRelease=0 named=other\n"},
        {Planted::BesideTheProgram, true, "read=1 write=1 module=1 system=1 loadedAfterRelease=0 named=system\n"},
        {Planted::InTheCurrentFolder, false, "read=1 write=1 module=1 system=1 loadedAfterRelease=0 named=system\n"},
        {Planted::InTheCurrentFolder, true, "read=1 write=1 module=1 system=1 loadedAfterRelease=0 named=system\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            std::string(c.planted == Planted::BesideTheProgram ? "beside the program" : "in the current folder") +
            (c.limitSearch ? ", search limited" : ""));
        EXPECT_EQ(Probe(c.planted, c.limitSearch), c.report);
    }
}

// The module in the system's place lacks the write entry point: only the read
// is there. The test compositor module goes back however the test ends (it
// runs alone, see CMakeLists.txt).
TEST_F(EntryPointsProbeTest, AModuleWithoutTheWriteEntryPointGivesOnlyTheRead)
{
    struct SystemModuleSwap {
        std::wstring system = SystemCompositorModule();
        std::wstring saved;
        bool swapped = false;
        ~SystemModuleSwap()
        {
            if (swapped) {
                EXPECT_TRUE(CopyFileW(saved.c_str(), system.c_str(), FALSE)) << "the test compositor module is lost";
            }
        }
    } swap;
    swap.saved = folder.Path() + L"saved-dwmapi.dll";
    ASSERT_TRUE(CopyFileW(swap.system.c_str(), swap.saved.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((ProgramFolder() + kModuleWithoutWrite).c_str(), swap.system.c_str(), FALSE));
    swap.swapped = true;
    EXPECT_EQ(Probe(Planted::Nowhere, false), "read=1 write=0 module=1 system=1 loadedAfterRelease=0 named=system\n");
}

TEST_F(EntryPointsProbeTest, NoModuleGivesNoEntryPoints)
{
    // Wine's own module switched off for this program name.
    const std::wstring settings = std::wstring(L"Software\\Wine\\AppDefaults\\") + kWithoutCompositor;
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (settings + L"\\DllOverrides").c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, L"dwmapi", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(Probe(Planted::Nowhere, false, kWithoutCompositor),
              "read=0 write=0 module=0 system=0 loadedAfterRelease=0 named=none\n");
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
