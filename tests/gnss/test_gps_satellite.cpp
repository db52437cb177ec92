// GPSSatellite: orbit and clock against real broadcast data and an
// independent textbook computation, geometry against constructed truth,
// troposphere, phase-centre and multipath tables, and ranges.
#include "gnss/GPSSatellite.h"
#include "core/VandConstants.h"

#include "RinexNavLite.h"
#include "RinexObsLite.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <thread>

using VANDREL::GPSSatellite;
using VANDREL::Vector;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMu = 3.986005e14;         // IS-GPS-200 WGS-84 value
constexpr double kOmegaE = 7.2921151467e-5; // IS-GPS-200 Earth rotation rate
constexpr double kC = 299792458.0;

using vandtest::loadEphemeris;
using vandtest::tocSow;

// A second, textbook implementation of the IS-GPS-200 table 20-IV user
// algorithm (full-precision pi, Newton iteration for Kepler's equation),
// written independently of the library.
struct TextbookState {
    double x, y, z, clock, eccAnomaly;
};

double weekFold(double t)
{
    while (t > 302400.0)
        t -= 604800.0;
    while (t < -302400.0)
        t += 604800.0;
    return t;
}

TextbookState textbookOrbit(const vandtest::NavRecord& r, double tGps)
{
    const double a = r.sqrtA * r.sqrtA;
    const double tk = weekFold(tGps - r.toe);
    const double n = std::sqrt(kMu / (a * a * a)) + r.dn;
    const double mk = r.m0 + n * tk;
    double ek = mk;
    for (int i = 0; i < 50; ++i) {
        const double d = (ek - r.e * std::sin(ek) - mk) / (1.0 - r.e * std::cos(ek));
        ek -= d;
        if (std::fabs(d) < 1e-15)
            break;
    }
    const double vk = std::atan2(std::sqrt(1.0 - r.e * r.e) * std::sin(ek), std::cos(ek) - r.e);
    const double phik = vk + r.omega;
    const double uk = phik + r.cus * std::sin(2 * phik) + r.cuc * std::cos(2 * phik);
    const double rk = a * (1.0 - r.e * std::cos(ek)) + r.crs * std::sin(2 * phik) + r.crc * std::cos(2 * phik);
    const double ik = r.i0 + r.idot * tk + r.cis * std::sin(2 * phik) + r.cic * std::cos(2 * phik);
    const double om = r.omega0 + (r.omegaDot - kOmegaE) * tk - kOmegaE * r.toe;
    const double xp = rk * std::cos(uk), yp = rk * std::sin(uk);
    const double dtc = weekFold(tGps - tocSow(r));
    TextbookState s;
    s.x = xp * std::cos(om) - yp * std::cos(ik) * std::sin(om);
    s.y = xp * std::sin(om) + yp * std::cos(ik) * std::cos(om);
    s.z = yp * std::sin(ik);
    s.clock = r.af0 + r.af1 * dtc + r.af2 * dtc * dtc;
    s.eccAnomaly = ek;
    return s;
}

// Geodetic to earth-centred on WGS-84, written here for constructing truth.
void geodeticToEcef(double latDeg, double lonDeg, double h, double out[3])
{
    const double a = 6378137.0, f = 1.0 / 298.257223563, e2 = f * (2 - f);
    const double lat = latDeg * kPi / 180.0, lon = lonDeg * kPi / 180.0;
    const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
    out[0] = (n + h) * std::cos(lat) * std::cos(lon);
    out[1] = (n + h) * std::cos(lat) * std::sin(lon);
    out[2] = (n * (1 - e2) + h) * std::sin(lat);
}

// Earth-centred vector of a direction given by elevation and azimuth at a
// geodetic place, scaled to `range`.
void directionToEcef(double latDeg, double lonDeg, double elDeg, double azDeg, double range, double out[3])
{
    const double lat = latDeg * kPi / 180.0, lon = lonDeg * kPi / 180.0;
    const double el = elDeg * kPi / 180.0, az = azDeg * kPi / 180.0;
    const double e = std::cos(el) * std::sin(az), n = std::cos(el) * std::cos(az), u = std::sin(el);
    out[0] = range * (-std::sin(lon) * e - std::sin(lat) * std::cos(lon) * n + std::cos(lat) * std::cos(lon) * u);
    out[1] = range * (std::cos(lon) * e - std::sin(lat) * std::sin(lon) * n + std::cos(lat) * std::sin(lon) * u);
    out[2] = range * (std::cos(lat) * n + std::sin(lat) * u);
}

} // namespace

// ---------------------------------------------------------------------------
// Orbit and clock from the real broadcast file

class BroadcastOrbit : public ::testing::Test {
protected:
    void SetUp() override
    {
        VAND_REQUIRE_DATA("rinex/brdc1820.10n");
        records = vandtest::readRinexNav(vandtest::dataPath("rinex/brdc1820.10n")).records;
        ASSERT_GT(records.size(), 100u) << "navigation file not read";
    }
    std::vector<vandtest::NavRecord> records;
};

