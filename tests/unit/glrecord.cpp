// SPDX-License-Identifier: MIT
// Recording stand-in for GL, GLU and GLUT; see glrecord.h. Each glutCreateWindow starts a fresh
// context, whose texture names count from 1 again as a real fresh context's do.
#include "glrecord.h"

#include "filter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace rec {

std::vector<std::string> calls;
GLint mipmapResult = 0;
std::vector<unsigned char> lastUpload;
bool printAtMainLoop = false;
int currentWindow = 0;

std::string num(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}

std::string num(int v)
{
    return std::to_string(v);
}

namespace {

GLuint nextTexture = 1;
int windows = 0;

struct EnumName {
    GLenum value;
    const char *name;
};

const EnumName enumNames[] = {
    {GL_FLAT, "GL_FLAT"},
    {GL_SMOOTH, "GL_SMOOTH"},
    {GL_TEXTURE_2D, "GL_TEXTURE_2D"},
    {GL_TEXTURE_WRAP_S, "GL_TEXTURE_WRAP_S"},
    {GL_TEXTURE_WRAP_T, "GL_TEXTURE_WRAP_T"},
    {GL_TEXTURE_MAG_FILTER, "GL_TEXTURE_MAG_FILTER"},
    {GL_TEXTURE_MIN_FILTER, "GL_TEXTURE_MIN_FILTER"},
    {GL_REPEAT, "GL_REPEAT"},
    {GL_CLAMP, "GL_CLAMP"},
    {GL_NEAREST, "GL_NEAREST"},
    {GL_LINEAR, "GL_LINEAR"},
    {GL_NEAREST_MIPMAP_NEAREST, "GL_NEAREST_MIPMAP_NEAREST"},
    {GL_LINEAR_MIPMAP_NEAREST, "GL_LINEAR_MIPMAP_NEAREST"},
    {GL_NEAREST_MIPMAP_LINEAR, "GL_NEAREST_MIPMAP_LINEAR"},
    {GL_LINEAR_MIPMAP_LINEAR, "GL_LINEAR_MIPMAP_LINEAR"},
    {GL_RGB, "GL_RGB"},
    {GL_RGBA, "GL_RGBA"},
    {GL_UNSIGNED_BYTE, "GL_UNSIGNED_BYTE"},
    {GL_PERSPECTIVE_CORRECTION_HINT, "GL_PERSPECTIVE_CORRECTION_HINT"},
    {GL_NICEST, "GL_NICEST"},
    {GL_FASTEST, "GL_FASTEST"},
    {GL_PROJECTION, "GL_PROJECTION"},
    {GL_MODELVIEW, "GL_MODELVIEW"},
    {GL_TEXTURE_ENV, "GL_TEXTURE_ENV"},
    {GL_TEXTURE_ENV_MODE, "GL_TEXTURE_ENV_MODE"},
    {GL_REPLACE, "GL_REPLACE"},
    {GL_MODULATE, "GL_MODULATE"},
    {GL_POLYGON, "GL_POLYGON"},
    {GL_QUADS, "GL_QUADS"},
};

std::string name(GLenum e)
{
    for (const EnumName &n : enumNames)
        if (n.value == e)
            return n.name;
    char b[16];
    std::snprintf(b, sizeof b, "0x%x", e);
    return b;
}

// A float parameter that carries an enumerant is shown by name, so a wrong value shows plainly.
std::string enumOrNumber(GLfloat v)
{
    if (v >= 0 && std::floor(v) == v)
        for (const EnumName &n : enumNames)
            if (static_cast<GLfloat>(n.value) == v)
                return n.name;
    return num(static_cast<double>(v));
}

void log(const std::string &s)
{
    calls.push_back(s);
}

std::string pixelsName(const void *p)
{
    return p == static_cast<const void *>(Image) ? "Image" : "other";
}

void keepUpload(GLsizei w, GLsizei h, const void *p)
{
    const unsigned char *b = static_cast<const unsigned char *>(p);
    lastUpload.assign(b, b + static_cast<std::size_t>(w) * h * 3);
}

template <typename F> std::string fnName(F f, F mine, const char *name)
{
    return f == mine ? name : "other";
}

}  // namespace

void reset()
{
    calls.clear();
    lastUpload.clear();
    mipmapResult = 0;
    nextTexture = 1;
    windows = 0;
    currentWindow = 0;
}

std::vector<std::string> matching(const std::string &prefix, std::size_t from)
{
    std::vector<std::string> out;
    for (std::size_t i = from; i < calls.size(); ++i)
        if (calls[i].compare(0, prefix.size(), prefix) == 0)
            out.push_back(calls[i]);
    return out;
}

}  // namespace rec

using namespace rec;

