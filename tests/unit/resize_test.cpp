// SPDX-License-Identifier: MIT
// A window whose size the window manager changed is drawn once more after its first draw at the
// new size, since that draw still lands in the buffer of the old size; a window kept at its size
// is drawn exactly as before, with no request of its own.
#include "filter.h"
#include "glrecord.h"
#include "programs.h"

#include "casename.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const model::Program &expected = model::PROGRAM_MODEL;

// What happens to one window before a draw: sizes given to myReshape (0 x 0: the creation size),
// then `draws` draws through myDisplay or a Down key, each of which asks for a redraw or not.
struct Step {
    std::vector<std::pair<int, int>> reshapes;
    bool byKey;
    std::vector<bool> asks;  // per draw: ends with glutPostRedisplay
};

struct ResizeCase {
    std::string name;
    std::vector<Step> steps;
};
PRINT_CASE_BY_NAME(ResizeCase)

constexpr std::pair<int, int> created = {0, 0};

const ResizeCase cases[] = {
    {"kept at its creation size", {{{created}, false, {false, false}}}},
    {"maximized", {{{{1280, 1005}}, false, {true, false}}}},
    {"tiled narrow and tall", {{{{316, 980}}, false, {true, false}}}},
    {"resized twice before one draw", {{{{640, 480}, {316, 980}}, false, {true, false}}}},
    {"resized and back before a draw", {{{{1280, 1005}, created}, false, {false}}}},
    {"maximized and later restored", {{{{1280, 1005}}, false, {true, false}}, {{created}, false, {true, false}}}},
    {"resized, then a Down key draws", {{{{1280, 1005}}, true, {true}}, {{}, false, {false}}}},
    {"reshaped again at the size it was drawn at", {{{{316, 980}}, false, {true}}, {{{316, 980}}, false, {false}}}},
};

class ResizedWindow : public ::testing::TestWithParam<ResizeCase> {
protected:
    void SetUp() override
    {
        rec::reset();
        myTrans = 0.0f;
    }
    void TearDown() override { rec::currentWindow = 0; }
};

std::pair<int, int> sizeOf(int window, std::pair<int, int> s)
{
    const model::WindowRow &row = expected.windows[static_cast<std::size_t>(window - 1)];
    return s == created ? std::make_pair(row.width, row.height) : s;
}

// Brings a window back to its creation size and draws until it asks for nothing more.
void settle(int window)
{
    const std::pair<int, int> s = sizeOf(window, created);
    myReshape(s.first, s.second);
    for (int i = 0; i < 3; ++i) {
        rec::calls.clear();
        myDisplay();
        if (rec::matching("glutPostRedisplay").empty())
            return;
    }
    FAIL() << "window " << window << " keeps asking to be redrawn";
}

TEST_P(ResizedWindow, AsksForOneMoreDrawExactlyWhenItsSizeChanged)
{
    for (int window = 1; window <= static_cast<int>(expected.windows.size()); ++window) {
        SCOPED_TRACE("window " + std::to_string(window));
        rec::currentWindow = window;
        settle(window);
        for (const Step &step : GetParam().steps) {
            for (const std::pair<int, int> &r : step.reshapes) {
                const std::pair<int, int> s = sizeOf(window, r);
                rec::calls.clear();
                myReshape(s.first, s.second);
                EXPECT_TRUE(rec::matching("glutPostRedisplay").empty()) << "a reshape asks for nothing itself";
            }
            for (std::size_t d = 0; d < step.asks.size(); ++d) {
                SCOPED_TRACE("draw " + std::to_string(d + 1));
                rec::calls.clear();
                if (step.byKey && d == 0)
                    mySpecial(GLUT_KEY_DOWN, 0, 0);
                else
                    myDisplay();
                // The draw itself is the same whatever follows it.
                ASSERT_GE(rec::calls.size(), 2u);
                EXPECT_EQ(rec::calls.front(), "glClear(GL_COLOR_BUFFER_BIT)");
                const std::size_t flush = rec::calls.size() - (step.asks[d] ? 2 : 1);
                EXPECT_EQ(rec::calls[flush], "glFlush()");
                if (step.asks[d]) {
                    EXPECT_EQ(rec::calls.back(), "glutPostRedisplay()");
                }
                EXPECT_EQ(rec::matching("glutPostRedisplay").size(), step.asks[d] ? 1u : 0u);
            }
        }
    }
}

class NoWindow : public ResizedWindow {};

TEST_F(NoWindow, NothingIsAskedWithNoCurrentWindow)
{
    rec::currentWindow = 0;
    myReshape(1280, 1005);
    myDisplay();
    EXPECT_TRUE(rec::matching("glutPostRedisplay").empty());
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResizedWindow, ::testing::ValuesIn(cases), ByName());

}  // namespace
