#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::platform {

// The dominant colour of an 8-bit RGB(A) image, packed 0x00RRGGBB.
//
// Every pixel falls into one of 4096 bins by the top four bits of its red,
// green and blue. A pixel counts when its chroma (largest channel minus
// smallest) is at least kDominantMinChroma. The bin with the most counted
// pixels wins, the lower bin number on a tie (bin number = r>>4 << 8 |
// g>>4 << 4 | b>>4, so red weighs most); the result is the mean of all the
// pixels in that bin, each channel rounded to the nearest integer. When no
// pixel counts (a grey picture) the result is the mean of all pixels. An empty
// image gives black.
//
// `pixels` holds `height` rows of `rowStride` bytes; each pixel is `channels`
// bytes (3 or 4) in the order R, G, B[, A]. Alpha and row padding are ignored.
constexpr int kDominantMinChroma = 32;

uint32_t DominantColour(const uint8_t* pixels, int width, int height, size_t rowStride, int channels);

} // namespace velmora::platform
