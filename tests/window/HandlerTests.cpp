// What each control's handler writes and what it tells the compositor, in
// which order.

#include "WindowFixture.h"

#include <functional>

using namespace velmora::test;
using velmora::platform::kMessageColorizationChanged;
using velmora::platform::kMessageParametersWritten;
using velmora::platform::kMessageThemeChanged;

namespace {

// One row of the table below: the steps to take, then the messages, the stored line and the number
// of parameter sets that they must produce.
struct HandlerCase {
    // Becomes the test's name suffix through the name generator at the end of the instantiation,
    // so each must be unique and made only of letters, digits and underscores.
    const char* name;
    std::function<void(WindowTest&)> prepare; // runs before the action, its messages are dropped
    // The step under test; everything checked afterwards counts only what this call causes.
    std::function<void(WindowTest&)> action;
    // The exact sequence of message codes expected, in order; empty means the action must tell the
    // compositor nothing.
    std::vector<uint32_t> messages;
    // A value line that the store holds when the first message arrives, or
    // null; $ROOT/<path> stands for that path in the test's own folder.
    const char* written;
    // How many parameter sets the action must send; in every row this equals the number of
    // kMessageParametersWritten entries in messages.
    size_t parameterSets;
};

} // namespace

// Runs every HandlerCase against a freshly opened window. The using-declarations make these
// WindowTest helpers public here, which is why each case lambda casts its WindowTest& to
// HandlerTest& before calling them.
class HandlerTest : public WindowTest, public ::testing::WithParamInterface<HandlerCase> {
public:
    using WindowTest::Check;
    using WindowTest::Choose;
    using WindowTest::PickCaptionColour;
    using WindowTest::PickFile;
    using WindowTest::PickSwatchColour;
    using WindowTest::Slide;
    using WindowTest::Spin;
    using WindowTest::Button;

    // The path of an image file in the test's own folder.
    std::string ImageFile(const std::string& name) const
    {
        // Placed under pictures/ inside the sandbox folder, so the $ROOT/pictures/... lines in the
        // table resolve to this same path.
        const std::string path = sandbox.InFolder("pictures/" + name);
        // The file holds only the PNG signature bytes, with no image data behind them.
        TestSandbox::WriteFile(path, "\x89PNG\r\n\x1a\n");
        return path;
    }

    // Creates the file first, then picks it through the given control's picker.
    void PickImage(int id, const std::string& name) { PickFile(id, ImageFile(name)); }
};

TEST_P(HandlerTest, WritesThenNotifies)
{
    const HandlerCase& c = GetParam();
    Open();
    // prepare puts the window into the state the action needs, such as choosing corner style 2
    // before spinning the radius.
    if (c.prepare)
        c.prepare(*this);
    // Clearing both records here is what drops prepare's messages and sets; without it, the counts
    // below would include them.
    sandbox.ClearMessages();
    SentSets().clear();

    c.action(*this);

    const auto messages = sandbox.Messages();
    EXPECT_EQ(sandbox.Codes(), c.messages);
    // Every message must be sent with both of its parameters zero.
    for (const auto& m : messages) {
        EXPECT_EQ(m.first, 0u);
        EXPECT_EQ(m.second, 0u);
    }
    // Only rows with a written line check the store. The $ROOT/ placeholder is swapped for the
    // sandbox path up to the next double quote, so a closing quote must follow it.
    if (c.written) {
        std::string written = c.written;
        // Worked example: in "CustomThemeAtlas"="$ROOT/pictures/a.png", root points at $ and end
        // at the closing quote. The 6 skipped characters are "$ROOT/", and the span is replaced by
        // sandbox.InFolder("pictures/a.png"), which leaves the closing quote in place.
        if (const size_t root = written.find("$ROOT/"); root != std::string::npos) {
            const size_t end = written.find('"', root);
            written.replace(root, end - root, sandbox.InFolder(written.substr(root + 6, end - root - 6)));
        }
        // Stops this test before front() is read if the action sent nothing.
        ASSERT_FALSE(messages.empty());
        // probe is the store as it stood when the first message arrived. Finding the line there
        // proves the value was written before the compositor was told, not afterwards.
        EXPECT_NE(messages.front().probe.find(written), std::string::npos)
            << "the store held no " << written << " when the compositor was told:\n"
            << messages.front().probe;
    }
    // SentSets was cleared before the action, so this counts only the action's sets.
    EXPECT_EQ(SentSets().size(), c.parameterSets);
}

