// SPDX-License-Identifier: MIT
// A window over a walk of the plane, step by step: its error against the box picture at each
// step, and its shimmer, the part of its change from one step to the next that the box
// picture's change does not account for.
//
// Between two steps the plane moves and the box picture changes with it (near the viewer a step
// moves the stripes by more than a period); a filter that follows it changes the same way. What
// is left, |change of the window - change of the box picture| per pixel, is the crawl and flicker
// a viewer sees: the shimmer. It is taken over the pixels wholly on the plane at both steps, in the
// program's depth bands by the pixel row's depth at the later step.
#pragma once

#include "picture.h"
#include "programs.h"
#include "reference.h"

#include <cstddef>
#include <vector>

namespace model {

// Over the whole walk, in one depth band (or at every depth).
struct WalkBand {
    double nearDepth = 0, farDepth = 0;
    double error = 0;  // mean absolute error over every pixel of every step
    std::size_t errorPixels = 0;
    int worstStep = -1;  // the step whose error in the band is largest
    double worstError = 0;
    double shimmer = 0;      // mean |change of the window - change of the box picture|
    double ownChange = 0;    // mean |change of the window|
    double exactChange = 0;  // mean |change of the box picture|
    std::size_t changePixels = 0;
};

// One step's figures at every depth, for the plots.
struct WalkStep {
    int step = 0;
    double error = 0;
    double shimmer = 0;  // 0 at the first step
    double ownChange = 0, exactChange = 0;
};

class WalkMeter {
public:
    explicit WalkMeter(const ProgramRecord &p);

    // The next step of the walk: the box picture at its distance and what the window showed. The
    // pictures keep the size of the first.
    void add(const ExactPicture &exact, const Picture &shown);

    // A band's worst step counts only among steps where it holds at least this many pixels.
    static constexpr std::size_t worstAmong = 100;

    const std::vector<WalkBand> &bands() const { return bands_; }  // one per depth band, near to far
    const WalkBand &all() const { return all_; }
    const std::vector<WalkStep> &steps() const { return steps_; }

private:
    const ProgramRecord &program_;
    std::vector<WalkBand> bands_;
    WalkBand all_;
    // Running sums, per band and then for every depth: errors over their pixels, and changes over
    // the pixels of both steps.
    struct Sums {
        double error = 0, shimmer = 0, own = 0, exact = 0;
        std::size_t errorPixels = 0, changePixels = 0;
    };
    std::vector<Sums> sums_;
    std::vector<WalkStep> steps_;
    ExactPicture lastExact_;
    Picture lastShown_;
};

}  // namespace model
