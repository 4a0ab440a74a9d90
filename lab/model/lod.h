// SPDX-License-Identifier: MIT
// The mip level each pixel of a mipmapped window needs: the level of detail the GL rule gives, and
// the one the stripes call for, in closed form from the plane's projection; and the level a sampler
// takes from a level of detail.
//
// The rule, as GL's texture minification gives it: with the texture coordinates in texels,
// u = s N and v = t N, the scale factor rho is the longer of the footprint's two edges,
// (du/dx, dv/dx) and (du/dy, dv/dy), and lambda = log2 rho. The stripes vary along u alone, so
// what blurs or aliases them is the footprint's extent across them, |du/dx| + |du/dy|: the ideal
// lambda is its log2. Along the plane's far part the footprint is long in v, where nothing
// changes, and the rule picks a level too coarse; along its slanted sides the footprint leans
// across the stripes, and the rule, which takes the longer edge only, picks one too fine.
#pragma once

#include "programs.h"

#include <cstddef>
#include <vector>

namespace model {

// The texture coordinates' rates of change at a window point, in texels per pixel: x to the
// right, y down the window (the sign of y does not matter to a level).
struct Derivatives {
    bool line = false;  // the point's row meets the plane's line within the clipping planes
    double dudx = 0, dudy = 0, dvdx = 0, dvdy = 0;
};

// At (px, py) in pixels from the window's top-left corner, as castPoint takes them; exact
// derivatives of castPoint's (s, t), scaled to texels. They hold wherever the ray meets the
// plane's line, past the plane's sides too; where it misses the line they are 0.
Derivatives derivativesAt(const ProgramRecord &p, int width, int height, double distance, double px, double py);

double ruleLod(const Derivatives &d);   // log2 max(|(du/dx, dv/dx)|, |(du/dy, dv/dy)|)
double idealLod(const Derivatives &d);  // log2 (|du/dx| + |du/dy|)

// GL lets a renderer take for rho any f, continuous and increasing in each derivative's size, with
// max(m_u, m_v) <= f <= m_u + m_v, where m_u = max(|du/dx|, |du/dy|) and m_v = max(|dv/dx|, |dv/dy|):
// the levels of detail of those two ends, between which the rule's lies.
double lowestLod(const Derivatives &d);   // log2 max(m_u, m_v)
double highestLod(const Derivatives &d);  // log2 (m_u + m_v)

// The levels of detail of every pixel of a window, taken at the pixel's centre.
struct LodMap {
    int width = 0, height = 0;
    std::vector<double> rule, ideal;      // row after row from the top; 0 where the centre's row misses the line
    std::vector<double> lowest, highest;  // what GL allows for the rule, likewise
    std::vector<unsigned char> centre;    // 1 where the pixel's centre lies on the plane (a renderer fills it)
    std::vector<unsigned char> wholly;    // 1 where the pixel lies wholly on the plane
    std::vector<double> depth;            // each row's depth (rowDepth); 0 where the row misses the plane

    double ruleAt(int x, int y) const { return rule[index(x, y)]; }
    double idealAt(int x, int y) const { return ideal[index(x, y)]; }
    double lowestAt(int x, int y) const { return lowest[index(x, y)]; }
    double highestAt(int x, int y) const { return highest[index(x, y)]; }
    bool centreOnPlane(int x, int y) const { return centre[index(x, y)] != 0; }
    bool whollyOnPlane(int x, int y) const { return wholly[index(x, y)] != 0; }
    std::size_t index(int x, int y) const { return static_cast<std::size_t>(y) * width + x; }
};

LodMap lodMap(const ProgramRecord &p, int width, int height, double distance);

// The levels of the program's mipmap chain, N x N down to 1 x 1: log2 N + 1.
int mipmapLevels(const ProgramRecord &p);

// The level GL_NEAREST_MIPMAP_NEAREST samples at a level of detail, the base level being 0: level
// 0 up to lambda 1/2 (magnification included), then ceil(lambda + 1/2) - 1, so level d holds
// lambda in (d - 1/2, d + 1/2]; never past the top level.
int nearestMipmapLevel(double lambda, int topLevel);

// The level of detail GL_LINEAR_MIPMAP_LINEAR blends at: lambda within [0, topLevel], level
// floor of it and the next one, weighted by its fraction (magnification reads level 0).
double linearMipmapLod(double lambda, int topLevel);

}  // namespace model
