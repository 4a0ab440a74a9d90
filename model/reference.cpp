// SPDX-License-Identifier: MIT
// The exact picture and the error against it; see reference.h.
#include "reference.h"

#include <cmath>
#include <stdexcept>

namespace model {

double stripeTexel(const Program &p, double s)
{
    // Repeat wrap: s = 1 is column 0 again.
    int j = static_cast<int>(std::floor(s * p.texSize)) % p.texSize;
    if (j < 0)
        j += p.texSize;
    return (j & p.stripeBit) == 0 ? 255.0 : 0.0;
}

ExactPicture exactPicture(const Program &p, int width, int height, double trans)
{
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("exact picture of an empty window");
    ExactPicture e;
    e.width = width;
    e.height = height;
    e.value.assign(static_cast<std::size_t>(width) * height, 0.0);
    e.wholly.assign(static_cast<std::size_t>(width) * height, 0);
    e.depth.assign(static_cast<std::size_t>(height), 0.0);

    const int n = referenceSamples;
    const double perPixel = static_cast<double>(n) * n;
    std::vector<double> sum(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        e.depth[static_cast<std::size_t>(y)] = rowDepth(p, height, trans, y);
        std::fill(sum.begin(), sum.end(), 0.0);
        for (int k = 0; k < n; ++k) {
            // One line of samples across the window: its depth and t are the same all along it,
            // and s grows linearly from one sample to the next.
            const double py = y + (k + 0.5) / n;
            const Hit h = castPoint(p, width, height, trans, 0.5 / n, py);
            if (!h.line) {
                for (double &s : sum)
                    s += clearGrey * n;
                continue;
            }
            const double ds = h.depth / (static_cast<double>(width) * n);  // s per sample step
            double s = h.s;
            for (int x = 0; x < width; ++x) {
                double acc = 0;
                for (int j = 0; j < n; ++j, s += ds)
                    acc += s >= 0 && s <= 1 ? stripeTexel(p, s) : clearGrey;
                sum[static_cast<std::size_t>(x)] += acc;
            }
        }
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            e.value[i] = sum[static_cast<std::size_t>(x)] / perPixel;
            // The plane's outline on screen is convex, so a pixel lies wholly on it when its
            // four corners do.
            e.wholly[i] = castPoint(p, width, height, trans, x, y).plane &&
                          castPoint(p, width, height, trans, x + 1, y).plane &&
                          castPoint(p, width, height, trans, x, y + 1).plane &&
                          castPoint(p, width, height, trans, x + 1, y + 1).plane;
        }
    }
    return e;
}

WindowError windowError(const Program &p, const ExactPicture &exact, const Picture &shown)
{
    if (shown.width != exact.width || shown.height != exact.height)
        throw std::invalid_argument("the picture and the exact picture differ in size");
    WindowError w;
    const std::size_t bands = p.depthBands.size() < 2 ? 0 : p.depthBands.size() - 1;
    std::vector<double> bandSum(bands, 0.0);
    w.bands.resize(bands);
    for (std::size_t b = 0; b < bands; ++b) {
        w.bands[b].nearDepth = p.depthBands[b];
        w.bands[b].farDepth = p.depthBands[b + 1];
    }
    double allSum = 0;
    for (int y = 0; y < exact.height; ++y) {
        RowError r;
        r.depth = exact.depth[static_cast<std::size_t>(y)];
        double rowSum = 0;
        for (int x = 0; x < exact.width; ++x) {
            if (!exact.whollyOnPlane(x, y))
                continue;
            rowSum += std::fabs(shown.at(x, y)[0] - exact.at(x, y));
            ++r.pixels;
        }
        if (r.pixels == 0)
            continue;
        r.error = rowSum / static_cast<double>(r.pixels);
        w.rows.push_back(r);
        allSum += rowSum;
        w.all.pixels += r.pixels;
        // A band holds the depths from its near edge up to, not including, its far edge; the
        // last band includes its far edge.
        for (std::size_t b = 0; b < bands; ++b) {
            const bool last = b + 1 == bands;
            if (r.depth >= w.bands[b].nearDepth &&
                (r.depth < w.bands[b].farDepth || (last && r.depth == w.bands[b].farDepth))) {
                bandSum[b] += rowSum;
                w.bands[b].pixels += r.pixels;
            }
        }
    }
    w.all.error = w.all.pixels > 0 ? allSum / static_cast<double>(w.all.pixels) : 0;
    for (std::size_t b = 0; b < bands; ++b)
        w.bands[b].error = w.bands[b].pixels > 0 ? bandSum[b] / static_cast<double>(w.bands[b].pixels) : 0;
    return w;
}

}  // namespace model
