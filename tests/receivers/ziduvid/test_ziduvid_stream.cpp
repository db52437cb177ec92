// The stream decoder of the maker's receiver, fed the byte stream of the
// receiver simulator (whose scenario is the truth) and hand-built messages.
#include "streams/RTCM.h"
#include "receivers/ziduvid/Ziduvid.h"

#include "gnss/EphemerisStore.h"

#include "StoredEphemerides.h"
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

// Copies the bytes into a writable buffer, as the decoder takes a non-const pointer. The result is
// a bit mask: 1 for a decoded measurement epoch, 2 for an ephemeris, 0 when nothing was completed.
// An empty string makes a call with zero bytes, which still lets the decoder go on with bytes it
// holds from earlier calls.
unsigned char feed(Ziduvid& d, const std::string& bytes, int mode = 2)
{
    std::vector<char> copy(bytes.begin(), bytes.end());
    return d.catchMesages(copy.data(), static_cast<int>(copy.size()), mode);
}

// Sets five fields and leaves the rest of MacmBlock at its initial state.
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

// Builds one measurement message whose values depend on the satellite number, so a mix-up between
// satellites would show. PRN 3 gets phase 100000003, pseudorange count 700000003 and cnr 43.
std::string macmOf(std::int32_t towMs, const std::vector<int>& prns)
{
    std::vector<MacmBlock> blocks;
    for (int prn : prns)
        blocks.push_back(block(prn, 1.0e8 + prn, 700000000u + static_cast<std::uint32_t>(prn), 40 + prn, 100));
    return ZiduvidSimulator::macm(towMs, 0.0f, blocks);
}

// Slot k of pGPSSVs belongs to PRN k + 1. Walking the slots upward gives an ascending list, so
// expected lists must be ascending too.
std::vector<int> parsedPrns(const Ziduvid& d)
{
    std::vector<int> p;
    for (int k = 0; k < 32; ++k)
        if (d.pGPSSVs[k].parsed)
            p.push_back(k + 1);
    return p;
}

} // namespace

// Chunk k of the simulator and entry k of its truth describe the same epoch. Each chunk is fed in
// one call and the satellite records are read before the next one overwrites them.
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
        // Fatal, because without a new epoch the comparisons below would read records left from an
        // earlier one.
        ASSERT_TRUE(mask & 1) << "epoch " << k;
        ++epochs;
        const TruthEpoch& t = sim.truth()[k];
        std::vector<int> want;
        for (const TruthObs& o : t.obs) {
            want.push_back(o.prn);
            const VANDREL::GPSSatellite& s = d.pGPSSVs[o.prn - 1];
            EXPECT_DOUBLE_EQ(s.rxtow, t.towMs / 1000.0);
            // The pseudorange travels as an integer count, so it comes back rounded and needs a
            // tolerance; phase and cnr are expected to survive unchanged.
            EXPECT_NEAR(s.C1, o.pseudorange, 0.005) << "G" << o.prn;
            EXPECT_DOUBLE_EQ(s.L1, o.phase) << "G" << o.prn;
            EXPECT_DOUBLE_EQ(s.S1, o.cnr) << "G" << o.prn;
        }
        // The truth may list satellites in another order than parsedPrns does. Comparing whole
        // lists also proves that a satellite missing from this epoch no longer has its parsed flag
        // set.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(parsedPrns(d), want) << "epoch " << k;
    }
    EXPECT_EQ(epochs, sc.epochs);
    EXPECT_EQ(d.getPaseText(), "MACM");
    // Each broadcast ephemeris sits in its satellite's record.
    ASSERT_FALSE(sim.broadcast().empty());
    // There is one record slot per satellite, so this loop holds only while the short scenario
    // broadcasts a single ephemeris for each. A second one with a new toc would replace the first
    // and fail the check; the store size compared below rests on the same condition.
    for (const NavRecord& b : sim.broadcast()) {
        const VANDREL::GPSSatellite& s = d.pGPSSVs[b.prn - 1];
        EXPECT_DOUBLE_EQ(s.Clock.GetToc(), b.toc) << "G" << b.prn;
        EXPECT_NEAR(s.Clock.GetAf0(), b.af0, 1e-15) << "G" << b.prn;
        EXPECT_DOUBLE_EQ(s.Orbits.GetToe(), b.toe) << "G" << b.prn;
        EXPECT_NEAR(s.Orbits.GetRootA(), b.sqrtA, 1e-6) << "G" << b.prn;
        EXPECT_TRUE(s.Orbits.GetEphPresent());
    }
    EXPECT_EQ(d.getGPSsatVec().size(), sim.broadcast().size());
}

