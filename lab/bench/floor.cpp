// SPDX-License-Identifier: MIT
// The benchmark's floor: the same windows as the program it is built with (its own window table),
// each only cleared to grey, redrawn on the same key: what GLUT and GL cost by themselves.
#include "filter.h"

namespace {

void floorDisplay()
{
    glClear(GL_COLOR_BUFFER_BIT);
    glFlush();
}

void floorReshape(int width, int height)
{
    glViewport(0, 0, width, height);
}

void floorSpecial(int key, int, int)
{
    if (key == GLUT_KEY_DOWN)
        floorDisplay();
}

}  // namespace

int main(int argc, char **argv)
{
    glutInit(&argc, argv);
    for (int i = 0; i < myProgram.windowCount; ++i) {
        const WindowRow &w = myProgram.windows[i];
        glutInitWindowSize(w.width, w.height);
        glutInitWindowPosition(w.x, w.y);
        glutCreateWindow(w.title);
        glutDisplayFunc(floorDisplay);
        glutReshapeFunc(floorReshape);
        glutSpecialFunc(floorSpecial);
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    }
    glutMainLoop();
    return 0;
}
