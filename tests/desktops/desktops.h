// SPDX-License-Identifier: MIT
// What the tests of the programs on other desktops share: the Linux build's windows and pictures
// they are held against (taken once per program and run, on a plain private Xvfb, with the probe's
// exact waits), pictures compared pixel by pixel, the namespaces they must run in, and the fixture
// that keeps what a failed test saw.
#pragma once

// gtest before Xlib, whose None macro would clash with gtest's own None.
#include <gtest/gtest.h>

#include "onscreen.h"
#include "running.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// How many Down keys the keyed window gets, after a click on it.
constexpr int keyedSteps = 40;

// The window of a program that gets the click and the keys.
const model::WindowRecord &keyedRow(const model::ProgramRecord &p);

// The Linux build of a program on a plain private Xvfb: each window's picture at start-up, and the
// keyed window's after a click on it and keyedSteps Down keys.
struct LinuxPictures {
    std::map<std::string, model::Picture> startUp;  // by title
    model::Picture keyed;
};
// Taken the first time a test asks for a program's, then kept for the rest of the run; a failed
// Result says why they could not be had.
const common::Result<LinuxPictures> &linuxPictures(const Subject &s);

// Until a program watched by the session has run its key callback `count` times since the mark:
// the keys are worked through, whatever else it draws meanwhile.
common::Outcome waitForKeys(harness::Session &session, std::size_t since, int count);

// That two pictures are the same pixel by pixel, or how many pixels differ and where the first is.
::testing::AssertionResult samePicture(const model::Picture &got, const model::Picture &want);

// That the process runs in the namespaces private.sh made (mount, PID, network), where the servers,
// Wine and weston it starts are its own and cannot outlive it.
::testing::AssertionResult inPrivateNamespaces();

// A test of one program on another desktop: what it looked at and what the programs it ran wrote
// are kept, and saved in its suite's failure folder if it fails.
class OnADesktop : public ::testing::TestWithParam<const Subject *> {
protected:
    void SetUp() override;
    void TearDown() override;

    const model::ProgramRecord &program() const { return *GetParam()->program; }
    // The Linux build's, for this test's program; fails the test if there are none.
    const LinuxPictures *linuxBuild();

    // Each window, as `look` shows it, against the Linux build's picture of it at start-up (taken on
    // `reference`, for the messages), which `look` is given: a look that cannot tell from the program
    // when the window is drawn reads until it shows that picture.
    void expectStartUpPictures(
        const std::vector<harness::WindowInfo> &ws,
        const std::function<model::Picture(const harness::WindowInfo &, const model::Picture &want)> &look,
        const std::string &reference);

    // Keeps a picture (the newest sixteen) or a text for the failure report.
    void keep(const std::string &name, const model::Picture &p) { kept_.keep(name, p); }
    void keepText(const std::string &name, const std::string &text) { kept_.keepText(name, text); }

private:
    FailureReport kept_;
};
