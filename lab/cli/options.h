// SPDX-License-Identifier: MIT
// The one reader of the tools' and the benchmark's command lines: long options with two dashes,
// each matched by its whole name (no abbreviations, no one-dash spelling), a value after a space or
// an equals sign, numbers checked whole and in range, and --help from the same table. And the one
// way a tool says that it failed.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct Option {
    enum Kind { flag, text, number, choice, texts, decimal };
    const char *name;  // without dashes
    Kind kind;
    const char *arg;                 // the argument's name in the help ("N", "DIR"); unused for a flag
    const char *help;                // what it does, its default and its range
    void *value;                     // bool, std::string, int, std::string, std::vector<std::string> or double
    int least = 0, most = 0;         // for a number or a decimal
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
// An option given as often as wanted, each value added to the list in the order given.
inline Option textsOption(const char *name, const char *arg, const char *help, std::vector<std::string> &values)
{
    return {name, Option::texts, arg, help, &values, 0, 0, {}};
}
// A number with a fraction or without, written plainly (an optional sign, digits, a point and digits:
// "-1", "0.5", ".5"), in [least, most].
inline Option decimalOption(const char *name, const char *arg, const char *help, double &value, int least, int most)
{
    return {name, Option::decimal, arg, help, &value, least, most, {}};
}

// Reads the command line into the options' values. With --help it prints the usage (what the
// command does, then each option) on standard output and ends the process with status 0; on a
// word it does not take, or a FILTERS_TIME_SCALE that holds no valid scale (timeouts.h), it says
// why and how to ask for help on standard error and ends the process with status 2. Arguments
// that are not options are not taken. A script that hands its options on names itself in
// FILTERS_COMMAND, for the messages.
void parse(int argc, char **argv, const char *command, const char *about, const std::vector<Option> &options);

// The name the command's messages go under: FILTERS_COMMAND when a script handed its options on,
// else the command's own (as given to parse).
std::string commandName();
// Says on standard error, under the command's name, what went wrong: the words of a failed Outcome or
// Result of the harness, which are whole already.
void report(const std::string &why);
// Refuses the command line as parse does: says why and how to ask for help, and ends with status 2.
[[noreturn]] void refuse(const std::string &why);

// The same without ending the process, for tests: 0 when the values are set, 1 for --help, 2 for a
// refusal; what would be printed lands in `said`.
int read(int argc, char **argv, const char *command, const char *about, const std::vector<Option> &options,
         std::string &said);

}  // namespace cli
