// The engine driving its two solutions over simulated base + rover streams
// fed to RTK::preprocess: the float solution until it accepts integers, one
// hand-over on the next pair, the fixed solution on every pair, a restart when
// the fixed solution runs out of integers, the float solution loses its
// equations or the host asks for one, a failure inside a solution reported
// and followed by a restart, the report of the solution in charge, the
// frozen state of an initialisation kind other than static or known point,
// and fixes over the marks and antenna heights the host enters.
#include "PairFeed.h"

#include "rtk/RTK.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using VANDREL::RTK;

namespace {

// What the host and the solutions show after one matched pair.
struct PairState {
    std::size_t epoch = 0;
    std::string report;     // what preprocess returned
    std::string floatGui;   // the float solution's GUI report
    std::string fixedGui;   // the fixed solution's
    bool initialized = false, handedOver = false, needMoreAmbs = false;
    bool fixed = false;     // the fixed solution positioned the rover
    double horizontal = 0.0, vertical = 0.0; // m, fixed position minus the simulated antenna
    std::array<double, 3> x2{};              // the fixed position (the ground mark), ECEF m
    std::vector<unsigned> prnsFixed;
};

class Driving : public ::testing::Test {
protected:
    void SetUp() override
    {
        VAND_REQUIRE_SIMULATOR_NAV(nav);
    }

    static rtksim::PairScenario scenario(int epochs)
    {
        rtksim::PairScenario sc;
        sc.epochs = epochs;
        sc.baselineEnu = {800.0, -600.0, 4.0}; // 1 km
        sc.phaseNoise = 0.001;
        sc.codeNoise = 0.3;
        sc.troposphere = false; // the engine models none; over 1 km it would reach a centimetre
        return sc;
    }

    // Feeds every epoch, base first, to one engine; `before` runs ahead of
    // epoch k's chunks and may call on the engine or change the initialisation
    // kind. Returns the state after each rover chunk that made a pair.
    template <typename Before>
    std::vector<PairState> drive(const rtksim::PairScenario& sc, RTK& rtk, Before before)
    {
        rtksim::RtkPairSimulator sim(sc, nav);
        const auto base = vandtest::baseChunks(sim);
        std::vector<PairState> out;
        for (std::size_t k = 0; k < sim.epochCount(); ++k) {
            int initype = 0;
            before(k, initype);
            call(rtk, vandtest::completingPiece(base, k), true, initype);
            PairState s;
            s.epoch = k;
            s.report = call(rtk, sim.roverChunk(k), false, initype);
            s.floatGui = rtk.FLOAT->getGuiReport();
            s.fixedGui = rtk.FIXED->getGuiReport();
            s.initialized = rtk.FLOAT->initialized;
            s.handedOver = rtk.FLOAT->ambspassedover;
            s.needMoreAmbs = rtk.FIXED->needMoreAmbs;
            s.fixed = s.fixedGui.find("\nfixed\n") != std::string::npos;
            s.prnsFixed = rtk.FIXED->prnsFixed;
            const auto& truth = sim.truth()[k].roverXyz;
            const auto [e, n, u] = vandtest::enuAt(truth, {rtk.FIXED->X2[0] - truth[0], rtk.FIXED->X2[1] - truth[1],
                                                           rtk.FIXED->X2[2] - truth[2]});
            s.x2 = {rtk.FIXED->X2[0], rtk.FIXED->X2[1], rtk.FIXED->X2[2]};
            s.horizontal = std::hypot(e, n);
            s.vertical = std::abs(u);
            out.push_back(s);
        }
        return out;
    }

    std::string call(RTK& rtk, const std::string& bytes, bool base, int initype) const
    {
        std::vector<char> b(bytes.begin(), bytes.end());
        const Entered& h = entered;
        return rtk.preprocess(b.data(), static_cast<int>(b.size()), base, 0, h.base[0], h.base[1], h.base[2], h.hi,
                              h.th, "", 10.0f, 5, 20, 10.0, false, 10, false, 3, 0, initype, h.mark[0], h.mark[1],
                              h.mark[2]);
    }

    // Index of the first state at or after `from` that satisfies `p`, or the size.
    template <typename P>
    static std::size_t first(const std::vector<PairState>& v, std::size_t from, P p)
    {
        while (from < v.size() && !p(v[from]))
            ++from;
        return from;
    }

