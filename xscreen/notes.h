// SPDX-License-Identifier: MIT
// The probe's notes: what the probe preloaded into a program writes, one line per event, and the one
// parser of those lines. The probe includes this header for the names and the line format; every
// reader parses with `parse` and asks the log (notelog.h) what the notes say.
//
//   name drawable start end [fields]
//
// drawable is the X window current at the time (0 before any), start and end are monotonic
// nanoseconds (CLOCK_MONOTONIC, the same clock in every process and thread).
#pragma once

namespace notes {

enum class Kind {
    // The GL, GLU and GLUT calls of interest, by their own names, no fields. glutCreateWindow is
    // noted once the new window is current: its drawable is the window the program made.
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
    // A picture the GL driver put into a window (fields: x y width height, the rectangle put),
    // noted once the X server has processed it; drawable is the window put into.
    put,
};

constexpr const char *names[] = {
    "glutInit",     "glutCreateWindow",  "glutMainLoop", "glEnable", "glGenTextures",
    "glTexImage2D", "gluBuild2DMipmaps", "glClear",      "glFlush",  "display",
    "reshape",      "special-begin",     "special",      "renderer", "put",
};
constexpr int kinds = static_cast<int>(sizeof names / sizeof names[0]);
static_assert(kinds == static_cast<int>(Kind::put) + 1, "a name for every kind of note");

constexpr const char *nameOf(Kind k)
{
    return names[static_cast<int>(k)];
}

// The line format: name, drawable, start, end, then the kind's fields, if any, after one space.
constexpr const char *lineFormat = "%s %lu %lld %lld%s%s\n";

}  // namespace notes
