// The older all-in-one equation builder on simulated pairs: the equations are
// those of make2 for the same pair, and its own steps (ephemeris sync,
// omitted PRNs, the signal-to-noise screen, the reference replacement, the
// position and satellite-count refusals, the loss-of-lock lists) do what
// their texts say.
#include "PairFeed.h"

#include "rtk/GNSSEquationMaker.h"
#include "rtk/GNSSSolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

using VANDREL::Epoch;
using VANDREL::GNSSEquationMaker;
using VANDREL::Matrix;
using VANDREL::Vector;

namespace {

using Prep = vandtest::PairPrep;

using vandtest::quietScenario;

// Feeds the first `upTo` epochs (all when 0) of a simulated pair into be and
// re; the index of the last one fed.
std::size_t feedPair(const rtksim::RtkPairSimulator& sim, Epoch& be, Epoch& re, std::size_t upTo = 0)
{
    const std::vector<std::string> base = vandtest::baseChunks(sim);
    const std::size_t n = upTo ? upTo : sim.epochCount();
    for (std::size_t k = 0; k < n; ++k) {
        EXPECT_EQ(vandtest::feedChunk(be, vandtest::completingPiece(base, k)), 1) << k;
        EXPECT_EQ(vandtest::feedChunk(re, sim.roverChunk(k)), 1) << k;
    }
    return n - 1;
}

class MakeOnSimulatedPair : public ::testing::Test {
protected:
    void SetUp() override
    {
        VAND_REQUIRE_SIMULATOR_NAV(nav);
    }
    // Feeds the first `upTo` epochs of a simulated pair into be and re.
    void feed(const rtksim::PairScenario& sc, std::size_t upTo = 0)
    {
        sim = std::make_unique<rtksim::RtkPairSimulator>(sc, nav);
        last = feedPair(*sim, be, re, upTo);
        X1 = vandtest::toVector(sim->truth()[last].baseXyz);
        X2 = vandtest::toVector(sim->truth()[last].roverXyz);
    }
    // The PRNs both receivers track at the last fed epoch above the 10 degree
    // mask, by the simulator's truth.
    std::vector<unsigned> trackedByBoth() const
    {
        std::vector<unsigned> p;
        for (const rtksim::SatTruth& s : sim->truth()[last].sats)
            if (s.base && s.rover && s.elevation > 10.5)
                p.push_back(static_cast<unsigned>(s.prn));
        return p;
    }
    // Calls make, first with no reference (which it replaces), then with the
    // reference it chose.
    bool makeWithChosenReference(GNSSEquationMaker& m, std::string remprns, int snrtol, unsigned& ref)
    {
        ref = 0;
        if (m.make(remprns, false, snrtol, 10, ref, prns, X1, X2, be, re, A, b))
            return true; // cannot happen: 0 is never a common satellite
        EXPECT_EQ(m.errors, "\nprevious ref sat not visible anymore");
        return m.make(remprns, false, snrtol, 10, ref, prns, X1, X2, be, re, A, b);
    }

    zidsim::NavFile nav;
    std::unique_ptr<rtksim::RtkPairSimulator> sim;
    std::size_t last = 0;
    Epoch be, re;
    Vector<double> X1, X2;
    Matrix<double> A = Matrix<double>(2, 20, 7.0);
    Vector<double> b = Vector<double>(2, 7.0);
    std::vector<unsigned> prns{99};
    std::string noList;
};

} // namespace

