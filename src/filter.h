// SPDX-License-Identifier: MIT
// Shared routines and state of filtergrid and filterrow: each program is this one set of
// routines plus an entry file that holds only the values in which it differs.
#pragma once

#include <GL/glut.h>

// One window of a program: created in table order, each with its own context and filter.
struct WindowRow {
    const char *title;
    int width;
    int height;
    int x;
    int y;
    int code;  // the mode code stored in dealiasOption before the window's set-up
};

// The filter modes a window can show; each program names the ones it has by codes of its own.
enum FilterMode { pointSampling, bilinear, mipmapNearest, mipmapLinear };

struct ModeCode {
    int code;
    FilterMode mode;
};

// Everything in which the two programs differ, defined once in each entry file.
struct Program {
    const WindowRow *windows;
    int windowCount;
    const ModeCode *modes;
    int modeCount;
    int texSize;       // N: the texture is N x N texels, Image holds N * N * 3 bytes
    int stripeBit;     // a column j is black where j & stripeBit is set
    double farPlane;   // far clipping plane of the projection
    GLfloat farEdgeY;  // far edge of the plane (t = 1), at x = -1 and 1
    GLfloat farEdgeZ;
    bool nicestHint;  // ask for nicest perspective correction
};

extern const Program myProgram;

// The most windows a program's table holds: the drawing keeps a little per window, by the window's
// number, which GLUT hands out from 1 in the order the windows are made.
constexpr int maxWindows = 4;

// The stripe texture, N x N texels of R, G, B, row after row; sized by each entry file.
extern GLubyte Image[];

extern GLuint texName;     // the texture of whichever window is current
extern int dealiasOption;  // mode code of the window being set up
extern GLfloat myTrans;    // the plane's offset along the view axis, shared by all windows

void myWindows();
void myImage();
void myInit();
void myReshape(int width, int height);
void myDisplay();
void mySpecial(int key, int x, int y);

#ifdef FILTERS_WEBGL
// The web build draws through WebGL, which has no fixed pipeline and no GLU: these take the place
// of the calls that need them (webgl.cpp).
void myWebContext();     // the current window's shader and plane, once its texture is made
void myWebMipmaps();     // the mipmap chain of Image, box-filtered as GLU builds it
void myWebProjection();  // the current window's projection, as myReshape loads it
void myWebPlane();       // the plane at myTrans, textured, in the current window
#endif
