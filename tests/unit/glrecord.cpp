// SPDX-License-Identifier: MIT
// The stand-in for GL, GLU and GLUT; see glrecord.h. Each window the toolkit makes has a context of
// its own, fresh as a real one: its texture names count from 1 again. The entry points take every
// form of a call the routines might use (integer or float parameters, float or double coordinates)
// and leave the same state for the same values.
#include "glrecord.h"

#include "filter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rec {

// Window n of GLUT's numbering sits at index n - 1 of its list of windows, in the order made;
// number 0 stands for no window and has no entry there.
Toolkit toolkit;
// Takes the state of GL calls made while no window is current, so that a call made too early shows
// in the description under "no window" instead of landing in a window's context.
Context windowless;
// Misuse is noted here and nothing is thrown, so one run can gather several faults; describe
// prints them on its last line.
std::vector<std::string> faults;
// Any value but 0 makes gluBuild2DMipmaps return it before it touches a texture, which lets a
// caller play a failed build.
GLint mipmapResult = 0;
// Turns glutMainLoop into a dump of the whole state followed by exit; reset leaves this switch as
// it was.
bool printAtMainLoop = false;

namespace {

int current_ = 0;                                               // the toolkit's current window, 0 for none
int initWidth = 300, initHeight = 300, initX = -1, initY = -1;  // freeglut's defaults

// Between glBegin and glEnd: the primitive, the corners so far, and the texture coordinates that
// the next corner takes.
bool inside = false;
// Set by glBegin and read by glEnd, which needs it to know how many corners make one face.
GLenum primitive = 0;
std::vector<Corner> corners;
// They hold until the next glTexCoord call, so two vertices after a single call get the same
// texture coordinates.
double nextS = 0, nextT = 0;

// One row serves both directions: from value to name in descriptions, and from name to value in
// enumNamed.
struct EnumName {
    GLenum value;
    const char *name;
};

// Searched from the top, and the first match wins, so no two rows may share a value. The
// primitives have small values (GL_TRIANGLES is 4), so valueName would show a parameter of 4 by
// that name.
const EnumName enumNames[] = {
    {GL_FLAT, "GL_FLAT"},
    {GL_SMOOTH, "GL_SMOOTH"},
    {GL_TEXTURE_2D, "GL_TEXTURE_2D"},
    {GL_TEXTURE_WRAP_S, "GL_TEXTURE_WRAP_S"},
    {GL_TEXTURE_WRAP_T, "GL_TEXTURE_WRAP_T"},
    {GL_TEXTURE_MAG_FILTER, "GL_TEXTURE_MAG_FILTER"},
    {GL_TEXTURE_MIN_FILTER, "GL_TEXTURE_MIN_FILTER"},
    {GL_REPEAT, "GL_REPEAT"},
    {GL_CLAMP, "GL_CLAMP"},
    {GL_NEAREST, "GL_NEAREST"},
    {GL_LINEAR, "GL_LINEAR"},
    {GL_NEAREST_MIPMAP_NEAREST, "GL_NEAREST_MIPMAP_NEAREST"},
    {GL_LINEAR_MIPMAP_NEAREST, "GL_LINEAR_MIPMAP_NEAREST"},
    {GL_NEAREST_MIPMAP_LINEAR, "GL_NEAREST_MIPMAP_LINEAR"},
    {GL_LINEAR_MIPMAP_LINEAR, "GL_LINEAR_MIPMAP_LINEAR"},
    {GL_RGB, "GL_RGB"},
    {GL_RGBA, "GL_RGBA"},
    {GL_LUMINANCE, "GL_LUMINANCE"},
    {GL_UNSIGNED_BYTE, "GL_UNSIGNED_BYTE"},
    {GL_PERSPECTIVE_CORRECTION_HINT, "GL_PERSPECTIVE_CORRECTION_HINT"},
    {GL_NICEST, "GL_NICEST"},
    {GL_FASTEST, "GL_FASTEST"},
    {GL_DONT_CARE, "GL_DONT_CARE"},
    {GL_PROJECTION, "GL_PROJECTION"},
    {GL_MODELVIEW, "GL_MODELVIEW"},
    {GL_TEXTURE_ENV, "GL_TEXTURE_ENV"},
    {GL_TEXTURE_ENV_MODE, "GL_TEXTURE_ENV_MODE"},
    {GL_REPLACE, "GL_REPLACE"},
    {GL_MODULATE, "GL_MODULATE"},
    {GL_DECAL, "GL_DECAL"},
    {GL_POLYGON, "GL_POLYGON"},
    {GL_QUADS, "GL_QUADS"},
    {GL_TRIANGLES, "GL_TRIANGLES"},
    {GL_TRIANGLE_FAN, "GL_TRIANGLE_FAN"},
    {GL_DEPTH_TEST, "GL_DEPTH_TEST"},
    {GL_BLEND, "GL_BLEND"},
    {GL_LIGHTING, "GL_LIGHTING"},
    {GL_CULL_FACE, "GL_CULL_FACE"},
};

// Falls back to hexadecimal for a value that the table lacks, so an unexpected enumerant still
// shows in a description or a fault: 0 gives "0x0".
std::string name(GLenum e)
{
    for (const EnumName &n : enumNames)
        if (n.value == e)
            return n.name;
    char b[16];
    std::snprintf(b, sizeof b, "0x%x", e);
    return b;
}

// Nine significant digits are enough to tell any two floats apart. A value that a float holds
// exactly, such as 0.5, prints alike from the float and the double entry points; 0.1f widened to
// double prints as 0.100000001.
std::string number(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}

// A value that carries an enumerant (a filter, a wrap mode) by name, so a wrong one shows plainly.
std::string valueName(double v)
{
    // Only whole values from 0 up can be enumerants: 9729.0 comes out as GL_LINEAR, while 0.5 or
    // -1 goes straight to digits.
    if (v >= 0 && std::floor(v) == v)
        for (const EnumName &n : enumNames)
            if (static_cast<double>(n.value) == v)
                return n.name;
    return number(v);
}

// Records and returns; each caller decides whether to carry on or to give up the call.
void fault(const std::string &what)
{
    faults.push_back(what);
}

// The product a * b of matrices stored by columns, as GL keeps them: the element at a row and
// column is at column * 4 + row. A point meets b first, then a. The result is a new matrix, so a
// caller may assign it over one of the operands.
Matrix times(const Matrix &a, const Matrix &b)
{
    Matrix m{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k)
                m[column * 4 + row] += a[k * 4 + row] * b[column * 4 + k];
    return m;
}

// Every mode but GL_PROJECTION yields the modelview matrix. The reference points into the current
// context, so fetch it anew after the current window changes.
Matrix &currentMatrix()
{
    Context &c = current();
    return c.matrixMode == GL_PROJECTION ? c.projection : c.modelview;
}

// The new matrix goes on the right, as in GL, so the transformation given last acts first on a
// vertex. A mode that is neither of the two is a fault, yet the product still lands in the
// modelview matrix.
void multiply(const Matrix &m)
{
    if (current().matrixMode != GL_PROJECTION && current().matrixMode != GL_MODELVIEW)
        fault("a matrix of mode " + name(current().matrixMode) + " changed");
    Matrix &target = currentMatrix();
    target = times(target, m);
}

// The texture that texture calls reach now: the one bound to GL_TEXTURE_2D.
Texture &boundTexture(GLenum target)
{
    // A wrong target is recorded, but the call still goes to the texture bound to GL_TEXTURE_2D.
    if (target != GL_TEXTURE_2D)
        fault("a texture call for " + name(target));
    Context &c = current();
    // Indexing makes the entry if it is missing, so calls made before any glBindTexture set up
    // texture 0, GL's default one.
    return c.textures[c.bound];
}

// The float and integer forms meet here as doubles, so GL_NEAREST given either way leaves the same
// entry; a later value replaces an earlier one.
void setParameter(GLenum target, GLenum pname, double value)
{
    boundTexture(target).parameters[pname] = value;
}

// Only the mode is kept. Any other target or name is a fault and leaves the mode unchanged.
void setEnvironment(GLenum target, GLenum pname, double value)
{
    if (target != GL_TEXTURE_ENV || pname != GL_TEXTURE_ENV_MODE) {
        fault("a texture environment setting of " + name(target) + " " + name(pname));
        return;
    }
    current().environment = static_cast<GLenum>(value);
}

// GL 1.0's count of components names the format it stands for.
GLenum baseFormat(GLint internalFormat)
{
    // An upload with 3 components and one with GL_RGB must describe alike, so both are stored as
    // GL_RGB; symbolic formats pass through unchanged.
    switch (internalFormat) {
    case 3:
        return GL_RGB;
    case 4:
        return GL_RGBA;
    default:
        return static_cast<GLenum>(internalFormat);
    }
}

// The texels of an upload as R, G, B bytes, read with GL's default unpack alignment of 4; false
// for a format or type the stand-in does not read.
bool unpack(GLsizei width, GLsizei height, GLenum format, GLenum type, const void *pixels, Level &level)
{
    // A count of 0 marks a format that is not read. The checks come before any write to `level`,
    // so a refused upload leaves it untouched.
    int components = format == GL_RGB ? 3 : format == GL_RGBA ? 4 : format == GL_LUMINANCE ? 1 : 0;
    if (components == 0 || type != GL_UNSIGNED_BYTE || pixels == nullptr || width < 0 || height < 0) {
        fault("an upload of " + name(format) + " " + name(type));
        return false;
    }
    // Rows start on multiples of 4 bytes: 5 RGB texels take 15 bytes and round up to 16, while 6
    // luminance texels take 8. RGBA rows need no padding. Stepping by the bare width would shear
    // the picture.
    const std::size_t row = (static_cast<std::size_t>(width) * components + 3) / 4 * 4;
    const unsigned char *from = static_cast<const unsigned char *>(pixels);
    level.width = width;
    level.height = height;
    // The stored texels are packed with no row padding, three bytes each, which is the layout that
    // mipmapChain indexes.
    level.rgb.clear();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Luminance is repeated into R, G and B, and the alpha of RGBA is left out, so the
            // same greys uploaded in any of the three formats give the same bytes.
            const unsigned char *texel = from + y * row + static_cast<std::size_t>(x) * components;
            for (int c = 0; c < 3; ++c)
                level.rgb.push_back(components == 1 ? texel[0] : texel[c]);
        }
    return true;
}

