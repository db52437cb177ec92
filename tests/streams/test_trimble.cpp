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

// The packets as Trimble's data collector format describes them, written
// down here on their own (the decoder's offsets are not used):
//
// Packet: STX (02h), STATUS, PACKET TYPE, LENGTH (of the data, 0..255),
// DATA, CHECKSUM, ETX (03h); CHECKSUM = (STATUS + PACKET TYPE + LENGTH +
// every DATA byte) modulo 256.
//
// RAWDATA (packet type 57h) data: RECORD TYPE, PAGE NUMBER (current page
// in the high nibble, total pages in the low one), REPLY NUMBER, RECORD
// INTERPRETATION FLAGS, then the record. The position record (record type
// 1), every number big-endian (Motorola order), the reals IEEE 754 doubles:
// LATITUDE and LONGITUDE (semicircles), ALTITUDE (m), CLOCK OFFSET,
// FREQUENCY OFFSET, PDOP, LATITUDE RATE and LONGITUDE RATE (rad/s),
// ALTITUDE RATE (m/s), GPS MSEC OF WEEK (32 bits), POSITION FLAGS, NUMBER
// OF SVS, then a CHANNEL and a PRN byte for each SV.
enum Field : int {
    RecordType, PageNumber, ReplyNumber, InterpretationFlags,
    Latitude, Longitude, Altitude, ClockOffset, FrequencyOffset, Pdop,
    LatitudeRate, LongitudeRate, AltitudeRate, MsecOfWeek, PositionFlags, NumberOfSvs,
    FieldCount
};

struct FieldLayout {
    const char* name;
    std::size_t offset, size;
};

// Offsets into the packet's data, as the format lists them.
constexpr FieldLayout kLayout[FieldCount] = {
    {"record type", 0, 1},        {"page number", 1, 1},         {"reply number", 2, 1},
    {"interpretation flags", 3, 1}, {"latitude", 4, 8},          {"longitude", 12, 8},
    {"altitude", 20, 8},          {"clock offset", 28, 8},       {"frequency offset", 36, 8},
    {"PDOP", 44, 8},              {"latitude rate", 52, 8},      {"longitude rate", 60, 8},
    {"altitude rate", 68, 8},     {"GPS msec of week", 76, 4},   {"position flags", 80, 1},
    {"number of SVs", 81, 1},
};
constexpr std::size_t kSvListOffset = 82; // (channel, PRN) pairs

// The listed offsets are the fields laid end to end, with nothing between.
constexpr bool contiguous()
{
    for (int f = 1; f < FieldCount; ++f)
        if (kLayout[f].offset != kLayout[f - 1].offset + kLayout[f - 1].size)
            return false;
    return kLayout[FieldCount - 1].offset + kLayout[FieldCount - 1].size == kSvListOffset;
}
static_assert(contiguous(), "position record fields overlap or leave a gap");

// Writes the low `size` bytes of `v` at `offset`, most significant first.
void putBigEndian(Bytes& b, std::size_t offset, std::size_t size, std::uint64_t v)
{
    for (std::size_t k = 0; k < size; ++k)
        b[offset + k] = static_cast<unsigned char>(v >> (8 * (size - 1 - k)));
}

// One position record with every field set.
struct PositionRecord {
    unsigned recordType = 1;
    unsigned pageNumber = 0x11; // page 1 of 1
    unsigned replyNumber = 7;
    unsigned interpretationFlags = 0;
    double latitude = 0, longitude = 0, altitude = 0; // semicircles, semicircles, m
    // Fields the position text does not carry, set to values of their own
    // so that a decoder reading one of them in place of another shows it.
    double clockOffset = 2.5e5, frequencyOffset = -1.75e3, pdop = 1.9;
    double latitudeRate = 0, longitudeRate = 0, altitudeRate = 0; // rad/s, rad/s, m/s
    std::uint32_t msecOfWeek = 345600250;
    unsigned positionFlags = 0;
    unsigned numberOfSvs = 0;

    void set(Field f, Bytes& d, double value) const
    {
        std::uint64_t u;
        std::memcpy(&u, &value, 8);
        putBigEndian(d, kLayout[f].offset, 8, u);
    }
    void set(Field f, Bytes& d, unsigned value) const { putBigEndian(d, kLayout[f].offset, kLayout[f].size, value); }

    Bytes data() const
    {
        Bytes d(kSvListOffset + 2 * numberOfSvs, 0);
        set(RecordType, d, recordType);
        set(PageNumber, d, pageNumber);
        set(ReplyNumber, d, replyNumber);
        set(InterpretationFlags, d, interpretationFlags);
        set(Latitude, d, latitude);
        set(Longitude, d, longitude);
        set(Altitude, d, altitude);
        set(ClockOffset, d, clockOffset);
        set(FrequencyOffset, d, frequencyOffset);
        set(Pdop, d, pdop);
        set(LatitudeRate, d, latitudeRate);
        set(LongitudeRate, d, longitudeRate);
        set(AltitudeRate, d, altitudeRate);
        set(MsecOfWeek, d, static_cast<unsigned>(msecOfWeek));
        set(PositionFlags, d, positionFlags);
        set(NumberOfSvs, d, numberOfSvs);
        for (unsigned k = 0; k < numberOfSvs; ++k) {
            d[kSvListOffset + 2 * k] = static_cast<unsigned char>(k);          // channel
            d[kSvListOffset + 2 * k + 1] = static_cast<unsigned char>(2 + 3 * k); // PRN
        }
        return d;
    }
};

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
// rates, position flags and satellite count (with that many channel/PRN pairs).
Bytes positionRecord(double latSc, double lonSc, double h, double latRate, double lonRate, double hRate,
                     unsigned char quality, unsigned char sats, unsigned char recordType = 1)
{
    PositionRecord r;
    r.recordType = recordType;
    r.latitude = latSc;
    r.longitude = lonSc;
    r.altitude = h;
    r.latitudeRate = latRate;
    r.longitudeRate = lonRate;
    r.altitudeRate = hRate;
    r.positionFlags = quality;
    r.numberOfSvs = sats;
    return r.data();
}

