#include "streams/RTCM.h"

#include "gnss/EphemerisStore.h"

#include "RtcmFrameBuilder.h"

#include "DecoderFeed.h"
#include "StoredEphemerides.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

using VANDREL::RTCM;
using vandtest::Rtcm1004Sat;
using vandtest::RtcmMessage;
using Bytes = std::vector<unsigned char>;

namespace {

constexpr double Lambda = 0.19029367279836487; // GPS L1 wavelength, m
const std::string In = "\n            ";       // line feed and 12 spaces

// Hands one chunk to the decoder and returns the mask of that step. Mode 0 leaves the listing text
// empty, so tests that check getPaseText pass mode 1.
unsigned char feed(RTCM& d, const Bytes& b, int mode = 0)
{
    return vandtest::feedDecoder(d, b, mode, &RTCM::catchMessages);
}

// A frame completes once a byte after it has arrived, so the tests append this filler to the last
// frame of a chunk. Without it the final message would stay pending and the expected mask would be
// 0.
const Bytes OneMore{0x00};

// A 1019 with recognisable fields; `toc` in units of 16 s, `week` the
// broadcast 10-bit week.
Bytes rtcm1019(int prn, unsigned toc, unsigned iode = 68, unsigned week = 538)
{
    RtcmMessage m;
    m.u(12, 1019).u(6, static_cast<unsigned>(prn)).u(10, week).u(4, 1).u(2, 1).s(14, -100).u(8, iode).u(16, toc);
    m.s(8, 0).s(16, 23).s(22, 1052000).u(10, iode).s(16, -73).s(16, 11000).s(32, 1100000000).s(16, -25);
    m.u(32, 109346000).s(16, 2456).u(32, 2702682000u).u(16, 32400).s(16, -12).s(32, 567890123).s(16, 50);
    m.s(32, 444444444).s(16, 5995).s(32, -987654321).s(24, -7000).s(8, -11).u(6, 0).u(1, 1).u(1, 0);
    return m.frame();
}

} // namespace

static_assert(!std::is_copy_constructible_v<RTCM>, "a copy would share the 32 satellites and the buffer");
static_assert(!std::is_copy_assignable_v<RTCM>, "a copy would share the 32 satellites and the buffer");

TEST(RtcmDecoder, DecodesObservationFields)
{
    // The block values are satellite number, pseudorange in 0.02 m, phaserange minus pseudorange
    // in 0.0005 m, lock time indicator, whole light milliseconds and signal strength in 0.25
    // dB-Hz.
    RTCM d;
    // G5: a normal block; G9: phaserange invalid (DF012 = 0x80000).
    const Bytes f = vandtest::rtcm1004(345600000, {{5, 1234567, 4000, 100, 70, 180}, {9, 7654321, -524288, 3, 71, 160}});
    EXPECT_EQ(feed(d, f + OneMore), 1);
    const VANDREL::GPSSatellite& g5 = d.pGPSSVs[4];
    // The pseudorange is sent modulo one light millisecond (299792.458 m), so the 70 whole
    // milliseconds are added back: 20985472.06 m + 24691.34 m = 21010163.40 m.
    const double c1 = 70 * 299792.458 + 1234567 * 0.02;
    EXPECT_TRUE(g5.parsed);
    EXPECT_NEAR(g5.C1, c1, 1e-6);
    // The phase is sent as a difference from the pseudorange: 4000 * 0.0005 m = 2 m, about 10.51
    // cycles on top of C1 in cycles.
    EXPECT_NEAR(g5.L1, c1 / Lambda + 4000 * 0.0005 / Lambda, 1e-6);
    // 180 * 0.25 = 45 dB-Hz.
    EXPECT_DOUBLE_EQ(g5.S1, 45.0);
    EXPECT_EQ(g5.LTI, 100u);
    EXPECT_DOUBLE_EQ(g5.rxtow, 345600.0);
    ASSERT_EQ(g5.times.size(), 1u);
    const VANDREL::GPSSatellite& g9 = d.pGPSSVs[8];
    EXPECT_TRUE(g9.parsed);
    // An invalid phaserange zeroes the code value as well as the phase, yet the satellite still
    // counts as parsed. Code that reads these records has to test for 0 and cannot rely on the
    // flag alone.
    EXPECT_EQ(g9.C1, 0.0);
    EXPECT_EQ(g9.L1, 0.0);
    for (int k = 0; k < 32; ++k) {
        if (k != 4 && k != 8) {
            EXPECT_FALSE(d.pGPSSVs[k].parsed) << k;
        }
    }
}

