// SPDX-License-Identifier: MIT
// Preloaded into a program to change how its windows sample their texture, as the environment says
// (sampling.h): once a window's texture is uploaded, by gluBuild2DMipmaps or by glTexImage2D of its
// one level, it sets on the bound texture the minification and magnification filters asked, the
// texture unit's level-of-detail bias (GL 1.4, a state of the window's own context) and anisotropic
// filtering of the degree asked (where the renderer has it, and up to its most). A mipmapped
// minification filter asked of a window that uploads one level would leave its texture incomplete,
// drawn as if untextured: that window's chain is built here instead, as gluBuild2DMipmaps builds the
// mipmapped windows' own. It says what it set, one line a window, on standard error (sampling.h).
// The program itself stays as it is.
#include "sampling.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

static_assert(probe::filterNames[0].value == GL_NEAREST && probe::filterNames[1].value == GL_LINEAR &&
                  probe::filterNames[2].value == GL_NEAREST_MIPMAP_NEAREST &&
                  probe::filterNames[3].value == GL_LINEAR_MIPMAP_NEAREST &&
                  probe::filterNames[4].value == GL_NEAREST_MIPMAP_LINEAR &&
                  probe::filterNames[5].value == GL_LINEAR_MIPMAP_LINEAR,
              "the filters' names stand for GL's own values");

namespace {

using Build = GLint (*)(GLenum, GLint, GLsizei, GLsizei, GLenum, GLenum, const void *);
using Upload = void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *);
using Create = int (*)(const char *);

// A number from the environment; false where the variable is unset or empty. A value that is not a
// number is said and left alone.
bool fromEnvironment(const char *name, double &value)
{
    const char *s = std::getenv(name);
    if (s == nullptr || *s == '\0')
        return false;
    char *end = nullptr;
    value = std::strtod(s, &end);
    if (end == s || *end != '\0') {
        std::fprintf(stderr, "sampling: %s=%s is not a number\n", name, s);
        return false;
    }
    return true;
}

// A filter from the environment; 0 where the variable is unset or empty. A name that is not one of
// the filters the variable takes is said and left alone.
GLenum filterFromEnvironment(const char *name, bool magnification)
{
    const char *s = std::getenv(name);
    if (s == nullptr || *s == '\0')
        return 0;
    const probe::FilterName *f = probe::filterNamed(s);
    if (f == nullptr || (magnification && f->mipmapped)) {
        std::fprintf(stderr, "sampling: %s=%s is not a %s filter\n", name, s,
                     magnification ? "magnification" : "minification");
        return 0;
    }
    return f->value;
}

// What the environment asks, read once.
struct Asked {
    GLenum minFilter = 0, magFilter = 0;  // 0: the program's own
    bool biased = false;
    double bias = 0;
    bool anisotropic = false;
    double degree = 0;
    std::vector<std::string> windows;  // empty: every window
};

const Asked &asked()
{
    static const Asked a = [] {
        Asked r;
        r.minFilter = filterFromEnvironment("FILTERS_MIN_FILTER", false);
        r.magFilter = filterFromEnvironment("FILTERS_MAG_FILTER", true);
        r.biased = fromEnvironment("FILTERS_LOD_BIAS", r.bias);
        r.anisotropic = fromEnvironment("FILTERS_ANISOTROPY", r.degree);
        const char *titles = std::getenv("FILTERS_SAMPLING_WINDOWS");
        for (const char *at = titles; at != nullptr && *at != '\0';) {
            const char *end = std::strchr(at, probe::windowSeparator);
            const std::size_t n = end != nullptr ? static_cast<std::size_t>(end - at) : std::strlen(at);
            if (n > 0)
                r.windows.emplace_back(at, n);
            at = end != nullptr ? end + 1 : at + n;
        }
        return r;
    }();
    return a;
}

// The title of the window being set up. The programs set each window's texture up right after
// glutCreateWindow has made it and its context current (start.cpp), before the next is made, so
// every upload belongs to the window made last.
std::string windowTitle;

bool windowAsked()
{
    const Asked &a = asked();
    if (a.windows.empty())
        return true;
    for (const std::string &w : a.windows)
        if (w == windowTitle)
            return true;
    return false;
}

// While the library builds a chain, the uploads of its levels are the build's, not the program's.
bool building = false;

// Whether the context's extension string names `name` whole (names are separated by spaces).
bool hasExtension(const char *name)
{
    const char *all = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    const std::size_t n = std::strlen(name);
    for (const char *at = all; at != nullptr && (at = std::strstr(at, name)) != nullptr; at += n)
        if ((at == all || at[-1] == ' ') && (at[n] == ' ' || at[n] == '\0'))
            return true;
    return false;
}

