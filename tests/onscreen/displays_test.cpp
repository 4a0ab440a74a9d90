// SPDX-License-Identifier: MIT
// The programs and the quality tool on displays as users have them. Under window managers that place
// and size windows themselves (openbox maximizing every new window, i3 tiling them side by side or
// stacking them), every window, once shown, holds its own picture at its own size. The quality
// tool, on a screen smaller than the windows' places, at another depth, under a window manager that
// gives one window another size, with a program whose keys do not draw, and with a user who
// resizes, minimizes or closes a window while it walks the plane, ends with a message that says
// what happened and what to do, a status that says failure (or, where the measure still holds, a
// word on why its figures differ), and nothing left running.
#include "onscreen.h"

#include "paths.h"
#include "pictures.h"
#include "reference.h"
#include "windowmanager.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sys/wait.h>

namespace {

struct ManagerCase {
    const char *name;
    Manager manager;
};

PRINT_CASE_BY_NAME(ManagerCase)

const ManagerCase managers[] = {
    {"openbox maximizing every window", Manager::openboxMaximizing},
    {"i3 tiling windows side by side", Manager::i3Tiling},
    {"i3 stacking windows", Manager::i3Stacked},
};

}  // namespace

class UnderAResizingWindowManager : public OnScreenCases<ManagerCase> {
protected:
    void TearDown() override
    {
        OnScreenCases<ManagerCase>::TearDown();
        manager.stop();
    }
    WindowManager manager;
};

TEST_P(UnderAResizingWindowManager, EveryWindowOnceShownHoldsItsOwnPictureAtItsOwnSize)
{
    ASSERT_TRUE(ok(manager.start(session, testCase().manager))) << manager.log();
    launch();
    for (const model::WindowRecord &row : program().windows) {
        SCOPED_TRACE(row.title);
        const harness::WindowInfo w = window(row.title);
        ASSERT_TRUE(ok(activate(session, w)));
        // What the user sees once the window is shown: its last draw, drawn at its size now, put over
        // the whole of it. Nothing else is asked of the program.
        const common::Outcome shown =
            session
                .waitFor<harness::Done>(
                    [&]() -> harness::Verdict<harness::Done> {
                        const harness::WindowInfo now = xscreen::windowInfo(session.display(), w.id);
                        if (now.id == 0)
                            return common::fail("the window is gone");
                        const probe::Note *reshape = session.log().lastReshape(now.id);
                        if (session.showing(now) == probe::Showing::lastDraw && reshape != nullptr &&
                            reshape->width == now.width && reshape->height == now.height)
                            return harness::Done{};
                        return std::nullopt;
                    },
                    common::timeouts::window(), "the window's own picture at its own size")
                .outcome();
        ASSERT_TRUE(ok(shown));
        const harness::WindowInfo now = xscreen::windowInfo(session.display(), w.id);
        EXPECT_TRUE(now.width != row.width || now.height != row.height)
            << "the window manager left the window at its own size, " << now.width << " x " << now.height;
        const common::Result<model::Picture> p = xscreen::read(session.display(), now);
        ASSERT_TRUE(ok(p));
        keep(row.title, p.value());
        // Stretched over its new size, as a resized window shows it (aspect 1.0).
        expectMatches(p.value(), model::startDistance, row.mode == model::Filter::pointSampling,
                      std::string(managerName(testCase().manager)) + ", " + row.title);
    }
}

INSTANTIATE_FOR_EACH_PROGRAM_AND_CASE(UnderAResizingWindowManager, ManagerCase, managers);

#ifdef QUALITY_PATH

