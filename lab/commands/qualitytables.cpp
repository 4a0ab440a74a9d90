// SPDX-License-Identifier: MIT
// filters-quality's tables and files: the words of its figures, the tables it prints, the files it
// writes for the plots row by row, and the manifest that says what it wrote.
#include "quality.h"

#include "motion.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace quality {

namespace {

using common::fail;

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

}  // namespace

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

void printTable(const model::ProgramRecord &p, const std::vector<Row> &rows, const char *rowsAre)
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

Outcome writeRows(const std::string &path, const std::string &title, const std::string &renderer,
                  const std::string &sampling, int steps, float distance, const model::WindowError &e)
{
    Out out(path);
    if (out.file() == nullptr)
        return out.close();
    std::fprintf(out.file(), "# %s: depth of the row, mean absolute error of its pixels wholly on the plane, pixels\n",
                 title.c_str());
    std::fprintf(out.file(), "# renderer: %s\n", renderer.c_str());
    std::fputs(sampling.c_str(), out.file());
    std::fprintf(out.file(), "# steps away: %d (distance %.7f)\n", steps, static_cast<double>(distance));
    for (const model::RowError &r : e.rows)
        std::fprintf(out.file(), "%.6f %.4f %zu\n", r.depth, r.error, r.pixels);
    return out.close();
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

// A lens cell: kept / aliasing; kept is "-" where no row there holds the fundamental.
std::string lensCell(const model::LensBand &b)
{
    return b.rows == 0 ? "-" : model::keptWords(b) + " / " + model::aliasingWords(b);
}

Row lensRow(const std::string &title, const model::WindowLens &l,
            const std::function<std::string(const model::LensBand &)> &cell)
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
Outcome writeLens(const std::string &path, const std::string &title, const std::string &renderer,
                  const std::string &sampling, int steps, float distance, const model::WindowLens &l)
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
    std::fputs(sampling.c_str(), out.file());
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

// The lens over a walk, for the plots: by the stripes' frequency, then by depth band (index 0 and 1
// in gnuplot's terms), each window and then the box picture.
Outcome writeWalkLens(const std::string &path, const Options &o, const model::ProgramRecord &p,
                      const std::string &renderer, const std::vector<model::WindowLens> &lenses,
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
    writeWindowsSampling(f, o, p);
    std::fprintf(f,
                 "# index 0, by the stripes' frequency (%g bins a decade): the bin's lowest and highest "
                 "frequency, its middle, then per window its pixels, kept (NaN where none holds the "
                 "fundamental) and aliasing\n",
                 model::lensBinsPerDecade);
    const double none = std::nan("");
    for (const auto &bin : byFrequency) {
        const model::FrequencyBin edges = model::frequencyBinOf(bin.first);
        std::fprintf(f, "%.5f %.5f %.5f", edges.low, edges.high, edges.middle);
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

namespace {

// Whether the window's own texture has one level, which a mipmapped minification asked of it makes
// the sampling library build the chain of.
bool builtHere(const Options &o, const model::ProgramRecord &p, std::size_t window)
{
    const probe::FilterName *min = probe::filterNamed(minFilterIn(o, p, window).c_str());
    return min != nullptr && min->mipmapped && !model::mipmapped(p.windows[window].mode);
}

}  // namespace

std::string listWords(const std::vector<std::string> &words, const char *last)
{
    std::string s;
    for (std::size_t i = 0; i < words.size(); ++i)
        s += (i == 0 ? "" : i + 1 == words.size() ? last : ", ") + words[i];
    return s;
}

std::string biasWords(double bias)
{
    char s[32];
    std::snprintf(s, sizeof s, "%g", bias);
    return s;
}

void writeWindowsSampling(FILE *f, const Options &o, const model::ProgramRecord &p)
{
    for (std::size_t i = 0; i < p.windows.size(); ++i) {
        const std::string head = samplingHead(o, p, i);
        if (!head.empty())
            std::fprintf(f, "# window %zu %s", i + 1, head.c_str() + 2);
    }
}

std::string switchesWords(const Options &o, const model::ProgramRecord &p)
{
    const std::string anisotropy = std::to_string(o.anisotropy);
    if (!switched(o))
        return o.anisotropy > 0 ? ", the mipmapped windows filtering anisotropically at " + anisotropy : "";
    std::vector<std::string> named, built, parts;
    for (std::size_t i = 0; i < p.windows.size(); ++i) {
        if (!o.windows.empty() && setIn(o, p, i))
            named.push_back("\"" + p.windows[i].title + "\"");
        if (setIn(o, p, i) && builtHere(o, p, i))
            built.push_back("\"" + p.windows[i].title + "\"");
    }
    if (!o.windows.empty() && named.empty())
        return ", none of its windows among those --window names";
    if (!o.minFilter.empty())
        parts.push_back("minification " + o.minFilter);
    if (!o.magFilter.empty())
        parts.push_back("magnification " + o.magFilter);
    if (!std::isnan(o.lodBias))
        parts.push_back("level-of-detail bias " + biasWords(o.lodBias));
    if (o.anisotropy > 0 && !named.empty())
        parts.push_back("anisotropic filtering at " + anisotropy);
    std::string s;
    if (!parts.empty())
        s = ", " + listWords(parts) + (named.empty() ? " in every window" : " in " + listWords(named));
    if (o.anisotropy > 0 && named.empty())
        s += ", anisotropic filtering at " + anisotropy + " in the windows that minify through mipmaps";
    if (!built.empty())
        s += " (the mip levels of " + listWords(built) + " built as GLU builds the mipmapped windows')";
    return s;
}

std::string laterWords(const Options &o, const model::ProgramRecord &p)
{
    return switched(o) ? switchesWords(o, p) : "";
}

std::string samplingHead(const Options &o, const model::ProgramRecord &p, std::size_t window)
{
    if (!switched(o))
        return "";
    const bool set = setIn(o, p, window);
    return "# sampling: minification " + minFilterIn(o, p, window) + ", magnification " + magFilterIn(o, p, window) +
           ", level-of-detail bias " + biasWords(set && !std::isnan(o.lodBias) ? o.lodBias : 0) + ", anisotropy " +
           (anisotropicIn(o, p, window) ? std::to_string(o.anisotropy) : std::string("none")) +
           (set && builtHere(o, p, window) ? ", its mip levels built as GLU builds the mipmapped windows'" : "") +
           (set ? "" : " (the window's own: no switch names it)") + "\n";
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

Outcome Manifest::write(const Options &o) const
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

Outcome writeWalk(const std::string &path, const Options &o, const model::ProgramRecord &p, const std::string &renderer,
                  const std::vector<float> &distances, const std::vector<model::WalkMeter> &meters)
{
    Out out(path);
    if (out.file() == nullptr)
        return out.close();
    std::fprintf(out.file(), "# %s over the walk: step, distance, then per window its error and its shimmer\n",
                 p.name.c_str());
    std::fprintf(out.file(), "# renderer: %s\n", renderer.c_str());
    for (std::size_t i = 0; i < meters.size(); ++i)
        std::fprintf(out.file(), "# window %zu: %s\n", i + 1, p.windows[i].title.c_str());
    writeWindowsSampling(out.file(), o, p);
    for (std::size_t k = 0; k < distances.size(); ++k) {
        std::fprintf(out.file(), "%zu %.7f", k, static_cast<double>(distances[k]));
        for (const model::WalkMeter &m : meters)
            std::fprintf(out.file(), " %.4f %.4f", m.steps()[k].error, m.steps()[k].shimmer);
        std::fprintf(out.file(), "\n");
    }
    return out.close();
}

}  // namespace quality
