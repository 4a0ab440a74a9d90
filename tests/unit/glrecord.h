// SPDX-License-Identifier: MIT
// A stand-in for the GL, GLU and GLUT entry points the shared routines call, which keeps the state
// the calls leave, as GL and the toolkit would: each window the toolkit made, with its context (the
// shading, what is enabled, the clear colour, the hints, the viewport, the matrices, the textures by
// name with their parameters and levels, the texture environment) and what was drawn into it. So a
// test asks what a routine left, not which calls it made: any call, or any form of one, that leaves
// the same state passes. What the stand-in would not do or cannot model it notes as a fault.
#pragma once

#include <GL/glut.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace rec {

// A 4 x 4 matrix, column after column, as GL keeps it.
using Matrix = std::array<double, 16>;
Matrix identity();
Matrix translation(double x, double y, double z);
// The matrices glFrustum and gluPerspective multiply the current one by.
Matrix frustum(double left, double right, double bottom, double top, double zNear, double zFar);
Matrix perspective(double fovy, double aspect, double zNear, double zFar);

// One level of a texture: its size, internal format and border, and its texels as R, G, B bytes,
// row after row.
struct Level {
    int width = 0, height = 0;
    GLenum internalFormat = 0;
    int border = 0;
    std::vector<unsigned char> rgb;
};

// A texture object: its parameters by name, as values (GL's defaults until set), and its levels.
struct Texture {
    std::map<GLenum, double> parameters = {
        {GL_TEXTURE_WRAP_S, GL_REPEAT},
        {GL_TEXTURE_WRAP_T, GL_REPEAT},
        {GL_TEXTURE_MAG_FILTER, GL_LINEAR},
        {GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR},
    };
    std::map<int, Level> levels;
};

// A corner of a face drawn: where it is, in object coordinates, and its texture coordinates.
struct Corner {
    double x, y, z;
    double s, t;
};

// What a window was given, in order: a clear to a colour, a face with the state it was drawn
// with, or a flush, which shows what came before.
struct Paint {
    enum Kind { clear, face, flush } kind = clear;
    std::array<double, 4> colour{};  // of a clear
    // Of a face:
    std::vector<Corner> corners;
    Matrix modelview{}, projection{};
    GLenum shading = 0;
    bool textured = false;
    GLuint texture = 0;
    GLenum environment = 0;
};

// A GL context, fresh as GL makes one, its viewport the window's size.
struct Context {
    GLenum shading = GL_SMOOTH;
    std::set<GLenum> enabled;
    std::array<double, 4> clearColour{};
    std::map<GLenum, GLenum> hints;  // those set; the others are GL_DONT_CARE
    std::array<int, 4> viewport{};
    GLenum matrixMode = GL_MODELVIEW;
    Matrix modelview = identity(), projection = identity();
    GLuint bound = 0;                                // the 2D texture bound
    std::map<GLuint, Texture> textures = {{0, {}}};  // by name; 0 is the default texture
    GLenum environment = GL_MODULATE;                // the texture environment's mode
    std::vector<Paint> frame;                        // what the window was given, in order
    GLuint named = 0;                                // the last texture name it handed out
};
Context freshContext(int width, int height);

// A window the toolkit made: its title, size and place when made, its callbacks by name, whether
// a redraw of it is asked for, and its context.
struct Window {
    std::string title;
    int width = 0, height = 0, x = 0, y = 0;
    std::string display, reshape, special;
    bool redisplay = false;
    Context context;
};

// The toolkit: whether it was started and with which command line, and whether its event loop
// runs; the windows it made, by number from 1.
struct Toolkit {
    bool started = false;
    std::vector<std::string> commandLine;
    bool looping = false;
    std::vector<Window> windows;
};

extern Toolkit toolkit;
// What GL calls reach when no window is current: routines a test calls outside any window act on it.
extern Context windowless;
// What a real GL or toolkit would refuse, or the stand-in does not model, in words.
extern std::vector<std::string> faults;

// What gluBuild2DMipmaps answers; 0 is success, and anything else builds nothing.
extern GLint mipmapResult;

// Set by the start-up binary: glutMainLoop, where the real one would run the event loop for good,
// then writes everything the calls left to standard output, as `describe` gives it, and ends.
extern bool printAtMainLoop;

// Back to no toolkit started, no window, a fresh windowless context, and no faults.
void reset();

// The programs' start-up as their main runs it, up to the event loop: the toolkit started under the
// program's name, then its windows made (myWindows).
void startWindows(const std::string &program);

// Makes a window current, and its context, as the toolkit does before a callback; 0 for none.
void makeCurrent(int window);
// The window current (0 for none), and the context GL calls reach now.
int currentWindow();
Context &current();
Window &window(int which);

// A GL enumerant by its name, as the programs' record names the filters.
GLenum enumNamed(const std::string &name);

// The levels gluBuild2DMipmaps makes from one level whose sides are powers of two: that level and
// each one halved, every texel the mean of the four above it, down to 1 x 1.
std::vector<Level> mipmapChain(const Level &base);

// The state in words, a line a fact, that tests compare and print: a context's, a window's and its
// context's, and the whole of it (the toolkit and every window, the windowless context, the faults),
// as given or as the calls left it.
std::vector<std::string> describe(const Context &c, const std::string &prefix = "");
std::vector<std::string> describe(const Window &w, int which);
std::vector<std::string> describe(const Toolkit &t, const Context &noWindow, const std::vector<std::string> &faulted);
std::vector<std::string> describeAll();

}  // namespace rec
