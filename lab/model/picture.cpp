// SPDX-License-Identifier: MIT
// Pictures made from values; see picture.h.
#include "picture.h"

#include <algorithm>
#include <cmath>

namespace model {

// Rounds each value, limits it to 0-255 and writes it to all three channels; value should hold
// width * height entries, since its size alone sets the buffer's.
Picture greyPicture(int width, int height, const std::vector<double> &value)
{
    Picture p;
    p.width = width;
    p.height = height;
    p.rgb.resize(value.size() * 3);
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Limited before the cast, which is undefined for a double outside the target's range.
        const double v = std::min(255.0, std::max(0.0, std::round(value[i])));
        p.rgb[i * 3] = p.rgb[i * 3 + 1] = p.rgb[i * 3 + 2] = static_cast<unsigned char>(v);
    }
    return p;
}

}  // namespace model
