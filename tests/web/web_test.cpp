// SPDX-License-Identifier: MIT
// The programs on their web page, in a real browser (Chromium through puppeteer-core), held against
// the Linux build on a plain private Xvfb. One renderer a run (FILTERS_WEB_RENDERER): on Mesa's
// lavapipe and llvmpipe every window shows the Linux build's very pixels, at the start, after a
// click and Down keys, and at sampled distances of the walk, and the figures under the windows are
// the quality tool's; on SwiftShader, which samples textures its own way, the page works all the
// same and every window's error stays near the Linux build's; with no WebGL the page says so. On
// every renderer: the windows and their captions, keys to the focused window alone, Up at the start
// doing nothing, no key scrolling the page, and the figures being the model's of each window's own
// pixels; and the switches beside the windows: where they start, the address that holds them and
// what a bad one opens, the reset, the distance kept in step with the keys, the keys on a switch,
// the layout, and a table of switched windows held against the Linux build switched alike (through
// its preloaded sampling library and level coding). The run's namespaces (tests/desktops/private.sh)
// hold the server and the browser, so that nothing of either outlives it.
#include "desktops.h"
#include "figures.h"
#include "page.h"
#include "paths.h"

#include "casename.h"
#include "failures.h"
#include "levelcode.h"
#include "lod.h"
#include "pictures.h"
#include "reference.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

#ifndef QUALITY_PATH
#error "the web tests need QUALITY_PATH, the quality tool whose figures the page's must equal, in paths.h"
#endif

namespace {

using common::fail;

// clang-format off
const web::Renderer renderers[] = {
    // name          browser.mjs's     the renderer string holds      and never
    {"lavapipe",     "vulkan",         "llvmpipe",     "Vulkan",      "SwiftShader"},
    {"llvmpipe",     "gl-egl",         "llvmpipe",     "OpenGL",      "SwiftShader"},
    {"swiftshader",  "swiftshader",    "SwiftShader",  "",            ""},
    {"nowebgl",      "nowebgl",        "",             "",            ""},
};
// clang-format on

// The renderer this run is for.
const web::Renderer *runRenderer()
{
    const char *asked = std::getenv("FILTERS_WEB_RENDERER");
    for (const web::Renderer &r : renderers)
        if (asked != nullptr && std::string(asked) == r.name)
            return &r;
    return nullptr;
}

// The server and the browser of the run, started for the first test that needs them and kept until
// the run ends, when the environment below stops them.
struct Run {
    web::Server server;
    web::Browser browser;
    std::unique_ptr<process::TempDir> folder;
    common::Outcome started = fail("not started");
};

Run theRun;
bool runTried = false;

Run &run()
{
    Run &r = theRun;
    if (runTried)
        return r;
    runTried = true;
    const web::Renderer *renderer = runRenderer();
    if (renderer == nullptr) {
        r.started = fail("FILTERS_WEB_RENDERER names no renderer (lavapipe, llvmpipe, swiftshader, nowebgl)");
        return r;
    }
    r.started = web::loopbackUp();
    if (r.started)
        r.started = r.server.start(SITE_DIR);
    r.folder = std::make_unique<process::TempDir>(std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                                                  "/filters-web-");
    if (r.started && r.folder->path().empty())
        r.started = fail("cannot make a folder for the browser's profile");
    if (r.started)
        r.started = r.browser.start(*renderer, r.server.url(), r.folder->path() + "/profile");
    return r;
}

class StopTheRun : public ::testing::Environment {
public:
    void TearDown() override
    {
        theRun.browser.stop();
        theRun.server.stop();
    }
};
const ::testing::Environment *const stopTheRun = ::testing::AddGlobalTestEnvironment(new StopTheRun);

// The Linux build at sampled distances of the walk: every window's picture after each of the steps
// asked for, Down in the first window, each window raised and drawn anew before it is read.
using Walk = std::map<int, std::vector<model::Picture>>;

common::Result<Walk> takeWalk(const Subject &s, const std::set<int> &steps)
{
    const model::ProgramRecord &p = *s.program;
    const std::string what = p.name + " (Linux, plain Xvfb): ";
    harness::Session session;
    common::Outcome o = session.startServer();
    if (o)
        o = session.startProgram(s.path, launchWith());
    if (o)
        o = session.waitDrawn(p.windows.size());
    if (!o)
        return fail(what + o.error());
    common::Result<std::vector<harness::WindowInfo>> ws = session.windows(p);
    if (!ws)
        return fail(what + ws.error());
    Walk walk;
    int at = 0;
    for (const int step : steps) {
        if (step > at) {
            const common::Result<probe::KeyResult> keys =
                session.press(ws->front(), std::vector<unsigned long>(static_cast<std::size_t>(step - at), XK_Down));
            if (!keys || keys->specials != step - at)
                return fail(what + (keys ? "the Down keys were not all taken" : keys.error()));
            at = step;
        }
        for (const harness::WindowInfo &w : ws.value()) {
            common::Result<model::Picture> picture = session.look(w);
            if (!picture)
                return fail(what + picture.error());
            walk[step].push_back(std::move(picture).value());
        }
    }
    session.closeProgram();
    return walk;
}

// The row, from the top, where the plane's near edge (y = -1, z = -1, moved by distance along the view
// axis) shows: the projection has a cotangent of 1, so at depth 1 - distance it is 1 / (1 - distance)
// below the centre, in halves of the window's height.
double nearEdgeRow(int height, float distance)
{
    return height / 2.0 * (1.0 + 1.0 / (1.0 - static_cast<double>(distance)));
}

// The row whose pixel centres the near edge passes exactly through at this distance, or -1.
int tieRow(int height, float distance)
{
    const double row = nearEdgeRow(height, distance);
    const double centre = std::floor(row) + 0.5;
    return std::fabs(row - centre) < 1e-3 ? static_cast<int>(std::floor(row)) : -1;
}

// That the browser's picture is the Linux build's, but for the one row the near edge passes exactly
// through the centres of, when it does: a pixel centre on an edge is a tie, which the rasterizer's
// rule gives to one triangle or none, and Mesa's rule for an X window's buffer (upside down) falls
// the other way from that for the browser's, however the picture lies in it.
::testing::AssertionResult sameButForTheTie(const model::Picture &got, const model::Picture &want, float distance,
                                            std::string &allowed)
{
    const ::testing::AssertionResult same = samePicture(got, want);
    if (same || got.width != want.width || got.height != want.height)
        return same;
    const int row = tieRow(got.height, distance);
    if (row < 0)
        return same;
    int inRow = 0;
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x)
            if (got.at(x, y)[0] != want.at(x, y)[0] || got.at(x, y)[1] != want.at(x, y)[1] ||
                got.at(x, y)[2] != want.at(x, y)[2]) {
                if (y != row)
                    return ::testing::AssertionFailure()
                           << same.message() << "; and not all in row " << row << ", where the near edge "
                           << "passes through the pixel centres: one at (" << x << ", " << y << ")";
                ++inRow;
            }
    allowed = std::to_string(inRow) + " pixels of row " + std::to_string(row) + " differ, all on the near edge, " +
              "which passes exactly through that row's pixel centres (at " +
              std::to_string(nearEdgeRow(got.height, distance)) +
              "): a tie the two buffers' rasterizer rules give to different sides";
    return ::testing::AssertionSuccess();
}

// The steps at which the walk is compared: every tenth, the far end, and each step at which the near
// edge passes through a row's pixel centres in the program's windows.
std::set<int> sampledSteps(const model::ProgramRecord &p)
{
    std::set<int> steps;
    for (int s = 0; s <= model::farthestSteps(); s += 10)
        steps.insert(s);
    steps.insert(model::farthestSteps());
    for (int s = 0; s <= model::farthestSteps(); ++s)
        if (tieRow(p.windows.front().height, model::walk(model::startDistance, -1, s)) >= 0)
            steps.insert(s);
    return steps;
}

const common::Result<Walk> &linuxWalk(const Subject &s)
{
    static std::map<std::string, common::Result<Walk>> taken;
    auto at = taken.find(s.program->name);
    if (at == taken.end())
        at = taken.emplace(s.program->name, takeWalk(s, sampledSteps(*s.program))).first;
    return at->second;
}

// The quality tool's tables for a program after `down` steps, by window title: the box error's
// cells, and the lens's, each "kept / aliasing" (or "-" where no row is fitted); and the lens
// table's row of the stripes' frequencies.
struct ToolTables {
    std::map<std::string, std::vector<std::string>> boxError, lens;
    std::vector<std::string> stripes;
};

common::Result<ToolTables> qualityTables(const model::ProgramRecord &p, int down, const std::string &out)
{
    process::Spawn s;
    s.argv = {QUALITY_PATH, "--program", p.name, "--down", std::to_string(down), "--out", out};
    s.stdio[1] = {process::Stdio::kept};
    s.stdio[2] = {process::Stdio::kept};
    process::Child tool;
    const common::Outcome started = tool.start(s);
    if (!started)
        return fail("cannot start the quality tool: " + started.error());
    const common::Result<int> status = tool.finish(common::timeouts::command());
    if (!status)
        return fail("the quality tool did not finish within " + std::to_string(common::timeouts::command()) + " ms");
    if (!WIFEXITED(status.value()) || WEXITSTATUS(status.value()) != 0)
        return fail("the quality tool ended " + tool.howEnded() + ": " + tool.err());
    // Its tables in the order it prints them: the box error's first, the lens's second.
    ToolTables t;
    std::istringstream lines(tool.out());
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("| ", 0) != 0)
            continue;
        std::vector<std::string> cells;
        std::istringstream parts(line.substr(2));
        std::string cell;
        while (std::getline(parts, cell, '|')) {
            const std::size_t first = cell.find_first_not_of(' '), last = cell.find_last_not_of(' ');
            if (first != std::string::npos)
                cells.push_back(cell.substr(first, last - first + 1));
        }
        if (cells.empty())
            continue;
        const std::vector<std::string> rest(cells.begin() + 1, cells.end());
        if (cells.front() == "stripes, cycles per pixel")
            t.stripes = rest;
        for (const model::WindowRecord &row : p.windows)
            if (cells.front() == row.title)
                (t.boxError.count(row.title) == 0 ? t.boxError : t.lens)[row.title] = rest;
    }
    if (t.boxError.size() != p.windows.size() || t.lens.size() != p.windows.size() || t.stripes.empty())
        return fail("the quality tool printed no row for some window or no stripes' row:\n" + tool.out());
    return t;
}

std::string joined(const std::vector<std::string> &cells)
{
    std::string s;
    for (const std::string &c : cells)
        s += (s.empty() ? "" : " | ") + c;
    return s;
}

// A test of one program's page in the browser of the run: the page opened anew for each test.
class InTheBrowser : public OnADesktop {
protected:
    void SetUp() override
    {
        OnADesktop::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(ok(run().started));
        ASSERT_TRUE(browser().programsStarted()) << "the page did not start the programs: " << browser().refusal();
        ASSERT_TRUE(ok(browser().reload()));
    }

