// SPDX-License-Identifier: MIT
// Child processes and waits as the harness uses them: a child's output kept whatever TMPDIR is, a
// program that cannot be run reported by its start, the environment handed over whole, a child
// that starts while another thread of the parent holds the C library's environment lock; the owner
// of a child, which ends it when it goes, politely or not, keeps its status and its output, and
// runs it to its end within a time, killing it and saying so past that; and waits that signals cut
// short taken up again until their deadline.
#include "process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using common::Deadline;
using common::Result;

// Runs a command with its standard output kept; what it wrote, or why not.
Result<std::string> output(const std::vector<std::string> &argv, const std::vector<std::string> &env = {})
{
    process::Spawn s;
    s.argv = argv;
    s.env = env;
    s.stdio[1] = {process::Stdio::kept};
    const Result<process::Ran> ran = process::run(s, 10000);
    if (!ran)
        return common::fail(ran.error());
    if (!WIFEXITED(ran->status) || WEXITSTATUS(ran->status) != 0)
        return common::fail("ended " + process::howEnded(ran->status));
    return ran->out;
}

// Whether a process of that pid is there at all (running, or ended and not reaped).
bool exists(pid_t pid)
{
    return kill(pid, 0) == 0 || errno != ESRCH;
}

// That no child of this process is left, running or to be reaped.
::testing::AssertionResult noChildLeft()
{
    int status;
    if (waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "a child is left";
}

// A pipe whose writing end a child is handed, to say it is ready by writing a line.
class ReadyPipe {
public:
    ReadyPipe()
    {
        if (pipe2(fds_, O_CLOEXEC) != 0)
            fds_[0] = fds_[1] = -1;
    }
    ~ReadyPipe()
    {
        for (const int fd : fds_)
            if (fd >= 0)
                close(fd);
    }
    ReadyPipe(const ReadyPipe &) = delete;
    ReadyPipe &operator=(const ReadyPipe &) = delete;

    process::Stdio writer() const { return {process::Stdio::file, fds_[1]}; }
    // Until the child has written its line, or 10 s.
    bool ready() const
    {
        pollfd p = {fds_[0], POLLIN, 0};
        return process::pollUntil(&p, 1, Deadline::afterMs(10000)) == 1;
    }

private:
    int fds_[2] = {-1, -1};
};

// Sets an environment variable for the length of a test.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value) : name_(name)
    {
        const char *had = std::getenv(name);
        had_ = had != nullptr;
        if (had_)
            old_ = had;
        setenv(name, value, 1);
    }
    ~ScopedEnv()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *name_;
    bool had_ = false;
    std::string old_;
};

TEST(Process, AChildsOutputIsKeptWhateverTmpdirIs)
{
    // The kept output never touches a disk: a TMPDIR that is missing must not send the child's
    // output to the caller's own standard output instead.
    for (const char *tmpdir : {"/nowhere/at/all", "", "/proc"}) {
        SCOPED_TRACE(std::string("TMPDIR=") + tmpdir);
        const ScopedEnv env("TMPDIR", tmpdir);
        const Result<std::string> said = output({"echo", "kept"});
        ASSERT_TRUE(said.ok()) << said.error();
        EXPECT_EQ(said.value(), "kept\n");
    }
}

TEST(Process, AProgramThatCannotBeRunIsReportedByItsStart)
{
    process::Spawn s;
    s.argv = {"/no/such/program", "--flag"};
    process::Child c;
    const common::Outcome started = c.start(s);
    ASSERT_FALSE(started.ok()) << "started as pid " << c.pid();
    EXPECT_NE(started.error().find("cannot run /no/such/program: No such file or directory"), std::string::npos)
        << started.error();
    EXPECT_FALSE(c.started());
    EXPECT_FALSE(c.running());
    // And no child of it is left, running or to be reaped.
    EXPECT_TRUE(noChildLeft());
    // Run to its end, the same.
    const Result<process::Ran> ran = process::run(s, 10000);
    ASSERT_FALSE(ran.ok());
    EXPECT_NE(ran.error().find("cannot run /no/such/program: No such file or directory"), std::string::npos)
        << ran.error();
    EXPECT_TRUE(noChildLeft());
}

