// SPDX-License-Identifier: MIT
// What a level-coded mipmapped window used, against the GL rule and the ideal: the level each pixel
// took, put together from a plain run and a run with the level of detail biased up (which shows
// the pixels the rule magnifies, where the plain run reads level 0 whatever the renderer
// computed), and the figures of each depth band and of each row.
#pragma once

#include "levelcode.h"
#include "lod.h"
#include "programs.h"

#include <cstddef>
#include <vector>

namespace model {

// The bias of the run that shows the magnified pixels: a pixel the rule magnifies by less than four
// times is minified there, and reads as its level of detail plus 2. Whole, so that a nearest
// mipmap's level less the bias is a level again.
constexpr double magnifiedBias = 2.0;

// A window's levels pixel by pixel, row after row from the top. A pixel the rule magnifies
// (lambda < 0) is taken from the biased run, any other from the plain one; either way less the
// bias of its run, so that a magnified pixel lies below 0.
struct UsedLevels {
    int width = 0, height = 0;
    bool nearest = false;  // GL_NEAREST_MIPMAP_NEAREST: a level, not a level of detail
    int topLevel = 0;
    // What the window used: the level of detail its blend shows (linear) or the level it took
    // (nearest); NaN where the pixel is not wholly on the plane or not read as the plane.
    std::vector<double> used;
    // What the rule has the sampler use, in the same terms: its level of detail kept to the chain
    // (linear) or the level it selects (nearest); NaN where the pixel is not wholly on the plane.
    std::vector<double> rule;
    // 1 where both are known and the rule's level of detail (with the bias of the run) lies within
    // the chain, so that neither end of it holds the sampler back: these pixels are measured.
    std::vector<unsigned char> measured;

    std::size_t index(int x, int y) const { return static_cast<std::size_t>(y) * width + x; }
    double usedAt(int x, int y) const { return used[index(x, y)]; }
    double ruleAt(int x, int y) const { return rule[index(x, y)]; }
    bool measuredAt(int x, int y) const { return measured[index(x, y)] != 0; }
};

// The pictures have the map's size; `biased` was taken at a level-of-detail bias of `bias`.
UsedLevels usedLevels(const ProgramRecord &p, Filter mode, const LodMap &map, const LevelPicture &plain,
                      const LevelPicture &biased, double bias);

// One depth band of a window (or every depth, or one row).
struct LevelBand {
    double nearDepth = 0, farDepth = 0;
    // The window against the rule, over the measured pixels: used - rule.
    std::size_t pixels = 0;
    double signedMean = 0, meanSize = 0, worstSize = 0;
    double otherLevel = 0;   // share of them on another level than the rule's (nearest)
    std::size_t twoOff = 0;  // how many lie two or more levels from it (nearest)
    // The rule against the ideal, over every pixel wholly on the plane: rule - ideal.
    std::size_t wholly = 0;
    double ruleSignedMean = 0;
    double coarser = 0, finer = 0;  // shares where the rule lies more than half a level above, below
};

struct LevelFigures {
    std::vector<LevelBand> bands;  // one per depth band of the program, near to far
    LevelBand all;                 // every pixel, at any depth (no edges set)
    std::vector<LevelBand> rows;   // rows with a pixel wholly on the plane, top to bottom; the depth in nearDepth
};

LevelFigures levelFigures(const ProgramRecord &p, const LodMap &map, const UsedLevels &used);

}  // namespace model
