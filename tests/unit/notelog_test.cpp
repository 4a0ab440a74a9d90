// SPDX-License-Identifier: MIT
// The probe's notes as the harness reads them: the one parser, and what the log says of draws,
// keys and pictures, on logs written out by hand for each way a driver may put its pictures.
#include "notelog.h"

#include "casename.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using probe::NoteLog;
using probe::Showing;
using probe::Shown;

NoteLog &logOf(NoteLog &log, const std::vector<std::string> &lines)
{
    for (const std::string &l : lines)
        log.take(l);
    return log;
}

TEST(Notes, EachKindParsesWithItsFields)
{
    probe::Note n;
    ASSERT_TRUE(probe::parse("put 4194306 100 250 0 16 512 496 0", n));
    EXPECT_EQ(n.kind, probe::Kind::put);
    EXPECT_EQ(n.drawable, 4194306u);
    EXPECT_EQ(n.start, 100);
    EXPECT_EQ(n.end, 250);
    EXPECT_EQ(n.x, 0);
    EXPECT_EQ(n.y, 16);
    EXPECT_EQ(n.width, 512);
    EXPECT_EQ(n.height, 496);
    EXPECT_FALSE(n.presenter);
    ASSERT_TRUE(probe::parse("put 4194306 100 250 0 16 512 496 1", n));
    EXPECT_TRUE(n.presenter);

    ASSERT_TRUE(probe::parse("reshape 7 1 2 420 160", n));
    EXPECT_EQ(n.kind, probe::Kind::reshape);
    EXPECT_EQ(n.width, 420);
    EXPECT_EQ(n.height, 160);

    ASSERT_TRUE(probe::parse("special-begin 7 5 5 103", n));
    EXPECT_EQ(n.kind, probe::Kind::specialBegin);
    EXPECT_EQ(n.key, 103);

    ASSERT_TRUE(probe::parse("renderer 7 9 9 llvmpipe (LLVM 15.0.6, 256 bits)", n));
    EXPECT_EQ(n.kind, probe::Kind::renderer);
    EXPECT_EQ(n.text, "llvmpipe (LLVM 15.0.6, 256 bits)");

    for (int k = 0; k < probe::kinds; ++k) {
        const std::string name = probe::names[k];
        if (name == "put" || name == "reshape" || name == "special" || name == "special-begin" || name == "renderer")
            continue;
        ASSERT_TRUE(probe::parse(name + " 0 1 2", n)) << name;
        EXPECT_EQ(static_cast<int>(n.kind), k) << name;
    }
}

TEST(Notes, MalformedLinesAreRefused)
{
    const char *bad[] = {
        "",
        "glFlush",
        "glFlush 7 1",
        "glFlush x 1 2",
        "frobnicate 7 1 2",         // no such note
        "glFlush 7 1 2 99",         // a field where the kind has none
        "put 7 1 2 0 0 512",        // fields short
        "put 7 1 2 0 0 512 512 2",  // put by neither the program's thread nor a presenter
        "reshape 7 1 2 a 300",      // not a number
        "special 7 1 2",            // no key
    };
    for (const char *line : bad) {
        probe::Note n;
        EXPECT_FALSE(probe::parse(line, n)) << "\"" << line << "\"";
    }
}

// A moment long after every note of a case, for the cases the fallback is not about: by then any
// fallback holds.
constexpr long long muchLater = 10 * probe::unseenPutsNs;

struct ShownCase {
    const char *name;
    std::vector<std::string> lines;  // window 7 is 512 x 512
    Shown want;
    Showing showing;
    bool coveredWhole = false;  // another window lies over all of window 7
    long long now = muchLater;
};

constexpr long long twoSeconds = probe::unseenPutsNs;

