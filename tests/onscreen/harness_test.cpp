// SPDX-License-Identifier: MIT
// The on-screen harness at its edges, on the real programs: a preloaded library from a folder
// whose name has a space, a program that dies in the middle of a test, a reparenting window
// manager between the program and the screen, and a look right after quick keys on each renderer.
#include "onscreen.h"

#include "paths.h"
#include "pictures.h"
#include "windowmanager.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace {

#ifdef CAPTURE_PATH
// Runs the capture command on the session's display, saving into `dir` under `prefix`; true if it
// ended with status 0. What it printed lands in `said`.
::testing::AssertionResult capture(const harness::Session &session, const std::string &dir, const std::string &prefix,
                                   const std::vector<std::string> &more, std::string &said)
{
    process::Spawn s;
    s.argv = {CAPTURE_PATH, "--out", dir, "--prefix", prefix, "--display", session.displayName(), "--timeout", "20"};
    s.argv.insert(s.argv.end(), more.begin(), more.end());
    s.stdio[1] = {process::Stdio::kept};
    process::Child command;
    const common::Outcome started = command.start(s);
    if (!started)
        return ::testing::AssertionFailure() << started.error();
    const common::Result<int> status = command.finish(common::timeouts::command());
    said = command.out();
    if (!status)
        return ::testing::AssertionFailure() << "the capture command " << status.error();
    return endedWith(status.value(), 0);
}
#endif

}  // namespace

TEST_P(OnScreen, PreloadsFromAFolderWhoseNameHasASpace)
{
    // The dynamic loader splits LD_PRELOAD at spaces: the harness must not hand it such a path.
    const process::TempDir tmp("/tmp/filters preload ");
    ASSERT_FALSE(tmp.path().empty());
    const std::filesystem::path dir = tmp.path();
    std::error_code e;
    std::filesystem::copy_file(FAILMIPMAP_PATH, dir / "libfailmipmap.so", e);
    ASSERT_FALSE(e) << e.message();
    launch({}, {(dir / "libfailmipmap.so").string()});
    EXPECT_EQ(session.program().stdoutText(), model::failureReport(program()));
}

