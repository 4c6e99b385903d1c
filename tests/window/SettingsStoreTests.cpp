// Loading settings into the controls, writing them back, and putting the
// baseline back, on the real window over a throw-away store.

#include "WindowFixture.h"

#include <wx/panel.h>

using namespace velmora::test;

namespace {

// The inactive-colour swatch is expected to show this value when no per-user or machine-wide
// inactive colour is stored.
constexpr uint32_t kCompositorColour = 0xBF6BB7FA; // what a compositor that was never configured holds

// One row of the load-and-write-back table. Each row writes storedLine into the per-user store
// before the window opens, reads the control identified by id, then applies that one setting and
// reads the per-user number again.
struct Conversion {
    const char* name;
    // A .reg value line, or several joined by newlines when a companion value must be stored too.
    std::string storedLine;             // what the per-user store holds
    int id;                             // the control that shows it
    int32_t shown;                      // the control's value after the load
    std::optional<int32_t> writtenBack; // the per-user value after ApplySetting(id); none: deleted
};

// Reduces any control kind the table uses to one int32_t so that the rows can compare with plain
// numbers. Each kind is tried by dynamic_cast in turn, and the first match wins.
int32_t ControlValue(wxWindow* control)
{
    if (auto* slider = dynamic_cast<wxSlider*>(control))
        return slider->GetValue();
    if (auto* spin = dynamic_cast<wxSpinCtrl*>(control))
        return spin->GetValue();
    if (auto* combo = dynamic_cast<wxComboBox*>(control))
        return combo->GetSelection();
    // The bool converts to 1 or 0, which is why the check-box rows expect 1 and 0.
    if (auto* check = dynamic_cast<wxCheckBox*>(control))
        return check->GetValue();
    // The swatch's colour is cast as it stands, so the inactive rows compare it with the whole
    // stored dword, alpha included.
    if (auto* swatch = dynamic_cast<wxGlassButton*>(control))
        return static_cast<int32_t>(swatch->GetColour());
    // The picker's colour is packed with red in the low byte, then green, then blue. The caption
    // row's 0x302010 therefore means red 0x10, green 0x20 and blue 0x30.
    if (auto* picker = dynamic_cast<wxColourPickerCtrl*>(control)) {
        const wxColour c = picker->GetColour();
        return c.Red() | c.Green() << 8 | c.Blue() << 16;
    }
    // The failure is non-fatal and the function returns 0, so the row still reaches its other
    // checks and reports them too.
    ADD_FAILURE() << "unknown control kind";
    return 0;
}

// Joins the window fixture to the Conversion table, so every row below runs on a fresh window and
// a fresh store.
class ConversionTest : public WindowTest, public ::testing::WithParamInterface<Conversion> {};

} // namespace

TEST_P(ConversionTest, StoredValueShowsAndWritesBack)
{
    const Conversion& c = GetParam();
    // The store must be written before Open, because the window reads the settings when it opens.
    sandbox.WriteUserStore(MainKeyFile("HKEY_CURRENT_USER", {c.storedLine}));
    Open();
    wxWindow* control = window->FindWindow(c.id);
    ASSERT_NE(control, nullptr);
    // Compares the value after the load only, before anything is written back.
    EXPECT_EQ(ControlValue(control), c.shown);

    // The row's valueName is taken from the window's own setting table, so the write-back is
    // checked under the name the tool itself uses.
    const SettingDescriptor* row = FindSetting(c.id);
    ASSERT_NE(row, nullptr);
    // Writes just this one setting from the control's current value. When writtenBack is none, the
    // per-user value is expected to be deleted rather than written.
    window->ApplySetting(c.id);
    EXPECT_EQ(UserNumber(row->valueName), c.writtenBack);
}

