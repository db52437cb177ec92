/*
 * Builds binary NovAtel logs byte by byte, feeds them to the decoder and checks the mask, the text
 * and the base station values that come out. frame wraps a body, such as one from positionBody, in
 * a header and a CRC, and feed hands the bytes to a decoder; the expected mask is 4 for a decoded
 * position and 0 otherwise. textValues turns the text back into numbers for comparison. The last
 * test reads a recorded log instead and compares its positions with those that RTKLIB's programs
 * compute from the same data.
 */
#include "streams/Novatel.h"

#include "core/ByteReader.h"
#include "ProcessRun.h"
#include "TestData.h"

#include "DecoderFeed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using VANDREL::ByteReader;
using VANDREL::Novatel;

namespace {

using Bytes = std::vector<unsigned char>;

// NovAtel's CRC-32, bit by bit: reflected polynomial 0xEDB88320, register
// starting at 0, no final inversion.
std::uint32_t novatelCrc(const Bytes& b)
{
    std::uint32_t crc = 0;
    for (unsigned char byte : b) {
        // In the reflected form the byte enters at the low end and the register shifts right,
        // taking in the polynomial when the bit shifted out is 1.
        crc ^= byte;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

// Writes the low n bytes of v, lowest first: 42 with n = 2 gives 2A 00. b must already reach to
// off + n, since nothing is resized here, and n may be at most 8, the width of v.
void putLe(Bytes& b, std::size_t off, std::uint64_t v, int n)
{
    for (int k = 0; k < n; ++k)
        b[off + k] = static_cast<unsigned char>(v >> (8 * k));
}

void putF64(Bytes& b, std::size_t off, double v)
{
    std::uint64_t u;
    // memcpy keeps the exact bits of the double; putLe then fixes the byte order, whatever the
    // host uses.
    std::memcpy(&u, &v, 8);
    putLe(b, off, u, 8);
}

void putF32(Bytes& b, std::size_t off, float v)
{
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    putLe(b, off, u, 4);
}

// A whole frame: 28-byte header, the body, CRC-32.
Bytes frame(int msgId, const Bytes& body, bool goodCrc = true)
{
    // Behind the three sync bytes the header holds its own length at offset 3, the message number
    // at 4 and the body length at 8; the rest stays 0. A position log takes 28 + 72 + 4 = 104
    // bytes.
    Bytes f(28, 0);
    f[0] = 0xAA;
    f[1] = 0x44;
    f[2] = 0x12;
    f[3] = 28;
    putLe(f, 4, static_cast<std::uint64_t>(msgId), 2);
    putLe(f, 8, body.size(), 2);
    f.insert(f.end(), body.begin(), body.end());
    // The CRC covers header and body, so it is computed before the 4 bytes that hold it are
    // appended.
    std::uint32_t crc = novatelCrc(f);
    // One flipped bit makes the CRC certain to be wrong while the lengths and the body stay
    // intact.
    if (!goodCrc)
        crc ^= 0x100u;
    f.resize(f.size() + 4);
    putLe(f, f.size() - 4, crc, 4);
    return f;
}

Bytes positionBody(double lat, double lon, double hgt, float und, float sLat, float sLon, float sHgt,
                   unsigned type, unsigned sats)
{
    // Bytes that are not set below, such as 0 to 3 and 36 to 39, stay 0. sats is cut to one byte,
    // so it must not exceed 255.
    Bytes b(72, 0);
    putLe(b, 4, type, 4);
    putF64(b, 8, lat);
    putF64(b, 16, lon);
    putF64(b, 24, hgt);
    putF32(b, 32, und);
    putF32(b, 40, sLat);
    putF32(b, 44, sLon);
    putF32(b, 48, sHgt);
    b[65] = static_cast<unsigned char>(sats);
    return b;
}

unsigned char feed(Novatel& d, const Bytes& b)
{
    return vandtest::feedDecoder(d, b, 2, &Novatel::catchMesages);
}

std::vector<double> textValues(const std::string& text)
{
    std::vector<double> v;
    std::stringstream s(text);
    std::string item;
    // The word at the end is left out because stod would throw on it. An empty text gives an empty
    // vector.
    while (std::getline(s, item, ','))
        if (item != "novatel")
            v.push_back(std::stod(item));
    return v;
}

} // namespace

TEST(NovatelDecoder, FreshDecoderWithoutFrameGivesZeroText)
{
    Novatel d;
    EXPECT_EQ(feed(d, Bytes{0xAA, 0x44}), 0);
    EXPECT_EQ(d.getPaseText(), "0.000000000000,0.000000000000,0.000,0.000,0.000,0.000,0.000,0.000,0,0,0,novatel");
    Novatel empty;
    // A null pointer with length 0 is accepted and leaves the text empty, while the two sync bytes
    // above were enough to give one with zeros.
    EXPECT_EQ(empty.catchMesages(nullptr, 0, 2), 0);
    EXPECT_EQ(empty.getPaseText(), "");
}

TEST(NovatelDecoder, PositionTextFromBestpos)
{
    Novatel d;
    // The third field of the text is height plus undulation, 100.0 - 25.5 = 74.5. The satellite
    // count 9 comes before the type 16, the reverse of the argument order.
    EXPECT_EQ(feed(d, frame(42, positionBody(35.5, 138.25, 100.0, -25.5f, 1.5f, 2.25f, 3.0f, 16, 9))), 4);
    EXPECT_EQ(d.getPaseText(),
              "35.500000000000,138.250000000000,74.500,-25.500,100.000,1.500,2.250,3.000,9,16,0,novatel");
}

TEST(NovatelDecoder, FramingCases)
{
    const Bytes a = frame(42, positionBody(10.0, 20.0, 30.0, 1.0f, 0.1f, 0.2f, 0.3f, 16, 5));
    const Bytes b = frame(141, positionBody(11.0, 21.0, 31.0, 1.0f, 0.1f, 0.2f, 0.3f, 50, 7));
    const Bytes bad = frame(42, positionBody(99.0, 99.0, 99.0, 0.0f, 0, 0, 0, 1, 1), false);
    // The CRC is good here, so the body has to be turned down for its length: 40 bytes end before
    // the satellite count at offset 65.
    const Bytes shortBody = frame(42, Bytes(40, 0x11));
    const Bytes other = frame(43, Bytes(100, 0x22));
    struct Case {
        std::vector<Bytes> chunks;
        std::vector<int> results;
        double B; // latitude in the text after the last chunk
        const char* why;
    };
    // A cut at byte 50 of the 104 falls 22 bytes into the body, and the 2049-byte chunk has 1945
    // bytes of filler. Each 0xAA in the long run looks like a first sync byte, so the search must
    // give it up and still find the real start behind it. The 99.0 of the bad frame must not reach
    // the text.
    const Case cases[] = {
        {{Bytes(a.begin(), a.begin() + 50), Bytes(a.begin() + 50, a.end())}, {0, 4}, 10.0, "frame split over two chunks"},
        {{a + b}, {4}, 11.0, "two logs in one chunk are both decoded"},
        {{b, Bytes{}}, {4, 0}, 11.0, "nothing left for an empty chunk"},
        {{bad}, {0}, 0.0, "wrong CRC"},
        {{bad + a}, {4}, 10.0, "good frame behind a bad one"},
        {{a, bad, Bytes{}}, {4, 0, 0}, 10.0, "bad frame stays harmless"},
        {{shortBody}, {0}, 0.0, "body too short for the fields is not read"},
        {{other + a}, {4}, 10.0, "other log consumed, position behind it decoded"},
        {{Bytes(2049 - a.size(), 0x55) + a}, {4}, 10.0, "a 2049-byte chunk keeps its frame"},
        {{Bytes(10000, 0xAA) + Bytes(a.begin(), a.begin() + 30), Bytes(a.begin() + 30, a.end())}, {0, 4}, 10.0,
         "start of a frame at the end of a big chunk is kept"},
        {{Bytes(a.begin(), a.begin() + 10), Bytes(a.begin() + 10, a.end())}, {0, 4}, 10.0,
         "sync too near the end to hold its lengths"},
    };
    for (const Case& c : cases) {
        Novatel d;
        for (std::size_t k = 0; k < c.chunks.size(); ++k)
            EXPECT_EQ(feed(d, c.chunks[k]), c.results[k]) << c.why << " (chunk " << k << ")";
        // The text has all eleven numbers even when no position was taken, so v[0] is then 0.0.
        std::vector<double> v = textValues(d.getPaseText());
        ASSERT_EQ(v.size(), 11u) << c.why;
        EXPECT_DOUBLE_EQ(v[0], c.B) << c.why;
    }
}

TEST(NovatelDecoder, RefstationSetsBaseOnly)
{
    Novatel d;
    EXPECT_EQ(feed(d, frame(42, positionBody(10.0, 20.0, 30.0, 1.0f, 0.1f, 0.2f, 0.3f, 16, 5))), 4);
    const std::string before = d.getPaseText();
    Bytes body(36, 0);
    // The four bytes all differ, so a wrong byte order or a shorter read would show in
    // getBaseValid.
    putLe(body, 0, 0x12345678u, 4);
    putF64(body, 4, -3869297.5138);
    putF64(body, 12, 3436571.3345);
    putF64(body, 20, 3717369.3757);
    // The mask is 0 although the base values do change, so it does not tell a caller that a new
    // base has arrived.
    EXPECT_EQ(feed(d, frame(175, body)), 0);
    EXPECT_EQ(d.getPaseText(), before);
    EXPECT_DOUBLE_EQ(d.getBaseX(), -3869297.5138);
    EXPECT_DOUBLE_EQ(d.getBaseY(), 3436571.3345);
    EXPECT_DOUBLE_EQ(d.getBaseZ(), 3717369.3757);
    EXPECT_EQ(d.getBaseValid(), 0x12345678u);
}

// The BESTPOS logs of a real OEMV log agree with RTKLIB's single-point
// solution of the same log (convbin -r nov, then rnx2rtkp) within 10 m.
TEST(NovatelDecoder, BestposAgreesWithSinglePointSolutionOfSameLog)
{
    const std::string rel = "novatel/oemv_200911218.gps";
    VAND_REQUIRE_DATA(rel);
    VAND_REQUIRE_PROGRAM("convbin");
    VAND_REQUIRE_PROGRAM("rnx2rtkp");
    std::filesystem::path dir = vandtest::makeTempDir("novatel-spp");
    ASSERT_FALSE(dir.empty());
    std::filesystem::copy_file(vandtest::dataPath(rel), dir / "log.gps");
    std::string out;
    ASSERT_EQ(vandtest::runInDir(dir, "convbin -r nov log.gps -o log.obs -n log.nav 2>/dev/null", out), 0);
    ASSERT_EQ(vandtest::runInDir(dir, "rnx2rtkp -p 0 log.obs log.nav 2>/dev/null", out), 0);
    std::map<long, std::vector<double>> spp; // whole second of week -> lat, lon, height
    {
        std::istringstream s(out);
        std::string line;
        while (std::getline(s, line)) {
            if (line.empty() || line[0] == '%')
                continue;
            std::istringstream l(line);
            double week, tow, lat, lon, hgt;
            // Lines that do not start with five numbers are left out, and a later line for the
            // same rounded second replaces the earlier one.
            if (l >> week >> tow >> lat >> lon >> hgt)
                spp[std::lround(tow)] = {lat, lon, hgt};
        }
    }
    ASSERT_GT(spp.size(), 10u);

    // Frame boundaries and header times found here; each chunk handed to the
    // decoder ends with one whole log.
    const std::string raw = vandtest::readFile(vandtest::dataPath(rel));
    Bytes file(raw.begin(), raw.end());
    ByteReader r(file.data(), file.size());
    Novatel d;
    std::size_t fed = 0, i = 0;
    int bestpos = 0, compared = 0;
    // 28 bytes ahead keep the header reads below, which go up to offset 19, inside the file.
    while (i + 28 <= file.size()) {
        if (!(r.u8(i) == 0xAA && r.u8(i + 1) == 0x44 && r.u8(i + 2) == 0x12)) {
            ++i;
            continue;
        }
        // Header length, body length and 4 bytes of CRC, so 28 + 72 + 4 = 104 for a body of 72
        // bytes. A log cut off by the end of the file ends the loop.
        const std::size_t end = i + r.u8(i + 3) + r.u16le(i + 8) + 4;
        if (end > file.size())
            break;
        const bool isBestpos = r.u16le(i + 4) == 42;
        const double tow = r.u32le(i + 16) * 0.001; // header: GPS milliseconds of week
        // The chunk starts at fed and not at i, so bytes skipped between two logs reach the
        // decoder too.
        std::vector<char> chunk(file.begin() + static_cast<long>(fed), file.begin() + static_cast<long>(end));
        const unsigned char mask = d.catchMesages(chunk.data(), static_cast<int>(chunk.size()), 2);
        EXPECT_EQ(mask, isBestpos ? 4 : 0) << "log ending at byte " << end;
        if (isBestpos) {
            ++bestpos;
            std::vector<double> v = textValues(d.getPaseText());
            auto ref = spp.find(std::lround(tow));
            if (ref != spp.end()) {
                // Degrees are turned into metres, with the east part shrunk by the cosine of the
                // latitude. A latitude difference of 0.00005 degrees is about 5.6 m.
                const double dn = (v[0] - ref->second[0]) * 111132.0;
                const double de = (v[1] - ref->second[1]) * 111320.0 * std::cos(v[0] * M_PI / 180.0);
                // v[2] already includes the undulation, so it is a height above the ellipsoid like
                // the one rnx2rtkp prints.
                const double du = v[2] - ref->second[2];
                EXPECT_LT(std::sqrt(dn * dn + de * de + du * du), 10.0) << "tow " << tow;
                ++compared;
            }
        }
        fed = end;
        i = end;
    }
    // Without these counts the test would also pass if no BESTPOS log was found or no time
    // matched.
    EXPECT_GT(bestpos, 10);
    EXPECT_GT(compared, 10);
    std::filesystem::remove_all(dir);
}
