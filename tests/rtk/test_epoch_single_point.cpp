// Single-point positions and DOPs of an Epoch: a simulated epoch that follows
// the engine's own range model exactly, an epoch that does not converge
// within the iteration limit (against the iteration written out in the test,
// with the troposphere delays the satellites held entering its first
// iteration), the failures (no satellites, too few,
// a degenerate or non-finite geometry), the smaller operations, and every
// epoch of the real u-blox base and rover files against RTKLIB's rnx2rtkp.
#include "rtk/Epoch.h"

#include "core/VandConstants.h"
#include "geodesy/Ellipsoid.h"

#include "EpochProbe.h"
#include "ProcessRun.h"
#include "RinexObsLite.h"
#include "RtklibSingle.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iostream>
#include <locale>
#include <map>
#include <sstream>

using VANDREL::Epoch;
using VANDREL::EpochProbe;
using VANDREL::GPSSatellite;
using VANDREL::GPSL1Lambda;
using VANDREL::SpeedOfLight;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTow = 391092.0;       // seconds of week of the simulated epoch
constexpr unsigned kWeek = 2021;
const double kReceiver[3] = {3774090.0, -601663.0, 5089322.0}; // near Galway, m

// A broadcast orbit of the GPS constellation's shape: plane p (0-5) of six,
// slot s (0-3) of four, inclination 55 degrees, near-circular.
void giveOrbit(GPSSatellite& sat, unsigned prn, int plane, int slot)
{
    const double toe = kTow - 2000.0;
    sat.Orbits.setParams(5153.7 + 0.3 * prn, 4.5e-9, 0.3 * plane + 0.1 * slot, 1.0e-10, -8.0e-9, 200.0,
                         0.9599 + 0.002 * slot, 1.0e-7, plane * kPi / 3.0 - 2.0, -5.0e-8, toe, 6.0e-6,
                         0.004 + 0.002 * plane, -2.0e-6, slot * kPi / 2.0 + plane * 0.4, -30.0, 4, 10 + prn);
    // A satellite clock well off GPS time, drifting: the clock term must enter
    // with the right sign.
    sat.Clock.setParams(static_cast<unsigned short>(prn), 2.0, 1, 0, 0, kWeek, 1.0e-4 * (prn % 5) - 2.0e-4,
                        1.0e-11, 0.0, toe, 0.0, 10 + prn);
}

// The phase (cycles) that makes the engine's range model exact for a receiver
// at rx with clock term b (m): the transmission time depends on the phase
// itself, so the model is iterated to its fixed point.
double modelPhase(const GPSSatellite& orbitSat, const double rx[3], double b, double tow, double* elevation)
{
    GPSSatellite s = orbitSat;
    double phase = 2.2e7 / GPSL1Lambda;
    for (int i = 0; i < 30; ++i) {
        s.L1 = phase;
        EXPECT_TRUE(s.calculateSatPos(tow));
        const double rho = std::hypot(s.X - rx[0], s.Y - rx[1], s.Z - rx[2]);
        s.corrEarthRotation(rho / SpeedOfLight);
        s.calculateElAzDist(rx[0], rx[1], rx[2], s.Xrotated - rx[0], s.Yrotated - rx[1], s.Zrotated - rx[2]);
        s.corrTropo(0.0f, 1013.0f, 293.0f, 50.0f, 0.0f, 0.0f, 0.0f);
        const double rc = std::hypot(s.Xrotated - rx[0], s.Yrotated - rx[1], s.Zrotated - rx[2]);
        const double next = (rc + b - s.corTime * SpeedOfLight + s.corTropo) / GPSL1Lambda;
        const bool done = std::fabs(next - phase) * GPSL1Lambda < 1e-10;
        phase = next;
        if (done)
            break;
    }
    if (elevation)
        *elevation = s.elevation;
    return phase;
}

// An epoch whose satellites above `mask` degrees carry model-exact phases;
// returns how many were given measurements.
int simulateEpoch(Epoch& e, double b, double mask = 10.0, int wanted = 32)
{
    int given = 0;
    for (int plane = 0; plane < 6; ++plane) {
        for (int slot = 0; slot < 4; ++slot) {
            const unsigned prn = static_cast<unsigned>(plane * 4 + slot + 1);
            GPSSatellite& sat = e.pCurrentGPSSats[prn - 1];
            giveOrbit(sat, prn, plane, slot);
            double el = 0.0;
            const double phase = modelPhase(sat, kReceiver, b, kTow, &el);
            if (el < mask || given >= wanted)
                continue;
            sat.L1 = phase;
            sat.C1 = phase * GPSL1Lambda;
            sat.mynumber = prn;
            sat.parsed = true;
            ++given;
        }
    }
    e.rxTow = kTow;
    return given;
}

