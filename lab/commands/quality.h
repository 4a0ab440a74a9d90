// SPDX-License-Identifier: MIT
// What the parts of filters-quality share: its options, the tables and files it writes, the start of
// a program on the display measured, and its three measures (at one distance, over the walk, and the
// levels), each in a file of its own.
#pragma once

#include "lens.h"
#include "levelfigures.h"
#include "motion.h"
#include "options.h"
#include "paths.h"
#include "programs.h"
#include "reference.h"
#include "sampling.h"
#include "session.h"
#include "subjects.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quality {

using common::Outcome;
using common::Result;

struct Options {
    int down = 0;
    bool walk = false;
    bool levels = false;
    int anisotropy = 0;  // 0: the programs' own filtering
    // The switches of the windows' sampling, set by the sampling library (sampling.h): each empty (or
    // the bias not a number) leaves the programs' own.
    std::string minFilter, magFilter;
    double lodBias = std::nan("");
    std::vector<std::string> windows;  // the titles set; empty: every window
    std::string display;               // empty: a private Xvfb
    std::string program;               // empty: both
    std::string out = QUALITY_OUT;
    std::string pictures;  // empty: none
    std::string stills;    // empty: the animation is not held against stills
};

// The command line read, and checked where one option rules another out; a refusal ends the process
// with status 2 (qualityoptions.cpp).
void parse(int argc, char **argv, Options &o);

// The switches as they reach one program's windows (qualityoptions.cpp). Whether any switch but
// --anisotropy alone was given, which keeps the tables and files as they always were.
bool switched(const Options &o);
// What the sampling library is told in `p`: nothing where the windows named are all another
// program's.
harness::Sampling samplingFor(const Options &o, const model::ProgramRecord &p);
// Whether the window's filters and bias are set; whether its anisotropy is (with no window named,
// only where it minifies through mipmaps, as set).
bool setIn(const Options &o, const model::ProgramRecord &p, std::size_t window);
bool anisotropicIn(const Options &o, const model::ProgramRecord &p, std::size_t window);
// The window's filters as set: the one asked where it is set, else the program's own.
std::string minFilterIn(const Options &o, const model::ProgramRecord &p, std::size_t window);
std::string magFilterIn(const Options &o, const model::ProgramRecord &p, std::size_t window);

// Words and tables (qualitytables.cpp).
std::string number(double v);
// Words joined as a list is read: "a", "a and b", "a, b and c" (with another word before the last
// where given).
std::string listWords(const std::vector<std::string> &words, const char *last = " and ");
// A bias as the tables and files say it: %g.
std::string biasWords(double bias);
// Where the plane is after `steps` Down steps, in words.
std::string distanceWords(int steps, float distance);
// The switches measured in `p`, in words for the tables' heads (", ..."); empty where none was asked
// for.
std::string switchesWords(const Options &o, const model::ProgramRecord &p);
// The same for the heads of a measure's later tables, which --anisotropy alone never named.
std::string laterWords(const Options &o, const model::ProgramRecord &p);
// One window's sampling as set, for its files' heads ("# sampling: ..." and a line break); empty
// where no switch but --anisotropy alone was given.
std::string samplingHead(const Options &o, const model::ProgramRecord &p, std::size_t window);
// Every window's line of samplingHead, as "# window N sampling: ..."; none where it is empty.
void writeWindowsSampling(FILE *f, const Options &o, const model::ProgramRecord &p);

// One table of the program's windows: a row a window, a cell a depth band and one for all depths.
struct Row {
    std::string title;
    std::vector<std::string> cells;
};

// What a run wrote for the plots, said in manifest.txt beside the data: a line a fact, "PROGRAM WHAT:
// VALUE": the renderer measured, how far away, the anisotropy and the other switches asked for, each
// window's title by its number in the files' names (and, where a switch but --anisotropy alone was
// given, its sampling as set), the far edge's depth, the size of the box picture, and each file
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
        if (!o.minFilter.empty())
            add(p, "min filter", o.minFilter);
        if (!o.magFilter.empty())
            add(p, "mag filter", o.magFilter);
        if (!std::isnan(o.lodBias))
            add(p, "lod bias", biasWords(o.lodBias));
        for (const std::string &w : o.windows)
            add(p, "sampling window", w);
        add(p, "windows", std::to_string(p.windows.size()));
        for (std::size_t i = 0; i < p.windows.size(); ++i) {
            add(p, "window " + std::to_string(i + 1), p.windows[i].title);
            // The window's sampling as set, where a switch but --anisotropy alone was given.
            const std::string head = samplingHead(o, p, i);
            if (!head.empty())
                add(p, "window " + std::to_string(i + 1) + " sampling", head.substr(12, head.size() - 13));
        }
    }
    Outcome write(const Options &o) const;

