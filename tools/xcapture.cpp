// Window lookup and pixel read-back over Xlib, and PNG output through libpng.
#include "xcapture.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace xcap {

namespace {

// Counts the zero bits below the mask's lowest set bit: 0xff0000 gives 16. The test against 0
// keeps an empty mask from shifting for ever; it gives 0.
int shiftOf(unsigned long mask)
{
    int s = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// Stretches a colour field of whatever width to 0..255. With mask 0xf800 the largest value is 31,
// so a field of 31 becomes 255 and one of 16 becomes 131, rounded down. An empty mask gives 0
// instead of a division by zero.
unsigned char channel(unsigned long pixel, unsigned long mask)
{
    const unsigned long v = (pixel & mask) >> shiftOf(mask);
    const unsigned long max = mask >> shiftOf(mask);
    return max == 0 ? 0 : static_cast<unsigned char>(v * 255 / max);
}

}  // namespace

// The steady clock does not jump when the system time is set, so deadlines hold; only differences
// between two calls mean anything.
long nowMs()
{
    using namespace std::chrono;
    return static_cast<long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void pressKeys(Display *dpy, Window w, const std::vector<unsigned long> &keysyms)
{
    // XTest events carry no window of their own: the server sends them to whichever has the focus,
    // so this must come before the first key.
    XSetInputFocus(dpy, w, RevertToPointerRoot, CurrentTime);
    int n = 0;
    for (const unsigned long k : keysyms) {
        const KeyCode code = XKeysymToKeycode(dpy, k);
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        if (++n % 64 == 0)
            XFlush(dpy);
    }
    // Returns once the server has taken every event, which does not mean that the program has
    // handled them or redrawn.
    XSync(dpy, False);
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Looks only at direct children of the root, so x and y are screen positions. Windows without a
// name are left out, and a failed query gives an empty list.
std::vector<WindowInfo> titledWindows(Display *dpy)
{
    std::vector<WindowInfo> out;
    Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(dpy, root, &root, &parent, &children, &count) == 0)
        return out;
    for (unsigned int i = 0; i < count; ++i) {
        char *name = nullptr;
        if (XFetchName(dpy, children[i], &name) == 0 || name == nullptr)
            continue;
        WindowInfo w;
        w.id = children[i];
        w.title = name;
        XFree(name);
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy, w.id, &a) == 0)
            continue;
        w.x = a.x;
        w.y = a.y;
        w.width = a.width;
        w.height = a.height;
        // IsViewable, unlike IsUnviewable, also requires every ancestor to be mapped.
        w.mapped = a.map_state == IsViewable;
        out.push_back(w);
    }
    if (children != nullptr)
        XFree(children);
    // XQueryTree lists children in stacking order, which a raise changes; sorting by id keeps a
    // window's place in the list.
    std::sort(out.begin(), out.end(), [](const WindowInfo &a, const WindowInfo &b) { return a.id < b.id; });
    return out;
}

std::vector<WindowInfo> mappedWindows(Display *dpy)
{
    std::vector<WindowInfo> all = titledWindows(dpy), out;
    for (const WindowInfo &w : all)
        if (w.mapped)
            out.push_back(w);
    return out;
}

// Leaves the picture untouched when it returns false. The rectangle must lie inside a viewable
// window, or the server answers XGetImage with a BadMatch error.
bool read(Display *dpy, Window w, int x, int y, int width, int height, Picture &out)
{
    if (width <= 0 || height <= 0)
        return false;
    XImage *img =
        XGetImage(dpy, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (img == nullptr)
        return false;
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            const unsigned long p = XGetPixel(img, col, row);
            // Three bytes a pixel, rows without padding: column 3 of row 2 in a picture 10 wide
            // starts at byte 69.
            unsigned char *d = &out.rgb[(static_cast<std::size_t>(row) * width + col) * 3];
            d[0] = channel(p, img->red_mask);
            d[1] = channel(p, img->green_mask);
            d[2] = channel(p, img->blue_mask);
        }
    }
    XDestroyImage(img);
    return true;
}

bool read(Display *dpy, const WindowInfo &w, Picture &out)
{
    return read(dpy, w.id, 0, 0, w.width, w.height, out);
}

// Takes the picture as settled when two successive reads, gapMs apart, are equal. On a timeout it
// returns false, yet still hands over the last picture it managed to read.
bool readSettled(Display *dpy, const WindowInfo &w, Picture &out, int timeoutMs, int gapMs)
{
    const long end = nowMs() + timeoutMs;
    Picture last;
    bool have = read(dpy, w, last);
    while (nowMs() < end) {
        sleepMs(gapMs);
        Picture next;
        if (!read(dpy, w, next)) {
            // A failed read breaks the pair, so two fresh reads must agree after it.
            have = false;
            continue;
        }
        if (have && next == last) {
            out = next;
            return true;
        }
        last = std::move(next);
        have = true;
    }
    out = last;
    return false;
}

bool raiseAndRead(Display *dpy, const WindowInfo &w, Picture &out, int timeoutMs)
{
    // Parts covered by other windows cannot be relied on in a read, so the window goes on top
    // first; the sync makes the pause below start after the raise.
    XRaiseWindow(dpy, w.id);
    XSync(dpy, False);
    // The toolkit redraws on the expose that the raise causes; give it that round trip.
    sleepMs(100);
    return readSettled(dpy, w, out, timeoutMs);
}

bool writePng(const std::string &path, const Picture &p, std::string &error)
{
    std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!f) {
        error = "cannot open " + path + " for writing";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        error = "libpng could not start";
        return false;
    }
    // libpng reports an error in any later call by jumping back here, so this must precede them.
    // The file, opened earlier, is closed by its owner on each return.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "libpng failed writing " + path;
        return false;
    }
    png_init_io(png, f.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = 0; row < p.height; ++row)
        png_write_row(png, const_cast<png_bytep>(p.at(0, row)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Each byte other than a letter or digit becomes a dash and trailing dashes go: "a b!" gives
// "a-b", while "!!" leaves nothing and gives "window". Different titles can share one name.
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

}  // namespace xcap
