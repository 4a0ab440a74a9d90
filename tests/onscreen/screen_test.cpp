// SPDX-License-Identifier: MIT
// The real programs on a real X server (Xvfb) with Mesa: windows, pictures, keys, resizes, the
// failure report, closing and the command line.
#include "onscreen.h"

#include "paths.h"

#include "plane.h"

#include <sys/wait.h>

namespace {

// The windows as the program's table has them: titles, sizes and places, in creation order.
void expectWindowTable(const model::ProgramRecord &p, const std::vector<harness::WindowInfo> &ws)
{
    ASSERT_EQ(ws.size(), p.windows.size());
    for (std::size_t i = 0; i < ws.size(); ++i) {
        const model::WindowRecord &want = p.windows[i];
        SCOPED_TRACE("window " + std::to_string(i + 1));
        EXPECT_EQ(ws[i].title, want.title);
        EXPECT_TRUE(ws[i].mapped);
        EXPECT_EQ(ws[i].width, want.width);
        EXPECT_EQ(ws[i].height, want.height);
        EXPECT_EQ(ws[i].x, want.x);
        EXPECT_EQ(ws[i].y, want.y);
    }
}

}  // namespace

TEST_P(OnScreen, WindowsAsTabulated)
{
    launch();
    expectWindowTable(program(), session.windows());  // in creation order
}

TEST_P(OnScreen, EveryWindowShowsThePlaneWhereTheGeometryPutsIt)
{
    launch();
    for (const model::WindowRecord &row : program().windows) {
        SCOPED_TRACE(row.title);
        const bool point = row.mode == model::Filter::pointSampling;
        const model::Picture p = look(window(row.title));
        ASSERT_EQ(p.width, row.width);
        expectMatches(p, model::startDistance, point, row.title);
        // The background at the top is the clear grey in every window.
        EXPECT_TRUE(isGrey(p.at(0, 0)) && isGrey(p.at(p.width / 2, 0)) && isGrey(p.at(p.width - 1, 0)));
        if (!point)
            continue;
        // The near edge spans the whole bottom row.
        for (int x = 0; x < p.width; ++x)
            ASSERT_TRUE(isPure(p.at(x, p.height - 1))) << "bottom row, pixel " << x;
        // The far edge, at the centre column: the first row that is not background.
        int edge = 0;
        while (edge < p.height && isGrey(p.at(p.width / 2, edge)))
            ++edge;
        EXPECT_NEAR(edge, model::farEdgeRow(program(), p.height, model::startDistance), 2.0) << "far edge";
        if (program().farEdgeY > 0)
            EXPECT_LT(edge, p.height / 4) << "the long plane's far edge shows well above the centre";
        else
            EXPECT_NEAR(edge, p.height / 2.0, 2.0) << "the short plane ends on the centre line";
    }
}

TEST_P(OnScreen, DownRedrawsOnlyTheWindowWithTheKey)
{
    launch();
    // Every start-up draw done before the count: a window may draw first and take in the Expose its
    // mapping made only later, which draws it again. Once every window has answered an Expose sent
    // after all of that, nothing of the start-up is left to draw.
    ASSERT_TRUE(ok(session.redraw(allWindows())));
    const harness::WindowInfo keyed = window(model::Filter::pointSampling);
    look(keyed);
    std::vector<harness::WindowInfo> others;
    for (const harness::WindowInfo &w : allWindows())
        if (w.id != keyed.id)
            others.push_back(w);
    std::vector<int> drawnBefore;
    for (const harness::WindowInfo &w : others)
        drawnBefore.push_back(session.log().draws(w.id));

    const probe::KeyResult r = press(keyed, {XK_Down});
    EXPECT_EQ(r.specials, 1);
    EXPECT_EQ(r.draws, 1) << "Down did not draw the window that has the key, at once";
    const float oneStepDown = model::nextDistance(model::startDistance, -1);
    expectMatches(look(keyed), oneStepDown, true, "after one Down");
    for (std::size_t i = 0; i < others.size(); ++i)
        EXPECT_EQ(session.log().draws(others[i].id), drawnBefore[i])
            << "\"" << others[i].title << "\" was drawn, but had no key and no expose";

    // Exposed, another window shows the new distance too.
    const harness::WindowInfo &other = others.back();
    ASSERT_TRUE(ok(session.redraw({other}, harness::RedrawBy::serverExpose)));
    EXPECT_EQ(session.log().draws(other.id), drawnBefore.back() + 1);
    expectMatches(look(other), oneStepDown, false, other.title + " after an expose");
}

TEST_P(OnScreen, UpAtTheStartAndOtherKeysChangeNothing)
{
    launch();
    const harness::WindowInfo w = window(model::Filter::pointSampling);
    look(w);
    const struct {
        unsigned long keysym;
        const char *name;
        bool special;  // reaches the special-key callback at all
    } keys[] = {
        {XK_Up, "Up", true},         {XK_Left, "Left", true}, {XK_Right, "Right", true}, {XK_Page_Up, "Page Up", true},
        {XK_Home, "Home", true},     {XK_F1, "F1", true},     {XK_a, "a", false},        {XK_space, "space", false},
        {XK_Escape, "Escape", false}};
    for (const auto &k : keys) {
        const probe::KeyResult r = press(w, {k.keysym});
        EXPECT_EQ(r.specials, k.special ? 1 : 0) << k.name;
        EXPECT_EQ(r.draws, 0) << k.name << " drew the window";
    }
    expectMatches(look(w), model::startDistance, true, "after the keys");
}

