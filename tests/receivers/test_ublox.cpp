// u-blox UBX log conversion, from small logs built byte by byte.
#include "TestData.h"
#include "receivers/Ublox.h"
#include "UbxSohLogs.h"
#include "ConverterFaults.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <locale>
#include <random>
#include <sstream>

using namespace VANDREL;
using vandtest::Bytes;
namespace fs = std::filesystem;

namespace {

// One satellite's measurement block, 24 bytes once written: two 8-byte doubles, a 4-byte float and
// four single bytes. The defaults describe a plain GPS satellite, PRN 5 at 45 dB-Hz, so a test
// sets just the fields it is about.
struct Block {
    double phase = 100000.25;
    double pr = 21000000.5;
    float doppler = -1234.5f;
    unsigned sv = 5;
    int qi = 7;
    int cno = 45;
    unsigned lli = 0;
};

// Builds an RXM-RAW payload: an 8-byte header, then 24 bytes per block, so two blocks give 56
// bytes. A negative numSV writes the true block count; zero or more writes that number even when
// it disagrees with the blocks that follow.
Bytes rawPayload(int week, std::int32_t towMs, const std::vector<Block>& blocks, int numSV = -1)
{
    Bytes p;
    // The header order fixes the offsets: time of week in bytes 0-3, week in 4-5, numSV in 6,
    // reserved in 7. PayloadLengthBoundsTheBlocksRead overwrites byte 6 on the strength of this
    // order.
    vandtest::putI32le(p, towMs);
    vandtest::putU16le(p, static_cast<unsigned>(week));
    vandtest::putU8(p, numSV < 0 ? static_cast<unsigned>(blocks.size()) : static_cast<unsigned>(numSV));
    vandtest::putU8(p, 0);
    for (const Block& b : blocks) {
        // Phase comes before pseudorange in the log, while the RINEX line puts C1 before L1. The
        // values tests use different numbers for the two, so a swap would show.
        vandtest::putF64le(p, b.phase);
        vandtest::putF64le(p, b.pr);
        vandtest::putF32le(p, b.doppler);
        vandtest::putU8(p, b.sv);
        vandtest::putU8(p, static_cast<unsigned>(b.qi));
        vandtest::putU8(p, static_cast<unsigned>(b.cno));
        vandtest::putU8(p, b.lli);
    }
    return p;
}

Bytes rawFrame(int week, double tow, const std::vector<Block>& blocks = {Block{}})
{
    // Seconds become whole milliseconds by truncation, so 172812.5 s is stored as 172812500. Times
    // that must be exact to the millisecond or lie outside the week go through rawPayload
    // directly, which takes the integer.
    return vandtest::ubxFrame(0x02, 0x10, rawPayload(week, static_cast<std::int32_t>(tow * 1000), blocks));
}

// Builds a NAV-SOL frame with the ECEF position in centimetres at payload bytes 12-23 and zeros
// elsewhere. A shorter length gives a frame with a valid checksum that lacks part of the position.
Bytes navSol(std::int32_t xcm, std::int32_t ycm, std::int32_t zcm, std::size_t length = 52)
{
    Bytes p(length, 0);
    Bytes xyz;
    vandtest::putI32le(xyz, xcm);
    vandtest::putI32le(xyz, ycm);
    vandtest::putI32le(xyz, zcm);
    // The second condition stops the copy at the end of a short payload. With length 20, X (12-15)
    // and Y (16-19) are written and Z, which would start at 20, is left out.
    for (std::size_t i = 0; i < xyz.size() && 12 + i < length; ++i)
        p[12 + i] = xyz[i];
    return vandtest::ubxFrame(0x01, 0x06, p);
}

// Satellite 9 with a clock term of -2^-15, which a binary field holds exactly.
// NavigationRecordCarriesTheObservationWeek can therefore compare all its printed digits.
vandtest::BroadcastEph sampleEph(int week, double toc)
{
    return vandtest::handEphemeris(9, week, toc, -3.0517578125e-05, 33, 0.01);
}

using Result = vandtest::ConversionResult;
using vandtest::epochLines;
using vandtest::headerLine;

// Runs one log through scan and conversion. The result names a directory in r.dir that the calling
// test removes when it is done. The log's name matters, because the outputs take its stem:
// site.ubx with 2020 data gives site.20o and site.20n.
Result convert(const Bytes& log, const std::string& name = "site.ubx", const std::string& point = "PT01",
               const std::string& height = "1.5")
{
    return vandtest::convertLog<Ublox>(log, name, point, height);
}

constexpr int kWeek2020 = 2134;         // week of 2020-12-01
// GPS weeks start on Sunday at midnight, so Tuesday 00:00:00 is 2 * 86400 s.
constexpr double kTow20201201 = 172800; // Tuesday 00:00:00

} // namespace

