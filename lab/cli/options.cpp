// SPDX-License-Identifier: MIT
// The tools' command lines and their one way of reporting; see options.h.
#include "options.h"

#include "timeouts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cli {

namespace {

std::string ownName = "filters";

// Words laid into lines of at most `width` columns, each after `indent` spaces but the first, which
// follows `first` padded to the indent (or, when longer than the indent, on a line of its own).
std::string wrapped(const std::string &first, std::size_t indent, const std::string &words, std::size_t width = 100)
{
    std::string out = first, line;
    if (first.size() > indent)
        out += "\n" + std::string(indent, ' ');
    else
        out += std::string(indent - first.size(), ' ');
    std::size_t at = 0;
    while (at < words.size()) {
        const std::size_t space = words.find(' ', at);
        const std::string word = words.substr(at, space == std::string::npos ? std::string::npos : space - at);
        at = space == std::string::npos ? words.size() : space + 1;
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            out += line + "\n" + std::string(indent, ' ');
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line + "\n";
}

std::string spelt(const Option &o)
{
    return std::string("--") + o.name + (o.kind == Option::flag ? "" : std::string(" ") + o.arg);
}

// The usage line, what the command does, then each option with what it does, as the scripts in
// tools/ print theirs.
std::string usage(const std::string &command, const char *about, const std::vector<Option> &options)
{
    // An option and its argument stay on one line: the space between them is held apart from the
    // spaces the lines break at until the lines are laid.
    constexpr char together = '\x1f';
    std::string synopsis;
    for (const Option &o : options) {
        std::string one = spelt(o);
        std::replace(one.begin(), one.end(), ' ', together);
        synopsis += (synopsis.empty() ? "[" : " [") + one + "]";
    }
    const std::string lead = "usage: " + command + " ";
    std::string u = wrapped(lead, lead.size(), synopsis);
    std::replace(u.begin(), u.end(), together, ' ');
    u += wrapped("", 0, about);
    for (const Option &o : options)
        u += wrapped("  " + spelt(o) + "  ", 20, o.help);
    u += wrapped("  --help  ", 20, "this help");
    return u;
}

// A whole number in [least, most]; false for anything else ("5x", "", " 5", "1e3", out of range).
bool whole(const std::string &s, int least, int most, int &out)
{
    if (s.empty() || !(s[0] == '-' || (s[0] >= '0' && s[0] <= '9')))
        return false;
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < least || v > most)
        return false;
    out = static_cast<int>(v);
    return true;
}

// A number written plainly in [least, most]: an optional sign, then digits with a point among or
// before them; false for anything else ("", "1e3", "0x10", "nan", " 1", "1.", out of range).
bool plain(const std::string &s, int least, int most, double &out)
{
    std::size_t at = s.empty() || (s[0] != '-' && s[0] != '+') ? 0 : 1, digits = 0, points = 0;
    for (std::size_t i = at; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9')
            ++digits;
        else if (s[i] == '.' && i + 1 < s.size())
            ++points;
        else
            return false;
    }
    if (digits == 0 || points > 1)
        return false;
    const double v = std::strtod(s.c_str(), nullptr);
    if (v < least || v > most)
        return false;
    out = v;
    return true;
}

const Option *named(const std::vector<Option> &options, const std::string &name)
{
    for (const Option &o : options)
        if (name == o.name)
            return &o;
    return nullptr;
}

// Sets an option that takes a value; the refusal's words, or "" when taken.
std::string take(const Option &o, const std::string &value)
{
    switch (o.kind) {
    case Option::flag:
        break;
    case Option::text:
        *static_cast<std::string *>(o.value) = value;
        break;
    case Option::number:
        if (!whole(value, o.least, o.most, *static_cast<int *>(o.value)))
            return std::string("--") + o.name + " takes a whole number from " + std::to_string(o.least) + " to " +
                   std::to_string(o.most) + ", not \"" + value + "\"";
        break;
    case Option::texts:
        static_cast<std::vector<std::string> *>(o.value)->push_back(value);
        break;
    case Option::decimal:
        if (!plain(value, o.least, o.most, *static_cast<double *>(o.value)))
            return std::string("--") + o.name + " takes a number from " + std::to_string(o.least) + " to " +
                   std::to_string(o.most) + " (such as 1, -0.5 or .25), not \"" + value + "\"";
        break;
    case Option::choice: {
        std::string list;
        for (const std::string &a : o.among) {
            if (a == value) {
                *static_cast<std::string *>(o.value) = value;
                return "";
            }
            list += (list.empty() ? "" : ", ") + a;
        }
        return std::string("--") + o.name + " takes one of " + list + ", not \"" + value + "\"";
    }
    }
    return "";
}

}  // namespace

