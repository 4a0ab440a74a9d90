// The real programs under load and faults: thousands of keys, hundreds of resizes, a failing
// mipmap build meanwhile, and command lines the toolkit may refuse. Each prints its figures.
#include "onscreen.h"

#include <sys/wait.h>

namespace {

#ifdef SANITIZED_PROGRAMS
// Sends heavy input to the real programs and checks that they survive it and still show the right
// picture. The key and resize tests follow one pattern: launch, send events to the windows in turn
// while walk() computes the distance the keys should lead to, drain() until the input is worked
// through, then compare every window at that distance. drain() has to come before the final memory
// figures and pictures, as events may still be queued until then. BadCommandLines instead starts a
// Session of its own for each command line.
const char *const build = ", sanitized build";
#else
const char *const build = "";
#endif

// The distance rule as the keys describe it, to know where a long mixed sequence must end.
double walk(double trans, const std::vector<unsigned long> &keys)
{
    float t = static_cast<float>(trans);
    for (const unsigned long k : keys) {
        const float up = static_cast<float>(static_cast<double>(t) + 0.1);
        const float down = static_cast<float>(static_cast<double>(t) - 0.1);
        if (k == XK_Up && static_cast<double>(up) < 0.1)
            t = up;
        else if (k == XK_Down && static_cast<double>(down) > -9.9)
            t = down;
    }
    return t;
}

// Cuts the cycle off at `count`: {Down, Up, Left} with 4 gives Down, Up, Left, Down. The pattern
// must not be empty, as its size is the divisor.
std::vector<unsigned long> repeat(const std::vector<unsigned long> &pattern, std::size_t count)
{
    std::vector<unsigned long> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(pattern[i % pattern.size()]);
    return out;
}

}  // namespace

class Stress : public OnScreen {
protected:
    // Waits until the program has worked through what was sent: a mark that stays a while.
    long drain(const xcap::WindowInfo &w)
    {
        const long start = xcap::nowMs();
        const ::testing::TestResult *result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
        // tryMark() may record a failure of its own; comparing with this count tells that from a
        // mark that merely did not take, which is tried again.
        const int failures = result->total_part_count();
        while (xcap::nowMs() - start < 180000) {
            if (!session.running())
                break;
            if (result->total_part_count() > failures)
                return -1;  // the window could not be marked: said already
            // A mark gone after 400 ms is taken as a sign that the program is still busy, and
            // another round starts. The time returned includes these 400 ms.
            if (tryMark(w)) {
                xcap::sleepMs(400);
                if (marked(w))
                    return xcap::nowMs() - start;
            }
            xcap::sleepMs(100);
        }
        ADD_FAILURE() << "the program did not work through its input within 180 s";
        return -1;
    }

    // Every window, exposed, shows the plane at `trans` for its size.
    void expectAllAt(double trans, const std::string &what)
    {
        for (const SceneWindow &sw : scene().windows)
            expectMatches(scene(), look(window(sw.title)), trans, sw.filter == Filter::point, what + ", " + sw.title,
                          0);
    }
};

TEST_P(Stress, KeyHammer)
{
    launch();
    std::vector<xcap::WindowInfo> ws;
    for (const SceneWindow &sw : scene().windows)
        ws.push_back(window(sw.title));

    // Warm up the drawing paths before taking the memory baseline.
    const std::vector<unsigned long> warm = repeat({XK_Down, XK_Up, XK_Left}, 150);
    session.pressKeys(ws[0], warm);
    drain(ws[0]);
    const long before = session.programMemoryKb("VmRSS");
    double trans = walk(startTrans, warm);

    // Down-heavy, then Up-heavy, with other special keys and ordinary letters among them, each
    // batch into another window: the first half must end on the far bound, the second on the near.
    const std::vector<unsigned long> downish = {XK_Down,  XK_Down,    XK_Up,   XK_Left, XK_Down,
                                                XK_Right, XK_Page_Up, XK_Down, XK_a,    XK_F1};
    const std::vector<unsigned long> upish = {XK_Up,  XK_Up, XK_Down, XK_Home, XK_Up,
                                              XK_End, XK_F2, XK_Up,   XK_q,    XK_Insert};
    std::size_t sent = warm.size();
    const long start = xcap::nowMs();
    // Each batch is 25 rounds of a ten-key pattern with four steps one way and one back: 75 steps
    // net, about 7.5 in distance. The whole range is about 10, so 16 batches down and 24 up each
    // end at their bound with plenty to spare. One `trans` runs through all batches, whichever
    // window gets the keys.
    for (int batch = 0; batch < 40; ++batch) {
        const std::vector<unsigned long> keys = repeat(batch < 16 ? downish : upish, 250);
        session.pressKeys(ws[batch % ws.size()], keys);
        trans = walk(trans, keys);
        sent += keys.size();
        if (batch == 15) {
            EXPECT_NEAR(trans, farthest, 1e-5) << "the key sequence is meant to reach the far bound";
        }
    }
    const long sentMs = xcap::nowMs() - start;
    const long drainedMs = drain(ws[(40 - 1) % ws.size()]);
    ASSERT_TRUE(session.running()) << "the program ended under the key hammer";
    const long after = session.programMemoryKb("VmRSS"), peak = session.programMemoryKb("VmHWM");
    std::printf("key hammer%s: %zu key events sent in %ld ms, worked through %ld ms later; resident memory "
                "%ld kB before, %ld kB after, peak %ld kB\n",
                build, sent, sentMs, drainedMs, before, after, peak);
    EXPECT_NEAR(trans, nearest, 1e-5) << "the key sequence is meant to end on the near bound";
#ifndef SANITIZED_PROGRAMS
    // (Under AddressSanitizer freed memory waits in a quarantine of its own, so the figure grows.)
    EXPECT_LT(after - before, 8 * 1024) << "resident memory grew by more than 8 MiB";
#endif

    expectAllAt(trans, "after the key hammer");
    // Still answering: one more step down redraws the window that has it, at once.
    const xcap::WindowInfo &w = window(sceneWindow(Filter::point).title);
    // Down, because at the near bound walk() refuses Up and there would be no change to see.
    EXPECT_TRUE(pressAndSee(w, XK_Down, 5000));
    expectMatches(scene(), look(w), walk(trans, {XK_Down}), true, "one step after the hammer");
}

