#include "streams/Trimble.h"

#include "DecoderFeed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using VANDREL::Trimble;

namespace {

using Bytes = std::vector<unsigned char>;

void putF64be(Bytes& b, std::size_t off, double v)
{
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int k = 0; k < 8; ++k)
        b[off + k] = static_cast<unsigned char>(u >> (56 - 8 * k));
}

// STX, status, type, length, data, (status + type + length + data) mod 256, ETX.
Bytes packet(unsigned type, const Bytes& data, int checksumError = 0, unsigned char etx = 0x03)
{
    Bytes p{0x02, 0x20, static_cast<unsigned char>(type), static_cast<unsigned char>(data.size())};
    p.insert(p.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (std::size_t k = 1; k < p.size(); ++k)
        sum += p[k];
    p.push_back(static_cast<unsigned char>(sum + static_cast<unsigned>(checksumError)));
    p.push_back(etx);
    return p;
}

// RAWDATA position record: latitude and longitude in semicircles, height,
// rates, quality and satellite count.
Bytes positionRecord(double latSc, double lonSc, double h, double latRate, double lonRate, double hRate,
                     unsigned char quality, unsigned char sats, unsigned char recordType = 1)
{
    Bytes d(90, 0);
    d[0] = recordType;
    putF64be(d, 4, latSc);
    putF64be(d, 12, lonSc);
    putF64be(d, 20, h);
    putF64be(d, 52, latRate);
    putF64be(d, 60, lonRate);
    putF64be(d, 68, hRate);
    d[80] = quality;
    d[81] = sats;
    return d;
}

unsigned char feed(Trimble& d, const Bytes& b)
{
    return vandtest::feedDecoder(d, b, 2, &Trimble::catchMesages);
}

double textLatitude(const std::string& text) { return std::stod(text.substr(0, text.find(','))); }

} // namespace

TEST(TrimbleDecoder, PositionRecordText)
{
    Trimble d;
    // 0.25 semicircles = 45 degrees; a rate of 1 rad/s is printed as degrees.
    EXPECT_EQ(feed(d, packet(0x57, positionRecord(0.25, -0.5, 123.4567, 1.0, -0.5, 0.125, 3, 11))), 4);
    EXPECT_EQ(d.getPaseText(),
              "45.000000000000,-90.000000000000,123.457,0.000,0.000,57.296,-28.648,0.125,11,3,0,trimble");
}

TEST(TrimbleDecoder, FreshDecoderAndCopy)
{
    Trimble d;
    EXPECT_EQ(feed(d, Bytes{0x02, 0x20}), 0);
    EXPECT_EQ(d.getPaseText(), "0.000000000000,0.000000000000,0.000,0.000,0.000,0.000,0.000,0.000,0,0,0,trimble");
    // A copy is a new decoder: it does not share or inherit the kept bytes.
    Trimble half;
    const Bytes p = packet(0x57, positionRecord(0.25, 0.25, 1, 0, 0, 0, 1, 5));
    EXPECT_EQ(feed(half, Bytes(p.begin(), p.begin() + 20)), 0);
    Trimble copy(half);
    EXPECT_EQ(copy.getPaseText(), "");
    EXPECT_EQ(feed(copy, Bytes(p.begin() + 20, p.end())), 0);
    EXPECT_EQ(feed(half, Bytes(p.begin() + 20, p.end())), 4);
}

TEST(TrimbleDecoder, FramingCases)
{
    const Bytes a = packet(0x57, positionRecord(0.125, 0.25, 10, 0, 0, 0, 1, 5));
    const Bytes b = packet(0x57, positionRecord(0.0625, 0.25, 10, 0, 0, 0, 1, 5));
    const Bytes badSum = packet(0x57, positionRecord(0.5, 0.5, 0, 0, 0, 0, 9, 9), 1);
    const Bytes noEtx = packet(0x57, positionRecord(0.5, 0.5, 0, 0, 0, 0, 9, 9), 0, 0x04);
    const Bytes record2 = packet(0x57, positionRecord(0.5, 0.5, 0, 0, 0, 0, 9, 9, 2));
    const Bytes shortRecord = packet(0x57, Bytes{1, 0, 0, 0, 0x3F, 0xE0, 0, 0});
    const Bytes otherType = packet(0x40, Bytes(30, 0x11));
    struct Case {
        std::vector<Bytes> chunks;
        std::vector<int> results;
        double B;
        const char* why;
    };
    const Case cases[] = {
        {{Bytes(a.begin(), a.begin() + 40), Bytes(a.begin() + 40, a.end())}, {0, 4}, 22.5, "packet split over two chunks"},
        {{badSum + a}, {4}, 22.5, "good packet behind one with a wrong checksum"},
        {{noEtx}, {0}, 0.0, "packet without ETX"},
        {{a + b}, {4}, 11.25, "two packets in one chunk are both decoded"},
        {{record2}, {4}, 0.0, "record type 2 is consumed without changing a value"},
        {{shortRecord}, {4}, 0.0, "short position record is not read"},
        {{otherType}, {0}, 0.0, "packet of another type"},
        {{otherType + a}, {4}, 22.5, "other packet removed, RAWDATA behind it decoded"},
        {{Bytes(a.begin(), a.begin() + 3), Bytes(a.begin() + 3, a.end())}, {0, 4}, 22.5,
         "STX in the last three bytes is left for the next call"},
        {{Bytes(2049 - a.size(), 0x02) + a}, {4}, 22.5, "a 2049-byte chunk keeps its packet"},
        {{Bytes(9000, 0x41) + Bytes(a.begin(), a.begin() + 50), Bytes(a.begin() + 50, a.end())}, {0, 4}, 22.5,
         "start of a packet at the end of a big chunk is kept"},
    };
    for (const Case& c : cases) {
        Trimble d;
        for (std::size_t k = 0; k < c.chunks.size(); ++k)
            EXPECT_EQ(feed(d, c.chunks[k]), c.results[k]) << c.why << " (chunk " << k << ")";
        EXPECT_DOUBLE_EQ(textLatitude(d.getPaseText()), c.B) << c.why;
    }
}
