// SPDX-License-Identifier: MIT
// Child processes and waits as the harness uses them: a child's output kept whatever TMPDIR is, a
// program that cannot be run reported by the spawn itself, the environment handed over whole, a
// child that starts while another thread of the parent holds the C library's environment lock, and
// waits that signals cut short taken up again until their deadline.
#include "process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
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
    Result<process::HiddenFile> out = process::HiddenFile::make("output");
    if (!out)
        return common::fail(out.error());
    process::Spawn s;
    s.argv = argv;
    s.env = env;
    s.stdio[1] = {process::Stdio::file, out->fd()};
    const Result<pid_t> pid = process::spawn(s);
    if (!pid)
        return common::fail(pid.error());
    int status = 0;
    if (!process::waitChild(pid.value(), Deadline::afterMs(10000), status)) {
        process::endChild(pid.value());
        return common::fail("still running after 10 s");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return common::fail("ended " + process::howEnded(status));
    return out->contents();
}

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

TEST(Process, AProgramThatCannotBeRunIsReportedByTheSpawn)
{
    process::Spawn s;
    s.argv = {"/no/such/program", "--flag"};
    const Result<pid_t> pid = process::spawn(s);
    ASSERT_FALSE(pid.ok()) << "started as pid " << pid.value();
    EXPECT_NE(pid.error().find("cannot run /no/such/program: No such file or directory"), std::string::npos)
        << pid.error();
    // And no child of it is left, running or to be reaped.
    int status;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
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
        const Result<pid_t> pid = process::spawn(s);
        if (!pid.ok()) {
            ADD_FAILURE() << pid.error();
            break;
        }
        int status = 0;
        if (!process::waitChild(pid.value(), Deadline::afterMs(5000), status)) {
            ++hung;
            process::endChild(pid.value(), 0);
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
    const Result<pid_t> pid = process::spawn(s);
    ASSERT_TRUE(pid.ok()) << pid.error();
    int status = -1;
    EXPECT_TRUE(process::waitChild(pid.value(), Deadline::afterMs(10000), status))
        << "the wait gave up on a child that was still to end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << process::howEnded(status);
    process::endChild(pid.value());
}

TEST(Process, HowAChildEnded)
{
    EXPECT_EQ(process::howEnded(0), "with status 0");
    EXPECT_EQ(process::howEnded(3 << 8), "with status 3");
    EXPECT_EQ(process::howEnded(SIGKILL), "by signal 9 (SIGKILL)");
    EXPECT_EQ(process::howEnded(SIGSEGV), "by signal 11 (SIGSEGV)");
}

}  // namespace
