// SPDX-License-Identifier: MIT
// One program on an X display, watched: a private Xvfb (or a display of the user's), the real
// program with the probe preloaded (watched.h), and an Xlib connection for looking at the windows
// the program made and typing into them. Other clients' windows on the display are left alone.
//
// Every wait is on an exact sign: the probe notes each callback the program runs and each picture
// its GL driver puts into a window once the X server has it (notelog.h), so a wait ends as soon as
// the program has done what was asked, and a window is read only once the picture of its last draw
// covers it on the server; probe::showing is the one rule of what a window shows, and the fallback
// for a driver whose puts the probe does not see. A wait reads the notes, then checks them without
// changing anything, and returns what it found or why it found nothing.
#pragma once

#include "launch.h"
#include "notelog.h"
#include "programs.h"
#include "server.h"
#include "timeouts.h"
#include "watched.h"
#include "xscreen.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harness {

namespace timeouts = common::timeouts;
using model::Picture;
using xscreen::WindowInfo;

// What a wait's check says: not yet (no value), or what it found, or why the wait has failed.
template <typename T> using Verdict = std::optional<Result<T>>;
// What a wait finds when finding is all there is to it.
struct Done {};

// How a redraw is asked for: as the X server asks when a window is uncovered (XClearArea has it
// send the program an Expose), or by an Expose event sent to the program, which reaches it however
// the windows are stacked and is answered only once everything sent before it has been worked
// through.
enum class RedrawBy { serverExpose, sentExpose };

class Session {
public:
    Session() = default;
    ~Session() { stop(); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    Outcome startServer(const xscreen::Screen &screen = {});  // a private Xvfb (see XServer)
    Outcome useDisplay(const std::string &name);              // a display that is already there; fails at once if not
    Outcome startProgram(const std::string &path, const Launch &launch = {});

    // The program's process: its notes, output, memory and end.
    WatchedProgram &program() { return program_; }
    const WatchedProgram &program() const { return program_; }
    // The notes read so far (the waits read them).
    const probe::NoteLog &log() const { return program_.log(); }
    // A mark in the notes, for the queries that look at what came after it: reads what the program
    // has noted until now, all of which lies before the mark.
    std::size_t mark()
    {
        program_.readNotes();
        return log().size();
    }
    // The GL_RENDERER the program draws with, once it has drawn ("" before, or without the probe).
    std::string renderer() const { return log().renderer(); }

    // The windows the program made, in the order it made them, as they are now.
    std::vector<WindowInfo> windows() const;
    // The program's window with that title, or one with id 0.
    WindowInfo window(const std::string &title) const;
    // The program's windows in the order its record lists them, or which one is missing.
    Result<std::vector<WindowInfo>> windows(const model::ProgramRecord &p) const;

    // Until the program has made `count` windows, each mapped and drawn at least once, with its
    // picture on the server; or, if another window covers it whole, mapped.
    Outcome waitDrawn(std::size_t count, int timeoutMs = timeouts::start());
    // Asks each window for a redraw, as `by` says, and waits until every one has drawn since and its
    // picture is on the server.
    Outcome redraw(const std::vector<WindowInfo> &ws, RedrawBy by = RedrawBy::sentExpose,
                   int timeoutMs = timeouts::window());
    // Raises a window and waits until nothing lies over it: a window manager raises it when it
    // gets to it, and says so by restacking its frame.
    Outcome raiseOnTop(const WindowInfo &w, int timeoutMs = timeouts::window());
    // Raises a window, has it redrawn and reads it.
    Result<Picture> look(const WindowInfo &w, int timeoutMs = timeouts::window());
    // Types keys into a window and waits until the program has worked through them: the window
    // uncovered first if others cover it whole, since keys are answered by a draw.
    Result<probe::KeyResult> press(const WindowInfo &w, const std::vector<unsigned long> &keysyms,
                                   int timeoutMs = timeouts::window());
    // What the window shows (probe::showing) by the notes read so far, now: lastDraw once the
    // picture of its last draw is on the server and covers it, what a user sees there being what
    // the program drew last. With `askCovered`, covered if another window lies over all of it.
    probe::Showing showing(const WindowInfo &w, bool askCovered = false) const;
    // Resizes a window and waits for its reshape to that size and its redraw.
    Outcome resize(const WindowInfo &w, int width, int height, int timeoutMs = timeouts::window());

    // Reads the notes and asks `check` until it has found something or failed; fails itself, naming
    // `what`, on a timeout or when the program ends first.
    template <typename T>
    Result<T> waitFor(const std::function<Verdict<T>()> &check, int timeoutMs, const std::string &what);

    // Asks the program to close a window the way a window manager does (WM_DELETE_WINDOW).
    void closeWindow(const WindowInfo &w);
    // If the program still runs: closes its first window and waits up to `timeoutMs` for the end.
    void closeProgram(int timeoutMs = timeouts::end());
    // Ends the private X server under the running program (the session's own connection first).
    void loseServer();
    // Closes the session's own connection and leaves the server running, for a program that is
    // to end the server itself: the connection would be lost with it, and the session's next
    // request would end the caller as Xlib ends a client that lost its server. A program can still
    // be started on the display; windows, looks and keys have no display any more.
    void disconnect();

    Display *display() const { return dpy_; }
    const std::string &displayName() const { return displayName_; }
    // Whether the display is the session's own private Xvfb.
    bool ownServer() const { return ownServer_; }

    void stop();

private:
    Outcome connect(const std::string &name);
    // Blocks until there may be news (a note, the program's end, an X event) or the deadline; fails
    // when the program has ended or the deadline has passed.
    Outcome await(Deadline until, int timeoutMs, const std::string &what);
    // What each of the program's windows shows, for a message.
    std::string state() const;
    // How the program ended, and which window's close ended it, if one did: for a message.
    std::string ending() const;
    // Why a window of the program that is gone went, when another client destroyed it and the
    // program runs on without it; "" otherwise (it is there, or the program is ending). Reads the
    // notes written since: a close is noted before the toolkit takes its windows down.
    std::string destroyed(const WindowInfo &w);
    // Until every window has drawn since note `since` (`sent`: in answer to the Expose sent to it)
    // and its picture is on the server. A window whose picture since came out smaller than itself (a
    // driver may draw the first frame after a resize into its old buffer) is sent another Expose, up
    // to a few times.
    Outcome redrawnSince(const std::vector<WindowInfo> &ws, std::size_t since, bool sent, int timeoutMs);
    void sendExpose(const WindowInfo &w);
    // Raises a window that others cover whole, which a toolkit does not draw (so that keys sent to
    // it are answered by a draw), and waits until nothing lies over it; one that shows in part, or
    // whole, is left where it is.
    Outcome uncover(const WindowInfo &w);

    xscreen::XServer server_;
    bool ownServer_ = false;
    Display *dpy_ = nullptr;
    std::string displayName_;
    WatchedProgram program_;
};

template <typename T>
Result<T> Session::waitFor(const std::function<Verdict<T>()> &check, int timeoutMs, const std::string &what)
{
    const Deadline until = Deadline::afterMs(timeoutMs);
    for (;;) {
        program_.readNotes();
        if (Verdict<T> v = check())
            return std::move(*v);
        const Outcome s = await(until, timeoutMs, what);
        if (!s) {
            // The last notes of a program that ended may be what was waited for.
            program_.readNotes();
            if (Verdict<T> v = check())
                return std::move(*v);
            return common::fail(s.error());
        }
    }
}

}  // namespace harness
