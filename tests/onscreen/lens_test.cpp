// SPDX-License-Identifier: MIT
// Each filter through the lens: what it keeps of the stripes and what it aliases, read off its own
// window row by row, depth band by depth band, within bounds measured on the renderers here, at the
// start and over the walk away; faults planted in the mipmapped windows (a level-of-detail bias
// either way, anisotropic filtering) caught by the way they move both; and one window's filters
// switched by title, which then reads as the window that has those filters, the others unchanged.
// Run on each renderer the test command knows (FILTERS_RENDERER).
#include "onscreen.h"

#include "lens.h"
#include "sampling.h"
#include "walk.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace {

using model::Filter;
constexpr Filter point = Filter::pointSampling, bilinear = Filter::bilinear, mipNearest = Filter::mipmapNearest,
                 mipLinear = Filter::mipmapLinear;

// kept is not known where the stripes' fundamental lies beyond what the pixel grid holds.
constexpr int unknown = -1;

// A window's figures in one band: kept, in per cent, within [keptAtLeast, keptAtMost] (or not known
// at all), and aliasing within [aliasingAtLeast, aliasingAtMost].
struct LensBound {
    Filter mode;
    int band;
    int keptAtLeast, keptAtMost;
    double aliasingAtLeast, aliasingAtMost;
    const char *why;
};

struct LensJudgement {
    const model::ProgramRecord *program;
    std::vector<LensBound> bounds;
};

// The measured figures follow each bound: kept and aliasing on llvmpipe (zink on lavapipe, which
// runs llvmpipe's code, reads the same to the last digit), then softpipe's where they differ. Kept
// is bounded 3 points either side of both, aliasing by a sixth of the figure or 1.5, whichever is
// more; where a filter cannot do otherwise (point sampling keeps every stripe whole at its pixels'
// centres) tighter. Kept may pass 100 % by a few tenths where a folded harmonic lands near the
// fundamental, hence 101. Point sampling's aliasing is the square wave's own harmonics beyond what the
// grid holds, folded back: 55 % of the stripes' contrast, 0.44 x 127.5, with only the
// fundamental held, 40 with the third, 33 with the fifth, 29 with the seventh.
// clang-format off
const LensJudgement atTheStart[] = {
    {&model::filtergrid, {
        // The stripes' frequency, in cycles per pixel, is 0.06-0.12 at depth 1-2 (the texture
        // magnified), 0.13-0.31 at 2-5, 0.31-1.22 at 5-20 and 1.28-1.82 beyond (the rows fitted).
        {point,      0,  99, 101,  28,   36,  "one texel each, the seventh or fifth harmonic held (100 %, 32.5)"},
        {point,      1,  99, 101,  42,   52,  "the fifth or third held (100 %, 47.1)"},
        {point,      2,  99, 101,  70,   94,  "the third, the fundamental or nothing held (100 %, 81.7)"},
        {point,      3, unknown, 0, 120, 128, "nothing held: every stripe it shows is aliasing (127.5)"},
        {bilinear,   0,  94, 101,   3.5, 7,   "magnified: a ramp a texel wide across each edge (97 %, 5.3; softpipe 5.2)"},
        {bilinear,   1,  94, 101,  18,   25,  "four texels of a few: the edges still sharp (97 %, 21.4; softpipe 98 %)"},
        {bilinear,   2,  95, 101,  53,   74,  "four texels of many: what lies between them is missed (98 %, 63.3)"},
        {bilinear,   3, unknown, 0, 100, 128, "four texels of thousands (118.1)"},
        {mipNearest, 0,  99, 101,  28,   36,  "level 0 with a nearest filter: point sampling (100 %, 32.5)"},
        {mipNearest, 1,  99, 101,  42,   52,  "levels 0 and 1, sharp, unblended (100 %, 47.1)"},
        {mipNearest, 2,  96, 101,  52,   76,  "sharp levels, then grey, with a step between (100 %, 62.3; softpipe 65.2)"},
        {mipNearest, 3, unknown, 0,  0,  1.5, "the grey levels: nothing to alias (0.0)"},
        {mipLinear,  0,  94, 101,   3.5, 7,   "magnified, a linear filter like bilinear's (97 %, 5.3; softpipe 5.2)"},
        {mipLinear,  1,  91,  97,  10,   15,  "the level that fits each pixel, blended with the next (94 %, 12.6; "
                                              "softpipe 12.3)"},
        {mipLinear,  2,  71,  78,  15,   22,  "blended levels soften the stripes as a box does (75 %, 18.5; softpipe "
                                              "74 %, 18.7; the box picture 75 %, 19.3)"},
        {mipLinear,  3, unknown, 0,  0,  1.5, "the grey levels (0.0)"},
    }},
    {&model::filterrow, {
        // Every pixel spans more than a texel; the stripes' frequency is 0.11-0.16 at depth 1-1.5,
        // 0.16-0.23 at 1.5-2.2 and 0.24-0.32 at 2.2-3.
        {point,     0, 99, 101, 36,   44,   "one texel each, the third harmonic held (100 %, 39.6)"},
        {point,     1, 99, 101, 48,   58,   "the third held in the first few rows only (100 %, 53.2)"},
        {point,     2, 99, 101, 50,   58,   "the fundamental alone (100 %, 54.1)"},
        {bilinear,  0, 96, 101, 20,   28,   "four texels of two or three: the edges sharp (99 %, 24.3)"},
        {bilinear,  1, 96, 101, 34,   48,   "four of three or four (99 %, 41.2)"},
        {bilinear,  2, 97, 101, 36,   50,   "four of four or five (100 %, 42.9)"},
        {mipLinear, 0, 94, 101,  9,   12.6, "levels 0 and 1 blended (97 %, 10.8; softpipe 10.7)"},
        {mipLinear, 1, 86,  93, 10.3, 15,   "levels 1 and 2: the rule's level is coarser than the stripes need "
                                            "across them (89 %, 12.3; softpipe 90 %, 12.8)"},
        {mipLinear, 2, 62,  68,  3.5, 7.1,  "pixels stretched along the plane: the level for their long side blurs "
                                            "across the stripes (65 %, 5.6; softpipe 5.2)"},
    }},
};

