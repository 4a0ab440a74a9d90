// Geometry of the plane as each program draws it, for judging read-back pixels.
#include "scene.h"

#include "expected.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#ifndef FILTERGRID_PATH
#define FILTERGRID_PATH "filtergrid"
#endif
#ifndef FILTERROW_PATH
#define FILTERROW_PATH "filterrow"
#endif

namespace {

// The filter a window shows, from the filters its mode code must set.
Filter filterOf(const Expected &e, int code)
{
    for (const ExpectedFilter &f : e.filters) {
        if (f.code != code)
            continue;
        // Without mipmaps the magnification filter decides; with them the minification filter
        // does, since it governs how levels are chosen. A string other than the one compared falls
        // to the second choice.
        if (!f.mipmap)
            return f.magFilter == "GL_LINEAR" ? Filter::bilinear : Filter::point;
        return f.minFilter == "GL_NEAREST_MIPMAP_NEAREST" ? Filter::mipmapNearest : Filter::mipmapLinear;
    }
    throw std::runtime_error(e.name + " has no filter for code " + std::to_string(code));
}

Scene sceneOf(const Expected &e, const char *path)
{
    // Initialised by position, so the order must follow Scene's members; swapping two of the same
    // type, such as farEdgeY and farEdgeZ, would still compile.
    Scene s{e.name, path, {}, e.texSize, e.stripeWidth, e.farEdgeY, e.farEdgeZ, e.farPlane};
    for (const ExpectedWindow &w : e.windows)
        s.windows.push_back({w.title, w.width, w.height, w.x, w.y, filterOf(e, w.code)});
    return s;
}

}  // namespace

const Scene &filtergridScene()
{
    // Built on the first call and kept to the end of the program, because the test parameters are
    // pointers to this object.
    static const Scene s = sceneOf(filtergridExpected, FILTERGRID_PATH);
    return s;
}

const Scene &filterrowScene()
{
    static const Scene s = sceneOf(filterrowExpected, FILTERROW_PATH);
    return s;
}

Hit castPixel(const Scene &scene, int width, int height, double trans, double px, double py)
{
    // 90 degree field of view and aspect 1.0: a pixel's normalised coordinates are the slopes of
    // its eye ray (u, v, -1), whatever the window's shape.
    const double u = 2.0 * px / width - 1.0;
    // Rows count downwards but v points up: the top border gives 1, the middle 0 and the bottom
    // border -1.
    const double v = 1.0 - 2.0 * py / height;
    // The plane: x = -1 + 2s, y = -1 + (farY + 1)t, z = -1 + trans + (farZ + 1)t.
    const double a = scene.farY + 1.0, b = scene.farZ + 1.0;
    Hit h;
    // Comes from putting y = v * depth into the plane's equations and solving for t. With farY 0,
    // farZ -3 and trans 0, a is 1 and b is -2; v = -0.5 gives denom 2, t 0.25 and depth 1.5, and y
    // is -0.75 both ways.
    const double denom = a + v * b;
    // The ray runs parallel to the plane, so the default Hit, with plane false, is returned
    // instead of dividing by almost zero.
    if (std::fabs(denom) < 1e-12)
        return h;
    h.t = (v * (1.0 - trans) + 1.0) / denom;
    h.depth = 1.0 - trans - b * h.t;
    h.s = (h.depth * u + 1.0) / 2.0;
    // Depth 1.0 is the near clipping plane. At trans 0.1 the near edge would lie at depth 0.9, so
    // that strip counts as background. Rays above the far edge fall out through t.
    h.plane = h.t >= 0 && h.t <= 1 && h.s >= 0 && h.s <= 1 && h.depth >= 1.0 && h.depth <= scene.farPlane;
    return h;
}

double farEdgeRow(const Scene &scene, int height, double trans)
{
    // The far edge has y = farY at depth -(farZ + trans); the next line inverts castPixel's v. A
    // farY of 0 gives v 0, the middle row at any distance.
    const double v = scene.farY / -(scene.farZ + trans);
    return (1.0 - v) / 2.0 * height;
}

bool isGrey(const unsigned char *p)
{
    return p[0] == p[1] && p[1] == p[2] && (p[0] == 127 || p[0] == 128);
}

bool isPure(const unsigned char *p)
{
    return p[0] == p[1] && p[1] == p[2] && (p[0] == 0 || p[0] == 255);
}

namespace {

int stripeOf(const Scene &scene, double s)
{
    const int texel = static_cast<int>(std::floor(s * scene.texSize));
    return texel / scene.stripeWidth;
}

void note(Comparison &c, int x, int y, const char *what, const unsigned char *p)
{
    // Only the first mismatch is kept, in row order from the top.
    if (!c.first.empty())
        return;
    char b[160];
    std::snprintf(b, sizeof b, "pixel (%d, %d) is (%d, %d, %d): %s", x, y, p[0], p[1], p[2], what);
    c.first = b;
}

}  // namespace