double distanceToReceiver(const Epoch& e)
{
    return std::hypot(e.rxPosXYZ[0] - kReceiver[0], e.rxPosXYZ[1] - kReceiver[1], e.rxPosXYZ[2] - kReceiver[2]);
}

// DOPs of unit line-of-sight vectors given by azimuth and elevation (degrees)
// in the local frame: GDOP, TDOP, PDOP, HDOP, VDOP.
std::array<double, 5> dopsFromAzEl(const std::vector<std::pair<double, double>>& azel)
{
    Eigen::MatrixXd G(static_cast<Eigen::Index>(azel.size()), 4);
    for (std::size_t i = 0; i < azel.size(); ++i) {
        const double az = azel[i].first * kPi / 180.0;
        const double el = azel[i].second * kPi / 180.0;
        const auto r = static_cast<Eigen::Index>(i);
        G(r, 0) = -std::cos(el) * std::sin(az);
        G(r, 1) = -std::cos(el) * std::cos(az);
        G(r, 2) = -std::sin(el);
        G(r, 3) = 1.0;
    }
    const Eigen::Matrix4d Q = (G.transpose() * G).inverse();
    return {std::sqrt(Q.trace()), std::sqrt(Q(3, 3)), std::sqrt(Q(0, 0) + Q(1, 1) + Q(2, 2)),
            std::sqrt(Q(0, 0) + Q(1, 1)), std::sqrt(Q(2, 2))};
}

std::array<double, 5> dopsOf(const Epoch& e)
{
    return {e.GDOP, e.TDOP, e.PDOP, e.HDOP, e.VDOP};
}

} // namespace

// ---- simulated epochs -------------------------------------------------------

