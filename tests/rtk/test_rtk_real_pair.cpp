// The engine on a real base and rover pair: two u-blox receivers on a static
// survey, 0.3 m apart (the 12 m by which the base's header position and its
// single-point average differ is the base's own position error, not the
// baseline). The base RINEX goes in as RTCM 3 (1006 + 1004), the rover RINEX
// as the maker's receiver stream, both fed to RTK::preprocess in time order;
// RTKLIB's rnx2rtkp gives the reference baselines of the same files with the
// same base coordinates: its static solution and its kinematic one.
#include "PairFeed.h"
#include "ProcessRun.h"
#include "RinexToStreams.h"

#include "rtk/RTK.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

using VANDREL::RTK;

namespace {

struct Baseline {
    std::array<double, 3> xyz{};
    bool fixed = false;
};

// RTKLIB's L1 solutions of the pair, the base held at `base`: the static
// solution (its last epoch, from all 21 minutes) and the kinematic one, epoch
// by epoch. RTKLIB tags an epoch with the receiver's time less its clock
// offset, so the u-blox x.992 s epochs come out on whole seconds; they are
// keyed by the nearest second of the week.
struct RtklibSolutions {
    Baseline staticFix;
    std::map<long, Baseline> kinematic;
};

std::vector<Baseline> rtklibRun(const std::array<double, 3>& base, const std::string& mode,
                                std::vector<long>* seconds = nullptr)
{
    std::vector<Baseline> out;
    const auto dir = vandtest::makeTempDir("rtk_real");
    {
        std::ifstream in(vandtest::dataPath("rtk/static_l1.conf"));
        std::ofstream conf(dir / "run.conf");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("ant2-postype", 0) != 0 && line.rfind("pos1-posmode", 0) != 0)
                conf << line << "\n";
        char pos[200];
        std::snprintf(pos, sizeof pos,
                      "pos1-posmode=%s\nant2-postype=xyz\nant2-pos1=%.4f\nant2-pos2=%.4f\nant2-pos3=%.4f\n",
                      mode.c_str(), base[0], base[1], base[2]);
        conf << pos;
    }
    std::string printed;
    const std::string d = vandtest::dataPath("rtk/");
    if (vandtest::runInDir(dir,
                           "rnx2rtkp -k run.conf -o rover.pos " + d + "rover_20181004.obs " + d +
                               "base_20181004.obs " + d + "base_20181004.nav " + d + "rover_20181004.nav 2>&1",
                           printed) != 0)
        return out;
    std::ifstream pos(dir / "rover.pos");
    std::string line;
    while (std::getline(pos, line)) {
        if (line.empty() || line[0] == '%')
            continue;
        std::istringstream s(line);
        std::string date, time;
        Baseline b;
        int q = 0;
        s >> date >> time >> b.xyz[0] >> b.xyz[1] >> b.xyz[2] >> q;
        for (std::size_t i = 0; i < 3; ++i)
            b.xyz[i] -= base[i];
        b.fixed = q == 1;
        out.push_back(b);
        if (seconds) {
            // 2018/10/04 is a Thursday: day 4 of the GPS week.
            int h = 0, m = 0;
            double sec = 0.0;
            std::sscanf(time.c_str(), "%d:%d:%lf", &h, &m, &sec);
            seconds->push_back(std::lround(4 * 86400.0 + h * 3600.0 + m * 60.0 + sec));
        }
    }
    return out;
}

RtklibSolutions rtklibSolutions(const std::array<double, 3>& base)
{
    RtklibSolutions out;
    const auto st = rtklibRun(base, "static");
    if (!st.empty())
        out.staticFix = st.back();
    std::vector<long> seconds;
    const auto kin = rtklibRun(base, "kinematic", &seconds);
    for (std::size_t i = 0; i < kin.size(); ++i)
        out.kinematic[seconds[i]] = kin[i];
    return out;
}

} // namespace

