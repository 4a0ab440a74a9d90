// One program's routines against the recording stand-in: stripe image, set-up per mode code,
// start-up sequence, reshape and draw. Built once per program with that program's expectations.
#include "expected.h"
#include "filter.h"
#include "glrecord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

// The program this test binary is built for.
const Expected &expected = PROGRAM_EXPECTED;

namespace {

using Calls = std::vector<std::string>;

// A float argument picks the double overload, because that is a promotion, while going to int
// would be a conversion. So 0.5f is not cut to 0.
std::string str(int v)
{
    return std::to_string(v);
}

// A float or double as the stand-in records it.
std::string str(double v)
{
    // Nine significant digits tell any two different floats apart, and %g drops trailing zeros, so
    // 90.0 becomes "90".
    char b[32];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}

const ExpectedFilter &filterOf(int code)
{
    for (const ExpectedFilter &f : expected.filters)
        if (f.code == code)
            return f;
    // The exception fails the running test with the missing code in its message, instead of
    // comparing against some other mode's calls.
    throw std::runtime_error("no expected filter for code " + str(code));
}

// The calls myInit must make for a mode, with the name the fresh context hands out.
Calls setUpCalls(const ExpectedFilter &f)
{
    // The list is compared whole and in order, so an extra, missing or swapped call fails just as
    // a wrong argument does.
    const std::string n = str(expected.texSize);
    Calls c = {
        "glShadeModel(GL_FLAT)",
        "glEnable(GL_TEXTURE_2D)",
        "glGenTextures(1)",
        "glBindTexture(GL_TEXTURE_2D, 1)",
        "glClearColor(0.5, 0.5, 0.5, 1)",
        "glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT)",
        "glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT)",
        "glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, " + f.magFilter + ")",
        "glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, " + f.minFilter + ")",
        f.mipmap ? "gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB, " + n + ", " + n + ", GL_RGB, GL_UNSIGNED_BYTE, Image)"
                 : "glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, " + n + ", " + n + ", 0, GL_RGB, GL_UNSIGNED_BYTE, Image)",
    };
    // The hint is expected after the texture upload, and only from a program whose table asks for
    // it.
    if (expected.nicestHint)
        c.push_back("glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST)");
    return c;
}

// The texel value the stripe rule gives column j: white stripes first, each stripeWidth wide.
unsigned char stripe(int j)
{
    // Integer division numbers the stripes from 0, and even ones are white. If stripeWidth were 4,
    // column 3 would give 0 and be white, column 4 would give 1 and be black, and column 8 would
    // give 2 and be white again.
    return (j / expected.stripeWidth) % 2 == 0 ? 255 : 0;
}

// The first wrong byte ends this helper, which spares the log thousands of repeats, but the
// calling test goes on. The image must hold n * n * 3 bytes, rows one after another without
// padding.
void expectStripes(const unsigned char *img)
{
    const int n = expected.texSize;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(img[(i * n + j) * 3 + c], stripe(j)) << "row " << i << " column " << j << " channel " << c;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recorder and the distance are globals, so what one test leaves there would reach the
        // next; the display test, for one, ends with a distance other than 0. Tests that depend on
        // texName or dealiasOption set them themselves.
        rec::reset();
        myTrans = 0.0f;
    }
};

TEST_F(ProgramTest, StripeImageFollowsTheColumnRule)
{
    const int n = expected.texSize;
    // The filler 0x5a is neither 0 nor 255, so a byte that myImage() leaves unwritten shows up as
    // wrong.
    std::memset(Image, 0x5a, static_cast<std::size_t>(n) * n * 3);
    myImage();
    expectStripes(Image);

    const int w = expected.stripeWidth;
    // The first two stripes are checked against plain numbers, so a mistake in stripe() itself
    // cannot hide one in the image.
    for (int j = 0; j < w; ++j) {
        EXPECT_EQ(Image[j * 3], 255) << "first stripe, column " << j;
        EXPECT_EQ(Image[(w + j) * 3], 0) << "second stripe, column " << j;
    }
    EXPECT_EQ(Image[(n - 1) * 3], 0) << "last column is black";
    // Only row 0 is counted; the comparison of rows below carries the result to the whole image.
    int white = 0;
    for (int j = 0; j < n; ++j)
        white += Image[j * 3] == 255;
    EXPECT_EQ(white, n / 2) << "32 white and 32 black stripes";
    for (int i = 1; i < n; ++i)
        ASSERT_EQ(std::memcmp(Image, Image + i * n * 3, n * 3), 0) << "row " << i << " differs from row 0";
}

TEST_F(ProgramTest, SetUpPerModeCode)
{
    for (const ExpectedFilter &f : expected.filters) {
        SCOPED_TRACE("mode code " + str(f.code));
        rec::reset();
        // Without a new filler for each mode, stripes left by the previous pass would hide a
        // myInit() that no longer builds the image.
        std::memset(Image, 0x5a, static_cast<std::size_t>(expected.texSize) * expected.texSize * 3);
        // The mode reaches myInit() through this global, not as an argument, so it must be set
        // before the call.
        dealiasOption = f.code;
        testing::internal::CaptureStdout();
        myInit();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a successful build prints nothing";
        EXPECT_EQ(rec::calls, setUpCalls(f));
        EXPECT_EQ(texName, 1u);
        // expectStripes() gets a bare pointer and cannot check its length. This assertion ends the
        // test before a short upload could be read past its end.
        ASSERT_EQ(rec::lastUpload.size(), static_cast<std::size_t>(expected.texSize) * expected.texSize * 3);
        expectStripes(rec::lastUpload.data());
    }
}

