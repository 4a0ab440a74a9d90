// SPDX-License-Identifier: MIT
// Reading level-coded pixels, on made-up codes: pure levels, blends at fractions from a 250th to
// 249/250 between every two levels, rounded or cut down as a renderer may, the greys an uncoded
// window shows, and the top level.
#include "levelcode.h"
#include "picture.h"

#include "casename.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

double nearest(double v)
{
    return std::round(v);
}

double cut(double v)
{
    return std::floor(v);
}

model::Rgb blend(int level, double f, double (*round)(double))
{
    const model::Rgb a = model::levelCode(level), b = model::levelCode(level + 1);
    const auto mix = [&](unsigned char x, unsigned char y) {
        return static_cast<unsigned char>(round(x + f * (y - x)));
    };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

model::LevelRead read(const model::Rgb &c, int levels)
{
    const unsigned char rgb[3] = {c.r, c.g, c.b};
    return model::readLevel(rgb, levels);
}

TEST(LevelCode, APureLevelReadsAsItself)
{
    for (const int levels : {1, 9, 10, model::maxCodedLevels})
        for (int k = 0; k < levels; ++k) {
            const model::LevelRead r = read(model::levelCode(k), levels);
            EXPECT_TRUE(r.plane) << k << " of " << levels;
            EXPECT_EQ(r.lod, k) << k << " of " << levels;
            EXPECT_EQ(r.misfit, 0.0) << k << " of " << levels;
        }
}

TEST(LevelCode, EveryCodeIsItsOwn)
{
    for (int i = 0; i < model::maxCodedLevels; ++i)
        for (int j = i + 1; j < model::maxCodedLevels; ++j) {
            const model::Rgb a = model::levelCode(i), b = model::levelCode(j);
            EXPECT_FALSE(a.r == b.r && a.g == b.g && a.b == b.b) << i << " and " << j;
        }
}

struct Fraction {
    const char *name;
    double f;
};

PRINT_CASE_BY_NAME(Fraction)

// clang-format off
const Fraction fractions[] = {
    {"a 250th past a level", 0.004}, {"a 100th past", 0.01}, {"a 50th past", 0.02}, {"a 20th past", 0.05},
    {"a quarter", 0.25}, {"a half", 0.5}, {"three quarters", 0.75}, {"a 20th short of the next", 0.95},
    {"a 100th short", 0.99}, {"a 250th short", 0.996},
};
// clang-format on

class LevelBlend : public ::testing::TestWithParam<Fraction> {};

TEST_P(LevelBlend, ReadsAsItsFractionBetweenEveryPairOfLevels)
{
    // A renderer blends each channel and rounds it, or cuts it down. A channel off by e moves the
    // reading along the blend's line by e times that channel's share of it: along a line from level
    // 3 to 4 (green 255 down to 0, blue 240 down to 216) by (255 + 24) / (255^2 + 24^2) of a level
    // for a step in both, a 235th; along the others by a 255th.
    const double f = GetParam().f;
    const double step = (255.0 + 24) / (255.0 * 255 + 24 * 24);
    for (const int levels : {9, 10, model::maxCodedLevels})
        for (int k = 0; k + 1 < levels; ++k) {
            const model::LevelRead rounded = read(blend(k, f, nearest), levels);
            EXPECT_TRUE(rounded.plane) << k;
            EXPECT_NEAR(rounded.lod, k + f, step / 2 + 1e-9) << "rounded, levels " << k << " and " << k + 1;
            const model::LevelRead cutDown = read(blend(k, f, cut), levels);
            EXPECT_TRUE(cutDown.plane) << k;
            EXPECT_NEAR(cutDown.lod, k + f, step + 1e-9) << "cut down, levels " << k << " and " << k + 1;
            EXPECT_LE(cutDown.misfit, 1.5);
        }
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelBlend, ::testing::ValuesIn(fractions), ByName());

TEST(LevelCode, TheGreysAreNotThePlane)
{
    // The clear grey most of all, and every grey from black to white: an uncoded window's
    // stripes and their blends.
    for (const unsigned char grey : {127, 128})
        EXPECT_GE(read({grey, grey, grey}, 10).misfit, 40.0) << static_cast<int>(grey);
    double nearest = 1e9;
    for (int v = 0; v <= 255; ++v) {
        const unsigned char c = static_cast<unsigned char>(v);
        const model::LevelRead r = read({c, c, c}, model::maxCodedLevels);
        EXPECT_FALSE(r.plane) << v;
        EXPECT_EQ(r.lod, 0.0) << v;
        nearest = std::min(nearest, r.misfit);
    }
    EXPECT_GE(nearest, 10.0);
    std::printf("nearest grey to a level code: %.1f\n", nearest);
}

TEST(LevelCode, ColoursOffTheCodesAndPastTheTopAreNotThePlane)
{
    EXPECT_FALSE(read({128, 64, 200}, 10).plane);
    EXPECT_FALSE(read({0, 0, 255}, 10).plane) << "blue alone is no code";
    // Level 9's code on a chain of 9 levels, 0 to 8: no such level.
    EXPECT_FALSE(read(model::levelCode(9), 9).plane);
    EXPECT_TRUE(read(model::levelCode(9), 10).plane);
    // The top level of each program's chain.
    EXPECT_EQ(read(model::levelCode(8), 9).lod, 8.0);
    EXPECT_EQ(read(model::levelCode(9), 10).lod, 9.0);
    EXPECT_THROW(read(model::levelCode(0), model::maxCodedLevels + 1), std::invalid_argument);
    EXPECT_THROW(read(model::levelCode(0), 0), std::invalid_argument);
}

TEST(LevelCode, AWholePicture)
{
    // The grey all round, level 0 and a blend at 3/10 past level 7 in its middle row.
    model::Picture p;
    p.width = 3;
    p.height = 3;
    p.rgb.assign(27, 128);
    const model::Rgb zero = model::levelCode(0), blend7 = blend(7, 0.3, nearest);
    const unsigned char middle[6] = {zero.r, zero.g, zero.b, blend7.r, blend7.g, blend7.b};
    std::copy(middle, middle + 6, p.rgb.begin() + 9);
    const model::LevelPicture l = model::readLevels(p, 10);
    ASSERT_EQ(l.width, 3);
    ASSERT_EQ(l.height, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(l.onPlane(x, y), y == 1 && x < 2) << x << ", " << y;
    EXPECT_EQ(l.at(0, 1), 0.0);
    EXPECT_NEAR(l.at(1, 1), 7.3, 0.5 / 235);
    EXPECT_EQ(l.at(2, 1), 0.0);
    EXPECT_LE(l.worstMisfit, 1.0);
    EXPECT_GT(l.worstMisfit, 0.0) << "a rounded blend lies a little off the line";
}

}  // namespace
