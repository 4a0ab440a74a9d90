// One scenario per program under valgrind's memcheck: start, keys, a resize, a close. Any error
// or definite leak left after the committed suppressions fails, and so, in particular, does any
// whose stack passes through the programs' own code.
#include "onscreen.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <sys/wait.h>

#ifndef VALGRIND_PATH
#define VALGRIND_PATH "valgrind"
#endif
#ifndef VALGRIND_SUPPRESSIONS
// This must stay a string literal, since it is joined to the option's text below at compile time.
#define VALGRIND_SUPPRESSIONS ""
#endif

namespace {

bool ours(const std::string &error)
{
    // The tags on both sides make the pattern match whole file names only, so a frame in
    // mykeys.cpp would not count.
    static const std::regex own("<file>(start|view|texture|keys|filtergrid|filterrow)\\.cpp</file>");
    return std::regex_search(error, own);
}

}  // namespace

class Memcheck : public OnScreen {};

TEST_P(Memcheck, NoErrorInTheProgramsOwnCode)
{
    const std::string xml = session.workDir() + "/memcheck.xml";
    // Definite leaks are made errors here, so they appear in the report as error elements and are
    // counted with the rest.
    ASSERT_TRUE(
        session.startProgram(scene().path, {}, {},
                             {VALGRIND_PATH, "--tool=memcheck", "--xml=yes", "--xml-file=" + xml, "--leak-check=full",
                              "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite", "--track-origins=yes",
                              "--keep-debuginfo=yes", "--suppressions=" VALGRIND_SUPPRESSIONS}))
        << session.error();
    ASSERT_TRUE(session.waitDrawn(scene().windows.size(), 240000)) << session.error();
    const xcap::WindowInfo w = window(sceneWindow(Filter::point).title);
    // The distance goes one step down, two down, one down, stays for Left, then returns to the
    // start. The picture check below expects the start, so the last Up must change nothing.
    for (const unsigned long k : {XK_Down, XK_Down, XK_Up, XK_Left, XK_Up, XK_Up})
        pressAndSee(w, k, 5000);
    XResizeWindow(session.display(), w.id, 257, 131);
    XSync(session.display(), False);
    // The window is looked up again because w still holds the size from before the resize.
    expectMatches(scene(), look(window(w.title)), startTrans, true, "under valgrind");
    session.closeWindow(w);
    int status = 0;
    ASSERT_TRUE(session.waitExit(120000, status)) << "still running under valgrind after the close";
    EXPECT_TRUE(WIFEXITED(status));

    std::ifstream f(xml);
    std::stringstream text;
    text << f.rdbuf();
    const std::string all = text.str();
    // A report cut short could hold no errors and pass the counts below, so its closing tag is
    // required first.
    ASSERT_NE(all.find("</valgrindoutput>"), std::string::npos) << "valgrind did not finish its report " << xml;
    int errors = 0, own = 0;
    std::string first;
    // The closing bracket in the search text keeps other tags that begin with the same word, such
    // as errorcounts, out of the count.
    for (std::size_t at = all.find("<error>"); at != std::string::npos; at = all.find("<error>", at + 1)) {
        const std::string e = all.substr(at, all.find("</error>", at) - at);
        ++errors;
        own += ours(e);
        if (first.empty())
            first = e.substr(0, 3000);
    }
    std::printf("memcheck: %d errors and definite leaks left after suppressions, %d through the programs' own code\n",
                errors, own);
    EXPECT_EQ(own, 0) << first;
    EXPECT_EQ(errors, 0) << first;
    // Any earlier failed expectation counts here too, so a wrong picture also keeps the report.
    if (HasFailure()) {
        // The scene's name in the file name keeps one program's report from replacing the other's.
        const std::string kept = std::string(FAILURE_DIR) + "/memcheck-" + scene().name + ".xml";
        std::ofstream(kept) << all;
        std::printf("valgrind's report: %s\n", kept.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Memcheck, ::testing::Values(&filtergridScene(), &filterrowScene()), sceneName);
