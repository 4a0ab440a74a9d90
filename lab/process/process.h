// SPDX-License-Identifier: MIT
// Child processes that cannot outlive whoever started them: each is ended by the kernel when its
// parent goes, however that happens, and its output goes to files that have no name on disk, so
// nothing is left behind even when the parent is killed outright. And the one way the harness
// waits on descriptors: until something is ready or a deadline passes, signals or not.
#pragma once

#include "clock.h"
#include "result.h"

#include <csignal>
#include <poll.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace process {

using common::Deadline;
using common::Outcome;
using common::Result;

// A file with no name (memfd_create): readable through its descriptor until closed, never on a
// disk, so that neither a full nor a missing TMPDIR can take a child's output away.
class HiddenFile {
public:
    // Makes one; a failed Result says why (no memory, too many files).
    static Result<HiddenFile> make(const char *name);
    HiddenFile(HiddenFile &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    HiddenFile &operator=(HiddenFile &&other) noexcept;
    ~HiddenFile();
    HiddenFile(const HiddenFile &) = delete;
    HiddenFile &operator=(const HiddenFile &) = delete;

    int fd() const { return fd_; }
    std::string contents() const;

private:
    explicit HiddenFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// A temporary folder for what needs a real path, removed with its owner however the owner ends:
// a small child process waits for its parent to go and then removes the folder.
class TempDir {
public:
    explicit TempDir(const std::string &prefix);  // the folder is prefix + six random characters
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }  // empty if it could not be made

private:
    std::string path_;
    pid_t janitor_ = -1;
};

// What a child's descriptor 0, 1 or 2 is: the parent's own, a file given by descriptor, closed,
// or the writing end of a pipe whose reader has gone.
struct Stdio {
    enum Kind { inherit, file, closed, brokenPipe } kind = inherit;
    int fd = -1;  // for file
};

struct Spawn {
    std::vector<std::string> argv;
    std::vector<std::string> env;  // NAME=value, in place of or added to the parent's environment
    Stdio stdio[3];
    std::vector<int> keepFds;   // descriptors the child inherits beyond 0 to 2
    int deathSignal = SIGKILL;  // what the child gets when its parent ends
};

// Starts the child and returns its pid once it runs its program; a failed Result says why it could
// not be started (no such program, say), and no child is left.
Result<pid_t> spawn(const Spawn &s);

// True, with the wait status, if the child has ended (and is reaped).
bool reaped(pid_t pid, int &status);

// Waits until the child ends, on the kernel's word that it has (no polling), or the deadline
// passes; true, with the wait status, if it ended (and is reaped).
bool waitChild(pid_t pid, Deadline until, int &status);

// Ends a child: SIGTERM, then after `graceMs` SIGKILL; always reaps it. True if it took SIGKILL.
bool endChild(pid_t pid, int graceMs = 1000);

// How a child ended, from its wait status: "with status N" or "by signal N (NAME)".
std::string howEnded(int status);

// Waits until one of the descriptors is ready or the deadline passes, taken up again whenever a
// signal cuts it short; the number ready (0 when the deadline passed first), or -1 on an error
// other than EINTR.
int pollUntil(pollfd *fds, nfds_t count, Deadline until);

}  // namespace process
