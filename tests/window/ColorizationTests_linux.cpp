// The colour parameters where the Linux compositor's state file and the
// desktop's background settings let a test choose them: the automatic colour
// from the desktop background (a chosen colour and the real background
// pictures) and the visual style's opacity, which the state file keeps beside
// the parameters. And the glass tile pixel for pixel as the toolkit's Cairo
// renderer draws it.

#include "ColourFixture.h"
#include "TestSandbox_linux.h"

#include <gio/gio.h>
#include <wx/checkbox.h>
#include <wx/image.h>

#include <cmath>
#include <map>

using namespace velmora::test;

namespace {

// The emulated compositor's state file holding `p`, and the visual style's
// opacity when one is given.
std::string CompositorState(const Words& p, std::optional<int> opacity = std::nullopt)
{
    const char* names[] = {"color",       "afterglowColor", "colorBalance",    "afterglowBalance",
                           "blurBalance", "sixthParameter", "seventhParameter"};
    std::string text = std::string(kRegHeader) + "[HKEY_CURRENT_USER\\Software\\Velmora\\Compositor]\n";
    for (size_t i = 0; i < p.size(); ++i)
        text += DwordLine(names[i], p[i]) + "\n";
    if (opacity)
        text += DwordLine("ColorizationOpacity", static_cast<uint32_t>(*opacity)) + "\n";
    return text;
}

// The Colours page over a compositor state that holds the visual style's
// opacity as well.
class ColourOpacityTest : public ColourTest {
protected:
    void OpenWithOpacity(std::optional<int> autoColour, std::optional<int> opacity,
                         const std::vector<std::string>& mainLines = {}, const Words& baseline = kBaseline)
    {
        TempStoreOf(sandbox).WriteCompositorStateFile(CompositorState(baseline, opacity));
        sandbox.WriteUserStore(UserStore(autoColour, mainLines));
        Open();
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Sets sent in automatic mode

namespace {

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
    ScopedWallpaperColour wallpaper(window->GetColorizationServices(), c.wallpaper);
    // Controls that would give another set if they were read.
    SetMainControls(17, 0xFF010203, 44);

    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "forced" : "plain");
        SentSets().clear();
        window->ApplyColorization(force);
        const Words expected = {c.wallpaper, c.wallpaper, Word(c.colorBalance), 10, Word(c.blurBalance), 1, 1};
        ASSERT_EQ(SentSets().size(), force ? 2u : 1u);
        EXPECT_EQ(WordsOf(SentSets().back()), expected);
        if (force) {
            EXPECT_EQ(SentSets().front().color, c.wallpaper + 1);
        }
    }
    EXPECT_EQ(ScopedWallpaperColour::Calls(), 2) << "one wallpaper call per set built";
    EXPECT_EQ(ScopedWallpaperColour::Seen(), window->GetDesktopWallpaper());
    EXPECT_EQ(WordsOf(window->GetColorizationRecord()), kBaseline);
}

INSTANTIATE_TEST_SUITE_P(Alphas, AutomaticTest,
                         ::testing::Values(AutoCase{"alpha191", 0xBF123456, 86, 4},
                                           // Nothing is clamped: negative balances go out as two's complement words.
                                           AutoCase{"alpha0", 0x00ABCDEF, -13, 103},
                                           AutoCase{"alpha5", 0x05ABCDEF, -10, 100},
                                           AutoCase{"alpha6", 0x06ABCDEF, -10, 100},
                                           AutoCase{"alpha255", 0xFFABCDEF, 120, -30}),
                         [](const ::testing::TestParamInfo<AutoCase>& info) { return std::string(info.param.name); });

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
        ScopedWallpaperColour wallpaper(window->GetColorizationServices(), 0xBF123456, result);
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

struct Picture {
    int width, height;
    std::vector<Pixel> pixels;
};

// Appends `count` pixels cycling through `shades`.
void Fill(std::vector<Pixel>& pixels, int count, std::initializer_list<Pixel> shades)
{
    for (int i = 0; i < count; ++i)
        pixels.push_back(shades.begin()[i % shades.size()]);
}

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
    Picture p{70, 50, {}};
    Fill(p.pixels, 1000, {{120, 121, 119}});
    Fill(p.pixels, 900, {{48, 130, 200}, {48, 128, 195}, {50, 140, 207}});
    Fill(p.pixels, 950, {{100, 131, 110}});
    Fill(p.pixels, 300, {{16, 160, 48}});
    Fill(p.pixels, 200, {{64, 130, 200}});
    Fill(p.pixels, 150, {{250, 20, 20}});
    return p;
}

// Two hues with as many counted pixels each: the lower bin, the one with less
// red, wins. The winner's chroma is exactly the threshold.
Picture Tie()
{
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
    Fill(p.pixels, 300, {{100, 100, 100}, {100, 100, 100}, {101, 101, 101}});
    Fill(p.pixels, 300, {{110, 120, 130}, {60, 60, 61}});
    return p;
}

