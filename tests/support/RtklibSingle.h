// RTKLIB's single-point solutions of a RINEX observation file, from
// rnx2rtkp, for tests that hold our own single-point positions against them.
#pragma once

#include <map>
#include <string>
#include <utility>

namespace vandtest {

struct RtklibSingleFix {
    double xyz[3] = {0, 0, 0}; // earth-centred, m
    int used = 0;              // satellites in the solution
    std::map<unsigned, std::pair<double, double>> azel; // PRN -> azimuth, elevation (degrees) of those satellites
};

// rnx2rtkp's single-point solutions (L1, GPS, no ionosphere; troposphere
// "off" or "saas") by the nearest GPS second of week of their time, with the
// satellites each one used, from its solution status ("$SAT" lines). Empty
// when rnx2rtkp fails.
std::map<long, RtklibSingleFix> rnx2rtkpSingle(const std::string& obs, const std::string& nav,
                                               const std::string& troposphere);

} // namespace vandtest
