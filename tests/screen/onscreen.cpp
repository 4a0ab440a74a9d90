// Fixture of the on-screen tests; see onscreen.h.
#include "onscreen.h"

#include <filesystem>

#ifndef FAILURE_DIR
#define FAILURE_DIR "."
#endif

void OnScreen::SetUp()
{
    ASSERT_TRUE(session.startServer()) << session.error();
}

void OnScreen::TearDown()
{
    // Only a failed test that looked at something writes pictures, so passing runs leave no PNGs
    // behind.
    if (HasFailure() && !looked_.empty()) {
        const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string dir = FAILURE_DIR;
        std::error_code ignored;
        std::filesystem::create_directories(dir, ignored);
        // The counter follows the order of looking and keeps two pictures of one window from
        // sharing a file name.
        int n = 0;
        for (const auto &l : looked_) {
            const std::string path = dir + "/" + xcap::fileName(std::string(t->test_suite_name()) + "-" + t->name()) +
                                     "-" + std::to_string(++n) + "-" + xcap::fileName(l.first) + ".png";
            std::string error;
            if (xcap::writePng(path, l.second, error))
                std::printf("saved the window looked at: %s\n", path.c_str());
            else
                std::printf("could not save %s: %s\n", path.c_str(), error.c_str());
        }
    }
    // Ending through a window close lets the sanitizers' exit checks (leaks) run.
    session.closeProgram();
    // Read after the close, because leak reports are printed at exit; reading earlier would miss
    // them.
    const std::string err = session.programStderr();
    if (!err.empty())
        std::printf("program's stderr: %s\n", err.c_str());
    // Under the sanitizers, any report fails the test, whatever the test itself looked at.
    for (const char *report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
        EXPECT_EQ(err.find(report), std::string::npos) << "the program's stderr holds a sanitizer report";
    session.stop();
}

void OnScreen::launch(const std::vector<std::string> &args, const std::vector<std::string> &env)
{
    // A failed ASSERT_ returns from launch alone: the wait below is skipped, but the calling
    // test's body carries on.
    ASSERT_TRUE(session.startProgram(scene().path, args, env)) << session.error();
    ASSERT_TRUE(session.waitDrawn(scene().windows.size())) << session.error();
}

xcap::WindowInfo OnScreen::window(const std::string &title)
{
    // Asks the session afresh on each call, so position and size are current. An unknown title
    // records a non-fatal failure and yields a value-initialised WindowInfo, and the test goes on
    // with that.
    for (const xcap::WindowInfo &w : session.windows())
        if (w.title == title)
            return w;
    ADD_FAILURE() << "no window titled \"" << title << "\"";
    return {};
}

const SceneWindow &OnScreen::sceneWindow(Filter f)
{
    for (const SceneWindow &w : scene().windows)
        if (w.filter == f)
            return w;
    // A reference must refer to something, so there is no empty result to return; gtest turns the
    // exception into a test failure.
    throw std::runtime_error("scene has no such filter");
}

xcap::Picture OnScreen::look(const xcap::WindowInfo &w)
{
    Display *dpy = session.display();
    // Raised first because pixels covered by another window cannot be read back as this window's
    // own.
    XRaiseWindow(dpy, w.id);
    XSync(dpy, False);
    // Let the redraws the raise may have caused pass: a mark that stays for a while says none is due.
    for (int i = 0; i < 20; ++i) {
        // A mark wiped at once, or gone after 150 ms, means a redraw was still under way, so
        // another round starts. After 20 rounds the code goes on regardless.
        if (tryMark(w)) {
            xcap::sleepMs(150);
            if (marked(w))
                break;
        }
    }
    // Then ask for one expose, and know it was answered when the mark goes away.
    XClearArea(dpy, w.id, 0, 0, 0, 0, True);
    // Zero width and height in XClearArea mean up to the right and bottom edges, so the expose
    // covers the whole window. The sync has the server process it before the wait begins.
    XSync(dpy, False);
    EXPECT_TRUE(redrawn(w, 5000)) << "window \"" << w.title << "\" was not redrawn after an expose";
    xcap::Picture p;
    // The vanished mark proves a redraw at one corner only, so the picture is read once it has
    // settled. Both checks are non-fatal: whatever was read is still kept and returned.
    EXPECT_TRUE(xcap::readSettled(dpy, w, p, 5000, 100)) << "window \"" << w.title << "\" did not settle";
    keep(w.title, p);
    return p;
}

xcap::Picture OnScreen::peek(const xcap::WindowInfo &w)
{
    // Causes no redraw, so the picture is the one the program drew by itself, for instance in
    // answer to a key, and marks stay in place.
    xcap::Picture p;
    EXPECT_TRUE(xcap::read(session.display(), w, p)) << "cannot read window \"" << w.title << "\"";
    keep(w.title, p);
    return p;
}

namespace {

constexpr int markSize = 12;

bool overlaps(const xcap::WindowInfo &o, int x, int y)
{
    // Strict comparisons let rectangles touch without overlapping: for a window at x 100, a mark
    // at 88 ends at 100 and is free, while one at 89 is covered.
    return x + markSize > o.x && x < o.x + o.width && y + markSize > o.y && y < o.y + o.height;
}

}  // namespace

bool OnScreen::markSpot(const xcap::WindowInfo &w, int &x, int &y)
{
    // A corner of the window that no window stacked above it covers.
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    std::vector<xcap::WindowInfo> above;
    const std::vector<xcap::WindowInfo> all = session.windows();
    // XQueryTree lists the root's children in stacking order, so those after w.id lie above it. If
    // the query fails, nothing counts as above and the first corner is taken.
    if (XQueryTree(session.display(), DefaultRootWindow(session.display()), &root, &parent, &children, &count) != 0) {
        bool seen = false;
        for (unsigned int i = 0; i < count; ++i) {  // bottom to top
            if (children[i] == w.id)
                seen = true;
            else if (seen)
                for (const xcap::WindowInfo &o : all)
                    if (o.id == children[i] && o.mapped)
                        above.push_back(o);
        }
        XFree(children);
    }
    // The caller's copy may predate a resize, as in the resize test, which marks through the same
    // WindowInfo each time. Current geometry keeps the corners inside the window.
    const xcap::WindowInfo now = [&] {
        for (const xcap::WindowInfo &o : all)
            if (o.id == w.id)
                return o;
        return w;
    }();
    // Each square sits 4 pixels in from the borders: a 150 x 380 window gives x 4 or 134 and y 4
    // or 364.
    const int corners[][2] = {{4, 4},
                              {now.width - markSize - 4, 4},
                              {4, now.height - markSize - 4},
                              {now.width - markSize - 4, now.height - markSize - 4}};
    for (const auto &c : corners) {
        bool covered = false;
        // Corners are relative to the window, while overlaps compares positions on the screen,
        // hence the added origin.
        for (const xcap::WindowInfo &o : above)
            covered = covered || overlaps(o, now.x + c[0], now.y + c[1]);
        if (!covered) {
            x = c[0];
            y = c[1];
            return true;
        }
    }
    return false;
}

void OnScreen::mark(const xcap::WindowInfo &w)
{
    ASSERT_TRUE(tryMark(w)) << "could not mark window \"" << w.title << "\"";
}

bool OnScreen::tryMark(const xcap::WindowInfo &w)
{
    Display *dpy = session.display();
    int x, y;
    // Covered corners are reported here as a failure, unlike a wiped mark, which only returns
    // false so that look can try again.
    if (!markSpot(w, x, y)) {
        ADD_FAILURE() << "every corner of window \"" << w.title << "\" is covered";
        return false;
    }
    XGCValues v;
    v.foreground = 0xff0000;  // red: never a colour of the programs' pictures
    GC gc = XCreateGC(dpy, w.id, GCForeground, &v);
    XFillRectangle(dpy, w.id, gc, x, y, markSize, markSize);
    XFreeGC(dpy, gc);
    XSync(dpy, False);
    // Stored before marked is called, since marked finds the square through this entry. A later
    // mark on the same window replaces it.
    marks_[w.id] = {x, y};
    return marked(w);
}

bool OnScreen::marked(const xcap::WindowInfo &w)
{
    // A window that was never marked counts as unmarked, so redrawn would return true for it at
    // once; mark must come first.
    const auto m = marks_.find(w.id);
    if (m == marks_.end())
        return false;
    xcap::Picture p;
    if (!xcap::read(session.display(), w.id, m->second.first, m->second.second, markSize, markSize, p))
        return false;
    // One pure red pixel is enough, so the mark counts as gone only when the whole square has been
    // painted over.
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.at(x, y)[0] == 255 && p.at(x, y)[1] == 0 && p.at(x, y)[2] == 0)
                return true;
    return false;
}

