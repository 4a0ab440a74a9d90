// SPDX-License-Identifier: MIT
// filtergrid: four overlapping 512 x 512 windows in a two-by-two grid (point sampling, bilinear,
// nearest and linear mipmapping) over a 256 x 256 texture and a long plane climbing far away.
#include "filter.h"

namespace {

constexpr int texSize = 256;

// clang-format off
const WindowRow windows[] = {
    // title              width height   x    y   code
    {"point sampling",     512,  512,    0,   0,  1},
    {"bilinear",           512,  512,  350,   0,  2},
    {"mipmap(nearest)",    512,  512,    0, 350,  3},
    {"mipmap(linear)",     512,  512,  350, 350,  4},
};

const ModeCode modes[] = {
    // code  filter mode
    {1, pointSampling},
    {2, bilinear},
    {3, mipmapNearest},
    {4, mipmapLinear},
};
// clang-format on

static_assert(sizeof windows / sizeof windows[0] <= maxWindows, "the drawing keeps a size for every window");

}  // namespace

GLubyte Image[texSize * texSize * 3];

// clang-format off
const Program myProgram = {
    windows, sizeof windows / sizeof windows[0],
    modes, sizeof modes / sizeof modes[0],
    texSize,
    4,        // stripe bit: stripes 4 texels wide
    200.0,    // far plane
    60.0f,    // far edge y
    -100.0f,  // far edge z
    true,     // nicest perspective correction
};
// clang-format on
