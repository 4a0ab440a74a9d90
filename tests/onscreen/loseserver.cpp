// SPDX-License-Identifier: MIT
// Preloaded into a real program to end its X server from inside one of the toolkit's calls, at a
// moment the test chooses: LOSE_SERVER=CALL@WHEN, WHEN windowN (while the toolkit makes the
// program's N-th window) or loop (once its event loop runs), CALL one of the calls wrapped below:
// glXCreateNewContext; glXMakeContextCurrent, counting only the calls that change the context;
// XMapWindow; XGetGeometry, counting only the GL driver's, inside those two GLX calls; glFlush.
// The first such call ends the server, waits until it is gone, says so on standard error and only
// then makes the real call, which meets the lost connection as it would have had the server gone
// just then by itself.
//
// The server is the process at the other end of the program's own X connection, and it is ended
// only if it is an Xvfb: a display of the user's is never touched. It gets SIGTERM, as the harness
// gives it, so that it takes its socket and lock away as it goes.
#include <GL/glut.h>
#include <GL/glx.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// How long the server may take to go; past that the program ends with status 3, which no test
// takes for the program's own end.
constexpr int goneWithinMs = 15000;

template <typename F> F next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The moment asked for: the call's name, and the window being made (0: the event loop's).
struct Moment {
    const char *spelt = "";
    char call[64] = "";
    int window = -1;  // -1: none asked for, or not understood
};

Moment parsed()
{
    Moment m;
    const char *s = std::getenv("LOSE_SERVER");
    m.spelt = s != nullptr ? s : "";
    const char *at = s != nullptr ? std::strchr(s, '@') : nullptr;
    if (at == nullptr || static_cast<std::size_t>(at - s) >= sizeof m.call)
        return m;
    std::memcpy(m.call, s, static_cast<std::size_t>(at - s));
    if (std::strcmp(at + 1, "loop") == 0)
        m.window = 0;
    else if (std::strncmp(at + 1, "window", 6) == 0)
        m.window = std::atoi(at + 7) > 0 ? std::atoi(at + 7) : -1;
    if (m.window < 0)
        std::fprintf(stderr, "loseserver: LOSE_SERVER=%s is not CALL@windowN or CALL@loop\n", s);
    return m;
}

const Moment &asked()
{
    static const Moment m = parsed();
    return m;
}

int windowsBegun = 0;    // glutCreateWindow calls so far
bool making = false;     // inside one of them
bool looping = false;    // inside glutMainLoop
bool insideGlx = false;  // inside glXCreateNewContext or glXMakeContextCurrent
bool done = false;

// Whether this call of `call` is the moment asked for; true once at most.
bool now(const char *call)
{
    const Moment &m = asked();
    if (done || m.window < 0 || std::strcmp(call, m.call) != 0)
        return false;
    if (m.window == 0 ? !looping : !making || windowsBegun != m.window)
        return false;
    done = true;
    return true;
}

[[noreturn]] void giveUp(const char *why, long pid)
{
    std::fprintf(stderr, "loseserver: %s (process %ld)\n", why, pid);
    _exit(3);
}

// The process name of `pid`, "" if it cannot be read.
void nameOf(long pid, char *name, std::size_t size)
{
    name[0] = '\0';
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/comm", pid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    const ssize_t n = read(fd, name, size - 1);
    close(fd);
    name[n > 0 ? n : 0] = '\0';
    name[std::strcspn(name, "\n")] = '\0';
}

// Ends the X server of `dpy` and returns once it is gone: its process has ended (a zombie is gone
// as far as the connection goes), or, where the kernel cannot watch another's process, the server
// has closed its end of the connection.
void loseServer(Display *dpy)
{
    const int connection = ConnectionNumber(dpy);
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0)
        giveUp("cannot tell which process the X server is", 0);
    char name[32];
    nameOf(peer.pid, name, sizeof name);
    if (std::strcmp(name, "Xvfb") != 0)
        giveUp("the X server is no Xvfb, and is left alone", peer.pid);
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, peer.pid, 0));
    if (kill(peer.pid, SIGTERM) != 0)
        giveUp("cannot end the X server", peer.pid);
    pollfd p = pidfd >= 0 ? pollfd{pidfd, POLLIN, 0} : pollfd{connection, POLLRDHUP, 0};
    int n;
    while ((n = poll(&p, 1, goneWithinMs)) < 0 && errno == EINTR) {}
    if (n <= 0)
        giveUp("the X server did not go", peer.pid);
    if (pidfd >= 0)
        close(pidfd);
    std::fprintf(stderr, "loseserver: the X server is gone, lost inside %s\n", asked().spelt);
}

}  // namespace

extern "C" {

int glutCreateWindow(const char *title)
{
    static const auto real = next<int (*)(const char *)>("glutCreateWindow");
    ++windowsBegun;
    making = true;
    const int r = real(title);
    making = false;
    return r;
}

void glutMainLoop()
{
    static const auto real = next<void (*)()>("glutMainLoop");
    looping = true;
    real();
}

GLXContext glXCreateNewContext(Display *dpy, GLXFBConfig config, int renderType, GLXContext shareList, Bool direct)
{
    static const auto real = next<GLXContext (*)(Display *, GLXFBConfig, int, GLXContext, Bool)>("glXCreateNewContext");
    if (now("glXCreateNewContext"))
        loseServer(dpy);
    insideGlx = true;
    const GLXContext r = real(dpy, config, renderType, shareList, direct);
    insideGlx = false;
    return r;
}

Bool glXMakeContextCurrent(Display *dpy, GLXDrawable draw, GLXDrawable read, GLXContext context)
{
    static const auto real = next<Bool (*)(Display *, GLXDrawable, GLXDrawable, GLXContext)>("glXMakeContextCurrent");
    static const auto current = reinterpret_cast<GLXContext (*)()>(dlsym(RTLD_DEFAULT, "glXGetCurrentContext"));
    // Only a change of context reaches the driver, and the server: the toolkit makes a window
    // current again and again, whether or not it is already.
    if (current != nullptr && current() != context && now("glXMakeContextCurrent"))
        loseServer(dpy);
    insideGlx = true;
    const Bool r = real(dpy, draw, read, context);
    insideGlx = false;
    return r;
}

// The GL driver asks the server for a window's size inside those calls, holding its own lock.
Status XGetGeometry(Display *dpy, Drawable d, Window *root, int *x, int *y, unsigned *width, unsigned *height,
                    unsigned *border, unsigned *depth)
{
    static const auto real =
        next<Status (*)(Display *, Drawable, Window *, int *, int *, unsigned *, unsigned *, unsigned *, unsigned *)>(
            "XGetGeometry");
    if (insideGlx && now("XGetGeometry"))
        loseServer(dpy);
    return real(dpy, d, root, x, y, width, height, border, depth);
}

int XMapWindow(Display *dpy, Window w)
{
    static const auto real = next<int (*)(Display *, Window)>("XMapWindow");
    if (now("XMapWindow"))
        loseServer(dpy);
    return real(dpy, w);
}

void glFlush()
{
    static const auto real = next<void (*)()>("glFlush");
    static const auto display = reinterpret_cast<Display *(*)()>(dlsym(RTLD_DEFAULT, "glXGetCurrentDisplay"));
    if (now("glFlush") && display != nullptr && display() != nullptr)
        loseServer(display());
    real();
}

}  // extern "C"
