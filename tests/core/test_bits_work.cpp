/*
 * Checks bit-field reads, checksums, byte reversal, angle packing and interpolation against
 * hand-worked literals and bit-at-a-time reference CRCs. Two more tests walk recorded receiver
 * files: they look for a sync pattern, read the frame length, compare the stored checksum, then
 * jump past a good frame or move on one byte. The tests share the byte constant kCheck and the
 * file reader, and neither is modified, so the tests can run in any order.
 */
#include "core/BitsWork.h"
#include "core/VandConstants.h"

#include "TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <thread>
#include <vector>

using VANDREL::BitsWork;

namespace {

// A file that cannot be opened gives an empty vector rather than an error. The frame walks then
// find nothing and fail on their minimum counts.
std::vector<unsigned char> readAll(const std::string& path)
{
    // Binary mode stops platforms that translate line ends from changing bytes, which would break
    // lengths and checksums.
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Spelled out as characters so that the array is exactly nine bytes; a string literal would add a
// terminating zero as a tenth.
const unsigned char kCheck[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

} // namespace

TEST(VandConstants, ValuesAgreeWithEachOther)
{
    // The wavelength is c / f; 2^20 and 1023000 x 2048 are the stated counts.
    EXPECT_DOUBLE_EQ(VANDREL::GPSL1Lambda, VANDREL::SpeedOfLight / VANDREL::L1);
    EXPECT_EQ(VANDREL::ICPwrapValue, 1 << 20);
    EXPECT_EQ(VANDREL::CACodePhaseUnitPeriod, 1023000u * 2048u);
    // One period is 2,095,104,000 units, which fits 32 bits. Fixing the size at compile time stops
    // the build if the type is widened.
    static_assert(sizeof(VANDREL::CACodePhaseUnitPeriod) == 4);
    EXPECT_EQ(VANDREL::GPSweeksElapsed, 1024u);
    EXPECT_EQ(VANDREL::MAXURA, 200);
}

TEST(BitsWork, UnsignedFieldsMsbFirst)
{
    const unsigned char b[] = {0xA5, 0x0F, 0xF0, 0x12, 0x34, 0x56};
    struct Case { int pos, len; std::uint64_t expected; const char* why; };
    // Positions count from the top bit of byte 0. For {4, 8} the low nibble 5 of 0xA5 and the high
    // nibble 0 of 0x0F give 0x50. For {0, 40} the full value is 0xA50FF01234, and the leading 0xA5
    // falls off the 32-bit result.
    const Case cases[] = {
        {0, 0, 0, "zero length gives 0"},
        {0, 8, 0xA5, "first byte"},
        {0, 1, 1, "first bit is the top bit of byte 0"},
        {1, 3, 0x2, "bits 1..3 of 1010 0101"},
        {4, 8, 0x50, "field across a byte boundary"},
        {12, 8, 0xFF, "0x0F low nibble + 0xF0 high nibble"},
        {0, 32, 0xA50FF012, "full 32 bits"},
        {0, 40, 0x0FF01234, "40-bit field keeps its last 32 bits"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BitsWork::getbitu(b, c.pos, c.len), c.expected) << c.why;
    // The 64-bit reader keeps the leading byte that getbitu drops for the same 40 bits.
    EXPECT_EQ(BitsWork::getbitul(b, 0, 40), 0xA50FF01234ull);
    EXPECT_EQ(BitsWork::getbitul(b, 0, 48), 0xA50FF0123456ull);
    EXPECT_EQ(BitsWork::getbitchar(b, 4), static_cast<char>(0x50));
}

TEST(BitsWork, SignedFieldsAreTwosComplement)
{
    const unsigned char ff[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const unsigned char min32[] = {0x80, 0x00, 0x00, 0x00};
    const unsigned char pos[] = {0x7F, 0xFF};
    EXPECT_EQ(BitsWork::getbits(ff, 0, 8), -1);
    // At full width there is nothing left to extend: the field's top bit is already the sign bit
    // of the result.
    EXPECT_EQ(BitsWork::getbits(min32, 0, 32), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(BitsWork::getbits(ff, 0, 0), 0);
    EXPECT_EQ(BitsWork::getbits(pos, 0, 16), 32767);
    // The sign is the first bit of the field, not of the byte. Bits 0..15 of 0x7FFF start with 0
    // and give 32767; bits 1..15 are fifteen ones and give -1.
    EXPECT_EQ(BitsWork::getbits(pos, 1, 15), -1);
    EXPECT_EQ(BitsWork::getbitsl(ff, 0, 20), -1);
    // 35-bit field 100...0: -2^34, bits 35..63 of the result all one.
    const unsigned char b35[] = {0x80, 0, 0, 0, 0};
    const std::int64_t v = BitsWork::getbitsl(b35, 0, 35);
    EXPECT_EQ(v, -(std::int64_t{1} << 34));
    // The cast to unsigned makes the shift bring in zeros, so the 64 - 35 = 29 extended bits are
    // compared on their own.
    EXPECT_EQ(static_cast<std::uint64_t>(v) >> 35, (std::uint64_t{1} << 29) - 1);
    EXPECT_EQ(BitsWork::getbitsl(ff, 0, 64), -1);
}

TEST(BitsWork, StringKeepsZeroBytesAndLength)
{
    const unsigned char b[] = {0x41, 0x00, 0x42};
    const std::string s = BitsWork::getstring(b, 0, 3);
    ASSERT_EQ(s.size(), 3u);
    // The explicit length is needed on the expected side too: built from the pointer alone, the
    // string would end at the zero byte.
    EXPECT_EQ(s, std::string("A\0B", 3));
    // Unaligned: 4 bits into 0x04 0x14 0x20 is "AB".
    const unsigned char u[] = {0x04, 0x14, 0x20};
    // The position counts bits but the length counts characters.
    EXPECT_EQ(BitsWork::getstring(u, 4, 2), "AB");
}

TEST(BitsWork, Signed38BitCoordinate)
{
    // Five bytes hold 40 bits: 0xFC supplies the last six ones, and the two zeros after them must
    // not be read.
    const unsigned char allOnes[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFC};
    EXPECT_EQ(BitsWork::getbits38(allOnes, 0), -1.0);
    // Coordinates in 0.0001 m units of DF025 packed into 38 bits at an odd
    // bit offset, as they sit in message 1005.
    for (const std::int64_t x : {std::int64_t{38140167890}, std::int64_t{-25432109876},
                                 std::int64_t{137438953471}, -std::int64_t{137438953472}}) {
        // Three leading bits plus 38 make 41, so the field reaches into a sixth byte.
        unsigned char b[6] = {};
        // Writes the field top bit first: bit 37 - i of x goes to stream position i + 3, so the
        // sign bit lands on mask 0x10 of byte 0. Converting a negative x to unsigned gives its
        // two's complement pattern, whose low 38 bits are the field.
        for (int i = 0; i < 38; ++i)
            if ((static_cast<std::uint64_t>(x) >> (37 - i)) & 1)
                b[(i + 3) / 8] |= static_cast<unsigned char>(0x80 >> ((i + 3) % 8));
        // Exact comparison is right here, since a double holds 53 significant bits and the field
        // has 38. The last two values of the list are the limits 2^37 - 1 and -2^37.
        EXPECT_EQ(BitsWork::getbits38(b, 3), static_cast<double>(x)) << x;
    }
}

TEST(BitsWork, CrcCheckValues)
{
    // Published check values over "123456789": CRC-24Q 0xCDE703; the
    // reflected CRC-32 with zero start and no final XOR 0x2DFD2D88.
    EXPECT_EQ(BitsWork::crc24g(kCheck, 0, 9), 0xCDE703u);
    // Mind the argument order: crc24g takes buffer, start, length, while calculateBlockCRC32 takes
    // start, length, buffer.
    EXPECT_EQ(BitsWork::calculateBlockCRC32(0, 9, kCheck), 0x2DFD2D88u);
    // The same with a start offset into a bigger buffer.
    const unsigned char padded[] = {'x', 'x', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(BitsWork::crc24g(padded, 2, 9), 0xCDE703u);
    EXPECT_EQ(BitsWork::calculateBlockCRC32(2, 9, padded), 0x2DFD2D88u);
    // With no bytes to process, both registers stay at their zero start value.
    EXPECT_EQ(BitsWork::crc24g(kCheck, 0, 0), 0u);
    EXPECT_EQ(BitsWork::calculateBlockCRC32(0, 0, kCheck), 0u);
    // Table entries of the zip CRC-32: 1 -> 0x77073096, 255 -> 0x2D02EF8D.
    EXPECT_EQ(BitsWork::CRC32Value(1), 0x77073096u);
    EXPECT_EQ(BitsWork::CRC32Value(255), 0x2D02EF8Du);
    // Frame followed by its own big-endian CRC-24Q gives 0.
    std::vector<unsigned char> frame(kCheck, kCheck + 9);
    const std::uint32_t crc = BitsWork::crc24g(frame.data(), 0, 9);
    // Top byte first: 0xCD, 0xE7, 0x03. Appended in another order, these bytes would leave a
    // remainder other than 0.
    frame.push_back(static_cast<unsigned char>(crc >> 16));
    frame.push_back(static_cast<unsigned char>(crc >> 8));
    frame.push_back(static_cast<unsigned char>(crc));
    EXPECT_EQ(BitsWork::crc24g(frame.data(), 0, 12), 0u);
}

TEST(BitsWork, Crc24qMatchesEveryFrameOfRealRtcmStream)
{
    VAND_REQUIRE_DATA("rtcm3/testglo.rtcm3");
    const auto s = readAll(vandtest::dataPath("rtcm3/testglo.rtcm3"));
    int frames = 0;
    std::size_t covered = 0;
    // Six bytes are the shortest frame: three of header, no payload, three of CRC. The bound also
    // keeps the header reads inside the buffer. There is no increment here because the step
    // depends on what is found.
    for (std::size_t i = 0; i + 6 <= s.size();) {
        if (s[i] != 0xD3 || (s[i + 1] & 0xFC) != 0) {
            ++i;
            continue;
        }
        // The length has ten bits: the two low bits of the second byte, then the third byte. Bytes
        // 0x00 0x13 give 19, so that frame takes 3 + 19 + 3 = 25 bytes.
        const std::size_t len = ((s[i + 1] & 0x03u) << 8) | s[i + 2];
        // A frame that would run past the end stops the walk; the bytes from there on count as not
        // covered.
        if (i + 3 + len + 3 > s.size())
            break;
        // The CRC is stored top byte first and covers header and payload, hence the length 3 + len
        // below.
        const std::uint32_t want = (std::uint32_t{s[i + 3 + len]} << 16) |
                                   (std::uint32_t{s[i + 4 + len]} << 8) | s[i + 5 + len];
        if (BitsWork::crc24g(s.data(), static_cast<int>(i), static_cast<int>(3 + len)) == want) {
            ++frames;
            covered += 6 + len;
            i += 6 + len;
        } else {
            // A sync byte can also occur inside other data, where the length read after it means
            // nothing. Moving one byte, not a whole frame, keeps a real frame that starts soon
            // after from being jumped over.
            ++i;
        }
    }
    // The stream is back-to-back frames: nearly every byte lies in a frame
    // whose CRC checks.
    EXPECT_GT(frames, 400);
    EXPECT_GT(covered, s.size() * 95 / 100);
}

TEST(BitsWork, Crc32MatchesEveryFrameOfRealNovatelLog)
{
    VAND_REQUIRE_DATA("novatel/oemv_200911218.gps");
    const auto s = readAll(vandtest::dataPath("novatel/oemv_200911218.gps"));
    int good = 0, bad = 0;
    for (std::size_t i = 0; i + 28 <= s.size();) {
        if (!(s[i] == 0xAA && s[i + 1] == 0x44 && s[i + 2] == 0x12)) {
            ++i;
            continue;
        }
        const std::size_t hlen = s[i + 3];
        // The message length is little-endian, low byte at offset 8. The header length comes from
        // the frame itself, so the CRC position follows from both.
        const std::size_t mlen = s[i + 8] | (std::size_t{s[i + 9]} << 8);
        const std::size_t n = hlen + mlen;
        if (i + n + 4 > s.size())
            break;
        // Unlike the RTCM checksum, this one is stored low byte first, right after the n bytes it
        // covers.
        const std::uint32_t want = s[i + n] | (std::uint32_t{s[i + n + 1]} << 8) |
                                   (std::uint32_t{s[i + n + 2]} << 16) |
                                   (std::uint32_t{s[i + n + 3]} << 24);
        if (BitsWork::calculateBlockCRC32(i, n, s.data()) == want) {
            ++good;
            i += n + 4;
        } else {
            // Counts sync patterns whose CRC does not match, be it a damaged frame or the three
            // bytes turning up by chance.
            ++bad;
            ++i;
        }
    }
    EXPECT_GT(good, 100);
    // Integer arithmetic: 101 good frames give a limit of 11, so up to 10 mismatches pass.
    EXPECT_LT(bad, good / 10 + 1);
}

namespace {

// The two CRCs straight from their definitions, one bit at a time, as an
// independent truth for the table-driven code.
std::uint32_t crc24qBitwise(const unsigned char* b, std::size_t n)
{
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The byte enters at the top of the 24-bit register, and its highest bit is the first to
        // be shifted out.
        crc ^= std::uint32_t{b[i]} << 16;
        for (int k = 0; k < 8; ++k) {
            // The polynomial has bit 24 set itself, so the XOR removes the bit just shifted out
            // and the register is back within 24 bits. Byte 0x01 starts as 0x010000, reaches
            // 0x1000000 on the eighth shift and ends as 0x864CFB.
            crc <<= 1;
            if (crc & 0x1000000u)
                crc ^= 0x1864CFBu;
        }
    }
    return crc & 0xFFFFFFu;
}

std::uint32_t crc32ReflectedBitwise(const unsigned char* b, std::size_t n)
{
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // In the reflected form the byte enters at the bottom and bits leave to the right. Byte
        // 0x80 becomes 1 after seven shifts, and the eighth turns it into 0xEDB88320.
        crc ^= b[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

} // namespace

TEST(BitsWork, CrcsAgreeWithBitwiseDefinition)
{
    // Every length from 0 to 300 and every start offset 0..3 over random
    // bytes: a wrong table entry or a lost byte at either end shows.
    std::mt19937 rng(12345);
    // The furthest read is start 3 plus length 300, which ends at byte 303 of the 304.
    std::vector<unsigned char> buf(304);
    for (auto& c : buf)
        c = static_cast<unsigned char>(rng());
    for (int start = 0; start < 4; ++start)
        for (int len = 0; len <= 300; ++len) {
            const unsigned char* p = buf.data() + start;
            ASSERT_EQ(BitsWork::crc24g(buf.data(), start, len), crc24qBitwise(p, len))
                << "start " << start << " length " << len;
            ASSERT_EQ(BitsWork::calculateBlockCRC32(start, len, buf.data()),
                      crc32ReflectedBitwise(p, len))
                << "start " << start << " length " << len;
        }
    for (int i = 0; i < 256; ++i) {
        const unsigned char byte = static_cast<unsigned char>(i);
        // With a zero start, the CRC of a single byte is the table entry for that byte, so this
        // loop covers the whole table.
        EXPECT_EQ(BitsWork::CRC32Value(i), crc32ReflectedBitwise(&byte, 1)) << i;
    }
}

TEST(BitsWork, CrcsKeepNoStateBetweenCalls)
{
    // Every decoder thread calls these at once. A register, scratch buffer or
    // lazily filled table kept between calls would mix one thread's bytes
    // into another's result (and is a data race under ThreadSanitizer): each
    // thread checks different buffers against the bitwise definition while
    // the others run.
    constexpr int kThreads = 8, kRounds = 400;
    std::vector<std::thread> threads;
    // Sized before the threads start, so the vector never reallocates under them, and each thread
    // writes its own element alone. The counter t is captured by value because the loop goes on
    // changing it.
    std::vector<int> wrong(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&wrong, t] {
            std::mt19937 rng(1000u + static_cast<unsigned>(t));
            std::vector<unsigned char> buf(512);
            for (int round = 0; round < kRounds; ++round) {
                const int len = static_cast<int>(rng() % buf.size());
                for (int i = 0; i < len; ++i)
                    buf[i] = static_cast<unsigned char>(rng());
                if (BitsWork::crc24g(buf.data(), 0, len) != crc24qBitwise(buf.data(), len))
                    ++wrong[t];
                if (BitsWork::calculateBlockCRC32(0, len, buf.data()) !=
                    crc32ReflectedBitwise(buf.data(), len))
                    ++wrong[t];
            }
        });
    // Joining first makes the threads' counts visible here and ends their use of the vector before
    // it goes out of scope.
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST(BitsWork, ReverseByteOrder)
{
    const std::uint64_t n = 0x0102030405060708ull;
    // The width picks the low bits first, then reverses their bytes: the low 16 bits 0x0708 become
    // 0x0807. Widths 8 and 0 give 0, so a single byte does not come back unchanged.
    EXPECT_EQ(BitsWork::reverse(n, 16), 0x0807u);
    EXPECT_EQ(BitsWork::reverse(n, 32), 0x08070605u);
    EXPECT_EQ(BitsWork::reverse(n, 64), 0x0807060504030201ull);
    EXPECT_EQ(BitsWork::reverse(n, 8), 0u);
    EXPECT_EQ(BitsWork::reverse(n, 0), 0u);
}

TEST(BitsWork, DegreeMinuteSecondConversions)
{
    struct Case { double in; double out; bool toDms; const char* why; };
    // The packed form is degrees x 10000 + minutes x 100 + seconds, with one sign for the whole.
    // 30 deg 15 min 30.5 s gives 300000 + 1500 + 30.5 = 301530.5.
    const Case cases[] = {
        {-0.5, -3000.0, true, "half a degree west is 30 minutes"},
        {50.5, 503000.0, true, "50 deg 30 min"},
        {30.0 + 15.0 / 60 + 30.5 / 3600, 301530.5, true, "seconds with a fraction"},
        {10000.0, 1.0, false, "one degree packed"},
        {130.0, 1.0 / 60 + 30.0 / 3600, false, "1 min 30 s"},
        {-1.0, -1.0 / 3600, false, "negative one second"},
        {503000.0, 50.5, false, "round trip of 50.5"},
    };
    for (const Case& c : cases) {
        const double got = c.toDms ? BitsWork::d2ddmmss(c.in) : BitsWork::ddmmss2d(c.in);
        EXPECT_NEAR(got, c.out, 1e-6) << c.why;
    }
    // Seconds that round up to 60 carry into the minutes and the degrees.
    EXPECT_NEAR(BitsWork::d2ddmmss(1.0 - 1e-12), 10000.0, 1e-6);
}

TEST(BitsWork, LeadingDigit)
{
    EXPECT_EQ(BitsWork::getfrtsdigit(987.6), 9);
    // Below one the result is the digit of the whole part, 0, not the first nonzero decimal.
    EXPECT_EQ(BitsWork::getfrtsdigit(0.7), 0);
    EXPECT_EQ(BitsWork::getfrtsdigit(5.0), 5);
    EXPECT_EQ(BitsWork::getfrtsdigit(1000000.0), 1);
    EXPECT_EQ(BitsWork::getfrtsdigit(-47.0), 7);
}

TEST(BitsWork, BilinearInterpolationInsideCell)
{
    // q11(1,10)=1, q12(1,20)=2, q21(3,10)=3, q22(3,20)=4: a plane z = x + 0.1 y - 1.
    auto f = [](double x, double y) { return x + 0.1 * (y - 10.0); };
    struct Case { double x, y; const char* why; };
    // Bilinear interpolation reproduces a plane exactly, so f itself is the reference, outside the
    // cell too: at (4, 25) it gives 4 + 1.5 = 5.5.
    const Case cases[] = {
        {1, 10, "corner q11"}, {1, 20, "corner q12"}, {3, 10, "corner q21"}, {3, 20, "corner q22"},
        {2, 15, "centre is the mean"}, {1.5, 12.0, "inside"}, {4, 25, "outside extrapolates"},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(BitsWork::BilinearInterpolation(f(1, 10), f(1, 20), f(3, 10), f(3, 20),
                                                    1, 3, 10, 20, c.x, c.y),
                    f(c.x, c.y), 1e-12)
            << c.why;
    // A saddle: the centre is the mean of the four corner values.
    EXPECT_DOUBLE_EQ(BitsWork::BilinearInterpolation(0, 1, 1, 0, 0, 1, 0, 1, 0.5, 0.5), 0.5);
    // A cell of zero width in x has no defined value; the result must show that by not being
    // finite.
    EXPECT_FALSE(std::isfinite(BitsWork::BilinearInterpolation(1, 2, 3, 4, 1, 1, 0, 1, 1, 0.5)));
}
