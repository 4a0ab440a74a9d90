// The real programs on a real X server (Xvfb) with Mesa: windows, pictures, filters, keys,
// resizes, the failure report, closing and the command line.
#include "onscreen.h"

#include <sys/wait.h>

TEST_P(OnScreen, WindowsAsTabulated)
{
    launch();
    const std::vector<xcap::WindowInfo> ws = session.windows();  // in creation order
    ASSERT_EQ(ws.size(), scene().windows.size());
    for (std::size_t i = 0; i < ws.size(); ++i) {
        const SceneWindow &want = scene().windows[i];
        SCOPED_TRACE("window " + std::to_string(i + 1));
        EXPECT_EQ(ws[i].title, want.title);
        EXPECT_TRUE(ws[i].mapped);
        EXPECT_EQ(ws[i].width, want.width);
        EXPECT_EQ(ws[i].height, want.height);
        EXPECT_EQ(ws[i].x, want.x);
        EXPECT_EQ(ws[i].y, want.y);
    }
}

TEST_P(OnScreen, EveryWindowShowsThePlaneWhereTheGeometryPutsIt)
{
    launch();
    for (const SceneWindow &sw : scene().windows) {
        SCOPED_TRACE(sw.title);
        const xcap::Picture p = look(window(sw.title));
        ASSERT_EQ(p.width, sw.width);
        expectMatches(scene(), p, startTrans, sw.filter == Filter::point, sw.title);
        // The background at the top is the clear grey in every window.
        EXPECT_TRUE(isGrey(p.at(0, 0)) && isGrey(p.at(p.width / 2, 0)) && isGrey(p.at(p.width - 1, 0)));
        if (sw.filter != Filter::point)
            continue;
        // The near edge spans the whole bottom row.
        for (int x = 0; x < p.width; ++x)
            ASSERT_TRUE(isPure(p.at(x, p.height - 1))) << "bottom row, pixel " << x;
        // The far edge, at the centre column: the first row that is not background.
        int row = 0;
        while (row < p.height && isGrey(p.at(p.width / 2, row)))
            ++row;
        const double want = farEdgeRow(scene(), p.height, startTrans);
        EXPECT_NEAR(row, want, 2.0) << "far edge";
        if (scene().farY > 0)
            EXPECT_LT(row, p.height / 4) << "the long plane's far edge shows well above the centre";
        else
            EXPECT_NEAR(row, p.height / 2.0, 2.0) << "the short plane ends on the centre line";
    }
}

// Thresholds follow from what each filter must do, with margins for rounding on any renderer:
// - point sampling copies texels, so its plane holds only 0 and 255, near or far;
// - bilinear filtering blends neighbouring texels, so stripe borders show intermediate greys;
// - nearest-mipmap picks one texel of one level; the levels of a black-and-white stripe image
//   hold only 0, 255 and, from the level where a texel spans a whole stripe pair, 127 or 128;
// - linear mipmapping averages levels, so where a pixel covers many stripes it tends to mid grey.
TEST_P(OnScreen, FiltersBehaveAsTheirNamesSay)
{
    launch();
    const double farPlane = scene().farPlane;
    const Stats pointAll = stats(planeRegion(scene(), look(window(sceneWindow(Filter::point).title)), 0, 1, farPlane));
    EXPECT_EQ(pointAll.pure, 1.0) << "point sampling shows only pure black and white";
    const Stats bilinearAll =
        stats(planeRegion(scene(), look(window(sceneWindow(Filter::bilinear).title)), 0, 1, farPlane));
    EXPECT_GT(bilinearAll.intermediate, 0.03) << "bilinear filtering blends stripe borders into greys";

    // The far part of the plane: where a pixel spans several stripe pairs.
    double farFrom, farTo;
    if (scene().name == "filtergrid") {
        farFrom = 20;  // a pixel spans 10 or more texels there: mipmap level 3 or beyond, all grey
        farTo = 100;
    } else {
        farFrom = 2.5;  // the short plane ends at depth 3: a pixel spans 4 to 5 texels across, more along
        farTo = 3;
    }
    const xcap::Picture pointPic = look(window(sceneWindow(Filter::point).title));
    const xcap::Picture mipPic = look(window(sceneWindow(Filter::mipmapLinear).title));
    const Stats pointFar = stats(planeRegion(scene(), pointPic, 0, farFrom, farTo));
    const Stats mipFar = stats(planeRegion(scene(), mipPic, 0, farFrom, farTo));
    ASSERT_GT(pointFar.count, 30u);
    ASSERT_EQ(mipFar.count, pointFar.count);
    EXPECT_EQ(pointFar.pure, 1.0) << "point sampling stays black and white far away";
    EXPECT_GT(pointFar.stddev, 100.0) << "and high-contrast: aliased";
    EXPECT_NEAR(mipFar.mean, 127.5, 10.0) << "linear mipmapping tends to mid grey far away";
    if (scene().name == "filtergrid") {
        EXPECT_LT(mipFar.stddev, 10.0) << "with hardly any variance where only grey levels are used";
    } else {
        // The short plane never gets past the level with one-texel stripes, so some contrast stays,
        // but far less than point sampling's.
        EXPECT_LT(mipFar.stddev, 0.7 * pointFar.stddev);
        EXPECT_GT(mipFar.intermediate, 0.6);
    }

    if (scene().name != "filtergrid")
        return;
    const xcap::Picture nearestPic = look(window(sceneWindow(Filter::mipmapNearest).title));
    const Stats nearestFar = stats(planeRegion(scene(), nearestPic, 0, farFrom, farTo));
    EXPECT_GT(nearestFar.grey, 0.9) << "nearest mipmapping reaches the grey levels far away, unlike point sampling";
    // Between near and far, a pixel spans 2 to 5 texels: levels 1 to 2, whose texels are still
    // pure black or white. Nearest mipmapping shows them unblended; linear mipmapping blends.
    const Stats nearestMid = stats(planeRegion(scene(), nearestPic, 0, 5, 10));
    const Stats linearMid = stats(planeRegion(scene(), mipPic, 0, 5, 10));
    ASSERT_GT(nearestMid.count, 1000u);
    EXPECT_EQ(nearestMid.mipGrey, 1.0) << "nearest mipmapping shows only the levels' own texel values";
    EXPECT_GT(linearMid.intermediate, 0.5) << "linear mipmapping blends there, unlike nearest";
}

