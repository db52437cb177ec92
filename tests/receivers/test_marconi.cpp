// SOH-framed log conversion, from small logs built byte by byte.
#include "receivers/Marconi.h"
#include "TestData.h"
#include "UbxSohLogs.h"
#include "ConverterFaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cctype>
#include <filesystem>
#include <limits>
#include <fstream>
#include <random>
#include <sstream>

using namespace VANDREL;
using vandtest::Bytes;
namespace fs = std::filesystem;

namespace {

// One satellite's part of message 23, held as raw field values rather than engineering units so
// that a test can set exact bits. The defaults make a valid block, so a test changes just the
// field it is about.
struct Block {
    // Satellite number counted from 1. msg23Data stores it less one in five bits, so PRN 1 goes
    // out as 0 and PRN 32 as 31.
    unsigned prn = 5;
    unsigned snrByte = 0xB4; // 45 dB-Hz in bits 2-7
    // Counts 2095104000 to the second, which is 2048 steps for each chip of the 1.023 MHz C/A
    // code. Half a second is therefore 1047552000.
    std::uint32_t codePhase = 0;
    // Packed carrier phase word; build it with icpWord unless a phase of zero with no lock flags
    // is wanted.
    std::uint32_t icp = 0;
    unsigned lock = 10;
};

// Packs a carrier phase the way message 23 carries it: whole cycles from bit 12 up, 1/1024 cycles
// in bits 2-11, the lock flags in bits 0-1. For 3.25 cycles that is 3 << 12 plus 256 << 2, so
// 13312. The whole part has 20 bits, so `cycles` must be at least 0 and below 1048576.
std::uint32_t icpWord(double cycles, unsigned lli = 0)
{
    const std::uint32_t whole = static_cast<std::uint32_t>(std::floor(cycles));
    const std::uint32_t frac = static_cast<std::uint32_t>(std::lround((cycles - whole) * 1024.0));
    return (whole << 12) | (frac << 2) | (lli & 3u);
}

// Data part of message 23 without its frame: two zero bytes, the block count at offset 2, the time
// of week at offset 3, then 11 bytes for each block from offset 11. A `count` of zero or more is
// written as given even when it disagrees with `blocks`, which lets a test make the message lie
// about its length; a negative one means the true number.
Bytes msg23Data(double tow, const std::vector<Block>& blocks, int count = -1)
{
    Bytes d;
    vandtest::putU8(d, 0);
    vandtest::putU8(d, 0);
    vandtest::putU8(d, count < 0 ? static_cast<unsigned>(blocks.size()) : static_cast<unsigned>(count));
    vandtest::putF64le(d, tow);
    for (const Block& b : blocks) {
        vandtest::putU8(d, (b.prn - 1) & 0x1F);
        vandtest::putU8(d, b.snrByte);
        vandtest::putU32le(d, b.codePhase);
        vandtest::putU32le(d, b.icp);
        vandtest::putU8(d, b.lock);
    }
    return d;
}

// A complete message 23 with its frame and checksum. Called with just a time it carries one
// default block, so the converted epoch has a single satellite, G 5.
Bytes msg23(double tow, const std::vector<Block>& blocks = {Block{}})
{
    return vandtest::sohFrame(23, msg23Data(tow, blocks));
}

// Ephemeris of PRN 12 with a clock bias of 1.5e-5 s. `week` is the full week number; the message
// built from it carries the week modulo 1024, so tests can check that the converter restores the
// rest.
vandtest::BroadcastEph sampleEph(int week, double toc)
{
    return vandtest::handEphemeris(12, week, toc, 1.5e-5, 7);
}

using Result = vandtest::ConversionResult;
using vandtest::epochLines;
using vandtest::headerLine;

// Converts `log` under the file name `name`, with the marker name SOH1 and an antenna height of
// 0.5 m. The result's folder stays on disk for further checks, so the caller removes r.dir when
// done.
Result convert(const Bytes& log, const std::string& name = "site.bin")
{
    return vandtest::convertLog<Marconi>(log, name, "SOH1", "0.5");
}

constexpr int kWeek = 2134;             // 2020-11-29 .. 2020-12-05
constexpr double kTow20201201 = 172800; // Tuesday 00:00:00

// Message 21 with the week at data offset 8 and X, Y and Z as doubles at offsets 10, 18 and 26.
// The final resize pads with zeros or cuts, so a `length` below 34 leaves Z incomplete while the
// frame and its checksum stay good. Most tests put this message first because it gives the week
// that message 23 lacks.
Bytes position(double x = 3505685.9, double y = 2066655.46, double z = 4894951.67, std::size_t length = 79,
               int week = kWeek)
{
    Bytes d;
    vandtest::putF64le(d, 0.0);
    vandtest::putU16le(d, static_cast<unsigned>(week));
    vandtest::putF64le(d, x);
    vandtest::putF64le(d, y);
    vandtest::putF64le(d, z);
    d.resize(length, 0);
    return vandtest::sohFrame(21, d);
}

} // namespace

