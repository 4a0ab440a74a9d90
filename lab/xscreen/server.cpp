// SPDX-License-Identifier: MIT
// The private X server; see server.h.
#include "server.h"

#include "paths.h"
#include "timeouts.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace xscreen {

using common::fail;
using process::Stdio;

common::Result<Screen> screenOf(const std::string &spelt)
{
    // Three whole numbers, an x between each two.
    long part[3] = {0, 0, 0};
    const char *at = spelt.c_str();
    bool read = true;
    for (int i = 0; i < 3 && read; ++i) {
        char *end = nullptr;
        read = *at >= '0' && *at <= '9';
        part[i] = read ? std::strtol(at, &end, 10) : 0;
        read = read && end != nullptr && *end == (i < 2 ? 'x' : '\0');
        at = read && i < 2 ? end + 1 : at;
    }
    if (!read || part[0] < 64 || part[0] > 8192 || part[1] < 64 || part[1] > 8192)
        return fail("a screen is WIDTHxHEIGHTxDEPTH, each size from 64 to 8192, not \"" + spelt + "\"");
    const Screen s = {static_cast<int>(part[0]), static_cast<int>(part[1]), static_cast<int>(part[2])};
    for (const int depth : {8, 15, 16, 24, 30})
        if (s.depth == depth)
            return s;
    return fail("Xvfb takes a depth of 8, 15, 16, 24 or 30 bits, not " + std::to_string(s.depth));
}

Outcome XServer::start(const Screen &screen)
{
    const int timeoutMs = common::timeouts::server();
    stop();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return fail(std::string("cannot make a pipe for Xvfb: ") + std::strerror(errno));
    process::Spawn s;
    // -displayfd: the server chooses a free display number and writes it to the pipe.
    s.argv = {XVFB_PATH,
              "-displayfd",
              std::to_string(fds[1]),
              "-screen",
              "0",
              std::to_string(screen.width) + "x" + std::to_string(screen.height) + "x" + std::to_string(screen.depth),
              "-nolisten",
              "tcp",
              "-noreset"};
    s.stdio[1] = {Stdio::logged};
    s.stdio[2] = {Stdio::logged};
    s.keepFds = {fds[1]};
    // Ended politely when whoever started it goes, so that it removes its lock and socket.
    s.deathSignal = SIGTERM;
    const Outcome started = server_.start(s);
    close(fds[1]);
    if (!started) {
        close(fds[0]);
        return fail(started.error() +
                    "\nInstall it with: apt-get install -y xvfb (tools/test does this when run as root)");
    }
    // The server writes its display number and a line break once it is ready, and the pipe ends
    // when it exits; nothing else holds the pipe's writing end, so each wait is for one of those.
    std::string number;
    const common::Deadline until = common::Deadline::afterMs(timeoutMs);
    bool done = false;
    while (!done) {
        pollfd p = {fds[0], POLLIN, 0};
        if (process::pollUntil(&p, 1, until) <= 0)
            break;
        char c;
        ssize_t n;
        while ((n = ::read(fds[0], &c, 1)) < 0 && errno == EINTR) {}
        if (n != 1)
            break;
        if (c == '\n')
            done = true;
        else
            number += c;
    }
    close(fds[0]);
    if (!done || number.empty()) {
        const std::string said = log();
        stop();
        return fail(std::string("Xvfb (") + XVFB_PATH + ") did not start; its log says: " + said);
    }
    display_ = ":" + number;
    return {};
}

void XServer::stop()
{
    // Killed outright, a server leaves its socket behind: take it away, unless another server has
    // taken the display meanwhile and answers on it.
    if (server_.end(5000) && !display_.empty()) {
        const std::string socketPath = "/tmp/.X11-unix/X" + display_.substr(1);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        socketPath.copy(addr.sun_path, sizeof addr.sun_path - 1);
        const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s >= 0 && connect(s, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0 && errno == ECONNREFUSED)
            unlink(socketPath.c_str());
        if (s >= 0)
            close(s);
    }
    server_.reset();
    display_.clear();
}

}  // namespace xscreen
