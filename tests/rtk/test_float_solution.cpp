// The float solution on simulated pairs: accepted integers against the
// simulator's own, convergence of the float position, slips and a setting
// satellite during an accumulation, and the report texts: the status lines,
// the dumps, and with reporting on the satellite lists, the slip, gone and
// new satellite lines, the candidates, the match and the LAMBDA integers of
// a static run and the known-point texts, against the simulator's truth; and
// the older step on equations given to it, with its log.
#include "PairFeed.h"

#include "core/Logger.h"
#include "rtk/FloatSolution.h"
#include "rtk/GNSSEquationMaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>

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
    VAND_REQUIRE_SIMULATOR_NAV(nav);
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
    VAND_REQUIRE_SIMULATOR_NAV(nav);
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

namespace {

// The protected counter and report texts, for the report tests.
struct FloatProbe : FloatSolution {
    using GNSSSolution::epochCntr;
    using GNSSSolution::strerror;
};

} // namespace

TEST(FloatSolutionReports, StatusLinesAndTheJoinedReport)
{
    FloatProbe f;
    struct Elapsed {
        int counter;
        const char* text;
    } elapsed[] = {{-1, ""}, {0, "\n0:0:0"}, {1, "\n0:0:0"}, {2, "\n0:0:1"}, {3662, "\n1:1:1"}, {7201, "\n2:0:0"}};
    for (const Elapsed& e : elapsed) {
        f.epochCntr = e.counter;
        EXPECT_EQ(f.getElapsedTime(), e.text) << e.counter;
    }
    EXPECT_EQ(f.getStats(), "\nratio: 0.0 ADOP: 30000.0000 stage: 0") << "nothing resolved yet: the ratio shows 0";
    EXPECT_EQ(f.getAmbInfo(), "\nprns:\nambs:");
    f.prns = {3, 17};
    f.FXDAmbsTemp = Vector<double>{12.0, -3.5};
    EXPECT_EQ(f.getAmbInfo(), "\nprns: 3 17\nambs: 12.000 -3.500");
    f.initialized = true;
    EXPECT_EQ(f.getStats(), "") << "no statistics once the integers are accepted";

    f.strFltprns = "a";
    f.strFltprngone = "b";
    f.strFltprnpopup = "c";
    f.strerror = "d";
    f.strFltknptambs = "e";
    f.strFltknptsol = "f";
    f.strFltcand = "g";
    f.strFltmatch = "h";
    f.strFltlambda = "i";
    f.strFltataatb = "dump";
    EXPECT_EQ(f.genFltStaticRep(), "abcdefghi");
    f.clrFltStaticLogRep();
    EXPECT_EQ(f.genFltStaticRep(), "");
    EXPECT_EQ(f.strFltataatb, "dump") << "the last dump stays";
}

TEST(FloatSolutionReports, DumpsStayInsideTheNormalEquations)
{
    FloatProbe f;
    const std::string d = f.logATAATb2(8);
    // The width set before each label pads the label: "    \nATACut:\n".
    EXPECT_EQ(d.rfind("\n-- strFltataatb --    \nATACut:\n", 0), 0u) << d.substr(0, 40);
    for (const char* part : {"\nATbCut:\n", "\nATANonAcc:\n", "\nATbNonAcc:\n", "\nATAVec = [\n", "\nATAAmb = [\n",
                             "\nATbVec = [\n"})
        EXPECT_NE(d.find(part), std::string::npos) << part;
    // 8 x 8 blocks: 8 lines of the prior's diagonal, 1e-20 on it, 1e16 at (3,3).
    EXPECT_NE(d.find("10000000000000000.0000000"), std::string::npos);
    EXPECT_NO_THROW(f.logATAATb2(40)) << "more rows than the 20 unknowns are cut to them";
    EXPECT_NO_THROW(f.logATAATb2(0));
    VANDREL::Matrix<double> cov(2, 2, 0.0);
    cov(0, 0) = cov(1, 1) = 0.04;
    Vector<double> flt{1.26, -7.81}, ints{1.0, -8.0};
    f.prns = {5, 9};
    const std::string l = f.logLambdaData2(cov, flt, ints);
    EXPECT_EQ(l.rfind("\n-- strFltlambda --\nAMBCov = [\n", 0), 0u);
    EXPECT_NE(l.find("\nAMBInt = [ 1. -8.]'"), std::string::npos) << l;
    EXPECT_NE(l.find("\nfinal prns: 5 9 "), std::string::npos);
    // The older step's logs: a null logger means no log, not a crash.
    EXPECT_NO_THROW(f.logATAATb(8, nullptr));
    EXPECT_NO_THROW(f.logLambdaData(cov, flt, ints, nullptr));
}

