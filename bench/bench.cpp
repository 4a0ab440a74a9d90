// filters-bench: each program against its floor (the same windows, only cleared), side by side on
// the same Xvfb and Mesa, runs alternating. Prints medians and ratios for start-up (with where the
// time goes), key to picture, idle CPU and memory, and the programs' own share of instructions.
#include "expected.h"
#include "session.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Times a program and its floor through the same steps and prints how they compare. For each
// target, main alternates runOnce between the two executables; a run starts its own Session,
// collects the preloaded probe's lines from a pipe as Events, and boils them down to one Run.
// ownInstructionShare makes a separate start under callgrind, without the pipe, and report turns
// the collected Runs into medians and ratios. Within a run the order matters: start-up is taken
// apart first, then keys are timed, then idle CPU, and peak memory is read last while the Session
// still exists.
struct Target {
    std::string name, program, floor;
    std::size_t windows;
    int texSize;
    int mipmapWindows;
};

// A program's figures from its expectations (the tests' record of its windows and texture).
Target targetOf(const Expected &e, const char *program, const char *floor)
{
    // The last field starts at 0 and gains one for each window and filter entry that share a code
    // when that filter uses mipmaps. report subtracts it from the window count in unsigned
    // arithmetic, so it must not exceed the number of windows.
    Target t{e.name, program, floor, e.windows.size(), e.texSize, 0};
    for (const ExpectedWindow &w : e.windows)
        for (const ExpectedFilter &f : e.filters)
            t.mipmapWindows += f.code == w.code && f.mipmap;
    return t;
}

// One probe line, its fields in the order poll reads them. start and end are monotonic
// nanoseconds, comparable with monoNs here because that clock is shared by the processes of one
// machine.
struct Event {
    std::string name;
    int window;
    long long start, end;
};

struct Run {
    double startupMs = 0;
    // Keyed by label, so report prints the parts in alphabetical order, not in the order they
    // happen. A successful run fills the same six labels, which lets report look them up with
    // at().
    std::map<std::string, double> parts;  // breakdown of start-up, ms
    // One entry per key that got its redraw; shorter than the number asked for if a redraw times
    // out.
    std::vector<double> keyMs;
    // Stays 0 in runs that skip the idle measure.
    double idleCpuMs = 0;
    long peakKb = 0;
};

// Must read the same clock as the probe, since its values are subtracted from the probe's.
long long monoNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Takes a copy because sorting would otherwise reorder the caller's samples. {3, 1, 2} gives 2,
// {1, 2, 3, 10} gives (2 + 3) / 2 = 2.5, and no samples give 0.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Reads probe lines as they come.
class Probe {
public:
    explicit Probe(int fd) : fd_(fd) {}
    void poll()
    {
        char buf[4096];
        ssize_t n;
        // Ends when the pipe is drained or closed. This relies on the descriptor being
        // non-blocking: on a blocking one an idle program would hold the call here and waitFor
        // could not time out.
        while ((n = ::read(fd_, buf, sizeof buf)) > 0) {
            pending_.append(buf, static_cast<std::size_t>(n));
            std::size_t nl;
            // A read may stop in the middle of a line. The tail stays in pending_ until a later
            // read brings its newline, so "glFl" followed by "ush 1 5 9" still becomes one event.
            while ((nl = pending_.find('\n')) != std::string::npos) {
                std::istringstream line(pending_.substr(0, nl));
                pending_.erase(0, nl + 1);
                Event e;
                // A line lacking one of the four fields is dropped without a word.
                if (line >> e.name >> e.window >> e.start >> e.end)
                    events.push_back(e);
            }
        }
    }
    // Waits until `pred` holds over the events, up to `timeoutMs`.
    template <typename P> bool waitFor(P pred, int timeoutMs)
    {
        const long end = xcap::nowMs() + timeoutMs;
        // Polls and tests before looking at the clock, so the predicate is tried at least once
        // even with a timeout of 0.
        do {
            poll();
            if (pred(events))
                return true;
            usleep(500);
        } while (xcap::nowMs() < end);
        return false;
    }
    // Only appended to, so an index taken earlier still marks the same place after more polling.
    std::vector<Event> events;

private:
    int fd_;
    std::string pending_;
};

long cpuTicks(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The command name stands in brackets and may itself hold spaces or brackets, so fields are
    // counted from the last ')'. In "12 (a) b) S 1" the text after it starts at "S", which is
    // field 3.
    const std::size_t close = s.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(s.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // Fields 14 and 15 are user and system time in clock ticks. Counting starts at 3 because the
    // pid and the name have been cut away.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::atol(field.c_str());
        if (i == 15)
            stime = std::atol(field.c_str());
    }
    return utime + stime;
}

