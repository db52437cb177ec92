/*
 * Decodes navigation message subframes into clock and orbit parameters and compares them with
 * known values. Test bits are placed with setBits or come from encoded broadcast records.
 * SatParameters reads subframe 1 and OrbitalParameters subframes 2 and 3, from the packed bytes of
 * a RawEphem or from Subframe words. Decoding from bytes also decides the present flags and fills
 * in the PRN, while decoding from words leaves them as they were. The remaining tests cover week
 * resolution and whether copies carry their values over.
 */
#include "gnss/Navstar.h"
#include "core/VandConstants.h"

#include "RinexNavLite.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

using VANDREL::Almanac;
using VANDREL::OrbitalParameters;
using VANDREL::RawEphem;
using VANDREL::SatParameters;
using VANDREL::Subframe;

namespace {

// Pi as the expected angles need it. It differs from the full value by about 4.1e-10, far more
// than the four units in the last place that EXPECT_DOUBLE_EQ allows, so swapping in the full pi
// makes the angle checks fail.
constexpr double kPiShort = 3.141592654;

// Sets data bits a..b of word w (3..10) of subframe s (1..3) to `value`.
void setBits(RawEphem& r, int s, int w, int a, int b, std::uint64_t value)
{
    // Both ends count, and bit 1 is the most significant bit of a word, as in the navigation
    // message.
    const int len = b - a + 1;
    for (int i = 0; i < len; ++i) {
        // A subframe takes 192 bits (8 words of 24 data bits, parity left out), so it starts at
        // byte 0, 24 or 48. Subframe 1, word 4, bit 1 gives 24, which is byte 3 with mask 0x80.
        const int pos = 192 * (s - 1) + 24 * (w - 3) + (a - 1) + i;
        const unsigned char mask = static_cast<unsigned char>(0x80 >> (pos % 8));
        // The highest of the len bits goes first. Zeros are written as well as ones, so a second
        // call on the same field replaces the old value; bits of value above len are ignored.
        if ((value >> (len - 1 - i)) & 1)
            r.byte[pos / 8] |= mask;
        else
            r.byte[pos / 8] &= static_cast<unsigned char>(~mask);
    }
}

// The Subframe words of subframe s, built by hand from the bytes.
Subframe wordsOf(const RawEphem& r, int s)
{
    // Three bytes make one word, with the 24 data bits in bits 29 to 6 and the six parity bits
    // below them left zero. Bytes 0x80 0x00 0x01 become 0x20000040. The unsigned factors keep the
    // arithmetic unsigned, and the sum stays below 2^30.
    std::uint32_t w[8];
    for (int k = 0; k < 8; ++k) {
        const unsigned char* b = r.byte + 24 * (s - 1) + 3 * k;
        w[k] = b[0] * (1u << 22) + b[1] * (1u << 14) + b[2] * (1u << 6);
    }
    Subframe f;
    f.Word3 = w[0]; f.Word4 = w[1]; f.Word5 = w[2]; f.Word6 = w[3];
    f.Word7 = w[4]; f.Word8 = w[5]; f.Word9 = w[6]; f.Word10 = w[7];
    return f;
}

} // namespace

// The present flags start out false, so a default record can be told from a decoded one whose
// values happen to be zero.
TEST(Ephemeris, DefaultRecordsAreZeroAndAbsent)
{
    RawEphem raw;
    EXPECT_EQ(raw.SvId, 0);
    for (unsigned char b : raw.byte)
        ASSERT_EQ(b, 0);
    Subframe f;
    // The OR is zero only if all eight words are zero, so one comparison covers them.
    EXPECT_EQ(f.Word3 | f.Word4 | f.Word5 | f.Word6 | f.Word7 | f.Word8 | f.Word9 | f.Word10, 0u);
    static_assert(sizeof(f.Word3) == 4, "navigation words are 32-bit");
    SatParameters c;
    EXPECT_EQ(c.GetPRN(), 0);
    EXPECT_EQ(c.Getwn(), 0u);
    EXPECT_FALSE(c.GetClockPresent());
    OrbitalParameters o;
    EXPECT_EQ(o.GetRootA(), 0.0);
    EXPECT_EQ(o.GetFitInterval(), 0);
    EXPECT_FALSE(o.GetEphPresent());
}

