#pragma once

#include "colorization/ColorizationParameters.h"
#include "platform/Compositor.h"
#include "platform/Wallpaper.h"

// The compositor's entry points, resolved once by the main window's set-up.
// Null while the platform offers none; nothing is then called through them.
extern velmora::platform::GetColorizationParametersFn getColorizationParameters;
extern velmora::platform::SetColorizationParametersFn setColorizationParameters;
extern velmora::platform::GetWallpaperColorFn getWallpaperColor;

// Colour, afterglow and blur balances derived from the alpha of an 0xAARRGGBB
// colour; the other words are 0. The three balances add up to 100.
ColorizationParameters ComputeBalances(uint32_t colour);

// The same expression for an alpha 0..255, truncated toward zero: -3..130.
int32_t AlphaToIntensity(uint32_t alpha);
