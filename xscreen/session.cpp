// SPDX-License-Identifier: MIT
// The watched program on its display; see session.h.
#include "session.h"

#include <X11/extensions/XTest.h>

#include <algorithm>

namespace xscreen {

namespace {

// How long a driver may draw without a single put before its puts are taken to be unseen.
constexpr long long unseenPutsNs = 2000000000LL;
// How many times a window whose picture came out smaller than itself is asked to draw again.
constexpr int staleRetries = 5;

}  // namespace

bool Session::fail(const std::string &message)
{
    error_ = message;
    return false;
}

bool Session::connect(const std::string &name)
{
    dpy_ = openDisplay(name);
    if (dpy_ == nullptr)
        return fail("cannot open display " + std::string(XDisplayName(name.c_str())));
    displayName_ = DisplayString(dpy_);
    // Restacking and mapping of top-level windows wakes a wait (raiseOnTop).
    XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureNotifyMask);
    int event, errorBase, major, minor;
    if (!XTestQueryExtension(dpy_, &event, &errorBase, &major, &minor))
        return fail("the X server on " + displayName_ + " has no XTEST extension");
    return true;
}

bool Session::startServer()
{
    if (!server_.start())
        return fail(server_.error());
    ownServer_ = true;
    return connect(server_.display());
}

bool Session::useDisplay(const std::string &name)
{
    ownServer_ = false;
    return connect(name);
}

bool Session::startProgram(const std::string &path, const Launch &launch)
{
    if (dpy_ == nullptr)
        return fail("no display to start " + path + " on");
    std::string why;
    return program_.start(path, launch, displayName_, why) || fail(why);
}

const NoteLog &Session::log()
{
    program_.log().pump();
    return program_.log();
}

std::vector<WindowInfo> Session::windows()
{
    std::vector<WindowInfo> ws;
    if (dpy_ == nullptr)
        return ws;
    for (const unsigned long id : log().windowsMade()) {
        const WindowInfo w = windowInfo(dpy_, id);
        if (w.id != 0)
            ws.push_back(w);
    }
    return ws;
}

WindowInfo Session::window(const std::string &title)
{
    for (const WindowInfo &w : windows())
        if (w.title == title)
            return w;
    return {};
}

bool Session::windows(const model::Program &p, std::vector<WindowInfo> &out)
{
    out.clear();
    for (const model::WindowRow &row : p.windows) {
        out.push_back(window(row.title));
        if (out.back().id == 0)
            return fail("no window \"" + row.title + "\"");
    }
    return true;
}

bool Session::arrived(const WindowInfo &w)
{
    const NoteLog &l = program_.log();
    if (l.shown(w.id, w.width, w.height).covered)
        return true;
    // A driver whose puts the probe does not see has drawn without one for a while: the end of a
    // draw stands for its arrival.
    if (l.anyPut())
        return false;
    const Note *firstDraw = l.first(notes::Kind::glFlush);
    return firstDraw != nullptr && l.draws(w.id) > 0 && monotonicNs() - firstDraw->end > unseenPutsNs;
}

std::string Session::state()
{
    std::string s;
    for (const WindowInfo &w : windows()) {
        const Shown shown = program_.log().shown(w.id, w.width, w.height);
        s += (s.empty() ? "" : "; ") + std::string("\"") + w.title + "\" (" + std::to_string(w.width) + " x " +
             std::to_string(w.height) + (w.mapped ? "" : ", unmapped") +
             "): " + std::to_string(program_.log().draws(w.id)) + " draws, the last one " +
             (shown.covered ? "shown"
              : shown.put   ? "put in part"
                            : "not put");
    }
    return s.empty() ? "no window" : s;
}

bool Session::waitFor(const std::function<bool()> &done, int timeoutMs, const std::string &what)
{
    const long long end = monotonicNs() + timeoutMs * 1000000LL;
    for (;;) {
        program_.log().pump();
        const std::size_t seen = program_.log().size();
        if (done())
            return true;
        // A `done` that took notes itself has judged some of them already: judge them all first.
        if (program_.log().size() != seen)
            continue;
        if (!program_.running()) {
            program_.log().pump();
            if (done())
                return true;
            return fail("the program ended " + program_.howItEnded() + " while waiting for " + what +
                        "; its stderr: " + program_.stderrText());
        }
        long long now = monotonicNs(), wake = end;
        if (now >= end)
            return fail("timed out after " + std::to_string(timeoutMs) + " ms waiting for " + what + " (" + state() +
                        ")");
        // Nothing but a note or the program's end changes what is waited for, but for the moment
        // a driver's puts would count as unseen.
        const Note *firstDraw = program_.log().first(notes::Kind::glFlush);
        if (firstDraw != nullptr && !program_.log().anyPut())
            wake = std::min(wake, std::max(now, firstDraw->end + unseenPutsNs) + 1000000);
        // An event of the X server's (a window restacked or mapped) is only a reason to look
        // again; one already read, during `done`'s own requests, is a reason not to wait.
        if (dpy_ != nullptr && XEventsQueued(dpy_, QueuedAfterReading) > 0) {
            while (XPending(dpy_) > 0) {
                XEvent e;
                XNextEvent(dpy_, &e);
            }
            continue;
        }
        program_.waitForNews(static_cast<int>((wake - now + 999999) / 1000000),
                             dpy_ != nullptr ? ConnectionNumber(dpy_) : -1);
    }
}

