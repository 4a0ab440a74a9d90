// SPDX-License-Identifier: MIT
// A recording stand-in for the GL, GLU and GLUT entry points the shared routines call: each call
// is logged as text, so tests can check what was called, with which values and in which order.
#pragma once

#include <GL/glut.h>

#include <string>
#include <vector>

namespace rec {

// Every call since the last reset, as "name(arg, arg, ...)", enumerants by name.
extern std::vector<std::string> calls;

// What gluBuild2DMipmaps answers; 0 is success.
extern GLint mipmapResult;

// A copy of the pixels handed to the last glTexImage2D or gluBuild2DMipmaps.
extern std::vector<unsigned char> lastUpload;

// Set by the start-up binary: glutMainLoop, where the real one would run the event loop for good,
// then writes the calls recorded so far to standard output, one a line, and ends the process.
extern bool printAtMainLoop;

// What glutGetWindow answers: the window the routines act on, 0 for none.
extern int currentWindow;

void reset();

// Numbers as the calls are recorded: integers in full, floats and doubles in %.9g (enough to
// tell any two floats apart).
std::string num(int v);
std::string num(double v);

// Calls from index `from` on whose text starts with `prefix`.
std::vector<std::string> matching(const std::string &prefix, std::size_t from = 0);

}  // namespace rec