    void TearDown() override
    {
        keepText("the browser's errors", browser().errors());
        OnADesktop::TearDown();
    }

    static web::Browser &browser() { return run().browser; }
    const std::string &name() const { return program().name; }
    int count() const { return static_cast<int>(program().windows.size()); }

    model::Picture read(int window)
    {
        common::Result<model::Picture> p = browser().read(name(), window);
        EXPECT_TRUE(ok(p));
        if (!p)
            return {};
        keep(program().windows[static_cast<std::size_t>(window - 1)].title + " in the browser", p.value());
        return std::move(p).value();
    }

    web::WindowState state(int window)
    {
        common::Result<web::WindowState> s = browser().state(name(), window);
        EXPECT_TRUE(ok(s));
        return s ? s.value() : web::WindowState{};
    }

    // The page's figures under a window, checked to be those the model gives natively of the
    // window's own pixels at the distance it was drawn at, which must be `distance`: by row name.
    std::map<std::string, std::vector<std::string>> figures(int window, float distance)
    {
        common::Result<web::Figures> f = browser().figures(name(), window);
        EXPECT_TRUE(ok(f));
        if (!f)
            return {};
        const std::string &title = program().windows[static_cast<std::size_t>(window - 1)].title;
        EXPECT_EQ(static_cast<float>(f->distance), distance) << title << ": the figures are of another distance";
        const model::Picture shown = read(window);
        const figures::Table want =
            figures::figuresOf(figures::yardsticksOf(program(), shown.width, shown.height, distance), shown);
        std::map<std::string, std::vector<std::string>> got;
        for (const std::vector<std::string> &row : f->rows)
            if (!row.empty())
                got[row.front()] = std::vector<std::string>(row.begin() + 1, row.end());
        EXPECT_EQ(got.size(), want.rows.size()) << title << ": a row a figure";
        for (const figures::Row &r : want.rows)
            EXPECT_EQ(joined(got[r.name]), joined(r.cells))
                << title << ", " << r.name << ": the page's figures are not the model's of the window's pixels";
        return got;
    }
};

// On any renderer that draws: the page itself, the keys and the figures.
class PageOnAnyRenderer : public InTheBrowser {};

TEST_P(PageOnAnyRenderer, DrawsWithTheRendererAskedFor)
{
    const web::Renderer &r = *runRenderer();
    const std::string &said = browser().renderer();
    for (const char *want : {r.mustName, r.mustName2})
        EXPECT_NE(said.find(want), std::string::npos) << "the page is drawn by " << said << ", not on " << r.name;
    if (*r.mustNotName != '\0') {
        EXPECT_EQ(said.find(r.mustNotName), std::string::npos)
            << "the browser fell back to " << r.mustNotName << " (" << said << ") where " << r.name << " was asked for";
    }
}

TEST_P(PageOnAnyRenderer, EveryWindowIsACaptionedFocusableCanvasOfItsSize)
{
    const common::Result<int> n = browser().windows(name());
    ASSERT_TRUE(ok(n));
    ASSERT_EQ(n.value(), count());
    for (int i = 1; i <= count(); ++i) {
        const model::WindowRecord &row = program().windows[static_cast<std::size_t>(i - 1)];
        const common::Result<web::Browser::Canvas> c = browser().canvas(name(), i);
        ASSERT_TRUE(ok(c));
        EXPECT_EQ(c->caption, row.title);
        EXPECT_EQ(c->width, row.width) << row.title;
        EXPECT_EQ(c->height, row.height) << row.title;
        // Shown at any other size, the browser would resample the picture: the filters' own pixels
        // would be lost.
        EXPECT_EQ(std::make_pair(c->shownWidth, c->shownHeight), std::make_pair(row.width, row.height))
            << row.title << ": laid out at another size than its own";
        EXPECT_EQ(c->tabIndex, 0) << row.title << ": not reached with Tab";
        EXPECT_EQ(state(i).draws, 1) << row.title << ": drawn once at the start";
    }
}

TEST_P(PageOnAnyRenderer, UpAtTheStartAndKeysOtherThanDownAndUpChangeNothingAndNoKeyScrollsThePage)
{
    ASSERT_TRUE(ok(browser().click(name(), 1)));
    const model::Picture start = read(1);
    const common::Result<std::pair<long, long>> at = browser().scroll();
    ASSERT_TRUE(ok(at));
    const web::WindowState before = state(1);
    // key, and whether it is one of GLUT's special keys, which the window takes (and the page then
    // does nothing with, as it would scroll with the arrows and page keys); the others reach no
    // callback, as on the desktop, and stay the browser's.
    const std::vector<std::pair<std::string, bool>> keys = {
        {"ArrowUp", true}, {"ArrowLeft", true}, {"ArrowRight", true}, {"PageUp", true}, {"PageDown", true},
        {"Home", true},    {"End", true},       {"F2", true},         {"KeyA", false},  {"Enter", false},
    };
    long taken = 0;
    for (const auto &[key, special] : keys) {
        ASSERT_TRUE(ok(browser().keys(key, 1, special ? 1 : 0))) << key;
        if (!special) {
            // Not taken: nothing to wait for; a key taken after it shows it has been dealt with.
            ASSERT_TRUE(ok(browser().keys("ArrowLeft", 1)));
            ++taken;
        }
        taken += special ? 1 : 0;
        EXPECT_TRUE(samePicture(read(1), start)) << key << " changed the picture";
        const common::Result<std::pair<long, long>> now = browser().scroll();
        ASSERT_TRUE(ok(now));
        EXPECT_EQ(now.value(), at.value()) << key << " scrolled the page";
    }
    const web::WindowState after = state(1);
    EXPECT_EQ(after.keys - before.keys, taken) << "the special keys each reach the window once";
    EXPECT_EQ(after.draws, before.draws) << "a key that changes nothing draws nothing";
    // Down and Up, both taken, scroll nothing either.
    ASSERT_TRUE(ok(browser().keys("ArrowDown", 5)));
    ASSERT_TRUE(ok(browser().keys("ArrowUp", 5)));
    const common::Result<std::pair<long, long>> now = browser().scroll();
    ASSERT_TRUE(ok(now));
    EXPECT_EQ(now.value(), at.value()) << "Down or Up scrolled the page";
}

TEST_P(PageOnAnyRenderer, KeysMoveThePlaneInTheFocusedWindowAloneTheOthersWhenFocused)
{
    const bool grid = name() == "filtergrid";
    const std::string other = grid ? "filterrow" : "filtergrid";
    std::vector<model::Picture> start;
    for (int i = 1; i <= count(); ++i)
        start.push_back(read(i));
    common::Result<model::Picture> otherStart = browser().read(other, 1);
    ASSERT_TRUE(ok(otherStart));

    ASSERT_TRUE(ok(browser().click(name(), 1)));
    ASSERT_TRUE(ok(browser().keys("ArrowDown", 5)));
    EXPECT_FALSE(read(1) == start[0]) << "5 Down keys did not move the plane in the focused window";
    for (int i = 2; i <= count(); ++i)
        EXPECT_TRUE(samePicture(read(i), start[static_cast<std::size_t>(i - 1)]))
            << program().windows[static_cast<std::size_t>(i - 1)].title << " was drawn without the focus";
    // Given the focus, a window is drawn anew, at the distance the keys reached.
    for (int i = 2; i <= count(); ++i) {
        ASSERT_TRUE(ok(browser().focus(name(), i)));
        EXPECT_FALSE(read(i) == start[static_cast<std::size_t>(i - 1)])
            << program().windows[static_cast<std::size_t>(i - 1)].title << " focused shows the plane where it was";
    }
    // The other program has a distance of its own, which keys here leave alone.
    ASSERT_TRUE(ok(browser().focus(other, 1)));
    const common::Result<model::Picture> otherNow = browser().read(other, 1);
    ASSERT_TRUE(ok(otherNow));
    EXPECT_TRUE(samePicture(otherNow.value(), otherStart.value())) << "keys in " << name() << " moved " << other;
}

TEST_P(PageOnAnyRenderer, TheFiguresUnderEachWindowAreTheModelsOfItsOwnPixelsAtItsDistance)
{
    for (int i = 1; i <= count(); ++i)
        (void)figures(i, model::startDistance);
    ASSERT_TRUE(ok(browser().click(name(), 1)));
    ASSERT_TRUE(ok(browser().keys("ArrowDown", keyedSteps)));
    const float away = model::walk(model::startDistance, -1, keyedSteps);
    (void)figures(1, away);
    // The others still show the start, and their figures are of it, until they are drawn anew.
    for (int i = 2; i <= count(); ++i)
        (void)figures(i, model::startDistance);
    ASSERT_TRUE(ok(browser().focus(name(), 2)));
    (void)figures(2, away);
}

INSTANTIATE_FOR_EACH_PROGRAM(PageOnAnyRenderer);

// On Mesa's renderers: the Linux build's very pixels, and the quality tool's figures.
class ExactOnMesa : public InTheBrowser {
protected:
    const Walk *walk()
    {
        const common::Result<Walk> &w = linuxWalk(*GetParam());
        EXPECT_TRUE(ok(w));
        return w ? &w.value() : nullptr;
    }
};

TEST_P(ExactOnMesa, EveryWindowShowsTheLinuxBuildsPictureAtTheStart)
{
    const LinuxPictures *linux = linuxBuild();
    ASSERT_NE(linux, nullptr);
    for (int i = 1; i <= count(); ++i) {
        const std::string &title = program().windows[static_cast<std::size_t>(i - 1)].title;
        keep(title + " on Linux", linux->startUp.at(title));
        EXPECT_TRUE(samePicture(read(i), linux->startUp.at(title))) << title;
    }
}

TEST_P(ExactOnMesa, AfterAClickAndDownKeysEveryWindowShowsTheLinuxBuildsPicture)
{
    const LinuxPictures *linux = linuxBuild();
    const Walk *w = walk();
    ASSERT_TRUE(linux != nullptr && w != nullptr);
    ASSERT_EQ(w->count(keyedSteps), 1u);
    ASSERT_TRUE(ok(browser().click(name(), 1)));
    ASSERT_TRUE(ok(browser().keys("ArrowDown", keyedSteps)));
    keep("keyed on Linux", linux->keyed);
    EXPECT_TRUE(samePicture(read(1), linux->keyed)) << "the keyed window, after a click and " << keyedSteps << " Down";
    for (int i = 2; i <= count(); ++i) {
        const std::string &title = program().windows[static_cast<std::size_t>(i - 1)].title;
        EXPECT_TRUE(samePicture(read(i), linux->startUp.at(title))) << title << ", not yet drawn again";
        ASSERT_TRUE(ok(browser().focus(name(), i)));
        EXPECT_TRUE(samePicture(read(i), w->at(keyedSteps)[static_cast<std::size_t>(i - 1)])) << title << ", focused";
    }
}

