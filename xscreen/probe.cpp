// SPDX-License-Identifier: MIT
// Preloaded into a program by the on-screen tests, the quality tool and the benchmark: notes what
// the program does, one line per event on the file descriptor named by PROBE_FD, so that they can
// wait exactly as long as the program needs. The program itself stays as it is.
//
//   name drawable start end [values...]
//
// drawable is the X window current at the time (0 before any), start and end are monotonic
// nanoseconds. The events: the GL, GLU and GLUT calls of interest by their own names; display,
// reshape (width height), special-begin and special (key) around the program's callbacks;
// renderer, once, with GL_RENDERER after the first draw; and put (y height width) for each picture the
// GL driver puts into a window, noted once the X server has processed it, with the window put
// into as drawable. Mesa's software drivers put their pictures with one of the three calls wrapped
// here (llvmpipe and softpipe with XShmPutImage, or XPutImage without shared memory; zink on
// lavapipe with xcb_put_image, from a thread of its own after the draw has returned).
#include <GL/glut.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <unistd.h>

namespace {

long long now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int probeFd()
{
    static const int fd = [] {
        const char *s = std::getenv("PROBE_FD");
        return s != nullptr ? std::atoi(s) : -1;
    }();
    return fd;
}

template <typename F> F lookUp(void *handle, const char *name)
{
    return reinterpret_cast<F>(dlsym(handle, name));
}

unsigned long currentDrawable()
{
    static const auto get = lookUp<unsigned long (*)()>(RTLD_DEFAULT, "glXGetCurrentDrawable");
    return get != nullptr ? get() : 0;
}

void noteFor(unsigned long drawable, const char *what, long long start, long long end, const char *values)
{
    if (probeFd() < 0)
        return;
    char line[512];
    const int n = std::snprintf(line, sizeof line, "%s %lu %lld %lld%s%s\n", what, drawable, start, end,
                                *values != '\0' ? " " : "", values);
    if (n <= 0)
        return;
    const size_t len = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
    if (write(probeFd(), line, len) < 0) {
        // Nobody listens any more; the program carries on as without the probe.
    }
}

void note(const char *what, long long start, long long end, const char *values = "")
{
    noteFor(currentDrawable(), what, start, end, values);
}

void notePut(unsigned long drawable, long long start, int y, unsigned width, unsigned height)
{
    char values[48];
    std::snprintf(values, sizeof values, "%d %u %u", y, height, width);
    noteFor(drawable, "put", start, now(), values);
}

template <typename F> F next(const char *name)
{
    return lookUp<F>(RTLD_NEXT, name);
}

int currentWindow()
{
    static const auto get = lookUp<int (*)()>(RTLD_DEFAULT, "glutGetWindow");
    return get != nullptr ? get() : 0;
}

// The program's own callbacks, by GLUT window number; the probe registers its own in their place.
constexpr int maxWindows = 256;
void (*displays[maxWindows])();
void (*reshapes[maxWindows])(int, int);
void (*specials[maxWindows])(int, int, int);

int slot()
{
    const int w = currentWindow();
    return w > 0 && w < maxWindows ? w : 0;
}

void noteRenderer()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    static const auto getString = lookUp<const GLubyte *(*)(GLenum)>(RTLD_DEFAULT, "glGetString");
    const GLubyte *r = getString != nullptr ? getString(GL_RENDERER) : nullptr;
    const long long t = now();
    note("renderer", t, t, r != nullptr ? reinterpret_cast<const char *>(r) : "unknown");
}

void probeDisplay()
{
    const long long a = now();
    if (void (*f)() = displays[slot()])
        f();
    note("display", a, now());
    noteRenderer();
}

void probeReshape(int width, int height)
{
    const long long a = now();
    if (void (*f)(int, int) = reshapes[slot()])
        f(width, height);
    char values[32];
    std::snprintf(values, sizeof values, "%d %d", width, height);
    note("reshape", a, now(), values);
}

void probeSpecial(int key, int x, int y)
{
    const long long a = now();
    char values[16];
    std::snprintf(values, sizeof values, "%d", key);
    // Marks the start, so that a draw noted before the end is known to be the key's own.
    note("special-begin", a, a, values);
    if (void (*f)(int, int, int) = specials[slot()])
        f(key, x, y);
    note("special", a, now(), values);
}

}  // namespace

