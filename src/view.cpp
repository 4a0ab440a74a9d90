// SPDX-License-Identifier: MIT
// View and drawing: the fixed perspective projection and the one textured plane.
#include "filter.h"

GLfloat myTrans = 0.0f;

void myReshape(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Aspect stays 1.0 whatever the window's shape: a non-square window shows the picture stretched.
    gluPerspective(90.0, 1.0, 1.0, myProgram.farPlane);
}

void myDisplay()
{
    glClear(GL_COLOR_BUFFER_BIT);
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
    // Single-buffered window: a flush shows the picture, there is nothing to swap.
    glFlush();
}
