// SPDX-License-Identifier: MIT
// What the unit tests show a window's measures: the box picture itself, made over value by value,
// as the picture a window would have read back.
#pragma once

#include "picture.h"
#include "reference.h"

#include <vector>

inline model::Picture pictureOf(const model::ExactPicture &e, double (*f)(double))
{
    std::vector<double> v(e.value.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = f(e.value[i]);
    return model::greyPicture(e.width, e.height, v);
}
