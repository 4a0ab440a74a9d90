// The fixture of the on-screen tests: a fresh Xvfb and program per test, helpers to look at and
// type into its windows, and a PNG of every window looked at when a test fails.
#pragma once

// gtest before Xlib, whose None macro would clash with gtest's own None.
#include <gtest/gtest.h>

#include "scene.h"
#include "session.h"

#include <X11/keysym.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

class OnScreen : public ::testing::TestWithParam<const Scene *> {
protected:
    void SetUp() override;
    void TearDown() override;

    const Scene &scene() const { return *GetParam(); }

    // Starts the program and waits until every window of the scene has been drawn.
    void launch(const std::vector<std::string> &args = {}, const std::vector<std::string> &env = {});

    xcap::WindowInfo window(const std::string &title);
    const SceneWindow &sceneWindow(Filter f);

    // Raises the window, waits for its redraw and returns its picture (kept for failure reports).
    xcap::Picture look(const xcap::WindowInfo &w);
    // Reads the window as it stands, without raising it.
    xcap::Picture peek(const xcap::WindowInfo &w);

    // A red square painted over a window with Xlib, in a corner no other window covers: it stays
    // until the program draws that window again, so it shows whether a redraw happened.
    void mark(const xcap::WindowInfo &w);
    bool marked(const xcap::WindowInfo &w);
    // Waits up to `timeoutMs` for the mark to go; true if the window was redrawn.
    bool redrawn(const xcap::WindowInfo &w, int timeoutMs);

    // Presses a key in a window; true if the window was redrawn in answer.
    bool pressAndSee(const xcap::WindowInfo &w, unsigned long keysym, int quietMs = 400);

    void keep(const std::string &label, const xcap::Picture &p) { looked_.emplace_back(label, p); }

    Session session;

    bool tryMark(const xcap::WindowInfo &w);  // false if a redraw wiped the mark at once

private:
    bool markSpot(const xcap::WindowInfo &w, int &x, int &y);

    std::vector<std::pair<std::string, xcap::Picture>> looked_;
    std::map<Window, std::pair<int, int>> marks_;
};

// Distances the keys reach, as the distance rule gives them.
constexpr double startTrans = 0.0;
constexpr double oneStepDown = -0.1000000015;
constexpr double farthest = -9.8000011;  // 98 steps down from the start
constexpr double nearest = 0.09999987;   // 99 steps back up: one step nearer than the start

int mipmapWindows(const Scene &s);

// Judges a picture against the geometry at a distance (see compare) and says what differs.
void expectMatches(const Scene &scene, const xcap::Picture &p, double trans, bool pointSampled, const std::string &what,
                   int minStripes = 50);

std::string sceneName(const ::testing::TestParamInfo<const Scene *> &info);