TEST(UbloxFraming, AcceptsOnlyFramesWithAGoodFletcherChecksum)
{
    // The frame is 40 bytes: 2 sync, 2 class and id, 2 length, 32 payload and 2 checksum. Index 3
    // is therefore the message id, and index 10 is payload byte 4, the low byte of the week.
    const Bytes good = rawFrame(kWeek2020, kTow20201201);
    struct Case {
        std::size_t flipAt; // index of a byte to change, or npos
        bool found;
        const char* why;
    } cases[] = {
        {std::string::npos, true, "good frame"},
        {good.size() - 2, false, "CK_A wrong"},
        {good.size() - 1, false, "CK_B wrong"},
        {10, false, "payload byte changed"},
        {3, false, "message id changed: other message, no RXM-RAW"},
    };
    for (const Case& c : cases) {
        // A fresh copy per case keeps the flipped bits from adding up.
        Bytes log = good;
        if (c.flipAt != std::string::npos)
            log[c.flipAt] ^= 0x01;
        const Result r = convert(log);
        // A scan that finds no usable message still succeeds; whether measurements were found is
        // reported separately in r.mes.
        EXPECT_TRUE(r.scanned) << c.why;
        EXPECT_EQ(r.mes, c.found) << c.why;
        EXPECT_EQ(epochLines(r).size(), c.found ? 1u : 0u) << c.why;
        fs::remove_all(r.dir);
    }
}

TEST(UbloxFraming, SearchResumesInsideASkippedFrame)
{
    // The search has to go on just behind a rejected sync, not behind the length the false frame
    // claims. Skipping by that length would lose the good frame inside it.
    const Bytes good = rawFrame(kWeek2020, kTow20201201);
    // A broken frame that holds the good frame inside its payload.
    Bytes wrapper = {0xB5, 0x62, 0x02, 0x10};
    // The claimed payload is the 40-byte good frame plus 0x11, 0x22 and 0x33, 43 bytes in all. The
    // last two bytes, 0x44 and 0x55, then stand where the checksum belongs.
    vandtest::putU16le(wrapper, static_cast<unsigned>(good.size() + 3));
    vandtest::append(wrapper, good);
    wrapper.insert(wrapper.end(), {0x11, 0x22, 0x33, 0x44, 0x55});
    struct Case {
        // Bytes put in front of the good frame. An empty prefix selects the wrapper instead.
        // Lengths are little-endian, so FF 00 claims 255 bytes where 80 follow.
        Bytes prefix;
        const char* why;
    } cases[] = {
        {{0xB5, 0x62, 0x02, 0x10, 0xFF, 0x00}, "false sync whose length swallows the good frame"},
        {{0xB5, 0x62, 0x02, 0x10, 0xFF, 0xFF}, "length larger than the buffer"},
        {{0xB5, 0x62, 0x02, 0x10, 0x19, 0x03}, "length 793, one above the buffer"},
        {{0xB5, 0xB5, 0x62, 0x62, 0x02}, "stray sync bytes"},
        {{}, "broken frame around the good one"},
    };
    for (const Case& c : cases) {
        Bytes log = c.prefix;
        if (c.prefix.empty())
            log = wrapper;
        else
            vandtest::append(log, good);
        // A second epoch, one second later, shows that the search is still in step after the
        // damaged part. Both epochs must come out, hence the count of 2 below.
        vandtest::append(log, rawFrame(kWeek2020, kTow20201201 + 1));
        const Result r = convert(log);
        EXPECT_TRUE(r.mes) << c.why;
        EXPECT_EQ(epochLines(r).size(), 2u) << c.why;
        fs::remove_all(r.dir);
    }
}

