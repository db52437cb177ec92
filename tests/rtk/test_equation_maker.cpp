// Double-difference equations of a simulated pair against the simulator's
// own integers, the meaning of the design matrix checked by moving the rover,
// and the row layout on hand-built epochs.
#include "PairFeed.h"

#include "rtk/GNSSEquationMaker.h"
#include "rtk/GNSSSolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using VANDREL::Epoch;
using VANDREL::GNSSEquationMaker;
using VANDREL::Matrix;
using VANDREL::Vector;

namespace {

using Prep = vandtest::PairPrep;

// GoogleTest builds a new fixture object for each test and runs SetUp before its body, so no
// simulator data carries over between tests. The two tests below build their own scenario and
// simulator from nav.
class SimulatedPair : public ::testing::Test {
protected:
    void SetUp() override
    {
        VAND_REQUIRE_SIMULATOR_NAV(nav);
    }
    zidsim::NavFile nav;
};

} // namespace

TEST_F(SimulatedPair, MisclosuresAtTheTrueAntennasAreTheSimulatedIntegers)
{
    // The baselines are given as east, north, up: 800 and -600 m make 1000 m horizontally, 6000
    // and 8000 m make 10 km. The why text goes into the trace, so a failure names its case.
    struct Case {
        std::array<double, 3> enu;
        double roverFraction;
        const char* why;
    } cases[] = {
        {{0.0, 0.0, 0.0}, 0.0, "zero baseline"},
        {{800.0, -600.0, 5.0}, 0.0, "1 km"},
        {{6000.0, 8000.0, -20.0}, 0.0, "10 km"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        rtksim::PairScenario sc;
        sc.epochs = 20;
        sc.baselineEnu = c.enu;
        sc.roverFraction = c.roverFraction;
        sc.codeNoise = 0.0;
        sc.phaseNoise = 0.0;
        sc.troposphere = false; // the equations model none; over 1 km and 5 m of height it is 1 cm at 12 degrees
        rtksim::RtkPairSimulator sim(sc, nav);
        Epoch be, re;
        // One maker serves all epochs of a case, because its testers in ddpolys have to persist
        // from call to call for the count after the loop to mean anything.
        GNSSEquationMaker maker;
        Prep prep;
        unsigned ref = 0;
        const std::vector<std::string> base = vandtest::baseChunks(sim);
        for (std::size_t k = 0; k < sim.epochCount(); ++k) {
            // Both feeds must report 1 before the pair is used, since everything below is compared
            // with the truth of epoch k.
            ASSERT_EQ(vandtest::feedChunk(be, vandtest::completingPiece(base, k)), 1) << k;
            ASSERT_EQ(vandtest::feedChunk(re, sim.roverChunk(k)), 1) << k;
            std::vector<unsigned> prns;
            // With no reference yet, the first refine is called for what it does to the two
            // epochs, and its result is ignored. Only then does highest pick the reference, which
            // stays for the rest of the case. The refine after this block runs with that reference
            // and is the one that must succeed; its list is compared with the rows.
            if (ref == 0) {
                prep.refine(be, re, ref, prns);
                ref = prep.highest(be, re);
            }
            ASSERT_TRUE(prep.refine(be, re, ref, prns)) << k;
            Vector<double> X1 = vandtest::toVector(sim.truth()[k].baseXyz);
            Vector<double> X2 = vandtest::toVector(sim.truth()[k].roverXyz);
            Matrix<double> A;
            Vector<double> b;
            std::vector<unsigned> rows;
            ASSERT_TRUE(maker.make2(k == 0, 10, ref, rows, X1, X2, be, re, A, b)) << maker.errors;
            ASSERT_EQ(rows, prns) << "the rows are the satellites the preparation lists";
            ASSERT_EQ(A.rows(), rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i) {
                // The misclosures are in cycles. With the true antenna positions the geometry
                // drops out of the double difference and the integer remains. The tolerance of
                // 0.02 cycles is about 3.8 mm on the 19 cm L1 wave.
                const double integer = static_cast<double>(sim.ddInteger(k, static_cast<int>(ref), static_cast<int>(rows[i])));
                // What is left beside the integer: the satellites are placed at
                // a transmission time taken from the carrier phase, which
                // carries the ambiguity (up to 1000 cycles, 0.6 us, a few mm of
                // orbit), so the two receivers' ranges differ from the truth
                // by up to a few millimetres.
                EXPECT_NEAR(b[i], integer, 0.02) << "epoch " << k << " G" << rows[i];
            }
        }
        // The upper bound catches testers that are created again at each epoch: even 4 rows over
        // 20 epochs would leave 80 of them, far beyond the 32 PRNs.
        EXPECT_GE(maker.ddpolys.size(), 4u) << "one tester per rover satellite that formed a row";
        EXPECT_LE(maker.ddpolys.size(), 32u);
    }
}

// Checks the matrix by a finite difference: the misclosures are computed at two rover positions
// from the same epochs, so their change comes from the geometry alone. Noise is off, but the
// troposphere setting does not matter here, as the measurements are the same in both calls.
TEST_F(SimulatedPair, DesignMatrixGivesTheMisclosureChangeOfARoverShift)
{
    rtksim::PairScenario sc;
    sc.epochs = 3;
    sc.codeNoise = 0.0;
    sc.phaseNoise = 0.0;
    rtksim::RtkPairSimulator sim(sc, nav);
    Epoch be, re;
    Prep prep;
    unsigned ref = 0;
    std::vector<unsigned> prns;
    const std::vector<std::string> base = vandtest::baseChunks(sim);
    // All epochs are fed before any equation is formed, so be and re end at the last one, and the
    // antennas must come from truth().back().
    for (std::size_t k = 0; k < sim.epochCount(); ++k) {
        vandtest::feedChunk(be, vandtest::completingPiece(base, k));
        vandtest::feedChunk(re, sim.roverChunk(k));
    }
    prep.refine(be, re, ref, prns);
    ref = prep.highest(be, re);
    ASSERT_TRUE(prep.refine(be, re, ref, prns));
    Vector<double> X1 = vandtest::toVector(sim.truth().back().baseXyz);
    Vector<double> X2 = vandtest::toVector(sim.truth().back().roverXyz);
    GNSSEquationMaker maker;
    Matrix<double> A, A2;
    Vector<double> b, b2;
    std::vector<unsigned> rows;
    ASSERT_TRUE(maker.make2(false, 10, ref, rows, X1, X2, be, re, A, b));
    // Three different components with mixed signs, so that swapped columns or a wrong sign in A
    // show up. The length is about 1.36 m.
    const double shift[3] = {0.7, -0.4, 1.1};
    Vector<double> moved{X2[0] + shift[0], X2[1] + shift[1], X2[2] + shift[2]};
    // This call fills rows again. Comparing b and b2 by index relies on both calls giving the same
    // satellites in the same order, which the unchanged epochs and reference provide.
    ASSERT_TRUE(maker.make2(false, 10, ref, rows, X1, moved, be, re, A2, b2));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Linearised at the true point, b(X2 + d) = b(X2) + A d to first order
        // (the curvature over 1.4 m at 20000 km is far below a millicycle).
        const double predicted = b[i] + A(i, 0) * shift[0] + A(i, 1) * shift[1] + A(i, 2) * shift[2];
        EXPECT_NEAR(b2[i], predicted, 1e-3) << "G" << rows[i];
        // Column 3 is -1 in each row, and columns 4 to 19 hold one ambiguity per row: row 0 has
        // its 1 in column 4, row 15 would have it in column 19.
        EXPECT_EQ(A(i, 3), -1.0);
        for (std::size_t j = 4; j < 20; ++j)
            EXPECT_EQ(A(i, j), j == i + 4 ? 1.0 : 0.0);
    }
}