// Worked numbers for the blur rows, using the formulas below. Stored 33 gives 9.9 + 0.5 = 10.4,
// shown 10, and writes back 10 / 3 * 10 = 33.3, so 33. Stored 16 gives 5.3, shown 5, and writes
// back 16.7, so 16. Stored 30 shows 9 and would write back 30, the default, so the value is
// deleted. In the last blur-balance row, 191 * 100 / 255 is 74 in integer arithmetic, so 26 is
// expected.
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
        Conversion{"blurBalance50",
                   "\"ColorizationColorInactive\"=dword:80102030\n"
                   "\"ColorizationBlurBalanceInactive\"=dword:00000032",
                   117, 0, 50},
        Conversion{"blurBalance100WithMainAlpha191", "\"ColorizationBlurBalanceInactive\"=dword:00000064", 117, 0,
                   100 - 191 * 100 / 255},
        // Caption colour in RGB order; the top byte is ignored.
        Conversion{"caption", "\"ColorizationColorCaption\"=dword:ff302010", 110, 0x302010, 0x302010},
        // Check boxes: any non-zero value is checked and writes back as 1.
        Conversion{"logging5", "\"EnableLogging\"=dword:00000005", 122, 1, 1},
        Conversion{"battery0", "\"DisableGlassOnBattery\"=dword:00000000", 121, 0, 0}),
    [](const ::testing::TestParamInfo<Conversion>& info) { return std::string(info.param.name); });

// Several stored values are loaded at once to check that the controls paired with them follow.
// Radius 7 selects corner style 2 and enables the spin. The high word of the glow value fills the
// size spin. The alpha of the inactive colour moves the inactive slider to 128.
TEST_F(WindowTest, CompanionsFollowTheStoredValues)
{
    sandbox.WriteUserStore(MainKeyFile(
        "HKEY_CURRENT_USER",
        {"\"RoundRectRadius\"=dword:00000007", "\"TextGlowMode\"=dword:000a0003", "\"BlurDeviation\"=dword:00000064",
         "\"ColorizationGlassReflectionIntensity\"=dword:00000028", "\"ColorizationColorInactive\"=dword:80102030"}));
    Open();
    EXPECT_EQ(Control<wxComboBox>(ID_CORNER_STYLE_COMBO)->GetSelection(), 2);
    EXPECT_TRUE(Control<wxSpinCtrl>(ID_CORNER_RADIUS_SPIN)->IsEnabled());
    EXPECT_EQ(Control<wxSpinCtrl>(ID_GLOW_SIZE_SPIN)->GetValue(), 10);
    EXPECT_TRUE(Control<wxSpinCtrl>(ID_GLOW_SIZE_SPIN)->IsEnabled());
    EXPECT_EQ(Tip(Control<wxSlider>(ID_BLUR_RADIUS_SLIDER)), "30");
    EXPECT_EQ(Tip(Control<wxSlider>(ID_REFLECTION_INTENSITY_SLIDER)), "40%");
    EXPECT_FALSE(Control<wxCheckBox>(ID_USE_MAIN_COLOUR_CHECK)->GetValue());
    EXPECT_TRUE(Control<wxGlassButton>(ID_INACTIVE_COLOUR_BUTTON)->IsEnabled());
    EXPECT_TRUE(Control<wxSlider>(ID_INACTIVE_TRANSPARENCY_SLIDER)->IsEnabled());
    EXPECT_EQ(Control<wxSlider>(ID_INACTIVE_TRANSPARENCY_SLIDER)->GetValue(), 128);
}

TEST_F(WindowTest, NothingStoredShowsEveryDefault)
{
    // A mark is taken before Open so that the test can prove the load itself touched nothing in
    // the per-user store.
    const TestSandbox::Mark before = sandbox.UserMark();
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
    // Every row of the setting table must be flagged as default when neither store holds a value.
    for (const SettingDescriptor& row : settingTable)
        EXPECT_TRUE(row.isDefault) << row.valueName;
    EXPECT_EQ(sandbox.UserMark(), before) << "a load writes nothing";
    EXPECT_EQ(sandbox.UserContent(), "");
}