// Over the whole walk away (every row of every step pooled); the renderers agree to a point of kept
// and to 0.6 of aliasing. The bounds as at the start.
const LensJudgement overTheWalk[] = {
    {&model::filterrow, {
        // The plane recedes to depth 12.8: 0.32-0.64 cycles per pixel at depth 3-6, 0.64-1.36 beyond.
        {point,     0, 99, 101, 36,  44,   "one texel each, the third harmonic held (100 %, 39.7)"},
        {point,     1, 99, 101, 48,  58,   "the third held in few rows (100 %, 53.8)"},
        {point,     2, 99, 101, 50,  58,   "the fundamental alone (100 %, 54.1)"},
        {point,     3, 99, 101, 64,  88,   "the fundamental or nothing held (100 %, 76.1)"},
        {point,     4, unknown, 0, 120, 128, "nothing held (127.5)"},
        {bilinear,  0, 96, 101, 20,  28,   "four texels of two or three (99 %, 24.1)"},
        {bilinear,  1, 96, 101, 35,  49,   "four of three or four (99 %, 41.9)"},
        {bilinear,  2, 97, 101, 36,  50,   "four of four or five (100 %, 42.8)"},
        {bilinear,  3, 96, 101, 55,  77,   "four of up to ten (99 %, 66.0)"},
        {bilinear,  4, unknown, 0, 100, 128, "four of twenty and more (121.8)"},
        {mipLinear, 0, 93, 101,  8,  11.3, "levels 0 and 1 blended (97 %, 9.7; softpipe 96 %, 9.5)"},
        {mipLinear, 1, 88,  94, 12,  17.3, "the rule's level a little coarse (91 %, 14.4; softpipe 14.8)"},
        {mipLinear, 2, 72,  78,  3.5, 6.8, "stretched pixels blur across the stripes (75 %, 5.3; softpipe 5.1)"},
        {mipLinear, 3, 42,  49,  5.5, 9.1, "more so as they stretch (46 %, 7.6; softpipe 45 %, 7.0)"},
        {mipLinear, 4, unknown, 0, 0, 1.5, "the grey levels (0.0)"},
    }},
};
// clang-format on