// Checks where the decoder finds message starts and ends, and what it keeps between calls. The
// byte "x" after a message matters: a message that ends exactly with the received bytes is not
// decoded until one more byte arrives.
TEST(ZiduvidStream, FramingCases)
{
    const std::string a = macmOf(1000, {3, 7});
    const std::string b = macmOf(2000, {9});
    std::string bad = a;
    // XOR with 0x40 changes the last byte whatever its value, while the message keeps its length
    // and its start.
    bad[bad.size() - 1] = static_cast<char>(bad[bad.size() - 1] ^ 0x40);
    std::string count13 = a;
    // 13 is the first count past the limit of 12.
    count13[5] = 13;
    const std::string hb = ZiduvidSimulator::hb(Calendar{}, 50.0, 30.0, 100.0, 0xE0);
    // results[k] is the mask expected from the call with chunks[k], so both lists need the same
    // length. The parsed list is compared once, after the last chunk.
    struct Case {
        std::vector<std::string> chunks;
        std::vector<int> results;
        std::vector<int> parsed;
        const char* why;
    };
    // The third and fourth cases share their bytes: after one call the records show 3 and 7, and
    // an empty call then decodes the second message and leaves just 9. In the 2049-byte case the
    // filler is sized so that filler, message and "x" add up to exactly 2049. The last case starts
    // with over 3000 bytes, and the 20 bytes of the split message at their end must still be there
    // for the next call.
    const Case cases[] = {
        {{a.substr(0, 30), a.substr(30) + "x"}, {0, 1}, {3, 7}, "message split over two chunks"},
        {{a, "x"}, {0, 1}, {3, 7}, "message ending with the bytes so far waits for one more byte"},
        {{a + b + "x"}, {1}, {3, 7}, "two messages in one chunk: the call stops behind the first"},
        {{a + b + "x", "", ""}, {1, 1, 0}, {9}, "a call with no bytes takes the second, then nothing is left"},
        {{"", a + "x"}, {0, 1}, {3, 7}, "a call with no bytes on an empty decoder completes nothing"},
        {{bad + "x"}, {0}, {}, "wrong checksum"},
        {{bad + a + "x"}, {1}, {3, 7}, "bad message removed, the good one behind it decoded"},
        {{count13 + "x"}, {0}, {}, "count above 12 is not a message start"},
        {{std::string(2049 - a.size() - 1, 'q') + a + "x"}, {1}, {3, 7}, "a 2049-byte chunk keeps its message"},
        {{std::string(3000, 'q') + hb + hb + a.substr(0, 20), a.substr(20) + "x"}, {0, 1}, {3, 7},
         "undecoded messages and noise before a split message"},
    };
    for (const Case& c : cases) {
        // A new decoder for each case, so that held bytes and parsed flags do not carry over.
        Ziduvid d;
        for (std::size_t k = 0; k < c.chunks.size(); ++k)
            EXPECT_EQ(feed(d, c.chunks[k]), c.results[k]) << c.why << " (chunk " << k << ")";
        EXPECT_EQ(parsedPrns(d), c.parsed) << c.why;
    }
}

// Modes 0 and 1 decode the epoch but leave the text empty; mode 2 also writes the message name.
// One decoder serves all three calls, so the "x" of one call comes ahead of the next message in
// the stream and has to be skipped.
TEST(ZiduvidStream, TextOnlyInRoverMode)
{
    Ziduvid d;
    EXPECT_EQ(feed(d, macmOf(1000, {3}) + "x", 0), 1);
    EXPECT_EQ(feed(d, macmOf(2000, {3}) + "x", 1), 1);
    EXPECT_EQ(d.getPaseText(), "");
    EXPECT_EQ(feed(d, macmOf(3000, {3}) + "x", 2), 1);
    EXPECT_EQ(d.getPaseText(), "MACM");
    // Index 2 is PRN 3. Three samples, at 1000, 2000 and 3000 ms, show that the history grows in
    // modes 0 and 1 as well.
    EXPECT_EQ(d.pGPSSVs[2].times.size(), 3u) << "every decoded sample enters the history";
}

