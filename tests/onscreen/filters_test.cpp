// SPDX-License-Identifier: MIT
// Each filter judged by how far its window's picture lies from the exact picture (the stripe
// texture averaged over every pixel's area), depth band by depth band: bounds that follow from
// what the filter must do, and the order in which the filters must rank. Run on each renderer the
// test command knows (FILTERS_RENDERER).
#include "onscreen.h"

#include "reference.h"

#include <cstdlib>
#include <map>

namespace {

using model::FilterMode;
constexpr FilterMode point = FilterMode::pointSampling, bilinear = FilterMode::bilinear,
                     mipNearest = FilterMode::mipmapNearest, mipLinear = FilterMode::mipmapLinear;
constexpr int all = -1;  // the band of every pixel wholly on the plane
constexpr double none = 1e9;

// A window's error in one band must lie within [atLeast, atMost].
struct Bound {
    FilterMode mode;
    int band;
    double atLeast, atMost;
    const char *why;
};

// In one band the better filter's error must be at least `margin` below the worse one's.
struct Rank {
    int band;
    FilterMode better, worse;
    double margin;
    const char *why;
};

struct Judgement {
    const model::Program *program;
    int steps;  // Down steps from the start before the windows are judged
    std::vector<Bound> bounds;
    std::vector<Rank> ranks;
};

// The measured figures (llvmpipe; softpipe and zink within 1.6 of them) are given with each bound;
// the bounds leave about half the figure again as margin, and lower bounds about a fifth, except
// where a tighter bound tells a filter from a near relative (linear mipmapping from the same
// without blending between levels), whose figure is given beside it.
// clang-format off
const Judgement judgements[] = {
    {&model::filtergrid, 0, {
        // A pixel spans half a texel to one at depth 1-2 (magnified), 1 to 2.5 at 2-5, 2.5 to 10
        // at 5-20 and 10 to 50 at 20-100; a stripe is 4 texels wide.
        {point,      0,  0,   16, "only pixels across a stripe border err (10.8)"},
        {point,      1,  0,   35, "more pixels straddle borders (23.2)"},
        {point,      2, 45,   85, "one texel stands for several: black or white where the truth is a blend (64.6)"},
        {point,      3, 110, none, "one texel of up to 50, about as far from mid grey as can be (135.6)"},
        {bilinear,   0,  0,    8, "magnified, a blend of two texels across each border (5.1)"},
        {bilinear,   1,  0,   12, "four texels are still most of what lies under a pixel (7.5)"},
        {bilinear,   2, 30,   70, "four texels out of up to a hundred: it aliases (49.3)"},
        {bilinear,   3, 100, none, "four texels out of thousands: hardly better than one (122.3)"},
        {mipNearest, 0,  0,   16, "level 0 with a nearest magnification filter: point sampling (10.8)"},
        {mipNearest, 1,  0,   35, "levels 0 and 1 still hold sharp stripes, taken unblended (23.2)"},
        {mipNearest, 2,  0,   70, "levels 1 to 3: sharp stripes, then grey, one texel each (50.2)"},
        {mipNearest, 3,  0,   20, "level 3 and beyond, where a texel spans a stripe pair: even grey (10.8)"},
        {mipLinear,  0,  0,    8, "magnified, with a linear filter like bilinear's (5.1)"},
        {mipLinear,  1,  0,    3, "the level that fits the pixel, blended with the next (1.9; unblended 4.0)"},
        {mipLinear,  2,  0,    8, "the same, down to the grey levels (4.2)"},
        {mipLinear,  3,  0,   20, "even grey where the exact picture still beats between pixel and stripe (10.8)"},
    }, {
        {0, bilinear,   point,      2, "linear magnification blends the border pixels"},
        {0, mipLinear,  mipNearest, 2, "so does linear mipmapping's magnification filter"},
        {1, mipLinear,  bilinear,   2, "the fitting level averages what bilinear skips"},
        {1, bilinear,   point,      5, "four texels are closer than one"},
        {2, mipLinear,  mipNearest, 20, "blending levels removes the nearest level's sharp steps"},
        {2, mipLinear,  bilinear,   20, "averaged levels against four texels"},
        {2, bilinear,   point,      5, "four texels against one"},
        {2, mipNearest, point,      5, "a fitting level against level 0"},
        {3, mipNearest, bilinear,   50, "the grey levels against aliasing"},
        {3, mipLinear,  bilinear,   50, "the same"},
        {3, bilinear,   point,      5, "four texels against one"},
    }},
    {&model::filtergrid, 98, {
        // At the far bound the plane lies at depths 10.8 to 109.8.
        {point,      2, 90, none, "a pixel spans 5 to 10 texels, one taken (111.0)"},
        {point,      3, 110, none, "up to 55 texels, one taken (137.7)"},
        {bilinear,   2, 75, none, "four of them taken (94.8)"},
        {bilinear,   3, 100, none, "four of them taken (121.8)"},
        {mipNearest, 2,  0,   40, "levels 2 and 3, unblended (26.7)"},
        {mipNearest, 3,  0,   22, "the grey levels (14.5)"},
        {mipLinear,  2,  0,   12, "levels 2 and 3, blended (7.2)"},
        {mipLinear,  3,  0,   22, "the grey levels (14.5)"},
    }, {
        {2, mipLinear,  mipNearest, 10, "blending levels against taking the nearest"},
        {2, mipNearest, bilinear,   40, "a fitting level against level 0"},
        {3, mipLinear,  bilinear,   50, "the grey levels against aliasing"},
        {3, bilinear,   point,      5, "four texels against one"},
    }},
    {&model::filterrow, 0, {
        // The texture has more texels across than the window has pixels: a pixel spans 1.7 to
        // 2.6 texels at depth 1-1.5, 2.6 to 3.8 at 1.5-2.2 and 3.8 to 5.1 at 2.2-3 (more along
        // the plane); a stripe is 8 texels wide.
        {point,      0, 10,   25, "one texel of about two: border pixels err fully (16.7)"},
        {point,      1, 15,   35, "one of about three (24.8)"},
        {point,      2, 20,   50, "one of about four (35.1)"},
        {bilinear,   0,  0,   14, "four texels, about all there is under the pixel (9.0)"},
        {bilinear,   1,  0,   25, "four of more (17.2)"},
        {bilinear,   2,  0,   40, "four of more still (27.7)"},
        {mipLinear,  0,  0,  1.6, "levels 0 and 1, blended: nearly the exact picture (1.2; unblended 2.0)"},
        {mipLinear,  1,  0,   10, "levels 1 and 2, blended (6.2)"},
        {mipLinear,  2,  0,   38, "pixels stretched along the plane: the level chosen for their long side blurs "
                                  "across the stripes (26.0)"},
    }, {
        {0, mipLinear, bilinear, 4, "the fitting level averages all texels under the pixel"},
        {0, bilinear,  point,    4, "four texels against one"},
        {1, mipLinear, bilinear, 5, "the same"},
        {1, bilinear,  point,    4, "four texels against one"},
        {2, bilinear,  point,    4, "four texels against one; mipmapping is no better than bilinear there, since "
                                    "it blurs the stretched pixels"},
    }},
    {&model::filterrow, 98, {
        // At the far bound the whole plane lies beyond the bands (depth 10.8 to 12.8): judged whole.
        {point,     all, 110, none, "one texel of 20 or more (146.6)"},
        {bilinear,  all, 100, none, "four of them (140.3)"},
        {mipLinear, all,   0,   30, "the grey levels (19.1)"},
    }, {
        {all, mipLinear, bilinear, 60, "averaged levels against aliasing"},
    }},
};
// clang-format on

const model::BandError &bandOf(const model::WindowError &e, int band)
{
    return band == all ? e.all : e.bands.at(static_cast<std::size_t>(band));
}

std::string bandName(const model::Program &p, int band)
{
    if (band == all)
        return "all depths";
    char b[48];
    std::snprintf(b, sizeof b, "depth %g-%g", p.depthBands[static_cast<std::size_t>(band)],
                  p.depthBands[static_cast<std::size_t>(band) + 1]);
    return b;
}

}  // namespace