// Damages one byte of a good frame at a time and expects the measurement to vanish. The position
// message ahead of it stays intact, so the only thing that can change the outcome is the damaged
// frame.
TEST(MarconiFraming, AcceptsOnlyFramesWithAGoodChecksum)
{
    const Bytes good = msg23(kTow20201201);
    struct Case {
        std::size_t flipAt;
        bool found;
        const char* why;
    } cases[] = {
        {std::string::npos, true, "good frame"},
        {good.size() - 2, false, "checksum low byte wrong"},
        {good.size() - 1, false, "checksum high byte wrong"},
        {8, false, "data byte changed"},
        {2, false, "complement of the id wrong"},
    };
    for (const Case& c : cases) {
        Bytes log = position();
        Bytes f = good;
        // Inverting one bit changes the byte sum without touching the stored checksum, or the
        // reverse, so the two can no longer agree. Offset 8 falls inside the time of week; offset
        // 2 holds 232, which is 255 - 23.
        if (c.flipAt != std::string::npos)
            f[c.flipAt] ^= 0x04;
        vandtest::append(log, f);
        const Result r = convert(log);
        EXPECT_EQ(r.mes, c.found) << c.why;
        EXPECT_EQ(epochLines(r).size(), c.found ? 1u : 0u) << c.why;
        fs::remove_all(r.dir);
    }
}

// After a frame fails its checks the search has to go on just behind its start byte and not behind
// its claimed length. Otherwise a false start would take the good frames inside its span with it.
TEST(MarconiFraming, SearchResumesInsideASkippedFrame)
{
    const Bytes good = msg23(kTow20201201);
    // A header whose length covers the whole good frame and two more bytes. With one default block
    // the good frame has 4 + 22 + 2 = 28 bytes, so the length is 30.
    Bytes wrapper = {0x01, 23, 232, static_cast<std::uint8_t>(good.size() + 2)};
    vandtest::append(wrapper, good);
    wrapper.insert(wrapper.end(), {0xAA, 0xBB, 0x00, 0x00}); // two more data bytes, wrong checksum
    struct Case {
        Bytes log;
        const char* why;
    } cases[] = {
        {Bytes{0x01, 23, 232, 0xFF}, "false sync whose length swallows the good frame"},
        {Bytes{0x01, 0x01, 23, 232, 40}, "stray start bytes"},
        {wrapper, "broken frame around the good one"},
    };
    for (const Case& c : cases) {
        Bytes log = position();
        vandtest::append(log, c.log);
        // The wrapper already holds the good frame, so adding it again would give a third epoch.
        // In each case the log ends up with one good frame at the start time and one a second
        // later.
        if (&c != &cases[2])
            vandtest::append(log, good);
        vandtest::append(log, msg23(kTow20201201 + 1));
        const Result r = convert(log);
        EXPECT_EQ(epochLines(r).size(), 2u) << c.why;
        fs::remove_all(r.dir);
    }
}