TEST_P(Stress, ResizeStorm)
{
    launch();
    std::vector<xcap::WindowInfo> ws;
    for (const SceneWindow &sw : scene().windows)
        ws.push_back(window(sw.title));
    const long before = session.programMemoryKb("VmRSS");
    // Eleven sizes over 330 turns, so each is used 30 times; they run from a single pixel to
    // windows wider or taller than the default 1280 by 1024 screen.
    const struct {
        unsigned w, h;
    } sizes[] = {{1, 1},    {2400, 60}, {40, 1200},   {1, 700}, {900, 1},  {512, 512},
                 {333, 77}, {77, 333},  {1279, 1023}, {2, 3},   {640, 480}};
    Display *dpy = session.display();
    double trans = startTrans;
    int resizes = 0;
    std::size_t keys = 0;
    for (int i = 0; i < 330; ++i) {
        const auto &s = sizes[i % (sizeof sizes / sizeof sizes[0])];
        XResizeWindow(dpy, ws[i % ws.size()].id, s.w, s.h);
        ++resizes;
        // 66 of the turns also send keys, Down at 0, 10, 20 and Up at 5, 15, 25, so the plane
        // swings by one step and ends about where it began.
        if (i % 5 == 0) {
            // 0UL makes the choice an unsigned long; as an int known only at run time it would be
            // a narrowing conversion, which braces do not allow.
            const std::vector<unsigned long> k = {i % 10 == 0 ? 0UL + XK_Down : 0UL + XK_Up, XK_Left};
            session.pressKeys(ws[(i / 5) % ws.size()], k);
            trans = walk(trans, k);
            keys += k.size();
        }
        if (i % 20 == 0)
            XSync(dpy, False);
    }
    // The last size of each window, small enough that none covers another, then judge every
    // picture for it.
    const unsigned lastWidth = 280, lastHeight = 200;
    for (const xcap::WindowInfo &w : ws)
        XResizeWindow(dpy, w.id, lastWidth, lastHeight);
    resizes += static_cast<int>(ws.size());
    XSync(dpy, False);
    for (const xcap::WindowInfo &w : ws)
        drain(w);
    ASSERT_TRUE(session.running()) << "the program ended in the resize storm";
    const long after = session.programMemoryKb("VmRSS"), peak = session.programMemoryKb("VmHWM");
    std::printf("resize storm%s: %d resizes and %zu key events; resident memory %ld kB before, %ld kB after, "
                "peak %ld kB\n",
                build, resizes, keys, before, after, peak);
    // `ws` still holds the sizes from before the storm, so the windows are asked for again.
    for (const xcap::WindowInfo &w : session.windows()) {
        EXPECT_EQ(w.width, static_cast<int>(lastWidth));
        EXPECT_EQ(w.height, static_cast<int>(lastHeight));
    }
    expectAllAt(trans, "after the resize storm");
}