    // What the host enters: the base's mark and antenna height, the rover's
    // pole height and its mark for a known-point start; none by default.
    struct Entered {
        std::array<double, 3> base{}, mark{};
        float hi = 0.0f, th = 0.0f;
    } entered;
    zidsim::NavFile nav;
};

} // namespace

TEST_F(Driving, FloatUntilAcceptedThenOneHandOverAndAFixOnEveryPair)
{
    RTK rtk;
    const auto pairs = drive(scenario(100), rtk, [](std::size_t, int&) {});
    ASSERT_EQ(pairs.size(), 100u);
    // The first pair: preprocessing, reported by the float solution.
    EXPECT_EQ(pairs[0].report, pairs[0].floatGui + "\n\n");
    EXPECT_NE(pairs[0].floatGui.find("\nprep\n"), std::string::npos) << pairs[0].floatGui;

    const std::size_t a = first(pairs, 0, [](const PairState& s) { return s.initialized; });
    ASSERT_LT(a + 1, pairs.size()) << "the float solution accepts integers: " << pairs.back().floatGui;
    for (std::size_t k = 0; k < a; ++k) {
        EXPECT_EQ(pairs[k].report, pairs[k].floatGui + "\n\n") << k;
        EXPECT_FALSE(pairs[k].fixed) << k;
    }
    // The accepting pair already reports the fixed solution, which has no
    // set yet; the hand-over and the first fixed position come on the next.
    EXPECT_FALSE(pairs[a].handedOver);
    EXPECT_EQ(pairs[a].report, pairs[a].fixedGui + "\n\n");
    EXPECT_FALSE(pairs[a].fixed);
    EXPECT_NE(pairs[a].fixedGui.find("no ambs 2"), std::string::npos) << pairs[a].fixedGui;
    EXPECT_FALSE(pairs[a].needMoreAmbs);
    std::size_t fixes = 0;
    for (std::size_t k = a + 1; k < pairs.size(); ++k) {
        const PairState& s = pairs[k];
        EXPECT_TRUE(s.handedOver) << k;
        ASSERT_TRUE(s.fixed) << k << s.fixedGui;
        ++fixes;
        EXPECT_EQ(s.report, s.fixedGui + "\n\n") << k;
        EXPECT_LT(s.horizontal, 0.005) << k;
        EXPECT_LT(s.vertical, 0.010) << k;
        // Once handed over, the float solution no longer runs.
        EXPECT_EQ(s.floatGui, pairs[a].floatGui) << k;
    }
    EXPECT_GE(fixes, 20u);
    std::printf("accepted at %zu, %zu fixes\n", a, fixes);
}