// The range is the fraction of the message's second minus the code phase in seconds, raised by one
// second when negative, times the speed of light. In the third case 1948446720 / 2095104000 =
// 0.93, and 0 - 0.93 + 1 = 0.07 s gives 20985472.060 m.
TEST(MarconiMeasurements, PseudorangeFromCodePhaseAndMessageTime)
{
    struct Case {
        double tow;
        std::uint32_t codePhase;
        const char* c1;
        const char* why;
    } cases[] = {
        {345600.5, 0, " 149896229.000", "half a second, code phase 0"},
        {345600.0, 1047552000, " 149896229.000", "negative fraction raised by one second"},
        {345600.0, 1948446720, "  20985472.060", "0.07 s: a usual satellite range"},
        {345600.25, 523776000, "         0.000", "code phase equal to the time fraction"},
    };
    for (const Case& c : cases) {
        Bytes log = position();
        Block b;
        b.codePhase = c.codePhase;
        vandtest::append(log, msg23(c.tow, {b}));
        const Result r = convert(log);
        // One epoch line and one satellite line. This must be an ASSERT because the next line
        // indexes the body. The first 14 characters of a satellite line are the C1 value; its two
        // flag columns follow.
        ASSERT_EQ(r.body.size(), 2u) << c.why;
        EXPECT_EQ(r.body[1].substr(0, 14), c.c1) << c.why;
        fs::remove_all(r.dir);
    }
}

// The receiver's phase counter has 20 bits of whole cycles and starts over at 1048576. A jump of
// nearly that size is a roll-over and is undone by adding or taking away 1048576: 3.25 after
// 1048570.5 becomes 1048579.250, and 1048570.5 after 3.25 becomes -5.500. Ordinary changes of some
// hundred cycles must stay as they are.
TEST(MarconiMeasurements, CarrierPhaseUnwrapsAtTheRollOver)
{
    struct Case {
        std::vector<double> raw;
        std::vector<const char*> l1;
        const char* why;
    } cases[] = {
        {{1048570.5, 3.25}, {"   1048570.500", "   1048579.250"}, "roll-over upward"},
        {{3.25, 1048570.5}, {"         3.250", "        -5.500"}, "roll-over downward"},
        {{1000.0, 1500.75, 2000.5}, {"      1000.000", "      1500.750", "      2000.500"}, "no roll-over"},
    };
    for (const Case& c : cases) {
        Bytes log = position();
        for (std::size_t i = 0; i < c.raw.size(); ++i) {
            Block b;
            b.icp = icpWord(c.raw[i]);
            // Epochs a second apart for the same satellite, since unwrapping compares a phase with
            // that satellite's earlier one.
            vandtest::append(log, msg23(kTow20201201 + static_cast<double>(i), {b}));
        }
        const Result r = convert(log);
        ASSERT_EQ(r.body.size(), 2 * c.raw.size()) << c.why;
        for (std::size_t i = 0; i < c.raw.size(); ++i)
            EXPECT_EQ(r.body[2 * i + 1].substr(16, 14), c.l1[i]) << c.why << " epoch " << i;
        fs::remove_all(r.dir);
    }
}

// Either lock flag gives a loss of lock digit of 1, never the raw bits, so 2 and 3 also print as
// 1. The expected signal digits follow dB-Hz divided by six and held to 1-9: 45 gives 7, 63 would
// give 10 and becomes 9, 0 becomes 1.
TEST(MarconiMeasurements, LossOfLockAndSignalDigitsFitTheirColumns)
{
    struct Case {
        unsigned snrByte;
        unsigned lliBits;
        char lli, sig;
        const char* why;
    } cases[] = {
        {0xB4, 0, '0', '7', "45 dB-Hz"},
        {0xB4, 1, '1', '7', "lock lost flag bit 0"},
        {0xB6, 2, '1', '7', "flag bit 1; carrier-to-noise bits 0-1 ignored"},
        {0xFF, 3, '1', '9', "63 dB-Hz is the top digit"},
        {0x00, 0, '0', '1', "0 dB-Hz is the lowest digit"},
    };
    for (const Case& c : cases) {
        Bytes log = position();
        Block b;
        b.snrByte = c.snrByte;
        b.icp = icpWord(1234.5, c.lliBits);
        b.codePhase = 1948446720;
        vandtest::append(log, msg23(345600.0, {b}));
        const Result r = convert(log);
        ASSERT_EQ(r.body.size(), 2u) << c.why;
        const std::string& l = r.body[1];
        // Two observations of 14 + 1 + 1 characters each. A flag or digit that took two characters
        // would show up here as a longer line.
        EXPECT_EQ(l.size(), 32u) << c.why;
        // C1 leaves its loss of lock column blank and carries just the signal digit; the lock
        // flags belong to the phase alone.
        EXPECT_EQ(l.substr(14, 2), std::string(" ") + c.sig) << c.why;
        EXPECT_EQ(l.substr(16, 14), "      1234.500") << c.why;
        EXPECT_EQ(l[30], c.lli) << c.why;
        EXPECT_EQ(l[31], c.sig) << c.why;
        fs::remove_all(r.dir);
    }
}

