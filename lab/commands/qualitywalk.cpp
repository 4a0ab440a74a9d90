// SPDX-License-Identifier: MIT
// filters-quality over the walk: every window at every step from the start to the far bound, its
// error, its shimmer and its lens pooled, and asked for, the walk as an animation read back.
#include "quality.h"

#include "motion.h"
#include "pictures.h"
#include "walk.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace quality {

namespace {

using common::fail;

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

}  // namespace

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
                std::vector<model::LensBand> &bin = byFrequency[model::frequencyBin(r.frequency)];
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
                p.name.c_str(), renderer.c_str(), depth.c_str(), switchesWords(o, p).c_str(), distances.size(),
                seconds);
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
    std::printf("\n%s%s, shimmer over the walk: between consecutive steps, the mean of |change of the window - change "
                "of the box picture| over the pixels wholly on the plane at both (in brackets the window's own "
                "change; the last row, the box picture's own change, which a window that stands still shimmers "
                "by):\n\n",
                p.name.c_str(), laterWords(o, p).c_str());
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
    std::printf("\n%s through the lens over the walk%s, row by row on its own pixels at every step: kept / "
                "aliasing, as at one distance:\n\n",
                p.name.c_str(), laterWords(o, p).c_str());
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
    Outcome lensWritten = writeWalkLens(o.out + "/lens-walk-" + p.name + ".dat", o, p, renderer, lenses, byFrequency);
    if (!lensWritten)
        return lensWritten;
    return writeWalk(o.out + "/walk-" + p.name + ".dat", o, p, renderer, distances, meters);
}

}  // namespace quality
