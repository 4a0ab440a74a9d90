// SPDX-License-Identifier: MIT
// Start-up: opens the program's windows in table order and sets each one up as it appears.
#include "filter.h"

void myWindows()
{
    for (int i = 0; i < myProgram.windowCount; ++i) {
        const WindowRow &w = myProgram.windows[i];
        // Set for every window, after glutInit, so these win over any -geometry on the command line.
        glutInitWindowSize(w.width, w.height);
        glutInitWindowPosition(w.x, w.y);
        // The new window and its context become current, so myInit below acts on this window.
        glutCreateWindow(w.title);
        // GLUT makes the window concerned current before each callback, so all windows can
        // share these three routines.
        glutDisplayFunc(myDisplay);
        glutReshapeFunc(myReshape);
        glutSpecialFunc(mySpecial);
        dealiasOption = w.code;
        myInit();
    }
}