// The count byte is taken from the log and may not be believed: the satellites used are the
// smallest of the count, the blocks the data has room for, and twelve. A message with a full
// header but no block data still gives an epoch, with zero satellites.
TEST(MarconiMeasurements, BlockCountIsBoundedByTheDataAndTwelve)
{
    struct Case {
        int blocksWritten;
        int countField;
        int expected;
        const char* why;
    } cases[] = {
        {7, 7, 7, "seven blocks"},
        {12, 12, 12, "the most a message holds"},
        {13, 13, 12, "more than twelve: twelve taken"},
        {2, 9, 2, "count larger than the data"},
        {0, 3, 0, "no block data"},
    };
    for (const Case& c : cases) {
        std::vector<Block> blocks;
        for (int i = 0; i < c.blocksWritten; ++i) {
            Block b;
            b.prn = static_cast<unsigned>(i + 1);
            blocks.push_back(b);
        }
        Bytes log = position();
        // The frame length follows the blocks really written, while the count field is set apart
        // from it. Thirteen blocks make 11 + 13 * 11 = 154 data bytes, which still fits the
        // one-byte length.
        vandtest::append(log, vandtest::sohFrame(23, msg23Data(kTow20201201, blocks, c.countField)));
        const Result r = convert(log);
        const auto e = epochLines(r);
        ASSERT_EQ(e.size(), 1u) << c.why;
        // Columns 29-31 of the epoch line hold the number of satellites, and each satellite then
        // adds three characters. Twelve end at column 68, so no continuation line is needed.
        EXPECT_EQ(std::stoi(e[0].substr(29, 3)), c.expected) << c.why;
        EXPECT_EQ(e[0].size(), 32u + 3u * static_cast<std::size_t>(c.expected)) << c.why;
        EXPECT_EQ(r.body.size(), 1u + static_cast<std::size_t>(c.expected)) << c.why;
        fs::remove_all(r.dir);
    }
    // Too short for its own header: skipped, the next message is used.
    Bytes log = position();
    vandtest::append(log, vandtest::sohFrame(23, Bytes{0, 0, 1, 0, 0}));
    vandtest::append(log, msg23(kTow20201201));
    const Result r = convert(log);
    EXPECT_EQ(epochLines(r).size(), 1u);
    fs::remove_all(r.dir);
}

// Message 23 has a time of week but no week, so the converter has to notice the start of a new
// week from the times alone. A fall from 604799 to 0 is a new week; a fall from 101 to 100.5 is a
// late message. Taking the second for a new week would move that epoch, and those after it, seven
// days ahead.
TEST(MarconiTime, WeekAdvancesOnlyWhenTheTimeOfWeekStartsOver)
{
    struct Case {
        std::vector<double> tows;
        std::vector<const char*> dates;
        const char* interval;
        const char* why;
    } cases[] = {
        {{604798.0, 604799.0, 0.0},
         {" 20 12  5 23 59 58.0000000", " 20 12  5 23 59 59.0000000", " 20 12  6  0  0  0.0000000"},
         "     1.000",
         "week boundary: the next week's Sunday"},
        {{100.0, 101.0, 100.5},
         {" 20 11 29  0  1 40.0000000", " 20 11 29  0  1 41.0000000", " 20 11 29  0  1 40.5000000"},
         "     1.000",
         "a late message half a second back stays in its week"},
        {{345659.99999999, 345661.0},
         {" 20 12  3  0  1  0.0000000", " 20 12  3  0  1  1.0000000"},
         "     1.000",
         "a time a hair below the minute is the next minute, never 60 s"},
    };
    for (const Case& c : cases) {
        Bytes log = position();
        for (double t : c.tows)
            vandtest::append(log, msg23(t));
        const Result r = convert(log);
        const auto e = epochLines(r);
        ASSERT_EQ(e.size(), c.dates.size()) << c.why;
        for (std::size_t i = 0; i < e.size(); ++i)
            EXPECT_EQ(e[i].substr(0, 26), c.dates[i]) << c.why;
        // The interval stays 1 s even where a late message makes a step of -0.5 s, and where the
        // step is 1.00000001 s before rounding.
        EXPECT_EQ(headerLine(r.obs, "INTERVAL").substr(0, 10), c.interval) << c.why;
        fs::remove_all(r.dir);
    }
    // The last observation record follows the week over the boundary.
    Bytes log = position();
    vandtest::append(log, msg23(604799.0));
    vandtest::append(log, msg23(1.0));
    const Result r = convert(log);
    EXPECT_EQ(headerLine(r.obs, "TIME OF LAST OBS"),
              "  2020    12     6     0     0    1.0000000     GPS         TIME OF LAST OBS    ");
    fs::remove_all(r.dir);
}

