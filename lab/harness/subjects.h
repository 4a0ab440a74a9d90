// SPDX-License-Identifier: MIT
// The programs a tool, test or benchmark watches: each one's record and the binary that is run, as
// the build names it for whatever includes this (FILTERGRID_PATH and FILTERROW_PATH, set per target:
// the sanitized suite runs other binaries than the plain one).
#pragma once

#include "programs.h"

#include <vector>

#ifndef FILTERGRID_PATH
#define FILTERGRID_PATH "filtergrid"
#endif
#ifndef FILTERROW_PATH
#define FILTERROW_PATH "filterrow"
#endif

namespace harness {

struct Subject {
    const model::Program *program;
    const char *path;
};

// Both programs, filtergrid first.
inline const std::vector<const Subject *> &subjects()
{
    static const Subject grid = {&model::filtergrid, FILTERGRID_PATH}, row = {&model::filterrow, FILTERROW_PATH};
    static const std::vector<const Subject *> all = {&grid, &row};
    return all;
}

}  // namespace harness
