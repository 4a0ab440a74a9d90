// SPDX-License-Identifier: MIT
// The box picture, on cases whose answer is known by hand and against brute-force means of the
// same pixels taken without its algebra, and the error against it.
#include "plane.h"
#include "programs.h"
#include "reference.h"

#include "casename.h"
#include "exactpicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A plane facing the eye at depth 1 from the start: s and t run straight across and up the
// window, so each pixel of a 16-pixel-wide window covers 4 of the 64 texel columns exactly. The
// plane fills the lower half of the view; the upper half misses it.
model::ProgramRecord facing(int stripeBit)
{
    model::ProgramRecord p = model::filterrow;
    p.texSize = 64;
    p.stripeBit = stripeBit;
    p.farEdgeY = 0;   // the plane ends on the centre line
    p.farEdgeZ = -1;  // at the same depth as its near edge
    p.depthBands = {1, 2};
    return p;
}

TEST(ExactPicture, APixelInsideOneStripeHasThatStripesValue)
{
    // Stripes 8 texels wide: pixel 0 covers columns 0-3 (white), pixel 2 columns 8-11 (black).
    const model::ProgramRecord p = facing(8);
    const model::ExactPicture e = model::exactPicture(p, 16, 16, 0.0);
    for (int y = 8; y < 16; ++y) {
        EXPECT_TRUE(e.whollyOnPlane(0, y)) << y;
        EXPECT_EQ(e.at(0, y), 255.0) << y;
        EXPECT_EQ(e.at(1, y), 255.0) << y;
        EXPECT_EQ(e.at(2, y), 0.0) << y;
        EXPECT_EQ(e.at(3, y), 0.0) << y;
        EXPECT_DOUBLE_EQ(e.depth[static_cast<std::size_t>(y)], 1.0);
    }
}

TEST(ExactPicture, APixelCoveringWholeStripePairsIsTheirMean)
{
    // Stripes 1 texel wide: each pixel's 4 columns hold two white and two black stripes.
    const model::ProgramRecord p = facing(1);
    const model::ExactPicture e = model::exactPicture(p, 16, 16, 0.0);
    for (int x = 0; x < 16; ++x)
        EXPECT_DOUBLE_EQ(e.at(x, 12), 127.5) << x;
}

TEST(ExactPicture, ARowThatMissesThePlaneIsTheClearGrey)
{
    const model::ProgramRecord p = facing(8);
    const model::ExactPicture e = model::exactPicture(p, 16, 16, 0.0);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(e.at(x, 3), model::clearGrey) << x;
        EXPECT_FALSE(e.whollyOnPlane(x, 3)) << x;
    }
    EXPECT_EQ(e.depth[3], 0.0) << "a row off the plane has no depth";
}

TEST(ExactPicture, APixelHalfOnThePlaneIsHalfwayToTheGrey)
{
    // The row across the far edge: half its area on the plane, half off it; the stripe under
    // pixel 0 is white, so its mean lies halfway between white and the clear grey.
    const model::ProgramRecord p = facing(8);
    const model::ExactPicture e = model::exactPicture(p, 16, 15, 0.0);  // row 7 straddles the edge
    EXPECT_DOUBLE_EQ(e.at(0, 7), (255.0 + model::clearGrey) / 2);
    EXPECT_FALSE(e.whollyOnPlane(0, 7));
    EXPECT_TRUE(e.whollyOnPlane(0, 8));
}

TEST(ExactPicture, TheNearEdgeAtTheStartLiesOnTheNearPlane)
{
    // At distance 0 the near edge is the window's bottom edge: the bottom row is wholly on the
    // plane but for its corners, where the plane's sides already lean in, and its pixels at the
    // centre lie inside one stripe each (a pixel spans half a texel).
    const model::ProgramRecord &p = model::filtergrid;
    const model::ExactPicture e = model::exactPicture(p, 512, 512, 0.0);
    EXPECT_TRUE(e.whollyOnPlane(256, 511));
    EXPECT_FALSE(e.whollyOnPlane(0, 511));
    EXPECT_GT(e.depth[511], 1.0);
    EXPECT_LT(e.depth[511], 1.01);
    // Column 256 maps to s just above 0.5: texel 128, white; 8 pixels on, texel 132, black (up to
    // the rounding of the integrals the means are taken from).
    EXPECT_NEAR(e.at(256, 511), 255.0, 1e-9);
    EXPECT_NEAR(e.at(265, 511), 0.0, 1e-9);
}

