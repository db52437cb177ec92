// The receiver simulator is the truth the log converter, the stream decoder
// and the live encoder are checked against, so its own bytes are checked here
// against the message layout of the maker's receiver and IS-GPS-200.
#include "TestData.h"
#include "ZiduvidSimulator.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zidsim;

namespace {

// Goes through unsigned char because plain char may be signed, and a byte such as 0xE0 would then
// widen to a negative number. at() throws when a message is shorter than a test expects, so no
// read goes past the end.
unsigned u8(const std::string& s, std::size_t i) { return static_cast<unsigned char>(s.at(i)); }
// Joins n bytes, most significant first. With n = 8, as for the carrier phase, it needs a 64-bit
// unsigned long.
unsigned long be(const std::string& s, std::size_t i, int n)
{
    unsigned long v = 0;
    for (int k = 0; k < n; ++k)
        v = (v << 8) | u8(s, i + static_cast<std::size_t>(k));
    return v;
}
long sbe(const std::string& s, std::size_t i, int n)
{
    unsigned long v = be(s, i, n);
    // The top bit of the n-byte field is its sign, so 256^n is taken off when it is set: bytes FA
    // 24 read as 64036, and 64036 - 65536 = -1500. Keep n below the width of long, or the shift is
    // undefined.
    if (v & (1ul << (8 * n - 1)))
        return static_cast<long>(v) - (1l << (8 * n));
    return static_cast<long>(v);
}

NavFile brdc()
{
    NavFile nav;
    // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and so fit
    // only void functions. After a failed load the caller still gets a NavFile.
    EXPECT_TRUE(nav.load(vandtest::dataPath("rinex/brdc1820.10n")));
    return nav;
}

} // namespace

