// SPDX-License-Identifier: MIT
// filters-quality: what each window keeps of the stripes and how much it aliases, through the lens
// (lens.h), and how far its picture is from the box picture. Runs each program on a private Xvfb
// (or on a given display) and reads every window back: after start-up or after N Down steps,
// printing per program a table of each window's error by depth band and one of its lens, the box
// picture's beside it; or, with --walk, at every step of the walk from the start to the far bound,
// printing each window's error over the walk, its shimmer and its lens. Writes what the plots need
// into the folder given: the error and the lens row by row (quality-PROGRAM-N.dat, lens-PROGRAM-N.dat
// and lens-PROGRAM-box.dat) or over the walk step by step (walk-PROGRAM.dat) and by frequency and
// band (lens-walk-PROGRAM.dat); and, asked for pictures, the box picture and each window's error map
// at that distance, or the walk as an animation of the screen area holding the windows
// (PROGRAM-walk.gif), read back and checked frame by frame. With --anisotropy, the mipmapped windows
// filter anisotropically, set by a preloaded library (sampling.cpp). With --levels, the mipmap
// levels each mipmapped window used, read from its texture coded by level, against the GL rule's and
// the ideal's: a table by depth band, and the maps and the figures row by row (levels-PROGRAM-N.map
// and .dat). What the plots need to know of it all, it says in manifest.txt beside the data.
#include "lens.h"
#include "levelfigures.h"
#include "motion.h"
#include "options.h"
#include "paths.h"
#include "pictures.h"
#include "programs.h"
#include "reference.h"
#include "sampling.h"
#include "session.h"
#include "subjects.h"
#include "walk.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using common::fail;
using common::Outcome;
using common::Result;