TEST(ExactPicture, JustUnderOneTenthNearerTheNearPlaneCutsThePlane)
{
    // One step nearer than the start the near edge is in front of the near plane, which cuts the
    // plane where its depth is 1: t = distance / 99, y = -1 + 61 t, on row (1 - y) / 2 * 512 = 496.2.
    const model::ProgramRecord &p = model::filtergrid;
    const double distance = model::nearestDistance();
    const model::ExactPicture e = model::exactPicture(p, 512, 512, distance);
    const double t = distance / 99.0, y = -1 + 61 * t, cut = (1 - y) / 2 * 512;
    EXPECT_NEAR(cut, 496.2, 0.1);
    for (int row = 497; row < 512; ++row) {
        EXPECT_EQ(e.at(256, row), model::clearGrey) << row;
        EXPECT_FALSE(e.whollyOnPlane(256, row)) << row;
        EXPECT_EQ(e.depth[static_cast<std::size_t>(row)], 0.0) << row;
    }
    EXPECT_FALSE(e.whollyOnPlane(256, 496)) << "the row the cut runs through";
    EXPECT_TRUE(e.whollyOnPlane(256, 495));
    EXPECT_NEAR(e.depth[495], 1.0, 0.01);
}

// Brute force, from castPoint and the stripe rule (valueAt) alone. Along one line of a pixel (one height py) the
// texture's mean over the pixel's width is taken exactly: the line is cast at the pixel's two
// sides and the stripes between them walked one by one, each weighted by the stretch of s it
// covers, the clear grey beyond the plane's sides.
double lineMean(const model::ProgramRecord &p, int width, int height, double distance, int x, double py)
{
    const model::Hit left = model::castPoint(p, width, height, distance, x, py);
    if (!left.line)
        return model::clearGrey;
    const double s0 = left.s, s1 = model::castPoint(p, width, height, distance, x + 1, py).s;
    const double stripe = static_cast<double>(p.stripeBit) / p.texSize;  // one stripe's width in s
    double sum = model::clearGrey * (std::max(0.0, std::min(s1, 0.0) - s0) + std::max(0.0, s1 - std::max(s0, 1.0)));
    const double from = std::max(s0, 0.0), to = std::min(s1, 1.0);
    for (int k = static_cast<int>(std::floor(from / stripe)); k * stripe < to; ++k) {
        const double lo = std::max(from, k * stripe), hi = std::min(to, (k + 1) * stripe);
        if (hi > lo)
            sum += model::valueAt(p, (k + 0.5) * stripe) * (hi - lo);
    }
    return sum / (s1 - s0);
}

// The part of row y on the plane's line, [from, to]: the rows meet the line on one stretch of the
// window's height, so from any point of the row on it (probed every 1/4096 of the row), bisection
// finds both ends. Empty (from >= to) if no probe is on it.
struct Part {
    double from = 0, to = 0;
};

Part onLine(const model::ProgramRecord &p, int width, int height, double distance, int y)
{
    const auto on = [&](double py) { return model::castPoint(p, width, height, distance, 0, py).line; };
    const int probes = 4096;
    double inside = -1;
    for (int i = 0; i <= probes && inside < 0; ++i)
        if (on(y + static_cast<double>(i) / probes))
            inside = y + static_cast<double>(i) / probes;
    if (inside < 0)
        return {};
    const auto end = [&](double off) {
        if (on(off))
            return off;
        double in = inside;
        for (int i = 0; i < 200 && std::fabs(in - off) > 0; ++i) {
            const double mid = (in + off) / 2;
            if (mid == in || mid == off)
                break;
            (on(mid) ? in : off) = mid;
        }
        return in;
    };
    return {end(y), end(y + 1.0)};
}

