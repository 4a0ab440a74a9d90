// SPDX-License-Identifier: MIT
// The fixture of the on-screen tests: a fresh Xvfb and program per test, helpers to look at and
// type into its windows, and a PNG of the last windows the test looked at when it fails.
#pragma once

// gtest before Xlib, whose None macro would clash with gtest's own None.
#include <gtest/gtest.h>

#include "casename.h"
#include "failures.h"
#include "judge.h"
#include "process.h"
#include "programs.h"
#include "session.h"
#include "subjects.h"

#include <X11/keysym.h>

#include <list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using harness::Subject;

namespace harness {

// Names a subject in test names and messages.
inline void PrintTo(const Subject *s, std::ostream *os)
{
    *os << s->program->name;
}

}  // namespace harness

std::string subjectName(const ::testing::TestParamInfo<const Subject *> &info);

// A suite run once for each program.
#define INSTANTIATE_FOR_EACH_PROGRAM(suite)                                                                            \
    INSTANTIATE_TEST_SUITE_P(Programs, suite, ::testing::ValuesIn(harness::subjects()), subjectName)

// How every program a test starts is launched: with the toolkit's GL error checking on (-gldebug),
// so that a GL error fails whichever test meets it; on the renderer the run is for (FILTERS_RENDERER:
// llvmpipe, the default, softpipe or zink); and, for programs built with the sanitizers, with
// their settings.
harness::Launch launchWith(const std::vector<std::string> &args = {});
// The renderer the run is for, as GL_RENDERER names it.
std::string expectedRenderer();
// The toolkit's report of a GL error, as -gldebug writes it on standard error.
bool reportsGlError(const std::string &stderrText);
// That a process ended with status `want`, or how it ended instead.
::testing::AssertionResult endedWith(int status, int want);
// That a call of the harness did what it was asked, or why it did not.
::testing::AssertionResult ok(const common::Outcome &o);
template <typename T>::testing::AssertionResult ok(const common::Result<T> &r)
{
    return ok(r.outcome());
}
// That the session's program ends within `timeoutMs` with status `want`.
::testing::AssertionResult endsWith(harness::Session &s, int timeoutMs, int want);

#ifdef SANITIZED_PROGRAMS
constexpr const char *buildKind = ", sanitized build";
#else
constexpr const char *buildKind = "";
#endif

// What a scenario measured, by what it is (for the sanitized build, said so): recorded as a property
// of the test, which tools/test prints after the run, and printed in the test's output.
void recordFigures(const std::string &what, const std::string &figures);

// What every on-screen test has, whatever else it is given: the program under test, its session on a
// private Xvfb (started before the test), and further sessions of its own.
class OnScreenBase : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    virtual const Subject &subject() const = 0;
    const model::ProgramRecord &program() const { return *subject().program; }
    const char *path() const { return subject().path; }

    // Starts the program and waits until every window of its table has been drawn.
    void launch(const std::vector<std::string> &args = {}, const std::vector<std::string> &preload = {});

    harness::WindowInfo window(const std::string &title);
    harness::WindowInfo window(model::Filter mode) { return window(model::windowOf(program(), mode).title); }
    std::vector<harness::WindowInfo> allWindows();

    // Raises the window, has it redrawn and returns its picture (kept for a failure report). In the
    // test's own session, or in another of its sessions.
    model::Picture look(const harness::WindowInfo &w, int timeoutMs = common::timeouts::window())
    {
        return look(session, w, timeoutMs);
    }
    model::Picture look(harness::Session &s, const harness::WindowInfo &w, int timeoutMs = common::timeouts::window());
    // Keeps a picture for the failure report, as look does.
    void keep(const std::string &title, const model::Picture &p);
    // Presses keys in a window and waits until the program has worked through them.
    probe::KeyResult press(const harness::WindowInfo &w, const std::vector<unsigned long> &keysyms);
    // Presses one key; true if the window was drawn in answer.
    bool pressAndSee(const harness::WindowInfo &w, unsigned long keysym) { return press(w, {keysym}).draws > 0; }

    // Judges a picture against the geometry at a distance (see compare) and says what differs.
    void expectMatches(const model::Picture &p, double distance, bool pointSampled, const std::string &what,
                       int minStripes = 50);

    // Another session, on a private Xvfb of its own, ended with the test.
    harness::Session &newSession();

    harness::Session session;

private:
    std::list<harness::Session> others_;
    FailureReport looked_;  // the last pictures looked at, by title
};

// An on-screen test given one program.
class OnScreen : public OnScreenBase, public ::testing::WithParamInterface<const Subject *> {
protected:
    const Subject &subject() const override { return *GetParam(); }
};

// An on-screen test given one program and one case of a table: run for each program and each case.
template <typename Case>
class OnScreenCases : public OnScreenBase, public ::testing::WithParamInterface<std::tuple<const Subject *, Case>> {
protected:
    const Subject &subject() const override { return *std::get<0>(this->GetParam()); }
    const Case &testCase() const { return std::get<1>(this->GetParam()); }
};

// Names a test of OnScreenCases: the program and the case's `name`.
template <typename Case> std::string caseName(const ::testing::TestParamInfo<std::tuple<const Subject *, Case>> &info)
{
    return std::get<0>(info.param)->program->name + "_" + gtestName(std::get<1>(info.param).name);
}

// A suite run for each program and each case of `cases`.
#define INSTANTIATE_FOR_EACH_PROGRAM_AND_CASE(suite, Case, cases)                                                      \
    INSTANTIATE_TEST_SUITE_P(Programs, suite,                                                                          \
                             ::testing::Combine(::testing::ValuesIn(harness::subjects()), ::testing::ValuesIn(cases)), \
                             caseName<Case>)
