// SPDX-License-Identifier: MIT
// The screens a private Xvfb is asked for, as the commands and tests spell them.
#include "server.h"

#include "casename.h"

#include <gtest/gtest.h>

namespace {

// Checks how a screen written as text is parsed: each row gives a text, whether xscreen::screenOf
// takes it, and either the three numbers expected or a piece of the refusal. The rows feed one
// parameterised test, which reads the numbers of a taken text and the message of a refused one.
struct Spelt {
    const char *name;
    const char *text;
    bool taken;
    int width, height, depth;
    const char *said;  // what a refusal must say
};

// clang-format off
const Spelt spelt[] = {
    {"the default", "1280x1024x24", true, 1280, 1024, 24, ""},
    {"a laptop's", "1366x768x24", true, 1366, 768, 24, ""},
    {"16 bits", "800x600x16", true, 800, 600, 16, ""},
    {"30 bits", "1920x1080x30", true, 1920, 1080, 30, ""},
    {"no depth", "800x600", false, 0, 0, 0, "WIDTHxHEIGHTxDEPTH"},
    {"more after it", "800x600x24x1", false, 0, 0, 0, "not \"800x600x24x1\""},
    {"a depth Xvfb does not take", "800x600x17", false, 0, 0, 0, "not 17"},
    {"too small", "32x600x24", false, 0, 0, 0, "from 64 to 8192"},
    {"too large", "9000x600x24", false, 0, 0, 0, "from 64 to 8192"},
    {"another letter", "800*600*24", false, 0, 0, 0, "WIDTHxHEIGHTxDEPTH"},
    {"empty", "", false, 0, 0, 0, "WIDTHxHEIGHTxDEPTH"},
};
// clang-format on

PRINT_CASE_BY_NAME(Spelt)

class Screens : public ::testing::TestWithParam<Spelt> {};

TEST_P(Screens, TakenOrRefusedWithAMessage)
{
    const Spelt &c = GetParam();
    const common::Result<xscreen::Screen> s = xscreen::screenOf(c.text);
    // An ASSERT, so that a wrong verdict ends the case before s-> reads a screen from a refused
    // result.
    ASSERT_EQ(s.ok(), c.taken) << s.error();
    if (c.taken) {
        EXPECT_EQ(s->width, c.width);
        EXPECT_EQ(s->height, c.height);
        EXPECT_EQ(s->depth, c.depth);
    } else {
        // Only a piece of the message is matched: "800x600x17" must be refused with "not 17"
        // somewhere in it.
        EXPECT_NE(s.error().find(c.said), std::string::npos) << s.error();
    }
}

INSTANTIATE_TEST_SUITE_P(Xvfb, Screens, ::testing::ValuesIn(spelt), ByName());

}  // namespace