// clang-format off
const ShownCase shownCases[] = {
    {"nothing drawn yet", {"put 7 10 20 0 0 512 512 0"}, {false, false, false}, Showing::notYet},
    {"put inside the draw, noted before its end (llvmpipe, softpipe)",
     {"put 7 150 250 0 0 512 512 0", "glFlush 7 100 300"}, {true, true, true}, Showing::lastDraw},
    {"put from a thread of the driver's own after the draw (zink)",
     {"glFlush 7 100 110", "put 7 150 160 0 0 512 512 1"}, {true, true, true}, Showing::lastDraw},
    {"a put from before the draw is an older picture",
     {"put 7 50 60 0 0 512 512 0", "glFlush 7 100 110"}, {true, false, false}, Showing::notYet},
    {"the picture of an earlier draw does not stand for a later one",
     {"glFlush 7 100 110", "put 7 150 160 0 0 512 512 0", "glFlush 7 200 210"}, {true, false, false}, Showing::notYet},
    {"put in two pieces", {"glFlush 7 100 110", "put 7 150 160 0 256 512 256 0", "put 7 170 180 0 0 512 256 0"},
     {true, true, true}, Showing::lastDraw},
    {"one piece of two so far", {"glFlush 7 100 110", "put 7 150 160 0 0 512 256 0"}, {true, true, false},
     Showing::partly},
    {"pieces with a gap between them", {"glFlush 7 100 110", "put 7 150 160 0 0 512 200 0", "put 7 170 180 0 300 512 212 0"},
     {true, true, false}, Showing::partly},
    {"put twice", {"glFlush 7 100 110", "put 7 150 160 0 0 512 512 0", "put 7 170 180 0 0 512 512 0"}, {true, true, true},
     Showing::lastDraw},
    {"smaller than the window, as into the buffer of its old size after a resize",
     {"glFlush 7 100 110", "put 7 150 160 0 0 300 300 0"}, {true, true, false}, Showing::partly},
    {"narrower than the window", {"glFlush 7 100 110", "put 7 150 160 12 0 500 512 0"}, {true, true, false},
     Showing::partly},
    {"another window's picture", {"glFlush 7 100 110", "put 8 150 160 0 0 512 512 0"}, {true, false, false},
     Showing::notYet},
    {"another window's draw", {"glFlush 7 100 110", "put 7 150 160 0 0 512 512 0", "glFlush 8 200 210"},
     {true, true, true}, Showing::lastDraw},
    // A presenter (zink) puts each draw's picture after the draw, in order: after quick draws the
    // first picture put after the last draw began is an older draw's.
    {"a presenter's first picture of three quick draws",
     {"glFlush 7 100 110", "glFlush 7 120 130", "glFlush 7 140 150", "put 7 160 170 0 0 512 512 1"},
     {true, false, false}, Showing::notYet},
    {"a presenter's second picture of three quick draws",
     {"glFlush 7 100 110", "glFlush 7 120 130", "glFlush 7 140 150", "put 7 160 170 0 0 512 512 1",
      "put 7 180 190 0 0 512 512 1"}, {true, false, false}, Showing::notYet},
    {"a presenter's picture of the last of three quick draws",
     {"glFlush 7 100 110", "glFlush 7 120 130", "glFlush 7 140 150", "put 7 160 170 0 0 512 512 1",
      "put 7 180 190 0 0 512 512 1", "put 7 200 210 0 0 512 512 1"}, {true, true, true}, Showing::lastDraw},
    {"a presenter's picture put while the next draw is drawn",
     {"glFlush 7 100 110", "glFlush 7 120 150", "put 7 130 140 0 0 512 512 1"}, {true, false, false},
     Showing::notYet},
    {"a presenter's pictures count in their window alone",
     {"glFlush 7 100 110", "glFlush 8 120 130", "put 8 140 150 0 0 512 512 1", "put 7 160 170 0 0 512 512 1"},
     {true, true, true}, Showing::lastDraw},
    {"a presenter's last picture in two pieces, from the top down",
     {"glFlush 7 100 110", "glFlush 7 120 130", "put 7 140 150 0 0 512 256 1", "put 7 160 170 0 256 512 256 1",
      "put 7 180 190 0 0 512 256 1", "put 7 200 210 0 256 512 256 1"}, {true, true, true}, Showing::lastDraw},
    {"a presenter's last picture, its top piece so far",
     {"glFlush 7 100 110", "glFlush 7 120 130", "put 7 140 150 0 0 512 256 1", "put 7 160 170 0 256 512 256 1",
      "put 7 180 190 0 0 512 256 1"}, {true, true, false}, Showing::partly},
    {"a presenter that put more pictures than the window drew: the last one stands",
     {"glFlush 7 100 110", "put 7 120 130 0 0 512 512 1", "put 7 140 150 0 0 300 300 1"}, {true, true, false},
     Showing::partly},
    // A driver whose puts the probe does not see: two seconds after the program's first draw with no
    // put anywhere, the end of a draw stands for its picture.
    {"no put at all, two seconds and more after the first draw", {"glFlush 7 100 110"}, {true, false, false},
     Showing::lastDraw, false, 110 + twoSeconds + 1},
    {"no put at all, two seconds after the first draw and no more", {"glFlush 7 100 110"}, {true, false, false},
     Showing::notYet, false, 110 + twoSeconds},
    {"the two seconds count from the program's first draw, in any window",
     {"glFlush 8 100 110", "glFlush 7 1000000000 1000000010"}, {true, false, false}, Showing::lastDraw, false,
     110 + twoSeconds + 1},
    {"a put in another window shows that puts are seen", {"glFlush 7 100 110", "glFlush 8 120 130",
     "put 8 150 160 0 0 512 512 0"}, {true, false, false}, Showing::notYet},
    {"no stand-in for a window that has not drawn", {"glFlush 8 100 110"}, {false, false, false}, Showing::notYet},
    // Another window over all of it: what a wait for the first draws takes as drawn, since the window
    // may not draw until it is uncovered.
    {"covered whole, never drawn", {"glutCreateWindow 7 1 2"}, {false, false, false}, Showing::covered, true},
    {"covered whole, its picture put in part", {"glFlush 7 100 110", "put 7 150 160 0 0 512 256 0"},
     {true, true, false}, Showing::covered, true},
    {"covered whole, its last draw shown all the same", {"glFlush 7 100 110", "put 7 150 160 0 0 512 512 0"},
     {true, true, true}, Showing::lastDraw, true},
};
// clang-format on

