// SPDX-License-Identifier: MIT
// An RGB picture as read back from a window: 8 bits a channel, row after row from the top.
#pragma once

#include <cstddef>
#include <vector>

namespace model {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    const unsigned char *at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
    bool operator==(const Picture &o) const { return width == o.width && height == o.height && rgb == o.rgb; }
};

// A grey picture of values on the 0-255 scale, row after row, each rounded to the nearest level
// (and kept to the scale).
Picture greyPicture(int width, int height, const std::vector<double> &value);

}  // namespace model