TEST_P(OnScreen, DownRedrawsOnlyTheWindowWithTheKey)
{
    launch();
    const xcap::WindowInfo keyed = window(sceneWindow(Filter::point).title);
    look(keyed);  // raised, so the whole of it can be read
    std::vector<xcap::WindowInfo> others;
    for (const SceneWindow &sw : scene().windows)
        if (sw.filter != Filter::point)
            others.push_back(window(sw.title));
    for (const xcap::WindowInfo &w : others)
        mark(w);
    ASSERT_TRUE(pressAndSee(keyed, XK_Down, 3000)) << "Down did not redraw the window that has the key";
    expectMatches(scene(), peek(keyed), oneStepDown, true, "after one Down");
    xcap::sleepMs(300);
    for (const xcap::WindowInfo &w : others)
        EXPECT_TRUE(marked(w)) << "\"" << w.title << "\" was redrawn, but had no key and no expose";

    // Exposed, another window shows the new distance too.
    const xcap::WindowInfo &other = others.back();
    XClearArea(session.display(), other.id, 0, 0, 0, 0, True);
    XSync(session.display(), False);
    EXPECT_TRUE(redrawn(other, 3000)) << "an expose did not redraw \"" << other.title << "\"";
    expectMatches(scene(), look(other), oneStepDown, false, other.title + " after an expose");
}

TEST_P(OnScreen, UpAtTheStartAndOtherKeysChangeNothing)
{
    launch();
    const xcap::WindowInfo w = window(sceneWindow(Filter::point).title);
    look(w);
    const struct {
        unsigned long keysym;
        const char *name;
    } keys[] = {{XK_Up, "Up"}, {XK_Left, "Left"}, {XK_Right, "Right"}, {XK_Page_Up, "Page Up"}, {XK_Home, "Home"},
                {XK_F1, "F1"}, {XK_a, "a"},       {XK_space, "space"}, {XK_Escape, "Escape"}};
    for (const auto &k : keys)
        EXPECT_FALSE(pressAndSee(w, k.keysym)) << k.name << " redrew the window";
    expectMatches(scene(), look(w), startTrans, true, "after the keys");
}

TEST_P(OnScreen, WalkStopsAtTheFarBoundAndBackOneStepNearer)
{
    launch();
    const xcap::WindowInfo w = window(sceneWindow(Filter::point).title);
    look(w);
    // A refused step draws nothing; wait long enough that a slow accepted one is not missed.
    const int quiet = 1500;
    int down = 0;
    while (down < 120 && pressAndSee(w, XK_Down, quiet))
        ++down;
    EXPECT_EQ(down, 98) << "accepted Down steps";
    EXPECT_FALSE(pressAndSee(w, XK_Down, quiet)) << "Down at the bound";
    // So far away, every stripe is under three pixels wide: only coverage and purity are judged.
    expectMatches(scene(), look(w), farthest, true, "at the far bound", 0);

    int up = 0;
    while (up < 120 && pressAndSee(w, XK_Up, quiet))
        ++up;
    EXPECT_EQ(up, 99) << "accepted Up steps";
    const xcap::Picture p = look(w);
    expectMatches(scene(), p, nearest, true, "back at the near bound");
    // One step nearer than the start, the near edge is cut by the near clipping plane, which
    // leaves background along the bottom where the start showed the plane.
    EXPECT_TRUE(isGrey(p.at(p.width / 2, p.height - 1)));
}