TEST(Process, TheEnvironmentGivenTakesThePlaceOfTheParents)
{
    const ScopedEnv mine("FILTERS_TEST_NAME", "parent");
    const ScopedEnv kept("FILTERS_TEST_KEPT", "kept");
    const Result<std::string> env =
        output({"env"}, {"FILTERS_TEST_NAME=first", "FILTERS_TEST_NAME=child", "FILTERS_TEST_ADDED=added"});
    ASSERT_TRUE(env.ok()) << env.error();
    const std::string &e = env.value();
    EXPECT_NE(e.find("\nFILTERS_TEST_NAME=child\n"), std::string::npos) << "the last of a name given wins";
    EXPECT_EQ(e.find("FILTERS_TEST_NAME=parent"), std::string::npos);
    EXPECT_EQ(e.find("FILTERS_TEST_NAME=first"), std::string::npos);
    EXPECT_NE(e.find("\nFILTERS_TEST_ADDED=added\n"), std::string::npos);
    EXPECT_NE(e.find("\nFILTERS_TEST_KEPT=kept\n"), std::string::npos) << "the rest of the parent's stays";
    EXPECT_EQ(e.find("FILTERS_TEST_NAME="), e.rfind("FILTERS_TEST_NAME=")) << "a name once only";
}

TEST(Process, AChildStartsWhileAnotherThreadHoldsTheEnvironmentLock)
{
    // A copy of a process made by fork has only the thread that forked; a lock another thread held
    // stays held in it for ever. unsetenv of a name that is not there takes the C library's
    // environment lock and changes nothing, so the parent's environment stays readable meanwhile.
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        while (!stop.load(std::memory_order_relaxed))
            unsetenv("FILTERS_TEST_NOT_SET");
    });
    int hung = 0;
    for (int i = 0; i < 200 && hung == 0; ++i) {
        process::Spawn s;
        s.argv = {"true"};
        s.env = {"FILTERS_TEST_CHILD=" + std::to_string(i)};
        process::Child c;
        const common::Outcome started = c.start(s);
        if (!started.ok()) {
            ADD_FAILURE() << started.error();
            break;
        }
        if (!c.wait(Deadline::afterMs(5000))) {
            ++hung;
            c.end(0);
        }
    }
    stop = true;
    busy.join();
    EXPECT_EQ(hung, 0) << "a child hung before it ran its program";
}

// Signals arrive every millisecond meanwhile; none may end a wait before its time.
class SignalStorm : public ::testing::Test {
protected:
    void SetUp() override
    {
        struct sigaction a = {};
        a.sa_handler = [](int) {};
        sigemptyset(&a.sa_mask);
        a.sa_flags = 0;  // no SA_RESTART: the signal cuts a poll short, as a user's handler may
        ASSERT_EQ(sigaction(SIGALRM, &a, &old_), 0);
        const itimerval every = {{0, 1000}, {0, 1000}};
        ASSERT_EQ(setitimer(ITIMER_REAL, &every, nullptr), 0);
    }
    void TearDown() override
    {
        const itimerval off = {};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &old_, nullptr);
    }

private:
    struct sigaction old_ = {};
};

TEST_F(SignalStorm, APollWaitsUntilItsDeadline)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pollfd p = {fds[0], POLLIN, 0};
    const Deadline until = Deadline::afterMs(200);
    EXPECT_EQ(process::pollUntil(&p, 1, until), 0) << "nothing was ever written";
    EXPECT_TRUE(until.passed()) << "the wait ended before its deadline";
    close(fds[0]);
    close(fds[1]);
}

TEST_F(SignalStorm, AWaitForAChildSeesItEnd)
{
    process::Spawn s;
    s.argv = {"sleep", "0.3"};
    process::Child c;
    ASSERT_TRUE(c.start(s).ok());
    EXPECT_TRUE(c.wait(Deadline::afterMs(10000))) << "the wait gave up on a child that was still to end";
    EXPECT_TRUE(c.ended());
    EXPECT_TRUE(WIFEXITED(c.status()) && WEXITSTATUS(c.status()) == 0) << c.howEnded();
}

