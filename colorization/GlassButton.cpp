/*
 * Draws a colour swatch button as a shaded tile and lets a click choose a new colour through the
 * standard colour dialog. The dialog's data, kept in colourData, holds both the current colour and
 * the palette as custom colours; SetPalette fills it and also a private copy that MatchPalette
 * searches. A colour whose RGB equals a palette entry takes that entry's alpha. UpdateBitmap
 * redraws the tile after every colour change, and OnClick then processes a colour-picker event
 * through the button.
 */
#include "colorization/GlassButton.h"

#include <wx/clrpicker.h>
#include <wx/colordlg.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>

// The last entry starts as an unset colour, which MatchPalette skips until it is given a value.
wxColour glassPalette[kPaletteSize] = {
    wxColour(107, 183, 250, 191), wxColour(20, 93, 196, 166),
    wxColour(0, 212, 173, 166),   wxColour(27, 199, 0, 184),
    wxColour(144, 240, 0, 179),   wxColour(255, 247, 89, 196),
    wxColour(255, 162, 23, 176),  wxColour(245, 22, 22, 166),
    wxColour(255, 0, 153, 138),   wxColour(255, 186, 250, 145),
    wxColour(207, 78, 230, 171),  wxColour(194, 110, 158, 179),
    wxColour(150, 143, 42, 156),  wxColour(84, 84, 84, 156),
    wxColour(255, 255, 255, 196), wxColour(),
};

namespace {

// The swatch's size: as given, else 64 x 64 device-independent pixels.
wxSize TileSize(wxWindow* parent, const wxSize& size)
{
    // Each axis is taken on its own: a size of (-1, 40) keeps 40 in height and the scaled 64 in
    // width.
    const wxSize standard = parent->FromDIP(wxSize(64, 64));
    return wxSize(size.x > 0 ? size.x : standard.x, size.y > 0 ? size.y : standard.y);
}

} // namespace

wxGlassButton::wxGlassButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                             const wxValidator& validator, const wxString& name)
    : wxBitmapButton(parent, id, wxBitmap(TileSize(parent, size)), pos, size, style, validator, name),
      tileSize(TileSize(parent, size))
{
    // The base class was built with a bitmap of the DIP size; this one has the display's pixel
    // count instead.
    SetBitmapLabel(BlankTile());
    Bind(wxEVT_BUTTON, &wxGlassButton::OnClick, this);
}

wxBitmap wxGlassButton::BlankTile() const
{
    wxBitmap bitmap(ToPhys(tileSize));
    bitmap.SetScaleFactor(GetDPIScaleFactor());
    return bitmap;
}

wxGlassButton::~wxGlassButton() = default;

void wxGlassButton::SetColour(uint32_t argb)
{
    // For example, 0xBF6BB7FA unpacks to red 107, green 183, blue 250 and alpha 191.
    colourData.SetColour(wxColour((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, (argb >> 24) & 0xFF));
    UpdateBitmap();
}

uint32_t wxGlassButton::GetColour() const
{
    const wxColour m = MatchPalette(colourData.GetColour());
    return (static_cast<uint32_t>(m.Alpha()) << 24) | (static_cast<uint32_t>(m.Red()) << 16) |
           (static_cast<uint32_t>(m.Green()) << 8) | static_cast<uint32_t>(m.Blue());
}

void wxGlassButton::SetPalette(const wxColour (&colours)[kPaletteSize])
{
    for (int i = 0; i < kPaletteSize; ++i) {
        colourData.SetCustomColour(i, colours[i]);
        palette[i] = colours[i];
    }
}

wxColour wxGlassButton::MatchPalette(const wxColour& colour) const
{
    // Alpha is not compared, and the first entry with matching RGB wins.
    for (const wxColour& entry : palette) {
        if (entry.IsOk() && entry.Red() == colour.Red() && entry.Green() == colour.Green() &&
            entry.Blue() == colour.Blue())
            return entry;
    }
    return colour;
}

wxSize wxGlassButton::DoGetBestSize() const
{
    return tileSize;
}

void wxGlassButton::UpdateBitmap()
{
    wxBitmap bitmap = BlankTile();
    wxMemoryDC dc;
    dc.SelectObject(bitmap);
    dc.Clear();

    const wxColour base = colourData.GetColour();
    // The tile is drawn opaque; alpha only travels through GetColour and the event.
    const wxColour opaque(base.Red(), base.Green(), base.Blue());
    const wxColour lighter = opaque.ChangeLightness(175);
    const wxColour darker = opaque.ChangeLightness(95);
    const wxColour edge = opaque.ChangeLightness(185);

    if (wxGraphicsContext* gc = wxGraphicsContext::Create(dc)) {
        // The tile is drawn for 64 x 64 and scaled to the context's size.
        wxDouble width = 64;
        wxDouble height = 64;
        gc->GetSize(&width, &height);
        // On a 128 x 128 context the scale is 2, so the 56-pixel frame covers 112 pixels.
        if (width != 64 || height != 64)
            gc->Scale(width / 64, height / 64);
        gc->SetPen(wxPen(wxColour(102, 102, 102), 1, wxPENSTYLE_SOLID));
        gc->DrawRectangle(4, 4, 56, 56);
        gc->SetPen(wxPen(edge, 1, wxPENSTYLE_SOLID));
        gc->SetBrush(gc->CreateLinearGradientBrush(4, 4, 64, 64, lighter, darker));
        gc->DrawRectangle(5, 5, 54, 54);
        delete gc;
    }
    // The bitmap is released from the DC before the button takes it.
    dc.SelectObject(wxNullBitmap);
    SetBitmapLabel(bitmap);
}

void wxGlassButton::OnClick(wxCommandEvent&)
{
    wxColourDialog dialog(this, &colourData);
    if (dialog.ShowModal() != wxID_OK)
        return;
    colourData = dialog.GetColourData();
    UpdateBitmap();
    // The event carries the palette alpha when the RGB matches an entry.
    const wxColour chosen = MatchPalette(colourData.GetColour());
    wxColourPickerEvent event(this, GetId(), chosen);
    ProcessWindowEvent(event);
}
