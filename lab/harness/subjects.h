// SPDX-License-Identifier: MIT
// The programs a tool, test or benchmark watches: each one's record and the binary that is run, as
// the build names it: the programs themselves, or their sanitized build where the code that
// includes this is built with SANITIZED_PROGRAMS defined (the sanitized suite).
#pragma once

#include "paths.h"
#include "programs.h"

#include <vector>

namespace harness {

struct Subject {
    const model::ProgramRecord *program;
    const char *path;
};

// Both programs, filtergrid first.
inline const std::vector<const Subject *> &subjects()
{
#ifdef SANITIZED_PROGRAMS
    static const Subject grid = {&model::filtergrid, FILTERGRID_SANITIZED_PATH},
                         row = {&model::filterrow, FILTERROW_SANITIZED_PATH};
#else
    static const Subject grid = {&model::filtergrid, FILTERGRID_PATH}, row = {&model::filterrow, FILTERROW_PATH};
#endif
    static const std::vector<const Subject *> all = {&grid, &row};
    return all;
}

}  // namespace harness
