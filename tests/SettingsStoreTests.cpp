// Loading settings into the controls, writing them back, and putting the
// baseline back, on the real window over temporary store files.

#include "WindowFixture.h"

#include <wx/panel.h>

using namespace velmora::test;

namespace {

// Compared with the inactive colour swatch only when neither store file holds a value.
constexpr uint32_t kCompositorColour = 0xBF6BB7FA; // the emulated compositor's colour when none is stored

// One row of the conversion table: the stored line goes into the per-user file before Open, the
// control with id must then read shown through ControlValue, and ApplySetting(id) must leave
// writtenBack under the descriptor's value name.
struct Conversion {
    const char* name;
    std::string storedLine;   // what the per-user file holds
    int id;                   // the control that shows it
    int32_t shown;            // the control's value after the load
    std::optional<int32_t> writtenBack; // the per-user value after ApplySetting(id); none: deleted
};

// Reduces each supported control kind to one int32_t so that every row compares the same way.
// Combo boxes give their selection index and check boxes give 0 or 1. The swatch's colour is
// reinterpreted bit for bit, so 0x80102030 equals its static_cast in the table.
int32_t ControlValue(wxWindow* control)
{
    if (auto* slider = dynamic_cast<wxSlider*>(control))
        return slider->GetValue();
    if (auto* spin = dynamic_cast<wxSpinCtrl*>(control))
        return spin->GetValue();
    if (auto* combo = dynamic_cast<wxComboBox*>(control))
        return combo->GetSelection();
    if (auto* check = dynamic_cast<wxCheckBox*>(control))
        return check->GetValue();
    if (auto* swatch = dynamic_cast<wxGlassButton*>(control))
        return static_cast<int32_t>(swatch->GetColour());
    if (auto* picker = dynamic_cast<wxColourPickerCtrl*>(control)) {
        const wxColour c = picker->GetColour();
        // Red goes in the low byte, then green, then blue. A picker holding red 0x10, green 0x20
        // and blue 0x30 yields 0x302010, which the caption row expects from 0xff302010.
        return c.Red() | c.Green() << 8 | c.Blue() << 16;
    }
    // ADD_FAILURE is non-fatal, so the row still runs on with 0 and its other checks report too.
    ADD_FAILURE() << "unknown control kind";
    return 0;
}

class ConversionTest : public WindowTest, public ::testing::WithParamInterface<Conversion> {};

} // namespace

