// SPDX-License-Identifier: MIT
// A window manager on a session's display, started as a user's session starts one, before any
// program: openbox as configured by default, openbox with a rule that maximizes every new window,
// or i3 tiling new windows side by side or stacking them. Its home, settings and caches are in a
// folder of its own; it is ready once it says it manages the screen; it ends with the test.
#pragma once

#include "process.h"
#include "result.h"
#include "session.h"

#include <string>

enum class Manager { none, openbox, openboxMaximizing, i3Tiling, i3Stacked };

// Its name in test names and messages.
const char *managerName(Manager m);

class WindowManager {
public:
    WindowManager() = default;
    ~WindowManager() { stop(); }
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    // Starts it on the session's display and waits until it manages the screen: until the check
    // window it puts on the root (_NET_SUPPORTING_WM_CHECK) is there, which a client watching the
    // root's properties is told of. A maximizing openbox may be kept to the window of one title.
    common::Outcome start(const harness::Session &session, Manager m, const std::string &only = "");
    void stop();
    // What it printed, for a failure's message.
    std::string log() const { return manager_.log(); }

private:
    process::TempDir home_{"/tmp/filters-window-manager-"};
    process::Child manager_;
};

// Asks the window manager to make a window active, as a click on it or a task bar does
// (_NET_ACTIVE_WINDOW), and waits until it is mapped and on top of the others, or says why not.
common::Outcome activate(harness::Session &session, const harness::WindowInfo &w);
