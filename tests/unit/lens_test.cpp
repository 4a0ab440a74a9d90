// SPDX-License-Identifier: MIT
// The lens on made-up rows whose answer is known: the stripes sampled as the pixel grid can hold
// them, the same through known blurs, shifted, with a tone the stripes do not have, the whole square
// wave averaged over each pixel, and rows too short to fit; the rows' stripes against the cast; and
// a window's figures by band.
#include "lens.h"

#include "casename.h"
#include "plane.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double grey = 127.5;

// A made-up row of `pixels` pixels, all on the plane, with stripes of `frequency` and `phase`.
model::RowStripes madeUp(double frequency, int pixels, double phase = 0.7)
{
    model::RowStripes s;
    s.line = true;
    s.depth = 1;
    s.frequency = frequency;
    s.phase = phase;
    s.first = 0;
    s.end = pixels;
    return s;
}

// The stripes along a row as the pixel grid can hold them: the constant and each odd harmonic below
// half a cycle per pixel, the k-th scaled by `response` at k f and shifted by k `shift`.
std::vector<double> heldWave(const model::RowStripes &s, const std::function<double(double)> &response,
                             double shift = 0)
{
    const int held = model::heldHarmonics(s.frequency, static_cast<std::size_t>(s.end - s.first));
    std::vector<double> v(static_cast<std::size_t>(s.end), grey);
    for (int x = s.first; x < s.end; ++x)
        for (int k = 1; k < 2 * held; k += 2)
            v[static_cast<std::size_t>(x)] += model::squareFundamental / k * response(k * s.frequency) *
                                              std::sin(k * (model::stripePhaseAt(s, x) + shift));
    return v;
}

double whole(double)
{
    return 1;
}

double sinc(double f)
{
    return f == 0 ? 1 : std::sin(pi * f) / (pi * f);
}

struct WaveCase {
    const char *name;
    double frequency;
    int pixels;
    int harmonics;  // held
};
PRINT_CASE_BY_NAME(WaveCase)

// clang-format off
const WaveCase waves[] = {
    {"near the viewer",        0.062, 512, 4},
    {"filterrow's first rows", 0.107, 300, 2},
    {"a third harmonic held",  0.16,  200, 2},
    {"the fundamental alone",  0.23,  150, 1},
    {"near the grid's limit",  0.47,   64, 1},
};
// clang-format on

class HeldWave : public ::testing::TestWithParam<WaveCase> {};

TEST_P(HeldWave, KeepsAllAndAliasesNothing)
{
    const WaveCase &c = GetParam();
    const model::RowLens lens = model::rowLens(madeUp(c.frequency, c.pixels));
    ASSERT_EQ(lens.skipped, "");
    EXPECT_EQ(lens.harmonics, c.harmonics);
    const model::RowFigures f = model::lookAtRow(lens, heldWave(lens.stripes, whole).data());
    ASSERT_TRUE(f.fitted);
    ASSERT_TRUE(f.fundamental);
    EXPECT_EQ(f.pixels, static_cast<std::size_t>(c.pixels));
    EXPECT_NEAR(f.kept, 1, 1e-9);
    EXPECT_NEAR(f.shift, 0, 1e-9);
    EXPECT_NEAR(f.mean, grey, 1e-9);
    EXPECT_LT(f.aliasing, 1e-9);
}

