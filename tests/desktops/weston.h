// SPDX-License-Identifier: MIT
// weston for the tests: its x11 backend in a window on a private Xvfb larger than weston's output
// (the outer server, which gives it a keyboard and a pointer through XTest), with XWayland for X
// programs; its runtime folder, home and log in a folder of the test's own. And where weston puts
// an X window: its frame, and its rule for a window that asks for (0, 0).
#pragma once

#include "process.h"
#include "programs.h"
#include "result.h"
#include "server.h"
#include "xscreen.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// weston's frame around an X window (its theme's): a 6-pixel border and a 27-pixel title bar, and
// around that a 32-pixel margin for the shadow, part of the frame's own X window.
constexpr xscreen::Point westonFrame = {6, 27};
constexpr int westonShadow = 32;
// weston's output, within the outer server's larger screen.
constexpr int westonWidth = 1280, westonHeight = 1024;
constexpr xscreen::Screen outerScreen = {1600, 1200, 24};

// Where weston puts the client area of a window that asks for the row's place: the frame at that
// point, so the client area one frame in. A window that asks for (0, 0) asks for no place at all, by
// weston's rule, and weston's shell places it itself: none.
std::optional<xscreen::Point> westonPlace(const model::WindowRecord &row);
// Whether weston's shell may have placed a window there itself: its frame and shadow lie on the
// output whole (within the work area, below the panel, once the panel is up).
bool placeable(const xscreen::WindowInfo &w);

// The process names of weston, its clients and XWayland (as /proc's comm gives them).
const std::vector<std::string> &westonProcessNames();

class Weston {
public:
    Weston() = default;
    ~Weston() { (void)stop(); }
    Weston(const Weston &) = delete;
    Weston &operator=(const Weston &) = delete;

    // Starts the outer server, and weston on it; ready once its Wayland socket is there and its log
    // says which display X programs connect to (XWayland itself starts with the first of them).
    common::Outcome start();
    // Ends weston (SIGTERM), which ends XWayland and its clients; fails saying how it ended, if not
    // with status 0, or what of it is left.
    common::Outcome stop();

    // The display XWayland serves, ":N".
    const std::string &xDisplay() const { return xDisplay_; }
    // The outer server, where weston's own window is and the pointer and keys go in.
    const std::string &outerDisplay() const { return outer_.display(); }
    pid_t pid() const { return weston_.pid(); }
    std::string log() const;

private:
    xscreen::XServer outer_;
    std::unique_ptr<process::TempDir> folder_;
    process::Child weston_;
    std::string xDisplay_;
};
