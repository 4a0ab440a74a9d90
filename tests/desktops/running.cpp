// SPDX-License-Identifier: MIT
// The processes still running, by name; see running.h.
#include "running.h"

#include <filesystem>
#include <fstream>

namespace {

// The trailing star is tried first, so a lone "*" compares zero characters and matches every name.
bool matches(const std::string &name, const std::string &pattern)
{
    if (!pattern.empty() && pattern.back() == '*')
        return name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    // The length test guards the offset: "sh" against "*.exe" has 2 characters where 4 are needed,
    // and 2 - 4 would wrap and make compare throw.
    if (!pattern.empty() && pattern.front() == '*')
        return name.size() >= pattern.size() - 1 &&
               name.compare(name.size() - (pattern.size() - 1), std::string::npos, pattern, 1) == 0;
    return name == pattern;
}

}  // namespace

std::vector<std::string> running(const std::vector<std::string> &patterns)
{
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process that ended since the folder was listed leaves the line empty, and the search
        // for its parentheses then skips it.
        std::ifstream statFile(entry.path() / "stat");
        std::string stat;
        std::getline(statFile, stat);
        // A name may itself hold spaces or parentheses, so it runs from the first "(" to the last
        // ")"; the state letter stands two characters after that.
        const std::size_t close = stat.rfind(')'), open = stat.find('(');
        if (close == std::string::npos || open == std::string::npos || close + 2 >= stat.size())
            continue;
        // An ended child not yet reaped runs no more.
        if (stat[close + 2] == 'Z')
            continue;
        const std::string comm = stat.substr(open + 1, close - open - 1);
        // Stops at the first match, so a process that fits two patterns is listed once.
        for (const std::string &pattern : patterns) {
            if (matches(comm, pattern)) {
                found.push_back(comm + " (" + pid + ")");
                break;
            }
        }
    }
    return found;
}
