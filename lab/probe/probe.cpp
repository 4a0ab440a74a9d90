// SPDX-License-Identifier: MIT
// Preloaded into a program by the on-screen tests, the quality tool and the benchmark: notes what
// the program does, one line per event (notes.h) on the file descriptor named by PROBE_FD, so that
// they can wait exactly as long as the program needs. The program itself stays as it is.
//
// Mesa's software drivers put their pictures with one of the three calls wrapped at the end
// (llvmpipe and softpipe with XShmPutImage inside glFlush, or XPutImage without shared memory; zink
// on lavapipe with xcb_put_image, from a thread of its own after the draw has returned). Each put
// is noted once the X server has processed it, with whether the program's own thread put it.
#include "clock.h"
#include "notes.h"

#include <GL/glut.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/select.h>
#include <type_traits>
#include <unistd.h>

namespace {

using common::nowNs;
using probe::Kind;

int probeFd()
{
    static const int fd = [] {
        const char *s = std::getenv("PROBE_FD");
        return s != nullptr ? static_cast<int>(std::strtol(s, nullptr, 10)) : -1;
    }();
    return fd;
}

template <typename F> F lookUp(void *handle, const char *name)
{
    return reinterpret_cast<F>(dlsym(handle, name));
}

// The definition the program would have called without the probe.
template <typename F> F next(const char *name)
{
    return lookUp<F>(RTLD_NEXT, name);
}

unsigned long currentDrawable()
{
    static const auto get = lookUp<unsigned long (*)()>(RTLD_DEFAULT, "glXGetCurrentDrawable");
    return get != nullptr ? get() : 0;
}

void noteFor(unsigned long drawable, Kind kind, long long start, long long end, const char *fields)
{
    if (probeFd() < 0)
        return;
    char line[512];
    const std::size_t len = probe::format(line, sizeof line, kind, drawable, start, end, fields);
    if (len > 0 && write(probeFd(), line, len) < 0) {
        // Nobody listens any more; the program carries on as without the probe.
    }
}

void note(Kind kind, long long start, long long end, const char *fields = "")
{
    noteFor(currentDrawable(), kind, start, end, fields);
}

// Calls the real function of the kind's name and notes the time it took.
template <Kind K, typename R, typename... Args> R timed(Args... args)
{
    static const auto real = next<R (*)(Args...)>(probe::nameOf(K));
    const long long start = nowNs();
    if constexpr (std::is_void_v<R>) {
        real(args...);
        note(K, start, nowNs());
    } else {
        const R r = real(args...);
        note(K, start, nowNs());
        return r;
    }
}

// The program's own callbacks, by GLUT window number; the probe registers its own in their place.
constexpr int maxWindows = 256;
void (*displays[maxWindows])();
void (*reshapes[maxWindows])(int, int);
void (*specials[maxWindows])(int, int, int);

int slot()
{
    static const auto get = lookUp<int (*)()>(RTLD_DEFAULT, "glutGetWindow");
    const int w = get != nullptr ? get() : 0;
    return w > 0 && w < maxWindows ? w : 0;
}

// Keeps the program's callback for the current window and registers the probe's instead.
template <typename F> void registerFor(const char *name, F (&table)[maxWindows], F callback, F probe)
{
    const auto real = next<void (*)(F)>(name);
    table[slot()] = callback;
    real(callback != nullptr ? probe : nullptr);
}

void noteRenderer()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    static const auto getString = lookUp<const GLubyte *(*)(GLenum)>(RTLD_DEFAULT, "glGetString");
    const GLubyte *r = getString != nullptr ? getString(GL_RENDERER) : nullptr;
    const long long t = nowNs();
    note(Kind::renderer, t, t, r != nullptr ? reinterpret_cast<const char *>(r) : "unknown");
}

void probeDisplay()
{
    const long long start = nowNs();
    if (void (*f)() = displays[slot()])
        f();
    note(Kind::display, start, nowNs());
    noteRenderer();
}

void probeReshape(int width, int height)
{
    const long long start = nowNs();
    if (void (*f)(int, int) = reshapes[slot()])
        f(width, height);
    char fields[32];
    std::snprintf(fields, sizeof fields, "%d %d", width, height);
    note(Kind::reshape, start, nowNs(), fields);
}