TEST_F(BroadcastOrbit, AgreesWithTextbookAlgorithmOverTheFitInterval)
{
    // Every record, from two hours before to two hours after Toe. With L1 0
    // the transmission time is the given time of week itself. The library
    // folds angles with pi rounded to 3.141592654, which moves a position by
    // at most some decimetres against full precision.
    double worst = 0.0;
    int checked = 0;
    for (const auto& r : records) {
        GPSSatellite sat;
        loadEphemeris(sat, r);
        for (double offset = -7200.0; offset <= 7200.0; offset += 900.0) {
            const double t = r.toe + offset;
            ASSERT_TRUE(sat.calculateSatPos(t)) << "PRN " << r.prn;
            // The library evaluates the orbit at t corrected by its own clock term.
            const TextbookState ref = textbookOrbit(r, t - sat.corTime);
            const double d = std::hypot(sat.X - ref.x, sat.Y - ref.y, sat.Z - ref.z);
            worst = std::max(worst, d);
            EXPECT_LT(d, 0.3) << "PRN " << r.prn << " toe " << r.toe << " offset " << offset;
            // Clock polynomial at GPS time, without relativistic term or Tgd.
            EXPECT_NEAR(sat.corTime, ref.clock, 1e-12) << "PRN " << r.prn;
            const double radius = std::hypot(sat.X, sat.Y, sat.Z);
            EXPECT_GT(radius, 25.5e6);
            EXPECT_LT(radius, 27.3e6);
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
    RecordProperty("worst_position_difference_m", std::to_string(worst));
}

TEST_F(BroadcastOrbit, ConsecutiveEphemeridesMeetHalfway)
{
    // Independent truth from the control segment: two successive ephemerides
    // of the same satellite describe the same orbit, so at the time halfway
    // between their reference epochs they agree to a few metres and
    // nanoseconds (up to about 6 m and 14 ns across an upload in this file);
    // any wrong term of the orbit model would part them by far more.
    std::map<int, std::vector<vandtest::NavRecord>> byPrn;
    for (const auto& r : records)
        if (r.health == 0)
            byPrn[r.prn].push_back(r);
    int pairs = 0;
    for (auto& [prn, list] : byPrn) {
        for (std::size_t k = 1; k < list.size(); ++k) {
            const auto& a = list[k - 1];
            const auto& b = list[k];
            if (b.toe <= a.toe || b.toe - a.toe > 7200.0 || b.iode == a.iode)
                continue;
            const double t = 0.5 * (a.toe + b.toe);
            GPSSatellite sa, sb;
            loadEphemeris(sa, a);
            loadEphemeris(sb, b);
            ASSERT_TRUE(sa.calculateSatPos(t));
            ASSERT_TRUE(sb.calculateSatPos(t));
            EXPECT_LT(std::hypot(sa.X - sb.X, sa.Y - sb.Y, sa.Z - sb.Z), 10.0) << "PRN " << prn << " t " << t;
            EXPECT_NEAR(sa.corTime, sb.corTime, 25e-9) << "PRN " << prn << " t " << t;
            ++pairs;
        }
    }
    EXPECT_GT(pairs, 50);
}

TEST_F(BroadcastOrbit, TransmissionTimeFollowsCarrierPhaseRange)
{
    // calculateSatPos takes the receive time and goes back by L1 * lambda / c.
    const auto& r = records.front();
    GPSSatellite viaPhase, direct;
    loadEphemeris(viaPhase, r);
    loadEphemeris(direct, r);
    const double range = 21.0e6;
    viaPhase.L1 = range / VANDREL::GPSL1Lambda;
    ASSERT_TRUE(viaPhase.calculateSatPos(r.toe + 100.0));
    ASSERT_TRUE(direct.calculateSatPos(r.toe + 100.0 - range / kC));
    EXPECT_NEAR(viaPhase.X, direct.X, 1e-4);
    EXPECT_NEAR(viaPhase.Y, direct.Y, 1e-4);
    EXPECT_NEAR(viaPhase.Z, direct.Z, 1e-4);
    EXPECT_DOUBLE_EQ(viaPhase.corTime, direct.corTime);
}

TEST_F(BroadcastOrbit, FoldsTimeAcrossTheWeekBoundary)
{
    // An ephemeris referenced to the start of a week, used in the last half
    // hour of the week before: the time differences must fold by one week.
    vandtest::NavRecord r = records.front();
    r.toe = 0.0;
    GPSSatellite endOfWeek, sameWeek;
    loadEphemeris(endOfWeek, r);
    loadEphemeris(sameWeek, r);
    endOfWeek.Clock.setParams(1, 2.0, 0, 0, 0, 1590, r.af0, r.af1, r.af2, 0.0, 0.0, 1);
    sameWeek.Clock.setParams(1, 2.0, 0, 0, 0, 1590, r.af0, r.af1, r.af2, 0.0, 0.0, 1);
    ASSERT_TRUE(endOfWeek.calculateSatPos(604800.0 - 1800.0));
    ASSERT_TRUE(sameWeek.calculateSatPos(-1800.0));
    EXPECT_NEAR(endOfWeek.X, sameWeek.X, 1e-6);
    EXPECT_NEAR(endOfWeek.Y, sameWeek.Y, 1e-6);
    EXPECT_NEAR(endOfWeek.Z, sameWeek.Z, 1e-6);
    EXPECT_NEAR(endOfWeek.corTime, r.af0 - 1800.0 * r.af1, 1e-12);
    const double radius = std::hypot(endOfWeek.X, endOfWeek.Y, endOfWeek.Z);
    EXPECT_NEAR(radius, r.sqrtA * r.sqrtA, 0.03 * r.sqrtA * r.sqrtA);
}

TEST(SatellitePosition, RejectsOrbitThatCannotBeEvaluated)
{
    struct Case {
        double rootA, ecc;
        const char* why;
    };
    const Case cases[] = {
        {0.0, 0.01, "orbit never filled (RootA 0)"},
        {-5153.6, 0.01, "negative square root of the semi-major axis"},
        {5153.6, 1.0, "parabolic eccentricity"},
        {5153.6, std::numeric_limits<double>::quiet_NaN(), "eccentricity not a number"},
        {std::numeric_limits<double>::infinity(), 0.01, "infinite RootA"},
    };
    for (const auto& c : cases) {
        GPSSatellite sat;
        sat.X = sat.Y = sat.Z = 123.0;
        sat.corTime = 1.0;
        sat.Orbits.setParams(c.rootA, 0, 0, 0, 0, 0, 0.95, 0, 0, 0, 345600, 0, c.ecc, 0, 0, 0, 4, 1);
        EXPECT_FALSE(sat.calculateSatPos(345600.0)) << c.why;
        EXPECT_EQ(sat.X, 0.0) << c.why;
        EXPECT_EQ(sat.Y, 0.0) << c.why;
        EXPECT_EQ(sat.Z, 0.0) << c.why;
        EXPECT_EQ(sat.corTime, 0.0) << c.why;
    }
    GPSSatellite blank;
    EXPECT_FALSE(blank.calculateSatPos(0.0)) << "default-constructed satellite";
}

TEST(SatellitePosition, CircularOrbitNeedsNoKeplerIteration)
{
    // Eccentricity 0, no corrections: the satellite stays at radius A and
    // moves through the argument of latitude at the mean motion.
    GPSSatellite sat;
    const double rootA = 5153.7;
    const double a = rootA * rootA;
    sat.Orbits.setParams(rootA, 0, 0, 0, 0, 0, 0.0, 0, 0, 0, 0.0, 0, 0.0, 0, 0.5, 0, 4, 1);
    const double tk = 600.0;
    ASSERT_TRUE(sat.calculateSatPos(tk));
    EXPECT_NEAR(std::hypot(sat.X, sat.Y, sat.Z), a, 1e-6);
    EXPECT_NEAR(sat.Z, 0.0, 1e-6);
    // Equatorial orbit: the longitude is the argument of latitude minus the
    // Earth's turn since the start of the week.
    const double u = 0.5 + std::sqrt(kMu / (a * a * a)) * tk;
    const double lon = u - kOmegaE * tk;
    EXPECT_NEAR(std::atan2(sat.Y, sat.X), std::atan2(std::sin(lon), std::cos(lon)), 1e-8);
}

TEST(SatellitePosition, TimeFromEphemerisFoldsBeyondHalfAWeekOnly)
{
    // A circular equatorial orbit referenced to the start of the week, no
    // clock terms and no carrier phase: the time from the ephemeris is the
    // epoch time itself, folded into half a week either side. Exactly half a
    // week stays where it is; anything beyond folds by one week.
    struct Case {
        double tow, tk;
        const char* why;
    };
    const Case cases[] = {
        {302400.0, 302400.0, "exactly half a week ahead stays"},
        {-302400.0, -302400.0, "exactly half a week behind stays"},
        {302400.5, 302400.5 - 604800.0, "half a second beyond folds back one week"},
        {-400000.0, -400000.0 + 604800.0, "far behind folds forward one week"},
        {100000.0, 100000.0, "inside the half week stays"},
    };
    const double rootA = 5153.7, a = rootA * rootA, m0 = 0.5;
    for (const auto& c : cases) {
        GPSSatellite sat;
        sat.Orbits.setParams(rootA, 0, 0, 0, 0, 0, 0.0, 0, 0, 0, 0.0, 0, 0.0, 0, m0, 0, 4, 1);
        ASSERT_TRUE(sat.calculateSatPos(c.tow)) << c.why;
        // Textbook position at tk: argument of latitude m0 + n tk, node turned
        // back by the Earth's rotation over tk. The receiver reduces angles
        // with a rounded pi, a few decimetres after several turns.
        const double u = m0 + std::sqrt(kMu / (a * a * a)) * c.tk;
        const double om = -kOmegaE * c.tk;
        EXPECT_NEAR(sat.X, a * std::cos(u + om), 1.0) << c.why;
        EXPECT_NEAR(sat.Y, a * std::sin(u + om), 1.0) << c.why;
        EXPECT_NEAR(sat.Z, 0.0, 1e-6) << c.why;
    }
}

TEST(SatellitePosition, KeplerEquationStopsAfterTenPasses)
{
    // Kepler's equation E = M + e sin E solved by plain substitution from
    // E = M, at most ten passes. With a large eccentricity ten passes leave E
    // short of the solution by far more than the position tolerance, so the
    // position tells how many passes ran. Equatorial orbit, perigee on the X
    // axis, epoch at the ephemeris time: the satellite lies at radius
    // A (1 - e cos E) and true anomaly v in the XY plane.
    struct Case {
        double ecc, m;
        const char* why;
    };
    const Case cases[] = {
        {0.9, 0.3, "slow substitution near perigee"},
        {0.8, 2.0, "slow substitution past quadrature"},
        {0.7, 0.1, "small mean anomaly"},
    };
    const double rootA = 5153.7, a = rootA * rootA;
    for (const auto& c : cases) {
        GPSSatellite sat;
        sat.Orbits.setParams(rootA, 0, 0, 0, 0, 0, 0.0, 0, 0, 0, 0.0, 0, c.ecc, 0, c.m, 0, 4, 1);
        ASSERT_TRUE(sat.calculateSatPos(0.0)) << c.why;
        auto at = [&](double e) {
            const double v = std::atan2(std::sqrt(1.0 - c.ecc * c.ecc) * std::sin(e), std::cos(e) - c.ecc);
            const double r = a * (1.0 - c.ecc * std::cos(e));
            return std::array<double, 2>{r * std::cos(v), r * std::sin(v)};
        };
        double e = c.m;
        for (int pass = 0; pass < 10; ++pass)
            e = c.m + c.ecc * std::sin(e);
        const auto tenPasses = at(e);
        EXPECT_NEAR(sat.X, tenPasses[0], 1e-3) << c.why;
        EXPECT_NEAR(sat.Y, tenPasses[1], 1e-3) << c.why;
        EXPECT_NEAR(sat.Z, 0.0, 1e-6) << c.why;
        // One pass more or less moves the satellite by far more than that.
        const auto eleven = at(c.m + c.ecc * std::sin(e));
        EXPECT_GT(std::hypot(tenPasses[0] - eleven[0], tenPasses[1] - eleven[1]), 1.0) << c.why;
    }
}

// ---------------------------------------------------------------------------
// Earth rotation, elevation, azimuth and distance

TEST(SatelliteGeometry, EarthRotationTurnsPositionWestwardInTheEarthFrame)
{
    GPSSatellite sat;
    sat.X = 26.0e6;
    sat.Y = 1.0e6;
    sat.Z = 3.0e6;
    const double travel = 0.075;
    sat.corrEarthRotation(travel);
    const double theta = kOmegaE * travel;
    EXPECT_NEAR(std::hypot(sat.Xrotated, sat.Yrotated), std::hypot(sat.X, sat.Y), 1e-6);
    EXPECT_NEAR(std::atan2(sat.Yrotated, sat.Xrotated), std::atan2(sat.Y, sat.X) - theta, 1e-12);
    EXPECT_EQ(sat.Zrotated, sat.Z);
}

TEST(SatelliteGeometry, ElevationAzimuthDistanceFromConstructedDirections)
{
    struct Case {
        double lat, lon, el, az;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, 45, 0, "north at the equator"},
        {0, 0, 0.5, 90, "east, just above the horizon"},
        {0, 0, 30, 270, "due west is 270, not -90"},
        {35.6, 139.7, 60, 135, "south-east seen from Tokyo"},
        {-33.9, 18.4, 12, 200, "low south-south-west, southern hemisphere"},
        {78.2, 15.6, 75, 315, "high latitude, north-west"},
        {47.0, -122.0, -5, 30, "below the horizon"},
        {10.0, 100.0, 89.0, 10.0, "nearly overhead"},
    };
    for (const auto& c : cases) {
        double rx[3], d[3];
        geodeticToEcef(c.lat, c.lon, 150.0, rx);
        directionToEcef(c.lat, c.lon, c.el, c.az, 2.2e7, d);
        GPSSatellite sat;
        sat.calculateElAzDist(rx[0], rx[1], rx[2], d[0], d[1], d[2]);
        EXPECT_NEAR(sat.elevation, c.el, 1e-6) << c.why;
        EXPECT_NEAR(sat.azimuth, c.az, 1e-6) << c.why;
        EXPECT_NEAR(sat.distance, 2.2e7, 1e-6) << c.why;
        EXPECT_GE(sat.azimuth, 0.0) << c.why;
        EXPECT_LT(sat.azimuth, 360.0) << c.why;
    }
}

TEST(SatelliteGeometry, SatelliteStraightAboveIsAtNinetyDegrees)
{
    double rx[3], d[3];
    geodeticToEcef(52.0, 21.0, 100.0, rx);
    directionToEcef(52.0, 21.0, 90.0, 0.0, 2.0e7, d);
    GPSSatellite sat;
    sat.calculateElAzDist(rx[0], rx[1], rx[2], d[0], d[1], d[2]);
    EXPECT_NEAR(sat.elevation, 90.0, 1e-6);

    // On the equator at longitude 0 the local vertical is the X axis exactly.
    GPSSatellite above;
    above.calculateElAzDist(6378137.0, 0.0, 0.0, 2.0e7, 0.0, 0.0);
    EXPECT_EQ(above.azimuth, 0.0);
    EXPECT_EQ(above.elevation, 90.0);
    EXPECT_EQ(above.distance, 2.0e7);
}

// ---------------------------------------------------------------------------
// Troposphere

namespace {

// The modified Hopfield model as the textbook writes it (Hofmann-Wellenhof,
// Lichtenegger and Collins, GPS Theory and Practice, section on the modified
// Hopfield model; after Goad and Goodman 1974), independent of the code's
// own arrangement: for each layer i (dry, wet)
//   delay_i = 1e-6 N_i sum_{k=1..9} alpha_k,i / k * r_i^k
//   r_i = sqrt((Re + h_i)^2 - (Re cos E)^2) - Re sin E
//   a_i = -sin E / h_i,  b_i = -cos^2 E / (2 h_i Re)
//   alpha_1..9 = 1, 4a, 6a^2 + 4b, 4a(a^2 + 3b), a^4 + 12 a^2 b + 6 b^2,
//                4ab(a^2 + 3b), b^2 (6a^2 + 4b), 4ab^3, b^4
// with the refractivities N_d = 77.64 p / T and N_w = -12.96 e / T +
// 3.718e5 e / T^2, the layer tops h_d = 40136 + 148.72 (T - 273.16) m and
// h_w = 11000 m, and the water vapour pressure from the relative humidity
// by Berg's formula e = RH exp(-37.2465 + 0.213166 T - 0.000256908 T^2).
// Everything at the station, at sea level.
struct Hopfield {
    double dry, wet;
};

Hopfield textbookHopfield(double elevationDeg, double pMbar, double tKelvin, double humidityPercent)
{
    const double re = 6378137.0;
    const double e = humidityPercent / 100.0 *
                     std::exp(-37.2465 + 0.213166 * tKelvin - 0.000256908 * tKelvin * tKelvin);
    const double layers[2][2] = {
        {77.64 * pMbar / tKelvin, 40136.0 + 148.72 * (tKelvin - 273.16)},
        {-12.96 * e / tKelvin + 3.718e5 * e / (tKelvin * tKelvin), 11000.0},
    };
    const double el = elevationDeg * M_PI / 180.0;
    const double sinE = std::sin(el), cosE = std::cos(el);
    double delay[2];
    for (int i = 0; i < 2; ++i) {
        const double n = layers[i][0], h = layers[i][1];
        const double r = std::sqrt((re + h) * (re + h) - (re * cosE) * (re * cosE)) - re * sinE;
        const double a = -sinE / h, b = -cosE * cosE / (2.0 * h * re);
        const double alpha[9] = {1.0,
                                 4.0 * a,
                                 6.0 * a * a + 4.0 * b,
                                 4.0 * a * (a * a + 3.0 * b),
                                 a * a * a * a + 12.0 * a * a * b + 6.0 * b * b,
                                 4.0 * a * b * (a * a + 3.0 * b),
                                 b * b * (6.0 * a * a + 4.0 * b),
                                 4.0 * a * b * b * b,
                                 b * b * b * b};
        double sum = 0.0;
        for (int k = 1; k <= 9; ++k)
            sum += alpha[k - 1] / k * std::pow(r, k);
        delay[i] = 1e-6 * n * sum;
    }
    return {delay[0], delay[1]};
}

// The code's delay split the same way: with no humidity only the dry layer
// is left, the rest is the wet one.
Hopfield codeHopfield(double elevationDeg, float hsta, float p, float t, float rh)
{
    GPSSatellite dry, all;
    dry.elevation = all.elevation = elevationDeg;
    dry.corrTropo(hsta, p, t, 0.0f, 0.0f, 0.0f, 0.0f);
    all.corrTropo(hsta, p, t, rh, 0.0f, 0.0f, 0.0f);
    return {dry.corTropo, all.corTropo - dry.corTropo};
}

// The two forms of the model round their constants differently: 77.64
// against 77.624 and a dry top of 40136 + 148.72 (T - 273.16) m against
// 146.67 T m put the dry zenith delays up to 0.35 % apart between 263 and
// 303 K; a wet top fixed at 11 km against one that follows the temperature,
// and Berg's humidity formula against Magnus', the wet ones up to 7.5 %.
// The mapping to lower elevations is the same closed-form series in both
// and agrees far closer, the wet one to 1 % down to 2 degrees (its layer
// top, which differs, shapes the path through the layer there). A lost wet
// pass, a lost or mistyped series term, a wrong sign or degrees taken for
// radians are all well outside these.
constexpr double kDryZenith = 4e-3, kWetZenith = 8e-2;
constexpr double kDryMapping = 2e-3, kWetMapping = 1.5e-2;

} // namespace

TEST(SatelliteTroposphere, AnEarlierAtmosphereDoesNotCarryOver)
{
    // The delay at one atmosphere after calls at others equals the delay a
    // thread that never saw another atmosphere works out, to the bit.
    struct Atmosphere { float hsta, p, t, rh; };
    const Atmosphere atmospheres[] = {{0.0f, 1013.0f, 293.0f, 50.0f}, {0.0f, 1030.0f, 263.0f, 20.0f},
                                      {0.4f, 1013.0f, 293.0f, 50.0f}, {0.0f, 1013.0f, 293.0f, 0.0f},
                                      {0.0f, 1013.0f, 293.0f, 50.0f}};
    for (double elevation : {5.0, 30.0, 80.0}) {
        for (const Atmosphere& a : atmospheres) {
            double alone = 0.0;
            std::thread([&] {
                GPSSatellite s;
                s.elevation = elevation;
                s.corrTropo(a.hsta, a.p, a.t, a.rh, 0.0f, 0.0f, 0.0f);
                alone = s.corTropo;
            }).join();
            GPSSatellite s;
            s.elevation = elevation;
            s.corrTropo(a.hsta, a.p, a.t, a.rh, 0.0f, 0.0f, 0.0f);
            EXPECT_EQ(s.corTropo, alone) << elevation << " deg, " << a.p << " hPa, " << a.rh << " %";
        }
    }
}

TEST(SatelliteTroposphere, ModifiedHopfieldAgainstTextbookForm)
{
    struct Weather { double p, t, rh; };
    const Weather weathers[] = {{1013.0, 293.0, 50.0}, {1030.0, 263.0, 20.0},
                                {1005.0, 303.0, 90.0}, {950.0, 288.0, 60.0}};
    for (const Weather& w : weathers) {
        const float p = static_cast<float>(w.p), t = static_cast<float>(w.t), rh = static_cast<float>(w.rh);
        const Hopfield zenith = codeHopfield(90.0, 0.0f, p, t, rh);
        const Hopfield wantZenith = textbookHopfield(90.0, w.p, w.t, w.rh);
        EXPECT_NEAR(zenith.dry, wantZenith.dry, kDryZenith * wantZenith.dry) << w.t << " K";
        EXPECT_NEAR(zenith.wet, wantZenith.wet, kWetZenith * wantZenith.wet) << w.t << " K";
        for (double el : {75.0, 60.0, 45.0, 30.0, 20.0, 15.0, 10.0, 7.0, 5.0, 3.0, 2.0}) {
            const Hopfield got = codeHopfield(el, 0.0f, p, t, rh);
            const Hopfield want = textbookHopfield(el, w.p, w.t, w.rh);
            const double dryMap = want.dry / wantZenith.dry, wetMap = want.wet / wantZenith.wet;
            EXPECT_NEAR(got.dry / zenith.dry, dryMap, kDryMapping * dryMap)
                << w.p << " mbar " << w.t << " K " << w.rh << " % at " << el;
            EXPECT_NEAR(got.wet / zenith.wet, wetMap, kWetMapping * wetMap)
                << w.p << " mbar " << w.t << " K " << w.rh << " % at " << el;
        }
    }
}

TEST(SatelliteTroposphere, ModifiedHopfieldStandardAtmosphere)
{
    // Sea level, 1013 mbar, 293 K, 50 % humidity: about 2.4 m in the zenith,
    // growing roughly as 1/sin(el) towards the horizon; the textbook form
    // above gives 2.424, 4.832, 13.510 and 88.52 m for these elevations.
    struct Case {
        double elevation, expected, tolerance;
        const char* why;
    };
    const Case cases[] = {
        {90.0, 2.42, 0.01, "zenith"},
        {30.0, 4.83, 0.01, "30 degrees"},
        {10.0, 13.49, 0.01, "10 degrees"},
        {0.0, 88.48, 0.01, "horizon"},
        {-5.0, 88.48, 0.01, "below the horizon counts as the horizon"},
    };
    for (const auto& c : cases) {
        GPSSatellite sat;
        sat.elevation = c.elevation;
        sat.corrTropo(0.0f, 1013.0f, 293.0f, 50.0f, 0.0f, 0.0f, 0.0f);
        EXPECT_NEAR(sat.corTropo, c.expected, c.tolerance) << c.why;
        const double el = std::max(c.elevation, 0.0);
        const Hopfield t = textbookHopfield(el, 1013.0, 293.0, 50.0);
        EXPECT_NEAR(sat.corTropo, t.dry + t.wet, kDryZenith * t.dry + kWetZenith * t.wet) << c.why;
    }
}

TEST(SatelliteTroposphere, DelayShrinksWithStationHeight)
{
    // Measurements taken at sea level, station on a 2 km mountain: roughly
    // a quarter of the dry delay lies below 2 km.
    GPSSatellite low, high;
    low.elevation = high.elevation = 90.0;
    low.corrTropo(0.0f, 1013.0f, 293.0f, 50.0f, 0.0f, 0.0f, 0.0f);
    high.corrTropo(2.0f, 1013.0f, 293.0f, 50.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_LT(high.corTropo, 0.85 * low.corTropo);
    EXPECT_GT(high.corTropo, 0.6 * low.corTropo);
    // In the zenith the model's quartic refractivity profile integrates from
    // the station at height H up to a layer's top h to N0 (h - H)^5 / (5 h^4):
    // the sea-level delay of each layer scaled by ((h - H) / h)^5, with the
    // textbook layer tops for 293 K. The fifth power magnifies the
    // difference of the wet tops (11 km here, a little higher in the code's
    // form), so the wet part gets twice its zenith allowance.
    const Hopfield sea = textbookHopfield(90.0, 1013.0, 293.0, 50.0);
    const double hd = 40136.0 + 148.72 * (293.0 - 273.16), hw = 11000.0;
    const Hopfield got = codeHopfield(90.0, 2.0f, 1013.0f, 293.0f, 50.0f);
    const double dry = sea.dry * std::pow((hd - 2000.0) / hd, 5);
    const double wet = sea.wet * std::pow((hw - 2000.0) / hw, 5);
    EXPECT_NEAR(got.dry, dry, kDryZenith * dry);
    EXPECT_NEAR(got.wet, wet, 2.0 * kWetZenith * wet);
}

// ---------------------------------------------------------------------------
// Phase-centre variation and multipath tables

TEST(SatelliteTables, PhaseCentreVariationByElevation)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double elevation;
        float expected;
        bool copiesL1;
        const char* why;
    };
    const Case cases[] = {
        {10.0, -0.0106f, false, "10-degree node"},
        {12.5, (-10.6f - 7.7f) / 2.0f / 1000.0f, false, "between 10 and 15"},
        {47.5, (4.9f + 5.5f) / 2.0f / 1000.0f, false, "between 45 and 50"},
        {90.0, 0.0f, false, "zenith node"},
        {9.99, 0.0f, true, "below 10 degrees: no correction"},
        {90.5, 0.0f, true, "above 90 degrees"},
        {nan, 0.0f, true, "elevation not a number is no correction, not a table read"},
    };
    for (const auto& c : cases) {
        GPSSatellite sat;
        sat.elevation = c.elevation;
        sat.L1 = 1234567.25;
        sat.L1corr = -1.0;
        EXPECT_NEAR(sat.getPCV(), c.expected, 1e-7) << c.why;
        if (c.copiesL1)
            EXPECT_EQ(sat.L1corr, sat.L1) << c.why;
        else
            EXPECT_EQ(sat.L1corr, -1.0) << c.why;
    }
}

