// SPDX-License-Identifier: MIT
// Preloaded into a program to change how its mipmapped windows sample their texture: wraps
// gluBuild2DMipmaps, the programs' only mipmap build, builds the chain as asked, and then sets on the
// bound texture anisotropic filtering of the degree in FILTERS_ANISOTROPY (where the renderer has
// it, and up to its most) and, with FILTERS_LOD_BIAS set to a number, the texture unit's
// level-of-detail bias (GL 1.4), as a fault in the level would be. It says what it set, one line a
// window, on standard error (sampling.h). The program itself stays as it is.
#include "sampling.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace {

using Build = GLint (*)(GLenum, GLint, GLsizei, GLsizei, GLenum, GLenum, const void *);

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

}  // namespace

extern "C" GLint gluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format,
                                   GLenum type, const void *data)
{
    static const auto next = reinterpret_cast<Build>(dlsym(RTLD_NEXT, "gluBuild2DMipmaps"));
    if (next == nullptr) {
        std::fprintf(stderr, "sampling: no gluBuild2DMipmaps to wrap\n");
        return GLU_INVALID_OPERATION;
    }
    const GLint built = next(target, internalFormat, width, height, format, type, data);
    if (built != 0 || target != GL_TEXTURE_2D)
        return built;
    double degree = 0, bias = 0;
    if (fromEnvironment("FILTERS_ANISOTROPY", degree))
        setAnisotropy(target, static_cast<int>(degree));
    if (fromEnvironment("FILTERS_LOD_BIAS", bias))
        glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, static_cast<GLfloat>(bias));
    return built;
}
