/*
 * Trims satellite clocks and orbits, held in two vectors paired by index, one PRN at a time. A
 * first pass drops entries older than the newest complete one already due at the latest epoch; a
 * second drops the oldest until at most PerPrn remain. Both order entries through tocAfter.
 */
#include "gnss/EphemerisStore.h"

#include "core/VandConstants.h"

#include <algorithm>
#include <cmath>

namespace VANDREL {

double tocFullTime(const SatParameters& clock)
{
    return static_cast<double>(clock.Getwn()) * SecondsPerWeek + clock.GetToc();
}

// Positive when a is later. Weeks 2300 and 2299 with tocs 0 and 597600 give 7200; if either week
// is not positive the result is -597600, so the order flips across a week turn.
double tocAfter(const SatParameters& a, const SatParameters& b)
{
    if (a.Getwn() > 0 && b.Getwn() > 0)
        return tocFullTime(a) - tocFullTime(b);
    return a.GetToc() - b.GetToc();
}

namespace ephemerisstore {

void bound(std::vector<SatParameters>& clocks, std::vector<OrbitalParameters>& orbits, unsigned prn,
           double latestEpochTow)
{
    if (clocks.size() != orbits.size())
        return;
    auto erase = [&](std::size_t i) {
        clocks.erase(clocks.begin() + static_cast<std::ptrdiff_t>(i));
        orbits.erase(orbits.begin() + static_cast<std::ptrdiff_t>(i));
    };
    // The newest entry of the PRN that a selection can take and that is due.
    std::size_t due = clocks.size();
    // A NaN or infinite epoch skips this pass, but the PerPrn limit still applies.
    if (std::isfinite(latestEpochTow)) {
        for (std::size_t i = 0; i < clocks.size(); ++i) {
            const SatParameters& c = clocks[i];
            if (c.GetPRN() != prn || !c.GetClockPresent() || !orbits[i].GetEphPresent())
                continue;
            if (!(acrossWeekTurn(latestEpochTow - c.GetToc()) >= 0.0))
                continue;
            if (due == clocks.size() || tocAfter(c, clocks[due]) > 0.0)
                due = i;
        }
    }
    if (due < clocks.size()) {
        // A copy, because erasing shifts the elements a reference would point at.
        const SatParameters newest = clocks[due];
        // Runs backwards so that an erase moves only entries already visited.
        for (std::size_t i = clocks.size(); i-- > 0;)
            if (clocks[i].GetPRN() == prn && tocAfter(clocks[i], newest) < 0.0)
                erase(i);
    }
    // Past the bound the oldest entries of the PRN go.
    for (;;) {
        std::size_t count = 0;
        std::size_t oldest = clocks.size();
        for (std::size_t i = 0; i < clocks.size(); ++i) {
            if (clocks[i].GetPRN() != prn)
                continue;
            ++count;
            // Among equal tocs the one stored first goes.
            if (oldest == clocks.size() || tocAfter(clocks[i], clocks[oldest]) < 0.0)
                oldest = i;
        }
        if (count <= PerPrn)
            break;
        erase(oldest);
    }
}

void boundAll(std::vector<SatParameters>& clocks, std::vector<OrbitalParameters>& orbits, double latestEpochTow)
{
    std::vector<unsigned> prns;
    // PRNs are gathered beforehand because bound erases from clocks.
    for (const SatParameters& c : clocks)
        if (std::find(prns.begin(), prns.end(), c.GetPRN()) == prns.end())
            prns.push_back(c.GetPRN());
    for (unsigned prn : prns)
        bound(clocks, orbits, prn, latestEpochTow);
}

} // namespace ephemerisstore

} // namespace VANDREL
