// The base + rover simulator checked against RTKLIB: convbin decodes the
// base's RTCM 3 stream and the rover's RTCM 3 twin to the simulated values,
// and rnx2rtkp fixes the simulated baseline, so the engine's tests rest on a
// simulator that a real peer agrees with.
#include "ProcessRun.h"
#include "RinexObsLite.h"
#include "RtkPairSimulator.h"
#include "TestData.h"
#include "ZidSimNav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace {

void writeFile(const std::filesystem::path& p, const std::string& bytes)
{
    // Binary mode matters because the stream is raw RTCM: on a platform that translates newlines,
    // a 0x0A byte inside a frame would be expanded and the frame's checksum would fail. The file
    // is flushed and closed when f goes out of scope, so a program started after the call sees all
    // of it.
    std::ofstream f(p, std::ios::binary);
    f << bytes;
}

// convbin's RINEX of one RTCM 3 stream of 2010-07-01.
vandtest::ObsFile convbinObs(const std::filesystem::path& dir, const std::string& name, const std::string& stream)
{
    writeFile(dir / (name + ".rtcm3"), stream);
    std::string out;
    // RTCM 3 GPS observation messages carry the time of week but no week number, so -tr supplies
    // the approximate date. RINEX 2.10 output gives the two-character type names C1 and L1 that
    // are looked up later. 2>&1 puts the program's error text into out, which the check below
    // prints.
    const int rc = vandtest::runInDir(dir,
                                      "convbin -r rtcm3 -v 2.10 -od -os -tr 2010/07/01 00:00:00 -o " + name + ".obs " +
                                          name + ".rtcm3 2>&1",
                                      out);
    // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
    // returning void.
    EXPECT_EQ(rc, 0) << out;
    return vandtest::readRinexObs((dir / (name + ".obs")).string());
}

// The returned position also indexes each satellite's row of values. A type that is absent gives
// -1, which callers must rule out before casting to an unsigned index.
int typeIndex(const vandtest::ObsFile& f, const std::string& t)
{
    for (std::size_t i = 0; i < f.types.size(); ++i)
        if (f.types[i] == t)
            return static_cast<int>(i);
    return -1;
}

// Checks a decoded file against the simulated values of one receiver. RINEX
// keeps 3 decimals; the rover's RTCM twin adds the 1004 steps (0.02 m code,
// 0.0005 m phase) to the values of its own stream (0.01 m code, exact phase).
void expectDecodedAsSimulated(const vandtest::ObsFile& f, const rtksim::RtkPairSimulator& sim, bool base)
{
    // Half of the last RINEX decimal is 0.0005 m. The rover adds half of the 0.02 m code step,
    // 0.01 m, giving 0.0105; both bounds leave 0.0001 m of margin.
    const double codeTol = base ? 0.0006 : 0.0106;
    // Phases are compared in cycles, so half of the 0.0005 m step is divided by the L1 wavelength:
    // 0.00025 / 0.1903 is about 0.0013 cycles, and with the RINEX rounding the rover's bound is
    // about 0.0018.
    const double phaseTol = base ? 0.0006 : 0.0005 + 0.00025 / 0.19029367279836487 + 1e-6;
    const int c1 = typeIndex(f, "C1"), l1 = typeIndex(f, "L1");
    ASSERT_GE(c1, 0);
    ASSERT_GE(l1, 0);
    // Epochs are paired by index below, so a missing or extra one must stop the comparison here.
    ASSERT_EQ(f.epochs.size(), sim.epochCount());
    for (std::size_t k = 0; k < sim.epochCount(); ++k) {
        const rtksim::EpochTruth& t = sim.truth()[k];
        const vandtest::ObsEpoch& e = f.epochs[k];
        EXPECT_NEAR(e.sow, (base ? t.baseTowMs : t.roverTowMs) / 1000.0, 1e-6) << k;
        std::size_t tracked = 0;
        for (const rtksim::SatTruth& s : t.sats) {
            if (!(base ? s.base : s.rover))
                continue;
            ++tracked;
            auto it = e.sats.find(s.prn);
            ASSERT_NE(it, e.sats.end()) << "epoch " << k << " G" << s.prn;
            EXPECT_NEAR(it->second[static_cast<std::size_t>(c1)], base ? s.prBase : s.prRover, codeTol) << k;
            EXPECT_NEAR(it->second[static_cast<std::size_t>(l1)], base ? s.phaseBase : s.phaseRover, phaseTol) << k;
        }
        // The loop has already found every tracked satellite in the file, so equal counts rule out
        // additional ones.
        EXPECT_EQ(e.sats.size(), tracked) << k;
    }
}

