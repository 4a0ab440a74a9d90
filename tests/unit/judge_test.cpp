// SPDX-License-Identifier: MIT
// The pixel judge of the on-screen tests, on small pictures made from the geometry itself: a
// picture as point sampling must draw it passes, and each kind of wrong pixel planted in it is
// found, named and counted once; pixels next to an edge of the plane are left alone.
#include "judge.h"
#include "plane.h"
#include "programs.h"

#include <gtest/gtest.h>

namespace {

// Each program's windows are square, and as wide as its first.
int sizeOf(const model::ProgramRecord &p)
{
    return p.windows.front().width;
}

// Point sampling as it must be: the texel at each pixel's centre, the clear grey off the plane.
model::Picture pointSampled(const model::ProgramRecord &p, double distance)
{
    const int size = sizeOf(p);
    model::Picture pic;
    pic.width = pic.height = size;
    pic.rgb.resize(static_cast<std::size_t>(size) * size * 3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const model::Hit h = model::castPoint(p, size, size, distance, x + 0.5, y + 0.5);
            const int v = h.plane ? model::valueAt(p, h.s) : 127;
            for (int c = 0; c < 3; ++c)
                pic.rgb[(static_cast<std::size_t>(y) * size + x) * 3 + c] = static_cast<unsigned char>(v);
        }
    return pic;
}

void paint(model::Picture &pic, int x, int y, int r, int g, int b)
{
    unsigned char *px = &pic.rgb[(static_cast<std::size_t>(y) * pic.width + x) * 3];
    px[0] = static_cast<unsigned char>(r);
    px[1] = static_cast<unsigned char>(g);
    px[2] = static_cast<unsigned char>(b);
}

// A pixel whose centre and neighbours all lie in one stripe of the plane (or all off it).
bool inside(const model::ProgramRecord &p, int x, int y, bool onPlane)
{
    const int size = sizeOf(p);
    const model::Hit h = model::castPoint(p, size, size, 0, x + 0.5, y + 0.5);
    if (h.plane != onPlane)
        return false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const model::Hit n = model::castPoint(p, size, size, 0, x + 0.5 + dx, y + 0.5 + dy);
            if (n.plane != onPlane || (onPlane && model::stripeAt(p, n.s) != model::stripeAt(p, h.s)))
                return false;
        }
    return true;
}

TEST(Judge, APictureAsPointSamplingDrawsItPasses)
{
    for (const model::ProgramRecord *p : {&model::filtergrid, &model::filterrow}) {
        SCOPED_TRACE(p->name);
        const Comparison c = compare(*p, pointSampled(*p, 0), 0, true);
        EXPECT_TRUE(c.clean()) << c.first;
        EXPECT_GT(c.judged, sizeOf(*p) * sizeOf(*p) / 2);
        EXPECT_GT(c.stripesJudged, 0);
    }
}

TEST(Judge, APlantedWrongPixelIsFoundAndNamed)
{
    const model::ProgramRecord &p = model::filterrow;
    const int size = sizeOf(p);
    int sx = -1, sy = -1, bx = -1, by = -1;
    for (int y = 1; y < size - 1; ++y)
        for (int x = 1; x < size - 1; ++x) {
            if (sx < 0 && inside(p, x, y, true))
                sx = x, sy = y;
            if (bx < 0 && inside(p, x, y, false))
                bx = x, by = y;
        }
    ASSERT_GE(sx, 0) << "no pixel inside a stripe";
    ASSERT_GE(bx, 0) << "no pixel well off the plane";
    const model::Hit h = model::castPoint(p, size, size, 0, sx + 0.5, sy + 0.5);
    const int right = model::valueAt(p, h.s), wrong = 255 - right;

    const struct {
        const char *what;
        int x, y, r, g, b;
        int Comparison::*count;
        const char *named;
    } plants[] = {
        {"the other stripe's colour", sx, sy, wrong, wrong, wrong, &Comparison::wrongStripe,
         wrong == 255 ? "expected a black stripe" : "expected a white stripe"},
        {"the clear grey on the plane", sx, sy, 127, 127, 127, &Comparison::greyOnPlane, "expected black or white"},
        {"a blend, not pure", sx, sy, 200, 200, 200, &Comparison::notPure, "expected pure black or white"},
        {"a tint, not pure", sx, sy, right, right, right == 255 ? 254 : 1, &Comparison::notPure,
         "expected pure black or white"},
        {"not the background's grey", bx, by, 0, 0, 0, &Comparison::notGrey, "expected the clear grey"},
    };
    for (const auto &plant : plants) {
        SCOPED_TRACE(plant.what);
        model::Picture pic = pointSampled(p, 0);
        paint(pic, plant.x, plant.y, plant.r, plant.g, plant.b);
        const Comparison c = compare(p, pic, 0, true);
        EXPECT_FALSE(c.clean());
        EXPECT_EQ(c.*plant.count, 1);
        EXPECT_EQ(c.notGrey + c.greyOnPlane + c.notPure + c.wrongStripe, 1) << "counted once, in one kind";
        const std::string at = "pixel (" + std::to_string(plant.x) + ", " + std::to_string(plant.y) + ")";
        EXPECT_NE(c.first.find(at), std::string::npos) << c.first;
        EXPECT_NE(c.first.find(plant.named), std::string::npos) << c.first;
    }
}

TEST(Judge, FilteredPicturesAreJudgedOffThePlaneOnly)
{
    // A filter may show any grey on the plane; off it, only the clear colour.
    const model::ProgramRecord &p = model::filtergrid;
    const int size = sizeOf(p);
    model::Picture pic = pointSampled(p, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (model::castPoint(p, size, size, 0, x + 0.5, y + 0.5).plane)
                paint(pic, x, y, 90, 90, 90);
    EXPECT_TRUE(compare(p, pic, 0, false).clean());
    EXPECT_FALSE(compare(p, pic, 0, true).clean());
    paint(pic, 2, 2, 90, 90, 90);  // top left: far off the plane
    EXPECT_EQ(compare(p, pic, 0, false).notGrey, 1);
}

TEST(Judge, PixelsAtAnEdgeOfThePlaneAreLeftAlone)
{
    // The row where the far edge crosses, and the pixels beside the plane's sides, may show either.
    const model::ProgramRecord &p = model::filterrow;
    const int size = sizeOf(p);
    model::Picture pic = pointSampled(p, 0);
    int planted = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool here = model::castPoint(p, size, size, 0, x + 0.5, y + 0.5).plane;
            const bool below = model::castPoint(p, size, size, 0, x + 0.5, y + 1.5).plane;
            if (here != below) {
                paint(pic, x, y, 200, 10, 10);
                ++planted;
            }
        }
    ASSERT_GT(planted, 0);
    EXPECT_TRUE(compare(p, pic, 0, true).clean()) << compare(p, pic, 0, true).first;
}

TEST(Judge, TheDistanceMovesWhatIsRight)
{
    // The picture of the start, judged as if drawn 40 steps away, is wrong in many places.
    const model::ProgramRecord &p = model::filtergrid;
    const Comparison c = compare(p, pointSampled(p, 0), model::walk(model::startDistance, -1, 40), true);
    EXPECT_GT(c.notGrey + c.greyOnPlane, 100);
}

}  // namespace
