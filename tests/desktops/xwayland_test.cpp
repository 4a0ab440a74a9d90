// SPDX-License-Identifier: MIT
// The Linux build of each program under weston's XWayland (weston's x11 backend on a private Xvfb),
// held against the same build on a plain Xvfb: its windows' titles and sizes, their places as weston
// gives them, every window's picture at start-up, the keyed window after a click and Down keys that
// reach it through the compositor, and the program's end once a window is closed. The programs run
// with the probe, so every wait is on its notes; weston is started anew for each test, and nothing
// of it is left when the test ends.
#include "desktops.h"
#include "weston.h"

#include <X11/keysym.h>

class UnderXWayland : public OnADesktop {
protected:
    void SetUp() override
    {
        OnADesktop::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(ok(weston.start()));
        // XWayland starts as this first X client connects, which waits for it.
        ASSERT_TRUE(ok(session.useDisplay(weston.xDisplay())));
        outer = xscreen::openDisplay(weston.outerDisplay());
        ASSERT_NE(outer, nullptr) << "cannot open the outer server, " << weston.outerDisplay();
    }

    void TearDown() override
    {
        session.closeProgram();
        const std::string err = session.program().stderrText();
        EXPECT_FALSE(reportsGlError(err)) << "the toolkit reported a GL error";
        keepText("the program's output", session.program().stdoutText() + "\nits standard error: " + err);
        session.stop();
        if (outer != nullptr)
            XCloseDisplay(outer);
        outer = nullptr;
        keepText("weston's log", weston.log());
        // Nothing of weston outlives the test: weston ends with status 0, and XWayland and its clients
        // with it.
        EXPECT_TRUE(ok(weston.stop()));
        OnADesktop::TearDown();
    }

    // Starts the program on XWayland and waits until each of its windows has been drawn: its windows,
    // in its table's order.
    std::vector<harness::WindowInfo> launch()
    {
        const common::Outcome started = session.startProgram(GetParam()->path, launchWith());
        EXPECT_TRUE(ok(started));
        const common::Outcome drawn = started ? session.waitDrawn(program().windows.size()) : started;
        EXPECT_TRUE(ok(drawn));
        if (!drawn)
            return {};
        // weston's window manager makes each window's frame at (0, 0) and moves it where the shell
        // puts the window once the window shows on the Wayland side, after its first picture, and it
        // may move a frame more than once on the way: placed means where weston's rule puts it (a
        // window that asked for a place, there, one frame in; one that asked for (0, 0), somewhere
        // on the output). A window that never gets there is in the places test's message as it is.
        const common::Outcome placed =
            session
                .waitFor<harness::Done>(
                    [&]() -> harness::Verdict<harness::Done> {
                        const common::Result<std::vector<harness::WindowInfo>> ws = session.windows(program());
                        if (!ws)
                            return common::fail(ws.error());
                        for (std::size_t i = 0; i < ws->size(); ++i) {
                            const harness::WindowInfo &w = ws.value()[i];
                            const std::optional<xscreen::Point> at = westonPlace(program().windows[i]);
                            XWindowAttributes frame;
                            if (XGetWindowAttributes(session.display(), w.frame, &frame) == 0 ||
                                (frame.x == 0 && frame.y == 0) || (at && (w.x != at->x || w.y != at->y)) ||
                                (!at && !placeable(w)))
                                return std::nullopt;
                        }
                        return harness::Done{};
                    },
                    common::timeouts::window(), "weston to place every window by its rule")
                .outcome();
        EXPECT_TRUE(ok(placed));
        const common::Result<std::vector<harness::WindowInfo>> ws = session.windows(program());
        return ws ? ws.value() : std::vector<harness::WindowInfo>{};
    }

    // Has the window drawn anew (an Expose sent to the program) and reads it once that picture is on
    // the server. Not raised: XWayland keeps every top-level window's own pixels, covered or not,
    // and weston's window manager raises a window only for a click.
    model::Picture look(const harness::WindowInfo &w)
    {
        EXPECT_TRUE(ok(session.redraw({w})));
        const common::Result<model::Picture> p =
            xscreen::read(session.display(), xscreen::windowInfo(session.display(), w.id));
        EXPECT_TRUE(ok(p));
        if (!p)
            return {};
        keep(w.title + " under XWayland", p.value());
        return p.value();
    }

    // Where weston's own window (which has no WM_NAME) shows its output on the outer server.
    std::optional<xscreen::Point> output()
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        std::optional<xscreen::Point> at;
        if (XQueryTree(outer, DefaultRootWindow(outer), &root, &parent, &children, &count) == 0)
            return at;
        for (unsigned int i = 0; i < count && !at; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(outer, children[i], &a) != 0 && a.map_state == IsViewable &&
                xscreen::clientPid(outer, children[i]) == weston.pid())
                at = xscreen::Point{a.x + a.border_width, a.y + a.border_width};
        }
        if (children != nullptr)
            XFree(children);
        return at;
    }

    Weston weston;
    harness::Session session;
    Display *outer = nullptr;
};

