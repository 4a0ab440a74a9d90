// SPDX-License-Identifier: MIT
// A watched program's walk; see walk.h.
#include "walk.h"

#include <X11/keysym.h>

#include <utility>

namespace harness {

using common::fail;

Outcome walkProgram(Session &session, const model::ProgramRecord &program, int steps, bool screen,
                    const std::function<Outcome(const WalkFrame &)> &each)
{
    const Result<std::vector<WindowInfo>> found = session.windows(program);
    if (!found)
        return fail(found.error());
    const std::vector<WindowInfo> &windows = found.value();
    WalkFrame f;
    f.distance = model::startDistance;
    std::vector<std::pair<int, int>> sizes;  // of each window at the start
    for (f.step = 0; f.step <= steps; ++f.step) {
        if (f.step > 0) {
            // The press brings the key's window up first if others cover it whole; the step counts
            // as taken once the window's redraw shows.
            const Result<probe::KeyResult> keys = session.press(windows.front(), {XK_Down});
            if (!keys)
                return fail(keys.error());
            const float next = model::nextDistance(f.distance, -1);
            if (keys->draws != 1 || next == f.distance)
                return fail("step " + std::to_string(f.step) + " was not taken");
            f.distance = next;
        }
        if (screen) {
            // Every window that shows redrawn where it is stacked, then the area as it shows. One
            // that others cover whole shows nothing, and a toolkit does not draw it.
            std::vector<WindowInfo> shown;
            for (const WindowInfo &w : windows)
                if (xscreen::uncoveredPoint(session.display(), xscreen::windowInfo(session.display(), w.id), 0))
                    shown.push_back(w);
            Outcome s = session.redraw(shown, RedrawBy::serverExpose);
            if (!s)
                return s;
            const xscreen::Area a = xscreen::areaOf(session.display(), windows);
            Result<Picture> area =
                xscreen::read(session.display(), DefaultRootWindow(session.display()), a.x, a.y, a.width, a.height);
            if (!area)
                return fail("cannot read the screen: " + area.error());
            f.screen = std::move(area).value();
        }
        // Each window raised in the order the program made them, which leaves them stacked as
        // they were made.
        f.windows.clear();
        for (std::size_t i = 0; i < windows.size(); ++i) {
            Result<Picture> p = session.look(windows[i]);
            if (!p)
                return fail(p.error());
            if (f.step == 0)
                sizes.emplace_back(p->width, p->height);
            else if (std::make_pair(p->width, p->height) != sizes[i])
                return fail("window \"" + windows[i].title + "\" changed its size during the walk, from " +
                            std::to_string(sizes[i].first) + " x " + std::to_string(sizes[i].second) + " to " +
                            std::to_string(p->width) + " x " + std::to_string(p->height) + " at step " +
                            std::to_string(f.step) +
                            ": a walk's figures need every step at one size; leave the windows as they are while "
                            "it runs");
            f.windows.push_back(std::move(p).value());
        }
        Outcome s = each(f);
        if (!s)
            return s;
    }
    return {};
}

}  // namespace harness
