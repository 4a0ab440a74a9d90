// SPDX-License-Identifier: MIT
// The reading of the sampling library's lines; see sampling.h.
#include "sampling.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace probe {

namespace {

// Takes `word` from the front of `at`; false, leaving `at` as it was, where it is not there.
bool take(const char *&at, const char *word)
{
    const std::size_t n = std::strlen(word);
    if (std::strncmp(at, word, n) != 0)
        return false;
    at += n;
    return true;
}

// Takes a number from the front of `at`, as printf's %d and %g write one.
bool number(const char *&at, double &value)
{
    char *end = nullptr;
    value = std::strtod(at, &end);
    if (end == at)
        return false;
    at = end;
    return true;
}

}  // namespace

SamplingReport readSampling(const std::string &stderrText)
{
    SamplingReport r;
    std::istringstream in(stderrText);
    std::string line;
    while (std::getline(in, line)) {
        // Each line whole, as sampling.h's formats write it.
        const char *at = line.c_str();
        double asked = 0, most = 0, back = 0;
        if (!take(at, "sampling: anisotropy asked ") || !number(at, asked))
            continue;
        if (take(at, ", the renderer's most ") && number(at, most) && take(at, ", read back ") && number(at, back) &&
            *at == '\0') {
            r.most = most;
            r.readBack = back;
            r.readBackOther += back != asked;
        } else if (take(at, ", but the renderer has no anisotropic filtering") && *at == '\0') {
            r.missing = true;
        } else if (take(at, ", beyond the renderer's most ") && number(at, most) && take(at, ": not set") &&
                   *at == '\0') {
            r.most = most;
            ++r.beyond;
        } else {
            continue;
        }
        r.asked = static_cast<int>(asked);
        ++r.windows;
    }
    return r;
}

std::vector<WindowSampling> readWindowSampling(const std::string &stderrText)
{
    std::vector<WindowSampling> windows;
    std::istringstream in(stderrText);
    std::string line;
    while (std::getline(in, line)) {
        // sampling: window "TITLE": minification MIN, magnification MAG, bias B, levels L[ (built here)]
        const char *at = line.c_str();
        if (!take(at, "sampling: window \""))
            continue;
        const char *close = std::strstr(at, "\": minification ");
        if (close == nullptr)
            continue;
        WindowSampling w;
        w.title.assign(at, static_cast<std::size_t>(close - at));
        at = close + std::strlen("\": minification ");
        const char *comma = std::strchr(at, ',');
        if (comma == nullptr)
            continue;
        w.minFilter.assign(at, static_cast<std::size_t>(comma - at));
        at = comma;
        if (!take(at, ", magnification ") || (comma = std::strchr(at, ',')) == nullptr)
            continue;
        w.magFilter.assign(at, static_cast<std::size_t>(comma - at));
        at = comma;
        double levels = 0;
        if (!take(at, ", bias ") || !number(at, w.bias) || !take(at, ", levels ") || !number(at, levels))
            continue;
        w.levels = static_cast<int>(levels);
        w.builtHere = take(at, builtHere);
        if (*at != '\0')
            continue;
        windows.push_back(std::move(w));
    }
    return windows;
}

}  // namespace probe
