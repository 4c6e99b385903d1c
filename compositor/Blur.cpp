#include "compositor/Blur.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora::compositor {

namespace {

// Widths of three boxes whose succession comes closest to a Gaussian of the
// deviation: all odd, so each box is centred on its pixel; the first ones one
// step narrower than the last where the ideal width falls between two.
void BoxWidths(double deviation, int widths[3])
{
    constexpr int n = 3;
    const double ideal = std::sqrt(12.0 * deviation * deviation / n + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m =
        (12.0 * deviation * deviation - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4.0);
    const int narrower = static_cast<int>(std::lround(m));
    for (int i = 0; i < n; ++i)
        widths[i] = i < narrower ? lower : upper;
}

inline int Byte(uint32_t word, int channel)
{
    return static_cast<int>(word >> (8 * channel) & 0xFF);
}

// One box along each row: out[x] = mean of in[x-r .. x+r], edges padded.
void BoxRows(const uint32_t* in, uint32_t* out, int width, int height, int stride, int r)
{
    const int size = 2 * r + 1;
    const uint32_t scale = (1u << 24) / static_cast<uint32_t>(size); // mean by multiply and shift
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = in + static_cast<size_t>(y) * stride;
        uint32_t* dst = out + static_cast<size_t>(y) * stride;
        uint32_t sum[4] = {0, 0, 0, 0};
        for (int i = -r; i <= r; ++i) {
            const uint32_t p = row[std::clamp(i, 0, width - 1)];
            for (int c = 0; c < 4; ++c)
                sum[c] += Byte(p, c);
        }
        for (int x = 0; x < width; ++x) {
            uint32_t value = 0;
            for (int c = 0; c < 4; ++c)
                value |= ((sum[c] * scale + (1u << 23)) >> 24) << (8 * c);
            dst[x] = value;
            const uint32_t leaving = row[std::max(x - r, 0)];
            const uint32_t entering = row[std::min(x + r + 1, width - 1)];
            for (int c = 0; c < 4; ++c)
                sum[c] += Byte(entering, c) - Byte(leaving, c);
        }
    }
}

// One box along each column, walking rows so that memory is read in order:
// one running sum per column and channel.
void BoxColumns(const uint32_t* in, uint32_t* out, int width, int height, int stride, int r,
                std::vector<uint32_t>& sums)
{
    const int size = 2 * r + 1;
    const uint32_t scale = (1u << 24) / static_cast<uint32_t>(size);
    sums.assign(static_cast<size_t>(width) * 4, 0);
    auto rowAt = [&](int y) { return in + static_cast<size_t>(std::clamp(y, 0, height - 1)) * stride; };
    for (int i = -r; i <= r; ++i) {
        const uint32_t* row = rowAt(i);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                sums[x * 4 + c] += Byte(row[x], c);
    }
    for (int y = 0; y < height; ++y) {
        uint32_t* dst = out + static_cast<size_t>(y) * stride;
        const uint32_t* leaving = rowAt(y - r);
        const uint32_t* entering = rowAt(y + r + 1);
        for (int x = 0; x < width; ++x) {
            uint32_t* sum = &sums[x * 4];
            uint32_t value = 0;
            for (int c = 0; c < 4; ++c) {
                value |= ((sum[c] * scale + (1u << 23)) >> 24) << (8 * c);
                sum[c] += Byte(entering[x], c) - Byte(leaving[x], c);
            }
            dst[x] = value;
        }
    }
}

} // namespace

void BoxGaussianBlur(uint32_t* pixels, int width, int height, int stridePixels, double deviation)
{
    if (!(deviation > 0) || width <= 0 || height <= 0)
        return;
    int widths[3];
    BoxWidths(deviation, widths);
    int radii[3], margin = 0;
    for (int i = 0; i < 3; ++i)
        margin += radii[i] = widths[i] / 2;
    if (margin == 0)
        return;
    // Each axis is blurred in an image widened by copies of its edge pixels:
    // padding before every box would pad with pixels the earlier boxes had
    // already darkened or lightened, and edges would drift from the Gaussian's.
    // Kept between calls: fresh memory costs a page fault per 4 KiB, which
    // on a busy machine is more than the blur itself.
    thread_local std::vector<uint32_t> a, b, sums;
    {
        const int wide = width + 2 * margin;
        a.resize(static_cast<size_t>(wide) * height);
        b.resize(a.size());
        for (int y = 0; y < height; ++y) {
            const uint32_t* row = pixels + static_cast<size_t>(y) * stridePixels;
            uint32_t* line = &a[static_cast<size_t>(y) * wide];
            std::fill(line, line + margin, row[0]);
            std::copy(row, row + width, line + margin);
            std::fill(line + margin + width, line + wide, row[width - 1]);
        }
        uint32_t *from = a.data(), *to = b.data();
        for (int r : radii)
            if (r > 0) {
                BoxRows(from, to, wide, height, wide, r);
                std::swap(from, to);
            }
        for (int y = 0; y < height; ++y)
            std::copy(from + static_cast<size_t>(y) * wide + margin,
                      from + static_cast<size_t>(y) * wide + margin + width,
                      pixels + static_cast<size_t>(y) * stridePixels);
    }
    {
        const int tall = height + 2 * margin;
        a.resize(static_cast<size_t>(width) * tall);
        b.resize(a.size());
        for (int y = 0; y < tall; ++y) {
            const uint32_t* row = pixels + static_cast<size_t>(std::clamp(y - margin, 0, height - 1)) * stridePixels;
            std::copy(row, row + width, &a[static_cast<size_t>(y) * width]);
        }
        uint32_t *from = a.data(), *to = b.data();
        for (int r : radii)
            if (r > 0) {
                BoxColumns(from, to, width, tall, width, r, sums);
                std::swap(from, to);
            }
        for (int y = 0; y < height; ++y)
            std::copy(from + static_cast<size_t>(y + margin) * width,
                      from + static_cast<size_t>(y + margin + 1) * width,
                      pixels + static_cast<size_t>(y) * stridePixels);
    }
}

