// SPDX-License-Identifier: MIT
// What the quality tool prints and writes for a reader, on its own private Xvfb: the words of its
// tables (the server named as the tool's own; the levels' rows and their head in words a learner
// reads at once; the shimmer in one layout with the pages', each cell the shimmer and the window's
// own change, and the box picture's own change in a row of its own), the level maps the pictures are
// drawn from (the part of the window the plane fills, and no level a texture lacks), and a window's
// switched filters and bias said in the tables' heads, the files' and the manifest, at one distance
// and over the walk, with its figures as its filters make them; --anisotropy alone as it always was.
#include "onscreen.h"

#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/wait.h>

#ifdef QUALITY_PATH

namespace {

// Runs the tool on a private Xvfb of its own with `args`, its data into `dir`; what it printed.
::testing::AssertionResult runTool(const std::vector<std::string> &args, const std::string &dir, std::string &said)
{
    process::Spawn s;
    s.argv = {QUALITY_PATH, "--out", dir};
    s.argv.insert(s.argv.end(), args.begin(), args.end());
    s.env = launchWith().env;  // the renderer the run is for
    s.stdio[1] = {process::Stdio::logged};
    s.stdio[2] = {process::Stdio::logged};
    process::Child tool;
    const common::Outcome started = tool.start(s);
    if (!started)
        return ::testing::AssertionFailure() << started.error();
    const common::Result<int> status = tool.finish(common::timeouts::command());
    said = tool.log();
    if (!status)
        return ::testing::AssertionFailure() << "the tool " << status.error() << ": " << said;
    return endedWith(status.value(), 0) << ": " << said;
}

// The table rows of what the tool printed that begin with `title`, split into their cells.
std::vector<std::vector<std::string>> rowsTitled(const std::string &said, const std::string &title)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(said);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("| " + title + " |", 0) != 0)
            continue;
        std::vector<std::string> cells;
        std::size_t at = 2;
        for (std::size_t bar; (bar = line.find(" |", at)) != std::string::npos; at = bar + 3)
            cells.push_back(line.substr(at, bar - at));
        rows.push_back(cells);
    }
    return rows;
}

// One level map as the tool wrote it, with the head of its .dat.
struct LevelMap {
    std::string title;
    bool nearest = false;
    int width = 0, height = 0;                            // the map's
    int windowWidth = 0, windowHeight = 0, x = 0, y = 0;  // the window's size, and where the map lies in it
    std::vector<float> values;                            // five a pixel
    const float *at(int px, int py) const { return &values[(static_cast<std::size_t>(py) * width + px) * 5]; }
};

std::vector<LevelMap> levelMaps(const std::string &dir)
{
    std::vector<LevelMap> maps;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return maps;
    std::vector<std::string> stems;
    while (const dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.rfind("levels-", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".dat") == 0)
            stems.push_back(dir + "/" + name.substr(0, name.size() - 4));
    }
    closedir(d);
    for (const std::string &stem : stems) {
        LevelMap m;
        std::ifstream head(stem + ".dat");
        std::string line;
        // Its size, and where in the window it lies, if it says (a map of the whole window does not).
        const std::regex mapLine(R"(# map: (\d+) x (\d+) pixels, .*)"),
            partLine(R"(# map: \d+ x \d+ pixels, the part of the (\d+) x (\d+) window that holds the plane, from )"
                     R"(\((\d+), (\d+)\),.*)");
        while (std::getline(head, line) && line.rfind('#', 0) == 0) {
            std::smatch got;
            if (m.title.empty())
                m.title = line.substr(2, line.find(':') - 2);
            if (line == "# kind: nearest")
                m.nearest = true;
            if (std::regex_match(line, got, mapLine)) {
                m.width = m.windowWidth = std::stoi(got[1]);
                m.height = m.windowHeight = std::stoi(got[2]);
            }
            if (std::regex_match(line, got, partLine)) {
                m.windowWidth = std::stoi(got[1]);
                m.windowHeight = std::stoi(got[2]);
                m.x = std::stoi(got[3]);
                m.y = std::stoi(got[4]);
            }
        }
        std::ifstream pixels(stem + ".map", std::ios::binary);
        m.values.resize(static_cast<std::size_t>(m.width) * m.height * 5);
        pixels.read(reinterpret_cast<char *>(m.values.data()), static_cast<std::streamsize>(m.values.size() * 4));
        if (!pixels)
            m.values.clear();
        maps.push_back(std::move(m));
    }
    return maps;
}

}  // namespace

