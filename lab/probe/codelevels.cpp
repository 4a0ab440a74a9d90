// SPDX-License-Identifier: MIT
// Preloaded into a program to show which mip level each pixel takes: wraps gluBuild2DMipmaps, the
// programs' only mipmap build, builds the chain as asked, then overwrites each level of the bound
// texture with the flat colour coding it (levelcode.h), so that a window's picture reads as the
// level of detail the renderer took. A level-of-detail bias, which makes magnified pixels show and
// plants a fault in the level, is the sampling library's to set (sampling.cpp), preloaded beside
// this one. The program itself stays as it is.
#include "levelcode.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstdio>
#include <dlfcn.h>
#include <vector>

namespace {

using Build = GLint (*)(GLenum, GLint, GLsizei, GLsizei, GLenum, GLenum, const void *);

// Each level k of the texture bound to `target` as one flat colour, the code of k.
void codeLevels(GLenum target)
{
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &height);
    // GLU builds every level down to 1 x 1; asking past the last would be a GL error.
    int levels = 1;
    for (int size = width > height ? width : height; size > 1; size /= 2)
        ++levels;
    if (width <= 0 || height <= 0 || levels > model::maxCodedLevels) {
        std::fprintf(stderr, "levels: a %d x %d texture has no level code\n", width, height);
        return;
    }
    // Rows of 3 bytes a texel, packed: the program's unpack state is left as it was.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    std::vector<unsigned char> texels;
    for (int k = 0; k < levels; ++k) {
        const int w = width >> k > 0 ? width >> k : 1, h = height >> k > 0 ? height >> k : 1;
        const model::Rgb c = model::levelCode(k);
        texels.resize(static_cast<std::size_t>(w) * h * 3);
        for (std::size_t i = 0; i < texels.size(); i += 3) {
            texels[i] = c.r;
            texels[i + 1] = c.g;
            texels[i + 2] = c.b;
        }
        glTexSubImage2D(target, k, 0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    }
    glPopClientAttrib();
}

}  // namespace

extern "C" GLint gluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format,
                                   GLenum type, const void *data)
{
    static const auto next = reinterpret_cast<Build>(dlsym(RTLD_NEXT, "gluBuild2DMipmaps"));
    if (next == nullptr) {
        std::fprintf(stderr, "levels: no gluBuild2DMipmaps to wrap\n");
        return GLU_INVALID_OPERATION;
    }
    const GLint built = next(target, internalFormat, width, height, format, type, data);
    if (built == 0 && target == GL_TEXTURE_2D)
        codeLevels(target);
    return built;
}