struct Options {
    int down = 0;
    bool walk = false;
    bool levels = false;
    int anisotropy = 0;   // 0: the programs' own filtering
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
        "Measures each window of the programs: through the lens, on its own pixels row by row, how much of the "
        "stripes it keeps and how much it aliases, by depth band, beside its mean error against the box picture (the "
        "stripes averaged over each pixel's square), with the renderer measured, and both row by row for the plots; "
        "or, with --walk, both and each window's shimmer over the walk from the start to the far bound; or, with "
        "--levels, the mipmap levels each mipmapped window used against the GL rule's and the ideal's.",
        {
            cli::numberOption("down", "N", "after N steps of the plane away, 0 to 98 (default 0)", o.down, 0, 98),
            cli::flagOption("walk", "every step of the walk from the start to the far bound (all 99 distances)",
                            o.walk),
            cli::flagOption("levels",
                            "the mipmap levels each mipmapped window used, read from its texture coded by level, "
                            "against the GL rule's and the ideal's, by depth band",
                            o.levels),
            cli::numberOption("anisotropy", "N",
                              "the mipmapped windows filtering anisotropically, of degree N from 1 to the renderer's "
                              "most (a library preloaded sets it; the programs stay as they are)",
                              o.anisotropy, 1, 64),
            cli::textOption("display", "D", "on X display D and its GPU (default: a private Xvfb)", o.display),
            cli::choiceOption("program", "NAME", "filtergrid or filterrow only (default: both)", o.program,
                              {"filtergrid", "filterrow"}),
            cli::textOption("out", "DIR", "where the data for the plots goes (default: build/quality/)", o.out),
            cli::textOption("pictures", "DIR",
                            "also write into DIR the box picture and each window's error map (with --walk: the "
                            "walk as an animation, read back and checked; with --levels: each mipmapped window as "
                            "the level coding shows it, in both runs)",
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
    if (o.levels && o.walk)
        cli::refuse("--levels measures one distance (--down N); it does not go with --walk");
    if (o.levels && o.anisotropy != 0)
        cli::refuse("--levels reads the levels of the programs' own filtering; it does not go with --anisotropy");
    if (o.levels)
        for (const harness::Subject *s : harness::subjects())
            if (s->program->name == o.program && model::mipmapWindows(*s->program) == 0)
                cli::refuse("--levels measures the mipmapped windows, and " + o.program + " has none");
}

std::string number(double v)
{
    char s[32];
    std::snprintf(s, sizeof s, "%.1f", v);
    return s;
}

// Where the plane is after `steps` Down steps, in words: users count steps, the plane moves 0.1 a step.
std::string distanceWords(int steps, float distance)
{
    if (steps == 0)
        return "at start-up";
    char s[96];
    std::snprintf(s, sizeof s, "%d steps away (the plane %.2f farther than at the start)", steps,
                  static_cast<double>(model::startDistance - distance));
    return s;
}

// One table of the program's windows: a row a window, a cell a depth band and one for all depths.
struct Row {
    std::string title;
    std::vector<std::string> cells;
};

void printTable(const model::ProgramRecord &p, const std::vector<Row> &rows, const char *rowsAre = "window")
{
    std::printf("| %s |", rowsAre);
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

// Why a file cannot be written into a folder, in words: the system's, and for a folder that is there
// but takes no new files (as the kernel's own do, /proc and /sys), what that means.
std::string whyNotWritten(int error, const std::string &dir)
{
    std::error_code e;
    if (error == ENOENT && std::filesystem::is_directory(dir, e))
        return "the folder takes no new files, as the kernel's own folders (/proc, /sys) do";
    return std::strerror(error);
}

// A file written line by line; its close says whether all of it was written, and if not, why.
class Out {
public:
    explicit Out(const std::string &path) : path_(path), f_(std::fopen(path.c_str(), "w"))
    {
        if (f_ == nullptr)
            error_ = errno;
    }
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
        if (f != nullptr) {
            const bool failed = std::ferror(f) != 0;
            if (std::fclose(f) == 0 && !failed)
                return {};
            error_ = errno != 0 ? errno : EIO;
        }
        return fail("cannot write " + path_ + ": " +
                    whyNotWritten(error_, std::filesystem::path(path_).parent_path().string()));
    }

private:
    std::string path_;
    FILE *f_;
    int error_ = 0;
};

// What a run wrote for the plots, said in manifest.txt beside the data: a line a fact, "PROGRAM WHAT:
// VALUE": the renderer measured, how far away, the anisotropy asked for, each window's title by its
// number in the files' names, the far edge's depth, the size of the box picture, and each file
// written, by name within its folder ("pictures folder: DIR" names the pictures' where it is not the
// data's). Written once every program is measured, so that what draws the plots reads none of it out
// of the tables or the files.
class Manifest {
public:
    void add(const model::ProgramRecord &p, const std::string &what, const std::string &value)
    {
        lines_.push_back(p.name + " " + what + ": " + value);
    }
    // The renderer measured, where the plane was, and the program's windows in its record's order.
    void run(const model::ProgramRecord &p, const Options &o, const std::string &renderer, const std::string &steps)
    {
        add(p, "renderer", renderer);
        add(p, "steps away", steps);
        if (o.anisotropy > 0)
            add(p, "anisotropy", std::to_string(o.anisotropy));
        add(p, "windows", std::to_string(p.windows.size()));
        for (std::size_t i = 0; i < p.windows.size(); ++i)
            add(p, "window " + std::to_string(i + 1), p.windows[i].title);
    }
    Outcome write(const Options &o) const
    {
        Out out(o.out + "/manifest.txt");
        if (out.file() == nullptr)
            return out.close();
        std::fprintf(out.file(), "# What filters-quality wrote here for the plots: \"PROGRAM WHAT: VALUE\".\n");
        if (!o.pictures.empty() && o.pictures != o.out)
            std::fprintf(out.file(), "pictures folder: %s\n", o.pictures.c_str());
        for (const std::string &l : lines_)
            std::fprintf(out.file(), "%s\n", l.c_str());
        return out.close();
    }

private:
    std::vector<std::string> lines_;
};

// The depth of the plane's far edge with the plane at `distance`, where the plots by depth end.
std::string farEdgeDepth(const model::ProgramRecord &p, float distance)
{
    char s[32];
    std::snprintf(s, sizeof s, "%g", -(p.farEdgeZ + static_cast<double>(distance)));
    return s;
}

// The screen's depth, said beside the figures: they hold for 24 bits a pixel, and a display with fewer
// (or more) levels a channel rounds every window's picture otherwise.
std::string depthWords(const harness::Session &session)
{
    Display *dpy = session.display();
    const int depth = DefaultDepth(dpy, DefaultScreen(dpy));
    std::string s = (session.ownServer() ? "the tool's own Xvfb (" + session.displayName() + ")"
                                         : "display " + session.displayName()) +
                    " at " + std::to_string(depth) + " bits";
    if (depth != 24)
        s += " (the figures in docs/quality.md hold for 24 bits: at " + std::to_string(depth) +
             " the X server keeps other levels of each colour, and every window's error changes with them)";
    return s;
}

Outcome writeRows(const std::string &path, const std::string &title, const std::string &renderer, int steps,
                  float distance, const model::WindowError &e)
{
    Out out(path);
    if (out.file() == nullptr)
        return out.close();
    std::fprintf(out.file(), "# %s: depth of the row, mean absolute error of its pixels wholly on the plane, pixels\n",
                 title.c_str());
    std::fprintf(out.file(), "# renderer: %s\n", renderer.c_str());
    std::fprintf(out.file(), "# steps away: %d (distance %.7f)\n", steps, static_cast<double>(distance));
    for (const model::RowError &r : e.rows)
        std::fprintf(out.file(), "%.6f %.4f %zu\n", r.depth, r.error, r.pixels);
    return out.close();
}

// What one window showed, against the box picture of its own size.
struct Measured {
    model::Picture shown;
    const model::ExactPicture *exact;
};

// The box picture, each window's picture and error map (|window - box|, 0 where not measured),
// and which pixels are not measured, of the first window's size.
Outcome writeMaps(const Options &o, const model::ProgramRecord &p, int steps, const std::vector<Measured> &windows,
                  Manifest &manifest)
{
    const std::string name = p.name + "-" + std::to_string(steps), stem = o.pictures + "/" + name;
    const model::ExactPicture &first = *windows.front().exact;
    // White where a pixel is not wholly on the plane, and so not measured; black where it is.
    std::vector<double> off(first.value.size(), 0.0);
    for (std::size_t i = 0; i < off.size(); ++i)
        off[i] = first.wholly[i] != 0 ? 0 : 255;
    manifest.add(p, "picture size", std::to_string(first.width) + " x " + std::to_string(first.height));
    for (const char *made : {"-box.png", "-off.png"})
        manifest.add(p, "picture", name + made);
    Outcome s = pictures::writePng(stem + "-box.png", model::greyPicture(first.width, first.height, first.value));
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
        const std::string n = "-" + std::to_string(i + 1);
        for (const char *made : {"-window.png", "-error.png"})
            manifest.add(p, "picture", name + n + made);
        s = pictures::writePng(stem + n + "-window.png", shown);
        if (s)
            s = pictures::writePng(stem + n + "-error.png", model::greyPicture(exact.width, exact.height, diff));
    }
    return s;
}

// What the sampling library says it set in the program's mipmapped windows: by the time every window
// has drawn, each has built its texture and said so.
probe::SamplingReport samplingOf(const harness::Session &session)
{
    return probe::readSampling(session.program().stderrText());
}

// That every mipmapped window filters anisotropically to the degree asked, or why not.
Outcome anisotropic(const model::ProgramRecord &p, int degree, const probe::SamplingReport &r)
{
    if (r.windows != model::mipmapWindows(p))
        return fail(std::to_string(model::mipmapWindows(p)) + " mipmapped windows, but the anisotropy was set in " +
                    std::to_string(r.windows));
    if (r.missing || r.beyond > 0 || r.readBackOther > 0)
        return fail("the anisotropy asked, " + std::to_string(degree) + ", was not taken: " +
                    (r.missing      ? "the renderer has no anisotropic filtering"
                     : r.beyond > 0 ? "beyond the renderer's most"
                                    : "a window read back " + std::to_string(r.readBack)));
    return {};
}

// The levels are read off each level's own colour, and a blend of two to 1/255 of a level: a display
// with fewer than 8 bits a channel rounds the colours into others, which read as no level at all.
Outcome levelsReadable(const harness::Session &session)
{
    Display *dpy = session.display();
    const int depth = DefaultDepth(dpy, DefaultScreen(dpy));
    if (depth >= 24)
        return {};
    return fail("--levels reads each mip level by its colour, to 1/255 of a level, and display " +
                session.displayName() + " at " + std::to_string(depth) +
                " bits rounds the colours into others; measure the levels on a display of 24 bits, or on the "
                "tool's own Xvfb (without --display)");
}

// The program started on the display with its windows drawn; asked for, its mipmapped windows
// filtering anisotropically.
Outcome start(harness::Session &session, const harness::Subject &s, const Options &o,
              const harness::Launch &launch = {})
{
    const model::ProgramRecord &p = *s.program;
    Outcome started = o.display.empty() ? session.startServer() : session.useDisplay(o.display);
    if (started && o.levels)
        started = levelsReadable(session);
    if (started)
        started = session.startProgram(s.path, o.anisotropy > 0 ? harness::sampled(launch, {o.anisotropy, 0}) : launch);
    if (started)
        started = session.waitDrawn(p.windows.size(), common::timeouts::start());
    if (started && o.anisotropy > 0)
        started = anisotropic(p, o.anisotropy, samplingOf(session));
    return started;
}

// What a renderer has of anisotropic filtering.
struct RendererSampling {
    std::string renderer;
    probe::SamplingReport sampling;
};

// Where anisotropic filtering is asked for: what the renderer has, from a first start of a program.
Result<RendererSampling> askAnisotropy(const harness::Subject &s, const Options &o)
{
    harness::Session session;
    Outcome started = o.display.empty() ? session.startServer() : session.useDisplay(o.display);
    if (started)
        started = session.startProgram(s.path, harness::sampled({}, {o.anisotropy, 0}));
    if (started)
        started = session.waitDrawn(s.program->windows.size(), common::timeouts::start());
    if (!started)
        return fail(started.error());
    RendererSampling r{session.renderer(), samplingOf(session)};
    session.closeProgram();
    return r;
}

// The anisotropy measured, in words for the tables' heads; empty where none was asked for.
std::string anisotropyWords(const Options &o)
{
    return o.anisotropy > 0 ? ", the mipmapped windows filtering anisotropically at " + std::to_string(o.anisotropy)
                            : "";
}

// A program started and its plane walked --down steps away in its first window (every window shows
// the new distance once redrawn): its windows in its record's order, and where the plane is.
struct Away {
    std::vector<harness::WindowInfo> windows;
    float distance = model::startDistance;
};

Result<Away> startAway(harness::Session &session, const harness::Subject &s, const Options &o,
                       const harness::Launch &launch = {})
{
    const Outcome ready = start(session, s, o, launch);
    if (!ready)
        return fail(ready.error());
    Result<std::vector<harness::WindowInfo>> windows = session.windows(*s.program);
    if (!windows)
        return fail(windows.error());
    Away a{std::move(windows).value(), model::startDistance};
    if (o.down == 0)
        return a;
    const Result<probe::KeyResult> keys =
        session.press(a.windows.front(), std::vector<unsigned long>(static_cast<std::size_t>(o.down), XK_Down),
                      common::timeouts::start());
    if (!keys)
        return fail(keys.error());
    if (keys->draws != o.down)
        return fail(std::to_string(o.down) + " Down keys drew the first window " + std::to_string(keys->draws) +
                    " times, not once each: the plane is not where the box picture is");
    a.distance = model::walk(model::startDistance, -1, o.down);
    return a;
}

// A window manager may have given the windows other sizes: each is measured at its own, which the
// figures depend on, and which is said below them. Of the windows read, in the record's order, by
// `readAt` (a picture of no size for one that was not read).
void printOtherSizes(const model::ProgramRecord &p, const std::function<const model::Picture &(std::size_t)> &readAt)
{
    std::string resized;
    for (std::size_t i = 0; i < p.windows.size(); ++i) {
        const model::WindowRecord &row = p.windows[i];
        const model::Picture &shown = readAt(i);
        if (shown.width > 0 && (shown.width != row.width || shown.height != row.height))
            resized += (resized.empty() ? "" : ", ") + ("\"" + row.title + "\" ") + std::to_string(shown.width) +
                       " x " + std::to_string(shown.height);
    }
    if (!resized.empty())
        std::printf("\n(measured at the sizes the windows have, not their own: %s)\n", resized.c_str());
}

// What each window is held against, one a window size at one distance: the box picture, the lens
// of that size there, and the box picture seen through it.
struct Yardsticks {
    model::ExactPicture box;
    model::Lens lens;
    model::WindowLens boxLens;
};

class BySize {
public:
    BySize(const model::ProgramRecord &p, float distance) : program_(p), distance_(distance) {}
    const Yardsticks &of(int width, int height)
    {
        auto at = sizes_.find({width, height});
        if (at == sizes_.end()) {
            Yardsticks y{model::exactPicture(program_, width, height, distance_),
                         model::lensOf(program_, width, height, distance_),
                         {}};
            y.boxLens = model::lookThrough(program_, y.lens, y.box.value);
            at = sizes_.emplace(std::make_pair(width, height), std::move(y)).first;
        }
        return at->second;
    }
    const std::map<std::pair<int, int>, Yardsticks> &sizes() const { return sizes_; }

private:
    const model::ProgramRecord &program_;
    float distance_;
    std::map<std::pair<int, int>, Yardsticks> sizes_;
};

// A lens cell: kept / aliasing; kept is "-" where no row there holds the fundamental.
std::string lensCell(const model::LensBand &b)
{
    return b.rows == 0 ? "-" : model::keptWords(b) + " / " + model::aliasingWords(b);
}

Row lensRow(const std::string &title, const model::WindowLens &l,
            const std::function<std::string(const model::LensBand &)> &cell = lensCell)
{
    Row r{title, {}};
    for (const model::LensBand &b : l.bands)
        r.cells.push_back(cell(b));
    r.cells.push_back(cell(l.all));
    return r;
}

// The rows too short to fit, in words; empty when there are none.
std::string skippedWords(const std::string &title, const model::WindowLens &l)
{
    if (l.skippedRows == 0)
        return "";
    return title + ": " + std::to_string(l.skippedRows) + " rows (" + std::to_string(l.skippedPixels) +
           " pixels; first " + l.skipped + ")";
}

// One window's lens row by row, for the plots.
Outcome writeLens(const std::string &path, const std::string &title, const std::string &renderer, int steps,
                  float distance, const model::WindowLens &l)
{
    Out out(path);
    if (out.file() == nullptr)
        return out.close();
    std::fprintf(out.file(),
                 "# %s: row, its depth, the stripes' frequency in cycles per pixel, the harmonics fitted, the "
                 "pixels fitted, kept (NaN where the fundamental is not held), aliasing on the 0-255 scale, the "
                 "fundamental's shift in radians (NaN likewise)\n",
                 title.c_str());
    std::fprintf(out.file(), "# renderer: %s\n", renderer.c_str());
    std::fprintf(out.file(), "# steps away: %d (distance %.7f)\n", steps, static_cast<double>(distance));
    for (const model::LensRow &r : l.rows) {
        const double none = std::nan("");
        std::fprintf(out.file(), "%d %.6f %.6f %d %zu %.5f %.4f %.5f\n", r.row, r.depth, r.frequency, r.harmonics,
                     r.figures.pixels, r.figures.fundamental ? r.figures.kept : none, r.figures.aliasing,
                     r.figures.fundamental ? r.figures.shift : none);
    }
    return out.close();
}

// The box picture's rows in the lens table, one a window size (named by it where there are several).
std::vector<Row> boxRows(const BySize &sizes, const std::function<std::string(const model::LensBand &)> &cell)
{
    std::vector<Row> rows;
    for (const auto &s : sizes.sizes()) {
        std::string title = "the box picture";
        if (sizes.sizes().size() > 1)
            title += " at " + std::to_string(s.first.first) + " x " + std::to_string(s.first.second);
        rows.push_back(lensRow(title, s.second.boxLens, cell));
    }
    return rows;
}

// Measures one program at one distance.
Outcome measure(const harness::Subject &s, const Options &o, Manifest &manifest)
{
    const model::ProgramRecord &p = *s.program;
    harness::Session session;
    const Result<Away> away = startAway(session, s, o);
    if (!away)
        return fail(away.error());
    const std::vector<harness::WindowInfo> &windows = away->windows;
    const float distance = away->distance;

    const std::string renderer = session.renderer();
    manifest.run(p, o, renderer, std::to_string(o.down));
    manifest.add(p, "far edge depth", farEdgeDepth(p, distance));
    BySize yardsticks(p, distance);
    std::vector<Measured> measured;
    std::vector<Row> rows, lensRows;
    std::string skipped;
    std::size_t outside = 0;
    Outcome written;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const harness::WindowInfo &w = windows[i];
        Result<model::Picture> picture = session.look(w);
        if (!picture)
            return fail(picture.error());
        Measured m{std::move(picture).value(), nullptr};
        const Yardsticks &y = yardsticks.of(m.shown.width, m.shown.height);
        m.exact = &y.box;
        const model::WindowError e = model::windowError(p, *m.exact, m.shown);
        Row r{w.title, {}};
        std::size_t inBands = 0;
        for (const model::BandError &b : e.bands) {
            r.cells.push_back(model::errorWords(b));
            inBands += b.pixels;
        }
        r.cells.push_back(model::errorWords(e.all));
        rows.push_back(std::move(r));
        outside += e.all.pixels - inBands;
        const model::WindowLens l = model::lookThrough(p, y.lens, m.shown);
        lensRows.push_back(lensRow(w.title, l));
        const std::string n = p.name + "-" + std::to_string(i + 1) + ".dat";
        for (const std::string &made : {"quality-" + n, "lens-" + n})
            manifest.add(p, "data", made);
        if (written)
            written = writeRows(o.out + "/quality-" + n, w.title, renderer, o.down, distance, e);
        if (written)
            written = writeLens(o.out + "/lens-" + n, w.title, renderer, o.down, distance, l);
        measured.push_back(std::move(m));
    }
    for (const auto &size : yardsticks.sizes()) {
        const std::string name = yardsticks.sizes().size() > 1 ? "box-" + std::to_string(size.first.first) + "x" +
                                                                     std::to_string(size.first.second)
                                                               : std::string("box");
        manifest.add(p, "data", "lens-" + p.name + "-" + name + ".dat");
        if (written)
            written = writeLens(o.out + "/lens-" + p.name + "-" + name + ".dat", "the box picture", renderer, o.down,
                                distance, size.second.boxLens);
        // Every window of a size skips the same rows: the lens's geometry decides.
        const std::string s = skippedWords(std::to_string(size.first.first) + " x " + std::to_string(size.first.second),
                                           size.second.boxLens);
        skipped += (skipped.empty() || s.empty() ? "" : "; ") + s;
    }
    const std::vector<Row> box = boxRows(yardsticks, lensCell);
    lensRows.insert(lensRows.end(), box.begin(), box.end());
    lensRows.insert(lensRows.begin(), boxRows(yardsticks, model::frequencyWords).front());
    lensRows.front().title = "stripes, cycles per pixel";
    // Printed once every window is read: a window that cannot be read leaves no half table.
    std::printf("\n%s on %s, %s, %s%s; mean absolute error on the 0-255 scale against the box picture (the stripes "
                "averaged over each pixel's square):\n\n",
                p.name.c_str(), renderer.c_str(), depthWords(session).c_str(), distanceWords(o.down, distance).c_str(),
                anisotropyWords(o).c_str());
    printTable(p, rows);
    if (outside > 0)
        std::printf("\n(%zu pixels lie at depths outside the bands: in \"all\" only)\n", outside);
    std::printf("\n%s through the lens, row by row on its own pixels: kept / aliasing, kept the share of the "
                "stripes' fundamental each shows in phase (- where the stripes are too fine for the pixels to hold "
                "it), aliasing the rms on the 0-255 scale of what the stripes at that frequency do not have:\n\n",
                p.name.c_str());
    printTable(p, lensRows);
    if (!skipped.empty())
        std::printf("\n(rows too short to fit, skipped: %s)\n", skipped.c_str());
    printOtherSizes(p, [&](std::size_t i) -> const model::Picture & { return measured[i].shown; });
    if (written && !o.pictures.empty())
        written = writeMaps(o, p, o.down, measured, manifest);
    std::fflush(stdout);
    session.closeProgram();
    return written;
}