// Each stored value lies outside what its control can show. The glow mode 7 matches no entry, so
// the combo has no selection and the size spin is disabled. The negative blur is shown as 0. The
// largest reflection is shown as 100. The inactive balance of 1000 is shown as 100.
TEST_F(WindowTest, ValuesTheControlsCannotShowLoadSafelyAndAreNotRewritten)
{
    const std::string file =
        MainKeyFile("HKEY_CURRENT_USER",
                    {"\"TextGlowMode\"=dword:00050007", "\"BlurDeviation\"=dword:ffffff00",
                     "\"ColorizationGlassReflectionIntensity\"=dword:7fffffff", "\"RoundRectRadius\"=dword:fffffffb",
                     "\"ColorizationColorBalanceInactive\"=dword:000003e8"});
    sandbox.WriteUserStore(file);
    // The exact text of the store is kept so that the final check catches any rewrite, even one
    // that leaves the values the same.
    const std::string stored = sandbox.UserContent();
    Open();
    EXPECT_EQ(Control<wxComboBox>(ID_GLOW_MODE_COMBO)->GetSelection(), wxNOT_FOUND);
    EXPECT_FALSE(Control<wxSpinCtrl>(ID_GLOW_SIZE_SPIN)->IsEnabled());
    EXPECT_EQ(Control<wxSlider>(ID_BLUR_RADIUS_SLIDER)->GetValue(), 0);
    EXPECT_EQ(Control<wxSlider>(ID_REFLECTION_INTENSITY_SLIDER)->GetValue(), 100);
    EXPECT_EQ(Control<wxSpinCtrl>(ID_CORNER_RADIUS_SPIN)->GetValue(), 0);
    // Radius -5 is shown as 0 in the spin, yet style 2 is selected rather than the default preset.
    EXPECT_EQ(Control<wxComboBox>(ID_CORNER_STYLE_COMBO)->GetSelection(), 2) << "-5 is a radius of its own";
    EXPECT_EQ(Control<wxSlider>(ID_INACTIVE_BALANCE_SLIDER)->GetValue(), 100);

    // With no glow mode chosen the size has nothing to be stored with.
    window->ApplySetting(ID_GLOW_MODE_COMBO);
    // Save and Cancel follow an explicit apply. Even after that, the out-of-range values must stay
    // byte for byte as they were.
    Save();
    Cancel();
    EXPECT_EQ(sandbox.UserContent(), stored) << "loading, saving and cancelling rewrite nothing";
}

TEST_F(WindowTest, MachineWideValuesCountAsStoredAndAreTheReferenceForDeletion)
{
    // Only the machine-wide store is written, so every value shown comes from it. Those values
    // also become the reference that decides whether a per-user value is written or deleted.
    sandbox.WriteMachineStore(
        MainKeyFile("HKEY_LOCAL_MACHINE", {"\"EnableLogging\"=dword:00000001", "\"BlurDeviation\"=dword:00000021"}));
    Open();
    EXPECT_TRUE(Control<wxCheckBox>(ID_LOGGING_CHECK)->GetValue());
    EXPECT_FALSE(FindSetting(ID_LOGGING_CHECK)->isDefault);
    EXPECT_EQ(Control<wxSlider>(ID_BLUR_RADIUS_SLIDER)->GetValue(), 10);

    // Unchecking writes a per-user 0, because it differs from the machine-wide 1.
    Check(ID_LOGGING_CHECK, false);
    EXPECT_EQ(UserNumber("EnableLogging"), 0) << "differs from the machine-wide 1";
    // Rechecking deletes the per-user value, because it now equals the machine-wide value.
    Check(ID_LOGGING_CHECK, true);
    EXPECT_EQ(UserNumber("EnableLogging"), std::nullopt) << "equals the machine-wide value";

    // Slider 9 converts to 30. That is the table default, but it is still written, because the
    // machine holds 33.
    Slide(ID_BLUR_RADIUS_SLIDER, 9);
    EXPECT_EQ(UserNumber("BlurDeviation"), 30) << "the table default is no reference while the machine holds 33";
    // Slider 10 converts back to 33, which equals the machine-wide value, so the per-user value is
    // deleted.
    Slide(ID_BLUR_RADIUS_SLIDER, 10);
    EXPECT_EQ(UserNumber("BlurDeviation"), std::nullopt);

    // The per-user value wins over the machine-wide one.
    SetUserNumber("EnableLogging", 0);
    // The per-user 0 is written behind the window's back. After Save, the check box must show it,
    // not the machine-wide 1.
    Save();
    EXPECT_FALSE(Control<wxCheckBox>(ID_LOGGING_CHECK)->GetValue());
}

// The two system switches go to the store on each click. Writing them must leave both the
// sandbox's message list and the fixture's sent sets empty.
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
    EXPECT_TRUE(sandbox.Messages().empty());
    EXPECT_TRUE(SentSets().empty());
}

