// SPDX-License-Identifier: MIT
// The lab's figures under each window of the page (figures.h), computed in the page by the model
// compiled to wasm, from the window's own pixels at the distance it was drawn at.
#include "figures.h"

#include <cmath>
#include <cstdio>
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

// The last window measured, for its lens's rows and curve.
figures::Measure measured;
bool anyMeasured = false;
std::string lens;

// Every figure to the last bit of its double, so that the page draws and writes what the model
// gave: JavaScript's Number() reads it back exactly.
void add(std::string &s, double v)
{
    char text[32];
    if (std::isnan(v))
        std::snprintf(text, sizeof text, " NaN");
    else
        std::snprintf(text, sizeof text, " %.17g", v);
    s += text;
}

void addCurve(std::string &s, const char *of, const model::WindowLens &l)
{
    for (const model::FrequencyBin &b : model::byFrequency(l)) {
        s += "curve ";
        s += of;
        for (const double v : {static_cast<double>(b.bin), b.low, b.high, b.middle, static_cast<double>(b.figures.rows),
                               static_cast<double>(b.figures.pixels),
                               b.figures.keptPixels > 0 ? b.figures.kept : std::nan(""), b.figures.aliasing})
            add(s, v);
        s += "\n";
    }
}

}  // namespace

// The table, a tab between cells and a line a row: first "figure" and the bands' names, then a
// figure a row, its name first. Empty for a program the model does not know.
extern "C" EMSCRIPTEN_KEEPALIVE const char *labFigures(const char *program, int width, int height, float distance,
                                                       const unsigned char *rgb)
{
    table.clear();
    measured = {};
    anyMeasured = false;
    const model::ProgramRecord *p = programNamed(program);
    if (p == nullptr || width <= 0 || height <= 0)
        return table.c_str();
    if (kept.program != p || kept.width != width || kept.height != height || kept.distance != distance)
        kept = figures::yardsticksOf(*p, width, height, distance);
    model::Picture shown;
    shown.width = width;
    shown.height = height;
    shown.rgb.assign(rgb, rgb + static_cast<std::size_t>(width) * height * 3);
    measured = figures::measure(kept, shown);
    anyMeasured = true;
    const figures::Table t = figures::tableOf(*p, measured);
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

// The lens of the window labFigures last measured, a line a figure's record, the numbers between
// spaces: its curve, each bin of the stripes' frequency (as the quality tool bins them for its
// plots) "curve window BIN LOW HIGH MIDDLE ROWS PIXELS KEPT ALIASING", then the box picture's as
// "curve box ...", from the lowest frequency up (KEPT NaN where no row holds the fundamental); then
// its fitted rows from the top, "row ROW DEPTH FREQUENCY HARMONICS PIXELS MEAN KEPT SHIFT ALIASING"
// (KEPT and SHIFT NaN where the row does not hold the fundamental).
extern "C" EMSCRIPTEN_KEEPALIVE const char *labLens()
{
    lens.clear();
    if (!anyMeasured)
        return lens.c_str();
    addCurve(lens, "window", measured.lens);
    addCurve(lens, "box", kept.boxLens);
    for (const model::LensRow &r : measured.lens.rows) {
        lens += "row";
        const model::RowFigures &f = r.figures;
        for (const double v : {static_cast<double>(r.row), r.depth, r.frequency, static_cast<double>(r.harmonics),
                               static_cast<double>(f.pixels), f.mean, f.fundamental ? f.kept : std::nan(""),
                               f.fundamental ? f.shift : std::nan(""), f.aliasing})
            add(lens, v);
        lens += "\n";
    }
    return lens.c_str();
}

// The distance one key moves a program's plane to from `distance`, by the model of the programs'
// rule (+1 Up, -1 Down): where it is the distance given, the program refuses the key.
extern "C" EMSCRIPTEN_KEEPALIVE float labNextDistance(float distance, int direction)
{
    return model::nextDistance(distance, direction);
}
