// SPDX-License-Identifier: MIT
// filters-quality: how far each window's picture is from the exact picture. Runs each program on a
// private Xvfb (or on a given display) and reads every window back: after start-up or after N Down
// steps, printing per program a table of each window's error by depth band; or, with --walk, at
// every step of the walk from the start to the far bound, printing each window's error over the
// walk and its shimmer. Writes what the plots need into the folder given: the error row by row
// (quality-PROGRAM-N.dat) or step by step (walk-PROGRAM.dat); and, asked for pictures, the exact
// picture and each window's error map at that distance, or the walk as an animation of the screen
// area holding the windows (PROGRAM-walk.gif), read back and checked frame by frame.
#include "motion.h"
#include "options.h"
#include "pictures.h"
#include "programs.h"
#include "reference.h"
#include "session.h"
#include "subjects.h"
#include "walk.h"

#include <X11/keysym.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef QUALITY_OUT
#define QUALITY_OUT "quality"
#endif

namespace {

using common::fail;
using common::Outcome;
using common::Result;

struct Options {
    int down = 0;
    bool walk = false;
    std::string display;  // empty: a private Xvfb
    std::string program;  // empty: both
    std::string out = QUALITY_OUT;
    std::string pictures;  // empty: none
    std::string stills;    // empty: the animation is not held against stills
};

void parse(int argc, char **argv, Options &o)
{
    cli::parse(
        argc, argv, "filters-quality",
        "Measures each window of the programs against the exact picture: the mean error by depth band, with the "
        "renderer measured, and the error row by row for the plots; or, with --walk, over the walk from the start "
        "to the far bound, each window's error and shimmer.",
        {
            cli::numberOption("down", "N", "after N steps of the plane away, 0 to 98 (default 0)", o.down, 0, 98),
            cli::flagOption("walk", "every step of the walk from the start to the far bound (all 99 distances)",
                            o.walk),
            cli::textOption("display", "D", "on X display D and its GPU (default: a private Xvfb)", o.display),
            cli::choiceOption("program", "NAME", "filtergrid or filterrow only (default: both)", o.program,
                              {"filtergrid", "filterrow"}),
            cli::textOption("out", "DIR", "where the data for the plots goes (default: build/quality/)", o.out),
            cli::textOption("pictures", "DIR",
                            "also write into DIR the exact picture and each window's error map (with --walk: the "
                            "walk as an animation, read back and checked)",
                            o.pictures),
            cli::textOption("stills", "DIR",
                            "with --walk and --pictures: the animation's first frame and the one after 40 steps "
                            "must equal DIR/PROGRAM-start.png and DIR/PROGRAM-walked.png",
                            o.stills),
        });
    if (o.walk && o.down != 0)
        cli::refuse("--walk goes from the start to the far bound; it takes no --down");
    if (!o.stills.empty() && (!o.walk || o.pictures.empty()))
        cli::refuse("--stills goes with --walk and --pictures");
}

std::string number(double v)
{
    char s[32];
    std::snprintf(s, sizeof s, "%.1f", v);
    return s;
}

// Where the plane is after `steps` Down steps, in words: users count steps, the plane moves 0.1 a step.
std::string distanceWords(int steps, float trans)
{
    if (steps == 0)
        return "at start-up";
    char s[96];
    std::snprintf(s, sizeof s, "%d steps away (the plane %.2f farther than at the start)", steps,
                  static_cast<double>(model::startDistance - trans));
    return s;
}

// One table of the program's windows: a row a window, a cell a depth band and one for all depths.
struct Row {
    std::string title;
    std::vector<std::string> cells;
};

void printTable(const model::Program &p, const std::vector<Row> &rows)
{
    std::printf("| window |");
    for (const model::Band &b : model::bandsOf(p))
        std::printf(" %s |", model::bandName(b).c_str());
    std::printf(" all |\n|---|");
    for (std::size_t b = 0; b < model::bandsOf(p).size(); ++b)
        std::printf("---|");
    std::printf("---|\n");
    for (const Row &r : rows) {
        std::printf("| %s |", r.title.c_str());
        for (const std::string &c : r.cells)
            std::printf(" %s |", c.c_str());
        std::printf("\n");
    }
}

// A file written line by line; its close says whether all of it was written.
class Out {
public:
    explicit Out(const std::string &path) : path_(path), f_(std::fopen(path.c_str(), "w")) {}
    ~Out()
    {
        if (f_ != nullptr)
            std::fclose(f_);
    }
    Out(const Out &) = delete;
    Out &operator=(const Out &) = delete;
    FILE *file() const { return f_; }
    Outcome close()
    {
        FILE *f = f_;
        f_ = nullptr;
        if (f != nullptr && std::fclose(f) == 0)
            return {};
        return fail("cannot write " + path_);
    }

private:
    std::string path_;
    FILE *f_;
};

// The screen's depth, said beside the figures: they hold for 24 bits a pixel, and a display with fewer
// (or more) levels a channel rounds every window's picture otherwise.
std::string depthWords(Display *dpy)
{
    const int depth = DefaultDepth(dpy, DefaultScreen(dpy));
    std::string s = "display " + std::string(DisplayString(dpy)) + " at " + std::to_string(depth) + " bits";
    if (depth != 24)
        s += " (the figures in the README hold for 24 bits: at " + std::to_string(depth) +
             " the X server keeps other levels of each colour, and every window's error changes with them)";
    return s;
}

Outcome writeRows(const std::string &path, const std::string &title, const std::string &renderer, int steps,
                  float trans, const model::WindowError &e)
{
    Out out(path);
    if (out.file() == nullptr)
        return out.close();
    std::fprintf(out.file(), "# %s: depth of the row, mean absolute error of its pixels wholly on the plane, pixels\n",
                 title.c_str());
    std::fprintf(out.file(), "# renderer: %s\n", renderer.c_str());
    std::fprintf(out.file(), "# steps away: %d (distance %.7f)\n", steps, static_cast<double>(trans));
    for (const model::RowError &r : e.rows)
        std::fprintf(out.file(), "%.6f %.4f %zu\n", r.depth, r.error, r.pixels);
    return out.close();
}

// What one window showed, against the exact picture of its own size.
struct Measured {
    model::Picture shown;
    const model::ExactPicture *exact;
};

// The exact picture, each window's picture and error map (|window - exact|, 0 where not measured),
// and which pixels are not measured, of the first window's size.
Outcome writeMaps(const Options &o, const model::Program &p, int steps, const std::vector<Measured> &windows)
{
    const std::string stem = o.pictures + "/" + p.name + "-" + std::to_string(steps);
    const model::ExactPicture &first = *windows.front().exact;
    // White where a pixel is not wholly on the plane, and so not measured; black where it is.
    std::vector<double> off(first.value.size(), 0.0);
    for (std::size_t i = 0; i < off.size(); ++i)
        off[i] = first.wholly[i] != 0 ? 0 : 255;
    Outcome s = pictures::writePng(stem + "-exact.png", model::greyPicture(first.width, first.height, first.value));
    if (s)
        s = pictures::writePng(stem + "-off.png", model::greyPicture(first.width, first.height, off));
    for (std::size_t i = 0; i < windows.size() && s; ++i) {
        const model::ExactPicture &exact = *windows[i].exact;
        const model::Picture &shown = windows[i].shown;
        std::vector<double> diff(exact.value.size(), 0.0);
        for (int y = 0; y < exact.height; ++y)
            for (int x = 0; x < exact.width; ++x)
                if (exact.whollyOnPlane(x, y))
                    diff[static_cast<std::size_t>(y) * exact.width + x] = std::fabs(shown.at(x, y)[0] - exact.at(x, y));
        const std::string n = stem + "-" + std::to_string(i + 1);
        s = pictures::writePng(n + "-window.png", shown);
        if (s)
            s = pictures::writePng(n + "-error.png", model::greyPicture(exact.width, exact.height, diff));
    }
    return s;
}

Outcome start(harness::Session &session, const harness::Subject &s, const Options &o)
{
    const model::Program &p = *s.program;
    Outcome started = o.display.empty() ? session.startServer() : session.useDisplay(o.display);
    if (started)
        started = session.startProgram(s.path);
    if (started)
        started = session.waitDrawn(p.windows.size(), 60000);
    return started;
}

// The exact pictures of one distance, one a window size.
class ExactPictures {
public:
    ExactPictures(const model::Program &p, float trans) : program_(p), trans_(trans) {}
    const model::ExactPicture &of(int width, int height)
    {
        auto at = pictures_.find({width, height});
        if (at == pictures_.end())
            at = pictures_.emplace(std::make_pair(width, height), model::exactPicture(program_, width, height, trans_))
                     .first;
        return at->second;
    }

private:
    const model::Program &program_;
    float trans_;
    std::map<std::pair<int, int>, model::ExactPicture> pictures_;
};

// Measures one program at one distance.
Outcome measure(const harness::Subject &s, const Options &o)
{
    const model::Program &p = *s.program;
    harness::Session session;
    Outcome ready = start(session, s, o);
    if (!ready)
        return ready;
    const Result<std::vector<harness::WindowInfo>> windows = session.windows(p);
    if (!windows)
        return fail(windows.error());
    float trans = model::startDistance;
    if (o.down > 0) {
        // The walk in the first window; every window shows the new distance once redrawn.
        const Result<probe::KeyResult> keys = session.press(
            windows->front(), std::vector<unsigned long>(static_cast<std::size_t>(o.down), XK_Down), 60000);
        if (!keys)
            return fail(keys.error());
        trans = model::walk(trans, -1, o.down);
        if (keys->draws != o.down)
            return fail(std::to_string(o.down) + " Down keys drew the first window " + std::to_string(keys->draws) +
                        " times, not once each: the plane is not where the exact picture is");
    }

    const std::string renderer = session.renderer();
    std::printf("\n%s on %s, %s, %s; mean absolute error on the 0-255 scale against the exact picture:\n\n",
                p.name.c_str(), renderer.c_str(), depthWords(session.display()).c_str(),
                distanceWords(o.down, trans).c_str());

    ExactPictures exact(p, trans);
    std::vector<Measured> measured;
    std::vector<Row> rows;
    std::size_t outside = 0;
    Outcome written;
    for (std::size_t i = 0; i < windows->size(); ++i) {
        const harness::WindowInfo &w = windows.value()[i];
        Result<model::Picture> picture = session.look(w);
        if (!picture)
            return fail(picture.error());
        Measured m{std::move(picture).value(), nullptr};
        m.exact = &exact.of(m.shown.width, m.shown.height);
        const model::WindowError e = model::windowError(p, *m.exact, m.shown);
        Row r{w.title, {}};
        std::size_t inBands = 0;
        for (const model::BandError &b : e.bands) {
            r.cells.push_back(b.pixels > 0 ? number(b.error) : "-");
            inBands += b.pixels;
        }
        r.cells.push_back(e.all.pixels > 0 ? number(e.all.error) : "-");
        rows.push_back(std::move(r));
        outside += e.all.pixels - inBands;
        const std::string dat = o.out + "/quality-" + p.name + "-" + std::to_string(i + 1) + ".dat";
        if (written)
            written = writeRows(dat, w.title, renderer, o.down, trans, e);
        measured.push_back(std::move(m));
    }
    printTable(p, rows);
    if (outside > 0)
        std::printf("\n(%zu pixels lie at depths outside the bands: in \"all\" only)\n", outside);
    if (written && !o.pictures.empty())
        written = writeMaps(o, p, o.down, measured);
    std::fflush(stdout);
    session.closeProgram();
    return written;
}

// The frames of the walk as a viewer shows them, from the animation written, against those taken.
Outcome checkAnimation(const Options &o, const model::Program &p, const std::string &path,
                       const std::vector<model::Picture> &taken)
{
    const Result<pictures::Animation> read = pictures::readGif(path);
    if (!read)
        return fail(read.error());
    const std::vector<model::Picture> &frames = read->frames;
    if (frames.size() != taken.size())
        return fail(path + " holds " + std::to_string(frames.size()) + " frames, not " + std::to_string(taken.size()));
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (!(frames[i] == taken[i]))
            return fail(path + ": frame " + std::to_string(i) + " is not the screen as it was at that step");
    if (o.stills.empty())
        return {};
    // The stills are taken by the capture command, the way a user's screen shows the programs.
    for (const auto &still : {std::make_pair(0, "start"), std::make_pair(40, "walked")}) {
        const std::string file = o.stills + "/" + p.name + "-" + still.second + ".png";
        const Result<model::Picture> picture = pictures::readPng(file);
        if (!picture)
            return fail(picture.error());
        if (!(picture.value() == frames[static_cast<std::size_t>(still.first)]))
            return fail("the animation's frame after " + std::to_string(still.first) + " steps is not " + file);
    }
    return {};
}

// Measures one program over the whole walk.
Outcome measureWalk(const harness::Subject &s, const Options &o)
{
    const model::Program &p = *s.program;
    const int steps = model::farthestSteps();
    harness::Session session;
    Outcome ready = start(session, s, o);
    if (!ready)
        return ready;
    const long long began = common::nowNs();
    std::vector<model::WalkMeter> meters(p.windows.size(), model::WalkMeter(p));
    std::vector<float> distances;
    const bool animate = !o.pictures.empty();
    const std::string gifPath = o.pictures + "/" + p.name + "-walk.gif";
    pictures::GifWriter gif;
    std::vector<model::Picture> frames;
    const bool progress = isatty(2) != 0;
    Outcome walked = harness::walkProgram(session, p, steps, animate, [&](const harness::WalkFrame &f) -> Outcome {
        ExactPictures exact(p, f.trans);
        for (std::size_t i = 0; i < f.windows.size(); ++i)
            meters[i].add(exact.of(f.windows[i].width, f.windows[i].height), f.windows[i]);
        distances.push_back(f.trans);
        if (animate) {
            // A pause at the start and at the far bound; a tenth of a second a step between.
            const int delay = f.step == 0 || f.step == steps ? 100 : 10;
            Outcome s = f.step == 0 ? gif.open(gifPath, f.screen.width, f.screen.height) : Outcome();
            if (s)
                s = gif.add(f.screen, delay);
            if (!s)
                return s;
            frames.push_back(f.screen);
        }
        if (progress)
            std::fprintf(stderr, "\r%s: step %d of %d", p.name.c_str(), f.step, steps);
        return {};
    });
    if (progress)
        std::fprintf(stderr, "\r\033[K");
    if (!walked)
        return walked;
    const double seconds = (common::nowNs() - began) / 1e9;
    const std::string renderer = session.renderer();
    const std::string depth = depthWords(session.display());
    session.closeProgram();
    if (animate) {
        Outcome s = gif.close();
        if (s)
            s = checkAnimation(o, p, gifPath, frames);
        if (!s)
            return s;
    }

    std::printf("\n%s on %s, %s, the walk from the start to the far bound (%zu distances, %.1f s); mean absolute "
                "error on the 0-255 scale against the exact picture over the walk (in brackets the step where it is "
                "worst):\n\n",
                p.name.c_str(), renderer.c_str(), depth.c_str(), distances.size(), seconds);
    auto worst = [](const model::WalkBand &b) {
        return b.errorPixels == 0
                   ? std::string("-")
                   : number(b.error) + (b.worstStep >= 0 ? " (" + std::to_string(b.worstStep) + ")" : "");
    };
    auto shimmer = [](const model::WalkBand &b) {
        return b.changePixels == 0
                   ? std::string("-")
                   : number(b.shimmer) + " (" + number(b.ownChange) + ", " + number(b.exactChange) + ")";
    };
    auto rowsOf = [&](const std::function<std::string(const model::WalkBand &)> &cell) {
        std::vector<Row> rows;
        for (std::size_t i = 0; i < meters.size(); ++i) {
            Row r{p.windows[i].title, {}};
            for (const model::WalkBand &b : meters[i].bands())
                r.cells.push_back(cell(b));
            r.cells.push_back(cell(meters[i].all()));
            rows.push_back(std::move(r));
        }
        return rows;
    };
    printTable(p, rowsOf(worst));
    std::printf("\n%s, shimmer over the walk: between consecutive steps, the mean of |change of the window - change "
                "of the exact picture| over the pixels wholly on the plane at both (in brackets the window's own "
                "change and the exact picture's):\n\n",
                p.name.c_str());
    printTable(p, rowsOf(shimmer));
    std::fflush(stdout);

    Out out(o.out + "/walk-" + p.name + ".dat");
    if (out.file() == nullptr)
        return out.close();
    std::fprintf(out.file(), "# %s over the walk: step, distance, then per window its error and its shimmer\n",
                 p.name.c_str());
    std::fprintf(out.file(), "# renderer: %s\n", renderer.c_str());
    for (std::size_t i = 0; i < meters.size(); ++i)
        std::fprintf(out.file(), "# window %zu: %s\n", i + 1, p.windows[i].title.c_str());
    for (std::size_t k = 0; k < distances.size(); ++k) {
        std::fprintf(out.file(), "%zu %.7f", k, static_cast<double>(distances[k]));
        for (const model::WalkMeter &m : meters)
            std::fprintf(out.file(), " %.4f %.4f", m.steps()[k].error, m.steps()[k].shimmer);
        std::fprintf(out.file(), "\n");
    }
    return out.close();
}

// A folder to write into, made if need be, before anything is measured.
Outcome folder(const std::string &dir, const char *what)
{
    std::error_code e;
    if (std::filesystem::is_directory(dir, e))
        return {};
    if (std::filesystem::exists(dir, e))
        return fail("cannot put " + std::string(what) + " into " + dir + ": it is a file, not a folder");
    if (!std::filesystem::create_directories(dir, e))
        return fail("cannot make the folder " + dir + " for " + what + ": " + e.message());
    return {};
}

}  // namespace

int main(int argc, char **argv)
{
    Options o;
    parse(argc, argv, o);
    for (const Outcome &s :
         {folder(o.out, "the data for the plots"), o.pictures.empty() ? Outcome() : folder(o.pictures, "the pictures")})
        if (!s) {
            cli::report(s.error());
            return 1;
        }
    bool ok = true;
    for (const harness::Subject *s : harness::subjects())
        if (o.program.empty() || o.program == s->program->name) {
            const Outcome measured = o.walk ? measureWalk(*s, o) : measure(*s, o);
            if (!measured) {
                cli::report(s->program->name + ": " + measured.error());
                ok = false;
            }
        }
    if (!ok)
        return 1;
    if (o.walk)
        std::printf("\nError and shimmer step by step, for the plots: %s/walk-*.dat\n", o.out.c_str());
    else
        std::printf("\nError by row, for the plots: %s/quality-*.dat\n", o.out.c_str());
    if (!o.pictures.empty())
        std::printf("Pictures: %s/%s\n", o.pictures.c_str(),
                    o.walk ? "*-walk.gif" : "*-exact.png, *-window.png, *-error.png");
    return 0;
}
