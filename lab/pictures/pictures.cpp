// SPDX-License-Identifier: MIT
// Pictures as files; see pictures.h.
#include "pictures.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace pictures {

using common::fail;

// Writes 8-bit RGB with no alpha, rows from the top. Opening the file empties it first, so a
// failure further on leaves a truncated or partial file at the path.
Outcome writePng(const std::string &path, const Picture &p)
{
    // Built before the setjmp below, so the file is closed on each return, the one after a libpng
    // error included.
    std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!f)
        return fail("cannot open " + path + " for writing: " + std::strerror(errno));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return fail("libpng could not start");
    }
    // With no error handlers given above, libpng reports an error by jumping back to here, where
    // setjmp then returns non-zero. It must therefore come before the libpng calls that write.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return fail("libpng failed writing " + path);
    }
    png_init_io(png, f.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = 0; row < p.height; ++row)
        png_write_row(png, const_cast<png_bytep>(p.at(0, row)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The last bytes may still sit in the stdio buffer, and the closing by unique_ptr drops its
    // result. Flushing here is what turns a full disk into a reported failure.
    if (std::fflush(f.get()) != 0)
        return fail("could not write " + path + ": " + std::strerror(errno));
    return {};
}

Result<Picture> readPng(const std::string &path)
{
    Picture out;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        return fail("cannot read " + path + ": " + image.message);
    // Set between the two calls: the first fills in the file's size and own format, the second
    // converts to the format asked for. PNG_IMAGE_SIZE depends on it too: a 300 x 300 picture
    // takes 300 x 300 x 3 = 270000 bytes.
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) == 0) {
        const std::string why = image.message;
        png_image_free(&image);
        return fail("cannot read " + path + ": " + why);
    }
    return out;
}

// True when every pixel's three channels are equal, and for an empty picture. GifWriter::add
// relies on it to take the red channel as the whole pixel.
bool grey(const Picture &p)
{
    for (std::size_t i = 0; i + 2 < p.rgb.size(); i += 3)
        if (p.rgb[i] != p.rgb[i + 1] || p.rgb[i] != p.rgb[i + 2])
            return false;
    return true;
}

namespace {

// giflib gives null for a code it does not know, and a std::string must not be built from null;
// the number stands in then.
std::string gifError(int code)
{
    const char *s = GifErrorString(code);
    return s != nullptr ? s : "error " + std::to_string(code);
}

}  // namespace

// A null gif means that no file is open: before open succeeds and after close. The destructor, add
// and close all go by it. The size is the one given to open, and add holds each frame to it.
struct GifWriter::File {
    GifFileType *gif = nullptr;
    int width = 0, height = 0;
};

GifWriter::GifWriter() : file_(std::make_unique<File>())
{
}

// Closes a file that close was not called for; an error has no way out of a destructor and is
// dropped.
GifWriter::~GifWriter()
{
    if (file_->gif != nullptr) {
        int ignored = 0;
        EGifCloseFile(file_->gif, &ignored);
    }
}

Outcome GifWriter::open(const std::string &path, int width, int height)
{
    int code = 0;
    // Made as any other file the user makes (giflib's own open keeps it to its owner).
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail("cannot write " + path + ": " + std::strerror(errno));
    file_->gif = EGifOpenFileHandle(fd, &code);
    // giflib owns the descriptor only once it has opened it, and closes it with the file; until
    // then it must be closed here.
    if (file_->gif == nullptr) {
        ::close(fd);
        return fail("cannot write " + path + ": " + gifError(code));
    }
    file_->width = width;
    file_->height = height;
    // The loop, delay and transparency extensions belong to GIF89. The version is set before the
    // screen descriptor because the header is written along with that.
    EGifSetGifVersion(file_->gif, true);
    GifColorType levels[256];
    // Palette entry i is grey i, so a pixel's level is its index and readGif gets the same level
    // back.
    for (int i = 0; i < 256; ++i)
        levels[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(i), static_cast<GifByteType>(i)};
    ColorMapObject *map = GifMakeMapObject(256, levels);
    const bool ok = map != nullptr && EGifPutScreenDesc(file_->gif, width, height, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    // Loop for ever (the Netscape extension every viewer reads).
    static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType loop[] = {1, 0, 0};
    if (!ok || EGifPutExtensionLeader(file_->gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(file_->gif, sizeof app, app) != GIF_OK ||
        EGifPutExtensionBlock(file_->gif, sizeof loop, loop) != GIF_OK || EGifPutExtensionTrailer(file_->gif) != GIF_OK)
        return fail("cannot write " + path + ": " + gifError(file_->gif->Error));
    return {};
}

// Appends one frame, storing only its difference from the last one; delay is in hundredths of a
// second. Size and greyness are checked before anything is written, so a refused frame leaves the
// file as it was.
Outcome GifWriter::add(const Picture &frame, int delay)
{
    if (file_->gif == nullptr || frame.width != file_->width || frame.height != file_->height)
        return fail("a frame of another size than the animation's");
    if (!grey(frame))
        return fail("a frame that is not grey, which the animation cannot hold exactly");
    const int w = frame.width, h = frame.height;
    auto level = [](const Picture &p, int x, int y) { return p.at(x, y)[0]; };
    // The part that changed since the last frame (all of the first), where the levels it changed
    // to are shown and, within it, the pixels that stayed as they were are left transparent, if a
    // level the part does not change to is free to stand for "as it was".
    int left = 0, top = 0, right = w, bottom = h;
    if (frames_ > 0) {
        // The box starts inside out, so the first changed pixel sets all four sides; right and
        // bottom are exclusive. Changes at (3, 5) and (7, 6) give left 3, right 8, top 5, bottom
        // 7.
        left = w, top = h, right = 0, bottom = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (level(frame, x, y) != level(last_, x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x + 1);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y + 1);
                }
        if (right <= left) {  // nothing changed: one pixel as it was
            left = top = 0;
            right = bottom = 1;
        }
    }
    bool used[256] = {};
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (frames_ == 0 || level(frame, x, y) != level(last_, x, y))
                used[level(frame, x, y)] = true;
    // Takes the lowest level that no changed pixel needs: if the changes are only to 0 and 255,
    // that is 1. When all 256 are needed there is none, and unchanged pixels are written with
    // their own level, which shows the same picture.
    int transparent = NO_TRANSPARENT_COLOR;
    if (frames_ > 0)
        for (int i = 0; i < 256 && transparent == NO_TRANSPARENT_COLOR; ++i)
            if (!used[i])
                transparent = i;
    GraphicsControlBlock gcb;
    // Each frame must stay on screen, since the next one draws only what differs from it.
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = delay;
    gcb.TransparentColor = transparent;
    GifByteType ext[4];
    const std::size_t extLen = EGifGCBToExtension(&gcb, ext);
    if (EGifPutExtension(file_->gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extLen), ext) != GIF_OK ||
        EGifPutImageDesc(file_->gif, left, top, right - left, bottom - top, false, nullptr) != GIF_OK)
        return fail("cannot write a frame: " + gifError(file_->gif->Error));
    std::vector<GifPixelType> row(static_cast<std::size_t>(right - left));
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const unsigned char v = level(frame, x, y);
            // A transparent level is chosen only from the second frame on, so last_ is not read
            // before it holds a frame.
            row[static_cast<std::size_t>(x - left)] = transparent != NO_TRANSPARENT_COLOR && v == level(last_, x, y)
                                                          ? static_cast<GifPixelType>(transparent)
                                                          : v;
        }
        if (EGifPutLine(file_->gif, row.data(), right - left) != GIF_OK)
            return fail("cannot write a frame: " + gifError(file_->gif->Error));
    }
    last_ = frame;
    ++frames_;
    return {};
}