TEST_F(MakeOnSimulatedPair, BuildsTheEquationsOfMake2ForTheSamePair)
{
    struct Case {
        bool roverAntenna;
        double codeNoise;
        double phaseNoise;
        const char* why;
    } cases[] = {
        {true, 0.0, 0.0, "the maker's antenna (phase-centre correction), no noise"},
        {false, 0.0, 0.0, "an antenna without the variation the maker's corrects for"},
        {true, 0.3, 0.002, "antenna and noise"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        rtksim::PairScenario sc = quietScenario(3);
        sc.roverAntenna = c.roverAntenna;
        sc.codeNoise = c.codeNoise;
        sc.phaseNoise = c.phaseNoise;
        rtksim::RtkPairSimulator pair(sc, nav);
        Epoch b1, r1;
        const std::size_t k = feedPair(pair, b1, r1);
        Epoch b2 = b1, r2 = r1; // the same pair for make2
        Vector<double> S1 = vandtest::toVector(pair.truth()[k].baseXyz);
        Vector<double> S2 = vandtest::toVector(pair.truth()[k].roverXyz);

        GNSSEquationMaker older;
        unsigned ref = 0;
        std::string none;
        Matrix<double> A1;
        Vector<double> v1;
        std::vector<unsigned> rows1;
        EXPECT_FALSE(older.make(none, false, 100, 10, ref, rows1, S1, S2, b1, r1, A1, v1));
        ASSERT_TRUE(older.make(none, false, 100, 10, ref, rows1, S1, S2, b1, r1, A1, v1)) << older.errors;

        Prep prep;
        unsigned ref2 = ref;
        std::vector<unsigned> listed;
        ASSERT_TRUE(prep.refine(b2, r2, ref2, listed));
        GNSSEquationMaker newer;
        Matrix<double> A2;
        Vector<double> v2;
        std::vector<unsigned> rows2;
        ASSERT_TRUE(newer.make2(true, 10, ref2, rows2, S1, S2, b2, r2, A2, v2)) << newer.errors;

        ASSERT_EQ(rows1, rows2);
        ASSERT_EQ(A1.rows(), A2.rows());
        ASSERT_EQ(A1.cols(), 20u);
        for (std::size_t row = 0; row < A1.rows(); ++row) {
            for (std::size_t j = 0; j < 20; ++j)
                EXPECT_NEAR(A1(row, j), A2(row, j), 1e-12) << row << "," << j;
            // The phase-centre correction takes its vertical from the
            // single-point position here (a phase-range fix, some 200 m off)
            // and from the station position in make2: a tilt of 3e-5 rad of
            // a centimetre-level correction, some micro-cycles.
            EXPECT_NEAR(v1[row], v2[row], 2e-5) << "row " << row;
            if (c.roverAntenna && c.codeNoise == 0.0) {
                const double integer = static_cast<double>(
                    pair.ddInteger(k, static_cast<int>(ref), static_cast<int>(rows1[row])));
                EXPECT_NEAR(v1[row], integer, 0.02) << "G" << rows1[row];
            }
        }
        ASSERT_EQ(older.ddpolys.size(), newer.ddpolys.size());
        for (std::size_t t = 0; t < older.ddpolys.size(); ++t) {
            EXPECT_EQ(older.ddpolys[t].GetId(), newer.ddpolys[t].GetId());
            EXPECT_EQ(older.ddpolys[t].points(), 1u);
        }
        // Every text is written; each tester's line starts on a line of its own.
        EXPECT_EQ(older.ab.rfind("A = [\n", 0), 0u);
        EXPECT_EQ(older.brpos.rfind("bpos: ", 0), 0u);
        EXPECT_NE(older.brpos.find("\nrpos: "), std::string::npos);
        std::ostringstream hi;
        hi << std::fixed << std::setprecision(3) << b1.ant_H << " rove hi:" << r1.ant_H;
        EXPECT_EQ(older.brtypes, "\nbase raw type: 1 rove raw type: 2\nbase hi:" + hi.str());
        EXPECT_FALSE(older.starttime.empty());
        EXPECT_FALSE(older.commsats.empty());
        EXPECT_EQ(std::count(older.polyfits.begin(), older.polyfits.end(), '\n'),
                  std::count(newer.polyfits.begin(), newer.polyfits.end(), '\n') +
                      static_cast<long>(older.ddpolys.size()));
        EXPECT_EQ(older.errors, "\nprevious ref sat not visible anymore") << "a success does not empty errors";
    }
}

TEST_F(MakeOnSimulatedPair, TakesTheRoverOrbitsForAnRtcmBase)
{
    // The RTCM 3 base brings no ephemerides of its own: without the exchange
    // it could not be positioned, and make would refuse the pair.
    feed(quietScenario(2));
    unsigned presentBefore = 0;
    for (int i = 0; i < 32; ++i)
        presentBefore += be.pCurrentGPSSats[i].Clock.GetClockPresent() ? 1u : 0u;
    EXPECT_EQ(presentBefore, 0u);
    GNSSEquationMaker m;
    unsigned ref = 0;
    ASSERT_TRUE(makeWithChosenReference(m, "", 100, ref)) << m.errors;
    for (unsigned p : trackedByBoth())
        EXPECT_TRUE(be.pCurrentGPSSats[p - 1].Clock.GetClockPresent()) << "G" << p;
    // Positioned from its phase ranges, which carry the ambiguities.
    EXPECT_NEAR(be.rxPosXYZ[0], X1[0], 1000.0);
    EXPECT_NEAR(be.rxPosXYZ[2], X1[2], 1000.0);
}

TEST_F(MakeOnSimulatedPair, ReplacesAReferenceThatIsNotCommon)
{
    feed(quietScenario(2));
    const std::vector<unsigned> both = trackedByBoth();
    ASSERT_GE(both.size(), 6u);
    // The highest satellite at the base, by the simulator's truth.
    unsigned highest = 0;
    double top = 0.0;
    for (const rtksim::SatTruth& s : sim->truth()[last].sats)
        if (s.base && s.rover && s.elevation > top) {
            top = s.elevation;
            highest = static_cast<unsigned>(s.prn);
        }
    unsigned notTracked = 1;
    while (std::find(both.begin(), both.end(), notTracked) != both.end())
        ++notTracked;

    struct Case {
        unsigned ref;
        const char* why;
    } cases[] = {{0, "no reference chosen yet"}, {notTracked, "a PRN neither receiver tracks"}, {40, "beyond PRN 32"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        GNSSEquationMaker m;
        m.brpos = m.ab = m.cyclesliprove = "old";
        unsigned ref = c.ref;
        EXPECT_FALSE(m.make(noList, false, 100, 10, ref, prns, X1, X2, be, re, A, b));
        EXPECT_EQ(m.errors, "\nprevious ref sat not visible anymore");
        EXPECT_EQ(ref, highest);
        EXPECT_TRUE(m.brpos.empty() && m.ab.empty() && m.starttime.empty() && m.cyclesliprove.empty());
        EXPECT_FALSE(m.commsats.empty()) << "the satellite table of this call stays";
        EXPECT_EQ(A.rows(), 2u);
        EXPECT_EQ(b[0], 7.0);
        EXPECT_EQ(prns, std::vector<unsigned>{99});
        EXPECT_TRUE(m.ddpolys.empty());
        // The caller calls again with the new reference.
        EXPECT_TRUE(m.make(noList, false, 100, 10, ref, prns, X1, X2, be, re, A, b)) << m.errors;
        EXPECT_EQ(std::count(prns.begin(), prns.end(), highest), 0);
        A = Matrix<double>(2, 20, 7.0);
        b = Vector<double>(2, 7.0);
        prns = {99};
    }
}

TEST_F(MakeOnSimulatedPair, LeavesOutTheListedSatellitesOnly)
{
    feed(quietScenario(2));
    const std::vector<unsigned> both = trackedByBoth();
    ASSERT_GE(both.size(), 7u);
    GNSSEquationMaker probe;
    unsigned ref = 0;
    Epoch be0 = be, re0 = re;
    ASSERT_TRUE(makeWithChosenReference(probe, "", 100, ref));
    std::vector<unsigned> others;
    for (unsigned p : both)
        if (p != ref)
            others.push_back(p);
    const unsigned p = others[0], q = others[3];
    const std::string ps = std::to_string(p), qs = std::to_string(q);

    struct Case {
        std::string remprns;
        std::vector<unsigned> gone;
        const char* why;
    } cases[] = {
        {"", {}, "empty list"},
        {ps + "," + qs, {p, q}, "two PRNs"},
        {ps + "," + qs + ",", {p, q}, "a trailing comma"},
        {" " + ps + "abc", {p}, "leading blanks skipped, digits up to the first other character"},
        {"0,40,x,-3", {}, "zero, beyond 32, no digits, negative"},
        {"99," + qs + ",4000000000", {q}, "PRNs beyond 32 beside a real one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why + std::string(": \"") + c.remprns + "\"");
        be = be0;
        re = re0;
        GNSSEquationMaker m;
        unsigned r = ref;
        std::string list = c.remprns;
        ASSERT_TRUE(m.make(list, false, 100, 10, r, prns, X1, X2, be, re, A, b)) << m.errors;
        EXPECT_EQ(r, ref);
        std::vector<unsigned> expected;
        for (unsigned o : others)
            if (std::find(c.gone.begin(), c.gone.end(), o) == c.gone.end())
                expected.push_back(o);
        EXPECT_EQ(prns, expected);
        for (unsigned g : c.gone) {
            EXPECT_FALSE(be.pCurrentGPSSats[g - 1].parsed) << "G" << g;
            EXPECT_FALSE(re.pCurrentGPSSats[g - 1].parsed) << "G" << g;
        }
    }
}

TEST_F(MakeOnSimulatedPair, ScreensTheSignalStrengthOfTheMakersReceiverOnly)
{
    feed(quietScenario(2));
    Epoch be0 = be, re0 = re;
    GNSSEquationMaker probe;
    unsigned ref = 0;
    ASSERT_TRUE(makeWithChosenReference(probe, "", 100, ref));
    std::vector<unsigned> others;
    for (unsigned p : trackedByBoth())
        if (p != ref)
            others.push_back(p);
    ASSERT_GE(others.size(), 5u);
    const unsigned loud = others[1];

    struct Case {
        double extraRover;   // dB added to the loud rover satellite's S1
        double extraBase;    // dB added to the same satellite at the (RTCM 3) base
        int snrtol;
        bool rejected;
        const char* why;
    } cases[] = {
        {6.0, 0.0, 3, true, "rover 6 dB above its curve, tolerance 3"},
        {-6.0, 0.0, 3, true, "rover 6 dB below"},
        {1.0, 0.0, 3, false, "within the tolerance"},
        {0.0, 30.0, 3, false, "the base is no maker's receiver: never screened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        be = be0;
        re = re0;
        re.pCurrentGPSSats[loud - 1].S1 += c.extraRover;
        be.pCurrentGPSSats[loud - 1].S1 += c.extraBase;
        GNSSEquationMaker m;
        unsigned r = ref;
        std::string none;
        ASSERT_TRUE(m.make(none, false, c.snrtol, 10, r, prns, X1, X2, be, re, A, b)) << m.errors;
        const bool gone = std::find(prns.begin(), prns.end(), loud) == prns.end();
        EXPECT_EQ(gone, c.rejected);
        EXPECT_EQ(re.pCurrentGPSSats[loud - 1].parsed, !c.rejected);
        EXPECT_TRUE(m.bsnrcutoff.empty());
        if (c.rejected) {
            // The text names the satellite, the departure (3 decimals) and
            // the tolerance; S1 and its curve held within half a dB before.
            const std::string head = "rove prn: " + std::to_string(loud) + " differs by ";
            ASSERT_EQ(m.rsnrcutoff.rfind(head, 0), 0u) << m.rsnrcutoff;
            const double d = std::stod(m.rsnrcutoff.substr(head.size()));
            EXPECT_NEAR(d, c.extraRover, 0.51);
            EXPECT_EQ(m.rsnrcutoff.substr(m.rsnrcutoff.size() - 7), " from 3");
        }
    }

    // Tolerance 0: every rover satellite whose S1 departs at all from its
    // expected value goes, whatever the base.
    be = be0;
    re = re0;
    GNSSEquationMaker m;
    unsigned r = ref;
    std::string none;
    m.make(none, false, 0, 10, r, prns, X1, X2, be, re, A, b);
    for (unsigned p : trackedByBoth()) {
        const VANDREL::GPSSatellite& s = re.pCurrentGPSSats[p - 1];
        EXPECT_EQ(s.parsed, static_cast<float>(s.S1 - s.NormalSNR) == 0.0f) << "G" << p;
        EXPECT_TRUE(be.pCurrentGPSSats[p - 1].parsed) << "G" << p;
    }
}

TEST_F(MakeOnSimulatedPair, RefusesPairsWithoutPositionsOrWithThreeSatellites)
{
    feed(quietScenario(2));
    Epoch be0 = be, re0 = re;
    GNSSEquationMaker probe;
    unsigned ref = 0;
    ASSERT_TRUE(makeWithChosenReference(probe, "", 100, ref));
    // 3 common satellites: an elevation mask halfway between the third and
    // the fourth base elevation of the truth (the rover's differ by
    // hundredths of a degree over 800 m), so that every satellite still takes
    // part in the positions. 4: all but the reference and three others left
    // out, which leaves exactly enough for the positions.
    std::vector<double> elevations;
    for (const rtksim::SatTruth& s : sim->truth()[last].sats)
        if (s.base && s.rover)
            elevations.push_back(s.elevation);
    std::sort(elevations.rbegin(), elevations.rend());
    ASSERT_GE(elevations.size(), 6u);
    ASSERT_GT(elevations[2] - elevations[3], 2.0);
    const auto threeAbove = static_cast<unsigned short>(std::lround((elevations[2] + elevations[3]) / 2.0));
    std::string allButThree;
    int kept = 0;
    for (unsigned p : trackedByBoth())
        if (p != ref && ++kept > 3)
            allButThree += std::to_string(p) + ",";

    struct Case {
        bool emptyBase;
        unsigned short mask;
        std::string remprns;
        bool built;
        const char* errors;
        const char* why;
    } cases[] = {
        {true, 10, "", false, "\ncan not calculate base or rover position", "a base epoch without measurements"},
        {false, threeAbove, "", false, "\nless than 4 satellites are tracked", "3 common satellites"},
        {false, 10, allButThree, true, "", "4 common satellites"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        be = c.emptyBase ? Epoch() : be0;
        re = re0;
        GNSSEquationMaker m;
        m.brpos = m.ab = m.polyfits = m.bsnrcutoff = m.cycleslipbase = "old";
        A = Matrix<double>(2, 20, 7.0);
        b = Vector<double>(2, 7.0);
        prns = {99};
        unsigned r = ref;
        std::string list = c.remprns;
        EXPECT_EQ(m.make(list, false, 100, c.mask, r, prns, X1, X2, be, re, A, b), c.built) << m.errors;
        EXPECT_EQ(r, ref);
        if (c.built) {
            EXPECT_EQ(A.rows(), 3u);
            EXPECT_EQ(prns.size(), 3u);
            continue;
        }
        EXPECT_EQ(m.errors, c.errors);
        EXPECT_TRUE(m.brpos.empty() && m.ab.empty() && m.polyfits.empty() && m.bsnrcutoff.empty() &&
                    m.cycleslipbase.empty() && m.starttime.empty());
        EXPECT_EQ(A.rows(), 2u);
        EXPECT_EQ(b[0], 7.0);
        EXPECT_EQ(prns, std::vector<unsigned>{99});
        EXPECT_TRUE(m.ddpolys.empty());
    }
}

TEST_F(MakeOnSimulatedPair, LossOfLockListsGrowFromCallToCall)
{
    rtksim::PairScenario sc = quietScenario(4);
    // A satellite of the base slips at epoch 2: its lock time restarts, which
    // the base's history keeps as a loss of lock for the next samples.
    rtksim::RtkPairSimulator probe(sc, nav);
    int slipping = 0;
    for (const rtksim::SatTruth& s : probe.truth()[2].sats)
        if (s.base && s.rover && s.elevation > 20.0)
            slipping = s.prn;
    ASSERT_NE(slipping, 0);
    sc.slips.push_back({rtksim::Receiver::Base, slipping, 2, 3});
    feed(sc, 3);
    GNSSEquationMaker m;
    unsigned ref = 0;
    ASSERT_TRUE(makeWithChosenReference(m, "", 100, ref)) << m.errors;
    const std::string mark = std::to_string(slipping) + ":";
    // The first call (the reference refusal) empties both lists; the second
    // call notes the slip once. A third successful call notes it again.
    EXPECT_EQ(m.cycleslipbase, mark);
    EXPECT_TRUE(m.cyclesliprove.empty());
    EXPECT_EQ(std::count(prns.begin(), prns.end(), static_cast<unsigned>(slipping)), 0)
        << "a satellite in loss of lock forms no row";
    ASSERT_TRUE(m.make(noList, false, 100, 10, ref, prns, X1, X2, be, re, A, b)) << m.errors;
    EXPECT_EQ(m.cycleslipbase, mark + mark);
    m.clearReports();
    EXPECT_TRUE(m.cycleslipbase.empty());
}