std::string bandName(const model::ProgramRecord &p, int band)
{
    return model::bandName(model::bandsOf(p).at(static_cast<std::size_t>(band)));
}

// A band takes at least this many pixels to judge.
constexpr std::size_t fewest = 100;

// Which of a judgement's bounds the windows' figures break, in words; none when all hold.
std::vector<std::string> brokenBounds(const model::ProgramRecord &p, const std::vector<LensBound> &bounds,
                                      const std::map<Filter, model::WindowLens> &lenses)
{
    std::vector<std::string> broken;
    for (const LensBound &b : bounds) {
        if (lenses.count(b.mode) == 0)
            continue;
        const model::LensBand &f = lenses.at(b.mode).bands.at(static_cast<std::size_t>(b.band));
        const std::string where = std::string(model::modeName(b.mode)) + ", " + bandName(p, b.band) + ": ";
        if (f.pixels < fewest) {
            broken.push_back(where + "too few pixels to judge (" + std::to_string(f.pixels) + ")");
            continue;
        }
        if (b.keptAtLeast == unknown) {
            if (f.keptPixels > 0)
                broken.push_back(where + "kept " + std::to_string(f.kept) + " where the grid holds no fundamental");
        } else if (f.keptPixels < fewest || 100 * f.kept < b.keptAtLeast - 1e-9 || 100 * f.kept > b.keptAtMost + 1e-9) {
            broken.push_back(where + "kept " + std::to_string(100 * f.kept) + " %, not within " +
                             std::to_string(b.keptAtLeast) + " to " + std::to_string(b.keptAtMost) + " (" + b.why +
                             ")");
        }
        if (f.aliasing < b.aliasingAtLeast || f.aliasing > b.aliasingAtMost)
            broken.push_back(where + "aliasing " + std::to_string(f.aliasing) + ", not within " +
                             std::to_string(b.aliasingAtLeast) + " to " + std::to_string(b.aliasingAtMost) + " (" +
                             b.why + ")");
    }
    return broken;
}

void print(const std::string &what, const model::WindowLens &l)
{
    std::printf("%s:", what.c_str());
    for (const model::LensBand &b : l.bands)
        if (b.rows == 0)
            std::printf(" -");
        else if (b.keptPixels == 0)
            std::printf(" [- %.1f]", b.aliasing);
        else
            std::printf(" [%.1f %% %.1f]", 100 * b.kept, b.aliasing);
    std::printf("\n");
}

}  // namespace

class FilterLens : public OnScreen {
protected:
    // Every window of the program through the lens at the start, the program started with `l`.
    std::map<Filter, model::WindowLens> lensAtTheStart(const harness::Launch &l)
    {
        std::map<Filter, model::WindowLens> lenses;
        EXPECT_TRUE(ok(session.startProgram(path(), l)));
        EXPECT_TRUE(ok(session.waitDrawn(program().windows.size())));
        const std::string renderer = session.renderer();
        EXPECT_NE(renderer.find(expectedRenderer()), std::string::npos)
            << "meant to run on " << expectedRenderer() << ", ran on " << renderer;
        std::map<std::pair<int, int>, model::Lens> bySize;
        for (const model::WindowRecord &row : program().windows) {
            const model::Picture p = look(window(row.title));
            EXPECT_EQ(p.width, row.width);
            if (p.width == 0)
                continue;
            const std::pair<int, int> size = {p.width, p.height};
            if (bySize.count(size) == 0)
                bySize.emplace(size, model::lensOf(program(), p.width, p.height, model::startDistance));
            lenses[row.mode] = model::lookThrough(program(), bySize.at(size), p);
        }
        session.closeProgram();
        EXPECT_FALSE(reportsGlError(session.program().stderrText())) << "the toolkit reported a GL error";
        return lenses;
    }
};