// An all-zero message is a valid one here. What must not come out as zero are the values that a
// zero field maps to: the week, the URA and the fit interval.
TEST(Ephemeris, AllZeroSubframesDecodeToZeroWithFirstRollOver)
{
    RawEphem raw;
    raw.SvId = 7;
    SatParameters c;
    EXPECT_EQ(c.ProcessParameters(raw, 1500), 1);
    EXPECT_EQ(c.GetPRN(), 7);
    // Week 0 stands for 0, 1024, 2048 and so on. From the reference 1500, week 1024 is 476 weeks
    // away and 2048 is 548, so 1024 wins.
    EXPECT_EQ(c.Getwn(), 1024u);
    EXPECT_DOUBLE_EQ(c.GetURA(), 2.4);
    EXPECT_EQ(c.GetSVhealth(), 0);
    EXPECT_EQ(c.GetAf0(), 0.0);
    EXPECT_EQ(c.GetAf1(), 0.0);
    EXPECT_EQ(c.GetAf2(), 0.0);
    EXPECT_EQ(c.GetToc(), 0.0);
    EXPECT_EQ(c.GetTgd(), 0.0);
    EXPECT_EQ(c.GetIODC(), 0u);
    // Health 0 passes the clock screen, so the record counts as present although its clock terms
    // are zero.
    EXPECT_TRUE(c.GetClockPresent());
    OrbitalParameters o;
    EXPECT_EQ(o.ProcessParameters(raw), 1);
    // The fit interval flag is a single bit: 0 decodes to 4 and 1 decodes to 0, which
    // FieldExtremesFollowIcdScaleFactors checks from the other side.
    EXPECT_EQ(o.GetFitInterval(), 4);
    EXPECT_TRUE(o.GetEphPresent());
    for (double v : {o.GetRootA(), o.GetdN(), o.GetPerigee(), o.GetIdot(), o.GetOmegaDot(),
                     o.GetCrc(), o.GetIo(), o.GetCis(), o.GetOmega0(), o.GetCic(), o.GetToe(),
                     o.GetCus(), o.GetE(), o.GetCuc(), o.GetMo(), o.GetCrs()})
        EXPECT_EQ(v, 0.0);
}

TEST(Ephemeris, UraTableAndHealthScreen)
{
    // Index -> metres: nominal for 1, 3, 5, upper bound elsewhere.
    const double table[16] = {2.4, 2.8, 4.85, 5.7, 9.65, 11.3, 24.0, 48.0,
                              96.0, 192.0, 384.0, 768.0, 1536.0, 3072.0, 6144.0, 6144.0};
    // The table is checked twice per index, once through the four message bits and once through
    // the static lookup, so a wrong bit position can be told from a wrong table entry. Indexes 14
    // and 15 share 6144 m.
    for (unsigned i = 0; i < 16; ++i) {
        RawEphem raw;
        setBits(raw, 1, 3, 13, 16, i);
        SatParameters c;
        c.ProcessParameters(raw, 2000);
        EXPECT_DOUBLE_EQ(c.GetURA(), table[i]) << "index " << i;
        EXPECT_DOUBLE_EQ(SatParameters::URAfromIndex(i), table[i]);
    }
    // The clock is dropped when both tests fail together: health is not zero and the URA is too
    // large. The two cases with health 63 pin the limit between index 9 (192 m, kept) and index 10
    // (384 m, dropped).
    struct Case { unsigned health, ura; bool present; const char* why; };
    const Case cases[] = {
        {63, 9, true, "unhealthy but URA 192 m keeps the clock"},
        {63, 10, false, "unhealthy and URA 384 m loses it"},
        {0, 15, true, "healthy with URA 6144 m keeps it"},
        {1, 11, false, "any non-zero health fails the health test"},
        {0, 0, true, "healthy and accurate"},
    };
    for (const Case& c : cases) {
        RawEphem raw;
        setBits(raw, 1, 3, 17, 22, c.health);
        setBits(raw, 1, 3, 13, 16, c.ura);
        SatParameters sp;
        sp.ProcessParameters(raw, 2000);
        EXPECT_EQ(sp.GetSVhealth(), c.health) << c.why;
        EXPECT_EQ(sp.GetClockPresent(), c.present) << c.why;
    }
}

