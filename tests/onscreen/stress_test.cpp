// SPDX-License-Identifier: MIT
// The real programs under load and faults: thousands of keys, hundreds of resizes, a failing
// mipmap build meanwhile, and command lines the toolkit may refuse. Each records its figures.
#include "onscreen.h"

#include "paths.h"

#include <map>
#include <sys/wait.h>

namespace {

// What a key does to the distance: +1 for Up, -1 for Down, 0 for the rest.
int directionOf(unsigned long keysym)
{
    return keysym == XK_Up ? +1 : keysym == XK_Down ? -1 : 0;
}

// Letters reach no callback at all; the other keys used here are special keys.
bool special(unsigned long keysym)
{
    return keysym != XK_a && keysym != XK_q;
}

// The program's resident memory before and after a scenario, and its peak, in words.
std::string memoryWords(long before, long after, long peak)
{
    return "resident memory " + std::to_string(before) + " kB before, " + std::to_string(after) + " kB after, peak " +
           std::to_string(peak) + " kB";
}

std::vector<unsigned long> repeat(const std::vector<unsigned long> &pattern, std::size_t count)
{
    std::vector<unsigned long> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(pattern[i % pattern.size()]);
    return out;
}

// What the program must have done with a batch of keys sent into one window.
struct Expectation {
    float distance = model::startDistance;
    int specials = 0;
    std::map<Window, int> draws;

    void add(Window w, const std::vector<unsigned long> &keys)
    {
        for (const unsigned long k : keys) {
            specials += special(k);
            const float next = model::nextDistance(distance, directionOf(k));
            draws[w] += next != distance;
            distance = next;
        }
    }
};

}  // namespace

class Stress : public OnScreen {
protected:
    // What the program did since note `mark`: special-key callbacks, and draws inside them by window.
    void expectWorkedThrough(std::size_t mark, const Expectation &e, const std::string &what)
    {
        probe::KeyResult r = session.log().keysSince(mark);
        EXPECT_EQ(r.specials, e.specials) << what << ": special keys handled";
        for (const auto &d : e.draws)
            EXPECT_EQ(r.drawsIn[d.first], d.second) << what << ": draws in answer to keys in window " << d.first;
    }

    // Every window, exposed, shows the plane at `distance` for its size.
    void expectAllAt(double distance, const std::string &what)
    {
        for (const model::WindowRecord &row : program().windows)
            expectMatches(look(window(row.title)), distance, row.mode == model::Filter::pointSampling,
                          what + ", " + row.title, 0);
    }
};

TEST_P(Stress, KeyHammer)
{
    launch();
    const std::vector<harness::WindowInfo> ws = allWindows();
    Display *dpy = session.display();

    // Warm up the drawing paths before taking the memory baseline.
    Expectation e;
    const std::vector<unsigned long> warm = repeat({XK_Down, XK_Up, XK_Left}, 150);
    e.add(ws[0].id, warm);
    xscreen::pressKeys(dpy, ws[0].id, warm);
    ASSERT_TRUE(ok(session.redraw(ws)));
    const long before = session.program().memoryKb("VmRSS");
    const float warmDistance = e.distance;
    const std::size_t mark = session.mark();

    // Down-heavy, then Up-heavy, with other special keys and ordinary letters among them, each
    // batch into another window, sent as fast as the server takes them: the first half must end
    // on the far bound, the second on the near.
    const std::vector<unsigned long> downish = {XK_Down,  XK_Down,    XK_Up,   XK_Left, XK_Down,
                                                XK_Right, XK_Page_Up, XK_Down, XK_a,    XK_F1};
    const std::vector<unsigned long> upish = {XK_Up,  XK_Up, XK_Down, XK_Home, XK_Up,
                                              XK_End, XK_F2, XK_Up,   XK_q,    XK_Insert};
    Expectation hammer;
    hammer.distance = warmDistance;
    std::size_t sent = warm.size();
    const long long start = common::nowNs();
    for (int batch = 0; batch < 40; ++batch) {
        const std::vector<unsigned long> keys = repeat(batch < 16 ? downish : upish, 250);
        const harness::WindowInfo &w = ws[static_cast<std::size_t>(batch) % ws.size()];
        hammer.add(w.id, keys);
        xscreen::pressKeys(dpy, w.id, keys);
        sent += keys.size();
        if (batch == 15) {
            EXPECT_EQ(hammer.distance, model::farthestDistance()) << "the key sequence is meant to reach the far bound";
        }
    }
    const long long sentMs = (common::nowNs() - start) / common::nsPerMs;
    // Every window redrawn after all the keys: the program has worked through its input.
    ASSERT_TRUE(ok(session.redraw(ws, harness::RedrawBy::sentExpose, common::timeouts::storm())))
        << "special keys handled by then: " << session.log().keysSince(mark).specials << " of " << hammer.specials;
    const long long drainedMs = (common::nowNs() - start) / common::nsPerMs - sentMs;
    expectWorkedThrough(mark, hammer, "the key hammer");
    const long after = session.program().memoryKb("VmRSS"), peak = session.program().memoryKb("VmHWM");
    recordFigures("key hammer", std::to_string(sent) + " key events sent in " + std::to_string(sentMs) +
                                    " ms, worked through " + std::to_string(drainedMs) + " ms later; " +
                                    memoryWords(before, after, peak));
    EXPECT_EQ(hammer.distance, model::nearestDistance()) << "the key sequence is meant to end on the near bound";
#ifndef SANITIZED_PROGRAMS
    // (Under AddressSanitizer freed memory waits in a quarantine of its own, so the figure grows.)
    EXPECT_LT(after - before, 8 * 1024) << "resident memory grew by more than 8 MiB";
#endif

    expectAllAt(hammer.distance, "after the key hammer");
    // Still answering: one more step down redraws the window that has it, at once.
    const harness::WindowInfo w = window(model::Filter::pointSampling);
    EXPECT_TRUE(pressAndSee(w, XK_Down));
    expectMatches(look(w), model::nextDistance(hammer.distance, -1), true, "one step after the hammer");
}

