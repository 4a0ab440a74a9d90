// SPDX-License-Identifier: MIT
// The levels a level-coded window used, on made-up level maps and read-back pictures: which run
// each pixel is taken from, what it is held against, which pixels count, and the figures of a band
// and of a row.
#include "levelfigures.h"

#include "casename.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

using model::Filter;

// A made-up map of one row per depth, each pixel given its rule's and ideal's level of detail;
// `wholly` 0 leaves a pixel off the plane.
struct MadeUp {
    model::LodMap map;
    model::LevelPicture plain, biased;

    MadeUp(int width, const std::vector<double> &rowDepths)
    {
        const int height = static_cast<int>(rowDepths.size());
        const std::size_t n = static_cast<std::size_t>(width) * height;
        map.width = plain.width = biased.width = width;
        map.height = plain.height = biased.height = height;
        map.rule.assign(n, 0);
        map.ideal.assign(n, 0);
        map.lowest.assign(n, 0);
        map.highest.assign(n, 0);
        map.centre.assign(n, 1);
        map.wholly.assign(n, 1);
        map.depth = rowDepths;
        for (model::LevelPicture *l : {&plain, &biased}) {
            l->lod.assign(n, 0);
            l->plane.assign(n, 1);
        }
    }
    // One pixel: the rule's and the ideal's level of detail, and what each run read (a negative read
    // is a pixel not read as the plane).
    void set(int x, int y, double rule, double ideal, double plainRead, double biasedRead, bool wholly = true)
    {
        const std::size_t i = map.index(x, y);
        map.rule[i] = rule;
        map.ideal[i] = ideal;
        map.wholly[i] = wholly;
        plain.plane[i] = plainRead >= 0;
        plain.lod[i] = plainRead >= 0 ? plainRead : 0;
        biased.plane[i] = biasedRead >= 0;
        biased.lod[i] = biasedRead >= 0 ? biasedRead : 0;
    }
};

constexpr double none = -1;  // not read as the plane
const double unknown = std::nan("");

struct PixelCase {
    const char *name;
    Filter mode;
    double rule, plainRead, biasedRead;
    bool wholly;
    double wantUsed, wantRule;  // NaN: not known
    bool wantMeasured;
};

PRINT_CASE_BY_NAME(PixelCase)

constexpr Filter linear = Filter::mipmapLinear, nearest = Filter::mipmapNearest;

// filtergrid's chain: levels 0 to 8. The biased run is at +2.
// clang-format off
const PixelCase pixelCases[] = {
    {"linear minified from the plain run",           linear,   1.30, 1.25, 3.25, true,  1.25,  1.30, true},
    {"linear at the rule's 0 from the plain run",    linear,   0.00, 0.00, 2.00, true,  0.00,  0.00, false},
    {"linear magnified from the biased run",         linear,  -0.70, 0.00, 1.20, true, -0.80, -0.70, true},
    {"linear magnified past the bias",               linear,  -2.50, 0.00, 0.00, true, -2.00, -2.00, false},
    {"linear past the top level",                    linear,   8.40, 8.00, 8.00, true,  8.00,  8.00, false},
    {"linear just below the top level",              linear,   7.90, 7.95, 8.00, true,  7.95,  7.90, true},
    {"linear not read as the plane",                 linear,   1.30, none, 3.30, true, unknown, 1.30, false},
    {"linear magnified, not read in the biased run", linear,  -0.50, 0.00, none, true, unknown, -0.50, false},
    {"linear off the plane",                         linear,   1.30, 1.30, 3.30, false, unknown, unknown, false},
    {"nearest on the rule's level",                  nearest,  1.40, 1.00, 3.00, true,  1.00,  1.00, true},
    {"nearest a level up",                           nearest,  1.40, 2.00, 3.00, true,  2.00,  1.00, true},
    {"nearest rounds the read",                      nearest,  2.60, 3.02, 5.00, true,  3.00,  3.00, true},
    {"nearest level 0 up to half a level",           nearest,  0.45, 0.00, 2.00, true,  0.00,  0.00, true},
    {"nearest magnified from the biased run",        nearest, -1.60, 0.00, 1.00, true, -1.00, -2.00, true},
    {"nearest magnified onto level 1 when biased",   nearest, -1.40, 0.00, 1.00, true, -1.00, -1.00, true},
    {"nearest capped at the top level",              nearest,  8.70, 8.00, 8.00, true,  8.00,  8.00, false},
};
// clang-format on

