// SPDX-License-Identifier: MIT
// Each filter judged by how far its window's picture lies from the box picture (the stripe
// texture averaged over every pixel's area), depth band by depth band, at a distance; and by how
// much it shimmers over the walk away (the part of its change from one step to the next that the
// box picture's change does not account for). Both by bounds that follow from what the filter
// must do, and by the order in which the filters must rank. Run on each renderer the test command
// knows (FILTERS_RENDERER).
#include "onscreen.h"

#include "motion.h"
#include "reference.h"
#include "walk.h"

#include <cstdlib>
#include <functional>
#include <map>

namespace {

using model::Filter;
constexpr Filter point = Filter::pointSampling, bilinear = Filter::bilinear, mipNearest = Filter::mipmapNearest,
                 mipLinear = Filter::mipmapLinear;
constexpr int all = -1;  // the band of every pixel wholly on the plane
constexpr double none = 1e9;

// A window's error in one band must lie within [atLeast, atMost].
struct Bound {
    Filter mode;
    int band;
    double atLeast, atMost;
    const char *why;
};

// In one band the better filter's error must be at least `margin` below the worse one's.
struct Rank {
    int band;
    Filter better, worse;
    double margin;
    const char *why;
};

struct Judgement {
    const model::ProgramRecord *program;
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
        {point,      2, 45,   85, "one texel stands for several: black or white where the box is a blend (64.6)"},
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
        {mipLinear,  3,  0,   20, "even grey where the box picture still beats between pixel and stripe (10.8)"},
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
        {mipLinear,  0,  0,  1.6, "levels 0 and 1, blended: nearly the box picture (1.2; unblended 2.0)"},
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

std::string bandName(const model::ProgramRecord &p, int band)
{
    return band == all ? "all depths" : model::bandName(model::bandsOf(p).at(static_cast<std::size_t>(band)));
}

// A figure of a window in a band, and how many pixels it is taken over.
struct Figure {
    double value = 0;
    std::size_t pixels = 0;
};

// Holds each figure to its bounds and each pair of filters to its rank.
void expectBoundsAndRanks(const model::ProgramRecord &p, const std::vector<Bound> &bounds,
                          const std::vector<Rank> &ranks, const std::function<Figure(Filter, int)> &figure)
{
    for (const Bound &b : bounds) {
        const Figure f = figure(b.mode, b.band);
        const std::string where = std::string(model::modeName(b.mode)) + ", " + bandName(p, b.band);
        EXPECT_GT(f.pixels, 100u) << where << ": too few pixels to judge";
        EXPECT_LE(f.value, b.atMost) << where << ": " << b.why;
        EXPECT_GE(f.value, b.atLeast) << where << ": " << b.why;
    }
    for (const Rank &r : ranks) {
        const double better = figure(r.better, r.band).value, worse = figure(r.worse, r.band).value;
        EXPECT_LE(better + r.margin, worse) << model::modeName(r.better) << " against " << model::modeName(r.worse)
                                            << ", " << bandName(p, r.band) << ": " << r.why;
    }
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
        const harness::WindowInfo first = window(program().windows.front().title);
        if (j.steps > 0) {
            const probe::KeyResult r =
                press(first, std::vector<unsigned long>(static_cast<std::size_t>(j.steps), XK_Down));
            ASSERT_EQ(r.draws, j.steps);
        }
        const double distance = model::walk(model::startDistance, -1, j.steps);

        std::map<Filter, model::WindowError> errors;
        std::map<std::pair<int, int>, model::ExactPicture> exact;
        for (const model::WindowRecord &row : program().windows) {
            const model::Picture p = look(window(row.title));
            ASSERT_EQ(p.width, row.width);
            const std::pair<int, int> size = {p.width, p.height};
            if (!exact.count(size))
                exact[size] = model::exactPicture(program(), p.width, p.height, distance);
            errors[row.mode] = model::windowError(program(), exact[size], p);
            std::printf("filter errors on %s, %s %d steps away, %s:", renderer.c_str(), program().name.c_str(), j.steps,
                        row.title.c_str());
            for (const model::BandError &b : errors[row.mode].bands)
                std::printf(" %s", b.pixels > 0 ? std::to_string(b.error).substr(0, 5).c_str() : "-");
            std::printf(" | all %.1f\n", errors[row.mode].all.error);
        }
        expectBoundsAndRanks(program(), j.bounds, j.ranks, [&](Filter mode, int band) {
            const model::BandError &e = bandOf(errors.at(mode), band);
            return Figure{e.error, e.pixels};
        });
        session.closeProgram();
        session.stop();
        ASSERT_TRUE(ok(session.startServer()));
    }
}

INSTANTIATE_FOR_EACH_PROGRAM(FilterErrors);

namespace {

// What a filter's shimmer over the whole walk away must be, band by band, for one program.
struct MotionJudgement {
    const model::ProgramRecord *program;
    std::vector<Bound> bounds;
    std::vector<Rank> ranks;
};

// The measured figures (llvmpipe) are given with each bound, and beside them, where it helps, the
// box picture's own change from step to step in that band: a window that does not change at all
// shimmers by just that much. The bounds leave about half the figure again as margin, lower bounds
// about a fifth.
// clang-format off
const MotionJudgement motionJudgements[] = {
    {&model::filtergrid, {
        // The box picture changes by 133 a step at depth 1-2, 105 at 2-5, 44 at 5-20 and 7 beyond.
        {point,      0,  0,   35, "magnified: as the stripes move only pixels across a border flip (23.4)"},
        {point,      1, 30,   68, "one texel of one to two and a half: more of them flip (45.1)"},
        {point,      2, 50, none, "one texel of up to ten: moire crawls across the plane (63.5)"},
        {point,      3, 44, none, "one texel of up to fifty: noise that is new at every step (55.8)"},
        {bilinear,   0,  0,    9, "magnified, blended across each border: the stripes glide (5.9)"},
        {bilinear,   1,  0,   26, "four texels are still most of what lies under a pixel (17.0)"},
        {bilinear,   2, 37, none, "four texels of up to a hundred: it crawls as point sampling does (46.9)"},
        {bilinear,   3, 44, none, "four of thousands: noise, as point sampling's (55.3)"},
        {mipNearest, 0,  0,   35, "level 0, nearest: point sampling (23.4)"},
        {mipNearest, 1,  0,   68, "levels 0 and 1, sharp, taken unblended (45.1)"},
        {mipNearest, 2,  0,   80, "sharp levels, then grey, and the edge between them moves (53.2)"},
        {mipNearest, 3,  0,   12, "the grey levels stand still: left is the box picture's own beat (7.4; "
                                  "the box picture changes by 7.4)"},
        {mipLinear,  0,  0,    9, "magnified with a linear filter, as bilinear (5.9)"},
        {mipLinear,  1,  0,    5, "the level that fits each pixel, blended with the next: it follows the box picture (3.1)"},
        {mipLinear,  2,  0,    8, "the same, down to the grey levels (5.4)"},
        {mipLinear,  3,  0,   12, "the grey levels stand still (7.4; the box picture changes by 7.4)"},
    }, {
        {0, bilinear,   point,      10, "blending across the borders"},
        {1, mipLinear,  bilinear,    8, "the fitting level averages what bilinear skips"},
        {1, bilinear,   point,      15, "four texels against one"},
        {2, mipLinear,  mipNearest, 30, "blending levels smooths the moving edge between them"},
        {2, mipLinear,  bilinear,   30, "averaged levels against four texels"},
        {2, bilinear,   point,       8, "four texels against one"},
        {3, mipNearest, bilinear,   30, "the grey levels against aliasing"},
        {3, mipLinear,  point,      30, "the same"},
    }},
    {&model::filterrow, {
        // The box picture changes by 123 a step at depth 1-1.5, 113 at 1.5-2.2, 99 at 2.2-3,
        // 68 at 3-6 and 12 at 6-13; every pixel already spans more than a texel.
        {point,     0, 24,   50, "one texel of about two: border pixels flip as the stripes move (33.1)"},
        {point,     1, 35,   66, "one of about three (43.9)"},
        {point,     2, 46,   87, "one of about four (57.9)"},
        {point,     3, 57, none, "one of up to ten (71.2)"},
        {point,     4, 37, none, "one of up to twenty: noise (46.2)"},
        {bilinear,  0,  0,   28, "four texels, about all there is under the pixel (18.6)"},
        {bilinear,  1,  0,   45, "four of more (30.0)"},
        {bilinear,  2, 35,   67, "four of more still (44.3)"},
        {bilinear,  3, 47, none, "four of up to ten (59.7)"},
        {bilinear,  4, 34, none, "four of up to twenty (42.8)"},
        {mipLinear, 0,  0,    4, "levels 0 and 1, blended: it follows the box picture (2.6)"},
        {mipLinear, 1,  0,    9, "levels 1 and 2, blended (5.5)"},
        {mipLinear, 2,  0,   25, "pixels stretched along the plane: the level for their long side blurs the "
                                 "stripes, and the blur moves (16.5)"},
        {mipLinear, 3,  0,   49, "the stretched pixels' blur, down to grey (32.5)"},
        {mipLinear, 4,  0,   18, "grey, standing still (12.1; the box picture changes by 12.2)"},
    }, {
        {0, mipLinear, bilinear, 10, "the fitting level averages all texels under the pixel"},
        {0, bilinear,  point,     8, "four texels against one"},
        {1, mipLinear, bilinear, 15, "the same"},
        {2, mipLinear, bilinear, 15, "the same"},
        {3, mipLinear, bilinear, 15, "grey levels against aliasing"},
        {4, mipLinear, bilinear, 20, "still grey against noise"},
        {2, bilinear,  point,     7, "four texels against one"},
    }},
};
// clang-format on

}  // namespace

class FilterMotion : public OnScreen {};

TEST_P(FilterMotion, ShimmerOverTheWalkAway)
{
    for (const MotionJudgement &j : motionJudgements) {
        if (j.program != &program())
            continue;
        launch();
        const std::string renderer = session.renderer();
        ASSERT_NE(renderer.find(expectedRenderer()), std::string::npos)
            << "meant to run on " << expectedRenderer() << ", ran on " << renderer;
        // Every window at every step from the start to the far bound.
        std::vector<model::WalkMeter> meters(program().windows.size(), model::WalkMeter(program()));
        ASSERT_TRUE(ok(harness::walkProgram(
            session, program(), model::farthestSteps(), false, [&](const harness::WalkFrame &f) -> common::Outcome {
                const model::ExactPicture exact =
                    model::exactPicture(program(), f.windows[0].width, f.windows[0].height, f.distance);
                for (std::size_t i = 0; i < f.windows.size(); ++i) {
                    keep(program().windows[i].title, f.windows[i]);
                    meters[i].add(exact, f.windows[i]);
                }
                return {};
            })));
        std::map<Filter, const model::WalkMeter *> of;
        for (std::size_t i = 0; i < meters.size(); ++i) {
            of[program().windows[i].mode] = &meters[i];
            std::printf("shimmer on %s, %s over the walk, %s:", renderer.c_str(), program().name.c_str(),
                        program().windows[i].title.c_str());
            for (const model::WalkBand &b : meters[i].bands())
                std::printf(" %s", b.changePixels > 0 ? std::to_string(b.shimmer).substr(0, 5).c_str() : "-");
            std::printf(" | all %.1f (box picture's change %.1f)\n", meters[i].all().shimmer,
                        meters[i].all().exactChange);
        }
        expectBoundsAndRanks(program(), j.bounds, j.ranks, [&](Filter mode, int band) {
            const model::WalkMeter &m = *of.at(mode);
            const model::WalkBand &b = band == all ? m.all() : m.bands().at(static_cast<std::size_t>(band));
            return Figure{b.shimmer, b.changePixels};
        });
    }
}

INSTANTIATE_FOR_EACH_PROGRAM(FilterMotion);