TEST(SatelliteTables, MultipathBySignalStrengthAgainstExpected)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double elevation, s1;
        float tolerance;
        bool suspected;
        float normal;  // expected NormalSNR; -1 means unchanged
        const char* why;
    };
    const Case cases[] = {
        {47.5, 40.0, 3.0f, true, 44.335f, "4.3 dB under the mean of 45 and 50 degrees"},
        {47.5, 44.0, 3.0f, false, 44.335f, "within tolerance"},
        {47.5, 48.0, 3.0f, true, 44.335f, "too strong"},
        {90.0, 45.69, 0.5f, false, 45.69f, "zenith node"},
        {10.0, 35.55, 0.5f, false, 35.55f, "lowest node"},
        {9.0, 10.0, 3.0f, false, -1.0f, "below the table: no verdict"},
        {nan, 10.0, 3.0f, false, -1.0f, "elevation not a number: no verdict"},
    };
    for (const auto& c : cases) {
        GPSSatellite sat;
        sat.elevation = c.elevation;
        sat.S1 = c.s1;
        sat.NormalSNR = -1.0f;
        EXPECT_EQ(sat.detectMP(c.tolerance), c.suspected) << c.why;
        EXPECT_NEAR(sat.NormalSNR, c.normal, 1e-4) << c.why;
    }
}