class QualityTool : public ::testing::Test {
protected:
    process::TempDir dir{"/tmp/filters-quality-words-"};
};

TEST_F(QualityTool, LevelTablesSayWhatTheirFiguresAreAndNameTheServerAsItsOwn)
{
    ASSERT_FALSE(dir.path().empty());
    std::string said;
    ASSERT_TRUE(runTool({"--levels", "--program", "filtergrid"}, dir.path(), said));
    for (const char *words : {"filtergrid on ", ", the tool's own Xvfb (:",
                              "A pixel the rule magnifies shows level 0 whatever its level of detail, so those "
                              "pixels are read from a second run with every level of detail raised by 2, and 2 taken "
                              "off what they show:"})
        EXPECT_NE(said.find(words), std::string::npos) << "does not say \"" << words << "\": " << said;
    for (const char *gone : {"a private Xvfb", "mean size", "worst size", "less it)"})
        EXPECT_EQ(said.find(gone), std::string::npos) << "still says \"" << gone << "\": " << said;
    // One row each in both mipmapped windows' tables: the mean and the largest of the difference's
    // size, each a level count in every band and in all.
    for (const char *row : {"the same without its sign: mean", "the same without its sign: largest"}) {
        const std::vector<std::vector<std::string>> rows = rowsTitled(said, row);
        EXPECT_EQ(rows.size(), 2u) << row << ": " << said;
        for (const std::vector<std::string> &cells : rows) {
            EXPECT_EQ(cells.size(), model::bandsOf(model::filtergrid).size() + 2) << row;
            for (std::size_t c = 1; c < cells.size(); ++c)
                EXPECT_TRUE(std::regex_match(cells[c], std::regex(R"(\d+\.\d{3})"))) << row << ": " << cells[c];
        }
    }
}

TEST_F(QualityTool, ANearestMipmappedPixelTakesNoLevelBelowTheBaseTexture)
{
    ASSERT_FALSE(dir.path().empty());
    std::string said;
    ASSERT_TRUE(runTool({"--levels", "--program", "filtergrid"}, dir.path(), said));
    const std::vector<LevelMap> maps = levelMaps(dir.path());
    ASSERT_EQ(maps.size(), 2u) << said;
    int nearest = 0;
    for (const LevelMap &m : maps) {
        SCOPED_TRACE(m.title);
        ASSERT_FALSE(m.values.empty()) << "no map of " << m.width << " x " << m.height;
        if (!m.nearest)
            continue;
        ++nearest;
        // Near the viewer the rule magnifies (the biased run reads it below level 0 there); the
        // texture gives such a pixel its base level.
        int magnified = 0, below = 0;
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x) {
                const float *v = m.at(x, y);
                magnified += !std::isnan(v[1]) && v[1] < -0.5F;
                below += !std::isnan(v[0]) && v[0] < 0;
            }
        EXPECT_GT(magnified, 1000) << "no pixel the rule magnifies by more than half a level to look at";
        EXPECT_EQ(below, 0) << "pixels said to have taken a level below 0, which no texture has";
    }
    EXPECT_EQ(nearest, 1);
}

TEST_F(QualityTool, LevelMapsHoldThePartOfTheWindowThatThePlaneFills)
{
    ASSERT_FALSE(dir.path().empty());
    std::string said;
    // 40 steps away filterrow's plane fills a patch of a fifth of its window's width.
    ASSERT_TRUE(runTool({"--levels", "--down", "40"}, dir.path(), said));
    const std::vector<LevelMap> maps = levelMaps(dir.path());
    ASSERT_EQ(maps.size(), 3u) << said;
    for (const LevelMap &m : maps) {
        SCOPED_TRACE(m.title);
        ASSERT_FALSE(m.values.empty()) << "no map of " << m.width << " x " << m.height;
        EXPECT_LE(m.x + m.width, m.windowWidth);
        EXPECT_LE(m.y + m.height, m.windowHeight);
        EXPECT_LT(m.width, m.windowWidth / 2) << "the plane 40 steps away fills less than half the window's width";
        // Every edge of the map touches the plane, and each pixel of it that is wholly on the plane
        // carries the rule's level of detail (NaN elsewhere).
        auto onPlane = [&](int x, int y) { return !std::isnan(m.at(x, y)[1]); };
        bool top = false, bottom = false, left = false, right = false;
        for (int x = 0; x < m.width; ++x) {
            top = top || onPlane(x, 0);
            bottom = bottom || onPlane(x, m.height - 1);
        }
        for (int y = 0; y < m.height; ++y) {
            left = left || onPlane(0, y);
            right = right || onPlane(m.width - 1, y);
        }
        EXPECT_TRUE(top && bottom && left && right)
            << "a map edge that does not touch the plane: top " << top << ", bottom " << bottom << ", left " << left
            << ", right " << right;
    }
}

