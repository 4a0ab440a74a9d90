// SPDX-License-Identifier: MIT
// The drawing of the web build, in WebGL (OpenGL ES 2.0), which has neither the fixed pipeline nor
// GLU: one small shader does what the desktop's texture environment does, and the matrices, the
// polygon and the mipmap chain are made here the way Mesa and GLU make them, so that a browser on
// Mesa shows the desktop's very pixels.
#include "filter.h"

#include <cmath>
#include <emscripten/emscripten.h>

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

// GL objects are numbered across all contexts of the page, not per context as on the desktop, so
// every window keeps its own names, by GLUT's window number.
struct WindowObjects {
    GLuint texture;
    GLuint plane;  // the vertex buffer
    GLint matrix;  // the uniform's location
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

}  // namespace

void myWebContext()
{
    WindowObjects &o = objects[current()];
    const GLuint program = glCreateProgram();
    glAttachShader(program, compiled(GL_VERTEX_SHADER, vertexShader));
    glAttachShader(program, compiled(GL_FRAGMENT_SHADER, fragmentShader));
    glBindAttribLocation(program, 0, "position");
    glBindAttribLocation(program, 1, "texCoord");
    glLinkProgram(program);
    glUseProgram(program);
    o.matrix = glGetUniformLocation(program, "matrix");
    o.texture = texName;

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
