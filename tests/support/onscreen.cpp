// SPDX-License-Identifier: MIT
// Fixture of the on-screen tests; see onscreen.h.
#include "onscreen.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

std::string subjectName(const ::testing::TestParamInfo<const Subject *> &info)
{
    return info.param->program->name;
}

std::string expectedRenderer()
{
    const char *r = std::getenv("FILTERS_RENDERER");
    return r != nullptr && *r != '\0' ? r : "llvmpipe";
}

harness::Launch launchWith(const std::vector<std::string> &args)
{
    harness::Launch l;
    l.args = {"-gldebug"};
    l.args.insert(l.args.end(), args.begin(), args.end());
    // Mesa's own variables pick the renderer; they go to the program only.
    const std::string r = expectedRenderer();
    if (r == "softpipe")
        l.env = {"GALLIUM_DRIVER=softpipe"};
    else if (r == "zink")
        l.env = {"LIBGL_ALWAYS_SOFTWARE=1", "MESA_LOADER_DRIVER_OVERRIDE=zink"};
#ifdef SANITIZED_PROGRAMS
    // The probe and the failing-mipmap library are preloaded ahead of the ASan runtime, hence no
    // link-order check. Leaks are left to the memcheck tests: ASan's fast unwinder cannot walk the GL
    // driver's frames, so its leak reports carry no stack to tell the driver's allocations from the
    // programs', and the slow unwinder makes llvmpipe too slow to start.
    l.env.push_back("ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0:strict_string_checks=1:"
                    "detect_stack_use_after_return=1:check_initialization_order=1");
    l.env.push_back("UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1");
#endif
    return l;
}

void recordFigures(const std::string &what, const std::string &figures)
{
    const std::string key = what + buildKind;
    ::testing::Test::RecordProperty(key, figures);
    std::printf("%s: %s\n", key.c_str(), figures.c_str());
}

bool reportsGlError(const std::string &stderrText)
{
    return stderrText.find("GL error") != std::string::npos;
}

::testing::AssertionResult endedWith(int status, int want)
{
    if (WIFEXITED(status) && WEXITSTATUS(status) == want)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected to end with status " << want << ", ended "
                                         << process::howEnded(status);
}

::testing::AssertionResult ok(const common::Outcome &o)
{
    if (o)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << o.error();
}

::testing::AssertionResult endsWith(harness::Session &s, int timeoutMs, int want)
{
    const common::Result<int> status = s.program().waitExit(timeoutMs);
    if (!status)
        return ::testing::AssertionFailure() << "the program is " << status.error();
    return endedWith(status.value(), want);
}

void OnScreenBase::SetUp()
{
    ASSERT_TRUE(ok(session.startServer()));
}

harness::Session &OnScreenBase::newSession()
{
    return others_.emplace_back();
}

void OnScreenBase::keep(const std::string &title, const model::Picture &p)
{
    looked_.keep(title, p);
}

void OnScreenBase::TearDown()
{
    if (HasFailure())
        looked_.save(failureFolder());
    // Ending through a window close lets the sanitizers' exit checks run.
    session.closeProgram();
    const std::string err = session.program().stderrText();
    if (!err.empty())
        std::printf("program's stderr: %s\n", err.c_str());
    // Under the sanitizers, any report fails the test, whatever the test itself looked at; and
    // so does any GL error the toolkit reports.
    for (const char *report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
        EXPECT_EQ(err.find(report), std::string::npos) << "the program's stderr holds a sanitizer report";
    EXPECT_FALSE(reportsGlError(err)) << "the toolkit reported a GL error";
    // Whatever the program drew, it drew on the renderer the run is for.
    const std::string renderer = session.renderer();
    if (!renderer.empty()) {
        EXPECT_NE(renderer.find(expectedRenderer()), std::string::npos)
            << "meant to run on " << expectedRenderer() << ", ran on " << renderer;
    }
    const std::string xErrors = xscreen::takeErrors();
    if (!xErrors.empty())
        std::printf("X errors seen by the test: %s\n", xErrors.c_str());
    session.stop();
    others_.clear();
}

void OnScreenBase::launch(const std::vector<std::string> &args, const std::vector<std::string> &preload)
{
    harness::Launch l = launchWith(args);
    l.preload = preload;
    ASSERT_TRUE(ok(session.startProgram(path(), l)));
    ASSERT_TRUE(ok(session.waitDrawn(program().windows.size())));
}

harness::WindowInfo OnScreenBase::window(const std::string &title)
{
    const harness::WindowInfo w = session.window(title);
    if (w.id == 0)
        ADD_FAILURE() << "no window titled \"" << title << "\"";
    return w;
}

std::vector<harness::WindowInfo> OnScreenBase::allWindows()
{
    std::vector<harness::WindowInfo> ws;
    for (const model::WindowRecord &row : program().windows)
        ws.push_back(window(row.title));
    return ws;
}

model::Picture OnScreenBase::look(harness::Session &s, const harness::WindowInfo &w, int timeoutMs)
{
    common::Result<model::Picture> p = s.look(w, timeoutMs);
    EXPECT_TRUE(ok(p));
    if (!p)
        return {};
    keep(w.title, p.value());
    return std::move(p).value();
}

probe::KeyResult OnScreenBase::press(const harness::WindowInfo &w, const std::vector<unsigned long> &keysyms)
{
    const common::Result<probe::KeyResult> r = session.press(w, keysyms);
    EXPECT_TRUE(ok(r));
    return r ? r.value() : probe::KeyResult{};
}

void OnScreenBase::expectMatches(const model::Picture &p, double distance, bool pointSampled, const std::string &what,
                                 int minStripes)
{
    const Comparison c = compare(program(), p, distance, pointSampled);
    EXPECT_TRUE(c.clean()) << what << " at distance " << distance << ": " << c.notGrey
                           << " background pixels not grey, " << c.greyOnPlane << " plane pixels grey, " << c.notPure
                           << " not pure, " << c.wrongStripe << " of " << c.stripesJudged
                           << " in the wrong stripe; first: " << c.first;
    EXPECT_GT(c.judged, p.width * p.height * 8 / 10) << what << ": too few pixels away from edges to judge";
    if (pointSampled) {
        // Even far away or squeezed, some stripes stay wide enough to judge.
        EXPECT_GE(c.stripesJudged, minStripes) << what << ": too few stripe pixels judged";
    }
}
