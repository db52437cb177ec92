// The stream decoder of the maker's receiver, fed the byte stream of the
// receiver simulator (whose scenario is the truth) and hand-built messages.
#include "Ziduvid.h"

#include "TestData.h"
#include "ZiduvidSimulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace zidsim;
using VANDREL::Ziduvid;

namespace {

// The decoder gets a writable copy that is gone when this returns, so a message split over two
// calls is found only if the decoder keeps the earlier bytes itself. In the returned mask, bit 1
// reports measurements and bit 2 ephemerides.
unsigned char feed(Ziduvid& d, const std::string& bytes, int mode = 2)
{
    std::vector<char> copy(bytes.begin(), bytes.end());
    return d.catchMesages(copy.data(), static_cast<int>(copy.size()), mode);
}

MacmBlock block(int prn, double phase, std::uint32_t pr, int cnr, std::int32_t lock)
{
    MacmBlock b;
    b.prn = prn;
    b.phase = phase;
    b.pr = pr;
    b.cnr = cnr;
    b.lock = lock;
    return b;
}

// Values derive from the PRN so that satellites can be told apart: PRN 3 gets phase 100000003,
// pseudorange count 700000003 and cnr 43.
std::string macmOf(std::int32_t towMs, const std::vector<int>& prns)
{
    std::vector<MacmBlock> blocks;
    for (int prn : prns)
        blocks.push_back(block(prn, 1.0e8 + prn, 700000000u + static_cast<std::uint32_t>(prn), 40 + prn, 100));
    return ZiduvidSimulator::macm(towMs, 0.0f, blocks);
}

// Record k belongs to PRN k + 1. The list comes out in ascending order, so expected lists must be
// sorted too.
std::vector<int> parsedPrns(const Ziduvid& d)
{
    std::vector<int> p;
    for (int k = 0; k < 32; ++k)
        if (d.pGPSSVs[k].parsed)
            p.push_back(k + 1);
    return p;
}

} // namespace

TEST(ZiduvidStream, MeasurementsAndEphemeridesOfSimulatedStream)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    NavFile nav;
    ASSERT_TRUE(nav.load(vandtest::dataPath("rinex/brdc1820.10n")));
    Scenario sc;
    sc.epochs = 12;
    ZiduvidSimulator sim(sc, nav);
    Ziduvid d;
    int epochs = 0;
    for (std::size_t k = 0; k < sim.epochCount(); ++k) {
        const unsigned char mask = feed(d, sim.chunk(k));
        if (k == 0) {
            EXPECT_TRUE(mask & 2) << "the first second brings the ephemerides";
        }
        // Checked on the same call that fed the chunk: the measurements of an epoch must not wait
        // for the next chunk.
        ASSERT_TRUE(mask & 1) << "epoch " << k;
        ++epochs;
        const TruthEpoch& t = sim.truth()[k];
        std::vector<int> want;
        for (const TruthObs& o : t.obs) {
            want.push_back(o.prn);
            const VANDREL::GPSSatellite& s = d.pGPSSVs[o.prn - 1];
            // The simulator's time of week is in milliseconds, the record's in seconds.
            EXPECT_DOUBLE_EQ(s.rxtow, t.towMs / 1000.0);
            // The message block takes the pseudorange as an integer, so it comes back rounded;
            // phase and cnr must match as doubles.
            EXPECT_NEAR(s.C1, o.pseudorange, 0.005) << "G" << o.prn;
            EXPECT_DOUBLE_EQ(s.L1, o.phase) << "G" << o.prn;
            EXPECT_DOUBLE_EQ(s.S1, o.cnr) << "G" << o.prn;
        }
        std::sort(want.begin(), want.end());
        EXPECT_EQ(parsedPrns(d), want) << "epoch " << k;
    }
    EXPECT_EQ(epochs, sc.epochs);
    EXPECT_EQ(d.getPaseText(), "MACM");
    // Each broadcast ephemeris sits in its satellite's record.
    ASSERT_FALSE(sim.broadcast().empty());
    for (const NavRecord& b : sim.broadcast()) {
        const VANDREL::GPSSatellite& s = d.pGPSSVs[b.prn - 1];
        EXPECT_DOUBLE_EQ(s.Clock.GetToc(), b.toc) << "G" << b.prn;
        EXPECT_NEAR(s.Clock.GetAf0(), b.af0, 1e-15) << "G" << b.prn;
        EXPECT_DOUBLE_EQ(s.Orbits.GetToe(), b.toe) << "G" << b.prn;
        EXPECT_NEAR(s.Orbits.GetRootA(), b.sqrtA, 1e-6) << "G" << b.prn;
        EXPECT_TRUE(s.Orbits.GetEphPresent());
    }
    // With the loop above, this shows that no satellite beyond the broadcast ones was added.
    EXPECT_EQ(d.getGPSsatVec().size(), sim.broadcast().size());
}

