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
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    int down = 0;
    bool walk = false;
    std::string display;  // empty: a private Xvfb
    std::string program;  // empty: both
    std::string out = ".";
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
            cli::textOption("out", "DIR", "where the data for the plots goes (default: .)", o.out),
            cli::textOption("pictures", "DIR",
                            "also write into DIR the exact picture and each window's error map (with --walk: the "
                            "walk as an animation, read back and checked)",
                            o.pictures),
            cli::textOption("stills", "DIR",
                            "with --walk and --pictures: the animation's first frame and the one after 40 steps "
                            "must equal DIR/PROGRAM-start.png and DIR/PROGRAM-walked.png",
                            o.stills),
        });
}

std::string band(double nearDepth, double farDepth)
{
    char b[64];
    std::snprintf(b, sizeof b, "depth %g-%g", nearDepth, farDepth);
    return b;
}

std::string number(double v)
{
    char s[32];
    std::snprintf(s, sizeof s, "%.1f", v);
    return s;
}

void tableHead(const model::Program &p)
{
    std::printf("| window |");
    for (std::size_t b = 0; b + 1 < p.depthBands.size(); ++b)
        std::printf(" %s |", band(p.depthBands[b], p.depthBands[b + 1]).c_str());
    std::printf(" all |\n|---|");
    for (std::size_t b = 0; b + 1 < p.depthBands.size(); ++b)
        std::printf("---|");
    std::printf("---|\n");
}

bool fail(const model::Program &p, const std::string &why)
{
    std::fprintf(stderr, "filters-quality: %s: %s\n", p.name.c_str(), why.c_str());
    return false;
}

// A file written line by line; says so if it could not be written.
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
    bool close()
    {
        FILE *f = f_;
        f_ = nullptr;
        if (f != nullptr && std::fclose(f) == 0)
            return true;
        std::fprintf(stderr, "filters-quality: cannot write %s\n", path_.c_str());
        return false;
    }

private:
    std::string path_;
    FILE *f_;
};

bool writeRows(const std::string &path, const std::string &title, const std::string &renderer,
               const model::WindowError &e)
{
    Out out(path);
    if (out.file() == nullptr)
        return out.close();
    std::fprintf(out.file(), "# %s: depth of the row, mean absolute error of its pixels wholly on the plane, pixels\n",
                 title.c_str());
    std::fprintf(out.file(), "# renderer: %s\n", renderer.c_str());
    for (const model::RowError &r : e.rows)
        std::fprintf(out.file(), "%.6f %.4f %zu\n", r.depth, r.error, r.pixels);
    return out.close();
}

// The exact picture, each window's picture and error map (|window - exact|, 0 where not measured),
// and which pixels are not measured.
bool writeMaps(const Options &o, const model::Program &p, int steps, const model::ExactPicture &exact,
               const std::vector<model::Picture> &shown)
{
    const std::string stem = o.pictures + "/" + p.name + "-" + std::to_string(steps);
    std::string error;
    // White where a pixel is not wholly on the plane, and so not measured; black where it is.
    std::vector<double> off(exact.value.size(), 0.0);
    for (std::size_t i = 0; i < off.size(); ++i)
        off[i] = exact.wholly[i] != 0 ? 0 : 255;
    if (!xscreen::writePng(stem + "-exact.png", model::greyPicture(exact.width, exact.height, exact.value), error) ||
        !xscreen::writePng(stem + "-off.png", model::greyPicture(exact.width, exact.height, off), error))
        return fail(p, error);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        std::vector<double> diff(exact.value.size(), 0.0);
        for (int y = 0; y < exact.height; ++y)
            for (int x = 0; x < exact.width; ++x)
                if (exact.whollyOnPlane(x, y))
                    diff[static_cast<std::size_t>(y) * exact.width + x] =
                        std::fabs(shown[i].at(x, y)[0] - exact.at(x, y));
        const std::string n = stem + "-" + std::to_string(i + 1);
        if (!xscreen::writePng(n + "-window.png", shown[i], error) ||
            !xscreen::writePng(n + "-error.png", model::greyPicture(exact.width, exact.height, diff), error))
            return fail(p, error);
    }
    return true;
}

bool start(xscreen::Session &session, const xscreen::Subject &s, const Options &o)
{
    const model::Program &p = *s.program;
    const bool started = o.display.empty() ? session.startServer() : session.useDisplay(o.display);
    if (!started || !session.startProgram(s.path) || !session.waitDrawn(p.windows.size(), 60000))
        return fail(p, session.error());
    return true;
}

