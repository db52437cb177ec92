// The engine on a real base and rover pair: two u-blox receivers on a static
// survey, 0.3 m apart (the 12 m by which the base's header position and its
// single-point average differ is the base's own position error, not the
// baseline). The base RINEX goes in as RTCM 3 (1006 + 1004), the rover RINEX
// as the maker's receiver stream, both fed to RTK::preprocess in time order;
// RTKLIB's rnx2rtkp gives the reference baseline of the same files with the
// same base coordinates.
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
#include <sstream>

using VANDREL::RTK;

namespace {

struct Baseline {
    std::array<double, 3> xyz{};
    bool fixed = false;
};

// RTKLIB's static L1 solution of the pair, the base held at `base`.
Baseline rtklibStatic(const std::array<double, 3>& base)
{
    Baseline out;
    const auto dir = vandtest::makeTempDir("rtk_real");
    {
        std::ifstream in(vandtest::dataPath("rtk/static_l1.conf"));
        std::ofstream conf(dir / "static.conf");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("ant2-postype", 0) != 0)
                conf << line << "\n";
        char pos[160];
        std::snprintf(pos, sizeof pos, "ant2-postype=xyz\nant2-pos1=%.4f\nant2-pos2=%.4f\nant2-pos3=%.4f\n", base[0],
                      base[1], base[2]);
        conf << pos;
    }
    std::string printed;
    const std::string d = vandtest::dataPath("rtk/");
    if (vandtest::runInDir(dir,
                           "rnx2rtkp -k static.conf -o rover.pos " + d + "rover_20181004.obs " + d +
                               "base_20181004.obs " + d + "base_20181004.nav " + d + "rover_20181004.nav 2>&1",
                           printed) != 0)
        return out;
    std::ifstream pos(dir / "rover.pos");
    std::string line, last;
    while (std::getline(pos, line))
        if (!line.empty() && line[0] != '%')
            last = line;
    std::istringstream s(last);
    std::string date, time;
    int q = 0;
    s >> date >> time >> out.xyz[0] >> out.xyz[1] >> out.xyz[2] >> q;
    for (int i = 0; i < 3; ++i)
        out.xyz[static_cast<std::size_t>(i)] -= base[static_cast<std::size_t>(i)];
    out.fixed = q == 1;
    return out;
}

} // namespace

struct PairRun {
    double acceptedAfter = -1.0;             // s after the rover's first epoch
    std::array<double, 3> floatBaseline{};   // at acceptance
    std::array<double, 3> integerBaseline{}; // the accepted integers' position at acceptance
    std::vector<std::array<double, 3>> fixedBaselines; // every fixed position after the hand-over
    std::vector<std::size_t> fixedSetSizes;  // integers held for each of them
    int pairs = 0;                           // pairs reported
    int pairsAfterFirstFix = 0;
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
        }
        if (fixedOnce)
            ++run.pairsAfterFirstFix;
    }
    return run;
}

TEST(RtkRealPair, FloatBaselineAgreesWithRtklibsFixedStaticSolution)
{
    VAND_REQUIRE_DATA("rtk/rover_20181004.obs");
    VAND_REQUIRE_PROGRAM("rnx2rtkp");
    const rinexstreams::ObsFile base = rinexstreams::readObs(vandtest::dataPath("rtk/base_20181004.obs"));
    const rinexstreams::ObsFile rover = rinexstreams::readObs(vandtest::dataPath("rtk/rover_20181004.obs"));
    zidsim::NavFile nav;
    ASSERT_TRUE(base.ok && rover.ok);
    ASSERT_TRUE(nav.load(vandtest::dataPath("rtk/rover_20181004.nav")));
    const Baseline reference = rtklibStatic(base.approx);
    ASSERT_TRUE(reference.fixed) << "RTKLIB fixes the pair";

    const PairRun run = runRealPair(base, rover, nav);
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

    // After the hand-over, the fixed positions against RTKLIB's static fix.
    // While four or more integers are held they lie within 2.5 cm
    // horizontally and 4 cm vertically: one epoch of phase noise, and the
    // maker's antenna correction applied to the rover's u-blox antenna (up to
    // 1 cm at low elevations), which leaves a steady 1.5-2 cm to the north.
    // When a loss of lock on four rover satellites at once leaves three
    // integers (no redundancy, the geometry of four satellites), the Parts
    // still call the positions fixed; they drift to about 15 cm (3D), and
    // the test holds them to 20 cm until the solution restarts.
    ASSERT_FALSE(run.fixedBaselines.empty()) << "the fixed solution positions the rover after the hand-over";
    const double lat = std::atan2(base.approx[2], std::hypot(base.approx[0], base.approx[1]));
    const double lon = std::atan2(base.approx[1], base.approx[0]);
    double worstH = 0.0, worstV = 0.0, worstThree = 0.0;
    std::size_t withRedundancy = 0;
    for (std::size_t i = 0; i < run.fixedBaselines.size(); ++i) {
        const auto& f = run.fixedBaselines[i];
        const double dx = f[0] - reference.xyz[0], dy = f[1] - reference.xyz[1], dz = f[2] - reference.xyz[2];
        const double e = -std::sin(lon) * dx + std::cos(lon) * dy;
        const double n = -std::sin(lat) * std::cos(lon) * dx - std::sin(lat) * std::sin(lon) * dy + std::cos(lat) * dz;
        const double u = std::cos(lat) * std::cos(lon) * dx + std::cos(lat) * std::sin(lon) * dy + std::sin(lat) * dz;
        if (run.fixedSetSizes[i] >= 4) {
            ++withRedundancy;
            worstH = std::max(worstH, std::hypot(e, n));
            worstV = std::max(worstV, std::abs(u));
        } else {
            worstThree = std::max(worstThree, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
    }
    std::printf("fixed positions: %zu of the %d pairs from the first fix on (RTKLIB kinematic: 869 of 1201 epochs); "
                "%zu with four or more integers: worst horizontal %.3f m, vertical %.3f m; with three: worst %.3f m\n",
                run.fixedBaselines.size(), run.pairsAfterFirstFix, withRedundancy, worstH, worstV, worstThree);
    EXPECT_GE(withRedundancy, 40u);
    EXPECT_LT(worstH, 0.025);
    EXPECT_LT(worstV, 0.04);
    EXPECT_LT(worstThree, 0.20);
}
