// SPDX-License-Identifier: MIT
// A window whose size the window manager changed is drawn once more after its first draw at the
// new size, since that draw still lands in the buffer of the old size; a window kept at its size
// is drawn exactly as before, with no request of its own.
#include "filter.h"
#include "glrecord.h"
#include "programs.h"

#include "casename.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const model::ProgramRecord &expected = model::PROGRAM_MODEL;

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

// The program's windows, made as its start-up makes them.
class ResizedWindow : public ::testing::TestWithParam<ResizeCase> {
protected:
    void SetUp() override
    {
        rec::reset();
        myTrans = 0.0f;
        rec::startWindows(expected.name);
    }
    void TearDown() override
    {
        EXPECT_EQ(rec::faults, std::vector<std::string>{}) << "what GL or the toolkit would not have done";
    }
};

// Whether what `act` did to the window asked for it to be redrawn: none is pending before, as the
// toolkit takes a pending request when it redraws.
bool asksAfter(int window, const std::function<void()> &act)
{
    rec::window(window).redisplay = false;
    act();
    return rec::window(window).redisplay;
}

std::pair<int, int> sizeOf(int window, std::pair<int, int> s)
{
    const model::WindowRecord &row = expected.windows[static_cast<std::size_t>(window - 1)];
    return s == created ? std::make_pair(row.width, row.height) : s;
}

// Brings a window back to its creation size and draws until it asks for nothing more.
void settle(int window)
{
    const std::pair<int, int> s = sizeOf(window, created);
    myReshape(s.first, s.second);
    for (int i = 0; i < 3; ++i)
        if (!asksAfter(window, myDisplay))
            return;
    FAIL() << "window " << window << " keeps asking to be redrawn";
}

TEST_P(ResizedWindow, AsksForOneMoreDrawExactlyWhenItsSizeChanged)
{
    for (int window = 1; window <= static_cast<int>(expected.windows.size()); ++window) {
        SCOPED_TRACE("window " + std::to_string(window));
        rec::makeCurrent(window);
        settle(window);
        for (const Step &step : GetParam().steps) {
            for (const std::pair<int, int> &r : step.reshapes) {
                const std::pair<int, int> s = sizeOf(window, r);
                EXPECT_FALSE(asksAfter(window, [&] { myReshape(s.first, s.second); }))
                    << "a reshape asks for nothing itself";
            }
            for (std::size_t d = 0; d < step.asks.size(); ++d) {
                SCOPED_TRACE("draw " + std::to_string(d + 1));
                std::vector<rec::Paint> &frame = rec::window(window).context.frame;
                frame.clear();
                const bool byKey = step.byKey && d == 0;
                EXPECT_EQ(asksAfter(window, [&] { byKey ? mySpecial(GLUT_KEY_DOWN, 0, 0) : myDisplay(); }),
                          step.asks[d]);
                // The draw itself is the same whatever follows it: cleared, drawn, shown.
                ASSERT_EQ(frame.size(), 3u);
                EXPECT_EQ(frame[0].kind, rec::Paint::clear);
                EXPECT_EQ(frame[1].kind, rec::Paint::face);
                EXPECT_EQ(frame[2].kind, rec::Paint::flush);
            }
        }
    }
}

class NoWindow : public ResizedWindow {};

TEST_F(NoWindow, NothingIsAskedWithNoCurrentWindow)
{
    // A redraw asked for with no current window is a fault of the toolkit's, which TearDown sees.
    rec::makeCurrent(0);
    myReshape(1280, 1005);
    myDisplay();
    for (int window = 1; window <= static_cast<int>(expected.windows.size()); ++window)
        EXPECT_FALSE(rec::window(window).redisplay) << "window " << window;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResizedWindow, ::testing::ValuesIn(cases), ByName());

}  // namespace