// ---------------------------------------------------------------------------
// Ranges to a fixed point

TEST(SatelliteRanges, RangeFromRotatedPosition)
{
    GPSSatellite sat;
    sat.Xrotated = 15.0e6;
    sat.Yrotated = -10.0e6;
    sat.Zrotated = 18.0e6;
    Vector<double> pos{-3976219.5, 3382372.6, 3652513.0, 42.0};
    const double expected = std::hypot(15.0e6 + 3976219.5, -10.0e6 - 3382372.6, 18.0e6 - 3652513.0);
    EXPECT_NEAR(sat.getRhoFromFixedPos(pos), expected, 1e-6);
    EXPECT_EQ(sat.rhoFromFixedPosition, sat.getRhoFromFixedPos(pos));
}

TEST(SatelliteRanges, PhaseCentreCorrectionAlongLocalVertical)
{
    // Receiver on the equator at longitude 0, satellite straight above: the
    // phase centre lies pcv metres closer to the satellite.
    struct Case {
        unsigned short pcvtype;
        double elevation;
        double expectedShiftMetres;
        const char* why;
    };
    const Case cases[] = {
        {2, 47.5, 0.0052, "maker's receiver, mid-table"},
        {2, 12.5, -0.00915, "maker's receiver, negative variation"},
        {2, 5.0, 0.0, "below 10 degrees: no correction"},
        {1, 47.5, 0.0, "other receivers: no correction"},
        {0, 47.5, 0.0, "type 0: no correction"},
    };
    for (const auto& c : cases) {
        GPSSatellite sat;
        sat.Xrotated = 6378137.0 + 2.0e7;
        sat.elevation = c.elevation;
        sat.L1 = 1.0e8;
        Vector<double> pos{6378137.0, 0.0, 0.0};
        sat.getRhoFromFixedPosWithPCVcorrection(pos, c.pcvtype);
        EXPECT_NEAR((sat.L1corr - sat.L1) * VANDREL::GPSL1Lambda, c.expectedShiftMetres, 1e-6) << c.why;
        EXPECT_NEAR(sat.rhoFromFixedPosition, 2.0e7, 1e-6) << c.why;
    }
}

