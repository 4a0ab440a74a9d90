// SPDX-License-Identifier: MIT
// The drawing of the web build, in WebGL (OpenGL ES 2.0), which has neither the fixed pipeline nor
// GLU: one small shader does what the desktop's texture environment does, and the matrices, the
// polygon and the mipmap chain are made here the way Mesa and GLU make them, so that a browser on
// Mesa shows the desktop's very pixels. The page's switches (each window's filters, a bias, the
// anisotropy, the levels coded by colour, the distance) act through the functions at the end; with
// the programs' own settings the drawing is that of the desktop.
#include "filter.h"

#include "levelcode.h"

#include <cmath>
#include <emscripten/emscripten.h>
#include <emscripten/html5_webgl.h>

namespace {

// A projective look-up, as the fixed pipeline's texturing is: the coordinate is a vec4 fed two
// components (r and q default to 0 and 1), so q is an input the compiler cannot fold away.
const char *vertexShader = R"(
attribute vec4 position;
attribute vec4 texCoord;
uniform mat4 matrix;
varying vec4 coord;
void main()
{
    gl_Position = matrix * position;
    coord = texCoord;
}
)";
const char *fragmentShader = R"(
precision highp float;
uniform sampler2D image;
varying vec4 coord;
void main()
{
    gl_FragColor = texture2DProj(image, coord);
}
)";
// The same with a level-of-detail bias, which WebGL has as the look-up's argument only (no texture
// or unit parameter holds one). Used for a bias other than 0 alone, so that the programs' own
// windows run the shader above.
const char *biasedFragmentShader = R"(
precision highp float;
uniform sampler2D image;
uniform float bias;
varying vec4 coord;
void main()
{
    gl_FragColor = texture2DProj(image, coord, bias);
}
)";

// GL_EXT_texture_filter_anisotropic's names, which WebGL's extension of that name shares.
constexpr GLenum maxAnisotropy = 0x84FE;
constexpr GLenum mostAnisotropy = 0x84FF;

// GL objects are numbered across all contexts of the page, not per context as on the desktop, so
// every window keeps its own names, by GLUT's window number.
struct WindowObjects {
    GLuint texture;
    GLuint plane;            // the vertex buffer
    GLint matrix;            // the uniform's location, in the program in use
    GLuint program, biased;  // the shaders without a bias and with one (made once asked for)
    GLint programMatrix, biasedMatrix, bias;
    GLint ownMin, ownMag;  // the filters the program set up
    bool chain;            // the texture holds the mipmap chain, not its first level alone
    bool coded;            // its levels hold the level code, not the stripes
    bool anisotropic;      // its anisotropy was set
};
WindowObjects objects[maxWindows + 1];

// The projection of each window, column after column as GL keeps it, in float as the fixed pipeline
// keeps it.
GLfloat projection[maxWindows + 1][16];

int current()
{
    const int w = glutGetWindow();
    return w >= 1 && w <= maxWindows ? w : 0;
}

GLuint compiled(GLenum type, const char *source)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

bool mipmapped(GLint filter)
{
    return filter != GL_NEAREST && filter != GL_LINEAR;
}

GLuint linked(const char *fragment)
{
    const GLuint program = glCreateProgram();
    glAttachShader(program, compiled(GL_VERTEX_SHADER, vertexShader));
    glAttachShader(program, compiled(GL_FRAGMENT_SHADER, fragment));
    glBindAttribLocation(program, 0, "position");
    glBindAttribLocation(program, 1, "texCoord");
    glLinkProgram(program);
    return program;
}

}  // namespace