TEST_P(OnScreen, ResizeReprojectsOverTheNewViewport)
{
    launch();
    const xcap::WindowInfo w = window(sceneWindow(Filter::point).title);
    const struct {
        int w, h;
    } sizes[] = {{420, 160}, {150, 380}, {scene().windows[0].width, scene().windows[0].height}};
    for (const auto &s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
        mark(w);
        XResizeWindow(session.display(), w.id, static_cast<unsigned>(s.w), static_cast<unsigned>(s.h));
        XSync(session.display(), False);
        EXPECT_TRUE(redrawn(w, 3000));
        xcap::WindowInfo now = window(w.title);
        ASSERT_EQ(now.width, s.w);
        ASSERT_EQ(now.height, s.h);
        // The geometry assumes aspect 1.0 over the new viewport: the picture is stretched.
        expectMatches(scene(), look(now), startTrans, true, "resized");
    }
}

TEST_P(OnScreen, FailedMipmapBuildIsReportedAndTheWindowsStillDrawn)
{
    launch({}, {"LD_PRELOAD=" FAILMIPMAP_PATH});
    std::string report;
    for (int i = 0; i < mipmapWindows(scene()); ++i)
        report += "creating mipmap failed";
    // Read while the program runs: the report must not wait for an exit that may never be normal.
    EXPECT_EQ(session.programStdout(), report);
    for (const SceneWindow &sw : scene().windows) {
        SCOPED_TRACE(sw.title);
        const xcap::Picture p = look(window(sw.title));
        const bool mipmapped = sw.filter == Filter::mipmapNearest || sw.filter == Filter::mipmapLinear;
        expectMatches(scene(), p, startTrans, sw.filter == Filter::point, sw.title);
        if (mipmapped) {
            // No level was uploaded and none is made up: the texture is incomplete, so GL draws
            // the plane untextured, in the current colour, white.
            const Stats s = stats(planeRegion(scene(), p, 0, 1, scene().farPlane));
            EXPECT_EQ(s.mean, 255.0) << "a mipmap window without its mipmaps shows a plain white plane";
        }
    }
    EXPECT_TRUE(pressAndSee(window(sceneWindow(Filter::point).title), XK_Down, 3000));
}

TEST_P(OnScreen, ClosingAWindowEndsTheProgramCleanly)
{
    launch();
    session.closeWindow(window(scene().windows[1].title));
    int status = 0;
    ASSERT_TRUE(session.waitExit(5000, status)) << "the program is still running after its window was closed";
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_P(OnScreen, UnreachableDisplayEndsWithTheToolkitsMessage)
{
    ASSERT_TRUE(session.startProgram(scene().path, {"-display", ":65534"})) << session.error();
    int status = 0;
    ASSERT_TRUE(session.waitExit(10000, status)) << "still running with an unreachable display";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(session.programStderr().find("failed to open display ':65534'"), std::string::npos)
        << session.programStderr();
    EXPECT_TRUE(session.windows().empty()) << "a window appeared on the test's own display";
    EXPECT_EQ(session.programStdout(), "");
}

TEST_P(OnScreen, ToolkitOptionsDoNotOverrideTheWindowTable)
{
    // -gldebug makes the toolkit report any GL error after each draw on stderr.
    launch({"-geometry", "200x100+40+60", "-sync", "-gldebug", "-unknown-option", "word"});
    const std::vector<xcap::WindowInfo> ws = session.windows();
    ASSERT_EQ(ws.size(), scene().windows.size());
    for (std::size_t i = 0; i < ws.size(); ++i) {
        const SceneWindow &want = scene().windows[i];
        EXPECT_EQ(ws[i].title, want.title);
        EXPECT_EQ(ws[i].width, want.width);
        EXPECT_EQ(ws[i].height, want.height);
        EXPECT_EQ(ws[i].x, want.x);
        EXPECT_EQ(ws[i].y, want.y);
    }
    expectMatches(scene(), look(window(sceneWindow(Filter::point).title)), startTrans, true, "with options");
    // The toolkit's reports (GL errors among them) all start with its name.
    EXPECT_EQ(session.programStderr().find("freeglut"), std::string::npos) << "the toolkit reported errors";
}

INSTANTIATE_TEST_SUITE_P(Programs, OnScreen, ::testing::Values(&filtergridScene(), &filterrowScene()), sceneName);
