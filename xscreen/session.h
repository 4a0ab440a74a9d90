// SPDX-License-Identifier: MIT
// One program on an X display, watched: a private Xvfb (or a display of the user's), the real
// program with the probe preloaded (watched.h), and an Xlib connection for looking at the windows
// the program made and typing into them. Other clients' windows on the display are left alone.
//
// Every wait is on an exact sign: the probe notes each callback the program runs and each picture
// its GL driver puts into a window once the X server has it (notelog.h), so a wait ends as soon as
// the program has done what was asked, and a window is read only once the picture of its last draw
// covers it on the server. (A driver that presents some way the probe does not see, as a GPU's may on
// a user's display, has put no picture two seconds after drawing: from then on the end of a draw
// stands for its arrival.)
#pragma once

#include "launch.h"
#include "notelog.h"
#include "programs.h"
#include "server.h"
#include "watched.h"
#include "xscreen.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace xscreen {

class Session {
public:
    Session() = default;
    ~Session() { stop(); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Each returns false with error() saying why.
    bool startServer();                        // a private Xvfb (see XServer)
    bool useDisplay(const std::string &name);  // a display that is already there; fails at once if not
    bool startProgram(const std::string &path, const Launch &launch = {});

    // Until the program has made `count` windows, each mapped and drawn at least once, with its
    // picture on the server.
    bool waitDrawn(std::size_t count, int timeoutMs = 20000);

    // The windows the program made, in the order it made them, as they are now.
    std::vector<WindowInfo> windows();
    // The program's window with that title, or one with id 0.
    WindowInfo window(const std::string &title);
    // The program's windows in the order its record lists them; false, with error() naming the one
    // missing, unless every one is there.
    bool windows(const model::Program &p, std::vector<WindowInfo> &out);

    // Exposes each window (XClearArea, as when it is uncovered) and waits until every one has drawn
    // since and its picture is on the server.
    bool expose(const std::vector<WindowInfo> &ws, int timeoutMs = 20000);
    // The same through an Expose event sent to the program, which reaches it however the windows
    // are stacked: once every window has drawn since, everything sent before has been worked
    // through.
    bool settle(const std::vector<WindowInfo> &ws, int timeoutMs = 20000);
    // Raises a window and waits until nothing lies over it: a window manager raises it when it
    // gets to it, and says so by restacking its frame.
    bool raiseOnTop(const WindowInfo &w, int timeoutMs = 20000);
    // Raises a window, has it redrawn and reads it.
    bool look(const WindowInfo &w, Picture &out, int timeoutMs = 20000);
    // Types keys into a window and waits until the program has worked through them.
    bool press(const WindowInfo &w, const std::vector<unsigned long> &keysyms, KeyResult &result,
               int timeoutMs = 20000);
    // Resizes a window and waits for its reshape to that size and its redraw.
    bool resize(const WindowInfo &w, int width, int height, int timeoutMs = 20000);

    // Runs until `done` holds, taking the probe's notes meanwhile; false, with error() naming
    // `what`, on a timeout or when the program ends first.
    bool waitFor(const std::function<bool()> &done, int timeoutMs, const std::string &what);

    // The probe's notes so far (taken on every wait, and here).
    const NoteLog &log();
    // The GL_RENDERER the program draws with, once it has drawn ("" before, or without the probe).
    std::string renderer() { return log().renderer(); }

    bool running() { return program_.running(); }
    // Waits for the program to end; false if it is still running after `timeoutMs`.
    bool waitExit(int timeoutMs, int &status) { return program_.waitExit(timeoutMs, status); }
    // Asks the program to close a window the way a window manager does (WM_DELETE_WINDOW).
    void closeWindow(const WindowInfo &w);
    // If the program still runs: closes its first window and waits up to `timeoutMs` for the end.
    void closeProgram(int timeoutMs = 10000);
    // Ends the private X server under the running program (the session's own connection first).
    void loseServer();

    pid_t programPid() const { return program_.pid(); }
    long programMemoryKb(const char *field) const { return program_.memoryKb(field); }
    std::string programStdout() const { return program_.stdoutText(); }
    std::string programStderr() const { return program_.stderrText(); }

    // Keeps the last `count` pictures looked at, with the window's title, for a failure report.
    void keepLooks(std::size_t count) { keep_ = count; }
    const std::deque<std::pair<std::string, Picture>> &looked() const { return looked_; }

    Display *display() const { return dpy_; }
    const std::string &displayName() const { return displayName_; }
    const std::string &error() const { return error_; }

    void stop();

private:
    bool fail(const std::string &message);
    bool connect(const std::string &name);
    std::string state();
    // Whether the picture of the window's last draw is on the server and covers it.
    bool arrived(const WindowInfo &w);
    // Until every window has drawn since note `mark` and its picture is on the server. A window
    // whose picture since came out smaller than itself (a driver may draw the first frame after a
    // resize into its old buffer) is sent another Expose, up to a few times.
    bool redrawnSince(const std::vector<WindowInfo> &ws, std::size_t mark, int timeoutMs);
    void sendExpose(const WindowInfo &w);

    XServer server_;
    bool ownServer_ = false;
    Display *dpy_ = nullptr;
    std::string displayName_, error_;
    WatchedProgram program_;
    std::size_t keep_ = 0;
    std::deque<std::pair<std::string, Picture>> looked_;
};

}  // namespace xscreen