TEST(MarconiTime, EpochWhoseTimeIsNoTimeOfWeekIsSkipped)
{
    // A corrupt message 23 carries any double as its time. One far outside
    // the week wrote its seconds past their columns (the kept fuzz input has
    // -3.9e78), a negative one gave negative hours, and one beyond the week
    // made the next good epoch look like a new week. Such a record is
    // skipped in every pass: the epoch lines, the week they are in, TIME OF
    // FIRST OBS, TIME OF LAST OBS and INTERVAL come from the good records.
    struct Case {
        double tow;
        const char* why;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), "not a number"},
        {std::numeric_limits<double>::infinity(), "infinite"},
        {-3.9424435969108592e78, "the kept fuzz input's time"},
        {1e300, "far past the week"},
        {-36000.0, "ten hours before the week: hour -10"},
        {-0.001, "a millisecond before the week"},
        {604800.001, "a millisecond past the week"},
        {700000.0, "past the week by a day and more"},
    };
    for (const Case& c : cases) {
        Bytes log = position();
        // The bad record stands before, between and after the good ones, so it would be caught
        // spoiling the first observation time, the interval and week count, or the last
        // observation time.
        for (double t : {c.tow, 100.0, c.tow, 101.0, c.tow})
            vandtest::append(log, msg23(t));
        const Result r = convert(log);
        vandtest::expectOnlyTheGoodEpochs<Marconi>(
            r, "site.bin", {" 20 11 29  0  1 40.0000000  0  1G 5", " 20 11 29  0  1 41.0000000  0  1G 5"},
            "  2020    11    29     0     1   40.0000000     GPS         TIME OF FIRST OBS   ",
            "  2020    11    29     0     1   41.0000000     GPS         TIME OF LAST OBS    ", c.why,
            [](Marconi& m, const std::string& path) {
                // The stream searches take the week from the position message.
                std::ifstream pos(path, std::ios::binary);
                m.getPos(pos);
            });
        fs::remove_all(r.dir);
    }
}

// With no usable week in message 21 the measurements are dated from the ephemeris, though it
// follows later in the frame order than message 21 and broadcasts just week modulo 1024. Here 2134
// - 2 * 1024 = 86 has to come back as 2134, or the file names and dates would not be those of
// December 2020.
TEST(MarconiTime, WithoutPositionMessageTheWeekComesFromTheEphemeris)
{
    Bytes weekZero = position();
    // The offset is the 4-byte frame header plus the 8 data bytes ahead of the little-endian week.
    weekZero[4 + 8] = 0; // week field of message 21 set to 0: the receiver had no time
    weekZero[4 + 9] = 0;
    // The checksum has to be made good again, or the message would be dropped as damaged and this
    // case would merely repeat the one without message 21. It is the sum of the bytes ahead of it,
    // with the carry out of 16 bits added back, stored low byte first.
    std::uint32_t s = 0;
    for (std::size_t i = 0; i + 2 < weekZero.size(); ++i)
        s += weekZero[i];
    s += s >> 16;
    weekZero[weekZero.size() - 2] = static_cast<std::uint8_t>(s & 0xFF);
    weekZero[weekZero.size() - 1] = static_cast<std::uint8_t>((s >> 8) & 0xFF);
    struct Case {
        Bytes prefix;
        const char* why;
    } cases[] = {
        {{}, "no message 21"},
        {weekZero, "message 21 with week 0"},
    };
    for (const Case& c : cases) {
        Bytes log = c.prefix;
        vandtest::append(log, vandtest::sohEphemeris(sampleEph(kWeek, 165600))); // broadcasts week 86
        vandtest::append(log, msg23(kTow20201201));
        const Result r = convert(log);
        ASSERT_TRUE(r.generated) << c.why;
        EXPECT_TRUE(fs::exists(r.dir / "site.20o")) << c.why;
        EXPECT_TRUE(fs::exists(r.dir / "site.20n")) << c.why;
        EXPECT_EQ(headerLine(r.obs, "TIME OF FIRST OBS"),
                  "  2020    12     1     0     0    0.0000000     GPS         TIME OF FIRST OBS   ")
            << c.why;
        EXPECT_EQ(epochLines(r).at(0).substr(0, 26), " 20 12  1  0  0  0.0000000") << c.why;
        fs::remove_all(r.dir);
    }
    // Without message 21 the position record says so.
    Bytes log = vandtest::sohEphemeris(sampleEph(kWeek, 165600));
    vandtest::append(log, msg23(kTow20201201));
    const Result r = convert(log);
    EXPECT_FALSE(r.pos);
    EXPECT_NE(r.obs.find("no position data found in the binary file                   COMMENT"), std::string::npos);
    fs::remove_all(r.dir);
}

