// What each program must do, written out from its description: the one place the tests hold the
// window tables and the other values, for the tests with and without a display.
#pragma once

#include <string>
#include <vector>

struct ExpectedWindow {
    std::string title;
    int width, height, x, y;
    int code;
};

struct ExpectedFilter {
    int code;
    std::string magFilter, minFilter;
    bool mipmap;
};

struct Expected {
    std::string name;
    int texSize;
    int stripeWidth;
    double farPlane;
    double farEdgeY, farEdgeZ;  // the far edge of the plane, at x = -1 and 1
    bool nicestHint;
    std::vector<ExpectedWindow> windows;
    std::vector<ExpectedFilter> filters;
};

extern const Expected filtergridExpected;
extern const Expected filterrowExpected;

// The program's own main, renamed for the test build.
int program_main(int argc, char **argv);
