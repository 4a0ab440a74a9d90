// SPDX-License-Identifier: MIT
// The real programs started with standard descriptors closed or with standard output a pipe
// whose reader has gone, and with the X server lost under them.
#include "onscreen.h"

#include "paths.h"

#include <algorithm>
#include <sstream>
#include <string>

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
    const harness::WindowInfo w = window(model::Filter::pointSampling);
    EXPECT_EQ(press(w, {XK_Down}).draws, 1);
    expectMatches(look(w), model::nextDistance(model::startDistance, -1), true, c.name);
    if (!c.stdoutClosed && !c.stdoutBroken) {
        EXPECT_EQ(session.program().stdoutText(), model::failureReport(program()));
    }
    if (!c.stderrClosed) {
        EXPECT_FALSE(reportsGlError(session.program().stderrText())) << session.program().stderrText();
    }
    session.closeProgram();
    EXPECT_TRUE(endsWith(session, common::timeouts::end(), 0)) << "after its window was closed";
    EXPECT_EQ(xscreen::takeErrors(), "") << "X errors";
}

INSTANTIATE_FOR_EACH_PROGRAM_AND_CASE(StandardStreams, Streams, streams);

namespace {

// Xlib's report of a lost server on standard error, which words the loss in one of two ways, as
// the connection breaks.
::testing::AssertionResult reportsLostServer(const std::string &err)
{
    if (err.find("X connection to") != std::string::npos || err.find("XIO:  fatal IO error") != std::string::npos ||
        err.find("XIO: fatal IO error") != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no report of Xlib's of the lost server; stderr: " << err;
}

// That Xlib's report of the lost server is the last the program wrote: once the loss is known,
// nothing more is tried on the dead connection (which would meet the loss again, or have the GL
// driver complain of the server's missing extensions).
::testing::AssertionResult endsWithLostServerReport(const std::string &err)
{
    const ::testing::AssertionResult reported = reportsLostServer(err);
    if (!reported)
        return reported;
    const std::size_t at = std::min(err.find("X connection to"), err.find("XIO:"));
    std::istringstream after(err.substr(at));
    std::string line;
    std::getline(after, line);  // the report itself
    while (std::getline(after, line)) {
        // XIO's report goes on in a second line.
        if (line.rfind("      after ", 0) == 0 && line.find(" requests (") != std::string::npos)
            continue;
        return ::testing::AssertionFailure()
               << "after Xlib's report of the lost server the program went on and wrote \"" << line
               << "\"; stderr: " << err;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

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
    EXPECT_TRUE(endsWith(session, common::timeouts::end(), 1)) << "with its X server gone";
    EXPECT_TRUE(reportsLostServer(session.program().stderrText()));
    EXPECT_TRUE(endsWithLostServerReport(session.program().stderrText()));
}

INSTANTIATE_FOR_EACH_PROGRAM(LostServer);

namespace {

// A moment at which the server goes, from inside a call the toolkit makes (loseserver.cpp): the
// call, and the window being made or the event loop. At most of them Xlib meets the loss inside a
// GLX call that holds the GL driver's lock, which the toolkit's exit handler, calling back into
// the driver, would wait for forever; at the others that handler would try the dead connection
// once more.
struct Moment {
    const char *name;
    const char *when;  // LOSE_SERVER
};

const Moment moments[] = {
    {"making the first window's context", "glXCreateNewContext@window1"},
    {"making a later window's context", "glXCreateNewContext@window2"},
    {"making the first window current", "glXMakeContextCurrent@window1"},
    {"making a later window current", "glXMakeContextCurrent@window2"},
    {"showing a later window", "XMapWindow@window2"},
    {"asking a window's size as the event loop makes it current", "XGetGeometry@loop"},
    {"putting a draw's picture on the screen", "glFlush@loop"},
};

PRINT_CASE_BY_NAME(Moment)

}  // namespace

class LostServerAt : public OnScreenCases<Moment> {};

TEST_P(LostServerAt, EndsTheProgramAtOnceWithXlibsMessage)
{
    const Moment &c = testCase();
    ASSERT_TRUE(session.ownServer());
    // The program ends the server itself, and the test's connection would go with it.
    session.disconnect();
    harness::Launch l = launchWith();
    l.preload = {LOSESERVER_PATH};
    l.env.push_back(std::string("LOSE_SERVER=") + c.when);
    ASSERT_TRUE(ok(session.startProgram(path(), l)));
    EXPECT_TRUE(endsWith(session, 10000, 1)) << "with its X server lost " << c.name;
    const std::string err = session.program().stderrText();
    EXPECT_NE(err.find(std::string("the X server is gone, lost inside ") + c.when), std::string::npos)
        << "the server was not lost at the moment asked for; stderr: " << err;
    EXPECT_TRUE(endsWithLostServerReport(err));
}

INSTANTIATE_FOR_EACH_PROGRAM_AND_CASE(LostServerAt, Moment, moments);