// Copies the matrices, shading and texture settings as they stand now, so later calls cannot alter
// a face already drawn. The texture is held by name only: its texels are described from the
// context, as they are at that time.
void endFace()
{
    Context &c = current();
    Paint p;
    p.kind = Paint::face;
    p.corners = corners;
    p.modelview = c.modelview;
    p.projection = c.projection;
    p.shading = c.shading;
    p.textured = c.enabled.count(GL_TEXTURE_2D) > 0;
    p.texture = c.bound;
    p.environment = c.environment;
    c.frame.push_back(p);
}

// An empty list gives an empty string, and no separator goes before the first word or after the
// last.
std::string joined(const std::vector<std::string> &words, const char *between)
{
    std::string s;
    for (const std::string &w : words)
        s += (s.empty() ? "" : between) + w;
    return s;
}

// Prints row by row although storage is by column: translation(1, 2, 3) reads "1 0 0 1 / 0 1 0 2 /
// 0 0 1 3 / 0 0 0 1".
std::string matrixWords(const Matrix &m)
{
    std::vector<std::string> rows;
    for (int row = 0; row < 4; ++row)
        rows.push_back(number(m[row]) + " " + number(m[4 + row]) + " " + number(m[8 + row]) + " " +
                       number(m[12 + row]));
    return joined(rows, " / ");
}