// path is the program or its floor, while t gives the window count for both, as the two open the
// same windows. Returns false when the run can't be used, which makes main give up.
bool runOnce(const std::string &path, const Target &t, int keys, bool idle, Run &out)
{
    Session s;
    if (!s.startServer()) {
        std::fprintf(stderr, "%s\n", s.error().c_str());
        return false;
    }
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    // Only the reading end is made non-blocking; Probe::poll depends on it.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    Probe probe(fds[0]);
    // Taken before the program is started, so process creation, exec and library loading count
    // towards start-up.
    const long long t0 = monoNs();
    // The child inherits the writing end under the same number, as pipe() sets no close-on-exec
    // flag, and learns that number from PROBE_FD.
    if (!s.startProgram(path, {}, {"PROBE_FD=" + std::to_string(fds[1]), "LD_PRELOAD=" PROBE_PATH})) {
        std::fprintf(stderr, "%s\n", s.error().c_str());
        return false;
    }
    // The child has its own copy by now; this process only reads.
    close(fds[1]);
    // Drawn: every window has flushed once.
    auto firstFlushes = [&](const std::vector<Event> &ev) {
        // Counts distinct windows, not flushes: three flushes of window 1 still make one window
        // seen.
        std::map<int, bool> seen;
        for (const Event &e : ev)
            if (e.name == "glFlush")
                seen[e.window] = true;
        return seen.size() >= t.windows;
    };
    if (!probe.waitFor(firstFlushes, 60000)) {
        std::fprintf(stderr, "%s: windows not drawn within 60 s\n", path.c_str());
        close(fds[0]);
        return false;
    }
    // Keyed by window id. The count() tests below keep the first event of each window and ignore
    // later redraws.
    std::map<int, long long> firstFlushEnd, firstClearStart;
    long long sum_glutInit = 0, sum_create = 0, sum_image = 0, sum_upload = 0, sum_draw = 0, lastEnable = -1;
    for (const Event &e : probe.events) {
        if (e.name == "glFlush" && !firstFlushEnd.count(e.window))
            firstFlushEnd[e.window] = e.end;
        if (e.name == "glClear" && !firstClearStart.count(e.window))
            firstClearStart[e.window] = e.start;
        if (e.name == "glutInit")
            sum_glutInit += e.end - e.start;
        if (e.name == "glutCreateWindow")
            sum_create += e.end - e.start;
        if (e.name == "glEnable")
            lastEnable = e.end;
        // myImage runs between glEnable(GL_TEXTURE_2D) and glGenTextures: the programs' own work.
        if (e.name == "glGenTextures" && lastEnable >= 0) {
            // Setting lastEnable back to -1 makes each gap count once: with glEnable ending at 10
            // and 20 and glGenTextures starting at 50, 30 is added, and a second glGenTextures
            // adds nothing until another glEnable.
            sum_image += e.start - lastEnable;
            lastEnable = -1;
        }
        if (e.name == "glTexImage2D" || e.name == "gluBuild2DMipmaps")
            sum_upload += e.end - e.start;
    }
    long long drawn = 0;
    for (const auto &f : firstFlushEnd) {
        // Start-up ends with the slowest window: first flushes ending 120 ms and 150 ms after t0
        // give 150 ms.
        drawn = std::max(drawn, f.second);
        sum_draw += f.second - firstClearStart[f.first];
    }
    out.startupMs = (drawn - t0) / 1e6;
    out.parts["glutInit"] = sum_glutInit / 1e6;
    out.parts["window and context creation"] = sum_create / 1e6;
    out.parts["stripe image (own code)"] = sum_image / 1e6;
    out.parts["texture upload and mipmaps"] = sum_upload / 1e6;
    out.parts["first draw of every window"] = sum_draw / 1e6;
    // What the five measured parts leave over, so the six add up to startupMs.
    out.parts["the rest (exec, loading, X round trips)"] =
        out.startupMs - (sum_glutInit + sum_create + sum_image + sum_upload + sum_draw) / 1e6;

    // Key to picture: a Down into the first window, until that window's next flush.
    xcap::sleepMs(300);
    probe.poll();
    const std::vector<xcap::WindowInfo> ws = xcap::mappedWindows(s.display());
    if (ws.empty())
        return false;
    for (int k = 0; k < keys; ++k) {
        // Marks where this key's events begin; older flushes must not end the wait.
        const std::size_t before = probe.events.size();
        const long long sent = monoNs();
        s.pressKey(ws.front(), XK_Down);
        auto flushed = [&](const std::vector<Event> &ev) {
            for (std::size_t i = before; i < ev.size(); ++i)
                if (ev[i].name == "glFlush")
                    return true;
            return false;
        };
        if (!probe.waitFor(flushed, 5000)) {
            std::fprintf(stderr, "%s: no redraw after a Down\n", path.c_str());
            // Ends the key timing but not the run: the samples gathered so far are kept and the
            // function still returns true.
            break;
        }
        for (std::size_t i = before; i < probe.events.size(); ++i)
            if (probe.events[i].name == "glFlush") {
                // Uses the time the probe noted, not the time of waking here, so the 500 µs
                // polling step does not blur the figure.
                out.keyMs.push_back((probe.events[i].end - sent) / 1e6);
                break;
            }
        xcap::sleepMs(5);
    }
    if (idle) {
        // A second to settle, so that work left from the last key does not count as idle CPU.
        xcap::sleepMs(1000);
        const long a = cpuTicks(s.programPid());
        xcap::sleepMs(5000);
        const long b = cpuTicks(s.programPid());
        // Ticks to milliseconds: at 100 ticks a second, a difference of 3 ticks is 30 ms, and
        // anything finer than 10 ms can't be told apart.
        out.idleCpuMs = (b - a) * 1000.0 / sysconf(_SC_CLK_TCK);
    }
    // VmHWM is the highest resident size the process has reached, so one reading at the end covers
    // start-up and redraws too. It has to be taken while the process is still there.
    out.peakKb = s.programMemoryKb("VmHWM");
    close(fds[0]);
    return true;
}