TEST(FloatSolution, KnownPointInitialisationAcceptsTheSimulatedIntegers)
{
    zidsim::NavFile nav;
    VAND_REQUIRE_SIMULATOR_NAV(nav);
    // Baselines of 0 to 2 km; a 50 mm tolerance allows 0.1 cycle per float
    // ambiguity, above what one epoch's troposphere difference and phase
    // noise leave beside the integer (up to 0.05 cycle here).
    for (unsigned seed : {11u, 12u, 13u}) {
        rtksim::PairScenario sc = scenarioFor(seed);
        sc.interval = 1.0;
        sc.epochs = 40;
        sc.phaseNoise = 0.001;
        const rtksim::RtkPairSimulator sim(sc, nav);
        FloatSolution flt;
        Epoch be, re, fb, fr;
        const std::vector<std::string> base = vandtest::baseChunks(sim);
        std::string omit;
        int attempts = 0;
        for (std::size_t k = 0; k < sim.epochCount() && !flt.initialized; ++k) {
            vandtest::feedChunk(be, vandtest::completingPiece(base, k));
            vandtest::feedChunk(re, sim.roverChunk(k));
            fb = be;
            fr = re;
            // The rover stands on its mark: the antenna height 0, the mark the
            // simulated antenna.
            flt.process2(false, 1, omit, false, 5, 10, 0.5, 50, 0.0f, 0.0f, Vector<double>(3, 0.0),
                         vandtest::toVector(sim.truth()[k].roverXyz), fb, fr);
            attempts += flt.preprocessed ? 1 : 0;
            if (flt.initialized) {
                ASSERT_EQ(flt.FXDAmbs.size(), flt.FXDprns.size());
                for (std::size_t i = 0; i < flt.FXDprns.size(); ++i)
                    EXPECT_EQ(flt.FXDAmbs[i], static_cast<double>(sim.ddInteger(k, static_cast<int>(flt.refSat),
                                                                                static_cast<int>(flt.FXDprns[i]))))
                        << "seed " << seed << " G" << flt.FXDprns[i];
                // The correction the integers imply at the mark is the
                // distance from the mark, a few millimetres.
                EXPECT_LT(flt.dSol12.norm(), 0.05);
            }
        }
        EXPECT_TRUE(flt.initialized) << "seed " << seed << " after " << attempts << " pairs at the mark";
    }
}

namespace {

// The numbers of a text, in order (blanks, brackets and quotes between them).
std::vector<double> numbersIn(const std::string& text)
{
    std::vector<double> v;
    const char* p = text.c_str();
    while (*p) {
        char* end = nullptr;
        const double x = std::strtod(p, &end);
        if (end == p) {
            ++p;
            continue;
        }
        v.push_back(x);
        p = end;
    }
    return v;
}

// The part of `text` from behind `from` up to `to` (or the end).
std::string between(const std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t a = text.find(from);
    if (a == std::string::npos)
        return {};
    const std::size_t b = text.find(to, a + from.size());
    return text.substr(a + from.size(), b == std::string::npos ? std::string::npos : b - a - from.size());
}

// A static float run for the report tests: 1 km, 1 mm phase noise, pairs at
// 1 s. At pair 26 one satellite slips at the rover unnoticed by the
// receiver, at pair 28 another one leaves the rover's sky (unless `events`
// is false); the accumulation runs from pair 22 on.
struct ReportRun {
    explicit ReportRun(const zidsim::NavFile& nav, bool events = true)
    {
        sc.epochs = 80;
        sc.baselineEnu = {800.0, -600.0, 4.0};
        sc.phaseNoise = 0.001;
        sc.troposphere = false;
        const rtksim::RtkPairSimulator probe(sc, nav);
        std::vector<rtksim::SatTruth> sats = probe.truth()[0].sats;
        std::sort(sats.begin(), sats.end(), [](const auto& a, const auto& b) { return a.elevation > b.elevation; });
        ref = static_cast<unsigned>(sats[0].prn);
        slipped = static_cast<unsigned>(sats[2].prn);
        lost = static_cast<unsigned>(sats[3].prn);
        if (events) {
            sc.slips.push_back({rtksim::Receiver::Rover, sats[2].prn, 26, 7, false});
            sc.outages.push_back({rtksim::Receiver::Rover, sats[3].prn, 28, 1 << 30});
        }
        sim = std::make_unique<rtksim::RtkPairSimulator>(sc, nav);
        base = vandtest::baseChunks(*sim);
    }
    // Feeds pair k to the epochs and hands copies to `step`.
    template <typename Step>
    void pair(std::size_t k, Step step)
    {
        vandtest::feedChunk(be, vandtest::completingPiece(base, k));
        vandtest::feedChunk(re, sim->roverChunk(k));
        Epoch fb = be, fr = re;
        step(fb, fr);
    }
    // The PRNs both receivers track at pair k, the reference left out.
    std::vector<unsigned> common(std::size_t k) const
    {
        std::vector<unsigned> p;
        for (const rtksim::SatTruth& s : sim->truth()[k].sats)
            if (s.base && s.rover && s.elevation > 10.5 && static_cast<unsigned>(s.prn) != ref)
                p.push_back(static_cast<unsigned>(s.prn));
        return p;
    }

