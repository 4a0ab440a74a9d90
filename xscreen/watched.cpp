// SPDX-License-Identifier: MIT
// The watched program's process; see watched.h.
#include "watched.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace xscreen {

// Begins by ending any earlier run, so one object can be started again. The child gets the pipe's
// write end through assemble, and the read end goes to log_, which waitForNews drains.
bool WatchedProgram::start(const std::string &path, const Launch &launch, const std::string &display,
                           std::string &error)
{
    stop();
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = "cannot make the probe's pipe";
        return false;
    }
    // Room for a burst of notes, so that the program seldom waits for the reader.
    fcntl(pipeFds[0], F_SETPIPE_SZ, 1 << 20);
    // waitForNews pumps the log after every poll, even one that timed out, so a read of an empty
    // pipe must not block.
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    Spawn s;
    if (!assemble(path, launch, display, pipeFds[1], std::getenv("LD_PRELOAD"), std::getenv("LD_LIBRARY_PATH"), s,
                  error)) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return false;
    }
    out_ = std::make_unique<HiddenFile>();
    err_ = std::make_unique<HiddenFile>();
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    s.stdio[0] = launch.stdinClosed ? Stdio{Stdio::closed, -1} : Stdio{Stdio::file, devNull};
    // A file choice with a negative descriptor means capture into the hidden file; any other
    // choice is passed on, and stdoutText then has nothing to show.
    s.stdio[1] = launch.out.kind == Stdio::file && launch.out.fd < 0 ? Stdio{Stdio::file, out_->fd()} : launch.out;
    s.stdio[2] = launch.err.kind == Stdio::file && launch.err.fd < 0 ? Stdio{Stdio::file, err_->fd()} : launch.err;
    pid_ = spawn(s, error);
    if (devNull >= 0)
        close(devNull);
    // While this process held a write end, the pipe could never report end of file.
    close(pipeFds[1]);
    exited_ = false;
    log_.attach(pipeFds[0]);
    if (pid_ > 0)
        pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    return pid_ > 0;
}

// Leaves out_ and err_ in place, so the output can still be read until the next start.
void WatchedProgram::stop()
{
    // A reaped pid may already belong to another process, so it must not be signalled.
    if (pid_ > 0 && !exited_)
        endChild(pid_);
    pid_ = -1;
    if (pidFd_ >= 0)
        close(pidFd_);
    pidFd_ = -1;
    exited_ = false;
    status_ = 0;
    log_.detach();
}

bool WatchedProgram::running()
{
    if (pid_ <= 0 || exited_)
        return false;
    int status = 0;
    // An exit status can be collected only once, so it is kept for later calls.
    if (reaped(pid_, status)) {
        exited_ = true;
        status_ = status;
        return false;
    }
    return true;
}

void WatchedProgram::waitForNews(int timeoutMs, int alsoFd)
{
    pollfd fds[3];
    nfds_t n = 0;
    if (alsoFd >= 0)
        fds[n++] = {alsoFd, POLLIN, 0};
    if (log_.fd() >= 0)
        fds[n++] = {log_.fd(), POLLIN, 0};
    // An ended program's descriptor stays readable and would make every poll return at once.
    if (pidFd_ >= 0 && !exited_)
        fds[n++] = {pidFd_, POLLIN, 0};
    if (n > 0)
        poll(fds, n, timeoutMs);
    else if (timeoutMs > 0)
        usleep(static_cast<useconds_t>(timeoutMs) * 1000);
    log_.pump();
}

bool WatchedProgram::waitExit(int timeoutMs, int &status)
{
    const long long end = monotonicNs() + timeoutMs * 1000000LL;
    // Rounds up to whole milliseconds: 400000 ns left gives 1, where 0 would spin until the
    // deadline.
    for (long long now = monotonicNs(); running() && now < end; now = monotonicNs())
        waitForNews(static_cast<int>((end - now + 999999) / 1000000));
    if (!exited_)
        return false;
    status = status_;
    return true;
}

long WatchedProgram::memoryKb(const char *field) const
{
    std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    // The colon keeps a field from matching a longer name; strtol skips the blanks and stops
    // before the unit.
    while (std::getline(f, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

std::string WatchedProgram::stdoutText() const
{
    return out_ ? out_->contents() : "";
}

std::string WatchedProgram::stderrText() const
{
    return err_ ? err_->contents() : "";
}

}  // namespace xscreen
