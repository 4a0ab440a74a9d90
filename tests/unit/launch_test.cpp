// SPDX-License-Identifier: MIT
// How a watched program's start is assembled: its command line, and an environment that preloads
// the probe and the test's own libraries after whatever the user preloads already; and the reading
// of what the sampling library says it set.
#include "launch.h"

#include "casename.h"
#include "sampling.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The value the spawn gives a variable, or "(unset)".
std::string valueOf(const process::Spawn &s, const std::string &name)
{
    // The compare takes in the "=", so asking for PROBE does not match PROBE_FD=17. The loop runs
    // on after a match, so of two entries for one name the last is what the tests see.
    std::string value = "(unset)";
    for (const std::string &kv : s.env)
        if (kv.compare(0, name.size() + 1, name + "=") == 0)
            value = kv.substr(name.size() + 1);
    return value;
}

std::string probeName()
{
    // A path without a slash comes back whole: rfind gives npos, and npos + 1 wraps round to 0.
    const std::string p = harness::probePath();
    return p.substr(p.rfind('/') + 1);
}

std::string probeDir()
{
    const std::string p = harness::probePath();
    // A bare file name has no folder part, so the expected folder is then ".", the current one.
    return p.rfind('/') == std::string::npos ? "." : p.substr(0, p.rfind('/'));
}

struct PreloadCase {
    const char *name;
    // Null stands for a variable the user has not set, "" for one set but empty. The table expects
    // the same result of both, with no stray separator left in either list.
    const char *userPreload, *userLibraryPath;
    std::vector<std::string> preload;
    std::string wantPreload, wantLibraryPath;  // with PROBE and DIR for the probe's name and folder
};

// Puts the real probe into a row's expected text: with a probe at /x/libp.so, "libtrace.so PROBE"
// becomes "libtrace.so libp.so" and "DIR:/build/tests" becomes "/x:/build/tests". Each pass
// searches from the start again, so the loops end only if the probe's file name does not hold
// PROBE, nor its folder DIR, in capitals.
std::string expand(std::string s)
{
    for (std::size_t at; (at = s.find("PROBE")) != std::string::npos;)
        s.replace(at, 5, probeName());
    for (std::size_t at; (at = s.find("DIR")) != std::string::npos;)
        s.replace(at, 3, probeDir());
    return s;
}

// clang-format off
const PreloadCase preloadCases[] = {
    {"the probe alone", nullptr, nullptr, {}, "PROBE", "DIR"},
    {"the user's preload first", "/opt/VirtualGL/lib/libvglfaker.so libdlfaker.so", "/opt/VirtualGL/lib", {},
     "/opt/VirtualGL/lib/libvglfaker.so libdlfaker.so PROBE", "DIR:/opt/VirtualGL/lib"},
    {"an empty preload is none", "", "", {}, "PROBE", "DIR"},
    {"the test's libraries after the probe", "libtrace.so", nullptr, {"/build/tests/libfailmipmap.so"},
     "libtrace.so PROBE libfailmipmap.so", "DIR:/build/tests"},
    {"a folder whose name has a space", nullptr, nullptr, {"/tmp/filters preload x/libfailmipmap.so"},
     "PROBE libfailmipmap.so", "DIR:/tmp/filters preload x"},
};
// clang-format on

PRINT_CASE_BY_NAME(PreloadCase)

class Preload : public ::testing::TestWithParam<PreloadCase> {};

// Libraries are given as full paths but expected in LD_PRELOAD by file name alone, with their
// folders in LD_LIBRARY_PATH. The loader splits LD_PRELOAD at spaces, so "/tmp/filters preload
// x/libfailmipmap.so" would fall apart there, while LD_LIBRARY_PATH can hold that folder whole.
TEST_P(Preload, KeepsWhatTheUserPreloads)
{
    const PreloadCase &c = GetParam();
    harness::Launch l;
    l.preload = c.preload;
    // The user's two values come in as arguments, so a row decides them whatever the environment
    // the tests themselves run in. ":5" is the display and 17 the descriptor of the probe's pipe.
    const common::Result<process::Spawn> s =
        harness::assemble("/bin/prog", l, ":5", 17, c.userPreload, c.userLibraryPath);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(valueOf(s.value(), "LD_PRELOAD"), expand(c.wantPreload));
    EXPECT_EQ(valueOf(s.value(), "LD_LIBRARY_PATH"), expand(c.wantLibraryPath));
}

