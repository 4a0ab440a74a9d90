// SPDX-License-Identifier: MIT
// The lens: how much of the stripes a window keeps, and how much it aliases, read off its own
// pixels row by row, with no picture to hold them against.
//
// Along one screen row the plane lies at one depth d, and the texel coordinate sigma = s N runs
// evenly along it: castPoint puts s = (d u + 1) / 2 with u = 2 px / W - 1, so
//   sigma(px) = N (1 - d) / 2 + N d px / W.
// The stripes are a square wave in sigma, white on [0, B) and black on [B, 2B) of every period of
// 2B texels (B the stripe width): with theta = pi sigma / B the texture along the row is
//   127.5 + 127.5 (4 / pi) (sin theta + sin 3 theta / 3 + sin 5 theta / 5 + ...),
// a wave of f = N d / (2 B W) cycles per pixel whose phase at every pixel's centre is known. The
// pixel grid can hold those of its odd harmonics k with k f below half a cycle per pixel; whatever
// a filter makes of the rest is either gone (blurred away) or shows as content the stripes at that
// frequency do not have (aliased). So a row's pixels wholly on the plane are fitted by least squares
// with a constant and the held harmonics, each by its sine and its cosine, and then
// - kept is the fundamental's in-phase amplitude (its sine's coefficient) over the square wave's
//   own, 4 / pi 127.5: 1 for a filter that passes the stripes whole, less for one that blurs them,
//   less again for one that shifts them;
// - aliasing is the rms of what the fit leaves, on the 0-255 scale.
// Where even the fundamental lies at half a cycle per pixel or beyond, nothing of the stripes can be
// kept: the fit is the constant alone, kept is not known, and whatever varies along the row is
// aliasing.
//
// Pure functions of a row of pixels and the program's geometry: no X, no files, no threads.
#pragma once

#include "picture.h"
#include "programs.h"

#include <cstddef>
#include <string>
#include <vector>