TEST_P(ExactOnMesa, AtSampledDistancesOfTheWalkEveryWindowShowsTheLinuxBuildsPicture)
{
    const Walk *w = walk();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(ok(browser().click(name(), 1)));
    int at = 0;
    for (const auto &[step, pictures] : *w) {
        if (step > at) {
            ASSERT_TRUE(ok(browser().focus(name(), 1)));
            ASSERT_TRUE(ok(browser().keys("ArrowDown", step - at)));
            at = step;
        }
        const float distance = model::walk(model::startDistance, -1, step);
        for (int i = 1; i <= count(); ++i) {
            if (i > 1) {
                ASSERT_TRUE(ok(browser().focus(name(), i)));
            }
            const std::string &title = program().windows[static_cast<std::size_t>(i - 1)].title;
            std::string allowed;
            EXPECT_TRUE(sameButForTheTie(read(i), pictures[static_cast<std::size_t>(i - 1)], distance, allowed))
                << title << " after " << step << " steps";
            if (!allowed.empty())
                std::printf("%s, %s after %d steps: %s\n", name().c_str(), title.c_str(), step, allowed.c_str());
        }
    }
}

TEST_P(ExactOnMesa, TheFiguresUnderTheWindowsAreTheQualityTools)
{
    const common::Result<ToolTables> atStart = qualityTables(program(), 0, run().folder->path());
    const common::Result<ToolTables> away = qualityTables(program(), keyedSteps, run().folder->path());
    ASSERT_TRUE(ok(atStart));
    ASSERT_TRUE(ok(away));
    const auto expectTool = [&](int i, float distance, const ToolTables &tool) {
        const std::string &title = program().windows[static_cast<std::size_t>(i - 1)].title;
        std::map<std::string, std::vector<std::string>> page = figures(i, distance);
        EXPECT_EQ(joined(page["box error"]), joined(tool.boxError.at(title))) << title << " at " << distance;
        EXPECT_EQ(joined(page["stripes, cycles per pixel"]), joined(tool.stripes)) << title << " at " << distance;
        // The tool puts the lens's two figures in one cell, "kept / aliasing", and "-" where no row
        // is fitted.
        std::vector<std::string> lens;
        const std::vector<std::string> &kept = page["kept"], &aliasing = page["aliasing"];
        for (std::size_t c = 0; c < kept.size() && c < aliasing.size(); ++c)
            lens.push_back(aliasing[c] == "-" ? "-" : kept[c] + " / " + aliasing[c]);
        EXPECT_EQ(joined(lens), joined(tool.lens.at(title))) << title << " at " << distance << ", kept / aliasing";
    };
    for (int i = 1; i <= count(); ++i)
        expectTool(i, model::startDistance, atStart.value());
    ASSERT_TRUE(ok(browser().click(name(), 1)));
    ASSERT_TRUE(ok(browser().keys("ArrowDown", keyedSteps)));
    const float distance = model::walk(model::startDistance, -1, keyedSteps);
    for (int i = 1; i <= count(); ++i) {
        if (i > 1) {
            ASSERT_TRUE(ok(browser().focus(name(), i)));
        }
        expectTool(i, distance, away.value());
    }
}

INSTANTIATE_FOR_EACH_PROGRAM(ExactOnMesa);

// On SwiftShader, whose texture sampling is its own: every window's error near the Linux build's.
class NearOnSwiftShader : public InTheBrowser {};

TEST_P(NearOnSwiftShader, EveryWindowsErrorIsNearTheLinuxBuildsAtTheStartAndAfterDownKeys)
{
    const LinuxPictures *linux = linuxBuild();
    const common::Result<Walk> &w = linuxWalk(*GetParam());
    ASSERT_TRUE(linux != nullptr && ok(w));
    const auto expectNear = [&](int i, float distance, const model::Picture &want) {
        const std::string &title = program().windows[static_cast<std::size_t>(i - 1)].title;
        const model::Picture got = read(i);
        const model::ExactPicture exact = model::exactPicture(program(), got.width, got.height, distance);
        const model::WindowError e = model::windowError(program(), exact, got);
        const model::WindowError l = model::windowError(program(), exact, want);
        // A renderer's own level of detail and bilinear weights move the error a little either way,
        // most where the stripes alias: within a tenth of the Linux build's, and a grey level.
        const auto bound = [](double linux) { return 1.0 + 0.1 * linux; };
        EXPECT_NEAR(e.all.error, l.all.error, bound(l.all.error)) << title << " at " << distance << ", all depths";
        std::printf("%s, %s at %.2f: error %.2f here, %.2f on Linux (all depths)\n", name().c_str(), title.c_str(),
                    static_cast<double>(distance), e.all.error, l.all.error);
        for (std::size_t b = 0; b < e.bands.size(); ++b)
            if (l.bands[b].pixels > 0) {
                EXPECT_NEAR(e.bands[b].error, l.bands[b].error, bound(l.bands[b].error))
                    << title << " at " << distance << ", "
                    << model::bandName({e.bands[b].nearDepth, e.bands[b].farDepth});
            }
    };
    for (int i = 1; i <= count(); ++i)
        expectNear(i, model::startDistance,
                   linux->startUp.at(program().windows[static_cast<std::size_t>(i - 1)].title));
    ASSERT_TRUE(ok(browser().click(name(), 1)));
    ASSERT_TRUE(ok(browser().keys("ArrowDown", keyedSteps)));
    const float distance = model::walk(model::startDistance, -1, keyedSteps);
    for (int i = 1; i <= count(); ++i) {
        if (i > 1) {
            ASSERT_TRUE(ok(browser().focus(name(), i)));
        }
        expectNear(i, distance, w->at(keyedSteps)[static_cast<std::size_t>(i - 1)]);
    }
}

INSTANTIATE_FOR_EACH_PROGRAM(NearOnSwiftShader);

// The switches beside the windows. A window switched as a case of the table below, on the page and
// in the Linux build, through the libraries preloaded into it there: the sampling library, told by
// the environment (FILTERS_MIN_FILTER, FILTERS_MAG_FILTER, FILTERS_LOD_BIAS, FILTERS_ANISOTROPY,
// FILTERS_SAMPLING_WINDOWS), and the level coding of tools/quality --levels.
struct SwitchCase {
    const char *name;
    const char *program;                // filtergrid or filterrow
    int window;                         // from 1, in the program's order (n in the table)
    const char *minFilter, *magFilter;  // "" for the program's own
    double bias;
    bool mostAnisotropy;  // the browser's most
    bool levels;          // the level colours
};
PRINT_CASE_BY_NAME(SwitchCase)

// clang-format off
const SwitchCase switchCases[] = {
    // name                                                    program       n  minification              magnification bias  aniso  levels
    {"filtergrid bilinear min GL_NEAREST",                     "filtergrid", 2, "GL_NEAREST",                "",           0,    false, false},
    {"filtergrid bilinear min GL_LINEAR",                      "filtergrid", 2, "GL_LINEAR",                 "",           0,    false, false},
    {"filtergrid bilinear min GL_NEAREST_MIPMAP_NEAREST",      "filtergrid", 2, "GL_NEAREST_MIPMAP_NEAREST", "",           0,    false, false},
    {"filtergrid bilinear min GL_LINEAR_MIPMAP_NEAREST",       "filtergrid", 2, "GL_LINEAR_MIPMAP_NEAREST",  "",           0,    false, false},
    {"filtergrid bilinear min GL_NEAREST_MIPMAP_LINEAR",       "filtergrid", 2, "GL_NEAREST_MIPMAP_LINEAR",  "",           0,    false, false},
    {"filtergrid bilinear min GL_LINEAR_MIPMAP_LINEAR",        "filtergrid", 2, "GL_LINEAR_MIPMAP_LINEAR",   "",           0,    false, false},
    {"filterrow point sampling min GL_NEAREST",                "filterrow",  1, "GL_NEAREST",                "",           0,    false, false},
    {"filterrow point sampling min GL_LINEAR",                 "filterrow",  1, "GL_LINEAR",                 "",           0,    false, false},
    {"filterrow point sampling min GL_NEAREST_MIPMAP_NEAREST", "filterrow",  1, "GL_NEAREST_MIPMAP_NEAREST", "",           0,    false, false},
    {"filterrow point sampling min GL_LINEAR_MIPMAP_NEAREST",  "filterrow",  1, "GL_LINEAR_MIPMAP_NEAREST",  "",           0,    false, false},
    {"filterrow point sampling min GL_NEAREST_MIPMAP_LINEAR",  "filterrow",  1, "GL_NEAREST_MIPMAP_LINEAR",  "",           0,    false, false},
    {"filterrow point sampling min GL_LINEAR_MIPMAP_LINEAR",   "filterrow",  1, "GL_LINEAR_MIPMAP_LINEAR",   "",           0,    false, false},
    {"filtergrid point sampling mag GL_LINEAR",                "filtergrid", 1, "",                          "GL_LINEAR",  0,    false, false},
    {"filtergrid mipmap nearest mag GL_LINEAR",                "filtergrid", 3, "",                          "GL_LINEAR",  0,    false, false},
    {"filterrow mipmap mag GL_NEAREST",                        "filterrow",  3, "",                          "GL_NEAREST", 0,    false, false},
    {"filtergrid mipmap linear bias minus 1",                  "filtergrid", 4, "",                          "",           -1,   false, false},
    {"filtergrid mipmap linear bias minus 0.5",                "filtergrid", 4, "",                          "",           -0.5, false, false},
    {"filtergrid mipmap linear bias plus 0.5",                 "filtergrid", 4, "",                          "",           0.5,  false, false},
    {"filtergrid mipmap linear bias plus 1",                   "filtergrid", 4, "",                          "",           1,    false, false},
    {"filtergrid mipmap linear anisotropy at the most",        "filtergrid", 4, "",                          "",           0,    true,  false},
    {"filterrow mipmap anisotropy at the most",                "filterrow",  3, "",                          "",           0,    true,  false},
    {"filtergrid mipmap nearest level colours",                "filtergrid", 3, "",                          "",           0,    false, true},
    {"filtergrid mipmap linear level colours",                 "filtergrid", 4, "",                          "",           0,    false, true},
    {"filterrow mipmap level colours",                         "filterrow",  3, "",                          "",           0,    false, true},
};
// clang-format on

// The one distance away from the start the table is held at, besides the start.
constexpr int switchedSteps = 40;
// How far apart, on average, the levels SwiftShader's and llvmpipe's pixels read may lie, in levels
// (measured: 0.000 to 0.018).
constexpr double levelsApart = 0.05;

const Subject &subjectNamed(const std::string &name)
{
    for (const Subject *s : harness::subjects())
        if (s->program->name == name)
            return *s;
    throw std::invalid_argument("no program " + name);
}

