// SPDX-License-Identifier: MIT
// filters-quality: how far each window's picture is from the exact picture. Runs each program on
// a private Xvfb (or on a given display), reads every window back after start-up or after N Down
// steps, and prints per program a table of each window's error by depth band, with the renderer
// measured. Writes the error row by row into DIR/quality-PROGRAM-N.dat for the plots.
#include "options.h"
#include "programs.h"
#include "reference.h"
#include "session.h"
#include "subjects.h"

#include <X11/keysym.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

struct Options {
    int down = 0;
    std::string display;  // empty: a private Xvfb
    std::string program;  // empty: both
    std::string out = ".";
};

void parse(int argc, char **argv, Options &o)
{
    cli::parse(argc, argv, "filters-quality",
               "Runs each program, reads every window back and prints its error against the exact picture by "
               "depth band.",
               {
                   cli::numberOption("down", "N", "measure after N Down steps away, 0 to 98 (default 0: the start)",
                                     o.down, 0, 98),
                   cli::textOption("display", "DISPLAY", "run the programs on that X display (default: a private Xvfb)",
                                   o.display),
                   cli::choiceOption("program", "NAME", "filtergrid or filterrow (default: both)", o.program,
                                     {"filtergrid", "filterrow"}),
                   cli::textOption("out", "DIR", "where the row-by-row data for the plots goes (default .)", o.out),
               });
}

std::string band(double nearDepth, double farDepth)
{
    char b[64];
    std::snprintf(b, sizeof b, "%g-%g", nearDepth, farDepth);
    return b;
}

std::string figure(const model::BandError &b)
{
    if (b.pixels == 0)
        return "-";
    char s[32];
    std::snprintf(s, sizeof s, "%.1f", b.error);
    return s;
}

bool writeRows(const std::string &path, const std::string &title, const std::string &renderer,
               const model::WindowError &e)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        std::fprintf(stderr, "filters-quality: cannot write %s\n", path.c_str());
        return false;
    }
    std::fprintf(f, "# %s: depth of the row, mean absolute error of its pixels wholly on the plane, pixels\n",
                 title.c_str());
    std::fprintf(f, "# renderer: %s\n", renderer.c_str());
    for (const model::RowError &r : e.rows)
        std::fprintf(f, "%.6f %.4f %zu\n", r.depth, r.error, r.pixels);
    return std::fclose(f) == 0;
}

// Measures one program; false if it could not be run or read.
bool measure(const xscreen::Subject &s, const Options &o)
{
    const model::Program &p = *s.program;
    xscreen::Session session;
    const bool started = o.display.empty() ? session.startServer() : session.useDisplay(o.display);
    if (!started || !session.startProgram(s.path) || !session.waitDrawn(p.windows.size(), 60000)) {
        std::fprintf(stderr, "filters-quality: %s: %s\n", p.name.c_str(), session.error().c_str());
        return false;
    }
    std::vector<xscreen::WindowInfo> windows;
    for (const model::WindowRow &row : p.windows) {
        windows.push_back(session.window(row.title));
        if (windows.back().id == 0) {
            std::fprintf(stderr, "filters-quality: %s: no window \"%s\"\n", p.name.c_str(), row.title.c_str());
            return false;
        }
    }
    float trans = model::startDistance;
    if (o.down > 0) {
        // The walk in the first window; every window shows the new distance once redrawn.
        xscreen::KeyResult keys;
        if (!session.press(windows.front(), std::vector<unsigned long>(static_cast<std::size_t>(o.down), XK_Down), keys,
                           60000)) {
            std::fprintf(stderr, "filters-quality: %s: %s\n", p.name.c_str(), session.error().c_str());
            return false;
        }
        trans = model::walk(trans, -1, o.down);
    }

    const std::string renderer = session.renderer();
    std::printf("\n%s on %s, %s (distance %.2f), mean absolute error on the 0-255 scale against the exact "
                "picture:\n\n",
                p.name.c_str(), renderer.c_str(),
                o.down == 0 ? "at start-up" : (std::to_string(o.down) + " steps away").c_str(), trans);
    std::printf("| window |");
    for (std::size_t b = 0; b + 1 < p.depthBands.size(); ++b)
        std::printf(" depth %s |", band(p.depthBands[b], p.depthBands[b + 1]).c_str());
    std::printf(" all |\n|---|");
    for (std::size_t b = 0; b + 1 < p.depthBands.size(); ++b)
        std::printf("---|");
    std::printf("---|\n");

    std::map<std::pair<int, int>, model::ExactPicture> exact;  // windows of one size share one
    bool ok = true;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        model::Picture picture;
        if (!session.look(windows[i], picture)) {
            std::fprintf(stderr, "filters-quality: %s: %s\n", p.name.c_str(), session.error().c_str());
            return false;
        }
        const std::pair<int, int> size = {picture.width, picture.height};
        if (!exact.count(size))
            exact[size] = model::exactPicture(p, picture.width, picture.height, trans);
        const model::WindowError e = model::windowError(p, exact[size], picture);
        std::printf("| %s |", windows[i].title.c_str());
        for (const model::BandError &b : e.bands)
            std::printf(" %s |", figure(b).c_str());
        std::printf(" %s |\n", figure(e.all).c_str());
        ok = writeRows(o.out + "/quality-" + p.name + "-" + std::to_string(i + 1) + ".dat", windows[i].title, renderer,
                       e) &&
             ok;
    }
    std::fflush(stdout);
    session.closeProgram();
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    Options o;
    parse(argc, argv, o);
    bool ok = true;
    for (const xscreen::Subject *s : xscreen::subjects())
        if (o.program.empty() || o.program == s->program->name)
            ok = measure(*s, o) && ok;
    return ok ? 0 : 1;
}