TEST(UbloxMeasurements, FieldsAreScaledSignedAndPlacedInTheirColumns)
{
    Block b;
    // Rounds to -1234.568 in the 14-character field, followed directly by the LLI 1 and the signal
    // digit 7. That is why the expected text reads -1234.56817.
    b.phase = -1234.5678;
    b.pr = 21000000.123;
    b.doppler = -1234.5f;
    b.sv = 7;
    b.cno = 45;
    b.lli = 1;
    Block c;
    // 0.0625 is exact in binary, so three decimals are a true tie; it goes to the even digit and
    // prints .062. The 71 behind it is LLI 7 and signal digit 1.
    c.phase = 123456789.0625;
    // Rounding carries through all the digits, to 20000000.000. A conversion that cut the decimals
    // off would print 19999999.999.
    c.pr = 19999999.9996;
    c.doppler = 3000.25f;
    c.sv = 32;
    c.cno = 0xF6; // signed byte -10
    c.lli = 0xFF; // only the three RINEX bits are kept
    const Result r = convert(rawFrame(kWeek2020, kTow20201201 + 12.5, {b, c}));
    ASSERT_EQ(r.body.size(), 3u);
    EXPECT_EQ(r.body[0], " 20 12  1  0  0 12.5000000  0  2G 7G32");
    struct Case {
        const std::string& line;
        const char* expected;
        const char* why;
    } cases[] = {
        {r.body[1], "  21000000.123       -1234.56817        45.000       -1234.500  ",
         "negative phase and Doppler, LLI 1, 45 dB-Hz is digit 7"},
        {r.body[2], "  20000000.000   123456789.06271       -10.000        3000.250  ",
         "rounded C1, LLI 0xFF keeps bits 0-2, -10 dB-Hz is digit 1"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.line, k.expected) << k.why;
        // Four observations of 16 columns each: 14 for the value, one for the LLI and one for the
        // signal digit. Trailing blanks are kept, so the length is 64 whatever the values are.
        EXPECT_EQ(k.line.size(), 64u) << k.why;
    }
    fs::remove_all(r.dir);
}

TEST(UbloxMeasurements, ValuesWiderThanTheirFieldAreLeftBlank)
{
    // F14.3 holds 9999999999.999 and -999999999.999; a wider value would
    // shift every column behind it, so the field stays blank instead.
    const std::string blank(14, ' ');
    // Widths count the sign and the three decimals: -1000000000.000 has 15 characters and is too
    // wide, while -999999999.999 has 14 and fits.
    struct Case {
        double phase, pr;
        float doppler;
        std::string c1, l1, d1;
        const char* why;
    } cases[] = {
        {-999999999.999, 9999999999.999, -99999.5f, "9999999999.999", "-999999999.999", "    -99999.500",
         "widest values that fit"},
        {-1000000000.0, 21000000.0, 1.0f, "  21000000.000", blank, "         1.000", "negative phase one digit too wide"},
        {1.0, -5.0e9, -2.0e9f, blank, "         1.000", blank, "negative pseudorange and Doppler too wide"},
        {1.0, 1.0e10, 1.0f, blank, "         1.000", "         1.000", "positive pseudorange too wide"},
    };
    for (const Case& c : cases) {
        Block b;
        b.phase = c.phase;
        b.pr = c.pr;
        b.doppler = c.doppler;
        const Result r = convert(rawFrame(kWeek2020, kTow20201201, {b}));
        ASSERT_EQ(r.body.size(), 2u) << c.why;
        // The fields start at 0 (C1), 16 (L1), 32 (S1) and 48 (D1). A blank field must leave the
        // others at these offsets.
        const std::string& l = r.body[1];
        EXPECT_EQ(l.size(), 64u) << c.why << ": " << l;
        EXPECT_EQ(l.substr(0, 14), c.c1) << c.why;
        EXPECT_EQ(l.substr(16, 14), c.l1) << c.why;
        // LLI 0 and digit 7 (45 dB-Hz / 6, cut to a whole number) are written even when the phase
        // in front of them is blank.
        EXPECT_EQ(l.substr(30, 2), "07") << c.why << ": LLI and signal digit stay in columns 31-32";
        EXPECT_EQ(l.substr(32, 14), "        45.000") << c.why;
        EXPECT_EQ(l.substr(48, 14), c.d1) << c.why;
        fs::remove_all(r.dir);
    }
}