// A position that cannot be used is replaced by three zeros as a whole, not just in the coordinate
// at fault, and the conversion goes on. F14.4 has room for nine whole digits, or eight with a
// minus sign: -99999999.9999 fills its 14 characters, while -100000000.0000 needs 15 and would
// push the rest of the record out of its columns.
TEST(MarconiHeader, RecordsFromPositionAndTypes)
{
    struct Case {
        Bytes pos;
        const char* record;
        const char* why;
    } cases[] = {
        {position(-1234567.89, 20666554.6, 4894951.67),
         " -1234567.8900 20666554.6000  4894951.6700                  APPROX POSITION XYZ ", "position"},
        {position(0.0, 1.0, 1.0), "        0.0000        0.0000        0.0000                  APPROX POSITION XYZ ",
         "X exactly 0"},
        {position(1.0, 1.0, 1.0, 30), "        0.0000        0.0000        0.0000                  APPROX POSITION XYZ ",
         "message 21 too short for Z"},
        {position(999999999.9999, -99999999.9999, 1.0),
         "999999999.9999-99999999.9999        1.0000                  APPROX POSITION XYZ ",
         "the widest coordinates F14.4 holds"},
        {position(1.3332328081648017e58, 300000.0002, 5100000.0),
         "        0.0000        0.0000        0.0000                  APPROX POSITION XYZ ",
         "X wider than its F14.4 (found by fuzzing: a corrupt message 21)"},
        {position(1.0, -100000000.0, 1.0),
         "        0.0000        0.0000        0.0000                  APPROX POSITION XYZ ",
         "negative Y one column too wide"},
        {position(1.0, 1.0, 999999999.99995),
         "        0.0000        0.0000        0.0000                  APPROX POSITION XYZ ",
         "Z that rounds to ten whole digits"},
    };
    for (const Case& c : cases) {
        Bytes log = c.pos;
        vandtest::append(log, msg23(kTow20201201));
        const Result r = convert(log);
        EXPECT_EQ(headerLine(r.obs, "APPROX POSITION XYZ"), c.record) << c.why;
        EXPECT_EQ(headerLine(r.obs, "# / TYPES OF OBSERV"),
                  "     2    C1    L1                                          # / TYPES OF OBSERV ");
        EXPECT_EQ(headerLine(r.obs, "ANTENNA: DELTA H/E/N").substr(0, 14), "        0.5000");
        EXPECT_EQ(headerLine(r.obs, "OBSERVER / AGENCY"),
                  "-unspecified-       -unspecified-                           OBSERVER / AGENCY   ");
        EXPECT_EQ(headerLine(r.obs, "INTERVAL"), "") << "one epoch: no interval record";
        fs::remove_all(r.dir);
    }
}

