// SPDX-License-Identifier: MIT
// Wine and a program under it; see wine.h.
#include "wine.h"

#include "paths.h"
#include "running.h"

#include <X11/Xutil.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

using common::fail;
using common::Outcome;

constexpr const char *install = " (apt-get install -y wine wine64)";

// Standard input for Wine's processes: something open, never a closed descriptor, which Wine would
// take over for its own.
constexpr process::Stdio nothingIn = {process::Stdio::devNull};

std::string quoted(const std::string &s)
{
    return "\"" + s + "\"";
}

}  // namespace

const std::vector<std::string> &wineProcessNames()
{
    // The server (wineserver64), the loader before it becomes the program (wine, wine64,
    // wine64-preloader), and every Windows process: explorer.exe, services.exe, the program.
    static const std::vector<std::string> names = {"wine*", "*.exe"};
    return names;
}

std::vector<std::string> Wine::environment() const
{
    const std::string dir = folder_ ? folder_->path() : "";
    return {"DISPLAY=" + display(), "HOME=" + dir + "/home", "XDG_CONFIG_HOME=" + dir + "/home/config",
            "XDG_DATA_HOME=" + dir + "/home/data", "XDG_CACHE_HOME=" + dir + "/home/cache",
            "XDG_RUNTIME_DIR=" + dir + "/runtime",
            // Wine keeps its server's folder (socket and lock) in TMPDIR, and leaves it there.
            "TMPDIR=" + dir + "/tmp", "WINEPREFIX=" + dir + "/prefix", "WINEDEBUG=-all",
            // No Mono or Gecko to install, no menu entries or file associations for the desktop.
            "WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=d"};
}

Outcome Wine::start()
{
    (void)stop();
    folder_ = std::make_unique<process::TempDir>("/tmp/filters-wine-");
    const std::string dir = folder_->path();
    if (dir.empty())
        return fail("cannot make a folder for Wine in /tmp");
    for (const char *sub : {"/home", "/home/config", "/home/data", "/home/cache", "/runtime", "/tmp", "/prefix"})
        if (mkdir((dir + sub).c_str(), 0700) != 0)
            return fail("cannot make " + dir + sub + ": " + std::strerror(errno));
    common::Result<process::HiddenFile> log = process::HiddenFile::make("wine-log");
    if (!log)
        return fail(log.error());
    log_ = std::move(log).value();
    Outcome s = server_.start();
    if (!s)
        return s;

    // Its server first, in the foreground: a child of the test's, so that it ends with the test
    // however the test ends; kept running between programs, so that each starts at once.
    process::Spawn server;
    server.argv = {WINESERVER_PATH, "--foreground", "--persistent"};
    server.env = environment();
    server.stdio[0] = nothingIn;
    server.stdio[1] = {process::Stdio::file, log_->fd()};
    server.stdio[2] = {process::Stdio::file, log_->fd()};
    const Outcome started = wineserver_.start(server);
    if (!started)
        return fail(started.error() + install);
    s = waitForServer(common::timeouts::server());
    if (!s)
        return s;

    process::Spawn boot = server;
    boot.argv = {WINE_PATH, "wineboot", "--init"};
    const Outcome booting = wineboot_.start(boot);
    if (!booting)
        return fail(booting.error() + install);
    return {};
}

Outcome Wine::waitForServer(int timeoutMs)
{
    // Ready once its socket is there, in the folder it makes in TMPDIR: a program started before
    // would start a server of its own.
    const std::string tmp = folder_->path() + "/tmp";
    const common::Deadline until = common::Deadline::afterMs(timeoutMs);
    for (;;) {
        std::error_code e;
        for (auto it = std::filesystem::recursive_directory_iterator(tmp, e);
             !e && it != std::filesystem::recursive_directory_iterator(); it.increment(e))
            if (it->path().filename() == "socket" && it->is_socket(e))
                return {};
        if (!wineserver_.running()) {
            const std::string how = wineserver_.howEnded();
            wineserver_.reset();
            return fail("Wine's server (" + std::string(WINESERVER_PATH) + ") ended " + how +
                        " as it started: " + log());
        }
        if (until.passed())
            return fail("Wine's server made no socket in " + tmp + " within " + std::to_string(timeoutMs) +
                        " ms: " + log());
        common::sleepMs(10);
    }
}

Outcome Wine::ready(int timeoutMs)
{
    if (booted_)
        return *booted_;
    if (!wineboot_.started())
        return fail("Wine was not started");
    const common::Result<int> status = wineboot_.finish(timeoutMs);
    if (!status)
        booted_ = fail("wineboot --init did not make the prefix within " + std::to_string(timeoutMs) + " ms: " + log());
    else if (!WIFEXITED(status.value()) || WEXITSTATUS(status.value()) != 0)
        booted_ = fail("wineboot --init ended " + process::howEnded(status.value()) + ": " + log());
    else
        booted_ = Outcome();
    wineboot_.reset();
    return *booted_;
}

