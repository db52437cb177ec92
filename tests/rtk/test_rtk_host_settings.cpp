// What the host's settings do to the preparation of a matched pair, on a
// simulated base over a known mark: the base coordinates the user enters,
// raised by the antenna height to the antenna's reference point (or left for
// the base's own position when incomplete, and replaced by the station
// record when one came); the known-point start of a rover antenna standing a
// given height over its mark; the satellites the user leaves out; the
// signal-to-noise screen at its tolerance; the reference satellite that
// disappears; and the position and stream-type lines of the log.
#include "PairFeed.h"
#include "SolutionRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using VANDREL::Epoch;
using VANDREL::Vector;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The preparation with the texts it leaves for the reports in reach.
struct Prep : vandtest::PairPrep {
    using GNSSSolution::brpos;
    using GNSSSolution::brtypes;
    using GNSSSolution::bsnrcutoff;
    using GNSSSolution::rsnrcutoff;
    using GNSSSolution::starttime;
    using GNSSSolution::strerror;
};

// The local vertical (unit vector, earth-centred) at a geodetic place.
std::array<double, 3> upAt(double latDeg, double lonDeg)
{
    const double p = latDeg * kPi / 180.0, l = lonDeg * kPi / 180.0;
    return {std::cos(p) * std::cos(l), std::cos(p) * std::sin(l), std::sin(p)};
}

// x + s * d.
std::array<double, 3> along(const std::array<double, 3>& x, double s, const std::array<double, 3>& d)
{
    return {x[0] + s * d[0], x[1] + s * d[1], x[2] + s * d[2]};
}

double distance(const Vector<double>& v, const std::array<double, 3>& x)
{
    return std::hypot(v[0] - x[0], v[1] - x[1], v[2] - x[2]);
}

// The number written behind each of three labels, found one after the other.
std::array<double, 3> numbersAfter(const std::string& text, const std::array<const char*, 3>& labels)
{
    std::array<double, 3> out{NAN, NAN, NAN};
    std::size_t at = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        at = text.find(labels[i], at);
        if (at == std::string::npos)
            return out;
        at += std::string(labels[i]).size();
        out[i] = std::strtod(text.c_str() + at, nullptr);
    }
    return out;
}

// The three blank-separated numbers behind `label`.
std::array<double, 3> tripleAfter(const std::string& text, const std::string& label)
{
    std::array<double, 3> out{NAN, NAN, NAN};
    const std::size_t at = text.find(label);
    if (at == std::string::npos)
        return out;
    const char* p = text.c_str() + at + label.size();
    for (double& v : out) {
        char* end = nullptr;
        v = std::strtod(p, &end);
        p = end;
    }
    return out;
}

std::string fixed3(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.3f", v);
    return b;
}

class HostSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        VAND_REQUIRE_SIMULATOR_NAV(nav);
        run = std::make_unique<vandtest::SolutionRun>(vandtest::quietScenario(2), nav);
        run->feedNext();
        be0 = run->be;
        re0 = run->re;
        const rtksim::PairScenario& sc = run->sim->scenario();
        arp = run->sim->truth()[0].baseXyz;
        roverArp = run->sim->truth()[0].roverXyz;
        up = upAt(sc.baseLat, sc.baseLon);
    }

    // The PRNs both receivers track above the mask, by the simulator's truth,
    // highest at the base first.
    std::vector<rtksim::SatTruth> commonByElevation() const
    {
        std::vector<rtksim::SatTruth> c;
        for (const rtksim::SatTruth& s : run->sim->truth()[0].sats)
            if (s.base && s.rover && s.elevation > 10.5)
                c.push_back(s);
        std::sort(c.begin(), c.end(), [](const auto& a, const auto& b) { return a.elevation > b.elevation; });
        return c;
    }

    zidsim::NavFile nav;
    std::unique_ptr<vandtest::SolutionRun> run;
    Epoch be0, re0;
    std::array<double, 3> arp{}, roverArp{}, up{};
};

} // namespace

