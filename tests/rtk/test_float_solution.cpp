// The float solution on simulated pairs: accepted integers against the
// simulator's own, convergence of the float position, slips and a setting
// satellite during an accumulation, and the report texts.
#include "PairFeed.h"

#include "rtk/FloatSolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using VANDREL::Epoch;
using VANDREL::FloatSolution;
using VANDREL::Vector;

namespace {

struct Settings {
    int initype = 0;
    int tolsnr = 5;
    unsigned short tolelv = 10;
    double toladop = 0.12;
    short tolpos = 20;
    float th = 0.0f, hi = 0.0f;
};

struct FixRun {
    int acceptedAt = -1;           // pair index of the acceptance, -1 if none
    bool integersRight = false;
    std::size_t ambiguities = 0;
};

// Runs the float solution over the pairs of a simulator until it accepts.
FixRun runUntilAccepted(const rtksim::RtkPairSimulator& sim, FloatSolution& flt, const Settings& s)
{
    Epoch be, re, fb, fr;
    const std::vector<std::string> base = vandtest::baseChunks(sim);
    std::string omit;
    FixRun run;
    for (std::size_t k = 0; k < sim.epochCount(); ++k) {
        vandtest::feedChunk(be, vandtest::completingPiece(base, k));
        vandtest::feedChunk(re, sim.roverChunk(k));
        fb = be; // the solutions work on copies, as the engine hands them its matched pair
        fr = re;
        flt.process2(false, s.initype, omit, false, s.tolsnr, s.tolelv, s.toladop, s.tolpos, s.th, s.hi,
                     Vector<double>(3, 0.0), Vector<double>(3, 0.0), fb, fr);
        if (flt.initialized) {
            run.acceptedAt = static_cast<int>(k);
            run.ambiguities = flt.FXDAmbs.size();
            run.integersRight = flt.FXDAmbs.size() == flt.FXDprns.size() && !flt.FXDprns.empty();
            for (std::size_t i = 0; i < flt.FXDprns.size() && i < flt.FXDAmbs.size(); ++i) {
                const long long truth = sim.ddInteger(k, static_cast<int>(flt.refSat), static_cast<int>(flt.FXDprns[i]));
                if (flt.FXDAmbs[i] != static_cast<double>(truth))
                    run.integersRight = false;
            }
            return run;
        }
    }
    return run;
}

} // namespace

namespace {

// Pairs at 5 s: the static accumulation needs the sky to move, and 5 s
// spacing gets there in a fifth of the pairs.
rtksim::PairScenario scenarioFor(unsigned seed)
{
    rtksim::PairScenario sc;
    sc.seed = seed;
    sc.interval = 5.0;
    sc.epochs = 600;
    sc.startTow = 345600.0 + 1500.0 * seed; // start times over the day of the file
    const double km = 1000.0 * static_cast<double>(seed % 11);   // 0 to 10 km
    const double az = 0.9 * seed;
    sc.baselineEnu = {km * std::sin(az), km * std::cos(az), static_cast<double>(seed % 7) - 3.0};
    sc.roverFraction = seed % 2 ? 0.0 : 0.137;                      // on and off the whole second
    return sc;
}

} // namespace

TEST(FloatSolution, StaticInitialisationAcceptsOnlyTheSimulatedIntegers)
{
    zidsim::NavFile nav;
    if (!vandtest::loadSimulatorNav(nav))
        GTEST_SKIP() << "real data sample missing: " << vandtest::dataPath("rinex/brdc1820.10n");
    Settings s;
    s.toladop = 0.5;
    int accepted = 0;
    std::vector<int> pairsToFix;
    for (unsigned seed = 1; seed <= 50; ++seed) {
        const rtksim::RtkPairSimulator sim(scenarioFor(seed), nav);
        FloatSolution flt;
        const FixRun r = runUntilAccepted(sim, flt, s);
        if (r.acceptedAt < 0)
            continue;
        ++accepted;
        pairsToFix.push_back(r.acceptedAt);
        EXPECT_TRUE(r.integersRight) << "seed " << seed << ": a wrong set accepted at pair " << r.acceptedAt;
        EXPECT_GE(r.ambiguities, 3u);
        // The accepted set's own float position, two independent
        // accumulations of at least ten pairs each: within 0.3 m of the
        // antenna whatever the baseline (no ionosphere in the sky, the
        // troposphere's double differences a few cm at 10 km).
        const auto& truth = sim.truth()[static_cast<std::size_t>(r.acceptedAt)].roverXyz;
        Vector<double> X = flt.XiStation2 - flt.dSol12;
        const double err = std::hypot(X[0] - truth[0], X[1] - truth[1], X[2] - truth[2]);
        EXPECT_LT(err, 0.3) << "seed " << seed;
    }
    EXPECT_GE(accepted, 42) << "of 50 runs of 50 minutes each";
    std::sort(pairsToFix.begin(), pairsToFix.end());
    if (!pairsToFix.empty())
        std::printf("pairs to the first accepted set (5 s apart): median %d, max %d, of %d runs\n",
                    pairsToFix[pairsToFix.size() / 2], pairsToFix.back(), accepted);
}

TEST(FloatSolution, SlipsAndASettingSatelliteDuringTheAccumulationLeaveTheIntegersRight)
{
    zidsim::NavFile nav;
    if (!vandtest::loadSimulatorNav(nav))
        GTEST_SKIP() << "real data sample missing: " << vandtest::dataPath("rinex/brdc1820.10n");
    Settings s;
    s.toladop = 0.5;
    int accepted = 0;
    for (unsigned seed = 1; seed <= 10; ++seed) {
        rtksim::PairScenario sc = scenarioFor(seed);
        // Satellites of the first epoch, by elevation: slips on two of them
        // at the rover and at the base, a third one lost by the rover.
        const rtksim::RtkPairSimulator probe(sc, nav);
        std::vector<rtksim::SatTruth> sats = probe.truth()[0].sats;
        std::sort(sats.begin(), sats.end(), [](const auto& a, const auto& b) { return a.elevation > b.elevation; });
        ASSERT_GE(sats.size(), 7u);
        sc.slips = {{rtksim::Receiver::Rover, sats[2].prn, 15, 1},
                    {rtksim::Receiver::Base, sats[3].prn, 40, -2},
                    {rtksim::Receiver::Rover, sats[1].prn, 70, 5}};
        sc.outages = {{rtksim::Receiver::Rover, sats[4].prn, 25, 1 << 30}};
        const rtksim::RtkPairSimulator sim(sc, nav);
        FloatSolution flt;
        const FixRun r = runUntilAccepted(sim, flt, s);
        if (r.acceptedAt < 0)
            continue;
        ++accepted;
        EXPECT_TRUE(r.integersRight) << "seed " << seed << ": accepted at pair " << r.acceptedAt;
        for (unsigned p : flt.FXDprns)
            EXPECT_NE(static_cast<int>(p), sats[4].prn) << "the lost satellite left the set";
    }
    EXPECT_GE(accepted, 5) << "of 10 runs that lose three satellites to slips and one for good";
}