TEST(UbloxMeasurements, OnlyGpsSatellitesAreWrittenTwelvePerLine)
{
    std::vector<Block> blocks;
    for (unsigned sv = 1; sv <= 14; ++sv) {
        Block b;
        b.sv = sv;
        blocks.push_back(b);
        // The SBAS block sits between PRN 3 and PRN 4, so the converter must step over its 24
        // bytes and go on. Stopping there, or writing the first 14 of the 15 blocks, would change
        // the satellite list.
        if (sv == 3) {
            Block sbas;
            sbas.sv = 120;
            blocks.push_back(sbas);
        }
    }
    const Result r = convert(rawFrame(kWeek2020, kTow20201201, blocks));
    ASSERT_GE(r.body.size(), 2u);
    EXPECT_EQ(r.body[0].substr(29, 3), " 14") << "SBAS PRN 120 is not counted";
    EXPECT_EQ(r.body[0].substr(32), "G 1G 2G 3G 4G 5G 6G 7G 8G 9G10G11G12");
    EXPECT_EQ(r.body[1], std::string(32, ' ') + "G13G14");
    // Two lines for the satellite list and one for the observations of each of the 14 GPS
    // satellites. PRN 120 must not leave a line here either, or the lines behind it would be read
    // for the wrong satellite.
    EXPECT_EQ(r.body.size(), 2u + 14u);
    fs::remove_all(r.dir);
}

TEST(UbloxMeasurements, PayloadLengthBoundsTheBlocksRead)
{
    struct Case {
        std::size_t payloadLength; // payload cut to this many bytes
        int numSV;
        // The expected count is the smaller of numSV and the whole blocks in the payload. For 42
        // bytes, (42 - 8) / 24 gives one whole block, although numSV says 2.
        int expectedSats; // -1: no epoch at all
        const char* why;
    } cases[] = {
        {4, 1, -1, "no week: frame skipped (no unsigned wrap of the length)"},
        {0, 1, -1, "empty payload"},
        {7, 1, -1, "numSV byte but no reserved byte"},
        {8, 3, 0, "header only: epoch without satellites"},
        {8 + 24, 3, 1, "numSV 3 but one block in the payload"},
        {8 + 24 + 10, 2, 1, "second block cut short"},
        {8 + 48, 2, 2, "both blocks"},
    };
    Block a, b;
    b.sv = 6;
    // The full payload is 56 bytes, at 1 s of the week. The good epoch appended later is at 2 s,
    // so the two stay distinct.
    const Bytes full = rawPayload(kWeek2020, 1000, {a, b});
    for (const Case& c : cases) {
        Bytes p(full.begin(), full.begin() + static_cast<long>(std::min(c.payloadLength, full.size())));
        // Payloads of 0 and 4 bytes have no byte 6 to set. At 7 bytes numSV is present, but the
        // header is still incomplete.
        if (p.size() > 6)
            p[6] = static_cast<std::uint8_t>(c.numSV);
        // The frame is built after the cut, so its length and checksum match the shortened
        // payload. What happens to it depends on the payload checks alone, not on the framing.
        Bytes log = vandtest::ubxFrame(0x02, 0x10, p);
        vandtest::append(log, rawFrame(kWeek2020, 2.0)); // a good epoch after it
        const Result r = convert(log);
        const auto epochs = epochLines(r);
        if (c.expectedSats < 0) {
            // The one epoch left is the good one behind the cut frame: a rejected record must not
            // end the conversion.
            EXPECT_EQ(epochs.size(), 1u) << c.why;
        } else {
            ASSERT_EQ(epochs.size(), 2u) << c.why;
            EXPECT_EQ(std::stoi(epochs[0].substr(29, 3)), c.expectedSats) << c.why;
        }
        fs::remove_all(r.dir);
    }
}

