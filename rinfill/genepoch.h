// Interpolated epochs of one gap: Neville polynomials over the eight epochs
// of the driver's window, with absolute GPS seconds as the abscissa.
#pragma once

#include "rinex.h"

namespace rinfill {

constexpr int WindowSize = 8;       // epochs of the sliding window
constexpr int MaxGapEpochs = 30;    // interpolated epochs per gap

// The value at x of the polynomial of degree n - 1 through (x[i], y[i]).
double neville(const long double* x, const double* y, int n, long double at);

// Fills buffer[0 .. min(toInsert, 30) - 1] with the epochs at
// gapStart + (i + 1) * interval, interpolated over window[0 .. numPoints - 1]
// (oldest first). Satellites are those of the oldest epoch that every window
// epoch lists, matched by system letter and PRN.
void fillGap(const GpsTime& gapStart, const RINEXEpoch* const* window, int numPoints, int numTypes,
             int toInsert, double interval, RINEXEpoch* buffer);

// With listing set, writes label and the epoch time as one line to standard output.
void listEpoch(bool listing, const char* label, const RINEXEpoch& epoch);

// Satellite identity for matching: RINEX 2 reads a blank system letter as GPS.
inline char systemLetter(char c) { return c == ' ' ? 'G' : c; }

} // namespace rinfill
