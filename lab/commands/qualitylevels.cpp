// SPDX-License-Identifier: MIT
// filters-quality's levels: the mipmap levels each mipmapped window used, read from its texture coded
// by level in two runs (one biased to show the magnified pixels), against the GL rule's and the
// ideal's.
#include "quality.h"

#include "lod.h"
#include "pictures.h"

#include <cstdio>

namespace quality {

namespace {

using common::fail;

// Runs one program with its textures coded by level at the given bias and keeps what its mipmapped
// windows showed. Each call opens a session of its own, so the two runs share nothing but their
// inputs. The first window that cannot be read ends the run with its error.
Result<CodedRun> codedRun(const harness::Subject &s, const Options &o, double bias)
{
    const model::ProgramRecord &p = *s.program;
    harness::Session session;
    const Result<Away> away = startAway(session, s, o, harness::levelCoded({}, bias));
    if (!away)
        return fail(away.error());
    const std::vector<harness::WindowInfo> &windows = away->windows;
    CodedRun run;
    // Distance, renderer and depth are copied into the result because the session ends with this
    // function, while the caller prints and writes them afterwards.
    run.distance = away->distance;
    run.renderer = session.renderer();
    run.depth = depthWords(session);
    // One slot for each window of the record, so an index means the same window here as in
    // p.windows. A window that is not mipmapped leaves its slot a default picture.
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

}  // namespace

// Measures the levels of one program's mipmapped windows at one distance: a plain run, and one at
// a bias that shows the pixels the rule magnifies.
Outcome measureLevels(const harness::Subject &s, const Options &o, Manifest &manifest)
{
    const model::ProgramRecord &p = *s.program;
    // Either run failing returns here, before anything is printed or the manifest is touched.
    const Result<CodedRun> plain = codedRun(s, o, 0);
    if (!plain)
        return plain.outcome();
    const Result<CodedRun> biased = codedRun(s, o, model::magnifiedBias);
    if (!biased)
        return biased.outcome();
    // The two runs are merged pixel by pixel below, which means something only if one renderer
    // drew both.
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
    // A failed write ends the loop: the windows after it are neither printed nor written, and that
    // failure is what the caller gets.
    for (std::size_t i = 0; i < p.windows.size() && written; ++i) {
        const model::WindowRecord &row = p.windows[i];
        if (!model::mipmapped(row.mode)) {
            skipped += (skipped.empty() ? "" : ", ") + row.title;
            continue;
        }
        const model::Picture &shown = plain->windows[i];
        // The map is made for the size and distance of the plain run. The size check below is what
        // lets the biased picture be read against the same map.
        const model::LodMap map = model::lodMap(p, shown.width, shown.height, plain->distance);
        const model::LevelPicture read = model::readLevels(shown, levelCount);
        const model::LevelPicture readBiased = model::readLevels(biased->windows[i], levelCount);
        if (read.width != readBiased.width || read.height != readBiased.height)
            return fail(row.title + " came out " + std::to_string(read.width) + " x " + std::to_string(read.height) +
                        " in one run and " + std::to_string(readBiased.width) + " x " +
                        std::to_string(readBiased.height) + " in the other");
        // Takes both readings: the plain one, and for pixels the rule magnifies the biased one
        // less magnifiedBias. A pixel whose level of detail is -1.5 shows level 0 in the plain
        // run, so only the biased run can tell where it lay.
        const model::UsedLevels used = model::usedLevels(p, row.mode, map, read, readBiased, model::magnifiedBias);
        const model::LevelFigures f = model::levelFigures(p, map, used);
        std::printf("\n%s (%s):\n\n", row.title.c_str(),
                    used.nearest ? "nearest mipmapping: the level each pixel took, against the level the rule selects"
                                 : "linear mipmapping: the level of detail each pixel's blend shows");
        std::string rowsAre = p.name + ", " + row.title;
        printTable(p, levelRows(f, used.nearest), rowsAre.c_str());
        // The number counts all the program's windows from 1, skipped ones too: if only the third
        // is mipmapped, its files end in -3.
        const std::string stem = "levels-" + p.name + "-" + std::to_string(i + 1);
        for (const char *made : {".dat", ".map"})
            manifest.add(p, "data", stem + made);
        written = writeLevels(o.out + "/" + stem, row.title, plain.value(), o.down, map, used, f);
        if (written && !o.pictures.empty()) {
            // Unlike the data files' stem, this name holds the step count: window 1 after 40 steps
            // gives PROGRAM-40-1-coded.png. The data of a run at another distance replaces the
            // earlier data in the same folder.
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
    // The slots of windows that are not mipmapped were never read; printOtherSizes passes over a
    // picture of no width.
    printOtherSizes(p, [&](std::size_t i) -> const model::Picture & { return plain->windows[i]; });
    std::fflush(stdout);
    return written;
}

}  // namespace quality
