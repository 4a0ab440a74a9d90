// SPDX-License-Identifier: MIT
// The reading of the sampling library's lines; see sampling.h.
#include "sampling.h"

#include <cstdio>
#include <sstream>

namespace probe {

SamplingReport readSampling(const std::string &stderrText)
{
    SamplingReport r;
    std::istringstream in(stderrText);
    std::string line;
    while (std::getline(in, line)) {
        int asked = 0, used = 0;
        double most = 0, back = 0;
        // Each format whole: %n reached only when the line matched to its end.
        if (std::sscanf(line.c_str(), "sampling: anisotropy asked %d, the renderer's most %lg, read back %lg%n", &asked,
                        &most, &back, &used) == 3 &&
            static_cast<std::size_t>(used) == line.size()) {
            r.most = most;
            r.readBack = back;
            r.readBackOther += back != asked;
        } else if (std::sscanf(line.c_str(),
                               "sampling: anisotropy asked %d, but the renderer has no anisotropic "
                               "filtering%n",
                               &asked, &used) == 1 &&
                   static_cast<std::size_t>(used) == line.size()) {
            r.missing = true;
        } else if (std::sscanf(line.c_str(), "sampling: anisotropy asked %d, beyond the renderer's most %lg: not set%n",
                               &asked, &most, &used) == 2 &&
                   static_cast<std::size_t>(used) == line.size()) {
            r.most = most;
            ++r.beyond;
        } else {
            continue;
        }
        r.asked = asked;
        ++r.windows;
    }
    return r;
}

}  // namespace probe
