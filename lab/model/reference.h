// SPDX-License-Identifier: MIT
// The box picture of a window, and how far a window's read-back picture is from it.
//
// The box picture shows in every pixel the stripe texture averaged over the pixel's square: what a
// box filter gives, and what supersampling with equal weights over the pixel converges to. It is
// computed in closed form, exactly: over the whole of each pixel, the texel under each point of it
// (repeat wrap), or the clear grey where the point misses the plane or is clipped, integrated from
// the plane's projection, with no sampling (hence ExactPicture). It is a yardstick, not what a
// perfect filter would show: a box is a poor low-pass filter, whose response lets through much of
// the stripes beyond what the pixel grid can hold, so the box picture keeps moiré of its own, and a
// filter's distance from it mixes blur and aliasing with resembling a box. The lens (lens.h)
// tells the two apart on a window's own pixels.
#pragma once

#include "picture.h"
#include "plane.h"
#include "programs.h"

#include <cstddef>
#include <string>
#include <vector>

namespace model {

constexpr double clearGrey = 127.5;  // the clear colour, 0.5, on the 0-255 scale

struct ExactPicture {
    int width = 0, height = 0;
    std::vector<double> value;          // 0-255, row after row from the top
    std::vector<unsigned char> wholly;  // 1 where the pixel lies wholly on the plane
    std::vector<double> depth;          // each row's depth (rowDepth); 0 where the row misses the plane

    double at(int x, int y) const { return value[static_cast<std::size_t>(y) * width + x]; }
    bool whollyOnPlane(int x, int y) const { return wholly[static_cast<std::size_t>(y) * width + x] != 0; }
};

ExactPicture exactPicture(const ProgramRecord &p, int width, int height, double distance);

// The error of a window: the mean absolute difference between its red channel and the box
// picture, over the pixels wholly on the plane, in each of the program's depth bands (by row
// depth), over all of them, and row by row.
struct BandError {
    double nearDepth = 0, farDepth = 0;
    double error = 0;
    std::size_t pixels = 0;  // no pixel of the window falls in the band when 0
};

struct RowError {
    double depth = 0;
    double error = 0;
    std::size_t pixels = 0;
};

struct WindowError {
    std::vector<BandError> bands;  // one per depth band of the program, near to far
    BandError all;                 // every pixel wholly on the plane, at any depth (no edges set)
    std::vector<RowError> rows;    // rows with at least one pixel wholly on the plane, top to bottom
};

// The picture must have the box picture's size.
WindowError windowError(const ProgramRecord &p, const ExactPicture &exact, const Picture &shown);

// A band's error in the words the lab prints it in wherever it does: one decimal ("5.1"), "-" where
// no pixel falls in the band.
std::string errorWords(const BandError &b);

}  // namespace model
