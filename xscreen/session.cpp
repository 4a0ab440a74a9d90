// SPDX-License-Identifier: MIT
// The watched program; see session.h.
#include "session.h"

#include <X11/extensions/XTest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#ifndef PROBE_PATH
#define PROBE_PATH "libfilters-probe.so"
#endif

namespace xscreen {

const char *probePath()
{
    return PROBE_PATH;
}

namespace {

std::string howEnded(int status)
{
    if (WIFSIGNALED(status))
        return "by signal " + std::to_string(WTERMSIG(status));
    return "with status " + std::to_string(WEXITSTATUS(status));
}

std::string dirOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string baseOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool Session::fail(const std::string &message)
{
    error_ = message;
    return false;
}

bool Session::connect(const std::string &name)
{
    for (int i = 0; i < 100 && dpy_ == nullptr; ++i) {
        dpy_ = openDisplay(name);
        if (dpy_ == nullptr)
            sleepMs(50);
    }
    if (dpy_ == nullptr)
        return fail("cannot open display " + name);
    displayName_ = DisplayString(dpy_);
    int event, errorBase, major, minor;
    if (!XTestQueryExtension(dpy_, &event, &errorBase, &major, &minor))
        return fail("the X server on " + displayName_ + " has no XTEST extension");
    return true;
}

bool Session::startServer()
{
    if (!server_.start())
        return fail(server_.error());
    ownServer_ = true;
    return connect(server_.display());
}

bool Session::useDisplay(const std::string &name)
{
    ownServer_ = false;
    return connect(name);
}

bool Session::startProgram(const std::string &path, const Launch &launch)
{
    if (dpy_ == nullptr)
        return fail("no display to start " + path + " on");
    Spawn s;
    s.argv = launch.wrapper;
    s.argv.push_back(path);
    s.argv.insert(s.argv.end(), launch.args.begin(), launch.args.end());
    s.env = {"DISPLAY=" + displayName_};

    // The dynamic loader splits LD_PRELOAD at spaces and colons, so each library goes in by its
    // name alone and its folder by LD_LIBRARY_PATH, which is split at colons only.
    std::vector<std::string> preload = launch.preload;
    preload.insert(preload.begin(), PROBE_PATH);
    std::string names, dirs;
    for (const std::string &lib : preload) {
        if (dirOf(lib).find(':') != std::string::npos)
            return fail("cannot preload " + lib + ": its folder's name holds a colon");
        names += (names.empty() ? "" : " ") + baseOf(lib);
        dirs += (dirs.empty() ? "" : ":") + dirOf(lib);
    }
    const char *old = std::getenv("LD_LIBRARY_PATH");
    s.env.push_back("LD_PRELOAD=" + names);
    s.env.push_back("LD_LIBRARY_PATH=" + dirs + (old != nullptr && *old != '\0' ? std::string(":") + old : ""));

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return fail("cannot make the probe's pipe");
    // Room for a burst of notes, so that the program seldom waits for the reader.
    fcntl(pipeFds[0], F_SETPIPE_SZ, 1 << 20);
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    s.env.push_back("PROBE_FD=" + std::to_string(pipeFds[1]));
    s.keepFds.push_back(pipeFds[1]);
    s.env.insert(s.env.end(), launch.env.begin(), launch.env.end());
    s.keepFds.insert(s.keepFds.end(), launch.keepFds.begin(), launch.keepFds.end());

    out_ = std::make_unique<HiddenFile>();
    err_ = std::make_unique<HiddenFile>();
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    s.stdio[0] = launch.stdinClosed ? Stdio{Stdio::closed, -1} : Stdio{Stdio::file, devNull};
    s.stdio[1] = launch.out.kind == Stdio::file && launch.out.fd < 0 ? Stdio{Stdio::file, out_->fd()} : launch.out;
    s.stdio[2] = launch.err.kind == Stdio::file && launch.err.fd < 0 ? Stdio{Stdio::file, err_->fd()} : launch.err;
    std::string why;
    program_ = spawn(s, why);
    if (devNull >= 0)
        close(devNull);
    close(pipeFds[1]);
    exited_ = false;
    notesFd_ = pipeFds[0];
    if (program_ < 0)
        return fail(why);
    return true;
}

void Session::take(const std::string &line)
{
    std::istringstream in(line);
    Note n;
    if (!(in >> n.what >> n.drawable >> n.start >> n.end))
        return;
    std::getline(in, n.text);
    if (!n.text.empty() && n.text.front() == ' ')
        n.text.erase(0, 1);
    std::istringstream numbers(n.text);
    long long v;
    while (numbers >> v)
        n.values.push_back(v);
    if (n.what == "glFlush") {
        ++flushes_[n.drawable];
        if (firstFlushNs_ == 0)
            firstFlushNs_ = n.end;
    } else if (n.what == "put") {
        ++puts_[n.drawable];
        if (n.values.size() == 3)
            lastPut_[n.drawable] = {n.values[2], n.values[1]};
    }
    notes_.push_back(std::move(n));
}

void Session::pump(int waitMs)
{
    if (notesFd_ < 0) {
        if (waitMs > 0)
            sleepMs(waitMs);
        return;
    }
    pollfd p = {notesFd_, POLLIN, 0};
    if (waitMs > 0 && poll(&p, 1, waitMs) <= 0)
        return;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(notesFd_, buf, sizeof buf)) > 0) {
        pending_.append(buf, static_cast<std::size_t>(n));
        std::size_t start = 0, nl;
        while ((nl = pending_.find('\n', start)) != std::string::npos) {
            take(pending_.substr(start, nl - start));
            start = nl + 1;
        }
        pending_.erase(0, start);
    }
}