TEST_F(SignalStorm, ATimeOutWaitsItsWholeTimeBeforeItEnds)
{
    process::Spawn s;
    s.argv = {"sleep", "100"};
    process::Child c;
    ASSERT_TRUE(c.start(s).ok());
    const Deadline until = Deadline::afterMs(200);
    const Result<int> status = c.finish(200);
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(until.passed()) << "the wait ended before its time";
    EXPECT_EQ(status.error(), "still ran after 200 ms, and was ended");
    EXPECT_TRUE(c.ended());
    EXPECT_EQ(c.howEnded(), "by signal 15 (SIGTERM)");
}

TEST(Process, HowAChildEnded)
{
    EXPECT_EQ(process::howEnded(0), "with status 0");
    EXPECT_EQ(process::howEnded(3 << 8), "with status 3");
    EXPECT_EQ(process::howEnded(SIGKILL), "by signal 9 (SIGKILL)");
    EXPECT_EQ(process::howEnded(SIGSEGV), "by signal 11 (SIGSEGV)");
}

TEST(Child, EndsWhenItsOwnerGoes)
{
    pid_t pid = -1;
    {
        process::Spawn s;
        s.argv = {"sleep", "100"};
        process::Child c;
        ASSERT_TRUE(c.start(s).ok());
        pid = c.pid();
        ASSERT_TRUE(c.running());
    }
    EXPECT_FALSE(exists(pid)) << "the child outlived its owner";
    EXPECT_TRUE(noChildLeft());
}

TEST(Child, IsEndedPolitelyOrKilledPastItsGrace)
{
    // A child that takes SIGTERM ends on it; one that ignores it is killed once its grace is over.
    process::Spawn polite;
    polite.argv = {"sleep", "100"};
    process::Child c;
    ASSERT_TRUE(c.start(polite).ok());
    EXPECT_FALSE(c.end()) << "killed, though SIGTERM would do";
    EXPECT_EQ(c.howEnded(), "by signal 15 (SIGTERM)");

    const ReadyPipe ready;
    process::Spawn deaf;
    deaf.argv = {"sh", "-c", "trap '' TERM; echo ready; exec sleep 100"};
    deaf.stdio[1] = ready.writer();
    ASSERT_TRUE(c.start(deaf).ok());
    ASSERT_TRUE(ready.ready()) << "the child never said it ignores SIGTERM";
    EXPECT_TRUE(c.end(100)) << "not killed, though it ignores SIGTERM";
    EXPECT_EQ(c.howEnded(), "by signal 9 (SIGKILL)");
    EXPECT_FALSE(c.running());
    EXPECT_TRUE(noChildLeft());
}

