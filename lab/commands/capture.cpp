// SPDX-License-Identifier: MIT
// filters-capture: waits until a program's windows are up and drawn on an X display, then saves
// a PNG of the screen area that holds them and one of each window, raised in turn. It looks at
// any display, with or without a window manager, and at programs it did not start, so it judges
// "drawn" by the pictures alone: a window is settled when two reads a moment apart agree.
#include "clock.h"
#include "options.h"
#include "pictures.h"
#include "timeouts.h"
#include "xscreen.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using common::Deadline;
using common::sleepMs;

struct Options {
    std::string out, prefix = "capture", display;
    int timeout = 0;  // 0: the bound on a program's start, scaled
    int down = 0;
    int pid = 0;  // 0: every titled window
    bool reachable = false;
};

void parse(int argc, char **argv, Options &o)
{
    cli::parse(
        argc, argv, "filters-capture",
        "Waits until a program's windows are up and drawn on an X display, then saves a PNG of the screen "
        "area that holds them and one of each window into DIR. With --reachable, only says (by its "
        "status) whether the display can be reached.",
        {
            cli::flagOption("reachable", "only check that the display can be reached: status 0 if it can", o.reachable),
            cli::textOption("out", "DIR", "the folder the pictures go into (needed unless --reachable)", o.out),
            cli::textOption("prefix", "NAME", "the pictures' names begin with NAME (default capture)", o.prefix),
            cli::textOption("display", "DISPLAY", "the X display (default $DISPLAY)", o.display),
            cli::numberOption("timeout", "SECONDS",
                              "how long to wait for the windows, 1 to 600 (default 60, times FILTERS_TIME_SCALE)",
                              o.timeout, 1, 600),
            cli::numberOption("down", "N", "first press Down N times in the first window, 0 to 98 (default 0)", o.down,
                              0, 98),
            cli::numberOption("pid", "PID",
                              "only the windows of that process, as the X server knows it (default: every "
                              "titled window)",
                              o.pid, 1, 1 << 30),
        });
    o.prefix = pictures::fileName(o.prefix);
    if (o.timeout == 0)
        o.timeout = (common::timeouts::start() + 999) / 1000;
    if (!o.reachable && o.out.empty())
        cli::refuse("--out DIR is needed");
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

// The mapped titled windows once their set has stayed the same for a second; empty on a timeout.
std::vector<xscreen::WindowInfo> settledWindows(Display *dpy, int pid, Deadline until)
{
    std::vector<xscreen::WindowInfo> windows, last;
    long long stableSince = common::nowNs();
    while (!until.passed()) {
        windows = xscreen::mappedWindows(dpy);
        if (pid > 0)
            windows.erase(
                std::remove_if(windows.begin(), windows.end(),
                               [&](const xscreen::WindowInfo &w) { return xscreen::clientPid(dpy, w.id) != pid; }),
                windows.end());
        if (!sameSet(windows, last)) {
            last = windows;
            stableSince = common::nowNs();
        } else if (!windows.empty() && common::nowNs() - stableSince >= 1000 * common::nsPerMs) {
            return windows;
        }
        sleepMs(100);
    }
    return {};
}

// Walks the plane away with Down keys in the first window, then has every window redrawn at the
// new distance.
void walkAway(Display *dpy, const std::vector<xscreen::WindowInfo> &windows, int down, Deadline until)
{
    xscreen::pressKeys(dpy, windows[0].id, std::vector<unsigned long>(static_cast<std::size_t>(down), XK_Down));
    for (const xscreen::WindowInfo &w : windows)
        XClearArea(dpy, w.id, 0, 0, 0, 0, True);
    XSync(dpy, False);
    for (const xscreen::WindowInfo &w : windows) {
        model::Picture settled;
        xscreen::readSettled(dpy, w, settled, until.orSooner(Deadline::afterMs(3000)));
    }
}

bool save(const std::string &path, const model::Picture &p)
{
    const common::Outcome s = pictures::writePng(path, p);
    if (!s) {
        cli::report(s.error());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

// The part of the screen that holds every window.
bool saveScreen(Display *dpy, const std::vector<xscreen::WindowInfo> &windows, const Options &o)
{
    const xscreen::Area a = xscreen::areaOf(dpy, windows);
    const common::Result<model::Picture> p = xscreen::read(dpy, DefaultRootWindow(dpy), a.x, a.y, a.width, a.height);
    if (!p) {
        cli::report("cannot read the screen: " + p.error());
        return false;
    }
    return save(o.out + "/" + o.prefix + "-screen.png", p.value());
}

// Each window, raised in turn so that the whole of it shows.
bool saveWindows(Display *dpy, const std::vector<xscreen::WindowInfo> &windows, const Options &o, Deadline until)
{
    bool ok = true;
    int n = 0;
    for (const xscreen::WindowInfo &w : windows) {
        ++n;
        xscreen::raise(dpy, w);
        model::Picture p;
        // At least a second for each, however long the windows took to come up.
        const Deadline atLeastASecond = Deadline::atNs(std::max(until.ns(), Deadline::afterMs(1000).ns()));
        if (!xscreen::readSettled(dpy, w, p, atLeastASecond))
            cli::report("window \"" + w.title + "\" did not settle; saving it as it is");
        ok = save(o.out + "/" + o.prefix + "-" + std::to_string(n) + "-" + pictures::fileName(w.title) + ".png", p) &&
             ok;
    }
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    Options o;
    parse(argc, argv, o);
    if (o.reachable) {
        // Only says whether the display can be reached, and if not, why.
        Display *dpy = xscreen::openDisplay(o.display);
        if (dpy != nullptr) {
            XCloseDisplay(dpy);
            return 0;
        }
        cli::report(xscreen::unreachedWords(o.display));
        return xscreen::whyUnreached(o.display) == xscreen::Unreached::refused ? 3 : 1;
    }
    const Deadline until = Deadline::afterMs(o.timeout * 1000LL);
    Display *dpy = nullptr;
    while ((dpy = xscreen::openDisplay(o.display)) == nullptr && !until.passed())
        sleepMs(100);
    if (dpy == nullptr) {
        cli::report("cannot open display " + std::string(XDisplayName(o.display.c_str())) + ": " +
                    xscreen::unreachedWords(o.display));
        return 1;
    }
    const std::vector<xscreen::WindowInfo> windows = settledWindows(dpy, o.pid, until);
    if (windows.empty()) {
        cli::report("no settled windows on the display within " + std::to_string(o.timeout) + " s");
        XCloseDisplay(dpy);
        return 1;
    }
    if (o.down > 0)
        walkAway(dpy, windows, o.down, until);
    bool ok = saveScreen(dpy, windows, o);
    ok = saveWindows(dpy, windows, o, until) && ok;
    XCloseDisplay(dpy);
    return ok ? 0 : 1;
}