// The sender keeps the 20-bit phase difference in range by jumping 1500 cycles, and the decoder
// undoes the jump by comparing each value with the one before. Going from 700 to -700 is a drop of
// 1400, more than 750, so the result is -700 + 1500 = 800.
TEST(RtcmDecoder, PhaseRangeRollOverKeepsPhaseContinuous)
{
    struct Case {
        double firstCycles, secondCycles, expectedSecond;
        const char* why;
    };
    const Case cases[] = {
        {700.0, -700.0, 800.0, "drop by more than 750 cycles adds 1500"},
        {-700.0, 700.0, -800.0, "rise by more than 750 cycles takes 1500"},
        {100.0, 600.0, 600.0, "change within 750 cycles is kept"},
        {-1000.0, -990.0, -990.0, "a first value far from 0 is taken as it is: 0 means no value yet"},
    };
    for (const Case& c : cases) {
        // The previous phase difference lives in the decoder, so each case needs a new one;
        // otherwise the last case would no longer start from "no value yet". If 0 were taken as a
        // real earlier value there, -1000 would look like a drop and become 500.
        RTCM d;
        // Turns cycles into the 0.0005 m steps of the message. Rounding moves the value by up to
        // 0.00025 m, about 0.0013 cycles, which is why comparisons with the plain cycle numbers
        // allow 0.01.
        const auto ppr = [](double cycles) { return static_cast<std::int32_t>(std::lround(cycles * Lambda / 0.0005)); };
        feed(d, vandtest::rtcm1004(1000, {{3, 1000000, ppr(c.firstCycles), 10, 70, 160}}) + OneMore);
        const double c1First = 70 * 299792.458 + 1000000 * 0.02;
        EXPECT_NEAR(d.pGPSSVs[2].L1 - c1First / Lambda, c.firstCycles, 0.01) << c.why << " (first value)";
        const Bytes second = vandtest::rtcm1004(2000, {{3, 1000000, ppr(c.secondCycles), 11, 70, 160}}) + OneMore;
        EXPECT_EQ(feed(d, second), 1) << c.why;
        const double c1 = 70 * 299792.458 + 1000000 * 0.02;
        // Starts from the rounded integer that was really sent and adds the exact correction
        // (1500, -1500 or 0), so the rounding drops out and 1e-6 cycles can be demanded.
        EXPECT_NEAR(d.pGPSSVs[2].L1 - c1 / Lambda, ppr(c.secondCycles) * 0.0005 / Lambda + (c.expectedSecond - c.secondCycles),
                    1e-6)
            << c.why;
        EXPECT_NEAR(d.pGPSSVs[2].L1 - c1 / Lambda, c.expectedSecond, 0.01) << c.why;
    }
}

// Satellite 32 stands last on purpose: it decodes properly only if the bits of the three skipped
// blocks before it are still consumed. The message as a whole still reports observations.
TEST(RtcmDecoder, SatelliteNumbersOutsideGpsRangeAreSkipped)
{
    RTCM d;
    const Bytes f = vandtest::rtcm1004(
        5000, {{0, 1, 1, 1, 70, 100}, {33, 1, 1, 1, 70, 100}, {63, 1, 1, 1, 70, 100}, {32, 2, 2, 2, 70, 100}});
    EXPECT_EQ(feed(d, f + OneMore), 1);
    int parsed = 0;
    for (int k = 0; k < 32; ++k)
        parsed += d.pGPSSVs[k].parsed ? 1 : 0;
    EXPECT_EQ(parsed, 1);
    EXPECT_TRUE(d.pGPSSVs[31].parsed);
}