void myWebContext()
{
    WindowObjects &o = objects[current()];
    o.program = linked(fragmentShader);
    glUseProgram(o.program);
    o.programMatrix = glGetUniformLocation(o.program, "matrix");
    o.matrix = o.programMatrix;
    o.texture = texName;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &o.ownMin);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &o.ownMag);
    o.chain = mipmapped(o.ownMin);

    // The four-sided polygon as Mesa splits it into triangles, (1, 2, 0) and (2, 3, 0) of the
    // corners myDisplay gives: another split rounds some edge pixels the other way.
    const GLfloat corner[4][5] = {
        // s     t     x      y                   z
        {0.0f, 0.0f, -1.0f, -1.0f, -1.0f},
        {1.0f, 0.0f, 1.0f, -1.0f, -1.0f},
        {1.0f, 1.0f, 1.0f, myProgram.farEdgeY, myProgram.farEdgeZ},
        {0.0f, 1.0f, -1.0f, myProgram.farEdgeY, myProgram.farEdgeZ},
    };
    const int order[6] = {1, 2, 0, 2, 3, 0};
    GLfloat vertices[6][5];
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 5; ++c)
            vertices[i][c] = corner[order[i]][c];
    glGenBuffers(1, &o.plane);
    glBindBuffer(GL_ARRAY_BUFFER, o.plane);
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof vertices[0], reinterpret_cast<void *>(2 * sizeof(GLfloat)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof vertices[0], nullptr);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
}

