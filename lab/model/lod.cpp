// SPDX-License-Identifier: MIT
// The levels of detail in closed form; see lod.h.
//
// castPoint's cast, with u_n = 2 px / W - 1 and v_n = 1 - 2 py / H the point's normalised
// coordinates, a = farEdgeY + 1, b = farEdgeZ + 1 and k = (1 - distance) a - b:
//   depth = k / (a + b v_n),  t = (v_n (1 - distance) + 1) / (a + b v_n),  s = (depth u_n + 1) / 2.
// So t and the depth depend on the row alone, with dt/dv_n = k / (a + b v_n)^2 and
// d depth/dv_n = -b k / (a + b v_n)^2, and s is affine in the column:
//   ds/dpx = depth / W,  ds/dpy = u_n b k / (H (a + b v_n)^2),  dt/dpx = 0,  dt/dpy = -2 k / (H (a + b v_n)^2).
#include "lod.h"

#include "plane.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace model {

Derivatives derivativesAt(const ProgramRecord &p, int width, int height, double distance, double px, double py)
{
    Derivatives d;
    const Hit h = castPoint(p, width, height, distance, px, py);
    if (!h.line)
        return d;
    const double u = 2.0 * px / width - 1.0;
    const double v = 1.0 - 2.0 * py / height;
    const double a = p.farEdgeY + 1.0, b = p.farEdgeZ + 1.0;
    const double k = (1.0 - distance) * a - b;
    const double denom = a + v * b;
    const double q = k / (height * denom * denom);
    const double n = p.texSize;
    d.line = true;
    d.dudx = n * h.depth / width;
    d.dudy = n * u * b * q;
    d.dvdx = 0;
    d.dvdy = n * -2.0 * q;
    return d;
}

double ruleLod(const Derivatives &d)
{
    return std::log2(std::max(std::hypot(d.dudx, d.dvdx), std::hypot(d.dudy, d.dvdy)));
}

double idealLod(const Derivatives &d)
{
    return std::log2(std::fabs(d.dudx) + std::fabs(d.dudy));
}

namespace {

// m_u and m_v: the larger rate of change of u, and of v.
double largerOfU(const Derivatives &d)
{
    return std::max(std::fabs(d.dudx), std::fabs(d.dudy));
}

double largerOfV(const Derivatives &d)
{
    return std::max(std::fabs(d.dvdx), std::fabs(d.dvdy));
}

}  // namespace

double lowestLod(const Derivatives &d)
{
    return std::log2(std::max(largerOfU(d), largerOfV(d)));
}

double highestLod(const Derivatives &d)
{
    return std::log2(largerOfU(d) + largerOfV(d));
}

LodMap lodMap(const ProgramRecord &p, int width, int height, double distance)
{
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("level map of an empty window");
    LodMap m;
    m.width = width;
    m.height = height;
    const std::size_t n = static_cast<std::size_t>(width) * height;
    m.rule.assign(n, 0.0);
    m.ideal.assign(n, 0.0);
    m.lowest.assign(n, 0.0);
    m.highest.assign(n, 0.0);
    m.centre.assign(n, 0);
    m.wholly.assign(n, 0);
    m.depth.assign(static_cast<std::size_t>(height), 0.0);
    // Whether each pixel corner lies on the plane: the plane's outline on screen is convex, so a
    // pixel lies wholly on it when its four corners do.
    const std::size_t corners = static_cast<std::size_t>(width) + 1;
    std::vector<unsigned char> above(corners), below(corners);
    const auto cornerRow = [&](int y, std::vector<unsigned char> &on) {
        for (int x = 0; x <= width; ++x)
            on[static_cast<std::size_t>(x)] = castPoint(p, width, height, distance, x, y).plane;
    };
    cornerRow(0, above);
    for (int y = 0; y < height; ++y) {
        m.depth[static_cast<std::size_t>(y)] = rowDepth(p, height, distance, y);
        cornerRow(y + 1, below);
        for (int x = 0; x < width; ++x) {
            const std::size_t i = m.index(x, y), l = static_cast<std::size_t>(x);
            const double px = x + 0.5, py = y + 0.5;
            const Derivatives d = derivativesAt(p, width, height, distance, px, py);
            if (d.line) {
                m.rule[i] = ruleLod(d);
                m.ideal[i] = idealLod(d);
                m.lowest[i] = lowestLod(d);
                m.highest[i] = highestLod(d);
            }
            m.centre[i] = castPoint(p, width, height, distance, px, py).plane;
            m.wholly[i] = above[l] && above[l + 1] && below[l] && below[l + 1];
        }
        std::swap(above, below);
    }
    return m;
}

int mipmapLevels(const ProgramRecord &p)
{
    int levels = 1;
    for (int size = p.texSize; size > 1; size /= 2)
        ++levels;
    return levels;
}

int nearestMipmapLevel(double lambda, int topLevel)
{
    if (!(lambda > 0.5))
        return 0;
    if (lambda > topLevel + 0.5)
        return topLevel;
    // ceil(lambda + 1/2) - 1 as ceil(lambda - 1/2): lambda - 1/2 is exact where lambda > 1/2 (it
    // stays in lambda's binade or drops to an exact one), lambda + 1/2 may round a lambda just past
    // d + 1/2 down onto d + 1.
    return static_cast<int>(std::ceil(lambda - 0.5));
}

double linearMipmapLod(double lambda, int topLevel)
{
    if (!(lambda > 0))
        return 0;
    return std::min(lambda, static_cast<double>(topLevel));
}

}  // namespace model
