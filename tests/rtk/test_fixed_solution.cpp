// Fixed solution on simulated base + rover pairs: with the simulator's own
// integers the fixed positions lie within millimetres of the simulated
// antenna, static and moving; a change of the reference satellite carries the
// integers over; slips and lost satellites shrink the set until a new
// initialisation is asked for; the step leaves the solution untouched when its
// algebra fails; and the checks that only feed the reports (AFV check,
// recomputed ambiguities, three-ambiguity subsets) behave on their own.
#include "DoubleDifferenceWeights.h"
#include "PairFeed.h"

#include "core/Logger.h"
#include "rtk/FixedSolution.h"
#include "rtk/FloatSolution.h"
#include "rtk/GNSSSolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

using VANDREL::Epoch;
using VANDREL::FixedSolution;
using VANDREL::Matrix;
using VANDREL::Vector;

namespace {

using Prep = vandtest::PairPrep;

// East, north, up of d at X.
std::array<double, 3> enuOf(const Vector<double>& X, const Vector<double>& d)
{
    return vandtest::enuAt({X[0], X[1], X[2]}, {d[0], d[1], d[2]});
}

// A simulated pair fed epoch by epoch to one fixed solution.
class FixedRun {
public:
    FixedRun(const rtksim::PairScenario& sc, const zidsim::NavFile& nav) : sim(sc, nav), base(vandtest::baseChunks(sim)) {}

    // Feeds epoch k of both receivers.
    void feed(std::size_t k)
    {
        ASSERT_EQ(vandtest::feedChunk(be, vandtest::completingPiece(base, k)), 1) << k;
        ASSERT_EQ(vandtest::feedChunk(re, sim.roverChunk(k)), 1) << k;
    }

    // The simulator's integers of epoch k for the satellites both receivers
    // can use, against the highest satellite; handed over with the rover's
    // single-point position as the linearisation point.
    void handOver(std::size_t k, FixedSolution& f, int skipPrn = 0)
    {
        std::vector<unsigned> prns;
        ref = prep.reference(be, re, prns);
        std::vector<unsigned> kept;
        for (unsigned p : prns)
            if (static_cast<int>(p) != skipPrn)
                kept.push_back(p);
        Vector<double> amb(kept.size(), 0.0);
        for (std::size_t i = 0; i < kept.size(); ++i)
            amb[i] = static_cast<double>(sim.ddInteger(k, static_cast<int>(ref), static_cast<int>(kept[i])));
        handed = kept;
        Vector<double> X2(re.rxPosXYZ.head(3));
        f.getResultsFrom(amb, kept, vandtest::toVector(sim.baseXyz()), X2, ref);
    }

    struct Result {
        bool fixed = false;
        double horizontal = 0.0, vertical = 0.0; // m, fixed minus simulated ground mark
    };
    Result step(std::size_t k, FixedSolution& f, unsigned mode = 0, double tau = 10.0, float th = 0.0f,
                bool report = true)
    {
        Result r;
        std::string none;
        r.fixed = f.process2(report, none, false, 5, 10, mode, tau, th, be, re);
        const Vector<double> truth = vandtest::toVector(sim.truth()[k].roverXyz);
        Vector<double> d(f.X2 - truth);
        std::array<double, 3> enu = enuOf(truth, d);
        enu[2] += th; // the ground mark lies th below the antenna
        r.horizontal = std::hypot(enu[0], enu[1]);
        r.vertical = std::abs(enu[2]);
        return r;
    }

    rtksim::RtkPairSimulator sim;
    std::vector<std::string> base;
    Epoch be, re;
    Prep prep;
    unsigned ref = 0;
    std::vector<unsigned> handed;
};

rtksim::PairScenario scenario(int epochs)
{
    rtksim::PairScenario sc;
    sc.epochs = epochs;
    sc.baselineEnu = {800.0, -600.0, 4.0}; // 1 km
    sc.phaseNoise = 0.001;
    sc.codeNoise = 0.3;
    // The engine models no troposphere; over 1 km its difference reaches a
    // centimetre at low elevations, which the checks here are not about.
    sc.troposphere = false;
    return sc;
}

class FixedSolutionSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        VAND_REQUIRE_SIMULATOR_NAV(nav);
    }
    zidsim::NavFile nav;
};

} // namespace

TEST(SolutionNumerics, WeightsAndDopsAfterOtherInputsAreThoseOfAFreshThread)
{
    // The weighting of m double differences is kept per thread and count,
    // the local frame of a DOP position per thread and position: after
    // other counts and positions, the normal equations and DOPs are those a
    // thread that never saw them works out, to the bit.
    struct Solution : VANDREL::GNSSSolution {
    };
    unsigned seed = 99;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / 16777216.0 * 2.0 - 1.0;
    };
    auto equations = [&](std::size_t m) {
        Matrix<double> A(m, 20, 0.0);
        Vector<double> b(m, 0.0);
        for (std::size_t i = 0; i < m; ++i) {
            for (std::size_t c = 0; c < 3; ++c)
                A(i, c) = 5.0 * next();
            A(i, 3) = -1.0;
            A(i, i + 4) = 1.0;
            b[i] = 100.0 * next();
        }
        return std::make_pair(A, b);
    };
    for (std::size_t m : {3u, 8u, 3u, 16u, 5u, 8u}) {
        auto [A, b] = equations(m);
        Matrix<double> N, Nalone;
        Vector<double> u, ualone;
        Solution s;
        s.decorrelate(A, b, N, u);
        std::thread([&, A = A, b = b]() mutable {
            Solution fresh;
            fresh.decorrelate(A, b, Nalone, ualone);
        }).join();
        EXPECT_TRUE(N == Nalone) << m << " rows";
        EXPECT_TRUE(u == ualone) << m << " rows";
    }
    Matrix<double> G(5, 4, 0.0);
    for (std::size_t i = 0; i < 5; ++i) {
        for (std::size_t c = 0; c < 3; ++c)
            G(i, c) = next();
        G(i, 3) = 1.0;
    }
    const Vector<double> places[] = {Vector<double>{3774087.0, -601662.3, 5089318.6},
                                     Vector<double>{-2694045.0, -4293642.0, 3857878.0},
                                     Vector<double>{3774087.0, -601662.3, 5089318.6}};
    for (Vector<double> xyz : places) {
        Solution s;
        const Vector<float> dops = s.comuteDOPs(G, xyz);
        Vector<float> alone;
        std::thread([&, G2 = G, xyz2 = xyz]() mutable {
            Solution fresh;
            alone = fresh.comuteDOPs(G2, xyz2);
        }).join();
        EXPECT_TRUE(dops == alone) << xyz[0];
    }
}