TEST(Ephemeris, FieldExtremesFollowIcdScaleFactors)
{
    // Each field at its extreme values, set bit by bit at the ICD position.
    RawEphem raw;
    // Signed fields get their most negative or largest positive pattern, or all ones for -1, so
    // that a missing sign extension shows. Unsigned fields get patterns with the top bit set, so
    // that an unwanted one shows.
    raw.SvId = 32;
    setBits(raw, 1, 3, 1, 10, 1023);           // week
    setBits(raw, 1, 3, 11, 12, 3);             // L2 codes
    setBits(raw, 1, 3, 23, 24, 3);             // IODC MSBs
    setBits(raw, 1, 8, 1, 8, 0xFF);            // IODC LSBs
    setBits(raw, 1, 4, 1, 1, 1);               // L2 P data flag
    setBits(raw, 1, 7, 17, 24, 0x80);          // Tgd = -128 x 2^-31
    // 65535 x 16 is 1048560 s, past the 604800 s of a week. The expected value therefore needs a
    // decoder that scales the field without limiting it.
    setBits(raw, 1, 8, 9, 24, 0xFFFF);         // Toc = 65535 x 16
    setBits(raw, 1, 9, 1, 8, 0x7F);            // Af2 = 127 x 2^-55
    setBits(raw, 1, 9, 9, 24, 0x8000);         // Af1 = -32768 x 2^-43
    // Af0 has 22 bits, so all ones must extend to -1 and not read as 4194303.
    setBits(raw, 1, 10, 1, 22, 0x3FFFFF);      // Af0 = -1 x 2^-31
    setBits(raw, 2, 3, 9, 24, 0x8000);         // Crs = -32768 x 2^-5
    setBits(raw, 2, 4, 1, 16, 0x7FFF);         // dN
    // A 32-bit field is split over two words: the top 8 bits sit in bits 17 to 24 of one word and
    // the low 24 bits fill the next. Here 0x80 and 0x000000 join to -2^31, which is -1 semicircle.
    setBits(raw, 2, 4, 17, 24, 0x80);          // Mo = 0x80000000
    setBits(raw, 2, 5, 1, 24, 0);
    setBits(raw, 2, 6, 17, 24, 0xFF);          // e: all 32 bits set
    setBits(raw, 2, 7, 1, 24, 0xFFFFFF);
    // The top bit is set, yet the field is unsigned: 2701934127 / 2^19 is about 5153.53. Read as
    // signed, it would turn negative.
    setBits(raw, 2, 8, 17, 24, 0xA1);          // sqrt(A) = 0xA10C3E2F x 2^-19
    setBits(raw, 2, 9, 1, 24, 0x0C3E2F);
    setBits(raw, 2, 10, 1, 16, 0x5460);        // Toe = 21600 x 16
    setBits(raw, 2, 10, 17, 17, 1);            // fit interval flag
    setBits(raw, 3, 9, 1, 24, 0x800000);       // OmegaDot = -2^23 x 2^-43 semicircles
    // The first eight bits of word 3 in subframe 2 stay zero, so the 200 expected below has to
    // come from subframe 3.
    setBits(raw, 3, 10, 1, 8, 0xC8);           // IODE 200
    setBits(raw, 3, 10, 9, 22, 0x2000);        // Idot = -8192 x 2^-43 semicircles
    setBits(raw, 3, 7, 17, 24, 0x7F);          // omega = 0x7FFFFFFF
    setBits(raw, 3, 8, 1, 24, 0xFFFFFF);

    SatParameters c;
    // Week field 1023 with reference 2047 resolves to 1023 + 1024 = 2047.
    c.ProcessParameters(raw, 2047);
    EXPECT_EQ(c.Getwn(), 2047u);
    EXPECT_EQ(c.GetL2codes(), 3);
    // The two high bits and the eight low bits come from different words: 3 x 256 + 255 = 1023.
    EXPECT_EQ(c.GetIODC(), 1023u);
    EXPECT_EQ(c.GetL2Pdata(), 1);
    EXPECT_DOUBLE_EQ(c.GetTgd(), -128.0 / 2147483648.0);
    EXPECT_DOUBLE_EQ(c.GetToc(), 65535.0 * 16);
    EXPECT_DOUBLE_EQ(c.GetAf2(), 127.0 * std::pow(2.0, -55));
    EXPECT_DOUBLE_EQ(c.GetAf1(), -32768.0 * std::pow(2.0, -43));
    EXPECT_DOUBLE_EQ(c.GetAf0(), -std::pow(2.0, -31));

    OrbitalParameters o;
    o.ProcessParameters(raw);
    EXPECT_DOUBLE_EQ(o.GetCrs(), -1024.0);
    EXPECT_DOUBLE_EQ(o.GetdN(), 32767.0 * std::pow(2.0, -43) * kPiShort);
    // The rounded pi is intended: -3.141592654, not -3.141592653589793.
    EXPECT_DOUBLE_EQ(o.GetMo(), -3.141592654);
    EXPECT_DOUBLE_EQ(o.GetE(), 4294967295.0 * std::pow(2.0, -33));
    // The value is 0.5 - 2^-33. The strict comparison catches rounding up to 0.5, which the
    // tolerance of EXPECT_DOUBLE_EQ alone is too narrow to allow but does not state as a bound.
    EXPECT_LT(o.GetE(), 0.5);
    EXPECT_DOUBLE_EQ(o.GetRootA(), 0xA10C3E2Fu * std::pow(2.0, -19));
    EXPECT_DOUBLE_EQ(o.GetToe(), 345600.0);
    EXPECT_EQ(o.GetFitInterval(), 0);
    EXPECT_DOUBLE_EQ(o.GetOmegaDot(), -8388608.0 * std::pow(2.0, -43) * kPiShort);
    EXPECT_EQ(o.GetIODE(), 200u);
    EXPECT_DOUBLE_EQ(o.GetIdot(), -8192.0 * std::pow(2.0, -43) * kPiShort);
    EXPECT_DOUBLE_EQ(o.GetPerigee(), 2147483647.0 * std::pow(2.0, -31) * kPiShort);
}

