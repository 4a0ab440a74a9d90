// SPDX-License-Identifier: MIT
// The watched program on its display; see session.h.
#include "session.h"

#include <X11/extensions/XTest.h>

namespace harness {

using common::fail;
using probe::Kind;
using probe::Note;
using probe::Showing;
using probe::Shown;

namespace {

// How many times a window whose picture came out smaller than itself is asked to draw again.
constexpr int staleRetries = 5;

std::string quoted(const std::string &title)
{
    return "\"" + title + "\"";
}

std::string size(int width, int height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

std::string unmapped(const WindowInfo &w)
{
    return "window " + quoted(w.title) +
           " was minimized or hidden (unmapped): a window that is not shown is not drawn; show it again, or leave "
           "the windows alone while the program is measured";
}

}  // namespace

Outcome Session::connect(const std::string &name)
{
    dpy_ = xscreen::openDisplay(name);
    if (dpy_ == nullptr)
        return fail("cannot open display " + std::string(XDisplayName(name.c_str())) + ": " +
                    xscreen::unreachedWords(name));
    displayName_ = DisplayString(dpy_);
    // Restacking and mapping of top-level windows wakes a wait (raiseOnTop).
    XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureNotifyMask);
    int event, errorBase, major, minor;
    if (!XTestQueryExtension(dpy_, &event, &errorBase, &major, &minor))
        return fail("the X server on " + displayName_ + " has no XTEST extension");
    return {};
}

Outcome Session::startServer(const xscreen::Screen &screen)
{
    Outcome s = server_.start(screen);
    if (!s)
        return s;
    ownServer_ = true;
    return connect(server_.display());
}

Outcome Session::useDisplay(const std::string &name)
{
    ownServer_ = false;
    return connect(name);
}

Outcome Session::startProgram(const std::string &path, const Launch &launch)
{
    if (displayName_.empty())
        return fail("no display to start " + path + " on");
    return program_.start(path, launch, displayName_);
}

std::vector<WindowInfo> Session::windows() const
{
    std::vector<WindowInfo> ws;
    if (dpy_ == nullptr)
        return ws;
    for (const unsigned long id : log().windowsMade()) {
        const WindowInfo w = xscreen::windowInfo(dpy_, id);
        if (w.id != 0)
            ws.push_back(w);
    }
    return ws;
}

WindowInfo Session::window(const std::string &title) const
{
    for (const WindowInfo &w : windows())
        if (w.title == title)
            return w;
    return {};
}

Result<std::vector<WindowInfo>> Session::windows(const model::ProgramRecord &p) const
{
    std::vector<WindowInfo> out;
    for (const model::WindowRecord &row : p.windows) {
        out.push_back(window(row.title));
        if (out.back().id == 0)
            return fail("no window " + quoted(row.title));
    }
    return out;
}

Showing Session::showing(const WindowInfo &w, bool askCovered) const
{
    probe::WindowNow now{w.id, w.width, w.height, {}};
    if (askCovered)
        now.coveredWhole = [&] { return xscreen::coveredWhole(dpy_, w); };
    return probe::showing(log(), now, common::nowNs());
}

std::string Session::state() const
{
    std::string s;
    for (const unsigned long id : log().windowsMade()) {
        const WindowInfo w = xscreen::windowInfo(dpy_, id);
        if (w.id == 0) {
            s += (s.empty() ? "" : "; ") + quoted(log().titleOf(id)) + ": gone";
            continue;
        }
        const Shown shown = log().shown(w.id, w.width, w.height);
        // A toolkit does not draw a window that others cover whole.
        const bool hidden = w.mapped && !xscreen::uncoveredPoint(dpy_, w, 0);
        s += (s.empty() ? "" : "; ") + quoted(w.title) + " (" + size(w.width, w.height) +
             (!w.mapped ? ", unmapped"
              : hidden  ? ", covered whole by other windows"
                        : "") +
             "): " + std::to_string(log().draws(w.id)) + " draws, the last one " +
             (shown.covered ? "shown"
              : shown.put   ? "put in part"
                            : "not put");
    }
    return s.empty() ? "no window" : s;
}

std::string Session::ending() const
{
    std::string how = "the program ended " + program_.howItEnded();
    if (const Note *closed = log().first(Kind::close))
        how += " when its window " + quoted(log().titleOf(closed->drawable)) +
               " was closed (WM_DELETE_WINDOW, as a window manager's close button sends it)";
    return how;
}

std::string Session::destroyed(const WindowInfo &w)
{
    if (xscreen::windowInfo(dpy_, w.id).id != 0)
        return "";
    // Read once the window is seen gone: a program that was asked to close has noted so by then.
    program_.readNotes();
    if (log().first(Kind::close) != nullptr)
        return "";
    // The X server keeps a client's connection until the client goes, and names its process: a
    // window gone from a program still connected was destroyed by someone else, which the program
    // takes no notice of.
    if (program_.pid() <= 0 || xscreen::clientPid(dpy_, w.id) != program_.pid())
        return "";
    return "window " + quoted(w.title) +
           " was destroyed by another client (as xdotool windowclose does), and the program runs on without it: "
           "a window that is gone cannot be measured; start the program again and leave its windows alone while "
           "it is measured";
}

Outcome Session::await(Deadline until, int timeoutMs, const std::string &what)
{
    if (!program_.running()) {
        const std::string err = program_.stderrText();
        return fail(ending() + " while waiting for " + what + (err.empty() ? "" : "; its stderr: " + err));
    }
    if (until.passed())
        return fail("timed out after " + std::to_string(timeoutMs) + " ms waiting for " + what + " (" + state() + ")");
    // Nothing but a note, an X event or the program's end changes what is waited for, but for the
    // moment a driver's puts would count as unseen.
    Deadline wake = until;
    const long long unseen = probe::showingChangesAtNs(log());
    if (unseen >= 0)
        wake = wake.orSooner(Deadline::atNs(unseen + common::nsPerMs));
    // An event of the X server's (a window restacked or mapped) is only a reason to look again; one
    // already read, during the check's own requests, is a reason not to wait.
    if (dpy_ != nullptr && XEventsQueued(dpy_, QueuedAfterReading) > 0) {
        while (XPending(dpy_) > 0) {
            XEvent e;
            XNextEvent(dpy_, &e);
        }
        return {};
    }
    program_.awaitNews(wake, dpy_ != nullptr ? ConnectionNumber(dpy_) : -1);
    return {};
}

Outcome Session::waitDrawn(std::size_t count, int timeoutMs)
{
    return waitFor<Done>(
               [&]() -> Verdict<Done> {
                   const std::vector<WindowInfo> ws = windows();
                   if (ws.size() < count)
                       return std::nullopt;
                   // A window that another covers whole (a window manager maximized or stacked a
                   // later one over it) may not be drawn until it is shown: a look shows it.
                   for (const WindowInfo &w : ws) {
                       if (!w.mapped)
                           return std::nullopt;
                       const Showing s = showing(w, true);
                       if (s != Showing::lastDraw && s != Showing::covered)
                           return std::nullopt;
                   }
                   return Done{};
               },
               timeoutMs, std::to_string(count) + " windows to be mapped and drawn")
        .outcome();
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

Outcome Session::redrawnSince(const std::vector<WindowInfo> &ws, std::size_t since, bool sent, int timeoutMs)
{
    const Deadline until = Deadline::afterMs(timeoutMs);
    std::vector<std::size_t> marks(ws.size(), since);
    std::vector<bool> sentTo(ws.size(), sent);
    for (int retry = 0;; ++retry) {
        // Found once every window has shown its redraw, or drawn one smaller than itself: those
        // windows, to be asked again.
        const Result<std::vector<std::size_t>> small = waitFor<std::vector<std::size_t>>(
            [&]() -> Verdict<std::vector<std::size_t>> {
                std::vector<std::size_t> stale;
                for (std::size_t i = 0; i < ws.size(); ++i) {
                    const WindowInfo now = xscreen::windowInfo(dpy_, ws[i].id);  // a resize may change its size
                    // Gone as the program ends (a window closed ends it): its end is for the wait
                    // to report. Gone with the program still there: said at once.
                    if (now.id == 0) {
                        const std::string gone = destroyed(ws[i]);
                        if (!gone.empty())
                            return fail(gone);
                        return std::nullopt;
                    }
                    if (!now.mapped)
                        return fail(unmapped(now));
                    // An Expose sent is answered by the draw after the program took it in; an
                    // earlier draw (of an Expose the server made, say) comes before the keys or the
                    // resize that came before the Expose.
                    if (sentTo[i] ? !log().displayedForSentExpose(now.id, marks[i])
                                  : !log().displayedSince(now.id, marks[i]))
                        return std::nullopt;
                    // A redraw asked for is waited for whether or not another window covers this
                    // one: a look raises it first.
                    const Showing s = showing(now);
                    if (s == Showing::lastDraw)
                        continue;
                    if (s != Showing::partly)
                        return std::nullopt;
                    stale.push_back(i);
                }
                return stale;
            },
            until.leftMs(), "the windows' redraws");
        if (!small)
            return fail(small.error());
        if (small->empty())
            return {};
        for (const std::size_t i : small.value()) {
            const WindowInfo now = xscreen::windowInfo(dpy_, ws[i].id);
            if (retry >= staleRetries)
                return fail("window " + quoted(now.title) + " got pictures smaller than itself (" +
                            size(now.width, now.height) + "), " + std::to_string(staleRetries) + " draws in a row");
            marks[i] = mark();
            sentTo[i] = true;
            sendExpose(now);
        }
        XSync(dpy_, False);
    }
}

Outcome Session::redraw(const std::vector<WindowInfo> &ws, RedrawBy by, int timeoutMs)
{
    const std::size_t since = mark();
    for (const WindowInfo &w : ws) {
        if (by == RedrawBy::sentExpose)
            sendExpose(w);
        else
            XClearArea(dpy_, w.id, 0, 0, 0, 0, True);
    }
    XSync(dpy_, False);
    return redrawnSince(ws, since, by == RedrawBy::sentExpose, timeoutMs);
}

Outcome Session::raiseOnTop(const WindowInfo &w, int timeoutMs)
{
    xscreen::raise(dpy_, w);
    return waitFor<Done>(
               [&]() -> Verdict<Done> {
                   const WindowInfo now = xscreen::windowInfo(dpy_, w.id);
                   if (now.id != 0 && !now.mapped)
                       return fail(unmapped(now));
                   if (now.id == 0) {
                       const std::string gone = destroyed(w);
                       if (!gone.empty())
                           return fail(gone);
                   }
                   if (xscreen::onTop(dpy_, now))
                       return Done{};
                   return std::nullopt;
               },
               timeoutMs, "window " + quoted(w.title) + " to be raised above the others")
        .outcome();
}

Outcome Session::uncover(const WindowInfo &w)
{
    const WindowInfo now = xscreen::windowInfo(dpy_, w.id);
    if (now.id != 0 && now.mapped && xscreen::uncoveredPoint(dpy_, now, 0))
        return {};
    return raiseOnTop(w);
}

Result<Picture> Session::look(const WindowInfo &w, int timeoutMs)
{
    // Drawn while another window covers part of it, a window keeps nothing of that part. The raise
    // may have the server expose it too, whose draw can come before or with the one asked for.
    Outcome s = raiseOnTop(w, timeoutMs);
    if (s)
        s = redraw({w}, RedrawBy::sentExpose, timeoutMs);
    if (!s)
        return fail(s.error());
    const WindowInfo now = xscreen::windowInfo(dpy_, w.id);
    if (now.id == 0) {
        const std::string gone = destroyed(w);
        return fail(!gone.empty() ? gone : "window " + quoted(w.title) + " is gone");
    }
    // X hands out only the part of a window that lies on the screen.
    const int screenWidth = DisplayWidth(dpy_, DefaultScreen(dpy_)),
              screenHeight = DisplayHeight(dpy_, DefaultScreen(dpy_));
    if (now.x < 0 || now.y < 0 || now.x + now.width > screenWidth || now.y + now.height > screenHeight)
        return fail("window " + quoted(now.title) + " (" + size(now.width, now.height) + " at " +
                    std::to_string(now.x) + ", " + std::to_string(now.y) + ") reaches past the screen of " +
                    displayName_ + " (" + size(screenWidth, screenHeight) +
                    "), and only what lies on the screen can be read; measure on the default private Xvfb (no "
                    "--display), whose 1280 x 1024 screen holds every window");
    Result<Picture> p = xscreen::read(dpy_, now);
    if (!p) {
        // What happened to it meanwhile, if anything did: X refuses to read a window that is not
        // shown, or not there.
        const WindowInfo after = xscreen::windowInfo(dpy_, w.id);
        if (after.id != 0 && !after.mapped)
            return fail(unmapped(after));
        if (after.id == 0) {
            program_.readNotes();  // for the close that ended it, if one did
            if (!program_.running())
                return fail(ending() + " while its window " + quoted(w.title) + " was read");
            const std::string gone = destroyed(w);
            if (!gone.empty())
                return fail(gone);
        }
        return fail("cannot read window " + quoted(w.title) + ": " + p.error());
    }
    return p;
}

Result<probe::KeyResult> Session::press(const WindowInfo &w, const std::vector<unsigned long> &keysyms, int timeoutMs)
{
    // A window manager maximizing or stacking windows may have others over this one, which the
    // toolkit then does not draw; one that shows in part stays where it is stacked.
    Outcome s = uncover(w);
    if (!s)
        return fail(s.error());
    const std::size_t since = mark();
    xscreen::pressKeys(dpy_, w.id, keysyms);
    // The expose comes after the keys, so its redraw comes after the program has handled them all.
    s = redraw({w}, RedrawBy::sentExpose, timeoutMs);
    if (!s)
        return fail(s.error());
    return log().keysSince(since);
}

Outcome Session::resize(const WindowInfo &w, int width, int height, int timeoutMs)
{
    const std::size_t since = mark();
    XResizeWindow(dpy_, w.id, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(dpy_, False);
    Outcome s = redraw({w}, RedrawBy::sentExpose, timeoutMs);
    if (!s)
        return s;
    if (!log().reshapedSince(w.id, since, width, height))
        return fail("window " + quoted(w.title) + " was not reshaped to " + size(width, height));
    return {};
}

void Session::closeWindow(const WindowInfo &w)
{
    xscreen::closeWindow(dpy_, w.id);
}

void Session::closeProgram(int timeoutMs)
{
    if (dpy_ == nullptr || !program_.running())
        return;
    const std::vector<WindowInfo> ws = windows();
    if (ws.empty())
        return;
    closeWindow(ws.front());
    // Whether it ended is for the caller to ask, if it cares.
    (void)program_.waitExit(timeoutMs);
}

void Session::disconnect()
{
    if (dpy_ != nullptr) {
        XCloseDisplay(dpy_);
        dpy_ = nullptr;
    }
}

void Session::loseServer()
{
    disconnect();
    if (ownServer_)
        server_.stop();
    ownServer_ = false;
    displayName_.clear();
}

void Session::stop()
{
    program_.stop();
    loseServer();
}

}  // namespace harness