TEST_P(FilterLens, EveryWindowInEveryBandAtTheStart)
{
    for (const LensJudgement &j : atTheStart) {
        if (j.program != &program())
            continue;
        const std::map<Filter, model::WindowLens> lenses = lensAtTheStart(launchWith());
        ASSERT_EQ(lenses.size(), program().windows.size());
        for (const auto &l : lenses)
            print("lens on " + expectedRenderer() + ", " + program().name + " at the start, " +
                      model::modeName(l.first) + ", kept and aliasing by band",
                  l.second);
        for (const std::string &b : brokenBounds(program(), j.bounds, lenses))
            ADD_FAILURE() << b;
    }
}

INSTANTIATE_FOR_EACH_PROGRAM(FilterLens);

namespace {

// A fault planted in the mipmapped windows through the sampling library, and how it must move a
// mipmapped window's figures in a band against the same window without it: -1 down, +1 up, 0 not
// judged, each by at least its `by` (kept in points of per cent).
struct Move {
    const model::ProgramRecord *program;
    Filter mode;
    int band;
    int kept;
    double keptBy;
    int aliasing;
    double aliasingBy;
    const char *why;
};

struct Planted {
    const char *name;
    harness::Sampling sampling;
    std::vector<Move> moves;
};
PRINT_CASE_BY_NAME(Planted)

// The measured moves follow each (llvmpipe and zink, then softpipe where it differs); each bound
// is about a third of the smaller.
// clang-format off
const Planted planted[] = {
    {"a bias up a level", {0, 1.0}, {
        // A level coarser everywhere the pixels are minified: blurrier, and less aliased.
        {&model::filtergrid, mipLinear,  1, -1, 5,   -1, 2.5, "94 to 78 %, 12.6 to 4.3 (softpipe 77 %, 4.2)"},
        {&model::filtergrid, mipLinear,  2, -1, 15,  -1, 5,   "75 to 27 %, 18.5 to 2.5 (softpipe 74 to 26 %)"},
        {&model::filtergrid, mipNearest, 2, -1, 15,  -1, 15,  "100 to 35 %, 62 to 12 (softpipe 42 %, 65 to 15)"},
        {&model::filterrow,  mipLinear,  0, -1, 3,   -1, 2,   "97 to 88 %, 10.8 to 3.7 (softpipe 3.5)"},
        {&model::filterrow,  mipLinear,  1, -1, 8,   -1, 2,   "89 to 64 %, 12.3 to 5.9 (softpipe 90 to 65 %, 12.8 to "
                                                               "4.9)"},
        {&model::filterrow,  mipLinear,  2, -1, 15,  -1, 1,   "65 to 12 %, 5.6 to 2.2 (softpipe 5.2 to 1.6)"},
    }},
    {"a bias down a level", {0, -1.0}, {
        // A level finer: sharper, and more aliased. At filtergrid's depth 1-2 the pixels are
        // magnified, level 0 either way, so nothing moves there.
        {&model::filtergrid, mipLinear,  1, +1, 1,   +1, 3,   "94 to 97 %, 12.6 to 21.1 (softpipe 12.3 to 21.1)"},
        {&model::filtergrid, mipLinear,  2, +1, 6,   +1, 9,   "75 to 93 %, 18.5 to 45.7 (softpipe 74 %, 18.7 to 45.9)"},
        {&model::filtergrid, mipLinear,  3,  0, 0,   +1, 10,  "0 to 33.3: finer than the grey levels (softpipe 37.8)"},
        {&model::filtergrid, mipNearest, 2,  0, 0,   +1, 6,   "62 to 82: level 0 where it had 1 (softpipe 65 to 82)"},
        {&model::filtergrid, mipNearest, 3,  0, 0,   +1, 7,   "0 to 22 (softpipe 61)"},
        {&model::filterrow,  mipLinear,  0, +1, 0.5, +1, 4,   "97 to 99 %, 10.8 to 23.1 (softpipe 10.7)"},
        {&model::filterrow,  mipLinear,  1, +1, 2.5, +1, 5,   "89 to 97 %, 12.3 to 30.0 (softpipe 90 %, 12.8 to 30.6)"},
        {&model::filterrow,  mipLinear,  2, +1, 8,   +1, 3,   "65 to 90 %, 5.6 to 14.2 (softpipe 5.2 to 14.3)"},
    }},
    {"anisotropy 16", {16, 0}, {
        // Mesa's elliptical average, Gaussian and softer than a box, over one level finer than
        // the rule's: less aliasing wherever there was any. (Far away in filtergrid, where the
        // rule's grey levels aliased nothing, its finer level brings a little back, 3.0; softpipe
        // sets it on linear mipmapping only, so nearest mipmapping is not judged.)
        {&model::filtergrid, mipLinear,  0,  0, 0,   -1, 0.2, "5.3 to 4.7 (softpipe 5.2 to 4.7)"},
        {&model::filtergrid, mipLinear,  1,  0, 0,   -1, 2,   "12.6 to 5.4 (softpipe 12.3 to 5.4)"},
        {&model::filtergrid, mipLinear,  2,  0, 0,   -1, 3,   "18.5 to 9.4 (softpipe 18.7 to 9.9)"},
        {&model::filterrow,  mipLinear,  0,  0, 0,   -1, 2,   "10.8 to 4.6 (softpipe 10.7 to 4.6)"},
        {&model::filterrow,  mipLinear,  1,  0, 0,   -1, 2,   "12.3 to 5.8 (softpipe 12.8 to 6.0)"},
        {&model::filterrow,  mipLinear,  2,  0, 0,   -1, 0.1, "5.6 to 4.7 (softpipe 5.2 to 4.8)"},
    }},
};
// clang-format on

std::string moveWords(int direction)
{
    return direction < 0 ? "fall" : "rise";
}

}  // namespace

