// The compositor's colour parameters: the balance arithmetic, the sets sent to
// the compositor in manual and automatic mode (with the real desktop
// background as well as a chosen one), the glass swatch, the Colours page
// handlers and how Save, Cancel and close treat the colour baseline.

#include "TestSandbox_linux.h"
#include "WindowFixture.h"

#include "platform/Compositor.h"
#include "platform/Wallpaper.h"

#include "ColourDialogChoice.h"

#include <gio/gio.h>
#include <wx/bmpbuttn.h>
#include <wx/colordlg.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/panel.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>

using namespace velmora::test;

namespace {

using Words = std::array<uint32_t, 7>;

// Flattens the seven words of a parameter set into an array in field order, so whole sets compare
// in one EXPECT_EQ and print every word on failure.
Words WordsOf(const ColorizationParameters& p)
{
    return {p.color, p.afterglowColor, p.colorBalance, p.afterglowBalance,
            p.blurBalance, p.sixthParameter, p.seventhParameter};
}

// Reinterprets a signed balance as the unsigned word a set carries; for example, -13 becomes
// 0xFFFFFFF3.
uint32_t Word(int32_t v)
{
    return static_cast<uint32_t>(v);
}

// Formats one export line such as "color"=dword:80112233 with eight lowercase hex digits; 96 bytes
// hold the longest name used here with room to spare.
std::string DwordLine(const char* name, uint32_t value)
{
    char text[96];
    std::snprintf(text, sizeof text, "\"%s\"=dword:%08x", name, value);
    return text;
}

// The emulated compositor's state file holding `p`, and the visual style's
// opacity when one is given.
std::string CompositorState(const Words& p, std::optional<int> opacity = std::nullopt)
{
    // The names follow the field order of WordsOf, so p[i] is written under names[i].
    const char* names[] = {"color", "afterglowColor", "colorBalance", "afterglowBalance",
                           "blurBalance", "sixthParameter", "seventhParameter"};
    std::string text = std::string(kRegHeader) + "[HKEY_CURRENT_USER\\Software\\Velmora\\Compositor]\n";
    for (size_t i = 0; i < p.size(); ++i)
        text += DwordLine(names[i], p[i]) + "\n";
    // The opacity line is written only when one is given. Rows without it are the "none" case,
    // which ThemeOpacityTest expects to show 100%.
    if (opacity)
        text += DwordLine("ColorizationOpacity", static_cast<uint32_t>(*opacity)) + "\n";
    return text;
}

// A per-user store with the automatic-colour switch and main-key lines.
std::string UserStore(std::optional<int> autoColour, const std::vector<std::string>& mainLines = {})
{
    // MainKeyFile supplies the user file with `mainLines`. The Desktop section with
    // AutoColorization follows only when a value is given, so std::nullopt stores no switch at
    // all.
    std::string text = MainKeyFile("HKEY_CURRENT_USER", mainLines);
    if (autoColour)
        text += "\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n" +
                DwordLine("AutoColorization", static_cast<uint32_t>(*autoColour)) + "\n";
    return text;
}

// What the compositor would report now, read through its real entry point.
Words CompositorHolds()
{
    // Asks the emulated compositor through its resolved get entry point rather than reading the
    // state file, so the check covers the call path as well.
    ColorizationParameters p{};
    velmora::platform::ResolveColorizationEntryPoints().get(&p);
    return WordsOf(p);
}

uint32_t Argb(const wxColour& c)
{
    // Packs a wxColour as 0xAARRGGBB, the layout of the colour words.
    return uint32_t(c.Alpha()) << 24 | uint32_t(c.Red()) << 16 | uint32_t(c.Green()) << 8 | c.Blue();
}

// A chosen desktop-background colour in place of the real one, for one
// window, while it lives; the call stores it and returns `result`.
class ScopedWallpaperColour {
public:
    // Resets the shared statics to this instance's colour and result with zero calls, then swaps
    // in Report. The previous pointer is kept for the destructor.
    ScopedWallpaperColour(velmora::platform::ColorizationServices& services, uint32_t colour, int32_t result = 0)
        : services(services), previous(services.getWallpaperColor)
    {
        Colour() = colour;
        Result() = result;
        Calls() = 0;
        Seen() = nullptr;
        services.getWallpaperColor = &Report;
    }
    ~ScopedWallpaperColour() { services.getWallpaperColor = previous; }

    // Calls and Seen let a test check how often the wallpaper colour was asked for and with which
    // wallpaper object.
    static int& Calls()
    {
        static int calls = 0;
        return calls;
    }
    static velmora::platform::DesktopWallpaper*& Seen()
    {
        static velmora::platform::DesktopWallpaper* seen = nullptr;
        return seen;
    }

private:
    // getWallpaperColor is a plain function pointer with no context argument, so the values Report
    // hands back live in function-local statics. Two instances alive at once would share them.
    static uint32_t& Colour()
    {
        static uint32_t colour = 0;
        return colour;
    }
    static int32_t& Result()
    {
        static int32_t result = 0;
        return result;
    }
    // Counts the call, records the wallpaper it was given, writes the chosen colour and returns
    // the chosen result, whether or not that result means success.
    static int32_t VELMORA_SYSCALL Report(velmora::platform::DesktopWallpaper* wallpaper, uint32_t* colour)
    {
        ++Calls();
        Seen() = wallpaper;
        *colour = Colour();
        return Result();
    }

    // The services object is held by reference, so it must outlive this scope, which restores its
    // pointer on destruction.
    velmora::platform::ColorizationServices& services;
    velmora::platform::GetWallpaperColorFn previous;
};

// Baseline of the emulated compositor used by most tests below: every word
// differs from what a set puts there, so that a set copied from the wrong
// place shows.
const Words kBaseline = {0x80112233, 0x01020304, 33, 7, 55, 0, 1};

// The fixture opens the window over a given compositor state and user file, and reaches the
// Colours page controls by id.
class ColourTest : public WindowTest {
protected:
    // Opens the window in manual mode (or automatic) over kBaseline.
    void OpenWith(std::optional<int> autoColour, std::optional<int> opacity = std::nullopt,
                  const std::vector<std::string>& mainLines = {}, const Words& baseline = kBaseline)
    {
        // Both files are written before Open, so the window reads them at load.
        TempStoreOf(sandbox).WriteCompositorStateFile(CompositorState(baseline, opacity));
        TempStoreOf(sandbox).WriteUserFile(UserStore(autoColour, mainLines));
        Open();
    }

    wxSlider* Transparency() { return Control<wxSlider>(ID_TRANSPARENCY_SLIDER); }
    wxSlider* Balance() { return Control<wxSlider>(ID_BALANCE_SLIDER); }
    wxGlassButton* MainSwatch() { return Control<wxGlassButton>(ID_MAIN_COLOUR_BUTTON); }
    wxGlassButton* InactiveSwatch() { return Control<wxGlassButton>(ID_INACTIVE_COLOUR_BUTTON); }
    wxSlider* InactiveTransparency() { return Control<wxSlider>(ID_INACTIVE_TRANSPARENCY_SLIDER); }
    wxSlider* InactiveBalance() { return Control<wxSlider>(ID_INACTIVE_BALANCE_SLIDER); }