struct Fix {
    std::array<double, 3> xyz{};
    // RTKLIB's quality flag, where 1 means fixed integers. It stays 0 when a line cannot be parsed
    // up to this column, so such a line never counts as fixed.
    int q = 0;
};

// rnx2rtkp's kinematic L1 solution of the simulated pair with the base at its
// simulated antenna.
std::vector<Fix> rtklibFixes(const std::filesystem::path& dir, const rtksim::RtkPairSimulator& sim)
{
    {
        // The enclosing block closes the configuration before rnx2rtkp is started; otherwise the
        // program could read an incomplete file.
        std::ofstream conf(dir / "rtk.conf");
        conf << "pos1-posmode=kinematic\npos1-frequency=l1\npos1-soltype=forward\npos1-elmask=10\n"
                "pos1-ionoopt=off\npos1-tropopt=saas\npos1-navsys=1\npos2-armode=continuous\n"
                "pos2-arthres=3\nout-solformat=xyz\nant2-postype=xyz\n";
        char pos[128];
        std::snprintf(pos, sizeof pos, "ant2-pos1=%.4f\nant2-pos2=%.4f\nant2-pos3=%.4f\n", sim.baseXyz()[0],
                      sim.baseXyz()[1], sim.baseXyz()[2]);
        conf << pos;
    }
    std::string out;
    // rnx2rtkp takes the first observation file as the rover and the second as the base. Both must
    // already be in dir, left there by convbinObs.
    const int rc = vandtest::runInDir(dir,
                                      "rnx2rtkp -k rtk.conf -o rover.pos rover.obs base.obs " +
                                          vandtest::dataPath("rinex/brdc1820.10n") + " 2>&1",
                                      out);
    EXPECT_EQ(rc, 0) << out;
    std::vector<Fix> fixes;
    std::ifstream in(dir / "rover.pos");
    std::string line;
    while (std::getline(in, line)) {
        // Lines starting with % are the solution file's header.
        if (line.empty() || line[0] == '%')
            continue;
        std::istringstream s(line);
        std::string date, time;
        Fix f;
        s >> date >> time >> f.xyz[0] >> f.xyz[1] >> f.xyz[2] >> f.q;
        fixes.push_back(f);
    }
    return fixes;
}

} // namespace

