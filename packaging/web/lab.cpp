// SPDX-License-Identifier: MIT
// The lab's figures of one window of the page, computed by the model from the window's own pixels at
// the distance it was drawn at, as the quality tool computes them from an X window's: a table with a
// column a depth band (and one for all depths) and a row a figure. A new figure is one more row of
// `figures` below.
#include "programs.h"
#include "reference.h"

#include <cstdio>
#include <emscripten/emscripten.h>
#include <string>
#include <vector>

namespace {

// As the quality tool prints a figure: one decimal, "-" where no pixel of the window is in the band.
std::string number(double v, std::size_t pixels)
{
    if (pixels == 0)
        return "-";
    char s[32];
    std::snprintf(s, sizeof s, "%.1f", v);
    return s;
}

// What one window showed, and the exact picture of its size at its distance.
struct Measure {
    const model::Program *program;
    const model::ExactPicture *exact;
    const model::Picture *shown;
};

// The mean absolute error against the exact picture (the box filter's mean over each pixel), by band.
std::vector<std::string> boxError(const Measure &m)
{
    const model::WindowError e = model::windowError(*m.program, *m.exact, *m.shown);
    std::vector<std::string> cells;
    for (const model::BandError &b : e.bands)
        cells.push_back(number(b.error, b.pixels));
    cells.push_back(number(e.all.error, e.all.pixels));
    return cells;
}

struct Figure {
    const char *name;
    std::vector<std::string> (*cells)(const Measure &);
};
const Figure figures[] = {
    {"box error", boxError},
};

const model::Program *programNamed(const std::string &name)
{
    for (const model::Program *p : {&model::filtergrid, &model::filterrow})
        if (p->name == name)
            return p;
    return nullptr;
}

// The exact picture last asked for: the windows of a program at one distance share it.
struct Kept {
    const model::Program *program = nullptr;
    int width = 0, height = 0;
    float trans = 0;
    model::ExactPicture exact;
};
Kept kept;

std::string table;

}  // namespace

// The table, tab between cells and a line a row: first the bands' names, then a figure a row, its
// name first. Empty for a program the model does not know.
extern "C" EMSCRIPTEN_KEEPALIVE const char *labFigures(const char *program, int width, int height, float trans,
                                                       const unsigned char *rgb)
{
    table.clear();
    const model::Program *p = programNamed(program);
    if (p == nullptr || width <= 0 || height <= 0)
        return table.c_str();
    if (kept.program != p || kept.width != width || kept.height != height || kept.trans != trans) {
        kept.exact = model::exactPicture(*p, width, height, trans);
        kept.program = p;
        kept.width = width;
        kept.height = height;
        kept.trans = trans;
    }
    model::Picture shown;
    shown.width = width;
    shown.height = height;
    shown.rgb.assign(rgb, rgb + static_cast<std::size_t>(width) * height * 3);
    const Measure m{p, &kept.exact, &shown};

    table += "figure";
    for (const model::Band &b : model::bandsOf(*p))
        table += "\t" + model::bandName(b);
    table += "\tall\n";
    for (const Figure &f : figures) {
        table += f.name;
        for (const std::string &c : f.cells(m))
            table += "\t" + c;
        table += "\n";
    }
    return table.c_str();
}