struct PairRun {
    double acceptedAfter = -1.0;             // s after the rover's first epoch
    std::array<double, 3> floatBaseline{};   // at acceptance
    std::array<double, 3> integerBaseline{}; // the accepted integers' position at acceptance
    std::vector<std::array<double, 3>> fixedBaselines; // every fixed position after the hand-over
    std::vector<std::size_t> fixedSetSizes;  // integers held for each of them
    std::vector<long> fixedSeconds;          // second of the week of each of them
    int pairs = 0;                           // pairs reported
    std::vector<long> pairSecondsAfterFirstFix;
    std::vector<std::string> errors;
};

// Feeds the pair to one engine in time order; each base piece carries the
// first byte of the next frame, as a continuous RTCM stream does.
PairRun runRealPair(const rinexstreams::ObsFile& base, const rinexstreams::ObsFile& rover, const zidsim::NavFile& nav)
{
    PairRun run;
    const auto baseTimed = rinexstreams::baseAsRtcm(base, base.approx);
    std::vector<std::string> baseChunks;
    for (const auto& c : baseTimed)
        baseChunks.push_back(c.bytes);
    const auto roverChunks = rinexstreams::roverAsMakerStream(rover, nav);
    RTK rtk;
    auto feed = [&](const std::string& bytes, bool isBase) {
        std::vector<char> b(bytes.begin(), bytes.end());
        return rtk.preprocess(b.data(), static_cast<int>(b.size()), isBase, 0, 0, 0, 0, 0.0f, 0.0f, "", 1.0f, 100, 20,
                              10.0, false, 15, false, 3, 0, 0, 0, 0, 0);
    };
    std::size_t b = 0, r = 0;
    bool fixedOnce = false;
    while (b < baseChunks.size() || r < roverChunks.size()) {
        const bool takeBase =
            b < baseChunks.size() && (r >= roverChunks.size() || baseTimed[b].tow <= roverChunks[r].tow);
        const double tow = takeBase ? baseTimed[b].tow : roverChunks[r].tow;
        const std::string out =
            takeBase ? feed(vandtest::completingPiece(baseChunks, b++), true) : feed(roverChunks[r++].bytes, false);
        if (out == "void")
            continue;
        ++run.pairs;
        if (out.find("error: ") != std::string::npos)
            run.errors.push_back(out);
        if (std::getenv("VAND_RTK_TRACE"))
            std::printf("%s", out.c_str());
        const VANDREL::FloatSolution& f = *rtk.FLOAT;
        if (run.acceptedAfter < 0.0 && f.initialized) {
            run.acceptedAfter = tow - rover.epochs.front().tow;
            // The position the accepted integers give, from the epoch's own
            // normal equations with the ambiguities held.
            const Eigen::Index n = static_cast<Eigen::Index>(f.FXDAmbs.size());
            const Eigen::Matrix3d N11 = f.ATANonAcc.block(0, 0, 3, 3);
            const Eigen::Vector3d u1 = f.ATbNonAcc.head(3);
            const Eigen::MatrixXd N12 = f.ATANonAcc.block(0, 4, 3, n);
            const Eigen::Vector3d d = N11.inverse() * (u1 - N12 * Eigen::VectorXd(f.FXDAmbs));
            for (int i = 0; i < 3; ++i) {
                const std::size_t k = static_cast<std::size_t>(i);
                run.floatBaseline[k] = f.XiStation2[k] - f.dSol12[k] - f.XiStation1[k];
                run.integerBaseline[k] = f.XiStation2[k] - d(i) - f.XiStation1[k];
            }
        }
        VANDREL::FixedSolution& x = *rtk.FIXED;
        if (f.initialized && f.ambspassedover && x.getGuiReport().find("\nfixed\n") != std::string::npos) {
            fixedOnce = true;
            run.fixedBaselines.push_back(
                {x.X2[0] - x.XiStation1[0], x.X2[1] - x.XiStation1[1], x.X2[2] - x.XiStation1[2]});
            run.fixedSetSizes.push_back(x.prnsFixed.size());
            run.fixedSeconds.push_back(std::lround(tow));
        }
        if (fixedOnce)
            run.pairSecondsAfterFirstFix.push_back(std::lround(tow));
    }
    return run;
}

