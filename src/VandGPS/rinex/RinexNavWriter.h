// RINEX 2.10 GPS navigation records: the eight lines of one broadcast
// ephemeris (PRN / EPOCH / SV CLK and broadcast orbits 1 to 7).
#pragma once

#include "gnss/Navstar.h"

#include <string>

namespace VANDREL::rinex {

// The record of satellite `prn` from its decoded clock and orbit; the epoch
// is the time of clock in the clock's continuous week. Each line ends in a
// line end.
std::string navigationRecord(unsigned prn, const SatParameters& clock, const OrbitalParameters& orbit);

} // namespace VANDREL::rinex
