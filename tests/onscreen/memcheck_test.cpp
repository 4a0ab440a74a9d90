// SPDX-License-Identifier: MIT
// One scenario per program under valgrind's memcheck: start, keys, a resize, a close. Any error
// or definite leak left after the committed suppressions fails, and so, in particular, does any
// whose stack passes through the programs' own code.
#include "onscreen.h"

#include "paths.h"

#include <fstream>
#include <regex>
#include <sys/wait.h>

namespace {

#ifndef OWN_SOURCES
#error "the build names the programs' own sources in OWN_SOURCES"
#endif

// A report whose stack passes through one of the programs' own sources, as the build lists them.
bool ours(const std::string &error)
{
    static const std::regex own("<file>(" OWN_SOURCES ")\\.cpp</file>");
    return std::regex_search(error, own);
}

}  // namespace

class Memcheck : public OnScreen {};

TEST_P(Memcheck, NoErrorInTheProgramsOwnCode)
{
    // The report goes to a file with no name, so that nothing is left behind however the test ends;
    // --vgdb=no keeps valgrind from making its named pipes.
    const common::Result<process::HiddenFile> made = process::HiddenFile::make("memcheck");
    ASSERT_TRUE(ok(made));
    const process::HiddenFile &xml = made.value();
    harness::Launch l = launchWith();
    // valgrind runs a program's threads one at a time, under one lock of its own: llvmpipe's
    // rasterizer threads, one a core, then only take turns with the program's, and on a busy
    // machine each turn waits for the scheduler to come back to whichever holds the lock. The
    // renderer rasterizes in the program's own thread instead, which is all the same to the
    // programs' own code and takes a quarter less time here under load.
    l.env.push_back("LP_NUM_THREADS=0");
    l.keepFds = {xml.fd()};
    l.wrapper = {VALGRIND_PATH,
                 "--tool=memcheck",
                 "--vgdb=no",
                 "--xml=yes",
                 "--xml-fd=" + std::to_string(xml.fd()),
                 "--leak-check=full",
                 "--show-leak-kinds=definite",
                 "--errors-for-leak-kinds=definite",
                 "--track-origins=yes",
                 "--keep-debuginfo=yes",
                 "--suppressions=" VALGRIND_SUPPRESSIONS};
    ASSERT_TRUE(ok(session.startProgram(path(), l)));
    ASSERT_TRUE(ok(session.waitDrawn(program().windows.size(), common::timeouts::valgrind())));
    const harness::WindowInfo w = window(model::Filter::pointSampling);
    float distance = model::startDistance;
    for (const unsigned long k : {XK_Down, XK_Down, XK_Up, XK_Left, XK_Up, XK_Up}) {
        ASSERT_TRUE(ok(session.press(w, {k}, common::timeouts::valgrind())));
        distance = model::nextDistance(distance, k == XK_Up ? +1 : k == XK_Down ? -1 : 0);
    }
    ASSERT_TRUE(ok(session.resize(w, 257, 131, common::timeouts::valgrind())));
    expectMatches(look(window(w.title), common::timeouts::valgrind()), distance, true, "under valgrind");
    session.closeWindow(w);
    EXPECT_TRUE(endsWith(session, common::timeouts::valgrind(), 0)) << "under valgrind, after the close";

    const std::string all = xml.contents();
    ASSERT_NE(all.find("</valgrindoutput>"), std::string::npos) << "valgrind did not finish its report";
    int errors = 0, own = 0;
    std::string first;
    for (std::size_t at = all.find("<error>"); at != std::string::npos; at = all.find("<error>", at + 1)) {
        const std::string e = all.substr(at, all.find("</error>", at) - at);
        ++errors;
        own += ours(e);
        if (first.empty())
            first = e.substr(0, 3000);
    }
    recordFigures("memcheck", std::to_string(errors) + " errors and definite leaks left after suppressions, " +
                                  std::to_string(own) + " through the programs' own code");
    EXPECT_EQ(own, 0) << first;
    EXPECT_EQ(errors, 0) << first;
    if (HasFailure()) {
        const std::string kept = failureFolder() + "/memcheck-" + program().name + ".xml";
        std::ofstream(kept) << all;
        std::printf("valgrind's report: %s\n", kept.c_str());
    }
}

INSTANTIATE_FOR_EACH_PROGRAM(Memcheck);