TEST(Child, OneThatEndedKeepsItsStatusAndIsNotSignalledAgain)
{
    // Its stdin a pipe: it ends once the pipe is closed, and its end makes its descriptor readable.
    int in[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    process::Spawn s;
    s.argv = {"sh", "-c", "read line; exit 3"};
    s.stdio[0] = {process::Stdio::file, in[0]};
    process::Child c;
    ASSERT_TRUE(c.start(s).ok());
    close(in[0]);
    ASSERT_GE(c.endFd(), 0);
    pollfd p = {c.endFd(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "readable while the child runs";
    EXPECT_TRUE(c.running());
    close(in[1]);
    EXPECT_EQ(process::pollUntil(&p, 1, Deadline::afterMs(10000)), 1) << "not readable once the child ended";
    EXPECT_FALSE(c.running());
    EXPECT_TRUE(c.ended());
    EXPECT_EQ(c.endFd(), -1);
    EXPECT_EQ(c.howEnded(), "with status 3");
    // Asked to end, or signalled, a child that has been reaped is left alone: its pid may be
    // another process's by now.
    EXPECT_FALSE(c.end());
    c.signal(SIGKILL);
    EXPECT_EQ(c.howEnded(), "with status 3");
    const Result<int> status = c.waitExit(0);
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(status.value(), 3 << 8);
    // Forgotten, it is as before its start.
    c.reset();
    EXPECT_FALSE(c.started());
    EXPECT_FALSE(c.waitExit(0).ok());
}

TEST(Child, StartedAgainItEndsTheChildItHad)
{
    process::Spawn s;
    s.argv = {"sleep", "100"};
    process::Child c;
    ASSERT_TRUE(c.start(s).ok());
    const pid_t first = c.pid();
    ASSERT_TRUE(c.start(s).ok());
    EXPECT_NE(c.pid(), first);
    EXPECT_FALSE(exists(first)) << "the first child outlived its owner's second start";
    EXPECT_TRUE(c.running());
}

TEST(Child, KeepsEachStreamOrOneLogOfBoth)
{
    process::Spawn s;
    s.argv = {"sh", "-c", "echo out; echo err >&2; echo out again"};
    s.stdio[1] = {process::Stdio::kept};
    s.stdio[2] = {process::Stdio::kept};
    process::Child c;
    ASSERT_TRUE(c.start(s).ok());
    ASSERT_TRUE(c.waitExit(10000).ok());
    EXPECT_EQ(c.out(), "out\nout again\n");
    EXPECT_EQ(c.err(), "err\n");
    EXPECT_EQ(c.log(), "");
    // Kept past its end and its reset, until the next start.
    c.reset();
    EXPECT_EQ(c.out(), "out\nout again\n");

    s.stdio[1] = {process::Stdio::logged};
    s.stdio[2] = {process::Stdio::logged};
    ASSERT_TRUE(c.start(s).ok());
    ASSERT_TRUE(c.waitExit(10000).ok());
    EXPECT_EQ(c.log(), "out\nerr\nout again\n") << "in the order written";
    EXPECT_EQ(c.out(), "") << "the first child's output, dropped at the next start";
    EXPECT_EQ(c.err(), "");

    // Standard input is nothing to keep.
    s.stdio[0] = {process::Stdio::kept};
    EXPECT_FALSE(c.start(s).ok());
    EXPECT_TRUE(noChildLeft());
}

TEST(Child, RunsAProgramUnderANameOfItsOwn)
{
    // As a program started under a link's name sees it: argv[0] is the name, not the file run.
    process::Spawn s;
    s.program = "sh";
    s.argv = {"named-otherwise", "-c", "echo \"$0\""};
    s.stdio[1] = {process::Stdio::kept};
    const Result<process::Ran> ran = process::run(s, 10000);
    ASSERT_TRUE(ran.ok()) << ran.error();
    EXPECT_EQ(ran->out, "named-otherwise\n");
    s.program = "/no/such/program";
    const Result<process::Ran> missing = process::run(s, 10000);
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("cannot run /no/such/program"), std::string::npos) << missing.error();
}

TEST(Child, StandardInputFromDevNullEndsAtOnce)
{
    process::Spawn s;
    s.argv = {"sh", "-c", "cat; echo read all"};
    s.stdio[0] = {process::Stdio::devNull};
    s.stdio[1] = {process::Stdio::kept};
    const Result<process::Ran> ran = process::run(s, 10000);
    ASSERT_TRUE(ran.ok()) << ran.error();
    EXPECT_EQ(ran->status, 0);
    EXPECT_EQ(ran->out, "read all\n");
}

TEST(Child, ARunPastItsTimeIsEndedAndSaysSo)
{
    process::Spawn s;
    s.argv = {"sleep", "100"};
    const Result<process::Ran> ran = process::run(s, 200);
    ASSERT_FALSE(ran.ok()) << "it ended within 200 ms";
    EXPECT_EQ(ran.error(), "sleep still ran after 200 ms, and was ended");
    EXPECT_TRUE(noChildLeft());
    // Within its time, its status and output.
    s.argv = {"sh", "-c", "echo done; exit 2"};
    s.stdio[1] = {process::Stdio::kept};
    const Result<process::Ran> done = process::run(s, 10000);
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(process::howEnded(done->status), "with status 2");
    EXPECT_EQ(done->out, "done\n");
}

}  // namespace