TEST_P(OnScreen, WalkStopsAtTheFarBoundAndBackOneStepNearer)
{
    launch();
    const harness::WindowInfo w = window(model::Filter::pointSampling);
    look(w);
    int down = 0;
    while (down < 120 && pressAndSee(w, XK_Down))
        ++down;
    EXPECT_EQ(down, 98) << "accepted Down steps";
    EXPECT_FALSE(pressAndSee(w, XK_Down)) << "Down at the bound";
    // So far away, every stripe is under three pixels wide: only coverage and purity are judged.
    expectMatches(look(w), model::farthestDistance(), true, "at the far bound", 0);

    int up = 0;
    while (up < 120 && pressAndSee(w, XK_Up))
        ++up;
    EXPECT_EQ(up, 99) << "accepted Up steps";
    const model::Picture p = look(w);
    expectMatches(p, model::nearestDistance(), true, "back at the near bound");
    // One step nearer than the start, the near edge is cut by the near clipping plane, which
    // leaves background along the bottom where the start showed the plane.
    EXPECT_TRUE(isGrey(p.at(p.width / 2, p.height - 1)));
}

TEST_P(OnScreen, ResizeReprojectsOverTheNewViewport)
{
    launch();
    const harness::WindowInfo w = window(model::Filter::pointSampling);
    const struct {
        int w, h;
    } sizes[] = {{420, 160}, {150, 380}, {program().windows[0].width, program().windows[0].height}};
    for (const auto &s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
        ASSERT_TRUE(ok(session.resize(w, s.w, s.h)));
        const harness::WindowInfo now = window(w.title);
        ASSERT_EQ(now.width, s.w);
        ASSERT_EQ(now.height, s.h);
        // The geometry assumes aspect 1.0 over the new viewport: the picture is stretched.
        expectMatches(look(now), model::startDistance, true, "resized");
    }
}

TEST_P(OnScreen, FailedMipmapBuildIsReportedAndTheWindowsStillDrawn)
{
    launch({}, {FAILMIPMAP_PATH});
    // Read while the program runs: the report must not wait for an exit that may never be normal.
    EXPECT_EQ(session.program().stdoutText(), model::failureReport(program()));
    for (const model::WindowRecord &row : program().windows) {
        SCOPED_TRACE(row.title);
        const model::Picture p = look(window(row.title));
        expectMatches(p, model::startDistance, row.mode == model::Filter::pointSampling, row.title);
        if (!model::mipmapped(row.mode))
            continue;
        // No level was uploaded and none is made up: the texture is incomplete, so GL draws the
        // plane untextured, in the current colour, white.
        int notWhite = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                notWhite +=
                    model::castPoint(program(), p.width, p.height, model::startDistance, x + 0.5, y + 0.5).plane &&
                    !isGrey(p.at(x, y)) && p.at(x, y)[0] != 255;
        EXPECT_EQ(notWhite, 0) << "a mipmap window without its mipmaps shows a plain white plane";
    }
    EXPECT_TRUE(pressAndSee(window(model::Filter::pointSampling), XK_Down));
}

TEST_P(OnScreen, ClosingAWindowEndsTheProgramCleanly)
{
    launch();
    const std::string &title = program().windows[1].title;
    session.closeWindow(window(title));
    EXPECT_TRUE(endsWith(session, common::timeouts::end(), 0)) << "after its window was closed";
    // The probe saw the toolkit take the request in, for the window it was sent to.
    const probe::Note *closed = session.log().first(probe::Kind::close);
    ASSERT_NE(closed, nullptr) << "no note of the close";
    EXPECT_EQ(session.log().titleOf(closed->drawable), title);
}

TEST_P(OnScreen, UnreachableDisplayEndsWithTheToolkitsMessage)
{
    harness::Launch l = launchWith({"-display", ":65534"});
    ASSERT_TRUE(ok(session.startProgram(path(), l)));
    const common::Result<int> status = session.program().waitExit(common::timeouts::end());
    ASSERT_TRUE(ok(status)) << "with an unreachable display";
    ASSERT_TRUE(WIFEXITED(status.value())) << "ended " << process::howEnded(status.value());
    EXPECT_NE(WEXITSTATUS(status.value()), 0);
    EXPECT_NE(session.program().stderrText().find("failed to open display ':65534'"), std::string::npos)
        << session.program().stderrText();
    EXPECT_TRUE(xscreen::clientWindows(session.display()).empty()) << "a window appeared on the test's own display";
    EXPECT_EQ(session.program().stdoutText(), "");
}

TEST_P(OnScreen, ToolkitOptionsDoNotOverrideTheWindowTable)
{
    launch({"-geometry", "200x100+40+60", "-sync", "-unknown-option", "word"});
    expectWindowTable(program(), session.windows());
    expectMatches(look(window(model::Filter::pointSampling)), model::startDistance, true, "with options");
    // The toolkit's reports all start with its name.
    EXPECT_EQ(session.program().stderrText().find("freeglut"), std::string::npos) << "the toolkit reported errors";
}

INSTANTIATE_FOR_EACH_PROGRAM(OnScreen);