// Round trip over real data: each record read from the file is packed into subframe bytes, decoded
// again and compared with the numbers in the file.
TEST(Ephemeris, DecodesRealBroadcastFileBackToItsValues)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    const vandtest::NavFile nav = vandtest::readRinexNav(vandtest::dataPath("rinex/brdc1820.10n"));
    ASSERT_TRUE(nav.ok);
    // Guards against a pass on a file that was read only in part, since the loop below would then
    // check little or nothing.
    ASSERT_GT(nav.records.size(), 300u);
    const double pi = VANDREL::RTNPI;
    for (const vandtest::NavRecord& r : nav.records) {
        RawEphem raw = vandtest::encodeRawEphem(r);
        SatParameters c;
        OrbitalParameters o;
        // The record's own week serves as the reference, so the ten broadcast bits must resolve to
        // exactly that week.
        c.ProcessParameters(raw, static_cast<long>(r.week));
        o.ProcessParameters(raw);
        SCOPED_TRACE("PRN " + std::to_string(r.prn) + " toe " + std::to_string(r.toe));
        // Tolerances: half a unit of the ICD scale factor, and for angles the
        // difference between the rounded and the full pi (1.1e-10 relative).
        auto angle = [&](double got, double want, int exp2) {
            // exp2 is one below the exponent of the field's scale: -44 for a field in steps of
            // 2^-43 semicircles gives half a step, turned into radians by pi.
            EXPECT_NEAR(got, want, std::ldexp(pi, exp2) + std::fabs(want) * 1.2e-10);
        };
        EXPECT_EQ(c.GetPRN(), r.prn);
        EXPECT_EQ(c.Getwn(), static_cast<unsigned long>(r.week));
        EXPECT_EQ(c.GetSVhealth(), r.health);
        EXPECT_EQ(c.GetIODC(), static_cast<unsigned long>(r.iodc));
        EXPECT_EQ(c.GetL2codes(), r.codesL2);
        EXPECT_EQ(c.GetL2Pdata(), r.l2p);
        // The file's accuracy and the decoder's table may use different metres for the same index.
        // If the file says 2.0, the band is 1.5 to 2.5, which takes in the table's 2.4 but not the
        // next entry, 2.8.
        EXPECT_NEAR(c.GetURA(), r.accuracy, r.accuracy * 0.25);
        EXPECT_NEAR(c.GetAf0(), r.af0, std::ldexp(1.0, -32));
        EXPECT_NEAR(c.GetAf1(), r.af1, std::ldexp(1.0, -44));
        EXPECT_NEAR(c.GetAf2(), r.af2, std::ldexp(1.0, -56));
        EXPECT_NEAR(c.GetTgd(), r.tgd, std::ldexp(1.0, -32));
        // Toc counts seconds of the week while the record gives a clock time, so whole days are
        // removed first: 352800 s leaves 7200 s, which is 02:00:00. The 8 s are half of the 16 s
        // step.
        EXPECT_NEAR(std::fmod(c.GetToc(), 86400.0), (r.hour * 60.0 + r.minute) * 60.0 + r.second, 8.0);
        EXPECT_NEAR(o.GetCrs(), r.crs, std::ldexp(1.0, -6));
        EXPECT_NEAR(o.GetCrc(), r.crc, std::ldexp(1.0, -6));
        EXPECT_NEAR(o.GetCuc(), r.cuc, std::ldexp(1.0, -30));
        EXPECT_NEAR(o.GetCus(), r.cus, std::ldexp(1.0, -30));
        EXPECT_NEAR(o.GetCic(), r.cic, std::ldexp(1.0, -30));
        EXPECT_NEAR(o.GetCis(), r.cis, std::ldexp(1.0, -30));
        EXPECT_NEAR(o.GetE(), r.e, std::ldexp(1.0, -34));
        EXPECT_NEAR(o.GetRootA(), r.sqrtA, std::ldexp(1.0, -20));
        EXPECT_NEAR(o.GetToe(), r.toe, 8.0);
        angle(o.GetdN(), r.dn, -44);
        angle(o.GetMo(), r.m0, -32);
        angle(o.GetOmega0(), r.omega0, -32);
        angle(o.GetIo(), r.i0, -32);
        angle(o.GetPerigee(), r.omega, -32);
        angle(o.GetOmegaDot(), r.omegaDot, -44);
        angle(o.GetIdot(), r.idot, -44);
        EXPECT_EQ(o.GetIODE(), static_cast<unsigned long>(r.iode));
        // One flag bit cannot carry other lengths, so whatever the file holds besides 4 is
        // expected back as 0.
        EXPECT_EQ(o.GetFitInterval(), r.fit == 4 ? 4 : 0);
        EXPECT_TRUE(o.GetEphPresent());
        // Stops at the first bad record, as a decoder fault would otherwise repeat the same
        // messages for hundreds of records.
        if (::testing::Test::HasFailure())
            break;
    }
}