TEST(UbloxMeasurements, DatesStayContinuousOverWeekRollOvers)
{
    struct Case {
        int week;
        double tow;
        int nextWeek;
        double nextTow;
        const char* first;
        const char* second;
        const char* lastObs;
        const char* why;
    } cases[] = {
        {2047, 604799.0, 2048, 0.0, " 19  4  6 23 59 59.0000000", " 19  4  7  0  0  0.0000000",
         "  2019     4     7     0     0    0.0000000     GPS         TIME OF LAST OBS    ",
         "10-bit roll-over of April 2019: week 2048, not 0 or 1024"},
        {1023, 604799.0, 1024, 0.0, " 99  8 21 23 59 59.0000000", " 99  8 22  0  0  0.0000000",
         "  1999     8    22     0     0    0.0000000     GPS         TIME OF LAST OBS    ",
         "first roll-over, August 1999"},
        {2134, 172800.0, 2134, 172801.0, " 20 12  1  0  0  0.0000000", " 20 12  1  0  0  1.0000000",
         "  2020    12     1     0     0    1.0000000     GPS         TIME OF LAST OBS    ", "same week"},
    };
    for (const Case& c : cases) {
        Bytes log = rawFrame(c.week, c.tow);
        vandtest::append(log, rawFrame(c.nextWeek, c.nextTow));
        const Result r = convert(log);
        const auto e = epochLines(r);
        ASSERT_EQ(e.size(), 2u) << c.why;
        EXPECT_EQ(e[0].substr(0, 26), c.first) << c.why;
        EXPECT_EQ(e[1].substr(0, 26), c.second) << c.why;
        EXPECT_EQ(headerLine(r.obs, "TIME OF LAST OBS"), c.lastObs) << c.why;
        // The interval has to count the weeks as well. From week 2047, 604799 s to week 2048, 0 s
        // it is 604800 - 604799 = 1 s; the times of week alone would give -604799.
        EXPECT_EQ(headerLine(r.obs, "INTERVAL").substr(0, 10), "     1.000") << c.why;
        fs::remove_all(r.dir);
    }
}

TEST(UbloxMeasurements, EpochWhoseTimeIsNoTimeOfWeekIsSkipped)
{
    // A corrupt RXM-RAW can carry any 32-bit time of week. A negative one
    // gave negative hours ("-20") that pushed the epoch line past its
    // columns; one beyond the week gave a date that is no epoch of the log.
    // Such a record is skipped in every pass: the epoch lines, TIME OF FIRST
    // OBS, TIME OF LAST OBS and INTERVAL come from the good records alone.
    struct Case {
        // Held in raw milliseconds, because the limits tested lie one millisecond outside the
        // week.
        std::int32_t towMs;
        const char* why;
    } cases[] = {
        {-1, "a millisecond before the week"},
        {-72000000, "20 hours before the week: hour -20"},
        {INT32_MIN, "the most negative time"},
        {604800001, "a millisecond past the week"},
        {INT32_MAX, "the largest time"},
    };
    const Bytes good1 = rawFrame(kWeek2020, kTow20201201);
    const Bytes good2 = rawFrame(kWeek2020, kTow20201201 + 1.0);
    for (const Case& c : cases) {
        const Bytes bad = vandtest::ubxFrame(0x02, 0x10, rawPayload(kWeek2020, c.towMs, {Block{}}));
        // The log runs bad, good, bad, good, bad. A bad record is thus first, last and between the
        // good ones, where it could spoil TIME OF FIRST OBS, TIME OF LAST OBS or INTERVAL.
        Bytes log = bad;
        for (const Bytes* f : {&good1, &bad, &good2, &bad})
            vandtest::append(log, *f);
        const Result r = convert(log);
        vandtest::expectOnlyTheGoodEpochs<Ublox>(
            r, "site.ubx", {" 20 12  1  0  0  0.0000000  0  1G 5", " 20 12  1  0  0  1.0000000  0  1G 5"},
            "  2020    12     1     0     0    0.0000000     GPS         TIME OF FIRST OBS   ",
            "  2020    12     1     0     0    1.0000000     GPS         TIME OF LAST OBS    ", c.why,
            [](Ublox&, const std::string&) {});
        fs::remove_all(r.dir);
    }
    // The ends of the week are times of week: the week's first instant, and
    // its end, which is the next Sunday's midnight.
    Bytes ends = vandtest::ubxFrame(0x02, 0x10, rawPayload(kWeek2020, 0, {Block{}}));
    // Both ends of the range are accepted: 604800000 ms is written as the next Sunday's midnight,
    // while 604800001 ms, in the cases above, is skipped.
    vandtest::append(ends, vandtest::ubxFrame(0x02, 0x10, rawPayload(kWeek2020, 604800000, {Block{}})));
    const Result r = convert(ends);
    const auto e = epochLines(r);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].substr(0, 26), " 20 11 29  0  0  0.0000000");
    EXPECT_EQ(e[1].substr(0, 26), " 20 12  6  0  0  0.0000000");
    fs::remove_all(r.dir);
}