void myWebMipmaps()
{
    // GLU's chain: each level the box filter of the one before, (a + b + c + d + 2) / 4 a channel,
    // down to 1 x 1. Each level is made over the one before it in Image, which myInit fills anew
    // for every window: a texel is written only once the texels read for it and for every texel
    // before it are.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    int n = myProgram.texSize;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, n, n, 0, GL_RGB, GL_UNSIGNED_BYTE, Image);
    for (int level = 1; n > 1; ++level) {
        const int half = n / 2;
        for (int i = 0; i < half; ++i)
            for (int j = 0; j < half; ++j)
                for (int c = 0; c < 3; ++c) {
                    const GLubyte *top = Image + ((2 * i) * n + 2 * j) * 3 + c;
                    const GLubyte *bottom = top + n * 3;
                    Image[(i * half + j) * 3 + c] =
                        static_cast<GLubyte>((top[0] + top[3] + bottom[0] + bottom[3] + 2) / 4);
                }
        n = half;
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, n, n, 0, GL_RGB, GL_UNSIGNED_BYTE, Image);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void myWebProjection()
{
    // gluPerspective(90.0, 1.0, 1.0, far) as GLU works it out in double, then rounded to float as the
    // fixed pipeline keeps it. The picture is drawn upside down (y negated, which is exact), and the
    // page shows the canvas turned over: so the picture lies in the buffer as it lies in an X
    // window's, top row first, and the 2 x 2 blocks over which a level of detail is worked out group
    // the same pixels as on the desktop.
    const double zNear = 1.0, zFar = myProgram.farPlane, radians = 90.0 / 2 * 3.14159265358979323846 / 180;
    const double cotangent = std::cos(radians) / std::sin(radians);
    GLfloat *m = projection[current()];
    for (int i = 0; i < 16; ++i)
        m[i] = 0.0f;
    m[0] = static_cast<GLfloat>(cotangent / 1.0);
    m[5] = -static_cast<GLfloat>(cotangent);
    m[10] = static_cast<GLfloat>(-(zFar + zNear) / (zFar - zNear));
    m[11] = -1.0f;
    m[14] = static_cast<GLfloat>(-2 * zNear * zFar / (zFar - zNear));
}

void myWebPlane()
{
    const int w = current();
    const WindowObjects &o = objects[w];
    // The projection times the translation by myTrans, in float term by term as the fixed pipeline
    // multiplies its matrices.
    const GLfloat *p = projection[w];
    GLfloat m[16];
    for (int i = 0; i < 12; ++i)
        m[i] = p[i];
    for (int r = 0; r < 4; ++r)
        m[12 + r] = p[r] * 0.0f + p[4 + r] * 0.0f + p[8 + r] * myTrans + p[12 + r] * 1.0f;
    glBindTexture(GL_TEXTURE_2D, o.texture);
    glUniformMatrix4fv(o.matrix, 1, GL_FALSE, m);
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

// The distance the windows were last drawn at, for the page's figures.
extern "C" EMSCRIPTEN_KEEPALIVE float myWebDistance()
{
    return myTrans;
}

namespace {

// Every level of the bound texture (its first alone, or the chain down to 1 x 1) as one flat colour,
// the code of its level, as the lab's level coding overwrites a desktop window's. Made in Image, which
// the stripes are made anew in when they are shown again.
void codedLevels(bool chain)
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLubyte *flat = Image;
    int n = myProgram.texSize;
    for (int level = 0; level == 0 || (chain && n >= 1); ++level, n /= 2) {
        const model::Rgb c = model::levelCode(level);
        for (int i = 0; i < n * n; ++i) {
            flat[i * 3] = c.r;
            flat[i * 3 + 1] = c.g;
            flat[i * 3 + 2] = c.b;
        }
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, n, n, 0, GL_RGB, GL_UNSIGNED_BYTE, flat);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

}  // namespace

// The page's switches of a window: what the program set up unless changed.
extern "C" EMSCRIPTEN_KEEPALIVE int myWebOwnFilter(int window, int magnification)
{
    const int w = window >= 1 && window <= maxWindows ? window : 0;
    return magnification != 0 ? objects[w].ownMag : objects[w].ownMin;
}

// The most anisotropy the browser offers, or 0 where it has no anisotropic filtering.
extern "C" EMSCRIPTEN_KEEPALIVE float myWebMostAnisotropy(int window)
{
    glutSetWindow(window);
    if (!emscripten_webgl_enable_extension(emscripten_webgl_get_current_context(), "EXT_texture_filter_anisotropic"))
        return 0;
    GLfloat most = 0;
    glGetFloatv(mostAnisotropy, &most);
    return most;
}

// Sets a window's sampling and draws it anew. A mipmapped minification filter on a window the program
// uploads one level of needs the chain, built here as the mipmapped windows build theirs; the levels
// coded by colour replace the stripes in every level there is. Anisotropy 0 leaves it unset, as the
// programs do; a bias of 0 runs the programs' own shader.
extern "C" EMSCRIPTEN_KEEPALIVE void myWebSample(int window, int minFilter, int magFilter, float bias, int anisotropy,
                                                 int levels)
{
    if (window < 1 || window > maxWindows || window > myProgram.windowCount)
        return;
    glutSetWindow(window);
    WindowObjects &o = objects[window];
    glBindTexture(GL_TEXTURE_2D, o.texture);
    const bool chain = o.chain || mipmapped(minFilter);
    const bool coded = levels != 0;
    if (chain != o.chain || coded != o.coded) {
        if (coded) {
            codedLevels(chain);
        } else {
            myImage();  // the chain is built over Image
            if (chain)
                myWebMipmaps();
            else
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, myProgram.texSize, myProgram.texSize, 0, GL_RGB,
                             GL_UNSIGNED_BYTE, Image);
        }
        o.chain = chain;
        o.coded = coded;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    // Once set, taken back to 1, GL's own, when the page leaves it off again.
    if (anisotropy >= 1 || o.anisotropic) {
        glTexParameterf(GL_TEXTURE_2D, maxAnisotropy, static_cast<GLfloat>(anisotropy >= 1 ? anisotropy : 1));
        o.anisotropic = true;
    }
    if (bias != 0.0f) {
        if (o.biased == 0) {
            o.biased = linked(biasedFragmentShader);
            o.biasedMatrix = glGetUniformLocation(o.biased, "matrix");
            o.bias = glGetUniformLocation(o.biased, "bias");
        }
        glUseProgram(o.biased);
        glUniform1f(o.bias, bias);
        o.matrix = o.biasedMatrix;
    } else {
        glUseProgram(o.program);
        o.matrix = o.programMatrix;
    }
    glutPostRedisplay();
}

// The plane where `steps` presses of Down from the start put it, by the same sums as the keys make
// (keys.cpp), so that its pixels are the keyed ones; then the window given is drawn anew.
extern "C" EMSCRIPTEN_KEEPALIVE void myWebWalk(int window, int steps)
{
    GLfloat trans = 0.0f;
    for (int i = 0; i < steps; ++i) {
        const GLfloat down = static_cast<GLfloat>(static_cast<double>(trans) - 0.1);
        if (static_cast<double>(down) <= -9.9)
            break;
        trans = down;
    }
    myTrans = trans;
    if (window >= 1 && window <= myProgram.windowCount) {
        glutSetWindow(window);
        glutPostRedisplay();
    }
}