// A case's program started with a launch, and every window's picture read at the start: the
// program's own and one sampled otherwise, side by side.
template <typename Case> class AtTheStart : public OnScreenCases<Case> {
protected:
    // Every window's picture at the start, by its filter, the program started with `l`.
    std::map<Filter, model::Picture> picturesAtTheStart(const harness::Launch &l)
    {
        std::map<Filter, model::Picture> pictures;
        EXPECT_TRUE(ok(this->session.startProgram(this->path(), l)));
        EXPECT_TRUE(ok(this->session.waitDrawn(this->program().windows.size())));
        const std::string renderer = this->session.renderer();
        EXPECT_NE(renderer.find(expectedRenderer()), std::string::npos)
            << "meant to run on " << expectedRenderer() << ", ran on " << renderer;
        for (const model::WindowRecord &row : this->program().windows) {
            pictures[row.mode] = this->look(this->window(row.title));
            EXPECT_EQ(pictures[row.mode].width, row.width) << row.title;
        }
        lastStderr_ = this->session.program().stderrText();
        this->session.closeProgram();
        EXPECT_FALSE(reportsGlError(lastStderr_)) << "the toolkit reported a GL error";
        return pictures;
    }
    model::WindowLens lensOf(const model::Picture &p)
    {
        return model::lookThrough(this->program(),
                                  model::lensOf(this->program(), p.width, p.height, model::startDistance), p);
    }
    std::string lastStderr_;
};

class FilterLensPlanted : public AtTheStart<Planted> {
protected:
    // The mipmapped windows' lenses at the start, of those read at their own size.
    std::map<Filter, model::WindowLens> mipmappedAtTheStart(const harness::Launch &l)
    {
        std::map<Filter, model::WindowLens> lenses;
        const std::map<Filter, model::Picture> pictures = picturesAtTheStart(l);
        for (const model::WindowRecord &row : program().windows)
            if (model::mipmapped(row.mode) && pictures.at(row.mode).width == row.width)
                lenses[row.mode] = lensOf(pictures.at(row.mode));
        return lenses;
    }
};

