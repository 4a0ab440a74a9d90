// SPDX-License-Identifier: MIT
// A window's error and shimmer over a walk; see motion.h.
#include "motion.h"

#include <cmath>
#include <stdexcept>

namespace model {

// Accumulates a walk's error and shimmer one step at a time. The constructor sets up the bands and
// one more sum for every depth; it keeps a reference to the program record, which must outlive the
// meter. Each add weighs in the step's error, compares both pictures with those kept from the step
// before, and refreshes the running means. Steps must therefore be added in walk order.
WalkMeter::WalkMeter(const ProgramRecord &p) : program_(p)
{
    const std::vector<Band> bands = bandsOf(p);
    bands_.resize(bands.size());
    for (std::size_t b = 0; b < bands.size(); ++b) {
        bands_[b].nearDepth = bands[b].nearDepth;
        bands_[b].farDepth = bands[b].farDepth;
    }
    sums_.assign(bands.size() + 1, Sums{});
}

// The means are rebuilt from the sums on each call, so the accessors hold figures for the walk so
// far after any step.
void WalkMeter::add(const ExactPicture &exact, const Picture &shown)
{
    const std::size_t n = bands_.size();
    const int step = static_cast<int>(steps_.size());
    // Checked before any sum changes, so a picture of another size leaves the meter as it was.
    if (step > 0 && (exact.width != lastExact_.width || exact.height != lastExact_.height))
        throw std::invalid_argument("a walk's pictures change size");
    const WindowError e = windowError(program_, exact, shown);
    for (std::size_t b = 0; b <= n; ++b) {
        const BandError &be = b < n ? e.bands[b] : e.all;
        // Multiplying by the pixel count undoes the mean, so steps weigh by their pixels: 2 over
        // 100 and 4 over 300 give 3.5, not 3.
        sums_[b].error += be.error * static_cast<double>(be.pixels);
        sums_[b].errorPixels += be.pixels;
        WalkBand &wb = b < n ? bands_[b] : all_;
        // The test for a negative worstStep admits the first step with enough pixels even at zero
        // error; after that a tie keeps the earlier step.
        if (be.pixels >= worstAmong && (wb.worstStep < 0 || be.error > wb.worstError)) {
            wb.worstStep = step;
            wb.worstError = be.error;
        }
    }
    WalkStep s;
    s.step = step;
    s.error = e.all.error;

    if (step > 0) {
        Sums thisStep;
        for (int y = 0; y < exact.height; ++y) {
            const int band = depthBandOf(program_, exact.depth[static_cast<std::size_t>(y)]);
            for (int x = 0; x < exact.width; ++x) {
                if (!exact.whollyOnPlane(x, y) || !lastExact_.whollyOnPlane(x, y))
                    continue;
                // Signed changes, so direction counts: a window going 100 to 130 while the box
                // goes 100 to 125 adds 5 to shimmer, 30 to own and 25 to exact.
                const double own = static_cast<double>(shown.at(x, y)[0]) - lastShown_.at(x, y)[0];
                const double box = exact.at(x, y) - lastExact_.at(x, y);
                for (Sums *to : {&thisStep, band >= 0 ? &sums_[static_cast<std::size_t>(band)] : nullptr}) {
                    if (to == nullptr)
                        continue;
                    to->shimmer += std::fabs(own - box);
                    to->own += std::fabs(own);
                    to->exact += std::fabs(box);
                    ++to->changePixels;
                }
            }
        }
        Sums &every = sums_[n];
        every.shimmer += thisStep.shimmer;
        every.own += thisStep.own;
        every.exact += thisStep.exact;
        every.changePixels += thisStep.changePixels;
        if (thisStep.changePixels > 0) {
            const double pixels = static_cast<double>(thisStep.changePixels);
            s.shimmer = thisStep.shimmer / pixels;
            s.ownChange = thisStep.own / pixels;
            s.exactChange = thisStep.exact / pixels;
        }
    }
    steps_.push_back(s);

    for (std::size_t b = 0; b <= n; ++b) {
        WalkBand &wb = b < n ? bands_[b] : all_;
        const Sums &sum = sums_[b];
        const double pixels = static_cast<double>(sum.errorPixels), changes = static_cast<double>(sum.changePixels);
        wb.errorPixels = sum.errorPixels;
        wb.error = pixels > 0 ? sum.error / pixels : 0;
        wb.changePixels = sum.changePixels;
        wb.shimmer = changes > 0 ? sum.shimmer / changes : 0;
        wb.ownChange = changes > 0 ? sum.own / changes : 0;
        wb.exactChange = changes > 0 ? sum.exact / changes : 0;
    }
    // Replaced last, because the change loop above needs the previous step's pictures.
    lastExact_ = exact;
    lastShown_ = shown;
}

}  // namespace model