    // Sets the main controls without raising events.
    void SetMainControls(int transparency, uint32_t swatch, int balance)
    {
        // Stages the controls before an explicit ApplyColorization, so the set sent shows which
        // controls it was read from.
        Transparency()->SetValue(transparency);
        MainSwatch()->SetColour(swatch);
        Balance()->SetValue(balance);
    }

    // The one set that the action sent.
    Words OnlySetSentBy(const std::function<void()>& action)
    {
        // The log is cleared first so only sets sent by `action` count. An empty log returns zero
        // words instead of reading past the end.
        SentSets().clear();
        action();
        EXPECT_EQ(SentSets().size(), 1u);
        return SentSets().empty() ? Words{} : WordsOf(SentSets().back());
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Balance arithmetic

namespace {

// One row holds the alpha byte, the intensity T it maps to, and the colour, afterglow and blur
// balances.
struct BalanceCase {
    uint32_t alpha;
    int32_t t, cb, ab, bb;
};

class BalanceTest : public ::testing::TestWithParam<BalanceCase> {};

} // namespace

TEST_P(BalanceTest, AlphaGivesTheThreeBalances)
{
    const BalanceCase& c = GetParam();
    // The colour bytes must play no part.
    for (uint32_t rgb : {0x000000u, 0x6BB7FAu, 0xFFFFFFu}) {
        const uint32_t colour = c.alpha << 24 | rgb;
        EXPECT_EQ(AlphaToIntensity(c.alpha), c.t);
        const Words r = WordsOf(ComputeBalances(colour));
        // Only words 2 to 4 are filled; the colour words and the last two come out zero.
        EXPECT_EQ(r, (Words{0, 0, Word(c.cb), Word(c.ab), Word(c.bb), 0, 0})) << std::hex << colour;
        // The three balances add up to 100 in every row, negative ones included: alpha 0 gives 5 -
        // 8 + 103.
        EXPECT_EQ(static_cast<int32_t>(r[2]) + static_cast<int32_t>(r[3]) + static_cast<int32_t>(r[4]), 100);
    }
}

// Each row reads alpha, T, colour, afterglow, blur. For example, alpha 138 gives T 68 and balances
// 32 + 27 + 41 = 100.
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
    // AutoColorization is 0, so sets are read from the controls.
    OpenWith(0);
    ASSERT_FALSE(Control<wxCheckBox>(ID_AUTO_COLOUR_CHECK)->GetValue());
    // Right after load, the record equals the compositor's state file word for word.
    const Words record = WordsOf(window->GetColorizationRecord());
    EXPECT_EQ(record, kBaseline);

    // The swatch's own alpha is not what goes out: the transparency slider's is.
    SetMainControls(200, 0x7F102030, 40);
    // Alpha 0xC8 is slider value 200 over the swatch's 102030, in both colour words. 40 is the
    // balance slider and 55 the baseline's blur balance. 10, 1 and 1 are put in whatever the
    // baseline holds there (7, 0 and 1).
    const Words expected = {0xC8102030, 0xC8102030, 40, 10, 55, 1, 1};
    EXPECT_EQ(OnlySetSentBy([&] { window->ApplyColorization(false); }), expected);
    EXPECT_EQ(OnlySetSentBy([&] { window->ApplyColorization(false); }), expected)
        << "a second call with the same controls sends the same set";
    // Sending a set must not write into the record kept as the baseline.
    EXPECT_EQ(WordsOf(window->GetColorizationRecord()), record) << "the baseline is only ever copied";
    EXPECT_EQ(CompositorHolds(), expected) << "the set reached the compositor";
}

namespace {

// A forced refresh sends a first set whose colour word is one higher, then the real set;
// `firstColour` is that first word.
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
    // The transparency slider, not the swatch's 0xFF, gives the alpha: 200 over 102030 is
    // 0xC8102030.
    const uint32_t colour = uint32_t(c.transparency) << 24 | c.rgb;
    const Words set = {colour, colour, 40, 10, 55, 1, 1};

