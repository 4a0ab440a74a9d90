// SPDX-License-Identifier: MIT
// What the sampling library (sampling.cpp) is told and what it says. It is told by the environment:
//   FILTERS_MIN_FILTER       the minification filter, one of the six GL names below
//   FILTERS_MAG_FILTER       the magnification filter, GL_NEAREST or GL_LINEAR
//   FILTERS_LOD_BIAS         the texture unit's level-of-detail bias, a number
//   FILTERS_ANISOTROPY       the degree of anisotropic filtering, a whole number
//   FILTERS_SAMPLING_WINDOWS the titles of the windows to set, separated by '|'; unset or empty,
//                            every window (anisotropy then only the windows that minify through
//                            mipmaps, as the program or FILTERS_MIN_FILTER has them)
// It says, on a program's standard error, one line a window whose anisotropy it set and one a window
// whose filters or bias it set; here too the reading of those lines.
#pragma once

#include <cstring>
#include <string>
#include <vector>

namespace probe {

// The texture filters by their GL names, as OpenGL ES has them: the first two for magnification
// too, the rest for minification only. The values are GL's enumerants (sampling.cpp holds them
// to gl.h's), here without GL's headers for the tools that only check a name.
struct FilterName {
    const char *name;
    unsigned value;
    bool mipmapped;  // reads mip levels, which a magnified texel has none of
};
// clang-format off
constexpr FilterName filterNames[] = {
    // name                        value    mipmapped
    {"GL_NEAREST",                 0x2600,  false},
    {"GL_LINEAR",                  0x2601,  false},
    {"GL_NEAREST_MIPMAP_NEAREST",  0x2700,  true},
    {"GL_LINEAR_MIPMAP_NEAREST",   0x2701,  true},
    {"GL_NEAREST_MIPMAP_LINEAR",   0x2702,  true},
    {"GL_LINEAR_MIPMAP_LINEAR",    0x2703,  true},
};
// clang-format on

// The filter of that name, or null where there is none.
inline const FilterName *filterNamed(const char *name)
{
    for (const FilterName &f : filterNames)
        if (std::strcmp(f.name, name) == 0)
            return &f;
    return nullptr;
}
// The filter of that value, or null where there is none.
inline const FilterName *filterOf(unsigned value)
{
    for (const FilterName &f : filterNames)
        if (f.value == value)
            return &f;
    return nullptr;
}

// The bounds a bias is held to: past them the level of detail is clamped at either end of any chain
// a texture of up to 65536 texels a side has.
constexpr double leastBias = -16, mostBias = 16;

// The separator of FILTERS_SAMPLING_WINDOWS: no title holds it.
constexpr char windowSeparator = '|';

// The lines, each a whole line of the program's standard error:
//   sampling: anisotropy asked N, the renderer's most M, read back R
//   sampling: anisotropy asked N, but the renderer has no anisotropic filtering
//   sampling: anisotropy asked N, beyond the renderer's most M: not set
//   sampling: window "TITLE": minification MIN, magnification MAG, bias B, levels L
// the last with the filters, the bias and the number of mip levels read back from the window's
// texture once set, and " (built here)" after L where the library built the levels itself.
constexpr const char *samplingSet = "sampling: anisotropy asked %d, the renderer's most %g, read back %g";
constexpr const char *samplingMissing = "sampling: anisotropy asked %d, but the renderer has no anisotropic filtering";
constexpr const char *samplingBeyond = "sampling: anisotropy asked %d, beyond the renderer's most %g: not set";
constexpr const char *samplingWindow =
    "sampling: window \"%s\": minification %s, magnification %s, bias %g, levels %d%s";
constexpr const char *builtHere = " (built here)";

struct SamplingReport {
    int windows = 0;        // lines read: one a window whose anisotropy was set
    bool missing = false;   // some window's renderer has no anisotropic filtering
    int asked = 0;          // as the last line says
    double most = 0;        // the renderer's most, where it has any
    int beyond = 0;         // windows where the degree asked lay beyond it
    int readBackOther = 0;  // windows that read back another value than the one asked
    double readBack = 0;    // as the last line that set it says
};

SamplingReport readSampling(const std::string &stderrText);

// What one window's texture was set to, as its line says.
struct WindowSampling {
    std::string title, minFilter, magFilter;
    double bias = 0;
    int levels = 0;
    bool builtHere = false;  // the levels built by the library, the program having uploaded one
};

// The windows' lines, in the order said.
std::vector<WindowSampling> readWindowSampling(const std::string &stderrText);

}  // namespace probe