TEST(SinglePointModelEpoch, IsPositionedWithinOneMillimetre)
{
    struct Case {
        bool weighted;
        double clock; // receiver clock term, m
        const char* why;
    } cases[] = {
        {false, 0.0, "unweighted, clock on GPS time"},
        {true, 0.0, "weighted by sin^2(elevation)"},
        {false, -2609000.0, "a clock 8.7 ms behind, as the u-blox receivers of the real pair"},
        {true, 1234.5, "weighted, a clock 4 us ahead"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Epoch e;
        const int n = simulateEpoch(e, c.clock);
        ASSERT_GE(n, 6) << "the simulated constellation should show enough satellites";
        ASSERT_TRUE(e.recPosLS(c.weighted, false, kTow)) << e.WhatHappened;
        EXPECT_LT(distanceToReceiver(e), 1e-3);
        EXPECT_NEAR(e.rxPosXYZ[3], c.clock, 1e-3);
        EXPECT_EQ(e.getprnsow().size(), static_cast<std::size_t>(n));
        EXPECT_EQ(e.getAow().rows(), static_cast<std::size_t>(n));
        // Geodetic coordinates of the same point, radians with the short pi.
        VANDREL::Ellipsoid wgs84;
        wgs84.XYZtoBLH(kReceiver[0], kReceiver[1], kReceiver[2]);
        EXPECT_NEAR(e.rxPosBLH[0], wgs84.GetB() * 0.017453292522222223, 1e-9);
        EXPECT_NEAR(e.rxPosBLH[1], wgs84.GetL() * 0.017453292522222223, 1e-9);
        EXPECT_NEAR(e.rxPosBLH[2], wgs84.GetH(), 1e-3);
        EXPECT_EQ(e.rxPosBLH[3], 0.0);
    }
}

TEST(SinglePointModelEpoch, ClockTermInNanosecondsOnRequest)
{
    Epoch e;
    simulateEpoch(e, 299.792458);
    ASSERT_TRUE(e.recPosLS(true, true, kTow)) << e.WhatHappened;
    EXPECT_NEAR(e.rxPosXYZ[3], 1000.0, 1e-2); // 299.792458 m is 1000 ns
    EXPECT_LT(distanceToReceiver(e), 1e-3);
}

TEST(SinglePointModelEpoch, FourSatellitesGiveAnExactFixInPrnOrder)
{
    Epoch e;
    ASSERT_EQ(simulateEpoch(e, 50.0, 10.0, 4), 4);
    ASSERT_TRUE(e.recPosLS(false, false, kTow)) << e.WhatHappened;
    EXPECT_LT(distanceToReceiver(e), 1e-3);
    const auto prns = e.getprnsow();
    ASSERT_EQ(prns.size(), 4u);
    EXPECT_TRUE(std::is_sorted(prns.begin(), prns.end()));
    EXPECT_EQ(e.getAow().rows(), 4u);
    EXPECT_EQ(e.getAow().cols(), 4u);
}

TEST(SinglePointModelEpoch, DopsAreThoseOfTheUnitLinesOfSight)
{
    // The design matrix rows are unit vectors whatever the receiver clock, so
    // the DOPs equal those of the satellites' azimuths and elevations.
    for (double clock : {0.0, -2609000.0}) {
        for (bool weighted : {false, true}) {
            Epoch e;
            simulateEpoch(e, clock);
            ASSERT_TRUE(e.recPosLS(weighted, false, kTow)) << e.WhatHappened;
            std::vector<std::pair<double, double>> azel;
            for (unsigned prn : e.getprnsow())
                azel.emplace_back(e.pCurrentGPSSats[prn - 1].azimuth, e.pCurrentGPSSats[prn - 1].elevation);
            const auto expected = dopsFromAzEl(azel);
            const auto ours = dopsOf(e);
            for (int k = 0; k < 5; ++k)
                EXPECT_NEAR(ours[static_cast<std::size_t>(k)], expected[static_cast<std::size_t>(k)],
                            2e-5 * expected[static_cast<std::size_t>(k)])
                    << "DOP " << k << " clock " << clock << " weighted " << weighted;
            // comuteDOPs of the stored design matrix at the position agrees.
            VANDREL::Matrix<double> A = e.getAow();
            VANDREL::Vector<double> xyz = e.rxPosXYZ;
            const VANDREL::Vector<float> again = e.comuteDOPs(A, xyz);
            for (std::size_t k = 0; k < 5; ++k)
                EXPECT_FLOAT_EQ(again[k], static_cast<float>(ours[k]));
        }
    }
}

TEST(SinglePointModelEpoch, StartsFromTheEarthsCentreEveryCall)
{
    // A second call gives the same answer: no state of the first is reused,
    // only the troposphere delays the satellites already hold.
    Epoch e;
    simulateEpoch(e, 10.0);
    ASSERT_TRUE(e.recPosLS(true, false, kTow));
    const VANDREL::Vector<double> first = e.rxPosXYZ;
    ASSERT_TRUE(e.recPosLS(true, false, kTow));
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(e.rxPosXYZ[k], first[k], 1e-6);
}

namespace {

// The iterated least squares written out here from the receiver's range model
// (positions once at the start, from the second iteration on the Earth's turn
// during the flight, elevation, troposphere and sin^2 weights at the current
// point), with the iteration limit and whether the troposphere delays the
// satellites hold enter the first iteration as parameters.
struct Iterated {
    Eigen::Vector4d p = Eigen::Vector4d::Zero();
    int iterations = 0;
    bool converged = false;
};

Iterated iterateLikeTheReceiver(const Epoch& e, bool weighted, double tow, int limit, bool carriedTropo)
{
    std::vector<GPSSatellite> sats;
    for (int k = 0; k < 32; ++k) {
        GPSSatellite s = e.pCurrentGPSSats[k];
        if (!s.parsed || s.C1 <= 0.0 || s.L1 <= 0.0 || !s.Orbits.GetEphPresent() || !s.Clock.GetClockPresent())
            continue;
        EXPECT_TRUE(s.calculateSatPos(tow));
        s.Xrotated = s.X;
        s.Yrotated = s.Y;
        s.Zrotated = s.Z;
        if (!carriedTropo)
            s.corTropo = 0.0;
        sats.push_back(s);
    }
    const auto n = static_cast<Eigen::Index>(sats.size());
    Iterated out;
    for (int i = 0; i < limit; ++i) {
        Eigen::MatrixXd A(n, 4);
        Eigen::VectorXd omc(n), w = Eigen::VectorXd::Ones(n);
        for (Eigen::Index r = 0; r < n; ++r) {
            GPSSatellite& s = sats[static_cast<std::size_t>(r)];
            const Eigen::Vector3d x = out.p.head<3>();
            if (i > 0) {
                const double rho = (Eigen::Vector3d(s.X, s.Y, s.Z) - x).norm();
                s.corrEarthRotation(rho / SpeedOfLight);
                s.calculateElAzDist(x[0], x[1], x[2], s.Xrotated - x[0], s.Yrotated - x[1], s.Zrotated - x[2]);
                s.corrTropo(0.0f, 1013.0f, 293.0f, 50.0f, 0.0f, 0.0f, 0.0f);
                const double sinEl = std::sin(s.elevation * 0.017453292522222223);
                if (weighted)
                    w[r] = sinEl * sinEl;
            }
            const Eigen::Vector3d d = x - Eigen::Vector3d(s.Xrotated, s.Yrotated, s.Zrotated);
            omc[r] = s.L1 * GPSL1Lambda - d.norm() - out.p[3] + s.corTime * SpeedOfLight - s.corTropo;
            A.row(r) << d.transpose() / d.norm(), 1.0;
        }
        const Eigen::Vector4d dx = (A.transpose() * w.asDiagonal() * A).inverse() * (A.transpose() * w.asDiagonal() * omc);
        out.p += dx;
        out.iterations = i + 1;
        if (dx.cwiseAbs().maxCoeff() < 1e-3) {
            out.converged = true;
            break;
        }
    }
    return out;
}

} // namespace


TEST(SinglePointModelEpoch, StopsAfterFifteenIterationsWithTheDelaysItHeld)
{
    // A satellite's phase range thousands of kilometres too long (a channel
    // whose millisecond count slipped) leaves residuals so large that the
    // iteration crawls or wanders: after 15 iterations it stops where it
    // stands, without a failure. The first iteration subtracts the
    // troposphere delays the satellites hold from the previous position;
    // from so far off, that start still shows in the 15th iteration.
    struct Case {
        double longer;   // m added to the first satellite's phase range
        double shorter;  // m taken off the third one's
        bool converges;  // within 15 iterations
        const char* why;
    } cases[] = {
        {0.0, 0.0, true, "consistent ranges converge in a few iterations"},
        {3.0e6, 0.0, false, "one range 3000 km long: 60 iterations to converge"},
        {4.0e6, 0.0, false, "one range 4000 km long: no convergence at all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Epoch e;
        ASSERT_GE(simulateEpoch(e, 100.0), 6);
        ASSERT_TRUE(e.recPosLS(true, false, kTow)) << "the delays of the true position";
        int seen = 0;
        for (int k = 0; k < 32; ++k) {
            GPSSatellite& s = e.pCurrentGPSSats[k];
            if (!s.parsed)
                continue;
            ++seen;
            if (seen == 1)
                s.L1 += c.longer / GPSL1Lambda;
            if (seen == 3)
                s.L1 -= c.shorter / GPSL1Lambda;
        }
        const Iterated expected = iterateLikeTheReceiver(e, true, kTow, 15, true);
        EXPECT_EQ(expected.converged, c.converges);
        e.WhatHappened.clear();
        ASSERT_TRUE(e.recPosLS(true, false, kTow)) << e.WhatHappened;
        EXPECT_TRUE(e.WhatHappened.empty()) << e.WhatHappened;
        const Eigen::Vector4d got(e.rxPosXYZ[0], e.rxPosXYZ[1], e.rxPosXYZ[2], e.rxPosXYZ[3]);
        EXPECT_LT((got - expected.p).norm(), 1e-3) << "off by " << (got - expected.p).norm() << " m";
        EXPECT_EQ(e.getAow().rows(), e.getprnsow().size());
        if (c.converges)
            continue;
        // One iteration more or less, or a first iteration without the
        // delays, ends elsewhere.
        for (int limit : {14, 16})
            EXPECT_GT((iterateLikeTheReceiver(e, true, kTow, limit, true).p - expected.p).norm(), 1.0) << limit;
        EXPECT_GT((iterateLikeTheReceiver(e, true, kTow, 15, false).p - expected.p).norm(), 1e-2);
    }
}

// ---- failures ---------------------------------------------------------------

TEST(SinglePointFailures, AreReportedWithTheirTextAndNoPosition)
{
    const std::string none = "\nerror: no valid satellites available in this epoch - detected by recPosLS()";
    const std::string few = "\nerror: less than four satellites detected by recPosLS()";
    const std::string notFinite = "\nerror: the position is not finite - detected by recPosLS()";
    struct Case {
        const char* why;
        void (*spoil)(Epoch&);
        std::string text;
    } cases[] = {
        {"no satellite at all", [](Epoch& e) {
             for (int k = 0; k < 32; ++k)
                 e.pCurrentGPSSats[k].parsed = false;
         }, none},
        {"three usable satellites", [](Epoch& e) {
             int kept = 0;
             for (int k = 0; k < 32; ++k)
                 if (e.pCurrentGPSSats[k].parsed && ++kept > 3)
                     e.pCurrentGPSSats[k].parsed = false;
         }, few},
        {"phase 0 or an orbit missing makes a satellite unusable", [](Epoch& e) {
             int seen = 0;
             for (int k = 0; k < 32; ++k) {
                 GPSSatellite& s = e.pCurrentGPSSats[k];
                 if (!s.parsed)
                     continue;
                 ++seen;
                 if (seen == 1)
                     s.L1 = 0.0;
                 else if (seen == 2)
                     s.Orbits.calearAllParameters();
                 else if (seen == 3)
                     s.Clock.calearAllParameters();
                 else if (seen > 5)
                     s.parsed = false;
             }
         }, few},
        {"orbits that give no position leave fewer than four", [](Epoch& e) {
             int seen = 0;
             for (int k = 0; k < 32; ++k) {
                 GPSSatellite& s = e.pCurrentGPSSats[k];
                 if (s.parsed && ++seen > 3) // every orbit from the fourth on is not an ellipse
                     s.Orbits.setParams(5153.7, 0, 0, 0, 0, 0, 0.96, 0, 0, 0, kTow, 0, 1.5, 0, 0, 0, 4, 1);
             }
         }, few},
        {"all satellites at one place (singular geometry)", [](Epoch& e) {
             GPSSatellite* first = nullptr;
             for (int k = 0; k < 32; ++k) {
                 GPSSatellite& s = e.pCurrentGPSSats[k];
                 if (!s.parsed)
                     continue;
                 if (!first)
                     first = &s;
                 else {
                     s.Orbits = first->Orbits;
                     s.Clock = first->Clock;
                     s.L1 = first->L1 + 10.0;
                 }
             }
         }, "SingularMatrixException: Singular matrix\n"},
        {"a troposphere delay left infinite by an earlier call", [](Epoch& e) {
             for (int k = 0; k < 32; ++k)
                 if (e.pCurrentGPSSats[k].parsed) {
                     e.pCurrentGPSSats[k].corTropo = std::numeric_limits<double>::infinity();
                     break;
                 }
         }, notFinite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (bool weighted : {false, true}) {
            Epoch e;
            simulateEpoch(e, 100.0);
            e.GDOP = 7.0f;
            c.spoil(e);
            e.WhatHappened.clear();
            EXPECT_FALSE(e.recPosLS(weighted, false, kTow));
            ASSERT_FALSE(e.WhatHappened.empty());
            EXPECT_EQ(e.WhatHappened, c.text);
            if (c.text == none || c.text == few) {
                EXPECT_TRUE(e.getprnsow().empty());
                for (std::size_t k = 0; k < 4; ++k)
                    EXPECT_EQ(e.rxPosXYZ[k], 0.0);
            }
            for (std::size_t k = 0; k < 4; ++k)
                EXPECT_TRUE(std::isfinite(e.rxPosXYZ[k])) << "a failure never leaves a non-finite position";
            EXPECT_EQ(e.GDOP, 7.0f) << "the DOPs of the last success stay";
        }
    }
}

TEST(SinglePointFailures, DesignMatrixAndItsPrnsStayTogether)
{
    // A success leaves the rows and their PRNs; a later failure of the same
    // epoch (here three satellites, then a singular geometry) leaves neither,
    // never the PRNs of one attempt beside the matrix of another.
    for (int failure = 0; failure < 2; ++failure) {
        Epoch e;
        simulateEpoch(e, 100.0);
        ASSERT_TRUE(e.recPosLS(true, false, kTow)) << e.WhatHappened;
        ASSERT_GE(e.getprnsow().size(), 4u);
        EXPECT_EQ(e.getAow().rows(), e.getprnsow().size());
        GPSSatellite* first = nullptr;
        int kept = 0;
        for (int k = 0; k < 32; ++k) {
            GPSSatellite& s = e.pCurrentGPSSats[k];
            if (!s.parsed)
                continue;
            if (failure == 0) {
                if (++kept > 3)
                    s.parsed = false;
            } else if (!first) {
                first = &s;
            } else {
                s.Orbits = first->Orbits;
                s.Clock = first->Clock;
            }
        }
        EXPECT_FALSE(e.recPosLS(true, false, kTow));
        EXPECT_EQ(e.getAow().rows(), e.getprnsow().size());
        EXPECT_TRUE(e.getprnsow().empty());
    }
}

TEST(SinglePointFailures, ThreeSatellitesComputeNoSatellitePosition)
{
    Epoch e;
    simulateEpoch(e, 0.0, 10.0, 3);
    EXPECT_FALSE(e.recPosLS(false, false, kTow));
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ(e.pCurrentGPSSats[k].X, 0.0) << "PRN " << k + 1;
}

TEST(SinglePointFailures, SatellitesWithoutAPositionAreLeftOut)
{
    // A phase or a clock that gives no satellite position takes that
    // satellite out; the others still fix the point exactly.
    struct Case {
        const char* why;
        void (*spoil)(GPSSatellite&);
    } cases[] = {
        {"infinite phase", [](GPSSatellite& s) { s.L1 = std::numeric_limits<double>::infinity(); }},
        {"clock not a number", [](GPSSatellite& s) {
             s.Clock.setParams(static_cast<unsigned short>(s.mynumber), 2.0, 0, 0, 0, kWeek, std::nan(""), 0, 0,
                               kTow, 0, 1);
         }},
        {"orbit not an ellipse", [](GPSSatellite& s) {
             s.Orbits.setParams(5153.7, 0, 0, 0, 0, 0, 0.96, 0, 0, 0, kTow, 0, 1.5, 0, 0, 0, 4, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Epoch e;
        const int n = simulateEpoch(e, 25.0);
        unsigned spoilt = 0;
        for (unsigned k = 0; k < 32 && spoilt == 0; ++k)
            if (e.pCurrentGPSSats[k].parsed) {
                c.spoil(e.pCurrentGPSSats[k]);
                spoilt = k + 1;
            }
        ASSERT_TRUE(e.recPosLS(true, false, kTow)) << e.WhatHappened;
        EXPECT_LT(distanceToReceiver(e), 1e-3);
        const auto prns = e.getprnsow();
        EXPECT_EQ(prns.size(), static_cast<std::size_t>(n - 1));
        EXPECT_EQ(std::count(prns.begin(), prns.end(), spoilt), 0);
    }
}

TEST(SinglePointFailures, DopsOfADegenerateDesignMatrixThrow)
{
    Epoch e;
    VANDREL::Matrix<double> A(5, 4, 0.0);
    for (std::size_t r = 0; r < 5; ++r) {
        A(r, 0) = 0.6;
        A(r, 1) = 0.0;
        A(r, 2) = 0.8;
        A(r, 3) = 1.0;
    }
    VANDREL::Vector<double> xyz{kReceiver[0], kReceiver[1], kReceiver[2], 0.0};
    EXPECT_THROW(e.comuteDOPs(A, xyz), VANDREL::SingularMatrixException);
    VANDREL::Matrix<double> three(5, 3, 1.0);
    EXPECT_THROW(e.comuteDOPs(three, xyz), VANDREL::InvalidRequest);
    VANDREL::Vector<double> nowhere{std::nan(""), 0.0, 0.0};
    EXPECT_THROW(e.comuteDOPs(A, nowhere), VANDREL::InvalidRequest);
}

// ---- the smaller operations ---------------------------------------------------

TEST(SinglePointHelpers, ElevationCutOffKeepsTheBoundary)
{
    Epoch e;
    struct {
        double elevation;
        bool kept;
    } cases[] = {{9.99, false}, {10.0, true}, {45.0, true}, {-3.0, false}, {0.0, false}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        e.pCurrentGPSSats[i].elevation = cases[i].elevation;
        e.pCurrentGPSSats[i].parsed = true;
    }
    e.elevationCutOff(10);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(e.pCurrentGPSSats[i].parsed, cases[i].kept) << cases[i].elevation;
}

TEST(SinglePointHelpers, NumberOfSVsCountsOnlyUsableSatellites)
{
    Epoch e;
    const int n = simulateEpoch(e, 0.0);
    EXPECT_EQ(e.numberOfSVs(), n);
    int k = 0;
    while (!e.pCurrentGPSSats[k].parsed)
        ++k;
    e.pCurrentGPSSats[k].C1 = 0.0;
    EXPECT_EQ(e.numberOfSVs(), n - 1) << "C1 0 makes a satellite unusable";
}

TEST(SinglePointHelpers, HighestSatelliteByFullElevationKeepingStreamEphemerides)
{
    // A stream epoch: ephemerides in the satellites, an empty store. The
    // store must not wipe them out, and 45.7 degrees beats 45.3 degrees.
    Epoch e;
    simulateEpoch(e, 0.0);
    ASSERT_TRUE(EpochProbe::clocks(e).empty());
    const unsigned short prn = e.findHighestSat(kTow);
    ASSERT_NE(prn, 0) << e.WhatHappened;
    double best = -90.0;
    unsigned bestPrn = 0;
    for (unsigned p : e.getprnsow())
        if (e.pCurrentGPSSats[p - 1].elevation > best) {
            best = e.pCurrentGPSSats[p - 1].elevation;
            bestPrn = p;
        }
    EXPECT_EQ(prn, bestPrn);
    EXPECT_TRUE(e.pCurrentGPSSats[prn - 1].Orbits.GetEphPresent());

    // Two satellites within one degree of each other: the higher one wins,
    // wherever it stands in PRN order.
    double second = -90.0;
    for (unsigned p : e.getprnsow())
        if (p != bestPrn)
            second = std::max(second, e.pCurrentGPSSats[p - 1].elevation);
    EXPECT_GT(best, second);

    // With a store that holds nothing for these satellites, findEph clears
    // them and no position is possible.
    SCOPED_TRACE("store without these satellites");
    VANDREL::SatParameters clock;
    clock.setParams(32, 2.0, 0, 0, 0, kWeek, 0, 0, 0, 0.0, 0, 1);
    VANDREL::OrbitalParameters orbit;
    orbit.setParams(5153.7, 0, 0, 0, 0, 0, 0.96, 0, 0, 0, 0.0, 0, 0.01, 0, 0, 0, 4, 1);
    EpochProbe::store(e, clock, orbit);
    EXPECT_EQ(e.findHighestSat(kTow), 0);
}

// ---- real data against RTKLIB -----------------------------------------------

namespace {

using vandtest::RtklibSingleFix;

struct Agreement {
    int epochs = 0;
    int withoutPhase = 0; // epochs where the receiver had the phase of fewer than four satellites
    int partialPhase = 0; // epochs where it lacked the phase of some of RTKLIB's satellites
    double worstPosition = 0.0;
    double worstElevation = 0.0;
    double worstDopRatio = 0.0;
};

// The terms of RTKLIB's range model that the engine's model leaves out, in
// metres of the satellite's L1 range at this epoch: the relativistic clock
// term (-2 r.v / c^2, IS-GPS-200 20.3.3.3.3.1) and the group delay Tgd that
// RTKLIB takes off a single-frequency C/A range.
double missingTerms(const GPSSatellite& sat, double tow)
{
    GPSSatellite later = sat, earlier = sat;
    if (!later.calculateSatPos(tow + 0.5) || !earlier.calculateSatPos(tow - 0.5))
        return 0.0;
    GPSSatellite now = sat;
    now.calculateSatPos(tow);
    const double rv = now.X * (later.X - earlier.X) + now.Y * (later.Y - earlier.Y) + now.Z * (later.Z - earlier.Z);
    const double relativity = -2.0 * rv / (SpeedOfLight * SpeedOfLight);
    return SpeedOfLight * relativity - SpeedOfLight * sat.Clock.GetTgd();
}

enum class Mode {
    Plain,            // the epochs as read
    WithMissingTerms, // relativity and Tgd given to the phase
    Interpolated,     // the reader's interpolation to whole seconds, positioned at rxTowIntp
};

Agreement compareWithRtklib(const std::string& obsPath, const std::string& navPath, Mode mode)
{
    const bool addMissingTerms = mode == Mode::WithMissingTerms;
    const bool interpolated = mode == Mode::Interpolated;
    Agreement a;
    const auto reference = vandtest::rnx2rtkpSingle(obsPath, navPath, "saas");
    EXPECT_GT(reference.size(), 100u) << "rnx2rtkp gave too few solutions for " << obsPath;

    Epoch e;
    e.parseRINEX2Nhead(navPath);
    e.parseRINEX2Ndata(navPath);
    EXPECT_FALSE(EpochProbe::clocks(e).empty()) << e.WhatHappened;
    e.parseRINEX2Ohead(obsPath);
    int epochs = 0;
    while (e.parseRINEX2Omeas(obsPath, interpolated, 7, false)) {
        ++epochs;
        const double t = interpolated ? e.rxTowIntp : e.rxTow;
        if (t == 0.0)
            continue; // no interpolated epoch yet
        const auto it = reference.find(std::lround(t));
        if (it == reference.end())
            continue;
        const RtklibSingleFix& ref = it->second;
        e.findEph(t);
        // The satellites that RTKLIB used (its 15-degree mask and screening).
        for (unsigned prn = 1; prn <= 32; ++prn)
            if (ref.azel.count(prn) == 0)
                e.pCurrentGPSSats[prn - 1].parsed = false;
        EXPECT_EQ(ref.azel.size(), static_cast<std::size_t>(ref.used)) << "at " << e.rxTow;
        // The engine ranges with the phase: where the receiver lost it on all
        // but three of these satellites, RTKLIB (which ranges with C1) still
        // has a fix and the engine reports that it has none.
        int withPhase = 0;
        for (const auto& [prn, ae] : ref.azel)
            withPhase += e.pCurrentGPSSats[prn - 1].L1 > 0.0 ? 1 : 0;
        if (withPhase < 4) {
            EXPECT_FALSE(e.recPosLS(true, false, t)) << "at " << t;
            EXPECT_NE(e.WhatHappened.find("detected by recPosLS()"), std::string::npos) << e.WhatHappened;
            ++a.withoutPhase;
            continue;
        }
        if (addMissingTerms)
            for (const auto& [prn, ae] : ref.azel) {
                GPSSatellite& s = e.pCurrentGPSSats[prn - 1];
                if (s.L1 > 0.0)
                    s.L1 += missingTerms(s, t) / GPSL1Lambda;
            }
        EXPECT_TRUE(e.recPosLS(true, false, t)) << e.WhatHappened << " at " << t;
        if (withPhase < static_cast<int>(ref.azel.size())) {
            // Another set of satellites than RTKLIB's: not comparable.
            ++a.partialPhase;
            continue;
        }
        EXPECT_EQ(e.getprnsow().size(), ref.azel.size()) << "at " << e.rxTow;
        const double d = std::hypot(e.rxPosXYZ[0] - ref.xyz[0], e.rxPosXYZ[1] - ref.xyz[1], e.rxPosXYZ[2] - ref.xyz[2]);
        a.worstPosition = std::max(a.worstPosition, d);

        std::vector<std::pair<double, double>> azel;
        for (const auto& [prn, ae] : ref.azel) {
            azel.push_back(ae);
            const GPSSatellite& s = e.pCurrentGPSSats[prn - 1];
            a.worstElevation = std::max(a.worstElevation, std::fabs(s.elevation - ae.second));
        }
        const auto expected = dopsFromAzEl(azel);
        const auto ours = dopsOf(e);
        for (std::size_t k = 0; k < 5; ++k)
            a.worstDopRatio = std::max(a.worstDopRatio, std::fabs(ours[k] / expected[k] - 1.0));
        ++a.epochs;
    }
    EXPECT_EQ(e.WhatHappened.rfind("100 end of ", 0), 0u) << e.WhatHappened;
    if (!interpolated) {
        EXPECT_EQ(a.epochs + a.withoutPhase + a.partialPhase, static_cast<int>(reference.size()))
            << "every RTKLIB solution has an epoch of ours";
    }
    EXPECT_GE(epochs, a.epochs);
    return a;
}

} // namespace

// Bounds. The engine ranges with the carrier phase (L1 x wavelength), which
// these u-blox receivers keep within a few metres of the pseudorange that
// RTKLIB uses; its model has no relativistic clock term (up to about 10 m on
// one satellite for eccentricities of 0.01-0.02) and no group delay (a few
// ns), and a Hopfield troposphere at sea level instead of Saastamoinen at
// the station height. Together these move the fix by some metres (measured:
// at worst 12-13 m); 20 m holds them with room and still catches a wrong
// orbit, clock sign, time or Earth rotation, each of which moves the fix by
// tens of metres to kilometres. With the relativistic term and Tgd added to
// the phase by the test (the engine's model then matches RTKLIB's), what
// remains is phase against code and the troposphere: measured at worst 5-7 m,
// bound 10 m. Elevations agree within RTKLIB's printed 0.1 degree. DOPs are
// compared with those of RTKLIB's own azimuths and elevations (printed to
// 0.1 degree): within 1 %. RTKLIB's satellites are the engine's: its 15-degree
// mask and screening decide; epochs where the receiver lacks the phase of one
// of them are counted, not compared.
TEST(SinglePointRealData, EveryEpochOfTheRoverAndBaseAgreesWithRnx2rtkp)
{
    VAND_REQUIRE_PROGRAM("rnx2rtkp");
    for (const char* name : {"rover", "base"}) {
        const std::string obs = std::string("rtk/") + name + "_20181004.obs";
        const std::string nav = std::string("rtk/") + name + "_20181004.nav";
        VAND_REQUIRE_DATA(obs);
        VAND_REQUIRE_DATA(nav);
        SCOPED_TRACE(name);
        const Agreement a = compareWithRtklib(vandtest::dataPath(obs), vandtest::dataPath(nav), Mode::Plain);
        const Agreement b = compareWithRtklib(vandtest::dataPath(obs), vandtest::dataPath(nav), Mode::WithMissingTerms);
        std::cout << name << ": " << a.epochs << " epochs compared (" << a.partialPhase
                  << " more with phase ranges for fewer satellites, " << a.withoutPhase
                  << " for fewer than four), worst position difference to rnx2rtkp "
                  << a.worstPosition << " m, elevation " << a.worstElevation << " deg, DOP "
                  << 100.0 * a.worstDopRatio << " %; with relativity and Tgd given to the phase "
                  << b.worstPosition << " m\n";
        EXPECT_LT(a.withoutPhase + a.partialPhase, 40) << "the receivers lose the phase only now and then";
        EXPECT_LT(a.worstPosition, 20.0);
        EXPECT_LT(a.worstElevation, 0.1);
        EXPECT_LT(a.worstDopRatio, 0.01);
        EXPECT_LT(b.worstPosition, 10.0);
    }
}

// The rover's epochs interpolated by the reader to whole seconds and
// positioned at rxTowIntp, the way the solutions use interpolated data,
// agree with RTKLIB's fixes of the same seconds as the epochs as read do.
TEST(SinglePointRealData, InterpolatedRoverEpochsAgreeWithRnx2rtkp)
{
    VAND_REQUIRE_PROGRAM("rnx2rtkp");
    VAND_REQUIRE_DATA("rtk/rover_20181004.obs");
    VAND_REQUIRE_DATA("rtk/rover_20181004.nav");
    const Agreement a = compareWithRtklib(vandtest::dataPath("rtk/rover_20181004.obs"),
                                          vandtest::dataPath("rtk/rover_20181004.nav"), Mode::Interpolated);
    std::cout << "rover interpolated: " << a.epochs << " epochs compared, worst position difference "
              << a.worstPosition << " m\n";
    EXPECT_GT(a.epochs, 1000);
    EXPECT_LT(a.worstPosition, 20.0);
    EXPECT_LT(a.worstDopRatio, 0.01);
}
