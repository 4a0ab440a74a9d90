// SPDX-License-Identifier: MIT
// How a watched program is started: its command line, the environment that preloads the probe
// beside whatever the user preloads already, and its standard streams.
#pragma once

#include "process.h"

#include <string>
#include <utility>
#include <vector>

namespace harness {

using process::Stdio;

struct Launch {
    std::vector<std::string> args;
    std::vector<std::string> env;      // NAME=value
    std::vector<std::string> preload;  // libraries to preload after the probe
    std::vector<std::string> wrapper;  // a command line the program runs under (valgrind, say)
    std::vector<int> keepFds;          // descriptors the program (or its wrapper) inherits
    // The program's standard output and error: kept by the watched program, or as given.
    Stdio out = {Stdio::kept}, err = {Stdio::kept};
    bool stdinClosed = false;  // else /dev/null
};

// The probe library this build preloads.
const char *probePath();

// The library that codes a program's mipmap levels by colour (lab/probe/codelevels.cpp).
const char *levelCodePath();
// `launch` with the program's mipmap levels coded: the library preloaded after the launch's own,
// and, when `bias` is not 0, the level of detail biased by it, by the sampling library after it.
Launch levelCoded(Launch launch, double bias = 0);

// How the library that changes a program's windows' sampling (probe/sampling.cpp, whose header
// says what each setting does) is to set their textures. 0 or empty leaves each as the program has
// it. A constructor, not an aggregate, so that {anisotropy, bias} stays a whole initialisation as
// the fields grow.
struct Sampling {
    Sampling(int anisotropy = 0, double bias = 0, std::string minFilter = {}, std::string magFilter = {},
             std::vector<std::string> windows = {})
        : anisotropy(anisotropy), bias(bias), minFilter(std::move(minFilter)), magFilter(std::move(magFilter)),
          windows(std::move(windows))
    {
    }
    int anisotropy;                    // the degree of anisotropic filtering (FILTERS_ANISOTROPY)
    double bias;                       // a level-of-detail bias (FILTERS_LOD_BIAS)
    std::string minFilter;             // a GL name, GL_NEAREST to GL_LINEAR_MIPMAP_LINEAR (FILTERS_MIN_FILTER)
    std::string magFilter;             // GL_NEAREST or GL_LINEAR (FILTERS_MAG_FILTER)
    std::vector<std::string> windows;  // the titles of the windows set; empty: every window (FILTERS_SAMPLING_WINDOWS)
};
const char *samplingPath();
// `launch` with the library preloaded after the launch's own, set as `s` says.
Launch sampled(Launch launch, const Sampling &s);

// The spawn of `path` under `launch` on `display`, its probe writing to descriptor `notesFd`. The
// user's own LD_PRELOAD (`userPreload`, a GL interposer or a call tracer, say) stays first; the
// probe and the launch's libraries follow it. Fails if a library cannot be preloaded. The standard
// streams are left to the caller.
common::Result<process::Spawn> assemble(const std::string &path, const Launch &launch, const std::string &display,
                                        int notesFd, const char *userPreload, const char *userLibraryPath);

}  // namespace harness