// ---------------------------------------------------------------------------
// Construction, copying, readiness

TEST(SatellitePhaseCentre, TheFrameWorkedOutOnceGivesWhatThePointGives)
{
    // Many satellites at one point share the point's local frame
    // (localVerticalAt): their corrected phases and ranges are those of the
    // call that works the frame out itself, for the maker's receiver (whose
    // antenna table applies from 10 degrees) and for any other stream.
    const Vector<double> points[] = {Vector<double>{3774087.07, -601662.30, 5089318.58},
                                     Vector<double>{-2694045.0, -4293642.0, 3857878.0}};
    for (const Vector<double>& pos : points) {
        for (unsigned short type : {2, 1}) {
            const VANDREL::Matrix<double> vertical = GPSSatellite::localVerticalAt(pos, type);
            EXPECT_EQ(vertical.rows(), type == 2 ? 3u : 0u);
            for (double elevation : {5.0, 12.5, 47.0, 89.0}) {
                GPSSatellite a;
                a.Xrotated = 1.5e7;
                a.Yrotated = -2.0e7;
                a.Zrotated = 0.7e7;
                a.L1 = 1.1e8 + elevation;
                a.elevation = elevation;
                GPSSatellite b = a;
                a.getRhoFromFixedPosWithPCVcorrection(pos, type);
                b.getRhoFromFixedPosWithPCVcorrection(pos, type, vertical);
                EXPECT_EQ(a.L1corr, b.L1corr) << "type " << type << ", " << elevation << " deg";
                EXPECT_EQ(a.rhoFromFixedPosition, b.rhoFromFixedPosition) << "type " << type;
                if (type == 2 && elevation >= 10.0) {
                    EXPECT_NE(a.L1corr, a.L1) << "the correction applies";
                }
            }
        }
    }
    // A point without three coordinates fails alike either way.
    const Vector<double> flat{1.0, 2.0};
    GPSSatellite a, b;
    a.elevation = b.elevation = 30.0;
    EXPECT_EQ(GPSSatellite::localVerticalAt(flat, 2).rows(), 0u);
    EXPECT_THROW(a.getRhoFromFixedPosWithPCVcorrection(flat, 2), VANDREL::IndexOutOfBounds);
    EXPECT_THROW(b.getRhoFromFixedPosWithPCVcorrection(flat, 2, GPSSatellite::localVerticalAt(flat, 2)),
                 VANDREL::IndexOutOfBounds);
}

