#pragma once

#include <wx/gbsizer.h>
#include <wx/sizer.h>
#include <wx/window.h>

// The sizer flags of the pages' rows, so that every page spaces its rows
// alike. Borders are in device-independent pixels of `window`.

// A label, a check box or a control on a page's row: 8 pixels around, as
// wide as its cell.
inline wxSizerFlags RowFlags(wxWindow* window)
{
    return wxSizerFlags().Expand().Border(wxALL, window->FromDIP(8));
}

// The control beside its label in a two-column grid: 4 pixels around, as
// wide as its cell.
inline wxSizerFlags ControlFlags(wxWindow* window)
{
    return wxSizerFlags().Expand().Border(wxALL, window->FromDIP(4));
}

// A group box of a page, stretching with the others: the first one with the
// page's margin all round, each one under it without a margin above (the
// group above gives it).
inline wxSizerFlags GroupFlags(wxWindow* page, bool first)
{
    return wxSizerFlags(1).Expand().Border(first ? wxALL : wxLEFT | wxRIGHT | wxBOTTOM, page->FromDIP(6));
}

// Puts a window in a cell of a grid-bag sizer with one of the flags above.
inline void AddCell(wxGridBagSizer* grid, wxWindow* window, const wxGBPosition& position, const wxSizerFlags& flags,
                    const wxGBSpan& span = wxDefaultSpan)
{
    grid->Add(window, position, span, flags.GetFlags(), flags.GetBorderInPixels());
}
