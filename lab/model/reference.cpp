// SPDX-License-Identifier: MIT
// The box picture and the error against it; see reference.h.
//
// How the box picture is had without sampling. The screen row at height py (from the top)
// meets the plane on a line of one depth d, with 1/d affine in py, along which s is affine in px
// with ds/dpx = d/W. So the mean of the stripe function f over a pixel's x-range on that line is
// (F(s(x + 1)) - F(s(x))) W / d, F the antiderivative of f (the clear grey off the plane), and
// the pixel's area mean is W (H(x + 1) - H(x)) plus the grey of the part of the row off the
// plane's line, where H(e) integrates F(s_e(py)) / d(py) over the row for the pixel edge e. F is
// piecewise linear, and on each of its pieces, F = alpha s + beta,
// F(s_e) / d = alpha (u_e + 1/d) / 2 + beta / d (u_e the edge's normalised x) is affine in 1/d,
// hence in py: the trapezoid rule between the heights where s_e crosses a stripe boundary (or a
// side of the plane) gives H exactly. Each edge crosses each boundary once at most.
#include "reference.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace model {

namespace {

// The stripe function along s as runs of one value: run 0 the clear grey left of the plane
// (s < 0), then the stripes, then the grey right of it (s > 1). On run r,
// F(s) = atStart[r] + value[r] (s - start[r]), with F(0) = 0.
struct Runs {
    std::vector<double> start, value, atStart;
    std::vector<int> ofColumn;  // the run of each texel column
    int right = 0;              // the grey run right of the plane
    double texels = 0;

    explicit Runs(const ProgramRecord &p) : ofColumn(static_cast<std::size_t>(p.texSize)), texels(p.texSize)
    {
        start.push_back(0);
        value.push_back(clearGrey);
        atStart.push_back(0);
        for (int j = 0; j < p.texSize; ++j) {
            const double v = valueAt(p, (j + 0.5) / p.texSize);
            if (j == 0 || v != value.back()) {
                const double s = static_cast<double>(j) / p.texSize;
                atStart.push_back(j == 0 ? 0 : atStart.back() + value.back() * (s - start.back()));
                start.push_back(s);
                value.push_back(v);
            }
            ofColumn[static_cast<std::size_t>(j)] = static_cast<int>(value.size()) - 1;
        }
        atStart.push_back(atStart.back() + value.back() * (1 - start.back()));
        start.push_back(1);
        value.push_back(clearGrey);
        right = static_cast<int>(value.size()) - 1;
    }

    int runOf(double s) const
    {
        const double column = s * texels;
        if (!(column >= 0))
            return 0;
        if (column >= texels)
            return right;
        return ofColumn[static_cast<std::size_t>(column)];
    }
};

// The stretch of the window's height, in pixels from the top, whose rows meet the plane within
// the clipping planes. Along the plane's centre line y = -1 + a t and the depth is
// 1 - distance - b t, both affine in t, so the clipping planes cut t to an interval; its ends project
// to the stretch's ends (the depth stays positive, so the projection is monotonic in t).
struct Stretch {
    double top = 0, bottom = 0;  // empty when top >= bottom
};

Stretch onPlane(const ProgramRecord &p, int height, double distance)
{
    const double a = p.farEdgeY + 1.0, b = p.farEdgeZ + 1.0;
    double t0 = 0, t1 = 1;
    if (b != 0) {
        const double tNear = (1.0 - distance - nearPlane) / b, tFar = (1.0 - distance - p.farPlane) / b;
        t0 = std::max(t0, std::min(tNear, tFar));
        t1 = std::min(t1, std::max(tNear, tFar));
    } else if (1.0 - distance < nearPlane || 1.0 - distance > p.farPlane) {
        return {};
    }
    if (!(t0 < t1))
        return {};
    const auto rowOf = [&](double t) {
        const double v = (-1.0 + a * t) / (1.0 - distance - b * t);
        return (1.0 - v) / 2.0 * height;
    };
    const double r0 = rowOf(t0), r1 = rowOf(t1);
    return {std::min(r0, r1), std::max(r0, r1)};
}

// One horizontal line across the window on the plane's line: per pixel edge e its s, the run of
// the stripe function it lies in and g = F(s) / depth.
struct Line {
    double py = 0;
    bool line = false;  // castPoint's verdict at this height
    std::vector<double> s, g;
    std::vector<int> run;
};

class Geometry {
public:
    Geometry(const ProgramRecord &p, int width, int height, double distance)
        : p_(p), width_(width), height_(height), distance_(distance), runs_(p), u_(static_cast<std::size_t>(width) + 1)
    {
        // As castPoint computes them, so that the corners' s below are castPoint's to the bit.
        for (int e = 0; e <= width; ++e)
            u_[static_cast<std::size_t>(e)] = 2.0 * e / width - 1.0;
        const double a = p.farEdgeY + 1.0, b = p.farEdgeZ + 1.0;
        k_ = (1.0 - distance) * a - b;  // depth = k / (a + v b)
    }

    void cast(Line &l, double py) const
    {
        const Hit h = castPoint(p_, width_, height_, distance_, 0.0, py);
        const double w = 1.0 / h.depth;
        l.py = py;
        l.line = h.line;
        l.s.resize(u_.size());
        l.g.resize(u_.size());
        l.run.resize(u_.size());
        for (std::size_t e = 0; e < u_.size(); ++e) {
            const double s = (h.depth * u_[e] + 1.0) / 2.0;
            const int r = runs_.runOf(s);
            const std::size_t ri = static_cast<std::size_t>(r);
            l.s[e] = s;
            l.run[e] = r;
            l.g[e] = (runs_.atStart[ri] + runs_.value[ri] * (s - runs_.start[ri])) * w;
        }
    }