TEST_P(FilterLensPlanted, MovesKeptAndAliasingItsOwnWay)
{
    const Planted &c = testCase();
    const std::map<Filter, model::WindowLens> plain = mipmappedAtTheStart(launchWith());
    const std::map<Filter, model::WindowLens> faulty = mipmappedAtTheStart(harness::sampled(launchWith(), c.sampling));
    ASSERT_EQ(plain.size(), static_cast<std::size_t>(model::mipmapWindows(program())));
    ASSERT_EQ(faulty.size(), plain.size());
    if (c.sampling.anisotropy > 0) {
        // Every mipmapped window took it, as the library read it back.
        const probe::SamplingReport r = probe::readSampling(lastStderr_);
        EXPECT_EQ(r.windows, model::mipmapWindows(program()));
        EXPECT_FALSE(r.missing);
        EXPECT_EQ(r.beyond, 0);
        EXPECT_EQ(r.readBackOther, 0);
    }
    for (const auto &l : faulty)
        print(std::string("planted ") + c.name + " on " + expectedRenderer() + ", " + program().name + ", " +
                  model::modeName(l.first) + ", kept and aliasing by band",
              l.second);
    std::size_t judged = 0;
    for (const Move &m : c.moves) {
        if (m.program != &program())
            continue;
        ++judged;
        const model::LensBand &a = plain.at(m.mode).bands.at(static_cast<std::size_t>(m.band)),
                              &b = faulty.at(m.mode).bands.at(static_cast<std::size_t>(m.band));
        const std::string where = std::string(model::modeName(m.mode)) + ", " + bandName(program(), m.band) + ": ";
        ASSERT_GE(a.pixels, fewest) << where << "too few pixels to judge";
        ASSERT_GE(b.pixels, fewest) << where << "too few pixels to judge";
        if (m.kept != 0) {
            ASSERT_GT(a.keptPixels, 0u);
            ASSERT_GT(b.keptPixels, 0u);
            EXPECT_GE(100 * m.kept * (b.kept - a.kept), m.keptBy)
                << where << "kept must " << moveWords(m.kept) << " by " << m.keptBy << " points, from " << 100 * a.kept
                << " %: " << m.why;
        }
        if (m.aliasing != 0) {
            EXPECT_GE(m.aliasing * (b.aliasing - a.aliasing), m.aliasingBy)
                << where << "aliasing must " << moveWords(m.aliasing) << " by " << m.aliasingBy << ", from "
                << a.aliasing << ": " << m.why;
        }
    }
    EXPECT_GT(judged, 0u);
    // And the bounds at the start, which the window without it keeps, do not let it pass.
    for (const LensJudgement &j : atTheStart)
        if (j.program == &program()) {
            EXPECT_TRUE(brokenBounds(program(), j.bounds, plain).empty());
            const std::vector<std::string> broken = brokenBounds(program(), j.bounds, faulty);
            EXPECT_FALSE(broken.empty()) << "the planted fault passes the bounds at the start";
            std::printf("planted %s on %s, %s: %zu bounds broken%s%s\n", c.name, expectedRenderer().c_str(),
                        program().name.c_str(), broken.size(), broken.empty() ? "" : ", first ",
                        broken.empty() ? "" : broken.front().c_str());
        }
}

INSTANTIATE_FOR_EACH_PROGRAM_AND_CASE(FilterLensPlanted, Planted, planted);

namespace {

// The programs whose far bands only show as the plane recedes: filtergrid shows every band at the
// start already.
std::vector<const Subject *> walkedSubjects()
{
    std::vector<const Subject *> walked;
    for (const Subject *s : harness::subjects())
        for (const LensJudgement &j : overTheWalk)
            if (j.program == s->program)
                walked.push_back(s);
    return walked;
}

}  // namespace

class FilterLensWalk : public OnScreen {};

