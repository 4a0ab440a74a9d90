// SPDX-License-Identifier: MIT
// A private virtual X server (Xvfb) on a display number it picks itself.
#pragma once

#include "process.h"

#include <string>

namespace xscreen {

using common::Outcome;

// The one screen of a server: room for either program's windows, at 24 bits, unless asked otherwise.
struct Screen {
    int width = 1280, height = 1024, depth = 24;
};
// A screen as Xvfb spells it, WIDTHxHEIGHTxDEPTH ("1366x768x24"): sizes from 64 to 8192, a depth
// Xvfb takes (8, 15, 16, 24, 30).
common::Result<Screen> screenOf(const std::string &spelt);

class XServer {
public:
    XServer() = default;
    ~XServer() { stop(); }
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    // Starts Xvfb with the screen given; fails, saying why (and how to install it when it is
    // missing), if no server came up within 15 s.
    Outcome start(const Screen &screen = {});
    // Ends the server, which removes its lock and socket on the way out.
    void stop();

    const std::string &display() const { return display_; }  // ":N"
    std::string log() const { return server_.log(); }

private:
    process::Child server_;
    std::string display_;
};

}  // namespace xscreen
