// SPDX-License-Identifier: MIT
// The mipmap level each pixel of a mipmapped window takes, read back from the program with its
// texture's levels coded by colour (the harness preloads the coding), against the level of detail
// the GL rule gives in closed form: the plane's edge, the magnified pixels, each pixel within what
// GL allows a renderer, each band's mean by bounds measured on the renderers here; the rule against
// the ideal as measured; and a level-of-detail bias planted in the program caught as itself. Run on
// each renderer the test command knows (FILTERS_RENDERER).
#include "onscreen.h"

#include "levelfigures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

using model::Filter;
constexpr Filter mipNearest = Filter::mipmapNearest, mipLinear = Filter::mipmapLinear;

// Linear mipmapping, in one band: the level of detail its blend shows against the rule's, over the
// measured pixels (level used - the rule's).
struct LinearBound {
    int band;
    double meanAtMost;   // the signed mean's size
    double sizeAtMost;   // the mean of the difference's size
    double worstAtMost;  // the largest difference's size
    const char *why;
};

// Nearest mipmapping, in one band: the share of pixels on another level than the rule's.
struct NearestBound {
    int band;
    double shareAtMost;
    const char *why;
};

// The rule against the ideal in one band, as measured: rule - ideal.
struct RuleFigure {
    int band;
    double signedMean, coarser, finer;  // the shares more than half a level above and below
};

struct LevelJudgement {
    const model::ProgramRecord *program;
    int steps;  // Down steps from the start
    std::vector<LinearBound> linear;
    std::vector<NearestBound> nearest;
    std::vector<RuleFigure> rule;
};

// What every renderer here does, and so every judgement holds:
// - A pixel is filled where its centre lies on the plane (GL's rasterization rule): the pixels read
//   as the plane are those whose centres the cast puts on it, but for a pixel in a thousand whose
//   centre lies within rounding of the edge (none measured).
constexpr double edgeShare = 0.001;
// - Where the rule magnifies by more than the renderer's error in lambda there (llvmpipe lies up to
//   0.047 below the rule at depth 1-2, softpipe 0.009), the plain run reads exactly level 0.
constexpr double magnifiedBelow = -0.1;
// - GL lets a renderer take for rho anything between max(m_u, m_v) and m_u + m_v, once for a 2 x 2
//   quad of pixels; llvmpipe takes a log2 as a straight line between powers of two (up to 0.043
//   low), so every pixel's level lies in the range its quad allows, widened by this (none outside).
constexpr double quadSlack = 0.05;
// - Nearest mipmapping never takes a level two or more from the rule's (none measured).
// A band is judged by its mean over at least this many pixels: over fewer the far tip's few rows,
// where lambda changes fastest across a quad, outweigh the rest.
constexpr std::size_t fewest = 200;

