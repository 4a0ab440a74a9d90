// SPDX-License-Identifier: MIT
// The entry point of both programs: the toolkit takes the command line, the program's windows
// open one after another, and the toolkit's event loop runs from then on.
#include "filter.h"

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A descriptor 0 to 2 closed at the start would go to the next file the program opens, its X
// connection among them, and whatever is meant for standard output or error (the failure report,
// a library's warning) would then be written into that connection. Each closed one is opened on
// /dev/null instead, or, should even that fail, read-only on the root folder, where a write fails
// harmlessly.
void myStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int opened = open("/dev/null", O_RDWR);
        if (opened < 0)
            opened = open("/", O_RDONLY);
        // The lowest free descriptor is this one, since those below it are open.
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

}  // namespace
#endif

int main(int argc, char **argv)
{
#ifdef _WIN32
    // Nothing to mend on Windows. The C runtime holds descriptors 0 to 2 for the standard streams
    // whether or not the program was given them (one started without a console has none), so no
    // file can take their place, and a write to a missing one fails harmlessly; the window system
    // is no descriptor at all. A pipe nobody reads makes a write fail: there is no SIGPIPE.
#else
    myStandardStreams();
    // The failure report written to a pipe nobody reads any more must not end the program. A lost
    // X connection still ends it: the write fails instead, and Xlib reports and exits.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    glutInit(&argc, argv);
    myWindows();
    glutMainLoop();  // never returns
    return 0;
}
