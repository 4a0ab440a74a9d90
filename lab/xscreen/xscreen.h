// SPDX-License-Identifier: MIT
// An X display as the harness sees it: the client windows on it and the top-level windows that hold
// them (with or without a window manager), their pixels read back, keys typed into them, and which
// process made one.
#pragma once

#include "clock.h"
#include "picture.h"
#include "result.h"

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

namespace xscreen {

using common::Deadline;
using common::Result;
using model::Picture;

struct WindowInfo {
    Window id = 0;     // the program's own window
    Window frame = 0;  // the top-level window holding it: a window manager's frame, or the window itself
    std::string title;
    int x = 0, y = 0, width = 0, height = 0;  // position relative to the root window
    bool mapped = false;
};

// Opens a display (nullptr or "" for $DISPLAY) with the error handling below in place; nullptr
// if it cannot be opened.
Display *openDisplay(const std::string &name);

// Why a display could not be opened: a server answers there but refused us (no authorization,
// typically, as under sudo), or no server answers at all.
enum class Unreached { refused, nobody };
Unreached whyUnreached(const std::string &name);
// The same in words for the user: the display's name, what happened and what to do.
std::string unreachedWords(const std::string &name);

// X protocol errors (a window that went away while it was looked at, say) are counted rather than
// ending the process, as Xlib's default handler would; takeErrors returns and clears the text of
// those seen since the last call.
int errorCount();
std::string takeErrors();

// The titled client windows on the screen, in creation order (X hands a client rising ids). Under
// a reparenting window manager each sits inside a frame; both are found.
std::vector<WindowInfo> clientWindows(Display *dpy);
std::vector<WindowInfo> mappedWindows(Display *dpy);
// One client window as it is now, found by its id, with the top-level window that holds it; one with
// id 0 if it is gone.
WindowInfo windowInfo(Display *dpy, Window id);

// The process that made a window, as the X server knows it (a local client's), or 0.
int clientPid(Display *dpy, Window w);

// The screen area that holds every one of the windows, within the screen.
struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};
Area areaOf(Display *dpy, const std::vector<WindowInfo> &windows);

// Reads a rectangle of a window (or the root); a failed Result holds the X server's refusal.
Result<Picture> read(Display *dpy, Window w, int x, int y, int width, int height);
Result<Picture> read(Display *dpy, const WindowInfo &w);
// How far apart two reads of a settled window are.
constexpr int settleGapMs = 150;
// Reads a window until two reads settleGapMs apart agree, or until `until`; true if they did. `out`
// holds the last read either way. For a program that says nothing of when it has drawn (one not
// watched by the probe, or run where the probe cannot follow it), the pictures alone tell.
bool readSettled(Display *dpy, const WindowInfo &w, Picture &out, Deadline until);

// Asks for a window to be raised above the others (its frame, under a window manager, which may
// carry it out later).
void raise(Display *dpy, const WindowInfo &w);
// Whether no other mapped top-level window lies over any part of it.
bool onTop(Display *dpy, const WindowInfo &w);
// Whether one mapped top-level window above it covers the whole of it, as a maximized window or a
// stack of tiled ones does: a toolkit then may not draw it until it is shown.
bool coveredWhole(Display *dpy, const WindowInfo &w);

// Presses and releases each key in turn through XTest, as fast as the server takes them, wherever
// the input focus is; returns once the server has them all.
void typeKeys(Display *dpy, const std::vector<unsigned long> &keysyms);
// The same into a window, given the input focus first.
void pressKeys(Display *dpy, Window w, const std::vector<unsigned long> &keysyms);

// A point of the screen.
struct Point {
    int x = 0, y = 0;
};
// Moves the pointer to a point of the root window through XTest, as a hand on the mouse would.
void movePointer(Display *dpy, Point to);
// Moves the pointer there and clicks the first button (press and release); returns once the server
// has it all.
void click(Display *dpy, Point at);
// A point of the window (`margin` pixels in from its edges at least) that no mapped top-level window
// above it covers, borders and frames included: where a click reaches the window itself. None if
// every such point is covered.
std::optional<Point> uncoveredPoint(Display *dpy, const WindowInfo &w, int margin = 10);
// The same worked out from the window's area and the areas over it: the first such point, row by row
// from the top left.
std::optional<Point> uncoveredPoint(const Area &window, const std::vector<Area> &over, int margin);

// Asks the program to close a window the way a window manager does (WM_DELETE_WINDOW).
void closeWindow(Display *dpy, Window w);
// Puts a window in the state a window manager records on the windows it has taken on (WM_STATE;
// NormalState or IconicState): what a toolkit may wait for before it goes on, as Wine does when
// it unmaps a window.
void setWmState(Display *dpy, Window w, long state);

}  // namespace xscreen