class RtkRealPair : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!vandtest::dataPresent("rtk/rover_20181004.obs") || vandtest::findProgram("rnx2rtkp").empty())
            return;
        base = rinexstreams::readObs(vandtest::dataPath("rtk/base_20181004.obs"));
        const rinexstreams::ObsFile rover = rinexstreams::readObs(vandtest::dataPath("rtk/rover_20181004.obs"));
        zidsim::NavFile nav;
        if (!base.ok || !rover.ok || !nav.load(vandtest::dataPath("rtk/rover_20181004.nav")))
            return;
        rtklib = rtklibSolutions(base.approx);
        run = runRealPair(base, rover, nav);
        ready = true;
    }
    void SetUp() override
    {
        VAND_REQUIRE_DATA("rtk/rover_20181004.obs");
        VAND_REQUIRE_PROGRAM("rnx2rtkp");
        ASSERT_TRUE(ready) << "the pair and its navigation file are read";
        ASSERT_TRUE(rtklib.staticFix.fixed) << "RTKLIB fixes the pair";
        ASSERT_GT(rtklib.kinematic.size(), 1000u) << "RTKLIB positions the rover epoch by epoch";
    }
    static inline rinexstreams::ObsFile base;
    static inline RtklibSolutions rtklib;
    static inline PairRun run;
    static inline bool ready = false;
};

TEST_F(RtkRealPair, FloatSolutionAcceptsIntegersThatPlaceTheRoverWhereRtklibDoes)
{
    const Baseline& reference = rtklib.staticFix;
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    ASSERT_GT(run.acceptedAfter, 0.0) << "the float solution accepts an integer set within the 21 minutes";
    std::printf("first resolved set %.0f s after the rover's first epoch; float baseline %.3f %.3f %.3f, with the "
                "integers %.3f %.3f %.3f, RTKLIB %.3f %.3f %.3f\n",
                run.acceptedAfter, run.floatBaseline[0], run.floatBaseline[1], run.floatBaseline[2],
                run.integerBaseline[0], run.integerBaseline[1], run.integerBaseline[2], reference.xyz[0],
                reference.xyz[1], reference.xyz[2]);
    auto distance = [&](const std::array<double, 3>& a) {
        return std::hypot(a[0] - reference.xyz[0], a[1] - reference.xyz[1], a[2] - reference.xyz[2]);
    };
    // The float position is that of the last accumulation, whose ADOP the
    // acceptance allowed up to one cycle (19 cm per ambiguity): it lies within
    // half a metre. The integers it accepted place the rover, from this one
    // epoch, within 5 cm of RTKLIB's fixed static solution (single-epoch
    // phase noise, the vertical worst, and the maker's antenna correction
    // applied to a u-blox antenna); one wrong integer would move it by a
    // good part of a 19 cm cycle.
    EXPECT_LT(distance(run.floatBaseline), 0.5);
    EXPECT_LT(distance(run.integerBaseline), 0.05);
    EXPECT_GT(run.pairs, 100);
}

