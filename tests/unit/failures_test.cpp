// SPDX-License-Identifier: MIT
// What a failed on-screen test saves for its report: the newest sixteen pictures it looked at, in
// the order looked at, and its texts, as files named for the test.
#include "failures.h"

#include "pictures.h"
#include "process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

TEST(FailureReport, SavesTheNewestPicturesInOrderAndTheTexts)
{
    const process::TempDir tmp("/tmp/filters-failures-");
    ASSERT_FALSE(tmp.path().empty());
    const std::string dir = tmp.path() + "/failures";
    FailureReport report;
    for (int i = 1; i <= 20; ++i) {
        model::Picture p;
        p.width = i;
        p.height = 1;
        p.rgb.assign(static_cast<std::size_t>(i) * 3, 128);
        report.keep("point sampling", p);
    }
    report.keepText("the program's output", "creating mipmap failed");
    report.save(dir);

    const std::string stem = dir + "/FailureReport-SavesTheNewestPicturesInOrderAndTheTexts-";
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 17) << "sixteen pictures and a text";
    for (int n = 1; n <= 16; ++n) {
        const common::Result<model::Picture> p =
            pictures::readPng(stem + std::to_string(n) + "-" + pictures::fileName("point sampling") + ".png");
        ASSERT_TRUE(p.ok()) << p.error();
        EXPECT_EQ(p->width, n + 4) << "picture " << n << " is not the " << n << "th of the newest sixteen";
    }
    std::ifstream text(stem + pictures::fileName("the program's output") + ".txt");
    std::stringstream said;
    said << text.rdbuf();
    EXPECT_EQ(said.str(), "creating mipmap failed");
}

}  // namespace