void probeSpecial(int key, int x, int y)
{
    const long long start = nowNs();
    char fields[16];
    std::snprintf(fields, sizeof fields, "%d", key);
    // Marks the start, so that a draw noted before the end is known to be the key's own.
    note(Kind::specialBegin, start, start, fields);
    if (void (*f)(int, int, int) = specials[slot()])
        f(key, x, y);
    note(Kind::special, start, nowNs(), fields);
}

// The thread that started the toolkit, which runs the program's callbacks and so its draws.
pid_t programThread = 0;

// A put into a window, once the X server has it: `sync` makes a round trip on the connection the
// put went out on, after which the server has processed it. Put from another thread than the
// program's, it comes from a presenter of the driver's own.
template <typename Sync>
void notePut(Sync sync, unsigned long drawable, long long start, int x, int y, unsigned width, unsigned height)
{
    sync();
    const bool presenter = programThread != 0 && gettid() != programThread;
    char fields[64];
    std::snprintf(fields, sizeof fields, "%d %d %u %u %d", x, y, width, height, presenter ? 1 : 0);
    noteFor(drawable, Kind::put, start, nowNs(), fields);
}

// A round trip made from a thread of the driver's own reads from the program's X connection while
// the toolkit's event loop may be about to sleep in select on it: an event read along with the
// reply then waits in the queue, and the loop sleeps on with it. So the probe wakes the loop after
// each such round trip: select, wrapped below, also watches a pipe of the probe's own.
int wakePipe(int end)
{
    static int fds[2] = {-1, -1};
    static const bool made = pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0;
    return made ? fds[end] : -1;
}

void roundTrip(xcb_connection_t *c)
{
    static const auto ask =
        lookUp<xcb_get_input_focus_cookie_t (*)(xcb_connection_t *)>(RTLD_DEFAULT, "xcb_get_input_focus");
    static const auto answer =
        lookUp<xcb_get_input_focus_reply_t *(*)(xcb_connection_t *, xcb_get_input_focus_cookie_t,
                                                xcb_generic_error_t **)>(RTLD_DEFAULT, "xcb_get_input_focus_reply");
    if (ask == nullptr || answer == nullptr)
        return;
    std::free(answer(c, ask(c), nullptr));
    if (wakePipe(1) >= 0 && write(wakePipe(1), "w", 1) < 0) {
        // Full: the loop has a wake-up waiting already.
    }
}

}  // namespace

extern "C" {

void glutInit(int *argc, char **argv)
{
    programThread = gettid();
    timed<Kind::glutInit, void>(argc, argv);
}

int glutCreateWindow(const char *title)
{
    static const auto real = next<int (*)(const char *)>("glutCreateWindow");
    const long long start = nowNs();
    const int r = real(title);
    // The toolkit makes the new window's context current, so the note names the new window.
    note(Kind::glutCreateWindow, start, nowNs(), title != nullptr ? title : "");
    return r;
}

void glutDisplayFunc(void (*callback)())
{
    registerFor("glutDisplayFunc", displays, callback, probeDisplay);
}

void glutReshapeFunc(void (*callback)(int, int))
{
    registerFor("glutReshapeFunc", reshapes, callback, probeReshape);
}

void glutSpecialFunc(void (*callback)(int, int, int))
{
    registerFor("glutSpecialFunc", specials, callback, probeSpecial);
}

void glutMainLoop()
{
    static const auto f = next<void (*)()>("glutMainLoop");
    const long long t = nowNs();
    note(Kind::glutMainLoop, t, t);
    f();
}

void glEnable(GLenum cap)
{
    timed<Kind::glEnable, void>(cap);
}

void glGenTextures(GLsizei n, GLuint *names)
{
    timed<Kind::glGenTextures, void>(n, names);
}

void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const void *pixels)
{
    timed<Kind::glTexImage2D, void>(target, level, internalFormat, width, height, border, format, type, pixels);
}

GLint gluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type,
                        const void *data)
{
    return timed<Kind::gluBuild2DMipmaps, GLint>(target, internalFormat, width, height, format, type, data);
}

void glClear(GLbitfield mask)
{
    timed<Kind::glClear, void>(mask);
}

