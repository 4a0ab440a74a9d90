// SPDX-License-Identifier: MIT
// One program's routines against the recording stand-in: stripe image, set-up per mode code,
// start-up sequence, reshape and draw. Built once per program, with that program's record.
#include "filter.h"
#include "glrecord.h"
#include "paths.h"
#include "programs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The program this test binary is built for.
const model::Program &expected = model::PROGRAM_MODEL;

// Its start-up binary: the programs' own main with its entry file, against the stand-in.
const std::string &startUpBinary()
{
    static const std::map<std::string, std::string> binaries = {
        {model::filtergrid.name, FILTERGRID_STARTUP_PATH},
        {model::filterrow.name, FILTERROW_STARTUP_PATH},
    };
    return binaries.at(expected.name);
}

using Calls = std::vector<std::string>;
using rec::num;

// The calls myInit must make for a mode, with the name the fresh context hands out.
Calls setUpCalls(model::FilterMode mode)
{
    const model::FilterSetUp &f = model::setUpOf(mode);
    const std::string n = num(expected.texSize);
    Calls c = {
        "glShadeModel(GL_FLAT)",
        "glEnable(GL_TEXTURE_2D)",
        "glGenTextures(1)",
        "glBindTexture(GL_TEXTURE_2D, 1)",
        "glClearColor(0.5, 0.5, 0.5, 1)",
        "glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT)",
        "glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT)",
        std::string("glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, ") + f.magFilter + ")",
        std::string("glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, ") + f.minFilter + ")",
        f.mipmap ? "gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB, " + n + ", " + n + ", GL_RGB, GL_UNSIGNED_BYTE, Image)"
                 : "glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, " + n + ", " + n + ", 0, GL_RGB, GL_UNSIGNED_BYTE, Image)",
    };
    if (expected.nicestHint)
        c.push_back("glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST)");
    return c;
}

void expectStripes(const unsigned char *img)
{
    const int n = expected.texSize;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(img[(i * n + j) * 3 + c], model::texelValue(expected, j))
                    << "row " << i << " column " << j << " channel " << c;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rec::reset();
        myTrans = 0.0f;
    }
};

TEST_F(ProgramTest, StripeImageFollowsTheColumnRule)
{
    const int n = expected.texSize;
    std::memset(Image, 0x5a, static_cast<std::size_t>(n) * n * 3);
    myImage();
    expectStripes(Image);

    const int w = expected.stripeBit;
    for (int j = 0; j < w; ++j) {
        EXPECT_EQ(Image[j * 3], 255) << "first stripe, column " << j;
        EXPECT_EQ(Image[(w + j) * 3], 0) << "second stripe, column " << j;
    }
    EXPECT_EQ(Image[(n - 1) * 3], 0) << "last column is black";
    int white = 0;
    for (int j = 0; j < n; ++j)
        white += Image[j * 3] == 255;
    EXPECT_EQ(white, n / 2) << "32 white and 32 black stripes";
    for (int i = 1; i < n; ++i)
        ASSERT_EQ(std::memcmp(Image, Image + i * n * 3, n * 3), 0) << "row " << i << " differs from row 0";
}

TEST_F(ProgramTest, SetUpPerModeCode)
{
    for (const model::WindowRow &w : expected.windows) {
        SCOPED_TRACE("mode code " + num(w.code));
        rec::reset();
        std::memset(Image, 0x5a, static_cast<std::size_t>(expected.texSize) * expected.texSize * 3);
        dealiasOption = w.code;
        testing::internal::CaptureStdout();
        myInit();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a successful build prints nothing";
        EXPECT_EQ(rec::calls, setUpCalls(w.mode));
        EXPECT_EQ(texName, 1u);
        ASSERT_EQ(rec::lastUpload.size(), static_cast<std::size_t>(expected.texSize) * expected.texSize * 3);
        expectStripes(rec::lastUpload.data());
    }
}

TEST_F(ProgramTest, FailedMipmapBuildReportsAndCarriesOn)
{
    for (const model::WindowRow &w : expected.windows) {
        if (!model::mipmapped(w.mode))
            continue;
        SCOPED_TRACE("mode code " + num(w.code));
        rec::reset();
        rec::mipmapResult = GLU_INVALID_VALUE;
        dealiasOption = w.code;
        testing::internal::CaptureStdout();
        myInit();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), model::failureMessage);
        // No retry and no single-level upload instead: the calls are those of a success.
        EXPECT_EQ(rec::calls, setUpCalls(w.mode));
    }
}

