// What each program must do, written out from its description, for the tests that need no display.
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
    std::string farPlane;
    std::string farEdgeY, farEdgeZ;
    bool nicestHint;
    std::vector<ExpectedWindow> windows;
    std::vector<ExpectedFilter> filters;
};

extern const Expected expected;

// The program's own main, renamed for the test build.
int program_main(int argc, char **argv);
