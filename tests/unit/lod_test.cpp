// SPDX-License-Identifier: MIT
// The levels of detail in closed form: the derivatives against finite differences of the cast,
// magnified, minified and on the window's edges; points known by hand; the map of a window; and
// the level a sampler takes at its boundaries.
#include "lod.h"
#include "plane.h"
#include "programs.h"
#include "reference.h"

#include "casename.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// A point of a window at a distance.
struct At {
    const char *name;
    const model::ProgramRecord *program;
    int width, height;
    double distance, px, py;
};

PRINT_CASE_BY_NAME(At)

const double walked = model::walk(model::startDistance, -1, 40);
const double farthest = model::farthestDistance();

// clang-format off
const At points[] = {
    // Magnified: at the start filtergrid's near rows show half a texel a pixel (lambda near -1).
    {"filtergrid magnified near the bottom", &model::filtergrid, 512, 512, 0, 300.5, 480.5},
    {"filterrow near the bottom", &model::filterrow, 300, 300, 0, 80.5, 290.5},
    // Minified, far along the plane.
    {"filtergrid minified far away", &model::filtergrid, 512, 512, 0, 200.5, 110.5},
    {"filtergrid minified 40 steps away", &model::filtergrid, 512, 512, walked, 400.5, 200.5},
    {"filterrow minified at the far bound", &model::filterrow, 300, 300, farthest, 20.5, 152.5},
    {"filterrow just below the far edge", &model::filterrow, 300, 300, 0, 150.5, 150.5},
    // On the window's edges: its corners and sides, where u = -1 or 1, and the near edge on the
    // bottom edge at the start.
    {"filtergrid bottom left corner", &model::filtergrid, 512, 512, 0, 0, 512},
    {"filtergrid bottom right corner", &model::filtergrid, 512, 512, 0, 512, 512},
    {"filtergrid left side far away", &model::filtergrid, 512, 512, walked, 0, 150},
    {"filterrow right side", &model::filterrow, 300, 300, 0, 300, 200},
    {"filterrow top left corner of the plane at the far bound", &model::filterrow, 300, 300, farthest, 0, 150.2},
    // A stretched window: the derivatives scale with each side on its own.
    {"filterrow stretched 301 x 201", &model::filterrow, 301, 201, 0, 37.5, 180.5},
};
// clang-format on

// s and t of castPoint, used off the plane's sides and past the clipping planes too.
void st(const At &a, double px, double py, double &s, double &t)
{
    const model::Hit h = model::castPoint(*a.program, a.width, a.height, a.distance, px, py);
    s = h.s;
    t = h.t;
}

class Derivatives : public ::testing::TestWithParam<At> {};

TEST_P(Derivatives, AgreeWithFiniteDifferencesOfTheCast)
{
    const At &a = GetParam();
    const model::Derivatives d = model::derivativesAt(*a.program, a.width, a.height, a.distance, a.px, a.py);
    ASSERT_TRUE(d.line);
    // Central differences err by h^2 times the third derivative, a few parts in 1e8 of the
    // derivative at most here, and by the rounding of s and t over h.
    const double h = 1e-3, n = a.program->texSize;
    double s0, t0, s1, t1;
    st(a, a.px - h, a.py, s0, t0);
    st(a, a.px + h, a.py, s1, t1);
    const double dudx = n * (s1 - s0) / (2 * h), dvdx = n * (t1 - t0) / (2 * h);
    st(a, a.px, a.py - h, s0, t0);
    st(a, a.px, a.py + h, s1, t1);
    const double dudy = n * (s1 - s0) / (2 * h), dvdy = n * (t1 - t0) / (2 * h);
    const double scale = std::max({std::fabs(d.dudx), std::fabs(d.dudy), std::fabs(d.dvdy)});
    const double tolerance = 1e-7 * scale;
    EXPECT_NEAR(d.dudx, dudx, tolerance);
    EXPECT_NEAR(d.dudy, dudy, tolerance);
    EXPECT_NEAR(d.dvdx, dvdx, tolerance);
    EXPECT_NEAR(d.dvdy, dvdy, tolerance);
    EXPECT_EQ(d.dvdx, 0.0) << "t is the same along a row";
    const double off = std::max({std::fabs(d.dudx - dudx), std::fabs(d.dudy - dudy), std::fabs(d.dvdy - dvdy)});
    std::printf("%s: rule %.4f, ideal %.4f, largest difference from finite differences %.2g of %.3g texels a pixel\n",
                a.name, model::ruleLod(d), model::idealLod(d), off, scale);
}

