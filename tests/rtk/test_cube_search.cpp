// Ambiguity-function cube searches on a simulated pair: the value is 1 within
// rounding at the true antenna and lower at every other grid point, a search
// around a displaced rover finds the antenna, and bad arguments are refused.
#include "PairFeed.h"

#include "rtk/GNSSEquationMaker.h"
#include "rtk/GNSSSolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

using VANDREL::Epoch;
using VANDREL::GNSSEquationMaker;
using VANDREL::Matrix;
using VANDREL::Vector;

namespace {

using Prep = vandtest::PairPrep;

// Each test gets a fresh pair of epochs, base in be and rover in re, fed from a simulation without
// noise or troposphere, so the exact antenna position is known. SetUp has to run in this order:
// feed the epochs, let prep choose the reference satellite, then call make2 with that reference so
// the searches find their satellites flagged. Because the fixture is rebuilt per test, a test may
// clear flags in re without affecting another.
class CubeSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        VAND_REQUIRE_SIMULATOR_NAV(nav);
        rtksim::PairScenario sc;
        sc.epochs = 2;
        // With code and phase noise off and no troposphere, nothing but rounding keeps the phases
        // from fitting whole cycles at the true antenna. The thresholds near 1 in the tests depend
        // on this.
        sc.codeNoise = 0.0;
        sc.phaseNoise = 0.0;
        sc.troposphere = false;
        sc.baselineEnu = {700.0, 400.0, 3.0};
        sim = std::make_unique<rtksim::RtkPairSimulator>(sc, nav);
        const std::vector<std::string> base = vandtest::baseChunks(*sim);
        for (std::size_t k = 0; k < sim->epochCount(); ++k) {
            vandtest::feedChunk(be, vandtest::completingPiece(base, k));
            vandtest::feedChunk(re, sim->roverChunk(k));
        }
        ref = prep.prepare(be, re);
        // The positions come from the last simulated epoch because be and re hold the data fed
        // last.
        X1 = vandtest::toVector(sim->truth().back().baseXyz);
        truth = vandtest::toVector(sim->truth().back().roverXyz);
        Matrix<double> A;
        Vector<double> b;
        std::vector<unsigned> prns;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no search runs on
        // unprepared satellites.
        ASSERT_TRUE(maker.make2(false, 10, ref, prns, X1, truth, be, re, A, b)); // sets the usable flags
    }
    zidsim::NavFile nav;
    std::unique_ptr<rtksim::RtkPairSimulator> sim;
    Epoch be, re;
    Prep prep;
    GNSSEquationMaker maker;
    unsigned ref = 0;
    Vector<double> X1, truth;
};

} // namespace

