// Broadcast ephemerides and the orbit/clock model of the receiver simulator:
// the records of a RINEX 2 GPS navigation file (read by the tests' reader,
// RinexNavLite) and satellite positions and clocks written from the GPS
// interface document (IS-GPS-200, 20.3.3.3 and 20.3.3.4), independent of the
// library, so that simulated logs are an outside truth for it.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace zidsim {

// One navigation record of a RINEX 2 file (SI units, radians).
struct NavRecord {
    int prn = 0;
    int week = 0;        // continuous GPS week of toe (RINEX "GPS week")
    double toc = 0.0;    // s of week
    double af0 = 0.0, af1 = 0.0, af2 = 0.0;
    double iode = 0.0, crs = 0.0, deltaN = 0.0, m0 = 0.0;
    double cuc = 0.0, e = 0.0, cus = 0.0, sqrtA = 0.0;
    double toe = 0.0, cic = 0.0, omega0 = 0.0, cis = 0.0;
    double i0 = 0.0, crc = 0.0, omega = 0.0, omegaDot = 0.0;
    double idot = 0.0, codesL2 = 0.0, l2pFlag = 0.0;
    double ura = 0.0, health = 0.0, tgd = 0.0, iodc = 0.0;
    double transmission = 0.0, fitInterval = 0.0;
};

struct IonUtc {
    std::array<double, 4> alpha{};
    std::array<double, 4> beta{};
    double a0 = 0.0, a1 = 0.0;
    int tot = 0;   // s
    int wnt = 0;   // continuous week
    int leap = 0;
    bool present = false;
};

class NavFile {
public:
    // Reads a RINEX 2 GPS navigation file; false when it cannot be read.
    bool load(const std::string& path);

    const std::vector<NavRecord>& records() const { return records_; }
    const IonUtc& ionUtc() const { return ion_; }

    // Moves every record by `weeks` whole weeks (orbits stay the same within
    // the week), to build dates the file does not cover.
    void shiftWeeks(int weeks);
    // Moves every record's toe and toc by `seconds` (weeks carried). The
    // orbits are no longer the real ones, but stay self-consistent: a way to
    // put a sky above any time of week, such as the end of a week.
    void shiftSeconds(double seconds);

    // The healthy record of `prn` whose toe lies nearest to the GPS time
    // (week, tow), within 2 hours; nullptr when there is none. Ties go to the
    // later toe, as RTKLIB does.
    const NavRecord* select(int prn, int week, double tow) const;

private:
    std::vector<NavRecord> records_;
    IonUtc ion_;
};

// Satellite position (ECEF at transmission time, m) and clock offset for an
// L1 C/A user (s, including the relativistic term, minus TGD), IS-GPS-200
// 20.3.3.3.3.1 and 20.3.3.4.3.
struct SatState {
    double x = 0.0, y = 0.0, z = 0.0;
    double clock = 0.0;
};
SatState satState(const NavRecord& r, int week, double tow);

// Time difference t - (week0, tow0) in seconds.
inline double weekSeconds(int week, double tow, int week0, double tow0)
{
    return (week - week0) * 604800.0 + (tow - tow0);
}

// WGS-84 geodetic (degrees, m) to ECEF (m).
std::array<double, 3> geodeticToEcef(double latDeg, double lonDeg, double h);
// Elevation of a satellite seen from a receiver, degrees.
double elevationDeg(const std::array<double, 3>& rx, double sx, double sy, double sz);

// Civil date and time of a GPS time (no leap seconds).
struct Calendar {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0.0;
};
Calendar calendarOf(int week, double tow);

} // namespace zidsim
