// SPDX-License-Identifier: MIT
// The lens; see lens.h.
//
// The fit's terms at the pixels of a row: 1, then sin k theta and cos k theta for each fitted odd
// harmonic k. The normal matrix (the terms' products summed over the row's pixels) depends on the
// row's stripes alone, so it is formed and factored once for a row's geometry; a row of pixels then
// costs its projections on the terms and one pass for the residual.
#include "lens.h"

#include "plane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace model {

namespace {

constexpr double pi = 3.14159265358979323846;

// The terms at each pixel in turn, from the first: e^(i theta) is turned by e^(i 2 pi f) from one
// pixel to the next, and taken afresh every few pixels so that the turns' rounding cannot pile up;
// the harmonics follow by turns of e^(2 i theta).
class Terms {
public:
    // Keeps a reference to the stripes, so they must outlive the walk. value_ starts as all ones
    // and fill() writes from index 1 on, so entry 0 stays 1 and serves as the constant term.
    Terms(const RowStripes &s, int harmonics)
        : s_(s), harmonics_(harmonics), x_(s.first), value_(1 + 2 * static_cast<std::size_t>(harmonics), 1.0)
    {
        // The angle by which theta grows from one pixel centre to the next.
        const double step = 2 * pi * s.frequency;
        stepCos_ = std::cos(step);
        stepSin_ = std::sin(step);
        anchor();
    }
    int terms() const { return static_cast<int>(value_.size()); }
    const std::vector<double> &values() const { return value_; }
    int column() const { return x_; }
    void next()
    {
        // The last call of a walk steps to the column one past the run and fills its terms too, so
        // callers test column() before they read values().
        ++x_;
        if ((x_ - s_.first) % 32 == 0) {
            anchor();
            return;
        }
        // Both parts are worked out from the old pair before either is stored; assigning cos_
        // first would spoil the sine.
        const double c = cos_ * stepCos_ - sin_ * stepSin_, s = sin_ * stepCos_ + cos_ * stepSin_;
        cos_ = c;
        sin_ = s;
        fill();
    }

private:
    void anchor()
    {
        const double theta = stripePhaseAt(s_, x_);
        cos_ = std::cos(theta);
        sin_ = std::sin(theta);
        fill();
    }
    void fill()
    {
        // e^(i k theta) for k = 1, 3, 5, ...
        const double c2 = cos_ * cos_ - sin_ * sin_, s2 = 2 * sin_ * cos_;
        // Starts at k = 1 and adds 2 theta on each pass, so k runs 1, 3, 5. The sine goes before
        // the cosine: entries 1 and 2 belong to k = 1, entries 3 and 4 to k = 3. lookAtRow relies
        // on this order when it reads the fundamental.
        double c = cos_, s = sin_;
        for (int h = 0; h < harmonics_; ++h) {
            value_[1 + 2 * static_cast<std::size_t>(h)] = s;
            value_[2 + 2 * static_cast<std::size_t>(h)] = c;
            const double cn = c * c2 - s * s2, sn = s * c2 + c * s2;
            c = cn;
            s = sn;
        }
    }

