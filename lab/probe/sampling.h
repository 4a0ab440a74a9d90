// SPDX-License-Identifier: MIT
// What the sampling library (sampling.cpp) says on a program's standard error, one line a mipmapped
// window once its texture is set, and the reading of those lines: the anisotropy asked, whether the
// renderer has anisotropic filtering, its most, and the value read back from the texture.
#pragma once

#include <string>

namespace probe {

// The lines, each a whole line of the program's standard error:
//   sampling: anisotropy asked N, the renderer's most M, read back R
//   sampling: anisotropy asked N, but the renderer has no anisotropic filtering
//   sampling: anisotropy asked N, beyond the renderer's most M: not set
constexpr const char *samplingSet = "sampling: anisotropy asked %d, the renderer's most %g, read back %g";
constexpr const char *samplingMissing = "sampling: anisotropy asked %d, but the renderer has no anisotropic filtering";
constexpr const char *samplingBeyond = "sampling: anisotropy asked %d, beyond the renderer's most %g: not set";

struct SamplingReport {
    int windows = 0;        // lines read: one a mipmapped window
    bool missing = false;   // some window's renderer has no anisotropic filtering
    int asked = 0;          // as the last line says
    double most = 0;        // the renderer's most, where it has any
    int beyond = 0;         // windows where the degree asked lay beyond it
    int readBackOther = 0;  // windows that read back another value than the one asked
    double readBack = 0;    // as the last line that set it says
};

SamplingReport readSampling(const std::string &stderrText);

}  // namespace probe