extern "C" {

void glutInit(int *argc, char **argv)
{
    static const auto f = next<void (*)(int *, char **)>("glutInit");
    const long long a = now();
    f(argc, argv);
    note("glutInit", a, now());
}

int glutCreateWindow(const char *title)
{
    static const auto f = next<int (*)(const char *)>("glutCreateWindow");
    const long long a = now();
    const int w = f(title);
    note("glutCreateWindow", a, now());
    return w;
}

void glutDisplayFunc(void (*callback)())
{
    static const auto f = next<void (*)(void (*)())>("glutDisplayFunc");
    displays[slot()] = callback;
    f(callback != nullptr ? probeDisplay : nullptr);
}

void glutReshapeFunc(void (*callback)(int, int))
{
    static const auto f = next<void (*)(void (*)(int, int))>("glutReshapeFunc");
    reshapes[slot()] = callback;
    f(callback != nullptr ? probeReshape : nullptr);
}

void glutSpecialFunc(void (*callback)(int, int, int))
{
    static const auto f = next<void (*)(void (*)(int, int, int))>("glutSpecialFunc");
    specials[slot()] = callback;
    f(callback != nullptr ? probeSpecial : nullptr);
}

void glutMainLoop()
{
    static const auto f = next<void (*)()>("glutMainLoop");
    const long long a = now();
    note("glutMainLoop", a, a);
    f();
}

// The puts of a picture into a window. Each waits for the X server to have processed the put (a
// round trip on the same connection) before noting it; drivers that put synchronously already
// make one, so for them this adds only a little time.
Bool XShmPutImage(Display *dpy, Drawable d, GC gc, XImage *image, int srcX, int srcY, int dstX, int dstY,
                  unsigned int width, unsigned int height, Bool sendEvent)
{
    static const auto f =
        next<Bool (*)(Display *, Drawable, GC, XImage *, int, int, int, int, unsigned, unsigned, Bool)>("XShmPutImage");
    const long long a = now();
    const Bool r = f(dpy, d, gc, image, srcX, srcY, dstX, dstY, width, height, sendEvent);
    XSync(dpy, False);
    notePut(d, a, dstY, width, height);
    return r;
}

int XPutImage(Display *dpy, Drawable d, GC gc, XImage *image, int srcX, int srcY, int dstX, int dstY,
              unsigned int width, unsigned int height)
{
    static const auto f =
        next<int (*)(Display *, Drawable, GC, XImage *, int, int, int, int, unsigned, unsigned)>("XPutImage");
    const long long a = now();
    const int r = f(dpy, d, gc, image, srcX, srcY, dstX, dstY, width, height);
    XSync(dpy, False);
    notePut(d, a, dstY, width, height);
    return r;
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
}

xcb_void_cookie_t xcb_put_image(xcb_connection_t *c, uint8_t format, xcb_drawable_t drawable, xcb_gcontext_t gc,
                                uint16_t width, uint16_t height, int16_t dstX, int16_t dstY, uint8_t leftPad,
                                uint8_t depth, uint32_t dataLen, const uint8_t *data)
{
    static const auto f =
        next<xcb_void_cookie_t (*)(xcb_connection_t *, uint8_t, xcb_drawable_t, xcb_gcontext_t, uint16_t, uint16_t,
                                   int16_t, int16_t, uint8_t, uint8_t, uint32_t, const uint8_t *)>("xcb_put_image");
    const long long a = now();
    const xcb_void_cookie_t r = f(c, format, drawable, gc, width, height, dstX, dstY, leftPad, depth, dataLen, data);
    roundTrip(c);
    notePut(drawable, a, dstY, width, height);
    return r;
}

void glEnable(GLenum cap)
{
    static const auto f = next<void (*)(GLenum)>("glEnable");
    const long long a = now();
    f(cap);
    note("glEnable", a, now());
}

void glGenTextures(GLsizei n, GLuint *names)
{
    static const auto f = next<void (*)(GLsizei, GLuint *)>("glGenTextures");
    const long long a = now();
    f(n, names);
    note("glGenTextures", a, now());
}

void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const void *pixels)
{
    static const auto f =
        next<void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *)>("glTexImage2D");
    const long long a = now();
    f(target, level, internalFormat, width, height, border, format, type, pixels);
    note("glTexImage2D", a, now());
}

GLint gluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type,
                        const void *data)
{
    static const auto f =
        next<GLint (*)(GLenum, GLint, GLsizei, GLsizei, GLenum, GLenum, const void *)>("gluBuild2DMipmaps");
    const long long a = now();
    const GLint r = f(target, internalFormat, width, height, format, type, data);
    note("gluBuild2DMipmaps", a, now());
    return r;
}

void glClear(GLbitfield mask)
{
    static const auto f = next<void (*)(GLbitfield)>("glClear");
    const long long a = now();
    f(mask);
    note("glClear", a, now());
}

void glFlush()
{
    static const auto f = next<void (*)()>("glFlush");
    const long long a = now();
    f();
    note("glFlush", a, now());
}

}  // extern "C"
