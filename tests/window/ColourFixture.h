#pragma once

// The Colours page's fixture: the window opened over a chosen compositor
// record and automatic-colour switch, the seven words of a parameter set, and
// a chosen desktop-background colour in place of the real one.

#include "WindowFixture.h"

#include "platform/Compositor.h"
#include "platform/Wallpaper.h"

#include <wx/frame.h>
#include <wx/image.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

using Words = std::array<uint32_t, 7>;

inline Words WordsOf(const ColorizationParameters& p)
{
    return {p.color,       p.afterglowColor, p.colorBalance,    p.afterglowBalance,
            p.blurBalance, p.sixthParameter, p.seventhParameter};
}

inline ColorizationParameters RecordOf(const Words& w)
{
    return {w[0], w[1], w[2], w[3], w[4], w[5], w[6]};
}

inline uint32_t Word(int32_t v)
{
    return static_cast<uint32_t>(v);
}

inline std::string DwordLine(const char* name, uint32_t value)
{
    char text[96];
    std::snprintf(text, sizeof text, "\"%s\"=dword:%08x", name, value);
    return text;
}

// A per-user store with the automatic-colour switch and main-key lines.
inline std::string UserStore(std::optional<int> autoColour, const std::vector<std::string>& mainLines = {})
{
    std::string text = MainKeyFile("HKEY_CURRENT_USER", mainLines);
    if (autoColour)
        text += "\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n" +
                DwordLine("AutoColorization", static_cast<uint32_t>(*autoColour)) + "\n";
    return text;
}

inline uint32_t Argb(const wxColour& c)
{
    return uint32_t(c.Alpha()) << 24 | uint32_t(c.Red()) << 16 | uint32_t(c.Green()) << 8 | c.Blue();
}

// A chosen desktop-background colour in place of the real one, for one
// window, while it lives; the call stores it and returns `result`.
class ScopedWallpaperColour {
public:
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
    static int32_t VELMORA_SYSCALL Report(velmora::platform::DesktopWallpaper* wallpaper, uint32_t* colour)
    {
        ++Calls();
        Seen() = wallpaper;
        *colour = Colour();
        return Result();
    }

    velmora::platform::ColorizationServices& services;
    velmora::platform::GetWallpaperColorFn previous;
};

// Baseline of the emulated compositor used by most tests below: every word
// differs from what a set puts there, so that a set copied from the wrong
// place shows.
inline const Words kBaseline = {0x80112233, 0x01020304, 33, 7, 55, 0, 1};

class ColourTest : public WindowTest {
protected:
    // Opens the window in manual mode (or automatic) over kBaseline.
    void OpenWith(std::optional<int> autoColour, const std::vector<std::string>& mainLines = {},
                  const Words& baseline = kBaseline)
    {
        sandbox.SetCompositorParameters(RecordOf(baseline));
        sandbox.WriteUserStore(UserStore(autoColour, mainLines));
        Open();
    }

    // What the compositor holds now.
    Words CompositorHolds() const { return WordsOf(sandbox.CompositorHolds()); }

    wxSlider* Transparency() { return Control<wxSlider>(ID_TRANSPARENCY_SLIDER); }
    wxSlider* Balance() { return Control<wxSlider>(ID_BALANCE_SLIDER); }
    wxGlassButton* MainSwatch() { return Control<wxGlassButton>(ID_MAIN_COLOUR_BUTTON); }
    wxGlassButton* InactiveSwatch() { return Control<wxGlassButton>(ID_INACTIVE_COLOUR_BUTTON); }
    wxSlider* InactiveTransparency() { return Control<wxSlider>(ID_INACTIVE_TRANSPARENCY_SLIDER); }
    wxSlider* InactiveBalance() { return Control<wxSlider>(ID_INACTIVE_BALANCE_SLIDER); }

    // Sets the main controls without raising events.
    void SetMainControls(int transparency, uint32_t swatch, int balance)
    {
        Transparency()->SetValue(transparency);
        MainSwatch()->SetColour(swatch);
        Balance()->SetValue(balance);
    }

    // The one set that the action sent.
    Words OnlySetSentBy(const std::function<void()>& action)
    {
        SentSets().clear();
        action();
        EXPECT_EQ(SentSets().size(), 1u);
        return SentSets().empty() ? Words{} : WordsOf(SentSets().back());
    }
};

// One glass swatch alone in a frame, with the colour events it raises.
class SwatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "swatch");
        swatch = new wxGlassButton(frame, ID_MAIN_COLOUR_BUTTON, wxDefaultPosition, wxSize(64, 64), wxBU_AUTODRAW,
                                   wxDefaultValidator, "button");
        frame->Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent& event) {
            raised.push_back(event.GetColour());
            EXPECT_EQ(event.GetEventObject(), swatch);
            EXPECT_EQ(event.GetId(), ID_MAIN_COLOUR_BUTTON);
        });
    }
    void TearDown() override
    {
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }

    void Click()
    {
        wxCommandEvent event(wxEVT_BUTTON, swatch->GetId());
        event.SetEventObject(swatch);
        swatch->GetEventHandler()->ProcessEvent(event);
    }

    wxImage Tile() const { return swatch->GetBitmapLabel().ConvertToImage(); }

    static wxColour PixelOf(const wxImage& image, int x, int y)
    {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    }
    static std::string HexAt(const wxImage& image, int x, int y)
    {
        return PixelOf(image, x, y).GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
    }
    static int Brightness(const wxColour& c) { return c.Red() + c.Green() + c.Blue(); }

    wxFrame* frame = nullptr;
    wxGlassButton* swatch = nullptr;
    std::vector<wxColour> raised;
};

} // namespace velmora::test