TEST_P(Stress, ResizeStorm)
{
    launch();
    const std::vector<harness::WindowInfo> ws = allWindows();
    const long before = session.program().memoryKb("VmRSS");
    const struct {
        unsigned w, h;
    } sizes[] = {{1, 1},    {2400, 60}, {40, 1200},   {1, 700}, {900, 1},  {512, 512},
                 {333, 77}, {77, 333},  {1279, 1023}, {2, 3},   {640, 480}};
    Display *dpy = session.display();
    Expectation e;
    const std::size_t mark = session.mark();
    int resizes = 0;
    std::size_t keys = 0;
    for (int i = 0; i < 330; ++i) {
        const auto &s = sizes[i % (sizeof sizes / sizeof sizes[0])];
        XResizeWindow(dpy, ws[static_cast<std::size_t>(i) % ws.size()].id, s.w, s.h);
        ++resizes;
        if (i % 5 == 0) {
            const std::vector<unsigned long> k = {i % 10 == 0 ? 0UL + XK_Down : 0UL + XK_Up, XK_Left};
            const harness::WindowInfo &w = ws[static_cast<std::size_t>(i / 5) % ws.size()];
            e.add(w.id, k);
            xscreen::pressKeys(dpy, w.id, k);
            keys += k.size();
        }
        if (i % 20 == 0)
            XSync(dpy, False);
    }
    // The last size of each window, small enough that none covers another, then judge every
    // picture for it.
    const int lastWidth = 280, lastHeight = 200;
    for (const harness::WindowInfo &w : ws)
        XResizeWindow(dpy, w.id, lastWidth, lastHeight);
    resizes += static_cast<int>(ws.size());
    XSync(dpy, False);
    ASSERT_TRUE(ok(session.redraw(ws, harness::RedrawBy::sentExpose, common::timeouts::storm())));
    expectWorkedThrough(mark, e, "the resize storm");
    const long after = session.program().memoryKb("VmRSS"), peak = session.program().memoryKb("VmHWM");
    recordFigures("resize storm", std::to_string(resizes) + " resizes and " + std::to_string(keys) + " key events; " +
                                      memoryWords(before, after, peak));
    // The last reshape of each window is to its last size.
    for (const harness::WindowInfo &w : session.windows()) {
        EXPECT_EQ(w.width, lastWidth);
        EXPECT_EQ(w.height, lastHeight);
        const probe::Note *reshape = session.log().lastReshape(w.id);
        ASSERT_NE(reshape, nullptr) << w.title;
        EXPECT_EQ(std::make_pair(reshape->width, reshape->height), std::make_pair(lastWidth, lastHeight)) << w.title;
    }
    expectAllAt(e.distance, "after the resize storm");
}