// The programs' own share of the instructions of a start-up, counted by callgrind.
double ownInstructionShare(const Target &t, long long &own, long long &total)
{
    Session s;
    own = total = 0;
    if (!s.startServer())
        return -1;
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char dir[] = "/tmp/filters-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return -1;
    const std::string out = std::string(dir) + "/callgrind.out";
    if (!s.startProgram(t.program, {}, {}, {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + out}))
        return -1;
    // Four minutes against the 60 s of a plain run, because valgrind slows a program down many
    // times over.
    if (!s.waitDrawn(t.windows, 240000)) {
        std::fprintf(stderr, "callgrind run: %s\n", s.error().c_str());
        return -1;
    }
    // callgrind writes its counts when the program ends, so it must be closed before the file is
    // read.
    s.closeProgram();
    // Exclusive costs keep a callee's instructions from being counted again in its callers, and a
    // threshold of 100 keeps small functions in the listing.
    const std::string cmd = "callgrind_annotate --inclusive=no --threshold=100 --auto=no " + out + " 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return -1;
    // The programs' own functions, by the source file callgrind names for them.
    static const std::regex ownSource("(^|[ /])src/(start|view|texture|keys|filtergrid|filterrow)\\.cpp:");
    char line[4096];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        std::string l = line;
        // Counts are printed with thousands separators, at which atoll would stop: "12,345" would
        // read as 12. Lines that don't start with a number yield 0 and add nothing.
        l.erase(std::remove(l.begin(), l.end(), ','), l.end());
        const long long ir = std::atoll(l.c_str());
        if (l.find("PROGRAM TOTALS") != std::string::npos)
            total = ir;
        else if (std::regex_search(l, ownSource))
            own += ir;
    }
    pclose(p);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    // Also -1 when no total was found; report leaves out the share lines for a negative value.
    return total > 0 ? 100.0 * own / total : -1;
}