private:
    std::vector<std::string> lines_;
};

// What a renderer has of anisotropic filtering.
struct RendererSampling {
    std::string renderer;
    probe::SamplingReport sampling;
};

// A program started and its plane walked --down steps away in its first window (every window shows
// the new distance once redrawn): its windows in its record's order, and where the plane is.
struct Away {
    std::vector<harness::WindowInfo> windows;
    float distance = model::startDistance;
};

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

// One run of a program with its mipmap levels coded, at a level-of-detail bias: the picture of
// each mipmapped window, in the record's order (none for the others).
struct CodedRun {
    std::string renderer, depth;
    float distance = model::startDistance;
    std::vector<model::Picture> windows;
};

void printTable(const model::ProgramRecord &p, const std::vector<Row> &rows, const char *rowsAre = "window");
// Why a file cannot be written into a folder, in words.
std::string whyNotWritten(int error, const std::string &dir);
// The depth of the plane's far edge with the plane at `distance`, where the plots by depth end.
std::string farEdgeDepth(const model::ProgramRecord &p, float distance);
// The screen's depth, said beside the figures.
std::string depthWords(const harness::Session &session);
// The windows measured at other sizes than their own, said below the figures; of the windows read,
// in the record's order, by `readAt` (a picture of no size for one that was not read).
void printOtherSizes(const model::ProgramRecord &p, const std::function<const model::Picture &(std::size_t)> &readAt);
// A lens cell: kept / aliasing; kept is "-" where no row there holds the fundamental.
std::string lensCell(const model::LensBand &b);
Row lensRow(const std::string &title, const model::WindowLens &l,
            const std::function<std::string(const model::LensBand &)> &cell = lensCell);
// The rows too short to fit, in words; empty when there are none.
std::string skippedWords(const std::string &title, const model::WindowLens &l);
// The box picture's rows in the lens table, one a window size (named by it where there are several).
std::vector<Row> boxRows(const BySize &sizes, const std::function<std::string(const model::LensBand &)> &cell);
// The rows of one window's table of levels.
std::vector<Row> levelRows(const model::LevelFigures &f, bool nearest);

// The files for the plots, each written whole or failed with the reason (qualitytables.cpp).
// `sampling` is the window's line of samplingHead, said in the file's head.
Outcome writeRows(const std::string &path, const std::string &title, const std::string &renderer,
                  const std::string &sampling, int steps, float distance, const model::WindowError &e);
Outcome writeLens(const std::string &path, const std::string &title, const std::string &renderer,
                  const std::string &sampling, int steps, float distance, const model::WindowLens &l);
// The walk's files, each window's sampling said in their heads after the windows' titles.
Outcome writeWalkLens(const std::string &path, const Options &o, const model::ProgramRecord &p,
                      const std::string &renderer, const std::vector<model::WindowLens> &lenses,
                      const std::map<int, std::vector<model::LensBand>> &byFrequency);
Outcome writeWalk(const std::string &path, const Options &o, const model::ProgramRecord &p, const std::string &renderer,
                  const std::vector<float> &distances, const std::vector<model::WalkMeter> &meters);
Outcome writeLevels(const std::string &stem, const std::string &title, const CodedRun &run, int steps,
                    const model::LodMap &map, const model::UsedLevels &used, const model::LevelFigures &f);

// A program on the display measured (quality.cpp): started with its windows drawn and, asked for,
// its sampling set and checked; and, for --down, walked away.
Outcome start(harness::Session &session, const harness::Subject &s, const Options &o,
              const harness::Launch &launch = {});
Result<Away> startAway(harness::Session &session, const harness::Subject &s, const Options &o,
                       const harness::Launch &launch = {});

// The measures, one program each: at one distance (qualitystill.cpp), over the walk
// (qualitywalk.cpp), and the levels (qualitylevels.cpp).
Outcome measure(const harness::Subject &s, const Options &o, Manifest &manifest);
Outcome measureWalk(const harness::Subject &s, const Options &o, Manifest &manifest);
Outcome measureLevels(const harness::Subject &s, const Options &o, Manifest &manifest);

}  // namespace quality