TEST_F(QualityTool, ShimmerTablesShowEachWindowsOwnChangeAndTheExactPicturesOnce)
{
    ASSERT_FALSE(dir.path().empty());
    std::string said;
    ASSERT_TRUE(runTool({"--walk", "--program", "filterrow"}, dir.path(), said));
    const std::size_t columns = model::bandsOf(model::filterrow).size() + 2;
    // The shimmer's table: from its heading to the first blank line after its rows.
    const std::size_t shimmer = said.find("shimmer over the walk");
    ASSERT_NE(shimmer, std::string::npos) << said;
    const std::size_t rows = said.find("\n|", shimmer);
    ASSERT_NE(rows, std::string::npos) << said;
    const std::string table = said.substr(shimmer, said.find("\n\n", rows) - shimmer);
    for (const model::WindowRecord &row : model::filterrow.windows) {
        const std::vector<std::vector<std::string>> rows = rowsTitled(table, row.title);
        ASSERT_EQ(rows.size(), 1u) << row.title << ": " << table;
        ASSERT_EQ(rows[0].size(), columns) << row.title;
        for (std::size_t c = 1; c < columns; ++c)
            EXPECT_TRUE(std::regex_match(rows[0][c], std::regex(R"(\d+\.\d \(\d+\.\d\))")))
                << row.title << ": \"" << rows[0][c] << "\", not the shimmer and the window's own change";
    }
    const std::vector<std::vector<std::string>> exact = rowsTitled(table, "the box picture's own change");
    ASSERT_EQ(exact.size(), 1u) << table;
    ASSERT_EQ(exact[0].size(), columns);
    for (std::size_t c = 1; c < columns; ++c)
        EXPECT_TRUE(std::regex_match(exact[0][c], std::regex(R"(\d+\.\d)"))) << exact[0][c];
    EXPECT_NE(table.find("in brackets the window's own change; the last row, the box picture's own change"),
              std::string::npos)
        << table;
}

