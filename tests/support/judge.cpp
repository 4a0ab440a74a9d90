// SPDX-License-Identifier: MIT
// The geometry judge; see judge.h.
#include "judge.h"

#include "plane.h"

#include <cmath>
#include <cstdio>

// Checks a picture pixel by pixel against the model's geometry. For each pixel compare() asks the
// model what lies at its centre and around it, skips those where the plane's outline passes close
// by, and counts the colours that do not fit. The background must be clear grey, 127 or 128; the
// plane's own colours are judged only when the texture is point sampled.
bool isGrey(const unsigned char *p)
{
    return p[0] == p[1] && p[1] == p[2] && (p[0] == 127 || p[0] == 128);
}

bool isPure(const unsigned char *p)
{
    return p[0] == p[1] && p[1] == p[2] && (p[0] == 0 || p[0] == 255);
}

namespace {

void note(Comparison &c, int x, int y, const char *what, const unsigned char *px)
{
    // Only the first mismatch is described; the counters carry the rest.
    if (!c.first.empty())
        return;
    char b[160];
    std::snprintf(b, sizeof b, "pixel (%d, %d) is (%d, %d, %d): %s", x, y, px[0], px[1], px[2], what);
    c.first = b;
}

}  // namespace

Comparison compare(const model::ProgramRecord &p, const model::Picture &picture, double distance, bool pointSampled)
{
    Comparison c;
    const double offsets[][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, 1}, {-1, 1}, {1, -1}};
    const int width = picture.width, height = picture.height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            const model::Hit h = model::castPoint(p, width, height, distance, cx, cy);
            // For a pixel on the plane whose right neighbour misses it, n.plane differs from
            // h.plane and edge becomes true; if all nine points hit the same stripe, oneStripe
            // stays true.
            bool edge = false, oneStripe = h.plane;
            for (const auto &o : offsets) {
                const model::Hit n = model::castPoint(p, width, height, distance, cx + o[0], cy + o[1]);
                edge = edge || n.plane != h.plane;
                oneStripe = oneStripe && n.plane && model::stripeAt(p, n.s) == model::stripeAt(p, h.s);
            }
            if (edge)
                continue;
            ++c.judged;
            const unsigned char *px = picture.at(x, y);
            if (!h.plane) {
                if (!isGrey(px)) {
                    ++c.notGrey;
                    note(c, x, y, "off the plane, expected the clear grey", px);
                }
                continue;
            }
            if (!pointSampled)
                continue;
            if (isGrey(px)) {
                ++c.greyOnPlane;
                note(c, x, y, "on the plane, expected black or white", px);
            } else if (!isPure(px)) {
                ++c.notPure;
                note(c, x, y, "point sampled, expected pure black or white", px);
            } else if (oneStripe) {
                // Close to a stripe border either pure colour passes, as a small shift in sampling
                // could pick the next stripe; only well inside a stripe is the exact value
                // demanded.
                ++c.stripesJudged;
                const int want = model::valueAt(p, h.s);
                if (px[0] != want) {
                    ++c.wrongStripe;
                    note(c, x, y, want == 255 ? "expected a white stripe" : "expected a black stripe", px);
                }
            }
        }
    }
    return c;
}