TEST(UbloxHeader, RecordsFromPositionTimeAndArguments)
{
    // Centimetres become metres with four decimals: -123456789 gives -1234567.8900. Y is close to
    // the largest signed 32-bit value, 2147483647, so a narrower or rounded path would show.
    Bytes log = navSol(-123456789, 2066655460, 489495167);
    for (int i = 0; i < 3; ++i)
        vandtest::append(log, rawFrame(kWeek2020, kTow20201201 + i));
    // Ten characters more than the 60 columns a header value has. The excess must be cut, or it
    // would push the label out of columns 61-80.
    const std::string point(70, 'P');
    const Result r = convert(log, "site.ubx", point, "1.5");
    ASSERT_TRUE(r.generated);
    // 81 characters are the 80 columns of the first record and its line end, so this also checks
    // that the label is padded to full width.
    EXPECT_EQ(r.obs.substr(0, 81), "     2.10           OBSERVATION DATA    G (GPS)             RINEX VERSION / TYPE\n");
    EXPECT_EQ(headerLine(r.obs, "MARKER NAME"), std::string(60, 'P') + "MARKER NAME         ");
    EXPECT_EQ(headerLine(r.obs, "APPROX POSITION XYZ"),
              " -1234567.8900 20666554.6000  4894951.6700                  APPROX POSITION XYZ ");
    EXPECT_EQ(headerLine(r.obs, "ANTENNA: DELTA H/E/N"),
              "        1.5000        0.0000        0.0000                  ANTENNA: DELTA H/E/N");
    EXPECT_EQ(headerLine(r.obs, "INTERVAL"), "     1.000" + std::string(50, ' ') + "INTERVAL            ");
    EXPECT_EQ(headerLine(r.obs, "TIME OF FIRST OBS"),
              "  2020    12     1     0     0    0.0000000     GPS         TIME OF FIRST OBS   ");
    EXPECT_EQ(headerLine(r.obs, "TIME OF LAST OBS"),
              "  2020    12     1     0     0    2.0000000     GPS         TIME OF LAST OBS    ");
    EXPECT_EQ(headerLine(r.obs, "# / TYPES OF OBSERV"),
              "     4    C1    L1    S1    D1                              # / TYPES OF OBSERV ");
    EXPECT_EQ(epochLines(r).at(0).substr(0, 29), " 20 12  1  0  0  0.0000000  0");
    EXPECT_TRUE(fs::exists(r.dir / "site.20o"));
    fs::remove_all(r.dir);
}

// An X of exactly 0 counts as no position, even with Y and Z set. Such a log still converts, with
// a zero record and a comment in the header that says so.
TEST(UbloxHeader, MissingOrUnusablePositionGivesTheZeroRecord)
{
    const std::string zero = "        0.0000        0.0000        0.0000                  APPROX POSITION XYZ ";
    struct Case {
        Bytes position;
        const char* why;
    } cases[] = {
        {{}, "no NAV-SOL"},
        {navSol(0, 100, 100), "X exactly 0"},
        {navSol(100, 100, 100, 20), "payload too short for Z"},
    };
    for (const Case& c : cases) {
        Bytes log = c.position;
        vandtest::append(log, rawFrame(kWeek2020, kTow20201201));
        const Result r = convert(log);
        EXPECT_EQ(headerLine(r.obs, "APPROX POSITION XYZ"), zero) << c.why;
        EXPECT_NE(r.obs.find("no position data found in the binary file                   COMMENT"),
                  std::string::npos)
            << c.why;
        fs::remove_all(r.dir);
    }
}