TEST_P(FilterLensWalk, EveryWindowInEveryBandOverTheWalkAway)
{
    // Every window at every step, one Down key at a time: each step's pictures are the ones drawn
    // at that distance.
    const LensJudgement *judgement = nullptr;
    for (const LensJudgement &j : overTheWalk)
        if (j.program == &program())
            judgement = &j;
    ASSERT_NE(judgement, nullptr);
    launch();
    const std::string renderer = session.renderer();
    ASSERT_NE(renderer.find(expectedRenderer()), std::string::npos)
        << "meant to run on " << expectedRenderer() << ", ran on " << renderer;
    std::vector<model::WindowLens> lenses(program().windows.size());
    ASSERT_TRUE(ok(harness::walkProgram(
        session, program(), model::farthestSteps(), false, [&](const harness::WalkFrame &f) -> common::Outcome {
            const model::Lens lens = model::lensOf(program(), f.windows[0].width, f.windows[0].height, f.distance);
            for (std::size_t i = 0; i < f.windows.size(); ++i) {
                keep(program().windows[i].title, f.windows[i]);
                model::pool(lenses[i], model::lookThrough(program(), lens, f.windows[i]));
            }
            return {};
        })));
    std::map<Filter, model::WindowLens> of;
    for (std::size_t i = 0; i < lenses.size(); ++i) {
        of[program().windows[i].mode] = lenses[i];
        print("lens on " + renderer + ", " + program().name + " over the walk, " + program().windows[i].title,
              lenses[i]);
    }
    for (const std::string &b : brokenBounds(program(), judgement->bounds, of))
        ADD_FAILURE() << b;
}

INSTANTIATE_TEST_SUITE_P(Programs, FilterLensWalk, ::testing::ValuesIn(walkedSubjects()), subjectName);

namespace {

// One window's filters switched through the sampling library, by its title: in the bands where it
// must, it then reads as the window that has those filters does (within a point and a half of kept,
// and 1 or 5 % of aliasing, whichever is more, in the same run), its aliasing moved from its own by
// at least `by` (-1 down, +1 up) in each of those bands; or, where it takes all of another
// window's filters and levels, pixel for pixel that window's picture.
struct Switched {
    const char *name;
    const model::ProgramRecord *program;
    Filter window;
    const char *minFilter, *magFilter;  // "" leaves the window's own
    Filter readsAs;
    std::vector<int> bands;
    int aliasing;
    double by;
    bool samePicture;
    const char *why;
};
PRINT_CASE_BY_NAME(Switched)

// The moves measured on llvmpipe follow each (zink's the same, softpipe's within a point).
// clang-format off
const Switched switched[] = {
    {"nearest minification in the mipmap window", &model::filterrow, mipLinear, "GL_NEAREST", "", point,
     {0, 1, 2}, +1, 25, false, "10.8, 12.3 and 5.6 up to point sampling's 39.6, 53.2 and 54.1"},
    {"trilinear minification in the point sampling window", &model::filterrow, point, "GL_LINEAR_MIPMAP_LINEAR", "",
     mipLinear, {0, 1, 2}, -1, 25, false, "39.6, 53.2 and 54.1 down to the mipmap window's 10.8, 12.3 and 5.6, "
     "its levels built by the library"},
    {"nearest minification in the linear mipmap window", &model::filtergrid, mipLinear, "GL_NEAREST", "", point,
     {1, 2, 3}, +1, 30, false, "where minified, 12.6, 18.5 and 0.0 up to point sampling's 47.1, 81.7 and 127.5"},
    {"trilinear minification in the point sampling window", &model::filtergrid, point, "GL_LINEAR_MIPMAP_LINEAR", "",
     mipLinear, {1, 2, 3}, -1, 30, false, "where minified, 47.1, 81.7 and 127.5 down to linear mipmapping's 12.6, "
     "18.5 and 0.0; magnified (depth 1-2) it stays point sampling"},
    {"trilinear both ways in the point sampling window", &model::filtergrid, point, "GL_LINEAR_MIPMAP_LINEAR",
     "GL_LINEAR", mipLinear, {0, 1, 2, 3}, -1, 20, true, "32.5, 47.1, 81.7 and 127.5 down to 5.3, 12.6, 18.5 and "
     "0.0: the linear mipmap window's picture"},
    {"linear magnification in the point sampling window", &model::filtergrid, point, "", "GL_LINEAR", bilinear,
     {0}, -1, 20, false, "magnified (depth 1-2), 32.5 down to bilinear's 5.3"},
};
// clang-format on

// Each program with each of its cases.
std::vector<std::tuple<const Subject *, Switched>> switchedCases()
{
    std::vector<std::tuple<const Subject *, Switched>> cases;
    for (const Subject *s : harness::subjects())
        for (const Switched &c : switched)
            if (c.program == s->program)
                cases.emplace_back(s, c);
    return cases;
}

bool mipmappedFilter(const std::string &name)
{
    const probe::FilterName *f = probe::filterNamed(name.c_str());
    return f != nullptr && f->mipmapped;
}

}  // namespace

