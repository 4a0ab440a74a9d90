// SPDX-License-Identifier: MIT
// The Windows build of each program under Wine, on a private Xvfb with no window manager, held
// against the Linux build: its windows' titles and sizes, their places by freeglut's Windows rule,
// every window's picture at start-up, the keyed window after a click and Down keys, and the
// program's end once a window is closed. The prefix is made once for the run, in a folder of the
// test's own, and nothing of Wine is left when the run ends.
#include "desktops.h"
#include "paths.h"
#include "wine.h"

#include <X11/keysym.h>

#include <memory>
#include <sys/stat.h>

#ifndef FILTERS_WINDOWS_BINARY_DIR
#error "the Wine tests need FILTERS_WINDOWS_BINARY_DIR, the folder of the Windows build, in paths.h"
#endif

class UnderWine : public OnADesktop {
protected:
    static void SetUpTestSuite()
    {
        wine_ = std::make_unique<Wine>();
        // Only where nothing of Wine can outlive the tests (each test says why not, if not).
        if (!inPrivateNamespaces())
            return;
        started_ = wine_->start();
        // The Linux build's pictures are taken while Wine makes its prefix.
        for (const Subject *s : harness::subjects())
            (void)linuxPictures(*s);
    }

    static void TearDownTestSuite()
    {
        // Nothing of Wine outlives the tests: its server and every process of the prefix have ended,
        // and the prefix is gone.
        EXPECT_TRUE(ok(wine_->stop()));
        wine_.reset();
    }

    void SetUp() override
    {
        OnADesktop::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(ok(started_));
        ASSERT_TRUE(ok(wine_->ready()));
        dpy = xscreen::openDisplay(wine_->display());
        ASSERT_NE(dpy, nullptr) << "cannot open Wine's X server, " << wine_->display();
    }

    void TearDown() override
    {
        if (dpy != nullptr && underWine.process().running()) {
            // Closed as a user closes it, so that the program ends as it should; killed if it does not.
            const std::vector<harness::WindowInfo> ws = underWine.windows(dpy);
            if (!ws.empty())
                xscreen::closeWindow(dpy, ws.front().id);
            (void)underWine.process().waitExit(wineEndMs(program().windows.size()));
        }
        underWine.process().reset();
        EXPECT_FALSE(reportsGlError(underWine.output())) << "the toolkit reported a GL error";
        keepText("the program's output", underWine.output());
        keepText("Wine's log", wine_ ? wine_->log() : "");
        OnADesktop::TearDown();
        if (dpy != nullptr)
            XCloseDisplay(dpy);
        dpy = nullptr;
    }

    std::string exe() const { return std::string(FILTERS_WINDOWS_BINARY_DIR) + "/" + program().name + ".exe"; }

    // Starts the program under Wine and waits for its windows: those of its table, in its order.
    std::vector<harness::WindowInfo> launch()
    {
        struct stat st;
        if (stat(exe().c_str(), &st) != 0) {
            ADD_FAILURE() << "no " << exe() << ": build the programs for Windows (cmake --build BUILD --target "
                          << "filters-windows)";
            return {};
        }
        std::vector<std::string> titles;
        for (const model::WindowRecord &row : program().windows)
            titles.push_back(row.title);
        const common::Outcome started = underWine.start(*wine_, exe(), {"-gldebug"});
        EXPECT_TRUE(ok(started));
        if (!started)
            return {};
        common::Result<std::vector<harness::WindowInfo>> ws = underWine.waitWindows(dpy, titles);
        EXPECT_TRUE(ok(ws));
        return ws ? std::move(ws).value() : std::vector<harness::WindowInfo>{};
    }

    // Raises the window above the others (Xvfb keeps nothing of a covered part) and reads it until it
    // shows `want`, or until the bound on a window's draw has passed: the probe cannot be put into a
    // Windows program, and no stillness stands for its draw (a window that has not drawn yet keeps
    // still too, and so does one between two of the keys it works through). The last read either
    // way, for the test to say how it differs.
    model::Picture lookFor(const harness::WindowInfo &w, const model::Picture &want)
    {
        xscreen::raise(dpy, w);
        const common::Deadline until = common::Deadline::afterMs(common::timeouts::window());
        harness::WindowInfo now = xscreen::windowInfo(dpy, w.id);
        while (now.id != 0 && !xscreen::onTop(dpy, now) && !until.passed()) {
            common::sleepMs(10);
            now = xscreen::windowInfo(dpy, w.id);
        }
        EXPECT_TRUE(now.id != 0 && xscreen::onTop(dpy, now)) << "window \"" << w.title << "\" was not raised";
        model::Picture p;
        for (;;) {
            const common::Result<model::Picture> read = xscreen::read(dpy, now);
            if (read)
                p = read.value();
            if ((read && p == want) || until.passed())
                break;
            common::sleepMs(10);
        }
        keep(w.title + " under Wine", p);
        return p;
    }

