// The ephemeris store of a stream decoder (RTCM 3 message 1019, the maker's
// receiver's "@@Bf"): broadcast clocks and their orbits in two parallel
// vectors, one entry per PRN and time of clock, in the order they arrived.
//
// A live stream's epochs only move forward, so an entry that a newer entry
// of its PRN has overtaken (that newer one present and already due at the
// stream's latest epoch) can never be the nearest ephemeris before a later
// epoch again: it goes, when an entry of its PRN is stored or a new epoch
// arrives. A corrupt or hostile stream, with times of clock
// that never fall due or no epochs at all, keeps at most PerPrn entries of
// a PRN, the newest. The store of the RINEX navigation reader, whose
// records all come before the epochs, is not bounded this way.
#pragma once

#include "gnss/Navstar.h"

#include <cstddef>
#include <vector>

namespace VANDREL {

// Full GPS time of a clock's time of clock, seconds since the start of GPS
// week 0 (its week as stored with it).
double tocFullTime(const SatParameters& clock);

// Seconds by which clock a's time of clock lies after clock b's: full GPS
// time (week and second of week) when both carry a week, times of week
// otherwise.
double tocAfter(const SatParameters& a, const SatParameters& b);

namespace ephemerisstore {

// Entries one PRN keeps at most: a normal stream needs two (the one in use
// and the next, sent before it falls due).
inline constexpr std::size_t PerPrn = 4;

// Bounds the entries of `prn` after one of them was stored. `latestEpochTow`
// is the time of week of the stream's latest observation epoch (not finite:
// no epoch yet); an entry is due when its time of clock lies at or before
// that time, taken across the week turn.
void bound(std::vector<SatParameters>& clocks, std::vector<OrbitalParameters>& orbits, unsigned prn,
           double latestEpochTow);
// The same for every PRN of the store, after a new observation epoch.
void boundAll(std::vector<SatParameters>& clocks, std::vector<OrbitalParameters>& orbits, double latestEpochTow);

} // namespace ephemerisstore

} // namespace VANDREL
