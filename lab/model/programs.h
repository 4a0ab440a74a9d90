// SPDX-License-Identifier: MIT
// What each program must do, written out from its description: the one record of the programs'
// windows, texture, plane and distance rule that the tests, the tools and the benchmark use.
#pragma once

#include <string>
#include <vector>

namespace model {

enum class Filter { pointSampling, bilinear, mipmapNearest, mipmapLinear };

// What a filter mode sets up in a window's context, by the GL names of the filters.
struct FilterSetUp {
    Filter mode;
    const char *magFilter;
    const char *minFilter;
    bool mipmap;  // a GLU-built mipmap chain rather than one level
};

const FilterSetUp &setUpOf(Filter mode);
bool mipmapped(Filter mode);
const char *modeName(Filter mode);  // "point sampling", ... for messages

struct WindowRecord {
    std::string title;
    int width, height, x, y;
    Filter mode;
    int code;  // the mode code the program stores before the window's set-up
};

struct ProgramRecord {
    std::string name;
    std::vector<WindowRecord> windows;  // in creation order
    int texSize;                        // N: the texture is N x N texels
    int stripeBit;                      // column j is black where j & stripeBit is set; also the stripes' width
    double farPlane;
    double farEdgeY, farEdgeZ;       // far edge of the plane (t = 1), at x = -1 and 1
    bool nicestHint;                 // nicest perspective correction asked for
    std::vector<double> depthBands;  // edges of the depth bands that filter errors are given in, holding
                                     // every depth the plane shows at any distance the keys reach
};

extern const ProgramRecord filtergrid;
extern const ProgramRecord filterrow;

// A depth band, from its near edge to its far edge.
struct Band {
    double nearDepth, farDepth;
};
// The program's depth bands, near to far.
std::vector<Band> bandsOf(const ProgramRecord &p);
// A band as the tables name it: "depth 1-2".
std::string bandName(const Band &b);

// The depth band holding a depth: each from its near edge up to, not including, its far edge, the
// last one with its far edge; -1 for a depth outside them all.
int depthBandOf(const ProgramRecord &p, double depth);

// The stripe rule: texture column j is white (255) where j & stripeBit is clear, black (0) where
// it is set; every row alike.
int texelValue(const ProgramRecord &p, int column);
// The texel value at texture coordinate s, with repeat wrap (s = 1 is column 0 again).
int valueAt(const ProgramRecord &p, double s);
// The stripe that holds texture coordinate s, counted from s = 0 (stripe 0 white, 1 black, and so
// on), beyond [0, 1] as the repeat wrap continues them.
int stripeAt(const ProgramRecord &p, double s);

// The first window of a program showing a filter mode; throws if it has none.
const WindowRecord &windowOf(const ProgramRecord &p, Filter mode);
int mipmapWindows(const ProgramRecord &p);

// The failure report: the message once per mipmapped window, without line breaks, as standard
// output holds it when every mipmap build fails.
constexpr const char *failureMessage = "creating mipmap failed";
std::string failureReport(const ProgramRecord &p);

// The distance rule of the arrow keys.
struct DistanceRule {
    double step;
    double nearBound;  // a new distance must stay below this
    double farBound;   // and above this
};
constexpr DistanceRule distanceRule = {
    0.1,   // step
    0.1,   // near bound
    -9.9,  // far bound
};
constexpr float startDistance = 0.0f;

// One key: +1 for Up, -1 for Down, 0 for any other. A refused step leaves the distance as it is.
float nextDistance(float distance, int direction);
// Where a walk of `steps` presses of one direction ends.
float walk(float distance, int direction, int steps);
float farthestDistance();  // Down from the start until refused
int farthestSteps();       // how many Down steps that takes
float nearestDistance();   // then Up until refused

}  // namespace model
