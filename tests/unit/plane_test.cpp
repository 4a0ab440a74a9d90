// SPDX-License-Identifier: MIT
// The projection every on-screen verdict rests on, at points whose answer follows by hand from the
// plane's corners, the 90 degree view and the distance.
#include "plane.h"
#include "programs.h"

#include "casename.h"

#include <gtest/gtest.h>

namespace {

struct Point {
    const char *name;
    const model::ProgramRecord *program;
    int size;  // of a square window
    double distance, px, py;
    bool line, plane;
    double s, t, depth;  // where line holds
};

// clang-format off
const Point points[] = {
    // At the start the near edge (t = 0, depth 1) spans the bottom edge of the window.
    {"filtergrid bottom centre", &model::filtergrid, 512, 0, 256, 512, true, true, 0.5, 0, 1},
    {"filtergrid bottom left corner", &model::filtergrid, 512, 0, 0, 512, true, true, 0, 0, 1},
    {"filterrow bottom right corner", &model::filterrow, 300, 0, 300, 300, true, true, 1, 0, 1},
    // Left of the window's edge the ray meets the plane's line beyond its side: s < 0.
    {"filtergrid left of the window at the bottom", &model::filtergrid, 512, 0, -10, 512, true, false,
     0.5 * (1 - 1 - 20.0 / 512), 0, 1},
    // filtergrid's far edge (y 60, z -100) shows at v = 0.6, row 102.4. With a = 61 and b = -99,
    // t = (v + 1) / (a + b v) and depth 1 - b t: row 103 (v = 0.59765625) lies just on the plane,
    // row 101 (v = 0.60546875) beyond its far edge.
    {"filtergrid just below the far edge", &model::filtergrid, 512, 0, 256, 103, true, true, 0.5,
     1.59765625 / 1.83203125, 1 + 99 * (1.59765625 / 1.83203125)},
    {"filtergrid just above the far edge", &model::filtergrid, 512, 0, 256, 101, false, false, 0, 0, 0},
    // filterrow's far edge (y 0, z -3) lies on the centre line, at depth 3.
    {"filterrow far edge", &model::filterrow, 300, 0, 150, 150, true, true, 0.5, 1, 3},
    {"filterrow top", &model::filterrow, 300, 0, 150, 10, false, false, 0, 0, 0},
    // Half way down the lower half (v = -1/2) with a = 1 and b = -2: t = (v + 1) / (1 - 2v)
    // = 0.25, depth 1 + 2 t = 1.5; at u = 1/2, s = (1.5 u + 1) / 2.
    {"filterrow a quarter along", &model::filterrow, 300, 0, 150 + 75, 225, true, true, (1.5 * 0.5 + 1) / 2, 0.25, 1.5},
    // 98 steps away the near edge is at depth 10.8, far above the bottom row: v = -1 misses.
    {"filtergrid bottom at the far bound", &model::filtergrid, 512, model::farthestDistance(), 256, 512, false, false,
     0, 0, 0},
    // One step nearer than the start the near edge is in front of the near plane: clipped.
    {"filtergrid bottom one step nearer", &model::filtergrid, 512, model::nearestDistance(), 256, 512, false, false,
     0, 0, 0},
};
// clang-format on

PRINT_CASE_BY_NAME(Point)

class Projection : public ::testing::TestWithParam<Point> {};

TEST_P(Projection, KnownPoints)
{
    const Point &p = GetParam();
    const model::Hit h = model::castPoint(*p.program, p.size, p.size, p.distance, p.px, p.py);
    EXPECT_EQ(h.line, p.line);
    EXPECT_EQ(h.plane, p.plane);
    if (p.line) {
        EXPECT_NEAR(h.s, p.s, 1e-9);
        EXPECT_NEAR(h.t, p.t, 1e-9);
        EXPECT_NEAR(h.depth, p.depth, 1e-7);
    }
}

INSTANTIATE_TEST_SUITE_P(Plane, Projection, ::testing::ValuesIn(points), ByName());

TEST(Projection, TheWindowsShapeStretchesThePictureOnly)
{
    // Aspect 1.0 whatever the shape: the same fraction of the window meets the same point.
    const model::Hit square = model::castPoint(model::filtergrid, 512, 512, 0, 128, 300);
    const model::Hit wide = model::castPoint(model::filtergrid, 1024, 128, 0, 256, 75);
    EXPECT_NEAR(square.s, wide.s, 1e-12);
    EXPECT_NEAR(square.t, wide.t, 1e-12);
}

TEST(Projection, RowDepthAndFarEdgeRow)
{
    EXPECT_NEAR(model::farEdgeRow(model::filtergrid, 512, 0), 102.4, 1e-9);
    EXPECT_NEAR(model::farEdgeRow(model::filterrow, 300, 0), 150, 1e-9);
    // 40 steps away the far edge is at depth 104: v = 60 / 104.
    const double distance = -4.0;
    EXPECT_NEAR(model::farEdgeRow(model::filtergrid, 512, distance), (1 - 60.0 / 104) / 2 * 512, 1e-9);
    // The depth of a row is where its centre line meets the plane; a row off the plane has none.
    EXPECT_NEAR(model::rowDepth(model::filterrow, 300, 0, 224),
                model::castPoint(model::filterrow, 300, 300, 0, 0, 224.5).depth, 1e-12);
    EXPECT_EQ(model::rowDepth(model::filterrow, 300, 0, 10), 0.0);
}

}  // namespace
