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
// and .dat). What the plots need to know of it all, it says in manifest.txt beside the data. This
// file starts the programs measured and runs the measure asked; quality.h names the other parts.
#include "quality.h"

#include <X11/keysym.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace quality {

namespace {

using common::fail;

// What the sampling library says it set in the program's mipmapped windows: by the time every window
// has drawn, each has built its texture and said so.
probe::SamplingReport samplingOf(const harness::Session &session)
{
    return probe::readSampling(session.program().stderrText());
}

// That every window meant to filter anisotropically does, to the degree asked, or why not.
Outcome anisotropic(const Options &o, const model::ProgramRecord &p, const probe::SamplingReport &r)
{
    int meant = 0;
    for (std::size_t i = 0; i < p.windows.size(); ++i)
        meant += anisotropicIn(o, p, i) ? 1 : 0;
    if (r.windows != meant)
        return fail(std::to_string(meant) +
                    (switched(o) ? " windows meant to filter anisotropically" : " mipmapped windows") +
                    ", but the anisotropy was set in " + std::to_string(r.windows));
    if (r.missing || r.beyond > 0 || r.readBackOther > 0)
        return fail("the anisotropy asked, " + std::to_string(o.anisotropy) + ", was not taken: " +
                    (r.missing      ? "the renderer has no anisotropic filtering"
                     : r.beyond > 0 ? "beyond the renderer's most"
                                    : "a window read back " + std::to_string(r.readBack)));
    return {};
}

// That every window the filters or the bias were asked of took them, as the sampling library read
// them back from its texture, with the levels its minification reads; or which did not.
Outcome switchesTaken(const Options &o, const model::ProgramRecord &p, const std::vector<probe::WindowSampling> &said)
{
    const harness::Sampling asked = samplingFor(o, p);
    // The library says nothing of a window it was asked nothing of (a bias of 0 is none).
    if (asked.minFilter.empty() && asked.magFilter.empty() && asked.bias == 0)
        return {};
    std::size_t meant = 0;
    for (std::size_t i = 0; i < p.windows.size(); ++i) {
        if (!setIn(o, p, i))
            continue;
        ++meant;
        const std::string &title = p.windows[i].title;
        const probe::WindowSampling *w = nullptr;
        for (const probe::WindowSampling &s : said)
            if (s.title == title)
                w = &s;
        if (w == nullptr)
            return fail("the sampling library said nothing of \"" + title + "\", which it was to set");
        const std::string min = minFilterIn(o, p, i), mag = magFilterIn(o, p, i);
        if (w->minFilter != min || w->magFilter != mag)
            return fail("\"" + title + "\" took minification " + w->minFilter + " and magnification " + w->magFilter +
                        ", not " + min + " and " + mag);
        if (std::fabs(w->bias - asked.bias) > 1e-4)
            return fail("\"" + title + "\" took a level-of-detail bias of " + biasWords(w->bias) + ", not " +
                        biasWords(asked.bias));
        const probe::FilterName *f = probe::filterNamed(min.c_str());
        if (f != nullptr && f->mipmapped && w->levels < 2)
            return fail("\"" + title + "\" holds " + std::to_string(w->levels) + " mip level, which " + min +
                        " cannot minify from");
    }
    if (said.size() != meant)
        return fail("the sampling library set " + std::to_string(said.size()) + " windows, not " +
                    std::to_string(meant));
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

}  // namespace

// The program started on the display with its windows drawn; asked for, its windows' sampling set
// by the library preloaded, and held to what was asked.
Outcome start(harness::Session &session, const harness::Subject &s, const Options &o, const harness::Launch &launch)
{
    const model::ProgramRecord &p = *s.program;
    const harness::Sampling sampling = samplingFor(o, p);
    const bool sampled =
        sampling.anisotropy > 0 || sampling.bias != 0 || !sampling.minFilter.empty() || !sampling.magFilter.empty();
    Outcome started = o.display.empty() ? session.startServer() : session.useDisplay(o.display);
    if (started && o.levels)
        started = levelsReadable(session);
    if (started)
        started = session.startProgram(s.path, sampled ? harness::sampled(launch, sampling) : launch);
    if (started)
        started = session.waitDrawn(p.windows.size(), common::timeouts::start());
    if (started && sampled && o.anisotropy > 0)
        started = anisotropic(o, p, samplingOf(session));
    if (started && sampled)
        started = switchesTaken(o, p, probe::readWindowSampling(session.program().stderrText()));
    return started;
}

Result<Away> startAway(harness::Session &session, const harness::Subject &s, const Options &o,
                       const harness::Launch &launch)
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

namespace {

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

// A folder to write into, made if need be and written into once, before anything is measured: a
// measure that cannot put its figures where they go says so before its work, with the reason.
Outcome folder(const std::string &dir, const char *what)
{
    std::error_code e;
    if (std::filesystem::exists(dir, e) && !std::filesystem::is_directory(dir, e))
        return fail("cannot put " + std::string(what) + " into " + dir + ": it is a file, not a folder");
    if (!std::filesystem::is_directory(dir, e)) {
        // Another run may make it meanwhile: create_directories then makes nothing, and says no error.
        const bool made = std::filesystem::create_directories(dir, e);
        std::error_code there;
        if (!made && (e || !std::filesystem::is_directory(dir, there)))
            return fail("cannot make the folder " + dir + " for " + what + ": " +
                        (e ? e.message() : std::string("it is not there once made")));
    }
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

int run(int argc, char **argv)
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

}  // namespace

}  // namespace quality

int main(int argc, char **argv)
{
    return quality::run(argc, argv);
}