const model::WindowRecord &windowOf(const SwitchCase &c)
{
    return subjectNamed(c.program).program->windows.at(static_cast<std::size_t>(c.window - 1));
}

std::string biasText(double bias)
{
    char text[16];
    std::snprintf(text, sizeof text, "%g", bias);
    return text;
}

// The Linux build switched as the case says: the window's picture at the start and switchedSteps
// Down keys away (given to the first window, the case's raised and drawn anew before it is read),
// checked to be as the libraries say they set it.
common::Result<std::vector<model::Picture>> linuxSwitched(const SwitchCase &c, int anisotropy)
{
    const Subject &s = subjectNamed(c.program);
    const model::WindowRecord &row = windowOf(c);
    harness::Launch launch = launchWith();
    if (c.levels)
        launch = harness::levelCoded(launch);
    const bool filters = *c.minFilter != '\0' || *c.magFilter != '\0';
    if (filters || c.bias != 0 || anisotropy > 0) {
        launch = harness::sampled(launch, {anisotropy, c.bias});
        if (*c.minFilter != '\0')
            launch.env.push_back(std::string("FILTERS_MIN_FILTER=") + c.minFilter);
        if (*c.magFilter != '\0')
            launch.env.push_back(std::string("FILTERS_MAG_FILTER=") + c.magFilter);
        launch.env.push_back("FILTERS_SAMPLING_WINDOWS=" + row.title);
    }
    const std::string what = std::string(c.program) + " (Linux, plain Xvfb), switched as " + c.name + ": ";
    harness::Session session;
    common::Outcome o = session.startServer();
    if (o)
        o = session.startProgram(s.path, launch);
    if (o)
        o = session.waitDrawn(s.program->windows.size());
    if (!o)
        return fail(what + o.error());
    common::Result<std::vector<harness::WindowInfo>> ws = session.windows(*s.program);
    if (!ws)
        return fail(what + ws.error());
    const harness::WindowInfo &w = ws->at(static_cast<std::size_t>(c.window - 1));
    std::vector<model::Picture> pictures;
    common::Result<model::Picture> start = session.look(w);
    if (!start)
        return fail(what + start.error());
    pictures.push_back(std::move(start).value());
    const common::Result<probe::KeyResult> keys =
        session.press(ws->front(), std::vector<unsigned long>(switchedSteps, XK_Down));
    if (!keys || keys->specials != switchedSteps)
        return fail(what + (keys ? "the Down keys were not all taken" : keys.error()));
    common::Result<model::Picture> away = session.look(w);
    if (!away)
        return fail(what + away.error());
    pictures.push_back(std::move(away).value());
    const std::string said = session.program().stderrText();
    session.closeProgram();
    // What the sampling library says it set, one line a window it set the filters or bias of, and a
    // line a window it set the anisotropy of: without them the case would hold the page against
    // the program's own pictures.
    if (filters) {
        const std::string line = "sampling: window \"" + row.title + "\": minification ";
        const std::size_t at = said.find(line);
        const std::string set = at == std::string::npos ? "" : said.substr(at, said.find('\n', at) - at);
        if (set.empty() ||
            (*c.minFilter != '\0' && set.find(std::string("minification ") + c.minFilter + ",") == std::string::npos) ||
            (*c.magFilter != '\0' && set.find(std::string("magnification ") + c.magFilter + ",") == std::string::npos))
            return fail(what + "the sampling library does not say it set the window's filters" +
                        (set.empty() ? " (it says nothing of FILTERS_MIN_FILTER and FILTERS_MAG_FILTER: this build's "
                                       "library does not take them, and the Linux side of this case is missing)"
                                     : ": " + set) +
                        "; the program's standard error: " + said);
    }
    if (anisotropy > 0 && said.find("sampling: anisotropy asked " + std::to_string(anisotropy) +
                                    ", the renderer's most") == std::string::npos)
        return fail(what + "the sampling library did not set anisotropy " + std::to_string(anisotropy) +
                    "; the program's standard error: " + said);
    if (reportsGlError(said))
        return fail(what + "a GL error: " + said);
    return pictures;
}

// How two pictures differ: the pixels, the largest difference of a channel, and where the first
// differing pixel lies.
struct Difference {
    int pixels = 0, most = 0, x = -1, y = -1;
};

Difference differenceOf(const model::Picture &a, const model::Picture &b)
{
    Difference d;
    for (int y = 0; y < a.height && y < b.height; ++y)
        for (int x = 0; x < a.width && x < b.width; ++x) {
            int most = 0;
            for (int c = 0; c < 3; ++c)
                most = std::max(most, std::abs(a.at(x, y)[c] - b.at(x, y)[c]));
            if (most == 0)
                continue;
            if (d.pixels++ == 0) {
                d.x = x;
                d.y = y;
            }
            d.most = std::max(d.most, most);
        }
    return d;
}

// The page of the run, opened anew for each case of a table.
template <typename Case> class PageCases : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(inPrivateNamespaces());
        ASSERT_TRUE(ok(run().started));
        ASSERT_TRUE(run().browser.programsStarted())
            << "the page did not start the programs: " << run().browser.refusal();
        ASSERT_TRUE(ok(run().browser.reload()));
    }
    void TearDown() override
    {
        kept_.keepText("the browser's errors", run().browser.errors());
        if (this->HasFailure())
            kept_.save(failureFolder());
    }

    static web::Browser &browser() { return run().browser; }
    void keep(const std::string &name, const model::Picture &p) { kept_.keep(name, p); }

private:
    FailureReport kept_;
};

// A window of the page switched as a case of the table says.
class Switched : public PageCases<SwitchCase> {
protected:
    const SwitchCase &testCase() const { return GetParam(); }

    // The browser's most anisotropy, which the case asks of both sides.
    int anisotropy()
    {
        if (!testCase().mostAnisotropy)
            return 0;
        const common::Result<web::Browser::Switches> s = browser().switches(testCase().program, testCase().window);
        EXPECT_TRUE(ok(s));
        if (!s)
            return 0;
        EXPECT_FALSE(s->anisotropyOff) << "this browser offers no anisotropic filtering, which the case needs";
        EXPECT_GT(s->mostAnisotropy, 1) << "the browser's most anisotropy";
        return s->mostAnisotropy;
    }

    // Sets the page's window as the case says, and reads it at the start and switchedSteps away,
    // put there by its distance switch.
    std::vector<model::Picture> pageSwitched(int anisotropy)
    {
        const SwitchCase &c = testCase();
        const auto set = [&](const std::string &which, const std::string &value) {
            EXPECT_TRUE(ok(browser().set(c.program, c.window, which, value))) << which << " " << value;
        };
        if (*c.minFilter != '\0')
            set("min", c.minFilter);
        if (*c.magFilter != '\0')
            set("mag", c.magFilter);
        if (c.bias != 0)
            set("bias", biasText(c.bias));
        if (anisotropy > 0)
            set("aniso", std::to_string(anisotropy));
        if (c.levels)
            set("levels", "on");
        std::vector<model::Picture> pictures;
        for (const int steps : {0, switchedSteps}) {
            if (steps != 0)
                set("steps", std::to_string(steps));
            common::Result<model::Picture> p = browser().read(c.program, c.window);
            EXPECT_TRUE(ok(p));
            if (!p)
                return {};
            keep(windowOf(c).title + " in the browser after " + std::to_string(steps), p.value());
            pictures.push_back(std::move(p).value());
        }
        return pictures;
    }
};

// Whether the run's renderer is the one named.
bool runOn(const char *name)
{
    return runRenderer() != nullptr && std::string(runRenderer()->name) == name;
}

// On Mesa's renderers: the Linux build's very pixels under the same switches, or, where the two
// part, within what was measured, for its reason.
class SwitchedOnMesa : public Switched {};