// The measured figures follow each bound: llvmpipe (zink on lavapipe runs llvmpipe's code and
// reads the same to the last bit), then softpipe. The bounds on the signed mean and the mean size
// are 0.10 everywhere: both renderers lie within 0.07 of the rule in every band, and a fault of a
// tenth of a level fails them. The worst pixel's bound leaves about a third again over the worse
// renderer's figure.
// clang-format off
const LevelJudgement judgements[] = {
    {&model::filtergrid, 0, {
        // A pixel spans half a texel to one at depth 1-2 (lambda -1 to 0), one to 2.5 at 2-5,
        // 2.5 to 10 at 5-20, and more beyond.
        {0, 0.10, 0.10, 0.10, "magnified, from the run biased by +2: llvmpipe a straight-line log2, softpipe an "
                              "exact one (-0.028, 0.028, worst 0.047; softpipe -0.003, 0.003, 0.009)"},
        {1, 0.10, 0.10, 0.10, "levels 0 to 1.3 (-0.025, 0.026, 0.046; softpipe -0.005, 0.006, 0.018)"},
        {2, 0.10, 0.10, 0.10, "levels 1.3 to 3.3 (-0.016, 0.022, 0.047; softpipe -0.014, 0.014, 0.065)"},
        {3, 0.10, 0.10, 0.40, "the far tip: lambda changes by up to a third of a level across a quad, which "
                              "takes one lambda for all four pixels (+0.028, 0.060, 0.308; softpipe -0.049, 0.059, "
                              "0.288)"},
    }, {
        {0, 0.05, "levels 0 and 1, a level's edge crossed by one row in a hundred (0.5 %; softpipe 0.5 %)"},
        {1, 0.05, "levels 1 and 2 (0.8 %; softpipe 0.8 %)"},
        {2, 0.05, "levels 2 to 4, narrower bands of each (3.5 %; softpipe 3.4 %)"},
        {3, 0.25, "the far tip: a level's band a few rows wide, a quad's rows on either side of its edge "
                  "(15.9 %, one level up; softpipe 14.2 %, one level down)"},
    }, {
        // The footprint leans across the stripes along the sides: the rule, the longer edge alone,
        // is finer than the ideal there; along the centre line they agree.
        {0, -0.374, 0, 0.328}, {1, -0.372, 0, 0.324}, {2, -0.367, 0, 0.313}, {3, -0.343, 0, 0.257},
    }},
    {&model::filtergrid, 40, {
        {2, 0.10, 0.10, 0.10, "the plane at depth 5 to 20 (-0.024, 0.025, 0.047; softpipe -0.005, 0.006, 0.028)"},
        {3, 0.10, 0.10, 0.16, "its far part (-0.005, 0.025, 0.093; softpipe -0.021, 0.022, 0.114)"},
    }, {
        {2, 0.05, "levels 3 to 5 (1.4 %; softpipe 1.4 %)"},
        {3, 0.05, "levels 5 to 7 (1.7 %; softpipe 1.7 %)"},
    }, {
        // Far away the plane narrows and its sides lean less: the rule is finer by a sixth.
        {2, -0.161, 0, 0}, {3, -0.152, 0, 0},
    }},
    {&model::filterrow, 0, {
        {0, 0.10, 0.10, 0.35, "levels 0.8 to 1.4 (-0.027, 0.028, 0.059; softpipe -0.017, 0.018, 0.261: the "
                              "largest single difference from one pixel of the quad)"},
        {1, 0.10, 0.10, 0.35, "levels 1.4 to 2.2 (-0.030, 0.031, 0.062; softpipe -0.070, 0.072, 0.268)"},
        {2, 0.10, 0.10, 0.20, "levels 2.2 to 3.4 (-0.033, 0.033, 0.066; softpipe -0.036, 0.040, 0.146)"},
    }, {}, {
        // Near the viewer the footprint leans across the stripes at the sides (the rule too fine);
        // at the far edge it is long along them (the rule too coarse).
        {0, -0.385, 0, 0.338}, {1, -0.084, 0.003, 0}, {2, 0.395, 0.319, 0},
    }},
    {&model::filterrow, 40, {
        {3, 0.10, 0.10, 0.10, "the plane at depth 3 to 6 (-0.032, 0.033, 0.063; softpipe -0.007, 0.016, 0.040)"},
        {4, 0.10, 0.10, 0.10, "at depth 6 to 13 (-0.031, 0.033, 0.064; softpipe -0.006, 0.018, 0.036)"},
    }, {}, {
        // Every footprint long along the stripes: the rule coarser everywhere, by over half a level
        // in nearly the whole far band.
        {3, 0.464, 0.391, 0}, {4, 0.708, 0.978, 0},
    }},
};
// clang-format on

// The rule against the ideal is geometry alone: as measured, to the rounding of the figures.
constexpr double ruleMeanTolerance = 0.0015, ruleShareTolerance = 0.0015;

// A bias planted in the program shows as itself, to this much.
constexpr double plantedBias = 0.5, plantedTolerance = 0.02;

// One mipmapped window read in a plain run and in a run biased by +2.
struct WindowLevels {
    const model::WindowRecord *row;
    model::LodMap map;
    model::LevelPicture plain, biased;
    model::UsedLevels used;
    model::LevelFigures figures;
};

std::string bandName(const model::ProgramRecord &p, int band)
{
    return model::bandName(model::bandsOf(p).at(static_cast<std::size_t>(band)));
}

// Pixels read as the plane where the cast does not put the pixel's centre, or the other way round;
// and how many pixels read as the plane.
std::pair<std::size_t, std::size_t> edgeMisses(const WindowLevels &w)
{
    std::size_t misses = 0, plane = 0;
    for (int y = 0; y < w.map.height; ++y)
        for (int x = 0; x < w.map.width; ++x) {
            misses += w.plain.onPlane(x, y) != w.map.centreOnPlane(x, y);
            plane += w.plain.onPlane(x, y);
        }
    return {misses, plane};
}

