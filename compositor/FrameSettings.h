#pragma once

#include "platform/ColorizationParameters.h"

#include <cstdint>
#include <string>

namespace velmora::compositor {

// Everything the frames are drawn from, as the tool stores it: the
// compositor's colour record and the settings under the main key, each read
// user first, then machine-wide, then its default.
struct FrameSettings {
    ColorizationParameters parameters{};
    int32_t blurDeviation = 0;       // tenths of a pixel
    int32_t reflectionIntensity = 0; // percent
    std::string atlasImage;          // path, empty for none
    std::string reflectionImage;
    int32_t cornerRadius = 0;    // pixels
    int32_t glowMode = 0;        // mode in bits 15-0, size in bits 31-16
    uint32_t captionColour = 0;  // red in bits 7-0, green 15-8, blue 23-16
    uint32_t inactiveColour = 0; // 0xAARRGGBB
    int32_t inactiveColourBalance = 0;
    int32_t inactiveBlurBalance = 0;
    bool disableGlassOnBattery = false;
    bool logging = false;
};

bool operator==(const FrameSettings& a, const FrameSettings& b);
inline bool operator!=(const FrameSettings& a, const FrameSettings& b)
{
    return !(a == b);
}

// Reads the stores and the compositor's state as they are now. A store that
// cannot be read counts as holding nothing, as it does for the tool.
FrameSettings ReadFrameSettings();

// The caption halo's size in pixels for a stored glow mode: none for mode 0,
// fixed sizes for the two modes that take it from the theme's images, the
// stored size for the mode that carries one.
int GlowSize(int32_t glowMode);

} // namespace velmora::compositor
