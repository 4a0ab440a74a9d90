// SPDX-License-Identifier: MIT
// One program's routines against the stand-in, by the state they leave: the stripe image; a
// window's context after its set-up, per mode code and after a failed mipmap build; the windows
// and contexts of the start-up, whatever the command line; the viewport and projection of a
// reshape; and what a draw gives its window. Built once per program, with that program's record.
#include "filter.h"
#include "glrecord.h"
#include "paths.h"
#include "process.h"
#include "programs.h"
#include "timeouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <sys/wait.h>

namespace {

// The program this test binary is built for.
const model::ProgramRecord &expected = model::PROGRAM_MODEL;

// Its start-up binary: the programs' own main with its entry file, against the stand-in.
const std::string &startUpBinary()
{
    static const std::map<std::string, std::string> binaries = {
        {model::filtergrid.name, FILTERGRID_STARTUP_PATH},
        {model::filterrow.name, FILTERROW_STARTUP_PATH},
    };
    return binaries.at(expected.name);
}

using Lines = std::vector<std::string>;

// The stripe image as one level of the texture.
rec::Level stripeLevel()
{
    rec::Level l;
    l.width = l.height = expected.texSize;
    l.internalFormat = GL_RGB;
    for (int i = 0; i < expected.texSize; ++i)
        for (int j = 0; j < expected.texSize; ++j)
            for (int c = 0; c < 3; ++c)
                l.rgb.push_back(static_cast<unsigned char>(model::texelValue(expected, j)));
    return l;
}

// A window's context of the given size as its set-up must leave it: flat shading, 2D texturing, a
// grey clear colour, the nicest perspective correction where the program asks for it, and one
// texture, bound, under the first name the fresh context hands out, repeating in s and t, with
// the mode's filters and the stripe image: one level, or GLU's chain of them unless its build
// failed, when the texture has none.
rec::Context setUpContext(const model::WindowRecord &w, int width, int height, bool mipmapsBuilt = true)
{
    const model::FilterSetUp &f = model::setUpOf(w.mode);
    rec::Context c = rec::freshContext(width, height);
    c.shading = GL_FLAT;
    c.enabled = {GL_TEXTURE_2D};
    c.clearColour = {0.5, 0.5, 0.5, 1.0};
    if (expected.nicestHint)
        c.hints[GL_PERSPECTIVE_CORRECTION_HINT] = GL_NICEST;
    c.bound = 1;
    rec::Texture &t = c.textures[1];
    t.parameters[GL_TEXTURE_WRAP_S] = GL_REPEAT;
    t.parameters[GL_TEXTURE_WRAP_T] = GL_REPEAT;
    t.parameters[GL_TEXTURE_MAG_FILTER] = rec::enumNamed(f.magFilter);
    t.parameters[GL_TEXTURE_MIN_FILTER] = rec::enumNamed(f.minFilter);
    if (!f.mipmap) {
        t.levels[0] = stripeLevel();
    } else if (mipmapsBuilt) {
        const std::vector<rec::Level> chain = rec::mipmapChain(stripeLevel());
        for (std::size_t i = 0; i < chain.size(); ++i)
            t.levels[static_cast<int>(i)] = chain[i];
    }
    return c;
}

// The toolkit as the start-up must leave it once its event loop runs: started with the whole
// command line, and every window of the table made in order, with its title, size and place, the
// three callbacks, and its own context as the window's set-up leaves it, so that each set-up
// acted on the window made just before it.
rec::Toolkit startedWith(const Lines &commandLine, bool mipmapsBuilt = true)
{
    rec::Toolkit t;
    t.started = true;
    t.commandLine = commandLine;
    t.looping = true;
    for (const model::WindowRecord &w : expected.windows) {
        rec::Window made;
        made.title = w.title;
        made.width = w.width;
        made.height = w.height;
        made.x = w.x;
        made.y = w.y;
        made.display = "myDisplay";
        made.reshape = "myReshape";
        made.special = "mySpecial";
        made.context = setUpContext(w, w.width, w.height, mipmapsBuilt);
        t.windows.push_back(made);
    }
    return t;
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
    void TearDown() override { EXPECT_EQ(rec::faults, Lines{}) << "what GL or the toolkit would not have done"; }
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
    for (const model::WindowRecord &w : expected.windows) {
        SCOPED_TRACE("mode code " + std::to_string(w.code));
        rec::reset();
        // The image is filled by the set-up itself, before it is uploaded.
        std::memset(Image, 0x5a, static_cast<std::size_t>(expected.texSize) * expected.texSize * 3);
        dealiasOption = w.code;
        testing::internal::CaptureStdout();
        myInit();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a successful build prints nothing";
        EXPECT_EQ(rec::describe(rec::current()), rec::describe(setUpContext(w, 0, 0)));
        EXPECT_EQ(texName, 1u);
        const std::map<int, rec::Level> &levels = rec::current().textures[1].levels;
        ASSERT_EQ(levels.count(0), 1u) << "no level 0";
        ASSERT_EQ(levels.at(0).rgb.size(), static_cast<std::size_t>(expected.texSize) * expected.texSize * 3);
        expectStripes(levels.at(0).rgb.data());
    }
}

TEST_F(ProgramTest, FailedMipmapBuildReportsAndCarriesOn)
{
    for (const model::WindowRecord &w : expected.windows) {
        if (!model::mipmapped(w.mode))
            continue;
        SCOPED_TRACE("mode code " + std::to_string(w.code));
        rec::reset();
        rec::mipmapResult = GLU_INVALID_VALUE;
        dealiasOption = w.code;
        testing::internal::CaptureStdout();
        myInit();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), model::failureMessage);
        // No retry and no single-level upload instead: all is set up as after a success, and the
        // texture holds no level.
        EXPECT_EQ(rec::describe(rec::current()), rec::describe(setUpContext(w, 0, 0, false)));
    }
}