namespace {

// What the user does to the program's windows once the walk is under way.
enum class Meddle { none, resize, minimize, close, destroy };

struct DisplayCase {
    const char *name;
    const char *screen;  // as Xvfb spells it
    Manager manager;
    const char *only;               // the one window a maximizing rule is for, or "" for every window
    std::vector<std::string> args;  // the tool's, after --display
    bool dropKeys;                  // the program's arrow keys never registered
    Meddle meddle;
    int status;
    std::vector<std::string> said;  // what the tool's output must hold
};

PRINT_CASE_BY_NAME(DisplayCase)

// clang-format off
const DisplayCase displayCases[] = {
    {"a laptop's screen, smaller than the grid of windows", "1366x768x24", Manager::none, "",
     {"--program", "filtergrid"}, false, Meddle::none, 1,
     {"filtergrid: window \"mipmap(nearest)\" (512 x 512 at 0, 350) reaches past the screen", "(1366 x 768)",
      "measure on the default private Xvfb"}},
    {"a small screen, narrower than the row of windows", "800x600x24", Manager::none, "",
     {"--program", "filterrow"}, false, Meddle::none, 1,
     {"window \"mipmap\" (300 x 300 at 620, 50) reaches past the screen", "(800 x 600)"}},
    {"a 16-bit display", "1280x1024x16", Manager::none, "", {"--program", "filterrow"}, false, Meddle::none, 0,
     {"at 16 bits (the figures in docs/quality.md hold for 24 bits", "| mipmap |"}},
    {"the levels on a 16-bit display", "1280x1024x16", Manager::none, "", {"--program", "filterrow", "--levels"}, false,
     Meddle::none, 1, {"display :", "at 16 bits rounds the colours into others", "a display of 24 bits"}},
    {"a window manager that maximizes one window", "1280x1024x24", Manager::openboxMaximizing, "bilinear",
     {"--program", "filterrow", "--pictures", "PICTURES"}, false, Meddle::none, 0,
     {"| bilinear |", "(measured at the sizes the windows have, not their own: \"bilinear\" 1280 x "}},
    {"keys that do not draw", "1280x1024x24", Manager::none, "", {"--program", "filterrow", "--down", "3"}, true,
     Meddle::none, 1, {"3 Down keys drew the first window 0 times"}},
    {"a window resized during the walk", "1280x1024x24", Manager::none, "", {"--program", "filterrow", "--walk"}, false,
     Meddle::resize, 1, {"window \"bilinear\" changed its size during the walk, from 300 x 300 to 200 x 150",
                         "leave the windows as they are"}},
    {"a window minimized during the walk", "1280x1024x24", Manager::openbox, "", {"--program", "filterrow", "--walk"},
     false, Meddle::minimize, 1, {"window \"bilinear\" was minimized or hidden (unmapped)", "show it again"}},
    {"a window closed during the walk", "1280x1024x24", Manager::none, "", {"--program", "filterrow", "--walk"}, false,
     Meddle::close, 1, {"the program ended with status 0 when its window \"bilinear\" was closed"}},
    {"a window destroyed by another client during the walk", "1280x1024x24", Manager::none, "",
     {"--program", "filterrow", "--walk"}, false, Meddle::destroy, 1,
     {"window \"bilinear\" was destroyed by another client", "the program runs on without it"}},
    // Windows that cover each other whole: each is brought up to be read, and the key's window to be
    // drawn.
    {"the walk under a window manager that maximizes every window", "1280x1024x24", Manager::openboxMaximizing, "",
     {"--program", "filterrow", "--walk"}, false, Meddle::none, 0,
     {"the walk from the start to the far bound", "| mipmap |",
      "(measured at the sizes the windows have, not their own: \"point sampling\" 1280 x "}},
    {"steps away under a window manager that maximizes every window", "1280x1024x24", Manager::openboxMaximizing, "",
     {"--program", "filterrow", "--down", "5"}, false, Meddle::none, 0,
     {"5 steps away", "| mipmap |", "(measured at the sizes the windows have, not their own: \"point sampling\" 1280 x "}},
    {"the walk under i3 stacking the windows", "1280x1024x24", Manager::i3Stacked, "",
     {"--program", "filterrow", "--walk"}, false, Meddle::none, 0,
     {"the walk from the start to the far bound", "| mipmap |", "(measured at the sizes the windows have, not their own"}},
    {"steps away under i3 stacking the windows", "1280x1024x24", Manager::i3Stacked, "",
     {"--program", "filterrow", "--down", "5"}, false, Meddle::none, 0,
     {"5 steps away", "| mipmap |", "(measured at the sizes the windows have, not their own"}},
    {"the levels under a window manager that maximizes one window", "1280x1024x24", Manager::openboxMaximizing, "mipmap",
     {"--program", "filterrow", "--levels"}, false, Meddle::none, 0,
     {"| filterrow, mipmap |", "(measured at the sizes the windows have, not their own: \"mipmap\" 1280 x "}},
};
// clang-format on

// The windows on the display titled `title`, as they are now (the program's, the only client).
harness::WindowInfo titled(Display *dpy, const std::string &title)
{
    for (const harness::WindowInfo &w : xscreen::clientWindows(dpy))
        if (w.title == title)
            return w;
    return {};
}

class QualityOnAUsersDisplay : public ::testing::TestWithParam<DisplayCase> {
protected:
    void TearDown() override { session.stop(); }

