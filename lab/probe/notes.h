// SPDX-License-Identifier: MIT
// The probe's notes: what the probe preloaded into a program writes, one line per event. The probe
// writes them with `format`; every reader parses them with `parse` and asks the log (notelog.h) what
// they say.
//
//   name drawable start end [fields]
//
// drawable is the X window current at the time (0 before any), start and end are monotonic
// nanoseconds (lab/common/clock.h: the same clock in every process and thread).
#pragma once

#include <cstddef>
#include <cstdio>

namespace probe {

enum class Kind {
    // The GL, GLU and GLUT calls of interest, by their own names, no fields but glutCreateWindow's:
    // it is noted once the new window is current, so its drawable is the window the program made,
    // and the rest of its line is the window's title.
    glutInit,
    glutCreateWindow,
    glutMainLoop,
    glEnable,
    glGenTextures,
    glTexImage2D,
    gluBuild2DMipmaps,
    glClear,
    glFlush,
    // Around the program's own callbacks: display; reshape (fields: width height); specialBegin
    // at the start of the special-key callback and special at its end (field: key).
    display,
    reshape,
    specialBegin,
    special,
    // Once, after the first draw: the rest of the line is GL_RENDERER.
    renderer,
    // A picture the GL driver put into a window (fields: x y width height, the rectangle put, and
    // presenter: 1 where a thread of the driver's own put it, 0 where the program's thread did),
    // noted once the X server has processed it; drawable is the window put into.
    put,
    // A window asked to close (WM_DELETE_WINDOW, as a window manager's close button sends it), noted
    // as the toolkit takes it in, before it acts on it (it ends the program); drawable is that window.
    close,
    // An Expose event another client sent (XSendEvent), the last of its series, as the toolkit takes
    // it in: whatever the toolkit took before it has been acted on once the draw it asks for begins.
    exposed,
};

constexpr const char *names[] = {
    "glutInit",          "glutCreateWindow", "glutMainLoop", "glEnable", "glGenTextures", "glTexImage2D",
    "gluBuild2DMipmaps", "glClear",          "glFlush",      "display",  "reshape",       "special-begin",
    "special",           "renderer",         "put",          "close",    "exposed",
};
constexpr int kinds = static_cast<int>(sizeof names / sizeof names[0]);
static_assert(kinds == static_cast<int>(Kind::exposed) + 1, "a name for every kind of note");

constexpr const char *nameOf(Kind k)
{
    return names[static_cast<int>(k)];
}

// Whether the rest of a kind's line is text (a renderer's name, a window's title) rather than numbers.
constexpr bool textual(Kind k)
{
    return k == Kind::renderer || k == Kind::glutCreateWindow;
}

// One note as a line in `line` (of `size` bytes): name, drawable, start, end, then the kind's fields,
// if any, after one space, and a line break. A text too long for the buffer is cut short,
// and its line still ends with its line break, so that the next note is a line of its own; a note
// whose numbers do not fit is not written at all, rather than with a number cut short. Returns the
// length written, without a closing zero: 0 for nothing.
inline std::size_t format(char *line, std::size_t size, Kind kind, unsigned long drawable, long long start,
                          long long end, const char *fields)
{
    const int n = std::snprintf(line, size, "%s %lu %lld %lld%s%s\n", nameOf(kind), drawable, start, end,
                                *fields != '\0' ? " " : "", fields);
    if (n <= 0)
        return 0;
    if (static_cast<std::size_t>(n) < size)
        return static_cast<std::size_t>(n);
    const int head = std::snprintf(nullptr, 0, "%s %lu %lld %lld ", nameOf(kind), drawable, start, end);
    if (!textual(kind) || head <= 0 || static_cast<std::size_t>(head) + 2 > size)
        return 0;
    line[size - 2] = '\n';
    return size - 1;
}

}  // namespace probe