// Rows worth tracing: glowSize expects 0x000c0003, with the size 12 above the mode 3 in the low 16
// bits. captionColour puts red 0x10 in the lowest byte, which gives 0x00302010.
INSTANTIATE_TEST_SUITE_P(
    EveryHandler, HandlerTest,
    ::testing::Values(
        HandlerCase{"blur",
                    {},
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).Slide(ID_BLUR_RADIUS_SLIDER, 10); },
                    {kMessageColorizationChanged},
                    "\"BlurDeviation\"=dword:00000021",
                    0},
        HandlerCase{"reflection",
                    {},
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).Slide(ID_REFLECTION_INTENSITY_SLIDER, 40); },
                    {kMessageColorizationChanged},
                    "\"ColorizationGlassReflectionIntensity\"=dword:00000028",
                    0},
        HandlerCase{"atlasFile",
                    {},
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).PickImage(ID_ATLAS_PICKER, "a.png"); },
                    {kMessageThemeChanged},
                    "\"CustomThemeAtlas\"=\"$ROOT/pictures/a.png\"",
                    0},
        HandlerCase{"reflectionFile",
                    {},
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).PickImage(ID_REFLECTION_PICKER, "r.png"); },
                    {kMessageThemeChanged},
                    "\"CustomThemeReflection\"=\"$ROOT/pictures/r.png\"",
                    0},
        HandlerCase{"atlasCheckCleared",
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).PickImage(ID_ATLAS_PICKER, "a.png"); },
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).Check(ID_ATLAS_CHECK, false); },
                    {kMessageThemeChanged},
                    nullptr,
                    0},
        HandlerCase{"reflectionCheck",
                    {},
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).Check(ID_REFLECTION_CHECK, true); },
                    {kMessageThemeChanged},
                    nullptr,
                    0},
        HandlerCase{"cornerPreset",
                    {},
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).Choose(ID_CORNER_STYLE_COMBO, 0); },
                    {kMessageColorizationChanged},
                    "\"RoundRectRadius\"=dword:0000000c",
                    0},
        HandlerCase{"cornerSpin",
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).Choose(ID_CORNER_STYLE_COMBO, 2); },
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).Spin(ID_CORNER_RADIUS_SPIN, 5); },
                    {kMessageThemeChanged},
                    "\"RoundRectRadius\"=dword:00000005",
                    0},
        HandlerCase{"glowMode",
                    {},
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).Choose(ID_GLOW_MODE_COMBO, 2); },
                    {kMessageThemeChanged, kMessageParametersWritten, kMessageParametersWritten},
                    "\"TextGlowMode\"=dword:00000002",
                    2},
        HandlerCase{"glowSize",
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).Choose(ID_GLOW_MODE_COMBO, 3); },
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).Spin(ID_GLOW_SIZE_SPIN, 12); },
                    {kMessageThemeChanged, kMessageParametersWritten, kMessageParametersWritten},
                    "\"TextGlowMode\"=dword:000c0003",
                    2},
        HandlerCase{"captionColour",
                    {},
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).PickCaptionColour(wxColour(0x10, 0x20, 0x30)); },
                    {kMessageColorizationChanged, kMessageParametersWritten, kMessageParametersWritten},
                    "\"ColorizationColorCaption\"=dword:00302010",
                    2},
        HandlerCase{"mainColour",
                    {},
                    [](WindowTest& t) {
                        // The main colour changes only the parameter set: one set, one
                        // kMessageParametersWritten, and no store line checked.
                        static_cast<HandlerTest&>(t).PickSwatchColour(ID_MAIN_COLOUR_BUTTON, wxColour(1, 2, 3, 255));
                    },
                    {kMessageParametersWritten},
                    nullptr,
                    1},
        HandlerCase{"transparency",
                    {},
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).Slide(ID_TRANSPARENCY_SLIDER, 100); },
                    {kMessageParametersWritten},
                    nullptr,
                    1},
        HandlerCase{"balance",
                    {},
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).Slide(ID_BALANCE_SLIDER, 30); },
                    {kMessageParametersWritten},
                    nullptr,
                    1},
        HandlerCase{"autoColour",
                    {},
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).Check(ID_AUTO_COLOUR_CHECK, false); },
                    {kMessageParametersWritten},
                    "\"AutoColorization\"=dword:00000000",
                    1},
        HandlerCase{"inactiveColour",
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).Check(ID_USE_MAIN_COLOUR_CHECK, false); },
                    [](WindowTest& t) {
                        // Unlike the caption colour, the inactive word keeps red highest below the
                        // alpha byte, so 0x10,0x20,0x30 become 0x..102030. Its alpha 0xbf is not
                        // the picked colour's 255.
                        static_cast<HandlerTest&>(t).PickSwatchColour(ID_INACTIVE_COLOUR_BUTTON,
                                                                      wxColour(0x10, 0x20, 0x30, 255));
                    },
                    {kMessageColorizationChanged},
                    "\"ColorizationColorInactive\"=dword:bf102030",
                    0},
        HandlerCase{"inactiveTransparency",
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).Check(ID_USE_MAIN_COLOUR_CHECK, false); },
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).Slide(ID_INACTIVE_TRANSPARENCY_SLIDER, 128); },
                    {kMessageColorizationChanged},
                    "\"ColorizationColorInactive\"=dword:806bb7fa",
                    0},
        HandlerCase{"themeTransparency",
                    {},
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).Check(ID_THEME_TRANSPARENCY_CHECK, false); },
                    {kMessageColorizationChanged},
                    "\"ColorizationBlurBalanceInactive\"=dword:0000001a",
                    0},
        HandlerCase{"inactiveBalance",
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).Check(ID_INACTIVE_BALANCE_CHECK, true); },
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).Slide(ID_INACTIVE_BALANCE_SLIDER, 30); },
                    {kMessageColorizationChanged},
                    "\"ColorizationColorBalanceInactive\"=dword:0000001e",
                    0},
        HandlerCase{"inactiveBalanceCheck",
                    {},
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).Check(ID_INACTIVE_BALANCE_CHECK, true); },
                    {kMessageColorizationChanged},
                    "\"ColorizationColorBalanceInactive\"=dword:00000047",
                    0},
        HandlerCase{"useMainColour",
                    {},
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).Check(ID_USE_MAIN_COLOUR_CHECK, false); },
                    {kMessageColorizationChanged},
                    nullptr,
                    0},
        HandlerCase{"battery",
                    {},
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).Check(ID_DISABLE_ON_BATTERY_CHECK, false); },
                    {},
                    nullptr,
                    0},
        HandlerCase{"logging",
                    {},
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).Check(ID_LOGGING_CHECK, true); },
                    {},
                    nullptr,
                    0},
        HandlerCase{"save", {}, [](WindowTest& t) { static_cast<HandlerTest&>(t).Button(wxID_SAVE); }, {}, nullptr, 0},
        HandlerCase{"cancel",
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).Slide(ID_BLUR_RADIUS_SLIDER, 3); },
                    [](WindowTest& t) { static_cast<HandlerTest&>(t).Button(wxID_CANCEL); },
                    {kMessageThemeChanged, kMessageParametersWritten},
                    nullptr,
                    1}),
    [](const ::testing::TestParamInfo<HandlerCase>& info) { return std::string(info.param.name); });

