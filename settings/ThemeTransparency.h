#pragma once

// The visual style's colorization opacity as a factor from 0 to 1. A style
// that stores none, or stores a number outside 0..100 (which is no
// percentage), counts as opaque: every reader scales by the factor or shows
// it as a percentage, so nothing outside 0..1 may come from here.
float ThemeTransparencyFactor();