// Measures one program at one distance; false if it could not be run or read.
bool measure(const xscreen::Subject &s, const Options &o)
{
    const model::Program &p = *s.program;
    xscreen::Session session;
    if (!start(session, s, o))
        return false;
    std::vector<xscreen::WindowInfo> windows;
    if (!session.windows(p, windows))
        return fail(p, session.error());
    float trans = model::startDistance;
    if (o.down > 0) {
        // The walk in the first window; every window shows the new distance once redrawn.
        xscreen::KeyResult keys;
        if (!session.press(windows.front(), std::vector<unsigned long>(static_cast<std::size_t>(o.down), XK_Down), keys,
                           60000))
            return fail(p, session.error());
        trans = model::walk(trans, -1, o.down);
    }

    const std::string renderer = session.renderer();
    std::printf("\n%s on %s, %s (distance %.2f), mean absolute error on the 0-255 scale against the exact "
                "picture:\n\n",
                p.name.c_str(), renderer.c_str(),
                o.down == 0 ? "at start-up" : (std::to_string(o.down) + " steps away").c_str(), trans);
    tableHead(p);

    std::map<std::pair<int, int>, model::ExactPicture> exact;  // windows of one size share one
    std::vector<model::Picture> shown;
    std::size_t outside = 0;
    bool ok = true;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        model::Picture picture;
        if (!session.look(windows[i], picture))
            return fail(p, session.error());
        const std::pair<int, int> size = {picture.width, picture.height};
        if (!exact.count(size))
            exact[size] = model::exactPicture(p, picture.width, picture.height, trans);
        const model::WindowError e = model::windowError(p, exact[size], picture);
        std::printf("| %s |", windows[i].title.c_str());
        std::size_t inBands = 0;
        for (const model::BandError &b : e.bands) {
            std::printf(" %s |", b.pixels > 0 ? number(b.error).c_str() : "-");
            inBands += b.pixels;
        }
        std::printf(" %s |\n", e.all.pixels > 0 ? number(e.all.error).c_str() : "-");
        outside += e.all.pixels - inBands;
        ok = writeRows(o.out + "/quality-" + p.name + "-" + std::to_string(i + 1) + ".dat", windows[i].title, renderer,
                       e) &&
             ok;
        shown.push_back(std::move(picture));
    }
    if (outside > 0)
        std::printf("\n(%zu pixels lie at depths outside the bands: in \"all\" only)\n", outside);
    if (ok && !o.pictures.empty())
        ok = writeMaps(o, p, o.down, exact.begin()->second, shown);
    std::fflush(stdout);
    session.closeProgram();
    return ok;
}

// The frames of the walk as a viewer shows them, from the animation written, against those taken.
bool checkAnimation(const Options &o, const model::Program &p, const std::string &path,
                    const std::vector<model::Picture> &taken)
{
    std::vector<model::Picture> frames;
    std::vector<int> delays;
    std::string error;
    if (!xscreen::readGif(path, frames, delays, error))
        return fail(p, error);
    if (frames.size() != taken.size())
        return fail(p,
                    path + " holds " + std::to_string(frames.size()) + " frames, not " + std::to_string(taken.size()));
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (!(frames[i] == taken[i]))
            return fail(p, path + ": frame " + std::to_string(i) + " is not the screen as it was at that step");
    if (o.stills.empty())
        return true;
    // The stills are taken by the capture command, the way a user's screen shows the programs.
    for (const auto &still : {std::make_pair(0, "start"), std::make_pair(40, "walked")}) {
        const std::string file = o.stills + "/" + p.name + "-" + still.second + ".png";
        model::Picture picture;
        if (!xscreen::readPng(file, picture, error))
            return fail(p, error);
        if (!(picture == frames[static_cast<std::size_t>(still.first)]))
            return fail(p, "the animation's frame after " + std::to_string(still.first) + " steps is not " + file);
    }
    return true;
}

