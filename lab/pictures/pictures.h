// SPDX-License-Identifier: MIT
// Pictures as files: PNG for stills (libpng), and the walk as a lossless animated GIF (giflib) of
// grey frames, whose 256 grey levels a GIF's palette holds exactly.
#pragma once

#include "picture.h"
#include "result.h"

#include <memory>
#include <string>
#include <vector>

namespace pictures {

using common::Outcome;
using common::Result;
using model::Picture;

// Writes an 8-bit RGB PNG.
Outcome writePng(const std::string &path, const Picture &p);
// Reads a PNG into 8-bit RGB.
Result<Picture> readPng(const std::string &path);

// Whether every pixel is grey (red, green and blue alike): what a grey GIF holds exactly.
bool grey(const Picture &p);

// Writes frames of one size into an animated GIF, one after another, each as the part of it that
// changed since the last frame; loops for ever.
class GifWriter {
public:
    GifWriter();
    ~GifWriter();
    GifWriter(const GifWriter &) = delete;
    GifWriter &operator=(const GifWriter &) = delete;

    Outcome open(const std::string &path, int width, int height);
    // A grey frame of the size given to open, shown for `delay` hundredths of a second.
    Outcome add(const Picture &frame, int delay);
    Outcome close();

private:
    struct File;
    std::unique_ptr<File> file_;
    Picture last_;
    int frames_ = 0;
};

// An animation as a viewer shows it: each frame whole, and how long it stays, in hundredths of a second.
struct Animation {
    std::vector<Picture> frames;
    std::vector<int> delays;
};

// Reads an animated GIF back as the frames a viewer shows.
Result<Animation> readGif(const std::string &path);

// A name fit for a file from a window title: letters and digits kept, anything else a dash.
std::string fileName(const std::string &title);

}  // namespace pictures
