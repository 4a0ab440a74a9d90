// SPDX-License-Identifier: MIT
// The real programs started with standard descriptors closed or with standard output a pipe
// whose reader has gone, and with the X server lost under them.
#include "onscreen.h"

#include <sys/wait.h>

namespace {

struct Streams {
    const char *name;
    bool stdinClosed, stdoutClosed, stderrClosed, stdoutBroken;
};

const Streams streams[] = {
    {"standard input closed", true, false, false, false},
    {"standard output closed", false, true, false, false},
    {"standard error closed", false, false, true, false},
    {"all three closed", true, true, true, false},
    {"standard output a pipe whose reader has gone", false, false, false, true},
};

PRINT_CASE_BY_NAME(Streams)

}  // namespace

class StandardStreams : public OnScreenCases<Streams> {};

TEST_P(StandardStreams, AnyStartLeavesTheXConnectionAlone)
{
    // The failing mipmap build makes the program write its report, which must go to standard
    // output or nowhere, never into the X connection that a closed descriptor would hand it.
    const Streams &c = testCase();
    harness::Launch l = launchWith();
    l.preload = {FAILMIPMAP_PATH};
    l.stdinClosed = c.stdinClosed;
    if (c.stdoutClosed)
        l.out = {process::Stdio::closed, -1};
    if (c.stdoutBroken)
        l.out = {process::Stdio::brokenPipe, -1};
    if (c.stderrClosed)
        l.err = {process::Stdio::closed, -1};
    ASSERT_TRUE(ok(session.startProgram(path(), l)));
    ASSERT_TRUE(ok(session.waitDrawn(program().windows.size())));
    // Still answering, and drawing what it should.
    const harness::WindowInfo w = window(model::FilterMode::pointSampling);
    EXPECT_EQ(press(w, {XK_Down}).draws, 1);
    expectMatches(look(w), model::nextDistance(model::startDistance, -1), true, c.name);
    if (!c.stdoutClosed && !c.stdoutBroken) {
        EXPECT_EQ(session.program().stdoutText(), model::failureReport(program()));
    }
    if (!c.stderrClosed) {
        EXPECT_FALSE(reportsGlError(session.program().stderrText())) << session.program().stderrText();
    }
    session.closeProgram();
    EXPECT_TRUE(endsWith(session, 5000, 0)) << "after its window was closed";
    EXPECT_EQ(xscreen::takeErrors(), "") << "X errors";
}

INSTANTIATE_FOR_EACH_PROGRAM_AND_CASE(StandardStreams, Streams, streams);

// The X server lost under a running program.
class LostServer : public OnScreen {};

TEST_P(LostServer, LosingTheXServerEndsTheProgramWithXlibsMessage)
{
    // With SIGPIPE ignored for the sake of a broken standard output, a lost X connection must
    // still end the program, through Xlib's report of the lost server.
    harness::Launch l = launchWith();
    l.preload = {FAILMIPMAP_PATH};
    l.out = {process::Stdio::brokenPipe, -1};
    ASSERT_TRUE(ok(session.startProgram(path(), l)));
    ASSERT_TRUE(ok(session.waitDrawn(program().windows.size())));
    session.loseServer();
    EXPECT_TRUE(endsWith(session, 10000, 1)) << "with its X server gone";
    // Xlib words the loss in one of two ways, as the connection breaks.
    const std::string err = session.program().stderrText();
    EXPECT_TRUE(err.find("X connection to") != std::string::npos ||
                err.find("XIO:  fatal IO error") != std::string::npos ||
                err.find("XIO: fatal IO error") != std::string::npos)
        << err;
}

INSTANTIATE_FOR_EACH_PROGRAM(LostServer);
