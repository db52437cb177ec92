// On-the-fly solution on a simulated pair: the preprocessing phase, the hand
// over of pairs to the cube-search worker (whose report lists the grid point
// nearest the antenna and equals a single-threaded evaluation of the same
// grid), a worker that is busy taking no new job, grid points that throw,
// thread creation failures, the launcher with its cube threads, bounded
// testers, and destruction while the threads work.
#include "SolutionRun.h"

#include "rtk/OnTheFlySolution.h"
#include "rtk/WorkerThreads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iomanip>
#include <limits>
#include <regex>
#include <sstream>

using VANDREL::Epoch;
using VANDREL::GNSSEquationMaker;
using VANDREL::Matrix;
using VANDREL::OnTheFlySolution;
using VANDREL::Vector;

namespace {

// Opens the protected texts of the solution base to the test.
struct Otf : OnTheFlySolution {
    using OnTheFlySolution::strerror;
    using OnTheFlySolution::soltype;
    using OnTheFlySolution::logrep;
};

class OnTheFly : public ::testing::Test {
protected:
    void SetUp() override
    {
        VAND_REQUIRE_SIMULATOR_NAV(nav);
        run = std::make_unique<vandtest::SolutionRun>(vandtest::quietScenario(40), nav);
    }
    void TearDown() override { VANDREL::workerthreads::refuseNext(0); }

    bool step(Otf& s, bool afm = false)
    {
        run->feedNext();
        std::string none;
        Vector<double> zero(3, 0.0);
        return afm ? s.processAFM(true, 0, none, false, 100, 10, 0.0f, 0.0f, zero, zero, run->be, run->re)
                   : s.process(true, 0, none, false, 100, 10, 0.0f, 0.0f, zero, zero, run->be, run->re);
    }
    // Feeds the 16 pairs of the preprocessing.
    void preprocess(Otf& s, bool afm = false)
    {
        for (int k = 0; k < 16; ++k) {
            ASSERT_FALSE(s.preprocessed) << k;
            ASSERT_TRUE(step(s, afm));
        }
        ASSERT_TRUE(s.preprocessed);
    }
    static bool idle(Otf& s) { return vandtest::waitUntilIdle([&] { return s.cubeSearchBusy(); }); }
    static bool launcherIdle(Otf& s) { return vandtest::waitUntilIdle([&] { return s.launcherBusy(); }); }

    zidsim::NavFile nav;
    std::unique_ptr<vandtest::SolutionRun> run;
};

// The grid lines of a cube-search report: everything between the opening
// line and the start-time text.
std::vector<std::string> gridLines(const std::string& report)
{
    std::vector<std::string> lines;
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line))
        if (line.find("<+") != std::string::npos)
            lines.push_back(line);
    return lines;
}

// The same grid, evaluated here in one thread on the inputs the worker took:
// the report line of every point whose fixed-position ambiguities all lie
// within 0.15 cycles of integers.
std::vector<std::string> evaluateGrid(unsigned ref, Vector<double> X1, Vector<double> X2, Epoch be, Epoch re)
{
    struct Weights : VANDREL::GNSSSolution {
    } weights;
    GNSSEquationMaker maker;
    Matrix<double> A, N;
    Vector<double> b, u;
    std::vector<unsigned> prns;
    std::vector<std::string> lines;
    if (!maker.make2(true, 10, ref, prns, X1, X2, be, re, A, b))
        return lines;
    const float step = 1.5f / 60.0f;
    for (float x = -0.75f; x < 0.75f; x += step)
        for (float y = -0.75f; y <= 0.75f; y += step) {
            Vector<double> trial{X2[0] + x, X2[1] + y, X2[2]};
            maker.make2(false, 10, ref, prns, X1, trial, be, re, A, b);
            weights.decorrelate(A, b, N, u);
            const auto n = static_cast<Eigen::Index>(A.rows());
            const Vector<double> ambs(VANDREL::inverse(Matrix<double>(N.block(4, 4, n, n))) * u.segment(4, n));
            bool near = true;
            for (std::size_t i = 0; i < ambs.size(); ++i)
                near = near && std::fabs(ambs[i] - std::round(ambs[i])) <= 0.15;
            if (near) {
                std::ostringstream s;
                s << std::fixed << std::setprecision(3) << std::right << std::showpoint << ambs << "<+" << x << " "
                  << y;
                lines.push_back(s.str());
            }
        }
    return lines;
}

} // namespace

