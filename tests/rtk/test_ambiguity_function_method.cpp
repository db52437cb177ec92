// Ambiguity function method on a simulated pair: the cube search around the
// rover finds an antenna placed inside the cube, the refinement's failure and
// the preprocessing phase, the launcher and its cube threads with creation
// failures and destruction while they run; and the single-offset scores of
// GNSSEquationMakerAFM.
#include "SolutionRun.h"

#include "rtk/AmbiguityFunctionMethod.h"
#include "rtk/GNSSEquationMakerAFM.h"
#include "rtk/WorkerThreads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>

using VANDREL::AmbiguityFunctionMethod;
using VANDREL::Epoch;
using VANDREL::GNSSEquationMaker;
using VANDREL::GNSSEquationMakerAFM;
using VANDREL::Vector;

namespace {

struct Afm : AmbiguityFunctionMethod {
    using AmbiguityFunctionMethod::soltype;
    using AmbiguityFunctionMethod::strerror;
};

class AmbiguityFunction : public ::testing::Test {
protected:
    void SetUp() override
    {
        VAND_REQUIRE_SIMULATOR_NAV(nav);
        run = std::make_unique<vandtest::SolutionRun>(vandtest::quietScenario(30), nav);
    }
    void TearDown() override { VANDREL::workerthreads::refuseNext(0); }

    // One pair with a cube of 0.2 m and 20 positions per axis (0.01 m apart).
    bool step(Afm& s, std::string remprns = "")
    {
        run->feedNext();
        Vector<double> zero(3, 0.0);
        return s.processAFM(true, 0, remprns, false, 100, 10, 0.2f, 20, 0.0f, 0.0f, zero, zero, run->be, run->re);
    }
    void preprocess(Afm& s)
    {
        for (int k = 0; k < 16; ++k) {
            ASSERT_FALSE(s.preprocessed);
            ASSERT_TRUE(step(s));
            EXPECT_EQ(s.soltype, "prep");
        }
        ASSERT_TRUE(s.preprocessed);
    }
    static bool idle(Afm& s) { return vandtest::waitUntilIdle([&] { return s.cubesBusy(); }); }

    zidsim::NavFile nav;
    std::unique_ptr<vandtest::SolutionRun> run;
};

// The three numbers after `label` in a text.
Vector<double> threeAfter(const std::string& text, const std::string& label)
{
    std::istringstream in(text.substr(text.find(label) + label.size()));
    Vector<double> v(3, 0.0);
    in >> v[0] >> v[1] >> v[2];
    return v;
}

} // namespace

