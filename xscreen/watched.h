// SPDX-License-Identifier: MIT
// A watched program's process: started with the probe preloaded and its notes' pipe, its output kept
// in files that have no name on disk, ended with whoever started it.
#pragma once

#include "launch.h"
#include "notelog.h"
#include "process.h"

#include <memory>
#include <string>

namespace xscreen {

class WatchedProgram {
public:
    WatchedProgram() = default;
    ~WatchedProgram() { stop(); }
    WatchedProgram(const WatchedProgram &) = delete;
    WatchedProgram &operator=(const WatchedProgram &) = delete;

    // Starts `path` on `display`; false, with `error` set, if it could not be started.
    bool start(const std::string &path, const Launch &launch, const std::string &display, std::string &error);
    // Ends the program if it still runs, and forgets it and its notes.
    void stop();

    NoteLog &log() { return log_; }
    const NoteLog &log() const { return log_; }

    bool started() const { return pid_ > 0; }
    bool running();
    // Waits until the program notes something or ends, or `alsoFd` (if not -1) has something to
    // read, at most `timeoutMs`; takes the program's notes.
    void waitForNews(int timeoutMs, int alsoFd = -1);
    // Waits for the program to end, reading its notes meanwhile (a program blocked on a full pipe of
    // notes would never end); false if it still runs after `timeoutMs`.
    bool waitExit(int timeoutMs, int &status);
    // How it ended ("with status 0", "by signal 9"), once it has.
    std::string howItEnded() const { return howEnded(status_); }

    pid_t pid() const { return pid_; }
    // A field of the program's /proc status in kB (VmRSS, VmHWM), or -1.
    long memoryKb(const char *field) const;
    std::string stdoutText() const;
    std::string stderrText() const;

private:
    pid_t pid_ = -1;
    int pidFd_ = -1;  // readable once the program has ended
    bool exited_ = false;
    int status_ = 0;
    std::unique_ptr<HiddenFile> out_, err_;
    NoteLog log_;
};

}  // namespace xscreen