// Row y by `lines` lines spread evenly over the part of it on the plane's line, the rest grey.
std::vector<double> rowByLines(const model::ProgramRecord &p, int width, int height, double distance, int y, int lines)
{
    std::vector<double> mean(static_cast<std::size_t>(width), model::clearGrey);
    const Part part = onLine(p, width, height, distance, y);
    if (!(part.from < part.to))
        return mean;
    const double on = part.to - part.from;
    std::vector<double> sum(static_cast<std::size_t>(width), 0.0);
    for (int i = 0; i < lines; ++i) {
        const double py = part.from + (i + 0.5) / lines * on;
        for (int x = 0; x < width; ++x)
            sum[static_cast<std::size_t>(x)] += lineMean(p, width, height, distance, x, py);
    }
    for (int x = 0; x < width; ++x)
        mean[static_cast<std::size_t>(x)] = sum[static_cast<std::size_t>(x)] / lines * on + model::clearGrey * (1 - on);
    return mean;
}

// A pixel by n x n points spread evenly over it, each cast onto the plane; with the largest error
// such sampling can make. Along a line of points the stripe function jumps (by at most 255) at
// most as often as stripe boundaries and plane sides fall between the s of the pixel's corners,
// and each jump puts at most half a point's width in the wrong stripe; across the lines the
// lines' means jump once at most (where the row leaves the plane's line, by at most 255) and
// otherwise change by at most 255 for each boundary that crosses the pixel, and the mean of n
// evenly spread lines misses their exact mean by at most half a line's share of that.
struct PointMean {
    double mean = 0, bound = 0;
};

PointMean pixelByPoints(const model::ProgramRecord &p, int width, int height, double distance, int x, int y, int n)
{
    double sum = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const model::Hit h = model::castPoint(p, width, height, distance, x + (i + 0.5) / n, y + (j + 0.5) / n);
            sum += h.plane ? model::valueAt(p, h.s) : model::clearGrey;
        }
    double lo = 1e300, hi = -1e300;
    for (const double cx : {0.0, 1.0})
        for (const double cy : {0.0, 1.0}) {
            const double s = model::castPoint(p, width, height, distance, x + cx, y + cy).s;
            lo = std::min(lo, s);
            hi = std::max(hi, s);
        }
    const double stripe = static_cast<double>(p.stripeBit) / p.texSize;
    int boundaries = 0;
    for (int k = 0; k * stripe <= 1.0; ++k)
        boundaries += k * stripe > lo && k * stripe < hi;
    return {sum / (static_cast<double>(n) * n), (2.0 * boundaries + 1.0) * 255.0 / (2.0 * n)};
}

// A window at one distance, and rows of it to check pixel by pixel.
struct BruteCase {
    std::string name;
    model::ProgramRecord program;
    int width, height;
    double distance;
    std::vector<int> rows;
};

PRINT_CASE_BY_NAME(BruteCase)

std::vector<BruteCase> bruteCases()
{
    const model::ProgramRecord &grid = model::filtergrid, &row = model::filterrow;
    model::ProgramRecord gridFar40 = grid;  // a far plane that cuts the plane
    gridFar40.farPlane = 40;
    const double start = model::startDistance, farthest = model::farthestDistance(), nearest = model::nearestDistance();
    return {
        // The far edge runs through row 102 (at 102.4), the near edge along the bottom; the
        // plane's sides cut pixels in every row.
        {"filtergrid_start", grid, 512, 512, start, {102, 103, 200, 400, 511}},
        // Depths 10.8 to 109.8: the far edge through row 116, the near edge through row 279.
        {"filtergrid_farthest", grid, 512, 512, farthest, {116, 117, 200, 279, 280}},
        // The near clipping plane through row 496 (at 496.2).
        {"filtergrid_nearest", grid, 512, 512, nearest, {102, 300, 495, 496, 497}},
        // The far edge on the line between rows 149 and 150.
        {"filterrow_start", row, 300, 300, start, {149, 150, 151, 220, 299}},
        // The near edge through row 163 (at 163.9).
        {"filterrow_farthest", row, 300, 300, farthest, {150, 157, 163, 164}},
        // The near clipping plane through row 292 (at 292.5).
        {"filterrow_nearest", row, 300, 300, nearest, {150, 250, 291, 292, 293}},
        // Stretched and of odd width (no pixel edge on the centre column): the far edge through
        // row 100 (at 100.5).
        {"filterrow_301x201", row, 301, 201, start, {100, 101, 150, 200}},
        // The far clipping plane through row 108 (at 108.6).
        {"filtergrid_far_plane_40", gridFar40, 512, 512, start, {108, 109, 300}},
    };
}

