// SPDX-License-Identifier: MIT
// The tools' one reader of command lines: whole option names with two dashes only, numbers taken
// only whole and in range, and every other word refused with a message; --help from the same table.
#include "options.h"

#include "casename.h"

#include <gtest/gtest.h>

namespace {

// Runs whole command lines through cli::read and checks three things: its return code, the message
// it leaves, and the variables the options write to. Each row below is a case of its own, read
// against one table that holds an option of each kind under test. Where a row is taken, the test
// works out the expected values again from the row's words instead of storing them in the row. A
// separate test at the end pins the layout of the help text with a smaller table.
struct Line {
    const char *name;
    std::vector<std::string> words;  // after the command's own name
    int result;                      // 0 taken, 1 help, 2 refused
    // An empty string is found at position 0 of whatever was said, so "" accepts silence and any
    // message alike.
    const char *said;                // what the message must hold ("" for none)
};

// clang-format off
const Line lines[] = {
    {"nothing", {}, 0, ""},
    {"a number in range", {"--down", "40"}, 0, ""},
    {"the lowest and the highest", {"--down", "0", "--walk"}, 0, ""},
    {"two dashes", {"--display", ":3"}, 0, ""},
    {"with an equals sign", {"--display=:3"}, 0, ""},
    {"a value that begins with a dash", {"--display", "-3"}, 0, ""},
    {"a choice among its names", {"--program", "filterrow"}, 0, ""},
    {"help", {"--help"}, 1, "--down N"},
    {"not a number", {"--down", "abc"}, 2, "--down takes a whole number from 0 to 98, not \"abc\""},
    {"a number with more after it", {"--down", "5x"}, 2, "not \"5x\""},
    {"an empty number", {"--down", ""}, 2, "not \"\""},
    {"out of range above", {"--down", "99"}, 2, "from 0 to 98"},
    {"out of range below", {"--down", "-1"}, 2, "from 0 to 98"},
    {"a fraction", {"--down", "4.5"}, 2, "not \"4.5\""},
    {"far out of range", {"--down", "99999999999999999999"}, 2, "from 0 to 98"},
    {"a missing value", {"--display"}, 2, "--display needs a value"},
    {"an unknown option", {"--bogus"}, 2, "unknown option --bogus"},
    {"not one of the choices", {"--program", "filterbox"}, 2, "one of filtergrid, filterrow, not \"filterbox\""},
    {"a word that is no option", {"--walk", "stray"}, 2, "unexpected argument stray"},
    {"one dash, which the toolkit's own options have", {"-display", ":3"}, 2,
     "unknown option -display: options begin with two dashes (--display)"},
    {"one dash before a value", {"-out", "here"}, 2, "unknown option -out: options begin with two dashes"},
    {"an abbreviation", {"--wal"}, 2, "unknown option --wal"},
    {"an abbreviation of an option with a value", {"--disp", ":3"}, 2, "unknown option --disp"},
    {"a name with more after it", {"--walking"}, 2, "unknown option --walking"},
    {"a value given to a flag", {"--walk=yes"}, 2, "--walk takes no value"},
    {"an option where the value should be", {"--display", "--walk"}, 2, "--display needs a value"},
    {"a lone dash", {"-"}, 2, "unexpected argument -"},
    {"a list given once", {"--window", "point sampling"}, 0, ""},
    {"a list given twice, each kept", {"--window", "mipmap(linear)", "--window=bilinear"}, 0, ""},
    {"a list's missing value", {"--walk", "--window"}, 2, "--window needs a value"},
    {"a decimal", {"--bias", "-0.5"}, 0, ""},
    {"a decimal without its leading digit", {"--bias", ".25"}, 0, ""},
    {"a whole decimal at its bound", {"--bias", "+16"}, 0, ""},
    {"a decimal beyond its bound", {"--bias", "16.5"}, 2,
     "--bias takes a number from -16 to 16 (such as 1, -0.5 or .25), not \"16.5\""},
    {"a decimal below its bound", {"--bias=-17"}, 2, "from -16 to 16"},
    {"a decimal in exponent form", {"--bias", "1e1"}, 2, "not \"1e1\""},
    {"a decimal in hexadecimal", {"--bias", "0x1"}, 2, "not \"0x1\""},
    {"a decimal that is not a number", {"--bias", "nan"}, 2, "not \"nan\""},
    {"a decimal with nothing after its point", {"--bias", "1."}, 2, "not \"1.\""},
    {"a decimal with two points", {"--bias", "1.2.3"}, 2, "not \"1.2.3\""},
    {"a decimal of a sign alone", {"--bias", "-"}, 2, "not \"-\""},
    {"an empty decimal", {"--bias="}, 2, "not \"\""},
};
// clang-format on

PRINT_CASE_BY_NAME(Line)

class Options : public ::testing::TestWithParam<Line> {};

TEST_P(Options, TakenOrRefusedWithAMessage)
{
    const Line &line = GetParam();
    // No row passes 7 to --down or --bias, even as a leading part (5x would give 5, 4.5 would give
    // 4), so a 7 afterwards shows that nothing was written.
    int down = 7;
    bool walk = false;
    std::string display = "unset", program;
    std::vector<std::string> windows;
    double bias = 7;
    // The options write to the locals above, so those must live as long as the table; being
    // locals, they start afresh for each row.
    const std::vector<cli::Option> table = {
        cli::numberOption("down", "N", "after N steps, 0 to 98 (default 7)", down, 0, 98),
        cli::flagOption("walk", "the whole walk", walk),
        cli::textOption("display", "D", "on X display D", display),
        cli::choiceOption("program", "NAME", "filtergrid or filterrow", program, {"filtergrid", "filterrow"}),
        cli::textsOption("window", "TITLE", "the window named", windows),
        cli::decimalOption("bias", "B", "a bias, -16 to 16", bias, -16, 16),
    };
    std::vector<std::string> words = {"tool"};
    words.insert(words.end(), line.words.begin(), line.words.end());
    // These pointers reach into the strings of words, so words must not grow or change from here
    // on: a reallocation would leave them dangling.
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    // Ends the array as main's argv ends. The count passed below is words.size(), which leaves
    // this null out.
    argv.push_back(nullptr);
    std::string said;
    EXPECT_EQ(cli::read(static_cast<int>(words.size()), argv.data(), "tool", "What it does.", table, said), line.result)
        << said;
    EXPECT_NE(said.find(line.said), std::string::npos) << said;
    // The default checks fit every refused row because none holds an acceptable --down or --bias
    // ahead of the word that is refused.
    if (line.result == 2) {
        EXPECT_NE(said.find("tool --help gives the options"), std::string::npos) << said;
        EXPECT_EQ(down, 7) << "a refused number leaves the default";
        EXPECT_EQ(bias, 7) << "a refused decimal leaves the default";
    }
    if (line.result == 0) {
        // Each list's values in the order given, each whole; each decimal as strtod reads it.
        std::vector<std::string> listed;
        // Starts at the same 7 as bias, so a row without --bias still compares equal.
        double decimal = 7;
        // For --window, mipmap(linear), --window=bilinear: at i = 0 there is no equals sign, so
        // the next word is taken and i moves to 1; at i = 2 the sign is at 8 and the value is
        // bilinear. The step past a value stays in bounds because a taken row always supplies one.
        for (std::size_t i = 0; i < line.words.size(); ++i) {
            const std::string &w = line.words[i];
            const std::size_t eq = w.find('=');
            // Without an equals sign eq is npos: substr(0, npos) gives the whole word as the name,
            // while eq + 1 would wrap to 0, hence the test before the value is cut.
            const std::string name = w.substr(0, eq), value = eq != std::string::npos ? w.substr(eq + 1) : "";
            if (name == "--window")
                listed.push_back(eq != std::string::npos ? value : line.words[++i]);
            else if (name == "--bias")
                decimal = std::stod(eq != std::string::npos ? value : line.words[++i]);
        }
        EXPECT_EQ(windows, listed);
        // Compared exactly, with no tolerance: the decimals in the taken rows, -0.5, .25 and +16,
        // have exact binary forms.
        EXPECT_EQ(bias, decimal);
    }
    // Looks at the first word only, and only in the two-word form, so a row is checked here when
    // it begins with --down and its number follows.
    if (line.result == 0 && !line.words.empty() && line.words[0] == "--down") {
        EXPECT_EQ(down, std::stoi(line.words[1]));
    }
    // Matches both spellings: --display=:3 is cut after the sign at 9, leaving ":3", and otherwise
    // the second word is the value, even one like -3.
    if (line.result == 0 && !line.words.empty() && line.words[0].find("display") != std::string::npos) {
        const std::string &w = line.words[0];
        EXPECT_EQ(display, w.find('=') != std::string::npos ? w.substr(w.find('=') + 1) : line.words[1]);
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLines, Options, ::testing::ValuesIn(lines), ByName());

TEST(OptionsHelp, ListsEveryOptionWithItsDefaultAndRange)
{
    int runs = 7;
    bool quiet = false;
    std::string said;
    // Arrays rather than literals, since argv needs pointers to writable characters.
    char name[] = "tool", help[] = "--help";
    char *argv[] = {name, help, nullptr};
    ASSERT_EQ(cli::read(2, argv, "tool", "Times things.",
                        {cli::numberOption("runs", "N", "runs of each, 1 to 99 (default 7)", runs, 1, 99),
                         cli::flagOption("quiet", "say less", quiet)},
                        said),
              1);
    // The line break right after [--quiet] pins the end of the usage line: --help is not listed in
    // it.
    EXPECT_NE(said.find("usage: tool [--runs N] [--quiet]\n"), std::string::npos) << said;
    EXPECT_NE(said.find("Times things."), std::string::npos) << said;
    // Descriptions start after 20 characters: two spaces, the 8 of "--runs N", then 10 of padding.
    // The line breaks at both ends make the match a whole line.
    EXPECT_NE(said.find("\n  --runs N          runs of each, 1 to 99 (default 7)\n"), std::string::npos) << said;
    EXPECT_NE(said.find("\n  --quiet           say less\n"), std::string::npos) << said;
    // The table passed in has no help option; cli::read adds this line itself, padded to the same
    // column.
    EXPECT_NE(said.find("\n  --help            this help\n"), std::string::npos) << said;
}

}  // namespace