// The dominant-colour rule worked out on the pixels as they were written.
uint32_t DominantOf(const std::vector<Pixel>& pixels)
{
    std::map<int, std::vector<Pixel>> bins;
    std::map<int, int> counted;
    for (const Pixel& p : pixels) {
        const int bin = (p.r >> 4) << 8 | (p.g >> 4) << 4 | p.b >> 4;
        bins[bin].push_back(p);
        if (std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) >= 32)
            ++counted[bin];
    }
    const std::vector<Pixel>* chosen = &pixels;
    int most = 0;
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
    return uint32_t(std::lround(r / n)) << 16 | uint32_t(std::lround(g / n)) << 8 | uint32_t(std::lround(b / n));
}

void WritePng(const std::string& path, const Picture& picture)
{
    wxImage image(picture.width, picture.height, false);
    for (int i = 0; i < picture.width * picture.height; ++i) {
        const Pixel& p = picture.pixels[i];
        image.SetRGB(i % picture.width, i / picture.width, p.r, p.g, p.b);
    }
    TempStore::MakeDirs(path.substr(0, path.rfind('/')), 0700);
    ASSERT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG)) << path;
}

// The desktop's background settings, put back to their defaults afterwards.
class BackgroundSettings {
public:
    BackgroundSettings()
    {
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
        g_settings_reset(settings, "picture-uri");
        g_settings_reset(settings, "primary-color");
        g_object_unref(settings);
    }
    BackgroundSettings(const BackgroundSettings&) = delete;
    BackgroundSettings& operator=(const BackgroundSettings&) = delete;

    bool Available() const { return settings != nullptr; }
    bool Set(const char* key, const std::string& value) { return g_settings_set_string(settings, key, value.c_str()); }

private:
    GSettings* settings = nullptr;
};

std::string FileUri(const std::string& path)
{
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

    const std::string path = sandbox.InFolder(std::string("pictures/") + c.name + ".png");
    const uint32_t primary = 0x1A2B3C;
    uint32_t expected = primary;
    if (c.picture) {
        const Picture picture = c.picture();
        ASSERT_EQ(picture.pixels.size(), size_t(picture.width * picture.height));
        WritePng(path, picture);
        expected = DominantOf(picture.pixels);
    }
    ASSERT_TRUE(background.Set("picture-uri", FileUri(path)));
    ASSERT_TRUE(background.Set("primary-color", "#1a2b3c"));

    OpenWith(std::nullopt); // nothing stored: automatic colouring is on
    ASSERT_NE(window->GetDesktopWallpaper(), nullptr);
    ASSERT_TRUE(Control<wxCheckBox>(ID_AUTO_COLOUR_CHECK)->GetValue());
    // Alpha 0xA8 always: T = 84, so colour balance 74 and blur balance 16.
    const uint32_t colour = 0xA8000000 | expected;
    EXPECT_EQ(OnlySetSentBy([&] { window->ApplyColorization(false); }), (Words{colour, colour, 74, 10, 16, 1, 1}))
        << std::hex << "expected colour " << expected;
}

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
    EXPECT_EQ(DominantOf(Photo().pixels), 0x3185C9u) << "mean of the three shades, rounded";
    EXPECT_EQ(DominantOf(Tie().pixels), 0x14341Eu);
    EXPECT_EQ(DominantOf(Grey().pixels), 0x5D5F62u) << "mean of all pixels, rounded";
}

// ---------------------------------------------------------------------------
// The visual style's opacity

TEST_F(ColourOpacityTest, InactiveTransparencyTipIsScaledByTheThemeWhileTheBoxIsChecked)
{
    OpenWithOpacity(0, 40);
    ASSERT_TRUE(Control<wxCheckBox>(ID_THEME_TRANSPARENCY_CHECK)->GetValue());
    Check(ID_USE_MAIN_COLOUR_CHECK, false);
    Slide(ID_INACTIVE_TRANSPARENCY_SLIDER, 255);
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

class ThemeOpacityTest : public ColourOpacityTest, public ::testing::WithParamInterface<ThemeOpacityCase> {};

} // namespace