TEST_P(UnderXWayland, OpensTheWindowsOfItsTableWithTheirTitlesAndSizes)
{
    const std::vector<harness::WindowInfo> ws = launch();
    ASSERT_EQ(ws.size(), program().windows.size());
    for (std::size_t i = 0; i < ws.size(); ++i) {
        const model::WindowRecord &row = program().windows[i];
        EXPECT_EQ(ws[i].width, row.width) << row.title;
        EXPECT_EQ(ws[i].height, row.height) << row.title;
    }
    EXPECT_EQ(session.windows().size(), program().windows.size()) << "windows that are not in the table";
}

TEST_P(UnderXWayland, PlacesEachWindowAsWestonsRuleSays)
{
    const std::vector<harness::WindowInfo> ws = launch();
    ASSERT_EQ(ws.size(), program().windows.size());
    for (std::size_t i = 0; i < ws.size(); ++i) {
        const model::WindowRecord &row = program().windows[i];
        const std::optional<xscreen::Point> at = westonPlace(row);
        if (at) {
            EXPECT_EQ(ws[i].x, at->x) << row.title << " asks for " << row.x << ", " << row.y;
            EXPECT_EQ(ws[i].y, at->y) << row.title << " asks for " << row.x << ", " << row.y;
        } else {
            // Asked for (0, 0), which weston takes for no place asked: placed where its shell likes.
            EXPECT_TRUE(placeable(ws[i])) << row.title << ", asking for (0, 0), is at " << ws[i].x << ", " << ws[i].y
                                          << ": not where weston's shell places a window";
        }
    }
}

TEST_P(UnderXWayland, EveryWindowShowsThePlainXvfbsPicture)
{
    expectStartUpPictures(
        launch(), [&](const harness::WindowInfo &w, const model::Picture &) { return look(w); }, "plain Xvfb");
}

TEST_P(UnderXWayland, AfterAClickDownKeysThroughTheCompositorMoveThePlaneAsOnPlainXvfb)
{
    const LinuxPictures *plain = linuxBuild();
    ASSERT_NE(plain, nullptr);
    const std::vector<harness::WindowInfo> ws = launch();
    ASSERT_EQ(ws.size(), program().windows.size());
    const harness::WindowInfo keyed = session.window(keyedRow(program()).title);
    ASSERT_NE(keyed.id, 0u);
    Display *dpy = session.display();
    const std::optional<xscreen::Point> at = xscreen::uncoveredPoint(dpy, keyed);
    ASSERT_TRUE(at) << "no point of window \"" << keyed.title << "\" shows";
    const std::optional<xscreen::Point> shown = output();
    ASSERT_TRUE(shown) << "no window of weston's on the outer server";
    // weston's x11 backend takes the pointer's place only as it comes into weston's window, and follows
    // it by how far it moves from there: so it comes in from outside, where the outer screen is larger.
    xscreen::movePointer(outer, {shown->x + westonWidth + 50, shown->y + westonHeight + 50});
    XSelectInput(dpy, keyed.id, FocusChangeMask);
    xscreen::click(outer, {shown->x + at->x, shown->y + at->y});
    ASSERT_TRUE(ok(session.waitFor<harness::Done>(
        [&]() -> harness::Verdict<harness::Done> {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(dpy, &focus, &revert);
            return focus == keyed.id ? harness::Verdict<harness::Done>(harness::Done{}) : std::nullopt;
        },
        common::timeouts::window(), "the click to give window \"" + keyed.title + "\" the focus")));
    const std::size_t since = session.mark();
    xscreen::typeKeys(outer, std::vector<unsigned long>(keyedSteps, XK_Down));
    ASSERT_TRUE(ok(waitForKeys(session, since, keyedSteps))) << "through the compositor";
    EXPECT_EQ(session.log().keysSince(since).specials, keyedSteps);
    const model::Picture after = look(keyed);
    keep(keyed.title + " on plain Xvfb, keyed", plain->keyed);
    EXPECT_TRUE(samePicture(after, plain->keyed)) << "after a click and " << keyedSteps << " Down keys";
}

TEST_P(UnderXWayland, ClosingAWindowEndsTheProgramWithStatus0)
{
    const std::vector<harness::WindowInfo> ws = launch();
    ASSERT_EQ(ws.size(), program().windows.size());
    session.closeWindow(ws.back());
    EXPECT_TRUE(endsWith(session, common::timeouts::end(), 0))
        << "after window \"" << ws.back().title << "\" was closed";
}

INSTANTIATE_FOR_EACH_PROGRAM(UnderXWayland);
