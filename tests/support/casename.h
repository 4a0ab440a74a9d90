// SPDX-License-Identifier: MIT
// Names for the cases of a test table: each case's `name`, a phrase, as gtest takes it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

// Letters and digits kept, anything else an underscore.
inline std::string gtestName(const std::string &phrase)
{
    std::string s;
    for (const char c : phrase)
        s += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return s;
}

// Prints a case of a table by its `name` in test names and messages, where gtest would print its
// bytes: PrintTo beside the case's type, in its namespace.
#define PRINT_CASE_BY_NAME(Case)                                                                                       \
    void PrintTo(const Case &c, std::ostream *os)                                                                      \
    {                                                                                                                  \
        *os << c.name;                                                                                                 \
    }

// For INSTANTIATE_TEST_SUITE_P: names each case of a ValuesIn table by its `name`.
struct ByName {
    template <typename Case> std::string operator()(const ::testing::TestParamInfo<Case> &info) const
    {
        return gtestName(info.param.name);
    }
};
