// SPDX-License-Identifier: MIT
// The exact picture, on cases whose answer is known by hand, and the error against it.
#include "plane.h"
#include "programs.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A plane facing the eye at depth 1 from the start: s and t run straight across and up the
// window, so each pixel of a 16-pixel-wide window covers 4 of the 64 texel columns exactly. The
// plane fills the lower half of the view; the upper half misses it.
model::Program facing(int stripeBit)
{
    model::Program p = model::filterrow;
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
    const model::Program p = facing(8);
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
    const model::Program p = facing(1);
    const model::ExactPicture e = model::exactPicture(p, 16, 16, 0.0);
    for (int x = 0; x < 16; ++x)
        EXPECT_DOUBLE_EQ(e.at(x, 12), 127.5) << x;
}

TEST(ExactPicture, ARowThatMissesThePlaneIsTheClearGrey)
{
    const model::Program p = facing(8);
    const model::ExactPicture e = model::exactPicture(p, 16, 16, 0.0);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(e.at(x, 3), model::clearGrey) << x;
        EXPECT_FALSE(e.whollyOnPlane(x, 3)) << x;
    }
    EXPECT_EQ(e.depth[3], 0.0) << "a row off the plane has no depth";
}

TEST(ExactPicture, SamplesSpreadEvenlyOverThePixel)
{
    // The row across the far edge: half its area on the plane, half off it; the stripe under
    // pixel 0 is white, so its mean lies halfway between white and the clear grey.
    const model::Program p = facing(8);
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
    const model::Program &p = model::filtergrid;
    const model::ExactPicture e = model::exactPicture(p, 512, 512, 0.0);
    EXPECT_TRUE(e.whollyOnPlane(256, 511));
    EXPECT_FALSE(e.whollyOnPlane(0, 511));
    EXPECT_GT(e.depth[511], 1.0);
    EXPECT_LT(e.depth[511], 1.01);
    // Column 256 maps to s just above 0.5: texel 128, white; 8 pixels on, texel 132, black.
    EXPECT_EQ(e.at(256, 511), 255.0);
    EXPECT_EQ(e.at(265, 511), 0.0);
}

TEST(ExactPicture, JustUnderOneTenthNearerTheNearPlaneCutsThePlane)
{
    // One step nearer than the start the near edge is in front of the near plane, which cuts the
    // plane where its depth is 1: t = trans / 99, y = -1 + 61 t, on row (1 - y) / 2 * 512 = 496.2.
    const model::Program &p = model::filtergrid;
    const double trans = model::nearestDistance();
    const model::ExactPicture e = model::exactPicture(p, 512, 512, trans);
    const double t = trans / 99.0, y = -1 + 61 * t, cut = (1 - y) / 2 * 512;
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

model::Picture pictureOf(const model::ExactPicture &e, double (*f)(double))
{
    model::Picture p;
    p.width = e.width;
    p.height = e.height;
    p.rgb.resize(static_cast<std::size_t>(e.width) * e.height * 3);
    for (int y = 0; y < e.height; ++y)
        for (int x = 0; x < e.width; ++x)
            for (int c = 0; c < 3; ++c)
                p.rgb[(static_cast<std::size_t>(y) * e.width + x) * 3 + c] =
                    static_cast<unsigned char>(std::lround(f(e.at(x, y))));
    return p;
}

TEST(WindowError, MeasuresOnlyPixelsWhollyOnThePlaneBandByBand)
{
    const model::Program &p = model::filtergrid;
    const model::ExactPicture e = model::exactPicture(p, 512, 512, 0.0);
    // The exact picture itself, rounded to bytes, is off by at most half a step.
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
    const model::Program &p = model::filtergrid;
    const double trans = model::walk(model::startDistance, -1, 40);
    const model::ExactPicture e = model::exactPicture(p, 512, 512, trans);
    const model::WindowError w = model::windowError(p, e, pictureOf(e, [](double) { return 127.5; }));
    EXPECT_EQ(w.bands[0].pixels, 0u);
    EXPECT_EQ(w.bands[1].pixels, 0u);
    EXPECT_GT(w.bands[2].pixels, 0u);
    EXPECT_GT(w.bands[3].pixels, 0u);
    // At the far bound the far edge lies at depth 109.8: the rows beyond 100 count in all alone.
    const model::ExactPicture far = model::exactPicture(p, 512, 512, model::farthestDistance());
    const model::WindowError f = model::windowError(p, far, pictureOf(far, [](double) { return 127.5; }));
    EXPECT_GT(f.all.pixels, f.bands[2].pixels + f.bands[3].pixels);
}

}  // namespace
