/*
 * Fills a gap with interpolated epochs: fillGap turns the window's times into abscissas, then
 * calls neville per missing epoch for the clock offset and for the observation types of satellites
 * found throughout the window. One x array serves all these series, while y is reloaded for each.
 * The satellite count is stored last, once the kept satellites are known. listEpoch stands apart
 * and prints one epoch time.
 */
#include "genepoch.h"

#include <algorithm>
#include <cstdio>

namespace rinfill {

double neville(const long double* x, const double* y, int n, long double at)
{
    double p[WindowSize][WindowSize];
    n = std::min(n, WindowSize);
    for (int i = 0; i < n; ++i)
        p[i][0] = y[i];
    // p[i][j] is the value at `at` of the polynomial through points i - j to i, so the last
    // diagonal entry uses all n points. The abscissas must differ, as their differences are
    // divisors. With x = {0, 1}, y = {10, 20} and at = 0.5, p[1][1] = (-5 - 10) / -1 = 15.
    for (int i = 1; i < n; ++i)
        for (int j = 1; j <= i; ++j)
            p[i][j] = static_cast<double>(((at - x[i]) * p[i - 1][j - 1] - (at - x[i - j]) * p[i][j - 1]) /
                                          (x[i - j] - x[i]));
    return p[n - 1][n - 1];
}

void fillGap(const GpsTime& gapStart, const RINEXEpoch* const* window, int numPoints, int numTypes,
             int toInsert, double interval, RINEXEpoch* buffer)
{
    const int points = std::min(numPoints, WindowSize);
    const int count = std::min(toInsert, MaxGapEpochs);
    if (count <= 0 || points <= 0)
        return;
    const int types = std::min(numTypes, MaxObsTypes);

    long double x[WindowSize];
    double y[WindowSize];
    for (int w = 0; w < points; ++w)
        x[w] = absoluteSeconds(window[w]->time);

    // One absent offset leaves the clock uninterpolated across the gap; otherwise the marker's own
    // number would enter the polynomial.
    bool clockKnown = true;
    for (int w = 0; w < points; ++w) {
        if (window[w]->clockOffset == AbsentClock)
            clockKnown = false;
        y[w] = window[w]->clockOffset;
    }

    long double at[MaxGapEpochs];
    for (int i = 0; i < count; ++i) {
        RINEXEpoch& e = buffer[i];
        e.clear();
        // Stepping from gapStart each time keeps rounding from accumulating; an interval of 30
        // gives 30, 60, 90 seconds after it.
        e.time = addSeconds(gapStart, (i + 1) * interval);
        e.flag = 0;
        e.numSatellites = 0;
        at[i] = absoluteSeconds(e.time);
        if (clockKnown)
            e.clockOffset = neville(x, y, points, at[i]);
    }

    const RINEXEpoch& oldest = *window[0];
    const int oldestCount = oldest.numSatellites == AbsentInt ? 0 : std::min<int>(oldest.numSatellites, MaxSatellites);
    int slot = 0;
    for (int s = 0; s < oldestCount; ++s) {
        const SatelliteObs& sat = oldest.satellites[s];
        const char letter = systemLetter(sat.letter);
        // The entry of this satellite in every window epoch (the first one listed).
        const SatelliteObs* entries[WindowSize];
        bool everywhere = true;
        // Stops at the first epoch lacking the satellite, leaving later entries unset; they are
        // not read then.
        for (int w = 0; w < points && everywhere; ++w) {
            const RINEXEpoch& e = *window[w];
            const int n = e.numSatellites == AbsentInt ? 0 : std::min<int>(e.numSatellites, MaxSatellites);
            entries[w] = nullptr;
            for (int k = 0; k < n; ++k)
                if (e.satellites[k].prn == sat.prn && systemLetter(e.satellites[k].letter) == letter) {
                    entries[w] = &e.satellites[k];
                    break;
                }
            everywhere = entries[w] != nullptr;
        }
        if (!everywhere)
            continue;
        for (int i = 0; i < count; ++i) {
            buffer[i].satellites[slot].letter = sat.letter;
            buffer[i].satellites[slot].prn = sat.prn;
        }
        for (int k = 0; k < types; ++k) {
            bool present = true;
            for (int w = 0; w < points && present; ++w) {
                present = entries[w]->obs[k].present != 0;
                y[w] = entries[w]->obs[k].value;
            }
            if (!present)
                continue;
            // Loss-of-lock and signal-strength indicators are not carried.
            for (int i = 0; i < count; ++i) {
                Observation& o = buffer[i].satellites[slot].obs[k];
                o.present = 1;
                o.value = neville(x, y, points, at[i]);
            }
        }
        // Advances only for kept satellites, so the list stays packed: if the second of three is
        // dropped, the third takes slot 1.
        ++slot;
    }
    for (int i = 0; i < count; ++i)
        buffer[i].numSatellites = static_cast<std::int16_t>(slot);
}

void listEpoch(bool listing, const char* label, const RINEXEpoch& epoch)
{
    if (!listing)
        return;
    std::fputs(label, stdout);
    std::fputs(formatEpochTime(epoch.time).c_str(), stdout);
    std::fputc('\n', stdout);
}

} // namespace rinfill