TEST_P(HeldWave, RoundedToWholeLevelsAliasesOnlyTheRounding)
{
    // As a window's read-back pixels hold it, in whole levels (beyond 0 and 255 where the held
    // harmonics overshoot the stripes' edges).
    const WaveCase &c = GetParam();
    const model::RowLens lens = model::rowLens(madeUp(c.frequency, c.pixels));
    std::vector<double> v = heldWave(lens.stripes, whole);
    for (double &x : v)
        x = std::round(x);
    const model::RowFigures f = model::lookAtRow(lens, v.data());
    ASSERT_TRUE(f.fitted);
    EXPECT_NEAR(f.kept, 1, 0.005);
    // Rounding leaves at most half a level, about 0.29 rms when spread evenly.
    EXPECT_LT(f.aliasing, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Rows, HeldWave, ::testing::ValuesIn(waves), ByName());

// A blur and its response: what it multiplies a sinusoid of frequency f (cycles per pixel) by.
struct BlurCase {
    const char *name;
    double (*response)(double f);
};
PRINT_CASE_BY_NAME(BlurCase)

double box(double f)
{
    return sinc(f);
}
double tent(double f)
{
    return sinc(f) * sinc(f);
}
double gaussian(double f)
{
    const double sigma = 0.5;  // pixels, as Mesa's anisotropic kernel
    return std::exp(-2 * pi * pi * sigma * sigma * f * f);
}
double threeTaps(double f)
{
    return std::cos(pi * f) * std::cos(pi * f);  // (1, 2, 1) / 4
}

const BlurCase blurs[] = {
    {"a box a pixel wide", box},
    {"a tent two pixels wide", tent},
    {"a gaussian of half a pixel", gaussian},
    {"three taps", threeTaps},
};

class Blurred : public ::testing::TestWithParam<std::tuple<WaveCase, BlurCase>> {};

TEST_P(Blurred, KeepsTheBlursResponseAtTheStripes)
{
    const WaveCase &c = std::get<0>(GetParam());
    const BlurCase &b = std::get<1>(GetParam());
    const model::RowLens lens = model::rowLens(madeUp(c.frequency, c.pixels));
    const model::RowFigures f = model::lookAtRow(lens, heldWave(lens.stripes, b.response).data());
    ASSERT_TRUE(f.fitted);
    EXPECT_NEAR(f.kept, b.response(c.frequency), 1e-9);
    EXPECT_NEAR(f.shift, 0, 1e-9);
    EXPECT_LT(f.aliasing, 1e-9) << "a blur takes nothing away from the harmonics but their size";
}

std::string blurName(const ::testing::TestParamInfo<std::tuple<WaveCase, BlurCase>> &info)
{
    return gtestName(std::get<0>(info.param).name) + "_" + gtestName(std::get<1>(info.param).name);
}

INSTANTIATE_TEST_SUITE_P(Rows, Blurred, ::testing::Combine(::testing::ValuesIn(waves), ::testing::ValuesIn(blurs)),
                         blurName);

struct ShiftCase {
    const char *name;
    double shift;  // radians of the fundamental
};
PRINT_CASE_BY_NAME(ShiftCase)

const ShiftCase shifts[] = {
    {"a little late", 0.3},
    {"a little early", -1.0},
    {"a quarter period", pi / 2},
    {"inverted", pi},
};

class Shifted : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(Shifted, KeepsOnlyWhatIsInPhase)
{
    // Shifting the stripes by d texels shifts the k-th harmonic by k d: still the stripes, whole,
    // so nothing aliases; but only cos(shift) of the fundamental is where the stripes are.
    const ShiftCase &c = GetParam();
    for (const WaveCase &w : waves) {
        SCOPED_TRACE(w.name);
        const model::RowLens lens = model::rowLens(madeUp(w.frequency, w.pixels));
        const model::RowFigures f = model::lookAtRow(lens, heldWave(lens.stripes, whole, c.shift).data());
        ASSERT_TRUE(f.fitted);
        EXPECT_NEAR(f.kept, std::cos(c.shift), 1e-9);
        EXPECT_NEAR(std::cos(f.shift), std::cos(c.shift), 1e-9);
        EXPECT_NEAR(std::sin(f.shift), std::sin(c.shift), 1e-9);
        EXPECT_LT(f.aliasing, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Shifted, ::testing::ValuesIn(shifts), ByName());

struct ToneCase {
    const char *name;
    double frequency;  // of the stripes
    double tone;       // of the planted sinusoid, cycles per pixel: no odd multiple of the stripes'
    double amplitude;
};
PRINT_CASE_BY_NAME(ToneCase)

// clang-format off
const ToneCase tones[] = {
    {"slow, between the stripes' harmonics", 0.107, 0.2131, 30},
    {"past the third harmonic",              0.107, 0.4111, 10},
    {"below the fundamental",                0.23,  0.0713, 50},
    {"where the stripes are too fine",       0.8,   0.2871, 40},
};
// clang-format on

class Tone : public ::testing::TestWithParam<ToneCase> {};

TEST_P(Tone, AliasesItsOwnRms)
{
    const ToneCase &c = GetParam();
    const model::RowLens lens = model::rowLens(madeUp(c.frequency, 300));
    ASSERT_EQ(lens.skipped, "");
    std::vector<double> v = heldWave(lens.stripes, whole);
    for (int x = 0; x < 300; ++x)
        v[static_cast<std::size_t>(x)] += c.amplitude * std::sin(2 * pi * c.tone * (x + 0.5) + 0.4);
    const model::RowFigures f = model::lookAtRow(lens, v.data());
    ASSERT_TRUE(f.fitted);
    // A sinusoid's rms is its amplitude over the square root of 2; over 300 pixels the fit's terms
    // take a few per cent of it.
    EXPECT_NEAR(f.aliasing, c.amplitude / std::sqrt(2.0), 0.04 * c.amplitude);
    if (f.fundamental) {
        EXPECT_NEAR(f.kept, 1, 0.02);
    } else {
        EXPECT_EQ(lens.harmonics, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Tone, ::testing::ValuesIn(tones), ByName());

TEST(Lens, TheWholeSquareWaveOverEachPixelAliasesItsHarmonicsBeyondTheGrid)
{
    // Each pixel the mean of the whole square wave over its width: every harmonic scaled by a box's
    // response. Those the grid holds are the stripes, blurred; the others fold back among them and
    // are aliasing, as much as their rms. (At a frequency where one folds onto the fundamental, the
    // lens cannot tell it from the stripes: these do not.)
    for (const double f : {0.0913, 0.1371, 0.2217, 0.3113}) {
        SCOPED_TRACE(f);
        const int n = 2000;
        const model::RowLens lens = model::rowLens(madeUp(f, n));
        ASSERT_EQ(lens.skipped, "");
        std::vector<double> v(static_cast<std::size_t>(n));
        for (int x = 0; x < n; ++x) {
            // The square wave's integral over the pixel, from its integral F(theta), piecewise linear.
            const auto integral = [&](double px) {
                const double theta = 2 * pi * f * px + lens.stripes.phase;
                const double periods = std::floor(theta / (2 * pi)), within = theta - 2 * pi * periods;
                return periods * pi + std::min(within, pi);  // white over the first half of each period
            };
            const double white = (integral(x + 1) - integral(x)) / (2 * pi * f);
            v[static_cast<std::size_t>(x)] = 255 * white;
        }
        double beyond = 0;
        for (int k = 2 * lens.harmonics + 1; k < 20001; k += 2)
            beyond += std::pow(model::squareFundamental / k * sinc(k * f), 2) / 2;
        const model::RowFigures r = model::lookAtRow(lens, v.data());
        ASSERT_TRUE(r.fitted);
        EXPECT_NEAR(r.kept, sinc(f), 0.01);
        EXPECT_NEAR(r.aliasing, std::sqrt(beyond), 0.05 * std::sqrt(beyond));
    }
}

struct ShortCase {
    const char *name;
    double frequency;
    int pixels;
    const char *says;
};
PRINT_CASE_BY_NAME(ShortCase)

// clang-format off
const ShortCase shortRows[] = {
    {"no pixel",                 0.1,   0, "no pixel wholly on the plane"},
    {"a few pixels",             1.3,  15, "15 pixels, fewer than the 16 a fit needs"},
    {"too few for its terms",    0.05,  43, "43 pixels for 11 terms: fewer than 4 a term"},
    {"far too few for its terms", 0.011, 150, "fewer than 4 a term"},
};
// clang-format on

class ShortRow : public ::testing::TestWithParam<ShortCase> {};

TEST_P(ShortRow, IsSkippedAndSaysWhy)
{
    const ShortCase &c = GetParam();
    const model::RowLens lens = model::rowLens(madeUp(c.frequency, c.pixels));
    EXPECT_NE(lens.skipped.find(c.says), std::string::npos) << lens.skipped;
    const std::vector<double> v(static_cast<std::size_t>(std::max(c.pixels, 1)), grey);
    EXPECT_FALSE(model::lookAtRow(lens, v.data()).fitted);
}

INSTANTIATE_TEST_SUITE_P(Rows, ShortRow, ::testing::ValuesIn(shortRows), ByName());

TEST(Lens, RowsJustLongEnoughAreFitted)
{
    EXPECT_EQ(model::rowLens(madeUp(1.3, 16)).skipped, "");
    EXPECT_EQ(model::rowLens(madeUp(0.05, 44)).skipped, "");
}

struct HeldCase {
    const char *name;
    double frequency;
    std::size_t pixels;
    int held;
};
PRINT_CASE_BY_NAME(HeldCase)

// clang-format off
const HeldCase heldCases[] = {
    {"fifth harmonic at the limit",   0.1,    300, 2},  // 5 f = 0.5: not held
    {"fifth harmonic just below it",  0.099,  300, 3},
    {"third harmonic too near it",    0.1664, 100, 1},  // 3 f = 0.4992, above 0.5 - 1 / 200
    {"third harmonic far enough",     0.164,  100, 2},
    {"the fundamental past the limit", 0.5,   300, 0},
    {"far beyond",                    1.8,     16, 0},
};
// clang-format on

class Held : public ::testing::TestWithParam<HeldCase> {};

TEST_P(Held, HarmonicsBelowHalfACyclePerPixel)
{
    const HeldCase &c = GetParam();
    EXPECT_EQ(model::heldHarmonics(c.frequency, c.pixels), c.held);
}

INSTANTIATE_TEST_SUITE_P(Rows, Held, ::testing::ValuesIn(heldCases), ByName());

struct Distance {
    const char *name;
    const model::ProgramRecord *program;
    int steps;
};
PRINT_CASE_BY_NAME(Distance)

const Distance distances[] = {
    {"filtergrid at the start", &model::filtergrid, 0},
    {"filtergrid at the far bound", &model::filtergrid, 98},
    {"filterrow at the start", &model::filterrow, 0},
    {"filterrow 40 steps away", &model::filterrow, 40},
};

class Geometry : public ::testing::TestWithParam<Distance> {};

TEST_P(Geometry, StripesOfEveryRowAsTheCastPutsThem)
{
    // At each pixel centre the fundamental's sine is positive on a white stripe and negative on a
    // black one; the frequency is the cast's rate of s along the row; and the pixels fitted are
    // those the box picture holds wholly on the plane.
    const Distance &d = GetParam();
    const model::ProgramRecord &p = *d.program;
    const model::WindowRecord &w = p.windows.front();
    const double distance = model::walk(model::startDistance, -1, d.steps);
    const model::ExactPicture box = model::exactPicture(p, w.width, w.height, distance);
    std::size_t checked = 0, rows = 0;
    for (int y = 0; y < w.height; ++y) {
        const model::RowStripes s = model::rowStripes(p, w.width, w.height, distance, y);
        const model::Hit centre = model::castPoint(p, w.width, w.height, distance, w.width / 2.0, y + 0.5);
        ASSERT_EQ(s.line, centre.line) << "row " << y;
        int first = -1, end = -1;
        for (int x = 0; x < w.width; ++x)
            if (box.whollyOnPlane(x, y)) {
                first = first < 0 ? x : first;
                end = x + 1;
            }
        if (first < 0) {
            EXPECT_EQ(s.first, s.end) << "row " << y;
            continue;
        }
        ++rows;
        EXPECT_EQ(s.first, first) << "row " << y;
        EXPECT_EQ(s.end, end) << "row " << y;
        EXPECT_DOUBLE_EQ(s.depth, model::rowDepth(p, w.height, distance, y));
        const model::Hit a = model::castPoint(p, w.width, w.height, distance, first + 0.5, y + 0.5),
                         b = model::castPoint(p, w.width, w.height, distance, end - 0.5, y + 0.5);
        const double perPixel = (b.s - a.s) * p.texSize / (end - first - 1 > 0 ? end - first - 1 : 1);
        if (end - first > 1) {
            EXPECT_NEAR(s.frequency, perPixel / (2 * p.stripeBit), 1e-9 * s.frequency) << "row " << y;
        }
        for (int x = first; x < end; ++x) {
            const double sine = std::sin(model::stripePhaseAt(s, x));
            if (std::fabs(sine) < 1e-6)
                continue;  // on a stripe's edge
            const model::Hit h = model::castPoint(p, w.width, w.height, distance, x + 0.5, y + 0.5);
            const bool white = model::stripeAt(p, h.s) % 2 == 0;
            ASSERT_EQ(sine > 0, white) << "row " << y << ", pixel " << x;
            ++checked;
        }
    }
    EXPECT_GT(rows, 20u);
    EXPECT_GT(checked, 1000u);
}

TEST_P(Geometry, TheBoxPictureIsNeverShifted)
{
    // The box is symmetric about each pixel's centre: whatever it keeps of the fundamental lies in
    // phase with the stripes, in every row fitted. A fault in the rows' phase (half a pixel, a sign)
    // shows here as a shift.
    const Distance &d = GetParam();
    const model::ProgramRecord &p = *d.program;
    const model::WindowRecord &w = p.windows.front();
    const double distance = model::walk(model::startDistance, -1, d.steps);
    const model::ExactPicture box = model::exactPicture(p, w.width, w.height, distance);
    const model::WindowLens l = model::lookThrough(p, model::lensOf(p, w.width, w.height, distance), box.value);
    std::size_t held = 0;
    for (const model::LensRow &r : l.rows)
        if (r.figures.fundamental && r.figures.kept > 0.2) {
            ++held;
            EXPECT_NEAR(r.figures.shift, 0, 0.01) << "row " << r.row << " at " << r.frequency << " cycles a pixel";
        }
    if (d.steps == 0) {
        EXPECT_GT(held, 100u);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Geometry, ::testing::ValuesIn(distances), ByName());

TEST(Lens, AWindowsBandsTakeEachRowByItsDepthAndEachPixelAlike)
{
    // filterrow at the start, its picture made up row by row: in each band, rows of two kinds, so
    // that a band's figures are the pixels' means of the rows'.
    const model::ProgramRecord &p = model::filterrow;
    const int width = 300, height = 300;
    const model::Lens lens = model::lensOf(p, width, height, model::startDistance);
    std::vector<double> v(static_cast<std::size_t>(width) * height, grey);
    std::vector<double> keptSum(p.depthBands.size()), aliasingSum(p.depthBands.size()), pixels(p.depthBands.size());
    std::size_t fitted = 0;
    for (const model::RowLens &row : lens.rows) {
        if (!row.skipped.empty())
            continue;
        ++fitted;
        // Odd rows halved (kept 0.5), even rows with a tone of amplitude 20 planted.
        const bool halved = row.stripes.row % 2 == 1;
        const std::vector<double> wave = heldWave(row.stripes, [&](double) { return halved ? 0.5 : 1.0; });
        for (int x = row.stripes.first; x < row.stripes.end; ++x)
            v[static_cast<std::size_t>(row.stripes.row) * width + x] =
                wave[static_cast<std::size_t>(x)] + (halved ? 0 : 20 * std::sin(2 * pi * 0.0371 * x));
        const int band = model::depthBandOf(p, row.stripes.depth);
        ASSERT_GE(band, 0);
        const double n = row.stripes.end - row.stripes.first;
        keptSum[static_cast<std::size_t>(band)] += (halved ? 0.5 : 1.0) * n;
        aliasingSum[static_cast<std::size_t>(band)] += (halved ? 0 : 20 / std::sqrt(2.0)) * n;
        pixels[static_cast<std::size_t>(band)] += n;
    }
    ASSERT_GT(fitted, 100u);
    const model::WindowLens l = model::lookThrough(p, lens, v);
    ASSERT_EQ(l.bands.size(), p.depthBands.size() - 1);
    EXPECT_EQ(l.rows.size(), fitted);
    for (std::size_t b = 0; b < l.bands.size(); ++b) {
        SCOPED_TRACE(model::bandName(model::bandsOf(p)[b]));
        EXPECT_EQ(static_cast<double>(l.bands[b].pixels), pixels[b]);
        if (pixels[b] == 0)
            continue;
        EXPECT_NEAR(l.bands[b].kept, keptSum[b] / pixels[b], 0.002);
        EXPECT_NEAR(l.bands[b].aliasing, aliasingSum[b] / pixels[b], 0.03 * 20);
        EXPECT_LE(l.bands[b].lowest, l.bands[b].highest);
    }
    // Pooled with itself, every band holds its figures with twice the pixels.
    model::WindowLens twice = l;
    model::pool(twice, l);
    for (std::size_t b = 0; b < l.bands.size(); ++b) {
        EXPECT_EQ(twice.bands[b].pixels, 2 * l.bands[b].pixels);
        EXPECT_NEAR(twice.bands[b].kept, l.bands[b].kept, 1e-12);
        EXPECT_NEAR(twice.bands[b].aliasing, l.bands[b].aliasing, 1e-12);
    }
    EXPECT_EQ(twice.all.rows, 2 * l.all.rows);
}

TEST(Lens, APictureIsReadByItsRedChannel)
{
    const model::ProgramRecord &p = model::filterrow;
    const model::Lens lens = model::lensOf(p, 300, 300, model::startDistance);
    const model::ExactPicture box = model::exactPicture(p, 300, 300, model::startDistance);
    model::Picture shown = model::greyPicture(300, 300, box.value);
    for (std::size_t i = 0; i < shown.rgb.size(); i += 3)
        shown.rgb[i + 1] = shown.rgb[i + 2] = 0;
    std::vector<double> rounded(box.value.size());
    for (std::size_t i = 0; i < rounded.size(); ++i)
        rounded[i] = shown.rgb[i * 3];
    const model::WindowLens a = model::lookThrough(p, lens, shown), b = model::lookThrough(p, lens, rounded);
    EXPECT_EQ(a.all.pixels, b.all.pixels);
    EXPECT_DOUBLE_EQ(a.all.kept, b.all.kept);
    EXPECT_DOUBLE_EQ(a.all.aliasing, b.all.aliasing);
    EXPECT_THROW(model::lookThrough(p, lens, model::greyPicture(299, 300, std::vector<double>(299 * 300))),
                 std::invalid_argument);
}

TEST(Lens, AWindowSaysWhichRowsItSkipped)
{
    // filtergrid's far tip: rows a few pixels wide.
    const model::ProgramRecord &p = model::filtergrid;
    const model::Lens lens = model::lensOf(p, 512, 512, model::startDistance);
    const model::ExactPicture box = model::exactPicture(p, 512, 512, model::startDistance);
    const model::WindowLens l = model::lookThrough(p, lens, box.value);
    EXPECT_GT(l.skippedRows, 0u);
    EXPECT_GT(l.skippedPixels, 0u);
    EXPECT_NE(l.skipped.find("fewer than the 16 a fit needs"), std::string::npos) << l.skipped;
    std::size_t wholly = 0;
    for (const unsigned char w : box.wholly)
        wholly += w;
    EXPECT_EQ(l.all.pixels + l.skippedPixels, wholly) << "every pixel wholly on the plane fitted or said skipped";
}

struct BinCase {
    const char *name;
    double frequency;
    int bin;
};
// clang-format off
const BinCase binCases[] = {
    // name                                       cycles per pixel            bin
    {"one cycle a pixel",                         1.0,                        0},
    {"a tenth, a decade's edge",                  0.1,                        -20},
    {"just under a tenth",                        0.1 * (1 - 1e-12),          -21},
    {"half a cycle",                              0.5,                        -7},
    {"a bin's lower edge, 10^(-3/20)",            0.7079457843841379,         -3},
    {"filtergrid's nearest rows",                 0.06,                       -25},
    {"beyond the grid, 1.82",                     1.82,                       5},
};
// clang-format on

class Binned : public ::testing::TestWithParam<BinCase> {};

TEST_P(Binned, TwentyBinsADecadeEachFromItsLowerEdgeUp)
{
    const BinCase &c = GetParam();
    EXPECT_EQ(model::frequencyBin(c.frequency), c.bin);
    const model::FrequencyBin b = model::frequencyBinOf(model::frequencyBin(c.frequency));
    EXPECT_LE(b.low, c.frequency * (1 + 1e-12));
    EXPECT_GT(b.high, c.frequency);
    EXPECT_NEAR(b.high / b.low, std::pow(10.0, 1.0 / model::lensBinsPerDecade), 1e-12);
    EXPECT_NEAR(b.middle, std::sqrt(b.low * b.high), 1e-15);
}

INSTANTIATE_TEST_SUITE_P(Frequencies, Binned, ::testing::ValuesIn(binCases), ByName());

TEST(Lens, AWindowsRowsBinnedByFrequencyAreEachPixelsAlikeFromTheLowestUp)
{
    // Three rows in one bin, one in another, one fitted without its fundamental, one not fitted.
    const auto row = [](int r, double frequency, std::size_t pixels, double kept, double aliasing,
                        bool fundamental = true, bool fitted = true) {
        model::LensRow l;
        l.row = r;
        l.frequency = frequency;
        l.figures.fitted = fitted;
        l.figures.fundamental = fundamental;
        l.figures.pixels = pixels;
        l.figures.kept = kept;
        l.figures.aliasing = aliasing;
        return l;
    };
    model::WindowLens l;
    l.rows = {row(0, 0.52, 100, 0, 30, false), row(1, 0.2, 100, 0.9, 10), row(2, 0.201, 300, 0.5, 20),
              row(3, 0.1, 50, 1, 5), row(4, 0.203, 1000, 0, 100, true, false)};
    const std::vector<model::FrequencyBin> bins = model::byFrequency(l);
    ASSERT_EQ(bins.size(), 3u);
    EXPECT_EQ(bins[0].bin, -20);
    EXPECT_EQ(bins[0].figures.pixels, 50u);
    EXPECT_EQ(bins[1].bin, model::frequencyBin(0.2));
    EXPECT_EQ(bins[1].figures.rows, 2u) << "the row not fitted counts nowhere";
    EXPECT_EQ(bins[1].figures.pixels, 400u);
    EXPECT_NEAR(bins[1].figures.kept, (0.9 * 100 + 0.5 * 300) / 400, 1e-12);
    EXPECT_NEAR(bins[1].figures.aliasing, (10 * 100 + 20 * 300) / 400.0, 1e-12);
    EXPECT_DOUBLE_EQ(bins[1].figures.lowest, 0.2);
    EXPECT_DOUBLE_EQ(bins[1].figures.highest, 0.201);
    EXPECT_EQ(bins[2].bin, -6);
    EXPECT_EQ(bins[2].figures.keptPixels, 0u) << "no row there holds the fundamental";
    EXPECT_NEAR(bins[2].figures.aliasing, 30, 1e-12);
    EXPECT_TRUE(model::byFrequency(model::WindowLens{}).empty());
}

}  // namespace