TEST(SatelliteRecord, ConstructionGivesEmptyMeasurementsAndFullTables)
{
    GPSSatellite sat;
    EXPECT_EQ(sat.C1, 0.0);
    EXPECT_EQ(sat.L1, 0.0);
    EXPECT_FALSE(sat.parsed);
    EXPECT_FALSE(sat.Orbits.GetEphPresent());
    EXPECT_FALSE(sat.Clock.GetClockPresent());
    EXPECT_TRUE(sat.times.empty());
    for (const auto& h : sat.Raw)
        EXPECT_TRUE(h.empty());
    ASSERT_EQ(sat.elevec.size(), 17u);
    ASSERT_EQ(sat.snrvec.size(), 17u);
    ASSERT_EQ(sat.elvec.size(), 19u);
    ASSERT_EQ(sat.pcvec.size(), 19u);
    EXPECT_FLOAT_EQ(sat.snrvec[1], 46.13f);
    EXPECT_EQ(sat.pcvec[2], static_cast<double>(-10.6f));
}

TEST(SatelliteRecord, AssignmentCopiesEverythingDeeply)
{
    GPSSatellite a;
    a.X = 1;
    a.Zrotated = 2;
    a.C1 = 2.2e7;
    a.L1 = 1.1e8;
    a.L1corr = 1.2e8;
    a.S1 = 44;
    a.parsed = true;
    a.LLI = 1;
    a.LTI = 77;
    a.mynumber = 12;
    a.rxtow = 345600.5;
    a.NormalSNR = 40.0f;
    a.Orbits.setParams(5153.6, 1e-9, 0.1, 0, 0, 0, 0.95, 0, 1.0, 0, 345600, 0, 0.01, 0, 0.2, 0, 4, 17);
    a.Clock.setParams(12, 2.4, 1, 0, 0, 1590, 1e-4, 1e-12, 0, 345600, 1e-9, 17);
    a.pushback(7);
    a.snrvec[0] = 50.0f;

    GPSSatellite b;
    b = a;
    a.Orbits.calearAllParameters();
    a.Clock.calearAllParameters();
    a.clearAllMeasurements();
    a.snrvec[0] = 1.0f;

    EXPECT_EQ(b.X, 1);
    EXPECT_EQ(b.Zrotated, 2);
    EXPECT_EQ(b.C1, 2.2e7);
    EXPECT_EQ(b.L1corr, 1.2e8);
    EXPECT_TRUE(b.parsed);
    EXPECT_EQ(b.LTI, 77u);
    EXPECT_EQ(b.mynumber, 12u);
    EXPECT_EQ(b.NormalSNR, 40.0f);
    EXPECT_TRUE(b.Orbits.GetEphPresent());
    EXPECT_EQ(b.Orbits.GetIODE(), 17u);
    EXPECT_TRUE(b.Clock.GetClockPresent());
    EXPECT_EQ(b.Clock.GetToc(), 345600.0);
    ASSERT_EQ(b.times.size(), 1u);
    EXPECT_EQ(b.Raw[0][0], 2.2e7);
    EXPECT_EQ(b.snrvec[0], 50.0f);

    GPSSatellite& alias = b;
    b = alias;  // self-assignment keeps the values
    EXPECT_EQ(b.C1, 2.2e7);
    EXPECT_TRUE(b.Orbits.GetEphPresent());
}