TEST(UbloxFiles, WritesTheFilesTheFoundMessagesAllow)
{
    const Bytes eph = vandtest::ubxRxmEph(sampleEph(kWeek2020, 7200));
    // Satellite 9 followed by zeros, 8 bytes in all. The frame is well formed but carries no orbit
    // data, so it must not count as an ephemeris.
    Bytes shortEph = vandtest::ubxFrame(0x02, 0x31, Bytes{9, 0, 0, 0, 0, 0, 0, 0});
    struct Case {
        Bytes log;
        bool mes, eph, obsFile, navFile;
        const char* navName;
        const char* why;
    } cases[] = {
        {rawFrame(kWeek2020, kTow20201201), true, false, true, false, "", "measurements only"},
        {eph, false, true, false, true, "site.20n", "ephemeris only: year from the ephemeris"},
        {shortEph, false, false, false, false, "", "short RXM-EPH: the receiver had no ephemeris"},
        {Bytes{}, false, false, false, false, "", "0-byte file"},
        {navSol(1, 1, 1), false, false, false, false, "", "position only"},
        {[&] {
             Bytes log = vandtest::ubxFrame(0x02, 0x10, rawPayload(kWeek2020, -1000, {Block{}}));
             vandtest::append(log, eph);
             return log;
         }(),
         false, true, false, true, "site.20n",
         "a measurement whose time is no time of week is none: the ephemeris still gives its file"},
    };
    for (const Case& c : cases) {
        const Result r = convert(c.log);
        EXPECT_TRUE(r.scanned) << c.why;
        // Having nothing to write is not a failure: conversion reports success for the empty log
        // too, and the absence of files shows in the empty texts below.
        EXPECT_TRUE(r.generated) << c.why;
        EXPECT_EQ(r.mes, c.mes) << c.why;
        EXPECT_EQ(r.eph, c.eph) << c.why;
        EXPECT_EQ(!r.obs.empty(), c.obsFile) << c.why;
        EXPECT_EQ(!r.nav.empty(), c.navFile) << c.why;
        // An empty name means that no navigation file name is checked for this case.
        if (*c.navName) {
            EXPECT_TRUE(fs::exists(r.dir / c.navName)) << c.why;
        }
        fs::remove_all(r.dir);
    }
    Ublox u;
    // A log that cannot be opened fails the scan, unlike the 0-byte file above, which scans
    // successfully and finds nothing.
    EXPECT_FALSE(u.scanRawFile("/nonexistent/folder/log.ubx"));
}

TEST(UbloxFiles, NavigationRecordCarriesTheObservationWeek)
{
    // 2020-12-01: the satellite broadcasts week 2134 mod 1024 = 86.
    Bytes log = vandtest::ubxRxmEph(sampleEph(kWeek2020, kTow20201201));
    vandtest::append(log, log); // repeated: written once
    vandtest::append(log, rawFrame(kWeek2020, kTow20201201));
    const Result r = convert(log);
    ASSERT_FALSE(r.nav.empty());
    const std::vector<std::string> l = vandtest::linesAfterHeader(r.nav);
    // One RINEX 2 navigation record is 8 lines, so a second copy of the ephemeris would give 16.
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[0].substr(0, 22), " 9 20 12  1  0  0  0.0");
    EXPECT_EQ(l[0].substr(22, 19), "-3.051757812500D-05");
    // The third value of this line is the GPS week. It must be the full week, 86 + 2 * 1024 =
    // 2134, and not the 10-bit number broadcast.
    EXPECT_EQ(l[5].substr(41, 19), " 2.134000000000D+03");
    EXPECT_NE(r.nav.find("no Ionospheric and UTC data found in the binary file        COMMENT"), std::string::npos);
    fs::remove_all(r.dir);
}

TEST(UbloxFiles, RefusesToOverwriteTheLogItself)
{
    // A log named like its own output: 2020 data in site.20o.
    Bytes log = rawFrame(kWeek2020, kTow20201201);
    // With 2020 data the observation file of site.20o would be site.20o again. The scan succeeds,
    // and generation must refuse before it opens the output, since opening it for writing would
    // empty the log.
    const Result r = convert(log, "site.20o");
    EXPECT_TRUE(r.mes);
    EXPECT_FALSE(r.generated);
    EXPECT_EQ(vandtest::readText((r.dir / "site.20o").string()),
              std::string(log.begin(), log.end()))
        << "the log is untouched";
    fs::remove_all(r.dir);
}

