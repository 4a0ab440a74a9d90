// SPDX-License-Identifier: MIT
// Preloaded into a real program as a faulty toolkit or interposer would be: the program's special-key
// callback is never registered, so its arrow keys change and draw nothing.
#include <GL/glut.h>

#include <dlfcn.h>

extern "C" void glutSpecialFunc(void (*)(int, int, int))
{
    static const auto next = reinterpret_cast<void (*)(void (*)(int, int, int))>(dlsym(RTLD_NEXT, "glutSpecialFunc"));
    if (next != nullptr)
        next(nullptr);
}