// The frames of the walk as a viewer shows them, from the animation written, against those taken.
Outcome checkAnimation(const Options &o, const model::ProgramRecord &p, const std::string &path,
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

// The bins of the stripes' frequency over a walk: twenty a decade.
constexpr double binsPerDecade = 20;

int frequencyBin(double f)
{
    return static_cast<int>(std::floor(binsPerDecade * std::log10(f)));
}

// The lens over a walk, for the plots: by the stripes' frequency, then by depth band (index 0 and 1
// in gnuplot's terms), each window and then the box picture.
Outcome writeWalkLens(const std::string &path, const model::ProgramRecord &p, const std::string &renderer,
                      const std::vector<model::WindowLens> &lenses,
                      const std::map<int, std::vector<model::LensBand>> &byFrequency)
{
    Out out(path);
    if (out.file() == nullptr)
        return out.close();
    FILE *f = out.file();
    std::fprintf(f, "# %s through the lens over the walk\n", p.name.c_str());
    std::fprintf(f, "# renderer: %s\n", renderer.c_str());
    for (std::size_t i = 0; i + 1 < lenses.size(); ++i)
        std::fprintf(f, "# window %zu: %s\n", i + 1, p.windows[i].title.c_str());
    std::fprintf(f, "# window %zu: the box picture\n", lenses.size());
    std::fprintf(f,
                 "# index 0, by the stripes' frequency (%g bins a decade): the bin's lowest and highest "
                 "frequency, its middle, then per window its pixels, kept (NaN where none holds the "
                 "fundamental) and aliasing\n",
                 binsPerDecade);
    const double none = std::nan("");
    for (const auto &bin : byFrequency) {
        const double low = std::pow(10.0, bin.first / binsPerDecade),
                     high = std::pow(10.0, (bin.first + 1) / binsPerDecade);
        std::fprintf(f, "%.5f %.5f %.5f", low, high, std::sqrt(low * high));
        for (const model::LensBand &b : bin.second)
            std::fprintf(f, " %zu %.5f %.4f", b.pixels, b.keptPixels > 0 ? b.kept : none,
                         b.rows > 0 ? b.aliasing : none);
        std::fprintf(f, "\n");
    }
    std::fprintf(f, "\n\n# index 1, by depth band: the band's number, its near and far depth, then per window its "
                    "pixels, its blur (1 - kept; NaN where no row holds the fundamental) and aliasing\n");
    const std::vector<model::Band> bands = model::bandsOf(p);
    for (std::size_t b = 0; b < bands.size(); ++b) {
        std::fprintf(f, "%zu %g %g", b, bands[b].nearDepth, bands[b].farDepth);
        for (const model::WindowLens &l : lenses) {
            const model::LensBand &lb = l.bands.at(b);
            std::fprintf(f, " %zu %.5f %.4f", lb.pixels, lb.keptPixels > 0 ? 1 - lb.kept : none,
                         lb.rows > 0 ? lb.aliasing : none);
        }
        std::fprintf(f, "\n");
    }
    return out.close();
}

// Whether the walk's progress line is on the terminal, unended: a signal that ends the measure ends
// the line first, so that the shell's prompt comes on a line of its own.
volatile std::sig_atomic_t progressShown = 0;

extern "C" void endProgressLine(int signal)
{
    if (progressShown != 0 && write(2, "\n", 1) < 0) {
        // Nothing more can be done for the terminal.
    }
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    sigaction(signal, &plain, nullptr);
    raise(signal);
}

// Has the signals that end a run from a terminal, or from a parent, end the progress line first;
// those ignored (as a shell's background job ignores SIGINT) stay ignored.
void endProgressLineOnSignals()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction was = {};
        if (sigaction(signal, nullptr, &was) != 0 || was.sa_handler == SIG_IGN)
            continue;
        struct sigaction ending = {};
        ending.sa_handler = endProgressLine;
        sigemptyset(&ending.sa_mask);
        sigaction(signal, &ending, nullptr);
    }
}