    // Waits until the walk is under way: until a Down key the tool sends reaches the first window,
    // which the X server tells every client that asked for the window's keys.
    ::testing::AssertionResult walking(Display *dpy, process::Child &tool)
    {
        const common::Deadline until = common::Deadline::afterMs(common::timeouts::start());
        harness::WindowInfo w;
        while ((w = titled(dpy, "point sampling")).id == 0 && !until.passed())
            common::sleepMs(10);
        if (w.id == 0)
            return ::testing::AssertionFailure()
                   << "no window \"point sampling\" within " << common::timeouts::start() << " ms";
        XSelectInput(dpy, w.id, KeyPressMask);
        XSync(dpy, False);
        while (!until.passed()) {
            if (!tool.running())
                return ::testing::AssertionFailure() << "the tool ended " << tool.howEnded() << " first";
            while (XPending(dpy) > 0) {
                XEvent e;
                XNextEvent(dpy, &e);
                if (e.type == KeyPress && e.xkey.window == w.id)
                    return ::testing::AssertionSuccess();
            }
            pollfd p = {ConnectionNumber(dpy), POLLIN, 0};
            process::pollUntil(&p, 1, common::Deadline::afterMs(100).orSooner(until));
        }
        return ::testing::AssertionFailure()
               << "no key reached the first window within " << common::timeouts::start() << " ms";
    }

    // The tool's end, however long its walk takes on a busy machine, so long as it gets on: the
    // bound is on the time between signs of progress (a Down key reaching the first window, each
    // a step), not on the whole. Before the first sign, the program's start-up bound; between
    // them, a window's. Past it, the tool is ended and the failure says where it stood.
    common::Result<int> finishGettingOn(Display *dpy, process::Child &tool)
    {
        Window watched = 0;
        int keys = 0;
        long long last = common::nowNs();
        int boundMs = common::timeouts::start();
        for (;;) {
            if (!tool.running()) {
                std::printf("the tool got on to its end: %d keys reached the first window\n", keys);
                return tool.status();
            }
            if (watched == 0 && (watched = titled(dpy, "point sampling").id) != 0) {
                XSelectInput(dpy, watched, KeyPressMask);
                XSync(dpy, False);
            }
            while (XPending(dpy) > 0) {
                XEvent e;
                XNextEvent(dpy, &e);
                if (e.type == KeyPress && e.xkey.window == watched) {
                    ++keys;
                    last = common::nowNs();
                    boundMs = common::timeouts::window();
                }
            }
            const common::Deadline stalled = common::Deadline::atNs(last + boundMs * common::nsPerMs);
            if (stalled.passed()) {
                tool.end();
                return common::fail("the tool showed no sign of getting on for " + std::to_string(boundMs) +
                                    " ms, after " + std::to_string(keys) +
                                    " keys reached the first window, and was ended");
            }
            // Woken by the tool's end or by an event; a window made meanwhile is looked for anew.
            pollfd p[] = {{ConnectionNumber(dpy), POLLIN, 0}, {tool.endFd(), POLLIN, 0}};
            process::pollUntil(p, tool.endFd() >= 0 ? 2 : 1, common::Deadline::afterMs(100).orSooner(stalled));
        }
    }

    void meddle(Display *dpy, Meddle m)
    {
        const harness::WindowInfo w = titled(dpy, "bilinear");
        ASSERT_NE(w.id, 0u) << "no window \"bilinear\"";
        switch (m) {
        case Meddle::none:
            break;
        case Meddle::resize:
            XResizeWindow(dpy, w.id, 200, 150);
            break;
        case Meddle::minimize:
            // As a window's minimize button does: the window manager unmaps it.
            XIconifyWindow(dpy, w.id, DefaultScreen(dpy));
            break;
        case Meddle::close:
            session.closeWindow(w);
            break;
        case Meddle::destroy:
            // As xdotool windowclose does: the window goes, the program's connection stays.
            XDestroyWindow(dpy, w.id);
            break;
        }
        XSync(dpy, False);
    }