TEST(ZiduvidStream, FramingCases)
{
    const std::string a = macmOf(1000, {3, 7});
    const std::string b = macmOf(2000, {9});
    std::string bad = a;
    // Flipping one bit of the last byte spoils the checksum and leaves the length and the message
    // start intact.
    bad[bad.size() - 1] = static_cast<char>(bad[bad.size() - 1] ^ 0x40);
    std::string count13 = a;
    // Byte 5 is the number of satellite blocks, 2 in the message built above.
    count13[5] = 13;
    const std::string hb = ZiduvidSimulator::hb(Calendar{}, 50.0, 30.0, 100.0, 0xE0);
    struct Case {
        // One expected mask per chunk; the parsed PRNs are compared once, after the last chunk.
        std::vector<std::string> chunks;
        std::vector<int> results;
        std::vector<int> parsed;
        const char* why;
    };
    // The trailing "x" is needed because a message is decoded only when at least one byte follows
    // it, as the second row shows. In the 2049-byte row the filler is shortened by the message and
    // this one byte, so the total is exactly 2049.
    const Case cases[] = {
        {{a.substr(0, 30), a.substr(30) + "x"}, {0, 1}, {3, 7}, "message split over two chunks"},
        {{a, "x"}, {0, 1}, {3, 7}, "message ending with the bytes so far waits for one more byte"},
        {{a + b + "x"}, {1}, {9}, "two messages in one chunk: the records hold the second"},
        {{bad + "x"}, {0}, {}, "wrong checksum"},
        {{bad + a + "x"}, {1}, {3, 7}, "bad message removed, the good one behind it decoded"},
        {{count13 + "x"}, {0}, {}, "count above 12 is not a message start"},
        {{std::string(2049 - a.size() - 1, 'q') + a + "x"}, {1}, {3, 7}, "a 2049-byte chunk keeps its message"},
        {{std::string(3000, 'q') + hb + hb + a.substr(0, 20), a.substr(20) + "x"}, {0, 1}, {3, 7},
         "undecoded messages and noise before a split message"},
    };
    for (const Case& c : cases) {
        // A new decoder for each row, so that no leftover bytes or parsed flags reach the next
        // one.
        Ziduvid d;
        for (std::size_t k = 0; k < c.chunks.size(); ++k)
            EXPECT_EQ(feed(d, c.chunks[k]), c.results[k]) << c.why << " (chunk " << k << ")";
        EXPECT_EQ(parsedPrns(d), c.parsed) << c.why;
    }
}

TEST(ZiduvidStream, TextOnlyInRoverMode)
{
    // One decoder goes through all three modes: the mask is 1 each time, and only the call with
    // mode 2 sets the text.
    Ziduvid d;
    EXPECT_EQ(feed(d, macmOf(1000, {3}) + "x", 0), 1);
    EXPECT_EQ(feed(d, macmOf(2000, {3}) + "x", 1), 1);
    EXPECT_EQ(d.getPaseText(), "");
    EXPECT_EQ(feed(d, macmOf(3000, {3}) + "x", 2), 1);
    EXPECT_EQ(d.getPaseText(), "MACM");
    EXPECT_EQ(d.pGPSSVs[2].times.size(), 3u) << "every decoded sample enters the history";
}

TEST(ZiduvidStream, EphemerisOfUnknownSatelliteChangesNoRecord)
{
    std::array<unsigned char, 72> raw{};
    raw[16] = 0x12; // toc
    Ziduvid d;
    // PRN 0 and 40 would index records -1 and 39, outside the 32 that exist for PRN 1 to 32.
    for (int prn : {0, 40}) {
        // The message is still reported as an ephemeris, although no record takes it.
        EXPECT_EQ(feed(d, ZiduvidSimulator::bf(prn, raw) + "x"), 2) << prn;
    }
    // Both unknown satellites do enter this list, so its size alone does not tell how many records
    // hold an ephemeris.
    EXPECT_EQ(d.getGPSsatVec().size(), 2u);
    for (int k = 0; k < 32; ++k)
        EXPECT_FALSE(d.pGPSSVs[k].Orbits.GetEphPresent()) << k;
}