PRINT_CASE_BY_NAME(ShownCase)

class PictureShown : public ::testing::TestWithParam<ShownCase> {};

TEST_P(PictureShown, ByTheOrderOfTheNotes)
{
    NoteLog log;
    const Shown s = logOf(log, GetParam().lines).shown(7, 512, 512);
    EXPECT_EQ(s.drawn, GetParam().want.drawn);
    EXPECT_EQ(s.put, GetParam().want.put);
    EXPECT_EQ(s.covered, GetParam().want.covered);
    // The query changes nothing: asked again, the log answers the same.
    const Shown again = log.shown(7, 512, 512);
    EXPECT_EQ(again.covered, s.covered);
}

TEST_P(PictureShown, DecidesWhatTheWindowShows)
{
    const ShownCase &c = GetParam();
    NoteLog log;
    logOf(log, c.lines);
    int asked = 0;
    probe::WindowNow w{7, 512, 512, [&] {
                           ++asked;
                           return c.coveredWhole;
                       }};
    EXPECT_EQ(probe::showing(log, w, c.now), c.showing);
    if (c.showing == Showing::lastDraw) {
        EXPECT_EQ(asked, 0) << "the X server asked whether a window is covered that shows its last draw";
    }
    // Where the caller does not ask whether it is covered, a covered window is what its notes say.
    w.coveredWhole = nullptr;
    const Showing unasked = probe::showing(log, w, c.now);
    EXPECT_NE(unasked, Showing::covered);
    if (c.showing != Showing::covered) {
        EXPECT_EQ(unasked, c.showing);
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, PictureShown, ::testing::ValuesIn(shownCases), ByName());

TEST(NoteLog, TheMomentTheFallbackWouldStartToHold)
{
    // What a wait wakes up for when no note comes: the first draw's end and two seconds, while the
    // program has put nothing.
    NoteLog log;
    EXPECT_EQ(probe::showingChangesAtNs(log), -1) << "nothing drawn";
    log.take("glutCreateWindow 7 1 2 point sampling");
    EXPECT_EQ(probe::showingChangesAtNs(log), -1) << "nothing drawn";
    log.take("glFlush 8 100 110");
    log.take("glFlush 7 200 210");
    EXPECT_EQ(probe::showingChangesAtNs(log), 110 + probe::unseenPutsNs);
    log.take("put 7 220 230 0 0 512 512 0");
    EXPECT_EQ(probe::showingChangesAtNs(log), -1) << "puts are seen";
}

TEST(NoteLog, KeysAndTheirDraws)
{
    NoteLog log;
    logOf(log, {
                   "glFlush 7 1 2",  // an expose's draw before the mark
                   "special-begin 7 10 10 103",
                   "glClear 7 11 12",
                   "glFlush 7 12 13",
                   "special 7 10 14 103",
                   "special-begin 8 20 20 100",  // a key that draws nothing
                   "special 8 20 21 100",
                   "glFlush 8 30 31",  // not inside a key
                   "special-begin 8 40 40 103",
                   "glFlush 8 41 42",
                   "special 8 40 43 103",
               });
    const probe::KeyResult all = log.keysSince(0);
    EXPECT_EQ(all.specials, 3);
    EXPECT_EQ(all.draws, 2);
    EXPECT_EQ(all.drawsIn.at(7), 1);
    EXPECT_EQ(all.drawsIn.at(8), 1);
    const probe::KeyResult later = log.keysSince(5);
    EXPECT_EQ(later.specials, 2);
    EXPECT_EQ(later.draws, 1);
    EXPECT_EQ(log.draws(7), 2);
    EXPECT_EQ(log.draws(8), 2);
    EXPECT_EQ(log.draws(9), 0);
}

TEST(NoteLog, WindowsReshapesAndTimes)
{
    NoteLog log;
    logOf(log, {
                   "glutInit 0 100 400",
                   "glutCreateWindow 7 500 600 point sampling",
                   "reshape 7 700 710 512 512",
                   "display 7 720 730",
                   "glutCreateWindow 9 800 950 mipmap(linear)",
                   "reshape 9 960 970 512 512",
                   "reshape 7 980 990 420 160",
                   "renderer 7 1000 1000 softpipe",
                   "close 9 1100 1100",
               });
    EXPECT_EQ(log.windowsMade(), (std::vector<unsigned long>{7, 9}));
    EXPECT_EQ(log.titleOf(7), "point sampling");
    EXPECT_EQ(log.titleOf(9), "mipmap(linear)");
    EXPECT_EQ(log.titleOf(8), "");
    ASSERT_NE(log.first(probe::Kind::close), nullptr);
    EXPECT_EQ(log.first(probe::Kind::close)->drawable, 9u) << "the window asked to close";
    EXPECT_TRUE(log.reshapedSince(7, 0, 420, 160));
    EXPECT_FALSE(log.reshapedSince(7, 7, 420, 160)) << "from a mark after it";
    EXPECT_FALSE(log.reshapedSince(9, 0, 420, 160));
    ASSERT_NE(log.lastReshape(7), nullptr);
    EXPECT_EQ(log.lastReshape(7)->width, 420);
    EXPECT_EQ(log.lastReshape(8), nullptr);
    EXPECT_TRUE(log.displayedSince(7, 0));
    EXPECT_FALSE(log.displayedSince(7, 4));
    EXPECT_FALSE(log.displayedSince(9, 0));
    EXPECT_EQ(log.timeIn(probe::Kind::glutCreateWindow), 250);
    EXPECT_EQ(log.timeIn(probe::Kind::glutInit), 300);
    EXPECT_EQ(log.renderer(), "softpipe");
    EXPECT_FALSE(log.anyPut());
}

TEST(NotePipe, ReadsWholeLinesFromThePipeUntilItsWritersAreGone)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    NoteLog log;
    probe::NotePipe pipe;
    pipe.open(fds[0]);
    const std::string first = "glutInit 0 1 2\nglFlush 7 3 4\ngl";
    ASSERT_EQ(write(fds[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
    EXPECT_TRUE(pipe.read(log));
    EXPECT_EQ(log.size(), 2u) << "a line is taken only once it is whole";
    EXPECT_FALSE(pipe.read(log)) << "nothing new";
    const std::string rest = "Clear 7 5 6\n";
    ASSERT_EQ(write(fds[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    EXPECT_TRUE(pipe.read(log));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log.all()[2].kind, probe::Kind::glClear);
    EXPECT_EQ(pipe.fd(), fds[0]);
    close(fds[1]);
    EXPECT_FALSE(pipe.read(log));
    EXPECT_EQ(pipe.fd(), -1) << "nothing more to wait for once every writer has gone";
    EXPECT_EQ(log.size(), 3u);
}

TEST(NoteLog, TheDrawThatAnswersASentExpose)
{
    // A draw asked for before the Expose was taken in (by a raise, say) does not answer it, even if it
    // is noted after the mark; nor does an Expose sent to another window.
    NoteLog log;
    logOf(log, {
                   "glutCreateWindow 7 1 2 point sampling",
                   "display 7 10 20",
                   "exposed 9 21 21",
                   "display 9 22 23",
                   "exposed 7 30 30",
               });
    EXPECT_TRUE(log.displayedSince(7, 0));
    EXPECT_FALSE(log.displayedForSentExpose(7, 0)) << "the draw came before the Expose";
    EXPECT_TRUE(log.displayedForSentExpose(9, 0));
    log.take("display 7 31 40");
    EXPECT_TRUE(log.displayedForSentExpose(7, 0));
    EXPECT_FALSE(log.displayedForSentExpose(7, 5)) << "from a mark after the Expose";
}

TEST(NoteLog, QueriesChangeNothing)
{
    // Asked in any order, as often as a wait likes, the log answers the same and holds the same.
    NoteLog log;
    for (const char *line :
         {"glutCreateWindow 7 1 2", "reshape 7 3 4 512 512", "glFlush 7 10 20", "put 7 12 18 0 0 512 512 0",
          "special-begin 7 30 30 103", "glFlush 7 31 32", "special 7 30 33 103"})
        log.take(line);
    const std::size_t size = log.size();
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(log.draws(7), 2);
        EXPECT_FALSE(log.displayedSince(7, 0));
        EXPECT_EQ(log.keysSince(0).draws, 1);
        EXPECT_TRUE(log.reshapedSince(7, 0, 512, 512));
        EXPECT_FALSE(log.shown(7, 512, 512).covered) << "the last draw's picture is not put yet";
        EXPECT_EQ(log.windowsMade(), std::vector<unsigned long>{7});
        EXPECT_EQ(log.size(), size);
    }
}

// The probe's line for each kind, as it writes it, is the note the log reads back; a line cut short
// for its buffer still ends where it should, so that the next note stays a note of its own.
struct Written {
    const char *name;
    probe::Kind kind;
    std::string fields;
    std::size_t buffer;
    bool kept;  // whether the note is written at all (cut short in a renderer name; never with a number cut)
};

PRINT_CASE_BY_NAME(Written)

const Written written[] = {
    {"a note with no fields", probe::Kind::glFlush, "", 512, true},
    {"a reshape", probe::Kind::reshape, "420 160", 512, true},
    {"a put by a presenter", probe::Kind::put, "0 16 512 496 1", 512, true},
    {"a renderer name", probe::Kind::renderer, "llvmpipe (LLVM 15.0.6, 256 bits)", 512, true},
    {"a renderer name too long for the line", probe::Kind::renderer, std::string(700, 'x'), 512, true},
    {"a line one byte too long for its buffer", probe::Kind::glFlush, "", 24, false},
};

class ProbeLines : public ::testing::TestWithParam<Written> {};

TEST_P(ProbeLines, AreReadBackAsWritten)
{
    const Written &w = GetParam();
    std::vector<char> line(w.buffer);
    const std::size_t n = probe::format(line.data(), line.size(), w.kind, 4194306, 100, 250, w.fields.c_str());
    ASSERT_LT(n, line.size());
    EXPECT_EQ(n > 0, w.kept);
    if (n > 0) {
        ASSERT_EQ(line[n - 1], '\n') << "every line ends with its line break";
    }
    // Followed by the next note, as in the pipe.
    const std::string stream = std::string(line.data(), n) + "glClear 7 300 301\n";
    NoteLog log;
    std::size_t start = 0, nl;
    while ((nl = stream.find('\n', start)) != std::string::npos) {
        log.take(stream.substr(start, nl - start));
        start = nl + 1;
    }
    ASSERT_EQ(log.size(), w.kept ? 2u : 1u) << stream;
    EXPECT_EQ(log.all().back().kind, probe::Kind::glClear) << "the next note is not merged into a cut line";
    EXPECT_EQ(log.all().back().start, 300);
    if (!w.kept)
        return;
    EXPECT_EQ(log.all()[0].kind, w.kind);
    EXPECT_EQ(log.all()[0].drawable, 4194306u);
    if (w.kind == probe::Kind::renderer) {
        EXPECT_EQ(w.fields.compare(0, log.all()[0].text.size(), log.all()[0].text), 0) << "what is kept is the start";
        EXPECT_FALSE(log.all()[0].text.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Notes, ProbeLines, ::testing::ValuesIn(written), ByName());

}  // namespace
