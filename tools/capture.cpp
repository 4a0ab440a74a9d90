// SPDX-License-Identifier: MIT
// filters-capture: waits until a program's windows are up and drawn on an X display, then saves
// a PNG of the screen area that holds them and one of each window, raised in turn. It looks at
// any display, with or without a window manager, and at programs it did not start, so it judges
// "drawn" by the pictures alone: a window is settled when two reads a moment apart agree.
#include "options.h"
#include "xscreen.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Options {
    std::string out, prefix = "capture", display;
    int timeout = 20;
    int down = 0;
    int pid = 0;  // 0: every titled window
    bool probe = false;
};

void parse(int argc, char **argv, Options &o)
{
    cli::parse(argc, argv, "filters-capture",
               "Waits until a program's windows are up and drawn on an X display, then saves a PNG of the screen "
               "area that holds them and one of each window into DIR. With --probe, only says (by its status) "
               "whether the display can be reached.",
               {
                   cli::flagOption("probe", "only check that the display can be reached: status 0 if it can", o.probe),
                   cli::textOption("out", "DIR", "the folder the pictures go into (needed unless --probe)", o.out),
                   cli::textOption("prefix", "NAME", "the pictures' names begin with NAME (default capture)", o.prefix),
                   cli::textOption("display", "DISPLAY", "the X display (default $DISPLAY)", o.display),
                   cli::numberOption("timeout", "SECONDS", "how long to wait for the windows, 1 to 600 (default 20)",
                                     o.timeout, 1, 600),
                   cli::numberOption("down", "N", "first press Down N times in the first window, 0 to 98 (default 0)",
                                     o.down, 0, 98),
                   cli::numberOption("pid", "PID",
                                     "only the windows of that process, as the X server knows it (default: every "
                                     "titled window)",
                                     o.pid, 1, 1 << 30),
               });
    o.prefix = xscreen::fileName(o.prefix);
    if (!o.probe && o.out.empty()) {
        std::fprintf(stderr, "filters-capture: --out DIR is needed\n(filters-capture --help gives the options)\n");
        std::exit(2);
    }
}

bool sameSet(const std::vector<xscreen::WindowInfo> &a, const std::vector<xscreen::WindowInfo> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].width != b[i].width || a[i].height != b[i].height)
            return false;
    return true;
}

// Reads until two reads 150 ms apart agree, or until `end`; true if they did.
bool readSettled(Display *dpy, const xscreen::WindowInfo &w, xscreen::Picture &out, long end)
{
    constexpr int gapMs = 150;
    xscreen::Picture last;
    bool have = xscreen::read(dpy, w, last);
    while (xscreen::nowMs() < end) {
        xscreen::sleepMs(gapMs);
        xscreen::Picture next;
        if (!xscreen::read(dpy, w, next)) {
            have = false;
            continue;
        }
        if (have && next == last) {
            out = next;
            return true;
        }
        last = std::move(next);
        have = true;
    }
    out = last;
    return false;
}

// The mapped titled windows once their set has stayed the same for a second; empty on a timeout.
std::vector<xscreen::WindowInfo> settledWindows(Display *dpy, int pid, long end)
{
    std::vector<xscreen::WindowInfo> windows, last;
    long stableSince = xscreen::nowMs();
    while (xscreen::nowMs() < end) {
        windows = xscreen::mappedWindows(dpy);
        if (pid > 0)
            windows.erase(
                std::remove_if(windows.begin(), windows.end(),
                               [&](const xscreen::WindowInfo &w) { return xscreen::clientPid(dpy, w.id) != pid; }),
                windows.end());
        if (!sameSet(windows, last)) {
            last = windows;
            stableSince = xscreen::nowMs();
        } else if (!windows.empty() && xscreen::nowMs() - stableSince >= 1000) {
            return windows;
        }
        xscreen::sleepMs(100);
    }
    return {};
}

// Walks the plane away with Down keys in the first window, then has every window redrawn at the
// new distance.
void walkAway(Display *dpy, const std::vector<xscreen::WindowInfo> &windows, int down, long end)
{
    xscreen::pressKeys(dpy, windows[0].id, std::vector<unsigned long>(static_cast<std::size_t>(down), XK_Down));
    for (const xscreen::WindowInfo &w : windows)
        XClearArea(dpy, w.id, 0, 0, 0, 0, True);
    XSync(dpy, False);
    for (const xscreen::WindowInfo &w : windows) {
        xscreen::Picture settled;
        readSettled(dpy, w, settled, std::min(end, xscreen::nowMs() + 3000));
    }
}

bool save(const std::string &path, const xscreen::Picture &p)
{
    std::string error;
    if (!xscreen::writePng(path, p, error)) {
        std::fprintf(stderr, "filters-capture: %s\n", error.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

// The part of the screen that holds every window.
bool saveScreen(Display *dpy, const std::vector<xscreen::WindowInfo> &windows, const Options &o)
{
    const xscreen::Area a = xscreen::areaOf(dpy, windows);
    xscreen::Picture p;
    if (!xscreen::read(dpy, DefaultRootWindow(dpy), a.x, a.y, a.width, a.height, p)) {
        std::fprintf(stderr, "filters-capture: cannot read the screen\n");
        return false;
    }
    return save(o.out + "/" + o.prefix + "-screen.png", p);
}

// Each window, raised in turn so that the whole of it shows.
bool saveWindows(Display *dpy, const std::vector<xscreen::WindowInfo> &windows, const Options &o, long end)
{
    bool ok = true;
    int n = 0;
    for (const xscreen::WindowInfo &w : windows) {
        ++n;
        xscreen::raise(dpy, w);
        xscreen::Picture p;
        if (!readSettled(dpy, w, p, std::max(end, xscreen::nowMs() + 1000)))
            std::fprintf(stderr, "filters-capture: window \"%s\" did not settle; saving it as it is\n",
                         w.title.c_str());
        ok =
            save(o.out + "/" + o.prefix + "-" + std::to_string(n) + "-" + xscreen::fileName(w.title) + ".png", p) && ok;
    }
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    Options o;
    parse(argc, argv, o);
    if (o.probe) {
        // Only says whether the display can be reached.
        Display *dpy = xscreen::openDisplay(o.display);
        if (dpy != nullptr)
            XCloseDisplay(dpy);
        return dpy != nullptr ? 0 : 1;
    }
    const long end = xscreen::nowMs() + static_cast<long>(o.timeout * 1000);
    Display *dpy = nullptr;
    while ((dpy = xscreen::openDisplay(o.display)) == nullptr && xscreen::nowMs() < end)
        xscreen::sleepMs(100);
    if (dpy == nullptr) {
        std::fprintf(stderr, "filters-capture: cannot open display %s\n", XDisplayName(o.display.c_str()));
        return 1;
    }
    const std::vector<xscreen::WindowInfo> windows = settledWindows(dpy, o.pid, end);
    if (windows.empty()) {
        std::fprintf(stderr, "filters-capture: no settled windows on the display within %d s\n", o.timeout);
        XCloseDisplay(dpy);
        return 1;
    }
    if (o.down > 0)
        walkAway(dpy, windows, o.down, end);
    bool ok = saveScreen(dpy, windows, o);
    ok = saveWindows(dpy, windows, o, end) && ok;
    XCloseDisplay(dpy);
    return ok ? 0 : 1;
}
