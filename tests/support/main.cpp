// SPDX-License-Identifier: MIT
// The main of every GoogleTest suite: GoogleTest's own, and, when FILTERS_TEST_RESULTS names a folder
// (tools/test names one of its run's own), the binary's results go there as XML, in a file no other
// process writes (tests run side by side, one process a test): the figures a test records as its
// properties reach tools/test that way. A folder this process cannot see (a suite in namespaces of its
// own) gets none; an --gtest_output on the command line wins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void resultsIntoTheRunsFolder(const char *argv0)
{
    const char *dir = std::getenv("FILTERS_TEST_RESULTS");
    struct stat st;
    if (dir == nullptr || dir[0] != '/' || stat(dir, &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    std::string name = argv0;
    name = name.substr(name.find_last_of('/') + 1);
    std::string path = std::string(dir) + "/" + name + "-XXXXXX.xml";
    std::vector<char> made(path.begin(), path.end());
    made.push_back('\0');
    // Made here, under a name of its own; GoogleTest writes it again once the tests have run.
    const int fd = mkstemps(made.data(), 4);
    if (fd < 0)
        return;
    close(fd);
    GTEST_FLAG_SET(output, std::string("xml:") + made.data());
}

}  // namespace

int main(int argc, char **argv)
{
    resultsIntoTheRunsFolder(argv[0]);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
