// filterrow as described: three windows in a row, 512 x 512 texture, short plane.
#include "expected.h"

const Expected filterrowExpected = {
    "filterrow",
    512,
    8,
    30,
    0,
    -3,
    false,
    {
        {"point sampling", 300, 300, 0, 50, 'p'},
        {"bilinear", 300, 300, 310, 50, 'l'},
        {"mipmap", 300, 300, 620, 50, 'm'},
    },
    {
        {'p', "GL_NEAREST", "GL_NEAREST", false},
        {'l', "GL_LINEAR", "GL_LINEAR", false},
        {'m', "GL_LINEAR", "GL_LINEAR_MIPMAP_LINEAR", true},
    },
};