TEST_F(Driving, RestartsWhenTheIntegersRunOutOrTheHostAsksAndFixesAgain)
{
    // Epoch 100: every satellite but the reference and two others slips at
    // the base, so the fixed solution keeps fewer than three integers.
    rtksim::PairScenario sc = scenario(320);
    sc.phaseNoise = 0.0005;
    rtksim::RtkPairSimulator probe(sc, nav);
    auto sats = probe.truth()[100].sats;
    std::sort(sats.begin(), sats.end(), [](const auto& x, const auto& y) { return x.elevation > y.elevation; });
    ASSERT_GE(sats.size(), 7u);
    for (std::size_t i = 3; i < sats.size(); ++i)
        sc.slips.push_back({rtksim::Receiver::Base, sats[i].prn, 100, -2});

    RTK rtk;
    std::size_t hostRestartAt = 0; // after 20 fixed pairs of the second set
    std::size_t frozenFrom = 0;    // then three pairs with initialisation kind 2, 5 fixed pairs into the third
    int fixedSinceSlips = 0, fixedSinceHost = 0;
    const auto pairs = drive(sc, rtk, [&](std::size_t k, int& initype) {
        const bool fixedNow =
            rtk.FLOAT->ambspassedover && rtk.FIXED->getGuiReport().find("\nfixed\n") != std::string::npos;
        if (k > 101 && fixedNow) {
            if (hostRestartAt == 0)
                ++fixedSinceSlips;
            else if (k > hostRestartAt + 1)
                ++fixedSinceHost;
        }
        if (hostRestartAt == 0 && fixedSinceSlips == 20) {
            // The host asks between two chunks: nothing changes until the
            // next pair.
            rtk.reinitialeze();
            EXPECT_TRUE(rtk.FLOAT->initialized);
            EXPECT_FALSE(rtk.FIXED->prnsFixed.empty());
            hostRestartAt = k;
        }
        if (frozenFrom == 0 && fixedSinceHost == 5)
            frozenFrom = k;
        if (frozenFrom != 0 && k >= frozenFrom && k < frozenFrom + 3)
            initype = 2;
    });

    // The first fixed run, up to the slips.
    const std::size_t fix1 = first(pairs, 0, [](const PairState& s) { return s.fixed; });
    ASSERT_LT(fix1, 100u) << "first fix before the slips";
    for (std::size_t k = fix1; k < 100; ++k)
        ASSERT_TRUE(pairs[k].fixed) << k;

    // The pair of the slips: no position, a restart asked for; the report is
    // still the fixed solution's. The next pair starts over with the float
    // solution in preprocessing.
    EXPECT_FALSE(pairs[100].fixed);
    EXPECT_TRUE(pairs[100].needMoreAmbs);
    EXPECT_EQ(pairs[100].report, pairs[100].fixedGui + "\n\n");
    EXPECT_NE(pairs[100].fixedGui.find("no ambs"), std::string::npos) << pairs[100].fixedGui;
    EXPECT_FALSE(pairs[101].initialized);
    EXPECT_FALSE(pairs[101].needMoreAmbs);
    EXPECT_TRUE(pairs[101].prnsFixed.empty());
    EXPECT_EQ(pairs[101].report, pairs[101].floatGui + "\n\n");
    EXPECT_NE(pairs[101].floatGui.find("\nprep\n"), std::string::npos) << pairs[101].floatGui;

    // A new set, with the integers after the slips, and millimetres again.
    const std::size_t fix2 = first(pairs, 101, [](const PairState& s) { return s.fixed; });
    ASSERT_LT(fix2, pairs.size()) << "a second fix after the restart";
    ASSERT_NE(hostRestartAt, 0u);
    EXPECT_LT(hostRestartAt, pairs.size());
    for (std::size_t k = fix2; k < hostRestartAt; ++k) {
        ASSERT_TRUE(pairs[k].fixed) << k;
        EXPECT_LT(pairs[k].horizontal, 0.005) << k;
        EXPECT_LT(pairs[k].vertical, 0.010) << k;
    }

    // The host's restart takes effect on the pair after its call.
    EXPECT_FALSE(pairs[hostRestartAt].initialized);
    EXPECT_TRUE(pairs[hostRestartAt].prnsFixed.empty());
    EXPECT_NE(pairs[hostRestartAt].floatGui.find("\nprep\n"), std::string::npos);
    const std::size_t fix3 = first(pairs, hostRestartAt, [](const PairState& s) { return s.fixed; });
    ASSERT_LT(fix3, pairs.size()) << "a third fix after the host's restart";

    std::printf("first fix at pair %zu, second after the slips at %zu, host restart at %zu, third fix at %zu, "
                "frozen from %zu\n",
                fix1, fix2, hostRestartAt, fix3, frozenFrom);
    // Initialisation kind 2 freezes the engine: the report repeats the last
    // one (so the first frozen pair gives "void", and the repeat rule lets it
    // through again only after a "void" of its own), and the fixed set and
    // position stay; kind 0 takes up where it stood.
    ASSERT_NE(frozenFrom, 0u);
    ASSERT_LT(frozenFrom + 3, pairs.size());
    EXPECT_EQ(pairs[frozenFrom].report, "void");
    for (std::size_t k = frozenFrom; k < frozenFrom + 3; ++k) {
        EXPECT_TRUE(pairs[k].report == "void" || pairs[k].report == pairs[frozenFrom - 1].report) << k;
        EXPECT_EQ(pairs[k].fixedGui, pairs[frozenFrom - 1].fixedGui) << k;
        EXPECT_EQ(pairs[k].prnsFixed, pairs[frozenFrom - 1].prnsFixed) << k;
    }
    EXPECT_TRUE(pairs[frozenFrom + 3].fixed);
    EXPECT_NE(pairs[frozenFrom + 3].report, "void");
    EXPECT_LT(pairs[frozenFrom + 3].horizontal, 0.005);
}

