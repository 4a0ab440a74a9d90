// SPDX-License-Identifier: MIT
// filters-quality at one distance: each window read back at the start or after --down steps, its
// error against the box picture and its lens, by depth band, and asked for, the pictures.
#include "quality.h"

#include "pictures.h"

#include <cmath>
#include <cstdio>

namespace quality {

namespace {

using common::fail;

// What one window showed, against the box picture of its own size.
struct Measured {
    // The picture is held by value, while exact points into the yardsticks of measure(), which
    // must outlive this and keep their entries in place as further sizes are added.
    model::Picture shown;
    const model::ExactPicture *exact;
};

// The box picture, each window's picture and error map (|window - box|, 0 where not measured),
// and which pixels are not measured, of the first window's size.
Outcome writeMaps(const Options &o, const model::ProgramRecord &p, int steps, const std::vector<Measured> &windows,
                  Manifest &manifest)
{
    // The name goes into the manifest without its folder, and the stem is the same name with the
    // folder in front, for the files themselves.
    const std::string name = p.name + "-" + std::to_string(steps), stem = o.pictures + "/" + name;
    // Needs at least one window. The box and off pictures come at the first window's size alone; a
    // window of another size is still compared below with the box picture of its own size.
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
    // Stops at the first picture that cannot be written, and returns that failure.
    for (std::size_t i = 0; i < windows.size() && s; ++i) {
        const model::ExactPicture &exact = *windows[i].exact;
        const model::Picture &shown = windows[i].shown;
        // Starts at 0 throughout, so pixels not wholly on the plane stay black in the error map.
        // Elsewhere the first channel alone is compared: 130 shown against 127.5 in the box
        // picture gives 2.5.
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

}  // namespace

// Measures one program at one distance.
Outcome measure(const harness::Subject &s, const Options &o, Manifest &manifest)
{
    const model::ProgramRecord &p = *s.program;
    harness::Session session;
    // The program runs with its ordinary textures here; no level coding is passed, unlike in
    // measureLevels.
    const Result<Away> away = startAway(session, s, o);
    if (!away)
        return fail(away.error());
    const std::vector<harness::WindowInfo> &windows = away->windows;
    const float distance = away->distance;

    const std::string renderer = session.renderer();
    manifest.run(p, o, renderer, std::to_string(o.down));
    manifest.add(p, "far edge depth", farEdgeDepth(p, distance));
    // Holds one box picture and one lens for each window size, so windows of equal size share
    // them. Declared before measured, whose entries point into it, and so destroyed after it.
    BySize yardsticks(p, distance);
    std::vector<Measured> measured;
    std::vector<Row> rows, lensRows;
    std::string skipped;
    std::size_t outside = 0;
    Outcome written;
    // Failures are treated in two ways: a window that cannot be read ends the measurement at once,
    // while a file that cannot be written only stops further writing, and the tables are still
    // printed.
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const harness::WindowInfo &w = windows[i];
        Result<model::Picture> picture = session.look(w);
        if (!picture)
            return fail(picture.error());
        // The box picture depends on the size the window turned out to have, known only once it is
        // read, so the pointer starts null and is set just below.
        Measured m{std::move(picture).value(), nullptr};
        const Yardsticks &y = yardsticks.of(m.shown.width, m.shown.height);
        m.exact = &y.box;
        const model::WindowError e = model::windowError(p, *m.exact, m.shown);
        Row r{w.title, {}};
        // Counts the pixels that fall in some band. The window's total less this is what "all"
        // holds beyond the bands: 10000 measured with 9800 in bands adds 200 to outside, which
        // sums over the windows.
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
        // The name has the window's number from 1 but no step count, so a run at another distance
        // into the same folder replaces these files.
        const std::string n = p.name + "-" + std::to_string(i + 1) + ".dat";
        for (const std::string &made : {"quality-" + n, "lens-" + n})
            manifest.add(p, "data", made);
        // samplingHead is empty when no switch was given, and the file then has no sampling line.
        if (written)
            written = writeRows(o.out + "/quality-" + n, w.title, renderer, samplingHead(o, p, i), o.down, distance, e);
        if (written)
            written = writeLens(o.out + "/lens-" + n, w.title, renderer, samplingHead(o, p, i), o.down, distance, l);
        // Comes last in the loop, since m gives up its picture here. The exact pointer is copied
        // and still leads to the same yardstick.
        measured.push_back(std::move(m));
    }
    // Runs after the windows, when all the sizes that occur are known. One size gives the plain
    // name box; with several, each name carries its size, as in box-300x200.
    for (const auto &size : yardsticks.sizes()) {
        const std::string name = yardsticks.sizes().size() > 1 ? "box-" + std::to_string(size.first.first) + "x" +
                                                                     std::to_string(size.first.second)
                                                               : std::string("box");
        manifest.add(p, "data", "lens-" + p.name + "-" + name + ".dat");
        // The sampling text is empty because the box picture is computed and no filter drew it.
        if (written)
            written = writeLens(o.out + "/lens-" + p.name + "-" + name + ".dat", "the box picture", renderer, "",
                                o.down, distance, size.second.boxLens);
        // Every window of a size skips the same rows: the lens's geometry decides.
        const std::string s = skippedWords(std::to_string(size.first.first) + " x " + std::to_string(size.first.second),
                                           size.second.boxLens);
        // The separator goes in only between two texts that both say something, so a size with no
        // skipped rows leaves no stray mark.
        skipped += (skipped.empty() || s.empty() ? "" : "; ") + s;
    }
    const std::vector<Row> box = boxRows(yardsticks, lensCell);
    lensRows.insert(lensRows.end(), box.begin(), box.end());
    // Puts the stripes' frequencies at the top of the table. boxRows gives one row for each size
    // and only the first is used, so with several sizes the frequencies are those of the first;
    // front() relies on at least one window having been read.
    lensRows.insert(lensRows.begin(), boxRows(yardsticks, model::frequencyWords).front());
    // boxRows titled this row as the box picture, which would be wrong for a row of frequencies.
    lensRows.front().title = "stripes, cycles per pixel";
    // Printed once every window is read: a window that cannot be read leaves no half table.
    std::printf("\n%s on %s, %s, %s%s; mean absolute error on the 0-255 scale against the box picture (the stripes "
                "averaged over each pixel's square):\n\n",
                p.name.c_str(), renderer.c_str(), depthWords(session).c_str(), distanceWords(o.down, distance).c_str(),
                switchesWords(o, p).c_str());
    printTable(p, rows);
    if (outside > 0)
        std::printf("\n(%zu pixels lie at depths outside the bands: in \"all\" only)\n", outside);
    std::printf("\n%s through the lens%s, row by row on its own pixels: kept / aliasing, kept the share of the "
                "stripes' fundamental each shows in phase (- where the stripes are too fine for the pixels to hold "
                "it), aliasing the rms on the 0-255 scale of what the stripes at that frequency do not have:\n\n",
                p.name.c_str(), laterWords(o, p).c_str());
    printTable(p, lensRows);
    if (!skipped.empty())
        std::printf("\n(rows too short to fit, skipped: %s)\n", skipped.c_str());
    // By now measured has an entry for each window, in the order they were read, so the index can
    // be used directly.
    printOtherSizes(p, [&](std::size_t i) -> const model::Picture & { return measured[i].shown; });
    // The maps are left out when a data file already failed, so the first failure is the one
    // returned.
    if (written && !o.pictures.empty())
        written = writeMaps(o, p, o.down, measured, manifest);
    std::fflush(stdout);
    session.closeProgram();
    return written;
}

}  // namespace quality
