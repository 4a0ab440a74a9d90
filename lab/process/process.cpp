// SPDX-License-Identifier: MIT
// Child processes and their owner, nameless files and waits on descriptors; see process.h.
#include "process.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace process {

Result<HiddenFile> HiddenFile::make(const char *name)
{
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0)
        return common::fail(std::string("cannot make a file for ") + name + ": " + std::strerror(errno));
    return HiddenFile(fd);
}

HiddenFile &HiddenFile::operator=(HiddenFile &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

HiddenFile::~HiddenFile()
{
    if (fd_ >= 0)
        close(fd_);
}

std::string HiddenFile::contents() const
{
    std::string s;
    if (fd_ < 0)
        return s;
    char buf[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t n = pread(fd_, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        s.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
    return s;
}

TempDir::TempDir(const std::string &prefix)
{
    std::vector<char> name(prefix.begin(), prefix.end());
    for (const char c : std::string("XXXXXX"))
        name.push_back(c);
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        return;
    path_ = name.data();
    // The janitor ignores the signals that end a test run from the terminal, so that it outlives
    // its parent long enough to clean up after it. It is a copy of this process that removes a
    // folder and ends: what it calls needs no care for the parent's threads beyond that.
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigset_t old;
    sigprocmask(SIG_BLOCK, &term, &old);
    const pid_t parent = getpid();
    janitor_ = fork();
    if (janitor_ == 0) {
        signal(SIGINT, SIG_IGN);
        signal(SIGHUP, SIG_IGN);
        signal(SIGQUIT, SIG_IGN);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Working in its folder, it shows which one it keeps (/proc/PID/cwd).
        if (chdir(path_.c_str()) != 0) {
            // Removing it goes by its full name all the same.
        }
        int sig = 0;
        if (getppid() == parent)
            sigwait(&term, &sig);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        _exit(0);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

TempDir::~TempDir()
{
    if (janitor_ > 0) {
        kill(janitor_, SIGKILL);
        waitpid(janitor_, nullptr, 0);
    }
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

std::string howEnded(int status)
{
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char *abbrev = sigabbrev_np(sig);
        return "by signal " + std::to_string(sig) + (abbrev != nullptr ? std::string(" (SIG") + abbrev + ")" : "");
    }
    return "with status " + std::to_string(WEXITSTATUS(status));
}

int pollUntil(pollfd *fds, nfds_t count, Deadline until)
{
    for (;;) {
        const int n = poll(fds, count, until.leftMs());
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

namespace {

// Everything the child will use, made before the fork: after it, in a copy of a process that may
// have other threads, the child keeps to calls that are safe there (async-signal-safe, or single
// system calls) until it runs its program.
struct Prepared {
    std::vector<std::vector<char>> strings;
    std::vector<char *> argv, envp;
    char *file = nullptr;          // what to run
    int source[3] = {-1, -1, -1};  // what goes to descriptors 0 to 2, copied above them
    int broken[2] = {-1, -1};      // a pipe whose reader is closed before the child writes to it
    int report[2] = {-1, -1};      // the child's errno when it cannot run its program
    int devNull = -1;

    char *keep(const std::string &v)
    {
        strings.emplace_back(v.begin(), v.end());
        strings.back().push_back('\0');
        return strings.back().data();
    }
    ~Prepared()
    {
        for (const int fd : source)
            if (fd >= 0)
                close(fd);
        if (devNull >= 0)
            close(devNull);
        for (const int *pair : {broken, report})
            for (int i = 0; i < 2; ++i)
                if (pair[i] >= 0)
                    close(pair[i]);
    }
};

// The parent's environment with the given NAME=value entries in place of the same names; of a name
// given twice, the last.
void environment(const std::vector<std::string> &added, Prepared &p)
{
    auto nameOf = [](const char *kv) { return std::string(kv, std::strcspn(kv, "=")); };
    auto givenAfter = [&](const char *kv, std::size_t from) {
        for (std::size_t i = from; i < added.size(); ++i)
            if (nameOf(added[i].c_str()) == nameOf(kv))
                return true;
        return false;
    };
    for (char **e = environ; e != nullptr && *e != nullptr; ++e)
        if (!givenAfter(*e, 0))
            p.envp.push_back(p.keep(*e));
    for (std::size_t i = 0; i < added.size(); ++i)
        if (!givenAfter(added[i].c_str(), i + 1))
            p.envp.push_back(p.keep(added[i]));
    p.envp.push_back(nullptr);
}

[[noreturn]] void child(const Spawn &s, Prepared &p, pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, s.deathSignal);
    if (getppid() != parent)
        _exit(127);
    // A crash of the child (a driver's, say) leaves no core file behind.
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    signal(SIGPIPE, SIG_DFL);
    // Whatever the parent blocks (the signals it waits for, say) is the child's to take.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int i = 0; i < 3; ++i) {
        if (s.stdio[i].kind == Stdio::closed) {
            close(i);
        } else if (p.source[i] >= 0) {
            // dup2 clears close-on-exec on the copy.
            dup2(p.source[i], i);
        }
    }
    for (const int fd : s.keepFds)
        fcntl(fd, F_SETFD, 0);
    execvpe(p.file, p.argv.data(), p.envp.data());
    const int e = errno;
    if (write(p.report[1], &e, sizeof e) < 0) {
        // The parent sees the pipe end without a word, and the status 127.
    }
    _exit(127);
}

// Starts the child and returns its pid once it runs its program; a failed Result says why it could
// not be started, and no child is left. What its owner keeps is made into files before.
Result<pid_t> spawn(const Spawn &s)
{
    if (s.argv.empty())
        return common::fail("nothing to run");
    const std::string &name = s.program.empty() ? s.argv[0] : s.program;
    Prepared p;
    for (const std::string &a : s.argv)
        p.argv.push_back(p.keep(a));
    p.argv.push_back(nullptr);
    p.file = p.keep(name);
    environment(s.env, p);
    if (pipe2(p.report, O_CLOEXEC) != 0)
        return common::fail("cannot make a pipe to start " + name + ": " + std::strerror(errno));
    for (const Stdio &io : s.stdio) {
        if (io.kind == Stdio::brokenPipe && p.broken[0] < 0 && pipe2(p.broken, O_CLOEXEC) != 0)
            return common::fail("cannot make a pipe for " + name + ": " + std::strerror(errno));
        if (io.kind == Stdio::devNull && p.devNull < 0 && (p.devNull = open("/dev/null", O_RDWR | O_CLOEXEC)) < 0)
            return common::fail(std::string("cannot open /dev/null: ") + std::strerror(errno));
    }
    // Copied above 0 to 2, so that placing one cannot overwrite another that is still to be placed.
    for (int i = 0; i < 3; ++i) {
        const Stdio &io = s.stdio[i];
        const int from = io.kind == Stdio::file         ? io.fd
                         : io.kind == Stdio::brokenPipe ? p.broken[1]
                         : io.kind == Stdio::devNull    ? p.devNull
                                                        : -1;
        if (io.kind == Stdio::file || from >= 0) {
            p.source[i] = fcntl(from, F_DUPFD_CLOEXEC, 3);
            if (p.source[i] < 0)
                return common::fail("cannot hand descriptor " + std::to_string(i) + " to " + name + ": " +
                                    std::strerror(errno));
        }
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0)
        child(s, p, parent);
    if (pid < 0)
        return common::fail("cannot fork for " + name + ": " + std::strerror(errno));
    // The report pipe ends at the exec, with nothing in it, or holds why there was none.
    close(p.report[1]);
    p.report[1] = -1;
    int e = 0;
    ssize_t n;
    while ((n = read(p.report[0], &e, sizeof e)) < 0 && errno == EINTR) {}
    if (n == static_cast<ssize_t>(sizeof e)) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        return common::fail("cannot run " + name + ": " + std::strerror(e));
    }
    return pid;
}

}  // namespace

Outcome Child::start(const Spawn &s)
{
    reset();
    out_.reset();
    err_.reset();
    log_.reset();
    const std::string name = !s.program.empty() ? s.program : s.argv.empty() ? "a child" : s.argv[0];
    Spawn placed = s;
    for (int i = 0; i < 3; ++i) {
        Stdio &io = placed.stdio[i];
        if (io.kind != Stdio::kept && io.kind != Stdio::logged)
            continue;
        if (i == 0)
            return common::fail("the standard input of " + name + " is nothing to keep");
        std::optional<HiddenFile> &file = io.kind == Stdio::logged ? log_ : i == 1 ? out_ : err_;
        if (!file) {
            Result<HiddenFile> made = HiddenFile::make(io.kind == Stdio::logged ? "log" : i == 1 ? "stdout" : "stderr");
            if (!made)
                return common::fail("cannot keep the output of " + name + ": " + made.error());
            file = std::move(made).value();
        }
        io = {Stdio::file, file->fd()};
    }
    const Result<pid_t> pid = spawn(placed);
    if (!pid)
        return common::fail(pid.error());
    pid_ = pid.value();
    ended_ = false;
    status_ = 0;
    // Readable once the child has ended; a zombie's pidfd can be had too, so none is missed.
    endFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    return {};
}

void Child::reaped(int status)
{
    ended_ = true;
    status_ = status;
    if (endFd_ >= 0)
        close(endFd_);
    endFd_ = -1;
}

bool Child::running()
{
    if (!started() || ended_)
        return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped(status);
        return false;
    }
    return true;
}

bool Child::wait(Deadline until)
{
    if (!running())
        return ended_;
    if (endFd_ < 0)
        return false;
    pollfd p = {endFd_, POLLIN, 0};
    if (pollUntil(&p, 1, until) <= 0)
        return false;
    int status = 0;
    pid_t got;
    while ((got = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {}
    if (got != pid_)
        return false;
    reaped(status);
    return true;
}

Result<int> Child::waitExit(int timeoutMs)
{
    if (!started())
        return common::fail("not started");
    if (!wait(Deadline::afterMs(timeoutMs)))
        return common::fail("still running after " + std::to_string(timeoutMs) + " ms");
    return status_;
}

Result<int> Child::finish(int timeoutMs)
{
    Result<int> status = waitExit(timeoutMs);
    if (status || !started())
        return status;
    end();
    return common::fail("still ran after " + std::to_string(timeoutMs) + " ms, and was ended");
}

void Child::signal(int sig)
{
    // A child that has ended but is not reaped yet keeps its pid: the signal reaches no other.
    if (started() && !ended_)
        kill(pid_, sig);
}

bool Child::end(int graceMs)
{
    if (!running())
        return false;
    kill(pid_, SIGTERM);
    if (wait(Deadline::afterMs(graceMs)))
        return false;
    kill(pid_, SIGKILL);
    int status = 0;
    pid_t got;
    while ((got = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {}
    // Reaped by someone else (never by the harness), it is as good as killed.
    reaped(got == pid_ ? status : SIGKILL);
    return true;
}

void Child::reset()
{
    end();
    if (endFd_ >= 0)
        close(endFd_);
    endFd_ = -1;
    pid_ = -1;
    ended_ = false;
    status_ = 0;
}

Result<Ran> run(const Spawn &s, int timeoutMs)
{
    Child c;
    const Outcome started = c.start(s);
    if (!started)
        return common::fail(started.error());
    const Result<int> status = c.finish(timeoutMs);
    if (!status)
        return common::fail((s.program.empty() ? s.argv[0] : s.program) + " " + status.error());
    return Ran{status.value(), c.out(), c.err(), c.log()};
}

}  // namespace process
