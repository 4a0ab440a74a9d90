// SPDX-License-Identifier: MIT
// How a window's picture is judged against the plane's geometry: where the background must show,
// and, for point sampling, which stripe every pixel must show.
#pragma once

#include "picture.h"
#include "programs.h"

#include <string>

bool isGrey(const unsigned char *p);  // the clear colour: 0.5 reads back as 127 or 128
bool isPure(const unsigned char *p);  // pure black or pure white

// Pixels off the plane must be the clear grey; with `pointSampled`, pixels on the plane must be
// pure black or white and, where a pixel and its neighbours sample one stripe, that stripe's
// colour. Pixels next to an edge of the plane are not judged.
struct Comparison {
    int judged = 0;
    int notGrey = 0;      // background pixels that are not the clear colour
    int greyOnPlane = 0;  // plane pixels that show the clear colour (point sampling only)
    int notPure = 0;      // plane pixels that are neither black nor white (point sampling only)
    int wrongStripe = 0;  // plane pixels of the wrong stripe colour (point sampling only)
    int stripesJudged = 0;
    std::string first;  // the first mismatch, for the failure message
    bool clean() const { return notGrey + greyOnPlane + notPure + wrongStripe == 0; }
};

Comparison compare(const model::ProgramRecord &p, const model::Picture &picture, double distance, bool pointSampled);
