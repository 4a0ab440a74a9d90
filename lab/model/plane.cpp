// SPDX-License-Identifier: MIT
// The plane's projection; see plane.h.
#include "plane.h"

#include <cmath>

namespace model {

Hit castPoint(const ProgramRecord &p, int width, int height, double distance, double px, double py)
{
    // 90 degree field of view and aspect 1.0: a point's normalised coordinates are the slopes of
    // its eye ray (u, v, -1), whatever the window's shape.
    const double u = 2.0 * px / width - 1.0;
    const double v = 1.0 - 2.0 * py / height;
    // The plane: x = -1 + 2s, y = -1 + (farEdgeY + 1)t, z = -1 + distance + (farEdgeZ + 1)t.
    const double a = p.farEdgeY + 1.0, b = p.farEdgeZ + 1.0;
    Hit h;
    const double denom = a + v * b;
    if (std::fabs(denom) < 1e-12)
        return h;
    h.t = (v * (1.0 - distance) + 1.0) / denom;
    h.depth = 1.0 - distance - b * h.t;
    h.s = (h.depth * u + 1.0) / 2.0;
    h.line = h.t >= 0 && h.t <= 1 && h.depth >= nearPlane && h.depth <= p.farPlane;
    h.plane = h.line && h.s >= 0 && h.s <= 1;
    return h;
}

double rowDepth(const ProgramRecord &p, int height, double distance, int row)
{
    // The depth depends on the row alone; the centre column stands for any.
    const Hit h = castPoint(p, 2, height, distance, 1.0, row + 0.5);
    return h.line ? h.depth : 0;
}

double farEdgeRow(const ProgramRecord &p, int height, double distance)
{
    const double v = p.farEdgeY / -(p.farEdgeZ + distance);
    return (1.0 - v) / 2.0 * height;
}

}  // namespace model
