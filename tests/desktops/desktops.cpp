// SPDX-License-Identifier: MIT
// What the desktops' tests share; see desktops.h.
#include "desktops.h"

#include "xscreen.h"

#include <X11/keysym.h>

#include <cstdlib>
#include <unistd.h>

namespace {

using common::fail;

// Runs the program through one session: first a picture of each window as it starts, then a click
// and the Down keys on one window and a picture of the result. The first step that fails ends the
// run with its own message, prefixed by `what`.
common::Result<LinuxPictures> take(const Subject &s)
{
    const model::ProgramRecord &p = *s.program;
    const std::string what = p.name + " (Linux, plain Xvfb): ";
    harness::Session session;
    common::Outcome o = session.startServer();
    // Each step runs only if the one before succeeded, so `o` still holds the first failure when
    // it is checked below.
    if (o)
        o = session.startProgram(s.path, launchWith());
    if (o)
        o = session.waitDrawn(p.windows.size());
    if (!o)
        return fail(what + o.error());
    LinuxPictures taken;
    for (const model::WindowRecord &row : p.windows) {
        const harness::WindowInfo w = session.window(row.title);
        if (w.id == 0)
            return fail(what + "no window \"" + row.title + "\"");
        common::Result<model::Picture> picture = session.look(w);
        if (!picture)
            return fail(what + picture.error());
        // Keyed by title, the same key expectStartUpPictures looks up.
        taken.startUp[row.title] = std::move(picture).value();
    }
    // The same click and keys as on the other desktops, though the program has no use for the click;
    // the keyed window raised first, so that the click lands on it. Done once the program has run
    // its key callback for each key (a redraw the raise asked for may come before).
    const harness::WindowInfo keyed = session.window(keyedRow(p).title);
    o = session.raiseOnTop(keyed);
    // A point is looked for only if the raise worked, so an empty `at` has two possible causes;
    // the message below tells them apart by `o`.
    const std::optional<xscreen::Point> at =
        o ? xscreen::uncoveredPoint(session.display(), keyed) : std::optional<xscreen::Point>();
    if (!o || !at)
        return fail(what + (o ? "no point of window \"" + keyed.title + "\" shows, raised as it is" : o.error()));
    xscreen::click(session.display(), *at);
    // Marked before the keys go out: taken later, the mark could fall behind callbacks already
    // run, and waitForKeys would wait for a count that never comes.
    const std::size_t since = session.mark();
    xscreen::pressKeys(session.display(), keyed.id,
                       std::vector<unsigned long>(static_cast<std::size_t>(keyedSteps), XK_Down));
    const common::Outcome keys = waitForKeys(session, since, keyedSteps);
    if (!keys)
        return fail(what + keys.error());
    common::Result<model::Picture> picture = session.look(keyed);
    if (!picture)
        return fail(what + picture.error());
    taken.keyed = std::move(picture).value();
    // Closed before its standard error is read, so that what it writes while ending is checked
    // too.
    session.closeProgram();
    if (reportsGlError(session.program().stderrText()))
        return fail(what + "the toolkit reported a GL error: " + session.program().stderrText());
    return taken;
}

std::string readLink(const std::string &path)
{
    char buffer[256];
    // readlink adds no terminating zero, so the string is built from the returned length. A target
    // over 255 bytes is cut short; a failure (-1) gives an empty string.
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
}

}  // namespace

const model::WindowRecord &keyedRow(const model::ProgramRecord &p)
{
    return model::windowOf(p, model::Filter::pointSampling);
}

common::Outcome waitForKeys(harness::Session &session, std::size_t since, int count)
{
    return session
        .waitFor<harness::Done>(
            [&]() -> harness::Verdict<harness::Done> {
                // At least `count`, not exactly: several callbacks may be logged between two
                // looks.
                if (session.log().keysSince(since).specials >= count)
                    return harness::Done{};
                return std::nullopt;
            },
            common::timeouts::window(), std::to_string(count) + " Down keys to be worked through")
        .outcome();
}

