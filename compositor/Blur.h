#pragma once

#include <cstdint>

// Gaussian blur of premultiplied 32-bit pixels (one word per pixel, any
// channel order: every byte is blurred alike), in place. Pixels beyond the
// edges count as copies of the edge pixels, so a blurred image keeps its
// brightness right to its borders. A deviation of 0 or less leaves the
// pixels as they are.
namespace velmora::compositor {

// What the preview uses: from a deviation of 4 on, the image is halved (each
// pixel the mean of four), blurred with half the deviation and scaled back
// up bilinearly, which costs a quarter and differs from the full-size blur
// by a few levels; below 4 the box blur at full size.
void GaussianBlur(uint32_t* pixels, int width, int height, int stridePixels, double deviation);

// Three box blurs in a row, each in one horizontal and one vertical pass of
// running sums: the cost per pixel does not grow with the deviation, and the
// result is within a few levels of the true Gaussian.
void BoxGaussianBlur(uint32_t* pixels, int width, int height, int stridePixels, double deviation);

// The true Gaussian through pixman's separable convolution filter (two
// passes, one per axis). Far slower (see the compositor benchmark); kept as
// the measure of the box version's accuracy and speed.
void PixmanGaussianBlur(uint32_t* pixels, int width, int height, int stridePixels, double deviation);

} // namespace velmora::compositor