namespace {

// A file's whole text; empty where it cannot be read.
std::string textOf(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The kept share of a lens cell ("97 % / 9.7"), or -1 where it holds none ("- / 0.0").
int keptIn(const std::string &cell)
{
    std::smatch got;
    return std::regex_match(cell, got, std::regex(R"((\d+) % / \d+\.\d)")) ? std::stoi(got[1]) : -1;
}

}  // namespace

TEST_F(QualityTool, AWindowsSwitchedFiltersAreSaidAndItReadsAsThatFiltersWindow)
{
    ASSERT_FALSE(dir.path().empty());
    std::string said;
    ASSERT_TRUE(
        runTool({"--program", "filterrow", "--min-filter", "GL_NEAREST", "--window", "mipmap"}, dir.path(), said));
    EXPECT_NE(said.find(", at start-up, minification GL_NEAREST in \"mipmap\"; mean absolute error"), std::string::npos)
        << said;
    EXPECT_NE(said.find("filterrow through the lens, minification GL_NEAREST in \"mipmap\", row by row"),
              std::string::npos)
        << said;
    // Both tables, the error's and the lens's: the mipmap window minifying as point sampling does
    // shows point sampling's figures, to the digit.
    const std::vector<std::vector<std::string>> mipmap = rowsTitled(said, "mipmap"),
                                                point = rowsTitled(said, "point sampling");
    ASSERT_EQ(mipmap.size(), 2u) << said;
    ASSERT_EQ(point.size(), 2u) << said;
    for (std::size_t t = 0; t < 2; ++t)
        for (std::size_t c = 1; c < mipmap[t].size(); ++c)
            EXPECT_EQ(mipmap[t][c], point[t][c]) << "table " << t << ", column " << c;
    const std::string manifest = textOf(dir.path() + "/manifest.txt");
    for (const char *line :
         {"\nfilterrow min filter: GL_NEAREST\n", "\nfilterrow sampling window: mipmap\n",
          "\nfilterrow window 3 sampling: minification GL_NEAREST, magnification GL_LINEAR, level-of-detail bias 0, "
          "anisotropy none\n",
          "\nfilterrow window 1 sampling: minification GL_NEAREST, magnification GL_NEAREST, level-of-detail bias 0, "
          "anisotropy none (the window's own: no switch names it)\n"})
        EXPECT_NE(manifest.find(line), std::string::npos) << "the manifest does not say " << line << manifest;
    for (const char *file : {"/quality-filterrow-3.dat", "/lens-filterrow-3.dat"})
        EXPECT_NE(textOf(dir.path() + file)
                      .find("\n# sampling: minification GL_NEAREST, magnification GL_LINEAR, level-of-detail bias 0, "
                            "anisotropy none\n# steps away: 0"),
                  std::string::npos)
            << file << " does not say what its window was set to";
}

TEST_F(QualityTool, TheWalkWithAWindowsLevelsBuiltAndBiasedSaysSoAndBlurs)
{
    ASSERT_FALSE(dir.path().empty());
    std::string said;
    ASSERT_TRUE(runTool({"--walk", "--program", "filterrow", "--min-filter", "GL_LINEAR_MIPMAP_LINEAR", "--lod-bias",
                         "0.5", "--window", "point sampling"},
                        dir.path(), said));
    EXPECT_NE(said.find(", minification GL_LINEAR_MIPMAP_LINEAR and level-of-detail bias 0.5 in \"point sampling\" "
                        "(the mip levels of \"point sampling\" built as GLU builds the mipmapped windows'), the walk "
                        "from the start"),
              std::string::npos)
        << said;
    for (const char *head : {"filterrow, minification GL_LINEAR_MIPMAP_LINEAR and level-of-detail bias 0.5 in \"point "
                             "sampling\" (the mip levels of \"point sampling\" built as GLU builds the mipmapped "
                             "windows'), shimmer over the walk",
                             "filterrow through the lens over the walk, minification GL_LINEAR_MIPMAP_LINEAR"})
        EXPECT_NE(said.find(head), std::string::npos) << "no head \"" << head << "\": " << said;
    // Its levels built from the same texels, half a level coarser than the mipmap window's: blurrier
    // wherever the stripes are kept at all.
    const std::vector<std::vector<std::string>> point = rowsTitled(said, "point sampling"),
                                                mipmap = rowsTitled(said, "mipmap");
    ASSERT_EQ(point.size(), 3u) << said;  // the error's, the shimmer's and the lens's tables
    ASSERT_EQ(mipmap.size(), 3u) << said;
    int judged = 0;
    for (std::size_t c = 1; c < point[2].size(); ++c) {
        const int biased = keptIn(point[2][c]), own = keptIn(mipmap[2][c]);
        if (biased < 0 || own < 0)
            continue;
        ++judged;
        EXPECT_LT(biased, own) << "column " << c << ": " << point[2][c] << " against " << mipmap[2][c];
    }
    EXPECT_GE(judged, 4) << said;
    const std::string set = "window 1 sampling: minification GL_LINEAR_MIPMAP_LINEAR, magnification GL_NEAREST, "
                            "level-of-detail bias 0.5, anisotropy none, its mip levels built as GLU builds the "
                            "mipmapped windows'\n";
    for (const char *file : {"/walk-filterrow.dat", "/lens-walk-filterrow.dat"})
        EXPECT_NE(textOf(dir.path() + file).find("\n# " + set), std::string::npos) << file;
    const std::string manifest = textOf(dir.path() + "/manifest.txt");
    EXPECT_NE(manifest.find("\nfilterrow " + set), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("\nfilterrow lod bias: 0.5\n"), std::string::npos) << manifest;
}

TEST_F(QualityTool, AnisotropyAloneSaysWhatItAlwaysSaid)
{
    ASSERT_FALSE(dir.path().empty());
    std::string said;
    ASSERT_TRUE(runTool({"--program", "filterrow", "--anisotropy", "16"}, dir.path(), said));
    EXPECT_NE(said.find(", at start-up, the mipmapped windows filtering anisotropically at 16; mean absolute error"),
              std::string::npos)
        << said;
    const std::string manifest = textOf(dir.path() + "/manifest.txt");
    EXPECT_NE(manifest.find("\nfilterrow anisotropy: 16\n"), std::string::npos) << manifest;
    for (const char *none : {" sampling: ", "sampling window: ", " filter: ", "lod bias: "})
        EXPECT_EQ(manifest.find(none), std::string::npos) << manifest;
    for (const char *file : {"/quality-filterrow-3.dat", "/lens-filterrow-3.dat"})
        EXPECT_EQ(textOf(dir.path() + file).find("# sampling"), std::string::npos) << file;
}

#endif
