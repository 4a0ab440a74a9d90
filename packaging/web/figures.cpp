// SPDX-License-Identifier: MIT
// The lab's figures of a window; see figures.h. A new figure is one more row of `figures` below, its
// cells in the model's words, as the quality tool's are.
#include "figures.h"

namespace figures {

namespace {

// A cell a band and one for all depths.
template <typename Band, typename Cell>
std::vector<std::string> byBand(const std::vector<Band> &bands, const Band &all, Cell cell)
{
    std::vector<std::string> cells;
    for (const Band &b : bands)
        cells.push_back(cell(b));
    cells.push_back(cell(all));
    return cells;
}

// The stripes' frequency on screen, from the lowest to the highest of the rows fitted: the grid
// holds no more than half a cycle a pixel, so where it passes that a filter keeps nothing.
std::vector<std::string> stripes(const Measure &m)
{
    return byBand(m.lens.bands, m.lens.all, model::frequencyWords);
}

// The mean absolute difference from the box picture (the stripes averaged over each pixel's square).
std::vector<std::string> boxError(const Measure &m)
{
    return byBand(m.error.bands, m.error.all, model::errorWords);
}

// The share of the stripes' fundamental the window shows in phase.
std::vector<std::string> kept(const Measure &m)
{
    return byBand(m.lens.bands, m.lens.all, model::keptWords);
}

// The rms, on the 0-255 scale, of what the window shows that the stripes at that frequency lack.
std::vector<std::string> aliasing(const Measure &m)
{
    return byBand(m.lens.bands, m.lens.all, model::aliasingWords);
}

struct Figure {
    const char *name;
    std::vector<std::string> (*cells)(const Measure &);
};
// clang-format off
const Figure figures[] = {
    // row                           cells
    {"stripes, cycles per pixel",    stripes},
    {"box error",                    boxError},
    {"kept",                         kept},
    {"aliasing",                     aliasing},
};
// clang-format on

}  // namespace

Yardsticks yardsticksOf(const model::ProgramRecord &p, int width, int height, float distance)
{
    Yardsticks y;
    y.program = &p;
    y.width = width;
    y.height = height;
    y.distance = distance;
    y.box = model::exactPicture(p, width, height, distance);
    y.lens = model::lensOf(p, width, height, distance);
    y.boxLens = model::lookThrough(p, y.lens, y.box.value);
    return y;
}

Measure measure(const Yardsticks &y, const model::Picture &shown)
{
    const model::ProgramRecord &p = *y.program;
    return {model::windowError(p, y.box, shown), model::lookThrough(p, y.lens, shown)};
}

Table tableOf(const model::ProgramRecord &p, const Measure &m)
{
    Table t;
    for (const model::Band &b : model::bandsOf(p))
        t.bands.push_back(model::bandName(b));
    t.bands.emplace_back("all");
    for (const Figure &f : figures)
        t.rows.push_back({f.name, f.cells(m)});
    return t;
}

Table figuresOf(const Yardsticks &y, const model::Picture &shown)
{
    return tableOf(*y.program, measure(y, shown));
}

}  // namespace figures
