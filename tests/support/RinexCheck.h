// Test-side helpers around RINEX 2 observation files and RTKLIB's rnx2rtkp:
// a small independent reader of the epochs a converter wrote, and a runner
// that gets single-point positions from the real peer.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace rinexcheck {

struct Obs {
    int prn = 0;
    double c1 = 0.0, l1 = 0.0, s1 = 0.0;
    int lli = 0;  // column 31 (blank reads 0)
    int ssi = 0;  // column 32
};

// One record after the header: an epoch (flag 0) or an event (2 to 5) with
// its special records.
struct Record {
    int flag = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;  // year as 2 digits
    double second = 0.0;
    std::vector<Obs> obs;
    std::vector<std::string> special;
};

struct ObsFile {
    std::vector<std::string> header;  // header lines, END OF HEADER included
    std::vector<Record> records;
    bool ok = false;
};

ObsFile readObs(const std::string& path);

// Header line whose label (columns 61-80) starts with `label`; "" if none.
std::string headerLine(const ObsFile& f, const std::string& label);

std::vector<std::string> readLines(const std::string& path);

// Single-point L1 positions from rnx2rtkp (ionosphere and troposphere
// models off, no elevation mask), ECEF; empty when it did not run.
struct Solution {
    std::string time;  // "yyyy/mm/dd hh:mm:ss.sss"
    std::array<double, 3> xyz{};
};
std::vector<Solution> rnx2rtkp(const std::string& obs, const std::string& nav, const std::string& workDir);

// A fresh empty folder for one test.
std::string freshDir(const std::string& tag);

} // namespace rinexcheck