TEST(SatelliteRecord, RtkReadinessNeedsEveryCondition)
{
    auto ready = []() {
        GPSSatellite s;
        s.elevation = 15.1;
        s.Orbits.setParams(5153.6, 0, 0, 0, 0, 0, 0.95, 0, 0, 0, 345600, 0, 0.01, 0, 0, 0, 4, 1);
        s.Clock.setParams(1, 2.4, 0, 0, 0, 1590, 0, 0, 0, 345600, 0, 1);
        s.C1 = 2.1e7;
        s.L1 = 1.1e8;
        s.LTI = 10;
        s.pushback(7);
        s.parsed = true;
        return s;
    };
    struct Case {
        void (*spoil)(GPSSatellite&);
        bool expected;
        const char* why;
    };
    const Case cases[] = {
        {[](GPSSatellite&) {}, true, "all conditions hold at 15.1 degrees"},
        {[](GPSSatellite& s) { s.elevation = 15.0; }, false, "exactly at the mask"},
        {[](GPSSatellite& s) { s.Orbits.calearAllParameters(); }, false, "no orbit"},
        {[](GPSSatellite& s) { s.Clock.calearAllParameters(); }, false, "no clock"},
        {[](GPSSatellite& s) { s.L1 = 0; }, false, "no phase"},
        {[](GPSSatellite& s) { s.C1 = -1; }, false, "negative range"},
        {[](GPSSatellite& s) { s.parsed = false; }, false, "not parsed"},
        {[](GPSSatellite& s) { s.LTI = 0; s.pushback(7); }, false, "loss of lock in the window"},
    };
    for (const auto& c : cases) {
        GPSSatellite s = ready();
        c.spoil(s);
        EXPECT_EQ(s.isRTKready(15.0), c.expected) << c.why;
        EXPECT_EQ(s.allgood, c.expected) << c.why;
    }
}