// Runs each program once per process and keeps the result by program name. A failure is kept as
// well, so later callers get the same error without another run. References stay valid, since a
// std::map does not move its elements when it grows.
const common::Result<LinuxPictures> &linuxPictures(const Subject &s)
{
    static std::map<std::string, common::Result<LinuxPictures>> taken;
    auto at = taken.find(s.program->name);
    if (at == taken.end())
        at = taken.emplace(s.program->name, take(s)).first;
    return at->second;
}

::testing::AssertionResult samePicture(const model::Picture &got, const model::Picture &want)
{
    // Checked first, because the loops below use the bounds of `got` to read both pictures.
    if (got.width != want.width || got.height != want.height)
        return ::testing::AssertionFailure() << "the picture is " << got.width << " x " << got.height << ", not "
                                             << want.width << " x " << want.height;
    long differ = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x)
            if (got.at(x, y)[0] != want.at(x, y)[0] || got.at(x, y)[1] != want.at(x, y)[1] ||
                got.at(x, y)[2] != want.at(x, y)[2]) {
                // True only at the first differing pixel in row order; later ones are just
                // counted.
                if (differ++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
    if (differ == 0)
        return ::testing::AssertionSuccess();
    const unsigned char *g = got.at(firstX, firstY), *w = want.at(firstX, firstY);
    // The channels are cast to int because a stream would print an unsigned char as a character.
    return ::testing::AssertionFailure() << differ << " of " << got.width * got.height
                                         << " pixels differ; the first at (" << firstX << ", " << firstY << ") is "
                                         << int(g[0]) << "," << int(g[1]) << "," << int(g[2]) << ", not " << int(w[0])
                                         << "," << int(w[1]) << "," << int(w[2]);
}

::testing::AssertionResult inPrivateNamespaces()
{
    const char *made = std::getenv("FILTERS_PRIVATE_NAMESPACES");
    const std::string own =
        readLink("/proc/self/ns/pid") + " " + readLink("/proc/self/ns/net") + " " + readLink("/proc/self/ns/mnt");
    // The variable alone is not enough: it must name the very namespaces this process is in, as
    // pid, net and mnt links in that order with single spaces between.
    if (made != nullptr && own == made)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "not in namespaces of its own (it is in " << own << "): run it through tests/desktops/private.sh, as "
           << "ctest does, which gives it a mount, PID and network namespace with a /tmp of its own, so that Wine, "
           << "weston and the X servers it starts are its own and go with it however it ends";
}

void OnADesktop::SetUp()
{
    // A fatal failure in SetUp makes gtest skip the test's body, so no desktop is started outside
    // the private namespaces.
    ASSERT_TRUE(inPrivateNamespaces());
}

// Null, with the failure already recorded, if the Linux run failed: ASSERT cannot be used in a
// function that returns a value, so callers must check. The pointer leads into the cache of
// linuxPictures and outlives the test.
const LinuxPictures *OnADesktop::linuxBuild()
{
    const common::Result<LinuxPictures> &taken = linuxPictures(*GetParam());
    EXPECT_TRUE(ok(taken));
    return taken ? &taken.value() : nullptr;
}

void OnADesktop::expectStartUpPictures(
    const std::vector<harness::WindowInfo> &ws,
    const std::function<model::Picture(const harness::WindowInfo &, const model::Picture &want)> &look,
    const std::string &reference)
{
    const LinuxPictures *linux = linuxBuild();
    ASSERT_NE(linux, nullptr);
    ASSERT_EQ(ws.size(), program().windows.size());
    for (const harness::WindowInfo &w : ws) {
        // `at` throws for a title the Linux run did not have; equal counts alone do not rule that
        // out.
        const model::Picture &want = linux->startUp.at(w.title);
        keep(w.title + " on " + reference, want);
        // EXPECT rather than ASSERT, so one differing window does not keep the others from being
        // compared.
        EXPECT_TRUE(samePicture(look(w, want), want)) << w.title;
    }
}

void OnADesktop::TearDown()
{
    // HasFailure counts EXPECT and ASSERT failures alike, and TearDown runs even after a failed
    // SetUp.
    if (HasFailure())
        kept_.save(failureFolder());
}
