/*
 * Turns the records of a GPS navigation file into satellite positions and clock offsets for a
 * simulated receiver. load() fills records_ and ion_ from the tests' reader, the two shift methods
 * move them in time, and select() picks the record that satState() then evaluates. elevationDeg()
 * takes the resulting ECEF position for a visibility mask. load() has to come first. select()
 * returns a pointer into records_, so a later load() ends its validity and a shift changes the
 * record it points to.
 */
#include "ZidSimNav.h"

#include "RinexNavLite.h"

#include <algorithm>
#include <cmath>

namespace zidsim {
namespace {

constexpr double kGm = 3.986005e14;              // IS-GPS-200 WGS-84 value, m^3/s^2
constexpr double kOmegaE = 7.2921151467e-5;      // rad/s
constexpr double kF = -4.442807633e-10;          // relativistic constant, s/m^1/2
constexpr double kWeek = 604800.0;

// Days from 1980-01-06 (GPS time origin) to a civil date.
long daysFromGpsOrigin(int y, int m, int d)
{
    // Days from civil, H. Hinnant's algorithm.
    auto civil = [](long yy, unsigned mm, unsigned dd) {
        // Years run from March here, so January and February count with the year before and a leap
        // day falls at the year's end.
        yy -= mm <= 2;
        const long era = (yy >= 0 ? yy : yy - 399) / 400;
        const unsigned yoe = static_cast<unsigned>(yy - era * 400);
        const unsigned doy = (153 * (mm + (mm > 2 ? -3 : 9)) + 2) / 5 + dd - 1;
        const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + static_cast<long>(doe) - 719468;
    };
    // The algorithm's own day origin cancels in the difference. 1980-01-06, a Sunday, gives 0, so
    // the result modulo 7 is the day of the GPS week.
    return civil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) - civil(1980, 1, 6);
}

} // namespace

bool NavFile::load(const std::string& path)
{
    // The file is read by the tests' RINEX navigation reader; only the orbit
    // and clock model below is the simulator's own.
    const vandtest::NavFile file = vandtest::readRinexNav(path);
    // Cleared before file.ok is tested, so a failed load leaves nothing of an earlier file behind.
    records_.clear();
    ion_ = IonUtc{};
    if (!file.ok)
        return false;
    for (int k = 0; k < 4; ++k) {
        ion_.alpha[k] = file.ionAlpha[k];
        ion_.beta[k] = file.ionBeta[k];
        // A header without ION ALPHA / ION BETA records reads as zeros.
        ion_.present = ion_.present || file.ionAlpha[k] != 0.0 || file.ionBeta[k] != 0.0;
    }
    ion_.a0 = file.utcA0;
    ion_.a1 = file.utcA1;
    ion_.tot = static_cast<int>(file.utcT);
    ion_.wnt = static_cast<int>(file.utcW);
    ion_.leap = file.leapSeconds;
    for (const vandtest::NavRecord& n : file.records) {
        NavRecord r;
        r.prn = n.prn;
        r.week = static_cast<int>(std::lround(n.week));
        // The toc in seconds of its own week, as the navigation message has
        // it (a toc at the week's end may stand one week off the toe).
        const long days = daysFromGpsOrigin(n.year, n.month, n.day);
        // A Wednesday at 02:00 is day 3 of the week: 3 * 86400 + 2 * 3600 = 266400 s.
        r.toc = static_cast<double>(days % 7) * 86400.0 + n.hour * 3600.0 + n.minute * 60.0 + n.second;
        r.af0 = n.af0;
        r.af1 = n.af1;
        r.af2 = n.af2;
        r.iode = n.iode;
        r.crs = n.crs;
        r.deltaN = n.dn;
        r.m0 = n.m0;
        r.cuc = n.cuc;
        r.e = n.e;
        r.cus = n.cus;
        r.sqrtA = n.sqrtA;
        r.toe = n.toe;
        r.cic = n.cic;
        r.omega0 = n.omega0;
        r.cis = n.cis;
        r.i0 = n.i0;
        r.crc = n.crc;
        r.omega = n.omega;
        r.omegaDot = n.omegaDot;
        r.idot = n.idot;
        r.codesL2 = n.codesL2;
        r.l2pFlag = n.l2p;
        r.ura = n.accuracy;
        r.health = n.health;
        r.tgd = n.tgd;
        r.iodc = n.iodc;
        r.transmission = n.ttm;
        r.fitInterval = n.fit;
        records_.push_back(r);
    }
    return !records_.empty();
}

void NavFile::shiftWeeks(int weeks)
{
    for (NavRecord& r : records_)
        r.week += weeks;
    // The UTC reference week moves along, so its distance to the ephemeris weeks stays the same.
    ion_.wnt += weeks;
}

// The week field belongs to toe, so only the wrap of toe raises it, while toc just wraps within
// its own week. A toe of 597600 moved by 14400 gives 612000, stored as 7200 of the next week.
void NavFile::shiftSeconds(double seconds)
{
    for (NavRecord& r : records_) {
        r.toe += seconds;
        r.toc += seconds;
        while (r.toe >= 604800.0) {
            r.toe -= 604800.0;
            ++r.week;
        }
        while (r.toc >= 604800.0)
            r.toc -= 604800.0;
    }
}

