// Process and X server handling for the on-screen tests.
#include "session.h"

#include <X11/extensions/XTest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#ifndef XVFB_PATH
// Runs the two child processes of a test session and talks to their X server. startServer() must
// come first: it makes the work folder, the display name and the Xlib connection the rest relies
// on, and startProgram() then forks the program with its output sent to files in that folder.
// running() is what notices the program's end, and waitExit() and waitDrawn() are built on it.
// stop() takes it all down in the reverse order.
#define XVFB_PATH "Xvfb"
#endif

namespace {

std::string slurp(const std::string &path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Ends a child: politely, then for good; always reaps it.
void endChild(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // Fifty looks 20 ms apart give the child about one second to act on SIGTERM.
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

bool Session::fail(const std::string &message)
{
    error_ = message;
    return false;
}

bool Session::startServer(int width, int height)
{
    char tmpl[] = "/tmp/filters-screen-XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        return fail("cannot make a temporary folder");
    dir_ = tmpl;

    int fds[2];
    if (pipe(fds) != 0)
        return fail("cannot make a pipe");
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(fds[1]);
    const std::string log = dir_ + "/xvfb.log";
    server_ = fork();
    if (server_ == 0) {
        close(fds[0]);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        // -displayfd: the server chooses a free display number and writes it to the pipe.
        execlp(XVFB_PATH, XVFB_PATH, "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char *>(nullptr));
        // Only reached when exec fails. Descriptor 2 is the log by now, so this text turns up in
        // the parent's error message through slurp(log).
        std::fprintf(stderr, "cannot run %s: %s\n", XVFB_PATH, std::strerror(errno));
        _exit(127);
    }
    // The parent must give up its copy of the write end: read() returns 0 only when no process
    // holds one, which is how a server that died early is noticed.
    close(fds[1]);
    if (server_ < 0) {
        close(fds[0]);
        return fail("cannot fork for Xvfb");
    }
    std::string number;
    const long end = xcap::nowMs() + 15000;
    // Non-blocking, so that a silent server cannot hold the loop past its 15 s deadline; read()
    // then gives -1 and the loop goes on to sleep.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    while (xcap::nowMs() < end) {
        char c;
        const ssize_t n = ::read(fds[0], &c, 1);
        if (n == 1) {
            // The number ends with a newline: the characters 9, 9, newline become "99" and the
            // display name ":99".
            if (c == '\n')
                break;
            number += c;
            continue;
        }
        if (n == 0 || waitpid(server_, nullptr, WNOHANG) == server_)
            break;
        usleep(10000);
    }
    close(fds[0]);
    if (number.empty()) {
        endChild(server_);
        server_ = -1;
        return fail("Xvfb (" XVFB_PATH ") did not start; its log says: " + slurp(log) +
                    "\nInstall it with: apt-get install -y xvfb (tools/test does this when run as root)");
    }
    displayName_ = ":" + number;
    for (int i = 0; i < 100 && dpy_ == nullptr; ++i) {
        dpy_ = XOpenDisplay(displayName_.c_str());
        if (dpy_ == nullptr)
            usleep(50000);
    }
    if (dpy_ == nullptr)
        return fail("Xvfb started on " + displayName_ + " but cannot be opened");
    int event, errorBase, major, minor;
    if (!XTestQueryExtension(dpy_, &event, &errorBase, &major, &minor))
        return fail("the X server has no XTEST extension");
    return true;
}

// True means no more than that the fork worked. If the exec fails, the child ends with exit code
// 127, which running() or waitDrawn() finds later.
bool Session::startProgram(const std::string &path, const std::vector<std::string> &args,
                           const std::vector<std::string> &env, const std::vector<std::string> &wrapper)
{
    const std::string out = dir_ + "/stdout", err = dir_ + "/stderr";
    program_ = fork();
    if (program_ == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        setenv("DISPLAY", displayName_.c_str(), 1);
        // putenv() keeps the pointer it is given, hence the copies. These come after DISPLAY, so
        // an entry for DISPLAY would win.
        for (const std::string &kv : env)
            putenv(strdup(kv.c_str()));
        // With a wrapper {"valgrind", "-q"} and args {"-x"} the child runs valgrind -q path -x;
        // without a wrapper, argv[0] is the program itself.
        std::vector<char *> argv;
        for (const std::string &a : wrapper)
            argv.push_back(strdup(a.c_str()));
        argv.push_back(strdup(path.c_str()));
        for (const std::string &a : args)
            argv.push_back(strdup(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        std::fprintf(stderr, "cannot run %s: %s\n", path.c_str(), std::strerror(errno));
        _exit(127);
    }
    if (program_ < 0)
        return fail("cannot fork for " + path);
    return true;
}

bool Session::waitDrawn(std::size_t count, int timeoutMs)
{
    const long end = xcap::nowMs() + timeoutMs;
    std::string state = "no window";
    while (xcap::nowMs() < end) {
        if (!running())
            return fail("the program ended (status " + std::to_string(exitStatus_) +
                        ") before its windows were drawn; "
                        "stderr: " +
                        programStderr());
        const std::vector<xcap::WindowInfo> ws = xcap::mappedWindows(dpy_);
        state = std::to_string(ws.size()) + " of " + std::to_string(count) + " windows mapped";
        // An exact count: one window too many keeps the loop waiting just as one too few does.
        bool drawn = ws.size() == count;
        for (std::size_t i = 0; drawn && i < ws.size(); ++i) {
            xcap::Picture p;
            drawn = xcap::read(dpy_, ws[i].id, ws[i].width / 2, 0, 1, 1, p) && p.rgb[0] >= 127 && p.rgb[0] <= 128;
            if (!drawn)
                state += ", window \"" + ws[i].title + "\" not drawn yet";
        }
        if (drawn) {
            for (const xcap::WindowInfo &w : ws) {
                xcap::Picture p;
                // Each window gets what is left of the timeout to settle, but at least 200 ms, so
                // the call can run past timeoutMs.
                if (!xcap::readSettled(dpy_, w, p, static_cast<int>(std::max(200L, end - xcap::nowMs())), 100))
                    return fail("window \"" + w.title + "\" did not settle");
            }
            return true;
        }
        xcap::sleepMs(50);
    }
    return fail("timed out after " + std::to_string(timeoutMs) + " ms waiting for the windows to be drawn: " + state);
}

bool Session::running()
{
    if (program_ <= 0 || exited_)
        return false;
    int status = 0;
    // The kernel hands out a child's status once, so it is stored here for later callers; exited_
    // then keeps stop() from signalling a pid that is already reaped.
    if (waitpid(program_, &status, WNOHANG) == program_) {
        exited_ = true;
        exitStatus_ = status;
        return false;
    }
    return true;
}

// `status` is the raw wait status, for WIFEXITED and its kin, and is left alone when the result is
// false. A program that was never started also gives false.
bool Session::waitExit(int timeoutMs, int &status)
{
    const long end = xcap::nowMs() + timeoutMs;
    while (running() && xcap::nowMs() < end)
        usleep(20000);
    if (!exited_)
        return false;
    status = exitStatus_;
    return true;
}

long Session::programMemoryKb(const char *field) const
{
    std::ifstream f("/proc/" + std::to_string(program_) + "/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    // A line such as "VmRSS:   5120 kB" matches the key "VmRSS:"; atol() skips the blanks, stops
    // at " kB" and gives 5120.
    while (std::getline(f, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::atol(line.c_str() + key.size());
    return -1;
}

std::string Session::programStdout() const
{
    return slurp(dir_ + "/stdout");
}
std::string Session::programStderr() const
{
    return slurp(dir_ + "/stderr");
}

void Session::pressKey(const xcap::WindowInfo &w, unsigned long keysym)
{
    xcap::pressKeys(dpy_, w.id, {keysym});
}

void Session::pressKeys(const xcap::WindowInfo &w, const std::vector<unsigned long> &keysyms)
{
    xcap::pressKeys(dpy_, w.id, keysyms);
}

void Session::closeWindow(const xcap::WindowInfo &w)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w.id;
    e.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(dpy_, w.id, False, NoEventMask, &e);
    XSync(dpy_, False);
}

void Session::closeProgram()
{
    if (!running() || dpy_ == nullptr)
        return;
    const std::vector<xcap::WindowInfo> ws = xcap::mappedWindows(dpy_);
    if (ws.empty())
        return;
    closeWindow(ws.front());
    int status;
    waitExit(10000, status);
}

void Session::stop()
{
    if (program_ > 0 && !exited_)
        endChild(program_);
    program_ = -1;
    // The connection is closed before the server is ended, since Xlib by default exits the whole
    // process when it loses its server.
    if (dpy_ != nullptr) {
        XCloseDisplay(dpy_);
        dpy_ = nullptr;
    }
    endChild(server_);
    server_ = -1;
    // Last, when the processes that write into the folder have been ended. Clearing dir_ lets the
    // destructor call stop() again with nothing left to do.
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        dir_.clear();
    }
}