TEST(ZiduvidSimulatorMessages, LengthsAndXorChecksumsFollowTheLogFormat)
{
    IonUtc ion;
    ion.alpha = {1e-8, 1e-8, -6e-8, -1e-7};
    MacmBlock b;
    b.prn = 5;
    std::vector<MacmBlock> two(2, b);
    // xorFrom is the first byte the checksum covers: 4 for the raw measurements, 2 for the other
    // messages. The lengths include the checksum byte: 15 + 2 * 24 = 63 for two measurement
    // blocks, and 29 + 11 = 40 for a point with an 11-character description.
    struct Case {
        std::string msg;
        std::size_t length, xorFrom;
        const char* why;
    } cases[] = {
        {ZiduvidSimulator::bf(3, {}), 78, 2, "ephemeris"},
        {ZiduvidSimulator::co(ion), 27, 2, "ionosphere and UTC"},
        {ZiduvidSimulator::hb(Calendar{1990, 11, 15, 2, 0, 0}, 50, 30, 100, 0xE0), 52, 2, "position"},
        {ZiduvidSimulator::site(false, 1, 2), 11, 2, "short site record"},
        {ZiduvidSimulator::site(true, 1, 2), 15, 2, "long site record"},
        {ZiduvidSimulator::macm(1000, 0.f, {}), 15, 4, "raw measurements without blocks"},
        {ZiduvidSimulator::macm(1000, 0.f, two), 63, 4, "raw measurements, two blocks"},
        {ZiduvidSimulator::point(0, 1500, "P1", ""), 29, 2, "point without description"},
        {ZiduvidSimulator::point(0, 1500, "P1", "eleven char"), 40, 2, "point with description"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Fatal, since the loop and the checksum lookup below index by the expected length.
        ASSERT_EQ(c.msg.size(), c.length);
        unsigned x = 0;
        // Stops before the last byte, which holds the checksum itself.
        for (std::size_t i = c.xorFrom; i + 1 < c.length; ++i)
            x ^= u8(c.msg, i);
        EXPECT_EQ(x, u8(c.msg, c.length - 1));
    }
    // Point record: byte 5 is its own length; the name is NUL padded.
    std::string p = ZiduvidSimulator::point(0x08, -1500, "AB", "eleven char");
    EXPECT_EQ(u8(p, 5), 40u);
    EXPECT_EQ(sbe(p, 6, 2), -1500);
    // The explicit count of 3 keeps the NUL in the expected string; built from the literal alone
    // it would end after "AB".
    EXPECT_EQ(p.substr(8, 3), std::string("AB\0", 3));
    EXPECT_EQ(p.substr(28, 11), "eleven char");
}

TEST(ZiduvidSimulatorMessages, FieldsSitWhereTheReceiverPutsThem)
{
    MacmBlock b;
    b.prn = 17;
    b.cnr = 45;
    b.phase = -1234567.875;
    b.pr = 2001385397u;
    b.doppler = -12345678;
    b.lock = 77;
    std::string m = ZiduvidSimulator::macm(352800137, 0.5f, {b});
    EXPECT_EQ(u8(m, 5), 1u);
    EXPECT_EQ(be(m, 6, 4), 352800137ul);
    EXPECT_EQ(u8(m, 14), 17u);
    EXPECT_EQ(u8(m, 17), 45u);
    // The value has an exact binary form, so all eight bytes can be compared without a tolerance.
    EXPECT_EQ(be(m, 18, 8), 0xC132D687E0000000ul) << "-1234567.875 as IEEE 754 big-endian";
    EXPECT_EQ(be(m, 26, 4), 2001385397ul);
    EXPECT_EQ(sbe(m, 30, 4), -12345678);
    EXPECT_EQ(be(m, 34, 4), 77ul);

    std::string h = ZiduvidSimulator::hb(Calendar{1999, 11, 10, 7, 0, 0}, -45.0, 170.0, -12.34, 0xE0);
    EXPECT_EQ(u8(h, 4), 11u);
    EXPECT_EQ(u8(h, 5), 10u);
    EXPECT_EQ(be(h, 6, 2), 1999ul);
    EXPECT_EQ(u8(h, 8), 7u);
    // -45 degrees * 3600000 = -162000000; the longitude below uses the same scale, and the height
    // is in centimetres.
    EXPECT_EQ(sbe(h, 15, 4), -162000000) << "milliarcseconds, 324000000 = 90 degrees";
    EXPECT_EQ(sbe(h, 19, 4), 612000000);
    EXPECT_EQ(sbe(h, 23, 4), -1234);
    EXPECT_EQ(u8(h, 41), 0xE0u);
}

// Byte offsets of the ephemeris fields inside "@@Bf" as the live encoder's
// message 1019 copies them (RTCM 3 DF071-DF101), checked against the values
// of a real navigation record with the IS-GPS-200 scale factors.
TEST(ZiduvidSimulatorEphemeris, SubframeFieldsSitAtTheirBytes)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    NavFile nav = brdc();
    ASSERT_FALSE(nav.records().empty());
    const NavRecord& r = nav.records()[1];  // PRN 2, 2010-07-01 00:00
    ASSERT_EQ(r.prn, 2);
    std::string m = ZiduvidSimulator::bf(r.prn, ZiduvidSimulator::encodeEphemeris(r));
    // The shortened pi that IS-GPS-200 prescribes for turning broadcast semicircles into radians.
    const double pi = 3.1415926535898;
    EXPECT_EQ(u8(m, 4), 2u);
    // The week fills the top ten bits of the two bytes, modulo 1024, so week 1590 is sent as 566.
    EXPECT_EQ((be(m, 5, 2) >> 6), static_cast<unsigned long>(r.week % 1024)) << "DF076 week";
    EXPECT_EQ(be(m, 21, 2) * 16.0, r.toc) << "DF081 toc";
    // IODC is split: its two high bits are the low bits of byte 7, below the six health bits, and
    // its low eight bits are byte 20.
    EXPECT_EQ(((u8(m, 7) & 3u) << 8) | u8(m, 20), static_cast<unsigned>(r.iodc)) << "DF085 IODC";
    EXPECT_EQ(u8(m, 74), static_cast<unsigned>(r.iode)) << "DF071 IODE";
    // Half of one 2^-5 step, the most that rounding to the nearest count can cost.
    EXPECT_NEAR(sbe(m, 30, 2) * std::ldexp(1.0, -5), r.crs, std::ldexp(1.0, -6)) << "DF086 Crs";
    EXPECT_NEAR(sbe(m, 34, 4) * std::ldexp(1.0, -31) * pi, r.m0, 1e-9) << "DF088 M0";
    EXPECT_NEAR(be(m, 40, 4) * std::ldexp(1.0, -33), r.e, std::ldexp(1.0, -33)) << "DF090 e";
    EXPECT_NEAR(be(m, 46, 4) * std::ldexp(1.0, -19), r.sqrtA, std::ldexp(1.0, -19)) << "DF092 sqrt A";
    EXPECT_EQ(be(m, 50, 2) * 16.0, r.toe) << "DF093 toe";
    EXPECT_NEAR(sbe(m, 55, 4) * std::ldexp(1.0, -31) * pi, r.omega0, 1e-9) << "DF095 OMEGA0";
    EXPECT_NEAR(sbe(m, 61, 4) * std::ldexp(1.0, -31) * pi, r.i0, 1e-9) << "DF097 i0";
    EXPECT_NEAR(sbe(m, 67, 4) * std::ldexp(1.0, -31) * pi, r.omega, 1e-9) << "DF099 omega";
    // One count is about 3.6e-13 rad/s, far above the tolerance, so being a single count off
    // fails.
    EXPECT_NEAR(sbe(m, 71, 3) * std::ldexp(1.0, -43) * pi, r.omegaDot, 1e-15) << "DF100 OMEGADOT";
    EXPECT_NEAR(static_cast<signed char>(u8(m, 19)) * std::ldexp(1.0, -31), r.tgd, 1e-10) << "DF101 tGD";
    EXPECT_EQ(u8(m, 7) >> 2, static_cast<unsigned>(r.health)) << "DF102 health";
}

