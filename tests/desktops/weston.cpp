// SPDX-License-Identifier: MIT
// weston on a private Xvfb; see weston.h.
#include "weston.h"

#include "paths.h"
#include "running.h"
#include "timeouts.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using common::fail;
using common::Outcome;

constexpr const char *install = " (apt-get install -y weston xwayland)";
constexpr const char *socketName = "wayland-filters";

// A file that is missing or cannot be opened reads as empty, which lets start() poll the log
// before weston has made it.
std::string contents(const std::string &path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

// Only both coordinates at zero mean no place: a row at (0, 50) still gets one, (6, 77).
std::optional<xscreen::Point> westonPlace(const model::WindowRecord &row)
{
    if (row.x == 0 && row.y == 0)
        return std::nullopt;
    return xscreen::Point{row.x + westonFrame.x, row.y + westonFrame.y};
}

bool placeable(const xscreen::WindowInfo &w)
{
    // The frame's X window, shadow and all, from the client area's place: the border on three sides,
    // the title bar on top.
    const int border = westonFrame.x, titleBar = westonFrame.y;
    // With a 6-pixel border, a 27-pixel title bar and a 32-pixel shadow, the client area must
    // start at x 38 and y 59 or beyond, and end by x 1242 and y 986.
    const int left = w.x - border - westonShadow, top = w.y - titleBar - westonShadow,
              right = w.x + w.width + border + westonShadow, bottom = w.y + w.height + border + westonShadow;
    return left >= 0 && top >= 0 && right <= westonWidth && bottom <= westonHeight;
}

// The kernel cuts a comm to 15 characters, so weston-desktop-shell shows as "weston-desktop-"; the
// stem pattern still finds it.
const std::vector<std::string> &westonProcessNames()
{
    // weston, its clients (weston-desktop-shell, weston-keyboard) and XWayland.
    static const std::vector<std::string> names = {"weston*", "Xwayland"};
    return names;
}

// weston's own log file lies in the folder, so once that is removed only what the child wrote to
// its output can be given.
std::string Weston::log() const
{
    return weston_.log() + (folder_ ? contents(folder_->path() + "/weston.log") : "");
}

// Begins from a stopped state, so it can be called again. A failure part way leaves the folder and
// the outer server as they are, for stop() to clear.
Outcome Weston::start()
{
    (void)stop();
    if (access(XWAYLAND_PATH, X_OK) != 0)
        return fail(std::string("no XWayland at ") + XWAYLAND_PATH + install);
    folder_ = std::make_unique<process::TempDir>("/tmp/filters-weston-");
    const std::string dir = folder_->path();
    if (dir.empty())
        return fail("cannot make a folder for weston in /tmp");
    // Mode 0700 because a runtime folder must be open to its owner alone.
    for (const char *sub : {"/home", "/runtime"})
        if (mkdir((dir + sub).c_str(), 0700) != 0)
            return fail("cannot make " + dir + sub + ": " + std::strerror(errno));
    // Its settings as they come, but for the XWayland it starts.
    const std::string config = dir + "/weston.ini";
    {
        // The inner block closes the file before weston is started to read it, and the flush
        // brings a failed write to light here.
        std::ofstream f(config);
        f << "[xwayland]\npath=" << XWAYLAND_PATH << "\n";
        if (!f.flush())
            return fail("cannot write " + config);
    }
    // Must be up before weston, whose x11 backend opens its window on the display named in DISPLAY
    // below.
    Outcome s = outer_.start(outerScreen);
    if (!s)
        return s;

    process::Spawn w;
    w.argv = {WESTON_PATH,
              "--backend=x11-backend.so",
              "--use-pixman",
              "--width=" + std::to_string(westonWidth),
              "--height=" + std::to_string(westonHeight),
              "--xwayland",
              std::string("--socket=") + socketName,
              "--config=" + config,
              "--log=" + dir + "/weston.log"};
    w.env = {"DISPLAY=" + outer_.display(), "HOME=" + dir + "/home", "XDG_CONFIG_HOME=" + dir + "/home",
             "XDG_RUNTIME_DIR=" + dir + "/runtime"};
    w.stdio[1] = {process::Stdio::logged};
    w.stdio[2] = {process::Stdio::logged};
    // Ended politely when the test goes, so that it ends XWayland and its clients.
    w.deathSignal = SIGTERM;
    const Outcome started = weston_.start(w);
    if (!started)
        return fail(started.error() + install);

    // Ready once its socket is there and its log has said where XWayland listens for X programs
    // (it takes the first display number free from :0: in these namespaces, one of the test's own).
    const std::string wayland = dir + "/runtime/" + socketName, marker = "xserver listening on display ";
    // One deadline covers both the socket and the log line.
    const common::Deadline until = common::Deadline::afterMs(common::timeouts::server());
    for (;;) {
        struct stat st;
        if (stat(wayland.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            const std::string said = contents(dir + "/weston.log");
            const std::size_t at = said.find(marker);
            // Waits for the end of the line as well, since a read may catch it half written: ":1"
            // could still become ":12".
            const std::size_t end = at == std::string::npos ? at : said.find('\n', at);
            if (end != std::string::npos) {
                // From "xserver listening on display :1" this keeps ":1", the form X programs take
                // in DISPLAY.
                xDisplay_ = said.substr(at + marker.size(), end - at - marker.size());
                return {};
            }
        }
        if (!weston_.running()) {
            // Put together before the reset, while the child can still tell how it ended.
            const std::string how = "weston ended " + weston_.howEnded() + " as it started: " + log();
            weston_.reset();
            return fail(how);
        }
        if (until.passed())
            return fail("weston did not say where XWayland listens within 15 s: " + log());
        common::sleepMs(10);
    }
}

// Takes things down in the reverse of their start: weston, then the outer server it draws on, then
// the folder. Trouble is gathered rather than returned at once, so that every step is still taken.
// With nothing started it only clears up, which is why start() and the destructor can call it
// freely.
Outcome Weston::stop()
{
    std::string trouble;
    if (weston_.started()) {
        weston_.signal(SIGTERM);
        // No status within the bound means that weston ignored SIGTERM or is slow to end; it is
        // then ended without further waiting and reported.
        const common::Result<int> status = weston_.waitExit(common::timeouts::end());
        if (!status) {
            weston_.end(0);
            trouble += "weston still ran " + std::to_string(common::timeouts::end()) + " ms after SIGTERM; ";
        } else if (!WIFEXITED(status.value()) || WEXITSTATUS(status.value()) != 0) {
            trouble += "weston ended " + process::howEnded(status.value()) + " on SIGTERM; ";
        }
        weston_.reset();
        // XWayland and the clients are weston's children, not the test's, so they cannot be waited
        // for and are looked up by name until none is left or the time is up. The search covers
        // every process in /proc, so a weston from elsewhere in the same PID namespace would count
        // as left over.
        std::vector<std::string> left = running(westonProcessNames());
        const common::Deadline until = common::Deadline::afterMs(common::timeouts::end());
        while (!left.empty() && !until.passed()) {
            common::sleepMs(20);
            left = running(westonProcessNames());
        }
        for (const std::string &p : left)
            trouble += "left running: " + p + "; ";
    }
    // Read before the folder goes, as weston.log is in it.
    const std::string said = log();
    outer_.stop();
    xDisplay_.clear();
    folder_.reset();
    if (!trouble.empty())
        return fail(trouble + "weston's log: " + said);
    return {};
}