// The calls of the window loop: every window of the table in order, each set up right after it is
// created, so that the set-up acts on that window's context.
Calls windowCalls()
{
    Calls c;
    for (const model::WindowRow &w : expected.windows) {
        c.push_back("glutInitWindowSize(" + num(w.width) + ", " + num(w.height) + ")");
        c.push_back("glutInitWindowPosition(" + num(w.x) + ", " + num(w.y) + ")");
        c.push_back("glutCreateWindow(" + w.title + ")");
        c.push_back("glutDisplayFunc(myDisplay)");
        c.push_back("glutReshapeFunc(myReshape)");
        c.push_back("glutSpecialFunc(mySpecial)");
        for (const std::string &s : setUpCalls(w.mode))
            c.push_back(s);
    }
    return c;
}

// Runs the start-up binary (the programs' own main with this program's entry file, against the
// stand-in) under the program's name with `args`, and returns the calls it printed.
Calls startUp(const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {expected.name};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> cargv;
    for (std::string &a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
        return {"cannot make a pipe"};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        execv(startUpBinary().c_str(), cargv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the start-up binary " << startUpBinary() << " failed";
    Calls calls;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        calls.push_back(line);
    return calls;
}

Calls startUpCalls(const std::string &initCall)
{
    Calls c = {initCall};
    for (const std::string &s : windowCalls())
        c.push_back(s);
    c.push_back("glutMainLoop()");
    return c;
}

TEST_F(ProgramTest, StartUpOpensTheWindowTableInOrder)
{
    EXPECT_EQ(startUp({}), startUpCalls("glutInit(1, " + expected.name + ")"));
}

TEST_F(ProgramTest, CommandLineGoesWholeToTheToolkit)
{
    // The window size and position are set after glutInit, for every window, so whatever the
    // toolkit read from the command line gives way to the table; unknown arguments are left alone.
    EXPECT_EQ(startUp({"-geometry", "100x100+7+9", "-frobnicate", "x"}),
              startUpCalls("glutInit(5, " + expected.name + ", -geometry, 100x100+7+9, -frobnicate, x)"));
}

TEST_F(ProgramTest, FailedMipmapBuildsDoNotStopTheStartUp)
{
    rec::mipmapResult = GLU_OUT_OF_MEMORY;
    testing::internal::CaptureStdout();
    myWindows();
    // No line break: the copies run together.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), model::failureReport(expected));
    EXPECT_EQ(rec::calls, windowCalls());
}

TEST_F(ProgramTest, ReshapeSetsViewportAndSquarePerspective)
{
    const struct {
        int w, h;
    } sizes[] = {{512, 512}, {300, 300}, {640, 200}, {1, 1}, {90, 700}};
    for (const auto &s : sizes) {
        rec::reset();
        myReshape(s.w, s.h);
        EXPECT_EQ(rec::calls, (Calls{
                                  "glViewport(0, 0, " + num(s.w) + ", " + num(s.h) + ")",
                                  "glMatrixMode(GL_PROJECTION)",
                                  "glLoadIdentity()",
                                  "gluPerspective(90, 1, 1, " + num(expected.farPlane) + ")",
                              }));
    }
}

TEST_F(ProgramTest, DisplayDrawsThePlaneAtTheSharedDistance)
{
    for (const float trans : {0.0f, -2.5f, 0.0999998674f}) {
        rec::reset();
        myTrans = trans;
        texName = 7;
        myDisplay();
        const std::string y = num(expected.farEdgeY), z = num(expected.farEdgeZ);
        EXPECT_EQ(rec::calls, (Calls{
                                  "glClear(GL_COLOR_BUFFER_BIT)",
                                  "glBindTexture(GL_TEXTURE_2D, 7)",
                                  "glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE)",
                                  "glMatrixMode(GL_MODELVIEW)",
                                  "glLoadIdentity()",
                                  "glTranslatef(0, 0, " + num(static_cast<double>(trans)) + ")",
                                  "glBegin(GL_POLYGON)",
                                  "glTexCoord2f(0, 0)",
                                  "glVertex3f(-1, -1, -1)",
                                  "glTexCoord2f(1, 0)",
                                  "glVertex3f(1, -1, -1)",
                                  "glTexCoord2f(1, 1)",
                                  "glVertex3f(1, " + y + ", " + z + ")",
                                  "glTexCoord2f(0, 1)",
                                  "glVertex3f(-1, " + y + ", " + z + ")",
                                  "glEnd()",
                                  "glFlush()",
                              }));
    }
}

}  // namespace
