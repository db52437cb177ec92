// Receiver logs for the converter benchmarks and the before/after output
// comparison (bench/compare_outputs.sh, bench/converters_vs_convbin.sh).
//
//   receiver_logs real ubx|soh <MB> <file>   a log of realistic composition
//   receiver_logs fixtures <folder>          small logs of every kind and shape
//
// A realistic log holds, per 1 Hz epoch, what a receiver configured for
// surveying sends: the measurements of the 8 to 12 GPS satellites above 10
// degrees, simulated from the real broadcast ephemerides of
// rinex/brdc1820.10n for a receiver near Kyiv on 2010-07-01; a position
// message; the other navigation messages and NMEA sentences a receiver
// interleaves (about 1 KB per epoch together); and each satellite's
// broadcast ephemeris when the receiver has a new one (at the satellite's
// rise and at every new time of ephemeris). The u-blox log also carries the
// subframes as RXM-SFRB, one per satellite every 6 s, as an LEA-6T sends
// them with RXM-RAW.
#pragma once

#include <filesystem>
#include <string>

namespace vandbench {

// A u-blox ("ubx") or SOH-framed ("soh") log of realistic composition of at
// least `megabytes` MB; 0 when written.
int writeRealisticLog(const std::string& kind, double megabytes, const std::string& path);
// Short logs of every kind and shape (u-blox, SOH, the maker's receiver) in
// `dir`; 0 when written.
int writeFixtureLogs(const std::filesystem::path& dir);

} // namespace vandbench
