// SPDX-License-Identifier: MIT
// Preloaded into a real program to make every GLU mipmap build fail, as when GLU runs out of memory.
#include <GL/glu.h>

extern "C" GLint gluBuild2DMipmaps(GLenum, GLint, GLsizei, GLsizei, GLenum, GLenum, const void *)
{
    return GLU_OUT_OF_MEMORY;
}