TEST(RtcmDecoder, FramingCases)
{
    // The two frames differ in satellite and time, 1 s and 2 s, so the time found afterwards tells
    // which of them was read last.
    const Bytes a = vandtest::rtcm1004(1000, {{1, 100, 0, 1, 70, 100}});
    const Bytes b = vandtest::rtcm1004(2000, {{2, 100, 0, 1, 70, 100}});
    Bytes badCrc = a;
    // The last three bytes of a frame are its CRC, so flipping one bit there leaves the message
    // itself intact and spoils just the check.
    badCrc[badCrc.size() - 1] ^= 0x01;
    // A 1004 whose header promises 5 satellites but carries none.
    RtcmMessage shortMsg;
    // The header alone is 64 bits, while five satellite blocks of 125 bits each would need 625
    // more. The frame has a valid CRC, so the length has to be checked against the satellite
    // count.
    shortMsg.u(12, 1004).u(12, 0).u(30, 3000).u(1, 0).u(5, 5).u(4, 0);
    const Bytes truncated = shortMsg.frame();
    // One entry of results belongs to each chunk, and the loop indexes both with the same k, so
    // the two lists must have equal length.
    struct Case {
        std::vector<Bytes> chunks;
        std::vector<int> results;
        double tow; // rxtow of the parsed satellite after the last chunk, or -1 for none
        const char* why;
    };
    // A call ends behind a 1004 so that the caller can read the satellite array before the next
    // epoch overwrites it. The rest stays buffered and is fetched by calls with no bytes. 0xD3 is
    // the RTCM 3 preamble, so in the noisy chunk each filler byte looks like a possible frame
    // start.
    const Case cases[] = {
        {{Bytes(a.begin(), a.begin() + 9), Bytes(a.begin() + 9, a.end()) + OneMore}, {0, 1}, 1.0, "frame split over two calls"},
        {{a, OneMore}, {0, 1}, 1.0, "frame ending with the bytes so far waits for one more byte"},
        {{a + b + OneMore}, {1}, 1.0, "two frames in one chunk: the call stops behind the first"},
        {{a + b + OneMore, {}, {}}, {1, 1, 0}, 2.0, "a call with no bytes takes the second, then nothing is left"},
        {{{}, a + OneMore}, {0, 1}, 1.0, "a call with no bytes on an empty decoder completes nothing"},
        {{badCrc + OneMore}, {0}, -1, "wrong CRC"},
        {{badCrc + a + OneMore}, {1}, 1.0, "good frame behind a bad one"},
        {{truncated + OneMore}, {0}, -1, "message shorter than its satellite blocks is not read"},
        {{Bytes(2049 - a.size() - 1, 0x55) + a + OneMore}, {1}, 1.0, "a 2049-byte chunk keeps its frame"},
        {{Bytes(9000, 0xD3) + Bytes(a.begin(), a.begin() + 12), Bytes(a.begin() + 12, a.end()) + OneMore}, {0, 1}, 1.0,
         "start of a frame at the end of a big noisy chunk is kept"},
    };
    for (const Case& c : cases) {
        RTCM d;
        for (std::size_t k = 0; k < c.chunks.size(); ++k)
            EXPECT_EQ(feed(d, c.chunks[k]), c.results[k]) << c.why << " (chunk " << k << ")";
        // If several satellites are flagged, the highest number wins. After frames a and b that is
        // satellite 2 with 2.0 s; with b still waiting it is satellite 1 with 1.0 s.
        double tow = -1;
        for (int k = 0; k < 32; ++k)
            if (d.pGPSSVs[k].parsed)
                tow = d.pGPSSVs[k].rxtow;
        EXPECT_EQ(tow, c.tow) << c.why;
    }
}

TEST(RtcmDecoder, StationMessages)
{
    // Coordinates and antenna height are integers in 0.0001 m: -38692975138 becomes -3869297.5138
    // m and 15000 becomes 1.5 m. The coordinates are 38 bits wide, hence the 64-bit literals.
    RTCM d;
    // 1006 then 1005: the 1005 keeps the antenna height of the 1006.
    const Bytes s6 = vandtest::rtcmStation(true, -38692975138LL, 34365713345LL, 37173693757LL, 15000);
    const Bytes s5 = vandtest::rtcmStation(false, 10000, -20000, 30000);
    EXPECT_EQ(feed(d, s6 + OneMore), 4);
    EXPECT_DOUBLE_EQ(d.getBaseXYZ()[0], -3869297.5138);
    EXPECT_DOUBLE_EQ(d.getBaseXYZ()[1], 3436571.3345);
    EXPECT_DOUBLE_EQ(d.getBaseXYZ()[2], 3717369.3757);
    EXPECT_DOUBLE_EQ(d.getAntht(), 1.5);
    EXPECT_EQ(feed(d, s5 + OneMore), 4);
    EXPECT_DOUBLE_EQ(d.getBaseXYZ()[0], 1.0);
    EXPECT_DOUBLE_EQ(d.getBaseXYZ()[1], -2.0);
    EXPECT_DOUBLE_EQ(d.getBaseXYZ()[2], 3.0);
    EXPECT_DOUBLE_EQ(d.getAntht(), 1.5);
    // A 1005 too short for its coordinates changes nothing.
    RtcmMessage cut;
    // These are 70 bits, whereas a whole 1005 has 152. The message must be refused before the
    // first coordinate is stored, or the base would be left partly overwritten.
    cut.u(12, 1005).u(12, 1).u(6, 0).u(40, 0);
    EXPECT_EQ(feed(d, cut.frame() + OneMore), 0);
    EXPECT_DOUBLE_EQ(d.getBaseXYZ()[0], 1.0);
}