TEST_P(Stress, FailedMipmapBuildUnderKeysAndResizes)
{
    launch({}, {FAILMIPMAP_PATH});
    const std::vector<harness::WindowInfo> ws = allWindows();
    Expectation e;
    for (int i = 0; i < 60; ++i) {
        XResizeWindow(session.display(), ws[static_cast<std::size_t>(i) % ws.size()].id,
                      static_cast<unsigned>(100 + 7 * i), static_cast<unsigned>(400 - 5 * i));
        const std::vector<unsigned long> keys = repeat({XK_Down, XK_Down, XK_Up, XK_Right}, 40);
        const harness::WindowInfo &w = ws[static_cast<std::size_t>(i + 1) % ws.size()];
        e.add(w.id, keys);
        xscreen::pressKeys(session.display(), w.id, keys);
    }
    for (const harness::WindowInfo &w : ws)
        XResizeWindow(session.display(), w.id, 300, 300);
    XSync(session.display(), False);
    ASSERT_TRUE(ok(session.redraw(ws, harness::RedrawBy::sentExpose, common::timeouts::storm())));
    EXPECT_EQ(session.program().stdoutText(), model::failureReport(program()))
        << "the report is printed once per window, at set-up only";
    expectAllAt(e.distance, "with failed mipmap builds");
}

namespace {

enum class Start { refuse, start, either };

struct BadLine {
    const char *what;
    std::vector<std::string> args;
    Start outcome;
};

}  // namespace

TEST_P(Stress, BadCommandLines)
{
    std::vector<std::string> many;
    for (int i = 0; i < 20000; ++i)
        many.push_back("-argument-number-" + std::to_string(i));
    const BadLine lines[] = {
        {"unknown display", {"-display", ":65534"}, Start::refuse},
        {"-display without a name", {"-display"}, Start::refuse},
        {"-geometry without a value", {"-geometry"}, Start::refuse},
        {"malformed -geometry", {"-geometry", "garbage"}, Start::start},
        {"negative -geometry", {"-geometry", "-5-5"}, Start::start},
        {"empty -geometry", {"-geometry", "0x0"}, Start::start},
        {"unknown options", {"-foo", "bar", "--", "-x", "", "%s%n%s"}, Start::start},
        {"very long argument list", many, Start::start},
        {"-indirect (the server may refuse indirect GL)", {"-indirect"}, Start::either},
        {"-iconic (only a hint to a window manager)", {"-iconic"}, Start::start},
    };
    for (const BadLine &line : lines) {
        SCOPED_TRACE(line.what);
        harness::Session &s = newSession();
        ASSERT_TRUE(ok(s.startServer()));
        harness::Launch l = launchWith(line.args);
        ASSERT_TRUE(ok(s.startProgram(path(), l)));
        int status = 0;
        bool ended = false;
        auto endedWithin = [&](int timeoutMs) {
            const common::Result<int> r = s.program().waitExit(timeoutMs);
            status = r ? r.value() : 0;
            return r.ok();
        };
        if (line.outcome == Start::refuse) {
            ended = endedWithin(common::timeouts::end());
        } else {
            // Either every window is drawn, or the program ends: whichever comes first.
            const common::Outcome drawn = s.waitDrawn(program().windows.size());
            ended = !drawn && endedWithin(common::timeouts::end());
            if (line.outcome == Start::start) {
                EXPECT_TRUE(ok(drawn));
            }
        }
        if (!ended) {
            s.closeProgram();
            ended = endedWithin(common::timeouts::end());
            EXPECT_TRUE(ended) << "did not end when its window was closed";
            if (ended) {
                EXPECT_TRUE(WIFEXITED(status)) << "ended " << process::howEnded(status);
            }
            EXPECT_FALSE(reportsGlError(s.program().stderrText())) << s.program().stderrText();
        } else {
            EXPECT_NE(line.outcome, Start::start) << "refused to start: " << s.program().stderrText();
            ASSERT_TRUE(WIFEXITED(status)) << "crashed: ended " << process::howEnded(status);
            EXPECT_NE(WEXITSTATUS(status), 0);
            EXPECT_NE(s.program().stderrText().find("freeglut"), std::string::npos)
                << "expected the toolkit's own message, got: " << s.program().stderrText();
        }
        std::printf("%s: %s, stderr: %s\n", line.what,
                    ended && WIFEXITED(status) ? ("status " + std::to_string(WEXITSTATUS(status))).c_str() : "started",
                    s.program().stderrText().substr(0, 160).c_str());
        s.stop();
    }
}

INSTANTIATE_FOR_EACH_PROGRAM(Stress);