TEST(Ephemeris, SubframeWordsDecodeLikeRawBytes)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    const vandtest::NavFile nav = vandtest::readRinexNav(vandtest::dataPath("rinex/brdc1820.10n"));
    ASSERT_TRUE(nav.ok);
    // A sample of the file, one record in 17, is enough here because the values themselves are
    // checked by the round trip above.
    for (std::size_t i = 0; i < nav.records.size(); i += 17) {
        RawEphem raw = vandtest::encodeRawEphem(nav.records[i]);
        SatParameters fromRaw;
        fromRaw.ProcessParameters(raw, 1590);
        OrbitalParameters orbitRaw;
        orbitRaw.ProcessParameters(raw);
        Subframe s1 = wordsOf(raw, 1), s2 = wordsOf(raw, 2), s3 = wordsOf(raw, 3);
        SatParameters fromWords(&s1, 1590);
        OrbitalParameters orbitWords(&s2, &s3);
        EXPECT_EQ(fromWords.GetPRN(), 0) << "the subframe does not carry the PRN";
        EXPECT_FALSE(fromWords.GetClockPresent()) << "the flag is left as it was";
        EXPECT_FALSE(orbitWords.GetEphPresent());
        // Compared exactly, without tolerance: both paths start from the same bits, so the results
        // have to be identical.
        EXPECT_EQ(fromWords.Getwn(), fromRaw.Getwn());
        EXPECT_EQ(fromWords.GetAf0(), fromRaw.GetAf0());
        EXPECT_EQ(fromWords.GetToc(), fromRaw.GetToc());
        EXPECT_EQ(fromWords.GetIODC(), fromRaw.GetIODC());
        EXPECT_EQ(orbitWords.GetMo(), orbitRaw.GetMo());
        EXPECT_EQ(orbitWords.GetE(), orbitRaw.GetE());
        EXPECT_EQ(orbitWords.GetRootA(), orbitRaw.GetRootA());
        EXPECT_EQ(orbitWords.GetOmega0(), orbitRaw.GetOmega0());
        EXPECT_EQ(orbitWords.GetIdot(), orbitRaw.GetIdot());
        // Parity bits in the low six bits of a word are ignored.
        Subframe noisy = s2;
        // Words 4 and 5 hold the high and low part of Mo, so a parity bit leaking into either
        // would change it. wordsOf leaves these bits zero, so the checks above cannot notice that.
        noisy.Word4 |= 0x3Fu;
        noisy.Word5 |= 0x2Au;
        OrbitalParameters orbitNoisy(&noisy, &s3);
        EXPECT_EQ(orbitNoisy.GetMo(), orbitRaw.GetMo());
    }
    // A SatParameters whose clock failed the screen keeps flag and PRN when
    // fed words.
    SatParameters bad;
    // Health 63 together with 384 m fails the screen, which leaves the flag false while the PRN is
    // 9.
    bad.setParams(9, 384.0, 0, 0, 63, 1600, 0, 0, 0, 0, 0, 0);
    ASSERT_FALSE(bad.GetClockPresent());
    Subframe zero;
    // All-zero words would pass the screen if it were run, so a flag that is still false shows
    // that decoding words does not touch it.
    bad.ProcessParameters(&zero, 1600);
    EXPECT_FALSE(bad.GetClockPresent());
    EXPECT_EQ(bad.GetPRN(), 9);
    // Week 2048 is 448 weeks from the reference and 1024 is 576, so the later one is taken.
    EXPECT_EQ(bad.Getwn(), 2048u) << "week 0 nearest reference 1600";
}