    SentSets().clear();
    // A forced call must send two sets.
    window->ApplyColorization(true);
    ASSERT_EQ(SentSets().size(), 2u);
    Words first = set;
    first[0] = c.firstColour; // only the colour word differs; the afterglow colour stays
    EXPECT_EQ(WordsOf(SentSets()[0]), first);
    EXPECT_EQ(WordsOf(SentSets()[1]), set);
    EXPECT_EQ(CompositorHolds(), set) << "the compositor ends with the set itself";
    EXPECT_EQ(WordsOf(window->GetColorizationRecord()), kBaseline);
}

// Adding one carries through the word: 0xC8102030 + 1 = 0xC8102031, 0xC81020FF + 1 = 0xC8102100,
// and 0xFFFFFFFF + 1 wraps the whole word, alpha included, to 0.
INSTANTIATE_TEST_SUITE_P(
    Colours, ForcedRefreshTest,
    ::testing::Values(RefreshCase{"plain", 200, 0x102030, 0xC8102031},
                      RefreshCase{"blueCarriesIntoGreen", 200, 0x1020FF, 0xC8102100},
                      RefreshCase{"allOnesWrapToZero", 255, 0xFFFFFF, 0x00000000}),
    [](const ::testing::TestParamInfo<RefreshCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Sets sent in automatic mode

namespace {

// A row holds the colour ScopedWallpaperColour reports, alpha included, and the colour and blur
// balances expected from it.
struct AutoCase {
    const char* name;
    uint32_t wallpaper;
    int32_t colorBalance, blurBalance;
};

class AutomaticTest : public ColourTest, public ::testing::WithParamInterface<AutoCase> {};

} // namespace

TEST_P(AutomaticTest, ColourAndBalancesComeFromTheWallpaperColour)
{
    const AutoCase& c = GetParam();
    OpenWith(1);
    if (!window->GetDesktopWallpaper())
        GTEST_SKIP() << "no desktop background settings (schema org.gnome.desktop.background) on this machine";
    // Installs the row's colour for this scope; the controls set next are values that must play no
    // part in the set.
    ScopedWallpaperColour wallpaper(window->GetColorizationServices(), c.wallpaper);
    // Controls that would give another set if they were read.
    SetMainControls(17, 0xFF010203, 44);

    // The same wallpaper colour is used for a plain and a forced call, and both must end with the
    // same set.
    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "forced" : "plain");
        SentSets().clear();
        window->ApplyColorization(force);
        // Every row follows colour balance T - 10 and blur balance 100 - T, with T the intensity
        // BalanceTest lists for the alpha. For example, alpha 191 has T 96, giving 86 and 4, which
        // with afterglow 10 make 100.
        const Words expected = {c.wallpaper, c.wallpaper, Word(c.colorBalance), 10, Word(c.blurBalance), 1, 1};
        ASSERT_EQ(SentSets().size(), force ? 2u : 1u);
        EXPECT_EQ(WordsOf(SentSets().back()), expected);
        // Only the forced call sends the preliminary set, whose colour is the wallpaper colour
        // plus one.
        if (force)
            EXPECT_EQ(SentSets().front().color, c.wallpaper + 1);
    }
    // The plain call builds one set, and the forced call builds one set and sends it twice, so
    // there are two calls in all.
    EXPECT_EQ(ScopedWallpaperColour::Calls(), 2) << "one wallpaper call per set built";
    EXPECT_EQ(ScopedWallpaperColour::Seen(), window->GetDesktopWallpaper());
    EXPECT_EQ(WordsOf(window->GetColorizationRecord()), kBaseline);
}

// Alpha 0 has T -3, giving colour balance -13 and blur 103. Alpha 255 has T 130, giving 120 and
// -30. Alphas 5 and 6 both have T 0.
INSTANTIATE_TEST_SUITE_P(
    Alphas, AutomaticTest,
    ::testing::Values(AutoCase{"alpha191", 0xBF123456, 86, 4},
                      // Nothing is clamped: negative balances go out as two's complement words.
                      AutoCase{"alpha0", 0x00ABCDEF, -13, 103}, AutoCase{"alpha5", 0x05ABCDEF, -10, 100},
                      AutoCase{"alpha6", 0x06ABCDEF, -10, 100}, AutoCase{"alpha255", 0xFFABCDEF, 120, -30}),
    [](const ::testing::TestParamInfo<AutoCase>& info) { return std::string(info.param.name); });

// With the function pointer cleared, automatic mode must still send a set, built from the controls
// as in manual mode.
TEST_F(ColourTest, AutomaticModeWithoutAWallpaperColourTakesTheManualPath)
{
    OpenWith(1);
    ASSERT_TRUE(Control<wxCheckBox>(ID_AUTO_COLOUR_CHECK)->GetValue());
    velmora::platform::ColorizationServices& services = window->GetColorizationServices();
    const velmora::platform::GetWallpaperColorFn real = services.getWallpaperColor;
    // The pointer is cleared only after Open and is restored right after the call, before the
    // result is checked.
    services.getWallpaperColor = nullptr;
    SetMainControls(200, 0xFF102030, 40);
    const Words sent = OnlySetSentBy([&] { window->ApplyColorization(false); });
    services.getWallpaperColor = real;
    EXPECT_EQ(sent, (Words{0xC8102030, 0xC8102030, 40, 10, 55, 1, 1}));
}

TEST_F(ColourTest, AutomaticModeWithAFailingWallpaperCallTakesTheManualPath)
{
    OpenWith(1);
    if (!window->GetDesktopWallpaper())
        GTEST_SKIP() << "no desktop background settings (schema org.gnome.desktop.background) on this machine";
    ASSERT_TRUE(Control<wxCheckBox>(ID_AUTO_COLOUR_CHECK)->GetValue());
    SetMainControls(200, 0xFF102030, 40);
    // Whatever a failed call left in the word is no colour; a success code
    // other than 0 still gives one.
    for (const int32_t result : {int32_t(0x80004005u), int32_t(0x800706BAu), 1}) {
        SCOPED_TRACE(result);
        // Each iteration installs its own scope, which resets the call count to zero, so one call
        // per iteration is checked.
        ScopedWallpaperColour wallpaper(window->GetColorizationServices(), 0xBF123456, result);
        // Both hex results have the top bit set and so are negative as int32, taking the manual
        // set. Result 1 takes the wallpaper set with balances 86 and 4.
        const Words expected = result < 0 ? Words{0xC8102030, 0xC8102030, 40, 10, 55, 1, 1}
                                          : Words{0xBF123456, 0xBF123456, 86, 10, 4, 1, 1};
        EXPECT_EQ(OnlySetSentBy([&] { window->ApplyColorization(false); }), expected);
        EXPECT_EQ(ScopedWallpaperColour::Calls(), 1);
    }
}

// ---------------------------------------------------------------------------
// The real desktop background

namespace {

struct Pixel {
    uint8_t r, g, b;
};

// Pixels are in row order: index i sits at column i % width, row i / width.
struct Picture {
    int width, height;
    std::vector<Pixel> pixels;
};

// Appends `count` pixels cycling through `shades`.
void Fill(std::vector<Pixel>& pixels, int count, std::initializer_list<Pixel> shades)
{
    // Shades repeat in order, so 900 pixels over three shades give 300 of each.
    for (int i = 0; i < count; ++i)
        pixels.push_back(shades.begin()[i % shades.size()]);
}

// A single colour, 200/40/90, covers all 1200 pixels, so it is its own dominant colour.
Picture Solid()
{
    Picture p{40, 30, {}};
    Fill(p.pixels, 40 * 30, {{200, 40, 90}});
    return p;
}

// A photo-like mix: one hue in three shades of a single bin, more grey pixels
// than that, a near-grey just below the chroma threshold in one bin with more
// pixels still, the same hue one bin over, and a few other hues, one of them
// in a lower bin.
Picture Photo()
{
    // The counts are 1000 grey, 900 in three shades of one bin, 950 near-grey, 300 in a lower bin,
    // 200 one bin over and 150 red: 3500 = 70 x 50 in all.
    Picture p{70, 50, {}};
    Fill(p.pixels, 1000, {{120, 121, 119}});
    // 48/130/200, 48/128/195 and 50/140/207 all fall in bin 0x38C by their top four bits, so that
    // bin counts 900.
    Fill(p.pixels, 900, {{48, 130, 200}, {48, 128, 195}, {50, 140, 207}});
    // Chroma is 131 - 100 = 31, one below the threshold, so these 950 pixels count for no bin.
    Fill(p.pixels, 950, {{100, 131, 110}});
    Fill(p.pixels, 300, {{16, 160, 48}});
    // 64/130/200 has red's top bits at 4, one bin over from the 900, so binning that merged
    // neighbours would change the winner.
    Fill(p.pixels, 200, {{64, 130, 200}});
    Fill(p.pixels, 150, {{250, 20, 20}});
    return p;
}

// Two hues with as many counted pixels each: the lower bin, the one with less
// red, wins. The winner's chroma is exactly the threshold.
Picture Tie()
{
    // 200/30/30 (bin 0xC11) and 20/52/30 (bin 0x131, chroma 52 - 20 = 32) count 500 each; the 600
    // greys count for none.
    Picture p{40, 40, {}};
    Fill(p.pixels, 500, {{200, 30, 30}});
    Fill(p.pixels, 500, {{20, 52, 30}});
    Fill(p.pixels, 600, {{90, 90, 90}});
    return p;
}

// No pixel has chroma 32: the mean of all pixels.
Picture Grey()
{
    Picture p{30, 20, {}};
    // Chroma here is at most 20 (130 - 110), so no pixel counts and the mean of all 600 is taken.
    Fill(p.pixels, 300, {{100, 100, 100}, {100, 100, 100}, {101, 101, 101}});
    Fill(p.pixels, 300, {{110, 120, 130}, {60, 60, 61}});
    return p;
}

// The dominant-colour rule worked out on the pixels as they were written.
uint32_t DominantOf(const std::vector<Pixel>& pixels)
{
    // `bins` holds every pixel of a bin, counted or not, because the mean is over the whole bin;
    // `counted` holds only pixels with chroma 32 or more.
    std::map<int, std::vector<Pixel>> bins;
    std::map<int, int> counted;
    for (const Pixel& p : pixels) {
        // The top four bits of each channel make a 12-bit bin with red highest; for example,
        // 48/130/200 gives 0x38C.
        const int bin = (p.r >> 4) << 8 | (p.g >> 4) << 4 | p.b >> 4;
        bins[bin].push_back(p);
        if (std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) >= 32)
            ++counted[bin];
    }
    // With no counted bin the loop below never replaces this, so the mean is over every pixel.
    const std::vector<Pixel>* chosen = &pixels;
    int most = 0;
    // Only a strictly greater count replaces, and std::map runs in ascending key order, so on a
    // tie the lowest bin stays chosen.
    for (const auto& [bin, n] : counted) // ascending bins: the first of the largest stays
        if (n > most) {
            most = n;
            chosen = &bins[bin];
        }
    double r = 0, g = 0, b = 0;
    for (const Pixel& p : *chosen) {
        r += p.r;
        g += p.g;
        b += p.b;
    }
    const double n = static_cast<double>(chosen->size());
    // Each mean is rounded half away from zero. For Photo, red is (300*48 + 300*48 + 300*50) / 900
    // = 48.67, so 49.
    return uint32_t(std::lround(r / n)) << 16 | uint32_t(std::lround(g / n)) << 8 | uint32_t(std::lround(b / n));
}

void WritePng(const std::string& path, const Picture& picture)
{
    // The image is built without alpha, so the PNG holds opaque RGB pixels.
    wxImage image(picture.width, picture.height, false);
    for (int i = 0; i < picture.width * picture.height; ++i) {
        const Pixel& p = picture.pixels[i];
        image.SetRGB(i % picture.width, i / picture.width, p.r, p.g, p.b);
    }
    // The parent folder is created first, with mode 0700.
    TempStore::MakeDirs(path.substr(0, path.rfind('/')), 0700);
    ASSERT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG)) << path;
}