class FilterLensSwitched : public AtTheStart<Switched> {};

TEST_P(FilterLensSwitched, ReadsAsTheWindowWithItsFiltersTheOthersUnchanged)
{
    const Switched &c = testCase();
    const model::WindowRecord &row = model::windowOf(program(), c.window);
    const std::map<Filter, model::Picture> plain = picturesAtTheStart(launchWith());
    const std::map<Filter, model::Picture> faulty =
        picturesAtTheStart(harness::sampled(launchWith(), {0, 0, c.minFilter, c.magFilter, {row.title}}));
    ASSERT_EQ(plain.size(), program().windows.size());
    ASSERT_EQ(faulty.size(), plain.size());

    // The library set the window named, and it alone, as asked, building its levels where it had one.
    const std::vector<probe::WindowSampling> said = probe::readWindowSampling(lastStderr_);
    ASSERT_EQ(said.size(), 1u) << lastStderr_;
    const model::FilterSetUp &own = model::setUpOf(c.window);
    const std::string min = *c.minFilter != '\0' ? c.minFilter : own.minFilter,
                      mag = *c.magFilter != '\0' ? c.magFilter : own.magFilter;
    EXPECT_EQ(said[0].title, row.title);
    EXPECT_EQ(said[0].minFilter, min);
    EXPECT_EQ(said[0].magFilter, mag);
    EXPECT_EQ(said[0].builtHere, mipmappedFilter(min) && !own.mipmap);
    EXPECT_EQ(said[0].levels > 1, mipmappedFilter(min) || own.mipmap) << said[0].levels << " levels";

    for (const auto &p : plain) {
        if (p.first != c.window) {
            EXPECT_TRUE(p.second == faulty.at(p.first))
                << model::modeName(p.first) << " changed, though only " << row.title << " was named";
        }
    }
    if (c.samePicture) {
        EXPECT_TRUE(faulty.at(c.window) == faulty.at(c.readsAs))
            << row.title << " is not " << model::windowOf(program(), c.readsAs).title << "'s picture: " << c.why;
    }

    const model::WindowLens was = lensOf(plain.at(c.window)), is = lensOf(faulty.at(c.window)),
                            like = lensOf(faulty.at(c.readsAs));
    print(std::string("switched ") + c.name + " on " + expectedRenderer() + ", " + program().name + ", before", was);
    print(std::string("switched ") + c.name + " on " + expectedRenderer() + ", " + program().name + ", after", is);
    for (const int band : c.bands) {
        const std::size_t b = static_cast<std::size_t>(band);
        const model::LensBand &before = was.bands.at(b), &after = is.bands.at(b), &other = like.bands.at(b);
        const std::string where = row.title + ", " + bandName(program(), band) + ": ";
        ASSERT_GE(after.pixels, fewest) << where << "too few pixels to judge";
        EXPECT_EQ(after.keptPixels > 0, other.keptPixels > 0) << where << "kept known in one and not the other";
        if (after.keptPixels > 0 && other.keptPixels > 0) {
            EXPECT_NEAR(100 * after.kept, 100 * other.kept, 1.5)
                << where << "kept, against " << model::modeName(c.readsAs) << "'s: " << c.why;
        }
        EXPECT_NEAR(after.aliasing, other.aliasing, std::max(1.0, 0.05 * other.aliasing))
            << where << "aliasing, against " << model::modeName(c.readsAs) << "'s: " << c.why;
        EXPECT_GE(c.aliasing * (after.aliasing - before.aliasing), c.by)
            << where << "aliasing must " << moveWords(c.aliasing) << " by " << c.by << ", from " << before.aliasing
            << ": " << c.why;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, FilterLensSwitched, ::testing::ValuesIn(switchedCases()), caseName<Switched>);