// The inactive transparency slider carries the theme transparency row along
// while that row does not follow the theme, and leaves it alone while it does.
TEST_F(WindowTest, InactiveTransparencyStoresTheThemeRowOnlyWhileItDoesNotFollowTheTheme)
{
    Open();
    // Unchecking use-main-colour first lets the inactive slider write its own colour word.
    Check(ID_USE_MAIN_COLOUR_CHECK, false);
    // Position 128 goes unchanged into the top byte: 0x80 above the colour 0x6bb7fa.
    Slide(ID_INACTIVE_TRANSPARENCY_SLIDER, 128);
    EXPECT_EQ(UserNumber("ColorizationColorInactive"), static_cast<int32_t>(0x806bb7fa));
    EXPECT_EQ(UserNumber("ColorizationBlurBalanceInactive"), std::nullopt) << "follows the theme";

    // Unchecking the theme row stores it at once from the current position. With 128, the balance
    // is 50, which is 100 − 128×100/255 taken to a whole number.
    Check(ID_THEME_TRANSPARENCY_CHECK, false);
    EXPECT_EQ(UserNumber("ColorizationBlurBalanceInactive"), 50);
    // Each position gives balance = 100 − position×100/255, so 51 → 80, 255 → 0 and 0 → 100. A
    // balance of 100 is expected as no row at all.
    for (const auto& [position, balance] : {std::pair{51, 80}, std::pair{255, 0}, std::pair{0, 100}}) {
        // Cleared on each step so the codes check sees only this slide's messages.
        sandbox.ClearMessages();
        Slide(ID_INACTIVE_TRANSPARENCY_SLIDER, position);
        EXPECT_EQ(UserNumber("ColorizationBlurBalanceInactive"),
                  balance == 100 ? std::nullopt : std::optional<int32_t>(balance))
            << position;
        // The colour part 0x6bb7fa stays the same; only the top byte follows the position.
        EXPECT_EQ(UserNumber("ColorizationColorInactive"),
                  static_cast<int32_t>(static_cast<uint32_t>(position) << 24 | 0x6bb7fau))
            << position;
        // Each slide tells the compositor once, with a colorization change.
        EXPECT_EQ(sandbox.Codes(), (std::vector<uint32_t>{kMessageColorizationChanged})) << position;
    }

    // With the theme row followed again, a further slide ends with no row stored.
    Check(ID_THEME_TRANSPARENCY_CHECK, true);
    Slide(ID_INACTIVE_TRANSPARENCY_SLIDER, 128);
    EXPECT_EQ(UserNumber("ColorizationBlurBalanceInactive"), std::nullopt);
}