class UsedLevelsOfAPixel : public ::testing::TestWithParam<PixelCase> {};

TEST_P(UsedLevelsOfAPixel, FromTheRunThatShowsIt)
{
    const PixelCase &c = GetParam();
    MadeUp m(1, {1.5});
    m.set(0, 0, c.rule, c.rule, c.plainRead, c.biasedRead, c.wholly);
    const model::UsedLevels u =
        model::usedLevels(model::filtergrid, c.mode, m.map, m.plain, m.biased, model::magnifiedBias);
    EXPECT_EQ(u.nearest, c.mode == nearest);
    EXPECT_EQ(u.topLevel, 8);
    if (std::isnan(c.wantUsed))
        EXPECT_TRUE(std::isnan(u.usedAt(0, 0))) << u.usedAt(0, 0);
    else
        EXPECT_DOUBLE_EQ(u.usedAt(0, 0), c.wantUsed);
    if (std::isnan(c.wantRule))
        EXPECT_TRUE(std::isnan(u.ruleAt(0, 0))) << u.ruleAt(0, 0);
    else
        EXPECT_DOUBLE_EQ(u.ruleAt(0, 0), c.wantRule);
    EXPECT_EQ(u.measuredAt(0, 0), c.wantMeasured);
}

INSTANTIATE_TEST_SUITE_P(LevelFigures, UsedLevelsOfAPixel, ::testing::ValuesIn(pixelCases), ByName());

TEST(LevelFigures, ALinearWindowBandByBandAndRowByRow)
{
    // Two rows in depth 1-2, one in 2-5, one beyond every band (filtergrid's bands end at 110).
    MadeUp m(3, {1.5, 1.8, 3.0, 200});
    // Depth 1-2: used - rule +0.10, -0.30, -0.05 and a magnified -0.10; a pixel the rule puts past
    // the top, not measured; one off the plane, in neither count.
    m.set(0, 0, 1.0, 1.2, 1.10, 3.10);
    m.set(1, 0, 2.0, 1.0, 1.70, 3.70);
    m.set(2, 0, 9.0, 9.9, 8.00, 8.00);
    m.set(0, 1, 3.0, 3.9, 2.95, 4.95);
    m.set(1, 1, -0.5, -0.5, 0.00, 1.40);
    m.set(2, 1, 1.0, 1.0, 1.00, 3.00, false);
    // Depth 2-5: one pixel, +0.20.
    m.set(0, 2, 4.0, 3.0, 4.20, 6.00);
    m.set(1, 2, 1.0, 1.0, 1.00, 3.00, false);
    m.set(2, 2, 1.0, 1.0, 1.00, 3.00, false);
    // Beyond the bands: in "all" only.
    m.set(0, 3, 5.0, 5.0, 5.50, 7.00);
    m.set(1, 3, 1.0, 1.0, 1.00, 3.00, false);
    m.set(2, 3, 1.0, 1.0, 1.00, 3.00, false);
    const model::UsedLevels u =
        model::usedLevels(model::filtergrid, linear, m.map, m.plain, m.biased, model::magnifiedBias);
    const model::LevelFigures f = model::levelFigures(model::filtergrid, m.map, u);

    ASSERT_EQ(f.bands.size(), 4u);
    const model::LevelBand &near = f.bands[0];
    EXPECT_EQ(near.nearDepth, 1);
    EXPECT_EQ(near.farDepth, 2);
    EXPECT_EQ(near.pixels, 4u);
    EXPECT_NEAR(near.signedMean, (0.10 - 0.30 - 0.05 - 0.10) / 4, 1e-12);
    EXPECT_NEAR(near.meanSize, (0.10 + 0.30 + 0.05 + 0.10) / 4, 1e-12);
    EXPECT_NEAR(near.worstSize, 0.30, 1e-12);
    EXPECT_EQ(near.otherLevel, 0) << "linear mipmapping has no level of its own to be off";
    // rule - ideal over the five pixels wholly on the plane: -0.2, +1.0, -0.9, -0.9, 0.
    EXPECT_EQ(near.wholly, 5u);
    EXPECT_NEAR(near.ruleSignedMean, (-0.2 + 1.0 - 0.9 - 0.9 + 0.0) / 5, 1e-12);
    EXPECT_NEAR(near.coarser, 1.0 / 5, 1e-12);
    EXPECT_NEAR(near.finer, 2.0 / 5, 1e-12);

    EXPECT_EQ(f.bands[1].pixels, 1u);
    EXPECT_NEAR(f.bands[1].signedMean, 0.20, 1e-12);
    EXPECT_NEAR(f.bands[1].ruleSignedMean, 1.0, 1e-12);
    EXPECT_EQ(f.bands[2].pixels, 0u);
    EXPECT_EQ(f.bands[2].wholly, 0u);
    EXPECT_EQ(f.bands[2].signedMean, 0);

    EXPECT_EQ(f.all.pixels, 6u);
    EXPECT_NEAR(f.all.signedMean, (0.10 - 0.30 - 0.05 - 0.10 + 0.20 + 0.50) / 6, 1e-12);
    EXPECT_NEAR(f.all.worstSize, 0.50, 1e-12);
    EXPECT_EQ(f.all.wholly, 7u);

    ASSERT_EQ(f.rows.size(), 4u);
    EXPECT_EQ(f.rows[0].nearDepth, 1.5);
    EXPECT_EQ(f.rows[0].pixels, 2u);
    EXPECT_NEAR(f.rows[0].signedMean, -0.10, 1e-12);
    EXPECT_EQ(f.rows[0].wholly, 3u);
    EXPECT_EQ(f.rows[1].pixels, 2u);
    EXPECT_EQ(f.rows[1].wholly, 2u);
    EXPECT_EQ(f.rows[3].nearDepth, 200);
    EXPECT_NEAR(f.rows[3].signedMean, 0.50, 1e-12);
}