// Which files are written depends on what the scan found: usable measurements give the observation
// file, an ephemeris gives the navigation file. A log with neither still converts successfully and
// writes nothing, so `generated` alone does not tell that a file exists.
TEST(MarconiFiles, WritesTheFilesTheFoundMessagesAllow)
{
    const Bytes eph = vandtest::sohEphemeris(sampleEph(kWeek, 165600));
    Bytes shortEph = vandtest::sohFrame(22, Bytes(40, 0));
    struct Case {
        Bytes log;
        bool mes, eph, obsFile, navFile;
        const char* why;
    } cases[] = {
        {msg23(kTow20201201), true, false, true, false, "measurements only"},
        {eph, false, true, false, true, "ephemeris only: year from the ephemeris"},
        {shortEph, false, false, false, false, "message 22 too short"},
        {[&] {
             Bytes log = msg23(std::numeric_limits<double>::quiet_NaN());
             vandtest::append(log, msg23(-1.0));
             vandtest::append(log, eph);
             return log;
         }(),
         false, true, false, true,
         "measurements whose time is no time of week are none: the ephemeris still gives its file"},
        {Bytes{}, false, false, false, false, "0-byte file"},
    };
    for (const Case& c : cases) {
        const Result r = convert(c.log);
        EXPECT_TRUE(r.scanned) << c.why;
        EXPECT_TRUE(r.generated) << c.why;
        EXPECT_EQ(r.mes, c.mes) << c.why;
        EXPECT_EQ(r.eph, c.eph) << c.why;
        EXPECT_EQ(!r.obs.empty(), c.obsFile) << c.why;
        EXPECT_EQ(!r.nav.empty(), c.navFile) << c.why;
        fs::remove_all(r.dir);
    }
    // An ephemeris only log names its navigation file by the ephemeris year.
    const Result r = convert(eph);
    EXPECT_TRUE(fs::exists(r.dir / "site.20n"));
    fs::remove_all(r.dir);
    Marconi m;
    EXPECT_FALSE(m.scanRawFile("/nonexistent/folder/log.bin"));
}

// A navigation record takes eight lines, so a count of eight shows that the repeated ephemeris was
// written once.
TEST(MarconiFiles, NavigationRecordsFromMessage22)
{
    Bytes log = position();
    vandtest::append(log, vandtest::sohEphemeris(sampleEph(kWeek, 165600)));
    vandtest::append(log, vandtest::sohEphemeris(sampleEph(kWeek, 165600))); // repeated
    vandtest::append(log, msg23(kTow20201201));
    const Result r = convert(log);
    const std::vector<std::string> l = vandtest::linesAfterHeader(r.nav);
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[0].substr(0, 22), "12 20 11 30 22  0  0.0") << "PRN from bits 0-4 plus one; toc Monday 22:00";
    // The message holds the clock bias as a whole number: 1.5e-5 s is 32212.25 units of 2^-31 s,
    // and 32212 units make 1.499988138676e-5 s. The printed value therefore differs from the one
    // put in.
    EXPECT_EQ(l[0].substr(22, 19), " 1.499988138676D-05") << "af0 in units of 2^-31 s";
    // The third value of this line, starting at column 41, is the week. It must be the full 2134
    // and not the broadcast 86.
    EXPECT_EQ(l[5].substr(41, 19), " 2.134000000000D+03");
    fs::remove_all(r.dir);
}

TEST(MarconiFiles, NavigationOnlyLogTakesTheWeekOfMessage21)
{
    // A log of December 2004 without measurements: the ephemeris broadcasts
    // week 1300 mod 1024 = 276, which only message 21 places in 2004 (any
    // later date would take it for week 2324, in 2024).
    Bytes log = position(3505685.9, 2066655.46, 4894951.67, 79, 1300);
    vandtest::append(log, vandtest::sohEphemeris(sampleEph(1300, 165600)));
    const Result r = convert(log);
    EXPECT_TRUE(r.generated);
    EXPECT_FALSE(r.mes);
    EXPECT_TRUE(r.obs.empty());
    EXPECT_TRUE(fs::exists(r.dir / "site.04n"));
    ASSERT_NE(r.nav.find("END OF HEADER"), std::string::npos);
    const std::vector<std::string> l = vandtest::linesAfterHeader(r.nav);
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[0].substr(0, 22), "12 04 12  6 22  0  0.0") << "toc Monday 22:00 of week 1300";
    EXPECT_EQ(l[5].substr(41, 19), " 1.300000000000D+03");
    fs::remove_all(r.dir);
}