const std::vector<Note> &Session::notes()
{
    pump(0);
    return notes_;
}

int Session::flushes(Window w) const
{
    const auto i = flushes_.find(w);
    return i == flushes_.end() ? 0 : i->second;
}

WindowInfo Session::window(const std::string &title)
{
    for (const WindowInfo &w : windows())
        if (w.title == title)
            return w;
    return {};
}

KeyResult Session::keysSince(std::size_t mark)
{
    pump(0);
    KeyResult r;
    bool inKey = false;  // a draw between a key's begin and end notes is the key's own
    for (std::size_t i = mark; i < notes_.size(); ++i) {
        const Note &n = notes_[i];
        if (n.what == "special-begin") {
            inKey = true;
        } else if (n.what == "special") {
            inKey = false;
            ++r.specials;
        } else if (n.what == "glFlush" && inKey) {
            ++r.draws;
            ++r.drawsIn[n.drawable];
        }
    }
    return r;
}

int Session::puts(Window w) const
{
    const auto i = puts_.find(w);
    return i == puts_.end() ? 0 : i->second;
}

std::string Session::renderer()
{
    for (const Note &n : notes())
        if (n.what == "renderer")
            return n.text;
    return "";
}

bool Session::arrived(Window w)
{
    // Each draw ends in one put of the window's picture; the probe notes the put once the X
    // server has it, before the draw returns where the driver puts synchronously and after it
    // where the driver puts from a thread of its own.
    if (puts(w) >= flushes(w))
        return true;
    if (putsUnseen_)
        return true;
    // A driver whose puts the probe does not see (a GPU's, presenting another way) has drawn
    // without one for a while: from then on a draw's end stands for its arrival.
    if (puts_.empty() && firstFlushNs_ > 0 && monotonicNs() - firstFlushNs_ > 2000000000LL)
        putsUnseen_ = true;
    return putsUnseen_;
}

bool Session::displayedSince(Window w, std::size_t mark) const
{
    for (std::size_t i = mark; i < notes_.size(); ++i)
        if (notes_[i].what == "display" && notes_[i].drawable == w)
            return true;
    return false;
}

std::string Session::state(const std::vector<WindowInfo> &ws)
{
    std::string s;
    for (const WindowInfo &w : ws)
        s += (s.empty() ? "" : "; ") + std::string("\"") + w.title + "\": " + std::to_string(flushes(w.id)) +
             " draws, " + std::to_string(puts(w.id)) + " pictures put";
    return s.empty() ? "no window" : s;
}

bool Session::waitFor(const std::function<bool()> &done, int timeoutMs, const std::string &what)
{
    const long end = nowMs() + timeoutMs;
    for (;;) {
        pump(0);
        if (done())
            return true;
        if (!running()) {
            pump(0);
            if (done())
                return true;
            return fail("the program ended " + howEnded(exitStatus_) + " while waiting for " + what +
                        "; its stderr: " + programStderr());
        }
        if (nowMs() >= end)
            return fail("timed out after " + std::to_string(timeoutMs) + " ms waiting for " + what + " (" +
                        state(clientWindows(dpy_)) + ")");
        pump(20);
    }
}

bool Session::waitDrawn(std::size_t count, int timeoutMs)
{
    return waitFor(
        [&] {
            const std::vector<WindowInfo> ws = mappedWindows(dpy_);
            if (ws.size() != count)
                return false;
            for (const WindowInfo &w : ws)
                if (flushes(w.id) == 0 || !arrived(w.id))
                    return false;
            return true;
        },
        timeoutMs, std::to_string(count) + " windows to be mapped and drawn");
}

bool Session::redrawnSince(const std::vector<WindowInfo> &ws, std::size_t mark, int timeoutMs)
{
    return waitFor(
        [&] {
            for (const WindowInfo &w : ws)
                if (!displayedSince(w.id, mark) || !arrived(w.id))
                    return false;
            return true;
        },
        timeoutMs, "the windows' redraws after an expose");
}

bool Session::expose(const std::vector<WindowInfo> &ws, int timeoutMs)
{
    pump(0);
    const std::size_t mark = notes_.size();
    for (const WindowInfo &w : ws)
        XClearArea(dpy_, w.id, 0, 0, 0, 0, True);
    XSync(dpy_, False);
    return redrawnSince(ws, mark, timeoutMs);
}