TEST_F(HostSettings, UserBaseCoordinatesAreRaisedByTheAntennaHeightToTheReferencePoint)
{
    // The user enters the mark under the base's tripod and the height of the
    // antenna's reference point above it; the simulated antenna stands
    // exactly there. A station record, when one came, replaces the user's
    // coordinates: the user's mark then lies 10 m east to tell them apart.
    const std::array<double, 3> east{-std::sin(run->sim->scenario().baseLon * kPi / 180.0),
                                     std::cos(run->sim->scenario().baseLon * kPi / 180.0), 0.0};
    struct Case {
        float hi;
        double shiftEast;  // m, the user's mark off the true one
        bool stationRecord;
        const char* why;
    } cases[] = {
        {1.5f, 0.0, false, "a tripod of 1.5 m"},
        {2.345f, 0.0, false, "a tall tripod"},
        {0.0f, 0.0, false, "antenna on the mark"},
        {-0.25f, 0.0, false, "reference point below the entered point"},
        {1.5f, 10.0, true, "a station record wins over the user's coordinates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Epoch be = be0, re = re0;
        be.got1006 = c.stationRecord;
        ASSERT_LT(distance(be.preciseBase, arp), 1e-3) << "the station record carries the antenna";
        const std::array<double, 3> mark = along(along(arp, -c.hi, up), c.shiftEast, east);
        Prep p;
        const std::string text =
            p.prep1(be, re, 10, 0, 0.0f, c.hi, Vector<double>{mark[0], mark[1], mark[2]}, Vector<double>(3, 0.0));
        EXPECT_EQ(be.ant_H, c.hi);
        EXPECT_LT(distance(p.XiStation1, c.stationRecord ? arp : along(arp, c.shiftEast, east)), 1e-3)
            << p.XiStation1;

        // The log: the entered coordinates, the offset to the reference
        // point and the corrected coordinates, 3 decimals each.
        EXPECT_EQ(text.rfind(" XiStation1:" + fixed3(mark[0]) + " " + fixed3(mark[1]) + " " + fixed3(mark[2]) +
                                 "\n        dX:",
                             0),
                  0u)
            << text;
        const auto d = numbersAfter(text, {"\n        dX:", " dY:", " dZ:"});
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(d[i], c.hi * up[i], 0.0011) << i << text;
        const auto corrected = tripleAfter(text, "\nXiStation1:");
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(corrected[i], mark[i] + c.hi * up[i], 0.0011) << i << text;
        EXPECT_NE(text.find("\nusing user entered coordinates for base with HI correction to ARP"), std::string::npos);
        EXPECT_EQ(text.find("\nusing 1006 coordinates for base") != std::string::npos, c.stationRecord) << text;
        EXPECT_EQ(text.find("recPosLS"), std::string::npos) << text;
    }
}

TEST_F(HostSettings, IncompleteBaseCoordinatesLeaveTheBaseItsOwnPosition)
{
    // Coordinates with one or two of X, Y, Z zero are no coordinates: the
    // base keeps its own single-point position and its antenna height.
    struct Case {
        bool x, y, z;  // which of the true mark's coordinates are entered
        const char* why;
    } cases[] = {
        {false, false, false, "none entered"},
        {true, false, true, "Y zero"},
        {false, true, false, "only Y"},
        {true, true, false, "Z zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Epoch be = be0, re = re0;
        be.got1006 = false;
        Prep p;
        const std::string text = p.prep1(be, re, 10, 0, 0.0f, 1.5f,
                                         Vector<double>{c.x ? arp[0] : 0.0, c.y ? arp[1] : 0.0, c.z ? arp[2] : 0.0},
                                         Vector<double>(3, 0.0));
        EXPECT_EQ(be.ant_H, 0.0f);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(p.XiStation1[i], be.rxPosXYZ[i]) << i;
        // Its own position from phase ranges with unknown integers: within a
        // few hundred metres of the antenna, far from any half-entered point.
        EXPECT_LT(distance(p.XiStation1, arp), 1000.0) << p.XiStation1;
        EXPECT_EQ(text.rfind("\nusing finBaseEpoch.recPosLS coordinates for base\nXi1: ", 0), 0u) << text;
        EXPECT_EQ(text.find("XiStation1"), std::string::npos) << text;
    }
}

TEST_F(HostSettings, KnownPointStartPutsTheRoverAntennaItsHeightAboveTheMark)
{
    // The rover's antenna reference point stands th above the mark the user
    // enters; without the known-point start the mark is ignored.
    struct Case {
        int iniType;
        float th;
        const char* why;
    } cases[] = {
        {1, 1.8f, "a pole of 1.8 m"},
        {1, 0.25f, "a short pole"},
        {1, 0.0f, "antenna on the mark"},
        {0, 1.8f, "static start: the rover's own position"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Epoch be = be0, re = re0;
        // Along the base's vertical: the rover's, 800 m away, is turned by
        // 0.1 mrad, a fifth of a millimetre on a 1.8 m pole.
        const std::array<double, 3> mark = along(roverArp, -c.th, up);
        Prep p;
        const std::string text = p.prep1(be, re, 10, c.iniType, c.th, 0.0f, Vector<double>(3, 0.0),
                                         Vector<double>{mark[0], mark[1], mark[2]});
        if (c.iniType != 1) {
            for (std::size_t i = 0; i < 3; ++i)
                EXPECT_EQ(p.XiStation2[i], re.rxPosXYZ[i]) << i;
            EXPECT_EQ(text.find("Known Point"), std::string::npos) << text;
            continue;
        }
        EXPECT_LT(distance(p.XiStation2, roverArp), 1e-3) << p.XiStation2;
        EXPECT_EQ(text.rfind("\nKnown Point Initialization\ndX:", 0), 0u) << text;
        const auto d = numbersAfter(text, {"\ndX:", " dY:", " dZ:"});
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(d[i], c.th * up[i], 0.0011) << i << text;
        const auto antenna = tripleAfter(text, "\nARP: ");
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(antenna[i], roverArp[i], 0.0011) << i << text;
    }
}

TEST_F(HostSettings, OmitListLeavesOutEveryPrnItNames)
{
    const auto common = commonByElevation();
    ASSERT_GE(common.size(), 7u);
    const unsigned ref = static_cast<unsigned>(common[0].prn);
    std::vector<unsigned> others;
    for (std::size_t i = 1; i < common.size(); ++i)
        others.push_back(static_cast<unsigned>(common[i].prn));
    std::sort(others.begin(), others.end());
    const unsigned a = others[0], b = others[2], c = others[4];
    const std::string as = std::to_string(a), bs = std::to_string(b), cs = std::to_string(c);

    struct Case {
        std::string remprns;
        std::vector<unsigned> gone;
        const char* why;
    } cases[] = {
        {"", {}, "nothing left out"},
        {as + "," + bs + "," + cs, {a, b, c}, "three PRNs"},
        {as + ", " + bs + " ," + cs, {a, b, c}, "blanks around the PRNs"},
        {",," + as + ",," + cs + ",", {a, c}, "empty pieces"},
        {as + ";" + bs + "," + cs, {a, c}, "a piece read up to its first other character"},
        {"33,0,-" + bs + ",x," + cs, {c}, "beyond 32, zero, negative, no digits"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why + std::string(": \"") + k.remprns + "\"");
        Epoch be = be0, re = re0;
        Prep p;
        std::vector<unsigned> prns{99};
        unsigned r = ref;
        std::string list = k.remprns;
        ASSERT_TRUE(p.refineEpochs(true, list, false, 100, 10, r, be, re, prns)) << p.strerror;
        EXPECT_EQ(r, ref);
        std::vector<unsigned> expected;
        for (unsigned o : others)
            if (std::find(k.gone.begin(), k.gone.end(), o) == k.gone.end())
                expected.push_back(o);
        EXPECT_EQ(prns, expected);
        for (unsigned g : k.gone) {
            EXPECT_FALSE(be.pCurrentGPSSats[g - 1].parsed) << "G" << g;
            EXPECT_FALSE(re.pCurrentGPSSats[g - 1].parsed) << "G" << g;
        }
    }
}

TEST_F(HostSettings, SignalStrengthScreenKeepsADepartureOfExactlyTheTolerance)
{
    // The rover is the maker's receiver: a satellite whose strength departs
    // from the expected one by more than the tolerance leaves; by exactly the
    // tolerance it stays.
    const auto common = commonByElevation();
    ASSERT_GE(common.size(), 5u);
    const unsigned ref = static_cast<unsigned>(common[0].prn);
    const unsigned loud = static_cast<unsigned>(common[2].prn);
    // The expected strength of every satellite at this pair's elevations,
    // as the screen sees it.
    std::array<float, 32> expected{};
    {
        Epoch be = be0, re = re0;
        Prep p;
        std::vector<unsigned> prns;
        unsigned r = ref;
        std::string none;
        ASSERT_TRUE(p.refineEpochs(true, none, false, 100, 10, r, be, re, prns));
        for (unsigned prn = 1; prn <= 32; ++prn)
            expected[prn - 1] = re.pCurrentGPSSats[prn - 1].NormalSNR;
        ASSERT_GT(expected[loud - 1], 30.0f);
    }
    ASSERT_EQ(re0.rawtype, 2);
    ASSERT_NE(be0.rawtype, 2);

    struct Case {
        double departure;  // dB-Hz from the expected strength
        int snrtol;
        bool leaves;
        const char* text;
    } cases[] = {
        {3.0, 3, false, ""},
        {-3.0, 3, false, ""},
        {2.99, 3, false, ""},
        {3.01, 3, true, " differs by 3.010 from 3"},
        {-3.01, 3, true, " differs by -3.010 from 3"},
        {0.5, 0, true, " differs by 0.500 from 0"},
        {0.0, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.departure) + " dB, tolerance " + std::to_string(c.snrtol));
        Epoch be = be0, re = re0;
        // Every other satellite right on its curve.
        for (unsigned prn = 1; prn <= 32; ++prn)
            re.pCurrentGPSSats[prn - 1].S1 = static_cast<double>(expected[prn - 1]);
        re.pCurrentGPSSats[loud - 1].S1 = static_cast<double>(expected[loud - 1]) + c.departure;
        Prep p;
        std::vector<unsigned> prns;
        unsigned r = ref;
        std::string none;
        ASSERT_TRUE(p.refineEpochs(true, none, false, c.snrtol, 10, r, be, re, prns)) << p.strerror;
        const bool gone = std::find(prns.begin(), prns.end(), loud) == prns.end();
        EXPECT_EQ(gone, c.leaves) << "G" << loud;
        EXPECT_EQ(re.pCurrentGPSSats[loud - 1].parsed, !c.leaves);
        EXPECT_EQ(prns.size(), common.size() - 1 - (c.leaves ? 1 : 0));
        EXPECT_EQ(p.rsnrcutoff, c.leaves ? "rove prn: " + std::to_string(loud) + c.text : std::string());
        EXPECT_TRUE(p.bsnrcutoff.empty()) << "the RTCM 3 base is never screened";
    }
}

TEST_F(HostSettings, ReferenceThatDisappearsIsReplacedByTheHighestAndThePairSkipped)
{
    const auto common = commonByElevation();
    ASSERT_GE(common.size(), 5u);
    const unsigned highest = static_cast<unsigned>(common[0].prn);
    const unsigned second = static_cast<unsigned>(common[1].prn);
    unsigned untracked = 1;
    for (const rtksim::SatTruth& s : run->sim->truth()[0].sats)
        if (static_cast<unsigned>(s.prn) == untracked)
            ++untracked;
    struct Case {
        unsigned ref;
        std::string remprns;
        bool gone;
        unsigned newRef;
        const char* why;
    } cases[] = {
        {second, "", false, second, "the reference still there"},
        {untracked, "", true, highest, "a satellite neither receiver tracks"},
        {0, "", true, highest, "no reference yet"},
        {second, std::to_string(second), true, highest, "the user leaves the reference out"},
        {highest, std::to_string(highest), true, second, "the highest left out: the next one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Epoch be = be0, re = re0;
        Prep p;
        p.strerror = "";
        std::vector<unsigned> prns{99};
        unsigned r = c.ref;
        std::string list = c.remprns;
        EXPECT_EQ(p.refineEpochs(true, list, false, 100, 10, r, be, re, prns), !c.gone);
        EXPECT_EQ(r, c.newRef);
        if (!c.gone) {
            EXPECT_TRUE(p.strerror.empty()) << p.strerror;
            EXPECT_EQ(prns.size(), common.size() - 1);
            EXPECT_FALSE(p.brpos.empty());
            continue;
        }
        // The pair is skipped: the list stays, the pair's texts go.
        EXPECT_EQ(p.strerror, "\nref gone");
        EXPECT_EQ(prns, std::vector<unsigned>{99});
        EXPECT_TRUE(p.brpos.empty() && p.brtypes.empty() && p.starttime.empty() && p.rsnrcutoff.empty() &&
                    p.bsnrcutoff.empty());
    }
}

TEST_F(HostSettings, PositionAndStreamTypeLinesOfThePair)
{
    // An RTCM 3 base (kind 1) with its antenna height and the maker's
    // receiver as the rover (kind 2).
    const auto common = commonByElevation();
    ASSERT_GE(common.size(), 5u);
    Epoch be = be0, re = re0;
    be.ant_H = 1.5f;
    re.ant_H = 0.125f;
    Prep p;
    std::vector<unsigned> prns;
    unsigned r = static_cast<unsigned>(common[0].prn);
    std::string none;
    ASSERT_TRUE(p.refineEpochs(true, none, false, 100, 10, r, be, re, prns));
    EXPECT_EQ(p.brtypes, "\nbase raw type: 1 rove raw type: 2\nbase hi:1.500 rove hi:0.125");
    // Both positions with their clock terms, the base's in columns of 12.
    std::string expected = "bpos: ";
    char b[64];
    for (std::size_t i = 0; i < 4; ++i) {
        std::snprintf(b, sizeof b, " %12.3f", be.rxPosXYZ[i]);
        expected += b;
    }
    expected += "\nrpos: ";
    for (std::size_t i = 0; i < 4; ++i) {
        std::snprintf(b, sizeof b, " %.3f", re.rxPosXYZ[i]);
        expected += b;
    }
    EXPECT_EQ(p.brpos, expected);
    EXPECT_LT(distance(Vector<double>{be.rxPosXYZ[0], be.rxPosXYZ[1], be.rxPosXYZ[2]}, arp), 1000.0);
    EXPECT_LT(distance(Vector<double>{re.rxPosXYZ[0], re.rxPosXYZ[1], re.rxPosXYZ[2]}, roverArp), 1000.0);
}