TEST_F(Driving, RestartsWhenTheFloatSolutionLosesItsEquations)
{
    // Epoch 25, in the middle of the float accumulation: every satellite but
    // the reference and two others slips at the rover without the receiver
    // noticing. The slip testers take those rows out, fewer than three
    // equations remain, and the float solution asks to start over.
    rtksim::PairScenario sc = scenario(140);
    rtksim::RtkPairSimulator probe(sc, nav);
    auto sats = probe.truth()[25].sats;
    std::sort(sats.begin(), sats.end(), [](const auto& x, const auto& y) { return x.elevation > y.elevation; });
    ASSERT_GE(sats.size(), 7u);
    for (std::size_t i = 3; i < sats.size(); ++i)
        sc.slips.push_back({rtksim::Receiver::Rover, sats[i].prn, 25, 7, false});

    RTK rtk;
    std::vector<bool> restartPending;
    const auto pairs = drive(sc, rtk, [&](std::size_t k, int&) {
        if (k > 0)
            restartPending.push_back(rtk.reonitializenow);
    });
    restartPending.push_back(rtk.reonitializenow);
    ASSERT_EQ(pairs.size(), 140u);
    ASSERT_EQ(restartPending.size(), 140u);

    // Preprocessed and accumulating when the slips come, nothing accepted.
    EXPECT_NE(pairs[15].floatGui.find("\nprep\n"), std::string::npos) << pairs[15].floatGui;
    EXPECT_EQ(pairs[20].floatGui.find("\nprep\n"), std::string::npos) << pairs[20].floatGui;
    for (std::size_t k = 0; k < 25; ++k) {
        EXPECT_FALSE(pairs[k].initialized) << k;
        EXPECT_FALSE(restartPending[k]) << k;
    }
    // The pair of the slips asks for the restart, which the engine takes
    // once: the request is cleared and the restart waits for the next pair.
    EXPECT_TRUE(restartPending[25]);
    EXPECT_FALSE(rtk.FLOAT->preprocess);
    EXPECT_EQ(pairs[25].report, pairs[25].floatGui + "\n\n");
    // The next pair starts with the 16 preprocessing pairs again.
    for (std::size_t k = 26; k < 42; ++k) {
        EXPECT_FALSE(restartPending[k]) << k;
        EXPECT_NE(pairs[k].floatGui.find("\nprep\n"), std::string::npos) << k << pairs[k].floatGui;
    }
    EXPECT_EQ(pairs[42].floatGui.find("\nprep\n"), std::string::npos) << pairs[42].floatGui;

    // With the integers after the slips the rover is found again (three
    // satellites fewer kept their lock time, so the height is looser).
    const std::size_t fix = first(pairs, 26, [](const PairState& s) { return s.fixed; });
    ASSERT_LT(fix + 10, pairs.size()) << "a fix after the restart: " << pairs.back().floatGui;
    for (std::size_t k = fix; k < pairs.size(); ++k) {
        ASSERT_TRUE(pairs[k].fixed) << k;
        EXPECT_LT(pairs[k].horizontal, 0.005) << k;
        EXPECT_LT(pairs[k].vertical, 0.020) << k;
    }
    std::printf("restarted at pair 26, fixed again at %zu\n", fix);
}