TEST_P(Stress, FailedMipmapBuildUnderKeysAndResizes)
{
    // The dynamic linker loads a preloaded library ahead of the others, so its functions are found
    // before those of the same name in the libraries the program links to.
    launch({}, {"LD_PRELOAD=" FAILMIPMAP_PATH});
    // No newline parts the reports: with two such windows the output must be the message twice,
    // run together.
    std::string report;
    for (int i = 0; i < mipmapWindows(scene()); ++i)
        report += "creating mipmap failed";
    std::vector<xcap::WindowInfo> ws;
    for (const SceneWindow &sw : scene().windows)
        ws.push_back(window(sw.title));
    double trans = startTrans;
    // Resizes and keys go to neighbouring entries of `ws`, so both kinds of event can be pending
    // at once. Sizes go from 100 by 400 to 513 by 105, and each 40 keys are ten steps net towards
    // the far bound, where walk() stops them.
    for (int i = 0; i < 60; ++i) {
        XResizeWindow(session.display(), ws[i % ws.size()].id, static_cast<unsigned>(100 + 7 * i),
                      static_cast<unsigned>(400 - 5 * i));
        const std::vector<unsigned long> keys = repeat({XK_Down, XK_Down, XK_Up, XK_Right}, 40);
        session.pressKeys(ws[(i + 1) % ws.size()], keys);
        trans = walk(trans, keys);
    }
    for (const xcap::WindowInfo &w : ws)
        XResizeWindow(session.display(), w.id, 300, 300);
    XSync(session.display(), False);
    for (const xcap::WindowInfo &w : ws)
        drain(w);
    ASSERT_TRUE(session.running());
    EXPECT_EQ(session.programStdout(), report) << "the report is printed once per window, at set-up only";
    for (const SceneWindow &sw : scene().windows) {
        const xcap::Picture p = look(window(sw.title));
        expectMatches(scene(), p, trans, sw.filter == Filter::point, sw.title, 0);
        if (sw.filter == Filter::mipmapLinear || sw.filter == Filter::mipmapNearest) {
            // A mean of exactly 255 leaves no room for a black stripe: without its mipmaps the
            // plane must be plain white.
            EXPECT_EQ(stats(planeRegion(scene(), p, trans, 1, scene().farPlane)).mean, 255.0) << sw.title;
        }
    }
}

namespace {

// refuse: must end by itself with a nonzero status and the toolkit's message. start: must draw its
// windows and end when one is closed. either: both ways pass, and a start is not checked for
// drawing.
enum class Outcome { refuse, start, either };

struct BadLine {
    const char *what;
    std::vector<std::string> args;
    Outcome outcome;
};

}  // namespace

TEST_P(Stress, BadCommandLines)
{
    std::vector<std::string> many;
    for (int i = 0; i < 20000; ++i)
        many.push_back("-argument-number-" + std::to_string(i));
    const BadLine lines[] = {
        {"unknown display", {"-display", ":65534"}, Outcome::refuse},
        {"-display without a name", {"-display"}, Outcome::refuse},
        {"-geometry without a value", {"-geometry"}, Outcome::refuse},
        {"malformed -geometry", {"-geometry", "garbage"}, Outcome::start},
        {"negative -geometry", {"-geometry", "-5-5"}, Outcome::start},
        {"empty -geometry", {"-geometry", "0x0"}, Outcome::start},
        {"unknown options", {"-foo", "bar", "--", "-x", "", "%s%n%s"}, Outcome::start},
        {"very long argument list", many, Outcome::start},
        {"-indirect (the server may refuse indirect GL)", {"-indirect"}, Outcome::either},
        {"-iconic (only a hint to a window manager)", {"-iconic"}, Outcome::start},
    };
    for (const BadLine &line : lines) {
        SCOPED_TRACE(line.what);
        Session s;
        ASSERT_TRUE(s.startServer()) << s.error();
        ASSERT_TRUE(s.startProgram(scene().path, line.args)) << s.error();
        int status = 0;
        // A refusal gets 10 s to happen; the others are watched for 3 s, and an end within that
        // time is judged as a refusal.
        bool ended = s.waitExit(line.outcome == Outcome::refuse ? 10000 : 3000, status);
        if (!ended && line.outcome != Outcome::refuse) {
            if (line.outcome == Outcome::start) {
                EXPECT_TRUE(s.waitDrawn(scene().windows.size())) << s.error();
            }
            s.closeProgram();
            // closeProgram() drops the status, but the session keeps it, so this call returns at
            // once if the program has already ended.
            ended = s.waitExit(5000, status);
            EXPECT_TRUE(ended) << "did not end when its window was closed";
            if (ended) {
                EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
            }
        } else {
            ASSERT_TRUE(ended) << "still running";
            EXPECT_NE(line.outcome, Outcome::start) << "refused to start: " << s.programStderr();
            ASSERT_TRUE(WIFEXITED(status)) << "crashed: signal " << WTERMSIG(status);
            EXPECT_NE(WEXITSTATUS(status), 0);
            EXPECT_NE(s.programStderr().find("freeglut"), std::string::npos)
                << "expected the toolkit's own message, got: " << s.programStderr();
        }
        std::printf("%s: %s, stderr: %s\n", line.what,
                    ended && WIFEXITED(status) ? ("status " + std::to_string(WEXITSTATUS(status))).c_str() : "started",
                    s.programStderr().substr(0, 160).c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Stress, ::testing::Values(&filtergridScene(), &filterrowScene()), sceneName);