TEST(Ephemeris, BroadcastWeekIsResolvedAgainstReference)
{
    // want is week10 plus the multiple of 1024 that lands nearest to ref, on either side of it:
    // 1000 + 1024 = 2024 lies six weeks before 2030.
    struct Case { unsigned week10; long ref; unsigned long want; const char* why; };
    const Case cases[] = {
        {566, 1590, 1590, "2010: one roll-over"},
        {30, 2078, 2078, "2019-10: two roll-overs, not 1054"},
        {1000, 2030, 2024, "2018 data, reference a few weeks later"},
    };
    for (const Case& c : cases) {
        RawEphem raw;
        setBits(raw, 1, 3, 1, 10, c.week10);
        SatParameters sp;
        sp.ProcessParameters(raw, c.ref);
        EXPECT_EQ(sp.Getwn(), c.want) << c.why;
    }
}

TEST(Ephemeris, CopiesAreDeepAndSelfAssignmentIsHarmless)
{
    // Held by pointer so that the source can be destroyed before the copies are read.
    auto src = std::make_unique<SatParameters>();
    src->setParams(12, 2.8, 1, 0, 0, 1590, 1e-4, 2e-12, 0.0, 345600.0, -1.2e-8, 77);
    SatParameters copy(*src);
    SatParameters assigned;
    assigned = *src;
    // Clearing comes before destroying: a copy that shared storage with the source would now read
    // zeros, a plain test failure instead of a read of freed memory.
    src->calearAllParameters();
    EXPECT_EQ(src->GetPRN(), 0);
    EXPECT_FALSE(src->GetClockPresent());
    src.reset();
    for (const SatParameters* p : {&copy, &assigned}) {
        EXPECT_EQ(p->GetPRN(), 12);
        EXPECT_DOUBLE_EQ(p->GetURA(), 2.8);
        EXPECT_EQ(p->GetL2codes(), 1);
        EXPECT_EQ(p->Getwn(), 1590u);
        EXPECT_DOUBLE_EQ(p->GetAf0(), 1e-4);
        EXPECT_DOUBLE_EQ(p->GetAf1(), 2e-12);
        EXPECT_DOUBLE_EQ(p->GetToc(), 345600.0);
        EXPECT_DOUBLE_EQ(p->GetTgd(), -1.2e-8);
        EXPECT_EQ(p->GetIODC(), 77u);
        EXPECT_TRUE(p->GetClockPresent());
    }
    // Assigns the object to itself through a reference. An assignment that released or reset its
    // own data before copying would lose the 77.
    SatParameters& alias = copy;
    copy = alias;
    EXPECT_EQ(copy.GetIODC(), 77u);
    copy.SetPRN(3);
    EXPECT_EQ(copy.GetPRN(), 3);

    auto orbit = std::make_unique<OrbitalParameters>();
    // All the arguments differ, so two fields swapped in setParams, the copy constructor or the
    // assignment show up in the getter checks below.
    orbit->setParams(5153.7, 4.6e-9, 0.88, -1.7e-10, -8.1e-9, 278.4, 0.965, -9.3e-8, 2.926,
                     5.6e-9, 345600.0, 5.4e-6, 4.8e-3, -4.7e-6, -3.07, -89.75, 4, 63);
    EXPECT_TRUE(orbit->GetEphPresent());
    OrbitalParameters ocopy(*orbit);
    OrbitalParameters oassigned;
    oassigned = *orbit;
    orbit->calearAllParameters();
    EXPECT_FALSE(orbit->GetEphPresent());
    EXPECT_EQ(orbit->GetRootA(), 0.0);
    orbit.reset();
    for (const OrbitalParameters* p : {&ocopy, &oassigned}) {
        EXPECT_DOUBLE_EQ(p->GetRootA(), 5153.7);
        EXPECT_DOUBLE_EQ(p->GetdN(), 4.6e-9);
        EXPECT_DOUBLE_EQ(p->GetPerigee(), 0.88);
        EXPECT_DOUBLE_EQ(p->GetIdot(), -1.7e-10);
        EXPECT_DOUBLE_EQ(p->GetOmegaDot(), -8.1e-9);
        EXPECT_DOUBLE_EQ(p->GetCrc(), 278.4);
        EXPECT_DOUBLE_EQ(p->GetIo(), 0.965);
        EXPECT_DOUBLE_EQ(p->GetCis(), -9.3e-8);
        EXPECT_DOUBLE_EQ(p->GetOmega0(), 2.926);
        EXPECT_DOUBLE_EQ(p->GetCic(), 5.6e-9);
        EXPECT_DOUBLE_EQ(p->GetToe(), 345600.0);
        EXPECT_DOUBLE_EQ(p->GetCus(), 5.4e-6);
        EXPECT_DOUBLE_EQ(p->GetE(), 4.8e-3);
        EXPECT_DOUBLE_EQ(p->GetCuc(), -4.7e-6);
        EXPECT_DOUBLE_EQ(p->GetMo(), -3.07);
        EXPECT_DOUBLE_EQ(p->GetCrs(), -89.75);
        EXPECT_EQ(p->GetFitInterval(), 4);
        EXPECT_EQ(p->GetIODE(), 63u);
        EXPECT_TRUE(p->GetEphPresent());
    }
    OrbitalParameters& oalias = ocopy;
    ocopy = oalias;
    EXPECT_DOUBLE_EQ(ocopy.GetRootA(), 5153.7);
}

