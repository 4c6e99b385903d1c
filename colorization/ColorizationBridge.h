#pragma once

#include "platform/ColorizationParameters.h"

#include <cstdint>

// Colour, afterglow and blur balances derived from the alpha of an 0xAARRGGBB
// colour; the other words are 0. The three balances add up to 100.
ColorizationParameters ComputeBalances(uint32_t colour);

// The same expression for an alpha 0..255, truncated toward zero: -3..130.
int32_t AlphaToIntensity(uint32_t alpha);