// The pair of satellite number and toc is the key. A repeated message still sets bit 2 in the mask
// but adds no record, so the mask tells that an ephemeris arrived, not that it was new.
TEST(RtcmDecoder, EphemerisKeptOncePerSatelliteAndToc)
{
    RTCM d;
    EXPECT_EQ(feed(d, rtcm1019(3, 32400) + OneMore), 2);
    EXPECT_EQ(feed(d, rtcm1019(3, 32400) + OneMore), 2);
    // Unlike a 1004, a 1019 does not end the call: both frames are taken by this single feed. The
    // second has a toc 225 units, or 3600 s, after the first one of satellite 3, so it makes a new
    // record.
    EXPECT_EQ(feed(d, rtcm1019(6, 32400) + rtcm1019(3, 32625) + OneMore), 2);
    ASSERT_EQ(d.getGPSsatVec().size(), 3u);
    EXPECT_EQ(d.getSatOrbitVec().size(), 3u);
    // The clock and orbit vectors grow together, and the same index in both belongs to the same
    // message.
    const VANDREL::SatParameters c = d.getGPSsatVec()[0];
    const VANDREL::OrbitalParameters o = d.getSatOrbitVec()[0];
    // Scale factors of ICD-GPS-200 table 20-III.
    EXPECT_EQ(c.GetPRN(), 3);
    EXPECT_DOUBLE_EQ(c.GetToc(), 32400 * 16.0);
    EXPECT_DOUBLE_EQ(c.GetAf0(), 1052000 * std::ldexp(1.0, -31));
    EXPECT_DOUBLE_EQ(c.GetAf1(), 23 * std::ldexp(1.0, -43));
    EXPECT_DOUBLE_EQ(c.GetTgd(), -11 * std::ldexp(1.0, -31));
    EXPECT_EQ(c.GetIODC(), 68u);
    EXPECT_EQ(c.GetL2codes(), 1);
    EXPECT_EQ(c.GetL2Pdata(), 1);
    // The message carries 10 bits of the week, so the full number is compared modulo 1024.
    EXPECT_EQ(static_cast<long>(c.Getwn()) % 1024, 538);
    EXPECT_DOUBLE_EQ(o.GetCrs(), -73 * std::ldexp(1.0, -5));
    EXPECT_DOUBLE_EQ(o.GetE(), 109346000 * std::ldexp(1.0, -33));
    EXPECT_DOUBLE_EQ(o.GetRootA(), 2702682000.0 * std::ldexp(1.0, -19));
    EXPECT_DOUBLE_EQ(o.GetToe(), 32400 * 16.0);
    EXPECT_DOUBLE_EQ(o.GetCrc(), 5995 * std::ldexp(1.0, -5));
    // Angles are sent in semicircles and converted with the ten-digit pi 3.141592654. A more exact
    // pi here would shift the perigee by about 2e-10, far beyond its tolerance of 1e-15.
    EXPECT_NEAR(o.GetIdot(), -100 * std::ldexp(1.0, -43) * 3.141592654, 1e-25);
    EXPECT_NEAR(o.GetOmegaDot(), -7000 * std::ldexp(1.0, -43) * 3.141592654, 1e-22);
    EXPECT_NEAR(o.GetPerigee(), -987654321 * std::ldexp(1.0, -31) * 3.141592654, 1e-15);
    EXPECT_EQ(o.GetIODE(), 68u);
    EXPECT_EQ(o.GetFitInterval(), 4);
}

// An unusable satellite number suppresses the mask bit along with both records. This differs from
// a 1004, which still reports 1 after skipping such satellites.
TEST(RtcmDecoder, EphemerisOfSatelliteNumberOutsideGpsRangeIsSkipped)
{
    struct Case {
        int prn;
        int mask;
        std::size_t kept;
        const char* why;
    } cases[] = {
        {0, 0, 0, "satellite number 0"},
        {33, 0, 0, "satellite number 33"},
        {63, 0, 0, "largest DF009 value"},
        {32, 2, 1, "satellite 32 is the last GPS record"},
    };
    for (const Case& c : cases) {
        RTCM d;
        EXPECT_EQ(feed(d, rtcm1019(c.prn, 32400) + OneMore), c.mask) << c.why;
        EXPECT_EQ(d.getGPSsatVec().size(), c.kept) << c.why;
        EXPECT_EQ(d.getSatOrbitVec().size(), c.kept) << c.why;
    }
}

