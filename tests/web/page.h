// SPDX-License-Identifier: MIT
// The page of the programs in a real browser, for the web tests: the site served on loopback by the
// project's own server (packaging/web/serve.mjs), and Chromium on a given renderer driven through
// puppeteer-core by browser.mjs, one command a line. Both are children of the test that end with
// it, however it ends; the browser's profile is a folder of the test's own.
#pragma once

#include "picture.h"
#include "process.h"
#include "result.h"
#include "timeouts.h"

#include <string>
#include <vector>

namespace web {

using common::Outcome;
using common::Result;

// The renderers the page is tried on, by browser.mjs's names: Mesa's lavapipe under ANGLE's Vulkan
// back end, Mesa's llvmpipe under ANGLE's OpenGL ES on EGL, Chromium's own SwiftShader, and none.
struct Renderer {
    const char *name;         // for test names: lavapipe, llvmpipe, swiftshader, nowebgl
    const char *angle;        // what browser.mjs is told
    const char *mustName;     // what the WebGL renderer string must hold ("" for none)
    const char *mustName2;    // and this too
    const char *mustNotName;  // and never this
};

// A child process talked to through pipes: lines in, lines out.
class Talker {
public:
    Talker() = default;
    ~Talker() { stop(); }
    Talker(const Talker &) = delete;
    Talker &operator=(const Talker &) = delete;

    Outcome start(const std::vector<std::string> &argv);
    // The next line it writes, within the time given; fails, with what it wrote on its standard
    // error, when it ends or the time passes first.
    Result<std::string> line(int timeoutMs);
    Outcome send(const std::string &line);
    bool running() const { return process_.started() && !process_.ended(); }
    // Closes its input and waits for it to end, ending it if it does not.
    void stop();
    // Ends it at once.
    void end();
    std::string errors() const;

private:
    process::Child process_;
    int in_ = -1, out_ = -1;
    std::string buffered_;
};

// The page's server on loopback, serving the site folder.
class Server {
public:
    Outcome start(const std::string &site);
    const std::string &url() const { return url_; }
    void stop() { child_.end(); }

private:
    Talker child_;
    std::string url_;
};

// A window's state on the page: the draws GLUT made of it and the keys it took.
struct WindowState {
    long draws = 0, keys = 0;
};

// The lab's figures under a window: the distance they are of, and a row a figure (its name, then a
// cell a depth band and one for all depths).
struct Figures {
    double distance = 0;
    std::vector<std::vector<std::string>> rows;
};

// The plot beside a window's figures, as its SVG draws it.
struct PlotPoint {
    std::string series, figure;  // "window" or "box"; "kept" or "aliasing"
    int bin = 0;
    double frequency = 0, value = 0;
    long pixels = 0;
    double x = 0, y = 0;  // where it is drawn
};
struct Plot {
    double distance = 0;
    std::vector<double> halfCycle;  // the x of the half-cycle line, in each panel
    std::vector<PlotPoint> points;
};

// The magnifier, once it shows the pixel (x, y) of a window: its pixels, its size as laid out, the
// pixels a cell and the cells each side of the centre, and the colour of cells beyond the window.
struct Magnifier {
    int x = 0, y = 0;
    model::Picture picture;
    int shownWidth = 0, shownHeight = 0, zoom = 0, radius = 0;
    unsigned char outside[3] = {0, 0, 0};
};

// A walk as the page made it: how it ended ("done" or "stopped"), its steps each way, and the
// distance of every figures the window had during it, in order.
struct Walked {
    std::string state;
    int away = 0, back = 0;
    std::vector<float> distances;
};

class Browser {
public:
    // Starts Chromium on the renderer with a fresh profile in `profile` and opens the page; what
    // the page said first: the renderer's name, or why it could not start the programs.
    Outcome start(const Renderer &r, const std::string &url, const std::string &profile);
    bool programsStarted() const { return started_; }
    const std::string &renderer() const { return renderer_; }  // when started
    const std::string &refusal() const { return refusal_; }    // when not
    void stop();