TEST(AmbiguityFunctionLifeCycle, TheLauncherStartsWithTheObjectAndEndsWithIt)
{
    const auto start = std::chrono::steady_clock::now();
    {
        Afm s;
        EXPECT_TRUE(s.launcherStarted());
        EXPECT_FALSE(s.cubesBusy());
        EXPECT_EQ(s.cubesLaunches(), 0);
        EXPECT_TRUE(s.strerror.empty());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    // A launcher that cannot be created: said so, never joined, and the
    // object stays usable.
    VANDREL::workerthreads::refuseNext(1);
    {
        Afm s;
        VANDREL::workerthreads::refuseNext(0);
        EXPECT_FALSE(s.launcherStarted());
        EXPECT_EQ(s.strerror, "\ncan not create thread: cubesThread");
        EXPECT_FALSE(s.requestCubes());
        EXPECT_FALSE(s.cubesBusy());
    }
}

TEST_F(AmbiguityFunction, TheCubeSearchFindsAnAntennaInsideTheCube)
{
    Afm s;
    preprocess(s);
    struct Case {
        double dx, dy, dz; // antenna minus cube centre, m
        const char* why;
    } cases[] = {
        {0.0, 0.0, 0.0, "antenna at the centre"},
        {0.06, -0.04, 0.03, "6 cm east-ish, 4 cm along -Y, 3 cm up the Z axis"},
        {-0.09, 0.08, -0.10, "near the cube's lower corner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Vector<double> antenna = run->rover();
        s.XiStation2 = Vector<double>{antenna[0] - c.dx, antenna[1] - c.dy, antenna[2] - c.dz};
        const Vector<double> centre = s.XiStation2;
        ASSERT_TRUE(step(s)) << s.strerror;
        EXPECT_EQ(s.soltype, "afx");
        EXPECT_GT(s.topCubeEq.maxAFVbigCube, 0.999);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(s.topCubeEq.X2afvBigCube[i], antenna[i], 0.002) << i;
        // The log: the search report, then the best position, its value and
        // its offset from the centre.
        const std::string log = s.getLogReport();
        const std::size_t top = log.find("\n----top big cube ");
        ASSERT_NE(top, std::string::npos);
        EXPECT_NE(log.find("\ncomnSats: "), std::string::npos);
        EXPECT_LT(log.find("\ncomnSats: "), top);
        EXPECT_NE(log.find(" afv: ", top), std::string::npos);
        const Vector<double> best = threeAfter(log, "\n----top big cube ");
        const Vector<double> d = threeAfter(log, " d: ");
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(best[i], antenna[i], 0.002) << i;
            EXPECT_NEAR(d[i], antenna[i] - centre[i], 0.002) << i;
        }
        EXPECT_EQ(s.XiStation2, centre) << "the search moves nothing";
    }
}

TEST_F(AmbiguityFunction, AFailedRefinementKeepsTheLastSearch)
{
    Afm s;
    preprocess(s);
    const Vector<double> antenna = run->rover();
    s.XiStation2 = antenna;
    ASSERT_TRUE(step(s));
    const double best = s.topCubeEq.maxAFVbigCube;
    // Leaving the reference out: the refinement replaces it and fails.
    const unsigned ref = s.refSat;
    EXPECT_FALSE(step(s, std::to_string(ref)));
    EXPECT_NE(s.refSat, ref);
    EXPECT_EQ(s.strerror, "\nno solution");
    EXPECT_NE(s.getGuiReport().find("\nno solution"), std::string::npos);
    EXPECT_EQ(s.getLogReport().find("----top big cube"), std::string::npos);
    EXPECT_EQ(s.topCubeEq.maxAFVbigCube, best);
    // With the new reference the next pair is searched again.
    ASSERT_TRUE(step(s)) << s.strerror;
    EXPECT_GT(s.topCubeEq.maxAFVbigCube, 0.999);
}

TEST_F(AmbiguityFunction, TheLauncherStartsTwoCubeThreadsPerRequest)
{
    Afm s;
    preprocess(s);
    ASSERT_TRUE(step(s));
    ASSERT_TRUE(s.requestCubes());
    ASSERT_TRUE(idle(s));
    EXPECT_EQ(s.cubesLaunches(), 1);
    EXPECT_EQ(s.cubesReport(), "\ncube threads: 2");

    // Requests alternate with new pairs: the cube threads copy under the
    // launcher's mutex what processAFM changes under it.
    for (int k = 0; k < 5; ++k) {
        s.requestCubes();
        ASSERT_TRUE(step(s));
    }
    ASSERT_TRUE(idle(s));

    // A cube thread that cannot be created: no further one in that launch,
    // only the started ones joined, and the launcher goes on.
    const int before = s.cubesLaunches();
    VANDREL::workerthreads::refuseNext(1);
    ASSERT_TRUE(s.requestCubes());
    ASSERT_TRUE(idle(s));
    EXPECT_EQ(s.cubesReport(), "\ncube threads: 0\ncan not create thread: searchCube");
    ASSERT_TRUE(s.requestCubes());
    ASSERT_TRUE(idle(s));
    EXPECT_EQ(s.cubesReport(), "\ncube threads: 2");
    EXPECT_EQ(s.cubesLaunches(), before + 2);
}

TEST_F(AmbiguityFunction, DestroyingWhileTheCubesRunReturns)
{
    const auto bound = std::chrono::seconds(60);
    for (int k = 0; k < 20; ++k) {
        auto s = std::make_unique<Afm>();
        s->requestCubes();
        const auto start = std::chrono::steady_clock::now();
        s.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, bound);
    }
}

TEST_F(AmbiguityFunction, SingleOffsetsScoreLikeTheCubeSearch)
{
    GNSSEquationMakerAFM fresh;
    EXPECT_EQ(fresh.refsat, 0u);
    EXPECT_EQ(fresh.calcAFV(0, 0, 0), 0.0f) << "default epochs hold no satellites";

    // A pair prepared and flagged by a search of the solution.
    Afm s;
    preprocess(s);
    const Vector<double> antenna = run->rover();
    s.XiStation2 = antenna;
    ASSERT_TRUE(step(s));
    unsigned ref = s.refSat;
    Vector<double> X1 = s.XiStation1, X2 = antenna;
    GNSSEquationMakerAFM m;
    m.getdata(ref, X1, X2, run->be, run->re);
    EXPECT_GT(m.calcAFV(0, 0, 0), 0.9999f);
    EXPECT_EQ(m.calcAFV(3, -2, 1), m.calcAFV(3, -2, 1)) << "calls are independent";
    EXPECT_LT(m.calcAFV(5, 0, 0), 0.99f);
    EXPECT_EQ(m.maxAfv, 0.0f);

    // calcAFV(1, 0, 0) is the value 1 cm along X: the only point of a
    // one-cell cube whose corner lies there.
    struct Offset {
        int dx, dy, dz;
    } offsets[] = {{1, 0, 0}, {0, -2, 0}, {2, 1, -3}};
    for (const Offset& o : offsets) {
        GNSSEquationMaker single;
        Epoch be = run->be, re = run->re;
        Vector<double> corner{antenna[0] + o.dx / 100.0 + 0.01, antenna[1] + o.dy / 100.0 + 0.01,
                              antenna[2] + o.dz / 100.0 + 0.01};
        ASSERT_TRUE(single.searchWholeCube2(0.02f, 1, 1, false, ref, X1, corner, be, re));
        EXPECT_NEAR(m.calcAFV(o.dx, o.dy, o.dz), single.maxAFVbigCube, 2e-6) << o.dx << o.dy << o.dz;
    }

    // A reference that is not common is refused.
    unsigned notCommon = 1;
    while (run->be.pCurrentGPSSats[notCommon - 1].allgood && run->re.pCurrentGPSSats[notCommon - 1].allgood)
        ++notCommon;
    for (unsigned bad : {0u, notCommon, 33u}) {
        m.getdata(bad, X1, X2, run->be, run->re);
        EXPECT_EQ(m.calcAFV(0, 0, 0), 0.0f) << bad;
    }
}