const NavRecord* NavFile::select(int prn, int week, double tow) const
{
    const NavRecord* best = nullptr;
    // The limit is the starting best value, and the comparison below includes equality, so a toe
    // exactly 2 hours away is still accepted. Of two equally near records the one further down the
    // file wins.
    double bestDt = 7200.0;
    for (const NavRecord& r : records_) {
        if (r.prn != prn || r.health != 0.0)
            continue;
        double dt = std::fabs(weekSeconds(week, tow, r.week, r.toe));
        if (dt <= bestDt) {
            bestDt = dt;
            best = &r;
        }
    }
    return best;
}

SatState satState(const NavRecord& r, int week, double tow)
{
    // IS-GPS-200 Table 20-IV.
    const double a = r.sqrtA * r.sqrtA;
    const double n0 = std::sqrt(kGm / (a * a * a));
    // The full week difference enters here, so tow may lie slightly below 0 or above 604800
    // without a wrap.
    double tk = weekSeconds(week, tow, r.week, r.toe);
    const double n = n0 + r.deltaN;
    const double m = r.m0 + n * tk;
    // Kepler's equation is solved by repeated substitution. Each pass shrinks the error by about
    // the factor e, so the near-circular GPS orbits reach the tolerance well before 30 passes.
    double ek = m;
    for (int it = 0; it < 30; ++it) {
        double next = m + r.e * std::sin(ek);
        if (std::fabs(next - ek) < 1e-14) {
            ek = next;
            break;
        }
        ek = next;
    }
    const double sinE = std::sin(ek);
    const double cosE = std::cos(ek);
    const double nu = std::atan2(std::sqrt(1.0 - r.e * r.e) * sinE, cosE - r.e);
    const double phi = nu + r.omega;
    const double s2 = std::sin(2.0 * phi), c2 = std::cos(2.0 * phi);
    const double u = phi + r.cus * s2 + r.cuc * c2;
    const double rad = a * (1.0 - r.e * cosE) + r.crs * s2 + r.crc * c2;
    const double inc = r.i0 + r.idot * tk + r.cis * s2 + r.cic * c2;
    const double xp = rad * std::cos(u), yp = rad * std::sin(u);
    // omega0 is the node's longitude referred to the start of the week, which is why the Earth's
    // turn up to toe is taken off as well as that during tk.
    const double om = r.omega0 + (r.omegaDot - kOmegaE) * tk - kOmegaE * r.toe;
    SatState s;
    s.x = xp * std::cos(om) - yp * std::cos(inc) * std::sin(om);
    s.y = xp * std::sin(om) + yp * std::cos(inc) * std::cos(om);
    s.z = yp * std::sin(inc);
    // Clock: 20.3.3.3.3.1; toc in the week of toe, with the week crossing.
    double tc = tow - r.toc + (week - r.week) * kWeek;
    // With toe 0 of week 100, toc 604784 (of week 99) and a time of 100 s in week 100, tc is first
    // -604684 and becomes 116 s.
    if (tc > kWeek / 2)
        tc -= kWeek;
    else if (tc < -kWeek / 2)
        tc += kWeek;
    s.clock = r.af0 + r.af1 * tc + r.af2 * tc * tc + kF * r.e * r.sqrtA * sinE - r.tgd;
    return s;
}

std::array<double, 3> geodeticToEcef(double latDeg, double lonDeg, double h)
{
    const double a = 6378137.0, f = 1.0 / 298.257223563;
    const double e2 = f * (2.0 - f);
    const double d2r = 3.14159265358979323846 / 180.0;
    const double lat = latDeg * d2r, lon = lonDeg * d2r;
    const double nRad = a / std::sqrt(1.0 - e2 * std::sin(lat) * std::sin(lat));
    // The factor 1 - e2 applies to z only; it flattens the ellipsoid along the polar axis.
    return {(nRad + h) * std::cos(lat) * std::cos(lon), (nRad + h) * std::cos(lat) * std::sin(lon),
            (nRad * (1.0 - e2) + h) * std::sin(lat)};
}

double elevationDeg(const std::array<double, 3>& rx, double sx, double sy, double sz)
{
    const double dx = sx - rx[0], dy = sy - rx[1], dz = sz - rx[2];
    const double r = std::sqrt(rx[0] * rx[0] + rx[1] * rx[1] + rx[2] * rx[2]);
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Geocentric up is close enough for a visibility mask.
    const double sinEl = (dx * rx[0] + dy * rx[1] + dz * rx[2]) / (r * d);
    // Rounding can push the sine of a satellite straight overhead just past 1, for which asin
    // would give NaN.
    return std::asin(std::clamp(sinEl, -1.0, 1.0)) * 180.0 / 3.14159265358979323846;
}

// Week 1 with tow 90000 is 8 days and 3600 s after the origin: 1980-01-14 01:00:00. floor() lets a
// negative tow fall on the day before, and second keeps its fraction.
Calendar calendarOf(int week, double tow)
{
    long days = static_cast<long>(week) * 7 + static_cast<long>(std::floor(tow / 86400.0));
    double sod = tow - std::floor(tow / 86400.0) * 86400.0;
    // Civil from days (H. Hinnant), days counted from 1970-01-01.
    long z = days + 3657 + 719468; // 1980-01-06 is day 3657 after 1970-01-01
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long y = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned mth = mp < 10 ? mp + 3 : mp - 9;
    Calendar c;
    c.year = static_cast<int>(y + (mth <= 2));
    c.month = static_cast<int>(mth);
    c.day = static_cast<int>(d);
    c.hour = static_cast<int>(sod / 3600.0);
    c.minute = static_cast<int>((sod - c.hour * 3600.0) / 60.0);
    c.second = sod - c.hour * 3600.0 - c.minute * 60.0;
    return c;
}

} // namespace zidsim