TEST(OnTheFlyLifeCycle, ANewObjectStartsNoThreadAndEndsAtOnce)
{
    const auto start = std::chrono::steady_clock::now();
    {
        OnTheFlySolution s;
        EXPECT_FALSE(s.cubeSearchStarted());
        EXPECT_FALSE(s.launcherStarted());
        EXPECT_FALSE(s.cubeSearchBusy());
        EXPECT_TRUE(s.cubeSearchReport().empty());
        EXPECT_EQ(s.launcherRuns(), 0);
        EXPECT_TRUE(s.getGuiReport().empty() && s.getLogReport().empty());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "nothing to stop";
}

TEST(OnTheFlyLifeCycle, TheAmbiguityScreenIncludesItsBound)
{
    struct Case {
        std::vector<double> ambs;
        bool near;
    } cases[] = {
        {{3.0, -7.0}, true},   {{3.15, -7.0}, true},  {{-2.85, 4.1}, true},
        {{3.1501, 0.0}, false}, {{0.5, 0.0}, false},  {{-0.5, 0.0}, false},
        {{2.0, std::numeric_limits<double>::quiet_NaN()}, false},
    };
    for (const Case& c : cases) {
        Vector<double> v(c.ambs.size(), 0.0);
        for (std::size_t i = 0; i < c.ambs.size(); ++i)
            v[i] = c.ambs[i];
        EXPECT_EQ(OnTheFlySolution::nearIntegers(v, 0.15), c.near) << v;
    }
}

TEST_F(OnTheFly, PreprocessingStartsNoWorker)
{
    Otf s;
    for (int k = 0; k < 16; ++k) {
        ASSERT_TRUE(step(s)) << "the preprocessing phase always succeeds";
        EXPECT_FALSE(s.cubeSearchStarted());
        EXPECT_EQ(s.soltype, "prep") << "the preparation's own state";
    }
    EXPECT_TRUE(s.preprocessed);
    EXPECT_NE(s.getLogReport().find(" prepro: 1"), std::string::npos);
}

TEST_F(OnTheFly, CubeSearchListsTheGridPointNearestTheAntennaAsOneThreadWould)
{
    Otf s;
    preprocess(s);
    // The rover position handed to the worker lies 0.30 m west and 0.20 m
    // north of the antenna along the earth-centred axes: the antenna is the
    // grid point (+0.300, -0.200).
    const Vector<double> antenna = run->rover();
    s.XiStation2 = Vector<double>{antenna[0] - 0.30, antenna[1] + 0.20, antenna[2]};
    ASSERT_TRUE(step(s)) << s.strerror;
    EXPECT_EQ(s.soltype, "on-the-fly");
    EXPECT_TRUE(s.cubeSearchStarted());
    // The hand-over: the worker's inputs are what this call left.
    const unsigned ref = s.refSat;
    const Vector<double> X1 = s.XiStation1, X2 = s.XiStation2;
    const Epoch be = run->be, re = run->re;
    const std::string log = s.getLogReport();
    EXPECT_NE(log.find("\namb search cube...\nXiStation2: "), std::string::npos);
    EXPECT_EQ(log.find("in-thread work begins"), std::string::npos) << "no search has finished yet";

    ASSERT_TRUE(idle(s));
    const std::string report = s.cubeSearchReport();
    ASSERT_EQ(report.rfind("\nin-thread work begins...", 0), 0u) << report;
    EXPECT_TRUE(std::regex_search(report, std::regex("\nelapsped time: [0-9]+\\.[0-9]{3}\n$"))) << report;

    const std::vector<std::string> lines = gridLines(report);
    bool antennaListed = false;
    for (const std::string& line : lines) {
        if (line.find("<+0.300 -0.200") == std::string::npos)
            continue;
        antennaListed = true;
        // The ambiguities there are the simulated double-difference integers.
        std::istringstream values(line.substr(0, line.find("<+")));
        const std::vector<unsigned> rows = [&] {
            std::vector<unsigned> p;
            for (unsigned i = 1; i <= 32; ++i)
                if (i != ref && be.pCurrentGPSSats[i - 1].allgood && re.pCurrentGPSSats[i - 1].allgood)
                    p.push_back(i);
            return p;
        }();
        for (unsigned prn : rows) {
            double a = 0.0;
            ASSERT_TRUE(values >> a);
            EXPECT_NEAR(a, static_cast<double>(run->sim->ddInteger(run->next - 1, static_cast<int>(ref),
                                                                   static_cast<int>(prn))),
                        0.02)
                << "G" << prn;
        }
    }
    EXPECT_TRUE(antennaListed) << report;
    EXPECT_LT(lines.size(), 3721u / 4) << "the screen passes few of the 61 x 61 points";
    EXPECT_EQ(lines, evaluateGrid(ref, X1, X2, be, re));

    // The next call carries that report in its log.
    ASSERT_TRUE(step(s));
    EXPECT_NE(s.getLogReport().find(report), std::string::npos);
}

TEST_F(OnTheFly, AWorkerThatIsBusyTakesNoNewJob)
{
    Otf s;
    preprocess(s);
    ASSERT_TRUE(step(s));
    ASSERT_TRUE(s.cubeSearchBusy()) << "a search of 3721 points has only begun";
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(step(s));
        EXPECT_EQ(s.getLogReport().find("in-thread work begins"), std::string::npos)
            << "the search still runs: nothing finished to report";
    }
    ASSERT_TRUE(idle(s));
    EXPECT_EQ(s.cubeSearchTesters().jobs, 1) << "the calls while busy queued nothing";
}

