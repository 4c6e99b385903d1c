// The compositor's colour parameters: the balance arithmetic, the sets sent to
// the compositor in manual mode and in automatic mode without a background
// colour, the glass swatch, the Colours page handlers and how Save, Cancel and
// close treat the colour baseline. The automatic colour from the desktop
// background and the visual style's opacity are tested where a test can set
// them (ColorizationTests_linux.cpp).

#include "ColourFixture.h"

#include "ColourDialogChoice.h"

#include <wx/bmpbuttn.h>
#include <wx/colordlg.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/panel.h>

#include <cstring>

using namespace velmora::test;

// ---------------------------------------------------------------------------
// Balance arithmetic

namespace {

// One row of the balance table: an alpha, the intensity AlphaToIntensity must return for it, and
// the three balance words ComputeBalances must place at positions 2, 3 and 4 of its result.
struct BalanceCase {
    uint32_t alpha;
    int32_t t, cb, ab, bb;
};

// Runs AlphaGivesTheThreeBalances once for each BalanceCase listed in the INSTANTIATE_TEST_SUITE_P
// below.
class BalanceTest : public ::testing::TestWithParam<BalanceCase> {};

} // namespace

TEST_P(BalanceTest, AlphaGivesTheThreeBalances)
{
    const BalanceCase& c = GetParam();
    // The colour bytes must play no part.
    for (uint32_t rgb : {0x000000u, 0x6BB7FAu, 0xFFFFFFu}) {
        // Alpha goes in the top byte. For example, alpha 138 (0x8A) over 0x6BB7FA gives
        // 0x8A6BB7FA. Each case is checked with three colours that differ only in the low 24 bits,
        // so any effect of the colour bytes shows up.
        const uint32_t colour = c.alpha << 24 | rgb;
        EXPECT_EQ(AlphaToIntensity(c.alpha), c.t);
        const Words r = WordsOf(ComputeBalances(colour));
        // Every other word of the result must be zero. The colour is streamed in hex so a failure
        // names which of the three colours broke it.
        EXPECT_EQ(r, (Words{0, 0, Word(c.cb), Word(c.ab), Word(c.bb), 0, 0})) << std::hex << colour;
        // The balances are cast back to signed so negative entries still add up. For alpha 0: 5 +
        // (-8) + 103 = 100.
        EXPECT_EQ(static_cast<int32_t>(r[2]) + static_cast<int32_t>(r[3]) + static_cast<int32_t>(r[4]), 100);
    }
}

// The name suffix is the alpha, such as "alpha138". No alpha appears twice in the list, so the
// generated test names stay unique.
INSTANTIATE_TEST_SUITE_P(
    PaletteAndBoundaries, BalanceTest,
    ::testing::Values(
        // The alphas of the predefined palette.
        BalanceCase{138, 68, 32, 27, 41}, BalanceCase{145, 72, 38, 23, 39}, BalanceCase{156, 78, 47, 17, 36},
        BalanceCase{166, 83, 54, 12, 34}, BalanceCase{171, 86, 59, 9, 32}, BalanceCase{176, 88, 62, 7, 31},
        BalanceCase{179, 90, 65, 5, 30}, BalanceCase{184, 92, 68, 3, 29}, BalanceCase{191, 96, 71, 0, 29},
        BalanceCase{196, 99, 74, 0, 26},
        // Below 50 the colour balance stays at 5 and the afterglow goes negative near alpha 0.
        BalanceCase{0, -3, 5, -8, 103}, BalanceCase{5, 0, 5, -5, 100}, BalanceCase{6, 0, 5, -5, 100},
        BalanceCase{101, 49, 5, 44, 51}, BalanceCase{103, 50, 5, 45, 50},
        // Around T = 95, where the third row takes over from the fourth.
        BalanceCase{188, 94, 71, 1, 28}, BalanceCase{189, 95, 70, 0, 30},
        // Around T = 100 and the top.
        BalanceCase{197, 99, 74, 0, 26}, BalanceCase{198, 100, 90, 10, 0}, BalanceCase{255, 130, 90, 10, 0}),
    [](const ::testing::TestParamInfo<BalanceCase>& info) { return "alpha" + std::to_string(info.param.alpha); });

