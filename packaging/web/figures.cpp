// SPDX-License-Identifier: MIT
// The lab's figures of a window; see figures.h. A new figure is one more row of `figures` below, its
// cells as the quality tool words them.
#include "figures.h"

#include <cstdio>

namespace figures {

namespace {

// One decimal, as the quality tool prints a figure.
std::string number(double v)
{
    char s[32];
    std::snprintf(s, sizeof s, "%.1f", v);
    return s;
}

std::string percent(double v)
{
    char s[32];
    std::snprintf(s, sizeof s, "%.0f %%", 100 * v);
    return s;
}

// What one window showed, measured once for every figure.
struct Measure {
    model::WindowError error;
    model::WindowLens lens;
};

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
    return byBand(m.lens.bands, m.lens.all, [](const model::LensBand &b) {
        if (b.rows == 0)
            return std::string("-");
        char s[48];
        std::snprintf(s, sizeof s, "%.2f-%.2f", b.lowest, b.highest);
        return std::string(s);
    });
}

// The mean absolute difference from the box picture (the stripes averaged over each pixel's square).
std::vector<std::string> boxError(const Measure &m)
{
    return byBand(m.error.bands, m.error.all,
                  [](const model::BandError &b) { return b.pixels > 0 ? number(b.error) : std::string("-"); });
}

// The share of the stripes' fundamental the window shows in phase: "-" where no row holds it.
std::vector<std::string> kept(const Measure &m)
{
    return byBand(m.lens.bands, m.lens.all, [](const model::LensBand &b) {
        return b.rows > 0 && b.keptPixels > 0 ? percent(b.kept) : std::string("-");
    });
}

// The rms, on the 0-255 scale, of what the window shows that the stripes at that frequency lack.
std::vector<std::string> aliasing(const Measure &m)
{
    return byBand(m.lens.bands, m.lens.all,
                  [](const model::LensBand &b) { return b.rows > 0 ? number(b.aliasing) : std::string("-"); });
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
    return y;
}

Table figuresOf(const Yardsticks &y, const model::Picture &shown)
{
    const model::ProgramRecord &p = *y.program;
    const Measure m{model::windowError(p, y.box, shown), model::lookThrough(p, y.lens, shown)};
    Table t;
    for (const model::Band &b : model::bandsOf(p))
        t.bands.push_back(model::bandName(b));
    t.bands.emplace_back("all");
    for (const Figure &f : figures)
        t.rows.push_back({f.name, f.cells(m)});
    return t;
}

}  // namespace figures