INSTANTIATE_TEST_SUITE_P(Lod, Derivatives, ::testing::ValuesIn(points), ByName());

TEST(Derivatives, MagnifiedAndMinifiedWhereThePointsSaySo)
{
    const auto rule = [](const At &a) {
        return model::ruleLod(model::derivativesAt(*a.program, a.width, a.height, a.distance, a.px, a.py));
    };
    EXPECT_LT(rule(points[0]), -0.5) << points[0].name;
    EXPECT_GT(rule(points[2]), 2.0) << points[2].name;
    EXPECT_GT(rule(points[3]), 2.0) << points[3].name;
    EXPECT_GT(rule(points[4]), 2.0) << points[4].name;
}

TEST(Derivatives, OffThePlanesLineThereAreNone)
{
    // filterrow's upper half shows nothing of the plane's line at the start.
    const model::Derivatives d = model::derivativesAt(model::filterrow, 300, 300, 0, 150.5, 40.5);
    EXPECT_FALSE(d.line);
    EXPECT_EQ(d.dudx, 0.0);
    EXPECT_EQ(d.dvdy, 0.0);
}

// Points whose derivatives follow by hand from castPoint's cast (see lod.cpp): with
// a = farEdgeY + 1, b = farEdgeZ + 1, k = (1 - distance) a - b and D = a + b v_n, the depth is k / D,
// du/dx = N depth / W, du/dy = N u_n b k / (H D^2) and dv/dy = -2 N k / (H D^2).
struct ByHand {
    const char *name;
    const model::ProgramRecord *program;
    int size;
    double distance, px, py;
    double dudx, dudy, dvdy;
    double rule, ideal;
    double lowest, highest;  // log2 max(m_u, m_v), log2 (m_u + m_v)
};

PRINT_CASE_BY_NAME(ByHand)

// clang-format off
const ByHand byHand[] = {
    // filterrow (a = 1, b = -2, k = 3, N = 512) at the bottom centre: D = 3, depth 1.
    {"filterrow bottom centre", &model::filterrow, 300, 0, 150, 300,
     512.0 / 300, 0, -2 * 512 * 3 / (300 * 9.0), std::log2(512.0 / 300), std::log2(512.0 / 300),
     std::log2(512.0 / 300), std::log2(512.0 / 300 + 2 * 512 * 3 / (300 * 9.0))},
    // At its far edge on the centre line: D = 1, depth 3; the footprint twice as long along the
    // stripes as across them, so the rule takes a level coarser than the stripes need.
    {"filterrow far edge centre", &model::filterrow, 300, 0, 150, 150,
     512 * 3 / 300.0, 0, -2 * 512 * 3 / 300.0, std::log2(10.24), std::log2(5.12), std::log2(10.24), std::log2(15.36)},
    // filtergrid (a = 61, b = -99, k = 160, N = 256) at the bottom centre: D = 160, depth 1, half
    // a texel a pixel.
    {"filtergrid bottom centre", &model::filtergrid, 512, 0, 256, 512,
     0.5, 0, -2 * 256 / (512 * 160.0), -1, -1, -1, std::log2(0.5 + 1 / 160.0)},
    // At the bottom left corner (u_n = -1) the plane's side leans across the stripes: the rule
    // keeps the longer edge, half a texel, the stripes need both edges' share across them.
    {"filtergrid bottom left corner", &model::filtergrid, 512, 0, 0, 512,
     0.5, 256 * 99 / (512 * 160.0), -2 * 256 / (512 * 160.0), -1, std::log2(0.5 + 99 / 320.0), -1,
     std::log2(0.5 + 1 / 160.0)},
    // At distance = -4, about 40 steps away: k = 5 * 61 + 99 = 404; on the centre row D = 61, depth
    // 404 / 61. The plane climbs steeply there: t changes little down the window.
    {"filtergrid 40 steps away centre", &model::filtergrid, 512, -4.0, 256, 256,
     256 * (404 / 61.0) / 512, 0, -2 * 256 * 404 / (512 * 61.0 * 61),
     std::log2(256 * (404 / 61.0) / 512), std::log2(256 * (404 / 61.0) / 512), std::log2(256 * (404 / 61.0) / 512),
     std::log2(256 * (404 / 61.0) / 512 + 2 * 256 * 404 / (512 * 61.0 * 61))},
};
// clang-format on

