// SPDX-License-Identifier: MIT
// Child processes that cannot outlive whoever started them: each is ended by the kernel when its
// parent goes, however that happens, and its output goes to files that have no name on disk, so
// nothing is left behind even when the parent is killed outright.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace xscreen {

// A file with no name: readable through its descriptor until closed, gone from the disk already.
class HiddenFile {
public:
    HiddenFile();
    ~HiddenFile();
    HiddenFile(const HiddenFile &) = delete;
    HiddenFile &operator=(const HiddenFile &) = delete;

    int fd() const { return fd_; }
    std::string contents() const;

private:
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
    std::vector<std::string> env;  // NAME=value, added to the parent's environment
    Stdio stdio[3];
    std::vector<int> keepFds;  // descriptors the child inherits beyond 0 to 2
    int deathSignal = 9;       // what the child gets when its parent ends
};

// Starts the child; -1 with `error` set if it could not be started. A child that cannot exec
// its program ends with status 127 and says why on its standard error.
pid_t spawn(const Spawn &s, std::string &error);

// True, with the wait status, if the child has ended (and is reaped).
bool reaped(pid_t pid, int &status);

// Waits up to `timeoutMs` for a child to end, on the kernel's word that it has (no polling); true,
// with the wait status, if it ended (and is reaped).
bool waitChild(pid_t pid, int timeoutMs, int &status);

// Ends a child: SIGTERM, then after `graceMs` SIGKILL; always reaps it. True if it took SIGKILL.
bool endChild(pid_t pid, int graceMs = 1000);

// How a child ended, from its wait status: "with status N" or "by signal N".
std::string howEnded(int status);

// The parent's monotonic clock, as the probe notes it.
long long monotonicNs();

}  // namespace xscreen
