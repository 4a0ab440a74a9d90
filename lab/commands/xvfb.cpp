// SPDX-License-Identifier: MIT
// filters-xvfb: the scripts' private X server. Starts Xvfb the way the tests and tools start it,
// writes its display name (":N") and a line break on standard output once the server is ready, and
// keeps it until this process is ended (SIGTERM, SIGINT, SIGHUP) or its parent goes; then ends the
// server, which removes its socket. Fails with status 1 and the server's log when none came up.
#include "options.h"
#include "server.h"

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    std::string screen = "1280x1024x24";
    cli::parse(argc, argv, "filters-xvfb",
               "Starts a private virtual X server (Xvfb), prints its display name once it is ready, and keeps it "
               "until this command is ended or whoever started it goes.",
               {cli::textOption("screen", "WxHxD",
                                "its one screen's width, height and depth (default 1280x1024x24, room for either "
                                "program's windows)",
                                screen)});
    const common::Result<xscreen::Screen> asked = xscreen::screenOf(screen);
    if (!asked)
        cli::refuse(asked.error());
    // Every way this process is asked to end stops the server first.
    sigset_t ends;
    sigemptyset(&ends);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&ends, sig);
    sigprocmask(SIG_BLOCK, &ends, nullptr);
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        return 1;
    xscreen::XServer server;
    const common::Outcome started = server.start(asked.value());
    if (!started) {
        cli::report(started.error());
        return 1;
    }
    std::printf("%s\n", server.display().c_str());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&ends, &sig);
    server.stop();
    return 0;
}
