// SPDX-License-Identifier: MIT
// The distance rule, walked key by key: where steps are accepted and refused, and that an
// accepted step redraws at once, at the new distance, while a refused one or any other key does
// nothing at all.
#include "filter.h"
#include "glrecord.h"
#include "programs.h"

#include "casename.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class DistanceKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        rec::reset();
        myTrans = 0.0f;
    }
    void TearDown() override
    {
        EXPECT_EQ(rec::faults, std::vector<std::string>{}) << "what GL or the toolkit would not have done";
    }

    // Presses `key` and says whether it was taken, checking that exactly a taken step drew, once:
    // the window cleared, the plane at the new distance, and the whole shown.
    bool press(int key)
    {
        std::vector<rec::Paint> &frame = rec::current().frame;
        frame.clear();
        const float before = myTrans;
        mySpecial(key, 17, 23);
        const bool moved = myTrans != before;
        const bool drew = !frame.empty();
        EXPECT_EQ(moved, drew) << "key " << key << " at " << before;
        if (drew) {
            EXPECT_EQ(frame.front().kind, rec::Paint::clear);
            EXPECT_EQ(frame.back().kind, rec::Paint::flush);
            int faces = 0, flushes = 0;
            for (const rec::Paint &p : frame) {
                faces += p.kind == rec::Paint::face;
                flushes += p.kind == rec::Paint::flush;
                if (p.kind == rec::Paint::face) {
                    EXPECT_EQ(p.modelview, rec::translation(0, 0, static_cast<double>(myTrans)))
                        << "the plane is not drawn at the new distance";
                }
            }
            EXPECT_EQ(faces, 1);
            EXPECT_EQ(flushes, 1);
        }
        return moved;
    }

    // Presses `key` until a press is refused; returns how many were taken.
    int stepsUntilRefused(int key)
    {
        int steps = 0;
        while (press(key)) {
            ++steps;
            if (steps > 1000)
                break;
        }
        return steps;
    }
};

// One leg of a walk: `presses` of one key from where the last leg ended, of which the first
// `accepted` must be taken and the rest refused, ending near `distance`.
struct Leg {
    int key;
    int presses, accepted;
    double distance, within;
};

struct Walk {
    const char *name;
    std::vector<Leg> legs;  // from the start, 0.0
};

// clang-format off
const Walk walks[] = {
    // 0.1 rounded to float is a little above the double 0.1.
    {"Up at the start is refused", {{GLUT_KEY_UP, 1, 0, 0.0, 0}}},
    {"one step down and back leaves a rounding residue, not 0", {
        {GLUT_KEY_DOWN, 1, 1, -0.1000000015, 1e-10},
        {GLUT_KEY_UP, 2, 1, -1.49e-9, 0.01e-9},
    }},
    {"down to the far bound, back up one step nearer than the start, and down again", {
        // The 99th step, to about -9.9000015, is refused.
        {GLUT_KEY_DOWN, 99, 98, -9.8000011, 1e-6},
        // One step nearer than the start.
        {GLUT_KEY_UP, 100, 99, 0.09999987, 1e-7},
        {GLUT_KEY_DOWN, 100, 99, -9.8000019, 1e-6},
    }},
};
// clang-format on

class DistanceWalks : public DistanceKeys, public ::testing::WithParamInterface<Walk> {};

TEST_P(DistanceWalks, StepsTakenAndRefusedWhereTheRoundingSays)
{
    for (const Leg &leg : GetParam().legs) {
        SCOPED_TRACE("key " + std::to_string(leg.key) + " from " + std::to_string(myTrans));
        for (int i = 0; i < leg.presses; ++i)
            ASSERT_EQ(press(leg.key), i < leg.accepted) << "press " << i + 1;
        EXPECT_NEAR(myTrans, leg.distance, leg.within);
    }
}

PRINT_CASE_BY_NAME(Walk)

INSTANTIATE_TEST_SUITE_P(Walks, DistanceWalks, ::testing::ValuesIn(walks), ByName());

TEST_F(DistanceKeys, OtherSpecialKeysDoNothing)
{
    const int others[] = {GLUT_KEY_LEFT,
                          GLUT_KEY_RIGHT,
                          GLUT_KEY_PAGE_UP,
                          GLUT_KEY_PAGE_DOWN,
                          GLUT_KEY_HOME,
                          GLUT_KEY_END,
                          GLUT_KEY_INSERT,
                          GLUT_KEY_F1,
                          GLUT_KEY_F12,
                          0,
                          -1,
                          'q'};
    for (const float start : {0.0f, -4.0f, -9.8000011f}) {
        for (const int key : others) {
            myTrans = start;
            EXPECT_FALSE(press(key)) << "key " << key;
            EXPECT_EQ(myTrans, start);
        }
    }
}

TEST_F(DistanceKeys, TheTestsModelOfTheRuleAgreesKeyByKey)
{
    // The on-screen tests, the tools and the benchmark know where a walk ends from the model of
    // the rule; here it is held against mySpecial at every distance the keys can reach.
    for (int round = 0; round < 2; ++round) {
        for (const int direction : {-1, +1}) {
            const int key = direction < 0 ? GLUT_KEY_DOWN : GLUT_KEY_UP;
            for (int i = 0; i < 120; ++i) {
                const float before = myTrans;
                EXPECT_EQ(model::nextDistance(before, 0), before);
                const float want = model::nextDistance(before, direction);
                EXPECT_EQ(press(key), want != before) << "at " << before;
                ASSERT_EQ(myTrans, want) << "key " << key << " at " << before;
            }
        }
    }
    EXPECT_EQ(myTrans, model::nearestDistance());
    myTrans = model::startDistance;
    EXPECT_EQ(stepsUntilRefused(GLUT_KEY_DOWN), model::farthestSteps());
    EXPECT_EQ(myTrans, model::farthestDistance());
}

}  // namespace
