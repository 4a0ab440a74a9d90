// SPDX-License-Identifier: MIT
// The entry point of both programs: the toolkit takes the command line, the program's windows
// open one after another, and the toolkit's event loop runs from then on.
#include "filter.h"

int main(int argc, char **argv)
{
    glutInit(&argc, argv);
    myWindows();
    glutMainLoop();  // never returns
    return 0;
}