// Magnified pixels of the plain run read above level 0, and how many magnified pixels there are.
std::pair<std::size_t, std::size_t> magnifiedAboveZero(const WindowLevels &w)
{
    std::size_t above = 0, magnified = 0;
    for (int y = 0; y < w.map.height; ++y)
        for (int x = 0; x < w.map.width; ++x)
            if (w.map.whollyOnPlane(x, y) && w.plain.onPlane(x, y) && w.map.ruleAt(x, y) < magnifiedBelow) {
                ++magnified;
                above += w.plain.at(x, y) != 0;
            }
    return {above, magnified};
}

// Pixels whose level lies outside what GL allows over their quad (widened by quadSlack), in the run
// each is taken from; and how many are held to it.
std::pair<std::size_t, std::size_t> outsideTheQuadsRange(const WindowLevels &w, std::string &first)
{
    const int top = w.used.topLevel;
    std::size_t outside = 0, held = 0;
    for (int y = 0; y + 1 < w.map.height; y += 2)
        for (int x = 0; x + 1 < w.map.width; x += 2) {
            double lo = 1e9, hi = -1e9;
            bool whole = true;
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    whole = whole && w.map.whollyOnPlane(x + i, y + j) && !std::isnan(w.used.usedAt(x + i, y + j));
                    lo = std::min(lo, w.map.lowestAt(x + i, y + j));
                    hi = std::max(hi, w.map.highestAt(x + i, y + j));
                }
            if (!whole)
                continue;
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    // The run the pixel is taken from, by its bias.
                    const double b = w.map.ruleAt(x + i, y + j) < 0 ? model::magnifiedBias : 0;
                    const double used = w.used.usedAt(x + i, y + j) + b;
                    double least = 0, most = 0;
                    if (w.used.nearest) {
                        least = model::nearestMipmapLevel(lo + b - quadSlack, top);
                        most = model::nearestMipmapLevel(hi + b + quadSlack, top);
                    } else {
                        least = model::linearMipmapLod(lo + b - quadSlack, top);
                        most = model::linearMipmapLod(hi + b + quadSlack, top);
                    }
                    ++held;
                    if (used < least || used > most) {
                        if (outside++ == 0)
                            first = "(" + std::to_string(x + i) + ", " + std::to_string(y + j) + ") at " +
                                    std::to_string(used) + ", allowed " + std::to_string(least) + " to " +
                                    std::to_string(most) + " with the bias " + std::to_string(b);
                    }
                }
        }
    return {outside, held};
}

// Which of a window's band bounds its figures break, in words; none when all hold.
std::vector<std::string> brokenBounds(const model::ProgramRecord &p, const LevelJudgement &j, const WindowLevels &w)
{
    std::vector<std::string> broken;
    const auto say = [&](int band, const std::string &what, double figure, double bound, const char *why) {
        broken.push_back(w.row->title + ", " + bandName(p, band) + ": " + what + " " + std::to_string(figure) +
                         " beyond " + std::to_string(bound) + " (" + why + ")");
    };
    if (w.used.nearest) {
        for (const NearestBound &b : j.nearest) {
            const model::LevelBand &f = w.figures.bands.at(static_cast<std::size_t>(b.band));
            if (f.pixels < fewest)
                broken.push_back(w.row->title + ", " + bandName(p, b.band) + ": too few pixels to judge");
            else if (f.otherLevel > b.shareAtMost)
                say(b.band, "share on another level than the rule's", f.otherLevel, b.shareAtMost, b.why);
        }
        for (const model::LevelBand &f : w.figures.bands)
            if (f.twoOff > 0)
                broken.push_back(w.row->title + ", depth " + std::to_string(f.nearDepth) +
                                 " on: " + std::to_string(f.twoOff) + " pixels two or more levels from the rule's");
        return broken;
    }
    for (const LinearBound &b : j.linear) {
        const model::LevelBand &f = w.figures.bands.at(static_cast<std::size_t>(b.band));
        if (f.pixels < fewest) {
            broken.push_back(w.row->title + ", " + bandName(p, b.band) + ": too few pixels to judge");
            continue;
        }
        if (std::fabs(f.signedMean) > b.meanAtMost)
            say(b.band, "signed mean of used - rule", f.signedMean, b.meanAtMost, b.why);
        if (f.meanSize > b.sizeAtMost)
            say(b.band, "mean size of used - rule", f.meanSize, b.sizeAtMost, b.why);
        if (f.worstSize > b.worstAtMost)
            say(b.band, "worst size of used - rule", f.worstSize, b.worstAtMost, b.why);
    }
    return broken;
}

}  // namespace