TEST_F(OnTheFly, GridPointsThatThrowAreSkippedAndTheWorkerGoesOn)
{
    Otf s;
    preprocess(s);
    const Vector<double> antenna = run->rover();
    // A rover position that is no number: every grid point's ambiguity block
    // is not finite and its inversion throws.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    s.XiStation2 = Vector<double>{nan, nan, nan};
    step(s);
    ASSERT_TRUE(idle(s));
    std::string report = s.cubeSearchReport();
    EXPECT_EQ(report.rfind("\nin-thread work begins...", 0), 0u);
    EXPECT_TRUE(gridLines(report).empty()) << report;
    EXPECT_NE(report.find("\nelapsped time: "), std::string::npos) << "the job ends with its report";

    s.XiStation2 = Vector<double>{antenna[0] + 0.1, antenna[1] - 0.05, antenna[2]};
    ASSERT_TRUE(step(s));
    ASSERT_TRUE(idle(s));
    report = s.cubeSearchReport();
    EXPECT_NE(report.find("<+-0.100 0.050"), std::string::npos) << report;
    EXPECT_EQ(s.cubeSearchTesters().jobs, 2);
}

TEST_F(OnTheFly, TheWorkersTestersStayBounded)
{
    Otf s;
    preprocess(s);
    for (int job = 1; job <= 4; ++job) {
        ASSERT_TRUE(step(s));
        ASSERT_TRUE(idle(s));
        const OnTheFlySolution::WorkerTesters t = s.cubeSearchTesters();
        EXPECT_EQ(t.jobs, job);
        EXPECT_GE(t.testers, 4u);
        EXPECT_LE(t.testers, 32u) << "one tester per rover PRN";
        EXPECT_LE(t.mostPoints, 7u) << "3722 equations per job, a window of 7 points per tester";
    }
}

