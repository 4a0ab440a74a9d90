// SPDX-License-Identifier: MIT
// A mipmap chain coded by level, and how a window showing it is read: each level k of the texture
// overwritten with one flat colour that says k, a linear-mipmap pixel shows the blend of two
// adjacent levels' colours and reads as the renderer's fractional level of detail, a
// nearest-mipmap pixel as the level it took. Magnified pixels read as level 0.
//
// The colours go round the red-green square, a corner a level: (0, 0), (255, 0), (255, 255),
// (0, 255), then again with blue a step lower: blue 240 for levels 0-3, 216 for 4-7 and so on. A
// blend moves in a straight line from one corner to the next, 255 steps of a channel for one level,
// so its fraction reads to 1/255; and each level turns the line by a right angle, so a blend just
// either side of a level cannot pass for the other side (a red ramp over the levels with green
// flipping at each would turn by a few degrees only, leaving red's few steps a level to tell the
// sides apart). Blue at 168 and above marks the plane: the clear grey, 127 or 128 in every
// channel, lies far from every blend, and so does any grey from black to white (white is 15 from
// level 2's code), so that a window left uncoded is never taken for a coded one.
#pragma once

#include "picture.h"

#include <cstddef>
#include <vector>

namespace model {

struct Rgb {
    unsigned char r, g, b;
};

constexpr int maxCodedLevels = 16;  // 4096 x 4096 down to 1 x 1

// The colour of level k, 0 <= k < maxCodedLevels.
constexpr Rgb levelCode(int level)
{
    const int corner = level % 4;
    const unsigned char r = corner == 1 || corner == 2 ? 255 : 0, g = corner >= 2 ? 255 : 0;
    return {r, g, static_cast<unsigned char>(240 - 24 * (level / 4))};
}

// What one read-back pixel says.
struct LevelRead {
    bool plane = false;  // it shows the coded texture
    double lod = 0;      // the level of detail it shows, in [0, levels - 1], where it does
    double misfit = 0;   // its distance from the nearest blend of two adjacent codes, on the 0-255 scale
};

// A colour within this distance of a blend is taken for it; no two blends but adjacent ones come
// nearer each other than 24, the clear grey no nearer any than 40, no other grey nearer than 10.
constexpr double maxMisfit = 4.0;

// A pixel of a window whose texture has `levels` levels (at most maxCodedLevels).
LevelRead readLevel(const unsigned char *rgb, int levels);

// Every pixel of a window, row after row from the top.
struct LevelPicture {
    int width = 0, height = 0;
    std::vector<double> lod;           // 0 off the plane
    std::vector<unsigned char> plane;  // 1 where the pixel shows the coded texture
    double worstMisfit = 0;            // over the pixels taken for the plane

    double at(int x, int y) const { return lod[static_cast<std::size_t>(y) * width + x]; }
    bool onPlane(int x, int y) const { return plane[static_cast<std::size_t>(y) * width + x] != 0; }
};

LevelPicture readLevels(const Picture &shown, int levels);

}  // namespace model
