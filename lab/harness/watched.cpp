// SPDX-License-Identifier: MIT
// The watched program's process; see watched.h.
#include "watched.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/syscall.h>
#include <unistd.h>

namespace harness {

using common::fail;
using process::HiddenFile;

Outcome WatchedProgram::start(const std::string &path, const Launch &launch, const std::string &display)
{
    stop();
    Result<HiddenFile> out = HiddenFile::make("stdout"), err = HiddenFile::make("stderr");
    if (!out || !err)
        return fail("cannot keep the output of " + path + ": " + (out ? err : out).error());
    out_ = std::move(out).value();
    err_ = std::move(err).value();
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return fail(std::string("cannot make the probe's pipe: ") + std::strerror(errno));
    // Room for a burst of notes, so that the program seldom waits for the reader.
    fcntl(pipeFds[0], F_SETPIPE_SZ, 1 << 20);
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    pipe_.open(pipeFds[0]);
    log_.clear();
    Result<process::Spawn> s =
        assemble(path, launch, display, pipeFds[1], std::getenv("LD_PRELOAD"), std::getenv("LD_LIBRARY_PATH"));
    if (!s) {
        close(pipeFds[1]);
        return fail(s.error());
    }
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull < 0 && !launch.stdinClosed) {
        close(pipeFds[1]);
        return fail(std::string("cannot open /dev/null: ") + std::strerror(errno));
    }
    s->stdio[0] = launch.stdinClosed ? Stdio{Stdio::closed, -1} : Stdio{Stdio::file, devNull};
    s->stdio[1] = launch.out.kind == Stdio::file && launch.out.fd < 0 ? Stdio{Stdio::file, out_->fd()} : launch.out;
    s->stdio[2] = launch.err.kind == Stdio::file && launch.err.fd < 0 ? Stdio{Stdio::file, err_->fd()} : launch.err;
    const Result<pid_t> pid = process::spawn(s.value());
    if (devNull >= 0)
        close(devNull);
    close(pipeFds[1]);
    if (!pid)
        return fail(pid.error());
    pid_ = pid.value();
    exited_ = false;
    pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    return {};
}

void WatchedProgram::stop()
{
    if (pid_ > 0 && !exited_)
        process::endChild(pid_);
    pid_ = -1;
    if (pidFd_ >= 0)
        close(pidFd_);
    pidFd_ = -1;
    exited_ = false;
    status_ = 0;
    pipe_.close();
    log_.clear();
}

bool WatchedProgram::running()
{
    if (pid_ <= 0 || exited_)
        return false;
    int status = 0;
    if (process::reaped(pid_, status)) {
        exited_ = true;
        status_ = status;
        return false;
    }
    return true;
}

void WatchedProgram::awaitNews(Deadline until, int alsoFd)
{
    pollfd fds[3];
    nfds_t n = 0;
    if (alsoFd >= 0)
        fds[n++] = {alsoFd, POLLIN, 0};
    if (pipe_.fd() >= 0)
        fds[n++] = {pipe_.fd(), POLLIN, 0};
    if (pidFd_ >= 0 && !exited_)
        fds[n++] = {pidFd_, POLLIN, 0};
    if (n > 0)
        process::pollUntil(fds, n, until);
    else
        common::sleepMs(until.leftMs());
}

Result<int> WatchedProgram::waitExit(int timeoutMs)
{
    const Deadline until = Deadline::afterMs(timeoutMs);
    while (running() && !until.passed()) {
        readNotes();
        awaitNews(until);
    }
    readNotes();
    if (!exited_)
        return fail("still running after " + std::to_string(timeoutMs) + " ms");
    return status_;
}

long WatchedProgram::memoryKb(const char *field) const
{
    std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(f, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

}  // namespace harness