// A base station repeats each satellite's current 1019 every five minutes
// and turns to the next (times of clock two hours apart) an hour before its
// time of clock; 1004 epochs every 30 s from Saturday 18:00 over the end of
// the week to Sunday 06:00. After every epoch the ephemeris each satellite
// would take (the newest at or before the epoch) is the same from the
// bounded store as from everything the stream sent, and no satellite keeps
// more than the one in use and the next.
TEST(RtcmDecoder, NormalStreamKeepsWhatItsEpochsCanSelect)
{
    constexpr unsigned Week = 539; // broadcast week of Saturday
    const std::vector<int> prns = {2, 5, 13, 29};
    RTCM d;
    std::vector<vandtest::StoredToc> sent; // (PRN, week offset from Week, toc)
    long resolved = 0;                     // the decoder's full week of Week
    std::size_t epochs = 0;
    for (double t = 583200.0; t <= 604800.0 + 21600.0; t += 30.0, ++epochs) {
        const unsigned week = t < 604800.0 ? Week : Week + 1;
        const double tow = t < 604800.0 ? t : t - 604800.0;
        // The ephemeris broadcast now: time of clock on the two-hour grid
        // nearest t, in the week it falls in.
        const double toc = std::floor((t + 3600.0) / 7200.0) * 7200.0;
        const unsigned tocWeek = toc < 604800.0 ? Week : Week + 1;
        const double tocTow = toc < 604800.0 ? toc : toc - 604800.0;
        Bytes chunk;
        if (static_cast<long>(t) % 300 == 0)
            for (int prn : prns) {
                const Bytes f = rtcm1019(prn, static_cast<unsigned>(tocTow / 16.0), 68, tocWeek);
                chunk.insert(chunk.end(), f.begin(), f.end());
                const vandtest::StoredToc e{static_cast<unsigned>(prn), static_cast<long>(tocWeek - Week), tocTow};
                if (std::find(sent.begin(), sent.end(), e) == sent.end())
                    sent.push_back(e);
            }
        std::vector<Rtcm1004Sat> sats;
        for (int prn : prns)
            sats.push_back({prn, 1000000u, 4000, 100, 70, 160});
        const Bytes obs = vandtest::rtcm1004(static_cast<std::uint32_t>(std::llround(tow * 1000.0)), sats);
        chunk.insert(chunk.end(), obs.begin(), obs.end());
        chunk.push_back(0x00);
        ASSERT_TRUE(vandtest::feedAndDrain(d, chunk, 0, &RTCM::catchMessages) & 1);

        const std::vector<vandtest::StoredToc> stored = vandtest::storedTocs(d.getGPSsatVec(), d.getSatOrbitVec());
        ASSERT_FALSE(stored.empty());
        if (resolved == 0)
            resolved = stored.front().week; // the first entry is of Week
        std::vector<vandtest::StoredToc> all = sent;
        for (vandtest::StoredToc& e : all)
            e.week += resolved;
        const long epochWeek = resolved + static_cast<long>(week - Week);
        for (int prn : prns) {
            const auto p = static_cast<unsigned>(prn);
            EXPECT_EQ(vandtest::nearestBefore(stored, p, epochWeek, tow), vandtest::nearestBefore(all, p, epochWeek, tow))
                << "G" << prn << " at " << t;
        }
        EXPECT_LE(vandtest::mostPerPrn(d.getGPSsatVec()), 2u) << "at " << t;
    }
    EXPECT_EQ(epochs, 1441u);
    EXPECT_EQ(sent.size(), prns.size() * 7) << "seven times of clock from 18:00 to 06:00";
}

