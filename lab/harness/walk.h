// SPDX-License-Identifier: MIT
// A watched program's walk: its plane stepped from the start to the far bound by Down keys in its
// first window, and at every step each window read once it shows that step (and, if asked, the
// screen area that holds them, as a user sees it).
#pragma once

#include "programs.h"
#include "session.h"

#include <functional>
#include <vector>

namespace harness {

struct WalkFrame {
    int step = 0;                  // Down keys taken since the start
    float distance = 0;            // the distance they reach
    std::vector<Picture> windows;  // in the program's table order
    Picture screen;                // the screen area holding every window, if asked for
};

// Walks `steps` steps from where the program starts (0 to 98), calling `each` with the start and
// then after every step; a failure of `each` ends the walk with it. Fails when the program does not
// do what a step asks (the key refused, a window not redrawn), when a window cannot be read, or when
// one changes its size on the way (a walk's pictures are of one size).
Outcome walkProgram(Session &session, const model::ProgramRecord &program, int steps, bool screen,
                    const std::function<Outcome(const WalkFrame &)> &each);

}  // namespace harness