TEST(ZiduvidSimulatorEphemeris, DecodingGivesBackEveryRecordOfARealFile)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    NavFile nav = brdc();
    for (const NavRecord& r : nav.records()) {
        // The message holds the week only modulo 1024, so the full week is handed over separately.
        NavRecord d = ZiduvidSimulator::decodeEphemeris(r.prn, ZiduvidSimulator::encodeEphemeris(r), r.week);
        SCOPED_TRACE(r.prn);
        EXPECT_EQ(d.week, r.week);
        EXPECT_EQ(d.toe, r.toe);
        EXPECT_EQ(d.toc, r.toc);
        EXPECT_NEAR(d.af0, r.af0, std::ldexp(1.0, -31));
        EXPECT_NEAR(d.sqrtA, r.sqrtA, std::ldexp(1.0, -19));
        EXPECT_NEAR(d.m0, r.m0, 1e-9);
        EXPECT_NEAR(d.idot, r.idot, 1e-13);
        EXPECT_EQ(d.iode, r.iode);
    }
}

TEST(ZiduvidSimulatorScenario, StaticLogKeepsReceiverClockAndFractionalTimes)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    NavFile nav = brdc();
    Scenario sc;
    sc.epochs = 5;
    ZiduvidSimulator sim(sc, nav);
    ASSERT_EQ(sim.epochCount(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
        const TruthEpoch& t = sim.truth()[k];
        // 352800 s is 02:00:00 on the fifth day of the GPS week; the 137 ms on top must survive in
        // every epoch.
        EXPECT_EQ(t.towMs, 352800137 + static_cast<int>(k) * 1000);
        EXPECT_GE(t.obs.size(), 6u) << "a mid-latitude sky holds at least six satellites";
        EXPECT_LE(t.obs.size(), 12u);
        for (const TruthObs& o : t.obs) {
            EXPECT_GT(o.elevation, 10.0);
            EXPECT_GT(o.pseudorange, 1.9e7);
            EXPECT_LT(o.pseudorange, 2.7e7);
            // Carrier = range / wavelength + integer ambiguity.
            double n = o.phase - o.pseudorange / (299792458.0 / 1575420000.0);
            // One centimetre is about 0.053 cycles of the 0.19 m L1 wave, so 0.06 allows for a
            // full step.
            EXPECT_NEAR(n, std::round(n), 0.06) << "pseudorange is sent in 1 cm steps";
        }
    }
    // The log is the chunks one after the other.
    std::string all = sim.log();
    std::size_t n = 0;
    for (std::size_t k = 0; k < sim.epochCount(); ++k)
        n += sim.chunk(k).size();
    // Equal totals mean the log adds no bytes of its own around the chunks.
    EXPECT_EQ(all.size(), n);
    EXPECT_EQ(all.substr(0, 4), "@@Bf") << "the current ephemerides come first";
}