// A short fingerprint of texels (FNV-1a), so that two levels' data compare in a line.
std::string fingerprint(const std::vector<unsigned char> &bytes)
{
    unsigned long long h = 1469598103934665603ULL;
    for (unsigned char b : bytes) {
        h ^= b;
        // The product wraps modulo 2^64, which unsigned arithmetic defines. Sizes are not hashed,
        // so describe prints width and height beside the fingerprint.
        h *= 1099511628211ULL;
    }
    char s[24];
    std::snprintf(s, sizeof s, "%016llx", h);
    return s;
}

// A clear and a flush are complete within the switch; a face leaves it and goes on to its corners,
// state and matrices.
std::string paintWords(const Paint &p)
{
    switch (p.kind) {
    case Paint::clear:
        return "clear to " + number(p.colour[0]) + " " + number(p.colour[1]) + " " + number(p.colour[2]) + " " +
               number(p.colour[3]);
    case Paint::flush:
        return "flush";
    case Paint::face:
        break;
    }
    std::vector<std::string> cs;
    for (const Corner &c : p.corners)
        cs.push_back("(" + number(c.x) + ", " + number(c.y) + ", " + number(c.z) + ") at (" + number(c.s) + ", " +
                     number(c.t) + ")");
    return "face " + joined(cs, ", ") + "; " + name(p.shading) + ", " +
           (p.textured ? "texture " + std::to_string(p.texture) + " " + name(p.environment) : "untextured") +
           "; modelview " + matrixWords(p.modelview) + "; projection " + matrixWords(p.projection);
}

}  // namespace