    rtksim::PairScenario sc;
    std::unique_ptr<rtksim::RtkPairSimulator> sim;
    std::vector<std::string> base;
    Epoch be, re;
    unsigned ref = 0, slipped = 0, lost = 0;
};

} // namespace

TEST(FloatSolutionReports, StaticRunReportsTheSatellitesTheDumpsAndTheMatch)
{
    zidsim::NavFile nav;
    VAND_REQUIRE_SIMULATOR_NAV(nav);
    ReportRun run(nav);
    FloatProbe flt;
    std::string omit;
    std::size_t accepted = 0;
    bool warned = false, gone = false, lostGone = false, newAgain = false;
    for (std::size_t k = 0; k < run.sim->epochCount() && !flt.initialized; ++k) {
        const bool accumulating = flt.preprocessed;
        run.pair(k, [&](Epoch& be, Epoch& re) {
            flt.process2(true, 0, omit, false, 5, 10, 10.0, 20, 0.0f, 0.0f, Vector<double>(3, 0.0),
                         Vector<double>(3, 0.0), be, re);
        });
        SCOPED_TRACE("pair " + std::to_string(k));
        if (!accumulating)
            continue;
        // The satellite lists: the equations' PRNs, those of the last
        // accumulated pair, the state and the counter.
        const std::string head = flt.strFltprns.substr(0, flt.strFltprns.find("\nprnss: "));
        const std::vector<double> listed = numbersIn(between(flt.strFltprns, "prns : ", "\nprnss: "));
        EXPECT_EQ(flt.strFltprns.rfind("prns : ", 0), 0u) << flt.strFltprns;
        if (k < 26) {
            const std::vector<unsigned> truth = run.common(k);
            EXPECT_EQ(listed, std::vector<double>(truth.begin(), truth.end())) << head;
        }
        EXPECT_NE(flt.strFltprns.find("\ninit : 0 epochs: "), std::string::npos) << flt.strFltprns;
        if (flt.strFltprns.find("\nA.rows: ") != std::string::npos) {
            // A pair that reached the accumulation: the reference in the
            // position report, the station positions and the dump.
            const std::string gui = flt.getGuiReport();
            EXPECT_NE(gui.find("\nrefsat: " + std::to_string(run.ref) + "\n"), std::string::npos) << gui;
            EXPECT_NE(flt.strFltprns.find("\nX1\n"), std::string::npos);
            EXPECT_NE(flt.strFltprns.find("\nX2\n"), std::string::npos);
            EXPECT_EQ(flt.strFltataatb.rfind("\n-- strFltataatb --", 0), 0u) << flt.strFltataatb.substr(0, 40);
        }
        // The slip: its tester leaves the equations and the satellite the
        // accumulation, on the pair of the slip.
        const std::string warn = "\nWARN polifit: " + std::to_string(run.slipped) + " diff: ";
        if (k == 26) {
            const std::size_t at = flt.strFltprngone.find(warn);
            ASSERT_NE(at, std::string::npos) << flt.strFltprngone;
            const auto pos = std::find(listed.begin(), listed.end(), static_cast<double>(run.slipped)) - listed.begin();
            EXPECT_NE(flt.strFltprngone.find(" pos: " + std::to_string(pos), at), std::string::npos) << flt.strFltprngone;
            warned = true;
        }
        if (flt.strFltprngone.find("\nflt gone prn:" + std::to_string(run.slipped) +
                                   " rem from accumulated As and bs") != std::string::npos)
            gone |= k == 26;
        // The satellite that left the sky leaves the accumulation when it goes.
        if (flt.strFltprngone.find("\nflt gone prn:" + std::to_string(run.lost) + " rem from accumulated As and bs") !=
            std::string::npos) {
            EXPECT_EQ(k, 28u);
            lostGone = true;
        }
        // Once its tester settles, the slipped satellite is new to the
        // accumulation and stays out of it.
        if (flt.strFltprnpopup.find("\nflt new prn:" + std::to_string(run.slipped) + " rem from equations") !=
            std::string::npos) {
            EXPECT_GT(k, 26u);
            newAgain = true;
        }
        if (flt.initialized)
            accepted = k;
    }
    EXPECT_TRUE(warned && gone && lostGone && newAgain) << warned << gone << lostGone << newAgain;
    ASSERT_NE(accepted, 0u) << "the float solution accepts integers";

    // The pair of the match: the LAMBDA dump holds the simulator's integers
    // for the PRNs it lists, the candidates lie at the rover's antenna, and
    // the match line shows the difference within the tolerance.
    const std::string& l = flt.strFltlambda;
    EXPECT_EQ(l.rfind("\n-- strFltlambda --\nAMBCov = [\n", 0), 0u) << l.substr(0, 40);
    const std::vector<double> ints = numbersIn(between(l, "\nAMBInt = [", "]'"));
    const std::vector<double> prns = numbersIn(between(l, "\nfinal prns: ", "\n"));
    ASSERT_EQ(ints.size(), prns.size()) << l;
    ASSERT_GE(prns.size(), 3u);
    for (std::size_t i = 0; i < prns.size(); ++i)
        EXPECT_EQ(ints[i], static_cast<double>(run.sim->ddInteger(accepted, static_cast<int>(run.ref),
                                                                   static_cast<int>(prns[i]))))
            << "G" << prns[i];
    const auto& rover = run.sim->truth()[accepted].roverXyz;
    ASSERT_EQ(flt.strFltcand.rfind("\ncanditade 0 : ", 0), 0u) << flt.strFltcand;
    std::size_t candidates = 0;
    for (std::size_t at = 0; (at = flt.strFltcand.find("\ncanditade ", at)) != std::string::npos; ++at, ++candidates) {
        const std::vector<double> c = numbersIn(flt.strFltcand.substr(at, flt.strFltcand.find('\n', at + 1) - at));
        ASSERT_EQ(c.size(), 4u) << flt.strFltcand;
        EXPECT_EQ(c[0], static_cast<double>(candidates));
        EXPECT_LT(std::hypot(c[1] - rover[0], c[2] - rover[1], c[3] - rover[2]), 0.05) << flt.strFltcand;
    }
    EXPECT_GE(candidates, 1u);
    const std::vector<double> m = numbersIn(between(flt.strFltmatch, "\nmatch found at stage:", "\n"));
    ASSERT_EQ(m.size(), 5u) << flt.strFltmatch;
    EXPECT_LT(m[0], static_cast<double>(candidates));
    EXPECT_LE(std::hypot(m[1], m[2], m[3]), 0.020);
    EXPECT_NE(flt.strFltmatch.find(" tol:0.020"), std::string::npos) << flt.strFltmatch;
    // The log report carries them all.
    const std::string log = flt.getLogReport();
    for (const std::string* t : {&flt.strFltprns, &flt.strFltcand, &flt.strFltmatch, &flt.strFltlambda})
        EXPECT_NE(log.find(*t), std::string::npos) << t->substr(0, 30);
}

