// SPDX-License-Identifier: MIT
// Fixture of the on-screen tests; see onscreen.h.
#include "onscreen.h"

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

#ifndef FAILURE_DIR
#define FAILURE_DIR "."
#endif

namespace {

// How many of the last pictures looked at each session keeps for a failure report.
constexpr std::size_t picturesKept = 16;

}  // namespace

std::string subjectName(const ::testing::TestParamInfo<const Subject *> &info)
{
    return info.param->program->name;
}

std::string expectedRenderer()
{
    const char *r = std::getenv("FILTERS_RENDERER");
    return r != nullptr && *r != '\0' ? r : "llvmpipe";
}

xscreen::Launch launchWith(const std::vector<std::string> &args)
{
    xscreen::Launch l;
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

bool reportsGlError(const std::string &stderrText)
{
    return stderrText.find("GL error") != std::string::npos;
}

::testing::AssertionResult endedWith(int status, int want)
{
    if (WIFEXITED(status) && WEXITSTATUS(status) == want)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected to end with status " << want << ", ended "
                                         << xscreen::howEnded(status);
}

void OnScreenBase::SetUp()
{
    session.keepLooks(picturesKept);
    ASSERT_TRUE(session.startServer()) << session.error();
}

xscreen::Session &OnScreenBase::newSession()
{
    xscreen::Session &s = others_.emplace_back();
    s.keepLooks(picturesKept);
    return s;
}

void OnScreenBase::savePictures(const xscreen::Session &s, int &n)
{
    const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = FAILURE_DIR;
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    for (const auto &l : s.looked()) {
        const std::string file = dir + "/" + xscreen::fileName(std::string(t->test_suite_name()) + "-" + t->name()) +
                                 "-" + std::to_string(++n) + "-" + xscreen::fileName(l.first) + ".png";
        std::string error;
        if (xscreen::writePng(file, l.second, error))
            std::printf("saved the window looked at: %s\n", file.c_str());
        else
            std::printf("could not save %s: %s\n", file.c_str(), error.c_str());
    }
}

void OnScreenBase::TearDown()
{
    if (HasFailure()) {
        int n = 0;
        savePictures(session, n);
        for (const xscreen::Session &s : others_)
            savePictures(s, n);
    }
    // Ending through a window close lets the sanitizers' exit checks run.
    session.closeProgram();
    const std::string err = session.programStderr();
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
    xscreen::Launch l = launchWith(args);
    l.preload = preload;
    ASSERT_TRUE(session.startProgram(path(), l)) << session.error();
    ASSERT_TRUE(session.waitDrawn(program().windows.size())) << session.error();
}

xscreen::WindowInfo OnScreenBase::window(const std::string &title)
{
    const xscreen::WindowInfo w = session.window(title);
    if (w.id == 0)
        ADD_FAILURE() << "no window titled \"" << title << "\"";
    return w;
}

std::vector<xscreen::WindowInfo> OnScreenBase::allWindows()
{
    std::vector<xscreen::WindowInfo> ws;
    for (const model::WindowRow &row : program().windows)
        ws.push_back(window(row.title));
    return ws;
}

model::Picture OnScreenBase::look(const xscreen::WindowInfo &w)
{
    model::Picture p;
    EXPECT_TRUE(session.look(w, p)) << session.error();
    return p;
}

xscreen::KeyResult OnScreenBase::press(const xscreen::WindowInfo &w, const std::vector<unsigned long> &keysyms)
{
    xscreen::KeyResult r;
    EXPECT_TRUE(session.press(w, keysyms, r)) << session.error();
    return r;
}

void OnScreenBase::expectMatches(const model::Picture &p, double trans, bool pointSampled, const std::string &what,
                                 int minStripes)
{
    const Comparison c = compare(program(), p, trans, pointSampled);
    EXPECT_TRUE(c.clean()) << what << " at distance " << trans << ": " << c.notGrey << " background pixels not grey, "
                           << c.greyOnPlane << " plane pixels grey, " << c.notPure << " not pure, " << c.wrongStripe
                           << " of " << c.stripesJudged << " in the wrong stripe; first: " << c.first;
    EXPECT_GT(c.judged, p.width * p.height * 8 / 10) << what << ": too few pixels away from edges to judge";
    if (pointSampled) {
        // Even far away or squeezed, some stripes stay wide enough to judge.
        EXPECT_GE(c.stripesJudged, minStripes) << what << ": too few stripe pixels judged";
    }
}
