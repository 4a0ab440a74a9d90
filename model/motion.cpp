// SPDX-License-Identifier: MIT
// A window's error and shimmer over a walk; see motion.h.
#include "motion.h"

#include <cmath>
#include <stdexcept>

namespace model {

WalkMeter::WalkMeter(const Program &p) : program_(p)
{
    // Edges pair up into bands, so four edges make three; fewer than two leave no bands, and only
    // the figures for all depths are kept.
    const std::size_t n = p.depthBands.size() < 2 ? 0 : p.depthBands.size() - 1;
    bands_.resize(n);
    for (std::size_t b = 0; b < n; ++b) {
        bands_[b].nearDepth = p.depthBands[b];
        bands_[b].farDepth = p.depthBands[b + 1];
    }
    // The extra group of six, at index n, belongs to all depths.
    sums_.assign((n + 1) * 6, 0.0);
}

// Adds one step of the walk; steps must come in order, since each is compared with the one before.
// Both size checks, here and in windowError, throw before any sum changes, so a rejected picture
// leaves the totals as they were.
void WalkMeter::add(const ExactPicture &exact, const Picture &shown)
{
    const std::size_t n = bands_.size();
    const int step = static_cast<int>(steps_.size());
    if (step > 0 && (exact.width != lastExact_.width || exact.height != lastExact_.height))
        throw std::invalid_argument("a walk's pictures change size");
    // sums_ holds, per band and then for all: error, error pixels, shimmer, own, exact, change pixels.
    auto sum = [&](std::size_t band, int field) -> double & {
        return sums_[band * 6 + static_cast<std::size_t>(field)];
    };

    const WindowError e = windowError(program_, exact, shown);
    for (std::size_t b = 0; b <= n; ++b) {
        const BandError &be = b < n ? e.bands[b] : e.all;
        // Turns the mean back into a sum, so that steps weigh by their pixels: 10 over 100 pixels
        // and 20 over 300 give 7000 / 400 = 17.5, not 15.
        sum(b, 0) += be.error * static_cast<double>(be.pixels);
        sum(b, 1) += static_cast<double>(be.pixels);
        WalkBand &wb = b < n ? bands_[b] : all_;
        // Steps with too few pixels in the band cannot be its worst; on a tie the earlier step
        // stays.
        if (be.pixels >= worstAmong && (wb.worstStep < 0 || be.error > wb.worstError)) {
            wb.worstStep = step;
            wb.worstError = be.error;
        }
    }
    WalkStep s;
    s.step = step;
    s.error = e.all.error;

    if (step > 0) {
        double stepShimmer = 0, stepOwn = 0, stepExact = 0;
        std::size_t stepPixels = 0;
        for (int y = 0; y < exact.height; ++y) {
            const int inBand = depthBandOf(program_, exact.depth[static_cast<std::size_t>(y)]);
            // A row outside the bands counts only towards all depths.
            const std::size_t band = inBand < 0 ? n : static_cast<std::size_t>(inBand);
            for (int x = 0; x < exact.width; ++x) {
                if (!exact.whollyOnPlane(x, y) || !lastExact_.whollyOnPlane(x, y))
                    continue;
                // The changes keep their signs until subtracted: shown 100 to 130 against exact
                // 100 to 120 is a shimmer of 10, while equal moves in opposite directions add up.
                const double own = static_cast<double>(shown.at(x, y)[0]) - lastShown_.at(x, y)[0];
                const double truth = exact.at(x, y) - lastExact_.at(x, y);
                const double shimmer = std::fabs(own - truth);
                if (band < n) {
                    sum(band, 2) += shimmer;
                    sum(band, 3) += std::fabs(own);
                    sum(band, 4) += std::fabs(truth);
                    sum(band, 5) += 1;
                }
                stepShimmer += shimmer;
                stepOwn += std::fabs(own);
                stepExact += std::fabs(truth);
                ++stepPixels;
            }
        }
        // The pixel loop skips index n, so the step's totals enter it once, here.
        sum(n, 2) += stepShimmer;
        sum(n, 3) += stepOwn;
        sum(n, 4) += stepExact;
        sum(n, 5) += static_cast<double>(stepPixels);
        if (stepPixels > 0) {
            s.shimmer = stepShimmer / static_cast<double>(stepPixels);
            s.ownChange = stepOwn / static_cast<double>(stepPixels);
            s.exactChange = stepExact / static_cast<double>(stepPixels);
        }
    }
    steps_.push_back(s);

    // Means are rebuilt from the running sums at each step, so they are current after every call;
    // a band without pixels reads 0.
    for (std::size_t b = 0; b <= n; ++b) {
        WalkBand &wb = b < n ? bands_[b] : all_;
        const double pixels = sum(b, 1), changes = sum(b, 5);
        wb.errorPixels = static_cast<std::size_t>(pixels);
        wb.error = pixels > 0 ? sum(b, 0) / pixels : 0;
        wb.changePixels = static_cast<std::size_t>(changes);
        wb.shimmer = changes > 0 ? sum(b, 2) / changes : 0;
        wb.ownChange = changes > 0 ? sum(b, 3) / changes : 0;
        wb.exactChange = changes > 0 ? sum(b, 4) / changes : 0;
    }
    // Replaced last, because the loop above still needs the previous step's pictures.
    lastExact_ = exact;
    lastShown_ = shown;
}

}  // namespace model