// GL
void glShadeModel(GLenum mode)
{
    log("glShadeModel(" + name(mode) + ")");
}
void glEnable(GLenum cap)
{
    log("glEnable(" + name(cap) + ")");
}
void glGenTextures(GLsizei n, GLuint *textures)
{
    for (GLsizei i = 0; i < n; ++i)
        textures[i] = nextTexture++;
    log("glGenTextures(" + num(n) + ")");
}
void glBindTexture(GLenum target, GLuint texture)
{
    log("glBindTexture(" + name(target) + ", " + num(static_cast<int>(texture)) + ")");
}
void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a)
{
    log("glClearColor(" + num(r) + ", " + num(g) + ", " + num(b) + ", " + num(a) + ")");
}
void glTexParameterf(GLenum target, GLenum pname, GLfloat param)
{
    log("glTexParameterf(" + name(target) + ", " + name(pname) + ", " + enumOrNumber(param) + ")");
}
void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const GLvoid *pixels)
{
    keepUpload(width, height, pixels);
    log("glTexImage2D(" + name(target) + ", " + num(level) + ", " + name(static_cast<GLenum>(internalFormat)) + ", " +
        num(width) + ", " + num(height) + ", " + num(border) + ", " + name(format) + ", " + name(type) + ", " +
        pixelsName(pixels) + ")");
}
void glHint(GLenum target, GLenum mode)
{
    log("glHint(" + name(target) + ", " + name(mode) + ")");
}
void glViewport(GLint x, GLint y, GLsizei w, GLsizei h)
{
    log("glViewport(" + num(x) + ", " + num(y) + ", " + num(w) + ", " + num(h) + ")");
}
void glMatrixMode(GLenum mode)
{
    log("glMatrixMode(" + name(mode) + ")");
}
void glLoadIdentity()
{
    log("glLoadIdentity()");
}
void glClear(GLbitfield mask)
{
    log(mask == GL_COLOR_BUFFER_BIT ? "glClear(GL_COLOR_BUFFER_BIT)" : "glClear(" + num(static_cast<int>(mask)) + ")");
}
void glTexEnvf(GLenum target, GLenum pname, GLfloat param)
{
    log("glTexEnvf(" + name(target) + ", " + name(pname) + ", " + enumOrNumber(param) + ")");
}
void glTranslatef(GLfloat x, GLfloat y, GLfloat z)
{
    log("glTranslatef(" + num(x) + ", " + num(y) + ", " + num(z) + ")");
}
void glBegin(GLenum mode)
{
    log("glBegin(" + name(mode) + ")");
}
void glTexCoord2f(GLfloat s, GLfloat t)
{
    log("glTexCoord2f(" + num(s) + ", " + num(t) + ")");
}
void glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    log("glVertex3f(" + num(x) + ", " + num(y) + ", " + num(z) + ")");
}
void glEnd()
{
    log("glEnd()");
}
void glFlush()
{
    log("glFlush()");
}

// GLU
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar)
{
    log("gluPerspective(" + num(fovy) + ", " + num(aspect) + ", " + num(zNear) + ", " + num(zFar) + ")");
}
GLint gluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type,
                        const void *data)
{
    keepUpload(width, height, data);
    log("gluBuild2DMipmaps(" + name(target) + ", " + name(static_cast<GLenum>(internalFormat)) + ", " + num(width) +
        ", " + num(height) + ", " + name(format) + ", " + name(type) + ", " + pixelsName(data) + ")");
    return mipmapResult;
}

// GLUT
void glutInit(int *pargc, char **argv)
{
    std::string s = "glutInit(" + num(*pargc);
    for (int i = 0; i < *pargc; ++i)
        s += std::string(", ") + argv[i];
    log(s + ")");
}
void glutInitWindowSize(int w, int h)
{
    log("glutInitWindowSize(" + num(w) + ", " + num(h) + ")");
}
void glutInitWindowPosition(int x, int y)
{
    log("glutInitWindowPosition(" + num(x) + ", " + num(y) + ")");
}
int glutCreateWindow(const char *title)
{
    nextTexture = 1;  // a fresh context
    log(std::string("glutCreateWindow(") + title + ")");
    return ++windows;
}
void glutDisplayFunc(void (*f)())
{
    log("glutDisplayFunc(" + fnName(f, &myDisplay, "myDisplay") + ")");
}
void glutReshapeFunc(void (*f)(int, int))
{
    log("glutReshapeFunc(" + fnName(f, &myReshape, "myReshape") + ")");
}
void glutSpecialFunc(void (*f)(int, int, int))
{
    log("glutSpecialFunc(" + fnName(f, &mySpecial, "mySpecial") + ")");
}
void glutMainLoop()
{
    log("glutMainLoop()");
    if (printAtMainLoop) {
        for (const std::string &c : calls)
            std::printf("%s\n", c.c_str());
        std::exit(0);
    }
}

// A query: not recorded; answers the window a test made current (0, none, by default).
int glutGetWindow()
{
    return rec::currentWindow;
}

// Recorded, so that a redisplay request shows in a test's expectations: a draw asks for one only
// after its window's size changed. A buffer swap is never called.
void glutPostRedisplay()
{
    log("glutPostRedisplay()");
}
void glutSwapBuffers()
{
    log("glutSwapBuffers()");
}