TEST_P(ConversionTest, StoredValueShowsAndWritesBack)
{
    const Conversion& c = GetParam();
    // The file must be in place before Open, since the controls take their values when the window
    // opens.
    store.WriteUserFile(MainKeyFile("HKEY_CURRENT_USER", {c.storedLine}));
    Open();
    wxWindow* control = window->FindWindow(c.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(ControlValue(control), c.shown);

    const SettingDescriptor* row = FindSetting(c.id);
    ASSERT_NE(row, nullptr);
    window->ApplySetting(c.id);
    // UserNumber gives nullopt when the per-user file holds no such value, which is how rows that
    // expect a deletion pass.
    EXPECT_EQ(UserNumber(row->valueName.utf8_string()), c.writtenBack);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConversionTest,
    ::testing::Values(
        // Blur: shown = floor(stored / 10 * 3 + 0.5), stored = shown / 3 * 10 truncated.
        Conversion{"blur33", "\"BlurDeviation\"=dword:00000021", 100, 10, 33},
        Conversion{"blur16", "\"BlurDeviation\"=dword:00000010", 100, 5, 16},
        Conversion{"blur23", "\"BlurDeviation\"=dword:00000017", 100, 7, 23},
        Conversion{"blur30IsDefault", "\"BlurDeviation\"=dword:0000001e", 100, 9, std::nullopt},
        Conversion{"blur100Clamped", "\"BlurDeviation\"=dword:00000064", 100, 15, 50},
        // Corners and their presets.
        Conversion{"corner12", "\"RoundRectRadius\"=dword:0000000c", 107, 12, 12},
        Conversion{"corner7", "\"RoundRectRadius\"=dword:00000007", 107, 7, 7},
        Conversion{"corner40Clamped", "\"RoundRectRadius\"=dword:00000028", 107, 25, 25},
        // Glow: mode in the low word, size in the high word only with mode 3.
        Conversion{"glow3size10", "\"TextGlowMode\"=dword:000a0003", 108, 3, 0x000A0003},
        Conversion{"glow1size10DropsSize", "\"TextGlowMode\"=dword:000a0001", 108, 1, std::nullopt},
        Conversion{"glow2", "\"TextGlowMode\"=dword:00000002", 108, 2, 2},
        // Inactive colour: alpha on slider 116, colour on the swatch.
        Conversion{"inactiveAlpha128", "\"ColorizationColorInactive\"=dword:80102030", 115,
                   static_cast<int32_t>(0x80102030u), static_cast<int32_t>(0x80102030u)},
        Conversion{"inactiveAlpha255", "\"ColorizationColorInactive\"=dword:ff102030", 115,
                   static_cast<int32_t>(0xFF102030u), static_cast<int32_t>(0xFF102030u)},
        // Balances of inactive windows.
        Conversion{"inactiveBalance40", "\"ColorizationColorBalanceInactive\"=dword:00000028", 118, 40, 40},
        // Blur balance: unchecked whenever a value is stored; written back from slider 116.
        Conversion{"blurBalance50", "\"ColorizationColorInactive\"=dword:80102030\n"
                                    "\"ColorizationBlurBalanceInactive\"=dword:00000032", 117, 0, 50},
        Conversion{"blurBalance100WithMainAlpha191", "\"ColorizationBlurBalanceInactive\"=dword:00000064", 117, 0,
                   100 - 191 * 100 / 255},
        // Caption colour in RGB order; the top byte is ignored.
        Conversion{"caption", "\"ColorizationColorCaption\"=dword:ff302010", 110, 0x302010, 0x302010},
        // Check boxes: any non-zero value is checked and writes back as 1.
        Conversion{"logging5", "\"EnableLogging\"=dword:00000005", 122, 1, 1},
        Conversion{"battery0", "\"DisableGlassOnBattery\"=dword:00000000", 121, 0, 0}),
    [](const ::testing::TestParamInfo<Conversion>& info) { return std::string(info.param.name); });

// Loads values whose effect reaches beyond their own control: style and radius, glow mode and
// size, the two slider tooltips, and the inactive colour with its companions.
TEST_F(WindowTest, CompanionsFollowTheStoredValues)
{
    store.WriteUserFile(MainKeyFile("HKEY_CURRENT_USER",
                                    {"\"RoundRectRadius\"=dword:00000007", "\"TextGlowMode\"=dword:000a0003",
                                     "\"BlurDeviation\"=dword:00000064",
                                     "\"ColorizationGlassReflectionIntensity\"=dword:00000028",
                                     "\"ColorizationColorInactive\"=dword:80102030"}));
    Open();
    // Radius 7 selects style index 2 with the spin enabled. With nothing stored, index 1 leaves
    // the spin disabled, and choosing index 0 writes 12.
    EXPECT_EQ(Control<wxComboBox>(ID_CORNER_STYLE_COMBO)->GetSelection(), 2);
    EXPECT_TRUE(Control<wxSpinCtrl>(ID_CORNER_RADIUS_SPIN)->IsEnabled());
    // The high word of 0x000a0003 is 10, and with mode 3 in the low word that becomes the size.
    EXPECT_EQ(Control<wxSpinCtrl>(ID_GLOW_SIZE_SPIN)->GetValue(), 10);
    EXPECT_TRUE(Control<wxSpinCtrl>(ID_GLOW_SIZE_SPIN)->IsEnabled());
    // Tip reads the slider's tooltip text: stored blur 100 gives "30", and intensity 0x28 = 40
    // gives "40%".
    EXPECT_EQ(Tip(Control<wxSlider>(ID_BLUR_RADIUS_SLIDER)), "30");
    EXPECT_EQ(Tip(Control<wxSlider>(ID_REFLECTION_INTENSITY_SLIDER)), "40%");
    // With an inactive colour stored, the use-main-colour box is off and both the swatch and the
    // transparency slider are enabled; the slider takes the colour's top byte, 0x80 = 128.
    EXPECT_FALSE(Control<wxCheckBox>(ID_USE_MAIN_COLOUR_CHECK)->GetValue());
    EXPECT_TRUE(Control<wxGlassButton>(ID_INACTIVE_COLOUR_BUTTON)->IsEnabled());
    EXPECT_TRUE(Control<wxSlider>(ID_INACTIVE_TRANSPARENCY_SLIDER)->IsEnabled());
    EXPECT_EQ(Control<wxSlider>(ID_INACTIVE_TRANSPARENCY_SLIDER)->GetValue(), 128);
}

// Opens with neither store file written, so every control must show its table or run-time default.
TEST_F(WindowTest, NothingStoredShowsEveryDefault)
{
    Open();
    EXPECT_EQ(Control<wxSlider>(ID_REFLECTION_INTENSITY_SLIDER)->GetValue(), 0);
    EXPECT_EQ(Control<wxSlider>(ID_BLUR_RADIUS_SLIDER)->GetValue(), 9);
    EXPECT_EQ(Control<wxSpinCtrl>(ID_CORNER_RADIUS_SPIN)->GetValue(), 0);
    EXPECT_EQ(Control<wxComboBox>(ID_CORNER_STYLE_COMBO)->GetSelection(), 1);
    EXPECT_FALSE(Control<wxSpinCtrl>(ID_CORNER_RADIUS_SPIN)->IsEnabled());
    EXPECT_EQ(Control<wxComboBox>(ID_GLOW_MODE_COMBO)->GetSelection(), 1);
    EXPECT_TRUE(Control<wxCheckBox>(ID_AUTO_COLOUR_CHECK)->GetValue());
    EXPECT_FALSE(Control<wxSlider>(ID_TRANSPARENCY_SLIDER)->IsEnabled()) << "the main colour panel is off";
    EXPECT_TRUE(Control<wxCheckBox>(ID_USE_MAIN_COLOUR_CHECK)->GetValue());
    EXPECT_EQ(Control<wxGlassButton>(ID_INACTIVE_COLOUR_BUTTON)->GetColour(), kCompositorColour);
    EXPECT_TRUE(Control<wxCheckBox>(ID_THEME_TRANSPARENCY_CHECK)->GetValue());
    EXPECT_EQ(Control<wxColourPickerCtrl>(ID_CAPTION_COLOUR_PICKER)->GetColour(), *wxBLACK);
    EXPECT_FALSE(Control<wxCheckBox>(ID_LOGGING_CHECK)->GetValue());
    EXPECT_TRUE(Control<wxCheckBox>(ID_DISABLE_ON_BATTERY_CHECK)->GetValue());
    for (int id : {ID_ATLAS_PICKER, ID_REFLECTION_PICKER}) {
        EXPECT_EQ(Control<wxFilePickerCtrl>(id)->GetPath(), wxString());
        EXPECT_FALSE(Control<wxFilePickerCtrl>(id)->IsEnabled());
    }
    // Every descriptor must report isDefault, since nothing stored counts for any row.
    for (const SettingDescriptor& row : settingTable)
        EXPECT_TRUE(row.isDefault) << row.valueName;
    EXPECT_FALSE(velmora::test::TempStore::Exists(store.UserFile())) << "a load writes nothing";
}

// Each value lies outside what its control can show. Read as signed 32-bit numbers, they are glow
// mode 7 with size 5, blur -256, intensity 2147483647, radius -5 and inactive balance 1000.
TEST_F(WindowTest, ValuesTheControlsCannotShowLoadSafelyAndAreNotRewritten)
{
    const std::string file = MainKeyFile(
        "HKEY_CURRENT_USER", {"\"TextGlowMode\"=dword:00050007", "\"BlurDeviation\"=dword:ffffff00",
                              "\"ColorizationGlassReflectionIntensity\"=dword:7fffffff",
                              "\"RoundRectRadius\"=dword:fffffffb", "\"ColorizationColorBalanceInactive\"=dword:000003e8"});
    store.WriteUserFile(file);
    Open();
    // Mode 7 matches no combo entry, so nothing is selected and the size spin, which goes with
    // mode 3, stays disabled.
    EXPECT_EQ(Control<wxComboBox>(ID_GLOW_MODE_COMBO)->GetSelection(), wxNOT_FOUND);
    EXPECT_FALSE(Control<wxSpinCtrl>(ID_GLOW_SIZE_SPIN)->IsEnabled());
    // Negative blur shows as the slider's minimum, and the oversized intensity and balance show as
    // their maximums.
    EXPECT_EQ(Control<wxSlider>(ID_BLUR_RADIUS_SLIDER)->GetValue(), 0);
    EXPECT_EQ(Control<wxSlider>(ID_REFLECTION_INTENSITY_SLIDER)->GetValue(), 100);
    // The spin shows 0, while the style combo still treats -5 as a radius.
    EXPECT_EQ(Control<wxSpinCtrl>(ID_CORNER_RADIUS_SPIN)->GetValue(), 0);
    EXPECT_EQ(Control<wxComboBox>(ID_CORNER_STYLE_COMBO)->GetSelection(), 2) << "-5 is a radius of its own";
    EXPECT_EQ(Control<wxSlider>(ID_INACTIVE_BALANCE_SLIDER)->GetValue(), 100);

    // With no glow mode chosen the size has nothing to be stored with.
    window->ApplySetting(ID_GLOW_MODE_COMBO);
    // Save followed by Cancel must leave the per-user file byte for byte as written, odd values
    // and the unselected glow combo included.
    Save();
    Cancel();
    EXPECT_EQ(store.ReadUserFile(), file) << "loading, saving and cancelling rewrite nothing";
}

// Values held only in the machine-wide file load like per-user ones. They also become the baseline
// that decides when a per-user write turns into a deletion.
TEST_F(WindowTest, MachineWideValuesCountAsStoredAndAreTheReferenceForDeletion)
{
    store.WriteMachineFile(MainKeyFile("HKEY_LOCAL_MACHINE", {"\"EnableLogging\"=dword:00000001",
                                                              "\"BlurDeviation\"=dword:00000021"}));
    Open();
    EXPECT_TRUE(Control<wxCheckBox>(ID_LOGGING_CHECK)->GetValue());
    EXPECT_FALSE(FindSetting(ID_LOGGING_CHECK)->isDefault);
    EXPECT_EQ(Control<wxSlider>(ID_BLUR_RADIUS_SLIDER)->GetValue(), 10);

    // Unchecking writes 0 because it differs from the machine's 1. Checking again matches the
    // machine and deletes the per-user value, although the table default is off.
    Check(ID_LOGGING_CHECK, false);
    EXPECT_EQ(UserNumber("EnableLogging"), 0) << "differs from the machine-wide 1";
    Check(ID_LOGGING_CHECK, true);
    EXPECT_EQ(UserNumber("EnableLogging"), std::nullopt) << "equals the machine-wide value";

    // Sliding to 9 writes 9/3*10 = 30, which equals the table default but differs from the
    // machine's 33, so it is kept. Sliding to 10 writes 33, equal to the machine value, so it is
    // deleted.
    Slide(ID_BLUR_RADIUS_SLIDER, 9);
    EXPECT_EQ(UserNumber("BlurDeviation"), 30) << "the table default is no reference while the machine holds 33";
    Slide(ID_BLUR_RADIUS_SLIDER, 10);
    EXPECT_EQ(UserNumber("BlurDeviation"), std::nullopt);

    // The per-user value wins over the machine-wide one.
    SetUserNumber("EnableLogging", 0);
    // The box can only read false here if Save reads the store again, with the per-user 0 taking
    // precedence over the machine's 1.
    Save();
    EXPECT_FALSE(Control<wxCheckBox>(ID_LOGGING_CHECK)->GetValue());
}

// Logging and the battery switch reach the per-user file on every click. Battery defaults to on
// and logging to off, so turning each back deletes its value.
TEST_F(WindowTest, SystemSwitchesAreWrittenAtEachClickWithoutNotifying)
{
    Open();
    EXPECT_FALSE(Control<wxCheckBox>(ID_LOGGING_CHECK)->GetValue());
    EXPECT_TRUE(Control<wxCheckBox>(ID_DISABLE_ON_BATTERY_CHECK)->GetValue());

    Check(ID_DISABLE_ON_BATTERY_CHECK, false);
    EXPECT_EQ(UserNumber("DisableGlassOnBattery"), 0);
    Check(ID_DISABLE_ON_BATTERY_CHECK, true);
    EXPECT_EQ(UserNumber("DisableGlassOnBattery"), std::nullopt);
    Check(ID_LOGGING_CHECK, true);
    EXPECT_EQ(UserNumber("EnableLogging"), 1);
    Check(ID_LOGGING_CHECK, false);
    EXPECT_EQ(UserNumber("EnableLogging"), std::nullopt);
    EXPECT_TRUE(compositor.Messages().empty());
    EXPECT_TRUE(SentSets().empty());
}

// Runs the same sequence twice, ending once with Cancel and once with a close request. Both
// endings must bring back exactly the state captured at Save.
TEST_F(WindowTest, SaveKeepsAndCancelOrCloseUndo)
{
    for (int ending : {0, 1}) { // 0: Cancel, 1: close request
        SCOPED_TRACE(ending ? "close" : "cancel");
        // Both files are rewritten on each pass, so the second pass starts from the same store as
        // the first.
        store.WriteUserFile(MainKeyFile("HKEY_CURRENT_USER", {"\"EnableLogging\"=dword:00000001"}));
        store.WriteMachineFile(MainKeyFile("HKEY_LOCAL_MACHINE", {"\"RoundRectRadius\"=dword:00000007"}));
        Open();
        // Logging off matches the default and is deleted, while battery off is written as 0; Save
        // keeps both as the baseline.
        Check(ID_LOGGING_CHECK, false);
        Check(ID_DISABLE_ON_BATTERY_CHECK, false);
        Save();
        Check(ID_DISABLE_ON_BATTERY_CHECK, true);
        // After Save, the intensity and style index 0 (radius 12) are written per user and must be
        // undone.
        Slide(ID_REFLECTION_INTENSITY_SLIDER, 40);
        Choose(ID_CORNER_STYLE_COMBO, 0);
        EXPECT_EQ(UserNumber("RoundRectRadius"), 12);
        EXPECT_EQ(UserNumber("ColorizationGlassReflectionIntensity"), 40);

        if (ending == 0) {
            Cancel();
            EXPECT_FALSE(Control<wxCheckBox>(ID_DISABLE_ON_BATTERY_CHECK)->GetValue());
            EXPECT_EQ(Control<wxSlider>(ID_REFLECTION_INTENSITY_SLIDER)->GetValue(), 0);
            // Cancel also restores the controls: the machine-wide radius 7 shows as style 2.
            EXPECT_EQ(Control<wxComboBox>(ID_CORNER_STYLE_COMBO)->GetSelection(), 2);
            EXPECT_EQ(Control<wxSpinCtrl>(ID_CORNER_RADIUS_SPIN)->GetValue(), 7);
        } else {
            RequestClose();
        }
        // The state at Save: logging off and battery switch off stay; the
        // machine-wide radius is written per user; the intensity is gone.
        EXPECT_EQ(UserNumber("EnableLogging"), std::nullopt);
        EXPECT_EQ(UserNumber("DisableGlassOnBattery"), 0);
        EXPECT_EQ(UserNumber("ColorizationGlassReflectionIntensity"), std::nullopt);
        EXPECT_EQ(UserNumber("RoundRectRadius"), 7);
        // Reverting ends with a kMessageParametersWritten notification to the compositor.
        EXPECT_EQ(compositor.Codes().back(), velmora::platform::kMessageParametersWritten);
        // Closes this window so that the next pass's Open starts a fresh one.
        CloseWindow();
    }
}

// A second Cancel must change neither the file nor the slider, which still shows the stored 33 as
// 10.
TEST_F(WindowTest, CancelTwiceChangesNothingMore)
{
    store.WriteUserFile(MainKeyFile("HKEY_CURRENT_USER", {"\"BlurDeviation\"=dword:00000021"}));
    Open();
    Slide(ID_BLUR_RADIUS_SLIDER, 3);
    Cancel();
    const std::string afterFirst = store.ReadUserFile();
    EXPECT_EQ(UserNumber("BlurDeviation"), 33);
    Cancel();
    EXPECT_EQ(store.ReadUserFile(), afterFirst);
    EXPECT_EQ(Control<wxSlider>(ID_BLUR_RADIUS_SLIDER)->GetValue(), 10);
}

// The per-user file holds a comment and values the tool never reads. Picking an atlas adds
// CustomThemeAtlas, and Cancel must remove just that value, leaving the rest byte for byte.
TEST_F(WindowTest, RevertOfAnEmptyPathDeletesOnlyThatValue)
{
    const std::string file = std::string(kRegHeader) +
                             "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\n"
                             "; kept by hand\n"
                             "\"Unrelated\"=\"text\"\n"
                             "\"Other\"=hex:01,02\n";
    store.WriteUserFile(file);
    Open();
    PickFile(ID_ATLAS_PICKER, "/tmp/atlas.png");
    EXPECT_EQ(UserText("CustomThemeAtlas"), std::string("/tmp/atlas.png"));
    Cancel();
    EXPECT_EQ(UserText("CustomThemeAtlas"), std::nullopt);
    EXPECT_EQ(store.ReadUserFile(), file);
}

// A machine-wide atlas shows as checked, with its path. Unchecking writes an empty per-user string
// instead of deleting, because a deletion would let the machine path show again.
TEST_F(WindowTest, AnEmptyPathOverridesAMachineWideImage)
{
    store.WriteMachineFile(MainKeyFile("HKEY_LOCAL_MACHINE", {"\"CustomThemeAtlas\"=\"/usr/share/atlas.png\""}));
    Open();
    EXPECT_TRUE(Control<wxCheckBox>(ID_ATLAS_CHECK)->GetValue());
    EXPECT_EQ(Control<wxFilePickerCtrl>(ID_ATLAS_PICKER)->GetPath(), "/usr/share/atlas.png");
    Check(ID_ATLAS_CHECK, false);
    EXPECT_EQ(UserText("CustomThemeAtlas"), std::string());
    Save();
    EXPECT_TRUE(Control<wxCheckBox>(ID_ATLAS_CHECK)->GetValue()) << "an empty stored path still counts as stored";
    // After Save reloads, the empty per-user path hides the machine-wide one in the picker.
    EXPECT_EQ(Control<wxFilePickerCtrl>(ID_ATLAS_PICKER)->GetPath(), wxString());
}

// Each value has a type its setting does not expect: blur as text, the atlas as a dword, and the
// reflection as unreadable text. All of them load as absent.
TEST_F(WindowTest, ValuesOfAnotherTypeReadAsAbsentAndSurviveRevert)
{
    const std::string file = MainKeyFile("HKEY_CURRENT_USER", {"\"BlurDeviation\"=\"thirty\"",
                                                               "\"CustomThemeAtlas\"=dword:00000001",
                                                               "\"CustomThemeReflection\"=\"\xff\xfe bad\""});
    store.WriteUserFile(file);
    Open();
    EXPECT_EQ(Control<wxSlider>(ID_BLUR_RADIUS_SLIDER)->GetValue(), 9);
    EXPECT_FALSE(Control<wxCheckBox>(ID_ATLAS_CHECK)->GetValue());
    EXPECT_FALSE(Control<wxCheckBox>(ID_REFLECTION_CHECK)->GetValue());
    // Neither Cancel nor the close request may delete or rewrite what was read as absent.
    Cancel();
    RequestClose();
    EXPECT_EQ(store.ReadUserFile(), file) << "what could not be read is not destroyed";
}

// The transparency is read from the compositor state file at each call. It is 1.0 before the file
// exists, and once the file is written after Open, 0x4b = 75 gives 0.75.
TEST_F(WindowTest, ThemeTransparencyComesFromTheCompositorState)
{
    Open();
    EXPECT_EQ(window->GetThemeTransparency(), 1.0f);
    store.WriteCompositorStateFile(std::string(kRegHeader) +
                                   "[HKEY_CURRENT_USER\\Software\\Velmora\\Compositor]\n"
                                   "\"ColorizationOpacity\"=dword:0000004b\n");
    EXPECT_EQ(window->GetThemeTransparency(), 0.75f);
}

// User values equal to the baseline stay put on Cancel, and a cancelled change brings the user's
// own value back.
TEST_F(WindowTest, CancelKeepsUserValuesThatAlreadyHoldTheBaseline)
{
    // The user's 30 equals the table default but hides the machine-wide 33;
    // the user's -1 for the inactive balance equals its run-time default.
    const std::string file = MainKeyFile("HKEY_CURRENT_USER", {"\"BlurDeviation\"=dword:0000001e",
                                                               "\"ColorizationColorBalanceInactive\"=dword:ffffffff"});
    store.WriteUserFile(file);
    store.WriteMachineFile(MainKeyFile("HKEY_LOCAL_MACHINE", {"\"BlurDeviation\"=dword:00000021"}));
    Open();
    // The per-user 30 takes precedence over the machine's 33 and shows as 9.
    EXPECT_EQ(Control<wxSlider>(ID_BLUR_RADIUS_SLIDER)->GetValue(), 9);
    Cancel();
    EXPECT_EQ(store.ReadUserFile(), file);

    // Changed and cancelled: the user's value comes back rather than the
    // machine-wide one showing through.
    Slide(ID_BLUR_RADIUS_SLIDER, 10);
    // Sliding to 10 writes 33, equal to the machine value, so the per-user 30 is deleted until
    // Cancel restores it.
    EXPECT_EQ(UserNumber("BlurDeviation"), std::nullopt);
    Cancel();
    EXPECT_EQ(UserNumber("BlurDeviation"), 30);
    Save();
    EXPECT_EQ(Control<wxSlider>(ID_BLUR_RADIUS_SLIDER)->GetValue(), 9);
}