// The desktop's background settings, put back to their defaults afterwards.
class BackgroundSettings {
public:
    BackgroundSettings()
    {
        // The schema is looked up first because creating GSettings for a schema that is not
        // installed aborts the process. A missing schema leaves `settings` null.
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        GSettingsSchema* schema =
            source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.background", TRUE) : nullptr;
        if (!schema)
            return;
        g_settings_schema_unref(schema);
        settings = g_settings_new("org.gnome.desktop.background");
    }
    ~BackgroundSettings()
    {
        if (!settings)
            return;
        // Both keys the tests set are reset, then the reference taken in the constructor is
        // dropped.
        g_settings_reset(settings, "picture-uri");
        g_settings_reset(settings, "primary-color");
        g_object_unref(settings);
    }
    BackgroundSettings(const BackgroundSettings&) = delete;
    BackgroundSettings& operator=(const BackgroundSettings&) = delete;

    bool Available() const { return settings != nullptr; }
    // Needs Available() to be true; returns whether GSettings accepted the value.
    bool Set(const char* key, const std::string& value) { return g_settings_set_string(settings, key, value.c_str()); }

private:
    GSettings* settings = nullptr;
};

std::string FileUri(const std::string& path)
{
    // A failed conversion gives null, which becomes an empty string; the GLib string is freed
    // after copying.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string result = uri ? uri : "";
    g_free(uri);
    return result;
}

struct BackgroundCase {
    const char* name;
    std::function<Picture()> picture; // none: the picture file does not exist
};

class BackgroundTest : public ColourTest, public ::testing::WithParamInterface<BackgroundCase> {};

} // namespace

TEST_P(BackgroundTest, AutomaticColourIsTheDominantColourOfThePicture)
{
    const BackgroundCase& c = GetParam();
    BackgroundSettings background;
    if (!background.Available())
        GTEST_SKIP() << "the schema org.gnome.desktop.background is not installed";

    // Each picture goes in its own file inside the sandbox; for the missing row this file is never
    // written.
    const std::string path = sandbox.InFolder(std::string("pictures/") + c.name + ".png");
    const uint32_t primary = 0x1A2B3C;
    // With no picture file, the primary colour 1a2b3c is what the automatic set must carry.
    uint32_t expected = primary;
    if (c.picture) {
        const Picture picture = c.picture();
        ASSERT_EQ(picture.pixels.size(), size_t(picture.width * picture.height));
        WritePng(path, picture);
        expected = DominantOf(picture.pixels);
    }
    // The picture URI is set even for the missing row, so the settings then name a file that does
    // not exist.
    ASSERT_TRUE(background.Set("picture-uri", FileUri(path)));
    ASSERT_TRUE(background.Set("primary-color", "#1a2b3c"));

    OpenWith(std::nullopt); // nothing stored: automatic colouring is on
    // Unlike AutomaticTest, a missing wallpaper object is a failure here, because the schema was
    // found.
    ASSERT_NE(window->GetDesktopWallpaper(), nullptr);
    ASSERT_TRUE(Control<wxCheckBox>(ID_AUTO_COLOUR_CHECK)->GetValue());
    // Alpha 0xA8 always: T = 84, so colour balance 74 and blur balance 16.
    const uint32_t colour = 0xA8000000 | expected;
    // The expected colour fills both colour words, with afterglow 10 and the last two words 1.
    EXPECT_EQ(OnlySetSentBy([&] { window->ApplyColorization(false); }),
              (Words{colour, colour, 74, 10, 16, 1, 1}))
        << std::hex << "expected colour " << expected;
}

// The missing row has no picture function, so only the primary colour is checked for it.
INSTANTIATE_TEST_SUITE_P(Pictures, BackgroundTest,
                         ::testing::Values(BackgroundCase{"solid", Solid}, BackgroundCase{"photo", Photo},
                                           BackgroundCase{"tie", Tie}, BackgroundCase{"grey", Grey},
                                           BackgroundCase{"missing", nullptr}),
                         [](const ::testing::TestParamInfo<BackgroundCase>& info) {
                             return std::string(info.param.name);
                         });

// The pictures above must tell a correct rule from plausible wrong ones;
// otherwise a passing test above proves little.
TEST(BackgroundPictures, DiscriminateTheRule)
{
    // The three-shade bin wins. Its means 48.67, 132.67 and 200.67 round to 49, 133 and 201.
    EXPECT_EQ(DominantOf(Photo().pixels), 0x3185C9u) << "mean of the three shades, rounded";
    // The tie falls to the lower bin 0x131, which holds a single shade, so its own 20/52/30 comes
    // back.
    EXPECT_EQ(DominantOf(Tie().pixels), 0x14341Eu);
    // Red is (200*100 + 100*101 + 150*110 + 150*60) / 600 = 92.67, giving 0x5D. Green and blue
    // give 95.17 and 97.92, so 0x5F and 0x62.
    EXPECT_EQ(DominantOf(Grey().pixels), 0x5D5F62u) << "mean of all pixels, rounded";
}

// ---------------------------------------------------------------------------
// The glass swatch

namespace {

// Answers the next colour dialogs without showing them.
class ColourDialogAnswer : public wxModalDialogHook {
public:
    // Registers itself at construction, so each modal dialog shown while it lives goes through
    // Enter.
    ColourDialogAnswer(const wxColour& choice, int answer) : choice(choice), answer(answer) { Register(); }

