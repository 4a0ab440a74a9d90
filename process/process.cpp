// SPDX-License-Identifier: MIT
// Child processes and nameless files; see process.h.
#include "process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace xscreen {

HiddenFile::HiddenFile()
{
    const char *dir = std::getenv("TMPDIR");
    std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/filters-XXXXXX";
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ >= 0)
        unlink(name.data());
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
    ssize_t n;
    while ((n = pread(fd_, buf, sizeof buf, at)) > 0) {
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
    // its parent long enough to clean up after it.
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
    if (WIFSIGNALED(status))
        return "by signal " + std::to_string(WTERMSIG(status));
    return "with status " + std::to_string(WEXITSTATUS(status));
}

long long monotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

namespace {

// Puts `from` at descriptor `to` in the child, clearing close-on-exec.
void place(int from, int to)
{
    if (from == to)
        fcntl(to, F_SETFD, 0);
    else
        dup2(from, to);
}

}  // namespace

pid_t spawn(const Spawn &s, std::string &error)
{
    if (s.argv.empty()) {
        error = "nothing to run";
        return -1;
    }
    // Everything the child needs is prepared before the fork: it only rearranges descriptors.
    std::vector<std::vector<char>> strings;
    auto keep = [&](const std::string &v) {
        strings.emplace_back(v.begin(), v.end());
        strings.back().push_back('\0');
        return strings.back().data();
    };
    std::vector<char *> argv, env;
    for (const std::string &a : s.argv)
        argv.push_back(keep(a));
    argv.push_back(nullptr);
    for (const std::string &kv : s.env)
        env.push_back(keep(kv));
    int broken[2] = {-1, -1};
    for (const Stdio &io : s.stdio)
        if (io.kind == Stdio::brokenPipe && broken[0] < 0) {
            if (pipe2(broken, O_CLOEXEC) != 0) {
                error = "cannot make a pipe";
                return -1;
            }
        }
    // Descriptors to move into 0 to 2 are first copied above them, so that placing one cannot
    // overwrite another that is still to be placed.
    int source[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i) {
        const Stdio &io = s.stdio[i];
        if (io.kind == Stdio::file)
            source[i] = fcntl(io.fd, F_DUPFD_CLOEXEC, 3);
        else if (io.kind == Stdio::brokenPipe)
            source[i] = fcntl(broken[1], F_DUPFD_CLOEXEC, 3);
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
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
            const Stdio &io = s.stdio[i];
            if (io.kind == Stdio::closed)
                close(i);
            else if (source[i] >= 0)
                place(source[i], i);
        }
        for (const int fd : s.keepFds)
            fcntl(fd, F_SETFD, 0);
        for (char *kv : env)
            putenv(kv);
        execvp(argv[0], argv.data());
        const int e = errno;
        // Standard error may be closed on purpose; say why only where it is open.
        if (fcntl(2, F_GETFD) != -1)
            std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(e));
        _exit(127);
    }
    for (const int fd : source)
        if (fd >= 0)
            close(fd);
    for (const int fd : broken)
        if (fd >= 0)
            close(fd);
    if (pid < 0) {
        error = "cannot fork for " + s.argv[0];
        return -1;
    }
    return pid;
}

bool reaped(pid_t pid, int &status)
{
    return pid > 0 && waitpid(pid, &status, WNOHANG) == pid;
}

bool waitChild(pid_t pid, int timeoutMs, int &status)
{
    if (reaped(pid, status))
        return true;
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return false;
    // Readable once the child has ended.
    pollfd p = {fd, POLLIN, 0};
    const int ready = poll(&p, 1, timeoutMs);
    close(fd);
    return ready > 0 && waitpid(pid, &status, 0) == pid;
}

bool endChild(pid_t pid, int graceMs)
{
    if (pid <= 0)
        return false;
    int status;
    if (reaped(pid, status))
        return false;
    kill(pid, SIGTERM);
    if (waitChild(pid, graceMs, status))
        return false;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return true;
}

}  // namespace xscreen
