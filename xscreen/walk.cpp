// SPDX-License-Identifier: MIT
// A watched program's walk; see walk.h.
#include "walk.h"

#include <X11/keysym.h>

namespace xscreen {

bool walkProgram(Session &session, const model::Program &program, int steps, bool screen,
                 const std::function<bool(const WalkFrame &)> &each, std::string &error)
{
    std::vector<WindowInfo> windows;
    if (!session.windows(program, windows)) {
        error = session.error();
        return false;
    }
    WalkFrame f;
    f.trans = model::startDistance;
    for (f.step = 0; f.step <= steps; ++f.step) {
        if (f.step > 0) {
            KeyResult keys;
            if (!session.press(windows.front(), {XK_Down}, keys)) {
                error = session.error();
                return false;
            }
            const float next = model::nextDistance(f.trans, -1);
            if (keys.draws != 1 || next == f.trans) {
                error = "step " + std::to_string(f.step) + " was not taken";
                return false;
            }
            f.trans = next;
        }
        if (screen) {
            // Every window redrawn where it is stacked, then the area as it shows.
            if (!session.expose(windows)) {
                error = session.error();
                return false;
            }
            const Area a = areaOf(session.display(), windows);
            if (!read(session.display(), DefaultRootWindow(session.display()), a.x, a.y, a.width, a.height, f.screen)) {
                error = "cannot read the screen: " + takeErrors();
                return false;
            }
        }
        // Each window raised in the order the program made them, which leaves them stacked as
        // they were made.
        f.windows.assign(windows.size(), Picture{});
        for (std::size_t i = 0; i < windows.size(); ++i)
            if (!session.look(windows[i], f.windows[i])) {
                error = session.error();
                return false;
            }
        if (!each(f))
            return true;
    }
    return true;
}

}  // namespace xscreen