class KnownLevels : public ::testing::TestWithParam<ByHand> {};

TEST_P(KnownLevels, AsWorkedOutByHand)
{
    const ByHand &c = GetParam();
    const model::Derivatives d = model::derivativesAt(*c.program, c.size, c.size, c.distance, c.px, c.py);
    ASSERT_TRUE(d.line);
    const double tolerance = 1e-12;
    EXPECT_NEAR(d.dudx, c.dudx, tolerance);
    EXPECT_NEAR(d.dudy, c.dudy, tolerance);
    EXPECT_NEAR(d.dvdy, c.dvdy, tolerance);
    EXPECT_NEAR(model::ruleLod(d), c.rule, tolerance);
    EXPECT_NEAR(model::idealLod(d), c.ideal, tolerance);
    EXPECT_NEAR(model::lowestLod(d), c.lowest, tolerance);
    EXPECT_NEAR(model::highestLod(d), c.highest, tolerance);
}

INSTANTIATE_TEST_SUITE_P(Lod, KnownLevels, ::testing::ValuesIn(byHand), ByName());

struct Window {
    const char *name;
    const model::ProgramRecord *program;
    int width, height;
    double distance;
};

PRINT_CASE_BY_NAME(Window)

// clang-format off
const Window windows[] = {
    {"filtergrid at the start", &model::filtergrid, 512, 512, 0},
    {"filtergrid 40 steps away", &model::filtergrid, 512, 512, walked},
    {"filterrow at the start", &model::filterrow, 300, 300, 0},
    {"filterrow at the far bound", &model::filterrow, 300, 300, farthest},
    {"filterrow one step nearer", &model::filterrow, 300, 300, model::nearestDistance()},
    {"filterrow stretched 301 x 201", &model::filterrow, 301, 201, 0},
};
// clang-format on

class LodMap : public ::testing::TestWithParam<Window> {};

TEST_P(LodMap, EveryPixelAtItsCentreWhollyOnThePlaneAsTheExactPictureSays)
{
    const Window &w = GetParam();
    const model::ProgramRecord &p = *w.program;
    const model::LodMap m = model::lodMap(p, w.width, w.height, w.distance);
    const model::ExactPicture e = model::exactPicture(p, w.width, w.height, w.distance);
    ASSERT_EQ(m.width, w.width);
    ASSERT_EQ(m.height, w.height);
    EXPECT_EQ(m.wholly, e.wholly) << "the same pixels wholly on the plane as the box picture's";
    EXPECT_EQ(m.depth, e.depth);
    std::size_t wholly = 0, centre = 0;
    for (int y = 0; y < w.height; ++y)
        for (int x = 0; x < w.width; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const model::Derivatives d = model::derivativesAt(p, w.width, w.height, w.distance, px, py);
            ASSERT_EQ(m.ruleAt(x, y), d.line ? model::ruleLod(d) : 0.0) << x << ", " << y;
            ASSERT_EQ(m.idealAt(x, y), d.line ? model::idealLod(d) : 0.0) << x << ", " << y;
            ASSERT_EQ(m.lowestAt(x, y), d.line ? model::lowestLod(d) : 0.0) << x << ", " << y;
            ASSERT_EQ(m.highestAt(x, y), d.line ? model::highestLod(d) : 0.0) << x << ", " << y;
            if (d.line) {
                // The rule is one of the approximations GL allows.
                ASSERT_LE(m.lowestAt(x, y), m.ruleAt(x, y)) << x << ", " << y;
                ASSERT_LE(m.ruleAt(x, y), m.highestAt(x, y)) << x << ", " << y;
            }
            ASSERT_EQ(m.centreOnPlane(x, y), model::castPoint(p, w.width, w.height, w.distance, px, py).plane)
                << x << ", " << y;
            if (m.whollyOnPlane(x, y)) {
                ASSERT_TRUE(m.centreOnPlane(x, y)) << x << ", " << y;
            }
            wholly += m.whollyOnPlane(x, y);
            centre += m.centreOnPlane(x, y);
        }
    EXPECT_GT(wholly, 0u);
    EXPECT_GE(centre, wholly);
}

