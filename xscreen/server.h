// SPDX-License-Identifier: MIT
// A private virtual X server (Xvfb) on a display number it picks itself.
#pragma once

#include "process.h"

#include <memory>
#include <string>

namespace xscreen {

class XServer {
public:
    XServer() = default;
    ~XServer() { stop(); }
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    // Starts Xvfb with one screen of 1280 x 1024 at 24 bits, room for either program's windows;
    // false, with `error()` saying why (and how to install it when it is missing), if no server
    // came up within 15 s.
    bool start();
    // Ends the server, which removes its lock and socket on the way out.
    void stop();

    const std::string &display() const { return display_; }  // ":N"
    const std::string &error() const { return error_; }
    std::string log() const { return log_ ? log_->contents() : ""; }

private:
    bool fail(const std::string &message);

    pid_t pid_ = -1;
    std::string display_, error_;
    std::unique_ptr<HiddenFile> log_;
};

// The Xvfb this build runs; XVFB_PATH names it when known at build time.
const char *xvfbPath();

}  // namespace xscreen
