// SPDX-License-Identifier: MIT
// A window's error and shimmer over a walk, on walks made of box pictures: a window that follows
// the box picture does not shimmer, one that stands still shimmers by all the box picture's
// change, one that flickers by all of its own; and each figure is counted in its band and step.
#include "motion.h"

#include "exactpicture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const model::ProgramRecord &program = model::filterrow;
constexpr int size = 120;

model::ExactPicture exactAt(int step)
{
    return model::exactPicture(program, size, size, model::walk(model::startDistance, -1, step));
}

double same(double v)
{
    return v;
}

double inverted(double v)
{
    return 255 - v;
}

constexpr int steps = 6;

TEST(Walk, AWindowThatFollowsTheExactPictureDoesNotShimmer)
{
    model::WalkMeter m(program);
    for (int k = 0; k < steps; ++k) {
        const model::ExactPicture e = exactAt(k);
        m.add(e, pictureOf(e, same));
    }
    EXPECT_LE(m.all().error, 0.5) << "rounding to bytes alone";
    EXPECT_LE(m.all().shimmer, 0.5);
    EXPECT_GT(m.all().exactChange, 10.0) << "the plane moves: the box picture changes";
    EXPECT_NEAR(m.all().ownChange, m.all().exactChange, 0.5);
    ASSERT_EQ(m.steps().size(), static_cast<std::size_t>(steps));
    EXPECT_EQ(m.steps().front().shimmer, 0.0) << "no change to measure at the first step";
}

TEST(Walk, AWindowThatStandsStillShimmersByTheExactPicturesChange)
{
    model::WalkMeter m(program);
    const model::Picture still = pictureOf(exactAt(0), same);
    for (int k = 0; k < steps; ++k)
        m.add(exactAt(k), still);
    EXPECT_EQ(m.all().ownChange, 0.0);
    EXPECT_DOUBLE_EQ(m.all().shimmer, m.all().exactChange);
    EXPECT_GT(m.all().error, 10.0);
    // Right where it stands, wrong once the plane has moved.
    EXPECT_LE(m.steps()[0].error, 0.5);
    EXPECT_GT(m.all().worstStep, 0);
}

TEST(Walk, AWindowThatFlickersShimmersByItsOwnChange)
{
    // Right and inverted in turn: each step it changes by |255 - 2v| where the box picture hardly moves.
    model::WalkMeter m(program);
    for (int k = 0; k < steps; ++k) {
        const model::ExactPicture e = exactAt(k);
        m.add(e, pictureOf(e, k % 2 == 0 ? same : inverted));
    }
    EXPECT_GT(m.all().shimmer, 50.0);
    EXPECT_GT(m.all().ownChange, m.all().exactChange);
    for (std::size_t k = 1; k < m.steps().size(); ++k)
        EXPECT_NEAR(m.steps()[k].shimmer, m.all().shimmer, 0.35 * m.all().shimmer) << "every step alike";
}

TEST(Walk, TheWorstStepAndEachBandsShare)
{
    model::WalkMeter m(program);
    for (int k = 0; k < steps; ++k) {
        const model::ExactPicture e = exactAt(k);
        m.add(e, pictureOf(e, k == 3 ? inverted : same));
    }
    EXPECT_EQ(m.all().worstStep, 3);
    EXPECT_GT(m.steps()[3].error, 50.0);
    EXPECT_LE(m.steps()[2].error, 0.5);
    // Every pixel counted at every depth lies in a band, and the bands' means make up the whole.
    std::size_t errorPixels = 0, changePixels = 0;
    double shimmer = 0;
    for (const model::WalkBand &b : m.bands()) {
        errorPixels += b.errorPixels;
        changePixels += b.changePixels;
        shimmer += b.shimmer * static_cast<double>(b.changePixels);
    }
    EXPECT_EQ(errorPixels, m.all().errorPixels);
    EXPECT_EQ(changePixels, m.all().changePixels);
    EXPECT_NEAR(shimmer / static_cast<double>(changePixels), m.all().shimmer, 1e-9);
    // This short walk reaches only the near bands.
    EXPECT_GT(m.bands().front().changePixels, 0u);
    EXPECT_EQ(m.bands().back().changePixels, 0u);
    EXPECT_EQ(m.bands().back().worstStep, -1);
}

TEST(Walk, ThePicturesKeepTheirSize)
{
    model::WalkMeter m(program);
    const model::ExactPicture e = exactAt(0);
    m.add(e, pictureOf(e, same));
    const model::ExactPicture other = model::exactPicture(program, size + 1, size, 0);
    EXPECT_THROW(m.add(other, pictureOf(other, same)), std::invalid_argument);
}

}  // namespace