    Result<int> windows(const std::string &program);
    // The canvas of a window: its size, the size the page lays it out at (CSS pixels, one a
    // device pixel in the tests' browser), its tab index and the caption above it.
    struct Canvas {
        int width = 0, height = 0, shownWidth = 0, shownHeight = 0, tabIndex = -1;
        std::string caption;
    };
    Result<Canvas> canvas(const std::string &program, int window);
    Result<model::Picture> read(const std::string &program, int window);
    Result<WindowState> state(const std::string &program, int window);
    Outcome click(const std::string &program, int window);
    Outcome focus(const std::string &program, int window);
    // Presses a key `count` times into the window that has the focus; done once it took `taken` of
    // them (-1: all).
    Outcome keys(const std::string &key, int count, int taken = -1);
    Result<Figures> figures(const std::string &program, int window);
    Result<Plot> plot(const std::string &program, int window);
    // The pointer moved onto a window's pixel (x, y), from its top left as the page shows it.
    Result<Magnifier> point(const std::string &program, int window, int x, int y);
    // A screenshot of what the page shows of an element, as PNG into `file`.
    Outcome shot(const std::string &selector, const std::string &file);
    // The window's walk button clicked, and clicked again after `stopAfter` steps away (-1: never).
    Result<Walked> walk(const std::string &program, int window, int stopAfter = -1);
    // The page's download of every window's figures in a format ("csv" or "json"), into a folder:
    // its content a number a line (browser.mjs tells the lines).
    Result<std::vector<std::string>> download(const std::string &format, const std::string &folder);
    // For the benchmark, in ms: `runs` keys into a window, each until its figures and plot are
    // anew, and each key's draw alone; the page opened `runs` times, each until every window's
    // figures and plot are on it.
    Result<std::pair<std::vector<double>, std::vector<double>>> benchKeys(const std::string &program, int window,
                                                                          int runs);
    // For the benchmark, in ms: the window's minification filter switched `runs` times, to another
    // and back in turn, each until its figures and plot are anew.
    Result<std::vector<double>> benchSwitch(const std::string &program, int window, int runs);
    Result<std::vector<double>> benchStart(int runs);
    Result<std::pair<long, long>> scroll();
    Result<std::string> message();
    Outcome reload();
    // The page opened anew at its address with `hash` after the '#' ("" for none); with
    // `noAnisotropy`, in a WebGL that offers no anisotropic filtering.
    Outcome open(const std::string &hash, bool noAnisotropy = false);
    // The part of the page's address after the '#', as it is now ("" for none).
    Result<std::string> address();
    // The page's line naming the parts of its address it ignored ("" when it shows none).
    Result<std::string> ignored();

    // A window's switches as its controls show them.
    struct Switches {
        std::string minFilter, magFilter;  // GL names
        double bias = 0;
        int anisotropy = 0;
        bool levels = false;
        int steps = 0;               // the distance, in presses of Down
        bool changed = false;        // the window's mark that its switches are not the program's own
        int mostAnisotropy = 0;      // the anisotropy control's top
        bool anisotropyOff = false;  // the control disabled
    };
    Result<Switches> switches(const std::string &program, int window);
    // Sets a window's switch as a user does (min, mag: a GL name; bias, aniso, steps: a number;
    // levels: on or off; reset: presses the window's reset), done once the window has drawn again.
    Outcome set(const std::string &program, int window, const std::string &which, const std::string &value);
    // Presses a key `count` times on a window's switch, each once the window has drawn after the last.
    Outcome press(const std::string &program, int window, const std::string &which, const std::string &key, int count);
    Outcome viewport(int width, int height);
    // Where a window's canvas lies on the page, its top left in CSS pixels.
    Result<std::pair<int, int>> place(const std::string &program, int window);
    std::string errors() const { return child_.errors(); }

private:
    // One command and its answer, which must begin with `answer`; the rest of it is returned.
    Result<std::string> ask(const std::string &command, const std::string &answer,
                            int timeoutMs = common::timeouts::page());
    Talker child_;
    bool started_ = false;
    std::string renderer_, refusal_;
};

// The network namespace the test runs in has its loopback down: up with it, for the server.
Outcome loopbackUp();

}  // namespace web