Outcome Wine::stop()
{
    std::string trouble;
    wineboot_.reset();
    if (wineserver_.started()) {
        // Wine's own way: the server ends every process of the prefix, then itself.
        process::Spawn kill;
        kill.argv = {WINESERVER_PATH, "-k"};
        kill.env = environment();
        kill.stdio[0] = nothingIn;
        kill.stdio[1] = {process::Stdio::file, log_->fd()};
        kill.stdio[2] = {process::Stdio::file, log_->fd()};
        process::Child killing;
        if (killing.start(kill) && !killing.finish(common::timeouts::end()))
            trouble += "wineserver -k did not end within " + std::to_string(common::timeouts::end()) + " ms; ";
        if (!wineserver_.finish(common::timeouts::end()))
            trouble +=
                "Wine's server still ran " + std::to_string(common::timeouts::end()) + " ms after wineserver -k; ";
        wineserver_.reset();
        // Its processes, killed, go a moment later.
        std::vector<std::string> left = running(wineProcessNames());
        const common::Deadline until = common::Deadline::afterMs(common::timeouts::end());
        while (!left.empty() && !until.passed()) {
            common::sleepMs(20);
            left = running(wineProcessNames());
        }
        for (const std::string &p : left)
            trouble += "left running: " + p + "; ";
    }
    server_.stop();
    booted_.reset();
    if (folder_) {
        const std::string dir = folder_->path();
        folder_.reset();
        std::error_code e;
        if (!dir.empty() && std::filesystem::exists(dir, e))
            trouble += "its folder " + dir + " is still there; ";
    }
    if (!trouble.empty())
        return fail(trouble + "Wine's log: " + log());
    return {};
}

Outcome WineProgram::start(const Wine &wine, const std::string &exe, const std::vector<std::string> &args)
{
    process::Spawn s;
    s.argv = {WINE_PATH, exe};
    s.argv.insert(s.argv.end(), args.begin(), args.end());
    s.env = wine.environment();
    s.stdio[0] = nothingIn;
    s.stdio[1] = {process::Stdio::kept};
    s.stdio[2] = {process::Stdio::kept};
    const Outcome started = process_.start(s);
    if (!started)
        return fail(started.error() + install);
    return {};
}

common::Result<std::vector<xscreen::WindowInfo>>
WineProgram::waitWindows(Display *dpy, const std::vector<std::string> &titles, int timeoutMs)
{
    // Woken by the server's word of a window mapped (or made, or changed) on the root, or by the
    // program's end.
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, False);
    const common::Deadline until = common::Deadline::afterMs(timeoutMs);
    std::vector<xscreen::WindowInfo> found;
    std::string seen;
    for (;;) {
        found.clear();
        seen.clear();
        for (const xscreen::WindowInfo &w : windows(dpy)) {
            seen += (seen.empty() ? "" : ", ") + quoted(w.title);
            for (const std::string &t : titles)
                if (w.title == t)
                    found.push_back(w);
        }
        if (found.size() == titles.size())
            break;
        if (!process_.running())
            return fail("the program ended " + process_.howEnded() + " before its windows were up (" +
                        (seen.empty() ? "none" : seen) + "); " + output());
        if (until.passed())
            return fail("timed out after " + std::to_string(timeoutMs) + " ms waiting for " +
                        std::to_string(titles.size()) + " windows (up: " + (seen.empty() ? "none" : seen) + ")");
        while (XPending(dpy) > 0) {
            XEvent e;
            XNextEvent(dpy, &e);
        }
        // A title set after the window is mapped is no event of the root's: look again soon.
        pollfd p[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {process_.endFd(), POLLIN, 0}};
        process::pollUntil(p, process_.endFd() >= 0 ? 2 : 1, until.orSooner(common::Deadline::afterMs(100)));
    }
    std::vector<xscreen::WindowInfo> ordered;
    for (const std::string &t : titles)
        for (const xscreen::WindowInfo &w : found)
            if (w.title == t) {
                xscreen::setWmState(dpy, w.id, NormalState);
                ordered.push_back(w);
                break;
            }
    return ordered;
}

std::vector<xscreen::WindowInfo> WineProgram::windows(Display *dpy) const
{
    std::vector<xscreen::WindowInfo> own;
    for (const xscreen::WindowInfo &w : xscreen::mappedWindows(dpy))
        if (xscreen::clientPid(dpy, w.id) == process_.pid())
            own.push_back(w);
    return own;
}

std::string WineProgram::output() const
{
    return "its standard output: " + process_.out() + "\nits standard error: " + process_.err();
}
