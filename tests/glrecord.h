// A recording stand-in for the GL, GLU and GLUT entry points the shared routines call: each call
// is logged as text, so tests can check what was called, with which values and in which order.
#pragma once

#include <GL/glut.h>

#include <string>
#include <vector>

namespace rec {

// Every call since the last reset, as "name(arg, arg, ...)"; enumerants by name, floats exact.
extern std::vector<std::string> calls;

// What gluBuild2DMipmaps answers; 0 is success.
extern GLint mipmapResult;

// A copy of the pixels handed to the last glTexImage2D or gluBuild2DMipmaps.
extern std::vector<unsigned char> lastUpload;

// Callbacks registered by the last glutDisplayFunc, glutReshapeFunc, glutSpecialFunc.
extern void (*displayFunc)();
extern void (*reshapeFunc)(int, int);
extern void (*specialFunc)(int, int, int);

void reset();

// Calls from index `from` on whose text starts with `prefix`.
std::vector<std::string> matching(const std::string &prefix, std::size_t from = 0);

}  // namespace rec
