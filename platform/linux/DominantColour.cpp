/*
 * Finds an image's dominant colour in one pass: each pixel adds to the Sum of its bin, 4 bits per
 * channel, and to a Sum over the whole image, and chromatic pixels also raise their bin's count.
 * The bin with the highest count then gives the result.
 */
#include "platform/linux/DominantColour.h"

#include <algorithm>
#include <array>

namespace velmora::platform {

namespace {

struct Sum {
    uint64_t r = 0, g = 0, b = 0, n = 0;

    void Add(const uint8_t* p)
    {
        r += p[0];
        g += p[1];
        b += p[2];
        ++n;
    }
    uint32_t Mean() const
    {
        if (n == 0)
            return 0;
        // Rounds half up: a channel sum of 3 over 2 pixels gives (3 + 1) / 2 = 2.
        auto channel = [this](uint64_t s) { return static_cast<uint32_t>((s + n / 2) / n); };
        return channel(r) << 16 | channel(g) << 8 | channel(b);
    }
};

} // namespace

uint32_t DominantColour(const uint8_t* pixels, int width, int height, size_t rowStride, int channels)
{
    if (!pixels || width <= 0 || height <= 0 || channels < 3)
        return 0;

    constexpr size_t kBins = 4096;
    std::array<Sum, kBins> bins{};
    std::array<uint32_t, kBins> counted{};
    Sum all;

    for (int y = 0; y < height; ++y) {
        const uint8_t* p = pixels + static_cast<size_t>(y) * rowStride;
        for (int x = 0; x < width; ++x, p += channels) {
            // Example: (200, 40, 90) lands in bin 12 << 8 | 2 << 4 | 5 = 3109, with chroma 200 -
            // 40 = 160, so it counts.
            const unsigned bin = (p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4);
            const auto [lo, hi] = std::minmax({p[0], p[1], p[2]});
            bins[bin].Add(p);
            all.Add(p);
            if (hi - lo >= kDominantMinChroma)
                ++counted[bin];
        }
    }

    // Strictly greater keeps the lowest bin number on a tie.
    size_t best = 0;
    for (size_t bin = 1; bin < kBins; ++bin)
        if (counted[bin] > counted[best])
            best = bin;
    return counted[best] > 0 ? bins[best].Mean() : all.Mean();
}

} // namespace velmora::platform
