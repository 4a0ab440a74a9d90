// filters-capture: waits until a program's windows are up and drawn on an X display, then saves
// a PNG of the screen area that holds them and one of each window, raised in turn.
#include "xcapture.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void usage()
{
    std::fprintf(stderr, "usage: filters-capture --probe | --out DIR [--prefix NAME] [--display DISPLAY] [--timeout "
                         "SECONDS] [--down N]\n");
}

bool sameSet(const std::vector<xcap::WindowInfo> &a, const std::vector<xcap::WindowInfo> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id)
            return false;
    return true;
}

bool save(const std::string &path, const xcap::Picture &p)
{
    std::string error;
    if (!xcap::writePng(path, p, error)) {
        std::fprintf(stderr, "filters-capture: %s\n", error.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string out, prefix = "capture", display;
    double timeout = 20;
    int down = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--probe") {
            // Only says whether the display can be reached.
            Display *dpy = XOpenDisplay(nullptr);
            if (dpy != nullptr)
                XCloseDisplay(dpy);
            return dpy != nullptr ? 0 : 1;
        }
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        if (a == "--out")
            out = argv[++i];
        else if (a == "--prefix")
            prefix = xcap::fileName(argv[++i]);
        else if (a == "--display")
            display = argv[++i];
        else if (a == "--timeout")
            timeout = std::atof(argv[++i]);
        else if (a == "--down")
            down = std::atoi(argv[++i]);
        else {
            usage();
            return 2;
        }
    }
    if (out.empty() || timeout <= 0 || down < 0 || down > 1000) {
        usage();
        return 2;
    }
    const long end = xcap::nowMs() + static_cast<long>(timeout * 1000);

    Display *dpy = nullptr;
    while ((dpy = XOpenDisplay(display.empty() ? nullptr : display.c_str())) == nullptr && xcap::nowMs() < end)
        xcap::sleepMs(100);
    if (dpy == nullptr) {
        std::fprintf(stderr, "filters-capture: cannot open display %s\n", XDisplayName(display.c_str()));
        return 1;
    }

    // The windows are up when a set of them has stayed the same for a second.
    std::vector<xcap::WindowInfo> windows, last;
    long stableSince = xcap::nowMs();
    while (xcap::nowMs() < end) {
        windows = xcap::mappedWindows(dpy);
        if (!sameSet(windows, last)) {
            last = windows;
            stableSince = xcap::nowMs();
        } else if (!windows.empty() && xcap::nowMs() - stableSince >= 1000) {
            break;
        }
        xcap::sleepMs(100);
    }
    if (windows.empty() || xcap::nowMs() >= end) {
        std::fprintf(stderr, "filters-capture: no settled windows on the display within %g s\n", timeout);
        XCloseDisplay(dpy);
        return 1;
    }

    if (down > 0) {
        // Walk the plane away with Down keys in the first window, then have every window redrawn
        // at the new distance.
        xcap::pressKeys(dpy, windows[0].id, std::vector<unsigned long>(static_cast<std::size_t>(down), XK_Down));
        for (const xcap::WindowInfo &w : windows)
            XClearArea(dpy, w.id, 0, 0, 0, 0, True);
        XSync(dpy, False);
        xcap::sleepMs(300);
        for (const xcap::WindowInfo &w : windows) {
            xcap::Picture settled;
            xcap::readSettled(dpy, w, settled, 3000);
        }
    }

    int left = windows[0].x, top = windows[0].y, right = left, bottom = top;
    for (const xcap::WindowInfo &w : windows) {
        left = std::min(left, w.x);
        top = std::min(top, w.y);
        right = std::max(right, w.x + w.width);
        bottom = std::max(bottom, w.y + w.height);
    }
    const int remainingMs = static_cast<int>(std::max(1000L, end - xcap::nowMs()));
    xcap::WindowInfo screen;
    screen.id = DefaultRootWindow(dpy);
    screen.width = std::min(right, DisplayWidth(dpy, DefaultScreen(dpy))) - std::max(left, 0);
    screen.height = std::min(bottom, DisplayHeight(dpy, DefaultScreen(dpy))) - std::max(top, 0);
    xcap::Picture p;
    bool ok = xcap::read(dpy, screen.id, std::max(left, 0), std::max(top, 0), screen.width, screen.height, p) &&
              save(out + "/" + prefix + "-screen.png", p);

    int n = 0;
    for (const xcap::WindowInfo &w : windows) {
        ++n;
        if (!xcap::raiseAndRead(dpy, w, p, remainingMs))
            std::fprintf(stderr, "filters-capture: window \"%s\" did not settle; saving it as it is\n",
                         w.title.c_str());
        ok = save(out + "/" + prefix + "-" + std::to_string(n) + "-" + xcap::fileName(w.title) + ".png", p) && ok;
    }
    XCloseDisplay(dpy);
    return ok ? 0 : 1;
}
