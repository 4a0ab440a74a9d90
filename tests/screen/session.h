// One on-screen test session: a private Xvfb on a free display, one real program on it with its
// output captured, and an Xlib connection for looking at its windows and typing into them.
#pragma once

#include "xcapture.h"

#include <sys/types.h>

#include <string>
#include <vector>

class Session {
public:
    Session() = default;
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    ~Session() { stop(); }

    // Each returns false with `error()` set on failure.
    bool startServer(int width = 1280, int height = 1024);
    // `wrapper`, if given, is a command line the program runs under (valgrind, say).
    bool startProgram(const std::string &path, const std::vector<std::string> &args = {},
                      const std::vector<std::string> &env = {}, const std::vector<std::string> &wrapper = {});
    // Waits until `count` titled windows are mapped and each shows the grey clear colour at the
    // middle of its top row (the first draw has happened) and has settled.
    bool waitDrawn(std::size_t count, int timeoutMs = 20000);

    // Waits for the program to end; false if it is still running after `timeoutMs`.
    bool waitExit(int timeoutMs, int &status);
    bool running();

    pid_t programPid() const { return program_; }
    // A field of the program's /proc status in kB (VmRSS, VmHWM), or -1.
    long programMemoryKb(const char *field) const;

    std::string programStdout() const;
    std::string programStderr() const;

    std::vector<xcap::WindowInfo> windows() { return xcap::titledWindows(dpy_); }

    // Sets the input focus on a window and sends one key press and release through XTest.
    void pressKey(const xcap::WindowInfo &w, unsigned long keysym);
    // The same for many keys, as fast as the server takes them.
    void pressKeys(const xcap::WindowInfo &w, const std::vector<unsigned long> &keysyms);

    // Asks the program to close a window the way a window manager does (WM_DELETE_WINDOW).
    void closeWindow(const xcap::WindowInfo &w);
    // If the program still runs: closes its first window and waits for it to end.
    void closeProgram();

    Display *display() const { return dpy_; }
    const std::string &displayName() const { return displayName_; }
    const std::string &error() const { return error_; }
    const std::string &workDir() const { return dir_; }

    void stop();

private:
    bool fail(const std::string &message);

    pid_t server_ = -1;
    pid_t program_ = -1;
    bool exited_ = false;
    int exitStatus_ = 0;
    Display *dpy_ = nullptr;
    std::string displayName_;
    std::string dir_;
    std::string error_;
};
