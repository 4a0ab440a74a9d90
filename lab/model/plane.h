// SPDX-License-Identifier: MIT
// Where a program's plane lies on screen: the eye ray through a point of a window, cast through
// the fixed projection (90 degrees, aspect 1, near plane 1) onto the plane at a distance.
#pragma once

#include "programs.h"

namespace model {

constexpr double nearPlane = 1.0;

// Where the ray through a window point meets the plane, if it does within the clipping planes.
struct Hit {
    bool line = false;    // the point's row meets the plane within the clipping planes, at some s
    bool plane = false;   // and the point itself lies on it (s within the plane too)
    double s = 0, t = 0;  // texture coordinates
    double depth = 0;     // distance from the eye along the view axis
};

// (px, py) in pixels from the window's top-left corner; a pixel's centre is at (x + 0.5, y + 0.5).
Hit castPoint(const ProgramRecord &p, int width, int height, double distance, double px, double py);

// The depth of a pixel row: where the row's centre line meets the plane (0 if it misses).
double rowDepth(const ProgramRecord &p, int height, double distance, int row);

// The row, from the top, where the far edge shows at the window's centre column.
double farEdgeRow(const ProgramRecord &p, int height, double distance);

}  // namespace model