TEST_P(OnScreen, TheUsersOwnPreloadStaysInPlace)
{
    // A user running under a GL interposer or a call tracer must measure with it, not without. The
    // user's preload is in the loader's own terms: a library's name, found along LD_LIBRARY_PATH
    // (the checkout's path may hold a space, which LD_PRELOAD would split at).
    const std::filesystem::path library = RECORDCALL_PATH;
    const char *names[] = {"LD_PRELOAD", "LD_LIBRARY_PATH"};
    const std::string values[] = {library.filename().string(), library.parent_path().string()};
    std::string had[2];
    bool set[2];
    for (int i = 0; i < 2; ++i) {
        const char *v = std::getenv(names[i]);
        set[i] = v != nullptr;
        had[i] = set[i] ? v : "";
        setenv(names[i], values[i].c_str(), 1);
    }
    const common::Outcome started = session.startProgram(path(), launchWith());
    for (int i = 0; i < 2; ++i) {
        if (set[i])
            setenv(names[i], had[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
    ASSERT_TRUE(ok(started));
    // The probe still sees every window drawn...
    ASSERT_TRUE(ok(session.waitDrawn(program().windows.size())));
    expectMatches(look(window(model::Filter::pointSampling)), model::startDistance, true, "under a user's preload");
    // ...and the user's library ran in the program too.
    EXPECT_NE(session.program().stderrText().find("recordcall: glClear"), std::string::npos)
        << session.program().stderrText();
}

TEST_P(OnScreen, OtherClientsWindowsAreLeftAlone)
{
    // A display has windows of other programs, some perhaps titled as the program's own: the
    // harness goes by the windows the program made, and the capture command by the program's pid.
    Display *other = XOpenDisplay(session.displayName().c_str());
    ASSERT_NE(other, nullptr);
    const Window decoy = XCreateSimpleWindow(other, DefaultRootWindow(other), 40, 40, 200, 150, 0, 0, 0);
    XStoreName(other, decoy, program().windows[1].title.c_str());
    XMapWindow(other, decoy);
    XSync(other, False);
    launch();
    const std::vector<harness::WindowInfo> ws = session.windows();
    ASSERT_EQ(ws.size(), program().windows.size());
    for (std::size_t i = 0; i < ws.size(); ++i) {
        EXPECT_NE(ws[i].id, decoy);
        EXPECT_EQ(ws[i].title, program().windows[i].title);
    }
    EXPECT_NE(window(program().windows[1].title).id, decoy);
    expectMatches(look(window(model::Filter::pointSampling)), model::startDistance, true, "beside another client");
#ifdef CAPTURE_PATH
    const process::TempDir tmp("/tmp/filters-capture-");
    ASSERT_FALSE(tmp.path().empty());
    std::string said;
    EXPECT_TRUE(capture(session, tmp.path(), "own", {"--pid", std::to_string(session.program().pid())}, said)) << said;
    // The screen area and one picture a window of the program's, and no more.
    std::size_t saved = 0;
    for (const auto &f : std::filesystem::directory_iterator(tmp.path()))
        saved += f.is_regular_file();
    EXPECT_EQ(saved, program().windows.size() + 1) << said;
#endif
    XDestroyWindow(other, decoy);
    XCloseDisplay(other);
}

TEST_P(OnScreen, AProgramThatDiesFailsTheTestNotTheTestBinary)
{
    launch();
    const harness::WindowInfo w = window(model::Filter::pointSampling);
    kill(session.program().pid(), SIGKILL);
    const common::Result<int> status = session.program().waitExit(common::timeouts::end());
    ASSERT_TRUE(ok(status));
    EXPECT_TRUE(WIFSIGNALED(status.value()));
    // The X server takes a client's windows down once it has seen the connection close, which may
    // be a moment after the process has been reaped.
    const common::Deadline until = common::Deadline::afterMs(common::timeouts::end());
    while (xscreen::windowInfo(session.display(), w.id).id != 0 && !until.passed())
        common::sleepMs(10);
    // Its windows are gone: reading one is an X error, which the harness counts and goes on.
    const int before = xscreen::errorCount();
    EXPECT_FALSE(xscreen::read(session.display(), w));
    EXPECT_GT(xscreen::errorCount(), before);
    const common::Result<model::Picture> looked = session.look(w);
    ASSERT_FALSE(looked);
    EXPECT_NE(looked.error().find("ended by signal 9 (SIGKILL)"), std::string::npos) << looked.error();
    const common::Result<probe::KeyResult> pressed = session.press(w, {XK_Down});
    ASSERT_FALSE(pressed);
    EXPECT_NE(pressed.error().find("ended by signal 9 (SIGKILL)"), std::string::npos) << pressed.error();
    xscreen::takeErrors();
}

// Run on every renderer. A driver that presents from a thread of its own (zink on lavapipe) puts the
// pictures of a run of quick draws one after the other once the last of them has begun: a look must
// wait for the last draw's own picture, not take the first one put after that draw began.
class OnEveryRenderer : public OnScreen {};

TEST_P(OnEveryRenderer, ALookAfterQuickKeysShowsTheLastKeysPicture)
{
    // As a user runs it: the toolkit's GL error check after every draw (-gldebug) would have each
    // draw wait for the driver's picture of the one before.
    harness::Launch l = launchWith();
    l.args.erase(std::remove(l.args.begin(), l.args.end(), "-gldebug"), l.args.end());
    ASSERT_TRUE(ok(session.startProgram(path(), l)));
    ASSERT_TRUE(ok(session.waitDrawn(program().windows.size())));
    const harness::WindowInfo w = window(model::Filter::pointSampling);
    // Away and back, near the start, where filterrow's stripes are still wide enough to judge.
    const struct {
        unsigned long key;
        int steps;  // from the start, after the keys
    } rounds[] = {{XK_Down, 5}, {XK_Up, 0}, {XK_Down, 5}};
    int at = 0;
    for (const auto &r : rounds) {
        const int keys = r.steps > at ? r.steps - at : at - r.steps;
        ASSERT_EQ(press(w, std::vector<unsigned long>(static_cast<std::size_t>(keys), r.key)).draws, keys);
        at = r.steps;
        expectMatches(look(w), model::walk(model::startDistance, -1, at), true,
                      std::to_string(at) + " steps away, read right after the keys", 10);
    }
}

INSTANTIATE_FOR_EACH_PROGRAM(OnEveryRenderer);

// openbox puts each window into a frame of its own, so the programs' windows are no longer
// children of the root window.
class UnderAWindowManager : public OnScreen {
protected:
    void SetUp() override
    {
        OnScreen::SetUp();
        ASSERT_TRUE(ok(wm_.start(session, Manager::openbox)));
    }
    void TearDown() override
    {
        wm_.stop();
        OnScreen::TearDown();
    }

private:
    WindowManager wm_;
};

TEST_P(UnderAWindowManager, TheWindowsAreFoundInTheirFramesAndJudged)
{
    launch();
    const std::vector<harness::WindowInfo> ws = session.windows();
    ASSERT_EQ(ws.size(), program().windows.size());
    for (std::size_t i = 0; i < ws.size(); ++i) {
        const model::WindowRecord &row = program().windows[i];
        SCOPED_TRACE(row.title);
        EXPECT_EQ(ws[i].title, row.title);
        EXPECT_NE(ws[i].frame, ws[i].id) << "not inside a frame: no window manager?";
        EXPECT_EQ(ws[i].width, row.width);
        EXPECT_EQ(ws[i].height, row.height);
        expectMatches(look(ws[i]), model::startDistance, row.mode == model::Filter::pointSampling, row.title);
    }
}

#ifdef CAPTURE_PATH
TEST_P(UnderAWindowManager, TheCaptureCommandSavesEveryWindow)
{
    launch();
    const process::TempDir tmp("/tmp/filters-capture-");
    ASSERT_FALSE(tmp.path().empty());
    const std::string dir = tmp.path();
    std::string said;
    EXPECT_TRUE(capture(session, dir, "wm", {}, said))
        << said << (std::filesystem::exists(dir) ? "" : "; the folder is gone");
    for (std::size_t i = 0; i < program().windows.size(); ++i) {
        const std::string file =
            dir + "/wm-" + std::to_string(i + 1) + "-" + pictures::fileName(program().windows[i].title) + ".png";
        EXPECT_TRUE(std::filesystem::exists(file)) << file << " not saved; said: " << said;
    }
}
#endif

INSTANTIATE_FOR_EACH_PROGRAM(UnderAWindowManager);
