// SPDX-License-Identifier: MIT
// The lab's figures under each window of the page (figures.h), computed in the page by the model
// compiled to wasm, from the window's own pixels at the distance it was drawn at.
#include "figures.h"

#include <emscripten/emscripten.h>
#include <string>

namespace {

const model::ProgramRecord *programNamed(const std::string &name)
{
    for (const model::ProgramRecord *p : {&model::filtergrid, &model::filterrow})
        if (p->name == name)
            return p;
    return nullptr;
}

// The yardsticks last asked for: the windows of a program at one distance share them.
figures::Yardsticks kept;

std::string table;

}  // namespace

// The table, a tab between cells and a line a row: first "figure" and the bands' names, then a
// figure a row, its name first. Empty for a program the model does not know.
extern "C" EMSCRIPTEN_KEEPALIVE const char *labFigures(const char *program, int width, int height, float distance,
                                                       const unsigned char *rgb)
{
    table.clear();
    const model::ProgramRecord *p = programNamed(program);
    if (p == nullptr || width <= 0 || height <= 0)
        return table.c_str();
    if (kept.program != p || kept.width != width || kept.height != height || kept.distance != distance)
        kept = figures::yardsticksOf(*p, width, height, distance);
    model::Picture shown;
    shown.width = width;
    shown.height = height;
    shown.rgb.assign(rgb, rgb + static_cast<std::size_t>(width) * height * 3);
    const figures::Table t = figures::figuresOf(kept, shown);
    table += "figure";
    for (const std::string &b : t.bands)
        table += "\t" + b;
    table += "\n";
    for (const figures::Row &r : t.rows) {
        table += r.name;
        for (const std::string &c : r.cells)
            table += "\t" + c;
        table += "\n";
    }
    return table.c_str();
}