TEST_F(Driving, FailureInsideASolutionIsReportedAndBothStartAgain)
{
    // The pair after the float solution accepts its integers hands them over.
    // A set whose PRN list lost an entry cannot be handed over: the failure
    // reaches the host as "error: ..." instead of ending it, and both
    // solutions start again from the next pair, which fixes in the end.
    RTK rtk;
    std::size_t broken = 0;
    const auto pairs = drive(scenario(150), rtk, [&](std::size_t k, int&) {
        if (broken == 0 && rtk.FLOAT->initialized && !rtk.FLOAT->ambspassedover) {
            ASSERT_FALSE(rtk.FLOAT->FXDprns.empty());
            rtk.FLOAT->FXDprns.pop_back();
            broken = k;
        }
    });
    ASSERT_NE(broken, 0u) << "the float solution accepts integers";
    ASSERT_LT(broken + 1, pairs.size());
    const std::string head = "error: ";
    EXPECT_EQ(pairs[broken].report.rfind(head, 0), 0u) << pairs[broken].report;
    EXPECT_NE(pairs[broken].report.find("differ in number"), std::string::npos) << pairs[broken].report;
    EXPECT_EQ(pairs[broken].report.substr(pairs[broken].report.size() - 2), "\n\n");
    EXPECT_FALSE(pairs[broken].fixed);

    // Both solutions from scratch: preprocessing, no fixed set.
    const PairState& next = pairs[broken + 1];
    EXPECT_FALSE(next.initialized);
    EXPECT_FALSE(next.handedOver);
    EXPECT_TRUE(next.prnsFixed.empty());
    EXPECT_EQ(next.report, next.floatGui + "\n\n");
    EXPECT_NE(next.floatGui.find("\nprep\n"), std::string::npos) << next.floatGui;

    const std::size_t fix = first(pairs, broken + 1, [](const PairState& s) { return s.fixed; });
    ASSERT_LT(fix + 10, pairs.size()) << "a fix after the restart: " << pairs.back().report;
    for (std::size_t k = fix; k < pairs.size(); ++k) {
        ASSERT_TRUE(pairs[k].fixed) << k;
        EXPECT_EQ(pairs[k].report.rfind(head, 0), std::string::npos) << k;
        EXPECT_LT(pairs[k].horizontal, 0.005) << k;
    }
    std::printf("hand-over failed at %zu, fixed again at %zu\n", broken, fix);
}

TEST_F(Driving, FixesOverTheMarksTheHostEnters)
{
    // A base without station records: the host enters the mark under its
    // tripod and the antenna height; the rover's pole height comes off the
    // fixed position, and with a known-point start the rover's mark is
    // entered too. The simulated antennas stand exactly that high over the
    // marks, so the fixed position is the rover's mark.
    rtksim::PairScenario sc = scenario(90);
    sc.stationRecords = false;
    const double lat = sc.baseLat * 3.14159265358979323846 / 180.0, lon = sc.baseLon * 3.14159265358979323846 / 180.0;
    const std::array<double, 3> up{std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
    struct Case {
        int initype;
        float hi, th;
        const char* why;
    } cases[] = {
        {0, 1.5f, 0.0f, "static start, base tripod of 1.5 m"},
        {0, 2.1f, 1.8f, "static start, rover pole of 1.8 m"},
        {1, 1.5f, 1.8f, "known-point start over the rover's mark"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        rtksim::RtkPairSimulator sim(sc, nav);
        const std::array<double, 3> baseArp = sim.truth()[0].baseXyz, roverArp = sim.truth()[0].roverXyz;
        std::array<double, 3> roverMark{};
        for (std::size_t i = 0; i < 3; ++i) {
            entered.base[i] = baseArp[i] - c.hi * up[i];
            // Along the base's vertical: the rover's, 1 km away, is turned by
            // 0.16 mrad, a third of a millimetre on the pole.
            roverMark[i] = roverArp[i] - c.th * up[i];
            entered.mark[i] = c.initype == 1 ? roverMark[i] : 0.0;
        }
        entered.hi = c.hi;
        entered.th = c.th;
        RTK rtk;
        const auto pairs = drive(sc, rtk, [&](std::size_t, int& initype) { initype = c.initype; });
        const std::size_t fix = first(pairs, 0, [](const PairState& s) { return s.fixed; });
        ASSERT_LT(fix + 20, pairs.size()) << pairs.back().report;
        EXPECT_LT(std::hypot(rtk.FLOAT->XiStation1[0] - baseArp[0], rtk.FLOAT->XiStation1[1] - baseArp[1],
                             rtk.FLOAT->XiStation1[2] - baseArp[2]),
                  1e-3)
            << "the base raised to its antenna";
        for (std::size_t k = fix; k < pairs.size(); ++k) {
            ASSERT_TRUE(pairs[k].fixed) << k;
            const auto [e, n, u] = vandtest::enuAt(roverMark, {pairs[k].x2[0] - roverMark[0], pairs[k].x2[1] - roverMark[1],
                                                              pairs[k].x2[2] - roverMark[2]});
            EXPECT_LT(std::hypot(e, n), 0.005) << k;
            EXPECT_LT(std::abs(u), 0.010) << k;
        }
        std::printf("%s: first fix at %zu\n", c.why, fix);
    }
}