INSTANTIATE_TEST_SUITE_P(Lod, LodMap, ::testing::ValuesIn(windows), ByName());

TEST(LodMap, RuleAndIdealWhereTheyPartAtTheStart)
{
    // filterrow at the start: along the centre column the footprint lies along the axes, and
    // near the viewer, where it is wider than long, the two agree; at the far edge the rule is a
    // level coarser. Along the slanted sides near the viewer it is finer.
    const model::LodMap m = model::lodMap(model::filterrow, 300, 300, 0);
    EXPECT_NEAR(m.ruleAt(150, 299), m.idealAt(150, 299), 1e-2);
    EXPECT_GT(m.ruleAt(150, 151) - m.idealAt(150, 151), 0.9);
    EXPECT_LT(m.ruleAt(5, 290) - m.idealAt(5, 290), -0.5);
    EXPECT_THROW(model::lodMap(model::filterrow, 0, 300, 0), std::invalid_argument);
}

TEST(MipmapLevels, FromTheTextureEdgeDownToOneTexel)
{
    EXPECT_EQ(model::mipmapLevels(model::filtergrid), 9);  // 256 down to 1
    EXPECT_EQ(model::mipmapLevels(model::filterrow), 10);  // 512 down to 1
}

struct Rounding {
    const char *name;
    double lambda;
    int top;
    int nearest;
    double linear;
};

PRINT_CASE_BY_NAME(Rounding)

const double below = std::numeric_limits<double>::epsilon();

// clang-format off
const Rounding roundings[] = {
    // Magnified and the first half level: the base level.
    {"magnified", -3, 8, 0, 0},
    {"lambda 0", 0, 8, 0, 0},
    {"lambda 1 over 2", 0.5, 8, 0, 0.5},
    // Just past a half: the next level; ceil(lambda + 1/2) - 1 keeps a half with the level below.
    {"just past 1 over 2", 0.5 + below, 8, 1, 0.5 + below},
    {"lambda 1", 1, 8, 1, 1},
    {"lambda 3 over 2", 1.5, 8, 1, 1.5},
    {"just past 3 over 2", std::nextafter(1.5, 2.0), 8, 2, std::nextafter(1.5, 2.0)},
    {"just short of 5 over 2", std::nextafter(2.5, 0.0), 8, 2, std::nextafter(2.5, 0.0)},
    // The top level and past it.
    {"lambda 15 over 2", 7.5, 8, 7, 7.5},
    {"lambda 8", 8, 8, 8, 8},
    {"past the top level", 8.7, 8, 8, 8},
    {"far past the top level", 40, 9, 9, 9},
    {"a one-level chain", 3, 0, 0, 0},
};
// clang-format on

class SamplerLevel : public ::testing::TestWithParam<Rounding> {};

TEST_P(SamplerLevel, NearestAndLinearMipmapping)
{
    const Rounding &r = GetParam();
    EXPECT_EQ(model::nearestMipmapLevel(r.lambda, r.top), r.nearest);
    EXPECT_EQ(model::linearMipmapLod(r.lambda, r.top), r.linear);
}

INSTANTIATE_TEST_SUITE_P(Lod, SamplerLevel, ::testing::ValuesIn(roundings), ByName());

TEST(SamplerLevel, EachLevelHoldsTheLambdasWithinHalfALevelOfIt)
{
    for (int d = 1; d < 8; ++d) {
        EXPECT_EQ(model::nearestMipmapLevel(std::nextafter(d - 0.5, 100.0), 8), d) << d;
        EXPECT_EQ(model::nearestMipmapLevel(d + 0.5, 8), d) << d;
    }
}

}  // namespace
