// What a program's windows must show, derived from its geometry: which pixels the plane covers
// for a window size and distance, and which stripe a pixel of the plane samples.
#pragma once

#include "xcapture.h"

#include <ostream>
#include <string>
#include <vector>

enum class Filter { point, bilinear, mipmapNearest, mipmapLinear };

struct SceneWindow {
    std::string title;
    int width, height, x, y;
    Filter filter;
};

struct Scene {
    std::string name;
    std::string path;  // the built program
    std::vector<SceneWindow> windows;
    int texSize;
    int stripeWidth;
    double farY, farZ;  // far edge of the plane
    double farPlane;
};

// Names a scene in test names and messages.
inline void PrintTo(const Scene *s, std::ostream *os)
{
    *os << s->name;
}

// Built from the programs' expectations (expected.h), with the path of the program under test.
const Scene &filtergridScene();
const Scene &filterrowScene();

// Where the ray through a pixel centre meets the plane, if it does within the clipping planes.
struct Hit {
    bool plane = false;
    double s = 0, t = 0;
    double depth = 0;  // distance along the view axis
};

Hit castPixel(const Scene &scene, int width, int height, double trans, double px, double py);

// The far edge's row (from the top) and the near edge's, at the window's centre column.
double farEdgeRow(const Scene &scene, int height, double trans);

bool isGrey(const unsigned char *p);  // the clear colour: 0.5 reads back as 127 or 128
bool isPure(const unsigned char *p);  // pure black or pure white

// Compares a window's picture with the geometry: pixels off the plane must be the clear grey;
// with `pointSampled`, pixels on the plane must be pure black or white, and where a pixel and
// its neighbours sample one stripe, that stripe's colour. Pixels next to an edge are not judged.
struct Comparison {
    int judged = 0;
    int notGrey = 0;      // background pixels that are not the clear colour
    int notPlane = 0;     // plane pixels showing the clear colour (point sampling only)
    int notPure = 0;      // plane pixels that are neither black nor white (point sampling only)
    int wrongStripe = 0;  // plane pixels of the wrong stripe colour (point sampling only)
    int stripesJudged = 0;
    std::string first;  // the first mismatch, for the failure message
    bool clean() const { return notGrey + notPlane + notPure + wrongStripe == 0; }
};

Comparison compare(const Scene &scene, const xcap::Picture &p, double trans, bool pointSampled);

// Plane pixels whose depth lies in [nearDepth, farDepth], away from the plane's edges.
std::vector<const unsigned char *> planeRegion(const Scene &scene, const xcap::Picture &p, double trans,
                                               double nearDepth, double farDepth);

struct Stats {
    std::size_t count = 0;
    double mean = 0, stddev = 0;
    double pure = 0;          // share of pure black or white pixels
    double intermediate = 0;  // share of values in [16, 239] other than the clear grey
    double grey = 0;          // share of 127 or 128
    double mipGrey = 0;       // share of values among 0, 127, 128, 255 (the texels of any mipmap level)
};

Stats stats(const std::vector<const unsigned char *> &pixels);