// Measures one program over the whole walk.
Outcome measureWalk(const harness::Subject &s, const Options &o, Manifest &manifest)
{
    const model::ProgramRecord &p = *s.program;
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
    std::vector<model::Picture> first;  // the windows at the start, for their sizes
    const bool progress = isatty(2) != 0;
    // Through the lens, each window and then the box picture of the first window's size: over the
    // whole walk, and by the stripes' frequency.
    std::vector<model::WindowLens> lenses(p.windows.size() + 1);
    std::map<int, std::vector<model::LensBand>> byFrequency;
    if (progress)
        endProgressLineOnSignals();
    Outcome walked = harness::walkProgram(session, p, steps, animate, [&](const harness::WalkFrame &f) -> Outcome {
        BySize yardsticks(p, f.distance);
        for (std::size_t i = 0; i <= f.windows.size(); ++i) {
            const model::Picture &shown = f.windows[i < f.windows.size() ? i : 0];
            const Yardsticks &y = yardsticks.of(shown.width, shown.height);
            const model::WindowLens l = i < f.windows.size() ? model::lookThrough(p, y.lens, shown) : y.boxLens;
            if (i < f.windows.size())
                meters[i].add(y.box, shown);
            model::pool(lenses[i], l);
            for (const model::LensRow &r : l.rows) {
                std::vector<model::LensBand> &bin = byFrequency[frequencyBin(r.frequency)];
                bin.resize(lenses.size());
                model::addRow(bin[i], r.frequency, r.figures);
            }
        }
        distances.push_back(f.distance);
        if (f.step == 0)
            first = f.windows;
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
        if (progress) {
            progressShown = 1;
            std::fprintf(stderr, "\r%s: step %d of %d", p.name.c_str(), f.step, steps);
        }
        return {};
    });
    if (progress) {
        std::fprintf(stderr, "\r\033[K");
        progressShown = 0;
    }
    if (!walked)
        return walked;
    const double seconds = (common::nowNs() - began) / 1e9;
    const std::string renderer = session.renderer();
    const std::string depth = depthWords(session);
    session.closeProgram();
    manifest.run(p, o, renderer, "0 to " + std::to_string(steps));
    for (const std::string &made : {"walk-" + p.name + ".dat", "lens-walk-" + p.name + ".dat"})
        manifest.add(p, "data", made);
    if (animate)
        manifest.add(p, "picture", p.name + "-walk.gif");
    if (animate) {
        Outcome s = gif.close();
        if (s)
            s = checkAnimation(o, p, gifPath, frames);
        if (!s)
            return s;
    }

    std::printf("\n%s on %s, %s%s, the walk from the start to the far bound (%zu distances, %.1f s); mean absolute "
                "error on the 0-255 scale against the box picture over the walk (in brackets the step where it is "
                "worst):\n\n",
                p.name.c_str(), renderer.c_str(), depth.c_str(), anisotropyWords(o).c_str(), distances.size(), seconds);
    auto worst = [](const model::WalkBand &b) {
        return b.errorPixels == 0
                   ? std::string("-")
                   : number(b.error) + (b.worstStep >= 0 ? " (" + std::to_string(b.worstStep) + ")" : "");
    };
    auto shimmer = [](const model::WalkBand &b) {
        return b.changePixels == 0 ? std::string("-") : number(b.shimmer) + " (" + number(b.ownChange) + ")";
    };
    auto exactChange = [](const model::WalkBand &b) {
        return b.changePixels == 0 ? std::string("-") : number(b.exactChange);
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
                "of the box picture| over the pixels wholly on the plane at both (in brackets the window's own "
                "change; the last row, the box picture's own change, which a window that stands still shimmers "
                "by):\n\n",
                p.name.c_str());
    // The box picture's own change, once: the same for every window of one size; a window a window
    // manager gave another size has its own.
    std::vector<Row> shimmerRows = rowsOf(shimmer);
    const std::vector<Row> exactRows = rowsOf(exactChange);
    bool oneSize = true;
    for (const Row &r : exactRows)
        oneSize = oneSize && r.cells == exactRows.front().cells;
    for (const Row &r : exactRows) {
        shimmerRows.push_back({oneSize ? std::string("the box picture's own change")
                                       : "the box picture's own change, at \"" + r.title + "\"'s size",
                               r.cells});
        if (oneSize)
            break;
    }
    printTable(p, shimmerRows);
    std::printf("\n%s through the lens over the walk, row by row on its own pixels at every step: kept / aliasing, "
                "as at one distance:\n\n",
                p.name.c_str());
    std::vector<Row> lensRows;
    lensRows.push_back(lensRow("stripes, cycles per pixel", lenses.back(), model::frequencyWords));
    for (std::size_t i = 0; i < p.windows.size(); ++i)
        lensRows.push_back(lensRow(p.windows[i].title, lenses[i]));
    lensRows.push_back(lensRow("the box picture", lenses.back()));
    printTable(p, lensRows);
    const std::string skipped = skippedWords("rows of the box picture over the walk", lenses.back());
    if (!skipped.empty())
        std::printf("\n(rows too short to fit, skipped: %s)\n", skipped.c_str());
    printOtherSizes(p, [&](std::size_t i) -> const model::Picture & { return first[i]; });
    std::fflush(stdout);
    Outcome lensWritten = writeWalkLens(o.out + "/lens-walk-" + p.name + ".dat", p, renderer, lenses, byFrequency);
    if (!lensWritten)
        return lensWritten;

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

// One run of a program with its mipmap levels coded, at a level-of-detail bias: the picture of
// each mipmapped window, in the record's order (none for the others).
struct CodedRun {
    std::string renderer, depth;
    float distance = model::startDistance;
    std::vector<model::Picture> windows;
};

Result<CodedRun> codedRun(const harness::Subject &s, const Options &o, double bias)
{
    const model::ProgramRecord &p = *s.program;
    harness::Session session;
    const Result<Away> away = startAway(session, s, o, harness::levelCoded({}, bias));
    if (!away)
        return fail(away.error());
    const std::vector<harness::WindowInfo> &windows = away->windows;
    CodedRun run;
    run.distance = away->distance;
    run.renderer = session.renderer();
    run.depth = depthWords(session);
    run.windows.resize(p.windows.size());
    for (std::size_t i = 0; i < p.windows.size(); ++i) {
        if (!model::mipmapped(p.windows[i].mode))
            continue;
        Result<model::Picture> picture = session.look(windows[i]);
        if (!picture)
            return fail(picture.error());
        run.windows[i] = std::move(picture).value();
    }
    session.closeProgram();
    return run;
}

std::string signedLevels(double v)
{
    char s[32];
    std::snprintf(s, sizeof s, "%+.3f", v);
    return s;
}

std::string levels(double v)
{
    char s[32];
    std::snprintf(s, sizeof s, "%.3f", v);
    return s;
}

std::string share(double v)
{
    char s[32];
    std::snprintf(s, sizeof s, "%.1f %%", 100 * v);
    return s;
}

// The rows of one window's table of levels, each named in words (a table cell holds no bar).
std::vector<Row> levelRows(const model::LevelFigures &f, bool nearest)
{
    using Cell = std::function<std::string(const model::LevelBand &)>;
    const auto measured = [](const Cell &cell) {
        return [cell](const model::LevelBand &b) { return b.pixels > 0 ? cell(b) : std::string("-"); };
    };
    const auto wholly = [](const Cell &cell) {
        return [cell](const model::LevelBand &b) { return b.wholly > 0 ? cell(b) : std::string("-"); };
    };
    std::vector<std::pair<std::string, Cell>> named = {
        {"pixels measured", [](const model::LevelBand &b) { return std::to_string(b.pixels); }},
        {nearest ? "level used less the rule's level: mean" : "level of detail used less the rule's: mean",
         measured([](const model::LevelBand &b) { return signedLevels(b.signedMean); })},
        {"the same without its sign: mean", measured([](const model::LevelBand &b) { return levels(b.meanSize); })},
        {"the same without its sign: largest", measured([](const model::LevelBand &b) { return levels(b.worstSize); })},
    };
    if (nearest)
        named.emplace_back("share on another level than the rule's",
                           measured([](const model::LevelBand &b) { return share(b.otherLevel); }));
    named.emplace_back("the rule's level of detail less the ideal's: mean",
                       wholly([](const model::LevelBand &b) { return signedLevels(b.ruleSignedMean); }));
    named.emplace_back("share where the rule is over half a level coarser",
                       wholly([](const model::LevelBand &b) { return share(b.coarser); }));
    named.emplace_back("share where the rule is over half a level finer",
                       wholly([](const model::LevelBand &b) { return share(b.finer); }));
    std::vector<Row> rows;
    for (const auto &n : named) {
        Row r{n.first, {}};
        for (const model::LevelBand &b : f.bands)
            r.cells.push_back(n.second(b));
        r.cells.push_back(n.second(f.all));
        rows.push_back(std::move(r));
    }
    return rows;
}

// The part of a window that holds the plane: the box around its pixels wholly on it (the whole
// window if none is), which is all a map shows. Far away the plane is a small patch of its window.
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

Box planeBox(const model::LodMap &map)
{
    int left = map.width, top = map.height, right = -1, bottom = -1;
    for (int y = 0; y < map.height; ++y)
        for (int x = 0; x < map.width; ++x)
            if (map.whollyOnPlane(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {0, 0, map.width, map.height};
    return {left, top, right - left + 1, bottom - top + 1};
}

// One mipmapped window's levels, for the plots: the figures row by row (levels-PROGRAM-N.dat), and
// every pixel's of the part of the window that holds the plane (levels-PROGRAM-N.map), as the .dat's
// head says.
Outcome writeLevels(const std::string &stem, const std::string &title, const CodedRun &run, int steps,
                    const model::LodMap &map, const model::UsedLevels &used, const model::LevelFigures &f)
{
    Out rows(stem + ".dat");
    if (rows.file() == nullptr)
        return rows.close();
    FILE *r = rows.file();
    std::fprintf(r,
                 "# %s: depth of the row, then over its measured pixels the mean of (level used - the rule's), "
                 "then over its pixels wholly on the plane the mean of (the rule's level of detail - the ideal's), "
                 "then the two pixel counts\n",
                 title.c_str());
    std::fprintf(r, "# renderer: %s\n", run.renderer.c_str());
    std::fprintf(r, "# steps away: %d (distance %.7f)\n", steps, static_cast<double>(run.distance));
    std::fprintf(r, "# kind: %s\n", used.nearest ? "nearest" : "linear");
    std::fprintf(r, "# top level: %d\n", used.topLevel);
    const Box box = planeBox(map);
    std::fprintf(r,
                 "# map: %d x %d pixels, the part of the %d x %d window that holds the plane, from (%d, %d), row "
                 "after row from the top, each five 32-bit floats: the level used (%s), the rule's level of "
                 "detail, the ideal's, used - the rule's (%s), the rule's - the ideal's; NaN where not wholly on "
                 "the plane\n",
                 box.width, box.height, map.width, map.height, box.x, box.y,
                 used.nearest ? "the level the texture gave, 0 where it was magnified" : "its level of detail",
                 used.nearest ? "levels" : "levels of detail");
    for (const model::LevelBand &b : f.rows)
        std::fprintf(r, "%.6f %.4f %.4f %zu %zu\n", b.nearDepth, b.signedMean, b.ruleSignedMean, b.pixels, b.wholly);
    Outcome s = rows.close();
    if (!s)
        return s;

    Out pixels(stem + ".map");
    if (pixels.file() == nullptr)
        return pixels.close();
    const float none = std::nanf("");
    std::vector<float> line(static_cast<std::size_t>(box.width) * 5);
    for (int y = box.y; y < box.y + box.height; ++y) {
        for (int x = box.x; x < box.x + box.width; ++x) {
            float *v = &line[static_cast<std::size_t>(x - box.x) * 5];
            const bool on = map.whollyOnPlane(x, y);
            // A nearest-mipmapped pixel the rule magnifies is read from the biased run, less its bias,
            // which shows where the renderer put its level of detail; the texture itself gave it level
            // 0, the only level there is below 1.
            const double took = used.usedAt(x, y);
            v[0] = static_cast<float>(used.nearest && took < 0 ? 0.0 : took);
            v[1] = on ? static_cast<float>(map.ruleAt(x, y)) : none;
            v[2] = on ? static_cast<float>(map.idealAt(x, y)) : none;
            v[3] = static_cast<float>(used.usedAt(x, y) - used.ruleAt(x, y));
            v[4] = on ? static_cast<float>(map.ruleAt(x, y) - map.idealAt(x, y)) : none;
        }
        if (std::fwrite(line.data(), sizeof(float), line.size(), pixels.file()) != line.size())
            break;
    }
    return pixels.close();
}

// Measures the levels of one program's mipmapped windows at one distance: a plain run, and one at
// a bias that shows the pixels the rule magnifies.
Outcome measureLevels(const harness::Subject &s, const Options &o, Manifest &manifest)
{
    const model::ProgramRecord &p = *s.program;
    const Result<CodedRun> plain = codedRun(s, o, 0);
    if (!plain)
        return plain.outcome();
    const Result<CodedRun> biased = codedRun(s, o, model::magnifiedBias);
    if (!biased)
        return biased.outcome();
    if (biased->renderer != plain->renderer)
        return fail("the biased run drew with " + biased->renderer + ", the plain one with " + plain->renderer);

    std::printf("\n%s on %s, %s, %s: the mipmap levels each window used, read from its texture coded by level, "
                "against the GL rule's and the ideal's (log2 of the footprint across the stripes), in levels. A "
                "pixel the rule magnifies shows level 0 whatever its level of detail, so those pixels are read from "
                "a second run with every level of detail raised by %.0f, and %.0f taken off what they show:\n",
                p.name.c_str(), plain->renderer.c_str(), plain->depth.c_str(),
                distanceWords(o.down, plain->distance).c_str(), model::magnifiedBias, model::magnifiedBias);
    manifest.run(p, o, plain->renderer, std::to_string(o.down));
    manifest.add(p, "far edge depth", farEdgeDepth(p, plain->distance));
    const int levelCount = model::mipmapLevels(p);
    Outcome written;
    std::string skipped;
    for (std::size_t i = 0; i < p.windows.size() && written; ++i) {
        const model::WindowRecord &row = p.windows[i];
        if (!model::mipmapped(row.mode)) {
            skipped += (skipped.empty() ? "" : ", ") + row.title;
            continue;
        }
        const model::Picture &shown = plain->windows[i];
        const model::LodMap map = model::lodMap(p, shown.width, shown.height, plain->distance);
        const model::LevelPicture read = model::readLevels(shown, levelCount);
        const model::LevelPicture readBiased = model::readLevels(biased->windows[i], levelCount);
        if (read.width != readBiased.width || read.height != readBiased.height)
            return fail(row.title + " came out " + std::to_string(read.width) + " x " + std::to_string(read.height) +
                        " in one run and " + std::to_string(readBiased.width) + " x " +
                        std::to_string(readBiased.height) + " in the other");
        const model::UsedLevels used = model::usedLevels(p, row.mode, map, read, readBiased, model::magnifiedBias);
        const model::LevelFigures f = model::levelFigures(p, map, used);
        std::printf("\n%s (%s):\n\n", row.title.c_str(),
                    used.nearest ? "nearest mipmapping: the level each pixel took, against the level the rule selects"
                                 : "linear mipmapping: the level of detail each pixel's blend shows");
        std::string rowsAre = p.name + ", " + row.title;
        printTable(p, levelRows(f, used.nearest), rowsAre.c_str());
        const std::string stem = "levels-" + p.name + "-" + std::to_string(i + 1);
        for (const char *made : {".dat", ".map"})
            manifest.add(p, "data", stem + made);
        written = writeLevels(o.out + "/" + stem, row.title, plain.value(), o.down, map, used, f);
        if (written && !o.pictures.empty()) {
            const std::string shot = p.name + "-" + std::to_string(o.down) + "-" + std::to_string(i + 1);
            for (const char *made : {"-coded.png", "-coded-biased.png"})
                manifest.add(p, "picture", shot + made);
            written = pictures::writePng(o.pictures + "/" + shot + "-coded.png", shown);
            if (written)
                written = pictures::writePng(o.pictures + "/" + shot + "-coded-biased.png", biased->windows[i]);
        }
    }
    if (!skipped.empty())
        std::printf("\n(not mipmapped, so skipped: %s)\n", skipped.c_str());
    printOtherSizes(p, [&](std::size_t i) -> const model::Picture & { return plain->windows[i]; });
    std::fflush(stdout);
    return written;
}

// A folder to write into, made if need be and written into once, before anything is measured: a
// measure that cannot put its figures where they go says so before its work, with the reason.
Outcome folder(const std::string &dir, const char *what)
{
    std::error_code e;
    if (std::filesystem::exists(dir, e) && !std::filesystem::is_directory(dir, e))
        return fail("cannot put " + std::string(what) + " into " + dir + ": it is a file, not a folder");
    if (!std::filesystem::is_directory(dir, e) && !std::filesystem::create_directories(dir, e))
        return fail("cannot make the folder " + dir + " for " + what + ": " + e.message());
    std::string probe = dir + "/.filters-quality-XXXXXX";
    const int fd = mkstemp(probe.data());
    if (fd < 0) {
        const int error = errno;
        return fail("cannot put " + std::string(what) + " into " + dir + ": " + whyNotWritten(error, dir));
    }
    close(fd);
    unlink(probe.c_str());
    return {};
}

}  // namespace

int main(int argc, char **argv)
{
    Options o;
    parse(argc, argv, o);
    // An anisotropy the renderer cannot take is refused as a wrong option would be, before anything
    // is measured.
    for (const harness::Subject *s : harness::subjects())
        if (o.anisotropy > 0 && (o.program.empty() || o.program == s->program->name)) {
            const Result<RendererSampling> r = askAnisotropy(*s, o);
            if (!r) {
                cli::report(s->program->name + ": " + r.error());
                return 1;
            }
            if (r->sampling.missing)
                cli::refuse("--anisotropy: " + r->renderer +
                            " has no anisotropic filtering (it names no GL_EXT_texture_filter_anisotropic)");
            if (r->sampling.beyond > 0) {
                char most[32];
                std::snprintf(most, sizeof most, "%g", r->sampling.most);
                cli::refuse("--anisotropy " + std::to_string(o.anisotropy) + ": " + r->renderer +
                            " filters anisotropically up to " + most);
            }
            break;
        }
    for (const Outcome &s :
         {folder(o.out, "the data for the plots"), o.pictures.empty() ? Outcome() : folder(o.pictures, "the pictures")})
        if (!s) {
            cli::report(s.error());
            return 1;
        }
    bool ok = true;
    Manifest manifest;
    for (const harness::Subject *s : harness::subjects())
        if (o.program.empty() || o.program == s->program->name) {
            const Outcome measured = o.levels ? measureLevels(*s, o, manifest)
                                     : o.walk ? measureWalk(*s, o, manifest)
                                              : measure(*s, o, manifest);
            if (!measured) {
                cli::report(s->program->name + ": " + measured.error());
                ok = false;
            }
        }
    if (ok) {
        const Outcome said = manifest.write(o);
        if (!said) {
            cli::report(said.error());
            ok = false;
        }
    }
    if (!ok)
        return 1;
    if (o.levels)
        std::printf("\nLevels row by row and pixel by pixel, for the plots: %s/levels-*.dat and %s/levels-*.map\n",
                    o.out.c_str(), o.out.c_str());
    else if (o.walk)
        std::printf(
            "\nError and shimmer step by step, and the lens by frequency and band, for the plots: %s/walk-*.dat "
            "and %s/lens-walk-*.dat\n",
            o.out.c_str(), o.out.c_str());
    else
        std::printf("\nError and lens row by row, for the plots: %s/quality-*.dat and %s/lens-*.dat\n", o.out.c_str(),
                    o.out.c_str());
    if (!o.pictures.empty())
        std::printf("Pictures: %s/%s\n", o.pictures.c_str(),
                    o.levels ? "*-coded.png, *-coded-biased.png"
                    : o.walk ? "*-walk.gif"
                             : "*-box.png, *-window.png, *-error.png, *-off.png (the pixels not measured)");
    return 0;
}