TEST(FloatSolutionReports, KnownPointReportsItsAmbiguitiesAndCorrection)
{
    zidsim::NavFile nav;
    VAND_REQUIRE_SIMULATOR_NAV(nav);
    ReportRun run(nav);
    FloatProbe flt;
    std::string omit;
    std::size_t k = 0;
    for (; k < 26 && !flt.initialized; ++k)
        run.pair(k, [&](Epoch& be, Epoch& re) {
            flt.process2(true, 1, omit, false, 5, 10, 10.0, 50, 0.0f, 0.0f, Vector<double>(3, 0.0),
                         vandtest::toVector(run.sim->truth()[k].roverXyz), be, re);
        });
    ASSERT_TRUE(flt.initialized) << "accepted at the mark before the slip";
    --k;
    // The float ambiguities at the mark, within a tenth of a cycle of the
    // simulator's integers, and the tolerance: twice the 50 mm in cycles.
    const std::string& a = flt.strFltknptambs;
    ASSERT_EQ(a.rfind("\nambs by kn pt: ", 0), 0u) << a;
    const std::vector<double> amb = numbersIn(between(a, "\nambs by kn pt: ", " ambtol:"));
    ASSERT_EQ(amb.size(), flt.FXDprns.size()) << a;
    for (std::size_t i = 0; i < amb.size(); ++i)
        EXPECT_NEAR(amb[i], static_cast<double>(run.sim->ddInteger(k, static_cast<int>(flt.refSat),
                                                                    static_cast<int>(flt.FXDprns[i]))),
                    0.1)
            << "G" << flt.FXDprns[i];
    EXPECT_EQ(a.substr(a.find(" ambtol:")), " ambtol:0.1000000");
    // The correction text follows the ambiguity text in the same stream: a
    // few millimetres from the mark.
    ASSERT_EQ(flt.strFltknptsol.rfind(a + "\ndsol kn pt: ", 0), 0u) << flt.strFltknptsol;
    const std::vector<double> d = numbersIn(flt.strFltknptsol.substr(a.size() + 13));
    ASSERT_EQ(d.size(), 3u) << flt.strFltknptsol;
    EXPECT_LT(std::hypot(d[0], d[1], d[2]), 0.01);
    const std::string joined = flt.genFltStaticRep();
    EXPECT_NE(joined.find(a + a), std::string::npos) << "the ambiguity text twice in the joined report";
}

