// A small RINEX 2 observation reader for tests only, enough to check the
// satellite model against real data (navigation files: RinexNavLite.h). The
// library's own RINEX readers are tested separately; this one is kept
// deliberately simple and independent of them.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vandtest {

// One observation epoch: GPS week and seconds of week of the receiver time,
// and per PRN the values of the header's observation types (0 where blank).
struct ObsEpoch {
    int week = 0;
    double sow = 0;
    int flag = 0;
    std::map<int, std::vector<double>> sats;
    // Loss-of-lock indicator of each value (0 where blank), parallel to sats.
    std::map<int, std::vector<int>> lli;
};

struct ObsFile {
    std::vector<std::string> types;   // "# / TYPES OF OBSERV"
    double approx[3] = {0, 0, 0};     // "APPROX POSITION XYZ"
    std::vector<ObsEpoch> epochs;     // flags 0 and 1 only
};

// Reads a RINEX 2 GPS observation file; types empty on failure.
ObsFile readRinexObs(const std::string& path);

// GPS week and seconds of week of a calendar date (two- or four-digit year).
void gpsWeekSow(int year, int month, int day, int hour, int minute, double second, int& week, double& sow);

} // namespace vandtest