Matrix identity()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Elements 12 to 14 are the fourth column, where a matrix stored by columns holds its offset.
Matrix translation(double x, double y, double z)
{
    Matrix m = identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// GL's perspective matrix; opposite planes must differ, or a division is by zero. The -1 in
// element 11 makes w the distance in front of the eye. With near 1 and far 3, elements 10 and 14
// are -2 and -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3 / 3 = 1, the two ends of the depth
// range.
Matrix frustum(double left, double right, double bottom, double top, double zNear, double zFar)
{
    Matrix m{};
    m[0] = 2 * zNear / (right - left);
    m[5] = 2 * zNear / (top - bottom);
    m[8] = (right + left) / (right - left);
    m[9] = (top + bottom) / (top - bottom);
    m[10] = -(zFar + zNear) / (zFar - zNear);
    m[11] = -1;
    m[14] = -2 * zFar * zNear / (zFar - zNear);
    return m;
}

Matrix perspective(double fovy, double aspect, double zNear, double zFar)
{
    // fovy is the full angle in degrees, so dividing by 360 and multiplying by pi both halves it
    // and turns it into radians: 90 becomes pi / 4, whose tangent of 1 puts the top edge at zNear.
    const double halfAngle = fovy / 360.0 * std::acos(-1.0);
    const double top = zNear * std::tan(halfAngle);
    return frustum(-top * aspect, top * aspect, -top, top, zNear, zFar);
}

// GL sets the viewport to the window's size when a context is first made current, so a program
// that never calls glViewport must still show this one.
Context freshContext(int width, int height)
{
    Context c;
    c.viewport = {0, 0, width, height};
    return c;
}

// Call this between scenarios, as the state is global. It drops every window, so a reference taken
// earlier from current or window must not be used afterwards.
void reset()
{
    toolkit = Toolkit{};
    windowless = Context{};
    faults.clear();
    mipmapResult = 0;
    current_ = 0;
    initWidth = 300, initHeight = 300, initX = -1, initY = -1;
    inside = false;
    corners.clear();
}

// glutInit takes modifiable strings, hence the local copy and the null-ended argv. With a count of
// 1 there is no -geometry to find, so the starting size and place stay as they are.
void startWindows(const std::string &program)
{
    std::string name = program;
    char *argv[] = {name.data(), nullptr};
    int argc = 1;
    glutInit(&argc, argv);
    myWindows();
}

void makeCurrent(int which)
{
    // 0 is allowed and selects the windowless context; a number out of range leaves the current
    // window as it was.
    if (which < 0 || which > static_cast<int>(toolkit.windows.size())) {
        fault("no window " + std::to_string(which) + " to make current");
        return;
    }
    current_ = which;
}

int currentWindow()
{
    return current_;
}

// Looked up afresh on each call, so GL calls follow every change of window. Do not keep the
// reference across glutCreateWindow, which adds to the list it points into.
Context &current()
{
    return current_ == 0 ? windowless : toolkit.windows[static_cast<std::size_t>(current_ - 1)].context;
}

// `at` checks the range: for 0 the index wraps to a huge number and std::out_of_range is thrown.
Window &window(int which)
{
    return toolkit.windows.at(static_cast<std::size_t>(which - 1));
}

GLenum enumNamed(const std::string &wanted)
{
    for (const EnumName &n : enumNames)
        if (wanted == n.name)
            return n.value;
    // 0 is no row of the table, so the caller can tell a failure from a found value, and the fault
    // keeps the misspelt name.
    fault("no enumerant named " + wanted);
    return 0;
}

// Halves each side down to 1 x 1, base included: 4 x 2 gives 4 x 2, 2 x 1 and 1 x 1. `base.rgb`
// must hold width * height * 3 bytes. Sides should be powers of two, which gluBuild2DMipmaps
// checks first; an odd side above 1 would lose its last row or column.
std::vector<Level> mipmapChain(const Level &base)
{
    std::vector<Level> chain = {base};
    while (chain.back().width > 1 || chain.back().height > 1) {
        // This reference points into the vector being grown, so it must not be used after the
        // push_back that ends the loop body.
        const Level &above = chain.back();
        Level next;
        next.width = above.width > 1 ? above.width / 2 : 1;
        next.height = above.height > 1 ? above.height / 2 : 1;
        next.internalFormat = above.internalFormat;
        // A side already down to 1 has no second texel, so its step is 0 and the same texel is
        // read twice instead of one past the end.
        const int dx = above.width > 1 ? 1 : 0, dy = above.height > 1 ? 1 : 0;
        for (int y = 0; y < next.height; ++y)
            for (int x = 0; x < next.width; ++x)
                for (int c = 0; c < 3; ++c) {
                    auto at = [&](int ax, int ay) {
                        return above.rgb[(static_cast<std::size_t>(ay) * above.width + ax) * 3 + c];
                    };
                    // Always four terms, so the divisor stays 4. In a level of height 1, texels 10
                    // and 20 sum to 10 + 20 + 10 + 20 = 60 and give 15, their plain average.
                    const int sum =
                        at(2 * x, 2 * y) + at(2 * x + dx, 2 * y) + at(2 * x, 2 * y + dy) + at(2 * x + dx, 2 * y + dy);
                    // Adding 2 rounds to nearest, halves up: 0, 0, 0, 2 give 4 / 4 = 1. Four times
                    // 255 gives 1022 / 4 = 255, so the byte cannot overflow.
                    next.rgb.push_back(static_cast<unsigned char>((sum + 2) / 4));
                }
        chain.push_back(next);
    }
    return chain;
}

// One fact to a line, so that comparing two descriptions line by line points at the setting that
// differs.
std::vector<std::string> describe(const Context &c, const std::string &prefix)
{
    std::vector<std::string> enabled;
    for (GLenum e : c.enabled)
        enabled.push_back(name(e));
    std::vector<std::string> hints;
    // GL_DONT_CARE is GL's initial value for a hint, so asking for it describes the same as never
    // asking.
    for (const auto &h : c.hints)
        if (h.second != GL_DONT_CARE)
            hints.push_back(name(h.first) + " " + name(h.second));
    std::vector<std::string> lines = {
        "shading " + name(c.shading),
        "enabled: " + joined(enabled, ", "),
        "clear colour " + number(c.clearColour[0]) + " " + number(c.clearColour[1]) + " " + number(c.clearColour[2]) +
            " " + number(c.clearColour[3]),
        "hints: " + joined(hints, ", "),
        "viewport " + std::to_string(c.viewport[0]) + " " + std::to_string(c.viewport[1]) + " " +
            std::to_string(c.viewport[2]) + " " + std::to_string(c.viewport[3]),
        "matrix mode " + name(c.matrixMode),
        "modelview " + matrixWords(c.modelview),
        "projection " + matrixWords(c.projection),
        "texture environment " + name(c.environment),
        "texture bound " + std::to_string(c.bound),
    };
    // Includes textures that were only bound, which show as a line with no parameters and no
    // levels.
    for (const auto &t : c.textures) {
        std::vector<std::string> parameters;
        for (const auto &p : t.second.parameters)
            parameters.push_back(name(p.first) + " " + valueName(p.second));
        lines.push_back("texture " + std::to_string(t.first) + ": " + joined(parameters, ", "));
        for (const auto &l : t.second.levels)
            lines.push_back("texture " + std::to_string(t.first) + " level " + std::to_string(l.first) + ": " +
                            std::to_string(l.second.width) + " x " + std::to_string(l.second.height) + " " +
                            name(l.second.internalFormat) + ", border " + std::to_string(l.second.border) +
                            ", texels " + fingerprint(l.second.rgb));
    }
    for (const Paint &p : c.frame)
        lines.push_back("drawn: " + paintWords(p));
    // The prefix goes on last, in one place, so the lines above are built without it.
    for (std::string &l : lines)
        l = prefix + l;
    return lines;
}

std::vector<std::string> describe(const Window &w, int which)
{
    const std::string n = "window " + std::to_string(which);
    std::vector<std::string> lines = {
        n + ": \"" + w.title + "\", " + std::to_string(w.width) + " x " + std::to_string(w.height) + " at " +
            std::to_string(w.x) + ", " + std::to_string(w.y),
        n + " callbacks: display " + w.display + ", reshape " + w.reshape + ", special " + w.special,
        n + std::string(w.redisplay ? " asks to be redrawn" : " asks for nothing"),
    };
    for (const std::string &l : describe(w.context, n + " context: "))
        lines.push_back(l);
    return lines;
}

// Takes its state as arguments rather than from the globals, so a saved copy can be described in
// the same way as the live state.
std::vector<std::string> describe(const Toolkit &t, const Context &noWindow, const std::vector<std::string> &faulted)
{
    std::vector<std::string> lines = {
        std::string("toolkit ") + (t.started ? "started" : "not started") +
            ", command line: " + joined(t.commandLine, " "),
    };
    for (std::size_t i = 0; i < t.windows.size(); ++i)
        for (const std::string &l : describe(t.windows[i], static_cast<int>(i + 1)))
            lines.push_back(l);
    for (const std::string &l : describe(noWindow, "no window: "))
        lines.push_back(l);
    lines.push_back(std::string("event loop ") + (t.looping ? "running" : "not running"));
    lines.push_back("faults: " + joined(faulted, "; "));
    return lines;
}

std::vector<std::string> describeAll()
{
    return describe(toolkit, windowless, faults);
}

}  // namespace rec