TEST_F(CubeSearch, FindsTheAntennaAroundADisplacedRover)
{
    // The offsets are antenna minus cube centre. A side of 0.16 m in 16 cells gives 1 cm steps
    // from -0.08 to +0.07 m, so each offset here falls exactly on a grid point; -0.08 is the first
    // position of an axis and 0.07 the last.
    struct Case {
        double dx, dy, dz;
        const char* why;
    } cases[] = {
        {0.0, 0.0, 0.0, "centred on the antenna"},
        {0.03, -0.02, 0.05, "antenna 6 cm off the centre"},
        {-0.08, 0.07, -0.04, "antenna at the grid's lower corner in X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Vector<double> centre{truth[0] - c.dx, truth[1] - c.dy, truth[2] - c.dz};
        ASSERT_TRUE(maker.searchWholeCube2(0.16f, 16, 1, false, ref, X1, centre, be, re)) << maker.errors;
        EXPECT_GT(maker.maxAFVbigCube, 0.999) << "whole cycles everywhere at the antenna";
        // The 2 mm tolerance is well below the 1 cm step, so even the neighbouring grid point
        // would fail.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(maker.X2afvBigCube[static_cast<std::size_t>(i)], truth[static_cast<std::size_t>(i)], 0.002);
        EXPECT_TRUE(maker.ab.empty()) << "no report asked for";
    }
}

TEST_F(CubeSearch, EveryOtherGridPointScoresLower)
{
    Vector<double> centre = truth;
    // The third argument, 3, comes back as the number in front of each "new plane" line, and the
    // true after it asks for the report that is parsed below.
    ASSERT_TRUE(maker.searchWholeCube2(0.16f, 16, 3, true, ref, X1, centre, be, re));
    // The report: "\ncomnSats: n", then 16 planes of 16 rows of 16 values.
    std::istringstream text(maker.ab);
    std::string line;
    std::getline(text, line); // empty: the report starts with a line feed
    std::getline(text, line);
    // Only the start of the line is compared, since the satellite count after it depends on the
    // simulated sky.
    EXPECT_EQ(line.rfind("comnSats: ", 0), 0u); // the grid's own line feed ends this line
    int planes = 0, rows = 0, best = 0;
    double top = 0.0;
    while (std::getline(text, line)) {
        if (line.find(" new plane: ") != std::string::npos) {
            ++planes;
            EXPECT_EQ(line, "3 new plane: " + std::to_string(planes) + " --");
            continue;
        }
        ++rows;
        // Values are cut out by width, six characters each, so a row has 96; value 5, for
        // instance, starts at character 30.
        ASSERT_EQ(line.size(), 16u * 6u) << line;
        for (int v = 0; v < 16; ++v) {
            const double afv = std::stod(line.substr(static_cast<std::size_t>(v) * 6, 6));
            EXPECT_LE(afv, 1.0);
            // Counting all values above 0.995 and expecting exactly one shows that the maximum is
            // unique, which checking the maximum alone would not.
            if (afv > 0.995) {
                ++best;
                top = afv;
            }
        }
    }
    EXPECT_EQ(planes, 16);
    EXPECT_EQ(rows, 256);
    EXPECT_EQ(best, 1) << "only the antenna's grid point scores 1 within rounding";
    EXPECT_GT(top, 0.999);
}

TEST_F(CubeSearch, RefusesWhatWouldNotEndOrNotMakeSense)
{
    Vector<double> centre = truth;
    // A planted value no search has produced: a refused call that reset or replaced the best value
    // would show up against it.
    maker.maxAFVbigCube = 0.5;
    struct Case {
        unsigned ref;
        float side;
        const char* why;
    } refusals[] = {
        {0, 0.16f, "no reference"},
        {33, 0.16f, "reference beyond PRN 32"},
        {ref == 1 ? 2u : 1u, 0.16f, "reference not common"},
        {ref, -0.16f, "negative side"},
        {ref, 0.0f, "zero side"},
        {ref, std::nanf(""), "NaN side"},
    };
    for (const Case& c : refusals) {
        unsigned r = c.ref;
        bool common = false;
        for (unsigned i = 0; i < 32; ++i)
            common |= i + 1 == r && be.pCurrentGPSSats[i].allgood && re.pCurrentGPSSats[i].allgood;
        if (common)
            continue; // the "not common" probe happened to hit a common PRN
        EXPECT_FALSE(maker.searchWholeCube2(c.side, 16, 1, false, r, X1, centre, be, re)) << c.why;
        EXPECT_FALSE(maker.errors.empty()) << c.why;
        EXPECT_EQ(maker.maxAFVbigCube, 0.5) << c.why << ": the best value is kept";
        EXPECT_FALSE(maker.searchWholeCube(c.side, 16.0f, r, X1, centre, be, re)) << c.why;
    }
    // Steps that would never end a loop.
    unsigned r = ref;
    EXPECT_FALSE(maker.searchWholeCube(0.16f, 0.0f, r, X1, centre, be, re)) << "infinite step";
    EXPECT_FALSE(maker.searchWholeCube(0.16f, -4.0f, r, X1, centre, be, re)) << "negative step";
    // 0.16 / 1e12 is 1.6e-13 m, too small to change a float offset near 0.08, so a loop that only
    // waited for the offset to reach its end would run forever.
    EXPECT_TRUE(maker.searchWholeCube(0.16f, 1e12f, r, X1, centre, be, re)) << "a step below the float resolution ends";
    // No cells: no trial position, the best value reset.
    EXPECT_TRUE(maker.searchWholeCube2(0.16f, 0, 1, false, r, X1, centre, be, re));
    // Unlike a refusal, an accepted search with zero cells clears the planted 0.5.
    EXPECT_EQ(maker.maxAFVbigCube, 0.0);
    // Three common satellites.
    int left = 0;
    // Keeps the reference and the first two other common satellites, three in all. Clearing the
    // rover's flag is enough, as a common satellite needs both. This damages re, so it comes last
    // in the test.
    for (unsigned i = 0; i < 32; ++i)
        if (be.pCurrentGPSSats[i].allgood && re.pCurrentGPSSats[i].allgood && i + 1 != r && ++left > 2)
            re.pCurrentGPSSats[i].allgood = false;
    EXPECT_FALSE(maker.searchWholeCube2(0.16f, 16, 1, true, r, X1, centre, be, re));
    EXPECT_EQ(maker.errors, "\nless than 4 satellites are tracked ");
    EXPECT_TRUE(maker.ab.empty());
}

TEST_F(CubeSearch, HalfCubeAndSmallCubeSearchTheirOwnGrids)
{
    Vector<double> below{truth[0], truth[1], truth[2] - 0.03};
    ASSERT_TRUE(maker.searchHalfCube(0.16f, 16, 1, false, ref, X1, below, be, re));
    EXPECT_GT(maker.maxAFVbigCube, 0.999) << "the antenna lies 3 cm above: in the upper half";
    EXPECT_NEAR(maker.X2afvBigCube[2], truth[2], 0.002);
    Vector<double> above{truth[0], truth[1], truth[2] + 0.03};
    ASSERT_TRUE(maker.searchHalfCube(0.16f, 16, 1, false, ref, X1, above, be, re));
    // The previous search left a value above 0.999, so this also shows that each half-cube search
    // starts its maximum afresh.
    EXPECT_LT(maker.maxAFVbigCube, 0.99) << "3 cm below the centre: outside the upper half";

    ASSERT_TRUE(maker.searchWholeCube(0.16f, 16.0f, ref, X1, below, be, re));
    const double first = maker.maxAFVsmallCube;
    EXPECT_GT(first, 0.999);
    // Five metres off, a cube reaching 8 cm from its centre cannot contain the antenna. The
    // small-cube maximum therefore has to survive unchanged, in contrast to the big-cube one.
    Vector<double> far{truth[0] + 5.0, truth[1], truth[2]};
    ASSERT_TRUE(maker.searchWholeCube(0.16f, 16.0f, ref, X1, far, be, re));
    EXPECT_EQ(maker.maxAFVsmallCube, first) << "a lower search keeps the best so far";
    EXPECT_TRUE(std::isnan(maker.fitness(ref, X1, far, be, re)));
    EXPECT_TRUE(maker.genReps().empty());
}

TEST_F(CubeSearch, LeavesTheRoverSatellitesSetForTheLastTrialPosition)
{
    // The walk scores by ranges and sets the phase-centre-corrected phases
    // once, at its last trial position: the corner X2 + (side/2 - step) on
    // every axis, offsets accumulated in single precision as the walk does.
    ASSERT_EQ(re.rawtype, 2) << "the maker's receiver: its phases carry the antenna correction";
    Vector<double> centre = truth;
    ASSERT_TRUE(maker.searchWholeCube2(0.16f, 16, 1, false, ref, X1, centre, be, re));
    // Adding 0.01f fifteen times may differ in the last bits from 0.07f. The comparisons below are
    // exact, so the corner must be built up the same way.
    float last = -0.08f;
    for (int k = 1; k < 16; ++k)
        last += 0.01f;
    const Vector<double> corner{truth[0] + last, truth[1] + last, truth[2] + last};
    int checked = 0;
    for (int i = 0; i < 32; ++i) {
        VANDREL::GPSSatellite& s = re.pCurrentGPSSats[i];
        if (!s.allgood || !be.pCurrentGPSSats[i].allgood)
            continue;
        // The recomputation works on a copy, leaving the searched satellite untouched for the
        // comparison.
        VANDREL::GPSSatellite expected = s;
        expected.getRhoFromFixedPosWithPCVcorrection(corner, 2);
        EXPECT_EQ(s.L1corr, expected.L1corr) << "G" << i + 1;
        EXPECT_EQ(s.rhoFromFixedPosition, expected.rhoFromFixedPosition) << "G" << i + 1;
        ++checked;
    }
    // Guards against a loop that skipped every satellite and so compared nothing; four is the
    // fewest the search accepts.
    EXPECT_GE(checked, 4);
}

namespace {

// The walk every search must equal bit for bit, written out plainly: the
// offsets accumulated in single precision, Z planes outer, X rows, Y inner;
// at each trial every common rover satellite's range set by
// getRhoFromFixedPos, the mean cosine of the residuals against the observed
// double differences, a strictly greater value taken; the values as "%6.3f"
// text with the row and plane ends; the rover satellites left set for the
// last trial position.
struct Walk {
    double best = 0.0;
    Vector<double> at = Vector<double>(3, 0.0);
    std::string text;
    Vector<double> last;
    int nearBoundary = 0; // values within 1e-5 of a rounding boundary of their text
};

Walk plainWalk(Epoch be, Epoch re, unsigned ref, const Vector<double>& X1, const Vector<double>& X2, float side,
               int cells, bool upperHalf, unsigned short cubeno)
{
    Walk w;
    std::vector<unsigned> common;
    for (unsigned i = 0; i < 32; ++i)
        if (be.pCurrentGPSSats[i].allgood && re.pCurrentGPSSats[i].allgood)
            common.push_back(i);
    VANDREL::GPSSatellite* bs = be.pCurrentGPSSats;
    VANDREL::GPSSatellite* rs = re.pCurrentGPSSats;
    const unsigned r = ref - 1;
    for (unsigned i : common) {
        bs[i].getRhoFromFixedPosWithPCVcorrection(X1, be.rawtype);
        rs[i].getRhoFromFixedPosWithPCVcorrection(X2, re.rawtype);
    }
    std::vector<double> obs;
    for (unsigned i : common)
        if (i != r)
            obs.push_back(((bs[r].L1corr - rs[r].L1corr) - (bs[i].L1corr - rs[i].L1corr)) * 6.283185308);
    w.text = "\ncomnSats: " + std::to_string(common.size()) + "\n";
    const float step = side / static_cast<float>(cells), half = side / 2.0f;
    const int planes = upperHalf ? cells / 2 : cells;
    float z = upperHalf ? 0.0f : -half;
    for (int iz = 0; iz < planes; ++iz, z += step) {
        float x = -half;
        for (int ix = 0; ix < cells; ++ix, x += step) {
            float y = -half;
            for (int iy = 0; iy < cells; ++iy, y += step) {
                const Vector<double> trial{X2[0] + x, X2[1] + y, X2[2] + z};
                for (unsigned i : common)
                    rs[i].getRhoFromFixedPos(trial);
                double sum = 0.0;
                std::size_t row = 0;
                for (unsigned i : common) {
                    if (i == r)
                        continue;
                    const double calc = ((bs[r].rhoFromFixedPosition - rs[r].rhoFromFixedPosition) -
                                         (bs[i].rhoFromFixedPosition - rs[i].rhoFromFixedPosition)) *
                                        33.01836164914249;
                    sum += std::cos(obs[row++] - calc);
                }
                const double v = sum / static_cast<double>(obs.size());
                if (v > w.best) {
                    w.best = v;
                    w.at = trial;
                }
                char buf[32];
                std::snprintf(buf, sizeof buf, "%6.3f", v);
                w.text += buf;
                const double m = std::fabs(v) * 1000.0;
                w.nearBoundary += std::fabs(m - std::floor(m) - 0.5) < 0.01 || std::fabs(v) < 1e-5;
                w.last = trial;
            }
            w.text += "\n";
        }
        w.text += std::to_string(cubeno) + " new plane: " + std::to_string(iz + 1) + " --\n";
    }
    return w;
}

} // namespace

TEST_F(CubeSearch, ScoresEveryGridAsAPlainWalkDoesBitForBit)
{
    // Grids near and far from the antenna, with phases as measured and with
    // noise of up to a third of a cycle: values near 1, near 0, negative, and
    // many whose three decimals lie close to a rounding boundary.
    struct Case {
        double dx, dy, dz;
        float side;
        int cells;
        bool upperHalf;
        double noiseCycles;
        const char* why;
    } cases[] = {
        {0.0, 0.0, 0.0, 0.16f, 16, false, 0.0, "the fixed solution's check, centred on the antenna"},
        {0.03, -0.02, 0.05, 0.16f, 16, false, 0.02, "noisy phases, the antenna off the centre"},
        {0.5, 0.3, -0.2, 0.16f, 16, false, 0.0, "the antenna half a metre away: low and negative values"},
        {0.0, 0.0, -0.02, 0.16f, 5, true, 0.05, "an odd count, the upper half"},
        {0.01, 0.01, 0.01, 0.4f, 25, false, 0.1, "a wider and finer grid"},
        {3.0, 0.0, -1.0, 1.0f, 9, false, 0.3, "metres away in a metre cube"},
    };
    int nearBoundary = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Epoch b = be, r = re;
        // Deterministic noise on the rover phases.
        unsigned seed = 12345;
        for (int i = 0; i < 32; ++i) {
            seed = seed * 1103515245u + 12345u;
            r.pCurrentGPSSats[i].L1 += c.noiseCycles * (static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
        }
        Vector<double> centre{truth[0] - c.dx, truth[1] - c.dy, truth[2] - c.dz};
        const Walk expected = plainWalk(b, r, ref, X1, centre, c.side, c.cells, c.upperHalf, 2);
        nearBoundary += expected.nearBoundary;
        GNSSEquationMaker m;
        unsigned rf = ref;
        ASSERT_TRUE(c.upperHalf ? m.searchHalfCube(c.side, c.cells, 2, true, rf, X1, centre, b, r)
                                : m.searchWholeCube2(c.side, c.cells, 2, true, rf, X1, centre, b, r));
        EXPECT_EQ(m.maxAFVbigCube, expected.best);
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_EQ(m.X2afvBigCube[k], expected.at[k]) << "axis " << k;
        EXPECT_EQ(m.ab, expected.text);
        for (int i = 0; i < 32; ++i) {
            if (!r.pCurrentGPSSats[i].allgood || !b.pCurrentGPSSats[i].allgood)
                continue;
            VANDREL::GPSSatellite settled = r.pCurrentGPSSats[i];
            settled.getRhoFromFixedPosWithPCVcorrection(expected.last, r.rawtype);
            EXPECT_EQ(r.pCurrentGPSSats[i].rhoFromFixedPosition, settled.rhoFromFixedPosition) << "G" << i + 1;
            EXPECT_EQ(r.pCurrentGPSSats[i].L1corr, settled.L1corr) << "G" << i + 1;
        }
        // Without the text: the same best value and position.
        GNSSEquationMaker quiet;
        Epoch b2 = b, r2 = r;
        rf = ref;
        ASSERT_TRUE(c.upperHalf ? quiet.searchHalfCube(c.side, c.cells, 2, false, rf, X1, centre, b2, r2)
                                : quiet.searchWholeCube2(c.side, c.cells, 2, false, rf, X1, centre, b2, r2));
        EXPECT_EQ(quiet.maxAFVbigCube, expected.best);
        EXPECT_TRUE(quiet.ab.empty());
    }
    EXPECT_GT(nearBoundary, 0) << "the table reaches values whose text is decided by their last digits";
}
