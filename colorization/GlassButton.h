#pragma once

#include <wx/bmpbuttn.h>
#include <wx/colourdata.h>
#include <wx/colour.h>

#include <cstdint>

constexpr int kPaletteSize = 16;

// The predefined swatch colours with their alphas; the last entry is the
// compositor's colour, set at every load.
extern wxColour glassPalette[kPaletteSize];

// A colour swatch drawn as a glass tile. A click opens the colour dialog with
// the palette as its custom colours and reports the choice as a colour-picker
// event; a palette colour gets its palette alpha back.
class wxGlassButton : public wxBitmapButton {
public:
    wxGlassButton(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
                  const wxString& name = wxASCII_STR(wxButtonNameStr));
    ~wxGlassButton() override;

    void SetColour(uint32_t argb);
    uint32_t GetColour() const;
    void SetPalette(const wxColour (&colours)[kPaletteSize]);
    wxColour MatchPalette(const wxColour& colour) const;
    void UpdateBitmap();

protected:
    // The swatch is a tile of the size it was made with, whatever border a
    // button of the platform would draw around a picture.
    wxSize DoGetBestSize() const override;

private:
    void OnClick(wxCommandEvent& event);
    // A blank bitmap of the swatch's size with as many pixels as the
    // display shows there, so that the button draws it without rescaling.
    wxBitmap BlankTile() const;

    wxSize tileSize;

    wxColourData colourData;
    wxColour palette[kPaletteSize];
};