bool Session::settle(const std::vector<WindowInfo> &ws, int timeoutMs)
{
    pump(0);
    const std::size_t mark = notes_.size();
    for (const WindowInfo &w : ws) {
        XEvent e{};
        e.xexpose.type = Expose;
        e.xexpose.window = w.id;
        e.xexpose.width = w.width;
        e.xexpose.height = w.height;
        e.xexpose.count = 0;
        XSendEvent(dpy_, w.id, False, ExposureMask, &e);
    }
    XSync(dpy_, False);
    return redrawnSince(ws, mark, timeoutMs);
}

bool Session::look(const WindowInfo &w, Picture &out, int timeoutMs)
{
    raise(dpy_, w);
    // Right after a resize a driver may still draw a frame into the window's old, smaller buffer
    // (llvmpipe does, now and then): a picture put smaller than the window is not its picture, so
    // the window is asked to draw again.
    for (int tries = 0; tries < 5; ++tries) {
        if (!expose({w}, timeoutMs))
            return false;
        const WindowInfo now = window(w.title);  // its size now, which a resize may have changed
        if (now.id != w.id)
            return fail("window \"" + w.title + "\" is gone");
        const auto put = lastPut_.find(w.id);
        if (putsUnseen_ || put == lastPut_.end() ||
            (put->second.first >= now.width && put->second.second >= now.height))
            return read(dpy_, now, out) || fail("cannot read window \"" + w.title + "\": " + takeErrors());
    }
    const auto put = lastPut_.at(w.id);
    return fail("window \"" + w.title + "\" got pictures of " + std::to_string(put.first) + " x " +
                std::to_string(put.second) + ", smaller than itself, five draws in a row");
}

bool Session::press(const WindowInfo &w, const std::vector<unsigned long> &keysyms, KeyResult &result, int timeoutMs)
{
    pump(0);
    const std::size_t mark = notes_.size();
    pressKeys(dpy_, w.id, keysyms);
    // The expose comes after the keys, so its redraw comes after the program has handled them all.
    if (!settle({w}, timeoutMs))
        return false;
    result = keysSince(mark);
    return true;
}

bool Session::resize(const WindowInfo &w, int width, int height, int timeoutMs)
{
    pump(0);
    const std::size_t mark = notes_.size();
    XResizeWindow(dpy_, w.id, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(dpy_, False);
    if (!settle({w}, timeoutMs))
        return false;
    for (std::size_t i = mark; i < notes_.size(); ++i) {
        const Note &n = notes_[i];
        if (n.what == "reshape" && n.drawable == w.id && n.values.size() == 2 && n.values[0] == width &&
            n.values[1] == height)
            return true;
    }
    return fail("window \"" + w.title + "\" was not reshaped to " + std::to_string(width) + " x " +
                std::to_string(height));
}

bool Session::running()
{
    if (program_ <= 0 || exited_)
        return false;
    int status = 0;
    if (reaped(program_, status)) {
        exited_ = true;
        exitStatus_ = status;
        return false;
    }
    return true;
}

bool Session::waitExit(int timeoutMs, int &status)
{
    const long end = nowMs() + timeoutMs;
    while (running() && nowMs() < end) {
        pump(0);  // a program blocked on a full pipe of notes would never end
        usleep(10000);
    }
    if (!exited_)
        return false;
    status = exitStatus_;
    return true;
}

void Session::closeWindow(const WindowInfo &w)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w.id;
    e.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy_, w.id, False, NoEventMask, &e);
    XSync(dpy_, False);
}

void Session::closeProgram(int timeoutMs)
{
    if (dpy_ == nullptr || !running())
        return;
    const std::vector<WindowInfo> ws = mappedWindows(dpy_);
    if (ws.empty())
        return;
    closeWindow(ws.front());
    int status;
    waitExit(timeoutMs, status);
}

void Session::loseServer()
{
    if (dpy_ != nullptr) {
        XCloseDisplay(dpy_);
        dpy_ = nullptr;
    }
    if (ownServer_)
        server_.stop();
    ownServer_ = false;
}

long Session::programMemoryKb(const char *field) const
{
    std::ifstream f("/proc/" + std::to_string(program_) + "/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(f, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::atol(line.c_str() + key.size());
    return -1;
}

std::string Session::programStdout() const
{
    return out_ ? out_->contents() : "";
}

std::string Session::programStderr() const
{
    return err_ ? err_->contents() : "";
}

void Session::stop()
{
    if (program_ > 0 && !exited_)
        endChild(program_);
    program_ = -1;
    if (notesFd_ >= 0) {
        close(notesFd_);
        notesFd_ = -1;
    }
    // A program started next begins with notes of its own.
    pending_.clear();
    notes_.clear();
    flushes_.clear();
    puts_.clear();
    lastPut_.clear();
    firstFlushNs_ = 0;
    putsUnseen_ = false;
    loseServer();
}

}  // namespace xscreen