TEST_P(SwitchedOnMesa, TheWindowIsTheLinuxBuildsUnderTheSameSwitches)
{
    const SwitchCase &c = testCase();
    const int most = anisotropy();
    const common::Result<std::vector<model::Picture>> linux = linuxSwitched(c, most);
    ASSERT_TRUE(ok(linux));
    const std::vector<model::Picture> page = pageSwitched(most);
    ASSERT_EQ(page.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const int steps = i == 0 ? 0 : switchedSteps;
        const float distance = model::walk(model::startDistance, -1, steps);
        keep("on Linux after " + std::to_string(steps), linux->at(i));
        const Difference d = differenceOf(page[i], linux->at(i));
        std::printf("%s after %d steps: %d of %d pixels differ, by up to %d\n", c.name, steps, d.pixels,
                    page[i].width * page[i].height, d.most);
        if (most > 0 && runOn("llvmpipe")) {
            // Anisotropic filtering under ANGLE's OpenGL back end on llvmpipe rounds some pixels'
            // sums the other way from llvmpipe's under GLX: by one grey level, in 0.1 to 0.8 % of
            // the pixels as measured (none differ without anisotropy, nor on lavapipe).
            EXPECT_LE(d.most, 1) << "after " << steps << " steps, at (" << d.x << ", " << d.y << ")";
            EXPECT_LE(d.pixels, page[i].width * page[i].height / 100) << "after " << steps << " steps";
            continue;
        }
        std::string allowed;
        EXPECT_TRUE(sameButForTheTie(page[i], linux->at(i), distance, allowed)) << "after " << steps << " steps";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SwitchedOnMesa, ::testing::ValuesIn(switchCases), ByName());

// On SwiftShader, whose sampling is its own: every switch changes the window where it changes the
// Linux build's, and the window stays near the Linux build's under the same switches: its box error
// in every band as the program's own windows' (within a grey level and a tenth), and, with the
// levels coded, the level each pixel reads.
class SwitchedOnSwiftShader : public Switched {};

TEST_P(SwitchedOnSwiftShader, EverySwitchWorksAndTheWindowStaysNearTheLinuxBuilds)
{
    const SwitchCase &c = testCase();
    const model::ProgramRecord &p = *subjectNamed(c.program).program;
    const model::WindowRecord &row = windowOf(c);
    const common::Result<LinuxPictures> &own = linuxPictures(subjectNamed(c.program));
    ASSERT_TRUE(ok(own));
    const common::Result<model::Picture> before = browser().read(c.program, c.window);
    ASSERT_TRUE(ok(before));
    const int most = anisotropy();
    const common::Result<std::vector<model::Picture>> linux = linuxSwitched(c, most);
    ASSERT_TRUE(ok(linux));
    const std::vector<model::Picture> page = pageSwitched(most);
    ASSERT_EQ(page.size(), 2u);
    const bool changesLinux = !(linux->front() == own->startUp.at(row.title));
    EXPECT_EQ(!(page.front() == before.value()), changesLinux)
        << (changesLinux ? "the switch changes the Linux build's window but not the page's"
                         : "the switch changes the page's window but not the Linux build's");
    for (std::size_t i = 0; i < 2; ++i) {
        const int steps = i == 0 ? 0 : switchedSteps;
        const float distance = model::walk(model::startDistance, -1, steps);
        keep("on Linux after " + std::to_string(steps), linux->at(i));
        const model::Picture &got = page[i], &want = linux->at(i);
        if (c.levels) {
            // The level each pixel reads, where both show the plane's coded texture.
            const int levels = model::mipmapLevels(p);
            const model::LevelPicture g = model::readLevels(got, levels), w = model::readLevels(want, levels);
            double sum = 0;
            int both = 0;
            for (int y = 0; y < got.height; ++y)
                for (int x = 0; x < got.width; ++x)
                    if (g.onPlane(x, y) && w.onPlane(x, y)) {
                        sum += std::fabs(g.at(x, y) - w.at(x, y));
                        ++both;
                    }
            ASSERT_GT(both, 0) << "no pixel reads as a level, after " << steps << " steps";
            std::printf("%s after %d steps: levels %.3f apart on average over %d pixels\n", c.name, steps, sum / both,
                        both);
            EXPECT_LT(sum / both, levelsApart) << "after " << steps << " steps";
            continue;
        }
        const model::ExactPicture exact = model::exactPicture(p, got.width, got.height, distance);
        const model::WindowError e = model::windowError(p, exact, got), l = model::windowError(p, exact, want);
        const auto bound = [](double linux) { return 1.0 + 0.1 * linux; };
        std::printf("%s after %d steps: error %.2f here, %.2f on Linux (all depths)\n", c.name, steps, e.all.error,
                    l.all.error);
        // An anisotropic filter's taps along the footprint are the renderer's own (GL asks only that
        // it stay within the footprint): SwiftShader's keep nearer the box picture than llvmpipe's
        // (measured: box error 6.4 and 2.7 in filtergrid's mipmap(linear) at the start and 40 steps
        // away, 12.6 and 21.5 on Linux), so it is held to be no farther from it.
        const auto expectNear = [&](double here, double linux, const std::string &where) {
            if (most > 0)
                EXPECT_LE(here, linux + bound(linux)) << "after " << steps << " steps, " << where;
            else
                EXPECT_NEAR(here, linux, bound(linux)) << "after " << steps << " steps, " << where;
        };
        expectNear(e.all.error, l.all.error, "all depths");
        for (std::size_t b = 0; b < e.bands.size(); ++b)
            if (l.bands[b].pixels > 0)
                expectNear(e.bands[b].error, l.bands[b].error,
                           model::bandName({e.bands[b].nearDepth, e.bands[b].farDepth}));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SwitchedOnSwiftShader, ::testing::ValuesIn(switchCases), ByName());

// The switches on the page itself, on any renderer that draws: where they start, the address that
// holds them, the reset, the distance kept in step with the keys, and the keys on a switch.
class SwitchesOnAnyRenderer : public InTheBrowser {
protected:
    web::Browser::Switches switches(int window)
    {
        common::Result<web::Browser::Switches> s = browser().switches(name(), window);
        EXPECT_TRUE(ok(s));
        return s ? s.value() : web::Browser::Switches{};
    }
    std::string address()
    {
        common::Result<std::string> a = browser().address();
        EXPECT_TRUE(ok(a));
        return a ? a.value() : "?";
    }
    void set(int window, const std::string &which, const std::string &value)
    {
        EXPECT_TRUE(ok(browser().set(name(), window, which, value))) << which << " " << value;
    }
    // A window's filters as the program sets them up, by GL's names.
    static std::pair<std::string, std::string> ownFilters(const model::WindowRecord &row)
    {
        const model::FilterSetUp &f = model::setUpOf(row.mode);
        return {f.minFilter, f.magFilter};
    }
    const model::WindowRecord &row(int window) const
    {
        return program().windows.at(static_cast<std::size_t>(window - 1));
    }
};

TEST_P(SwitchesOnAnyRenderer, EveryWindowsSwitchesStartAsTheProgramHasIt)
{
    for (int i = 1; i <= count(); ++i) {
        const web::Browser::Switches s = switches(i);
        EXPECT_EQ(std::make_pair(s.minFilter, s.magFilter), ownFilters(row(i))) << row(i).title;
        EXPECT_EQ(s.bias, 0) << row(i).title;
        EXPECT_EQ(s.anisotropy, 1) << row(i).title << ": anisotropy off";
        EXPECT_FALSE(s.levels) << row(i).title;
        EXPECT_EQ(s.steps, 0) << row(i).title;
        EXPECT_FALSE(s.changed) << row(i).title << " is marked as changed";
    }
    EXPECT_EQ(address(), "") << "the address of the programs' own settings";
}

TEST_P(SwitchesOnAnyRenderer, TheAddressHoldsEverySwitchAndTheDistanceAndALinkOpensTheSamePage)
{
    const int last = count();
    const int most = switches(1).mostAnisotropy;
    set(1, "min", "GL_NEAREST_MIPMAP_LINEAR");
    set(1, "aniso", std::to_string(most));
    set(2, "mag", "GL_NEAREST");
    set(2, "bias", "-0.75");
    set(last, "levels", "on");
    set(last, "bias", "1.25");
    ASSERT_TRUE(ok(browser().click(name(), 1)));
    ASSERT_TRUE(ok(browser().keys("ArrowDown", 7)));
    const std::string n = name() + ".", l = std::to_string(last);
    const std::string want = n + "steps=7&" + n + "1.min=GL_NEAREST_MIPMAP_LINEAR&" + n +
                             "1.aniso=" + std::to_string(most) + "&" + n + "2.mag=GL_NEAREST&" + n + "2.bias=-0.75&" +
                             n + l + ".bias=1.25&" + n + l + ".levels=on";
    const std::string link = address();
    EXPECT_EQ(link, want) << "the address as the switches and keys left it";
    // Every window drawn at the distance the keys reached, as the link opens them all.
    std::vector<model::Picture> before;
    std::vector<web::Browser::Switches> set;
    for (int i = 1; i <= count(); ++i) {
        ASSERT_TRUE(ok(browser().focus(name(), i)));
        before.push_back(read(i));
        set.push_back(switches(i));
    }
    ASSERT_TRUE(ok(browser().open(link)));
    const common::Result<std::string> ignored = browser().ignored();
    ASSERT_TRUE(ok(ignored));
    EXPECT_EQ(ignored.value(), "") << "the page's own address, in part ignored";
    for (int i = 1; i <= count(); ++i) {
        const web::Browser::Switches s = switches(i), &w = set[static_cast<std::size_t>(i - 1)];
        EXPECT_EQ(s.minFilter + " " + s.magFilter, w.minFilter + " " + w.magFilter) << row(i).title;
        EXPECT_EQ(s.bias, w.bias) << row(i).title;
        EXPECT_EQ(s.anisotropy, w.anisotropy) << row(i).title;
        EXPECT_EQ(s.levels, w.levels) << row(i).title;
        EXPECT_EQ(s.steps, 7) << row(i).title;
        EXPECT_EQ(s.changed, i == 1 || i == 2 || i == last) << row(i).title << "'s mark";
        EXPECT_TRUE(samePicture(read(i), before[static_cast<std::size_t>(i - 1)]))
            << row(i).title << " opened from the link";
        // And the figures under it are those of its switched pixels.
        (void)figures(i, model::walk(model::startDistance, -1, 7));
    }
    EXPECT_EQ(address(), link) << "the link changed as it opened";
}

TEST_P(SwitchesOnAnyRenderer, TheResetGivesBackTheProgramsOwnPixelsAndTakesTheMarkAway)
{
    const int most = switches(1).mostAnisotropy;
    for (int i = 1; i <= count(); ++i) {
        const model::Picture own = read(i);
        const auto [min, mag] = ownFilters(row(i));
        set(i, "min", min == "GL_LINEAR_MIPMAP_NEAREST" ? "GL_NEAREST" : "GL_LINEAR_MIPMAP_NEAREST");
        set(i, "mag", mag == "GL_LINEAR" ? "GL_NEAREST" : "GL_LINEAR");
        set(i, "bias", "1.5");
        set(i, "aniso", std::to_string(most));
        set(i, "levels", "on");
        EXPECT_TRUE(switches(i).changed) << row(i).title << " switched shows no mark";
        EXPECT_FALSE(read(i) == own) << row(i).title << " switched shows its own picture";
        EXPECT_NE(address(), "") << row(i).title << " switched";
        set(i, "reset", "-");
        const web::Browser::Switches s = switches(i);
        EXPECT_EQ(std::make_pair(s.minFilter, s.magFilter), ownFilters(row(i))) << row(i).title;
        EXPECT_EQ(s.bias, 0) << row(i).title;
        EXPECT_EQ(s.anisotropy, 1) << row(i).title;
        EXPECT_FALSE(s.levels) << row(i).title;
        EXPECT_FALSE(s.changed) << row(i).title << " reset is still marked";
        EXPECT_TRUE(samePicture(read(i), own)) << row(i).title << " reset";
    }
    EXPECT_EQ(address(), "") << "every window reset";
}

TEST_P(SwitchesOnAnyRenderer, TheDistanceSwitchIsKeptInStepWithTheKeysBothWays)
{
    const std::string other = name() == "filtergrid" ? "filterrow" : "filtergrid";
    ASSERT_TRUE(ok(browser().click(name(), 1)));
    ASSERT_TRUE(ok(browser().keys("ArrowDown", 5)));
    EXPECT_EQ(switches(1).steps, 5) << "after 5 Down keys";
    // The others show where they were drawn, as their pictures do, until they are drawn anew.
    EXPECT_EQ(switches(2).steps, 0);
    ASSERT_TRUE(ok(browser().focus(name(), 2)));
    EXPECT_EQ(switches(2).steps, 5) << "focused";
    const long keys = state(2).keys;
    set(2, "steps", "17");
    EXPECT_EQ(switches(2).steps, 17);
    EXPECT_EQ(state(2).keys, keys) << "the switch went through the keys";
    EXPECT_EQ(address(), name() + ".steps=17");
    ASSERT_TRUE(ok(browser().click(name(), 1)));
    EXPECT_EQ(switches(1).steps, 17) << "drawn anew once clicked";
    ASSERT_TRUE(ok(browser().keys("ArrowDown", 3)));
    EXPECT_EQ(switches(1).steps, 20) << "3 Down keys after the switch's 17";
    EXPECT_EQ(address(), name() + ".steps=20");
    // 17 by the switch and 3 keys are 20 presses: the switch's 20 shows the same pixels.
    const model::Picture keyed = read(1);
    set(1, "steps", "0");
    set(1, "steps", "20");
    EXPECT_TRUE(samePicture(read(1), keyed)) << "the switch's 20 steps against 17 and 3 keys";
    ASSERT_TRUE(ok(browser().keys("ArrowUp", 20)));
    EXPECT_EQ(switches(1).steps, 0) << "20 Up keys back";
    const common::Result<web::Browser::Switches> others = browser().switches(other, 1);
    ASSERT_TRUE(ok(others));
    EXPECT_EQ(others->steps, 0) << other << " moved with " << name();
    set(1, "steps", "98");
    ASSERT_TRUE(ok(browser().click(name(), 1)));
    ASSERT_TRUE(ok(browser().keys("ArrowDown", 1, 1)));
    EXPECT_EQ(switches(1).steps, 98) << "Down past the far end, set by the switch";
}

TEST_P(SwitchesOnAnyRenderer, AnArrowKeyOnASwitchChangesTheSwitchNotThePlane)
{
    const web::WindowState before = state(1);
    // The page scrolled once to the switch the focus goes to, and by no key on it.
    const auto pressOn = [&](const std::string &which, const std::string &key, int count) {
        ASSERT_TRUE(ok(browser().press(name(), 1, which, key, 0)));
        const common::Result<std::pair<long, long>> at = browser().scroll();
        ASSERT_TRUE(ok(at));
        ASSERT_TRUE(ok(browser().press(name(), 1, which, key, count)));
        const common::Result<std::pair<long, long>> now = browser().scroll();
        ASSERT_TRUE(ok(now));
        EXPECT_EQ(now.value(), at.value()) << key << " on the " << which << " switch scrolled the page";
    };
    const std::string own = switches(1).minFilter;
    pressOn("min", "ArrowDown", 1);
    const web::Browser::Switches s = switches(1);
    EXPECT_NE(s.minFilter, own) << "ArrowDown on the minification filter left it";
    EXPECT_EQ(s.steps, 0) << "ArrowDown on the minification filter moved the plane";
    pressOn("steps", "ArrowRight", 2);
    EXPECT_EQ(switches(1).steps, 2) << "two ArrowRight on the distance";
    EXPECT_EQ(state(1).keys, before.keys) << "the window took the keys on its switches";
    for (int i = 2; i <= count(); ++i)
        EXPECT_EQ(state(i).draws, 1) << row(i).title << " drawn by keys on another window's switches";
    // The distance's two steps are two Down keys' pixels.
    const model::Picture stepped = read(1);
    set(1, "steps", "0");
    ASSERT_TRUE(ok(browser().click(name(), 1)));
    ASSERT_TRUE(ok(browser().keys("ArrowDown", 2)));
    EXPECT_TRUE(samePicture(read(1), stepped)) << "2 Down keys against the distance's 2 steps";
}

TEST_P(SwitchesOnAnyRenderer, WithoutAnisotropicFilteringItsSwitchSaysSoAndStaysOff)
{
    ASSERT_TRUE(ok(browser().open(name() + ".1.aniso=2", true)));
    for (int i = 1; i <= count(); ++i) {
        const web::Browser::Switches s = switches(i);
        EXPECT_TRUE(s.anisotropyOff) << row(i).title << ": the switch can be moved";
        EXPECT_FALSE(s.changed) << row(i).title;
    }
    const common::Result<std::string> ignored = browser().ignored();
    ASSERT_TRUE(ok(ignored));
    EXPECT_NE(ignored->find("\"" + name() + ".1.aniso=2\" (this browser offers no anisotropic filtering)"),
              std::string::npos)
        << ignored.value();
    EXPECT_FALSE(browser().set(name(), 1, "aniso", "2")) << "the switch took a degree";
    ASSERT_TRUE(ok(browser().open("")));
}

TEST_P(SwitchesOnAnyRenderer, OnAPageOfAThousandPixelsOrMoreEveryWindowKeepsItsSizeFilterrowsInOneRow)
{
    struct Restore {
        ~Restore() { (void)browser().viewport(1280, 720); }
    } restore;
    for (const int width : {1000, 1400}) {
        ASSERT_TRUE(ok(browser().viewport(width, 720)));
        std::vector<std::pair<int, int>> places;
        for (int i = 1; i <= count(); ++i) {
            const common::Result<web::Browser::Canvas> c = browser().canvas(name(), i);
            ASSERT_TRUE(ok(c));
            EXPECT_EQ(std::make_pair(c->shownWidth, c->shownHeight), std::make_pair(row(i).width, row(i).height))
                << row(i).title << " on a page " << width << " wide";
            const common::Result<std::pair<int, int>> at = browser().place(name(), i);
            ASSERT_TRUE(ok(at));
            places.push_back(at.value());
        }
        if (name() != "filterrow")
            continue;
        for (std::size_t i = 1; i < places.size(); ++i) {
            EXPECT_EQ(places[i].second, places[0].second)
                << row(static_cast<int>(i) + 1).title << " not in the first one's row, on a page " << width << " wide";
            EXPECT_GT(places[i].first, places[i - 1].first);
        }
        EXPECT_LE(places.back().first + row(count()).width, width) << "past the page's right edge";
    }
}

INSTANTIATE_TEST_SUITE_P(Page, SwitchesOnAnyRenderer, ::testing::ValuesIn(harness::subjects()), subjectName);

// An address with parts the page does not know: it opens with those parts at the program's own
// settings, names each in a line, and takes the rest. Each case's part is given with two good ones.
struct BadPart {
    const char *name;
    const char *part;     // "MOST+1" stands for a degree one above the browser's most
    const char *why;      // what the page's line says of it
    const char *applied;  // a good part of filtergrid's window 2 given before it, or ""
};
PRINT_CASE_BY_NAME(BadPart)

// clang-format off
const BadPart badParts[] = {
    // name                          part                                        why, and a part given before it
    {"an unknown filter",            "filtergrid.2.min=GL_CUBIC",                "not a minification filter", ""},
    {"a mipmapped magnification",    "filtergrid.2.mag=GL_LINEAR_MIPMAP_LINEAR", "not a magnification filter", ""},
    {"a bias out of range",          "filtergrid.2.bias=3.25",                   "not a bias of -3 to +3 in quarter steps", ""},
    {"a bias off the quarter steps", "filtergrid.2.bias=0.3",                    "not a bias of -3 to +3 in quarter steps", ""},
    {"a bias that is no number",     "filtergrid.2.bias=1e0",                    "not a bias of -3 to +3 in quarter steps", ""},
    {"a degree above the most",      "filtergrid.2.aniso=MOST+1",                "not a degree of 1 to", ""},
    {"a degree of 0",                "filtergrid.2.aniso=0",                     "not a degree of 1 to", ""},
    {"a distance past the far end",  "filtergrid.steps=99",                      "not a distance (0 to 98 presses of Down)", ""},
    {"a distance not whole",         "filtergrid.steps=2.5",                     "not a distance (0 to 98 presses of Down)", ""},
    {"a window there is not",        "filtergrid.5.min=GL_LINEAR",               "filtergrid has no window 5", ""},
    {"a program there is not",       "filterblur.steps=3",                       "not a part this page knows", ""},
    {"a switch there is not",        "filtergrid.2.sharpness=9",                 "not a part this page knows", ""},
    {"level colours neither on nor off", "filtergrid.2.levels=yes",              "not on or off", ""},
    {"junk",                         "%E0%A4%A",                                 "not readable", ""},
    {"no value",                     "filtergrid",                               "not a name=value part", ""},
    {"a part given twice",           "filtergrid.2.bias=-1",                     "given before", "filtergrid.2.bias=1"},
};
// clang-format on

class ABadAddress : public PageCases<BadPart> {};

TEST_P(ABadAddress, OpensWithThatPartAsTheProgramHasItAndSaysSo)
{
    const BadPart &bad = GetParam();
    const common::Result<web::Browser::Switches> first = browser().switches("filtergrid", 2);
    ASSERT_TRUE(ok(first));
    const common::Result<model::Picture> own = browser().read("filtergrid", 2);
    ASSERT_TRUE(ok(own));
    std::string part = bad.part;
    const std::size_t most = part.find("MOST+1");
    if (most != std::string::npos)
        part.replace(most, 6, std::to_string(first->mostAnisotropy + 1));
    const std::string good = "filterrow.steps=10&filterrow.2.min=GL_NEAREST";
    const std::string hash = good + "&" + (*bad.applied != '\0' ? std::string(bad.applied) + "&" : "") + part;
    ASSERT_TRUE(ok(browser().open(hash)));
    const common::Result<std::string> said = browser().ignored();
    ASSERT_TRUE(ok(said));
    EXPECT_NE(said->find("\"" + part + "\" (" + std::string(bad.why)), std::string::npos)
        << "the page's line: " << said.value();
    EXPECT_EQ(said->find("filterrow"), std::string::npos) << "good parts named as ignored: " << said.value();
    // The good parts taken.
    for (int i = 1; i <= 3; ++i) {
        const common::Result<web::Browser::Switches> s = browser().switches("filterrow", i);
        ASSERT_TRUE(ok(s));
        EXPECT_EQ(s->steps, 10) << "filterrow's window " << i;
        EXPECT_EQ(s->changed, i == 2) << "filterrow's window " << i;
    }
    const common::Result<web::Browser::Switches> row2 = browser().switches("filterrow", 2);
    ASSERT_TRUE(ok(row2));
    EXPECT_EQ(row2->minFilter, "GL_NEAREST");
    // The window the bad part names, as the program has it (or as the good part before it set it).
    const common::Result<web::Browser::Switches> s = browser().switches("filtergrid", 2);
    ASSERT_TRUE(ok(s));
    EXPECT_EQ(s->minFilter + " " + s->magFilter, first->minFilter + " " + first->magFilter);
    EXPECT_EQ(s->bias, *bad.applied != '\0' ? 1.0 : 0.0);
    EXPECT_EQ(s->anisotropy, first->anisotropy);
    EXPECT_EQ(s->levels, first->levels);
    EXPECT_EQ(s->steps, 0);
    if (*bad.applied == '\0') {
        EXPECT_FALSE(s->changed);
        const common::Result<model::Picture> shown = browser().read("filtergrid", 2);
        ASSERT_TRUE(ok(shown));
        EXPECT_TRUE(samePicture(shown.value(), own.value())) << "filtergrid's window 2";
    }
    const common::Result<std::string> address = browser().address();
    ASSERT_TRUE(ok(address));
    EXPECT_EQ(address.value(), hash) << "the address changed as the page opened";
}

INSTANTIATE_TEST_SUITE_P(Page, ABadAddress, ::testing::ValuesIn(badParts), ByName());

// On any renderer that draws: what follows each window's figures (the plot of its lens, the
// magnifier, the walk and the download), held to the model compiled natively, of the window's own
// pixels as the page read them.
class FiguresBesideTheWindows : public InTheBrowser {
protected:
    // Down keys into the first window from the start, after a click on it.
    void down(int keys)
    {
        if (keys == 0)
            return;
        ASSERT_TRUE(ok(browser().click(name(), 1)));
        ASSERT_TRUE(ok(browser().keys("ArrowDown", keys)));
    }

    // A fresh folder of the run's for what the browser writes.
    std::string folder(const std::string &what)
    {
        static int made = 0;
        const std::string path = run().folder->path() + "/" + what + "-" + std::to_string(++made);
        EXPECT_EQ(mkdir(path.c_str(), 0700), 0) << path << ": " << std::strerror(errno);
        return path;
    }
};

// The model's binning, the same function the quality tool's plots take their data from.
std::vector<model::FrequencyBin> curveOf(const model::WindowLens &l)
{
    return model::byFrequency(l);
}

// The page draws the model's numbers, sent as text to the last bit of their doubles; the model
// compiled to wasm runs on another libm than the native one, whose sines and logarithms may differ
// in the last bit, so a bin's figures are held to a few parts in 10^12 of their scale.
constexpr double sameKept = 1e-12, sameAliasing = 1e-9, sameFrequency = 1e-12;

// That points, each (value, where it is drawn), lie on one straight line, rising or falling as asked:
// the plot's scale is one scale. Fewer than two points, or all of one value, tell no scale.
void expectOnAScale(const std::vector<std::pair<double, double>> &points, bool rising, const std::string &what)
{
    if (points.size() < 2)
        return;
    auto low = points.front(), high = points.front();
    for (const auto &p : points) {
        low = p.first < low.first ? p : low;
        high = p.first > high.first ? p : high;
    }
    if (high.first - low.first < 1e-9)
        return;
    const double slope = (high.second - low.second) / (high.first - low.first);
    EXPECT_EQ(slope > 0, rising) << what << ": drawn the wrong way up";
    for (const auto &p : points)
        EXPECT_NEAR(p.second, low.second + slope * (p.first - low.first), 0.01)
            << what << ": the point of " << p.first << " is off the scale";
}

struct PlotMoment {
    const char *name;
    int down;         // Down keys into the first window before the plots are looked at
    bool allWindows;  // every window (which all still show the start), or the keyed one alone
};
// clang-format off
const PlotMoment plotMoments[] = {
    // name                      Down keys                 every window
    {"at the start",             0,                        true},
    {"after 40 Down keys",       keyedSteps,               false},
    {"at the far bound",         model::farthestSteps(),   false},
};
// clang-format on

TEST_P(FiguresBesideTheWindows, ThePlotsPointsAreTheLensRowsBinnedNativelyForTheSamePixels)
{
    int pressed = 0;
    for (const PlotMoment &m : plotMoments) {
        SCOPED_TRACE(m.name);
        down(m.down - pressed);
        pressed = m.down;
        const float distance = model::walk(model::startDistance, -1, m.down);
        for (int i = 1; i <= (m.allWindows ? count() : 1); ++i) {
            const std::string &title = program().windows[static_cast<std::size_t>(i - 1)].title;
            const common::Result<web::Plot> plot = browser().plot(name(), i);
            ASSERT_TRUE(ok(plot));
            EXPECT_EQ(static_cast<float>(plot->distance), distance) << title << ": a plot of another distance";
            const model::Picture shown = read(i);
            const figures::Yardsticks y = figures::yardsticksOf(program(), shown.width, shown.height, distance);
            const figures::Measure measured = figures::measure(y, shown);
            std::vector<std::pair<double, double>> xs;
            for (const auto &[series, lens] :
                 {std::make_pair("window", &measured.lens), std::make_pair("box", &y.boxLens)})
                for (const char *figure : {"kept", "aliasing"}) {
                    const bool kept = std::string(figure) == "kept";
                    std::vector<model::FrequencyBin> want;
                    for (const model::FrequencyBin &b : curveOf(*lens))
                        if (!kept || b.figures.keptPixels > 0)
                            want.push_back(b);
                    std::vector<web::PlotPoint> got;
                    for (const web::PlotPoint &p : plot->points)
                        if (p.series == series && p.figure == figure)
                            got.push_back(p);
                    const std::string what = title + ", " + series + ", " + figure;
                    // Kept is known only where a row holds the fundamental, which none may; every
                    // fitted row has its aliasing.
                    if (!kept) {
                        ASSERT_FALSE(want.empty()) << what << ": the model bins no row";
                    }
                    ASSERT_EQ(got.size(), want.size()) << what << ": a point a bin";
                    std::vector<std::pair<double, double>> ys;
                    for (std::size_t b = 0; b < want.size(); ++b) {
                        const model::FrequencyBin &w = want[b];
                        const web::PlotPoint &g = got[b];
                        EXPECT_EQ(g.bin, w.bin) << what;
                        EXPECT_NEAR(g.frequency, w.middle, sameFrequency * w.middle) << what << ", bin " << w.bin;
                        EXPECT_EQ(g.pixels, static_cast<long>(w.figures.pixels)) << what << ", bin " << w.bin;
                        EXPECT_NEAR(g.value, kept ? w.figures.kept : w.figures.aliasing, kept ? sameKept : sameAliasing)
                            << what << ", bin " << w.bin;
                        ys.emplace_back(g.value, g.y);
                        xs.emplace_back(std::log(g.frequency), g.x);
                    }
                    expectOnAScale(ys, false, what + ", up the panel");
                }
            expectOnAScale(xs, true, title + ", along the frequencies");
            // The half-cycle line where the frequency scale puts 0.5 cycles per pixel, in both panels.
            ASSERT_EQ(plot->halfCycle.size(), 2u) << title;
            for (const double half : plot->halfCycle) {
                std::vector<std::pair<double, double>> withHalf = xs;
                withHalf.emplace_back(std::log(0.5), half);
                expectOnAScale(withHalf, true, title + ", the half-cycle line");
            }
        }
    }
}

struct PointerAt {
    const char *name;
    double x, y;  // a share of the window's width and height, from its top left
};
// clang-format off
const PointerAt pointers[] = {
    // name                                        x       y
    {"the middle",                                 0.5,    0.5},
    {"the near edge, where the stripes are wide",  0.5,    0.97},
    {"the top left pixel",                         0,      0},
    {"the bottom right pixel",                     1,      1},
    {"the bottom row, left of the middle",         0.2,    1},
};
// clang-format on

TEST_P(FiguresBesideTheWindows, TheMagnifierShowsThePixelsUnderThePointerAsTheyAreUnsmoothed)
{
    down(keyedSteps / 4);
    unsigned char outside[3] = {0, 0, 0};
    for (int i = 1; i <= count(); ++i) {
        const std::string &title = program().windows[static_cast<std::size_t>(i - 1)].title;
        const model::Picture shown = read(i);
        // What the user sees of the window is the picture read back that the magnifier takes.
        const std::string shot = folder("shot") + "/window.png";
        ASSERT_TRUE(ok(browser().shot("#" + name() + "-" + std::to_string(i), shot)));
        const common::Result<model::Picture> seen = pictures::readPng(shot);
        ASSERT_TRUE(ok(seen));
        EXPECT_TRUE(samePicture(seen.value(), shown)) << title << ": the page shows other pixels than it reads back";
        for (const PointerAt &at : pointers) {
            const int x = std::min(shown.width - 1, static_cast<int>(at.x * shown.width));
            const int y = std::min(shown.height - 1, static_cast<int>(at.y * shown.height));
            const std::string where = title + ", the pointer on " + at.name;
            const common::Result<web::Magnifier> m = browser().point(name(), i, x, y);
            ASSERT_TRUE(ok(m)) << where;
            std::copy(m->outside, m->outside + 3, outside);
            const int cells = 2 * m->radius + 1, size = cells * m->zoom;
            ASSERT_GE(m->zoom, 4) << where << ": hardly enlarged";
            ASSERT_EQ(std::make_pair(m->picture.width, m->picture.height), std::make_pair(size, size)) << where;
            EXPECT_EQ(std::make_pair(m->shownWidth, m->shownHeight), std::make_pair(size, size))
                << where << ": laid out at another size than its own, which the browser would resample";
            int wrong = 0, outside = 0;
            std::string first;
            for (int py = 0; py < size; ++py)
                for (int px = 0; px < size; ++px) {
                    const int wx = x + px / m->zoom - m->radius, wy = y + py / m->zoom - m->radius;
                    const bool in = wx >= 0 && wy >= 0 && wx < shown.width && wy < shown.height;
                    const unsigned char *want = in ? shown.at(wx, wy) : m->outside;
                    const unsigned char *got = m->picture.at(px, py);
                    outside += in ? 0 : 1;
                    if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) {
                        if (wrong++ == 0)
                            first = "(" + std::to_string(px) + ", " + std::to_string(py) + ") shows " +
                                    std::to_string(got[0]) + " where the window's (" + std::to_string(wx) + ", " +
                                    std::to_string(wy) + ") is " + std::to_string(want[0]);
                    }
                }
            EXPECT_EQ(wrong, 0) << where << ": " << wrong << " of the magnifier's pixels are not the window's "
                                << "under it, each a square of " << m->zoom << ", first " << first;
            const bool atAnEdge =
                x < m->radius || y < m->radius || x >= shown.width - m->radius || y >= shown.height - m->radius;
            EXPECT_EQ(outside > 0, atAnEdge) << where << ": the cells beyond the window";
            if (i == 1 && at.x == 0.5 && at.y == 0.5) {
                const std::string magnified = folder("shot") + "/magnifier.png";
                ASSERT_TRUE(ok(browser().shot("#magnifier-view", magnified)));
                const common::Result<model::Picture> onScreen = pictures::readPng(magnified);
                ASSERT_TRUE(ok(onScreen));
                EXPECT_TRUE(samePicture(onScreen.value(), m->picture)) << where << ": the magnifier as shown";
            }
        }
        // The cells beyond the edge are of a colour no window shows, so they cannot be taken for it.
        for (int py = 0; py < shown.height; ++py)
            for (int px = 0; px < shown.width; ++px) {
                const unsigned char *c = shown.at(px, py);
                ASSERT_FALSE(c[0] == outside[0] && c[1] == outside[1] && c[2] == outside[2])
                    << title << " shows the magnifier's colour beyond the window";
            }
    }
}

struct WalkCase {
    const char *name;
    int stopAfter;  // steps away after which the walk's button is clicked again; -1 never
};
// clang-format off
const WalkCase walkCases[] = {
    // name                               stopped after
    {"to the far bound and back",         -1},
    {"stopped 10 steps away",             10},
};
// clang-format on

TEST_P(FiguresBesideTheWindows, TheWalkGoesToTheFarBoundAndBackItsFiguresFollowingEveryStep)
{
    for (const WalkCase &c : walkCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ok(browser().reload()));
        const common::Result<web::Walked> w = browser().walk(name(), 1, c.stopAfter);
        ASSERT_TRUE(ok(w));
        // Each step's figures, in order: away from the start a Down at a time, back an Up at a time.
        std::vector<float> want;
        float d = model::startDistance;
        for (int k = 0; k < w->away; ++k)
            want.push_back(d = model::nextDistance(d, -1));
        for (int k = 0; k < w->back; ++k)
            want.push_back(d = model::nextDistance(d, +1));
        if (c.stopAfter < 0) {
            EXPECT_EQ(w->state, "done");
            EXPECT_EQ(w->away, model::farthestSteps()) << "not the far bound";
            EXPECT_EQ(w->back, w->away) << "not as many steps back";
            EXPECT_EQ(model::walk(model::startDistance, -1, w->away), model::farthestDistance());
        } else {
            EXPECT_EQ(w->state, "stopped");
            // The click comes a few steps after the one it waited for, as a user's would: the walk
            // stops at the next step, short of the far bound.
            EXPECT_GE(w->away, c.stopAfter);
            EXPECT_LT(w->away, model::farthestSteps());
            EXPECT_EQ(w->back, 0);
        }
        ASSERT_EQ(w->distances.size(), want.size()) << "not one figures a step";
        for (std::size_t k = 0; k < want.size(); ++k)
            EXPECT_EQ(w->distances[k], want[k]) << "the figures of step " << k + 1;
        // The program is where the walk left it: the figures are of its pixels there, and the keys
        // go on from there.
        (void)figures(1, d);
        ASSERT_TRUE(ok(browser().click(name(), 1)));
        ASSERT_TRUE(ok(browser().keys("ArrowDown", 1)));
        (void)figures(1, model::nextDistance(d, -1));
    }
}

