// filtergrid as described: four windows in a 2 x 2 grid, 256 x 256 texture, long plane.
#include "expected.h"

const Expected filtergridExpected = {
    "filtergrid",
    256,
    4,
    200,
    60,
    -100,
    true,
    {
        {"point sampling", 512, 512, 0, 0, 1},
        {"bilinear", 512, 512, 350, 0, 2},
        {"mipmap(nearest)", 512, 512, 0, 350, 3},
        {"mipmap(linear)", 512, 512, 350, 350, 4},
    },
    {
        {1, "GL_NEAREST", "GL_NEAREST", false},
        {2, "GL_LINEAR", "GL_LINEAR", false},
        {3, "GL_NEAREST", "GL_NEAREST_MIPMAP_NEAREST", true},
        {4, "GL_LINEAR", "GL_LINEAR_MIPMAP_LINEAR", true},
    },
};