class FilterLevels : public OnScreen {
protected:
    // The level-coded pictures of the program's mipmapped windows `steps` Down steps away, the level
    // of detail biased by `bias`: a run in a session of its own.
    std::map<Filter, model::Picture> codedPictures(double bias, int steps)
    {
        std::map<Filter, model::Picture> pictures;
        harness::Session &s = newSession();
        EXPECT_TRUE(ok(s.startServer()));
        EXPECT_TRUE(ok(s.startProgram(path(), harness::levelCoded(launchWith(), bias))));
        EXPECT_TRUE(ok(s.waitDrawn(program().windows.size(), common::timeouts::start())));
        const std::string renderer = s.renderer();
        EXPECT_NE(renderer.find(expectedRenderer()), std::string::npos)
            << "meant to run on " << expectedRenderer() << ", ran on " << renderer;
        const common::Result<std::vector<harness::WindowInfo>> windows = s.windows(program());
        EXPECT_TRUE(ok(windows));
        if (!windows)
            return pictures;
        if (steps > 0) {
            const common::Result<probe::KeyResult> keys =
                s.press(windows->front(), std::vector<unsigned long>(static_cast<std::size_t>(steps), XK_Down),
                        common::timeouts::start());
            EXPECT_TRUE(ok(keys));
            if (keys) {
                EXPECT_EQ(keys->draws, steps);
            }
        }
        for (std::size_t i = 0; i < program().windows.size(); ++i)
            if (model::mipmapped(program().windows[i].mode))
                pictures[program().windows[i].mode] = look(s, windows.value()[i]);
        s.closeProgram();
        EXPECT_FALSE(reportsGlError(s.program().stderrText())) << "the toolkit reported a GL error";
        return pictures;
    }

    // Each mipmapped window read in a plain run (at `plainBias`, 0 but for a planted fault) and in
    // one biased by +2 more, against the rule at that distance.
    std::vector<WindowLevels> levelsAt(int steps, double plainBias = 0)
    {
        const std::map<Filter, model::Picture> plain = codedPictures(plainBias, steps),
                                               biased = codedPictures(plainBias + model::magnifiedBias, steps);
        const double distance = model::walk(model::startDistance, -1, steps);
        const int levels = model::mipmapLevels(program());
        std::vector<WindowLevels> out;
        for (const model::WindowRecord &row : program().windows) {
            if (!model::mipmapped(row.mode) || plain.count(row.mode) == 0 || biased.count(row.mode) == 0)
                continue;
            const model::Picture &a = plain.at(row.mode), &b = biased.at(row.mode);
            EXPECT_EQ(a.width, row.width);
            EXPECT_EQ(b.width, a.width);
            EXPECT_EQ(b.height, a.height);
            if (a.width != b.width || a.height != b.height || a.width == 0)
                continue;
            WindowLevels w{&row,
                           model::lodMap(program(), a.width, a.height, distance),
                           model::readLevels(a, levels),
                           model::readLevels(b, levels),
                           {},
                           {}};
            w.used = model::usedLevels(program(), row.mode, w.map, w.plain, w.biased, model::magnifiedBias);
            w.figures = model::levelFigures(program(), w.map, w.used);
            out.push_back(std::move(w));
        }
        EXPECT_EQ(out.size(), static_cast<std::size_t>(model::mipmapWindows(program())))
            << "every mipmapped window read in both runs";
        return out;
    }
};