// A download's lines (browser.mjs): by their kind, each line's rest.
std::multimap<std::string, std::string> byKind(const std::vector<std::string> &lines)
{
    std::multimap<std::string, std::string> kinds;
    for (const std::string &l : lines) {
        const std::size_t space = l.find(' ');
        kinds.emplace(l.substr(0, space), space == std::string::npos ? "" : l.substr(space + 1));
    }
    return kinds;
}

TEST_P(FiguresBesideTheWindows, TheDownloadedFiguresAreTheTablesAndTheLensRowsOfEveryWindow)
{
    down(keyedSteps);
    // The page's switches say each window's settings: the last window's switched as a user does.
    const int switched = count();
    ASSERT_TRUE(ok(browser().set(name(), switched, "min", "GL_LINEAR")));
    ASSERT_TRUE(ok(browser().set(name(), switched, "bias", "0.5")));
    const common::Result<std::vector<std::string>> json = browser().download("json", folder("download"));
    const common::Result<std::vector<std::string>> csv = browser().download("csv", folder("download"));
    ASSERT_TRUE(ok(json));
    ASSERT_TRUE(ok(csv));
    EXPECT_EQ(json.value(), csv.value()) << "the CSV and the JSON hold other figures";
    const std::multimap<std::string, std::string> lines = byKind(json.value());
    ASSERT_EQ(lines.count("renderer"), 1u);
    EXPECT_EQ(lines.find("renderer")->second, browser().renderer());
    // Both programs' windows, this one's each once.
    EXPECT_EQ(lines.count("window"), model::filtergrid.windows.size() + model::filterrow.windows.size());
    for (int i = 1; i <= count(); ++i) {
        const model::WindowRecord &row = program().windows[static_cast<std::size_t>(i - 1)];
        const std::string at = name() + " " + std::to_string(i) + " ";
        // The switched window drew again at the distance the keys left, as any draw of it does.
        const float distance =
            i == 1 || i == switched ? model::walk(model::startDistance, -1, keyedSteps) : model::startDistance;
        SCOPED_TRACE(row.title);
        std::vector<std::string> windowLines, settings, bands;
        std::map<int, std::map<std::string, std::string>> lens;
        for (const auto &[kind, rest] : lines) {
            if (rest.rfind(at, 0) != 0)
                continue;
            const std::string line = rest.substr(at.size());
            if (kind == "window")
                windowLines.push_back(line);
            else if (kind == "setting")
                settings.push_back(line);
            else if (kind == "band")
                bands.push_back(line);
            else if (kind == "lens") {
                std::istringstream words(line);
                int r = 0;
                std::string figure, value;
                words >> r >> figure;
                std::getline(words >> std::ws, value);
                lens[r][figure] = value;
            }
        }
        ASSERT_EQ(windowLines.size(), 1u);
        std::istringstream windowWords(windowLines.front());
        float got = 0;
        windowWords >> got;
        EXPECT_EQ(got, distance) << "the figures' distance";
        std::string from;
        std::getline(windowWords >> std::ws, from);
        const model::FilterSetUp &s = model::setUpOf(row.mode);
        const std::vector<std::string> wantSettings = {
            std::string("minification filter\t") + (i == switched ? "GL_LINEAR" : s.minFilter),
            std::string("magnification filter\t") + s.magFilter,
            i == switched ? "level-of-detail bias\t0.5" : "level-of-detail bias\t0", "anisotropy\t1",
            "level colours\toff"};
        EXPECT_EQ(from, "the page's switches\t" + row.title);
        EXPECT_EQ(settings, wantSettings) << "the window's settings";
        // The band figures as the window's table shows them, in its order.
        const std::map<std::string, std::vector<std::string>> table = figures(i, distance);
        const common::Result<web::Figures> shownTable = browser().figures(name(), i);
        ASSERT_TRUE(ok(shownTable));
        std::vector<std::string> bandNames;
        for (const model::Band &b : model::bandsOf(program()))
            bandNames.push_back(model::bandName(b));
        bandNames.emplace_back("all");
        std::vector<std::string> wantBands;
        for (const std::vector<std::string> &r : shownTable->rows)
            for (std::size_t b = 1; b < r.size(); ++b)
                wantBands.push_back(bandNames.at(b - 1) + "\t" + r.front() + "\t" + r[b]);
        EXPECT_FALSE(table.empty());
        EXPECT_EQ(bands, wantBands) << "the band figures are not the table's";
        // The lens's rows, every figure of every fitted row, as the model gives them natively.
        const model::Picture shown = read(i);
        const figures::Measure m =
            figures::measure(figures::yardsticksOf(program(), shown.width, shown.height, distance), shown);
        ASSERT_FALSE(m.lens.rows.empty());
        EXPECT_EQ(lens.size(), m.lens.rows.size()) << "a lens row a fitted row";
        for (const model::LensRow &r : m.lens.rows) {
            const auto it = lens.find(r.row);
            ASSERT_NE(it, lens.end()) << "row " << r.row << " missing";
            const std::map<std::string, std::string> &f = it->second;
            const auto number = [&](const char *figure) {
                const auto v = f.find(figure);
                return v == f.end() || v->second.empty() ? std::nan("") : std::stod(v->second);
            };
            const std::string what = "row " + std::to_string(r.row);
            EXPECT_EQ(f.size(), 8u) << what << ": its figures";
            EXPECT_NEAR(number("depth"), r.depth, 1e-12 * r.depth) << what;
            EXPECT_NEAR(number("frequency"), r.frequency, sameFrequency * r.frequency) << what;
            EXPECT_EQ(number("harmonics"), r.harmonics) << what;
            EXPECT_EQ(number("pixels"), static_cast<double>(r.figures.pixels)) << what;
            EXPECT_NEAR(number("mean"), r.figures.mean, sameAliasing) << what;
            EXPECT_NEAR(number("aliasing"), r.figures.aliasing, sameAliasing) << what;
            if (r.figures.fundamental) {
                EXPECT_NEAR(number("kept"), r.figures.kept, sameKept) << what;
                EXPECT_NEAR(number("shift"), r.figures.shift, 1e-9) << what;
            } else {
                EXPECT_TRUE(std::isnan(number("kept")) && std::isnan(number("shift")))
                    << what << ": kept and shift where the row does not hold the fundamental";
            }
        }
    }
}