    int shown = 0;
    wxColourData initial;

protected:
    // A value other than wxID_NONE returned from Enter makes wxWidgets skip showing the dialog and
    // use that value as its result. `shown` counts these calls.
    int Enter(wxDialog* dialog) override
    {
        ++shown;
        wxColourDialog* colourDialog = dynamic_cast<wxColourDialog*>(dialog);
        if (!colourDialog) {
            ADD_FAILURE() << "a dialog other than the colour dialog was shown";
            return wxID_CANCEL;
        }
        // Keeps the data the dialog was opened with, so tests can check its starting colour and
        // custom colours.
        initial = colourDialog->GetColourData();
        // The user's choice, where the dialog keeps it until it is confirmed.
        colourDialog->GetColourData().SetColour(choice);
        // The choice is also handed to the dialog's native side.
        SetNativeColourDialogChoice(colourDialog, choice);
        return answer;
    }

private:
    wxColour choice;
    int answer;
};

class SwatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A bare frame, not the settings window, so the swatch is tested on its own.
        frame = new wxFrame(nullptr, wxID_ANY, "swatch");
        swatch = new wxGlassButton(frame, ID_MAIN_COLOUR_BUTTON, wxDefaultPosition, wxSize(64, 64), wxBU_AUTODRAW,
                                   wxDefaultValidator, "button");
        // Each raised change event is recorded, and each must come from the swatch with its id.
        frame->Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent& event) {
            raised.push_back(event.GetColour());
            EXPECT_EQ(event.GetEventObject(), swatch);
            EXPECT_EQ(event.GetId(), ID_MAIN_COLOUR_BUTTON);
        });
    }
    void TearDown() override
    {
        // Top-level windows are deleted at idle time, so idle processing runs before the next test
        // starts.
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }

    void Click()
    {
        // A button event goes straight to the swatch's handler, with no mouse input.
        wxCommandEvent event(wxEVT_BUTTON, swatch->GetId());
        event.SetEventObject(swatch);
        swatch->GetEventHandler()->ProcessEvent(event);
    }

    // Returns the swatch's current label bitmap as an image, so its pixels can be read.
    wxImage Tile() const { return swatch->GetBitmapLabel().ConvertToImage(); }

    static wxColour PixelOf(const wxImage& image, int x, int y)
    {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    }
    static std::string HexAt(const wxImage& image, int x, int y)
    {
        // Gives HTML form, upper-case hex, for example #666666.
        return PixelOf(image, x, y).GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
    }
    static int Brightness(const wxColour& c) { return c.Red() + c.Green() + c.Blue(); }

    wxFrame* frame = nullptr;
    wxGlassButton* swatch = nullptr;
    std::vector<wxColour> raised;
};

} // namespace

TEST_F(SwatchTest, IsADistinctClassUnderTheBitmapButtonsClassInfo)
{
    // The swatch reports the bitmap button's class info, yet dynamic_cast still tells it apart
    // from a plain bitmap button.
    EXPECT_EQ(swatch->GetClassInfo(), wxCLASSINFO(wxBitmapButton));
    wxWindow* asWindow = swatch;
    EXPECT_NE(dynamic_cast<wxGlassButton*>(asWindow), nullptr);
    wxBitmapButton plain(frame, wxID_ANY, wxBitmap(8, 8));
    EXPECT_EQ(dynamic_cast<wxGlassButton*>(static_cast<wxWindow*>(&plain)), nullptr);
    // The label bitmap takes the 64 x 64 size the swatch was created with.
    EXPECT_EQ(swatch->GetBitmapLabel().GetSize(), wxSize(64, 64));
    EXPECT_EQ(swatch->GetName(), "button");
}

TEST_F(SwatchTest, ColourRoundTripsAndPaletteAlphaReplacesTheStoredOne)
{
    swatch->SetColour(0xC0102030);
    // Before any palette is set, the colour comes back exactly as set.
    EXPECT_EQ(swatch->GetColour(), 0xC0102030u) << "no palette yet";
    swatch->SetPalette(glassPalette);
    EXPECT_EQ(swatch->GetColour(), 0xC0102030u) << "16/32/48 is no palette colour";

    // The last palette entry is left out. Each other entry, set with alpha 0xFF, comes back with
    // the entry's own alpha.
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
    palette[kPaletteSize - 1] = wxColour(255, 255, 255, 255); // the compositor's colour was white
    swatch->SetPalette(palette);
    // White matches entry 15 before entry 16, so the earlier entry's alpha 0xC4, which is 196, is
    // used.
    swatch->SetColour(0xFFFFFFFF);
    EXPECT_EQ(swatch->GetColour(), 0xC4FFFFFFu) << "entry 15, alpha 196";
    // MatchPalette compares RGB only, so white with alpha 10 still gets 196.
    EXPECT_EQ(Argb(swatch->MatchPalette(wxColour(255, 255, 255, 10))), 0xC4FFFFFFu);
    EXPECT_EQ(Argb(swatch->MatchPalette(wxColour(1, 2, 3, 10))), 0x0A010203u) << "no match keeps its alpha";
}