    const RowStripes &s_;
    int harmonics_;
    int x_;
    double cos_ = 1, sin_ = 0, stepCos_ = 1, stepSin_ = 0;
    std::vector<double> value_;
};

// Factors the m x m symmetric matrix `a` (row after row) in place as L L^T, L lower; false where a
// pivot falls so far below its diagonal entry that the terms cannot be told apart.
bool factor(std::vector<double> &a, int m)
{
    // The matrix is stored row after row, so entry (i, j) sits at i * m + j.
    const auto at = [&](int i, int j) -> double & { return a[static_cast<std::size_t>(i) * m + j]; };
    for (int j = 0; j < m; ++j) {
        // Kept before the subtractions below, because the pivot is judged against its own original
        // size, whatever the row's pixel count.
        const double diagonal = at(j, j);
        double d = diagonal;
        for (int k = 0; k < j; ++k)
            d -= at(j, k) * at(j, k);
        // d is what remains of term j once the earlier terms' share is taken out. Written as a
        // negated comparison, the test also refuses a zero diagonal and NaN. On refusal the matrix
        // is left partly overwritten and must not be used.
        if (!(d > 1e-9 * diagonal))
            return false;
        at(j, j) = std::sqrt(d);
        for (int i = j + 1; i < m; ++i) {
            double v = at(i, j);
            for (int k = 0; k < j; ++k)
                v -= at(i, k) * at(j, k);
            at(i, j) = v / at(j, j);
        }
        // The upper half still holds the symmetric input; clearing it leaves a plain L. Later
        // columns read only entries on or below the diagonal, so nothing still needed is lost.
        for (int k = j + 1; k < m; ++k)
            at(j, k) = 0;
    }
    return true;
}

// Solves L L^T c = b in place.
void solve(const std::vector<double> &l, int m, std::vector<double> &b)
{
    const auto at = [&](int i, int j) { return l[static_cast<std::size_t>(i) * m + j]; };
    // Forward pass, L y = b, from the top: each entry needs those above it already solved.
    for (int i = 0; i < m; ++i) {
        for (int k = 0; k < i; ++k)
            b[static_cast<std::size_t>(i)] -= at(i, k) * b[static_cast<std::size_t>(k)];
        b[static_cast<std::size_t>(i)] /= at(i, i);
    }
    // Backward pass, L^T c = y, from the bottom. The indices are swapped, at(k, i), to read L as
    // its transpose.
    for (int i = m - 1; i >= 0; --i) {
        for (int k = i + 1; k < m; ++k)
            b[static_cast<std::size_t>(i)] -= at(k, i) * b[static_cast<std::size_t>(k)];
        b[static_cast<std::size_t>(i)] /= at(i, i);
    }
}

std::string words(std::size_t n, const char *what)
{
    return std::to_string(n) + " " + what;
}

// Derives the two means from the running sums. addRow and pool call it after every change to the
// sums, so kept and aliasing agree with them; the sums are what must be carried on, never the
// means.
void settle(LensBand &b)
{
    b.kept = b.keptPixels > 0 ? b.keptSum / static_cast<double>(b.keptPixels) : 0;
    b.aliasing = b.pixels > 0 ? b.aliasingSum / static_cast<double>(b.pixels) : 0;
}

}  // namespace

// With texSize 512, stripeBit 16, width 512 and depth 1 this is 512 / (32 * 512) = 0.03125, one
// period every 32 pixels. The width must not be zero.
double stripeFrequency(const ProgramRecord &p, int width, double depth)
{
    // dsigma/dpx = N d / W texels a pixel, over a period of 2B texels.
    return p.texSize * depth / (2.0 * p.stripeBit * width);
}

double stripePhaseAt(const RowStripes &s, int x)
{
    return 2 * pi * s.frequency * (x + 0.5) + s.phase;
}

RowStripes rowStripes(const ProgramRecord &p, int width, int height, double distance, int row)
{
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("the lens of an empty window");
    RowStripes s;
    s.row = row;
    const Hit centre = castPoint(p, width, height, distance, 0.0, row + 0.5);
    // The row is returned with first and end both 0, which rowLens takes as nothing to fit.
    if (!centre.line)
        return s;
    s.line = true;
    s.depth = centre.depth;
    s.frequency = stripeFrequency(p, width, s.depth);
    // theta = pi sigma / B with sigma(0) = N (1 - d) / 2 at the window's left edge.
    const double theta = pi * p.texSize * (1.0 - s.depth) / (2.0 * p.stripeBit);
    // Takes off whole turns: theta = 5 pi gives floor(2.5) = 2 turns and leaves pi. Because floor
    // rounds down, a negative theta, from a depth above 1, also lands at or above 0.
    s.phase = theta - 2 * pi * std::floor(theta / (2 * pi));
    // The pixels wholly on the plane: those whose four corners castPoint puts on it (its outline on
    // screen is convex, so they are one run). Along a pixel edge line castPoint's depth is the same
    // at every column, and s follows as castPoint computes it, to the bit.
    const Hit top = castPoint(p, width, height, distance, 0.0, row),
              bottom = castPoint(p, width, height, distance, 0.0, row + 1);
    // The centre line met the plane but an edge of the row does not, so no pixel lies wholly on
    // it. Depth, frequency and phase stay set while the run stays empty.
    if (!top.line || !bottom.line)
        return s;
    // x counts pixel edges here, not centres, so it runs from 0 to width. With depth 2 and width
    // 100, sx = 0.02 x - 0.5, and the edges from about 25 to 75 are on the plane.
    const auto onPlane = [&](const Hit &edge, int x) {
        const double u = 2.0 * x / width - 1.0;
        const double sx = (edge.depth * u + 1.0) / 2.0;
        return sx >= 0 && sx <= 1;
    };
    const auto corners = [&](int x) { return onPlane(top, x) && onPlane(bottom, x); };
    int first = -1, end = -1;
    // Neighbouring pixels share an edge, so each pixel's right-hand result is carried over as the
    // next one's left.
    bool left = corners(0);
    for (int x = 0; x < width; ++x) {
        const bool right = corners(x + 1);
        if (left && right) {
            if (first < 0)
                first = x;
            end = x + 1;
        }
        left = right;
    }
    if (first >= 0) {
        s.first = first;
        s.end = end;
    }
    return s;
}