INSTANTIATE_TEST_SUITE_P(Launch, Preload, ::testing::ValuesIn(preloadCases), ByName());

TEST(Launch, AFolderWhoseNameHasAColonIsRefused)
{
    // The loader would split LD_LIBRARY_PATH there.
    harness::Launch l;
    l.preload = {"/tmp/a:b/libx.so"};
    const common::Result<process::Spawn> s = harness::assemble("/bin/prog", l, ":5", 17, nullptr, nullptr);
    ASSERT_FALSE(s);
    // The message must name the whole path, so that whoever reads it knows which of several
    // libraries to move.
    EXPECT_NE(s.error().find("/tmp/a:b/libx.so"), std::string::npos) << s.error();
}

TEST(Launch, CommandLineDisplayAndTheProbesPipe)
{
    harness::Launch l;
    l.wrapper = {"valgrind", "--tool=memcheck"};
    l.args = {"-gldebug", "-sync"};
    l.env = {"GALLIUM_DRIVER=softpipe"};
    l.keepFds = {23};
    const common::Result<process::Spawn> assembled = harness::assemble("/bin/prog", l, ":5", 17, nullptr, nullptr);
    ASSERT_TRUE(assembled) << assembled.error();
    const process::Spawn &s = assembled.value();
    // The wrapper has to come first, since it is what gets executed; the program is then its
    // argument, and the program's own arguments follow.
    EXPECT_EQ(s.argv, (std::vector<std::string>{"valgrind", "--tool=memcheck", "/bin/prog", "-gldebug", "-sync"}));
    EXPECT_EQ(valueOf(s, "DISPLAY"), ":5");
    EXPECT_EQ(valueOf(s, "PROBE_FD"), "17");
    EXPECT_EQ(valueOf(s, "GALLIUM_DRIVER"), "softpipe");
    // Both descriptors are looked for anywhere in the list, as their order does not matter. The
    // launch's own must be added to, not replaced, by the probe's.
    EXPECT_NE(std::find(s.keepFds.begin(), s.keepFds.end(), 17), s.keepFds.end()) << "the probe's pipe";
    EXPECT_NE(std::find(s.keepFds.begin(), s.keepFds.end(), 23), s.keepFds.end()) << "the launch's own";
}

TEST(Launch, LevelCodedAfterTheUsersAndTheLaunchsOwnWithItsBias)
{
    harness::Launch l;
    l.preload = {"/build/tests/librecordcall.so"};
    l.env = {"GALLIUM_DRIVER=softpipe"};
    // The launch handed in must stay as it was: it is used again twice below, and a library added
    // to it here would turn up a second time in the last LD_PRELOAD.
    const harness::Launch plain = harness::levelCoded(l);
    EXPECT_EQ(plain.preload, (std::vector<std::string>{"/build/tests/librecordcall.so", harness::levelCodePath()}));
    EXPECT_EQ(plain.env, l.env) << "no bias asked, none set";
    const harness::Launch biased = harness::levelCoded(l, 0.1);
    // Seventeen significant digits are enough for any double to be read back as the same double,
    // hence the long form of 0.1; a bias of -2 needs no more than "-2".
    EXPECT_EQ(biased.env, (std::vector<std::string>{"GALLIUM_DRIVER=softpipe", "FILTERS_LOD_BIAS=0.10000000000000001"}))
        << "the bias to the last bit";
    const common::Result<process::Spawn> s =
        harness::assemble("/bin/prog", harness::levelCoded(l, -2), ":5", 17, "libtrace.so", nullptr);
    ASSERT_TRUE(s) << s.error();
    // With a bias asked, the sampling library joins the list behind the level-coding one. Without
    // a bias it is absent, as the first expectation above shows.
    const std::string levels = harness::levelCodePath(), sampling = harness::samplingPath();
    EXPECT_EQ(valueOf(s.value(), "LD_PRELOAD"), "libtrace.so " + probeName() + " librecordcall.so " +
                                                    levels.substr(levels.rfind('/') + 1) + " " +
                                                    sampling.substr(sampling.rfind('/') + 1))
        << "the bias set by the sampling library";
    EXPECT_EQ(valueOf(s.value(), "FILTERS_LOD_BIAS"), "-2");
}