class FilterErrors : public OnScreen {};

TEST_P(FilterErrors, EveryWindowInEveryBand)
{
    for (const Judgement &j : judgements) {
        if (j.program != &program())
            continue;
        SCOPED_TRACE(std::to_string(j.steps) + " steps away");
        launch();
        const std::string renderer = session.renderer();
        ASSERT_NE(renderer.find(expectedRenderer()), std::string::npos)
            << "meant to run on " << expectedRenderer() << ", ran on " << renderer;
        const xscreen::WindowInfo first = window(program().windows.front().title);
        if (j.steps > 0) {
            const xscreen::KeyResult r =
                press(first, std::vector<unsigned long>(static_cast<std::size_t>(j.steps), XK_Down));
            ASSERT_EQ(r.draws, j.steps);
        }
        const double trans = model::walk(model::startDistance, -1, j.steps);

        std::map<FilterMode, model::WindowError> errors;
        std::map<std::pair<int, int>, model::ExactPicture> exact;
        for (const model::WindowRow &row : program().windows) {
            const model::Picture p = look(window(row.title));
            ASSERT_EQ(p.width, row.width);
            const std::pair<int, int> size = {p.width, p.height};
            if (!exact.count(size))
                exact[size] = model::exactPicture(program(), p.width, p.height, trans);
            errors[row.mode] = model::windowError(program(), exact[size], p);
            std::printf("filter errors on %s, %s %d steps away, %s:", renderer.c_str(), program().name.c_str(), j.steps,
                        row.title.c_str());
            for (const model::BandError &b : errors[row.mode].bands)
                std::printf(" %s", b.pixels > 0 ? std::to_string(b.error).substr(0, 5).c_str() : "-");
            std::printf(" | all %.1f\n", errors[row.mode].all.error);
        }
        for (const Bound &b : j.bounds) {
            const model::BandError &e = bandOf(errors.at(b.mode), b.band);
            const std::string where = std::string(model::modeName(b.mode)) + ", " + bandName(program(), b.band);
            ASSERT_GT(e.pixels, 100u) << where << ": too few pixels to judge";
            EXPECT_LE(e.error, b.atMost) << where << ": " << b.why;
            EXPECT_GE(e.error, b.atLeast) << where << ": " << b.why;
        }
        for (const Rank &r : j.ranks) {
            const double better = bandOf(errors.at(r.better), r.band).error;
            const double worse = bandOf(errors.at(r.worse), r.band).error;
            EXPECT_LE(better + r.margin, worse) << model::modeName(r.better) << " against " << model::modeName(r.worse)
                                                << ", " << bandName(program(), r.band) << ": " << r.why;
        }
        session.closeProgram();
        session.stop();
        ASSERT_TRUE(session.startServer()) << session.error();
    }
}

INSTANTIATE_FOR_EACH_PROGRAM(FilterErrors);