    harness::WindowInfo find(const std::vector<harness::WindowInfo> &ws, const std::string &title)
    {
        for (const harness::WindowInfo &w : ws)
            if (w.title == title)
                return w;
        ADD_FAILURE() << "no window \"" << title << "\"";
        return {};
    }

    static std::unique_ptr<Wine> wine_;
    static common::Outcome started_;
    WineProgram underWine;
    Display *dpy = nullptr;
};

std::unique_ptr<Wine> UnderWine::wine_;
common::Outcome UnderWine::started_;

TEST_P(UnderWine, OpensTheWindowsOfItsTableWithTheirTitlesAndSizes)
{
    const std::vector<harness::WindowInfo> ws = launch();
    ASSERT_EQ(ws.size(), program().windows.size());
    for (std::size_t i = 0; i < ws.size(); ++i) {
        const model::WindowRecord &row = program().windows[i];
        EXPECT_EQ(ws[i].width, row.width) << row.title;
        EXPECT_EQ(ws[i].height, row.height) << row.title;
    }
    // And none but those.
    for (const harness::WindowInfo &w : underWine.windows(dpy)) {
        bool inTable = false;
        for (const model::WindowRecord &row : program().windows)
            inTable = inTable || row.title == w.title;
        EXPECT_TRUE(inTable) << "a window \"" << w.title << "\" that is not in the table";
    }
}

TEST_P(UnderWine, StartsWithoutAWordFromTheToolkit)
{
    // Wine hands the program the DISPLAY of its X server, as a Windows machine running an X server
    // for WSL does; freeglut for Windows took it for a display of its own to open, and warned at
    // every start that it could not.
    const std::vector<harness::WindowInfo> ws = launch();
    ASSERT_EQ(ws.size(), program().windows.size());
    const std::string said = underWine.output();
    EXPECT_EQ(said.find("freeglut"), std::string::npos) << "DISPLAY=" << wine_->display() << ": " << said;
}

TEST_P(UnderWine, PlacesEachWindowsFrameAtThePointItAsksFor)
{
    const std::vector<harness::WindowInfo> ws = launch();
    ASSERT_EQ(ws.size(), program().windows.size());
    for (std::size_t i = 0; i < ws.size(); ++i) {
        const model::WindowRecord &row = program().windows[i];
        // The client area one frame in from the point asked for, (0, 0) included.
        EXPECT_EQ(ws[i].x, row.x + wineFrame.x) << row.title << " asks for " << row.x << ", " << row.y;
        EXPECT_EQ(ws[i].y, row.y + wineFrame.y) << row.title << " asks for " << row.x << ", " << row.y;
    }
}

TEST_P(UnderWine, EveryWindowShowsTheLinuxBuildsPicture)
{
    expectStartUpPictures(
        launch(), [&](const harness::WindowInfo &w, const model::Picture &want) { return lookFor(w, want); }, "Linux");
}

TEST_P(UnderWine, AfterAClickDownKeysMoveThePlaneAsOnLinux)
{
    const LinuxPictures *linux = linuxBuild();
    ASSERT_NE(linux, nullptr);
    const std::vector<harness::WindowInfo> ws = launch();
    ASSERT_EQ(ws.size(), program().windows.size());
    const harness::WindowInfo keyed = find(ws, keyedRow(program()).title);
    ASSERT_NE(keyed.id, 0u);
    // Raised, so that the click lands on it: the click makes it Windows' active window, which the keys
    // go to (before any click they reach no window at all).
    const model::Picture &start = linux->startUp.at(keyed.title);
    ASSERT_TRUE(samePicture(lookFor(keyed, start), start)) << "before the click";
    const std::optional<xscreen::Point> at = xscreen::uncoveredPoint(dpy, keyed);
    ASSERT_TRUE(at) << "no point of window \"" << keyed.title << "\" shows";
    xscreen::click(dpy, *at);
    xscreen::typeKeys(dpy, std::vector<unsigned long>(keyedSteps, XK_Down));
    // Done once it shows the Linux build's picture after the keys: the program may be anywhere in
    // them when its window keeps still a moment.
    const model::Picture after = lookFor(keyed, linux->keyed);
    keep(keyed.title + " under Wine, keyed", after);
    keep(keyed.title + " on Linux, keyed", linux->keyed);
    EXPECT_TRUE(samePicture(after, linux->keyed)) << "after a click and " << keyedSteps << " Down keys";
}

TEST_P(UnderWine, ClosingAWindowEndsTheProgramWithStatus0)
{
    const std::vector<harness::WindowInfo> ws = launch();
    ASSERT_EQ(ws.size(), program().windows.size());
    xscreen::closeWindow(dpy, ws.back().id);
    const common::Result<int> status = underWine.process().waitExit(wineEndMs(ws.size()));
    ASSERT_TRUE(ok(status)) << "after window \"" << ws.back().title << "\" was closed";
    EXPECT_TRUE(endedWith(status.value(), 0));
}

INSTANTIATE_FOR_EACH_PROGRAM(UnderWine);