class ExactAgainstBruteForce : public testing::TestWithParam<BruteCase> {};

// Every pixel of the rows against the line walker; the first one off by more than `tolerance`.
testing::AssertionResult rowsMatchLines(const BruteCase &c, const model::ExactPicture &e, int lines, double tolerance,
                                        double &largest)
{
    largest = 0;
    for (const int y : c.rows) {
        const std::vector<double> brute = rowByLines(c.program, c.width, c.height, c.distance, y, lines);
        for (int x = 0; x < c.width; ++x) {
            const double d = std::fabs(e.at(x, y) - brute[static_cast<std::size_t>(x)]);
            largest = std::max(largest, d);
            if (d > tolerance)
                return testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << "): closed form " << e.at(x, y) << ", " << lines << " lines "
                       << brute[static_cast<std::size_t>(x)] << ", off by " << d;
        }
    }
    return testing::AssertionSuccess();
}

TEST_P(ExactAgainstBruteForce, EveryPixelOfTheRowsAgreesWithExactLines)
{
    const BruteCase &c = GetParam();
    const model::ExactPicture e = model::exactPicture(c.program, c.width, c.height, c.distance);
    // 2048 lines a pixel err by well under 1e-5 themselves (4 times as many: 16 times less).
    const int lines = 2048;
    double largest = 0;
    EXPECT_TRUE(rowsMatchLines(c, e, lines, 1e-4, largest));
    std::printf("%s: largest difference from %d exact lines a pixel: %.3g\n", c.name.c_str(), lines, largest);
}

TEST_P(ExactAgainstBruteForce, TheLinesAgreeWithPointsWithinTheirSamplingError)
{
    // Guards the line walker itself: points know nothing of lines or stripes' widths.
    const BruteCase &c = GetParam();
    const int n = 256;
    double largest = 0, share = 0;
    for (const int y : c.rows) {
        const std::vector<double> lines = rowByLines(c.program, c.width, c.height, c.distance, y, 256);
        for (int x = 0; x < c.width; x += 13) {
            const PointMean m = pixelByPoints(c.program, c.width, c.height, c.distance, x, y, n);
            const double d = std::fabs(m.mean - lines[static_cast<std::size_t>(x)]);
            largest = std::max(largest, d);
            share = std::max(share, d / m.bound);
            ASSERT_LE(d, m.bound) << "pixel (" << x << ", " << y << "): " << n << " x " << n << " points " << m.mean
                                  << ", lines " << lines[static_cast<std::size_t>(x)];
        }
    }
    std::printf("%s: %d x %d points against lines, largest difference %.3g, at most %.3g of its bound\n",
                c.name.c_str(), n, n, largest, share);
}

// Which pixels lie wholly on the plane, as their four corners cast onto it say; and each row's
// depth as rowDepth gives it.
testing::AssertionResult whollyAndDepthAsCast(const BruteCase &c, const model::ExactPicture &e)
{
    const auto on = [&](int x, int y) {
        return model::castPoint(c.program, c.width, c.height, c.distance, x, y).plane;
    };
    for (int y = 0; y < c.height; ++y) {
        const double depth = model::rowDepth(c.program, c.height, c.distance, y);
        if (e.depth[static_cast<std::size_t>(y)] != depth)
            return testing::AssertionFailure()
                   << "row " << y << ": depth " << e.depth[static_cast<std::size_t>(y)] << ", rowDepth " << depth;
        for (int x = 0; x < c.width; ++x) {
            const bool wholly = on(x, y) && on(x + 1, y) && on(x, y + 1) && on(x + 1, y + 1);
            if (e.whollyOnPlane(x, y) != wholly)
                return testing::AssertionFailure() << "pixel (" << x << ", " << y << "): wholly on the plane "
                                                   << e.whollyOnPlane(x, y) << ", by its corners " << wholly;
        }
    }
    return testing::AssertionSuccess();
}