TEST(LevelFigures, ANearestWindowsLevelsOffTheRules)
{
    // Depth 1-2: on the rule's level, one up, one down, two up, and a magnified pixel one up.
    MadeUp m(5, {1.5});
    m.set(0, 0, 1.4, 1.4, 1, 3);
    m.set(1, 0, 1.4, 1.4, 2, 3);
    m.set(2, 0, 2.6, 2.6, 2, 5);
    m.set(3, 0, 2.6, 2.6, 5, 5);
    m.set(4, 0, -1.6, -1.6, 0, 1);
    const model::UsedLevels u =
        model::usedLevels(model::filtergrid, nearest, m.map, m.plain, m.biased, model::magnifiedBias);
    const model::LevelFigures f = model::levelFigures(model::filtergrid, m.map, u);
    const model::LevelBand &b = f.bands[0];
    EXPECT_EQ(b.pixels, 5u);
    EXPECT_NEAR(b.signedMean, (0 + 1 - 1 + 2 + 1) / 5.0, 1e-12);
    EXPECT_NEAR(b.meanSize, (0 + 1 + 1 + 2 + 1) / 5.0, 1e-12);
    EXPECT_EQ(b.worstSize, 2);
    EXPECT_NEAR(b.otherLevel, 4.0 / 5, 1e-12);
    EXPECT_EQ(b.twoOff, 1u);
    EXPECT_EQ(b.ruleSignedMean, 0);
    EXPECT_EQ(b.coarser, 0);
    EXPECT_EQ(b.finer, 0);
}

TEST(LevelFigures, OnlyOfAMipmappedWindowOfTheMapsSize)
{
    MadeUp m(2, {1.5});
    EXPECT_THROW(model::usedLevels(model::filtergrid, Filter::bilinear, m.map, m.plain, m.biased, 2),
                 std::invalid_argument);
    MadeUp other(3, {1.5});
    EXPECT_THROW(model::usedLevels(model::filtergrid, linear, m.map, other.plain, m.biased, 2), std::invalid_argument);
    EXPECT_THROW(model::usedLevels(model::filtergrid, linear, m.map, m.plain, other.biased, 2), std::invalid_argument);
    const model::UsedLevels u = model::usedLevels(model::filtergrid, linear, other.map, other.plain, other.biased, 2);
    EXPECT_THROW(model::levelFigures(model::filtergrid, m.map, u), std::invalid_argument);
}

}  // namespace