TEST(UbloxFiles, OutputIgnoresTheProcessLocale)
{
    struct CommaPunct : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The new global locale takes ownership of the facet, so nothing here deletes it. Streams
    // created from now on use it unless they are given another locale.
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    const Result r = convert(rawFrame(kWeek2020, kTow20201201 + 0.5));
    // Restored before the checks: a failed ASSERT leaves the function at once and would otherwise
    // hand the comma locale to the tests that run next.
    std::locale::global(saved);
    ASSERT_EQ(r.body.size(), 2u);
    EXPECT_EQ(r.body[0].substr(0, 26), " 20 12  1  0  0  0.5000000");
    EXPECT_EQ(r.body[1].find(','), std::string::npos);
    fs::remove_all(r.dir);
}

TEST(UbloxFaultyLogs, KeptFuzzInputsConvertWithinTheirColumns)
{
    // Every input kept for the converter's fuzzer converts as the fuzzer
    // converts it, and no line it writes is wider than a RINEX record.
    const auto inputs = vandtest::keptFuzzInputs("fuzz_ublox");
    // Without this check, a missing folder would leave the loop with nothing to do and the test
    // would pass.
    ASSERT_FALSE(inputs.empty()) << "no kept inputs under fuzz/corpus/fuzz_ublox";
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        const Result r = convert(vandtest::readBytes(input), "log.bin");
        EXPECT_TRUE(r.scanned);
        EXPECT_TRUE(r.generated);
        for (const std::string* text : {&r.obs, &r.nav})
            EXPECT_EQ(vandtest::linesPastColumn80(*text), std::vector<std::string>{});
        fs::remove_all(r.dir);
    }
}

TEST(UbloxFaultyLogs, EveryCompleteEpochSurvivesTruncationAndGarbage)
{
    std::vector<Bytes> frames = {navSol(100000, 200000, 300000), vandtest::ubxRxmEph(sampleEph(kWeek2020, 7200))};
    for (int i = 0; i < 4; ++i)
        frames.push_back(rawFrame(kWeek2020, kTow20201201 + i));
    // Every cut of the log (every 7 bytes): the epochs whose frames are
    // complete remain. Random bytes between the frames (50, sync bytes
    // included, seed 42) lose nothing; only random bytes convert.
    const auto isRaw = [](const Bytes& f) { return f[3] == 0x10; };
    vandtest::expectEveryCompleteEpochSurvives<Ublox>(frames, 4, isRaw, 7, "site.ubx", 50, 0xB5, 0x62, 42,
                                                      [](const Bytes& log) { return convert(log); });
}

namespace {

// Position, ephemeris and `epochs` measurements a second apart.
Bytes logWithBothFiles(int epochs)
{
    Bytes log = navSol(100000, 200000, 300000);
    vandtest::append(log, vandtest::ubxRxmEph(sampleEph(kWeek2020, 7200)));
    for (int i = 0; i < epochs; ++i)
        vandtest::append(log, rawFrame(kWeek2020, kTow20201201 + i));
    return log;
}

} // namespace

TEST(UbloxFiles, LogChangedWhileConvertedFailsAndKeepsTheOlderFiles)
{
    // The two logs start with the same position and ephemeris and differ in their epochs, 5
    // against 2. Both are valid on their own, so the failure has to come from the change between
    // scan and conversion.
    vandtest::expectChangedLogFails(logWithBothFiles(5), logWithBothFiles(2), "site.ubx",
                                    vandtest::scanAndConvert<Ublox>);
}

TEST(UbloxFiles, OutputThatCannotBeWrittenKeepsBothOlderFiles)
{
    vandtest::expectOneFailedOutputKeepsBoth(logWithBothFiles(5), "site.ubx", vandtest::scanAndConvert<Ublox>);
}

TEST(UbloxFiles, WriteProtectedOlderFileIsNotReplaced)
{
    vandtest::expectWriteProtectedOutputRefused(logWithBothFiles(5), "site.ubx", vandtest::scanAndConvert<Ublox>);
}
