// SPDX-License-Identifier: MIT
// The watched program's process; see watched.h.
#include "watched.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace harness {

using common::fail;

Outcome WatchedProgram::start(const std::string &path, const Launch &launch, const std::string &display)
{
    // A second start thus ends the earlier program and drops its notes before the new pipe
    // replaces the old one.
    stop();
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return fail(std::string("cannot make the probe's pipe: ") + std::strerror(errno));
    // Room for a burst of notes, so that the program seldom waits for the reader.
    fcntl(pipeFds[0], F_SETPIPE_SZ, 1 << 20);
    // Only the reading end is non-blocking: a read of an empty pipe returns at once, while the
    // program's own writes still wait for room.
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    pipe_.open(pipeFds[0]);
    log_.clear();
    Result<process::Spawn> s =
        assemble(path, launch, display, pipeFds[1], std::getenv("LD_PRELOAD"), std::getenv("LD_LIBRARY_PATH"));
    if (!s) {
        close(pipeFds[1]);
        return fail(s.error());
    }
    s->stdio[0] = {launch.stdinClosed ? Stdio::closed : Stdio::devNull};
    s->stdio[1] = launch.out;
    s->stdio[2] = launch.err;
    Outcome started = process_.start(s.value());
    // While this process held a copy of the writing end, the reading end could never report end of
    // file, so it goes whether or not the start succeeded.
    close(pipeFds[1]);
    return started;
}

void WatchedProgram::stop()
{
    process_.reset();
    pipe_.close();
    log_.clear();
}

void WatchedProgram::awaitNews(Deadline until, int alsoFd)
{
    pollfd fds[3];
    nfds_t n = 0;
    if (alsoFd >= 0)
        fds[n++] = {alsoFd, POLLIN, 0};
    if (pipe_.fd() >= 0)
        fds[n++] = {pipe_.fd(), POLLIN, 0};
    if (process_.endFd() >= 0)
        fds[n++] = {process_.endFd(), POLLIN, 0};
    // With no descriptor to watch, the rest of the deadline is slept away.
    if (n > 0)
        process::pollUntil(fds, n, until);
    else
        common::sleepMs(until.leftMs());
}

Result<int> WatchedProgram::waitExit(int timeoutMs)
{
    const Deadline until = Deadline::afterMs(timeoutMs);
    // running() is asked before the deadline, so even a timeout of 0 notices a program that has
    // already ended.
    while (running() && !until.passed()) {
        readNotes();
        awaitNews(until);
    }
    // Takes notes written between the loop's last read and the program's end.
    readNotes();
    if (!process_.ended())
        return fail("still running after " + std::to_string(timeoutMs) + " ms");
    return process_.status();
}

long WatchedProgram::memoryKb(const char *field) const
{
    std::ifstream f("/proc/" + std::to_string(process_.pid()) + "/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    // For "VmRSS", the line "VmRSS:    5120 kB" gives 5120: strtol skips the blanks and stops
    // before the unit.
    while (std::getline(f, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

}  // namespace harness
