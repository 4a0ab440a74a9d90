// SPDX-License-Identifier: MIT
// Pictures as files: PNG for stills (libpng), and the walk as a lossless animated GIF (giflib) of
// grey frames, whose 256 grey levels a GIF's palette holds exactly.
#pragma once

#include "picture.h"

#include <memory>
#include <string>
#include <vector>

namespace xscreen {

using model::Picture;

// Writes an 8-bit RGB PNG; false, with `error` set, on failure.
bool writePng(const std::string &path, const Picture &p, std::string &error);
// Reads a PNG into 8-bit RGB; false, with `error` set, on failure.
bool readPng(const std::string &path, Picture &out, std::string &error);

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

    bool open(const std::string &path, int width, int height, std::string &error);
    // A grey frame of the size given to open, shown for `delay` hundredths of a second.
    bool add(const Picture &frame, int delay, std::string &error);
    bool close(std::string &error);

private:
    struct File;
    std::unique_ptr<File> file_;
    Picture last_;
    int frames_ = 0;
};

// Reads an animated GIF back as the frames a viewer shows, each the whole picture; false, with
// `error` set, on failure.
bool readGif(const std::string &path, std::vector<Picture> &frames, std::vector<int> &delays, std::string &error);

}  // namespace xscreen
