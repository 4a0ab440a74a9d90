// SPDX-License-Identifier: MIT
// Wine for the tests: a prefix made in a folder of the test's own, with its HOME, settings and
// TMPDIR (where Wine keeps its server's folder) there too, on a private Xvfb, and the prefix's
// server run as a child of the test, which keeps it until the test ends it; and a Windows program
// run under it, whose windows are waited for on the X server's word and whose pictures are taken
// once two reads agree (the probe cannot be put into a Windows program).
#pragma once

#include "process.h"
#include "result.h"
#include "server.h"
#include "timeouts.h"
#include "xscreen.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// freeglut for Windows puts a window's outer corner at the point asked for, so its client area sits
// one frame lower and to the right: Wine's default metrics for an overlapped window, a 4-pixel
// border and a 19-pixel caption.
constexpr xscreen::Point wineFrame = {4, 23};

// Wine waits up to two seconds for each window it takes down until a window manager has said that
// the window is withdrawn. The tests set WM_STATE on the program's windows as a window manager
// would, after which a closed program ends here in under half a second; without it, as on a display
// with no window manager, 2 s a window (measured: 6.3 s for filterrow's three, 8.3 s for
// filtergrid's four). A program's end is waited for as long as Wine may take down its windows, and
// the bound on a program's end on top of that.
constexpr int wineWithdrawMs = 2000;
inline int wineEndMs(std::size_t windows)
{
    return static_cast<int>(windows) * wineWithdrawMs + common::timeouts::end();
}

// The process names of Wine's own programs and server (as /proc's comm gives them).
const std::vector<std::string> &wineProcessNames();

class Wine {
public:
    Wine() = default;
    ~Wine() { (void)stop(); }
    Wine(const Wine &) = delete;
    Wine &operator=(const Wine &) = delete;

    // Starts the X server and Wine's server, and starts making the prefix (wineboot --init), which
    // takes some seconds: ready() waits for it.
    common::Outcome start();
    common::Outcome ready(int timeoutMs = common::timeouts::command());
    // Ends every Wine process the way Wine does (wineserver -k) and waits until its server has gone;
    // removes the folder. Fails saying what of Wine is left, if anything.
    common::Outcome stop();

    const std::string &display() const { return server_.display(); }
    // The environment a program under Wine is given.
    std::vector<std::string> environment() const;
    // What Wine's server and wineboot wrote.
    std::string log() const { return log_ ? log_->contents() : ""; }

private:
    common::Outcome waitForServer(int timeoutMs);

    xscreen::XServer server_;
    std::unique_ptr<process::TempDir> folder_;
    std::optional<process::HiddenFile> log_;
    process::Child wineserver_, wineboot_;
    std::optional<common::Outcome> booted_;
};

// A program of the Windows build under Wine.
class WineProgram {
public:
    common::Outcome start(const Wine &wine, const std::string &exe, const std::vector<std::string> &args);
    // The mapped titled windows the program has made, as they are now.
    std::vector<xscreen::WindowInfo> windows(Display *dpy) const;
    // Until the program has mapped a window of each title, or `timeoutMs` passes, or it ends: its
    // windows, in the order of the titles. Each is given WM_STATE as a window manager would give it
    // (without it Wine waits two seconds for each window it unmaps).
    common::Result<std::vector<xscreen::WindowInfo>> waitWindows(Display *dpy, const std::vector<std::string> &titles,
                                                                 int timeoutMs = common::timeouts::start());

    // Its process under Wine: whether it runs, its end, its wait status.
    process::Child &process() { return process_; }
    std::string output() const;

private:
    process::Child process_;
};
