// SPDX-License-Identifier: MIT
// How long the lab and its tests wait at most for what they wait on, named once. Every wait ends as
// soon as its sign comes (a note of the program's, an X event, a process's end); these are only its
// bounds, set for an idle machine with room to spare. On a slower or busier one a single setting,
// FILTERS_TIME_SCALE (a number above 0; 1 when unset), multiplies every one of them.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>

namespace common::timeouts {

// The bounds before scaling, in milliseconds.
constexpr int windowMs = 20000;     // a window raised, drawn, redrawn or resized; a few keys worked through
constexpr int startMs = 60000;      // a program's start until every window shows; a batch of keys
constexpr int endMs = 10000;        // a program's end once a window is closed; a server's once told to end
constexpr int serverMs = 15000;     // an X server (Xvfb, weston, Wine's) ready to take clients
constexpr int commandMs = 120000;   // a command a test runs, to its end; Wine's prefix made
constexpr int valgrindMs = 240000;  // a program under valgrind until every window shows
constexpr int stormMs = 180000;     // ten thousand keys, or a storm of resizes, worked through
constexpr int browserMs = 90000;    // a browser started until its page has loaded
constexpr int pageMs = 30000;       // a page in a browser answering what it is asked

// Whether `text` is a scale FILTERS_TIME_SCALE may hold: a plain decimal number above 0 and at most
// 100 ("2", "1.5"), and nothing else.
inline bool validScale(const std::string &text)
{
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return false;
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && v > 0 && v <= 100;
}

// FILTERS_TIME_SCALE as a number: 1 when it is unset, empty or not a valid scale (which the
// commands and tools/test refuse before they start).
inline double scale()
{
    static const double s = [] {
        const char *v = std::getenv("FILTERS_TIME_SCALE");
        return v != nullptr && validScale(v) ? std::strtod(v, nullptr) : 1.0;
    }();
    return s;
}

inline int scaled(int ms)
{
    const double v = std::ceil(ms * scale());
    return v > 2.0e9 ? 2000000000 : static_cast<int>(v);
}

// The bounds as a wait takes them: scaled.
inline int window()
{
    return scaled(windowMs);
}
inline int start()
{
    return scaled(startMs);
}
inline int end()
{
    return scaled(endMs);
}
inline int server()
{
    return scaled(serverMs);
}
inline int command()
{
    return scaled(commandMs);
}
inline int valgrind()
{
    return scaled(valgrindMs);
}
inline int storm()
{
    return scaled(stormMs);
}
inline int browser()
{
    return scaled(browserMs);
}
inline int page()
{
    return scaled(pageMs);
}

}  // namespace common::timeouts
