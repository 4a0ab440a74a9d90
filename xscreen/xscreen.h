// SPDX-License-Identifier: MIT
// An X display as the harness sees it: the client windows on it and the top-level windows that hold
// them (with or without a window manager), their pixels read back, keys typed into them, and which
// process made one.
#pragma once

#include "picture.h"
#include "result.h"

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace xscreen {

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

// Asks for a window to be raised above the others (its frame, under a window manager, which may
// carry it out later).
void raise(Display *dpy, const WindowInfo &w);
// Whether no other mapped top-level window lies over any part of it.
bool onTop(Display *dpy, const WindowInfo &w);
// Whether one mapped top-level window above it covers the whole of it, as a maximized window or a
// stack of tiled ones does: a toolkit then may not draw it until it is shown.
bool coveredWhole(Display *dpy, const WindowInfo &w);

// Gives a window the input focus and presses and releases each key in turn through XTest, as
// fast as the server takes them; returns once the server has them all.
void pressKeys(Display *dpy, Window w, const std::vector<unsigned long> &keysyms);

}  // namespace xscreen
