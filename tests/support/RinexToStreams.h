// Turns a real RINEX 2 pair into the live streams the engine reads: the base
// as RTCM 3 (1006 station record and 1004 L1 observations), the rover as the
// maker's receiver stream ("@@Bf" ephemerides from a navigation file, "@@Hb",
// "MACM", site record), one chunk per epoch. A small reader of its own (not
// the library's) takes the observation files apart.
#pragma once

#include "ZidSimNav.h"

#include <array>
#include <string>
#include <vector>

namespace rinexstreams {

struct ObsValue {
    int prn = 0;
    double c1 = 0.0, l1 = 0.0, d1 = 0.0, s1 = 0.0;
    int lli = 0; // L1's loss-of-lock indicator
};

struct ObsEpoch {
    int week = 0;
    double tow = 0.0; // GPS seconds of week
    std::vector<ObsValue> sats;
};

struct ObsFile {
    std::array<double, 3> approx{};
    std::vector<ObsEpoch> epochs;
    bool ok = false;
};

// RINEX 2 GPS observation file with C1, L1 and S1 among its types (D1
// optional); epochs with flag 0 or 1.
ObsFile readObs(const std::string& path);

struct Chunk {
    double tow = 0.0;
    std::string bytes;
};

// The base as RTCM 3: a 1006 record of `arp` at the first epoch and every
// 10th, a 1004 per epoch. The lock time restarts at an L1 loss of lock.
std::vector<Chunk> baseAsRtcm(const ObsFile& obs, const std::array<double, 3>& arp, int station = 7);

// The rover as the maker's receiver: the 12 highest satellites (a "MACM"
// holds 12 at most), each ephemeris sent when it becomes the current one.
std::vector<Chunk> roverAsMakerStream(const ObsFile& obs, const zidsim::NavFile& nav);

} // namespace rinexstreams