// ---------------------------------------------------------------------------
// Sets sent in manual mode

TEST_F(ColourTest, ManualSetTakesColourFromControlsAndTheRestFromTheBaseline)
{
    // Automatic colouring is stored as 0, so the check box starts cleared and ApplyColorization
    // takes the manual path.
    OpenWith(0);
    ASSERT_FALSE(Control<wxCheckBox>(ID_AUTO_COLOUR_CHECK)->GetValue());
    // The record is captured before any control changes. The check further down can then show that
    // the baseline is read but never written.
    const Words record = WordsOf(window->GetColorizationRecord());
    EXPECT_EQ(record, kBaseline);

    // The swatch's own alpha is not what goes out: the transparency slider's is.
    SetMainControls(200, 0x7F102030, 40);
    // Transparency 200 is 0xC8, so the colour word is 0xC8102030 even though the swatch held alpha
    // 0x7F. The colour fills both colour words, balance 40 comes from the slider, and the last
    // four words come from the baseline.
    const Words expected = {0xC8102030, 0xC8102030, 40, 10, 55, 1, 1};
    EXPECT_EQ(OnlySetSentBy([&] { window->ApplyColorization(false); }), expected);
    EXPECT_EQ(OnlySetSentBy([&] { window->ApplyColorization(false); }), expected)
        << "a second call with the same controls sends the same set";
    EXPECT_EQ(WordsOf(window->GetColorizationRecord()), record) << "the baseline is only ever copied";
    EXPECT_EQ(CompositorHolds(), expected) << "the set reached the compositor";
}

namespace {

// One forced-refresh case: the controls to set, and the colour word expected in the first of the
// two sets sent.
struct RefreshCase {
    const char* name;
    int transparency;
    uint32_t rgb;
    uint32_t firstColour; // colour word of the set sent first
};

class ForcedRefreshTest : public ColourTest, public ::testing::WithParamInterface<RefreshCase> {};

} // namespace

TEST_P(ForcedRefreshTest, SendsTheColourPlusOneThenTheSetItself)
{
    const RefreshCase& c = GetParam();
    OpenWith(0);
    SetMainControls(c.transparency, 0xFF000000 | c.rgb, 40);
    // This is the same composition the handlers use: transparency in the top byte over the chosen
    // RGB.
    const uint32_t colour = uint32_t(c.transparency) << 24 | c.rgb;
    const Words set = {colour, colour, 40, 10, 55, 1, 1};

    // The list is cleared so the size check below counts only the sets sent by this one forced
    // call.
    SentSets().clear();
    // With true, two sets go out. The first has its colour word raised by one, and the second is
    // the set itself.
    window->ApplyColorization(true);
    ASSERT_EQ(SentSets().size(), 2u);
    Words first = set;
    first[0] = c.firstColour; // only the colour word differs; the afterglow colour stays
    EXPECT_EQ(WordsOf(SentSets()[0]), first);
    EXPECT_EQ(WordsOf(SentSets()[1]), set);
    EXPECT_EQ(CompositorHolds(), set) << "the compositor ends with the set itself";
    EXPECT_EQ(WordsOf(window->GetColorizationRecord()), kBaseline);
}