TEST(Almanac, HoldsRealHeaderValuesAndCopies)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    const vandtest::NavFile nav = vandtest::readRinexNav(vandtest::dataPath("rinex/brdc1820.10n"));
    ASSERT_TRUE(nav.ok);
    Almanac a;
    EXPECT_EQ(a.getA0(), 0.0);
    EXPECT_EQ(a.getLeapSeconds(), 0u);
    a.setA0(nav.ionAlpha[0]); a.setA1(nav.ionAlpha[1]); a.setA2(nav.ionAlpha[2]); a.setA3(nav.ionAlpha[3]);
    a.setB0(nav.ionBeta[0]); a.setB1(nav.ionBeta[1]); a.setB2(nav.ionBeta[2]); a.setB3(nav.ionBeta[3]);
    a.setUTCA0(nav.utcA0); a.setUTCA1(nav.utcA1);
    a.setT(static_cast<double>(nav.utcT)); a.setW(static_cast<double>(nav.utcW));
    a.setLeapSeconds(static_cast<unsigned>(nav.leapSeconds));
    Almanac b;
    // b already exists, so this runs the assignment operator and not the copy constructor. The
    // checks then read b alone, which covers setters, assignment and getters in one pass.
    b = a;
    // Header of brdc1820.10n.
    EXPECT_DOUBLE_EQ(b.getA0(), 0.4657e-08);
    EXPECT_DOUBLE_EQ(b.getA3(), -0.1192e-06);
    EXPECT_DOUBLE_EQ(b.getB0(), 0.8192e+05);
    EXPECT_DOUBLE_EQ(b.getB3(), -0.5243e+06);
    EXPECT_DOUBLE_EQ(b.getA1(), 0.1490e-07);
    EXPECT_DOUBLE_EQ(b.getA2(), -0.5960e-07);
    EXPECT_DOUBLE_EQ(b.getB1(), 0.8192e+05);
    EXPECT_DOUBLE_EQ(b.getB2(), -0.6554e+05);
    EXPECT_DOUBLE_EQ(b.getUTCA0(), -0.838190317154e-08);
    EXPECT_DOUBLE_EQ(b.getUTCA1(), -0.213162820728e-13);
    EXPECT_DOUBLE_EQ(b.getT(), 503808.0);
    EXPECT_DOUBLE_EQ(b.getW(), 566.0);
    EXPECT_EQ(b.getLeapSeconds(), 15u);
}