using namespace rec;

namespace {

// Names a callback by comparing pointers: a null one reads "none", like a window that never
// registered any, and a function other than the expected one reads "another".
template <typename F> std::string fnName(F f, F mine, const char *name)
{
    return f == nullptr ? "none" : f == mine ? name : "another";
}

// The window callbacks are registered for: the current one.
Window *callbackWindow(const char *call)
{
    // The null result tells the caller to skip its change; without this check, window(0) would
    // throw.
    if (currentWindow() == 0) {
        fault(std::string(call) + " with no current window");
        return nullptr;
    }
    return &window(currentWindow());
}

void corner(double x, double y, double z)
{
    if (!inside) {
        fault("a vertex outside glBegin and glEnd");
        return;
    }
    // The texture coordinates are copied in now, so glTexCoord has to come before the vertex it
    // belongs to.
    corners.push_back({x, y, z, nextS, nextT});
}

}  // namespace

// GL
void glShadeModel(GLenum mode)
{
    current().shading = mode;
}
void glEnable(GLenum cap)
{
    current().enabled.insert(cap);
}
void glDisable(GLenum cap)
{
    current().enabled.erase(cap);
}
void glGenTextures(GLsizei n, GLuint *textures)
{
    // Names count on within the context: a first call for 2 gives 1 and 2, the next gives 3. The
    // textures themselves are made at the first bind.
    for (GLsizei i = 0; i < n; ++i)
        textures[i] = ++current().named;
}
void glBindTexture(GLenum target, GLuint texture)
{
    if (target != GL_TEXTURE_2D)
        fault("a texture bound to " + name(target));
    current().bound = texture;
    current().textures[texture];  // a name bound for the first time makes its texture
}
void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a)
{
    current().clearColour = {r, g, b, a};
}
void glTexParameterf(GLenum target, GLenum pname, GLfloat param)
{
    setParameter(target, pname, param);
}
void glTexParameteri(GLenum target, GLenum pname, GLint param)
{
    setParameter(target, pname, param);
}
void glTexParameterfv(GLenum target, GLenum pname, const GLfloat *params)
{
    // The parameters meant here, filters and wrap modes, hold a single value, so just the first
    // element is read.
    setParameter(target, pname, params[0]);
}
void glTexParameteriv(GLenum target, GLenum pname, const GLint *params)
{
    setParameter(target, pname, params[0]);
}
void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const GLvoid *pixels)
{
    // Unpacked into a local first, so a refused upload leaves the texture's old level in place; a
    // good one replaces that level whole.
    Level l;
    if (!unpack(width, height, format, type, pixels, l))
        return;
    l.internalFormat = baseFormat(internalFormat);
    l.border = border;
    boundTexture(target).levels[level] = l;
}
void glHint(GLenum target, GLenum mode)
{
    current().hints[target] = mode;
}
void glViewport(GLint x, GLint y, GLsizei w, GLsizei h)
{
    current().viewport = {x, y, w, h};
}
void glMatrixMode(GLenum mode)
{
    current().matrixMode = mode;
}
void glLoadIdentity()
{
    currentMatrix() = identity();
}
void glTranslatef(GLfloat x, GLfloat y, GLfloat z)
{
    multiply(translation(x, y, z));
}
void glTranslated(GLdouble x, GLdouble y, GLdouble z)
{
    multiply(translation(x, y, z));
}
void glFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar)
{
    multiply(frustum(left, right, bottom, top, zNear, zFar));
}
void glClear(GLbitfield mask)
{
    // No depth or other buffer is drawn into: only the colour shows.
    if ((mask & GL_COLOR_BUFFER_BIT) == 0)
        return;
    Paint p;
    p.kind = Paint::clear;
    // The colour is copied at the time of the clear, so a glClearColor that comes after it shows
    // in the context but not in this paint.
    p.colour = current().clearColour;
    current().frame.push_back(p);
}
void glTexEnvf(GLenum target, GLenum pname, GLfloat param)
{
    setEnvironment(target, pname, param);
}
void glTexEnvi(GLenum target, GLenum pname, GLint param)
{
    setEnvironment(target, pname, param);
}
void glBegin(GLenum mode)
{
    // After the fault a nested glBegin starts over, and the corners gathered so far are dropped.
    if (inside)
        fault("glBegin inside glBegin and glEnd");
    inside = true;
    primitive = mode;
    corners.clear();
}
void glTexCoord2f(GLfloat s, GLfloat t)
{
    nextS = s;
    nextT = t;
}
void glTexCoord2d(GLdouble s, GLdouble t)
{
    nextS = s;
    nextT = t;
}
void glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    corner(x, y, z);
}
void glVertex3d(GLdouble x, GLdouble y, GLdouble z)
{
    corner(x, y, z);
}
// A polygon and a fan of triangles around its first corner cover the same face; quads and
// triangles make a face of every four or three corners.
void glEnd()
{
    if (!inside) {
        fault("glEnd without glBegin");
        return;
    }
    inside = false;
    // A copy, because endFace reads `corners` and the loop below refills that with one face at a
    // time.
    const std::vector<Corner> all = corners;
    std::size_t each = 0;
    if (primitive == GL_QUADS)
        each = 4;
    else if (primitive == GL_TRIANGLES)
        each = 3;
    else if (primitive == GL_POLYGON || primitive == GL_TRIANGLE_FAN)
        each = all.size();
    else
        fault("a primitive of " + name(primitive));
    // `each` stays 0 for an unknown primitive, and the test for 3 or more keeps that from looping
    // for ever; it also drops a polygon of one or two corners. Corners left over make no face: 9
    // corners of GL_QUADS give two faces.
    for (std::size_t at = 0; each >= 3 && at + each <= all.size(); at += each) {
        corners.assign(all.begin() + static_cast<std::ptrdiff_t>(at),
                       all.begin() + static_cast<std::ptrdiff_t>(at + each));
        endFace();
    }
    corners.clear();
}
// glFinish and glutSwapBuffers come through here too, so a program may end its frame with any of
// the three and leave the same record.
void glFlush()
{
    Paint p;
    p.kind = Paint::flush;
    current().frame.push_back(p);
}
void glFinish()
{
    glFlush();
}

