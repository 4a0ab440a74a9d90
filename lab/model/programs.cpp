// SPDX-License-Identifier: MIT
// The two programs' records and the distance rule; see programs.h.
#include "programs.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace model {

namespace {

// clang-format off
const FilterSetUp setUps[] = {
    // mode                      magnification  minification                 mipmap
    {Filter::pointSampling,  "GL_NEAREST",  "GL_NEAREST",                false},
    {Filter::bilinear,       "GL_LINEAR",   "GL_LINEAR",                 false},
    {Filter::mipmapNearest,  "GL_NEAREST",  "GL_NEAREST_MIPMAP_NEAREST", true},
    {Filter::mipmapLinear,   "GL_LINEAR",   "GL_LINEAR_MIPMAP_LINEAR",   true},
};
// clang-format on

}  // namespace

// clang-format off
const ProgramRecord filtergrid = {
    "filtergrid",
    {
        // title              width height   x    y   filter mode                 code
        {"point sampling",     512,  512,    0,   0,  Filter::pointSampling,  1},
        {"bilinear",           512,  512,  350,   0,  Filter::bilinear,       2},
        {"mipmap(nearest)",    512,  512,    0, 350,  Filter::mipmapNearest,  3},
        {"mipmap(linear)",     512,  512,  350, 350,  Filter::mipmapLinear,   4},
    },
    256,      // texture edge N
    4,        // stripe bit: stripes 4 texels wide
    200.0,    // far plane
    60.0,     // far edge y
    -100.0,   // far edge z
    true,     // nicest perspective correction
    {1, 2, 5, 20, 110},  // depth bands: the far bound puts the far edge at depth 109.8
};

const ProgramRecord filterrow = {
    "filterrow",
    {
        // title              width height   x    y   filter mode                 code
        {"point sampling",     300,  300,    0,  50,  Filter::pointSampling,  'p'},
        {"bilinear",           300,  300,  310,  50,  Filter::bilinear,       'l'},
        {"mipmap",             300,  300,  620,  50,  Filter::mipmapLinear,   'm'},
    },
    512,      // texture edge N
    8,        // stripe bit: stripes 8 texels wide
    30.0,     // far plane
    0.0,      // far edge y
    -3.0,     // far edge z
    false,    // perspective hint left at its default
    {1, 1.5, 2.2, 3, 6, 13},  // depth bands: the far bound puts the far edge at depth 12.8
};
// clang-format on

std::vector<Band> bandsOf(const ProgramRecord &p)
{
    std::vector<Band> bands;
    for (std::size_t b = 0; b + 1 < p.depthBands.size(); ++b)
        bands.push_back({p.depthBands[b], p.depthBands[b + 1]});
    return bands;
}

std::string bandName(const Band &b)
{
    char name[64];
    std::snprintf(name, sizeof name, "depth %g-%g", b.nearDepth, b.farDepth);
    return name;
}

int depthBandOf(const ProgramRecord &p, double depth)
{
    const std::size_t n = p.depthBands.size();
    for (std::size_t b = 0; b + 1 < n; ++b)
        if (depth >= p.depthBands[b] && (depth < p.depthBands[b + 1] || (b + 2 == n && depth == p.depthBands[b + 1])))
            return static_cast<int>(b);
    return -1;
}

int texelValue(const ProgramRecord &p, int column)
{
    return (column & p.stripeBit) == 0 ? 255 : 0;
}

int valueAt(const ProgramRecord &p, double s)
{
    int j = static_cast<int>(std::floor(s * p.texSize)) % p.texSize;
    if (j < 0)
        j += p.texSize;
    return texelValue(p, j);
}

int stripeAt(const ProgramRecord &p, double s)
{
    return static_cast<int>(std::floor(s * p.texSize / p.stripeBit));
}

const FilterSetUp &setUpOf(Filter mode)
{
    for (const FilterSetUp &s : setUps)
        if (s.mode == mode)
            return s;
    throw std::logic_error("no set-up for a filter mode");
}

bool mipmapped(Filter mode)
{
    return setUpOf(mode).mipmap;
}

const char *modeName(Filter mode)
{
    switch (mode) {
    case Filter::pointSampling:
        return "point sampling";
    case Filter::bilinear:
        return "bilinear";
    case Filter::mipmapNearest:
        return "mipmap, nearest";
    case Filter::mipmapLinear:
        return "mipmap, linear";
    }
    return "?";
}

const WindowRecord &windowOf(const ProgramRecord &p, Filter mode)
{
    for (const WindowRecord &w : p.windows)
        if (w.mode == mode)
            return w;
    throw std::invalid_argument(p.name + " has no " + modeName(mode) + " window");
}

int mipmapWindows(const ProgramRecord &p)
{
    int n = 0;
    for (const WindowRecord &w : p.windows)
        n += mipmapped(w.mode);
    return n;
}

std::string failureReport(const ProgramRecord &p)
{
    std::string report;
    for (int i = 0; i < mipmapWindows(p); ++i)
        report += failureMessage;
    return report;
}

float nextDistance(float distance, int direction)
{
    // Each candidate is rounded to float and then compared in double.
    if (direction > 0) {
        const float up = static_cast<float>(static_cast<double>(distance) + distanceRule.step);
        return static_cast<double>(up) < distanceRule.nearBound ? up : distance;
    }
    if (direction < 0) {
        const float down = static_cast<float>(static_cast<double>(distance) - distanceRule.step);
        return static_cast<double>(down) > distanceRule.farBound ? down : distance;
    }
    return distance;
}

float walk(float distance, int direction, int steps)
{
    for (int i = 0; i < steps; ++i) {
        const float next = nextDistance(distance, direction);
        if (next == distance)
            break;
        distance = next;
    }
    return distance;
}

float farthestDistance()
{
    return walk(startDistance, -1, 1000);
}

int farthestSteps()
{
    int steps = 0;
    float distance = startDistance;
    while (nextDistance(distance, -1) != distance) {
        distance = nextDistance(distance, -1);
        ++steps;
    }
    return steps;
}

float nearestDistance()
{
    return walk(farthestDistance(), +1, 1000);
}

}  // namespace model