TEST_F(WindowTest, SaveKeepsAndCancelOrCloseUndo)
{
    // The same steps run twice, ending once with Cancel and once with a close request. Both stores
    // are rewritten and the window is reopened in each pass, so the passes do not affect each
    // other.
    for (int ending : {0, 1}) { // 0: Cancel, 1: close request
        SCOPED_TRACE(ending ? "close" : "cancel");
        sandbox.WriteUserStore(MainKeyFile("HKEY_CURRENT_USER", {"\"EnableLogging\"=dword:00000001"}));
        sandbox.WriteMachineStore(MainKeyFile("HKEY_LOCAL_MACHINE", {"\"RoundRectRadius\"=dword:00000007"}));
        Open();
        Check(ID_LOGGING_CHECK, false);
        Check(ID_DISABLE_ON_BATTERY_CHECK, false);
        // Save fixes the state that later Cancel or close returns to: logging off and the battery
        // switch off.
        Save();
        Check(ID_DISABLE_ON_BATTERY_CHECK, true);
        Slide(ID_REFLECTION_INTENSITY_SLIDER, 40);
        // Corner style 0 writes a radius of 12 to the per-user store at once, over the
        // machine-wide 7.
        Choose(ID_CORNER_STYLE_COMBO, 0);
        EXPECT_EQ(UserNumber("RoundRectRadius"), 12);
        EXPECT_EQ(UserNumber("ColorizationGlassReflectionIntensity"), 40);

        if (ending == 0) {
            Cancel();
            EXPECT_FALSE(Control<wxCheckBox>(ID_DISABLE_ON_BATTERY_CHECK)->GetValue());
            EXPECT_EQ(Control<wxSlider>(ID_REFLECTION_INTENSITY_SLIDER)->GetValue(), 0);
            EXPECT_EQ(Control<wxComboBox>(ID_CORNER_STYLE_COMBO)->GetSelection(), 2);
            EXPECT_EQ(Control<wxSpinCtrl>(ID_CORNER_RADIUS_SPIN)->GetValue(), 7);
        } else {
            // A close request must undo the changes after Save just as Cancel does. The checks
            // after the branch hold for both endings.
            RequestClose();
        }
        // The state at Save: logging off and battery switch off stay; the
        // intensity is gone; the machine-wide radius shows through again
        // rather than being copied into the user's key.
        EXPECT_EQ(UserNumber("EnableLogging"), std::nullopt);
        EXPECT_EQ(UserNumber("DisableGlassOnBattery"), 0);
        EXPECT_EQ(UserNumber("ColorizationGlassReflectionIntensity"), std::nullopt);
        EXPECT_EQ(UserNumber("RoundRectRadius"), std::nullopt);
        // The last message the sandbox recorded must be the one that says parameters were written.
        EXPECT_EQ(sandbox.Codes().back(), velmora::platform::kMessageParametersWritten);
        // The window is closed before the next pass, because that pass opens a new one.
        CloseWindow();
    }
}

// Slide 3 writes 10 in place of the stored 33. The first Cancel brings 33 back; the second must
// find nothing left to undo.
TEST_F(WindowTest, CancelTwiceChangesNothingMore)
{
    sandbox.WriteUserStore(MainKeyFile("HKEY_CURRENT_USER", {"\"BlurDeviation\"=dword:00000021"}));
    Open();
    Slide(ID_BLUR_RADIUS_SLIDER, 3);
    Cancel();
    const std::string afterFirst = sandbox.UserContent();
    EXPECT_EQ(UserNumber("BlurDeviation"), 33);
    Cancel();
    EXPECT_EQ(sandbox.UserContent(), afterFirst);
    EXPECT_EQ(Control<wxSlider>(ID_BLUR_RADIUS_SLIDER)->GetValue(), 10);
}