// After the hand-over, every fixed position against RTKLIB: its static fix
// (one position from all 21 minutes) and its kinematic fix of the same epoch.
//
// While four or more integers are held, the positions lie within 2.5 cm
// horizontally and 4 cm vertically of the static fix, and within 1.5 cm and
// 3 cm of RTKLIB's own kinematic fix of the epoch wherever that is fixed.
// RTKLIB's own kinematic fixes lie up to about 2 cm north of its static one
// on these minutes (multipath at the antennas), and ours follow them: against
// the kinematic fix of the same epoch the horizontal agreement is within a
// centimetre. The up component differs by 1-2 cm: RTKLIB weights the
// satellites by elevation and the engine does not, and the engine applies
// the maker's antenna correction to a stream of the maker's receiver, here
// carrying a u-blox antenna's phases.
//
// A loss of lock on four rover satellites at once (G1, G11, G14, G18)
// leaves three integers: as many as the unknowns, no redundancy, four
// satellites. The fixed solution goes on with them, as it does with any
// three, and ends the fixed run only when fewer than three remain; those
// positions drift to about 15 cm, and the test holds them to 20 cm.
TEST_F(RtkRealPair, FixedPositionsAgreeWithRtklibWhileTheSetHasRedundancy)
{
    ASSERT_FALSE(run.fixedBaselines.empty()) << "the fixed solution positions the rover after the hand-over";
    const auto& staticFix = rtklib.staticFix.xyz;
    struct Worst {
        double h = 0.0, v = 0.0;
        std::size_t count = 0;
        void add(const std::array<double, 3>& enu)
        {
            h = std::max(h, std::hypot(enu[0], enu[1]));
            v = std::max(v, std::abs(enu[2]));
            ++count;
        }
    };
    Worst toStatic, toKinematic, rtklibToStatic, three;
    for (std::size_t i = 0; i < run.fixedBaselines.size(); ++i) {
        const auto& f = run.fixedBaselines[i];
        const auto enu = vandtest::enuAt(base.approx, {f[0] - staticFix[0], f[1] - staticFix[1], f[2] - staticFix[2]});
        const auto k = rtklib.kinematic.find(run.fixedSeconds[i]);
        const bool kinematicFixed = k != rtklib.kinematic.end() && k->second.fixed;
        if (run.fixedSetSizes[i] < 4) {
            three.add(enu);
            continue;
        }
        toStatic.add(enu);
        if (kinematicFixed) {
            const auto& kx = k->second.xyz;
            toKinematic.add(vandtest::enuAt(base.approx, {f[0] - kx[0], f[1] - kx[1], f[2] - kx[2]}));
            rtklibToStatic.add(
                vandtest::enuAt(base.approx, {kx[0] - staticFix[0], kx[1] - staticFix[1], kx[2] - staticFix[2]}));
        }
    }
    std::size_t rtklibFixedPairs = 0;
    for (const long second : run.pairSecondsAfterFirstFix) {
        const auto k = rtklib.kinematic.find(second);
        rtklibFixedPairs += k != rtklib.kinematic.end() && k->second.fixed;
    }
    std::size_t rtklibFixed = 0;
    for (const auto& [second, b] : rtklib.kinematic)
        rtklibFixed += b.fixed;
    std::printf("fixed positions: %zu of the %zu pairs from the first fix on; RTKLIB's kinematic solution fixes %zu "
                "of the same epochs (and %zu of the rover's %zu)\n",
                run.fixedBaselines.size(), run.pairSecondsAfterFirstFix.size(), rtklibFixedPairs, rtklibFixed,
                rtklib.kinematic.size());
    std::printf("with four or more integers (%zu): to RTKLIB static worst horizontal %.3f m, vertical %.3f m; to "
                "RTKLIB kinematic (%zu epochs) %.3f m, %.3f m; RTKLIB kinematic to its static %.3f m, %.3f m\n",
                toStatic.count, toStatic.h, toStatic.v, toKinematic.count, toKinematic.h, toKinematic.v,
                rtklibToStatic.h, rtklibToStatic.v);
    std::printf("with three integers (%zu): to RTKLIB static worst horizontal %.3f m, vertical %.3f m\n", three.count,
                three.h, three.v);
    EXPECT_GE(toStatic.count, 40u);
    EXPECT_LT(toStatic.h, 0.025);
    EXPECT_LT(toStatic.v, 0.04);
    EXPECT_GE(toKinematic.count, 30u);
    EXPECT_LT(toKinematic.h, 0.015);
    EXPECT_LT(toKinematic.v, 0.03);
    EXPECT_LT(std::hypot(three.h, three.v), 0.20);
}