namespace {

// A hand-built pair: satellites with complete measurements, orbit and clock,
// at the given elevations (rover), placed 20000 km up in distinct directions.
void buildPair(Epoch& be, Epoch& re, const std::vector<std::pair<int, double>>& sats)
{
    // Base and rover get identical values, so the measurements cancel in the double difference and
    // what remains comes from the two antenna positions.
    for (Epoch* e : {&be, &re}) {
        for (const auto& [prn, el] : sats) {
            VANDREL::GPSSatellite& s = e->pCurrentGPSSats[prn - 1];
            s.mynumber = static_cast<unsigned>(prn);
            s.parsed = true;
            s.C1 = 2.1e7;
            s.L1 = 1.1e8 + prn;
            s.S1 = 45.0;
            s.elevation = el;
            s.Orbits.setParams(5153.6, 0, 0, 0, 0, 0, 0.9, 0, 0, 0, 0, 0, 0.01, 0, 0, 0, 4, 1);
            s.Clock.setParams(static_cast<unsigned short>(prn), 2.0, 0, 0, 0, 1590, 0, 0, 0, 0, 0, 1);
            // The positions are set directly, as the tests on these pairs call make2 without
            // refine. Steps of 0.7 rad nearly close a circle after nine satellites (6.3 against
            // 6.283 rad), so the height growing with the PRN helps to keep PRN 1 and PRN 10 apart.
            s.Xrotated = 2.0e7 * std::cos(prn * 0.7);
            s.Yrotated = 2.0e7 * std::sin(prn * 0.7);
            s.Zrotated = 1.0e7 + 1.0e5 * prn;
        }
        e->rawtype = 1;
        e->rxTow = 352800.0;
    }
}

} // namespace

