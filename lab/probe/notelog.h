// SPDX-License-Identifier: MIT
// The notes a watched program's probe has written (notes.h), kept in order, and what they say:
// draws, keys, reshapes, whether a window's picture is on the server, and the one decision of what
// a window shows. Every query reads the notes and nothing else, so the same notes always give the
// same answer; reading the probe's pipe into the log (NotePipe) is a step of its own.
#pragma once

#include "notes.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace probe {

struct Note {
    Kind kind = Kind::glFlush;
    unsigned long drawable = 0;
    long long start = 0, end = 0;  // monotonic nanoseconds
    int x = 0, y = 0;              // put: the rectangle's corner
    int width = 0, height = 0;     // put: the rectangle's size; reshape: the new size
    bool presenter = false;        // put: by a thread of the driver's own, after the draw returned
    int key = 0;                   // specialBegin, special
    std::string text;              // renderer, glutCreateWindow: the name, the title
};

// One line of the probe, without its line break; false if it is not a well-formed note.
bool parse(const std::string &line, Note &out);

// What a batch of keys did: special-key callbacks run, and draws among them, in all and by window.
struct KeyResult {
    int specials = 0;
    int draws = 0;
    std::map<unsigned long, int> drawsIn;
};

// What a window shows of its last draw (its last glFlush): whether it has drawn at all, whether its
// picture has been put into the window, and whether the pieces of it put so far cover the window's
// whole area. Drivers put their pictures one of two ways:
// - from the program's own thread, inside glFlush (llvmpipe, softpipe): a picture put before the
//   draw began is an older one, and the draw's own may come in pieces, or more than once;
// - from a thread of the driver's own (a presenter; zink on lavapipe), once glFlush has returned:
//   one picture for each draw, in the order drawn, in pieces from the top down if it is too big for
//   one request. Quick draws have their pictures put one after another after the last of them
//   began, so only the count tells the last draw's picture from an older one: it is the n-th of
//   the window's pictures, n its draws so far.
// A log with a put from a presenter anywhere is read the second way.
struct Shown {
    bool drawn = false;
    bool put = false;
    bool covered = false;
};

// How long a driver may draw without a single put before its puts are taken to be unseen: a driver
// that presents some way the probe does not see (a GPU's, on a user's display) never puts, and from
// then on the end of a draw stands for its picture's arrival.
constexpr long long unseenPutsNs = 2000000000LL;

// What a window shows, as showing() decides it.
enum class Showing {
    notYet,    // not drawn, or nothing of its last draw's picture put yet
    lastDraw,  // the picture of its last draw covers it: what a user sees there is what it drew last
    partly,    // pictures put since its last draw cover only part of it: more pieces may come, or a
               // driver drew into the buffer of its old, smaller size after a resize (drawn again, it
               // fills the window)
    covered,   // another window covers it whole, and its last draw is not shown: it may not draw
               // until it is uncovered
};

// A window as the X server has it when showing() is asked about it.
struct WindowNow {
    unsigned long id = 0;
    int width = 0, height = 0;
    // Whether another window lies over all of it: asked only when the notes do not show its last
    // draw, for it costs the X server's round trips; none where the caller does not ask.
    std::function<bool()> coveredWhole;
};

class NoteLog;

// The one decision of whether a window is shown, from the notes, the window and the time `nowNs`
// (monotonic nanoseconds, as the notes'): its last draw's picture when the pieces of that draw's
// picture put so far cover it (Shown::covered), or when the log holds no put at all and the
// program's first draw ended more than unseenPutsNs ago; otherwise covered if another window covers
// it whole, partly if some of its last draw's picture was put, and not yet if none was.
Showing showing(const NoteLog &log, const WindowNow &w, long long nowNs);
// When showing() may change its answer with no new note: the moment the puts of a program that has
// drawn and put nothing are taken to be unseen; -1 where there is none (a put seen, or no draw yet).
long long showingChangesAtNs(const NoteLog &log);

class NoteLog {
public:
    // Takes one line as the probe writes it, without its line break; one that is not a note is dropped.
    void take(const std::string &line);
    void clear() { notes_.clear(); }

    const std::vector<Note> &all() const { return notes_; }
    std::size_t size() const { return notes_.size(); }

    // Draws (glFlush calls) noted in a window since the start.
    int draws(unsigned long window) const;
    // Whether the program ran its display callback in the window from note `mark` on.
    bool displayedSince(unsigned long window, std::size_t mark) const;
    // Whether it ran it there after it took in an Expose a client sent to the window, from note
    // `mark` on: a draw that answers that Expose, and so comes after whatever came before it.
    bool displayedForSentExpose(unsigned long window, std::size_t mark) const;
    // What the special keys did from note `mark` on: a draw between a key's two notes is the key's.
    KeyResult keysSince(std::size_t mark) const;
    // Whether the window was reshaped to that size from note `mark` on.
    bool reshapedSince(unsigned long window, std::size_t mark, int width, int height) const;
    // The window's last reshape (a note of kind reshape), or nullptr.
    const Note *lastReshape(unsigned long window) const;
    // See Shown: of a window `width` x `height`.
    Shown shown(unsigned long window, int width, int height) const;
    // Whether the log holds a put at all: a driver that presents some way the probe does not see
    // (a GPU's, on a user's display) never puts.
    bool anyPut() const;
    // Whether a thread of the driver's own has put a picture (see Shown).
    bool anyPresenterPut() const;
    // The windows the program made, in the order it made them.
    std::vector<unsigned long> windowsMade() const;
    // The first note of a kind (in a window, or any for 0) from note `mark` on, or nullptr.
    const Note *first(Kind kind, unsigned long window = 0, std::size_t mark = 0) const;
    // The time spent in calls of a kind, summed over the log, in nanoseconds.
    long long timeIn(Kind kind) const;
    // GL_RENDERER as the program noted it, or "".
    std::string renderer() const;
    // The title the program gave a window it made, or "".
    std::string titleOf(unsigned long window) const;

private:
    std::vector<Note> notes_;
};

// The reading end of the probe's pipe (non-blocking): each read takes what the probe has written so
// far into a log.
class NotePipe {
public:
    NotePipe() = default;
    ~NotePipe() { close(); }
    NotePipe(const NotePipe &) = delete;
    NotePipe &operator=(const NotePipe &) = delete;

    void open(int fd);  // takes the descriptor over
    void close();
    int fd() const { return ended_ ? -1 : fd_; }  // to wait on; -1 once every writer has gone
    // Takes every whole line written so far into `log`; true if it took any.
    bool read(NoteLog &log);

private:
    int fd_ = -1;
    bool ended_ = false;
    std::string pending_;
};

}  // namespace probe