namespace model {

// The square wave's fundamental, on the 0-255 scale: what a filter that keeps the stripes whole shows.
constexpr double squareFundamental = 4.0 / 3.14159265358979323846 * 127.5;

// The stripes along one screen row, from the projection.
struct RowStripes {
    int row = 0;
    bool line = false;       // the row's centre line meets the plane within the clipping planes
    double depth = 0;        // rowDepth; 0 where the row misses the plane
    double frequency = 0;    // of the fundamental, in cycles per pixel
    double phase = 0;        // theta at the window's left edge (px = 0), in [0, 2 pi)
    int first = 0, end = 0;  // the pixels wholly on the plane: columns first to end - 1 (none when equal)
};

// The stripes' frequency at a depth, in cycles per pixel, in a window `width` pixels wide.
double stripeFrequency(const ProgramRecord &p, int width, double depth);
// theta at the centre of pixel x of the row: 2 pi f (x + 1/2) + phase.
double stripePhaseAt(const RowStripes &s, int x);
RowStripes rowStripes(const ProgramRecord &p, int width, int height, double distance, int row);

// A row is fitted when it holds at least this many pixels wholly on the plane, and at least four a
// term of the fit: fewer leave the terms too few pixels to tell them from each other and from the
// constant. (With the harmonics held below half a cycle per pixel, four a term is also at least two
// periods of the fundamental.)
constexpr std::size_t lensFewestPixels = 16;
constexpr std::size_t lensPixelsPerTerm = 4;

// A row's fit, made once for its stripes and applied to any row of pixels there.
struct RowLens {
    RowStripes stripes;
    int harmonics = 0;         // the odd harmonics 1, 3, ... fitted, each by its sine and cosine
    std::string skipped;       // why the row is not fitted; empty when it is
    std::vector<double> gram;  // the fit's normal matrix, factored as L L^T: L, row after row
};

// The odd harmonics a row of `pixels` pixels holds: k f below half a cycle per pixel by at least
// 1 / (2 pixels). Nearer, its sine and its cosine at the pixels are both the grid's own alternation,
// beating too slowly for the row to tell them apart (at half a cycle per pixel they are one).
int heldHarmonics(double frequency, std::size_t pixels);
RowLens rowLens(const RowStripes &s);

// What one row of pixels shows through its row's lens.
struct RowFigures {
    bool fitted = false;
    bool fundamental = false;  // the fundamental is held, so kept and shift are known
    std::size_t pixels = 0;
    double mean = 0;      // the fitted constant, 0-255
    double kept = 0;      // the fundamental's in-phase amplitude over squareFundamental
    double shift = 0;     // the fundamental's phase less the stripes', in radians, in (-pi, pi]
    double aliasing = 0;  // rms of what the fit leaves, 0-255
};

// `values` holds the whole row, one value a column on the 0-255 scale; the pixels wholly on the plane
// are used.
RowFigures lookAtRow(const RowLens &lens, const double *values);

// A window's lens: every row's fit, for one window size at one distance.
struct Lens {
    int width = 0, height = 0;
    double distance = 0;
    std::vector<RowLens> rows;  // one a row, from the top
};

Lens lensOf(const ProgramRecord &p, int width, int height, double distance);

// A window's figures in one depth band (or every depth, or one bin of frequencies): each the mean
// of its rows' over their pixels, so that every pixel fitted counts alike, over the rows fitted
// there (kept over those that hold the fundamental).
struct LensBand {
    double nearDepth = 0, farDepth = 0;
    std::size_t rows = 0, pixels = 0;     // the fitted rows and their pixels
    std::size_t keptPixels = 0;           // the pixels of those that hold the fundamental
    double keptSum = 0, aliasingSum = 0;  // the rows' figures times their pixels, summed
    double kept = 0, aliasing = 0;        // 0 where there is no pixel to take them over
    double lowest = 0, highest = 0;       // the fitted rows' frequencies, cycles per pixel
};

// Adds one fitted row, or a band of them, to a band's figures.
void addRow(LensBand &band, double frequency, const RowFigures &f);
void pool(LensBand &into, const LensBand &more);

// A band's figures in the words the lab prints them in wherever it does (the quality tool's tables,
// the page under each window), "-" where no row there is fitted: kept as a share ("97 %", "-" too
// where no row holds the fundamental), aliasing to one decimal on the 0-255 scale ("5.3"), and the
// fitted rows' frequencies in cycles per pixel ("0.06-0.12").
std::string keptWords(const LensBand &b);
std::string aliasingWords(const LensBand &b);
std::string frequencyWords(const LensBand &b);

struct LensRow {
    int row = 0;
    double depth = 0, frequency = 0;
    int harmonics = 0;
    RowFigures figures;
};

struct WindowLens {
    std::vector<LensBand> bands;  // one per depth band of the program, near to far
    LensBand all;                 // every fitted row, at any depth (no edges set)
    std::vector<LensRow> rows;    // the fitted rows, top to bottom
    std::size_t skippedRows = 0;  // rows with pixels wholly on the plane, but too few to fit
    std::size_t skippedPixels = 0;
    std::string skipped;  // why the first of them was skipped
};

// The red channel of a window's picture, of the lens's size.
WindowLens lookThrough(const ProgramRecord &p, const Lens &lens, const Picture &shown);
// Values on the 0-255 scale, row after row from the top (such as the box picture's), of its size.
WindowLens lookThrough(const ProgramRecord &p, const Lens &lens, const std::vector<double> &values);

// A window's figures over several distances (a walk): each band and all pooled.
void pool(WindowLens &into, const WindowLens &more);

// The lens against the stripes' frequency, as its plots draw it: the fitted rows in bins of equal
// width on a logarithmic scale, twenty a decade, each bin's figures over its rows' pixels as a
// band's. Bin b holds the frequencies from 10^(b / 20) up to, not including, 10^((b + 1) / 20).
constexpr double lensBinsPerDecade = 20;
int frequencyBin(double frequency);
struct FrequencyBin {
    int bin = 0;
    double low = 0, high = 0, middle = 0;  // its edges and their geometric mean, cycles per pixel
    LensBand figures;
};
FrequencyBin frequencyBinOf(int bin);
// A window's fitted rows binned, from the lowest frequency up; bins no row falls in are left out.
std::vector<FrequencyBin> byFrequency(const WindowLens &l);

}  // namespace model
