// SPDX-License-Identifier: MIT
// Assembling a watched program's start; see launch.h.
#include "launch.h"

#include "paths.h"
#include "sampling.h"

#include <cstdio>

namespace harness {

const char *probePath()
{
    return PROBE_PATH;
}

const char *levelCodePath()
{
    return LEVELS_PATH;
}

namespace {

// A bias as FILTERS_LOD_BIAS holds it: written the way strtod reads it back, to the last bit.
std::string biasSetting(double bias)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", bias);
    return std::string("FILTERS_LOD_BIAS=") + text;
}

}  // namespace

Launch levelCoded(Launch launch, double bias)
{
    launch.preload.emplace_back(LEVELS_PATH);
    return bias != 0 ? sampled(launch, {0, bias}) : launch;
}

const char *samplingPath()
{
    return SAMPLING_PATH;
}

Launch sampled(Launch launch, const Sampling &s)
{
    launch.preload.emplace_back(SAMPLING_PATH);
    if (s.anisotropy != 0)
        launch.env.push_back("FILTERS_ANISOTROPY=" + std::to_string(s.anisotropy));
    if (s.bias != 0)
        launch.env.push_back(biasSetting(s.bias));
    if (!s.minFilter.empty())
        launch.env.push_back("FILTERS_MIN_FILTER=" + s.minFilter);
    if (!s.magFilter.empty())
        launch.env.push_back("FILTERS_MAG_FILTER=" + s.magFilter);
    std::string titles;
    for (const std::string &t : s.windows)
        titles += (titles.empty() ? std::string() : std::string(1, probe::windowSeparator)) + t;
    if (!titles.empty())
        launch.env.push_back("FILTERS_SAMPLING_WINDOWS=" + titles);
    return launch;
}

namespace {

std::string dirOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string baseOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool given(const char *s)
{
    return s != nullptr && *s != '\0';
}

}  // namespace

common::Result<process::Spawn> assemble(const std::string &path, const Launch &launch, const std::string &display,
                                        int notesFd, const char *userPreload, const char *userLibraryPath)
{
    process::Spawn s;
    s.argv = launch.wrapper;
    s.argv.push_back(path);
    s.argv.insert(s.argv.end(), launch.args.begin(), launch.args.end());
    s.env = {"DISPLAY=" + display};

    // The dynamic loader splits LD_PRELOAD at spaces and colons, so each of our libraries goes in by
    // its name alone and its folder by LD_LIBRARY_PATH, which is split at colons only. What the user
    // preloads is already in the loader's own terms and goes first, as it would without us.
    std::vector<std::string> preload = launch.preload;
    preload.insert(preload.begin(), PROBE_PATH);
    std::string names = given(userPreload) ? userPreload : "", dirs;
    for (const std::string &lib : preload) {
        if (dirOf(lib).find(':') != std::string::npos)
            return common::fail("cannot preload " + lib + ": its folder's name holds a colon");
        names += (names.empty() ? "" : " ") + baseOf(lib);
        dirs += (dirs.empty() ? "" : ":") + dirOf(lib);
    }
    s.env.push_back("LD_PRELOAD=" + names);
    s.env.push_back("LD_LIBRARY_PATH=" + dirs + (given(userLibraryPath) ? std::string(":") + userLibraryPath : ""));

    s.env.push_back("PROBE_FD=" + std::to_string(notesFd));
    s.keepFds.push_back(notesFd);
    s.env.insert(s.env.end(), launch.env.begin(), launch.env.end());
    s.keepFds.insert(s.keepFds.end(), launch.keepFds.begin(), launch.keepFds.end());
    return s;
}

}  // namespace harness
