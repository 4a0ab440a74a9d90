// SPDX-License-Identifier: MIT
// Prints what the scripted checks need to know of each program from its record, one program a line:
// name, texture edge N, bytes of the stripe image (N x N x 3).
#include "programs.h"

#include <cstdio>

int main()
{
    for (const model::ProgramRecord *p : {&model::filtergrid, &model::filterrow})
        std::printf("%s %d %d\n", p->name.c_str(), p->texSize, p->texSize * p->texSize * 3);
    return 0;
}
