// SPDX-License-Identifier: MIT
// filters-bench: each program against its floor (the same windows, only cleared), on the same
// Xvfb and Mesa, each run on a fresh server, program and floor alternating. Prints medians and
// ratios for start-up (with where the time goes), key to picture, idle CPU and memory, the
// programs' own share of instructions, and how long the box picture takes.
#include "lens.h"
#include "options.h"
#include "paths.h"
#include "programs.h"
#include "reference.h"
#include "session.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Target {
    const model::ProgramRecord *program;
    const char *path, *floorPath;
};

struct Run {
    double startupMs = 0;
    // Where start-up goes, ms, in the order start-up goes through it (the rest last: it is what the
    // parts leave over).
    std::vector<std::pair<std::string, double>> parts;
    std::vector<double> keyMs;
    double idleCpuMs = 0;
    long peakKb = 0;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

long cpuTicks(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::size_t close = s.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(s.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::strtol(field.c_str(), nullptr, 10);
        if (i == 15)
            stime = std::strtol(field.c_str(), nullptr, 10);
    }
    return utime + stime;
}

// Starts the program and takes apart its start-up from the probe's notes: from the fork until
// every window's first picture is on the server.
bool startUp(harness::Session &s, const std::string &path, std::size_t windows, Run &out)
{
    const long long t0 = common::nowNs();
    common::Outcome started = s.startProgram(path);
    if (started)
        started = s.waitDrawn(windows, common::timeouts::start());
    if (!started) {
        cli::report(path + ": " + started.error());
        return false;
    }
    // Where the time went, from the notes: the first picture put into each window, and the first
    // draw of each (from its first glClear to the end of its first glFlush).
    const probe::NoteLog &log = s.log();
    long long drawn = 0, draw = 0, image = 0;
    for (const unsigned long w : log.windowsMade()) {
        const probe::Note *put = log.first(probe::Kind::put, w), *clear = log.first(probe::Kind::glClear, w),
                          *flush = log.first(probe::Kind::glFlush, w);
        if (put != nullptr)
            drawn = std::max(drawn, put->end);
        if (clear != nullptr && flush != nullptr)
            draw += flush->end - clear->start;
    }
    // myImage runs between glEnable(GL_TEXTURE_2D) and glGenTextures: the programs' own work.
    long long lastEnable = -1;
    for (const probe::Note &e : log.all()) {
        if (e.kind == probe::Kind::glEnable)
            lastEnable = e.end;
        if (e.kind == probe::Kind::glGenTextures && lastEnable >= 0) {
            image += e.start - lastEnable;
            lastEnable = -1;
        }
    }
    const long long glutInit = log.timeIn(probe::Kind::glutInit), create = log.timeIn(probe::Kind::glutCreateWindow),
                    upload = log.timeIn(probe::Kind::glTexImage2D) + log.timeIn(probe::Kind::gluBuild2DMipmaps);
    out.startupMs = (drawn - t0) / 1e6;
    out.parts = {
        {"glutInit", glutInit / 1e6},
        {"window and context creation", create / 1e6},
        {"stripe image (own code)", image / 1e6},
        {"texture upload and mipmaps", upload / 1e6},
        {"first draw of every window", draw / 1e6},
        {"the rest (exec, loading, X round trips)", out.startupMs - (glutInit + create + image + upload + draw) / 1e6},
    };
    return true;
}

// Key to picture: a Down into the first window, until that window's next picture is on the server.
void keyToPicture(harness::Session &s, int keys, Run &out)
{
    const std::vector<xscreen::WindowInfo> ws = s.windows();
    if (ws.empty())
        return;
    const Window w = ws.front().id;
    for (int k = 0; k < keys; ++k) {
        const std::size_t before = s.mark();
        const long long sent = common::nowNs();
        xscreen::pressKeys(s.display(), w, {XK_Down});
        const common::Result<long long> shown = s.waitFor<long long>(
            [&]() -> harness::Verdict<long long> {
                if (const probe::Note *put = s.log().first(probe::Kind::put, w, before))
                    return put->end;
                return std::nullopt;
            },
            common::timeouts::window(), "the picture after a Down");
        if (!shown) {
            cli::report(shown.error());
            return;
        }
        out.keyMs.push_back((shown.value() - sent) / 1e6);
        common::sleepMs(5);
    }
}

// CPU time the program uses over 5 s with nothing happening.
void idleCpu(harness::Session &s, Run &out)
{
    common::sleepMs(1000);
    const long a = cpuTicks(s.program().pid());
    common::sleepMs(5000);
    const long b = cpuTicks(s.program().pid());
    out.idleCpuMs = (b - a) * 1000.0 / sysconf(_SC_CLK_TCK);
}

bool runOnce(const std::string &path, const Target &t, int keys, bool idle, Run &out)
{
    harness::Session s;
    const common::Outcome started = s.startServer();
    if (!started) {
        cli::report(started.error());
        return false;
    }
    if (!startUp(s, path, t.program->windows.size(), out))
        return false;
    keyToPicture(s, keys, out);
    if (idle)
        idleCpu(s, out);
    out.peakKb = s.program().memoryKb("VmHWM");
    return true;
}

// The programs' own share of the instructions of a start-up, counted by callgrind.
double ownInstructionShare(const Target &t, long long &own, long long &total)
{
    own = total = 0;
    harness::Session s;
    // callgrind writes its counts into a file with no name, which callgrind_annotate then reads.
    const common::Result<process::HiddenFile> made = process::HiddenFile::make("callgrind");
    common::Outcome started = made ? s.startServer() : common::Outcome(common::fail(made.error()));
    if (!started) {
        cli::report("callgrind run: " + started.error());
        return -1;
    }
    const process::HiddenFile &counts = made.value();
    harness::Launch l;
    l.keepFds = {counts.fd()};
    l.wrapper = {"valgrind", "--tool=callgrind", "--vgdb=no",
                 "--callgrind-out-file=/proc/self/fd/" + std::to_string(counts.fd())};
    started = s.startProgram(t.path, l);
    if (started)
        started = s.waitDrawn(t.program->windows.size(), common::timeouts::valgrind());
    if (!started) {
        cli::report("callgrind run: " + started.error());
        return -1;
    }
    s.closeProgram(common::timeouts::valgrind());
    process::Spawn annotate;
    annotate.argv = {"callgrind_annotate", "--inclusive=no", "--threshold=100", "--auto=no",
                     "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(counts.fd())};
    annotate.stdio[1] = {process::Stdio::kept};
    annotate.stdio[2] = {process::Stdio::devNull};
    const common::Result<process::Ran> annotated = process::run(annotate, common::timeouts::command());
    if (!annotated)
        return -1;
    // The programs' own functions, by the source file callgrind names for them (the build's list).
    static const std::regex ownSource("(^|[ /])src/(" OWN_SOURCES ")\\.cpp:");
    std::istringstream lines(annotated->out);
    for (std::string l; std::getline(lines, l);) {
        l.erase(std::remove(l.begin(), l.end(), ','), l.end());
        const long long ir = std::strtoll(l.c_str(), nullptr, 10);
        if (l.find("PROGRAM TOTALS") != std::string::npos)
            total = ir;
        else if (std::regex_search(l, ownSource))
            own += ir;
    }
    return total > 0 ? 100.0 * own / total : -1;
}

template <typename F> double medianOf(const std::vector<Run> &runs, F f)
{
    std::vector<double> v;
    for (const Run &r : runs)
        f(r, v);
    return median(v);
}

void report(const Target &t, const std::vector<Run> &prog, const std::vector<Run> &flr, double share, long long own,
            long long total)
{
    const auto startup = [](const Run &r, std::vector<double> &v) { v.push_back(r.startupMs); };
    const auto key = [](const Run &r, std::vector<double> &v) { v.insert(v.end(), r.keyMs.begin(), r.keyMs.end()); };
    const auto memory = [](const Run &r, std::vector<double> &v) { v.push_back(r.peakKb / 1024.0); };
    const double sp = medianOf(prog, startup), sf = medianOf(flr, startup);
    const double kp = medianOf(prog, key), kf = medianOf(flr, key);
    const double mp = medianOf(prog, memory), mf = medianOf(flr, memory);
    double ip = 0, ifl = 0;
    for (const Run &r : prog)
        ip = std::max(ip, r.idleCpuMs);
    for (const Run &r : flr)
        ifl = std::max(ifl, r.idleCpuMs);
    const std::string &name = t.program->name;

    std::printf("\n%s (%zu windows, %zu %s each, alternating with the floor)\n", name.c_str(),
                t.program->windows.size(), prog.size(), prog.size() == 1 ? "run" : "runs");
    std::printf("| measure | %s | floor | ratio | goal |\n|---|---|---|---|---|\n", name.c_str());
    std::printf("| start-up until every window's picture is shown, median ms | %.1f | %.1f | %.2fx | at most 1.5x |\n",
                sp, sf, sf > 0 ? sp / sf : 0);
    std::printf("| Down key to the redrawn picture, median ms | %.2f | %.2f | %.2fx | at most 1.3x |\n", kp, kf,
                kf > 0 ? kp / kf : 0);
    std::printf("| CPU used idle over 5 s, most of any run, ms | %.0f | %.0f | | 0 |\n", ip, ifl);
    std::printf("| peak resident memory, median MiB | %.1f | %.1f | %.2fx | |\n", mp, mf, mf > 0 ? mp / mf : 0);
    if (share >= 0)
        std::printf("| own code's share of start-up instructions (callgrind) | %.3f%% | | | under 1%% |\n", share);
    std::printf("\nwhere %s's start-up goes (median ms; the floor's in brackets):\n", name.c_str());
    for (std::size_t i = 0; i < prog.front().parts.size(); ++i) {
        const auto of = [&](const Run &r, std::vector<double> &v) { v.push_back(r.parts.at(i).second); };
        std::printf("  %-42s %8.2f  (%.2f)\n", prog.front().parts[i].first.c_str(), medianOf(prog, of),
                    medianOf(flr, of));
    }
    const int n = t.program->texSize;
    const int mipmaps = model::mipmapWindows(*t.program);
    const double image = n * n * 3 / 1048576.0, texels = n * n * 4 / 1048576.0;
    const double textures =
        texels * static_cast<double>(t.program->windows.size() - static_cast<std::size_t>(mipmaps)) +
        texels * 4.0 / 3.0 * mipmaps;
    std::printf("memory difference %.1f MiB; expected from the work: stripe image %.2f MiB, textures at 4 bytes a "
                "texel %.2f MiB (mipmap chains a third more), plus the driver's per-texture and shader state\n",
                mp - mf, image, textures);
    if (share >= 0)
        std::printf("own code: %lld of %lld instructions\n", own, total);
}

double msSince(long long start)
{
    return (common::nowNs() - start) / 1e6;
}

// Both programs' box pictures at one distance, one per window size, as the quality tool and the
// tests make them.
std::size_t bothPrograms(double distance)
{
    std::size_t pixels = 0;
    for (const model::ProgramRecord *p : {&model::filtergrid, &model::filterrow}) {
        const model::WindowRecord &w = p->windows.front();
        pixels += model::exactPicture(*p, w.width, w.height, distance).value.size();
    }
    return pixels;
}

// The lens on both programs at one distance, as the quality tool takes it: the rows' fits for one
// window size, then every window's picture and the box picture through them. The windows' pictures
// are stood in for by a picture of their size (the fit's cost does not depend on what it is shown):
// the rounded box picture. Returns the rows fitted.
std::size_t lensOnBothPrograms(const std::vector<model::ExactPicture> &boxes, const std::vector<model::Picture> &shown)
{
    std::size_t rows = 0;
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        const model::ProgramRecord &p = k == 0 ? model::filtergrid : model::filterrow;
        const model::Lens lens = model::lensOf(p, boxes[k].width, boxes[k].height, model::startDistance);
        rows += model::lookThrough(p, lens, boxes[k].value).rows.size();
        for (std::size_t w = 0; w < p.windows.size(); ++w)
            rows += model::lookThrough(p, lens, shown[k]).rows.size();
    }
    return rows;
}

// How long the box picture takes, on one core: of every window of both programs; of both
// programs at one distance (the median of several runs); and of both along the whole walk away.
// Then the lens on both programs at one distance.
void referenceSpeed()
{
    long long start = common::nowNs();
    std::size_t pixels = 0;
    for (const model::ProgramRecord *p : {&model::filtergrid, &model::filterrow})
        for (const model::WindowRecord &w : p->windows)
            pixels += model::exactPicture(*p, w.width, w.height, model::startDistance).value.size();
    std::printf("\nbox picture of every window of both programs (%zu pixels, in closed form): %.1f ms\n", pixels,
                msSince(start));

    std::vector<double> once;
    for (int r = 0; r < 21; ++r) {
        start = common::nowNs();
        pixels = bothPrograms(model::startDistance);
        once.push_back(msSince(start));
    }
    std::printf("both programs at one distance (%zu pixels), median of %zu runs: %.2f ms (goal at most 10 ms)\n",
                pixels, once.size(), median(once));

    // The start and every distance the Down key reaches from it.
    std::vector<float> walk = {model::startDistance};
    while (model::nextDistance(walk.back(), -1) != walk.back())
        walk.push_back(model::nextDistance(walk.back(), -1));
    start = common::nowNs();
    pixels = 0;
    for (const float distance : walk)
        pixels += bothPrograms(distance);
    std::printf("both programs at each of the %zu distances of the walk away (%zu pixels): %.0f ms (goal at most "
                "500 ms)\n",
                walk.size(), pixels, msSince(start));

    std::vector<model::ExactPicture> boxes;
    std::vector<model::Picture> shown;
    std::size_t windows = 0;
    for (const model::ProgramRecord *p : {&model::filtergrid, &model::filterrow}) {
        const model::WindowRecord &w = p->windows.front();
        boxes.push_back(model::exactPicture(*p, w.width, w.height, model::startDistance));
        shown.push_back(model::greyPicture(w.width, w.height, boxes.back().value));
        windows += p->windows.size();
    }
    std::vector<double> lens;
    std::size_t rows = 0;
    for (int r = 0; r < 21; ++r) {
        start = common::nowNs();
        rows = lensOnBothPrograms(boxes, shown);
        lens.push_back(msSince(start));
    }
    std::printf("the lens on both programs at one distance (%zu windows and %zu box pictures, %zu rows fitted), median "
                "of %zu runs: %.1f ms (goal at most 50 ms)\n",
                windows, boxes.size(), rows, lens.size(), median(lens));
}

int run(int argc, char **argv)
{
    // 0 until given: the box picture's timing alone takes neither.
    int runs = 0, keys = 0;
    bool noCallgrind = false, onlyReference = false;
    cli::parse(
        argc, argv, "filters-bench",
        "Times each program against its floor, runs alternating, each on a fresh Xvfb: start-up, Down key to "
        "picture, idle CPU, memory, and the own code's share of the start-up instructions by callgrind; prints "
        "medians and ratios; then times the box picture and the lens on one core.",
        {
            cli::numberOption("runs", "N", "runs of each program and of its floor, 1 to 99 (default 7)", runs, 1, 99),
            cli::numberOption("keys", "K", "Down keys timed in each run, 1 to 90 (default 40)", keys, 1, 90),
            cli::flagOption("no-callgrind", "leave out the instruction count under callgrind", noCallgrind),
            cli::flagOption("only-reference", "only time the box picture and the lens (no X server needed)",
                            onlyReference),
        });
    const bool callgrind = !noCallgrind;
    if (onlyReference) {
        if (runs != 0 || keys != 0 || noCallgrind)
            cli::refuse(
                "--only-reference times only the box picture and the lens, on no X server: it takes no --runs, --keys "
                "or --no-callgrind");
        referenceSpeed();
        return 0;
    }
    if (runs == 0)
        runs = 7;
    if (keys == 0)
        keys = 40;
    const Target targets[] = {
        {&model::filtergrid, FILTERGRID_PATH, FLOOR_FILTERGRID_PATH},
        {&model::filterrow, FILTERROW_PATH, FLOOR_FILTERROW_PATH},
    };
    for (const Target &t : targets) {
        std::vector<Run> prog, flr;
        for (int r = 0; r < runs; ++r) {
            const bool idle = r == 0;  // one idle measure each is enough: it must be zero
            Run a, b;
            const bool programFirst = r % 2 == 0;
            const bool ok = programFirst ? runOnce(t.path, t, keys, idle, a) && runOnce(t.floorPath, t, keys, idle, b)
                                         : runOnce(t.floorPath, t, keys, idle, b) && runOnce(t.path, t, keys, idle, a);
            if (!ok)
                return 1;
            prog.push_back(a);
            flr.push_back(b);
            std::fprintf(stderr, "%s run %d: %.1f ms vs floor %.1f ms\n", t.program->name.c_str(), r + 1, a.startupMs,
                         b.startupMs);
        }
        long long own = 0, total = 0;
        const double share = callgrind ? ownInstructionShare(t, own, total) : -1;
        report(t, prog, flr, share, own, total);
    }
    referenceSpeed();
    return 0;
}
}  // namespace

int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception &e) {
        cli::report(e.what());
        return 1;
    }
}