std::string commandName()
{
    const char *caller = std::getenv("FILTERS_COMMAND");
    return caller != nullptr && *caller != '\0' ? caller : ownName;
}

int read(int argc, char **argv, const char *command, const char *about, const std::vector<Option> &options,
         std::string &said)
{
    ownName = command;
    // A command that hands its options to this one names itself, so that the user is pointed at
    // what they typed.
    const std::string name = commandName();
    auto refusal = [&](const std::string &why) {
        said = name + ": " + why + "\n(" + name + " --help gives the options)\n";
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            said = usage(name, about, options);
            return 1;
        }
        if (word.size() < 3 || word.compare(0, 2, "--") != 0) {
            if (word.size() > 1 && word[0] == '-') {
                const std::size_t eq = word.find('=');
                const Option *meant = named(options, word.substr(1, eq == std::string::npos ? eq : eq - 1));
                return refusal("unknown option " + word + ": options begin with two dashes" +
                               (meant != nullptr ? std::string(" (--") + meant->name + ")" : std::string()));
            }
            return refusal("unexpected argument " + word);
        }
        const std::size_t eq = word.find('=');
        const std::string optionName = word.substr(2, eq == std::string::npos ? eq : eq - 2);
        const Option *o = named(options, optionName);
        if (o == nullptr)
            return refusal("unknown option --" + optionName);
        if (o->kind == Option::flag) {
            if (eq != std::string::npos)
                return refusal("--" + optionName + " takes no value");
            *static_cast<bool *>(o->value) = true;
            continue;
        }
        std::string value;
        if (eq != std::string::npos) {
            value = word.substr(eq + 1);
        } else if (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) {
            value = argv[++i];
        } else {
            return refusal("--" + optionName + " needs a value");
        }
        const std::string why = take(*o, value);
        if (!why.empty())
            return refusal(why);
    }
    // Every bound on a wait is scaled by it: one that is not a number would go unnoticed.
    const char *scale = std::getenv("FILTERS_TIME_SCALE");
    if (scale != nullptr && *scale != '\0' && !common::timeouts::validScale(scale))
        return refusal("FILTERS_TIME_SCALE, which scales every bound on a wait, takes a number above 0 and at most "
                       "100 (such as 2 or 1.5), not \"" +
                       std::string(scale) + "\"");
    return 0;
}

void parse(int argc, char **argv, const char *command, const char *about, const std::vector<Option> &options)
{
    std::string said;
    const int r = read(argc, argv, command, about, options, said);
    if (r == 0)
        return;
    std::fputs(said.c_str(), r == 1 ? stdout : stderr);
    std::exit(r == 1 ? 0 : 2);
}

void report(const std::string &why)
{
    std::fprintf(stderr, "%s: %s\n", commandName().c_str(), why.c_str());
}

void refuse(const std::string &why)
{
    const std::string name = commandName();
    std::fprintf(stderr, "%s: %s\n(%s --help gives the options)\n", name.c_str(), why.c_str(), name.c_str());
    std::exit(2);
}

}  // namespace cli
