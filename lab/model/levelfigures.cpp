// SPDX-License-Identifier: MIT
// A level-coded window's levels against the rule and the ideal; see levelfigures.h.
#include "levelfigures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace model {

// Joins two runs of a level-coded window into one level per pixel, then reduces them to figures.
// usedLevels picks the run by the sign of the rule's level of detail and stores what the window
// used and what the rule selects, both less that run's bias. levelFigures takes that result with
// the same map and averages used less rule over the measured pixels, and rule less ideal over
// those wholly on the plane, by band, by row and overall. Sums gathers both and turns them into a
// LevelBand.
UsedLevels usedLevels(const ProgramRecord &p, Filter mode, const LodMap &map, const LevelPicture &plain,
                      const LevelPicture &biased, double bias)
{
    if (!mipmapped(mode))
        throw std::invalid_argument("the levels of a window that is not mipmapped");
    for (const LevelPicture *l : {&plain, &biased})
        if (l->width != map.width || l->height != map.height)
            throw std::invalid_argument("a level-coded picture of another size than its level map");
    UsedLevels u;
    u.width = map.width;
    u.height = map.height;
    u.nearest = mode == Filter::mipmapNearest;
    u.topLevel = mipmapLevels(p) - 1;
    const std::size_t n = static_cast<std::size_t>(map.width) * map.height;
    const double none = std::numeric_limits<double>::quiet_NaN();
    u.used.assign(n, none);
    u.rule.assign(n, none);
    u.measured.assign(n, 0);
    const double top = u.topLevel;
    for (int y = 0; y < map.height; ++y)
        for (int x = 0; x < map.width; ++x) {
            const std::size_t i = map.index(x, y);
            if (!map.whollyOnPlane(x, y))
                continue;
            const bool magnified = map.rule[i] < 0;
            const LevelPicture &from = magnified ? biased : plain;
            const double b = magnified ? bias : 0;
            const double lambda = map.rule[i] + b;
            // The bias goes in before the level is selected and comes off after, as in the run
            // itself. With a rule of -0.7 and a bias of 2, lambda is 1.3: nearest selects level 1
            // and stores -1, linear stores -0.7.
            u.rule[i] = (u.nearest ? nearestMipmapLevel(lambda, u.topLevel) : linearMipmapLod(lambda, u.topLevel)) - b;
            if (!from.onPlane(x, y))
                continue;
            const double read = from.at(x, y);
            u.used[i] = (u.nearest ? std::round(read) : read) - b;
            // Strict at both ends, since at or past them the clamp would hide a difference. Pixels
            // skipped above keep 0 here, which keeps their NaN out of the sums.
            u.measured[i] = lambda > 0 && lambda < top;
        }
    return u;
}

namespace {

// Sums toward one band's figures.
struct Sums {
    double diff = 0, size = 0, worst = 0, rule = 0;
    std::size_t pixels = 0, other = 0, twoOff = 0, wholly = 0, coarser = 0, finer = 0;

    void addUsed(double d)
    {
        diff += d;
        size += std::fabs(d);
        worst = std::max(worst, std::fabs(d));
        // For a nearest mipmap with a whole bias d is a whole number, so these thresholds count
        // one or more and two or more levels off.
        other += std::fabs(d) >= 0.5;
        twoOff += std::fabs(d) >= 1.5;
        ++pixels;
    }
    void addRule(double d)
    {
        rule += d;
        coarser += d > 0.5;
        finer += d < -0.5;
        ++wholly;
    }
    LevelBand band(double nearDepth, double farDepth, bool nearest) const
    {
        LevelBand b;
        b.nearDepth = nearDepth;
        b.farDepth = farDepth;
        b.pixels = pixels;
        // Each group divides by its own count; an empty one leaves its figures at 0.
        if (pixels > 0) {
            const double n = static_cast<double>(pixels);
            b.signedMean = diff / n;
            b.meanSize = size / n;
            b.worstSize = worst;
            b.otherLevel = nearest ? static_cast<double>(other) / n : 0;
            b.twoOff = nearest ? twoOff : 0;
        }
        b.wholly = wholly;
        if (wholly > 0) {
            const double n = static_cast<double>(wholly);
            b.ruleSignedMean = rule / n;
            b.coarser = static_cast<double>(coarser) / n;
            b.finer = static_cast<double>(finer) / n;
        }
        return b;
    }
};

}  // namespace

LevelFigures levelFigures(const ProgramRecord &p, const LodMap &map, const UsedLevels &used)
{
    if (used.width != map.width || used.height != map.height)
        throw std::invalid_argument("levels of another size than their level map");
    const std::vector<Band> bands = bandsOf(p);
    // The extra last entry gathers every depth, including rows that fall in no band.
    std::vector<Sums> sums(bands.size() + 1);
    LevelFigures f;
    for (int y = 0; y < map.height; ++y) {
        const double depth = map.depth[static_cast<std::size_t>(y)];
        const int band = depthBandOf(p, depth);
        Sums row;
        for (int x = 0; x < map.width; ++x) {
            if (!map.whollyOnPlane(x, y))
                continue;
            const std::size_t i = map.index(x, y);
            const double ruleLessIdeal = map.rule[i] - map.ideal[i];
            for (Sums *to : {&row, &sums.back(), band >= 0 ? &sums[static_cast<std::size_t>(band)] : nullptr}) {
                if (to == nullptr)
                    continue;
                to->addRule(ruleLessIdeal);
                // The rule is summed even for pixels the window could not be read at, so wholly
                // may exceed pixels.
                if (used.measured[i] != 0)
                    to->addUsed(used.used[i] - used.rule[i]);
            }
        }
        if (row.wholly > 0)
            f.rows.push_back(row.band(depth, depth, used.nearest));
    }
    for (std::size_t b = 0; b < bands.size(); ++b)
        f.bands.push_back(sums[b].band(bands[b].nearDepth, bands[b].farDepth, used.nearest));
    f.all = sums.back().band(0, 0, used.nearest);
    return f;
}

}  // namespace model