TEST_P(ThemeOpacityTest, BoxTipAndInactiveValuesFollowAnOpacityInRangeOnly)
{
    const ThemeOpacityCase& c = GetParam();
    Words baseline = kBaseline;
    baseline[0] = 0xFF112233; // main transparency 255
    baseline[2] = 100;        // main colour balance
    OpenWithOpacity(0, c.opacity, {}, baseline);
    ASSERT_EQ(Transparency()->GetValue(), 255);
    ASSERT_EQ(Balance()->GetValue(), 100);
    ASSERT_TRUE(Control<wxCheckBox>(ID_THEME_TRANSPARENCY_CHECK)->GetValue());
    ASSERT_TRUE(Control<wxCheckBox>(ID_USE_MAIN_COLOUR_CHECK)->GetValue());
    ASSERT_FALSE(Control<wxCheckBox>(ID_INACTIVE_BALANCE_CHECK)->GetValue());
    const SettingDescriptor* balanceRow = FindSetting(ID_INACTIVE_BALANCE_SLIDER);

    // As loaded.
    EXPECT_EQ(Tip(Control<wxCheckBox>(ID_THEME_TRANSPARENCY_CHECK)), wxString(c.boxTip));
    EXPECT_EQ(Tip(InactiveTransparency()), c.loadedTip);
    EXPECT_EQ(InactiveBalance()->GetValue(), c.derivedBalance);
    EXPECT_EQ(balanceRow->defaultValue, c.derivedBalance);

    // The same through the handlers.
    Check(ID_USE_MAIN_COLOUR_CHECK, false);
    Slide(ID_INACTIVE_TRANSPARENCY_SLIDER, 51);
    EXPECT_EQ(Tip(InactiveTransparency()), c.movedTip);
    Check(ID_INACTIVE_BALANCE_CHECK, true);
    Check(ID_INACTIVE_BALANCE_CHECK, false);
    EXPECT_EQ(InactiveBalance()->GetValue(), c.derivedBalance);
    EXPECT_EQ(balanceRow->defaultValue, c.derivedBalance);
    EXPECT_EQ(Tip(InactiveBalance()), wxString::Format("%d%%", c.derivedBalance));
}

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

TEST_F(ColourOpacityTest, InactiveBalanceBoxSwitchesBetweenDerivedAndStoredBalance)
{
    Words baseline = kBaseline;
    baseline[2] = 80; // main colour balance
    OpenWithOpacity(0, 50, {DwordLine("ColorizationColorBalanceInactive", 30)}, baseline);
    ASSERT_TRUE(Control<wxCheckBox>(ID_INACTIVE_BALANCE_CHECK)->GetValue());
    ASSERT_EQ(InactiveBalance()->GetValue(), 30);
    SettingDescriptor* row = FindSetting(ID_INACTIVE_BALANCE_SLIDER);

    Check(ID_INACTIVE_BALANCE_CHECK, false);
    EXPECT_EQ(InactiveBalance()->GetValue(), 40);
    EXPECT_FALSE(InactiveBalance()->IsEnabled());
    EXPECT_EQ(row->defaultValue, 40);
    EXPECT_EQ(Tip(InactiveBalance()), "40%");
    EXPECT_EQ(UserNumber("ColorizationColorBalanceInactive"), std::nullopt) << "the derived balance is not stored";

    Check(ID_INACTIVE_BALANCE_CHECK, true);
    EXPECT_TRUE(InactiveBalance()->IsEnabled());
    EXPECT_EQ(row->defaultValue, -1);
    EXPECT_EQ(UserNumber("ColorizationColorBalanceInactive"), 40) << "the slider's value, now a choice of its own";
}

// ---------------------------------------------------------------------------
// The glass tile as drawn

TEST_F(SwatchTest, DrawsAGlassTileInAGreyFrame)
{
    for (uint32_t colour : {0xFF3060C0u, 0x20C03020u}) {
        SCOPED_TRACE(colour);
        swatch->SetColour(colour);
        const wxImage tile = Tile();
        ASSERT_EQ(tile.GetSize(), wxSize(64, 64));
        // A one-pixel grey square from (4, 4) to (60, 60); only its corner
        // pixels are blended by the toolkit's antialiasing.
        for (int i = 5; i <= 59; ++i) {
            EXPECT_EQ(HexAt(tile, 4, i), "#666666") << "left side at y " << i;
            EXPECT_EQ(HexAt(tile, i, 4), "#666666") << "top side at x " << i;
            EXPECT_EQ(HexAt(tile, 60, i), "#666666") << "right side at y " << i;
            EXPECT_EQ(HexAt(tile, i, 60), "#666666") << "bottom side at x " << i;
            EXPECT_EQ(HexAt(tile, 3, i), "#FFFFFF") << "outside the frame";
            EXPECT_EQ(HexAt(tile, i, 3), "#FFFFFF") << "outside the frame";
        }
        const wxColour topLeft = PixelOf(tile, 10, 10), middle = PixelOf(tile, 32, 32),
                       bottomRight = PixelOf(tile, 54, 54);
        EXPECT_GT(Brightness(topLeft), Brightness(middle));
        EXPECT_GT(Brightness(middle), Brightness(bottomRight));
        // The tile is a shade of the colour: its strongest channel stays the strongest.
        const wxColour base((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
        auto strongest = [](const wxColour& c) {
            return c.Red() >= c.Green() && c.Red() >= c.Blue() ? 0 : c.Green() >= c.Blue() ? 1 : 2;
        };
        EXPECT_EQ(strongest(middle), strongest(base));
        EXPECT_EQ(strongest(bottomRight), strongest(base));
    }
}
