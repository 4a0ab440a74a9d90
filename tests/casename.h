// SPDX-License-Identifier: MIT
// Names for the cases of a test table: each case's `name`, a phrase, as gtest takes it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

// Letters and digits kept, anything else an underscore.
inline std::string gtestName(const std::string &phrase)
{
    std::string s;
    for (const char c : phrase)
        s += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return s;
}

// For INSTANTIATE_TEST_SUITE_P: names each case of a ValuesIn table by its `name`.
struct ByName {
    template <typename Case> std::string operator()(const ::testing::TestParamInfo<Case> &info) const
    {
        return gtestName(info.param.name);
    }
};