TEST_P(ExactAgainstBruteForce, WhollyOnThePlaneAndRowDepthAsCastPointSays)
{
    const BruteCase &c = GetParam();
    EXPECT_TRUE(whollyAndDepthAsCast(c, model::exactPicture(c.program, c.width, c.height, c.distance)));
}

INSTANTIATE_TEST_SUITE_P(Windows, ExactAgainstBruteForce, testing::ValuesIn(bruteCases()), ByName());

TEST(WindowError, MeasuresOnlyPixelsWhollyOnThePlaneBandByBand)
{
    const model::ProgramRecord &p = model::filtergrid;
    const model::ExactPicture e = model::exactPicture(p, 512, 512, 0.0);
    // The box picture itself, rounded to bytes, is off by at most half a step.
    const model::WindowError same = model::windowError(p, e, pictureOf(e, [](double v) { return v; }));
    ASSERT_EQ(same.bands.size(), 4u);
    for (const model::BandError &b : same.bands) {
        EXPECT_GT(b.pixels, 0u) << b.nearDepth;
        EXPECT_LE(b.error, 0.5) << b.nearDepth;
    }
    EXPECT_LE(same.all.error, 0.5);
    // Its negative is off by |255 - 2v| wherever it is measured: all the way near, where the
    // stripes are wide, and 0 where a pixel holds equal parts of black and white.
    const model::WindowError inverted = model::windowError(p, e, pictureOf(e, [](double v) { return 255 - v; }));
    EXPECT_GT(inverted.bands[0].error, 200.0);
    std::size_t pixels = 0;
    for (const model::BandError &b : inverted.bands)
        pixels += b.pixels;
    EXPECT_EQ(pixels, inverted.all.pixels) << "at the start every measured row lies in a band";
    std::size_t rowPixels = 0;
    for (const model::RowError &r : inverted.rows) {
        rowPixels += r.pixels;
        EXPECT_GT(r.depth, 0.0);
    }
    EXPECT_EQ(rowPixels, inverted.all.pixels);
}

TEST(WindowError, BandsFollowTheDistance)
{
    // Forty steps away the nearest row lies at depth 5: the two nearest bands are empty.
    const model::ProgramRecord &p = model::filtergrid;
    const double distance = model::walk(model::startDistance, -1, 40);
    const model::ExactPicture e = model::exactPicture(p, 512, 512, distance);
    const model::WindowError w = model::windowError(p, e, pictureOf(e, [](double) { return 127.5; }));
    EXPECT_EQ(w.bands[0].pixels, 0u);
    EXPECT_EQ(w.bands[1].pixels, 0u);
    EXPECT_GT(w.bands[2].pixels, 0u);
    EXPECT_GT(w.bands[3].pixels, 0u);
    // At the far bound the far edge lies at depth 109.8, in the farthest band still.
    const model::ExactPicture far = model::exactPicture(p, 512, 512, model::farthestDistance());
    const model::WindowError f = model::windowError(p, far, pictureOf(far, [](double) { return 127.5; }));
    EXPECT_EQ(f.all.pixels, f.bands[2].pixels + f.bands[3].pixels);
}

TEST(WindowError, TheBandsHoldEveryRowAtEveryDistance)
{
    // From one step nearer than the start to the far bound, every row that meets the plane lies in
    // a band, so no figure of a walk leaves rows out.
    for (const model::ProgramRecord *p : {&model::filtergrid, &model::filterrow}) {
        const model::WindowRecord &w = p->windows.front();
        std::vector<float> distances = {model::nearestDistance()};
        for (int k = 0; k <= 98; ++k)
            distances.push_back(model::walk(model::startDistance, -1, k));
        for (const float distance : distances) {
            SCOPED_TRACE(p->name + " at " + std::to_string(distance));
            const model::ExactPicture e = model::exactPicture(*p, w.width, w.height, distance);
            const model::WindowError err = model::windowError(*p, e, pictureOf(e, [](double) { return 0.0; }));
            std::size_t inBands = 0;
            for (const model::BandError &b : err.bands)
                inBands += b.pixels;
            ASSERT_GT(err.all.pixels, 0u);
            ASSERT_EQ(inBands, err.all.pixels)
                << "nearest row at depth " << err.rows.back().depth << ", farthest at " << err.rows.front().depth;
        }
    }
}

}  // namespace
