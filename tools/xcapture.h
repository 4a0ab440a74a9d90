// Finding a program's top-level windows on an X display and reading their pixels back, shared by
// the capture command and the on-screen tests so that both look at windows the same way.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace xcap {

struct WindowInfo {
    Window id = 0;
    std::string title;
    int x = 0, y = 0, width = 0, height = 0;  // position relative to the root window
    bool mapped = false;
};

// An RGB picture, row after row from the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    const unsigned char *at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
    bool operator==(const Picture &o) const { return width == o.width && height == o.height && rgb == o.rgb; }
};

// The root's children that carry a title, in creation order (X hands a client rising ids).
std::vector<WindowInfo> titledWindows(Display *dpy);

// The mapped ones among them.
std::vector<WindowInfo> mappedWindows(Display *dpy);

// Reads a window's (or the root's) pixels in the given rectangle; false if X refuses.
bool read(Display *dpy, Window w, int x, int y, int width, int height, Picture &out);
bool read(Display *dpy, const WindowInfo &w, Picture &out);

// Reads until two reads `gap` milliseconds apart agree, or `timeoutMs` passes; true if settled.
bool readSettled(Display *dpy, const WindowInfo &w, Picture &out, int timeoutMs, int gapMs = 150);

// Raises a window and waits for it to redraw what was covered and settle.
bool raiseAndRead(Display *dpy, const WindowInfo &w, Picture &out, int timeoutMs);

// Writes an 8-bit RGB PNG; false, with `error` set, on failure.
bool writePng(const std::string &path, const Picture &p, std::string &error);

// A name fit for a file from a window title: letters and digits kept, anything else a dash.
std::string fileName(const std::string &title);

void sleepMs(int ms);
long nowMs();  // a monotonic clock, in milliseconds

// Gives a window the input focus and presses and releases each key in turn through XTest, as
// fast as the server takes them; returns once the server has them all.
void pressKeys(Display *dpy, Window w, const std::vector<unsigned long> &keysyms);

}  // namespace xcap