void report(const Target &t, const std::vector<Run> &prog, const std::vector<Run> &flr, double share, long long own,
            long long total)
{
    // f appends what one run contributes, one value or many. Key times are therefore pooled: 7
    // runs of 40 keys give one median over 280 samples, not a median of medians.
    auto col = [](const std::vector<Run> &runs, auto f) {
        std::vector<double> v;
        for (const Run &r : runs)
            f(r, v);
        return median(v);
    };
    const double sp = col(prog, [](const Run &r, std::vector<double> &v) { v.push_back(r.startupMs); });
    const double sf = col(flr, [](const Run &r, std::vector<double> &v) { v.push_back(r.startupMs); });
    const double kp =
        col(prog, [](const Run &r, std::vector<double> &v) { v.insert(v.end(), r.keyMs.begin(), r.keyMs.end()); });
    const double kf =
        col(flr, [](const Run &r, std::vector<double> &v) { v.insert(v.end(), r.keyMs.begin(), r.keyMs.end()); });
    // The maximum, because only the first run measures idle CPU; the zeros of the other runs would
    // drown it in a median.
    double ip = 0, ifl = 0;
    for (const Run &r : prog)
        ip = std::max(ip, r.idleCpuMs);
    for (const Run &r : flr)
        ifl = std::max(ifl, r.idleCpuMs);
    const double mp = col(prog, [](const Run &r, std::vector<double> &v) { v.push_back(r.peakKb / 1024.0); });
    const double mf = col(flr, [](const Run &r, std::vector<double> &v) { v.push_back(r.peakKb / 1024.0); });

    std::printf("\n%s (%zu windows, %zu runs each, alternating with the floor)\n", t.name.c_str(), t.windows,
                prog.size());
    std::printf("| measure | %s | floor | ratio | goal |\n|---|---|---|---|---|\n", t.name.c_str());
    // A floor median of 0 prints a ratio of 0 instead of dividing by it.
    std::printf("| start-up until every window is drawn, median ms | %.1f | %.1f | %.2fx | at most 1.5x |\n", sp, sf,
                sf > 0 ? sp / sf : 0);
    std::printf("| Down key to flushed redraw, median ms | %.2f | %.2f | %.2fx | at most 1.3x |\n", kp, kf,
                kf > 0 ? kp / kf : 0);
    std::printf("| CPU used idle over 5 s, most of any run, ms | %.0f | %.0f | | 0 |\n", ip, ifl);
    std::printf("| peak resident memory, median MiB | %.1f | %.1f | %.2fx | |\n", mp, mf, mf > 0 ? mp / mf : 0);
    if (share >= 0)
        std::printf("| own code's share of start-up instructions (callgrind) | %.3f%% | | | under 1%% |\n", share);
    std::printf("\nwhere %s's start-up goes (median ms; the floor's in brackets):\n", t.name.c_str());
    // Needs at least one run; main keeps the number of runs at 1 or more.
    for (const auto &part : prog.front().parts) {
        const std::string key = part.first;
        const double p = col(prog, [&](const Run &r, std::vector<double> &v) { v.push_back(r.parts.at(key)); });
        const double f = col(flr, [&](const Run &r, std::vector<double> &v) { v.push_back(r.parts.at(key)); });
        std::printf("  %-42s %8.2f  (%.2f)\n", key.c_str(), p, f);
    }
    // In MiB, at 3 bytes a pixel: a size of 1024 would give 3 MiB for the image and 4 MiB for a
    // texture.
    const double image = t.texSize * t.texSize * 3 / 1048576.0;
    const double texels = t.texSize * t.texSize * 4 / 1048576.0;
    // A full mipmap chain adds 1/4 + 1/16 + ... of the base level, 4/3 in all. With 4 MiB
    // textures, 6 windows of which 4 have mipmaps come to 2 × 4 + 4 × 5.33 = 29.3 MiB.
    const double textures =
        texels * static_cast<double>(t.windows - t.mipmapWindows) + texels * 4.0 / 3.0 * t.mipmapWindows;
    std::printf("memory difference %.1f MiB; expected from the work: stripe image %.2f MiB, textures at 4 bytes a "
                "texel %.2f MiB (mipmap chains a third more), plus the driver's per-texture and shader state\n",
                mp - mf, image, textures);
    if (share >= 0)
        std::printf("own code: %lld of %lld instructions\n", own, total);
}

}  // namespace

int main(int argc, char **argv)
{
    int runs = 7, keys = 40;
    bool callgrind = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option given last without its value fails this test and ends up at the usage message.
        // Text that is no number reads as 0 and is raised to 1.
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--keys" && i + 1 < argc)
            keys = std::max(1, std::min(90, std::atoi(argv[++i])));
        else if (a == "--no-callgrind")
            callgrind = false;
        else {
            std::fprintf(stderr, "usage: filters-bench [--runs N] [--keys K] [--no-callgrind]\n");
            return 2;
        }
    }
    const Target targets[] = {
        targetOf(filtergridExpected, FILTERGRID_PATH, FLOOR_FILTERGRID_PATH),
        targetOf(filterrowExpected, FILTERROW_PATH, FLOOR_FILTERROW_PATH),
    };
    for (const Target &t : targets) {
        std::vector<Run> prog, flr;
        for (int r = 0; r < runs; ++r) {
            const bool idle = r == 0;  // one idle measure each is enough: it must be zero
            Run a, b;
            // Swapping who goes first spreads a slow drift of the machine over both sides. The &&
            // that follows skips the second run if the first fails.
            const bool programFirst = r % 2 == 0;
            bool ok = programFirst ? runOnce(t.program, t, keys, idle, a) && runOnce(t.floor, t, keys, idle, b)
                                   : runOnce(t.floor, t, keys, idle, b) && runOnce(t.program, t, keys, idle, a);
            if (!ok)
                return 1;
            prog.push_back(a);
            flr.push_back(b);
            std::fprintf(stderr, "%s run %d: %.1f ms vs floor %.1f ms\n", t.name.c_str(), r + 1, a.startupMs,
                         b.startupMs);
        }
        long long own = 0, total = 0;
        // Only the program is counted, not its floor; -1 stands for no figure.
        const double share = callgrind ? ownInstructionShare(t, own, total) : -1;
        report(t, prog, flr, share, own, total);
    }
    return 0;
}