TEST_F(WindowTest, RevertOfAnEmptyPathDeletesOnlyThatValue)
{
    // The store holds a comment line and two unrelated values of other types. The final
    // byte-for-byte comparison proves that Cancel removed only CustomThemeAtlas and left these
    // alone.
    const std::string file = std::string(kRegHeader) + "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\DWM]\n"
                                                       "; kept by hand\n"
                                                       "\"Unrelated\"=\"text\"\n"
                                                       "\"Other\"=hex:01,02\n";
    sandbox.WriteUserStore(file);
    const std::string stored = sandbox.UserContent();
    // The file must exist before it is picked, because the test picks a real path in the sandbox
    // folder.
    const std::string atlas = sandbox.InFolder("atlas.png");
    TestSandbox::WriteFile(atlas, "png");
    Open();
    PickFile(ID_ATLAS_PICKER, atlas);
    // Picking a file writes the text value at once, before any Save.
    EXPECT_EQ(UserText("CustomThemeAtlas"), atlas);
    Cancel();
    EXPECT_EQ(UserText("CustomThemeAtlas"), std::nullopt);
    EXPECT_EQ(sandbox.UserContent(), stored);
}

// Unchecking the image writes an empty per-user path, which hides the machine-wide one. After Save
// the check box stays checked, but the path is empty.
TEST_F(WindowTest, AnEmptyPathOverridesAMachineWideImage)
{
    sandbox.WriteMachineStore(MainKeyFile("HKEY_LOCAL_MACHINE", {"\"CustomThemeAtlas\"=\"/usr/share/atlas.png\""}));
    Open();
    EXPECT_TRUE(Control<wxCheckBox>(ID_ATLAS_CHECK)->GetValue());
    EXPECT_EQ(Control<wxFilePickerCtrl>(ID_ATLAS_PICKER)->GetPath(), "/usr/share/atlas.png");
    Check(ID_ATLAS_CHECK, false);
    EXPECT_EQ(UserText("CustomThemeAtlas"), std::string());
    Save();
    EXPECT_TRUE(Control<wxCheckBox>(ID_ATLAS_CHECK)->GetValue()) << "an empty stored path still counts as stored";
    EXPECT_EQ(Control<wxFilePickerCtrl>(ID_ATLAS_PICKER)->GetPath(), wxString());
}

// Each user value has a type the tool cannot read, so the machine-wide value shows through. Cancel
// and close must still leave the per-user text unchanged.
TEST_F(WindowTest, ValuesOfAnotherTypeReadAsAbsentAndSurviveRevert)
{
    // The machine-wide values make each baseline differ from the default, so
    // that a revert that ignored the user's unreadable values would write
    // over them.
    const std::string file =
        MainKeyFile("HKEY_CURRENT_USER", {"\"BlurDeviation\"=\"thirty\"", "\"CustomThemeAtlas\"=dword:00000001",
                                          "\"RoundRectRadius\"=hex:07,00,00,00"});
    sandbox.WriteUserStore(file);
    sandbox.WriteMachineStore(MainKeyFile("HKEY_LOCAL_MACHINE", {"\"BlurDeviation\"=dword:00000021",
                                                                 "\"CustomThemeAtlas\"=\"/usr/share/atlas.png\"",
                                                                 "\"RoundRectRadius\"=dword:00000007"}));
    const std::string stored = sandbox.UserContent();
    Open();
    // 33 from the machine converts to slider 10, which shows that the per-user text "thirty" was
    // skipped.
    EXPECT_EQ(Control<wxSlider>(ID_BLUR_RADIUS_SLIDER)->GetValue(), 10) << "the machine-wide 33";
    EXPECT_EQ(Control<wxFilePickerCtrl>(ID_ATLAS_PICKER)->GetPath(), "/usr/share/atlas.png");
    EXPECT_EQ(Control<wxSpinCtrl>(ID_CORNER_RADIUS_SPIN)->GetValue(), 7);
    Cancel();
    RequestClose();
    EXPECT_EQ(sandbox.UserContent(), stored) << "what could not be read is not destroyed";
}

