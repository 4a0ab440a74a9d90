// SPDX-License-Identifier: MIT
// What a test that looks at windows keeps for the report of its failure: the last pictures it
// looked at and the texts it was given (a program's output, a server's log), saved as files named
// for the test once it has failed.
#pragma once

#include "picture.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

// Where a failing test keeps what it looked at: failures/ beside the test binary, in its suite's own
// folder of the build (build/tests/onscreen/failures/, build/tests/desktops/failures/, ...).
std::string failureFolder();

class FailureReport {
public:
    // Keeps a picture (the newest sixteen), or a text.
    void keep(const std::string &name, const model::Picture &p);
    void keepText(const std::string &name, const std::string &text);
    // Saves what it keeps into `dir` (failureFolder(), say), named for the test running now: a PNG
    // a picture, numbered in the order looked at, and a text file a text; says what it saved, or
    // could not.
    void save(const std::string &dir) const;

private:
    std::deque<std::pair<std::string, model::Picture>> pictures_;
    std::vector<std::pair<std::string, std::string>> texts_;
};