unsigned char feed(Trimble& d, const Bytes& b)
{
    return vandtest::feedDecoder(d, b, 2, &Trimble::catchMesages);
}

double textLatitude(const std::string& text) { return std::stod(text.substr(0, text.find(','))); }

std::vector<std::string> columns(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string c; std::getline(in, c, ',');)
        out.push_back(c);
    return out;
}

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

TEST(TrimbleDecoder, EachFieldOfThePositionRecordReachesItsOwnColumn)
{
    // Columns of the text: 0 latitude, 1 longitude, 2 height, 3 geoid
    // separation, 4 height above sea level, 5-7 the three rates, 8 satellites,
    // 9 position flags, 10 accuracy system, 11 the tag.
    PositionRecord base;
    base.latitude = 0.3;           // 54 degrees
    base.longitude = -0.0625;      // -11.25 degrees
    base.altitude = 412.25;
    base.latitudeRate = 2e-3;      // rad/s
    base.longitudeRate = -4e-3;
    base.altitudeRate = 0.5;
    base.positionFlags = 0x5A;
    base.numberOfSvs = 9;
    const Bytes baseData = base.data();
    Trimble reference;
    ASSERT_EQ(feed(reference, packet(0x57, baseData)), 4);
    const std::vector<std::string> want = columns(reference.getPaseText());
    ASSERT_EQ(want.size(), 12u);
    EXPECT_EQ(want[0], "54.000000000000");
    EXPECT_EQ(want[1], "-11.250000000000");
    EXPECT_EQ(want[2], "412.250");
    EXPECT_EQ(want[5], "0.115"); // 2e-3 rad/s in degrees per second
    EXPECT_EQ(want[6], "-0.229");
    EXPECT_EQ(want[7], "0.500");
    EXPECT_EQ(want[8], "9");
    EXPECT_EQ(want[9], "90");

    // Change one field at a time, where the format puts it: only its own
    // column may move; the fields the text does not carry move none.
    struct Case { Field field; int column; };
    const Case cases[] = {
        {Latitude, 0}, {Longitude, 1}, {Altitude, 2}, {LatitudeRate, 5}, {LongitudeRate, 6},
        {AltitudeRate, 7}, {NumberOfSvs, 8}, {PositionFlags, 9},
        {PageNumber, -1}, {ReplyNumber, -1}, {InterpretationFlags, -1}, {ClockOffset, -1},
        {FrequencyOffset, -1}, {Pdop, -1}, {MsecOfWeek, -1},
    };
    for (const Case& c : cases) {
        Bytes d = baseData;
        if (kLayout[c.field].size == 8)
            base.set(c.field, d, 0.0078125); // exactly representable, unlike any base value
        else
            base.set(c.field, d, 3u);
        Trimble t;
        ASSERT_EQ(feed(t, packet(0x57, d)), 4) << kLayout[c.field].name;
        const std::vector<std::string> got = columns(t.getPaseText());
        ASSERT_EQ(got.size(), want.size()) << kLayout[c.field].name;
        for (int col = 0; col < static_cast<int>(want.size()); ++col) {
            if (col == c.column)
                EXPECT_NE(got[col], want[col]) << kLayout[c.field].name << " does not reach column " << col;
            else
                EXPECT_EQ(got[col], want[col]) << kLayout[c.field].name << " moves column " << col;
        }
    }
    // The channel and PRN list behind the record is not part of the text.
    Bytes d = baseData;
    for (std::size_t k = kSvListOffset; k < d.size(); ++k)
        d[k] = 0xFF;
    Trimble t;
    ASSERT_EQ(feed(t, packet(0x57, d)), 4);
    EXPECT_EQ(t.getPaseText(), reference.getPaseText());
}

TEST(TrimbleDecoder, PositionRecordMustHoldItsSatelliteCount)
{
    // A record cut anywhere before the number of SVs is not read; one that
    // ends right after it (no channel list) is. Either way the RAWDATA
    // packet is consumed.
    PositionRecord r;
    r.latitude = 0.125;
    r.numberOfSvs = 0;
    const Bytes full = r.data();
    ASSERT_EQ(full.size(), kSvListOffset);
    for (std::size_t cut : {kLayout[NumberOfSvs].offset, kLayout[PositionFlags].offset,
                            kLayout[Latitude].offset + 8, std::size_t{1}}) {
        Trimble t;
        EXPECT_EQ(feed(t, packet(0x57, Bytes(full.begin(), full.begin() + static_cast<long>(cut)))), 4) << cut;
        EXPECT_DOUBLE_EQ(textLatitude(t.getPaseText()), 0.0) << cut;
    }
    Trimble t;
    EXPECT_EQ(feed(t, packet(0x57, full)), 4);
    EXPECT_DOUBLE_EQ(textLatitude(t.getPaseText()), 22.5);
}