// For frequency 0.1 over 100 pixels the limit is 0.5 - 0.005 = 0.495: k = 1 (0.1) and k = 3 (0.3)
// are held, k = 5 (0.5) is not, so the result is 2.
int heldHarmonics(double frequency, std::size_t pixels)
{
    // A frequency of 0 would keep the loop below from ever ending, and no pixels would divide by
    // zero. The negated test catches NaN as well.
    if (!(frequency > 0) || pixels == 0)
        return 0;
    const double below = 0.5 - 0.5 / static_cast<double>(pixels);
    int held = 0;
    for (int k = 1; k * frequency < below; k += 2)
        ++held;
    return held;
}

RowLens rowLens(const RowStripes &s)
{
    RowLens l;
    l.stripes = s;
    // The comparison comes first because a negative difference would turn into a huge unsigned
    // count.
    const std::size_t n = s.end > s.first ? static_cast<std::size_t>(s.end - s.first) : 0;
    if (n == 0) {
        l.skipped = "no pixel wholly on the plane";
        return l;
    }
    // Set before the checks that may refuse the row, so a row skipped for too few pixels still
    // tells how many harmonics it would have had.
    l.harmonics = heldHarmonics(s.frequency, n);
    const int m = 1 + 2 * l.harmonics;
    if (n < lensFewestPixels) {
        l.skipped = words(n, "pixels, fewer than the ") + std::to_string(lensFewestPixels) + " a fit needs";
        return l;
    }
    // At frequency 0.1 a row of 18 pixels holds two harmonics, hence 5 terms needing 20 pixels: it
    // passes the check above and is refused here.
    if (n < lensPixelsPerTerm * static_cast<std::size_t>(m)) {
        l.skipped = words(n, "pixels for ") + words(static_cast<std::size_t>(m), "terms: fewer than ") +
                    std::to_string(lensPixelsPerTerm) + " a term";
        return l;
    }
    // Only the lower half is summed for each pixel, since the products are symmetric; the upper
    // half is copied from it afterwards.
    l.gram.assign(static_cast<std::size_t>(m) * m, 0.0);
    for (Terms t(s, l.harmonics); t.column() < s.end; t.next()) {
        const std::vector<double> &v = t.values();
        for (int i = 0; i < m; ++i)
            for (int j = 0; j <= i; ++j)
                l.gram[static_cast<std::size_t>(i) * m + j] +=
                    v[static_cast<std::size_t>(i)] * v[static_cast<std::size_t>(j)];
    }
    for (int i = 0; i < m; ++i)
        for (int j = i + 1; j < m; ++j)
            l.gram[static_cast<std::size_t>(i) * m + j] = l.gram[static_cast<std::size_t>(j) * m + i];
    if (!factor(l.gram, m)) {
        // A failed factoring leaves a half-written matrix, so it is dropped and the reason
        // recorded; lookAtRow turns the row away on either sign.
        l.gram.clear();
        l.skipped = "its terms cannot be told apart over " + words(n, "pixels");
    }
    return l;
}