TEST_F(FixedSolutionSim, FixedPositionsLieWithinMillimetresOfTheAntenna)
{
    struct Case {
        std::array<double, 3> velocity;
        double noise;
        unsigned mode;
        double tau;
        float th;
        const char* why;
    } cases[] = {
        {{0.0, 0.0, 0.0}, 0.001, 0, 10.0, 0.0f, "static, filter"},
        {{0.0, 0.0, 0.0}, 0.001, 1, 10.0, 0.0f, "static, least squares"},
        {{0.6, -0.4, 0.02}, 0.001, 0, 10.0, 0.0f, "kinematic, filter"},
        {{0.6, -0.4, 0.02}, 0.001, 1, 10.0, 1.8f, "kinematic, least squares, 1.8 m pole"},
        {{0.0, 0.0, 0.0}, 0.0, 0, 10.0, 2.0f, "static without noise, 2 m pole"},
        {{0.6, -0.4, 0.0}, 0.001, 0, 0.0, 0.0f, "tau 0: no age weighting, not a frozen position"},
        {{0.6, -0.4, 0.0}, 0.001, 0, -5.0, 0.0f, "negative tau: no age weighting"},
        {{0.6, -0.4, 0.0}, 0.001, 0, std::numeric_limits<double>::quiet_NaN(), 0.0f, "NaN tau"},
        {{0.6, -0.4, 0.0}, 0.001, 0, 1e-4, 0.0f, "tau so small that its weight is infinite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        rtksim::PairScenario sc = scenario(90);
        sc.roverVelocityEnu = c.velocity;
        sc.phaseNoise = c.noise;
        FixedRun run(sc, nav);
        FixedSolution fix;
        fix.afvCheck = &c == &cases[0]; // a check that changes no position; once is enough
        double worstH = 0.0, worstV = 0.0;
        int fixes = 0;
        for (std::size_t k = 0; k < run.sim.epochCount(); ++k) {
            run.feed(k);
            if (k == 3)
                run.handOver(k, fix);
            const FixedRun::Result r = run.step(k, fix, c.mode, c.tau, c.th);
            if (k < 3) {
                EXPECT_FALSE(r.fixed) << "no fixed set yet";
                continue;
            }
            ASSERT_TRUE(r.fixed) << "epoch " << k << ": " << fix.getGuiReport();
            ++fixes;
            worstH = std::max(worstH, r.horizontal);
            worstV = std::max(worstV, r.vertical);
        }
        EXPECT_EQ(fixes, 87);
        EXPECT_LT(worstH, 0.005) << "horizontal";
        EXPECT_LT(worstV, 0.010) << "vertical";
        if (c.noise == 0.0) {
            EXPECT_LT(worstH, 0.001);
            EXPECT_LT(worstV, 0.002);
        }
        EXPECT_TRUE(fix.wasfixed);
        EXPECT_FALSE(fix.needMoreAmbs);
        EXPECT_EQ(fix.refSat, run.ref);
        EXPECT_EQ(fix.prnsFixed, run.handed) << "the same satellites throughout";
    }
}

TEST_F(FixedSolutionSim, ARoverFarFromWhereItWasFixedKeepsMillimetres)
{
    // 2.5 km in 20 minutes: equations linearised where the rover was fixed
    // would be centimetres off by then (the range's curvature).
    rtksim::PairScenario sc = scenario(1200);
    sc.roverVelocityEnu = {1.5, 1.5, 0.0};
    sc.phaseNoise = 0.0005;
    FixedRun run(sc, nav);
    FixedSolution fix;
    fix.afvCheck = false;
    double worstH = 0.0, worstV = 0.0;
    for (std::size_t k = 0; k < run.sim.epochCount(); ++k) {
        run.feed(k);
        if (k == 3)
            run.handOver(k, fix);
        const FixedRun::Result r = run.step(k, fix, 0, 10.0, 0.0f, false);
        if (k < 3)
            continue;
        ASSERT_TRUE(r.fixed) << k;
        worstH = std::max(worstH, r.horizontal);
        worstV = std::max(worstV, r.vertical);
    }
    const Vector<double> travelled(vandtest::toVector(run.sim.truth().back().roverXyz) -
                                   vandtest::toVector(run.sim.truth()[3].roverXyz));
    EXPECT_GT(travelled.norm(), 2400.0);
    EXPECT_LT(worstH, 0.005);
    EXPECT_LT(worstV, 0.010);
    EXPECT_LT(Vector<double>(fix.XiStation2 - fix.X2).norm(), 3.0) << "the equations follow the rover";
}

TEST_F(FixedSolutionSim, BeforeAHandOverThereIsNoPositionAndNoRestart)
{
    FixedRun run(scenario(3), nav);
    FixedSolution fix;
    for (std::size_t k = 0; k < 3; ++k) {
        run.feed(k);
        std::string none;
        EXPECT_FALSE(fix.process2(true, none, false, 5, 10, 0, 10.0, 0.0f, run.be, run.re));
        EXPECT_NE(fix.getGuiReport().find("no ambs 2"), std::string::npos) << fix.getGuiReport();
        EXPECT_FALSE(fix.needMoreAmbs);
        EXPECT_EQ(fix.refSat, 0u) << "no epoch refinement without a fixed set";
    }
}

TEST_F(FixedSolutionSim, AReferenceChangeCarriesTheIntegersOver)
{
    // The reference satellite (the highest) is lost by the rover at epoch 30.
    rtksim::PairScenario sc = scenario(70);
    sc.roverVelocityEnu = {0.3, 0.2, 0.0};
    rtksim::RtkPairSimulator probe(sc, nav);
    auto sats = probe.truth()[0].sats;
    std::sort(sats.begin(), sats.end(), [](const auto& a, const auto& b) { return a.elevation > b.elevation; });
    const int oldRef = sats[0].prn;
    sc.outages = {{rtksim::Receiver::Rover, oldRef, 30, 1 << 30}};

    FixedRun run(sc, nav);
    FixedSolution fix, stale;
    double worstH = 0.0, worstV = 0.0, staleWorst = 0.0;
    for (std::size_t k = 0; k < run.sim.epochCount(); ++k) {
        run.feed(k);
        if (k == 3) {
            run.handOver(k, fix);
            ASSERT_EQ(static_cast<int>(run.ref), oldRef) << "the simulator's highest is the reference";
        }
        if (k == 30) {
            // What the integers of the old reference give when they are
            // taken for those of the new one.
            std::vector<unsigned> prns = fix.prnsFixed;
            Vector<double> amb = fix.AMBFixed;
            stale.getResultsFrom(amb, prns, fix.XiStation1, fix.XiStation2, static_cast<unsigned>(sats[1].prn));
        }
        const FixedRun::Result r = run.step(k, fix);
        if (k < 3)
            continue;
        ASSERT_TRUE(r.fixed) << "epoch " << k << ": " << fix.getLogReport();
        worstH = std::max(worstH, r.horizontal);
        worstV = std::max(worstV, r.vertical);
        if (k >= 30) {
            EXPECT_EQ(fix.refSat, static_cast<unsigned>(sats[1].prn)) << "the next highest took over";
            std::string none;
            if (stale.process2(false, none, false, 5, 10, 0, 10.0, 0.0f, run.be, run.re)) {
                Vector<double> d(stale.X2 - vandtest::toVector(run.sim.truth()[k].roverXyz));
                staleWorst = std::max(staleWorst, d.norm());
            }
        }
        if (k == 30) {
            EXPECT_NE(fix.getLogReport().find("fxd ref " + std::to_string(oldRef) + " -> " +
                                              std::to_string(sats[1].prn)),
                      std::string::npos);
        }
    }
    EXPECT_LT(worstH, 0.005);
    EXPECT_LT(worstV, 0.010);
    EXPECT_GT(staleWorst, 0.05) << "integers of one reference used against another are whole cycles off";
    // The set now holds the old reference's PRN no more (it is not tracked)
    // nor the new reference's; every other satellite keeps its integer, now
    // against the new reference.
    const unsigned newRef = static_cast<unsigned>(sats[1].prn);
    EXPECT_EQ(std::count(fix.prnsFixed.begin(), fix.prnsFixed.end(), newRef), 0);
    EXPECT_TRUE(std::is_sorted(fix.prnsFixed.begin(), fix.prnsFixed.end()));
    const std::size_t last = run.sim.epochCount() - 1;
    for (std::size_t i = 0; i < fix.prnsFixed.size(); ++i)
        EXPECT_EQ(fix.AMBFixed[i], static_cast<double>(run.sim.ddInteger(last, static_cast<int>(newRef),
                                                                         static_cast<int>(fix.prnsFixed[i]))))
            << "G" << fix.prnsFixed[i];
}

TEST_F(FixedSolutionSim, ANewReferenceWithoutAnIntegerEndsTheSet)
{
    rtksim::PairScenario sc = scenario(30);
    rtksim::RtkPairSimulator probe(sc, nav);
    auto sats = probe.truth()[0].sats;
    std::sort(sats.begin(), sats.end(), [](const auto& a, const auto& b) { return a.elevation > b.elevation; });
    sc.outages = {{rtksim::Receiver::Rover, sats[0].prn, 12, 1 << 30}};
    FixedRun run(sc, nav);
    FixedSolution fix;
    for (std::size_t k = 0; k < run.sim.epochCount(); ++k) {
        run.feed(k);
        if (k == 3)
            run.handOver(k, fix, sats[1].prn); // the set lacks the next highest
        const FixedRun::Result r = run.step(k, fix);
        if (k < 3)
            continue;
        if (k < 12) {
            EXPECT_TRUE(r.fixed) << k;
            continue;
        }
        EXPECT_FALSE(r.fixed) << k;
        EXPECT_TRUE(fix.needMoreAmbs) << "a fixed solution existed";
        EXPECT_TRUE(fix.prnsFixed.empty());
        EXPECT_EQ(fix.AMBFixed.size(), 0u) << "integers and PRNs leave together";
        if (k == 12) {
            EXPECT_NE(fix.getGuiReport().find("no ambs"), std::string::npos);
            EXPECT_NE(fix.strFxdprnpopup.find("has no integer"), std::string::npos) << fix.strFxdprnpopup;
        }
    }
    fix.fullReset();
    EXPECT_FALSE(fix.needMoreAmbs);
    EXPECT_FALSE(fix.wasfixed);
}

TEST_F(FixedSolutionSim, SlipsAndLostSatellitesShrinkTheSetUntilARestart)
{
    rtksim::PairScenario sc = scenario(80);
    sc.phaseNoise = 0.0005; // the set's shrinking is looked at here, with margin for its weaker geometry
    rtksim::RtkPairSimulator probe(sc, nav);
    auto sats = probe.truth()[0].sats;
    std::sort(sats.begin(), sats.end(), [](const auto& a, const auto& b) { return a.elevation > b.elevation; });
    ASSERT_GE(sats.size(), 7u);
    // Epoch 20: one satellite slips; epoch 25: another is lost for good;
    // epoch 40: all but the reference and two others slip together.
    sc.slips.push_back({rtksim::Receiver::Rover, sats[2].prn, 20, 5});
    sc.outages.push_back({rtksim::Receiver::Rover, sats[3].prn, 25, 1 << 30});
    for (std::size_t i = 4; i < sats.size(); ++i)
        sc.slips.push_back({rtksim::Receiver::Base, sats[i].prn, 40, -2});
    sc.slips.push_back({rtksim::Receiver::Rover, sats[1].prn, 40, 1});
    FixedRun run(sc, nav);
    FixedSolution fix;
    auto has = [&](int prn) {
        return std::count(fix.prnsFixed.begin(), fix.prnsFixed.end(), static_cast<unsigned>(prn)) > 0;
    };
    bool restarted = false;
    int fixesAfterRestart = 0;
    for (std::size_t k = 0; k < run.sim.epochCount(); ++k) {
        run.feed(k);
        if (k == 3)
            run.handOver(k, fix);
        if (restarted && k == 50) {
            fix.fullReset();
            run.handOver(k, fix); // a new initialisation with the integers after the slips
        }
        const FixedRun::Result r = run.step(k, fix);
        if (k < 3)
            continue;
        if (k < 40) {
            ASSERT_TRUE(r.fixed) << k << fix.getLogReport();
            EXPECT_LT(r.horizontal, 0.005) << k;
            EXPECT_LT(r.vertical, 0.010) << k;
            if (k == 20) {
                EXPECT_NE(fix.getLogReport().find("flt rem amb prn:" + std::to_string(sats[2].prn)),
                          std::string::npos);
            }
            EXPECT_EQ(has(sats[2].prn), k < 20) << k;
            EXPECT_EQ(has(sats[3].prn), k < 25) << k;
            EXPECT_EQ(fix.prnsFixed.size(), fix.AMBFixed.size());
        } else if (k < 50) {
            if (k == 40) {
                EXPECT_FALSE(r.fixed) << fix.getLogReport();
                EXPECT_TRUE(fix.needMoreAmbs);
                EXPECT_NE(fix.getGuiReport().find("no ambs"), std::string::npos);
                restarted = true;
            }
        } else {
            ASSERT_TRUE(r.fixed) << k << fix.getLogReport();
            ++fixesAfterRestart;
            EXPECT_LT(r.horizontal, 0.005) << k;
            EXPECT_LT(r.vertical, 0.010) << k;
            EXPECT_FALSE(fix.needMoreAmbs);
        }
    }
    EXPECT_EQ(fixesAfterRestart, 30);
}

TEST_F(FixedSolutionSim, FloatSolutionIntegersHandedOverGiveTheSameFix)
{
    // The whole road: the float solution prepares, accumulates and resolves
    // on a static occupation; its integers, reference and positions go over
    // as the engine hands them; the fixed positions follow.
    rtksim::PairScenario sc = scenario(90);
    FixedRun run(sc, nav);
    VANDREL::FloatSolution flt;
    FixedSolution fix;
    std::string none;
    Vector<double> zero(3, 0.0);
    bool handed = false;
    int fixes = 0;
    double worstH = 0.0, worstV = 0.0;
    for (std::size_t k = 0; k < run.sim.epochCount(); ++k) {
        run.feed(k);
        if (!flt.initialized) {
            flt.process2(false, 0, none, false, 5, 10, 10.0, 20, 0.0f, 0.0f, zero, zero, run.be, run.re);
        } else if (!handed) {
            handed = true;
            fix.getResultsFrom(flt.FXDAmbs, flt.FXDprns, flt.XiStation1, flt.XiStation2, flt.refSat);
            for (std::size_t i = 0; i < flt.FXDprns.size(); ++i)
                EXPECT_EQ(flt.FXDAmbs[i], static_cast<double>(run.sim.ddInteger(k, static_cast<int>(flt.refSat),
                                                                                  static_cast<int>(flt.FXDprns[i]))));
        }
        const FixedRun::Result r = run.step(k, fix);
        if (r.fixed) {
            ++fixes;
            worstH = std::max(worstH, r.horizontal);
            worstV = std::max(worstV, r.vertical);
        }
    }
    ASSERT_TRUE(handed) << "the float solution resolved: " << flt.getGuiReport();
    EXPECT_GT(fixes, 30);
    EXPECT_LT(worstH, 0.005);
    EXPECT_LT(worstV, 0.010);
}

TEST_F(FixedSolutionSim, RestartRebasesTheCorrectionAndOtherModesKeepIt)
{
    FixedRun run(scenario(12), nav);
    FixedSolution fix;
    for (std::size_t k = 0; k < 6; ++k) {
        run.feed(k);
        if (k == 3)
            run.handOver(k, fix);
        run.step(k, fix);
    }
    ASSERT_TRUE(fix.wasfixed);
    const Vector<double> before(fix.XiStation2 - fix.oldSol);
    // A restart with a rover position 3 m elsewhere: the correction follows it.
    Vector<double> X2new{fix.XiStation2[0] + 3.0, fix.XiStation2[1] - 2.0, fix.XiStation2[2] + 1.0};
    fix.fullReset();
    EXPECT_EQ(fix.AMBFixed.size(), 0u);
    EXPECT_TRUE(fix.prnsFixed.empty());
    std::vector<unsigned> prns;
    const unsigned ref = run.prep.reference(run.be, run.re, prns);
    Vector<double> amb(prns.size(), 0.0);
    for (std::size_t i = 0; i < prns.size(); ++i)
        amb[i] = static_cast<double>(run.sim.ddInteger(5, static_cast<int>(ref), static_cast<int>(prns[i])));
    fix.getResultsFrom(amb, prns, fix.XiStation1, X2new, ref);
    const Vector<double> after(fix.XiStation2 - fix.oldSol);
    EXPECT_LT(Vector<double>(after - before).norm(), 1e-9) << "the correction stands for the same position";

    // Mode 2 computes nothing: the position is the new point minus the last correction.
    run.feed(6);
    const FixedRun::Result r = run.step(6, fix, 2);
    EXPECT_TRUE(r.fixed);
    EXPECT_LT(r.horizontal, 0.01) << "the re-based correction still gives the antenna";

    // Mismatched integers and PRNs are refused before anything changes.
    const std::vector<unsigned> prnsBefore = fix.prnsFixed;
    EXPECT_THROW(fix.getResultsFrom(Vector<double>(2, 0.0), prns, fix.XiStation1, X2new, ref),
                 VANDREL::InvalidRequest);
    EXPECT_EQ(fix.prnsFixed, prnsBefore);
}

TEST_F(FixedSolutionSim, AfvCheckAndReportsFollowTheFix)
{
    rtksim::PairScenario sc = scenario(8);
    sc.phaseNoise = 0.0;
    sc.codeNoise = 0.0;
    FixedRun run(sc, nav);
    FixedSolution fix, quiet;
    for (std::size_t k = 0; k < 8; ++k) {
        run.feed(k);
        if (k == 3) {
            run.handOver(k, fix);
            run.handOver(k, quiet);
        }
        if (k < 3)
            continue;
        const FixedRun::Result r = run.step(k, fix, 0, 10.0, 0.0f, true);
        ASSERT_TRUE(r.fixed);
        // The check's best value lies on the fixed antenna: 1 within rounding.
        EXPECT_GT(fix.DDEqs.maxAFVbigCube, 0.999);
        const Vector<double> antenna = vandtest::toVector(run.sim.truth()[k].roverXyz);
        EXPECT_LT(Vector<double>(fix.DDEqs.X2afvBigCube - antenna).norm(), 0.01);
        const std::string log = fix.getLogReport();
        for (const char* piece : {"AFV Check      *******", "\nAFV Coords: ", "\nAFV: ", "\nDiff: ", "END AFV Check",
                                  "comnSats: ", "AmbsByVec : ", "\nKnPtAmbs  : ", "deltas    : ", "\namb:",
                                  "\ndops for this fixed solution: ", "\nfine X:", "\ncoar X:"})
            EXPECT_NE(log.find(piece), std::string::npos) << piece;
        EXPECT_NE(fix.getGuiReport().find("\nfixed\n"), std::string::npos) << fix.getGuiReport();
        // The value is written with 16 decimals.
        const std::size_t at = log.find("\nAFV: ");
        ASSERT_NE(at, std::string::npos);
        const std::string value = log.substr(at + 6, log.find('\n', at + 6) - at - 6);
        EXPECT_EQ(value.size() - value.find('.') - 1, 16u) << value;
        // The integers and both recomputed ambiguity vectors in fixed
        // notation with three decimals: the integers as "<n>.000".
        auto numbersAfter = [&](const std::string& label) {
            const std::size_t from = log.find(label);
            std::vector<std::string> words;
            if (from == std::string::npos)
                return words;
            std::istringstream line(log.substr(from + label.size(), log.find('\n', from + label.size()) - from -
                                                                        label.size()));
            for (std::string w; line >> w;)
                words.push_back(w);
            return words;
        };
        const std::vector<std::string> ints = numbersAfter("AMBFixed  : ");
        ASSERT_EQ(ints.size(), fix.AMBFixed.size()) << log;
        for (std::size_t i = 0; i < ints.size(); ++i) {
            char want[32];
            std::snprintf(want, sizeof want, "%.3f", fix.AMBFixed[i]);
            EXPECT_EQ(ints[i], want);
            EXPECT_EQ(fix.AMBFixed[i], std::round(fix.AMBFixed[i]));
        }
        for (const char* label : {"AmbsByVec : ", "KnPtAmbs  : "}) {
            const std::vector<std::string> values = numbersAfter(label);
            ASSERT_FALSE(values.empty()) << label;
            for (const std::string& v : values)
                EXPECT_TRUE(std::regex_match(v, std::regex("-?[0-9]+\\.[0-9]{3}"))) << label << v;
        }

        // Without reports: only the subset text, and the same position.
        std::string none;
        ASSERT_TRUE(quiet.process2(false, none, false, 5, 10, 0, 10.0, 0.0f, run.be, run.re));
        EXPECT_TRUE(quiet.strFxdprngone.empty() && quiet.strFxdprnpopup.empty() && quiet.strFxdambInfo.empty() &&
                    quiet.strFxdamb.empty() && quiet.strFxdambsByVec.empty() && quiet.strFxdHIcorrection.empty());
        EXPECT_FALSE(quiet.strFxdAllCombs.empty());
        EXPECT_LT(Vector<double>(quiet.X2 - fix.X2).norm(), 1e-6);
    }
    // The check switched off leaves the fix as it is.
    quiet.afvCheck = false;
    quiet.DDEqs.maxAFVbigCube = -1.0;
    std::string none;
    EXPECT_TRUE(quiet.process2(true, none, false, 5, 10, 0, 10.0, 0.0f, run.be, run.re));
    EXPECT_EQ(quiet.DDEqs.maxAFVbigCube, -1.0);
    EXPECT_LT(Vector<double>(quiet.X2 - fix.X2).norm(), 1e-6);
}

namespace {

// The equations of a simulated, noise-free pair linearised at the true rover:
// b holds the simulator's integers, A the geometry.
class Equations : public FixedSolutionSim {
protected:
    void SetUp() override
    {
        FixedSolutionSim::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        rtksim::PairScenario sc = scenario(3);
        sc.phaseNoise = 0.0;
        sc.codeNoise = 0.0;
        run = std::make_unique<FixedRun>(sc, nav);
        for (std::size_t k = 0; k < 3; ++k)
            run->feed(k);
        ref = run->prep.reference(run->be, run->re, prns);
        X1 = vandtest::toVector(run->sim.baseXyz());
        truth = vandtest::toVector(run->sim.truth()[2].roverXyz);
        VANDREL::GNSSEquationMaker maker;
        ASSERT_TRUE(maker.make2(false, 10, ref, prns, X1, truth, run->be, run->re, A, b));
        ASSERT_GE(prns.size(), 5u);
        ints = Vector<double>(prns.size(), 0.0);
        for (std::size_t i = 0; i < prns.size(); ++i)
            ints[i] = static_cast<double>(run->sim.ddInteger(2, static_cast<int>(ref), static_cast<int>(prns[i])));
        Aow = run->re.getAow();
        prnsow = run->re.getprnsow();
    }
    // The first n rows of the equations, with their PRNs and integers.
    void firstRows(std::size_t n, Matrix<double>& An, Vector<double>& bn, Vector<double>& an,
                   std::vector<unsigned>& pn)
    {
        An = Matrix<double>(n, 20, 0.0);
        bn = Vector<double>(n, 0.0);
        an = Vector<double>(n, 0.0);
        pn.clear();
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t c = 0; c < 4; ++c)
                An(i, c) = A(i, c);
            An(i, i + 4) = 1.0;
            bn[i] = b[i];
            an[i] = ints[i];
            pn.push_back(prns[i]);
        }
    }
    std::unique_ptr<FixedRun> run;
    unsigned ref = 0;
    std::vector<unsigned> prns, prnsow;
    Vector<double> X1, truth, b, ints;
    Matrix<double> A, Aow;
};

} // namespace