bool Session::waitDrawn(std::size_t count, int timeoutMs)
{
    return waitFor(
        [&] {
            const std::vector<WindowInfo> ws = windows();
            if (ws.size() < count)
                return false;
            for (const WindowInfo &w : ws)
                if (!w.mapped || program_.log().draws(w.id) == 0 || !arrived(w))
                    return false;
            return true;
        },
        timeoutMs, std::to_string(count) + " windows to be mapped and drawn");
}

void Session::sendExpose(const WindowInfo &w)
{
    XEvent e{};
    e.xexpose.type = Expose;
    e.xexpose.window = w.id;
    e.xexpose.width = w.width;
    e.xexpose.height = w.height;
    e.xexpose.count = 0;
    XSendEvent(dpy_, w.id, False, ExposureMask, &e);
}

bool Session::redrawnSince(const std::vector<WindowInfo> &ws, std::size_t mark, int timeoutMs)
{
    std::vector<int> retries(ws.size(), 0);
    std::vector<std::size_t> marks(ws.size(), mark);
    std::string stale;
    const bool done = waitFor(
        [&] {
            bool all = true;
            for (std::size_t i = 0; i < ws.size(); ++i) {
                const WindowInfo now = windowInfo(dpy_, ws[i].id);  // its size now, which a resize may change
                if (now.id == 0) {
                    // The program's end, if that is why, is for waitFor to report.
                    if (!program_.running())
                        return false;
                    stale = "window \"" + ws[i].title + "\" is gone";
                    return true;
                }
                if (!program_.log().displayedSince(now.id, marks[i]) || !arrived(now)) {
                    const Shown s = program_.log().shown(now.id, now.width, now.height);
                    if (s.put && !s.covered && program_.log().displayedSince(now.id, marks[i])) {
                        if (++retries[i] > staleRetries) {
                            stale = "window \"" + now.title + "\" got pictures smaller than itself, " +
                                    std::to_string(staleRetries) + " draws in a row";
                            return true;
                        }
                        marks[i] = program_.log().size();
                        sendExpose(now);
                        XSync(dpy_, False);
                    }
                    all = false;
                }
            }
            return all;
        },
        timeoutMs, "the windows' redraws");
    return done && (stale.empty() || fail(stale));
}

bool Session::expose(const std::vector<WindowInfo> &ws, int timeoutMs)
{
    const std::size_t mark = log().size();
    for (const WindowInfo &w : ws)
        XClearArea(dpy_, w.id, 0, 0, 0, 0, True);
    XSync(dpy_, False);
    return redrawnSince(ws, mark, timeoutMs);
}

bool Session::settle(const std::vector<WindowInfo> &ws, int timeoutMs)
{
    const std::size_t mark = log().size();
    for (const WindowInfo &w : ws)
        sendExpose(w);
    XSync(dpy_, False);
    return redrawnSince(ws, mark, timeoutMs);
}

bool Session::raiseOnTop(const WindowInfo &w, int timeoutMs)
{
    raise(dpy_, w);
    return waitFor([&] { return onTop(dpy_, windowInfo(dpy_, w.id)); }, timeoutMs,
                   "window \"" + w.title + "\" to be raised above the others");
}

bool Session::look(const WindowInfo &w, Picture &out, int timeoutMs)
{
    // Drawn while another window covers part of it, a window keeps nothing of that part.
    if (!raiseOnTop(w, timeoutMs) || !expose({w}, timeoutMs))
        return false;
    const WindowInfo now = windowInfo(dpy_, w.id);
    if (now.id == 0)
        return fail("window \"" + w.title + "\" is gone");
    if (!read(dpy_, now, out))
        return fail("cannot read window \"" + w.title + "\": " + takeErrors());
    if (keep_ > 0) {
        looked_.emplace_back(w.title, out);
        while (looked_.size() > keep_)
            looked_.pop_front();
    }
    return true;
}

bool Session::press(const WindowInfo &w, const std::vector<unsigned long> &keysyms, KeyResult &result, int timeoutMs)
{
    const std::size_t mark = log().size();
    pressKeys(dpy_, w.id, keysyms);
    // The expose comes after the keys, so its redraw comes after the program has handled them all.
    if (!settle({w}, timeoutMs))
        return false;
    result = log().keysSince(mark);
    return true;
}

bool Session::resize(const WindowInfo &w, int width, int height, int timeoutMs)
{
    const std::size_t mark = log().size();
    XResizeWindow(dpy_, w.id, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(dpy_, False);
    if (!settle({w}, timeoutMs))
        return false;
    return log().reshapedSince(w.id, mark, width, height) ||
           fail("window \"" + w.title + "\" was not reshaped to " + std::to_string(width) + " x " +
                std::to_string(height));
}

void Session::closeWindow(const WindowInfo &w)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w.id;
    e.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy_, w.id, False, NoEventMask, &e);
    XSync(dpy_, False);
}

void Session::closeProgram(int timeoutMs)
{
    if (dpy_ == nullptr || !program_.running())
        return;
    const std::vector<WindowInfo> ws = windows();
    if (ws.empty())
        return;
    closeWindow(ws.front());
    int status;
    program_.waitExit(timeoutMs, status);
}

void Session::loseServer()
{
    if (dpy_ != nullptr) {
        XCloseDisplay(dpy_);
        dpy_ = nullptr;
    }
    if (ownServer_)
        server_.stop();
    ownServer_ = false;
}

void Session::stop()
{
    program_.stop();
    looked_.clear();
    loseServer();
}

}  // namespace xscreen
