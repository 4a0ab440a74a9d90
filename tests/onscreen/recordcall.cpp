// SPDX-License-Identifier: MIT
// Preloaded by a test as a user's own preload would be (a GL interposer, a call tracer): says on
// standard error that it saw the program's first glClear, and passes every call on.
#include <GL/gl.h>

#include <cstdio>
#include <dlfcn.h>

extern "C" void glClear(GLbitfield mask)
{
    static const auto next = reinterpret_cast<void (*)(GLbitfield)>(dlsym(RTLD_NEXT, "glClear"));
    static bool said = false;
    if (!said) {
        said = true;
        std::fprintf(stderr, "recordcall: glClear\n");
    }
    next(mask);
}