TEST(Launch, SampledAfterTheUsersAndTheLaunchsOwnWithWhatItSets)
{
    harness::Launch l;
    l.preload = {"/build/tests/librecordcall.so"};
    // Zero, an empty string and an empty list each mean "not asked" and must leave no variable
    // behind. The braces below give, in order, the anisotropy, the bias, the minifying filter, the
    // magnifying filter and the window titles. The expected lists are compared in order, so the
    // order in which variables are added matters too.
    const harness::Launch plain = harness::sampled(l, {});
    EXPECT_EQ(plain.preload, (std::vector<std::string>{"/build/tests/librecordcall.so", harness::samplingPath()}));
    EXPECT_TRUE(plain.env.empty()) << "nothing asked, nothing set";
    EXPECT_EQ(harness::sampled(l, {16, 0}).env, (std::vector<std::string>{"FILTERS_ANISOTROPY=16"}));
    EXPECT_EQ(harness::sampled(l, {0, -1}).env, (std::vector<std::string>{"FILTERS_LOD_BIAS=-1"}));
    EXPECT_EQ(harness::sampled(l, {4, 0.1}).env,
              (std::vector<std::string>{"FILTERS_ANISOTROPY=4", "FILTERS_LOD_BIAS=0.10000000000000001"}));
    EXPECT_EQ(harness::sampled(l, {0, 0, "GL_NEAREST", "", {"mipmap"}}).env,
              (std::vector<std::string>{"FILTERS_MIN_FILTER=GL_NEAREST", "FILTERS_SAMPLING_WINDOWS=mipmap"}));
    EXPECT_EQ(harness::sampled(l, {0, 2, "", "GL_LINEAR", {"point sampling", "mipmap(linear)"}}).env,
              (std::vector<std::string>{"FILTERS_LOD_BIAS=2", "FILTERS_MAG_FILTER=GL_LINEAR",
                                        "FILTERS_SAMPLING_WINDOWS=point sampling|mipmap(linear)"}))
        << "the titles whole, spaces and brackets too, one '|' between two";
    harness::Sampling every;
    every.minFilter = "GL_LINEAR_MIPMAP_LINEAR";
    EXPECT_EQ(harness::sampled(l, every).env, (std::vector<std::string>{"FILTERS_MIN_FILTER=GL_LINEAR_MIPMAP_LINEAR"}))
        << "no window named: every window, and no list set";
}

TEST(Launch, FilterNamesAreGlsOwnAndSayWhichReadMipLevels)
{
    ASSERT_EQ(std::size(probe::filterNames), 6u);
    for (const probe::FilterName &f : probe::filterNames) {
        // Comparing addresses asks for the table's own entry, not an equal one, so two entries
        // sharing a name or a value would fail here.
        ASSERT_EQ(probe::filterNamed(f.name), &f);
        ASSERT_EQ(probe::filterOf(f.value), &f);
        EXPECT_EQ(f.mipmapped, std::string(f.name).find("_MIPMAP_") != std::string::npos) << f.name;
    }
    // Near misses: wrong case, no prefix, a trailing space, a name cut short, and a GL name that
    // is no filter. Only an exact match counts.
    for (const char *wrong : {"", "GL_nearest", "NEAREST", "GL_NEAREST ", "GL_LINEAR_MIPMAP", "GL_TEXTURE_2D"})
        EXPECT_EQ(probe::filterNamed(wrong), nullptr) << "\"" << wrong << "\"";
    EXPECT_EQ(probe::filterOf(0x1701), nullptr);
}

struct SamplingCase {
    const char *name;
    std::string stderrText;
    // Filled in the order the test below compares: windows, missing, asked, most, beyond,
    // readBackOther, readBack.
    probe::SamplingReport want;
};
PRINT_CASE_BY_NAME(SamplingCase)

std::string line(const char *format, int asked, double most = 0, double back = 0)
{
    char s[200];
    std::snprintf(s, sizeof s, format, asked, most, back);
    return std::string(s) + "\n";
}