Comparison compare(const Scene &scene, const xcap::Picture &p, double trans, bool pointSampled)
{
    Comparison c;
    const double offsets[][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, 1}, {-1, 1}, {1, -1}};
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            const Hit h = castPixel(scene, p.width, p.height, trans, cx, cy);
            // Starting from h.plane means a background pixel never counts as lying in one stripe.
            bool edge = false, oneStripe = h.plane;
            for (const auto &o : offsets) {
                const Hit n = castPixel(scene, p.width, p.height, trans, cx + o[0], cy + o[1]);
                // Neighbours are cast even beyond the picture's border. At distance 0 the near
                // edge lies on the bottom border, so the bottom row counts as edge and is skipped.
                edge = edge || n.plane != h.plane;
                // The && order matters: stripeOf runs only when both hits are on the plane, where
                // s lies within 0 to 1.
                oneStripe = oneStripe && n.plane && stripeOf(scene, n.s) == stripeOf(scene, h.s);
            }
            if (edge)
                continue;
            ++c.judged;
            const unsigned char *px = p.at(x, y);
            if (!h.plane) {
                if (!isGrey(px)) {
                    ++c.notGrey;
                    note(c, x, y, "off the plane, expected the clear grey", px);
                }
                continue;
            }
            // Blending filters may produce any grey on the plane, so for them only the background
            // is judged.
            if (!pointSampled)
                continue;
            // Grey is tested before purity, so the clear colour showing through counts as a
            // missing plane, not an impure texel. The chain gives each pixel at most one fault.
            if (isGrey(px)) {
                ++c.notPlane;
                note(c, x, y, "on the plane, expected black or white", px);
            } else if (!isPure(px)) {
                ++c.notPure;
                note(c, x, y, "point sampled, expected pure black or white", px);
            } else if (oneStripe) {
                ++c.stripesJudged;
                // Stripe 0 and the other even stripes are white, the odd ones black.
                const unsigned char want = stripeOf(scene, h.s) % 2 == 0 ? 255 : 0;
                if (px[0] != want) {
                    ++c.wrongStripe;
                    note(c, x, y, want == 255 ? "expected a white stripe" : "expected a black stripe", px);
                }
            }
        }
    }
    return c;
}

std::vector<const unsigned char *> planeRegion(const Scene &scene, const xcap::Picture &p, double trans,
                                               double nearDepth, double farDepth)
{
    // The pointers lead into p's pixels, so p must outlive their use. A temporary picture works
    // only when the result is consumed in the same expression, as in stats(planeRegion(...)).
    std::vector<const unsigned char *> out;
    for (int y = 1; y + 1 < p.height; ++y) {
        for (int x = 1; x + 1 < p.width; ++x) {
            bool inside = true;
            // Keeps a pixel only if its whole 3 x 3 block hits the plane; the loops stop at the
            // first miss.
            for (int dy = -1; dy <= 1 && inside; ++dy)
                for (int dx = -1; dx <= 1 && inside; ++dx)
                    inside = castPixel(scene, p.width, p.height, trans, x + 0.5 + dx, y + 0.5 + dy).plane;
            const Hit h = castPixel(scene, p.width, p.height, trans, x + 0.5, y + 0.5);
            if (inside && h.depth >= nearDepth && h.depth <= farDepth)
                out.push_back(p.at(x, y));
        }
    }
    return out;
}

Stats stats(const std::vector<const unsigned char *> &pixels)
{
    Stats s;
    s.count = pixels.size();
    // Avoids dividing by zero; an empty region yields all zeros.
    if (pixels.empty())
        return s;
    double sum = 0, sum2 = 0;
    for (const unsigned char *p : pixels) {
        // Mean and spread use the red channel alone, which suffices for grey pixels.
        const double v = p[0];
        sum += v;
        sum2 += v * v;
        // The shares are first summed as counts, then divided by n below. A value of 10 is neither
        // pure nor intermediate, and 127 is grey but not intermediate.
        s.pure += isPure(p);
        s.grey += isGrey(p);
        s.intermediate += p[0] >= 16 && p[0] <= 239 && !isGrey(p);
        s.mipGrey += isPure(p) || isGrey(p);
    }
    const double n = static_cast<double>(pixels.size());
    s.mean = sum / n;
    // Mean of squares minus squared mean; rounding can push it just below zero for a uniform
    // region, hence the clamp before sqrt. Equal numbers of 0 and 255 give 32512.5 - 16256.25, so
    // 127.5.
    s.stddev = std::sqrt(std::max(0.0, sum2 / n - s.mean * s.mean));
    s.pure /= n;
    s.grey /= n;
    s.intermediate /= n;
    s.mipGrey /= n;
    return s;
}
