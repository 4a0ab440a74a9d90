// SPDX-License-Identifier: MIT
// View and drawing: the fixed perspective projection and the one textured plane.
#include "filter.h"

GLfloat myTrans = 0.0f;

namespace {

// Mesa's software drivers on X read a window's size only after a picture has been put in it, so
// the first draw after a window manager resized the window (maximized, tiled) still fills a
// buffer of the old size, and only its first rows or columns show. Such a draw asks for one more.
struct Size {
    int width;
    int height;
};
// By GLUT's window number (from 1, in table order): the size the toolkit last gave the window and
// the size its buffer has at the next draw, as far as the program can tell; zero before the first
// reshape.
Size given[maxWindows + 1];
Size buffer[maxWindows + 1];

}  // namespace

void myReshape(int width, int height)
{
    const int w = glutGetWindow();
    if (w >= 1 && w <= maxWindows && w <= myProgram.windowCount) {
        if (given[w].width == 0)  // the buffer was made at the size the window was created with
            buffer[w] = {myProgram.windows[w - 1].width, myProgram.windows[w - 1].height};
        given[w] = {width, height};
    }
    glViewport(0, 0, width, height);
#ifdef FILTERS_WEBGL
    myWebProjection();
#else
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Aspect stays 1.0 whatever the window's shape: a non-square window shows the picture stretched.
    gluPerspective(90.0, 1.0, 1.0, myProgram.farPlane);
#endif
}

void myDisplay()
{
    glClear(GL_COLOR_BUFFER_BIT);
#ifdef FILTERS_WEBGL
    myWebPlane();
#else
    glBindTexture(GL_TEXTURE_2D, texName);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLfloat>(GL_REPLACE));
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, myTrans);
    // The near edge sits on the near clipping plane and spans the window's bottom edge; s runs
    // across the plane, t along it, so the stripes run lengthwise.
    glBegin(GL_POLYGON);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-1.0f, -1.0f, -1.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(1.0f, -1.0f, -1.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(1.0f, myProgram.farEdgeY, myProgram.farEdgeZ);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-1.0f, myProgram.farEdgeY, myProgram.farEdgeZ);
    glEnd();
#endif
    // Single-buffered window: a flush shows the picture, there is nothing to swap.
    glFlush();
    const int w = glutGetWindow();
    if (w >= 1 && w <= maxWindows && (buffer[w].width != given[w].width || buffer[w].height != given[w].height)) {
        buffer[w] = given[w];  // read again after this picture
        glutPostRedisplay();
    }
}
