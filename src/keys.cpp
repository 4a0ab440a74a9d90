// SPDX-License-Identifier: MIT
// Distance keys: up and down arrows move the plane 0.1 nearer or farther, within bounds.
#include "filter.h"

namespace {
constexpr double step = 0.1;
constexpr double nearBound = 0.1;  // a new distance must stay below this
constexpr double farBound = -9.9;  // and above this
}  // namespace

void mySpecial(int key, int, int)
{
    // Both candidates are rounded to float before the bounds are checked in double; that rounding
    // decides where a walk stops (Up at the start is refused, a walk back ends just under 0.1).
    const GLfloat up = static_cast<GLfloat>(static_cast<double>(myTrans) + step);
    const GLfloat down = static_cast<GLfloat>(static_cast<double>(myTrans) - step);
    if (key == GLUT_KEY_UP && static_cast<double>(up) < nearBound) {
        myTrans = up;
        myDisplay();  // draws into the current window: the one that received the key
        return;
    }
    if (key == GLUT_KEY_DOWN && static_cast<double>(down) > farBound) {
        myTrans = down;
        myDisplay();
    }
}
