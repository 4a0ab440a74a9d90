// SPDX-License-Identifier: MIT
// Child processes that cannot outlive whoever started them, each with one owner (Child) that holds
// all that is its own: it is ended with its owner, and by the kernel when its parent goes, however
// that happens; its output goes to files that have no name on disk, so nothing is left behind even
// when the parent is killed outright. And the one way the harness waits on descriptors: until
// something is ready or a deadline passes, signals or not.
#pragma once

#include "clock.h"
#include "result.h"

#include <csignal>
#include <poll.h>
#include <sys/types.h>

#include <optional>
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
// the writing end of a pipe whose reader has gone, /dev/null (reads end at once, writes go
// nowhere), or a file of the child's owner with no name on disk: one for this descriptor alone
// (kept: Child::out, Child::err), or one that every descriptor so given shares, in the order
// written (logged: Child::log).
struct Stdio {
    enum Kind { inherit, file, closed, brokenPipe, devNull, kept, logged } kind = inherit;
    int fd = -1;  // for file
};

struct Spawn {
    std::vector<std::string> argv;
    std::string program;           // the file to run, where it is not argv[0] (looked up on PATH)
    std::vector<std::string> env;  // NAME=value, in place of or added to the parent's environment
    Stdio stdio[3];
    std::vector<int> keepFds;   // descriptors the child inherits beyond 0 to 2
    int deathSignal = SIGKILL;  // what the child gets when its parent ends
};

// How a child ended, from its wait status: "with status N" or "by signal N (NAME)".
std::string howEnded(int status);

// A child process and all that is its own: its pid, a descriptor that becomes readable once it has
// ended (a pidfd: the kernel's word, no polling), the files its output is kept in, and its wait
// status once it has ended and is reaped. Its pid is signalled only while it is not reaped, so
// never another process that took the number over. It ends with its owner.
class Child {
public:
    Child() = default;
    ~Child() { end(); }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // Starts it, once any child it had is ended, and returns when it runs its program; fails,
    // saying why, when it cannot be started (no such program, say), and then no child is left.
    Outcome start(const Spawn &s);

    // Whether it still runs (reaping it, once it has ended).
    bool running();
    // Waits until it has ended or the deadline passes, taken up again whenever a signal cuts the
    // wait short; true once it has ended.
    bool wait(Deadline until);
    // Its wait status once it has ended, waiting up to `timeoutMs`; or a failure, "still running
    // after N ms", and it runs on.
    Result<int> waitExit(int timeoutMs);
    // The same, but a child that still runs then is ended (see end): the failure says "still ran
    // after N ms, and was ended".
    Result<int> finish(int timeoutMs);
    // Sends it a signal, if it still runs.
    void signal(int sig);
    // Ends it, if it still runs: SIGTERM, then after `graceMs` SIGKILL; it is reaped either way.
    // True if it took SIGKILL.
    bool end(int graceMs = 1000);
    // Ends it, if it still runs, and forgets it: started() is false again. What it wrote stays
    // readable until the next start.
    void reset();

    // Whether it was started (and not forgotten since), and whether it has been seen to end.
    bool started() const { return pid_ > 0; }
    bool ended() const { return ended_; }
    pid_t pid() const { return pid_; }  // -1 before a start
    // Readable once it has ended, for a wait on it beside other descriptors; -1 once it is reaped.
    int endFd() const { return ended_ ? -1 : endFd_; }
    // Its wait status once it has ended (0 before), and in words.
    int status() const { return status_; }
    std::string howEnded() const { return process::howEnded(status_); }

    // What it wrote to the descriptors the spawn kept (standard output, standard error) or logged.
    std::string out() const { return out_ ? out_->contents() : ""; }
    std::string err() const { return err_ ? err_->contents() : ""; }
    std::string log() const { return log_ ? log_->contents() : ""; }

private:
    void reaped(int status);

    pid_t pid_ = -1;
    int endFd_ = -1;
    bool ended_ = false;
    int status_ = 0;
    std::optional<HiddenFile> out_, err_, log_;
};

// What a child run to its end left: its wait status and what it wrote (where the spawn kept it).
struct Ran {
    int status = 0;
    std::string out, err, log;
};

// Runs a child to its end within `timeoutMs`. Fails when it cannot be started, or when it still
// runs by then: it is ended, and the failure says so.
Result<Ran> run(const Spawn &s, int timeoutMs);

// Waits until one of the descriptors is ready or the deadline passes, taken up again whenever a
// signal cuts it short; the number ready (0 when the deadline passed first), or -1 on an error
// other than EINTR.
int pollUntil(pollfd *fds, nfds_t count, Deadline until);

}  // namespace process