TEST_F(ProgramTest, FailedMipmapBuildReportsAndCarriesOn)
{
    for (const ExpectedFilter &f : expected.filters) {
        // Modes without mipmaps upload a single level with glTexImage2D, so the failure set here
        // could not reach them.
        if (!f.mipmap)
            continue;
        SCOPED_TRACE("mode code " + str(f.code));
        rec::reset();
        // The failure is set after reset(), so that the reset cannot undo it.
        rec::mipmapResult = GLU_INVALID_VALUE;
        dealiasOption = f.code;
        testing::internal::CaptureStdout();
        myInit();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "creating mipmap failed");
        // No retry and no single-level upload instead: the calls are those of a success.
        EXPECT_EQ(rec::calls, setUpCalls(f));
    }
}

// Runs the program's main with `args` after the program name and returns the recorded calls.
Calls runMain(std::vector<std::string> args)
{
    // The strings belong to this function's own copy, so the pointers taken from them stay valid
    // and writable until program_main() returns. No string may be added once those pointers are
    // taken.
    args.insert(args.begin(), expected.name);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    // The standard promises a null pointer after the last argument. It is not counted: no extra
    // arguments make argc 1, four make it 5.
    argv.push_back(nullptr);
    // An EXPECT is used because a fatal assertion may not stand in a function that returns a
    // value.
    EXPECT_EQ(program_main(static_cast<int>(args.size()), argv.data()), 0);
    return rec::calls;
}

Calls startUpCalls(const std::string &initCall)
{
    Calls c = {initCall};
    // Each window's set-up is expected to bind texture 1 again, because every window has a context
    // of its own in which names start afresh.
    for (const ExpectedWindow &w : expected.windows) {
        // GLUT applies the initial size and position to windows created later, so both must come
        // before glutCreateWindow.
        c.push_back("glutInitWindowSize(" + str(w.width) + ", " + str(w.height) + ")");
        c.push_back("glutInitWindowPosition(" + str(w.x) + ", " + str(w.y) + ")");
        c.push_back("glutCreateWindow(" + w.title + ")");
        c.push_back("glutDisplayFunc(myDisplay)");
        c.push_back("glutReshapeFunc(myReshape)");
        c.push_back("glutSpecialFunc(mySpecial)");
        // The set-up right after the window is created, so it acts on that window's context.
        for (const std::string &s : setUpCalls(filterOf(w.code)))
            c.push_back(s);
    }
    c.push_back("glutMainLoop()");
    return c;
}

TEST_F(ProgramTest, StartUpOpensTheWindowTableInOrder)
{
    testing::internal::CaptureStdout();
    const Calls calls = runMain({});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(calls, startUpCalls("glutInit(1, " + expected.name + ")"));
}

TEST_F(ProgramTest, CommandLineGoesWholeToTheToolkit)
{
    // The window size and position are set after glutInit, for every window, so whatever the
    // toolkit read from the command line gives way to the table; unknown arguments are left alone.
    const Calls calls = runMain({"-geometry", "100x100+7+9", "-frobnicate", "x"});
    EXPECT_EQ(calls, startUpCalls("glutInit(5, " + expected.name + ", -geometry, 100x100+7+9, -frobnicate, x)"));
}

TEST_F(ProgramTest, FailedMipmapBuildsDoNotStopTheStartUp)
{
    // The result stays set for the whole start-up, so every mipmapped window fails; two such
    // windows give the message twice.
    rec::mipmapResult = GLU_OUT_OF_MEMORY;
    testing::internal::CaptureStdout();
    const Calls calls = runMain({});
    std::string report;
    for (const ExpectedWindow &w : expected.windows)
        if (filterOf(w.code).mipmap)
            report += "creating mipmap failed";  // no line break: copies run together
    EXPECT_EQ(testing::internal::GetCapturedStdout(), report);
    EXPECT_EQ(calls, startUpCalls("glutInit(1, " + expected.name + ")"));
}

TEST_F(ProgramTest, ReshapeSetsViewportAndSquarePerspective)
{
    // The sizes that are not square show that the aspect ratio stays 1: 640 by 200 changes the
    // viewport but not the gluPerspective call.
    const struct {
        int w, h;
    } sizes[] = {{512, 512}, {300, 300}, {640, 200}, {1, 1}, {90, 700}};
    for (const auto &s : sizes) {
        rec::reset();
        myReshape(s.w, s.h);
        EXPECT_EQ(rec::calls, (Calls{
                                  "glViewport(0, 0, " + str(s.w) + ", " + str(s.h) + ")",
                                  "glMatrixMode(GL_PROJECTION)",
                                  "glLoadIdentity()",
                                  "gluPerspective(90, 1, 1, " + str(expected.farPlane) + ")",
                              }));
    }
}

TEST_F(ProgramTest, DisplayDrawsThePlaneAtTheSharedDistance)
{
    // The last value needs all nine digits; six would turn it into 0.0999999.
    for (const float trans : {0.0f, -2.5f, 0.0999998674f}) {
        rec::reset();
        myTrans = trans;
        // Any name other than the 1 that set-up hands out shows that myDisplay() binds what
        // texName holds, not a constant.
        texName = 7;
        myDisplay();
        const std::string y = str(expected.farEdgeY), z = str(expected.farEdgeZ);
        // Reshape leaves the projection matrix selected, so drawing must choose the modelview
        // matrix itself. Loading the identity before the translation keeps distances from adding
        // up from one redraw to the next.
        EXPECT_EQ(rec::calls, (Calls{
                                  "glClear(GL_COLOR_BUFFER_BIT)",
                                  "glBindTexture(GL_TEXTURE_2D, 7)",
                                  "glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE)",
                                  "glMatrixMode(GL_MODELVIEW)",
                                  "glLoadIdentity()",
                                  "glTranslatef(0, 0, " + str(static_cast<double>(trans)) + ")",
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