// The baseline is what each key held when the window opened, not the table default. A user value
// that already equals the baseline must stay in place through Cancel.
TEST_F(WindowTest, CancelKeepsUserValuesThatAlreadyHoldTheBaseline)
{
    // The user's 30 equals the table default but hides the machine-wide 33;
    // the user's -1 for the inactive balance equals its run-time default.
    const std::string file = MainKeyFile("HKEY_CURRENT_USER", {"\"BlurDeviation\"=dword:0000001e",
                                                               "\"ColorizationColorBalanceInactive\"=dword:ffffffff"});
    sandbox.WriteUserStore(file);
    sandbox.WriteMachineStore(MainKeyFile("HKEY_LOCAL_MACHINE", {"\"BlurDeviation\"=dword:00000021"}));
    const std::string stored = sandbox.UserContent();
    Open();
    // The per-user 30 wins over the machine-wide 33 and shows as 9.
    EXPECT_EQ(Control<wxSlider>(ID_BLUR_RADIUS_SLIDER)->GetValue(), 9);
    Cancel();
    EXPECT_EQ(sandbox.UserContent(), stored);

    // Changed and cancelled: the user's value comes back rather than the
    // machine-wide one showing through.
    Slide(ID_BLUR_RADIUS_SLIDER, 10);
    EXPECT_EQ(UserNumber("BlurDeviation"), std::nullopt);
    // Cancel rewrites the user's 30 instead of leaving the deleted key to show the machine's 33.
    Cancel();
    EXPECT_EQ(UserNumber("BlurDeviation"), 30);
    Save();
    EXPECT_EQ(Control<wxSlider>(ID_BLUR_RADIUS_SLIDER)->GetValue(), 9);
}

namespace {

// One numeric and one text setting as they are stored per user and machine-wide
// before the window opens.
struct RevertCase {
    const char* name;
    std::vector<std::string> user;    // value lines of the per-user store; none: nothing stored
    std::vector<std::string> machine; // value lines of the machine-wide store; none: nothing stored
    // The per-user blur expected after the change and Cancel; none means no per-user value.
    std::optional<int32_t> blurAfterCancel;
    std::optional<std::string> atlasAfterCancel;
};

// Runs the revert table. Effective reads through the tool's registry wrapper, so it sees the same
// two stores the window uses.
class RevertTest : public WindowTest, public ::testing::WithParamInterface<RevertCase> {
protected:
    // What the tool reads for a setting: the user's value, else the
    // machine-wide one; none when neither holds one it can read.
    template <typename T> static std::optional<T> Effective(const std::string& name)
    {
        // The user hive is asked first. Its value hides any machine-wide one, just as the window
        // reads them.
        for (auto hive :
             {velmora::platform::RegistryKey::Hive::CurrentUser, velmora::platform::RegistryKey::Hive::LocalMachine}) {
            velmora::platform::RegistryKey key(hive, kMainKeyPath);
            // The value starts zeroed and is returned only when QueryValue succeeds, so a failed
            // query never leaks into the result.
            T value{};
            if (key.QueryValue(name, value))
                return value;
        }
        return std::nullopt;
    }
};

} // namespace