    harness::Session session;
    WindowManager manager;
};

TEST_P(QualityOnAUsersDisplay, SaysWhatHappenedAndWhatToDo)
{
    const DisplayCase &c = GetParam();
    const common::Result<xscreen::Screen> screen = xscreen::screenOf(c.screen);
    ASSERT_TRUE(ok(screen));
    ASSERT_TRUE(ok(session.startServer(screen.value())));
    ASSERT_TRUE(ok(manager.start(session, c.manager, c.only))) << manager.log();
    const process::TempDir dir("/tmp/filters-display-quality-");
    ASSERT_FALSE(dir.path().empty());
    const std::string pictures = dir.path() + "/pictures";

    process::Spawn s;
    s.argv = {QUALITY_PATH, "--display", session.displayName(), "--out", dir.path()};
    for (const std::string &a : c.args)
        s.argv.push_back(a == "PICTURES" ? pictures : a);
    s.env = launchWith().env;  // the renderer the run is for
    if (c.dropKeys) {
        // As a user's own preload: by name, its folder on the library path.
        const std::filesystem::path lib = DROPKEYS_PATH;
        s.env.push_back("LD_PRELOAD=" + lib.filename().string());
        s.env.push_back("LD_LIBRARY_PATH=" + lib.parent_path().string());
    }
    s.stdio[1] = {process::Stdio::kept};
    s.stdio[2] = {process::Stdio::kept};
    process::Child tool;
    ASSERT_TRUE(ok(tool.start(s)));

    if (c.meddle != Meddle::none) {
        ASSERT_TRUE(walking(session.display(), tool)) << tool.err();
        meddle(session.display(), c.meddle);
    }
    const common::Result<int> status = finishGettingOn(session.display(), tool);
    const std::string said = tool.out() + tool.err();
    ASSERT_TRUE(ok(status)) << "the tool: " << said;
    std::printf("the tool ended %s, saying: %s\n", process::howEnded(status.value()).c_str(), said.c_str());
    EXPECT_TRUE(endedWith(status.value(), c.status)) << said;
    for (const std::string &words : c.said)
        EXPECT_NE(said.find(words), std::string::npos) << "does not say \"" << words << "\": " << said;
    EXPECT_EQ(said.find("timed out"), std::string::npos) << "waited out its time: " << said;

    // The program went with the tool: none of its windows is left on the display.
    const common::Deadline until = common::Deadline::afterMs(common::timeouts::end());
    while (titled(session.display(), "point sampling").id != 0 && !until.passed())
        common::sleepMs(20);
    EXPECT_EQ(titled(session.display(), "point sampling").id, 0u) << "the program is still there";

    if (std::find(c.args.begin(), c.args.end(), "PICTURES") != c.args.end()) {
        // Each window's error map is of its own size, against the box picture of that size: the
        // maximized one's too.
        for (int i = 1; i <= 3; ++i) {
            const std::string stem = pictures + "/filterrow-0-" + std::to_string(i);
            const common::Result<model::Picture> shown = pictures::readPng(stem + "-window.png");
            const common::Result<model::Picture> map = pictures::readPng(stem + "-error.png");
            ASSERT_TRUE(ok(shown));
            ASSERT_TRUE(ok(map));
            EXPECT_EQ(std::make_pair(map->width, map->height), std::make_pair(shown->width, shown->height))
                << "window " << i << ": an error map of another size than its window";
            EXPECT_EQ(shown->width > 300, i == 2) << "window " << i << ": only \"bilinear\" is maximized";
            const model::ExactPicture exact =
                model::exactPicture(model::filterrow, shown->width, shown->height, model::startDistance);
            int wrong = 0;
            for (int y = 0; y < exact.height; ++y)
                for (int x = 0; x < exact.width; ++x) {
                    const double want =
                        exact.whollyOnPlane(x, y) ? std::fabs(shown->at(x, y)[0] - exact.at(x, y)) : 0.0;
                    wrong += std::fabs(map->at(x, y)[0] - want) > 1.0;
                }
            EXPECT_EQ(wrong, 0) << "window " << i << ": the error map is not |window - box| of its size";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Displays, QualityOnAUsersDisplay, ::testing::ValuesIn(displayCases), ByName());

}  // namespace

#endif
