// SPDX-License-Identifier: MIT
// Stripe texture and per-window filter set-up.
#include "filter.h"

#include <cstdio>
#include <cstring>

GLuint texName;
int dealiasOption;

namespace {

struct FilterSetUp {
    GLenum magFilter;
    GLenum minFilter;
    bool mipmap;  // upload a GLU-built mipmap chain rather than one level
};

// What each filter mode sets up, indexed by FilterMode.
// clang-format off
const FilterSetUp setUps[] = {
    // magnification  minification               mipmap
    {GL_NEAREST,      GL_NEAREST,                false},  // pointSampling
    {GL_LINEAR,       GL_LINEAR,                 false},  // bilinear
    {GL_NEAREST,      GL_NEAREST_MIPMAP_NEAREST, true},   // mipmapNearest
    {GL_LINEAR,       GL_LINEAR_MIPMAP_LINEAR,   true},   // mipmapLinear
};
// clang-format on

// Codes come only from the program's own window table; an unknown one would get point sampling.
const FilterSetUp &setUpFor(int code)
{
    for (int i = 0; i < myProgram.modeCount; ++i)
        if (myProgram.modes[i].code == code)
            return setUps[myProgram.modes[i].mode];
    return setUps[pointSampling];
}

void setParameter(GLenum name, GLenum value)
{
    glTexParameterf(GL_TEXTURE_2D, name, static_cast<GLfloat>(value));
}

}  // namespace

void myImage()
{
    const int n = myProgram.texSize;
    const std::size_t rowBytes = static_cast<std::size_t>(n) * 3;
    // The stripes change only with the column, so every row is the first one again.
    GLubyte *texel = Image;
    for (int j = 0; j < n; ++j) {
        const GLubyte v = (j & myProgram.stripeBit) == 0 ? 255 : 0;
        texel[0] = v;
        texel[1] = v;
        texel[2] = v;
        texel += 3;
    }
    for (int i = 1; i < n; ++i)
        std::memcpy(Image + static_cast<std::size_t>(i) * rowBytes, Image, rowBytes);
}

void myInit()
{
    const int n = myProgram.texSize;
#ifndef FILTERS_WEBGL
    glShadeModel(GL_FLAT);
    glEnable(GL_TEXTURE_2D);
#endif
    myImage();
    // Every window's context is fresh and shares nothing, so each hands out the same first name
    // and the one texName names every window's own texture.
    glGenTextures(1, &texName);
    glBindTexture(GL_TEXTURE_2D, texName);
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);

    const FilterSetUp &f = setUpFor(dealiasOption);
    setParameter(GL_TEXTURE_WRAP_S, GL_REPEAT);
    setParameter(GL_TEXTURE_WRAP_T, GL_REPEAT);
    setParameter(GL_TEXTURE_MAG_FILTER, f.magFilter);
    setParameter(GL_TEXTURE_MIN_FILTER, f.minFilter);

    // A row is 3 * N bytes, a multiple of 4, so the default unpack alignment reads Image as stored.
    if (f.mipmap) {
#ifdef FILTERS_WEBGL
        myWebMipmaps();
#else
        if (gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB, n, n, GL_RGB, GL_UNSIGNED_BYTE, Image) != 0) {
            printf("creating mipmap failed");
            // No line break follows, so flush now: a process ended by a signal would lose it.
            fflush(stdout);
        }
#endif
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, n, n, 0, GL_RGB, GL_UNSIGNED_BYTE, Image);
    }

#ifdef FILTERS_WEBGL
    // WebGL has no such hint: its interpolation is always perspective-correct.
    myWebContext();
#else
    if (myProgram.nicestHint)
        glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
#endif
}
