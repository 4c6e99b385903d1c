#pragma once

#include <wx/sizer.h>

#include <algorithm>

// The outer sizer of a page: its boxes one above the other, stretching in
// proportion, that asks for no more room than the boxes' own minimums
// together. A plain box sizer asks for enough room to give every stretching
// box its minimum in proportion to the others (twice the taller of two
// equally stretching boxes), though it lays them out at their own minimums
// when it has less; a window sized from that, or a page that scrolls over it,
// would be taller than its content needs.
class PageRowsSizer : public wxBoxSizer {
public:
    PageRowsSizer() : wxBoxSizer(wxVERTICAL) {}

    wxSize CalcMin() override
    {
        wxBoxSizer::CalcMin(); // the rows' own minimums, and the proportions' sum
        wxSize rows;
        for (wxSizerItem* row : GetChildren()) {
            if (!row->IsShown())
                continue;
            const wxSize rowMin = row->GetMinSizeWithBorder();
            rows.y += rowMin.y;
            rows.x = std::max(rows.x, rowMin.x);
        }
        return rows;
    }
};