// clang-format off
const SamplingCase samplingCases[] = {
    {"nothing said", "", {}},
    {"two windows set", line(probe::samplingSet, 16, 16, 16) + line(probe::samplingSet, 16, 16, 16),
     {2, false, 16, 16, 0, 0, 16}},
    {"among the toolkit's words", "freeglut: something\n" + line(probe::samplingSet, 4, 16, 4) + "more\n",
     {1, false, 4, 16, 0, 0, 4}},
    {"read back otherwise", line(probe::samplingSet, 8, 16, 8) + line(probe::samplingSet, 8, 16, 1),
     {2, false, 8, 16, 0, 1, 1}},
    {"no anisotropic filtering", line(probe::samplingMissing, 4), {1, true, 4, 0, 0, 0, 0}},
    {"beyond the renderer's most", line(probe::samplingBeyond, 32, 16), {1, false, 32, 16, 1, 0, 0}},
    {"a line cut short", "sampling: anisotropy asked 16, the renderer's most 16, read back\n", {}},
    {"a line with more after it", line(probe::samplingMissing, 4).substr(0, 70) + " and more\n", {}},
};
// clang-format on

class SamplingLines : public ::testing::TestWithParam<SamplingCase> {};

// A line counts whole or not at all: the cut and the lengthened ones must leave an empty report.
// In "read back otherwise" two windows ask for 8 and the second gets 1, so windows is 2,
// readBackOther 1 and readBack 1.
TEST_P(SamplingLines, ReadAsTheLibraryWroteThem)
{
    const SamplingCase &c = GetParam();
    const probe::SamplingReport r = probe::readSampling(c.stderrText);
    EXPECT_EQ(r.windows, c.want.windows);
    EXPECT_EQ(r.missing, c.want.missing);
    EXPECT_EQ(r.asked, c.want.asked);
    EXPECT_EQ(r.most, c.want.most);
    EXPECT_EQ(r.beyond, c.want.beyond);
    EXPECT_EQ(r.readBackOther, c.want.readBackOther);
    EXPECT_EQ(r.readBack, c.want.readBack);
}

// These run as Lines/SamplingLines, apart from the plain SamplingLines test further down, so a
// filter on SamplingLines.* selects only that one.
INSTANTIATE_TEST_SUITE_P(Lines, SamplingLines, ::testing::ValuesIn(samplingCases), ByName());

std::string windowLine(const char *title, const char *min, const char *mag, double bias, int levels, bool built)
{
    char s[300];
    // The format ends with a slot for the mark of levels built here; an empty string fills it when
    // they were not.
    std::snprintf(s, sizeof s, probe::samplingWindow, title, min, mag, bias, levels, built ? probe::builtHere : "");
    return std::string(s) + "\n";
}

TEST(SamplingLines, EachWindowsFiltersReadAsWritten)
{
    // Taking off the last character below drops the newline, so that " more" lands on the same
    // line and spoils it. Neither "bilinear" line may then be read, which leaves two windows out
    // of four lines.
    const std::string cut = windowLine("bilinear", "GL_LINEAR", "GL_LINEAR", 0, 1, false);
    const std::string said =
        "freeglut: something\n" + windowLine("point sampling", "GL_LINEAR_MIPMAP_LINEAR", "GL_NEAREST", 0, 10, true) +
        line(probe::samplingSet, 16, 16, 16) + windowLine("mipmap(linear)", "GL_NEAREST", "GL_LINEAR", -1.5, 9, false) +
        // cut short, and with more after it: not the library's lines
        cut.substr(0, 60) + "\n" + cut.substr(0, cut.size() - 1) + " more\n";
    const std::vector<probe::WindowSampling> w = probe::readWindowSampling(said);
    ASSERT_EQ(w.size(), 2u) << said;
    EXPECT_EQ(w[0].title, "point sampling");
    EXPECT_EQ(w[0].minFilter, "GL_LINEAR_MIPMAP_LINEAR");
    EXPECT_EQ(w[0].magFilter, "GL_NEAREST");
    EXPECT_EQ(w[0].bias, 0);
    EXPECT_EQ(w[0].levels, 10);
    EXPECT_TRUE(w[0].builtHere);
    EXPECT_EQ(w[1].title, "mipmap(linear)");
    EXPECT_EQ(w[1].minFilter, "GL_NEAREST");
    EXPECT_EQ(w[1].magFilter, "GL_LINEAR");
    // Exact comparison holds because -1.5 has an exact binary form and survives being printed and
    // read.
    EXPECT_EQ(w[1].bias, -1.5);
    EXPECT_EQ(w[1].levels, 9);
    EXPECT_FALSE(w[1].builtHere);
    EXPECT_EQ(probe::readSampling(said).windows, 1) << "the anisotropy's line read as before, beside them";
}

}  // namespace
