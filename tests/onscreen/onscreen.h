// SPDX-License-Identifier: MIT
// The fixture of the on-screen tests: a fresh Xvfb and program per test, helpers to look at and
// type into its windows, and a PNG of every window looked at when a test fails.
#pragma once

// gtest before Xlib, whose None macro would clash with gtest's own None.
#include <gtest/gtest.h>

#include "judge.h"
#include "programs.h"
#include "session.h"

#include <X11/keysym.h>

#include <string>
#include <utility>
#include <vector>

// A program under test: its record and the binary that is run.
struct Subject {
    const model::Program *program;
    const char *path;
};

const Subject &filtergridSubject();
const Subject &filterrowSubject();

// Names a subject in test names and messages.
inline void PrintTo(const Subject *s, std::ostream *os)
{
    *os << s->program->name;
}
std::string subjectName(const ::testing::TestParamInfo<const Subject *> &info);

// Every launch runs with the toolkit's GL error checking on (-gldebug), so that a GL error fails
// whichever test meets it.
std::vector<std::string> withGlChecks(const std::vector<std::string> &args);
// The toolkit's report of a GL error, as -gldebug writes it on standard error.
bool reportsGlError(const std::string &stderrText);

#ifdef SANITIZED_PROGRAMS
constexpr const char *buildKind = ", sanitized build";
#else
constexpr const char *buildKind = "";
#endif

class OnScreen : public ::testing::TestWithParam<const Subject *> {
protected:
    void SetUp() override;
    void TearDown() override;

    const model::Program &program() const { return *GetParam()->program; }
    const char *path() const { return GetParam()->path; }

    // Starts the program and waits until every window of its table has been drawn.
    void launch(const std::vector<std::string> &args = {}, const std::vector<std::string> &preload = {});

    xscreen::WindowInfo window(const std::string &title);
    xscreen::WindowInfo window(model::FilterMode mode) { return window(model::windowOf(program(), mode).title); }
    std::vector<xscreen::WindowInfo> allWindows();

    // Raises the window, has it redrawn and returns its picture (kept for failure reports).
    model::Picture look(const xscreen::WindowInfo &w);
    // Presses keys in a window and waits until the program has worked through them.
    xscreen::KeyResult press(const xscreen::WindowInfo &w, const std::vector<unsigned long> &keysyms);
    // Presses one key; true if the window was drawn in answer.
    bool pressAndSee(const xscreen::WindowInfo &w, unsigned long keysym) { return press(w, {keysym}).draws > 0; }

    // Judges a picture against the geometry at a distance (see compare) and says what differs.
    void expectMatches(const model::Picture &p, double trans, bool pointSampled, const std::string &what,
                       int minStripes = 50);

    void keep(const std::string &label, const model::Picture &p) { looked_.emplace_back(label, p); }

    xscreen::Session session;

private:
    std::vector<std::pair<std::string, model::Picture>> looked_;
};