TEST_F(OnTheFly, AThreadThatCannotBeCreatedIsReportedAndTriedAgain)
{
    Otf s;
    preprocess(s);
    VANDREL::workerthreads::refuseNext(1);
    EXPECT_TRUE(step(s)) << "the equations were made";
    EXPECT_FALSE(s.cubeSearchStarted());
    EXPECT_NE(s.getGuiReport().find("\ncan not create thread: cubeSearch"), std::string::npos);
    // The next call starts the worker, which takes the waiting request.
    ASSERT_TRUE(step(s));
    EXPECT_TRUE(s.cubeSearchStarted());
    EXPECT_EQ(s.getGuiReport().find("can not create thread"), std::string::npos);
    ASSERT_TRUE(idle(s));
    EXPECT_EQ(s.cubeSearchTesters().jobs, 1);

    // The launcher of processAFM.
    VANDREL::workerthreads::refuseNext(1);
    EXPECT_FALSE(step(s, true));
    EXPECT_EQ(s.strerror, "\ncan not create thread: cubesThread");
    EXPECT_FALSE(s.launcherStarted());
    // Started on the next call; its first job cannot create its cube threads.
    VANDREL::workerthreads::refuseNext(0);
    ASSERT_TRUE(step(s, true));
    ASSERT_TRUE(s.launcherStarted());
    ASSERT_TRUE(launcherIdle(s));
    VANDREL::workerthreads::refuseNext(1);
    ASSERT_TRUE(step(s, true));
    ASSERT_TRUE(launcherIdle(s));
    VANDREL::workerthreads::refuseNext(0);
    EXPECT_NE(s.launcherReport().find("\ncan not create thread: AFMoneLittleCube (0 of 8 started)"),
              std::string::npos)
        << s.launcherReport();
    ASSERT_TRUE(step(s, true));
    ASSERT_TRUE(launcherIdle(s));
    EXPECT_EQ(s.launcherReport().find("can not create"), std::string::npos) << "the launcher goes on";
    EXPECT_EQ(s.launcherRuns(), 3);
}

TEST_F(OnTheFly, TheLauncherRunsItsCubesAndCountsItsJobs)
{
    Otf s;
    preprocess(s, true);
    ASSERT_TRUE(step(s, true));
    EXPECT_EQ(s.soltype, "afm2");
    EXPECT_TRUE(s.launcherStarted());
    EXPECT_FALSE(s.cubeSearchStarted()) << "processAFM uses the launcher only";
    EXPECT_NE(s.getGuiReport().find("\nruns: 0\n-+-----+-\n"), std::string::npos) << s.getGuiReport();
    EXPECT_NE(s.getLogReport().find("\namb search cube...\nXiStation2: "), std::string::npos);
    ASSERT_TRUE(launcherIdle(s));
    const std::string report = s.launcherReport();
    EXPECT_TRUE(std::regex_match(report, std::regex("\nlaunching cubes\nelapsped time: [0-9]+\\.[0-9]{3}\n")))
        << report;
    ASSERT_TRUE(step(s, true));
    EXPECT_NE(s.getGuiReport().find("\nruns: 1\n"), std::string::npos);
    EXPECT_NE(s.getLogReport().find(report), std::string::npos) << "the finished job's report in the log";
}

TEST_F(OnTheFly, ALostReferenceIsReplacedAndTheEquationsDecide)
{
    Otf s;
    preprocess(s);
    const unsigned old = s.refSat;
    std::string drop = std::to_string(old);
    run->feedNext();
    Vector<double> zero(3, 0.0);
    // The reference left out: the refinement picks another one, with which
    // make2 builds the equations of this same pair.
    EXPECT_TRUE(s.process(true, 0, drop, false, 100, 10, 0.0f, 0.0f, zero, zero, run->be, run->re)) << s.strerror;
    EXPECT_NE(s.refSat, old);
    EXPECT_NE(s.refSat, 0u);
    // No satellites at all: no equations.
    Epoch emptyBase;
    EXPECT_FALSE(s.process(true, 0, drop, false, 100, 10, 0.0f, 0.0f, zero, zero, emptyBase, run->re));
    EXPECT_NE(s.getGuiReport().find("\nno solution"), std::string::npos);
}

TEST_F(OnTheFly, DestroyingWhileTheThreadsWorkReturnsAfterTheirJobs)
{
    // Bound: a search job is 3721 grid points; even under a sanitizer it
    // ends within a few seconds, so the destructor returns well within this.
    const auto bound = std::chrono::seconds(120);
    for (bool afm : {false, true}) {
        SCOPED_TRACE(afm ? "launcher" : "cube search");
        auto s = std::make_unique<Otf>();
        preprocess(*s, afm);
        ASSERT_TRUE(step(*s, afm));
        const auto start = std::chrono::steady_clock::now();
        s.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, bound);
        run = std::make_unique<vandtest::SolutionRun>(vandtest::quietScenario(40), nav);
    }
}
