// SPDX-License-Identifier: MIT
// The programs on their web page, in a real browser (Chromium through puppeteer-core), held against
// the Linux build on a plain private Xvfb. One renderer a run (FILTERS_WEB_RENDERER): on Mesa's
// lavapipe and llvmpipe every window shows the Linux build's very pixels, at the start, after a
// click and Down keys, and at sampled distances of the walk, and the figures under the windows are
// the quality tool's; on SwiftShader, which samples textures its own way, the page works all the
// same and every window's error stays near the Linux build's; with no WebGL the page says so. On
// every renderer: the windows and their captions, keys to the focused window alone, Up at the start
// doing nothing, no key scrolling the page, and the figures being the model's of each window's own
// pixels. The run's namespaces (tests/desktops/private.sh) hold the server and the browser, so
// that nothing of either outlives it.
#include "desktops.h"
#include "figures.h"
#include "page.h"
#include "paths.h"

#include "reference.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>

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
