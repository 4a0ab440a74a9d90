// SPDX-License-Identifier: MIT
// The lab's figures of one window, from its own pixels at the distance it was drawn at, as the
// quality tool prints them: a column a depth band and one for all depths, a row a figure. Plain C++
// on the model, for the page (lab.cpp, compiled to wasm) and for the tests that hold the page to it.
#pragma once

#include "lens.h"
#include "picture.h"
#include "programs.h"
#include "reference.h"

#include <string>
#include <vector>

namespace figures {

// What a window is held against at one size and distance: the box picture and the lens.
struct Yardsticks {
    const model::ProgramRecord *program = nullptr;
    int width = 0, height = 0;
    float distance = 0;
    model::ExactPicture box;
    model::Lens lens;
    model::WindowLens boxLens;  // the box picture through the lens
};
Yardsticks yardsticksOf(const model::ProgramRecord &p, int width, int height, float distance);

struct Row {
    std::string name;
    std::vector<std::string> cells;  // a depth band's each, near to far, then all depths'
};

struct Table {
    std::vector<std::string> bands;  // the bands' names, then "all"
    std::vector<Row> rows;
};

// What one window showed, measured once for every figure: against the box picture and through the lens.
struct Measure {
    model::WindowError error;
    model::WindowLens lens;
};
// The picture must have the yardsticks' size.
Measure measure(const Yardsticks &y, const model::Picture &shown);
Table tableOf(const model::ProgramRecord &p, const Measure &m);
Table figuresOf(const Yardsticks &y, const model::Picture &shown);

}  // namespace figures