// Projects the pixels on the terms, solves for the coefficients with the stored factor, then walks
// the row again to sum the squared residual. A skipped lens gives default figures with fitted
// false, which addRow ignores.
RowFigures lookAtRow(const RowLens &lens, const double *values)
{
    RowFigures f;
    if (!lens.skipped.empty() || lens.gram.empty())
        return f;
    const RowStripes &s = lens.stripes;
    const int m = 1 + 2 * lens.harmonics;
    std::vector<double> c(static_cast<std::size_t>(m), 0.0);
    for (Terms t(s, lens.harmonics); t.column() < s.end; t.next()) {
        // Indexed by the window's column, so the pointer must be to column 0 of the row and not to
        // the first pixel fitted.
        const double y = values[t.column()];
        for (int i = 0; i < m; ++i)
            c[static_cast<std::size_t>(i)] += t.values()[static_cast<std::size_t>(i)] * y;
    }
    solve(lens.gram, m, c);
    double squares = 0;
    for (Terms t(s, lens.harmonics); t.column() < s.end; t.next()) {
        double r = values[t.column()];
        for (int i = 0; i < m; ++i)
            r -= c[static_cast<std::size_t>(i)] * t.values()[static_cast<std::size_t>(i)];
        squares += r * r;
    }
    f.fitted = true;
    f.pixels = static_cast<std::size_t>(s.end - s.first);
    f.mean = c[0];
    f.aliasing = std::sqrt(squares / static_cast<double>(f.pixels));
    if (lens.harmonics > 0) {
        // a sin(theta + shift) = a cos(shift) sin theta + a sin(shift) cos theta.
        f.fundamental = true;
        // The coefficient keeps its sign: a fundamental shifted by more than a quarter period
        // gives a negative share, and one shifted by exactly a quarter gives 0 however strong it
        // is.
        f.kept = c[1] / squareFundamental;
        f.shift = std::atan2(c[2], c[1]);
    }
    return f;
}