TEST(RtkPairSimulator, RtklibDecodesBothStreamsAndFixesTheSimulatedBaseline)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    VAND_REQUIRE_PROGRAM("convbin");
    VAND_REQUIRE_PROGRAM("rnx2rtkp");
    zidsim::NavFile nav;
    ASSERT_TRUE(nav.load(vandtest::dataPath("rinex/brdc1820.10n")));

    struct Case {
        std::array<double, 3> enu;
        std::array<double, 3> velocity;
        double roverFraction;
        const char* why;
    } cases[] = {
        {{1000.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 0.0, "1 km static, whole seconds"},
        {{6000.0, -7000.0, 15.0}, {0.0, 0.0, 0.0}, 0.137, "9 km static, rover off the second"},
        {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 0.0, "zero baseline"},
        {{200.0, 300.0, 0.0}, {1.5, -0.5, 0.01}, 0.0, "kinematic rover"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        rtksim::PairScenario sc;
        sc.epochs = 120;
        sc.baselineEnu = c.enu;
        sc.roverVelocityEnu = c.velocity;
        sc.roverFraction = c.roverFraction;
        rtksim::RtkPairSimulator sim(sc, nav);
        const auto dir = vandtest::makeTempDir("rtksim");

        // These two calls also produce the base.obs and rover.obs that rtklibFixes reads, so they
        // have to come first.
        expectDecodedAsSimulated(convbinObs(dir, "base", sim.baseStream()), sim, true);
        expectDecodedAsSimulated(convbinObs(dir, "rover", sim.roverRtcmStream()), sim, false);

        const std::vector<Fix> fixes = rtklibFixes(dir, sim);
        // Float solutions are listed too, so one line per epoch is expected and index k addresses
        // the same epoch in fixes and in the truth.
        ASSERT_EQ(fixes.size(), sim.epochCount());
        int fixed = 0;
        for (std::size_t k = 0; k < fixes.size(); ++k) {
            if (fixes[k].q != 1)
                continue;
            ++fixed;
            const auto& truth = sim.truth()[k].roverXyz;
            const double d = std::hypot(fixes[k].xyz[0] - truth[0], fixes[k].xyz[1] - truth[1], fixes[k].xyz[2] - truth[2]);
            EXPECT_LT(d, 0.02) << "epoch " << k << ": RTKLIB's fixed position lies " << d << " m from the simulated antenna";
        }
        // RTKLIB needs a few epochs to validate its first fix; after that it
        // must hold the fix on a clean simulated sky.
        EXPECT_GE(fixed, 100) << fixed << " of " << fixes.size() << " epochs fixed";
    }
}

TEST(RtkPairSimulator, DoubleDifferenceIntegersFollowSlipsAndOutages)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    zidsim::NavFile nav;
    ASSERT_TRUE(nav.load(vandtest::dataPath("rinex/brdc1820.10n")));
    rtksim::PairScenario sc;
    sc.epochs = 30;
    // A run without slips or outages, used to pick satellites and later as the reference for the
    // phase jump.
    rtksim::RtkPairSimulator plain(sc, nav);
    auto sats = plain.truth()[0].sats;
    ASSERT_GE(sats.size(), 6u);
    std::sort(sats.begin(), sats.end(), [](const auto& a, const auto& b) { return a.elevation > b.elevation; });
    const int ref = sats[0].prn, other = sats[1].prn, third = sats[2].prn;

    // A slip takes effect at its own epoch: the integer at 9 is still the old one, the one at 10
    // has moved.
    sc.slips = {{rtksim::Receiver::Rover, other, 10, 3}, {rtksim::Receiver::Base, ref, 20, -2}};
    sc.outages = {{rtksim::Receiver::Rover, third, 5, 8}};
    rtksim::RtkPairSimulator sim(sc, nav);
    const long long before = sim.ddInteger(9, ref, other);
    EXPECT_EQ(sim.ddInteger(10, ref, other), before + 3) << "rover slip of +3 on the satellite";
    // The reference's base count falls by 2, so ref_r - ref_b rises by 2 and the double difference
    // falls by 2, leaving a net change of +1 since epoch 9.
    EXPECT_EQ(sim.ddInteger(20, ref, other), before + 3 - 2) << "base slip of -2 on the reference: (p_r - p_b) - (ref_r - ref_b) drops by 2";
    EXPECT_THROW(sim.ddInteger(6, ref, third), std::out_of_range) << "not tracked by the rover";
    for (const rtksim::SatTruth& s : sim.truth()[6].sats) {
        if (s.prn == third) {
            EXPECT_FALSE(s.rover);
        }
    }
    // The slip shows in the stream as a restarted lock time and a jump of the
    // phase by whole cycles against the unslipped run.
    for (std::size_t k : {9u, 10u})
        for (std::size_t i = 0; i < sim.truth()[k].sats.size(); ++i)
            if (sim.truth()[k].sats[i].prn == other) {
                // The same index i is used in both runs, which relies on their listing the
                // satellites in the same order. Only the rover's slip at epoch 10 can show here,
                // since the base's comes at 20.
                const double jump = sim.truth()[k].sats[i].phaseRover - plain.truth()[k].sats[i].phaseRover;
                EXPECT_NEAR(jump, k == 10 ? 3.0 : 0.0, 1e-6);
            }
}