TEST(ZiduvidStream, EphemerisOfUnknownSatelliteChangesNoRecord)
{
    std::array<unsigned char, 72> raw{};
    // High byte of a big-endian toc: 0x1200 is 4608, and in units of 16 s that is 73728 s.
    raw[16] = 0x12; // toc
    Ziduvid d;
    // Both numbers fall outside the 32 record slots: 0 would give index -1 and 40 index 39. The
    // message still counts as decoded and enters the store under its own number, hence two entries
    // there and no slot marked.
    for (int prn : {0, 40}) {
        EXPECT_EQ(feed(d, ZiduvidSimulator::bf(prn, raw) + "x"), 2) << prn;
    }
    EXPECT_EQ(d.getGPSsatVec().size(), 2u);
    for (int k = 0; k < 32; ++k)
        EXPECT_FALSE(d.pGPSSVs[k].Orbits.GetEphPresent()) << k;
}

// Twelve hours of the simulated receiver, 30 s epochs from Saturday 18:00
// over the end of the week: every ephemeris is sent as it becomes current,
// an hour before its time of clock. After every epoch the ephemeris each
// satellite would take from the store (the newest at or before the epoch)
// is the one it takes from all the receiver broadcast, and no satellite
// keeps more than the one in use and the next.
TEST(ZiduvidStream, NormalStreamKeepsWhatItsEpochsCanSelect)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    NavFile nav;
    ASSERT_TRUE(nav.load(vandtest::dataPath("rinex/brdc1820.10n")));
    // 216000 s is 60 hours.
    nav.shiftSeconds(216000.0); // a sky for the end of the week
    Scenario sc;
    // 583200 s is 6 days and 18 hours into the week. The week ends at 604800 s, 21600 s later,
    // which is epoch 720 at 30 s steps; 1441 epochs span 12 hours with both ends included.
    sc.startTow = 583200.0;
    sc.interval = 30.0;
    sc.epochs = 1441;
    ZiduvidSimulator sim(sc, nav);
    // Reference list of everything broadcast over the whole run. It may already hold ephemerides
    // not yet sent at a given epoch; the lookup ignores those with a time of clock after the
    // epoch.
    std::vector<vandtest::StoredToc> all;
    for (const NavRecord& b : sim.broadcast())
        all.push_back({static_cast<unsigned>(b.prn), b.week, b.toc});
    Ziduvid d;
    // -1 means not yet determined. The offset is taken once, from the first stored ephemeris, and
    // must be a multiple of 1024: a simulated week 1590 resolved as 2614 gives 1024.
    long weekOffset = -1; // the decoder resolves the 10-bit week by the computer's date
    std::size_t turned = 0;
    for (std::size_t k = 0; k < sim.epochCount(); ++k) {
        ASSERT_TRUE(feed(d, sim.chunk(k)) & 1) << "epoch " << k;
        const TruthEpoch& t = sim.truth()[k];
        std::vector<vandtest::StoredToc> stored = vandtest::storedTocs(d.getGPSsatVec(), d.getSatOrbitVec());
        ASSERT_FALSE(stored.empty());
        if (weekOffset < 0) {
            const auto first = std::find_if(all.begin(), all.end(), [&](const vandtest::StoredToc& e) {
                return e.prn == stored.front().prn && e.toc == stored.front().toc;
            });
            // Must stay ahead of the next line, which dereferences the iterator.
            ASSERT_NE(first, all.end());
            weekOffset = stored.front().week - first->week;
            ASSERT_EQ(weekOffset % 1024, 0);
        }
        // Puts the stored weeks on the simulator's numbering, so that the lookups can order
        // entries across the end of the week and compare with the reference list.
        for (vandtest::StoredToc& e : stored)
            e.week -= weekOffset;
        const double tow = t.towMs / 1000.0;
        // Epochs 720 to 1440 fall in the next week, 721 in number, which is why the final check
        // asks for more than 700.
        turned += t.week > sc.week ? 1 : 0;
        for (const TruthObs& o : t.obs) {
            const auto p = static_cast<unsigned>(o.prn);
            EXPECT_EQ(vandtest::nearestBefore(stored, p, t.week, tow), vandtest::nearestBefore(all, p, t.week, tow))
                << "G" << o.prn << " epoch " << k;
        }
        // Checked at every epoch, so an excess that is cleared up later would still be noticed.
        EXPECT_LE(vandtest::mostPerPrn(d.getGPSsatVec()), 2u) << "epoch " << k;
    }
    EXPECT_GT(turned, 700u) << "the stream runs on in the next week";
    EXPECT_GT(all.size(), 60u);
}