// GLU
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar)
{
    multiply(perspective(fovy, aspect, zNear, zFar));
}
GLint gluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type,
                        const void *data)
{
    // Comes before any check of the arguments, so the chosen failure is returned whatever was
    // passed, and no fault is recorded.
    if (mipmapResult != 0)
        return mipmapResult;
    Level base;
    if (!unpack(width, height, format, type, data, base))
        return GLU_INVALID_ENUM;
    // A power of two shares no bit with the number below it: 64 & 63 is 0, while 48 & 47 is 32.
    // The real GLU would rescale such an image, which is not imitated, so it is refused.
    if ((width & (width - 1)) != 0 || (height & (height - 1)) != 0) {
        fault("mipmaps of a " + std::to_string(width) + " x " + std::to_string(height) + " image, which GLU scales");
        return GLU_INVALID_VALUE;
    }
    base.internalFormat = baseFormat(internalFormat);
    Texture &t = boundTexture(target);
    const std::vector<Level> chain = mipmapChain(base);
    // Writes levels 0 up to the last of the chain; a 64 x 64 image fills 0 to 6.
    for (std::size_t i = 0; i < chain.size(); ++i)
        t.levels[static_cast<int>(i)] = chain[i];
    return 0;
}

// GLUT
void glutInit(int *pargc, char **argv)
{
    toolkit.started = true;
    toolkit.commandLine.assign(argv, argv + *pargc);
    // As freeglut, -geometry WxH+X+Y sets the size and place of the windows made after.
    for (int i = 1; i + 1 < *pargc; ++i)
        if (std::strcmp(argv[i], "-geometry") == 0) {
            int w, h, x, y;
            // Sizes change only if all four numbers are read, so "300x200" without a place is
            // passed over and the earlier values hold.
            if (std::sscanf(argv[i + 1], "%dx%d+%d+%d", &w, &h, &x, &y) == 4) {
                initWidth = w, initHeight = h, initX = x, initY = y;
            }
        }
}
void glutInitWindowSize(int w, int h)
{
    initWidth = w;
    initHeight = h;
}
void glutInitWindowPosition(int x, int y)
{
    initX = x;
    initY = y;
}
int glutCreateWindow(const char *title)
{
    // Recorded as a fault, but the window is made all the same, so the rest of the program can
    // still be examined.
    if (!toolkit.started)
        fault("glutCreateWindow before glutInit");
    Window w;
    w.title = title;
    w.width = initWidth, w.height = initHeight, w.x = initX, w.y = initY;
    // The same word that fnName gives for a null callback, so unset and cleared callbacks describe
    // alike.
    w.display = w.reshape = w.special = "none";
    w.context = freshContext(initWidth, initHeight);
    toolkit.windows.push_back(w);
    // The new window and its context become current.
    makeCurrent(static_cast<int>(toolkit.windows.size()));
    return currentWindow();
}
void glutDisplayFunc(void (*f)())
{
    if (Window *w = callbackWindow("glutDisplayFunc"))
        w->display = fnName(f, &myDisplay, "myDisplay");
}
void glutReshapeFunc(void (*f)(int, int))
{
    if (Window *w = callbackWindow("glutReshapeFunc"))
        w->reshape = fnName(f, &myReshape, "myReshape");
}
void glutSpecialFunc(void (*f)(int, int, int))
{
    if (Window *w = callbackWindow("glutSpecialFunc"))
        w->special = fnName(f, &mySpecial, "mySpecial");
}
void glutMainLoop()
{
    // Returns at once unless printing is asked for, unlike the real event loop, so a caller
    // regains control and can examine the state.
    toolkit.looping = true;
    if (printAtMainLoop) {
        for (const std::string &l : describeAll())
            std::printf("%s\n", l.c_str());
        // The status is 0 even when faults were recorded; they show in the printed lines alone.
        std::exit(0);
    }
}

int glutGetWindow()
{
    return currentWindow();
}

void glutPostRedisplay()
{
    // Only the request is recorded: no callback runs here, so a caller that wants the window drawn
    // must call the display routine itself.
    if (Window *w = callbackWindow("glutPostRedisplay"))
        w->redisplay = true;
}
// A single-buffered window has no back buffer: the toolkit only flushes, as freeglut does.
void glutSwapBuffers()
{
    glFlush();
}