TEST_F(SwatchTest, DrawsAGlassTileInAGreyFrame)
{
    // One opaque and one nearly clear colour are used; the frame and shading are checked for both.
    for (uint32_t colour : {0xFF3060C0u, 0x20C03020u}) {
        SCOPED_TRACE(colour);
        swatch->SetColour(colour);
        const wxImage tile = Tile();
        ASSERT_EQ(tile.GetSize(), wxSize(64, 64));
        // A one-pixel grey square from (4, 4) to (60, 60); only its corner
        // pixels are blended by the toolkit's antialiasing.
        for (int i = 5; i <= 59; ++i) {
            // Positions 5 to 59 skip the four corner pixels.
            EXPECT_EQ(HexAt(tile, 4, i), "#666666") << "left side at y " << i;
            EXPECT_EQ(HexAt(tile, i, 4), "#666666") << "top side at x " << i;
            EXPECT_EQ(HexAt(tile, 60, i), "#666666") << "right side at y " << i;
            EXPECT_EQ(HexAt(tile, i, 60), "#666666") << "bottom side at x " << i;
            EXPECT_EQ(HexAt(tile, 3, i), "#FFFFFF") << "outside the frame";
            EXPECT_EQ(HexAt(tile, i, 3), "#FFFFFF") << "outside the frame";
        }
        const wxColour topLeft = PixelOf(tile, 10, 10), middle = PixelOf(tile, 32, 32),
                       bottomRight = PixelOf(tile, 54, 54);
        // Brightness falls from top left through the middle to bottom right.
        EXPECT_GT(Brightness(topLeft), Brightness(middle));
        EXPECT_GT(Brightness(middle), Brightness(bottomRight));
        // The tile is a shade of the colour: its strongest channel stays the strongest.
        const wxColour base((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
        // Returns the index of the strongest channel, with red winning ties, then green.
        auto strongest = [](const wxColour& c) {
            return c.Red() >= c.Green() && c.Red() >= c.Blue() ? 0 : c.Green() >= c.Blue() ? 1 : 2;
        };
        EXPECT_EQ(strongest(middle), strongest(base));
        EXPECT_EQ(strongest(bottomRight), strongest(base));
    }
}

TEST_F(SwatchTest, SetPaletteAloneNeitherRedrawsNorChangesTheColour)
{
    swatch->SetColour(0x80102030);
    // A red label replaces the drawn tile; had SetPalette redrawn, the middle pixel would no
    // longer be red.
    wxBitmap marker(64, 64);
    {
        wxMemoryDC dc(marker);
        dc.SetBackground(*wxRED_BRUSH);
        dc.Clear();
    }
    swatch->SetBitmapLabel(marker);

    wxColour palette[kPaletteSize];
    std::copy(std::begin(glassPalette), std::end(glassPalette), palette);
    // Entry 4 now holds the swatch's RGB 16/32/48 with alpha 150, so the colour matches it.
    palette[3] = wxColour(16, 32, 48, 150);
    swatch->SetPalette(palette);
    EXPECT_EQ(PixelOf(Tile(), 32, 32), *wxRED) << "no tile was drawn";
    // 0x96 is 150: the palette's alpha replaced the 0x80 set before.
    EXPECT_EQ(swatch->GetColour(), 0x96102030u) << "same colour, now with the palette's alpha";
}

namespace {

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
    // The swatch starts at 0x80102030 with the glass palette, and the dialog must receive both.
    swatch->SetColour(0x80102030);
    const wxImage before = Tile();

    ColourDialogAnswer dialog(c.choice, c.answer);
    Click();

    ASSERT_EQ(dialog.shown, 1);
    EXPECT_EQ(Argb(dialog.initial.GetColour()), 0x80102030u) << "the dialog starts at the current colour";
    // The dialog's custom colours are the palette's entries except the last, compared by RGB
    // alone.
    for (int i = 0; i < kPaletteSize - 1; ++i)
        EXPECT_EQ(dialog.initial.GetCustomColour(i).GetRGB(), glassPalette[i].GetRGB()) << "custom colour " << i;

    if (c.raised) {
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(Argb(raised[0]), *c.raised);
        EXPECT_EQ(swatch->GetColour(), *c.raised);
        // The middle pixel must change, showing the tile was drawn again.
        EXPECT_NE(PixelOf(Tile(), 32, 32), PixelOf(before, 32, 32)) << "the tile shows the new colour";
    } else {
        EXPECT_TRUE(raised.empty());
        EXPECT_EQ(swatch->GetColour(), 0x80102030u);
        const wxImage after = Tile();
        // All 64 x 64 x 3 RGB bytes must match, so a cancelled dialog leaves the tile as it was.
        EXPECT_EQ(memcmp(after.GetData(), before.GetData(), 64 * 64 * 3), 0) << "the tile is as it was";
    }
}

// 255/0/153 comes back with palette alpha 0x8A, which is 138. 1/2/3 comes back opaque. Cancel
// raises nothing.
INSTANTIATE_TEST_SUITE_P(
    Endings, SwatchClickTest,
    ::testing::Values(ClickCase{"paletteColourGetsItsAlpha", wxColour(255, 0, 153), wxID_OK, 0x8AFF0099u},
                      ClickCase{"otherColourIsOpaque", wxColour(1, 2, 3), wxID_OK, 0xFF010203u},
                      ClickCase{"cancelled", wxColour(255, 0, 153), wxID_CANCEL, std::nullopt}),
    [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The Colours page

namespace {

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
    // Sliders and tips get marker values, so a row that leaves them alone can be told from one
    // that sets them.
    Transparency()->SetValue(77);
    Transparency()->SetToolTip("before");
    Balance()->SetValue(22);
    Balance()->SetToolTip("before");

    const Words sent = OnlySetSentBy([&] { PickSwatchColour(ID_MAIN_COLOUR_BUTTON, c.chosen); });

    // Rows without values expect 77 and 22 to remain.
    const int transparency = c.transparency.value_or(77), balance = c.balance.value_or(22);
    EXPECT_EQ(Transparency()->GetValue(), transparency);
    EXPECT_EQ(Balance()->GetValue(), balance);
    EXPECT_EQ(Tip(Transparency()), c.transparencyTip);
    EXPECT_EQ(Tip(Balance()), c.balanceTip);
    // The sent colour has the transparency slider as alpha over the chosen RGB; for alpha138 that
    // is 150 (0x96) over FF0099.
    const uint32_t colour = uint32_t(transparency) << 24 | (Argb(c.chosen) & 0xFFFFFF);
    EXPECT_EQ(sent, (Words{colour, colour, Word(balance), 10, 55, 1, 1}));
}

// Each balance equals BalanceTest's colour balance for the alpha (138 gives 32). The transparency
// tip is the slider over 255, so 150 / 255 = 58.8%. Alphas 255 and 0 leave both sliders alone, yet
// a set still goes out.
INSTANTIATE_TEST_SUITE_P(
    Alphas, MainColourTest,
    ::testing::Values(
        MainColourCase{"alpha138", wxColour(255, 0, 153, 138), 32, 150, "32%", "58.8%"},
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
        // Tips show value / 255 as a percent with one decimal: 128 gives 50.2% and 1 gives 0.4%.
        EXPECT_EQ(Tip(Transparency()), t.tip);
        // The slider's value becomes the alpha of the colour sent.
        EXPECT_EQ(sent[0] >> 24, uint32_t(t.value));
    }
    for (int balance : {0, 45, 100}) {
        const Words sent = OnlySetSentBy([&] { Slide(ID_BALANCE_SLIDER, balance); });
        EXPECT_EQ(Tip(Balance()), wxString::Format("%d%%", balance));
        // The balance slider's value is word 2 of the set, unchanged.
        EXPECT_EQ(sent[2], uint32_t(balance));
    }
}

TEST_F(ColourTest, InactiveTransparencyTipIsScaledByTheThemeWhileTheBoxIsChecked)
{
    // Manual mode with theme opacity 40 makes the theme factor 0.4.
    OpenWith(0, 40);
    ASSERT_TRUE(Control<wxCheckBox>(ID_THEME_TRANSPARENCY_CHECK)->GetValue());
    // Inactive frames stop following the main colour, so the inactive slider's own value feeds its
    // tip.
    Check(ID_USE_MAIN_COLOUR_CHECK, false);
    Slide(ID_INACTIVE_TRANSPARENCY_SLIDER, 255);
    // 255 / 255 scaled by 0.4 shows 40.0%.
    EXPECT_EQ(Tip(InactiveTransparency()), "40.0%");
    Check(ID_THEME_TRANSPARENCY_CHECK, false);
    EXPECT_EQ(Tip(InactiveTransparency()), "100.0%");
    Check(ID_THEME_TRANSPARENCY_CHECK, true);
    EXPECT_EQ(Tip(InactiveTransparency()), "40.0%");

    // While inactive frames follow the main colour, the box's tip shows the
    // main transparency, whatever slider 116 still holds.
    Check(ID_USE_MAIN_COLOUR_CHECK, true);
    Slide(ID_TRANSPARENCY_SLIDER, 51);
    ASSERT_NE(InactiveTransparency()->GetValue(), 51);
    Check(ID_THEME_TRANSPARENCY_CHECK, false);
    // 51 / 255 is 20.0% unscaled, since the theme box is now off.
    EXPECT_EQ(Tip(InactiveTransparency()), "20.0%");
}

namespace {

// The visual style's opacity as stored and what the Colours page shows and
// derives from it, with the main transparency at 255 and the main balance at
// 100. An opacity outside 0..100 is a style that defines none.
struct ThemeOpacityCase {
    const char* name;
    std::optional<int> opacity;
    const wchar_t* boxTip; // check box 117
    const char* loadedTip; // slider 116 as loaded, at 255
    const char* movedTip;  // slider 116 moved to 51
    int derivedBalance;    // slider 118 while no inactive balance is stored
};

class ThemeOpacityTest : public ColourTest, public ::testing::WithParamInterface<ThemeOpacityCase> {};

} // namespace

TEST_P(ThemeOpacityTest, BoxTipAndInactiveValuesFollowAnOpacityInRangeOnly)
{
    const ThemeOpacityCase& c = GetParam();
    Words baseline = kBaseline;
    baseline[0] = 0xFF112233; // main transparency 255
    baseline[2] = 100;        // main colour balance
    // The main colour is fully opaque with balance 100, so the derived values equal the theme
    // factor as a percent.
    OpenWith(0, c.opacity, {}, baseline);
    ASSERT_EQ(Transparency()->GetValue(), 255);
    ASSERT_EQ(Balance()->GetValue(), 100);
    ASSERT_TRUE(Control<wxCheckBox>(ID_THEME_TRANSPARENCY_CHECK)->GetValue());
    ASSERT_TRUE(Control<wxCheckBox>(ID_USE_MAIN_COLOUR_CHECK)->GetValue());
    ASSERT_FALSE(Control<wxCheckBox>(ID_INACTIVE_BALANCE_CHECK)->GetValue());
    // This row's default must follow the derived balance.
    const SettingDescriptor* balanceRow = FindSetting(ID_INACTIVE_BALANCE_SLIDER);

    // As loaded.
    EXPECT_EQ(Tip(Control<wxCheckBox>(ID_THEME_TRANSPARENCY_CHECK)), wxString(c.boxTip));
    EXPECT_EQ(Tip(InactiveTransparency()), c.loadedTip);
    EXPECT_EQ(InactiveBalance()->GetValue(), c.derivedBalance);
    // The derived balance is also the row's default, so it is not stored as a user choice.
    EXPECT_EQ(balanceRow->defaultValue, c.derivedBalance);

    // The same through the handlers.
    Check(ID_USE_MAIN_COLOUR_CHECK, false);
    // 51 / 255 = 20% scaled by the factor gives 8.6% for 43 and 15.0% for 75.
    Slide(ID_INACTIVE_TRANSPARENCY_SLIDER, 51);
    EXPECT_EQ(Tip(InactiveTransparency()), c.movedTip);
    // Ticking and unticking the box re-derives the balance through the handler.
    Check(ID_INACTIVE_BALANCE_CHECK, true);
    Check(ID_INACTIVE_BALANCE_CHECK, false);
    EXPECT_EQ(InactiveBalance()->GetValue(), c.derivedBalance);
    EXPECT_EQ(balanceRow->defaultValue, c.derivedBalance);
    EXPECT_EQ(Tip(InactiveBalance()), wxString::Format("%d%%", c.derivedBalance));
}

// In range, the factor is the opacity / 100. 101, 1000, -50 and the int32 limits give factor 1,
// the same as no opacity.
INSTANTIATE_TEST_SUITE_P(
    Opacities, ThemeOpacityTest,
    ::testing::Values(
        ThemeOpacityCase{"none", std::nullopt, L"Текущие настройки темы: 100%", "100.0%", "20.0%", 100},
        ThemeOpacityCase{"opacity43", 43, L"Текущие настройки темы: 43%", "43.0%", "8.6%", 43},
        ThemeOpacityCase{"opacity0", 0, L"Текущие настройки темы: 0%", "0.0%", "0.0%", 0},
        ThemeOpacityCase{"opacity75", 75, L"Текущие настройки темы: 75%", "75.0%", "15.0%", 75},
        ThemeOpacityCase{"opacity100", 100, L"Текущие настройки темы: 100%", "100.0%", "20.0%", 100},
        // Out of range: as if the style defined no opacity.
        ThemeOpacityCase{"opacity101", 101, L"Текущие настройки темы: 100%", "100.0%", "20.0%", 100},
        ThemeOpacityCase{"opacity1000", 1000, L"Текущие настройки темы: 100%", "100.0%", "20.0%", 100},
        ThemeOpacityCase{"opacityMinus50", -50, L"Текущие настройки темы: 100%", "100.0%", "20.0%", 100},
        ThemeOpacityCase{"opacityInt32Min", INT32_MIN, L"Текущие настройки темы: 100%", "100.0%", "20.0%", 100},
        ThemeOpacityCase{"opacityInt32Max", INT32_MAX, L"Текущие настройки темы: 100%", "100.0%", "20.0%", 100}),
    [](const ::testing::TestParamInfo<ThemeOpacityCase>& info) { return std::string(info.param.name); });

TEST_F(ColourTest, InactiveBalanceBoxSwitchesBetweenDerivedAndStoredBalance)
{
    Words baseline = kBaseline;
    baseline[2] = 80; // main colour balance
    // Main balance 80 and theme opacity 50 derive an inactive balance of 80 * 0.5 = 40, while 30
    // is stored.
    OpenWith(0, 50, {DwordLine("ColorizationColorBalanceInactive", 30)}, baseline);
    ASSERT_TRUE(Control<wxCheckBox>(ID_INACTIVE_BALANCE_CHECK)->GetValue());
    ASSERT_EQ(InactiveBalance()->GetValue(), 30);
    SettingDescriptor* row = FindSetting(ID_INACTIVE_BALANCE_SLIDER);

    Check(ID_INACTIVE_BALANCE_CHECK, false);
    // Unticking shows the derived 40 in a disabled slider.
    EXPECT_EQ(InactiveBalance()->GetValue(), 40);
    EXPECT_FALSE(InactiveBalance()->IsEnabled());
    EXPECT_EQ(row->defaultValue, 40);
    EXPECT_EQ(Tip(InactiveBalance()), "40%");
    // The user value 30 is gone, and the derived one is not written.
    EXPECT_EQ(UserNumber("ColorizationColorBalanceInactive"), std::nullopt) << "the derived balance is not stored";

    Check(ID_INACTIVE_BALANCE_CHECK, true);
    EXPECT_TRUE(InactiveBalance()->IsEnabled());
    // Ticking sets the row's default to -1, so the slider's 40 no longer equals it and is stored.
    EXPECT_EQ(row->defaultValue, -1);
    EXPECT_EQ(UserNumber("ColorizationColorBalanceInactive"), 40) << "the slider's value, now a choice of its own";
}

TEST_F(ColourTest, UseMainColourCopiesTheMainColourBothWays)
{
    // The user file stores an inactive colour of its own, so the box starts unticked.
    OpenWith(0, std::nullopt, {DwordLine("ColorizationColorInactive", 0x80102030)});
    ASSERT_FALSE(Control<wxCheckBox>(ID_USE_MAIN_COLOUR_CHECK)->GetValue());
    ASSERT_EQ(InactiveSwatch()->GetColour(), 0x80102030u);

    Check(ID_USE_MAIN_COLOUR_CHECK, true);
    // Ticking copies the main RGB 112233 and its transparency 0x80, which is 128, into the
    // inactive controls and disables them.
    EXPECT_EQ(InactiveSwatch()->GetColour() & 0xFFFFFF, 0x112233u);
    EXPECT_EQ(InactiveTransparency()->GetValue(), 128);
    EXPECT_FALSE(InactiveSwatch()->IsEnabled());
    EXPECT_FALSE(InactiveTransparency()->IsEnabled());
    EXPECT_EQ(UserNumber("ColorizationColorInactive"), std::nullopt) << "the main colour at load is the default";

    // With the box ticked, the main colour becomes 1/2/3 and its transparency 100.
    PickSwatchColour(ID_MAIN_COLOUR_BUTTON, wxColour(1, 2, 3, 255));
    Slide(ID_TRANSPARENCY_SLIDER, 100);
    Check(ID_USE_MAIN_COLOUR_CHECK, false);
    // Unticking keeps the copied opaque 1/2/3 and transparency 100 in controls that are enabled
    // again.
    EXPECT_EQ(InactiveSwatch()->GetColour(), 0xFF010203u);
    EXPECT_EQ(InactiveTransparency()->GetValue(), 100);
    EXPECT_TRUE(InactiveSwatch()->IsEnabled());
    EXPECT_TRUE(InactiveTransparency()->IsEnabled());
    // 100 / 255 = 39.2%.
    EXPECT_EQ(Tip(InactiveTransparency()), "39.2%");
    // The stored word takes its alpha from the slider (100 = 0x64), not from the swatch's 0xFF.
    EXPECT_EQ(UserNumber("ColorizationColorInactive"), 0x64010203);
}

TEST_F(ColourTest, AutomaticColourBoxSwitchesTheMainPanelAndIsAlwaysStored)
{
    OpenWith(0);
    // The main controls share one panel, so enabling or disabling that panel switches all of them.
    wxWindow* panel = Transparency()->GetParent();
    ASSERT_TRUE(dynamic_cast<wxPanel*>(panel));
    EXPECT_TRUE(panel->IsThisEnabled());
    EXPECT_EQ(MainSwatch()->GetParent(), panel);
    EXPECT_EQ(Balance()->GetParent(), panel);

    for (bool on : {true, false, true}) {
        // Each toggle sends exactly one set and stores 1 or 0; the 0 is written rather than
        // deleted.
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
    Cancel();
    // kBaseline's balance 33 times factor 1 gives 33.
    EXPECT_EQ(InactiveBalance()->GetValue(), 33) << "back to the derived balance";
    // Cancel restores the value, but the tip still shows the last slide.
    EXPECT_EQ(Tip(InactiveBalance()), "30%");
    Save();
    // Save likewise leaves the derived 33 and the old tip.
    EXPECT_EQ(InactiveBalance()->GetValue(), 33);
    EXPECT_EQ(Tip(InactiveBalance()), "30%");
}

// ---------------------------------------------------------------------------
// Save, Cancel and close

namespace {

enum class Ending { Cancel, Close };

class ColourBaselineTest : public ColourTest, public ::testing::WithParamInterface<Ending> {
protected:
    // Runs the ending the row names, so each test below checks Cancel and close alike.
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

    // Exactly one set goes out when the window ends.
    const Words sent = OnlySetSentBy([&] { End(); });
    // The set is rebuilt from the baseline: its colour 80112233 fills both colour words, and
    // balance 33 and blur 55 are kept. 10, 1 and 1 are put in as in every set, so the baseline's
    // 01020304 and 7 do not go out.
    EXPECT_EQ(sent, (Words{0x80112233, 0x80112233, 33, 10, 55, 1, 1}));
    EXPECT_EQ(CompositorHolds(), sent);
    // Only Cancel keeps the window, so it also puts controls and tips back: 128 / 255 = 50.2%.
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
    // Transparency 200 over 1/2/3 with balance 60; every slide and pick has already reached the
    // compositor.
    const Words saved = {0xC8010203, 0xC8010203, 60, 10, 55, 1, 1};
    ASSERT_EQ(CompositorHolds(), saved) << "every set was written to the compositor";

    SentSets().clear();
    Save();
    EXPECT_TRUE(SentSets().empty()) << "Save sends nothing";
    // Save takes what the compositor holds as the new baseline.
    EXPECT_EQ(WordsOf(window->GetColorizationRecord()), saved);
    EXPECT_EQ(Transparency()->GetValue(), 200);
    EXPECT_EQ(Balance()->GetValue(), 60);
    EXPECT_EQ(MainSwatch()->GetColour(), 0xFF010203u) << "the compositor's colour is palette entry 16, alpha 255";

    // Changes made after Save: ending must go back to the saved set, not to kBaseline.
    Slide(ID_TRANSPARENCY_SLIDER, 10);
    Slide(ID_BALANCE_SLIDER, 5);
    PickSwatchColour(ID_MAIN_COLOUR_BUTTON, wxColour(9, 9, 9, 255));
    EXPECT_EQ(OnlySetSentBy([&] { End(); }), saved);
    if (GetParam() == Ending::Cancel) {
        EXPECT_EQ(Transparency()->GetValue(), 200);
        EXPECT_EQ(Balance()->GetValue(), 60);
        EXPECT_EQ(MainSwatch()->GetColour() & 0xFFFFFF, 0x010203u);
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, ColourBaselineTest, ::testing::Values(Ending::Cancel, Ending::Close),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             // Rows are named cancel and close.
                             return info.param == Ending::Cancel ? "cancel" : "close";
                         });

// The rows derived from the main sliders are put back before the main sliders
// themselves, so they take the values the user left there.
TEST_F(ColourTest, CancelDerivesInactiveValuesFromTheMainSlidersAsTheUserLeftThem)
{
    OpenWith(0);
    // The inactive controls start derived: transparency 128 and balance 33, both from kBaseline.
    ASSERT_TRUE(Control<wxCheckBox>(ID_USE_MAIN_COLOUR_CHECK)->GetValue());
    ASSERT_FALSE(Control<wxCheckBox>(ID_INACTIVE_BALANCE_CHECK)->GetValue());
    ASSERT_EQ(InactiveTransparency()->GetValue(), 128);
    ASSERT_EQ(InactiveBalance()->GetValue(), 33);

    Slide(ID_TRANSPARENCY_SLIDER, 200);
    Slide(ID_BALANCE_SLIDER, 60);
    // Cancel reverts the inactive rows before the main ones, so they derive from 200 and 60, the
    // values the main sliders then held.
    Cancel();

    EXPECT_EQ(Transparency()->GetValue(), 128);
    EXPECT_EQ(Balance()->GetValue(), 33);
    EXPECT_EQ(InactiveTransparency()->GetValue(), 200);
    // 200 / 255 = 78.4%.
    EXPECT_EQ(Tip(InactiveTransparency()), "78.4%");
    EXPECT_EQ(InactiveBalance()->GetValue(), 60);
    // The derived 60 is also the row's default, so nothing is stored, as the checks below confirm.
    EXPECT_EQ(FindSetting(ID_INACTIVE_BALANCE_SLIDER)->defaultValue, 60);
    // The inactive swatch keeps the main RGB 112233, which no change touched.
    EXPECT_EQ(InactiveSwatch()->GetColour() & 0xFFFFFF, 0x112233u);
    EXPECT_EQ(UserNumber("ColorizationColorInactive"), std::nullopt);
    EXPECT_EQ(UserNumber("ColorizationColorBalanceInactive"), std::nullopt);
}
