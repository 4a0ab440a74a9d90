// SPDX-License-Identifier: MIT
// The one reader of the tools' and the benchmark's command lines, over the C library's
// getopt_long_only: long options with one dash or two (-display and --display alike, as the
// toolkit spells its own), numbers checked whole and in range, and --help from the same table.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct Option {
    enum Kind { flag, text, number, choice };
    const char *name;  // without dashes
    Kind kind;
    const char *arg;                 // the argument's name in the help ("N", "DIR"); unused for a flag
    const char *help;                // what it does, its default and its range
    void *value;                     // bool, std::string, int or std::string, by kind
    int least = 0, most = 0;         // for a number
    std::vector<std::string> among;  // for a choice
};

inline Option flagOption(const char *name, const char *help, bool &value)
{
    return {name, Option::flag, "", help, &value, 0, 0, {}};
}
inline Option textOption(const char *name, const char *arg, const char *help, std::string &value)
{
    return {name, Option::text, arg, help, &value, 0, 0, {}};
}
inline Option numberOption(const char *name, const char *arg, const char *help, int &value, int least, int most)
{
    return {name, Option::number, arg, help, &value, least, most, {}};
}
inline Option choiceOption(const char *name, const char *arg, const char *help, std::string &value,
                           std::vector<std::string> among)
{
    return {name, Option::choice, arg, help, &value, 0, 0, std::move(among)};
}

// Reads the command line into the options' values. With --help it prints the usage (what the
// command does, then each option) on standard output and ends the process with status 0; on a
// word it does not take it says why and how to ask for help on standard error and ends the
// process with status 2. Arguments that are not options are not taken. A script that hands its
// options on names itself in FILTERS_COMMAND, for the messages.
void parse(int argc, char **argv, const char *command, const char *about, const std::vector<Option> &options);

// The same without ending the process, for tests: 0 when the values are set, 1 for --help, 2 for a
// refusal; what would be printed lands in `said`.
int read(int argc, char **argv, const char *command, const char *about, const std::vector<Option> &options,
         std::string &said);

}  // namespace cli
