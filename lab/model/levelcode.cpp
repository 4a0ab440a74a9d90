// SPDX-License-Identifier: MIT
// Reading a level-coded window; see levelcode.h.
#include "levelcode.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace model {

// Turns coded colours back into levels of detail. readLevel projects the pixel onto the segment
// between each pair of adjacent level codes and keeps the nearest point, whose segment index plus
// fraction is the level. Beyond maxMisfit the level is set to 0, so only the plane flag tells such
// a pixel from a true level 0. readLevels applies this to each pixel and keeps the largest misfit
// among those accepted.
LevelRead readLevel(const unsigned char *rgb, int levels)
{
    if (levels < 1 || levels > maxCodedLevels)
        throw std::invalid_argument("a level code for more levels than there are codes");
    const double p[3] = {static_cast<double>(rgb[0]), static_cast<double>(rgb[1]), static_cast<double>(rgb[2])};
    const auto code = [](int k, double(&c)[3]) {
        const Rgb l = levelCode(k);
        c[0] = l.r;
        c[1] = l.g;
        c[2] = l.b;
    };
    // The nearest point of the line through the codes, segment by segment; a single level is a
    // segment of no length.
    double best = 1e300, lod = 0;
    for (int k = 0; k < std::max(1, levels - 1); ++k) {
        double from[3], to[3];
        code(k, from);
        code(std::min(k + 1, levels - 1), to);
        double along = 0, length = 0;
        for (int c = 0; c < 3; ++c) {
            along += (p[c] - from[c]) * (to[c] - from[c]);
            length += (to[c] - from[c]) * (to[c] - from[c]);
        }
        // The clamp measures a point past either end to that corner. For (255, 51, 240), segment 1
        // gives 51 * 255 / (255 * 255) = 0.2 at distance 0, so the pixel reads 1.2.
        const double f = length > 0 ? std::min(1.0, std::max(0.0, along / length)) : 0.0;
        double distance = 0;
        for (int c = 0; c < 3; ++c) {
            const double e = p[c] - (from[c] + f * (to[c] - from[c]));
            distance += e * e;
        }
        if (distance < best) {
            best = distance;
            lod = k + f;
        }
    }
    LevelRead r;
    r.misfit = std::sqrt(best);
    r.plane = r.misfit <= maxMisfit;
    r.lod = r.plane ? lod : 0;
    return r;
}

LevelPicture readLevels(const Picture &shown, int levels)
{
    LevelPicture l;
    l.width = shown.width;
    l.height = shown.height;
    const std::size_t n = static_cast<std::size_t>(shown.width) * shown.height;
    l.lod.assign(n, 0.0);
    l.plane.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const LevelRead r = readLevel(&shown.rgb[i * 3], levels);
        l.lod[i] = r.lod;
        l.plane[i] = r.plane;
        if (r.plane)
            l.worstMisfit = std::max(l.worstMisfit, r.misfit);
    }
    return l;
}

}  // namespace model
