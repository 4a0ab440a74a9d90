// SPDX-License-Identifier: MIT
// Where a click reaches a window that others partly cover: the point found against every pixel tried.
// gtest before Xlib, whose None macro would clash with gtest's own None.
#include <gtest/gtest.h>

#include "casename.h"
#include "xscreen.h"

#include <optional>
#include <vector>

namespace {

using xscreen::Area;
using xscreen::Point;

struct Covering {
    const char *name;
    Area window;
    std::vector<Area> over;
    int margin;
    bool found;  // whether a point is there to be found
};

PRINT_CASE_BY_NAME(Covering)

// clang-format off
const Covering coverings[] = {
    {"nothing over it", {100, 50, 300, 300}, {}, 10, true},
    {"a window over its top left corner", {0, 0, 512, 512}, {{-6, -27, 300, 200}}, 10, true},
    {"the grid's next window over its right half", {0, 0, 512, 512}, {{350, 0, 512, 512}}, 10, true},
    {"two windows leaving a strip between them", {0, 0, 512, 512}, {{0, 0, 200, 512}, {230, 0, 400, 512}}, 10, true},
    {"a strip narrower than the margin", {0, 0, 512, 512}, {{0, 0, 505, 512}}, 10, false},
    {"a window over the whole of it", {350, 350, 512, 512}, {{300, 300, 600, 600}}, 10, false},
    {"a stack of tiles over the whole of it", {0, 0, 400, 400}, {{0, 0, 400, 200}, {0, 200, 200, 200},
                                                                 {200, 200, 200, 200}}, 0, false},
    {"a hole in the middle of four", {0, 0, 400, 400}, {{0, 0, 250, 150}, {250, 0, 150, 250}, {150, 250, 250, 150},
                                                        {0, 150, 150, 250}}, 0, true},
    {"frames that meet edge to edge", {6, 27, 300, 300}, {{0, 0, 100, 400}, {100, 0, 300, 100}}, 5, true},
    {"a margin wider than the window", {0, 0, 16, 16}, {}, 10, false},
};
// clang-format on

bool inside(const Area &a, int x, int y)
{
    return x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height;
}

// Every pixel of the window within the margin, row by row: the first that nothing covers.
std::optional<Point> firstByHand(const Covering &c)
{
    for (int y = c.window.y + c.margin; y < c.window.y + c.window.height - c.margin; ++y)
        for (int x = c.window.x + c.margin; x < c.window.x + c.window.width - c.margin; ++x) {
            bool covered = false;
            for (const Area &a : c.over)
                covered = covered || inside(a, x, y);
            if (!covered)
                return Point{x, y};
        }
    return std::nullopt;
}

class UncoveredPoint : public ::testing::TestWithParam<Covering> {};

TEST_P(UncoveredPoint, IsTheFirstPixelNothingCovers)
{
    const Covering &c = GetParam();
    const std::optional<Point> byHand = firstByHand(c);
    ASSERT_EQ(byHand.has_value(), c.found) << "the case itself is wrong";
    const std::optional<Point> found = xscreen::uncoveredPoint(c.window, c.over, c.margin);
    ASSERT_EQ(found.has_value(), c.found);
    if (found) {
        EXPECT_EQ(found->x, byHand->x);
        EXPECT_EQ(found->y, byHand->y);
    }
}

INSTANTIATE_TEST_SUITE_P(Xscreen, UncoveredPoint, ::testing::ValuesIn(coverings), ByName());

}  // namespace