TEST_P(FilterLevels, EachWindowFollowsTheRuleBandByBand)
{
    for (const LevelJudgement &j : judgements) {
        if (j.program != &program())
            continue;
        SCOPED_TRACE(std::to_string(j.steps) + " steps away");
        for (const WindowLevels &w : levelsAt(j.steps)) {
            SCOPED_TRACE(w.row->title);
            std::printf("levels on %s, %s %d steps away, %s, used - rule by band (signed mean, mean size, worst%s):",
                        expectedRenderer().c_str(), program().name.c_str(), j.steps, w.row->title.c_str(),
                        w.used.nearest ? ", share on another level" : "");
            for (const model::LevelBand &b : w.figures.bands)
                if (b.pixels > 0)
                    std::printf(" [%.3f %.3f %.3f%s]", b.signedMean, b.meanSize, b.worstSize,
                                w.used.nearest ? (" " + std::to_string(100 * b.otherLevel).substr(0, 4) + " %").c_str()
                                               : "");
                else
                    std::printf(" -");
            std::printf("\n");

            const auto edge = edgeMisses(w);
            EXPECT_GT(edge.second, 1000u) << "too little of the plane to judge";
            EXPECT_LE(static_cast<double>(edge.first), edgeShare * static_cast<double>(edge.second))
                << "pixels read as the plane that the cast puts off it, or the other way round";

            const auto magnified = magnifiedAboveZero(w);
            EXPECT_EQ(magnified.first, 0u)
                << "of " << magnified.second << " magnified pixels, read above level 0 in the plain run";

            std::string first;
            const auto outside = outsideTheQuadsRange(w, first);
            EXPECT_GT(outside.second, 1000u) << "too few quads to judge";
            EXPECT_EQ(outside.first, 0u) << "of " << outside.second
                                         << " pixels, at levels GL does not allow over their quad; first " << first;

            for (const std::string &b : brokenBounds(program(), j, w))
                ADD_FAILURE() << b;

            for (const RuleFigure &r : j.rule) {
                const model::LevelBand &f = w.figures.bands.at(static_cast<std::size_t>(r.band));
                const std::string where = "the rule against the ideal, " + bandName(program(), r.band);
                EXPECT_GT(f.wholly, 100u) << where << ": too few pixels";
                EXPECT_NEAR(f.ruleSignedMean, r.signedMean, ruleMeanTolerance) << where << ": its signed mean";
                EXPECT_NEAR(f.coarser, r.coarser, ruleShareTolerance) << where << ": over half a level coarser";
                EXPECT_NEAR(f.finer, r.finer, ruleShareTolerance) << where << ": over half a level finer";
            }
        }
    }
}

TEST_P(FilterLevels, APlantedBiasIsCaughtAsItself)
{
    // The program with a level-of-detail bias of +0.5 preloaded, as a fault in its level would be:
    // the band bounds must catch it, and it must read as +0.5 over the unbiased runs.
    const LevelJudgement *start = nullptr;
    for (const LevelJudgement &j : judgements)
        if (j.program == &program() && j.steps == 0)
            start = &j;
    ASSERT_NE(start, nullptr);
    const std::vector<WindowLevels> plain = levelsAt(0), planted = levelsAt(0, plantedBias);
    ASSERT_EQ(plain.size(), planted.size());
    for (std::size_t k = 0; k < plain.size(); ++k) {
        const WindowLevels &a = plain[k], &b = planted[k];
        SCOPED_TRACE(a.row->title);
        const std::vector<std::string> broken = brokenBounds(program(), *start, b);
        EXPECT_FALSE(broken.empty()) << "the planted bias passes the band bounds";
        std::printf("planted +%.1f on %s, %s, %s: %zu band bounds broken%s%s\n", plantedBias,
                    expectedRenderer().c_str(), program().name.c_str(), a.row->title.c_str(), broken.size(),
                    broken.empty() ? "" : ", first ", broken.empty() ? "" : broken.front().c_str());
        if (a.used.nearest)
            continue;
        // Linear mipmapping: the blend moves by the bias wherever neither run is held at an end of
        // the chain.
        const int top = a.used.topLevel;
        double sum = 0;
        std::size_t n = 0;
        for (int y = 0; y < a.map.height; ++y)
            for (int x = 0; x < a.map.width; ++x) {
                const double rule = a.map.ruleAt(x, y);
                if (!a.map.whollyOnPlane(x, y) || !a.plain.onPlane(x, y) || !b.plain.onPlane(x, y) || rule < 0.1 ||
                    rule + plantedBias > top - 0.1)
                    continue;
                sum += b.plain.at(x, y) - a.plain.at(x, y);
                ++n;
            }
        ASSERT_GT(n, 1000u) << "too few pixels to see the bias";
        // And each band's signed mean against the rule moves by it.
        for (std::size_t band = 0; band < a.figures.bands.size(); ++band) {
            const model::LevelBand &before = a.figures.bands[band], &after = b.figures.bands[band];
            if (before.pixels >= fewest && after.pixels >= fewest) {
                EXPECT_NEAR(after.signedMean - before.signedMean, plantedBias, plantedTolerance)
                    << bandName(program(), static_cast<int>(band)) << ": the signed mean's move";
            }
        }
        std::printf("planted +%.1f on %s, %s, %s: read as %+.4f over %zu pixels\n", plantedBias,
                    expectedRenderer().c_str(), program().name.c_str(), a.row->title.c_str(), sum / n, n);
        EXPECT_NEAR(sum / n, plantedBias, plantedTolerance) << "the planted bias, as the window shows it";
    }
}

INSTANTIATE_FOR_EACH_PROGRAM(FilterLevels);