void setAnisotropy(GLenum target, int degree)
{
    // The EXT and the ARB (GL 4.6) extensions share their enumerants.
    if (!hasExtension("GL_EXT_texture_filter_anisotropic") && !hasExtension("GL_ARB_texture_filter_anisotropic")) {
        std::fprintf(stderr, probe::samplingMissing, degree);
        std::fputc('\n', stderr);
        return;
    }
    GLfloat most = 0;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
    if (degree < 1 || static_cast<GLfloat>(degree) > most) {
        std::fprintf(stderr, probe::samplingBeyond, degree, static_cast<double>(most));
        std::fputc('\n', stderr);
        return;
    }
    glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<GLfloat>(degree));
    GLfloat back = 0;
    glGetTexParameterfv(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, &back);
    std::fprintf(stderr, probe::samplingSet, degree, static_cast<double>(most), static_cast<double>(back));
    std::fputc('\n', stderr);
}

const char *filterWords(GLint value)
{
    const probe::FilterName *f = probe::filterOf(static_cast<unsigned>(value));
    return f != nullptr ? f->name : "another filter";
}

// The levels the bound texture holds, from its base up to the first missing one. Asking past the
// most levels a texture can have would be a GL error, which -gldebug reports.
int levelsOf(GLenum target)
{
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    int most = 1;
    for (; size > 1; size /= 2)
        ++most;
    int levels = 0;
    for (GLint width = 1; levels < most; ++levels) {
        glGetTexLevelParameteriv(target, levels, GL_TEXTURE_WIDTH, &width);
        if (width <= 0)
            break;
    }
    return levels;
}

// Sets the bound texture of the window being set up, its levels uploaded, as asked.
void setUp(GLenum target, bool builtHere)
{
    const Asked &a = asked();
    const bool here = windowAsked();
    if (here && a.minFilter != 0)
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(a.minFilter));
    if (here && a.magFilter != 0)
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(a.magFilter));
    if (here && a.biased)
        glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, static_cast<GLfloat>(a.bias));
    GLint minFilter = 0, magFilter = 0;
    glGetTexParameteriv(target, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(target, GL_TEXTURE_MAG_FILTER, &magFilter);
    // Asked of no window by name, anisotropy goes where it always went: to the windows that minify
    // through mipmaps.
    const probe::FilterName *min = probe::filterOf(static_cast<unsigned>(minFilter));
    if (a.anisotropic && (a.windows.empty() ? min != nullptr && min->mipmapped : here))
        setAnisotropy(target, static_cast<int>(a.degree));
    if (!here || (a.minFilter == 0 && a.magFilter == 0 && !a.biased))
        return;
    GLfloat bias = 0;
    glGetTexEnvfv(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, &bias);
    std::fprintf(stderr, probe::samplingWindow, windowTitle.c_str(), filterWords(minFilter), filterWords(magFilter),
                 static_cast<double>(bias), levelsOf(target), builtHere ? probe::builtHere : "");
    std::fputc('\n', stderr);
}

Build realBuild()
{
    static const auto next = reinterpret_cast<Build>(dlsym(RTLD_NEXT, "gluBuild2DMipmaps"));
    return next;
}

}  // namespace

extern "C" int glutCreateWindow(const char *title)
{
    static const auto next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "glutCreateWindow"));
    if (next == nullptr) {
        std::fprintf(stderr, "sampling: no glutCreateWindow to wrap\n");
        std::exit(1);
    }
    windowTitle = title != nullptr ? title : "";
    return next(title);
}

extern "C" GLint gluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format,
                                   GLenum type, const void *data)
{
    const Build next = realBuild();
    if (next == nullptr) {
        std::fprintf(stderr, "sampling: no gluBuild2DMipmaps to wrap\n");
        return GLU_INVALID_OPERATION;
    }
    // GLU uploads each level it builds through glTexImage2D, which comes here too.
    building = true;
    const GLint built = next(target, internalFormat, width, height, format, type, data);
    building = false;
    if (built == 0 && target == GL_TEXTURE_2D)
        setUp(target, false);
    return built;
}

extern "C" void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const void *pixels)
{
    static const auto next = reinterpret_cast<Upload>(dlsym(RTLD_NEXT, "glTexImage2D"));
    if (building || target != GL_TEXTURE_2D || level != 0 || border != 0) {
        next(target, level, internalFormat, width, height, border, format, type, pixels);
        return;
    }
    // The program's one level: where a mipmapped minification is asked of this window, the chain of
    // levels below it is built from the same texels, as GLU builds the mipmapped windows' own.
    const probe::FilterName *min = probe::filterOf(asked().minFilter);
    const Build build = realBuild();
    if (windowAsked() && min != nullptr && min->mipmapped && build != nullptr) {
        building = true;
        const GLint built = build(target, internalFormat, width, height, format, type, pixels);
        building = false;
        if (built == 0) {
            setUp(target, true);
            return;
        }
        std::fprintf(stderr, "sampling: the levels of \"%s\" could not be built (GLU's error %d)\n",
                     windowTitle.c_str(), built);
    }
    next(target, level, internalFormat, width, height, border, format, type, pixels);
    setUp(target, false);
}