bool OnScreen::redrawn(const xcap::WindowInfo &w, int timeoutMs)
{
    const long end = xcap::nowMs() + timeoutMs;
    // Looks at least once even with a zero timeout, and once more after the deadline, so a redraw
    // during the last sleep still counts.
    do {
        if (!marked(w))
            return true;
        xcap::sleepMs(10);
    } while (xcap::nowMs() < end);
    return !marked(w);
}

bool OnScreen::pressAndSee(const xcap::WindowInfo &w, unsigned long keysym, int quietMs)
{
    // The mark must be in place before the key goes out, or a quick redraw would leave no trace. A
    // key that changes nothing costs the full quietMs; an accepted one returns as soon as the mark
    // is gone.
    mark(w);
    session.pressKey(w, keysym);
    return redrawn(w, quietMs);
}

int mipmapWindows(const Scene &s)
{
    int n = 0;
    // Each comparison adds 0 or 1; the failure-report test expects one message per window counted
    // here.
    for (const SceneWindow &w : s.windows)
        n += w.filter == Filter::mipmapNearest || w.filter == Filter::mipmapLinear;
    return n;
}

void expectMatches(const Scene &scene, const xcap::Picture &p, double trans, bool pointSampled, const std::string &what,
                   int minStripes)
{
    const Comparison c = compare(scene, p, trans, pointSampled);
    EXPECT_TRUE(c.clean()) << what << " at distance " << trans << ": " << c.notGrey << " background pixels not grey, "
                           << c.notPlane << " plane pixels grey, " << c.notPure << " not pure, " << c.wrongStripe
                           << " of " << c.stripesJudged << " in the wrong stripe; first: " << c.first;
    // Keeps a picture from passing because nearly everything was skipped as edge. Multiplying
    // first keeps the integer division exact enough: 300 x 300 needs more than 72000 judged
    // pixels.
    EXPECT_GT(c.judged, p.width * p.height * 8 / 10) << what << ": too few pixels away from edges to judge";
    if (pointSampled) {
        // Even far away or squeezed, some stripes stay wide enough to judge.
        EXPECT_GE(c.stripesJudged, minStripes) << what << ": too few stripe pixels judged";
    }
}

std::string sceneName(const ::testing::TestParamInfo<const Scene *> &info)
{
    // gtest builds the test names from this, so scene names must be unique and hold only letters,
    // digits and underscores.
    return info.param->name;
}