// Measures one program over the whole walk; false if it could not be run or read.
bool measureWalk(const xscreen::Subject &s, const Options &o)
{
    const model::Program &p = *s.program;
    const int steps = model::farthestSteps();
    xscreen::Session session;
    if (!start(session, s, o))
        return false;
    const long long began = xscreen::monotonicNs();
    std::vector<model::WalkMeter> meters(p.windows.size(), model::WalkMeter(p));
    std::vector<float> distances;
    const bool animate = !o.pictures.empty();
    const std::string gifPath = o.pictures + "/" + p.name + "-walk.gif";
    xscreen::GifWriter gif;
    std::vector<model::Picture> frames;
    std::string error;
    const bool progress = isatty(2) != 0;
    const bool walked = xscreen::walkProgram(
        session, p, steps, animate,
        [&](const xscreen::WalkFrame &f) {
            std::map<std::pair<int, int>, model::ExactPicture> exact;
            for (std::size_t i = 0; i < f.windows.size(); ++i) {
                const model::Picture &w = f.windows[i];
                const std::pair<int, int> size = {w.width, w.height};
                if (!exact.count(size))
                    exact[size] = model::exactPicture(p, w.width, w.height, f.trans);
                meters[i].add(exact[size], w);
            }
            distances.push_back(f.trans);
            if (animate) {
                // A pause at the start and at the far bound; a tenth of a second a step between.
                const int delay = f.step == 0 || f.step == steps ? 100 : 10;
                if ((f.step == 0 && !gif.open(gifPath, f.screen.width, f.screen.height, error)) ||
                    !gif.add(f.screen, delay, error))
                    return false;
                frames.push_back(f.screen);
            }
            if (progress)
                std::fprintf(stderr, "\r%s: step %d of %d", p.name.c_str(), f.step, steps);
            return true;
        },
        error);
    if (progress)
        std::fprintf(stderr, "\r\033[K");
    if (!walked || !error.empty())
        return fail(p, error.empty() ? session.error() : error);
    if (static_cast<int>(distances.size()) != steps + 1)
        return fail(p, "the walk ended after " + std::to_string(distances.size()) + " distances");
    const double seconds = (xscreen::monotonicNs() - began) / 1e9;
    const std::string renderer = session.renderer();
    session.closeProgram();
    if (animate && (!gif.close(error) || !checkAnimation(o, p, gifPath, frames)))
        return fail(p, error.empty() ? "the animation does not hold the walk" : error);

    std::printf("\n%s on %s, the walk from the start to the far bound (%zu distances, %.1f s), mean absolute error "
                "on the 0-255 scale against the exact picture over the walk (in brackets the step where it is "
                "worst):\n\n",
                p.name.c_str(), renderer.c_str(), distances.size(), seconds);
    tableHead(p);
    auto worst = [](const model::WalkBand &b) {
        return b.errorPixels == 0
                   ? std::string("-")
                   : number(b.error) + (b.worstStep >= 0 ? " (" + std::to_string(b.worstStep) + ")" : "");
    };
    for (std::size_t i = 0; i < meters.size(); ++i) {
        std::printf("| %s |", p.windows[i].title.c_str());
        for (const model::WalkBand &b : meters[i].bands())
            std::printf(" %s |", worst(b).c_str());
        std::printf(" %s |\n", worst(meters[i].all()).c_str());
    }
    std::printf("\n%s, shimmer over the walk: between consecutive steps, the mean of |change of the window - change "
                "of the exact picture| over the pixels wholly on the plane at both (in brackets the window's own "
                "change and the exact picture's):\n\n",
                p.name.c_str());
    tableHead(p);
    auto shimmer = [](const model::WalkBand &b) {
        return b.changePixels == 0
                   ? std::string("-")
                   : number(b.shimmer) + " (" + number(b.ownChange) + ", " + number(b.exactChange) + ")";
    };
    for (std::size_t i = 0; i < meters.size(); ++i) {
        std::printf("| %s |", p.windows[i].title.c_str());
        for (const model::WalkBand &b : meters[i].bands())
            std::printf(" %s |", shimmer(b).c_str());
        std::printf(" %s |\n", shimmer(meters[i].all()).c_str());
    }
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

}  // namespace

int main(int argc, char **argv)
{
    Options o;
    parse(argc, argv, o);
    if (o.walk && o.down != 0) {
        std::fprintf(stderr, "filters-quality: --walk starts at the start; it takes no --down\n");
        return 2;
    }
    if (!o.stills.empty() && (!o.walk || o.pictures.empty())) {
        std::fprintf(stderr, "filters-quality: --stills goes with --walk and --pictures\n");
        return 2;
    }
    // The folders are made first: a folder that cannot be had stops the measure before it starts.
    for (const std::string &dir : {o.out, o.pictures}) {
        std::error_code e;
        if (!dir.empty() && !std::filesystem::is_directory(dir) && !std::filesystem::create_directories(dir, e)) {
            std::fprintf(stderr, "filters-quality: cannot make %s: %s\n", dir.c_str(), e.message().c_str());
            return 1;
        }
    }
    bool ok = true;
    for (const xscreen::Subject *s : xscreen::subjects())
        if (o.program.empty() || o.program == s->program->name)
            ok = (o.walk ? measureWalk(*s, o) : measure(*s, o)) && ok;
    if (ok && !o.pictures.empty())
        std::printf("\nPictures: %s/%s\n", o.pictures.c_str(),
                    o.walk ? "*-walk.gif" : "*-exact.png, *-window.png, *-error.png");
    return ok ? 0 : 1;
}