TEST_F(Equations, RecomputedAmbiguitiesAreTheSimulatorsIntegers)
{
    FixedSolution fix;
    Vector<double> AMB2(3, 0.0), zero(3, 0.0);
    const Vector<double> atZero = fix.findNewAmbs2(AMB2, A, b, zero);
    ASSERT_EQ(atZero.size(), prns.size());
    ASSERT_EQ(AMB2.size(), prns.size());
    for (std::size_t i = 0; i < prns.size(); ++i) {
        EXPECT_EQ(atZero[i], AMB2[i]) << "a zero correction gives the known-point ambiguities";
        EXPECT_NEAR(atZero[i], ints[i], 0.02) << "G" << prns[i];
    }
    // A correction of 5 cm along X moves each by its row's X coefficient.
    Vector<double> dx{0.05, 0.0, 0.0};
    const Vector<double> moved = fix.findNewAmbs2(AMB2, A, b, dx);
    for (std::size_t i = 0; i < prns.size(); ++i)
        EXPECT_NEAR(moved[i], atZero[i] - A(i, 0) * 0.05, 1e-6);
    // The correction the integers give is none: the same ambiguities.
    const Vector<double> byInts = fix.findNewAmbs(A, b, ints);
    for (std::size_t i = 0; i < prns.size(); ++i)
        EXPECT_NEAR(byInts[i], ints[i], 0.02);
    // More than 16 rows do not fit the normal equations: refused.
    Matrix<double> big(17, 20, 0.0);
    Vector<double> bbig(17, 0.0);
    EXPECT_THROW(fix.findNewAmbs2(AMB2, big, bbig, zero), VANDREL::InvalidRequest);
}