// A corrupt or hostile stream of 20,000 ephemerides with ever new times of
// clock: the store stays within its bound per satellite, with or without
// epochs, and keeps the newest entry of each satellite.
TEST(RtcmDecoder, HostileEphemerisStreamKeepsTheStoreBounded)
{
    struct Case {
        bool epochs;   // a 1004 at 302400 s after every 100 ephemerides
        unsigned step; // toc step between successive ephemerides of one satellite, 16 s units
        const char* why;
    } cases[] = {
        {false, 1, "no epochs: nothing falls due"},
        {true, 1, "epochs in the middle of the week, times of clock before and after them"},
        {true, 97, "times of clock jumping around the week"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RTCM d;
        std::size_t largest = 0;
        std::vector<unsigned> newest(33, 0);
        for (unsigned n = 0; n < 20000; ++n) {
            const int prn = static_cast<int>(n % 32) + 1;
            const unsigned toc = (n / 32 * c.step) % 37800; // 16 s units, below 604800 s
            newest[static_cast<std::size_t>(prn)] = std::max(newest[static_cast<std::size_t>(prn)], toc);
            Bytes chunk = rtcm1019(prn, toc);
            if (c.epochs && n % 100 == 99) {
                const Bytes obs = vandtest::rtcm1004(302400000u, {{prn, 1000000u, 4000, 100, 70, 160}});
                chunk.insert(chunk.end(), obs.begin(), obs.end());
            }
            chunk.push_back(0x00);
            vandtest::feedAndDrain(d, chunk, 0, &RTCM::catchMessages);
            if (n % 500 == 499)
                largest = std::max(largest, d.getGPSsatVec().size());
        }
        const std::vector<VANDREL::SatParameters> clocks = d.getGPSsatVec();
        EXPECT_LE(largest, 32 * VANDREL::ephemerisstore::PerPrn);
        EXPECT_LE(vandtest::mostPerPrn(clocks), VANDREL::ephemerisstore::PerPrn);
        EXPECT_EQ(clocks.size(), d.getSatOrbitVec().size());
        for (unsigned prn = 1; prn <= 32; ++prn) {
            EXPECT_TRUE(std::any_of(clocks.begin(), clocks.end(), [&](const VANDREL::SatParameters& s) {
                return s.GetPRN() == prn && s.GetToc() == newest[prn] * 16.0;
            })) << "G" << prn;
        }
    }
}

// The listing has one entry per message number, in order of first arrival. The second 1004
// replaces the text of the first in place, so the time shown is 345601 s while the entry stays at
// the top.
TEST(RtcmDecoder, ListingLinesPerMessageNumber)
{
    RTCM d;
    const Bytes obs = vandtest::rtcm1004(345600000, {{1, 100, 0, 1, 70, 100}});
    const Bytes stn = vandtest::rtcmStation(true, 12345, -67890, 5, 20000, 9);
    // Draining is needed because the call stops behind the first 1004. The expected 7 is 1 + 2 +
    // 4, gathered over all the calls.
    EXPECT_EQ(vandtest::feedAndDrain(
                  d, obs + stn + rtcm1019(4, 100) + vandtest::rtcm1004(345601000, {{1, 100, 0, 1, 70, 100}}) + OneMore,
                  1, &RTCM::catchMessages),
              7);
    EXPECT_EQ(d.getPaseText(),
              "\n1004 <ext L1/L2 GPS raw data," + In + "tow:345601.000000>"
              "\n1006 <stationary ref stn arp w hi" + In + "itrf yr: 9" + In + "X: 1.2345" + In + "Y: -6.7890" + In
                  + "Z: 0.0005" + In + "ant hi: 2.0000>"
              "\n1019 <gps ephems>");

    // Bare messages are still listed by number. Those without a description of their own, here
    // 1002 and 999, get dots.
    RTCM cat;
    feed(cat, vandtest::rtcmBare(1002) + vandtest::rtcmBare(63) + vandtest::rtcmBare(1033) + vandtest::rtcmBare(4094)
                  + vandtest::rtcmBare(999) + OneMore,
         1);
    EXPECT_EQ(cat.getPaseText(),
              "\n1002 <.....>\n63 <beidou ephems>\n1033 <rx and ant desc>\n4094 <Trimble msg>\n999 <.....>");

    RTCM quiet;
    vandtest::feedAndDrain(quiet, obs + stn + OneMore, 0, &RTCM::catchMessages);
    EXPECT_EQ(quiet.getPaseText(), "");
}

// Station 50 comes before station 5 because "auxid: 5" is also the beginning of "auxid: 50"; a
// plain text search would take 5 as already listed. For a repeated station the first values stay:
// 2000 units give 0.05 degrees, and the later 3000 never shows as 0.075.
TEST(RtcmDecoder, AuxiliaryStationsAreListedOnceEach)
{
    // Latitude and longitude differences are in 0.000025 degrees and the height difference is in
    // mm, so -40000 gives -1 degree and -1234 gives -1.234 m.
    auto aux = [](unsigned id, std::int64_t dlat) {
        RtcmMessage m;
        m.u(12, 1014).u(8, 1).u(4, 0).u(5, 3).u(12, 100).u(12, id).s(20, dlat).s(21, -40000).s(23, -1234);
        return m.frame();
    };
    RTCM d;
    feed(d, aux(50, 1000) + aux(5, 2000) + aux(5, 3000) + OneMore, 1);
    const std::string text = d.getPaseText();
    const std::string s50 = In + "auxid: 50 dlat: 0.025000000" + In + "dlon: -1.000000000 dht : -1.234";
    const std::string s5 = In + "auxid: 5 dlat: 0.050000000" + In + "dlon: -1.000000000 dht : -1.234";
    EXPECT_EQ(text, "\n1014 <net aux stn data" + In + "aux stns: 3" + In + "masid: 100" + s50 + s5 + ">");
}

TEST(RtcmDecoder, TextMessageKeepsListingStructure)
{
    // The character count and the code unit count are both set to the byte length, which agrees
    // for ASCII text. The 7-bit count limits t to 127 characters.
    auto text1029 = [](const std::string& t) {
        RtcmMessage m;
        m.u(12, 1029).u(12, 17).u(16, 55183).u(17, 83000).u(7, t.size()).u(8, t.size()).text(t);
        return m.frame();
    };
    // Eighty characters are enough to show the wrapping: the listing breaks the text after every
    // 38, giving rows of 38, 38 and 4.
    std::string eighty;
    for (int k = 0; k < 80; ++k)
        eighty += static_cast<char>('A' + k % 26);
    RTCM d;
    feed(d, text1029(eighty) + OneMore, 1);
    EXPECT_EQ(d.getPaseText(), "\n1029 <unicode text decoded:" + In + "refstnid:17" + In + "MDJ:55183" + In + "sec:83000" + In
                                   + "charn:80" + In + "codeunits:80" + In + "msg:" + In + eighty.substr(0, 38) + In
                                   + eighty.substr(38, 38) + In + eighty.substr(76) + ">");

    // Line ends and angle brackets in received text cannot end the line or
    // the span that the next 1029 replaces.
    RTCM h;
    feed(h, text1029("bad>\n1004 <x") + OneMore, 1);
    feed(h, text1029("second") + OneMore, 1);
    const std::string t = h.getPaseText();
    EXPECT_EQ(t.find("\n1004"), std::string::npos);
    EXPECT_NE(t.find("msg:" + In + "second>"), std::string::npos) << t;
    EXPECT_EQ(t.back(), '>');
    EXPECT_EQ(std::count(t.begin(), t.end(), '>'), 1);

    // A text longer than its message is not read.
    RtcmMessage cut;
    // Fifty code units are announced and five are sent. The entry falls back to dots, so no bytes
    // from behind the message reach the listing.
    cut.u(12, 1029).u(12, 17).u(16, 1).u(17, 1).u(7, 50).u(8, 50).text("short");
    RTCM c;
    feed(c, cut.frame() + OneMore, 1);
    EXPECT_EQ(c.getPaseText(), "\n1029 <.....>");
}

TEST(RtcmDecoder, TransformationNamesCannotBreakTheListing)
{
    // Source and target names are received text: a line feed or an angle
    // bracket in them must not start a line or end the 1021 span.
    auto m1021 = [](const std::string& src, const std::string& trg) {
        RtcmMessage m;
        m.u(12, 1021).u(5, src.size()).text(src).u(5, trg.size()).text(trg);
        m.u(8, 3).u(10, 7).u(11, 0).s(19, 0).s(20, 0).u(28, 0).s(23, 0).s(23, 0).s(23, 0).s(32, 0).s(32, 0).s(32, 0);
        m.s(25, 0).u(24, 0).u(25, 0).u(24, 0).u(25, 0).u(3, 0).u(3, 0);
        return m.frame();
    };
    RTCM d;
    feed(d, m1021("ETRS>89\n1004 <", "UA<2000\r") + OneMore, 1);
    // A second 1021 has to replace the whole span of the first. If a closing bracket from the
    // first name had survived, the span would end early and leave a remnant, which the count of
    // '>' would show.
    feed(d, m1021("ETRS89", "UCS2000") + OneMore, 1);
    const std::string t = d.getPaseText();
    EXPECT_EQ(t.find("\n1004"), std::string::npos) << t;
    EXPECT_EQ(std::count(t.begin(), t.end(), '>'), 1) << t;
    EXPECT_EQ(t.back(), '>') << t;
    EXPECT_NE(t.find("srccnt: 6 ETRS89" + In + "trgcnt:7 UCS2000" + In), std::string::npos) << t;

    // Shows the cleaned names before any replacement. Brackets become parentheses and line ends
    // become question marks, one character for one, so the printed lengths 14 and 8 still match
    // the text.
    RTCM first;
    feed(first, m1021("ETRS>89\n1004 <", "UA<2000\r") + OneMore, 1);
    EXPECT_NE(first.getPaseText().find("srccnt: 14 ETRS)89?1004 (" + In + "trgcnt:8 UA(2000?" + In), std::string::npos)
        << first.getPaseText();
}

TEST(RtcmDecoder, TransformationMessagesReadWithStandardSignedness)
{
    // 1021 with empty names, negative rotation and negative scale correction
    // (DF162 is signed).
    RtcmMessage m21;
    // Origins are in 2 arc seconds and are listed as degrees, minutes and seconds run together:
    // -1800 is -3600 seconds, or -1 degree, printed as -10000.
    m21.u(12, 1021).u(5, 0).u(5, 0).u(8, 3).u(10, 7).u(11, 0).s(19, -1800).s(20, 3600).u(28, 0);
    // Shifts are in mm, rotations in 0.00002 arc seconds and the scale in 0.00001 ppm, giving -1.5
    // m, -1 and -0.12345.
    m21.s(23, -1500).s(23, 2500).s(23, 0).s(32, -50000).s(32, 0).s(32, 1).s(25, -12345);
    // Ellipsoid axes are sent in mm above a fixed base of 6370000 m for the major and 6350000 m
    // for the minor axis: 137000 gives 6370137 m.
    m21.u(24, 137000).u(25, 2000).u(24, 0).u(25, 1).u(3, 5).u(3, 2);
    // 1023 whose horizontal interpolation field holds the bits 1 0.
    RtcmMessage m23;
    // Here the origin and the grid step are in half arc seconds: -7200 is again -1 degree, and a
    // step of 120 is one minute, printed as 100.
    m23.u(12, 1023).u(8, 9).u(1, 1).u(1, 0).s(21, -7200).s(22, 7200).u(12, 120).u(12, 240).s(8, -5).s(8, 5).s(15, -250);
    // The 16 grid points each carry latitude, longitude and height residuals in turn. The three
    // series differ, so a mix-up would show in the listing, and -255 lies next to the lower limit
    // of a signed 9-bit field.
    for (int k = 0; k < 16; ++k)
        m23.s(9, k - 8).s(9, 8 - k).s(9, -255 + k);
    // The bits 1 0 are the value 2 when unsigned; read as a signed field they would give -2.
    m23.u(2, 2).u(2, 1);
    // 1025 with negative origin longitude and false northing.
    RtcmMessage m25;
    // Origin angles are in 1.1e-8 degrees: 4000000000 gives 44 and -10000000000 gives -110. The
    // scale adds 700000 * 0.00001 = 7 to 993000. False easting is sent before false northing but
    // listed after it.
    m25.u(12, 1025).u(8, 4).u(6, 1).s(34, 4000000000LL).s(35, -10000000000LL).u(30, 700000).u(36, 500000000).s(35, -1000);
    RTCM d;
    feed(d, m21.frame() + m23.frame() + m25.frame() + OneMore, 1);
    const std::string t = d.getPaseText();
    EXPECT_NE(t.find("srccnt: 0 " + In + "trgcnt:0 " + In + "umgs: 7 id1021:3"), std::string::npos) << t;
    EXPECT_NE(t.find("phi vld: -10000.00000 lamb vld:20000.00000"), std::string::npos) << t;
    EXPECT_NE(t.find("dx: -1.5000 dy:2.5000 dz:0.0000"), std::string::npos) << t;
    EXPECT_NE(t.find("rx: -1.0000000 ry:0.0000000 rz:0.0000200"), std::string::npos) << t;
    EXPECT_NE(t.find("sf: -0.1234500"), std::string::npos) << t;
    EXPECT_NE(t.find("asrc: 6370137.0000 bsrc:6350002.0000" + In + "atrg: 6370000.0000 btrg:6350000.0010"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("hor acc: 5 ver acc:2>"), std::string::npos) << t;

    EXPECT_NE(t.find("id1023:9 hshft:1 vshft:0" + In + "lat0:-10000.00000" + In + "lon0:10000.00000"), std::string::npos) << t;
    EXPECT_NE(t.find("dlat:100.00000 dlon: 200.00000"), std::string::npos) << t;
    EXPECT_NE(t.find(" mdhd:-2.500"), std::string::npos) << t;
    EXPECT_NE(t.find("lat rsd:" + In + "-8 -7 -6 -5 " + In + "-4 -3 -2 -1 " + In + "0 1 2 3 " + In + "4 5 6 7 "),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("ht rsd:" + In + "-255 -254 -253 -252 "), std::string::npos) << t;
    EXPECT_NE(t.find("hint:2" + In + "vint:1>"), std::string::npos) << t;

    EXPECT_NE(t.find(" -+- proj params" + In + "id1025:4 prj:1" + In + "lato:44.000000 lono:-110.000000" + In
                     + "sf ppm:993007.000000" + In + "fn:-1.0000 fe:500000.0000>"),
              std::string::npos)
        << t;
}

// Message 1032 overwrites the same base coordinates as 1005 and 1006 but returns 0. A caller that
// waits for bit 4 will not notice the new position.
TEST(RtcmDecoder, PhysicalStationReplacesBaseWithoutMaskBit)
{
    RtcmMessage m;
    m.u(12, 1032).u(12, 1).u(12, 2).u(6, 5).s(38, -10000).s(38, 20000).s(38, 123456789);
    RTCM d;
    EXPECT_EQ(feed(d, m.frame() + OneMore, 1), 0);
    EXPECT_DOUBLE_EQ(d.getBaseXYZ()[0], -1.0);
    EXPECT_DOUBLE_EQ(d.getBaseXYZ()[2], 12345.6789);
    EXPECT_EQ(d.getPaseText(),
              "\n1032 <physical ref stn arp pos" + In + "itrf yr: 5" + In + "X: -1.0000" + In + "Y: 2.0000" + In
                  + "Z: 12345.6789>");
}
