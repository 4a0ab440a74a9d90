// SPDX-License-Identifier: MIT
// filterrow: three 300 x 300 windows in a row (point sampling, bilinear, linear mipmapping) over
// a 512 x 512 texture and a short plane rising to the centre of the view.
#include "filter.h"

namespace {

constexpr int texSize = 512;

// clang-format off
const WindowRow windows[] = {
    // title              width height   x    y   code
    {"point sampling",     300,  300,    0,  50,  'p'},
    {"bilinear",           300,  300,  310,  50,  'l'},
    {"mipmap",             300,  300,  620,  50,  'm'},
};

const ModeCode modes[] = {
    // code  filter mode
    {'p', pointSampling},
    {'l', bilinear},
    {'m', mipmapLinear},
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
    8,       // stripe bit: stripes 8 texels wide
    30.0,    // far plane
    0.0f,    // far edge y
    -3.0f,   // far edge z
    false,   // perspective hint left at its default
};
// clang-format on