TEST_F(Equations, SubsetsComeInOrderAndAgreeByPrn)
{
    FixedSolution fix;
    struct Case {
        std::size_t n;
        std::vector<std::string> lines;
    } cases[] = {
        {2, {}},
        {3, {"0 1 2 "}},
        {4, {"1 2 3 ", "0 2 3 ", "0 1 3 ", "0 1 2 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        Matrix<double> An;
        Vector<double> bn, an;
        std::vector<unsigned> pn;
        firstRows(c.n, An, bn, an, pn);
        fix.AMBFixed = an;
        const std::string text = fix.allCombinationCoorinates(ref, Aow, prnsow, truth, An, A, bn, b, an, pn, prns, 0.0f);
        std::istringstream in(text);
        std::string line;
        std::vector<std::string> subsets;
        std::getline(in, line); // the text starts with a line feed
        while (std::getline(in, line) && line.rfind("fine X:", 0) != 0)
            subsets.push_back(line.substr(0, 6));
        EXPECT_EQ(subsets, c.lines) << text;
        if (c.n >= 3) {
            EXPECT_NE(text.find(" dops:"), std::string::npos) << text;
            EXPECT_NE(text.find("\ncoar X:0.000 Y:0.000 Z:0.000"), std::string::npos) << "every subset agrees\n" << text;
        } else {
            EXPECT_EQ(text.rfind("\nfine X:", 0), 0u) << "only the two summaries";
        }
    }

    // The recomputed ambiguities come from all rows while the fixed set lacks
    // some: they are found by PRN, so the dropped rows shift nothing.
    Matrix<double> An(4, 20, 0.0);
    Vector<double> bn(4, 0.0), an(4, 0.0);
    std::vector<unsigned> pn;
    const std::size_t pick[4] = {0, 2, 3, 4}; // row 1 is a satellite without an integer
    for (std::size_t k = 0; k < 4; ++k) {
        for (std::size_t c = 0; c < 4; ++c)
            An(k, c) = A(pick[k], c);
        An(k, k + 4) = 1.0;
        bn[k] = b[pick[k]];
        an[k] = ints[pick[k]];
        pn.push_back(prns[pick[k]]);
    }
    const std::string agree = fix.allCombinationCoorinates(ref, Aow, prnsow, truth, An, A, bn, b, an, pn, prns, 0.0f);
    EXPECT_NE(agree.find("\ncoar X:0.000 Y:0.000 Z:0.000"), std::string::npos) << agree;
    std::istringstream in(agree.substr(agree.find("\nfine X:") + 8));
    double fx = 0.0;
    in >> fx;
    EXPECT_NEAR(fx, truth[0], 0.003) << "the agreeing subsets give the antenna";

    // One integer a cycle off: the subset without it gives the antenna, and
    // there the wrong integer shows a whole cycle from its recomputed value.
    Vector<double> wrong = an;
    wrong[0] += 1.0;
    const std::string coarse = fix.allCombinationCoorinates(ref, Aow, prnsow, truth, An, A, bn, b, wrong, pn, prns, 0.0f);
    EXPECT_EQ(coarse.find("\ncoar X:0.000 Y:0.000 Z:0.000"), std::string::npos) << coarse;

    // A subset whose DOP matrix is singular (a satellite the single-point
    // solution did not use) fails alone.
    std::vector<unsigned> lacking;
    Matrix<double> aowLacking(Aow.rows() - 1, 4, 0.0);
    std::size_t r = 0;
    for (std::size_t i = 0; i < prnsow.size(); ++i) {
        if (prnsow[i] == pn[0])
            continue;
        for (std::size_t c = 0; c < 4; ++c)
            aowLacking(r, c) = Aow(i, c);
        lacking.push_back(prnsow[i]);
        ++r;
    }
    const std::string failed =
        fix.allCombinationCoorinates(ref, aowLacking, lacking, truth, An, A, bn, b, an, pn, prns, 0.0f);
    std::istringstream lines(failed);
    std::string line;
    int ok = 0, bad = 0;
    while (std::getline(lines, line)) {
        if (line.find(" dops:") != std::string::npos || line.find("a dop > 10.") != std::string::npos)
            ++ok;
        if (line.find("subset failed") != std::string::npos)
            ++bad;
    }
    EXPECT_EQ(bad + ok, 4) << failed;
    EXPECT_EQ(ok, 1) << "only the subset without that satellite has DOPs\n" << failed;
}

TEST_F(Equations, OlderStepLogsToALoggerOrToNothing)
{
    std::filesystem::create_directories("fixlog");
    struct Case {
        bool logger;
        unsigned mode;
    } cases[] = {{false, 0}, {false, 1}, {true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logger);
        FixedSolution fix;
        fix.getResultsFrom(ints, prns, X1, truth, ref);
        std::unique_ptr<VANDREL::Logger> lg;
        if (c.logger)
            lg = std::make_unique<VANDREL::Logger>("fixlog", "fixed.txt");
        EXPECT_TRUE(fix.process(ref, Aow, prnsow, truth, c.mode, prns, A, b, 10.0, 0.0f, lg.get(), run->be, run->re));
        EXPECT_EQ(fix.soltypestr, "fixed");
        EXPECT_LT(Vector<double>(fix.X2 - truth).norm(), 0.002);
        if (c.logger) {
            lg.reset();
            std::ifstream in("fixlog/fixed.txt");
            std::stringstream all;
            all << in.rdbuf();
            const std::string text = all.str();
            const std::size_t at = text.find("AMBFixed  : ");
            ASSERT_NE(at, std::string::npos) << text;
            // The integers in fixed notation with three decimals.
            std::istringstream line(text.substr(at + 12, text.find('\n', at) - at - 12));
            std::size_t n = 0;
            for (std::string w; line >> w; ++n)
                EXPECT_TRUE(std::regex_match(w, std::regex("-?[0-9]+\\.000"))) << w;
            EXPECT_EQ(n, prns.size());
            EXPECT_NE(all.str().find("amb:" + std::to_string(prns.size())), std::string::npos);
        }
        // Three satellites in the equations and two integers: nothing to fix with.
        Matrix<double> A3;
        Vector<double> b3, a3;
        std::vector<unsigned> p3;
        firstRows(3, A3, b3, a3, p3);
        FixedSolution few;
        few.getResultsFrom(Vector<double>{a3[0], a3[1]}, {p3[0], p3[1]}, X1, truth, ref);
        EXPECT_FALSE(few.process(ref, Aow, prnsow, truth, c.mode, p3, A3, b3, 10.0, 0.0f, lg.get(), run->be, run->re));
        EXPECT_EQ(few.soltypestr, "\nno ambs 2");
        EXPECT_TRUE(few.needMoreAmbs) << "a handed-over set that can never give a position asks for a new one";
    }
}

TEST_F(Equations, AFailedStepLeavesTheSolutionAsItWas)
{
    FixedSolution fix;
    fix.getResultsFrom(ints, prns, X1, truth, ref);
    ASSERT_TRUE(fix.process(ref, Aow, prnsow, truth, 0, prns, A, b, 10.0, 0.0f, nullptr, run->be, run->re));
    const Matrix<double> P = fix.P, K = fix.K;
    const Vector<double> oldSol = fix.oldSol, X2 = fix.X2, amb = fix.AMBFixed;
    const std::vector<unsigned> fixedPrns = fix.prnsFixed;
    struct Case {
        unsigned mode;
        bool nanMisclosure;
        const char* why;
    } cases[] = {
        {1, false, "least squares on equations without geometry: singular"},
        {0, true, "a misclosure that is not a number"},
        {1, true, "least squares with a NaN misclosure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Matrix<double> Abad = A;
        Vector<double> bbad = b;
        if (c.nanMisclosure)
            bbad[1] = std::numeric_limits<double>::quiet_NaN();
        else
            for (std::size_t i = 0; i < Abad.rows(); ++i)
                for (std::size_t j = 0; j < 3; ++j)
                    Abad(i, j) = 0.0;
        // One satellite fewer, so the pruning would change the set.
        std::vector<unsigned> p(prns.begin() + 1, prns.end());
        Matrix<double> Ar(Abad.rows() - 1, 20, 0.0);
        Vector<double> br(Abad.rows() - 1, 0.0);
        for (std::size_t i = 1; i < Abad.rows(); ++i) {
            for (std::size_t j = 0; j < 4; ++j)
                Ar(i - 1, j) = Abad(i, j);
            Ar(i - 1, i + 3) = 1.0;
            br[i - 1] = bbad[i];
        }
        EXPECT_THROW(fix.process(ref, Aow, prnsow, truth, c.mode, p, Ar, br, 10.0, 0.0f, nullptr, run->be, run->re),
                     VANDREL::Exception);
        EXPECT_EQ(fix.P, P);
        EXPECT_EQ(fix.K, K);
        EXPECT_EQ(fix.oldSol, oldSol);
        EXPECT_EQ(fix.X2, X2);
        EXPECT_EQ(fix.AMBFixed, amb);
        EXPECT_EQ(fix.prnsFixed, fixedPrns);
    }
}

TEST_F(FixedSolutionSim, TheLargestSnrToleranceExcludesNothing)
{
    // The engine clamps its unsigned setting to INT_MAX; that tolerance lets
    // every satellite through the screen.
    FixedRun run(scenario(6), nav);
    FixedSolution fix;
    fix.afvCheck = false;
    for (std::size_t k = 0; k < 6; ++k) {
        run.feed(k);
        if (k == 3)
            run.handOver(k, fix);
        std::string none;
        EXPECT_EQ(fix.process2(false, none, false, INT_MAX, 10, 0, 10.0, 0.0f, run.be, run.re), k >= 3) << k;
    }
    EXPECT_EQ(fix.prnsFixed, run.handed);
}

namespace {

// The fixed solution's filter written out: the covariance of the last step
// plus the process noise, shrunk by the age weight w = exp(1/tau), is the
// prior of a Kalman update whose measurement matrix is the coordinate block
// H of the normal equations and whose measurement z is their coordinate
// right side with the integers' share taken out, z = A^T M (b - a).
struct FilterStep {
    Eigen::Matrix3d K, P;
    Eigen::Vector3d x;
};

FilterStep kalmanStep(const Eigen::Matrix3d& P, const Eigen::Matrix3d& H, const Eigen::Vector3d& z,
                      const Eigen::Vector3d& x, double w)
{
    const double q = 0.0025000000745058065;  // process noise: (0.05 m in single precision)^2
    const double r = 2.4999998882412923e-05; // measurement noise: (0.005 in single precision)^2
    const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
    const Eigen::Matrix3d prior = (P + q * I) / w;
    FilterStep s;
    s.K = prior * H.transpose() * (H * prior * H.transpose() + r * I).inverse();
    s.x = x + s.K * (z - H * x);
    s.P = (I - s.K * H) * prior;
    return s;
}

// The filter state of a fixed solution against the one written out; the
// covariance within `pTolerance` of its largest element (the update
// (I - K H) P loses digits when K H is close to the identity).
void expectFilterState(const FixedSolution& fix, const FilterStep& f, double pTolerance)
{
    for (std::size_t i = 0; i < 3; ++i) {
        const auto ei = static_cast<Eigen::Index>(i);
        EXPECT_NEAR(fix.dSol12[i], f.x(ei), 1e-10 * std::max(1.0, f.x.cwiseAbs().maxCoeff())) << i;
        for (std::size_t j = 0; j < 3; ++j) {
            const auto ej = static_cast<Eigen::Index>(j);
            EXPECT_NEAR(fix.P(i, j), f.P(ei, ej), pTolerance * f.P.cwiseAbs().maxCoeff()) << i << "," << j;
            EXPECT_NEAR(fix.K(i, j), f.K(ei, ej), 1e-10 * std::max(1.0, f.K.cwiseAbs().maxCoeff())) << i << "," << j;
        }
    }
}

} // namespace

TEST(FixedSolutionFilter, ThreeStepsFollowAKalmanFilterOfTheCorrection)
{
    // Four double differences of a rover whose correction moves by
    // centimetres from step to step, with misclosure noise of a few
    // hundredths of a cycle. With the coefficients of a real geometry (a few
    // cycles per metre) the covariance left after a step is far below the
    // process noise; with a geometry twenty times weaker the carried
    // covariance, the process noise and the measurement noise weigh alike
    // in every step's correction. The equations go in through the older
    // step, which takes them as given and runs the same filter step as
    // process2.

    Eigen::Matrix<double, 4, 3> Areal;
    Areal << 1.92, -3.41, 2.75, -2.63, 0.88, 3.97, 3.55, 2.14, -1.06, -0.47, -2.96, -3.38; // cycles per metre
    const Eigen::Vector4d ints(17.0, -42.0, 5.0, 230.0);
    const std::vector<unsigned> prns{3, 8, 14, 27};
    const unsigned ref = 11;
    const Eigen::Vector3d d[3] = {{0.020, -0.010, 0.030}, {0.025, -0.012, 0.027}, {0.018, -0.006, 0.035}};
    const Eigen::Vector4d noise[3] = {
        {0.013, -0.021, 0.008, -0.004}, {-0.017, 0.006, 0.019, -0.011}, {0.002, 0.015, -0.009, 0.021}};

    const Eigen::MatrixXd M = vandtest::ddNormalWeight(4);
    const Vector<double> X1{3800000.0, 1200000.0, 4900000.0};
    const Vector<double> X2in{3800500.0, 1200300.0, 4899800.0};
    std::vector<unsigned> prnsow{ref, 3, 8, 14, 27};
    Matrix<double> Aow(5, 4, 1.0);
    for (std::size_t i = 0; i < 5; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            Aow(i, j) = std::cos(1.7 * static_cast<double>(i) + 2.1 * static_cast<double>(j));

    struct Case {
        unsigned mode;
        double tau;
        double w; // the age weight
        double geometry; // scale of the coefficients
        const char* why;
    } cases[] = {
        {0, 2.0, std::exp(0.5), 1.0, "filter, tau 2 s"},
        {0, 10.0, std::exp(0.1), 1.0, "filter, tau 10 s"},
        {0, 0.0, 1.0, 1.0, "filter without an age weight (tau 0)"},
        {0, 2.0, std::exp(0.5), 0.05, "filter, tau 2 s, weak geometry"},
        {0, 10.0, std::exp(0.1), 0.05, "filter, tau 10 s, weak geometry"},
        {1, 2.0, 1.0, 1.0, "least squares: each step alone, the filter state untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Eigen::Matrix<double, 4, 3> Axyz = c.geometry * Areal;
        const Eigen::Matrix3d H = Axyz.transpose() * M * Axyz;
        Matrix<double> A(4, 20, 0.0);
        for (std::size_t k = 0; k < 4; ++k) {
            for (std::size_t j = 0; j < 3; ++j)
                A(k, j) = Axyz(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(j));
            A(k, 3) = -1.0;
            A(k, 4 + k) = 1.0;
        }
        FixedSolution fix;
        Vector<double> amb(4, 0.0);
        for (std::size_t k = 0; k < 4; ++k)
            amb[k] = ints(static_cast<Eigen::Index>(k));
        fix.getResultsFrom(amb, prns, X1, X2in, ref);
        FilterStep f{Eigen::Matrix3d::Zero(), Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()};
        Epoch be, re;
        for (int step = 0; step < 3; ++step) {
            SCOPED_TRACE(step);
            const Eigen::Vector4d bk = Axyz * d[step] + ints + noise[step];
            Vector<double> b(4, 0.0);
            for (std::size_t k = 0; k < 4; ++k)
                b[k] = bk(static_cast<Eigen::Index>(k));
            const Eigen::Vector3d z = Axyz.transpose() * M * (bk - ints);
            const Eigen::Vector3d before = f.x;
            if (c.mode == 0)
                f = kalmanStep(f.P, H, z, f.x, c.w);
            else
                f.x = H.inverse() * z;
            ASSERT_TRUE(fix.process(ref, Aow, prnsow, X2in, c.mode, prns, A, b, c.tau, 0.0f, nullptr, be, re));
            expectFilterState(fix, f, 1e-6);
            for (std::size_t i = 0; i < 3; ++i) {
                const auto ei = static_cast<Eigen::Index>(i);
                EXPECT_NEAR(fix.mxmymz[i], f.x(ei) - before(ei), 1e-10) << i;
                EXPECT_NEAR(fix.X2[i], X2in[i] - f.x(ei), 1e-8) << i;
            }
        }
        if (c.mode == 0) {
            // Against least squares on the last epoch alone: in the weak
            // geometry the prior holds the correction back by a tenth of a
            // millimetre and more; in the real one it hardly counts.
            const Eigen::Vector3d alone = H.inverse() * (Axyz.transpose() * M * (Axyz * d[2] + noise[2]));
            if (c.geometry < 1.0)
                EXPECT_GT((alone - f.x).norm(), 1e-4);
            else
                EXPECT_LT((alone - f.x).norm(), 1e-6);
        }
    }
}

TEST_F(FixedSolutionSim, FilterStepsOfSimulatedEpochsFollowTheKalmanFilter)
{
    // The fixed epochs of a simulated pair as the engine drives them: each
    // step's equations, made again at the point the step linearised about,
    // run through the filter written out must give the step's correction
    // and covariance. With tau 10 s the filter all but follows each epoch;
    // with tau 0.07 s the age weight (e^14) makes the carried covariance, the
    // process noise and the measurement noise weigh alike, and the prior
    // holds the position back against the phase noise.
    struct Case {
        double tau;
        const char* why;
    } cases[] = {
        {10.0, "tau 10 s"},
        {0.07, "tau 0.07 s: the prior counts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        rtksim::PairScenario sc = scenario(12);
        sc.phaseNoise = 0.002;
        FixedRun run(sc, nav);
        FixedSolution fix;
        fix.afvCheck = false; // it rewrites the epochs' ranges after the step
        FilterStep f{Eigen::Matrix3d::Zero(), Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()};
        double held = 0.0; // largest difference from the epoch's own least squares (m)
        for (std::size_t k = 0; k < run.sim.epochCount(); ++k) {
            run.feed(k);
            if (k == 3)
                run.handOver(k, fix);
            const FixedRun::Result r = run.step(k, fix, 0, c.tau, 0.0f, false);
            if (k < 3)
                continue;
            SCOPED_TRACE(k);
            ASSERT_TRUE(r.fixed);
            // The step ends with the equations' point in XiStation2 and its
            // correction of that point; the filter starts each step from a
            // zero correction of the last position.
            VANDREL::GNSSEquationMaker maker;
            unsigned ref = fix.refSat;
            std::vector<unsigned> prns;
            Matrix<double> A;
            Vector<double> b;
            Vector<double> X1 = fix.XiStation1, lin = fix.XiStation2;
            ASSERT_TRUE(maker.make2(false, 10, ref, prns, X1, lin, run.be, run.re, A, b));
            ASSERT_EQ(prns, fix.prnsFixed);
            const auto m = static_cast<Eigen::Index>(prns.size());
            const Eigen::MatrixXd Axyz = A.leftCols(3);
            const Eigen::VectorXd amb = fix.AMBFixed;
            const Eigen::MatrixXd M = vandtest::ddNormalWeight(prns.size());
            const Eigen::Matrix3d H = Axyz.transpose() * M * Axyz;
            const Eigen::Vector3d z = Axyz.transpose() * M * (Eigen::VectorXd(b) - amb.head(m));
            f = kalmanStep(f.P, H, z, Eigen::Vector3d::Zero(), std::exp(1.0 / c.tau));
            expectFilterState(fix, f, 1e-3);
            held = std::max(held, (H.inverse() * z - f.x).norm());
        }
        if (c.tau < 1.0)
            EXPECT_GT(held, 1e-4);
        else
            EXPECT_LT(held, 1e-5);
    }
}
