#pragma once

#include <string>

namespace velmora::test {

// A vector picture that the system's vector loader would take minutes and
// gigabytes to draw: a large canvas under wide blurs.
inline const std::string kHeavySvg = "<svg xmlns='http://www.w3.org/2000/svg' width='5000' height='5000'>"
                                     "<filter id='f'><feGaussianBlur stdDeviation='300'/></filter>"
                                     "<rect width='5000' height='5000' fill='red' filter='url(#f)'/>"
                                     "<rect width='5000' height='5000' fill='blue' filter='url(#f)'/>"
                                     "<rect width='5000' height='5000' fill='green' filter='url(#f)'/></svg>";

} // namespace velmora::test