void glFlush()
{
    timed<Kind::glFlush, void>();
}

Bool XShmPutImage(Display *dpy, Drawable d, GC gc, XImage *image, int srcX, int srcY, int dstX, int dstY,
                  unsigned int width, unsigned int height, Bool sendEvent)
{
    static const auto f =
        next<Bool (*)(Display *, Drawable, GC, XImage *, int, int, int, int, unsigned, unsigned, Bool)>("XShmPutImage");
    const long long start = nowNs();
    const Bool r = f(dpy, d, gc, image, srcX, srcY, dstX, dstY, width, height, sendEvent);
    notePut([&] { XSync(dpy, False); }, d, start, dstX, dstY, width, height);
    return r;
}

int XPutImage(Display *dpy, Drawable d, GC gc, XImage *image, int srcX, int srcY, int dstX, int dstY,
              unsigned int width, unsigned int height)
{
    static const auto f =
        next<int (*)(Display *, Drawable, GC, XImage *, int, int, int, int, unsigned, unsigned)>("XPutImage");
    const long long start = nowNs();
    const int r = f(dpy, d, gc, image, srcX, srcY, dstX, dstY, width, height);
    notePut([&] { XSync(dpy, False); }, d, start, dstX, dstY, width, height);
    return r;
}

xcb_void_cookie_t xcb_put_image(xcb_connection_t *c, uint8_t format, xcb_drawable_t drawable, xcb_gcontext_t gc,
                                uint16_t width, uint16_t height, int16_t dstX, int16_t dstY, uint8_t leftPad,
                                uint8_t depth, uint32_t dataLen, const uint8_t *data)
{
    static const auto f =
        next<xcb_void_cookie_t (*)(xcb_connection_t *, uint8_t, xcb_drawable_t, xcb_gcontext_t, uint16_t, uint16_t,
                                   int16_t, int16_t, uint8_t, uint8_t, uint32_t, const uint8_t *)>("xcb_put_image");
    const long long start = nowNs();
    const xcb_void_cookie_t r = f(c, format, drawable, gc, width, height, dstX, dstY, leftPad, depth, dataLen, data);
    notePut([&] { roundTrip(c); }, drawable, start, dstX, dstY, width, height);
    return r;
}

// The toolkit takes its events here, one at a time: a window manager's request to close a window is
// noted before the toolkit acts on it, which ends the program; an Expose a client sent, so that the
// draw it asks for can be told from one asked for before it.
int XNextEvent(Display *dpy, XEvent *event)
{
    static const auto f = next<int (*)(Display *, XEvent *)>("XNextEvent");
    const int r = f(dpy, event);
    if (event->type == Expose && event->xexpose.send_event && event->xexpose.count == 0) {
        const long long t = nowNs();
        noteFor(event->xexpose.window, Kind::exposed, t, t, "");
    }
    if (event->type == ClientMessage && event->xclient.format == 32) {
        // Only asked for, never made: a display that has no such atom has no such request either.
        const Atom deleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", True);
        if (deleteWindow != None && static_cast<Atom>(event->xclient.data.l[0]) == deleteWindow) {
            const long long t = nowNs();
            noteFor(event->xclient.window, Kind::close, t, t, "");
        }
    }
    return r;
}

// The toolkit's event loop sleeps here; a wake-up from the probe ends the sleep as a timeout would,
// and the loop looks at its queue again.
int select(int nfds, fd_set *readfds, fd_set *writefds, fd_set *exceptfds, timeval *timeout)
{
    static const auto f = next<int (*)(int, fd_set *, fd_set *, fd_set *, timeval *)>("select");
    const int wake = readfds != nullptr ? wakePipe(0) : -1;
    if (wake < 0 || wake >= FD_SETSIZE)
        return f(nfds, readfds, writefds, exceptfds, timeout);
    FD_SET(wake, readfds);
    int n = f(wake >= nfds ? wake + 1 : nfds, readfds, writefds, exceptfds, timeout);
    if (n > 0 && FD_ISSET(wake, readfds)) {
        char drained[64];
        while (read(wake, drained, sizeof drained) > 0) {}
        FD_CLR(wake, readfds);
        --n;
    }
    return n;
}

}  // extern "C"