// The log is dated 2020 and already has the name its observation file would get, so writing that
// file would destroy the input. The conversion has to fail and leave the log's bytes as they were.
TEST(MarconiFiles, RefusesToOverwriteTheLogItself)
{
    Bytes log = position();
    vandtest::append(log, msg23(kTow20201201));
    const Result r = convert(log, "site.20o");
    EXPECT_FALSE(r.generated);
    EXPECT_EQ(vandtest::readText((r.dir / "site.20o").string()), std::string(log.begin(), log.end()));
    fs::remove_all(r.dir);
}

TEST(MarconiFaultyLogs, KeptFuzzInputsConvertWithinTheirColumns)
{
    // Every input kept for the converter's fuzzer converts as the fuzzer
    // converts it, and no line it writes is wider than a RINEX record.
    const auto inputs = vandtest::keptFuzzInputs("fuzz_marconi");
    ASSERT_FALSE(inputs.empty()) << "no kept inputs under fuzz/corpus/fuzz_marconi";
    // Set once the named input has been met, so the test fails if that input is removed or renamed
    // instead of quietly checking less.
    bool epochSeconds = false;
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        const Result r = convert(vandtest::readBytes(input), "log.bin");
        EXPECT_TRUE(r.scanned);
        EXPECT_TRUE(r.generated);
        for (const std::string* text : {&r.obs, &r.nav})
            EXPECT_EQ(vandtest::linesPastColumn80(*text), std::vector<std::string>{});
        if (input.filename() == "epoch-seconds-past-its-columns") {
            // Its one good message 23 has the time -3.9e78 s: a malformed
            // record, so the log holds no measurement and nothing is written.
            epochSeconds = true;
            EXPECT_FALSE(r.mes);
            EXPECT_TRUE(r.obs.empty());
        }
        fs::remove_all(r.dir);
    }
    EXPECT_TRUE(epochSeconds) << "the epoch-seconds input is kept";
}

// Feeds damaged versions of one log to the converter and expects the epochs whose frames are still
// whole. The position and ephemeris come first, so a cut among the measurements leaves the week
// known.
TEST(MarconiFaultyLogs, EveryCompleteEpochSurvivesTruncationAndGarbage)
{
    std::vector<Bytes> frames = {position(), vandtest::sohEphemeris(sampleEph(kWeek, 165600))};
    for (int i = 0; i < 4; ++i)
        frames.push_back(msg23(kTow20201201 + i, {Block{}, Block{}}));
    // Byte 1 of a frame is the message id, which tells the helper which frames stand for an epoch.
    const auto isMeasurement = [](const Bytes& f) { return f[1] == 23; };
    // Cuts every 5 bytes; 40 noise bytes between the frames, seed 7.
    vandtest::expectEveryCompleteEpochSurvives<Marconi>(frames, 4, isMeasurement, 5, "site.bin", 40, 0x01, 23, 7,
                                                        [](const Bytes& log) { return convert(log); });
}

namespace {

// Position, ephemeris and `epochs` measurements a second apart.
Bytes logWithBothFiles(int epochs)
{
    Bytes log = position();
    vandtest::append(log, vandtest::sohEphemeris(sampleEph(kWeek, 165600)));
    for (int i = 0; i < epochs; ++i)
        vandtest::append(log, msg23(kTow20201201 + i));
    return log;
}

} // namespace

TEST(MarconiFiles, LogChangedWhileConvertedFailsAndKeepsTheOlderFiles)
{
    // The two logs differ just in their number of epochs, five against two, so both convert on
    // their own and a failure comes from the change and not from bad content.
    vandtest::expectChangedLogFails(logWithBothFiles(5), logWithBothFiles(2), "site.bin",
                                    vandtest::scanAndConvert<Marconi>);
}

TEST(MarconiFiles, OutputThatCannotBeWrittenKeepsBothOlderFiles)
{
    vandtest::expectOneFailedOutputKeepsBoth(logWithBothFiles(5), "site.bin", vandtest::scanAndConvert<Marconi>);
}

TEST(MarconiFiles, WriteProtectedOlderFileIsNotReplaced)
{
    vandtest::expectWriteProtectedOutputRefused(logWithBothFiles(5), "site.bin", vandtest::scanAndConvert<Marconi>);
}
