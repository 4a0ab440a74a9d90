// SPDX-License-Identifier: MIT
// The entry point of both programs: the toolkit takes the command line, the program's windows
// open one after another, and the toolkit's event loop runs from then on.
#include "filter.h"

#ifdef _WIN32
#include <cstdlib>
#elif !defined(FILTERS_WEBGL)
#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Xlib's own handler of a lost X connection: it words the loss on standard error and ends the
// process with exit(1) (or, in a libX11 whose handler returns, leaves that to the display's exit
// handler, which calls exit(1) in turn).
XIOErrorHandler xlibLostServer = nullptr;

// Ends the process at once with Xlib's status, running no other exit handler and writing out what
// exit would still have written. The toolkit's own exit handler (freeglut registers one in
// glutInit) closes its windows and destroys their contexts through the connection that is gone,
// and the GL driver may have met the loss inside a call that holds the driver's lock: the
// toolkit's calls back into the driver would wait for that lock for good.
void myEndAtOnce()
{
    std::fflush(stdout);
    _exit(1);
}

// Exit handlers run last registered first, so the one registered here, as the connection is found
// lost, runs before all others when Xlib calls exit. The message stays Xlib's own.
int myLostServer(Display *display)
{
    if (std::atexit(myEndAtOnce) != 0) {
        // No room for one more: the exit handlers run as they would have.
    }
    return xlibLostServer(display);
}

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
    // freeglut for Windows takes DISPLAY for the name of a display to open too, where Windows has
    // no display of that name, and warns at every start that it could not: Wine sets DISPLAY to its
    // X server, and so does a Windows machine that runs an X server for WSL. Gone from the C
    // runtime's environment ("NAME=" removes it), the toolkit opens Windows' own display, as it
    // does without DISPLAY; a -display on the command line is still the toolkit's to take.
    _putenv("DISPLAY=");
#elif defined(FILTERS_WEBGL)
    // Nor on a web page, where the program has neither descriptors of its own nor an X connection.
#else
    myStandardStreams();
    // The failure report written to a pipe nobody reads any more must not end the program. A lost
    // X connection still ends it: the write fails instead, and Xlib reports and exits.
    std::signal(SIGPIPE, SIG_IGN);
    // Before glutInit, which opens the connection.
    xlibLostServer = XSetIOErrorHandler(myLostServer);
#endif
    glutInit(&argc, argv);
    myWindows();
    glutMainLoop();  // never returns
    return 0;
}