TEST(EquationMaker, RowLayoutAndRefusalsOnHandBuiltPairs)
{
    // A built case has one row per non-reference satellite, at most 16: 4 satellites give 3 rows,
    // 17 give 16, and 18 or 24 still give 16.
    struct Case {
        int sats;
        unsigned ref;
        bool built;
        std::size_t rows;
        const char* why;
    } cases[] = {
        {3, 1, false, 0, "3 common satellites"},
        {4, 1, true, 3, "4 common satellites"},
        {17, 5, true, 16, "17: a full 16 x 16 ambiguity block"},
        {18, 5, true, 16, "18: the lowest non-reference satellite is left out"},
        {24, 24, true, 16, "24 with the reference last"},
        {6, 0, false, 0, "no reference chosen"},
        {6, 9, false, 0, "reference not common"},
        {6, 40, false, 0, "reference beyond PRN 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Epoch be, re;
        std::vector<std::pair<int, double>> sats;
        // Elevations fall from 77.5 degrees for PRN 1 to 20 degrees for PRN 24, so a higher PRN is
        // always a lower satellite and none comes near 10 degrees.
        for (int p = 1; p <= c.sats; ++p)
            sats.emplace_back(p, 80.0 - 2.5 * p); // PRN 1 highest
        buildPair(be, re, sats);
        GNSSEquationMaker maker;
        // The outputs start with marker values, 2 rows of 7.0 and the PRN 99, which no built case
        // produces. A refusal that writes to them is therefore noticed.
        Matrix<double> A(2, 20, 7.0);
        Vector<double> b(2, 7.0);
        std::vector<unsigned> prns{99};
        Vector<double> X1{3.8e6, 1.2e6, 4.9e6}, X2{3.8e6 + 10, 1.2e6, 4.9e6};
        unsigned ref = c.ref;
        const bool built = maker.make2(true, 10, ref, prns, X1, X2, be, re, A, b);
        EXPECT_EQ(built, c.built);
        EXPECT_EQ(ref, c.ref) << "make2 never changes the reference";
        if (!c.built) {
            EXPECT_FALSE(maker.errors.empty());
            EXPECT_EQ(A.rows(), 2u) << "A untouched";
            EXPECT_EQ(b[0], 7.0) << "b untouched";
            EXPECT_EQ(prns, std::vector<unsigned>{99});
            EXPECT_TRUE(maker.ddpolys.empty());
            continue;
        }
        ASSERT_EQ(A.rows(), c.rows);
        ASSERT_EQ(b.size(), c.rows);
        ASSERT_EQ(prns.size(), c.rows);
        EXPECT_TRUE(std::is_sorted(prns.begin(), prns.end()));
        EXPECT_EQ(std::count(prns.begin(), prns.end(), c.ref), 0);
        for (std::size_t k = 0; k < c.rows; ++k) {
            EXPECT_EQ(A(k, 3), -1.0);
            for (std::size_t j = 4; j < 20; ++j)
                EXPECT_EQ(A(k, j), j == k + 4 ? 1.0 : 0.0) << k << "," << j;
        }
        // Left out are the lowest satellites, never the reference.
        if (c.sats - 1 > 16) {
            for (unsigned p : prns)
                EXPECT_LE(p, 17u + (c.ref > 17 ? 0u : 1u));
        }
        EXPECT_EQ(maker.ddpolys.size(), c.rows) << "one fresh tester per row";
        // rfind with position 0 can match at the start only, so this tests the prefix of the text.
        EXPECT_EQ(maker.ab.rfind("A = [\n", 0), 0u);
    }
}

TEST(EquationMaker, TestersAreFedOncePerRowAndNotForTheReference)
{
    Epoch be, re;
    buildPair(be, re, {{2, 70}, {5, 60}, {7, 50}, {9, 40}, {12, 30}});
    GNSSEquationMaker maker;
    Matrix<double> A;
    Vector<double> b;
    std::vector<unsigned> prns;
    Vector<double> X1{3.8e6, 1.2e6, 4.9e6}, X2{3.8e6 + 10, 1.2e6, 4.9e6};
    unsigned ref = 2;
    // Only the time advances; measurements, satellite positions and antennas stay, so each row's
    // misclosure is the same in all nine calls. The testers are created although the first
    // argument is false from the first call on.
    for (int k = 0; k < 9; ++k) {
        re.rxTow = be.rxTow = 352800.0 + k;
        ASSERT_TRUE(maker.make2(false, 10, ref, prns, X1, X2, be, re, A, b));
    }
    // Five common satellites less the reference leave four rows, hence four testers.
    ASSERT_EQ(maker.ddpolys.size(), 4u);
    for (const VANDREL::PolyFitTester& t : maker.ddpolys) {
        EXPECT_NE(t.GetId(), 2u);
        EXPECT_EQ(t.points(), 7u) << "window of 7 after 9 epochs";
        EXPECT_NEAR(t.GetDiff(), 0.0, 1e-6) << "a constant misclosure passes";
    }
    // A satellite that leaves and returns keeps its tester.
    re.pCurrentGPSSats[11].parsed = false;
    // Index 11 is PRN 12. Without it 4 common satellites remain, the fewest that make2 accepts, so
    // this call still succeeds with 3 rows.
    ASSERT_TRUE(maker.make2(false, 10, ref, prns, X1, X2, be, re, A, b));
    re.pCurrentGPSSats[11].parsed = true;
    ASSERT_TRUE(maker.make2(false, 10, ref, prns, X1, X2, be, re, A, b));
    // A tester dropped in the gap would not show here, but one added anew beside the old on the
    // return would make the count 5.
    EXPECT_EQ(maker.ddpolys.size(), 4u);
}