TEST(FloatSolutionOlderStep, AcceptsTheSimulatedIntegersFromGivenEquationsAndLogsItsSteps)
{
    // The older step takes the equations the older builder makes about a
    // rover position 0.5 m off and writes its texts to a log: the lists, the
    // normal equations and LAMBDA data without their headings, the
    // candidates and the match; the known-point start its ambiguities and
    // correction. Both accept the simulator's integers.
    zidsim::NavFile nav;
    VAND_REQUIRE_SIMULATOR_NAV(nav);
    struct Case {
        int initype;
        short tolmm;
        std::vector<const char*> logged;
        const char* why;
    } cases[] = {
        {0, 20, {"prns : ", "\nATACut:\n", "AMBCov = [\n", "\nfinal prns: ", "\ncanditade 0 : ", "\nmatch found at stage:"},
         "static"},
        {1, 50, {"prns : ", "Ambs by kn pt: ", " ambtol:0.0500000", " dsol kn pt: "}, "known point"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ReportRun run(nav, false);
        FloatSolution flt;
        VANDREL::GNSSEquationMaker maker;
        const std::string name = std::string("older_float_") + std::to_string(c.initype) + ".log";
        std::size_t accepted = 0;
        unsigned ref = 0;
        {
            VANDREL::Logger lg(".", name);
            std::string omit;
            for (std::size_t k = 0; k < run.sim->epochCount() && !flt.initialized; ++k) {
                const auto& truth = run.sim->truth()[k];
                Vector<double> X1 = vandtest::toVector(truth.baseXyz);
                Vector<double> X2 = c.initype == 1 ? vandtest::toVector(truth.roverXyz)
                                                   : Vector<double>{truth.roverXyz[0] + 0.3, truth.roverXyz[1] - 0.4,
                                                                    truth.roverXyz[2] + 0.0};
                VANDREL::Matrix<double> A;
                Vector<double> b;
                std::vector<unsigned> prns;
                bool made = false;
                run.pair(k, [&](Epoch& be, Epoch& re) {
                    made = maker.make(omit, false, 100, 10, ref, prns, X1, X2, be, re, A, b);
                });
                if (!made)
                    continue; // the first pair chooses the reference
                flt.process(c.initype, X2, A, b, prns, 0, 10.0, c.tolmm, &lg);
                accepted = k;
            }
        }
        ASSERT_TRUE(flt.initialized);
        ASSERT_GE(flt.FXDprns.size(), 3u);
        ASSERT_EQ(flt.FXDAmbs.size(), flt.FXDprns.size());
        EXPECT_EQ(ref, run.ref);
        for (std::size_t i = 0; i < flt.FXDprns.size(); ++i)
            EXPECT_EQ(flt.FXDAmbs[i], static_cast<double>(run.sim->ddInteger(accepted, static_cast<int>(ref),
                                                                              static_cast<int>(flt.FXDprns[i]))))
                << "G" << flt.FXDprns[i];
        std::ifstream in(name);
        std::stringstream text;
        text << in.rdbuf();
        const std::string log = text.str();
        for (const char* part : c.logged)
            EXPECT_NE(log.find(part), std::string::npos) << part;
        EXPECT_EQ(log.find("-- strFlt"), std::string::npos) << "the dumps go to the log without their headings";
    }
}