    // The integral of F(s_e) / depth from line A down to line B for pixel edge e.
    double integral(std::size_t e, const Line &A, const Line &B) const
    {
        const int rA = A.run[e], rB = B.run[e];
        if (rA == rB)
            return (B.py - A.py) * (A.g[e] + B.g[e]) / 2;
        const double a = p_.farEdgeY + 1.0, b = p_.farEdgeZ + 1.0;
        const int step = rB > rA ? 1 : -1;
        double sum = 0, py = A.py, g = A.g[e];
        for (int r = rA; r != rB; r += step) {
            // The boundary between run r and the next one in the walk, where s_e = c: there
            // 1/depth = u_e / (2c - 1), and the height follows from depth = k / (a + v b).
            const std::size_t bound = static_cast<std::size_t>(step > 0 ? r + 1 : r);
            const double c = runs_.start[bound];
            const double w = u_[e] / (2.0 * c - 1.0);
            const double v = (w * k_ - a) / b;
            double at = (1.0 - v) / 2.0 * height_;
            // Rounding must not take a crossing out of order or out of the stretch.
            if (!(at > py))
                at = py;
            if (!(at < B.py))
                at = B.py;
            const double gc = runs_.atStart[bound] * w;
            sum += (at - py) * (g + gc) / 2;
            py = at;
            g = gc;
        }
        return sum + (B.py - py) * (g + B.g[e]) / 2;
    }

private:
    const ProgramRecord &p_;
    int width_, height_;
    double distance_;
    Runs runs_;
    std::vector<double> u_;
    double k_ = 0;
};

}  // namespace

ExactPicture exactPicture(const ProgramRecord &p, int width, int height, double distance)
{
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("box picture of an empty window");
    ExactPicture e;
    e.width = width;
    e.height = height;
    e.value.assign(static_cast<std::size_t>(width) * height, clearGrey);
    e.wholly.assign(static_cast<std::size_t>(width) * height, 0);
    e.depth.assign(static_cast<std::size_t>(height), 0.0);

    const Geometry geo(p, width, height, distance);
    const Stretch on = onPlane(p, height, distance);
    std::vector<double> h(static_cast<std::size_t>(width) + 1);
    Line top, bottom;
    bool topIsRowTop = false;  // `top` holds the line at this row's top edge: the last row's bottom
    for (int y = 0; y < height; ++y) {
        e.depth[static_cast<std::size_t>(y)] = rowDepth(p, height, distance, y);
        // The part of the row on the plane's line: one interval, since depth and t are
        // monotonic down the window.
        const double from = std::max<double>(y, on.top), to = std::min<double>(y + 1, on.bottom);
        if (!(from < to)) {
            topIsRowTop = false;
            continue;
        }
        if (!topIsRowTop)
            geo.cast(top, from);
        geo.cast(bottom, to);
        for (std::size_t i = 0; i < h.size(); ++i)
            h[i] = geo.integral(i, top, bottom);
        // The plane's outline on screen is convex: a pixel lies wholly on it when its four
        // corners do.
        const bool rowOnLine = from == y && to == y + 1 && top.line && bottom.line;
        const double grey = clearGrey * (1.0 - (to - from));
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x, l = static_cast<std::size_t>(x);
            e.value[i] = width * (h[l + 1] - h[l]) + grey;
            e.wholly[i] = rowOnLine && top.s[l] >= 0 && top.s[l] <= 1 && top.s[l + 1] >= 0 && top.s[l + 1] <= 1 &&
                          bottom.s[l] >= 0 && bottom.s[l] <= 1 && bottom.s[l + 1] >= 0 && bottom.s[l + 1] <= 1;
        }
        std::swap(top, bottom);
        topIsRowTop = to == y + 1;
    }
    return e;
}

std::string errorWords(const BandError &b)
{
    if (b.pixels == 0)
        return "-";
    char s[32];
    std::snprintf(s, sizeof s, "%.1f", b.error);
    return s;
}

WindowError windowError(const ProgramRecord &p, const ExactPicture &exact, const Picture &shown)
{
    if (shown.width != exact.width || shown.height != exact.height)
        throw std::invalid_argument("the picture and the box picture differ in size");
    WindowError w;
    const std::vector<Band> bandList = bandsOf(p);
    const std::size_t bands = bandList.size();
    std::vector<double> bandSum(bands, 0.0);
    w.bands.resize(bands);
    for (std::size_t b = 0; b < bands; ++b) {
        w.bands[b].nearDepth = bandList[b].nearDepth;
        w.bands[b].farDepth = bandList[b].farDepth;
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
        const int b = depthBandOf(p, r.depth);
        if (b >= 0) {
            bandSum[static_cast<std::size_t>(b)] += rowSum;
            w.bands[static_cast<std::size_t>(b)].pixels += r.pixels;
        }
    }
    w.all.error = w.all.pixels > 0 ? allSum / static_cast<double>(w.all.pixels) : 0;
    for (std::size_t b = 0; b < bands; ++b)
        w.bands[b].error = w.bands[b].pixels > 0 ? bandSum[b] / static_cast<double>(w.bands[b].pixels) : 0;
    return w;
}

}  // namespace model
