// Choice of broadcast ephemerides for the satellites of an epoch: from the
// epoch's store of RINEX navigation records (findEph, findEph2), between the
// stores of two epochs (syncEphemeris), and satellite by satellite between a
// base and a rover epoch of a stream (syncEphemeris3, syncEphemeris2).
//
// Times of clock are compared as full GPS time, week and second of week, so
// that just after a week roll-over a fresh ephemeris (Toc near 0 of the new
// week) is never taken for older than a stale one of the old week (Toc near
// 604800). The week of a clock is the one stored with it (the record's GPS
// week, or the decoder's resolved week); the week of an epoch is RXweekNum,
// which the RINEX observation reader sets with rxTow. A time of week searched
// for lies in the week in which it is nearest rxTow: an interpolated time of
// Saturday night belongs to the week before when the newest epoch line, and
// with it RXweekNum, is already on the Sunday. Where a week is missing (a
// stream epoch has RXweekNum 0; a clock of week 0) times of week are compared.
#include "rtk/Epoch.h"

#include "core/VandConstants.h"
#include "gnss/EphemerisStore.h"

#include <cmath>

namespace VANDREL {

namespace {

// An ephemeris is taken by findEph only within four hours of its time of clock.
constexpr double kEphemerisWindow = 14400.0;

// Seconds by which the clock's Toc lies after the epoch time (epochWeek 0:
// the epoch carries no week, times of week are compared).
double tocAfterEpoch(const SatParameters& clock, unsigned epochWeek, double epochTow)
{
    if (epochWeek > 0 && clock.Getwn() > 0)
        return tocFullTime(clock) - (static_cast<double>(epochWeek) * SecondsPerWeek + epochTow);
    return clock.GetToc() - epochTow;
}

// The week of a searched time of week `tow`: the epoch's week, or the one
// before or after it when tow lies nearer the epoch's own time (week, ownTow)
// across the week turn. 0 (no week) stays 0.
unsigned weekOfSearchedTime(unsigned week, double ownTow, double tow)
{
    if (week == 0)
        return 0;
    const double d = tow - ownTow;
    const double shift = acrossWeekTurn(d) - d; // -1, 0 or +1 week
    if (shift > 0.0)
        return week + 1;
    if (shift < 0.0)
        return week - 1;
    return week;
}

bool samePrn(const SatParameters& clock, unsigned prn)
{
    return clock.GetPRN() == prn;
}

// Two store entries are the same ephemeris when PRN and full time of clock agree.
bool sameEntry(const SatParameters& a, const SatParameters& b)
{
    return a.GetPRN() == b.GetPRN() && a.GetToc() == b.GetToc() && a.Getwn() == b.Getwn();
}

} // namespace

void Epoch::findEph(double epochTOW)
{
    const unsigned week = weekOfSearchedTime(RXweekNum, rxTow, epochTOW);
    for (unsigned k = 0; k < 32; ++k) {
        GPSSatellite& sat = pCurrentGPSSats[k];
        sat.Clock.calearAllParameters();
        sat.Orbits.calearAllParameters();
        const unsigned prn = k + 1;
        for (std::size_t i = 0; i < vectorOfClocks.size(); ++i) {
            const SatParameters& clock = vectorOfClocks[i];
            const OrbitalParameters& orbit = vectorOfOrbits[i];
            if (!clock.GetClockPresent() || !orbit.GetEphPresent() || !samePrn(clock, prn))
                continue;
            if (!(std::fabs(tocAfterEpoch(clock, week, epochTOW)) <= kEphemerisWindow))
                continue;
            sat.Clock = clock;
            sat.Orbits = orbit;
            break;
        }
    }
}

void Epoch::findEph2(double epochTOW)
{
    const unsigned week = weekOfSearchedTime(RXweekNum, rxTow, epochTOW);
    for (unsigned k = 0; k < 32; ++k) {
        GPSSatellite& sat = pCurrentGPSSats[k];
        sat.Clock.calearAllParameters();
        sat.Orbits.calearAllParameters();
        const unsigned prn = k + 1;
        std::size_t candidate = vectorOfClocks.size();
        double candidateGap = 0.0;
        for (std::size_t i = 0; i < vectorOfClocks.size(); ++i) {
            const SatParameters& clock = vectorOfClocks[i];
            if (!clock.GetClockPresent() || !vectorOfOrbits[i].GetEphPresent() || !samePrn(clock, prn))
                continue;
            const double d = tocAfterEpoch(clock, week, epochTOW);
            // The first suitable entry is the candidate whatever its side of
            // the epoch; a later one replaces it only when it lies strictly
            // before the epoch and strictly nearer.
            if (candidate == vectorOfClocks.size() || (d < 0.0 && std::fabs(d) < candidateGap)) {
                candidate = i;
                candidateGap = std::fabs(d);
            }
        }
        if (candidate < vectorOfClocks.size()) {
            sat.Clock = vectorOfClocks[candidate];
            sat.Orbits = vectorOfOrbits[candidate];
        }
    }
}

void Epoch::syncEphemeris(Epoch& otherEpoch)
{
    auto holds = [](const std::vector<SatParameters>& store, const SatParameters& clock) {
        for (const SatParameters& c : store)
            if (sameEntry(c, clock))
                return true;
        return false;
    };
    // Indexes, not iterators: the stores grow while they are walked (and may
    // be the same store when an epoch is synchronised with itself).
    for (std::size_t i = 0; i < otherEpoch.vectorOfClocks.size(); ++i) {
        if (holds(vectorOfClocks, otherEpoch.vectorOfClocks[i]))
            continue;
        const SatParameters clock = otherEpoch.vectorOfClocks[i];
        const OrbitalParameters orbit = otherEpoch.vectorOfOrbits[i];
        vectorOfClocks.push_back(clock);
        vectorOfOrbits.push_back(orbit);
    }
    for (std::size_t i = 0; i < vectorOfClocks.size(); ++i) {
        if (holds(otherEpoch.vectorOfClocks, vectorOfClocks[i]))
            continue;
        const SatParameters clock = vectorOfClocks[i];
        const OrbitalParameters orbit = vectorOfOrbits[i];
        otherEpoch.vectorOfClocks.push_back(clock);
        otherEpoch.vectorOfOrbits.push_back(orbit);
    }
}

void Epoch::syncEphemeris3(Epoch& re)
{
    if (&re == this)
        return;
    for (unsigned k = 0; k < 32; ++k) {
        GPSSatellite& mine = pCurrentGPSSats[k];
        GPSSatellite& theirs = re.pCurrentGPSSats[k];
        const bool minePresent = mine.Clock.GetClockPresent();
        const bool theirsPresent = theirs.Clock.GetClockPresent();
        if (minePresent && !theirsPresent) {
            theirs.Clock = mine.Clock;
            theirs.Orbits = mine.Orbits;
        } else if (!minePresent && theirsPresent) {
            mine.Clock = theirs.Clock;
            mine.Orbits = theirs.Orbits;
        } else if (minePresent && theirsPresent) {
            const double mineAfter = tocAfter(mine.Clock, theirs.Clock);
            if (mineAfter > 0.0) {
                theirs.Clock = mine.Clock;
                theirs.Orbits = mine.Orbits;
            } else if (mineAfter < 0.0) {
                mine.Clock = theirs.Clock;
                mine.Orbits = theirs.Orbits;
            }
        }
    }
}

void Epoch::syncEphemeris2(Epoch& otherEpoch)
{
    if (&otherEpoch == this)
        return;
    for (unsigned k = 0; k < 32; ++k) {
        GPSSatellite& mine = pCurrentGPSSats[k];
        GPSSatellite& theirs = otherEpoch.pCurrentGPSSats[k];
        const bool minePresent = mine.Clock.GetClockPresent();
        const bool theirsPresent = theirs.Clock.GetClockPresent();
        // The same cases as syncEphemeris3, the one-sided cases in the other
        // order; at most one of them holds, so the result is the same.
        if (!minePresent && theirsPresent) {
            mine.Clock = theirs.Clock;
            mine.Orbits = theirs.Orbits;
        } else if (minePresent && !theirsPresent) {
            theirs.Clock = mine.Clock;
            theirs.Orbits = mine.Orbits;
        } else if (minePresent && theirsPresent) {
            const double mineAfter = tocAfter(mine.Clock, theirs.Clock);
            if (mineAfter < 0.0) {
                mine.Clock = theirs.Clock;
                mine.Orbits = theirs.Orbits;
            } else if (mineAfter > 0.0) {
                theirs.Clock = mine.Clock;
                theirs.Orbits = mine.Orbits;
            }
        }
    }
}

} // namespace VANDREL