void GaussianBlur(uint32_t* pixels, int width, int height, int stridePixels, double deviation)
{
    constexpr double kHalvingFrom = 4.0;
    if (!(deviation >= kHalvingFrom) || width < 4 || height < 4) {
        BoxGaussianBlur(pixels, width, height, stridePixels, deviation);
        return;
    }
    const int halfWidth = (width + 1) / 2, halfHeight = (height + 1) / 2;
    thread_local std::vector<uint32_t> half;
    half.resize(static_cast<size_t>(halfWidth) * halfHeight);
    pixman_image_t* full = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, pixels, stridePixels * 4);
    pixman_image_t* small =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, halfWidth, halfHeight, half.data(), halfWidth * 4);
    if (full && small) {
        pixman_transform_t scale;
        pixman_image_set_repeat(full, PIXMAN_REPEAT_PAD);
        pixman_image_set_repeat(small, PIXMAN_REPEAT_PAD);
        // Down: a bilinear sample at the corner shared by four pixels is their mean.
        pixman_transform_init_scale(&scale, pixman_int_to_fixed(2), pixman_int_to_fixed(2));
        pixman_image_set_transform(full, &scale);
        pixman_image_set_filter(full, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        pixman_image_composite32(PIXMAN_OP_SRC, full, nullptr, small, 0, 0, 0, 0, 0, 0, halfWidth, halfHeight);
        BoxGaussianBlur(half.data(), halfWidth, halfHeight, halfWidth, deviation / 2.0);
        // Up: each full-size pixel centre maps to half-size coordinates.
        pixman_transform_init_scale(&scale, pixman_fixed_1 / 2, pixman_fixed_1 / 2);
        pixman_image_set_transform(small, &scale);
        pixman_image_set_filter(small, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        pixman_image_set_transform(full, nullptr);
        pixman_image_composite32(PIXMAN_OP_SRC, small, nullptr, full, 0, 0, 0, 0, 0, 0, width, height);
    }
    for (pixman_image_t* i : {small, full})
        if (i)
            pixman_image_unref(i);
}

void PixmanGaussianBlur(uint32_t* pixels, int width, int height, int stridePixels, double deviation)
{
    if (!(deviation > 0) || width <= 0 || height <= 0)
        return;
    const int r = static_cast<int>(std::ceil(3.0 * deviation));
    const int taps = 2 * r + 1;
    std::vector<double> kernel(taps);
    double total = 0;
    for (int i = 0; i < taps; ++i) {
        const double x = i - r;
        kernel[i] = std::exp(-x * x / (2.0 * deviation * deviation));
        total += kernel[i];
    }
    // The filter's parameters: widths and subsample bits of both axes, then
    // the horizontal taps, then the vertical ones. One pass per axis, the
    // other axis a single tap of 1.
    auto params = [&](bool horizontal) {
        std::vector<pixman_fixed_t> p;
        p.push_back(pixman_int_to_fixed(horizontal ? taps : 1));
        p.push_back(pixman_int_to_fixed(horizontal ? 1 : taps));
        p.push_back(0);
        p.push_back(0);
        if (!horizontal)
            p.push_back(pixman_fixed_1);
        for (double k : kernel)
            p.push_back(pixman_double_to_fixed(k / total));
        if (horizontal)
            p.push_back(pixman_fixed_1);
        return p;
    };
    std::vector<uint32_t> scratch(static_cast<size_t>(stridePixels) * height);
    const int strideBytes = stridePixels * 4;
    pixman_image_t* image = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, pixels, strideBytes);
    pixman_image_t* middle = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, scratch.data(), strideBytes);
    if (image && middle) {
        const std::vector<pixman_fixed_t> across = params(true), down = params(false);
        pixman_image_set_repeat(image, PIXMAN_REPEAT_PAD);
        pixman_image_set_repeat(middle, PIXMAN_REPEAT_PAD);
        pixman_image_set_filter(image, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, across.data(),
                                static_cast<int>(across.size()));
        pixman_image_composite32(PIXMAN_OP_SRC, image, nullptr, middle, 0, 0, 0, 0, 0, 0, width, height);
        pixman_image_set_filter(middle, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, down.data(),
                                static_cast<int>(down.size()));
        pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
        pixman_image_composite32(PIXMAN_OP_SRC, middle, nullptr, image, 0, 0, 0, 0, 0, 0, width, height);
    }
    for (pixman_image_t* i : {middle, image})
        if (i)
            pixman_image_unref(i);
}

} // namespace velmora::compositor