INSTANTIATE_FOR_EACH_PROGRAM(FiguresBesideTheWindows);

// The page's benchmark, which holds nothing to a bound: run by tests/web/bench.sh alone (no ctest
// run names it), on ANGLE on lavapipe, it prints what a window's key costs, from the key until the
// page has the window's figures and plot anew (the draw, the read-back, the measure and the plot),
// and the page's start, from its address until every window's figures and plot are on it.
double median(std::vector<double> v)
{
    if (v.empty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

TEST(Benchmark, AWindowsKeyOrSwitchToItsFiguresAndPlotAndThePagesStart)
{
    constexpr int keys = 20, starts = 7;
    ASSERT_TRUE(inPrivateNamespaces());
    ASSERT_TRUE(ok(run().started));
    web::Browser &b = run().browser;
    ASSERT_TRUE(b.programsStarted()) << b.refusal();
    std::printf("The page on %s; medians, in ms:\n\n", b.renderer().c_str());
    std::printf("| window | pixels | key to its figures and plot anew (of %d) | the key's draw alone |\n", keys);
    std::printf("|---|---|---|---|\n");
    for (const model::ProgramRecord *p : {&model::filtergrid, &model::filterrow}) {
        const model::WindowRecord &w = p->windows.front();
        const auto times = b.benchKeys(p->name, 1, keys);
        ASSERT_TRUE(ok(times));
        std::printf("| %s, %s | %d x %d | %.1f | %.1f |\n", p->name.c_str(), w.title.c_str(), w.width, w.height,
                    median(times->first), median(times->second));
    }
    std::printf("\n| window | pixels | its minification filter switched, to its figures and plot anew (of %d) |\n",
                keys);
    std::printf("|---|---|---|\n");
    for (const model::ProgramRecord *p : {&model::filtergrid, &model::filterrow}) {
        const model::WindowRecord &w = p->windows.back();
        const common::Result<std::vector<double>> times =
            b.benchSwitch(p->name, static_cast<int>(p->windows.size()), keys);
        ASSERT_TRUE(ok(times));
        std::printf("| %s, %s | %d x %d | %.1f |\n", p->name.c_str(), w.title.c_str(), w.width, w.height,
                    median(times.value()));
    }
    const common::Result<std::vector<double>> opened = b.benchStart(starts);
    ASSERT_TRUE(ok(opened));
    std::printf("\nThe page from its address to every window's figures and plot on it: %.0f ms, the median of %d "
                "(the first: %.0f ms)\n",
                median(opened.value()), starts, opened->front());
}

// A browser with WebGL turned off: the page says so, and shows no windows.
TEST(WithoutWebGL, ThePageSaysInPlainWordsThatTheBrowserGivesItNoWebGL)
{
    ASSERT_TRUE(inPrivateNamespaces());
    ASSERT_TRUE(ok(run().started));
    EXPECT_FALSE(run().browser.programsStarted()) << "the programs started on " << run().browser.renderer();
    EXPECT_NE(run().browser.refusal().find("no WebGL"), std::string::npos) << run().browser.refusal();
    const common::Result<std::string> said = run().browser.message();
    ASSERT_TRUE(ok(said));
    EXPECT_EQ(said.value(), run().browser.refusal()) << "the message is not shown on the page";
    for (const char *program : {"filtergrid", "filterrow"})
        EXPECT_FALSE(run().browser.canvas(program, 1)) << program << " has a window on the page";
}

}  // namespace