Outcome GifWriter::close()
{
    int code = 0;
    GifFileType *gif = file_->gif;
    // Cleared before closing, so that the destructor does not close the same file again.
    file_->gif = nullptr;
    if (gif == nullptr || EGifCloseFile(gif, &code) != GIF_OK)
        return fail("cannot finish the animation: " + gifError(code));
    return {};
}

// Replays the frames on one canvas, so each returned frame is a full picture even where the file
// stores only a changed part. frames and delays run in step.
Result<Animation> readGif(const std::string &path)
{
    int code = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &code);
    if (gif == nullptr)
        return fail("cannot read " + path + ": " + gifError(code));
    if (DGifSlurp(gif) != GIF_OK) {
        // Built before the close, which frees the structure holding the error code.
        const std::string why = "cannot read " + path + ": " + gifError(gif->Error);
        DGifCloseFile(gif, &code);
        return fail(why);
    }
    Animation a;
    std::string error;
    Picture canvas;
    canvas.width = gif->SWidth;
    canvas.height = gif->SHeight;
    canvas.rgb.assign(static_cast<std::size_t>(canvas.width) * canvas.height * 3, 0);
    for (int i = 0; i < gif->ImageCount && error.empty(); ++i) {
        const SavedImage &img = gif->SavedImages[i];
        const GifImageDesc &d = img.ImageDesc;
        const ColorMapObject *map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
        GraphicsControlBlock gcb;
        // A frame without a graphics control block counts as having no delay and no transparent
        // colour, and stays on the canvas.
        gcb.DelayTime = 0;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        gcb.DisposalMode = DISPOSE_DO_NOT;
        DGifSavedExtensionToGCB(gif, i, &gcb);
        // The canvas carries over from frame to frame, so disposal modes that restore the
        // background or an earlier picture are refused. The bounds keep the pixel writes below
        // inside the canvas.
        if (map == nullptr || d.Left < 0 || d.Top < 0 || d.Left + d.Width > canvas.width ||
            d.Top + d.Height > canvas.height || d.Interlace || gcb.DisposalMode > DISPOSE_DO_NOT) {
            error = path + ": frame " + std::to_string(i) + " is not one this reader takes";
            break;
        }
        for (int y = 0; y < d.Height && error.empty(); ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int index = img.RasterBits[static_cast<std::size_t>(y) * d.Width + x];
                // Leaves what earlier frames drew. Tested before the palette check, so the
                // transparent index may lie beyond the palette.
                if (index == gcb.TransparentColor)
                    continue;
                if (index >= map->ColorCount) {
                    // The break ends only this row; the outer loops stop on the error text, and
                    // the frames gathered so far are dropped.
                    error = path + ": frame " + std::to_string(i) + " has a colour outside its palette";
                    break;
                }
                unsigned char *px = &canvas.rgb[(static_cast<std::size_t>(d.Top + y) * canvas.width + d.Left + x) * 3];
                px[0] = map->Colors[index].Red;
                px[1] = map->Colors[index].Green;
                px[2] = map->Colors[index].Blue;
            }
        a.frames.push_back(canvas);
        a.delays.push_back(gcb.DelayTime);
    }
    DGifCloseFile(gif, &code);
    if (!error.empty())
        return fail(error);
    return a;
}

// Turns each character other than a letter or digit into a dash, then trims dashes from the end:
// "mipmap(nearest)" becomes "mipmap-nearest-", then "mipmap-nearest". A title with nothing left
// gives "window".
std::string fileName(const std::string &title)
{
    std::string s;
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold.
    for (const char c : title)
        s += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    while (!s.empty() && s.back() == '-')
        s.pop_back();
    return s.empty() ? "window" : s;
}

}  // namespace pictures
