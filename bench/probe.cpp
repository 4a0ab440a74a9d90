// Preloaded by the benchmark into a program or its floor: notes when the GL, GLU and GLUT calls
// of interest start and end, one line per call ("name window start end", monotonic
// nanoseconds) on the file descriptor named by PROBE_FD. The programs themselves stay as they are.
#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// Stands in front of the GL, GLU and GLUT functions of the same names and times the real ones.
// Each wrapper finds the real function once through next, calls it with the same arguments, and
// passes the start and end times to note, which writes one line to the benchmark's pipe. The end
// time is taken before note runs, so the cost of formatting and writing stays outside that call's
// own interval.
long long now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Looked up once and kept. Without PROBE_FD it is -1, and note then does nothing while the calls
// still go through.
int probeFd()
{
    static const int fd = [] {
        const char *s = std::getenv("PROBE_FD");
        return s != nullptr ? std::atoi(s) : -1;
    }();
    return fd;
}

// Finds glutGetWindow at run time, so this library needs no link to GLUT. GLUT itself answers 0
// when no window is current, the same value as used when the function can't be found.
int currentWindow()
{
    using GetWindow = int (*)();
    static const auto get = reinterpret_cast<GetWindow>(dlsym(RTLD_DEFAULT, "glutGetWindow"));
    return get != nullptr ? get() : 0;
}

// The window is the one current after the call, so a glutCreateWindow line carries the new
// window's number.
void note(const char *what, long long start, long long end)
{
    if (probeFd() < 0)
        return;
    // The longest name has 17 characters; with an int and two 64-bit numbers a line stays under
    // 75, so it is not cut short.
    char line[128];
    const int n = std::snprintf(line, sizeof line, "%s %d %lld %lld\n", what, currentWindow(), start, end);
    // One write per line: a pipe takes so short a piece whole, so lines do not mix.
    if (n > 0 && write(probeFd(), line, static_cast<size_t>(n)) < 0) {
        // The benchmark stopped listening; nothing to do about it here.
    }
}

// RTLD_NEXT searches only the libraries after this one. RTLD_DEFAULT could find the wrapper
// itself, which would then call itself without end.
template <typename F> F next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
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

void glutMainLoop()
{
    static const auto f = next<void (*)()>("glutMainLoop");
    const long long a = now();
    // Noted before the call, with start equal to end, because the main loop normally does not
    // return.
    note("glutMainLoop", a, a);
    f();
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
