// The window's automatic colour from the desktop-wallpaper object of the
// tests' local server (WallpaperServer.cpp), with the parameter sets reaching
// the test compositor module in the system's place: the server's colour and the
// balances derived from its alpha go out; a failing colour function leaves
// the set to the controls, as when there is no object; the server ends when
// the window goes.
#include "tests/windows/helpers/TestCompositorState.h"
#include "tests/windows/helpers/WallpaperServerRegistration.h"
#include "tests/windows/helpers/WinTestSupport.h"

#include "tests/window/WindowFixture.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>

#include <cstring>
#include <string>
#include <vector>

using namespace velmora::test;

namespace {

// Seven different words, so that a word taken from the wrong place shows.
constexpr ColorizationParameters kBaseline{0x80112233, 0x01020304, 33, 7, 55, 0, 0x5A5A0007};

class WallpaperServerWindow : public ToolWindowTest {
protected:
    void SetUp() override
    {
        if (!UnderWine())
            GTEST_SKIP() << kSystemWallpaperClassKept;
        statePath = stateFolder.Path() + L"compositor.state";
        const CompositorAnswer answer{0, 0, kBaseline};
        ASSERT_TRUE(WriteWholeFile(statePath, &answer, sizeof answer));
        SetEnvironmentVariableW(kCompositorStateVariable, statePath.c_str());
    }

    void TearDown() override
    {
        ToolWindowTest::TearDown();
        SetEnvironmentVariableW(kCompositorStateVariable, nullptr);
    }

    // The window over the prefix's own registry (the server's class is
    // registered there), with automatic colour on.
    void Open()
    {
        ToolWindowTest::Open();
        auto* autoColour = Control<wxCheckBox>(ID_AUTO_COLOUR_CHECK);
        ASSERT_NE(autoColour, nullptr);
        autoColour->SetValue(true);
    }

    // The sets that reached the test compositor module, in order.
    std::vector<ColorizationParameters> ModuleSets() const
    {
        std::vector<ColorizationParameters> sets;
        for (const CompositorCallRecord& call : ReadCompositorCalls(statePath))
            if (call.call == CompositorCall::Write)
                sets.push_back(call.record);
        return sets;
    }

    // The one set that reached the compositor module in `action`.
    template <typename Action> std::vector<uint32_t> OnlySetSentBy(Action action)
    {
        const size_t before = ModuleSets().size();
        action();
        const std::vector<ColorizationParameters> sets = ModuleSets();
        EXPECT_EQ(sets.size(), before + 1);
        if (sets.size() != before + 1)
            return {};
        const ColorizationParameters& p = sets.back();
        return {p.color,       p.afterglowColor, p.colorBalance,    p.afterglowBalance,
                p.blurBalance, p.sixthParameter, p.seventhParameter};
    }

    TemporaryFolder stateFolder;
    std::wstring statePath;
};

TEST_F(WallpaperServerWindow, AutomaticColourIsTheServersColourWithItsBalances)
{
    // Alpha 191: T is 96, so colour balance 86 and blur balance 4.
    RegisteredWallpaperServer server(0xBF123456u, S_OK);
    ASSERT_TRUE(server.Registered());
    Open();
    ASSERT_NE(window->GetDesktopWallpaper(), nullptr);
    ASSERT_NE(server.ProcessId(), 0u);
    EXPECT_EQ(OnlySetSentBy([&] { window->ApplyColorization(false); }),
              (std::vector<uint32_t>{0xBF123456u, 0xBF123456u, 86, 10, 4, 1, kBaseline.seventhParameter}));
    EXPECT_EQ(server.Log(), (std::vector<std::string>{"started", "colour"}));

    CloseWindow();
    EXPECT_TRUE(server.Ended()) << "the window's object was not released";
}

TEST_F(WallpaperServerWindow, AFailingColourFunctionLeavesTheColourToTheControls)
{
    RegisteredWallpaperServer server(0xBF123456u, E_FAIL);
    ASSERT_TRUE(server.Registered());
    Open();
    ASSERT_NE(window->GetDesktopWallpaper(), nullptr);
    ASSERT_NE(server.ProcessId(), 0u);
    // The set the window sends without a wallpaper colour: the controls as the
    // baseline set them.
    const std::vector<uint32_t> manual = {0x80112233u, 0x80112233u, 33, 10, 55, 1, kBaseline.seventhParameter};
    EXPECT_EQ(OnlySetSentBy([&] { window->ApplyColorization(false); }), manual);
    EXPECT_EQ(server.Log(), (std::vector<std::string>{"started", "colour"}));

    velmora::platform::ColorizationServices& services = window->GetColorizationServices();
    const velmora::platform::GetWallpaperColorFn entry = services.getWallpaperColor;
    services.getWallpaperColor = nullptr;
    EXPECT_EQ(OnlySetSentBy([&] { window->ApplyColorization(false); }), manual)
        << "the same set as without a colour entry";
    services.getWallpaperColor = entry;

    CloseWindow();
    EXPECT_TRUE(server.Ended()) << "the window's object was not released";
}

} // namespace