// The plus-one cases work out as follows. 0xC8102030 + 1 = 0xC8102031. 0xC81020FF + 1 carries into
// green, giving 0xC8102100. 0xFFFFFFFF + 1 overflows the 32-bit word to 0, alpha included.
INSTANTIATE_TEST_SUITE_P(Colours, ForcedRefreshTest,
                         ::testing::Values(RefreshCase{"plain", 200, 0x102030, 0xC8102031},
                                           RefreshCase{"blueCarriesIntoGreen", 200, 0x1020FF, 0xC8102100},
                                           RefreshCase{"allOnesWrapToZero", 255, 0xFFFFFF, 0x00000000}),
                         [](const ::testing::TestParamInfo<RefreshCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Sets sent in automatic mode

TEST_F(ColourTest, AutomaticModeWithoutAWallpaperColourTakesTheManualPath)
{
    OpenWith(1);
    ASSERT_TRUE(Control<wxCheckBox>(ID_AUTO_COLOUR_CHECK)->GetValue());
    // The services are held by reference, so clearing getWallpaperColor changes what
    // ApplyColorization sees. The saved pointer is put back before any expectation runs, so a
    // failure cannot leave it null for later tests.
    velmora::platform::ColorizationServices& services = window->GetColorizationServices();
    const velmora::platform::GetWallpaperColorFn real = services.getWallpaperColor;
    services.getWallpaperColor = nullptr;
    SetMainControls(200, 0xFF102030, 40);
    const Words sent = OnlySetSentBy([&] { window->ApplyColorization(false); });
    services.getWallpaperColor = real;
    // With no wallpaper function the set matches the manual one: transparency 200 over 0x102030,
    // balance 40, and the baseline's remaining words.
    EXPECT_EQ(sent, (Words{0xC8102030, 0xC8102030, 40, 10, 55, 1, 1}));
}

// ---------------------------------------------------------------------------
// The glass swatch

namespace {

// Answers the next colour dialogs without showing them.
class ColourDialogAnswer : public wxModalDialogHook {
public:
    // Register() installs the hook at once, so every modal dialog shown while this object lives
    // passes through Enter.
    ColourDialogAnswer(const wxColour& choice, int answer) : choice(choice), answer(answer) { Register(); }

    // Counts calls to Enter, so a test can require exactly one dialog per click.
    int shown = 0;
    // A copy of the dialog's data as it arrived, taken before the choice is written into it.
    wxColourData initial;

protected:
    // wxWidgets does not show the dialog when Enter returns anything other than wxID_NONE.
    // ShowModal then returns that value, so answer alone decides between OK and Cancel.
    int Enter(wxDialog* dialog) override
    {
        ++shown;
        wxColourDialog* colourDialog = dynamic_cast<wxColourDialog*>(dialog);
        if (!colourDialog) {
            ADD_FAILURE() << "a dialog other than the colour dialog was shown";
            return wxID_CANCEL;
        }
        // This copy must come before the next line, which overwrites the colour the test compares
        // with the swatch's.
        initial = colourDialog->GetColourData();
        // The user's choice, where the dialog keeps it until it is confirmed.
        colourDialog->GetColourData().SetColour(choice);
        // The choice is also written where the native dialog keeps its selection, through the
        // helper from ColourDialogChoice.h.
        SetNativeColourDialogChoice(colourDialog, choice);
        return answer;
    }

private:
    wxColour choice;
    int answer;
};

} // namespace

TEST_F(SwatchTest, IsADistinctClassUnderTheBitmapButtonsClassInfo)
{
    // The swatch reports wxBitmapButton's class info, yet RTTI still finds a wxGlassButton. A
    // plain wxBitmapButton does not cast, which tells the two apart.
    EXPECT_EQ(swatch->GetClassInfo(), wxCLASSINFO(wxBitmapButton));
    wxWindow* asWindow = swatch;
    EXPECT_NE(dynamic_cast<wxGlassButton*>(asWindow), nullptr);
    wxBitmapButton plain(frame, wxID_ANY, wxBitmap(8, 8));
    EXPECT_EQ(dynamic_cast<wxGlassButton*>(static_cast<wxWindow*>(&plain)), nullptr);
    EXPECT_EQ(swatch->GetBitmapLabel().GetSize(), wxSize(64, 64));
    EXPECT_EQ(swatch->GetName(), "button");
}

TEST_F(SwatchTest, ColourRoundTripsAndPaletteAlphaReplacesTheStoredOne)
{
    // With no palette set, the stored alpha 0xC0 survives as given.
    swatch->SetColour(0xC0102030);
    EXPECT_EQ(swatch->GetColour(), 0xC0102030u) << "no palette yet";
    swatch->SetPalette(glassPalette);
    EXPECT_EQ(swatch->GetColour(), 0xC0102030u) << "16/32/48 is no palette colour";

    // Each entry except the last is set with its alpha forced to 0xFF. The swatch must swap in the
    // entry's own alpha.
    for (int i = 0; i < kPaletteSize - 1; ++i) {
        const wxColour& entry = glassPalette[i];
        swatch->SetColour(0xFF000000 | (Argb(entry) & 0xFFFFFF));
        EXPECT_EQ(swatch->GetColour(), Argb(entry)) << "entry " << i + 1;
    }
}

TEST_F(SwatchTest, FirstMatchingPaletteEntryWins)
{
    wxColour palette[kPaletteSize];
    std::copy(std::begin(glassPalette), std::end(glassPalette), palette);
    // Making the last entry white as well gives two white entries. The earlier one, with alpha 196
    // (0xC4), must win.
    palette[kPaletteSize - 1] = wxColour(255, 255, 255, 255); // the compositor's colour was white
    swatch->SetPalette(palette);
    swatch->SetColour(0xFFFFFFFF);
    EXPECT_EQ(swatch->GetColour(), 0xC4FFFFFFu) << "entry 15, alpha 196";
    // Matching compares RGB only. The query's alpha 10 is replaced by the entry's 0xC4, and a
    // colour with no match keeps alpha 10 (0x0A).
    EXPECT_EQ(Argb(swatch->MatchPalette(wxColour(255, 255, 255, 10))), 0xC4FFFFFFu);
    EXPECT_EQ(Argb(swatch->MatchPalette(wxColour(1, 2, 3, 10))), 0x0A010203u) << "no match keeps its alpha";
}

TEST_F(SwatchTest, SetPaletteAloneNeitherRedrawsNorChangesTheColour)
{
    swatch->SetColour(0x80102030);
    // A solid red label lets the pixel check below tell whether SetPalette drew a new tile.
    wxBitmap marker(64, 64);
    {
        wxMemoryDC dc(marker);
        dc.SetBackground(*wxRED_BRUSH);
        dc.Clear();
    }
    swatch->SetBitmapLabel(marker);

    wxColour palette[kPaletteSize];
    std::copy(std::begin(glassPalette), std::end(glassPalette), palette);
    // Entry 4 is made to match 16/32/48 with alpha 150 (0x96). The stored colour takes that alpha,
    // but the tile must not be redrawn.
    palette[3] = wxColour(16, 32, 48, 150);
    swatch->SetPalette(palette);
    EXPECT_EQ(PixelOf(Tile(), 32, 32), *wxRED) << "no tile was drawn";
    EXPECT_EQ(swatch->GetColour(), 0x96102030u) << "same colour, now with the palette's alpha";
}

namespace {

// One way a click on the swatch can end: the colour chosen in the dialog, the button that closes
// it, and the colour the raised event must carry, if any.
struct ClickCase {
    const char* name;
    wxColour choice;
    int answer;
    std::optional<uint32_t> raised; // the event's colour, or no event
};

class SwatchClickTest : public SwatchTest, public ::testing::WithParamInterface<ClickCase> {};

} // namespace

TEST_P(SwatchClickTest, DialogEndDecidesTheEvent)
{
    const ClickCase& c = GetParam();
    swatch->SetPalette(glassPalette);
    swatch->SetColour(0x80102030);
    // The tile is kept so its pixels can be compared after the click.
    const wxImage before = Tile();

    ColourDialogAnswer dialog(c.choice, c.answer);
    Click();

    ASSERT_EQ(dialog.shown, 1);
    EXPECT_EQ(Argb(dialog.initial.GetColour()), 0x80102030u) << "the dialog starts at the current colour";
    // The dialog's custom colours must be the palette entries in order. They are compared by RGB
    // only.
    for (int i = 0; i < kPaletteSize - 1; ++i)
        EXPECT_EQ(dialog.initial.GetCustomColour(i).GetRGB(), glassPalette[i].GetRGB()) << "custom colour " << i;

    if (c.raised) {
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(Argb(raised[0]), *c.raised);
        EXPECT_EQ(swatch->GetColour(), *c.raised);
        EXPECT_NE(PixelOf(Tile(), 32, 32), PixelOf(before, 32, 32)) << "the tile shows the new colour";
    } else {
        EXPECT_TRUE(raised.empty());
        EXPECT_EQ(swatch->GetColour(), 0x80102030u);
        const wxImage after = Tile();
        // 64 * 64 * 3 bytes is the whole RGB buffer of a 64 by 64 wxImage, so memcmp compares
        // every pixel.
        EXPECT_EQ(memcmp(after.GetData(), before.GetData(), 64 * 64 * 3), 0) << "the tile is as it was";
    }
}

// 255/0/153 is a palette colour with alpha 138 (0x8A), giving 0x8AFF0099. 1/2/3 matches no entry,
// so it goes out opaque. Cancel raises no event and changes nothing.
INSTANTIATE_TEST_SUITE_P(Endings, SwatchClickTest,
                         ::testing::Values(ClickCase{"paletteColourGetsItsAlpha", wxColour(255, 0, 153), wxID_OK,
                                                     0x8AFF0099u},
                                           ClickCase{"otherColourIsOpaque", wxColour(1, 2, 3), wxID_OK, 0xFF010203u},
                                           ClickCase{"cancelled", wxColour(255, 0, 153), wxID_CANCEL, std::nullopt}),
                         [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The Colours page

namespace {

// One colour chosen on the main swatch, plus the slider values and tooltips that must follow. The
// expected balance equals BalanceTest's colour balance for the same alpha.
struct MainColourCase {
    const char* name;
    wxColour chosen;
    // Sliders and tips afterwards; none: left as they were.
    std::optional<int> balance, transparency;
    const char* balanceTip;
    const char* transparencyTip;
};

class MainColourTest : public ColourTest, public ::testing::WithParamInterface<MainColourCase> {};

} // namespace

TEST_P(MainColourTest, PaletteAlphaSetsTheSlidersAndEveryChoiceIsSent)
{
    const MainColourCase& c = GetParam();
    OpenWith(0);
    // The sliders and tips get marked values first, so cases that must leave them alone can show
    // it.
    Transparency()->SetValue(77);
    Transparency()->SetToolTip("before");
    Balance()->SetValue(22);
    Balance()->SetToolTip("before");

    const Words sent = OnlySetSentBy([&] { PickSwatchColour(ID_MAIN_COLOUR_BUTTON, c.chosen); });

    const int transparency = c.transparency.value_or(77), balance = c.balance.value_or(22);
    EXPECT_EQ(Transparency()->GetValue(), transparency);
    EXPECT_EQ(Balance()->GetValue(), balance);
    EXPECT_EQ(Tip(Transparency()), c.transparencyTip);
    EXPECT_EQ(Tip(Balance()), c.balanceTip);
    // In the alpha138 case, transparency 150 (0x96) over 0xFF0099 gives 0x96FF0099.
    const uint32_t colour = uint32_t(transparency) << 24 | (Argb(c.chosen) & 0xFFFFFF);
    EXPECT_EQ(sent, (Words{colour, colour, Word(balance), 10, 55, 1, 1}));
}

// The transparency tip is a share of 255 with one decimal: 150/255 = 58.8% and 188/255 = 73.7%.
// The balance tip is a plain percent. RGB 1/2/3 matches no palette entry, so the sliders keep 77
// and 22 and the tips keep "before".
INSTANTIATE_TEST_SUITE_P(
    Alphas, MainColourTest,
    ::testing::Values(MainColourCase{"alpha138", wxColour(255, 0, 153, 138), 32, 150, "32%", "58.8%"},
                      MainColourCase{"alpha166", wxColour(20, 93, 196, 166), 54, 168, "54%", "65.9%"},
                      MainColourCase{"alpha191", wxColour(107, 183, 250, 191), 71, 181, "71%", "71.0%"},
                      MainColourCase{"alpha196", wxColour(255, 247, 89, 196), 74, 188, "74%", "73.7%"},
                      MainColourCase{"opaque", wxColour(1, 2, 3, 255), std::nullopt, std::nullopt, "before", "before"},
                      MainColourCase{"clear", wxColour(1, 2, 3, 0), std::nullopt, std::nullopt, "before", "before"}),
    [](const ::testing::TestParamInfo<MainColourCase>& info) { return std::string(info.param.name); });

TEST_F(ColourTest, MainSlidersShowTheirValueInTipsAndSendIt)
{
    OpenWith(0);
    const struct {
        int value;
        const char* tip;
    } transparencies[] = {{128, "50.2%"}, {255, "100.0%"}, {0, "0.0%"}, {1, "0.4%"}};
    for (const auto& t : transparencies) {
        const Words sent = OnlySetSentBy([&] { Slide(ID_TRANSPARENCY_SLIDER, t.value); });
        EXPECT_EQ(Tip(Transparency()), t.tip);
        // The transparency slider's value becomes the alpha byte of the sent colour word.
        EXPECT_EQ(sent[0] >> 24, uint32_t(t.value));
    }
    for (int balance : {0, 45, 100}) {
        const Words sent = OnlySetSentBy([&] { Slide(ID_BALANCE_SLIDER, balance); });
        EXPECT_EQ(Tip(Balance()), wxString::Format("%d%%", balance));
        // The balance slider's value goes out unchanged as word 2.
        EXPECT_EQ(sent[2], uint32_t(balance));
    }
}

TEST_F(ColourTest, UseMainColourCopiesTheMainColourBothWays)
{
    // The stored inactive colour 0x80102030 differs from the main colour, so the use-main box
    // starts cleared.
    OpenWith(0, {DwordLine("ColorizationColorInactive", 0x80102030)});
    ASSERT_FALSE(Control<wxCheckBox>(ID_USE_MAIN_COLOUR_CHECK)->GetValue());
    ASSERT_EQ(InactiveSwatch()->GetColour(), 0x80102030u);

    Check(ID_USE_MAIN_COLOUR_CHECK, true);
    // Checking the box copies the main RGB 0x112233 and transparency 128, and disables both
    // inactive controls.
    EXPECT_EQ(InactiveSwatch()->GetColour() & 0xFFFFFF, 0x112233u);
    EXPECT_EQ(InactiveTransparency()->GetValue(), 128);
    EXPECT_FALSE(InactiveSwatch()->IsEnabled());
    EXPECT_FALSE(InactiveTransparency()->IsEnabled());
    // Nothing is written, because the copied value equals the default.
    EXPECT_EQ(UserNumber("ColorizationColorInactive"), std::nullopt) << "the main colour at load is the default";

    PickSwatchColour(ID_MAIN_COLOUR_BUTTON, wxColour(1, 2, 3, 255));
    Slide(ID_TRANSPARENCY_SLIDER, 100);
    Check(ID_USE_MAIN_COLOUR_CHECK, false);
    // Clearing the box copies the main values as they are now. Transparency 100 is 0x64, so
    // 0x64010203 is stored, and the tip reads 100/255 = 39.2%.
    EXPECT_EQ(InactiveSwatch()->GetColour(), 0xFF010203u);
    EXPECT_EQ(InactiveTransparency()->GetValue(), 100);
    EXPECT_TRUE(InactiveSwatch()->IsEnabled());
    EXPECT_TRUE(InactiveTransparency()->IsEnabled());
    EXPECT_EQ(Tip(InactiveTransparency()), "39.2%");
    EXPECT_EQ(UserNumber("ColorizationColorInactive"), 0x64010203);
}

TEST_F(ColourTest, AutomaticColourBoxSwitchesTheMainPanelAndIsAlwaysStored)
{
    OpenWith(0);
    // The main swatch and both main sliders share one wxPanel, so enabling the panel switches them
    // together.
    wxWindow* panel = Transparency()->GetParent();
    ASSERT_TRUE(dynamic_cast<wxPanel*>(panel));
    EXPECT_TRUE(panel->IsThisEnabled());
    EXPECT_EQ(MainSwatch()->GetParent(), panel);
    EXPECT_EQ(Balance()->GetParent(), panel);

    // On, off, on checks both directions and a repeat. Each change writes 1 or 0 under
    // kDesktopKey.
    for (bool on : {true, false, true}) {
        OnlySetSentBy([&] { Check(ID_AUTO_COLOUR_CHECK, on); });
        EXPECT_EQ(panel->IsThisEnabled(), !on);
        EXPECT_EQ(UserNumber("AutoColorization", kDesktopKey), on ? 1 : 0);
    }
}

TEST_F(ColourTest, LoadsAndRevertsLeaveTheInactiveBalanceTipAlone)
{
    OpenWith(0);
    EXPECT_EQ(Tip(InactiveBalance()), wxString()) << "the first load sets none";
    Check(ID_INACTIVE_BALANCE_CHECK, true);
    Slide(ID_INACTIVE_BALANCE_SLIDER, 30);
    EXPECT_EQ(Tip(InactiveBalance()), "30%");
    // Cancel moves the slider back to the derived 33 but keeps the "30%" tip the handler left.
    // Save behaves the same way.
    Cancel();
    EXPECT_EQ(InactiveBalance()->GetValue(), 33) << "back to the derived balance";
    EXPECT_EQ(Tip(InactiveBalance()), "30%");
    Save();
    EXPECT_EQ(InactiveBalance()->GetValue(), 33);
    EXPECT_EQ(Tip(InactiveBalance()), "30%");
}

// ---------------------------------------------------------------------------
// Save, Cancel and close

namespace {

// The two ways to leave the page without saving.
enum class Ending { Cancel, Close };

class ColourBaselineTest : public ColourTest, public ::testing::WithParamInterface<Ending> {
protected:
    // Dispatches on the test parameter, so each test below runs once per ending.
    void End()
    {
        if (GetParam() == Ending::Cancel)
            Cancel();
        else
            RequestClose();
    }
};

} // namespace

TEST_P(ColourBaselineTest, EndingPutsTheColourBaselineBack)
{
    OpenWith(0);
    Slide(ID_TRANSPARENCY_SLIDER, 200);
    Slide(ID_BALANCE_SLIDER, 60);
    PickSwatchColour(ID_MAIN_COLOUR_BUTTON, wxColour(1, 2, 3, 255));

    // For both endings exactly one set is sent: the baseline, 0x80112233 with balance 33.
    const Words sent = OnlySetSentBy([&] { End(); });
    EXPECT_EQ(sent, (Words{0x80112233, 0x80112233, 33, 10, 55, 1, 1}));
    EXPECT_EQ(CompositorHolds(), sent);
    // Control values are checked only after Cancel. After a close the test does not inspect them.
    if (GetParam() == Ending::Cancel) {
        EXPECT_EQ(Transparency()->GetValue(), 128);
        EXPECT_EQ(Balance()->GetValue(), 33);
        EXPECT_EQ(MainSwatch()->GetColour() & 0xFFFFFF, 0x112233u);
        EXPECT_EQ(Tip(Transparency()), "50.2%");
        EXPECT_EQ(Tip(Balance()), "33%");
    }
}

TEST_P(ColourBaselineTest, AfterSaveEndingPutsTheSavedColoursBack)
{
    OpenWith(0);
    Slide(ID_TRANSPARENCY_SLIDER, 200);
    Slide(ID_BALANCE_SLIDER, 60);
    PickSwatchColour(ID_MAIN_COLOUR_BUTTON, wxColour(1, 2, 3, 255));
    const Words saved = {0xC8010203, 0xC8010203, 60, 10, 55, 1, 1};
    // Each slide and pick already sent its set. The compositor therefore holds transparency 200
    // (0xC8) over 0x010203 with balance 60.
    ASSERT_EQ(CompositorHolds(), saved) << "every set was written to the compositor";

    SentSets().clear();
    // Save sends nothing. It only makes the current set the new baseline record.
    Save();
    EXPECT_TRUE(SentSets().empty()) << "Save sends nothing";
    EXPECT_EQ(WordsOf(window->GetColorizationRecord()), saved);
    EXPECT_EQ(Transparency()->GetValue(), 200);
    EXPECT_EQ(Balance()->GetValue(), 60);
    EXPECT_EQ(MainSwatch()->GetColour(), 0xFF010203u) << "the compositor's colour is palette entry 16, alpha 255";

    Slide(ID_TRANSPARENCY_SLIDER, 10);
    Slide(ID_BALANCE_SLIDER, 5);
    PickSwatchColour(ID_MAIN_COLOUR_BUTTON, wxColour(9, 9, 9, 255));
    // Ending now restores the saved set, not the one loaded by OpenWith.
    EXPECT_EQ(OnlySetSentBy([&] { End(); }), saved);
    if (GetParam() == Ending::Cancel) {
        EXPECT_EQ(Transparency()->GetValue(), 200);
        EXPECT_EQ(Balance()->GetValue(), 60);
        EXPECT_EQ(MainSwatch()->GetColour() & 0xFFFFFF, 0x010203u);
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, ColourBaselineTest, ::testing::Values(Ending::Cancel, Ending::Close),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             // The suffixes "cancel" and "close" keep the two instances apart.
                             return info.param == Ending::Cancel ? "cancel" : "close";
                         });

// The rows derived from the main sliders are put back before the main sliders
// themselves, so they take the values the user left there.
TEST_F(ColourTest, CancelDerivesInactiveValuesFromTheMainSlidersAsTheUserLeftThem)
{
    OpenWith(0);
    // Inactive colour follows the main colour, and no inactive balance is stored, so both inactive
    // rows are derived.
    ASSERT_TRUE(Control<wxCheckBox>(ID_USE_MAIN_COLOUR_CHECK)->GetValue());
    ASSERT_FALSE(Control<wxCheckBox>(ID_INACTIVE_BALANCE_CHECK)->GetValue());
    ASSERT_EQ(InactiveTransparency()->GetValue(), 128);
    ASSERT_EQ(InactiveBalance()->GetValue(), 33);

    Slide(ID_TRANSPARENCY_SLIDER, 200);
    Slide(ID_BALANCE_SLIDER, 60);
    Cancel();

    EXPECT_EQ(Transparency()->GetValue(), 128);
    EXPECT_EQ(Balance()->GetValue(), 33);
    // The inactive values follow the sliders as the user left them: 200/255 = 78.4%, and balance
    // 60.
    EXPECT_EQ(InactiveTransparency()->GetValue(), 200);
    EXPECT_EQ(Tip(InactiveTransparency()), "78.4%");
    EXPECT_EQ(InactiveBalance()->GetValue(), 60);
    // The balance row's default follows to 60, while nothing is written to the user store.
    EXPECT_EQ(FindSetting(ID_INACTIVE_BALANCE_SLIDER)->defaultValue, 60);
    EXPECT_EQ(InactiveSwatch()->GetColour() & 0xFFFFFF, 0x112233u);
    EXPECT_EQ(UserNumber("ColorizationColorInactive"), std::nullopt);
    EXPECT_EQ(UserNumber("ColorizationColorBalanceInactive"), std::nullopt);
}
