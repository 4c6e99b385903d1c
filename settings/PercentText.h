#pragma once

#include <wx/string.h>

// The texts of the slider tooltips.

// A 0..100 balance or intensity: "40%".
inline wxString PercentText(unsigned value)
{
    return wxString::Format("%u%%", value);
}

// A 0..255 transparency as a percentage with one decimal, scaled by `factor`:
// 128 reads "50.2%". The product is formed in integers, the rest in single
// precision.
inline wxString TransparencyText(int value, float factor = 1.0f)
{
    const float percent = static_cast<float>(value * 100) / 255.0f * factor;
    return wxString::Format("%.1f%%", static_cast<double>(percent));
}
