// SPDX-License-Identifier: MIT
// A watched program's process: started with the probe preloaded and its notes' pipe, its output kept
// in files that have no name on disk, ended with whoever started it.
#pragma once

#include "launch.h"
#include "notelog.h"
#include "process.h"

#include <string>

namespace harness {

using common::Deadline;
using common::Outcome;
using common::Result;

class WatchedProgram {
public:
    WatchedProgram() = default;
    ~WatchedProgram() { stop(); }
    WatchedProgram(const WatchedProgram &) = delete;
    WatchedProgram &operator=(const WatchedProgram &) = delete;

    // Starts `path` on `display`.
    Outcome start(const std::string &path, const Launch &launch, const std::string &display);
    // Ends the program if it still runs, and forgets it and its notes.
    void stop();

    // The notes read so far. Reading is a step of its own (readNotes), which the waits take.
    const probe::NoteLog &log() const { return log_; }
    // Takes what the probe has written since the last read; true if there was anything.
    bool readNotes() { return pipe_.read(log_); }

    // Whether it still runs (reaping it, once it has ended).
    bool running() { return process_.running(); }
    // Waits until the probe has written something, the program has ended or `alsoFd` (if not -1) is
    // readable, or the deadline passes. Reads nothing.
    void awaitNews(Deadline until, int alsoFd = -1);
    // Waits for the program to end, reading its notes meanwhile (a program blocked on a full pipe of
    // notes would never end): its wait status, or a failure if it still runs after `timeoutMs`.
    Result<int> waitExit(int timeoutMs);
    // How it ended ("with status 0", "by signal 9 (SIGKILL)"), once it has.
    std::string howItEnded() const { return process_.howEnded(); }

    pid_t pid() const { return process_.pid(); }
    // A field of the program's /proc status in kB (VmRSS, VmHWM), or -1.
    long memoryKb(const char *field) const;
    std::string stdoutText() const { return process_.out(); }
    std::string stderrText() const { return process_.err(); }

private:
    process::Child process_;
    probe::NotePipe pipe_;
    probe::NoteLog log_;
};

}  // namespace harness
