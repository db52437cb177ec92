// A small RINEX 2 GPS navigation reader for tests, independent of the
// library's own reader, plus an encoder that packs one record's broadcast
// values back into navigation subframes 1-3 (ICD-GPS-200 20.3.3.3/20.3.3.4)
// so decoders can be checked against the file's values.
#pragma once

#include "gnss/GPSSatellite.h"
#include "gnss/Navstar.h"

#include <string>
#include <vector>

namespace vandtest {

struct NavRecord {
    int prn = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;
    double af0 = 0, af1 = 0, af2 = 0;
    // Broadcast orbit lines 1-7 in file order.
    double iode = 0, crs = 0, dn = 0, m0 = 0;
    double cuc = 0, e = 0, cus = 0, sqrtA = 0;
    double toe = 0, cic = 0, omega0 = 0, cis = 0;
    double i0 = 0, crc = 0, omega = 0, omegaDot = 0;
    double idot = 0, codesL2 = 0, week = 0, l2p = 0;
    double accuracy = 0, health = 0, tgd = 0, iodc = 0;
    double ttm = 0, fit = 0;
};

struct NavFile {
    bool ok = false;
    double ionAlpha[4] = {0, 0, 0, 0};
    double ionBeta[4] = {0, 0, 0, 0};
    double utcA0 = 0, utcA1 = 0;
    long utcT = 0, utcW = 0;
    int leapSeconds = 0;
    std::vector<NavRecord> records;
};

// Reads a RINEX 2.x GPS navigation file in the C locale; ok is false when the
// file cannot be opened or has no END OF HEADER.
NavFile readRinexNav(const std::string& path);

// Parses a Fortran-style number ("0.1234D+05", blanks allowed); blank is 0.
double rinexNumber(const std::string& field);

// Clock reference time of a record (its epoch line) as GPS seconds of week.
double tocSow(const NavRecord& r);

// Gives a satellite the record's broadcast orbit and clock (values as the
// file holds them: radians, metres, seconds) and its PRN.
void loadEphemeris(VANDREL::GPSSatellite& sat, const NavRecord& r);

// Index 0..15 of ICD-GPS-200 20.3.3.3.1.3 for an accuracy in metres.
unsigned uraIndexOf(double metres);

// Packs a record into the RawEphem byte layout. Angles are turned into
// semicircles with full pi, as the broadcast carries them. The 10-bit week
// is the record's week modulo 1024; a fit interval of 4 hours is flag 0,
// anything else flag 1.
VANDREL::RawEphem encodeRawEphem(const NavRecord& r);

} // namespace vandtest
