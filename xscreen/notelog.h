// SPDX-License-Identifier: MIT
// The notes a watched program's probe has written (notes.h), read from its pipe and kept in order,
// and what they say: draws, keys, reshapes, and whether a window's picture is on the server. Every
// query reads the notes and nothing else, so the same notes always give the same answer.
#pragma once

#include "notes.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace xscreen {

struct Note {
    notes::Kind kind = notes::Kind::glFlush;
    unsigned long drawable = 0;
    long long start = 0, end = 0;  // monotonic nanoseconds
    int x = 0, y = 0;              // put: the rectangle's corner
    int width = 0, height = 0;     // put: the rectangle's size; reshape: the new size
    int key = 0;                   // specialBegin, special
    std::string text;              // renderer
};

// One line of the probe, without its line break; false if it is not a well-formed note.
bool parse(const std::string &line, Note &out);

// What a batch of keys did: special-key callbacks run, and draws among them, in all and by window.
struct KeyResult {
    int specials = 0;
    int draws = 0;
    std::map<unsigned long, int> drawsIn;
};

// What a window shows of its last draw (its last glFlush): whether it has drawn at all, whether a
// picture has been put into it since that draw began, and whether the pictures put since cover the
// window's whole area. A picture put before the draw began is an older one; the driver may put the
// draw's picture in pieces, or more than once.
struct Shown {
    bool drawn = false;
    bool put = false;
    bool covered = false;
};

class NoteLog {
public:
    NoteLog() = default;
    ~NoteLog() { detach(); }
    NoteLog(const NoteLog &) = delete;
    NoteLog &operator=(const NoteLog &) = delete;

    // Reads from the probe's end of a pipe (non-blocking) from now on, dropping the notes of any
    // earlier one.
    void attach(int fd);
    void detach();
    int fd() const { return ended_ ? -1 : fd_; }  // to wait on; -1 once the probe's end is closed
    // Takes what the probe has written so far.
    void pump();
    // Takes one line as the probe would have written it.
    void take(const std::string &line);

    const std::vector<Note> &all() const { return notes_; }
    std::size_t size() const { return notes_.size(); }

    // Draws (glFlush calls) noted in a window since the start.
    int draws(unsigned long window) const;
    // Whether the program ran its display callback in the window from note `mark` on.
    bool displayedSince(unsigned long window, std::size_t mark) const;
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
    // The windows the program made, in the order it made them.
    std::vector<unsigned long> windowsMade() const;
    // The first note of a kind (in a window, or any for 0) from note `mark` on, or nullptr.
    const Note *first(notes::Kind kind, unsigned long window = 0, std::size_t mark = 0) const;
    // The time spent in calls of a kind, summed over the log, in nanoseconds.
    long long timeIn(notes::Kind kind) const;
    // GL_RENDERER as the program noted it, or "".
    std::string renderer() const;

private:
    int fd_ = -1;
    bool ended_ = false;
    std::string pending_;
    std::vector<Note> notes_;
};

}  // namespace xscreen