// Opening and closing changes nothing; a change and Cancel bring back what the
// tool read, without copying a machine-wide value into the user's key.
TEST_P(RevertTest, NothingTheUserDidNotChangeIsWritten)
{
    const RevertCase& c = GetParam();
    if (!c.user.empty())
        sandbox.WriteUserStore(MainKeyFile("HKEY_CURRENT_USER", c.user));
    if (!c.machine.empty())
        sandbox.WriteMachineStore(MainKeyFile("HKEY_LOCAL_MACHINE", c.machine));
    // One mark, taken after the stores are written, serves both passes of the loop. Any write
    // during either pass would change it.
    const TestSandbox::Mark stored = sandbox.UserMark();

    // The first pass cancels with nothing changed and then closes; the second closes alone.
    for (int ending : {0, 1}) { // Cancel, then close; close alone
        SCOPED_TRACE(ending ? "close" : "cancel and close");
        Open();
        if (ending == 0)
            Cancel();
        RequestClose();
        EXPECT_EQ(sandbox.UserMark(), stored) << "the store was written";
    }

    // The effective values are taken before anything is changed, so that after Cancel the test can
    // compare what the tool reads, whichever store it comes from.
    const auto blur = Effective<int32_t>("BlurDeviation");
    const auto atlas = Effective<std::string>("CustomThemeAtlas");
    const std::string picked = sandbox.InFolder("picked.png");
    TestSandbox::WriteFile(picked, "png");
    Open();
    const int slider = Control<wxSlider>(ID_BLUR_RADIUS_SLIDER)->GetValue();
    const wxString path = Control<wxFilePickerCtrl>(ID_ATLAS_PICKER)->GetPath();
    // Slider 2 converts to 2 / 3 * 10 = 6.7, which is truncated to the 6 asserted below.
    Slide(ID_BLUR_RADIUS_SLIDER, 2);
    Check(ID_ATLAS_CHECK, true);
    PickFile(ID_ATLAS_PICKER, picked);
    ASSERT_EQ(UserNumber("BlurDeviation"), 6);
    ASSERT_EQ(UserText("CustomThemeAtlas"), picked);

    // After Cancel, the controls must show what they showed at open. The effective values must
    // match the ones read before the change. The per-user values must match the row.
    Cancel();
    EXPECT_EQ(Control<wxSlider>(ID_BLUR_RADIUS_SLIDER)->GetValue(), slider);
    EXPECT_EQ(Control<wxFilePickerCtrl>(ID_ATLAS_PICKER)->GetPath(), path);
    EXPECT_EQ(Effective<int32_t>("BlurDeviation"), blur);
    EXPECT_EQ(Effective<std::string>("CustomThemeAtlas"), atlas);
    EXPECT_EQ(UserNumber("BlurDeviation"), c.blurAfterCancel);
    EXPECT_EQ(UserText("CustomThemeAtlas"), c.atlasAfterCancel);

    // Later machine-wide changes reach the user wherever no user value stands.
    sandbox.WriteMachineStore(MainKeyFile("HKEY_LOCAL_MACHINE", {"\"BlurDeviation\"=dword:00000028"}));
    // Only rows that expect no per-user blur after Cancel can see the new machine value. Elsewhere
    // the user's value still hides it.
    if (!c.blurAfterCancel) {
        EXPECT_EQ(Effective<int32_t>("BlurDeviation"), 40);
    }
}

// In bothEqual, the user values equal the machine ones and are expected to be gone after Cancel.
// In bothDifferent, the user's 16 and its path come back. In the rows with values of another type,
// no readable per-user value is expected after Cancel.
INSTANTIATE_TEST_SUITE_P(
    Table, RevertTest,
    ::testing::Values(RevertCase{"nothingStored", {}, {}, std::nullopt, std::nullopt},
                      RevertCase{"userOnly",
                                 {"\"BlurDeviation\"=dword:00000021", "\"CustomThemeAtlas\"=\"/u/atlas.png\""},
                                 {},
                                 33,
                                 "/u/atlas.png"},
                      RevertCase{"machineOnly",
                                 {},
                                 {"\"BlurDeviation\"=dword:00000021", "\"CustomThemeAtlas\"=\"/m/atlas.png\""},
                                 std::nullopt,
                                 std::nullopt},
                      RevertCase{"bothEqual",
                                 {"\"BlurDeviation\"=dword:00000021", "\"CustomThemeAtlas\"=\"/m/atlas.png\""},
                                 {"\"BlurDeviation\"=dword:00000021", "\"CustomThemeAtlas\"=\"/m/atlas.png\""},
                                 std::nullopt,
                                 std::nullopt},
                      RevertCase{"bothDifferent",
                                 {"\"BlurDeviation\"=dword:00000010", "\"CustomThemeAtlas\"=\"/u/atlas.png\""},
                                 {"\"BlurDeviation\"=dword:00000021", "\"CustomThemeAtlas\"=\"/m/atlas.png\""},
                                 16,
                                 "/u/atlas.png"},
                      RevertCase{"userValueOfAnotherType",
                                 {"\"BlurDeviation\"=\"thirty\"", "\"CustomThemeAtlas\"=dword:00000001"},
                                 {},
                                 std::nullopt,
                                 std::nullopt},
                      RevertCase{"userValueOfAnotherTypeOverAMachineValue",
                                 {"\"BlurDeviation\"=\"thirty\"", "\"CustomThemeAtlas\"=dword:00000001"},
                                 {"\"BlurDeviation\"=dword:00000021", "\"CustomThemeAtlas\"=\"/m/atlas.png\""},
                                 std::nullopt,
                                 std::nullopt}),
    [](const ::testing::TestParamInfo<RevertCase>& info) { return std::string(info.param.name); });
