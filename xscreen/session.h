// SPDX-License-Identifier: MIT
// One program on an X display, watched: a private Xvfb (or a display of the user's), the real
// program with its output kept and the probe preloaded, and an Xlib connection for looking at its
// windows and typing into them.
//
// Every wait is on an exact sign: the probe notes each callback the program runs and each picture
// its GL driver puts into a window once the X server has it, so a wait ends as soon as the
// program has done what was asked, and a window's picture is read only once the server holds it.
// (A driver that presents some way the probe does not see, as a GPU's may on a user's display,
// has put no picture two seconds after drawing: from then on the end of a draw stands for its
// arrival.)
#pragma once

#include "process.h"
#include "server.h"
#include "xscreen.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace xscreen {

// One line of the probe (see probe.cpp).
struct Note {
    std::string what;
    unsigned long drawable = 0;
    long long start = 0, end = 0;  // monotonic nanoseconds
    std::vector<long long> values;
    std::string text;  // the rest of the line, for renderer
};

struct Launch {
    std::vector<std::string> args;
    std::vector<std::string> env;      // NAME=value
    std::vector<std::string> preload;  // libraries to preload after the probe
    std::vector<std::string> wrapper;  // a command line the program runs under (valgrind, say)
    std::vector<int> keepFds;          // descriptors the program (or its wrapper) inherits
    // The program's standard output and error: kept (programStdout, programStderr) or as given.
    Stdio out = {Stdio::file, -1}, err = {Stdio::file, -1};
    bool stdinClosed = false;  // else /dev/null
};

// What a batch of keys did: special-key callbacks run, and draws among them, in all and by window.
struct KeyResult {
    int specials = 0;
    int draws = 0;
    std::map<unsigned long, int> drawsIn;
};

class Session {
public:
    Session() = default;
    ~Session() { stop(); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Each returns false with error() saying why.
    bool startServer();                        // a private Xvfb (see XServer)
    bool useDisplay(const std::string &name);  // a display that is already there
    bool startProgram(const std::string &path, const Launch &launch = {});

    // Until `count` titled windows are mapped, each drawn at least once, with its picture on the
    // server.
    bool waitDrawn(std::size_t count, int timeoutMs = 20000);

    std::vector<WindowInfo> windows() { return clientWindows(dpy_); }
    // The window with that title, or one with id 0.
    WindowInfo window(const std::string &title);

    // Exposes each window (XClearArea, as when it is uncovered) and waits until every one has
    // drawn since and its picture is on the server.
    bool expose(const std::vector<WindowInfo> &ws, int timeoutMs = 20000);
    // The same through an Expose event sent to the program, which reaches it however the windows
    // are stacked: once every window has drawn since, everything sent before has been worked
    // through.
    bool settle(const std::vector<WindowInfo> &ws, int timeoutMs = 20000);
    // Raises a window, has it redrawn and reads it.
    bool look(const WindowInfo &w, Picture &out, int timeoutMs = 20000);
    // Types keys into a window and waits until the program has worked through them.
    bool press(const WindowInfo &w, const std::vector<unsigned long> &keysyms, KeyResult &result,
               int timeoutMs = 20000);
    // Resizes a window and waits for its reshape to that size and its redraw.
    bool resize(const WindowInfo &w, int width, int height, int timeoutMs = 20000);

    // Runs until `done` holds, reading the probe meanwhile; false, with error() naming `what`, on
    // a timeout or when the program ends first.
    bool waitFor(const std::function<bool()> &done, int timeoutMs, const std::string &what);

    // The GL_RENDERER the program draws with, once it has drawn ("" before, or without the probe).
    std::string renderer();
    // The probe's notes so far (read on every wait, and here).
    const std::vector<Note> &notes();
    // What the special keys did from note `mark` on.
    KeyResult keysSince(std::size_t mark);
    // Draws noted into a window (its glFlush calls) since the start.
    int flushes(Window w) const;

    bool running();
    // Waits for the program to end; false if it is still running after `timeoutMs`.
    bool waitExit(int timeoutMs, int &status);
    // Asks the program to close a window the way a window manager does (WM_DELETE_WINDOW).
    void closeWindow(const WindowInfo &w);
    // If the program still runs: closes its first window and waits up to `timeoutMs` for the end.
    void closeProgram(int timeoutMs = 10000);
    // Ends the private X server under the running program (the session's own connection first).
    void loseServer();

    pid_t programPid() const { return program_; }
    // A field of the program's /proc status in kB (VmRSS, VmHWM), or -1.
    long programMemoryKb(const char *field) const;
    std::string programStdout() const;
    std::string programStderr() const;

    Display *display() const { return dpy_; }
    const std::string &displayName() const { return displayName_; }
    const std::string &error() const { return error_; }

    void stop();

private:
    bool fail(const std::string &message);
    bool connect(const std::string &name);
    // Reads what the probe has written, waiting up to `waitMs` for something new.
    void pump(int waitMs);
    void take(const std::string &line);
    std::string state(const std::vector<WindowInfo> &ws);
    int puts(Window w) const;  // pictures put into a window since the start
    bool arrived(Window w);
    bool displayedSince(Window w, std::size_t mark) const;
    bool redrawnSince(const std::vector<WindowInfo> &ws, std::size_t mark, int timeoutMs);

    XServer server_;
    bool ownServer_ = false;
    Display *dpy_ = nullptr;
    std::string displayName_, error_;

    pid_t program_ = -1;
    bool exited_ = false;
    int exitStatus_ = 0;
    std::unique_ptr<HiddenFile> out_, err_;
    int notesFd_ = -1;
    std::string pending_;
    std::vector<Note> notes_;
    std::map<unsigned long, int> flushes_, puts_;
    std::map<unsigned long, std::pair<long long, long long>> lastPut_;  // width and height
    long long firstFlushNs_ = 0;                                        // the end of the program's first draw
    bool putsUnseen_ = false;  // the driver puts its pictures some way the probe does not see
};

// The probe library this build preloads; PROBE_PATH names it when known at build time.
const char *probePath();

}  // namespace xscreen