// A corrupt or hostile stream of 20,000 "@@Bf" messages of every satellite
// number the byte can hold, with ever new times of clock: the store stays
// within its bound per number, with or without epochs in between.
TEST(ZiduvidStream, HostileEphemerisStreamKeepsTheStoreBounded)
{
    for (bool epochs : {false, true}) {
        SCOPED_TRACE(epochs ? "a MACM at 302400 s after every 100 messages" : "no epochs");
        Ziduvid d;
        std::size_t largest = 0;
        for (unsigned n = 0; n < 20000; ++n) {
            std::array<unsigned char, 72> raw{};
            // The 256 satellite numbers of one round share a toc, and each round moves it by 131
            // units, or 2096 s. Message 300 is in round 1: toc 131, bytes 0x00 and 0x83. The last
            // round, 78, reaches 10218, below the 37800 units of a week, so no toc repeats for a
            // satellite number.
            const unsigned toc = (n / 256 * 131) % 37800; // 16 s units
            raw[16] = static_cast<unsigned char>(toc >> 8);
            raw[17] = static_cast<unsigned char>(toc & 0xFF);
            std::string bytes = ZiduvidSimulator::bf(static_cast<int>(n % 256), raw);
            if (epochs && n % 100 == 99)
                bytes += macmOf(302400000, {3});
            feed(d, bytes + "x");
            // Calls without bytes work through what the decoder still holds, until one brings no
            // further epoch.
            while (d.catchMesages(nullptr, 0, 2) & 1) {
            }
            // Samples the size 40 times, the last at message 19999, so the final state is
            // included.
            if (n % 500 == 499)
                largest = std::max(largest, d.getGPSsatVec().size());
        }
        EXPECT_LE(largest, 256 * VANDREL::ephemerisstore::PerPrn);
        EXPECT_LE(vandtest::mostPerPrn(d.getGPSsatVec()), VANDREL::ephemerisstore::PerPrn);
        // Clock and orbit data sit in two vectors that storedTocs reads together, so removing an
        // entry from one must remove its partner from the other.
        EXPECT_EQ(d.getGPSsatVec().size(), d.getSatOrbitVec().size());
    }
}