// Closing behaves like the cancel row above: the unsaved blur change is undone with the same two
// messages and one set, and then the frame is destroyed.
TEST_F(WindowTest, CloseRequestIsNeverVetoedAndUndoesBeforeTheWindowGoes)
{
    Open();
    // Slider position 3 is stored as BlurDeviation 10, which gives the close something to undo.
    Slide(ID_BLUR_RADIUS_SLIDER, 3);
    EXPECT_EQ(UserNumber("BlurDeviation"), 10);
    // Cleared so the checks after the close see only what the close handler did.
    sandbox.ClearMessages();
    SentSets().clear();

    wxCloseEvent event(wxEVT_CLOSE_WINDOW, window->GetId());
    event.SetEventObject(window);
    // The event allows a veto, so the false veto checked below shows that the handler chose not to
    // use it.
    event.SetCanVeto(true);
    window->GetEventHandler()->ProcessEvent(event);
    EXPECT_FALSE(event.GetVeto());
    // Minimising needs a window manager, which the virtual display has not.
    EXPECT_TRUE(wxPendingDelete.Member(window)) << "the default handling destroys the frame";
    // The row is gone, the same state as before the slide.
    EXPECT_EQ(UserNumber("BlurDeviation"), std::nullopt);
    EXPECT_EQ(sandbox.Codes(), (std::vector<uint32_t>{kMessageThemeChanged, kMessageParametersWritten}));
    EXPECT_EQ(SentSets().size(), 1u);
    // Runs the pending deletion; window is then set to null so nothing later reaches the destroyed
    // frame.
    wxTheApp->ProcessIdle();
    window = nullptr;
}