// Runs the start-up binary (the programs' own main with this program's entry file, against the
// stand-in) under the program's name with `args`, and returns the state it printed once the
// event loop would run.
Lines startUp(const std::vector<std::string> &args)
{
    process::Spawn s;
    s.program = startUpBinary();
    s.argv = {expected.name};
    s.argv.insert(s.argv.end(), args.begin(), args.end());
    s.stdio[1] = {process::Stdio::kept};
    const common::Result<process::Ran> ran = process::run(s, common::timeouts::command());
    EXPECT_TRUE(ran.ok() && WIFEXITED(ran->status) && WEXITSTATUS(ran->status) == 0)
        << "the start-up binary " << startUpBinary() << " failed" << (ran.ok() ? "" : ": " + ran.error());
    if (!ran.ok())
        return {};
    Lines lines;
    std::istringstream in(ran->out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(ProgramTest, StartUpOpensTheWindowTableInOrder)
{
    EXPECT_EQ(startUp({}), rec::describe(startedWith({expected.name}), rec::Context{}, {}));
}

TEST_F(ProgramTest, CommandLineGoesWholeToTheToolkit)
{
    // The toolkit takes the size and place a -geometry gives as those of the windows made after,
    // so the table's win only when they are set after glutInit; unknown arguments are left alone.
    const Lines given = {"-geometry", "100x100+7+9", "-frobnicate", "x"};
    Lines commandLine = {expected.name};
    commandLine.insert(commandLine.end(), given.begin(), given.end());
    EXPECT_EQ(startUp(given), rec::describe(startedWith(commandLine), rec::Context{}, {}));
}

TEST_F(ProgramTest, FailedMipmapBuildsDoNotStopTheStartUp)
{
    rec::mipmapResult = GLU_OUT_OF_MEMORY;
    testing::internal::CaptureStdout();
    rec::startWindows(expected.name);
    // No line break: the copies run together.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), model::failureReport(expected));
    rec::Toolkit made = startedWith({expected.name}, false);
    made.looping = false;
    EXPECT_EQ(rec::describeAll(), rec::describe(made, rec::Context{}, {}));
}

TEST_F(ProgramTest, ReshapeSetsViewportAndSquarePerspective)
{
    const struct {
        int w, h;
    } sizes[] = {{512, 512}, {300, 300}, {640, 200}, {1, 1}, {90, 700}};
    // One context reshaped again and again: each reshape starts the projection afresh.
    for (const auto &s : sizes) {
        myReshape(s.w, s.h);
        rec::Context want;
        want.viewport = {0, 0, s.w, s.h};
        want.matrixMode = GL_PROJECTION;
        want.projection = rec::perspective(90, 1, 1, expected.farPlane);
        EXPECT_EQ(rec::describe(rec::current()), rec::describe(want)) << s.w << " x " << s.h;
    }
}

// The corners of a face from corner `first` of `want` on, going the way `want` goes: a face shows
// the same whichever corner it is given from, and either way round. As given where `want`'s first
// corner is not among them.
std::vector<rec::Corner> fromCorner(std::vector<rec::Corner> got, const std::vector<rec::Corner> &want)
{
    const auto same = [](const rec::Corner &a, const rec::Corner &b) {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.s == b.s && a.t == b.t;
    };
    const auto first = std::find_if(got.begin(), got.end(), [&](const rec::Corner &c) { return same(c, want[0]); });
    if (first == got.end() || want.size() < 2)
        return got;
    std::rotate(got.begin(), first, got.end());
    if (!same(got[1], want[1]))
        std::reverse(got.begin() + 1, got.end());
    return got;
}

TEST_F(ProgramTest, DisplayDrawsThePlaneAtTheSharedDistance)
{
    const auto y = static_cast<double>(static_cast<GLfloat>(expected.farEdgeY));
    const auto z = static_cast<double>(static_cast<GLfloat>(expected.farEdgeZ));
    // The plane's corners in order, each with its texture coordinates: the near edge two units wide
    // on the near plane, the far edge where the program's table has it.
    const std::vector<rec::Corner> plane = {
        {-1, -1, -1, 0, 0},
        {1, -1, -1, 1, 0},
        {1, y, z, 1, 1},
        {-1, y, z, 0, 1},
    };
    for (const float distance : {0.0f, -2.5f, 0.0999998674f}) {
        SCOPED_TRACE("at " + std::to_string(distance));
        rec::reset();
        myTrans = distance;
        texName = 7;
        myDisplay();
        rec::Context &c = rec::current();
        // The window cleared, then the plane drawn with whatever texture texName names, replacing the
        // fragment's colour, moved along the view axis by the distance alone; then shown.
        rec::Context want;
        want.matrixMode = GL_MODELVIEW;
        want.modelview = rec::translation(0, 0, static_cast<double>(distance));
        want.bound = 7;
        want.textures[7];
        want.environment = GL_REPLACE;
        rec::Paint cleared, face, shown;
        face.kind = rec::Paint::face;
        face.corners = plane;
        face.modelview = want.modelview;
        face.projection = want.projection;
        face.shading = want.shading;
        face.texture = 7;
        face.environment = GL_REPLACE;
        shown.kind = rec::Paint::flush;
        want.frame = {cleared, face, shown};
        for (rec::Paint &p : c.frame)
            if (p.kind == rec::Paint::face)
                p.corners = fromCorner(p.corners, plane);
        EXPECT_EQ(rec::describe(c), rec::describe(want));
    }
}

// The stand-in keeps state, not calls: each form of a call the routines might use leaves the same.
TEST(StandIn, EveryFormOfACallLeavesTheSameState)
{
    const auto state = [](const std::function<void()> &calls) {
        rec::reset();
        calls();
        return rec::describeAll();
    };
    const GLfloat linear = GL_LINEAR;
    const GLint nearest = GL_NEAREST;
    EXPECT_EQ(state([] {
                  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLfloat>(GL_LINEAR));
                  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLfloat>(GL_NEAREST));
                  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLfloat>(GL_REPLACE));
                  glMatrixMode(GL_PROJECTION);
                  gluPerspective(90, 1, 1, 30);
                  glMatrixMode(GL_MODELVIEW);
                  glTranslatef(0, 0, -2.5f);
                  glBegin(GL_POLYGON);
                  glTexCoord2f(0, 0);
                  glVertex3f(-1, -1, -1);
                  glTexCoord2f(1, 0);
                  glVertex3f(1, -1, -1);
                  glTexCoord2f(1, 1);
                  glVertex3f(1, 0, -3);
                  glTexCoord2f(0, 1);
                  glVertex3f(-1, 0, -3);
                  glEnd();
                  glFlush();
              }),
              state([&] {
                  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &linear);
                  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &nearest);
                  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
                  glMatrixMode(GL_PROJECTION);
                  glFrustum(-1, 1, -1, 1, 1, 30);
                  glMatrixMode(GL_MODELVIEW);
                  glTranslated(0, 0, -2.5);
                  glBegin(GL_QUADS);
                  glTexCoord2d(0, 0);
                  glVertex3d(-1, -1, -1);
                  glTexCoord2d(1, 0);
                  glVertex3d(1, -1, -1);
                  glTexCoord2d(1, 1);
                  glVertex3d(1, 0, -3);
                  glTexCoord2d(0, 1);
                  glVertex3d(-1, 0, -3);
                  glEnd();
                  glFinish();
              }));
    EXPECT_EQ(state([] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP); }),
              state([] { glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLfloat>(GL_CLAMP)); }));
    rec::reset();
}

}  // namespace