// The live encoder's 1019 and 1006 frames decode here field for field: the
// ephemeris equals the one decoded from the same "@@Bf"; the antenna
// reference point plus the antenna height up the local vertical (as an RTCM 3
// consumer takes DF025-DF028) is the "@@Hb" antenna position.
TEST(ZiduvidStream, LiveEncoderFramesDecodeInRtcmDecoder)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    NavFile nav;
    ASSERT_TRUE(nav.load(vandtest::dataPath("rinex/brdc1820.10n")));
    ASSERT_GT(nav.records().size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        // Takes records 0, 7 and 14, wrapped for a short file: with 4 records it would be 0, 3 and
        // 2.
        const NavRecord& rec = nav.records()[k * 7 % nav.records().size()];
        std::string bf = ZiduvidSimulator::bf(rec.prn, ZiduvidSimulator::encodeEphemeris(rec));
        Ziduvid z;
        ASSERT_EQ(feed(z, bf + "x"), 2);
        // An RTCM 3 frame has a 3-byte header and a 3-byte CRC; message 1019 carries 61 bytes
        // between them, 67 in all.
        std::vector<char> frame(67);
        z.Bf2rtcm1019(bf.data(), frame.data(), 0);
        VANDREL::RTCM r;
        // One byte behind the frame, like the "x" after the receiver's messages.
        frame.push_back(0);
        ASSERT_EQ(r.catchMessages(frame.data(), static_cast<int>(frame.size()), 0), 2) << "G" << rec.prn;
        const VANDREL::SatParameters a = z.getGPSsat(), b = r.getGPSsat();
        const VANDREL::OrbitalParameters oa = z.getSatOrbit(), ob = r.getSatOrbit();
        const std::string why = "G" + std::to_string(rec.prn);
        EXPECT_EQ(a.GetPRN(), b.GetPRN()) << why;
        EXPECT_EQ(a.Getwn(), b.Getwn()) << why;
        EXPECT_EQ(a.GetURA(), b.GetURA()) << why;
        EXPECT_EQ(a.GetL2codes(), b.GetL2codes()) << why;
        EXPECT_EQ(a.GetL2Pdata(), b.GetL2Pdata()) << why;
        EXPECT_EQ(a.GetSVhealth(), b.GetSVhealth()) << why;
        // Exact equality of doubles is intended: both decoders must recover the same integers and
        // scale them alike.
        EXPECT_EQ(a.GetAf0(), b.GetAf0()) << why;
        EXPECT_EQ(a.GetAf1(), b.GetAf1()) << why;
        EXPECT_EQ(a.GetAf2(), b.GetAf2()) << why;
        EXPECT_EQ(a.GetToc(), b.GetToc()) << why;
        EXPECT_EQ(a.GetTgd(), b.GetTgd()) << why;
        EXPECT_EQ(a.GetIODC(), b.GetIODC()) << why;
        EXPECT_EQ(oa.GetRootA(), ob.GetRootA()) << why;
        EXPECT_EQ(oa.GetdN(), ob.GetdN()) << why;
        EXPECT_EQ(oa.GetPerigee(), ob.GetPerigee()) << why;
        EXPECT_EQ(oa.GetIdot(), ob.GetIdot()) << why;
        EXPECT_EQ(oa.GetOmegaDot(), ob.GetOmegaDot()) << why;
        EXPECT_EQ(oa.GetCrc(), ob.GetCrc()) << why;
        EXPECT_EQ(oa.GetIo(), ob.GetIo()) << why;
        EXPECT_EQ(oa.GetCis(), ob.GetCis()) << why;
        EXPECT_EQ(oa.GetOmega0(), ob.GetOmega0()) << why;
        EXPECT_EQ(oa.GetCic(), ob.GetCic()) << why;
        EXPECT_EQ(oa.GetToe(), ob.GetToe()) << why;
        EXPECT_EQ(oa.GetCus(), ob.GetCus()) << why;
        EXPECT_EQ(oa.GetE(), ob.GetE()) << why;
        EXPECT_EQ(oa.GetCuc(), ob.GetCuc()) << why;
        EXPECT_EQ(oa.GetMo(), ob.GetMo()) << why;
        EXPECT_EQ(oa.GetCrs(), ob.GetCrs()) << why;
        EXPECT_EQ(oa.GetFitInterval(), ob.GetFitInterval()) << why;
        EXPECT_EQ(oa.GetIODE(), ob.GetIODE()) << why;
        // The two decoders could agree on a wrong value, so two fields are also compared with the
        // navigation record itself.
        EXPECT_NEAR(b.GetAf0(), rec.af0, 1e-12) << why;
        EXPECT_NEAR(ob.GetRootA(), rec.sqrtA, 1e-6) << why;
    }

    // "@@Hb" at 50.45 N, 30.52 E, 180.00 m; antenna height 1.5 m.
    std::string hb = ZiduvidSimulator::hb(Calendar{2010, 7, 1, 12, 0, 0.0}, 50.45, 30.52, 180.0, 0xE0);
    Ziduvid z;
    // 3 bytes of header, 21 of message 1006 and 3 of CRC.
    std::vector<char> frame(27);
    // The height is passed in units of 0.1 mm: 15000 is 1.5 m.
    z.Hb2rtcm1006(77, 15000, hb.data(), frame.data());
    frame.push_back(0);
    VANDREL::RTCM r;
    ASSERT_EQ(r.catchMessages(frame.data(), static_cast<int>(frame.size()), 1), 4);
    // WGS 84 semi-major axis and flattening, with the squared eccentricity derived from them.
    const double a = 6378137.0, f = 1.0 / 298.257223563, e2 = f * (2 - f);
    const double lat = 50.45 * M_PI / 180.0, lon = 30.52 * M_PI / 180.0, h = 180.0;
    // Radius of curvature in the prime vertical, needed to turn latitude, longitude and height
    // into the Earth-fixed position of the antenna.
    const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
    const double x = (n + h) * std::cos(lat) * std::cos(lon), y = (n + h) * std::cos(lat) * std::sin(lon),
                 zz = (n * (1 - e2) + h) * std::sin(lat);
    EXPECT_DOUBLE_EQ(r.getAntht(), 1.5);
    // Unit vector of the local vertical. The decoded reference point lies 1.5 m below the antenna
    // along it; in z that is about 1.5 * 0.771 = 1.16 m, far more than the 2 mm tolerance.
    const double up[3] = {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
    EXPECT_NEAR(r.getBaseXYZ()[0] + r.getAntht() * up[0], x, 2e-3);
    EXPECT_NEAR(r.getBaseXYZ()[1] + r.getAntht() * up[1], y, 2e-3);
    EXPECT_NEAR(r.getBaseXYZ()[2] + r.getAntht() * up[2], zz, 2e-3);
    // The newline is part of the match, so the entry has to begin a line of the text; other text
    // may stand around it.
    EXPECT_NE(r.getPaseText().find("\n1006 <stationary ref stn arp w hi"), std::string::npos);
}