Lens lensOf(const ProgramRecord &p, int width, int height, double distance)
{
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("the lens of an empty window");
    Lens l;
    l.width = width;
    l.height = height;
    l.distance = distance;
    // Every row gets an entry, fitted or not, so rows[y] is screen row y.
    l.rows.reserve(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        l.rows.push_back(rowLens(rowStripes(p, width, height, distance, y)));
    return l;
}

void addRow(LensBand &band, double frequency, const RowFigures &f)
{
    if (!f.fitted)
        return;
    // Has to come before the row is counted: lowest starts at 0, which std::min would otherwise
    // keep for good.
    band.lowest = band.rows == 0 ? frequency : std::min(band.lowest, frequency);
    band.highest = band.rows == 0 ? frequency : std::max(band.highest, frequency);
    ++band.rows;
    band.pixels += f.pixels;
    // Weighted by pixels: 100 pixels at 2 and 300 at 6 give (200 + 1800) / 400 = 5, not 4.
    band.aliasingSum += f.aliasing * static_cast<double>(f.pixels);
    if (f.fundamental) {
        band.keptPixels += f.pixels;
        band.keptSum += f.kept * static_cast<double>(f.pixels);
    }
    settle(band);
}

// Adds the sums and takes the means afresh, so the result matches adding the rows one by one. The
// depth edges of `into` are left alone.
void pool(LensBand &into, const LensBand &more)
{
    if (more.rows == 0)
        return;
    into.lowest = into.rows == 0 ? more.lowest : std::min(into.lowest, more.lowest);
    into.highest = into.rows == 0 ? more.highest : std::max(into.highest, more.highest);
    into.rows += more.rows;
    into.pixels += more.pixels;
    into.keptPixels += more.keptPixels;
    into.keptSum += more.keptSum;
    into.aliasingSum += more.aliasingSum;
    settle(into);
}

std::string keptWords(const LensBand &b)
{
    // Tests keptPixels rather than kept, since 0 is also a share that can really be measured.
    if (b.rows == 0 || b.keptPixels == 0)
        return "-";
    char s[32];
    std::snprintf(s, sizeof s, "%.0f %%", 100 * b.kept);
    return s;
}

std::string aliasingWords(const LensBand &b)
{
    if (b.rows == 0)
        return "-";
    char s[32];
    std::snprintf(s, sizeof s, "%.1f", b.aliasing);
    return s;
}

std::string frequencyWords(const LensBand &b)
{
    if (b.rows == 0)
        return "-";
    char s[48];
    std::snprintf(s, sizeof s, "%.2f-%.2f", b.lowest, b.highest);
    return s;
}

WindowLens lookThrough(const ProgramRecord &p, const Lens &lens, const std::vector<double> &values)
{
    // The row pointers taken below rely on this size.
    if (values.size() != static_cast<std::size_t>(lens.width) * lens.height)
        throw std::invalid_argument("a picture of another size than its lens");
    WindowLens w;
    for (const Band &b : bandsOf(p)) {
        LensBand band;
        band.nearDepth = b.nearDepth;
        band.farDepth = b.farDepth;
        w.bands.push_back(band);
    }
    for (const RowLens &row : lens.rows) {
        const RowStripes &s = row.stripes;
        // Rows without a whole pixel on the plane are passed over and not counted as skipped.
        if (s.end <= s.first)
            continue;
        if (!row.skipped.empty()) {
            if (w.skippedRows++ == 0)
                w.skipped = "row " + std::to_string(s.row) + ": " + row.skipped;
            w.skippedPixels += static_cast<std::size_t>(s.end - s.first);
            continue;
        }
        const RowFigures f = lookAtRow(row, &values[static_cast<std::size_t>(s.row) * lens.width]);
        w.rows.push_back({s.row, s.depth, s.frequency, row.harmonics, f});
        addRow(w.all, s.frequency, f);
        // A row whose depth falls in no band still counts in the figures for all depths. Otherwise
        // the index matches the order in which the bands were laid out above.
        const int band = depthBandOf(p, s.depth);
        if (band >= 0)
            addRow(w.bands[static_cast<std::size_t>(band)], s.frequency, f);
    }
    return w;
}

WindowLens lookThrough(const ProgramRecord &p, const Lens &lens, const Picture &shown)
{
    if (shown.width != lens.width || shown.height != lens.height)
        throw std::invalid_argument("a picture of another size than its lens");
    std::vector<double> red(static_cast<std::size_t>(shown.width) * shown.height);
    // The picture holds three values a pixel, red first.
    for (std::size_t i = 0; i < red.size(); ++i)
        red[i] = shown.rgb[i * 3];
    return lookThrough(p, lens, red);
}

// The single rows are not merged: into.rows stays as it was, so byFrequency on a pooled result
// sees only those.
void pool(WindowLens &into, const WindowLens &more)
{
    // An empty target takes its band count from the first lens pooled, so a default WindowLens can
    // start a sum.
    if (into.bands.empty())
        into.bands = std::vector<LensBand>(more.bands.size());
    if (into.bands.size() != more.bands.size())
        throw std::invalid_argument("lenses of two programs pooled");
    for (std::size_t b = 0; b < more.bands.size(); ++b) {
        into.bands[b].nearDepth = more.bands[b].nearDepth;
        into.bands[b].farDepth = more.bands[b].farDepth;
        pool(into.bands[b], more.bands[b]);
    }
    pool(into.all, more.all);
    // Must come before the counts are added, while into.skippedRows still tells whether `into` has
    // a reason of its own.
    if (into.skippedRows == 0)
        into.skipped = more.skipped;
    into.skippedRows += more.skippedRows;
    into.skippedPixels += more.skippedPixels;
}

// Needs a frequency above 0. Floor matters because the logarithms below 1 are negative: 0.3 gives
// about -10.46 and so bin -11, which spans roughly 0.282 to 0.316; truncation would put it in bin
// -10.
int frequencyBin(double frequency)
{
    return static_cast<int>(std::floor(lensBinsPerDecade * std::log10(frequency)));
}

FrequencyBin frequencyBinOf(int bin)
{
    FrequencyBin b;
    b.bin = bin;
    b.low = std::pow(10.0, bin / lensBinsPerDecade);
    b.high = std::pow(10.0, (bin + 1) / lensBinsPerDecade);
    // The geometric mean is the bin's midpoint on the logarithmic scale.
    b.middle = std::sqrt(b.low * b.high);
    return b;
}

std::vector<FrequencyBin> byFrequency(const WindowLens &l)
{
    // The map is ordered by bin number, which gives the result its rising frequencies without a
    // sort.
    std::map<int, FrequencyBin> bins;
    for (const LensRow &r : l.rows) {
        const int bin = frequencyBin(r.frequency);
        auto at = bins.find(bin);
        if (at == bins.end())
            at = bins.emplace(bin, frequencyBinOf(bin)).first;
        addRow(at->second.figures, r.frequency, r.figures);
    }
    std::vector<FrequencyBin> out;
    out.reserve(bins.size());
    for (const auto &b : bins)
        out.push_back(b.second);
    return out;
}

}  // namespace model
