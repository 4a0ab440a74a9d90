// SPDX-License-Identifier: MIT
// What a failed test saved; see failures.h.
#include "failures.h"

#include "pictures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// How many of the last pictures looked at a test keeps.
constexpr std::size_t picturesKept = 16;

}  // namespace

// Keeps in memory what a test has looked at or was given, and writes it to disk only when save()
// is called. Pictures go through a bounded queue, texts into a list without a limit; save() turns
// both into files whose names start with the running test's name. failureFolder() derives a place
// for them from the path of the running binary, or from the current directory if that link cannot
// be read.
std::string failureFolder()
{
    std::error_code e;
    const std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe", e);
    return (e ? std::filesystem::path(".") : binary.parent_path()).string() + "/failures";
}

void FailureReport::keep(const std::string &name, const model::Picture &p)
{
    pictures_.emplace_back(name, p);
    while (pictures_.size() > picturesKept)
        pictures_.pop_front();
}

void FailureReport::keepText(const std::string &name, const std::string &text)
{
    texts_.emplace_back(name, text);
}

void FailureReport::save(const std::string &dir) const
{
    // Null outside a test, so save() has to be called while one is still running.
    const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    const std::string stem = dir + "/" + pictures::fileName(std::string(t->test_suite_name()) + "-" + t->name()) + "-";
    int n = 0;
    for (const auto &p : pictures_) {
        const std::string file = stem + std::to_string(++n) + "-" + pictures::fileName(p.first) + ".png";
        const common::Outcome saved = pictures::writePng(file, p.second);
        if (saved)
            std::printf("saved the window looked at: %s\n", file.c_str());
        else
            std::printf("could not save %s: %s\n", file.c_str(), saved.error().c_str());
    }
    for (const auto &text : texts_) {
        const std::string file = stem + pictures::fileName(text.first) + ".txt";
        std::ofstream f(file);
        f << text.second;
        // Flushed first, so that a failed write shows in the stream's state before the message is
        // chosen.
        std::printf(f.flush() ? "saved: %s\n" : "could not save %s\n", file.c_str());
    }
}
