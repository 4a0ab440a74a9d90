// SPDX-License-Identifier: MIT
// The real programs started with standard descriptors closed or with standard output a pipe
// whose reader has gone, and with the X server lost under them.
#include "onscreen.h"

#include <sys/wait.h>

namespace {

struct Streams {
    const char *what;
    bool stdinClosed, stdoutClosed, stderrClosed, stdoutBroken;
};

}  // namespace

class StandardStreams : public OnScreen {};

TEST_P(StandardStreams, AnyStartLeavesTheXConnectionAlone)
{
    // The failing mipmap build makes the program write its report, which must go to standard
    // output or nowhere, never into the X connection that a closed descriptor would hand it.
    const Streams cases[] = {
        {"standard input closed", true, false, false, false},
        {"standard output closed", false, true, false, false},
        {"standard error closed", false, false, true, false},
        {"all three closed", true, true, true, false},
        {"standard output a pipe whose reader has gone", false, false, false, true},
    };
    for (const Streams &c : cases) {
        SCOPED_TRACE(c.what);
        xscreen::Session s;
        ASSERT_TRUE(s.startServer()) << s.error();
        xscreen::Launch l;
        l.args = withGlChecks({});
        l.preload = {FAILMIPMAP_PATH};
        l.stdinClosed = c.stdinClosed;
        if (c.stdoutClosed)
            l.out = {xscreen::Stdio::closed, -1};
        if (c.stdoutBroken)
            l.out = {xscreen::Stdio::brokenPipe, -1};
        if (c.stderrClosed)
            l.err = {xscreen::Stdio::closed, -1};
        ASSERT_TRUE(s.startProgram(path(), l)) << s.error();
        ASSERT_TRUE(s.waitDrawn(program().windows.size())) << s.error();
        // Still answering, and drawing what it should.
        const xscreen::WindowInfo w = s.window(model::windowOf(program(), model::FilterMode::pointSampling).title);
        xscreen::KeyResult r;
        ASSERT_TRUE(s.press(w, {XK_Down}, r)) << s.error();
        EXPECT_EQ(r.draws, 1);
        model::Picture p;
        ASSERT_TRUE(s.look(w, p)) << s.error();
        expectMatches(p, model::nextDistance(model::startDistance, -1), true, c.what);
        if (!c.stdoutClosed && !c.stdoutBroken) {
            EXPECT_EQ(s.programStdout(), model::failureReport(program()));
        }
        if (!c.stderrClosed) {
            EXPECT_FALSE(reportsGlError(s.programStderr())) << s.programStderr();
        }
        s.closeProgram();
        int status = 0;
        ASSERT_TRUE(s.waitExit(5000, status)) << "still running after its window was closed";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "ended "
            << (WIFSIGNALED(status) ? "by signal " + std::to_string(WTERMSIG(status))
                                    : "with status " + std::to_string(WEXITSTATUS(status)));
        EXPECT_EQ(xscreen::takeErrors(), "") << "X errors";
    }
}

TEST_P(StandardStreams, LosingTheXServerEndsTheProgramWithXlibsMessage)
{
    // With SIGPIPE ignored for the sake of a broken standard output, a lost X connection must
    // still end the program, through Xlib's report of the lost server.
    xscreen::Launch l;
    l.args = withGlChecks({});
    l.preload = {FAILMIPMAP_PATH};
    l.out = {xscreen::Stdio::brokenPipe, -1};
    ASSERT_TRUE(session.startProgram(path(), l)) << session.error();
    ASSERT_TRUE(session.waitDrawn(program().windows.size())) << session.error();
    session.loseServer();
    int status = 0;
    ASSERT_TRUE(session.waitExit(10000, status)) << "still running with its X server gone";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(session.programStderr().find("X connection to"), std::string::npos) << session.programStderr();
}

INSTANTIATE_TEST_SUITE_P(Programs, StandardStreams, ::testing::Values(&filtergridSubject(), &filterrowSubject()),
                         subjectName);
