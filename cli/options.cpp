// SPDX-License-Identifier: MIT
// The tools' command lines; see options.h.
#include "options.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <getopt.h>

namespace cli {

namespace {

// Turns a table of Options into a getopt_long_only scan, and the same table into the help text.
// parse calls read and acts on its result; read stores values through the options' pointers,
// checks numbers with whole, and leaves any message to the caller in a string. getopt keeps its
// position in global variables, so two scans must not run at the same time.
std::string usage(const char *command, const char *about, const std::vector<Option> &options)
{
    std::string u = std::string("usage: ") + command + " [options]\n" + about + "\n\noptions:\n";
    for (const Option &o : options) {
        // The left column is 24 characters wide. "  --runs N" is padded from 10 to 24; a left part
        // of 24 or more puts its help on the next line, indented to the same column.
        std::string left = std::string("  --") + o.name + (o.kind == Option::flag ? "" : std::string(" ") + o.arg);
        if (left.size() < 24)
            left.resize(24, ' ');
        else
            left += "\n" + std::string(24, ' ');
        u += left + o.help + "\n";
    }
    u += "  --help                print this and end\n";
    u += "Options may be spelt with one dash or two (-display, --display).\n";
    return u;
}

// A whole number in [least, most]; false for anything else ("5x", "", " 5", "1e3", out of range).
bool whole(const char *s, int least, int most, int &out)
{
    // strtol would skip leading blanks and take a '+', so the first character is checked here. A
    // lone "-" passes but is refused below, as strtol then stops at the '-' itself.
    if (*s == '\0' || !(*s == '-' || (*s >= '0' && *s <= '9')))
        return false;
    // strtol sets errno on overflow but never clears it, so an old error would look like a new
    // one.
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (errno != 0 || *end != '\0' || v < least || v > most)
        return false;
    // Reached only after the range check, so the cast from long loses nothing; on refusal out
    // keeps its old value.
    out = static_cast<int>(v);
    return true;
}

}  // namespace

// Stops at the first refusal or --help, with the options before it already stored. When an option
// is repeated, the last value wins.
int read(int argc, char **argv, const char *command, const char *about, const std::vector<Option> &options,
         std::string &said)
{
    std::vector<option> table;
    table.reserve(options.size() + 2);
    // Entries keep the order of options, so the index getopt reports also indexes options; help
    // comes right after them, and a zero entry ends the table.
    for (const Option &o : options)
        table.push_back({o.name, o.kind == Option::flag ? no_argument : required_argument, nullptr, 0});
    const int help = static_cast<int>(options.size());
    table.push_back({"help", no_argument, nullptr, 0});
    table.push_back({nullptr, 0, nullptr, 0});
    // A command that hands its options to this one names itself, so that the user is pointed at
    // what they typed.
    const char *caller = std::getenv("FILTERS_COMMAND");
    // An empty FILTERS_COMMAND counts as unset.
    const std::string name = caller != nullptr && *caller != '\0' ? caller : command;
    const std::string refusal = name + ": ";
    const std::string ask = "\n(" + name + " --help gives the options)\n";
    // getopt reports in its own words; ours say more.
    opterr = 0;
    optind = 0;  // a fresh scan, also after an earlier one
    for (;;) {
        int index = -1;
        // '+' stops the scan at the first word that is not an option, which is then refused after
        // the loop; ':' makes a missing value come back as ':' instead of '?'. Unambiguous
        // shortened names are accepted too.
        const int c = getopt_long_only(argc, argv, "+:", table.data(), &index);
        if (c == -1)
            break;
        // The word that was refused is the last one taken.
        const std::string word = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        if (c == ':') {
            said = refusal + word + " needs a value" + ask;
            return 2;
        }
        if (c == '?' || index < 0) {
            said = refusal + "unknown option " + word + ask;
            return 2;
        }
        if (index == help) {
            said = usage(command, about, options);
            return 1;
        }
        const Option &o = options[static_cast<std::size_t>(index)];
        // value has lost its type, so each case casts it back by kind; an Option whose kind and
        // pointer disagree would not be caught by the compiler.
        switch (o.kind) {
        case Option::flag:
            *static_cast<bool *>(o.value) = true;
            break;
        case Option::text:
            *static_cast<std::string *>(o.value) = optarg;
            break;
        case Option::number:
            if (!whole(optarg, o.least, o.most, *static_cast<int *>(o.value))) {
                said = refusal + "--" + o.name + " takes a whole number from " + std::to_string(o.least) + " to " +
                       std::to_string(o.most) + ", not \"" + optarg + "\"" + ask;
                return 2;
            }
            break;
        case Option::choice: {
            // The match must be exact. The list is built along the way for the refusal, and an
            // empty among refuses any value.
            bool found = false;
            std::string list;
            for (const std::string &a : o.among) {
                found = found || a == optarg;
                list += (list.empty() ? "" : ", ") + a;
            }
            if (!found) {
                said = refusal + "--" + o.name + " takes one of " + list + ", not \"" + optarg + "\"" + ask;
                return 2;
            }
            *static_cast<std::string *>(o.value) = optarg;
            break;
        }
        }
    }
    if (optind < argc) {
        said = refusal + "unexpected argument " + argv[optind] + ask;
        return 2;
    }
    return 0;
}

void parse(int argc, char **argv, const char *command, const char *about, const std::vector<Option> &options)
{
    std::string said;
    const int r = read(argc, argv, command, about, options, said);
    if (r == 0)
        return;
    std::fputs(said.c_str(), r == 1 ? stdout : stderr);
    // std::exit does not destroy the callers' local objects, so options should be read before
    // anything is set up that needs cleaning away.
    std::exit(r == 1 ? 0 : 2);
}

}  // namespace cli
