/*
 * Feeds text sentences to the NMEA decoder and reads position, heights, fix quality, satellite
 * count and error estimates back through its getters. Sentences are written out whole or built
 * from a body by the sentence helper, and reach the decoder through feed, whose expected result is
 * 2 when a sentence with a good checksum was completed and 0 otherwise. A decoder keeps its values
 * and an unfinished sentence between feeds, so each case starts with a fresh one and the order of
 * its chunks matters. One test takes its reference from gpsdecode; the others compare with fixed
 * numbers.
 */
#include "streams/NMEA.h"

#include "ProcessRun.h"
#include "TestData.h"

#include "DecoderFeed.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using VANDREL::NMEA;

namespace {

std::string sentence(const std::string& body) { return vandtest::nmeaSentence(body); }

unsigned char feed(NMEA& d, const std::string& bytes)
{
    return vandtest::feedDecoder(d, bytes, 2, &NMEA::catchMesages);
}

// The number after "key": in one line of gpsdecode's JSON.
bool jsonNumber(const std::string& line, const std::string& key, double& v)
{
    // The quotes and the colon are part of the search, so lat does not match inside a longer key.
    // The first match in the line wins, and v keeps its old value when there is none.
    std::size_t at = line.find("\"" + key + "\":");
    if (at == std::string::npos)
        return false;
    // The offset steps over the key, its two quotes and the colon, 6 characters for lat. stod
    // stops at the comma behind the number and throws if no number follows.
    v = std::stod(line.substr(at + key.size() + 3));
    return true;
}

} // namespace

TEST(NmeaDecoder, DecodesPublishedGgaExample)
{
    // The textbook GGA sentence with its published checksum 47.
    NMEA d;
    EXPECT_EQ(feed(d, "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"), 2);
    // The first two digits are degrees, the rest minutes: 48 + 7.038 / 60 = 48.1173. Longitude has
    // three digits of degrees, 11 + 31 / 60, and is written below to 12 decimals, hence its
    // tolerance.
    EXPECT_DOUBLE_EQ(d.getB(), 48.1173);
    EXPECT_NEAR(d.getL(), 11.516666666667, 1e-12);
    EXPECT_DOUBLE_EQ(d.getOrthoH(), 545.4);
    EXPECT_DOUBLE_EQ(d.getN(), 46.9);
    // getH is the sum of the other two heights, 592.3 here, and comes third in the text below.
    EXPECT_DOUBLE_EQ(d.getH(), 545.4 + 46.9);
    EXPECT_EQ(d.getQind(), 1);
    EXPECT_EQ(d.getSatn(), 8);
    // The order is latitude, longitude, getH, getN, getOrthoH, the three error estimates,
    // satellites, quality and system number. The errors are 0 because no GST sentence was fed.
    EXPECT_EQ(d.getPaseText(), "48.117300000000,11.516666666667,592.300,46.900,545.400,0.000,0.000,0.000,8,1,0,nmea");
}

TEST(NmeaDecoder, FreshDecoderTextHasZeros)
{
    NMEA d;
    // The sentence has no end, so nothing is decoded, yet the text already exists with zeros in
    // its fields.
    EXPECT_EQ(feed(d, "$GPGGA,1235"), 0);
    EXPECT_EQ(d.getPaseText(), "0.000000000000,0.000000000000,0.000,0.000,0.000,0.000,0.000,0.000,0,0,0,nmea");
}

// gpsd's gpsdecode decodes the same GGA and GST sentences; its latitude,
// longitude, heights and error estimates are the reference.
TEST(NmeaDecoder, AgreesWithGpsdecodeOnGgaAndGst)
{
    VAND_REQUIRE_PROGRAM("gpsdecode");
    struct Case {
        const char* gga; // GGA body after the time field
        const char* gst; // GST body after the time field
        const char* why;
    };
    // The last three GST fields are the errors of latitude, longitude and height: 5.8, 5.6 and
    // 22.0 in the first case. The negative separation in the last case puts getH at 2810.123 -
    // 27.456 = 2782.667, below getOrthoH.
    const Case cases[] = {
        {"4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", "3.2,6.6,4.7,47.3,5.8,5.6,22.0", "north-east"},
        {"3351.4312,S,15112.9873,E,2,12,0.7,38.21,M,22.704,M,1.0,0000", "1.1,2.2,1.3,10.0,0.8,0.6,1.9",
         "southern hemisphere with differential fields"},
        {"5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,", "0.9,1.5,0.7,120.5,0.41,0.37,0.88", "west"},
        {"0012.5000,S,07845.1234,W,4,15,0.5,2810.123,M,-27.456,M,0.4,0123", "0.02,0.03,0.01,5.0,0.011,0.012,0.025",
         "negative geoid separation, RTK fix"},
    };
    std::filesystem::path dir = vandtest::makeTempDir("nmea-gpsdecode");
    ASSERT_FALSE(dir.empty());
    for (const Case& c : cases) {
        // gpsd reports a fix once the date of an RMC sentence is known.
        std::string stream;
        // The RMC position is the same in all cases, so a decoder that took its position from RMC
        // would fail wherever the GGA lies elsewhere.
        for (int s = 19; s <= 21; ++s) {
            std::string t = "1235" + std::to_string(s);
            stream += sentence("GPRMC," + t + ",A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
            stream += sentence("GPGGA," + t + "," + c.gga);
            stream += sentence("GPGST," + t + "," + c.gst);
        }
        {
            // The inner block closes the file, and so writes out its buffer, before gpsdecode
            // opens it.
            std::ofstream out(dir / "in.nmea", std::ios::binary);
            out << stream;
        }
        std::string json;
        ASSERT_EQ(vandtest::runInDir(dir, "gpsdecode -j < in.nmea", json), 0) << c.why;
        std::string tpv, gst;
        std::size_t start = 0;
        // Later lines overwrite earlier ones, so tpv and gst end up with the last report of their
        // class. A TPV without a latitude is passed over, and a last line without a newline is
        // still looked at.
        while (start < json.size()) {
            std::size_t end = json.find('\n', start);
            std::string line = json.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (line.find("\"class\":\"TPV\"") != std::string::npos && line.find("\"lat\"") != std::string::npos)
                tpv = line;
            if (line.find("\"class\":\"GST\"") != std::string::npos)
                gst = line;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        ASSERT_FALSE(tpv.empty()) << c.why << "\n" << json;
        ASSERT_FALSE(gst.empty()) << c.why << "\n" << json;

        NMEA d;
        EXPECT_EQ(feed(d, stream), 2) << c.why;
        double lat = 0, lon = 0, hae = 0, msl = 0, sep = 0, elat = 0, elon = 0, ealt = 0;
        ASSERT_TRUE(jsonNumber(tpv, "lat", lat) && jsonNumber(tpv, "lon", lon) && jsonNumber(tpv, "altHAE", hae)
                    && jsonNumber(tpv, "altMSL", msl) && jsonNumber(tpv, "geoidSep", sep))
            << tpv;
        // In a GST report the keys lat, lon and alt hold error estimates and not a position, which
        // is why the two lines are kept apart.
        ASSERT_TRUE(jsonNumber(gst, "lat", elat) && jsonNumber(gst, "lon", elon) && jsonNumber(gst, "alt", ealt))
            << gst;
        EXPECT_NEAR(d.getB(), lat, 1e-9) << c.why;
        EXPECT_NEAR(d.getL(), lon, 1e-9) << c.why;
        EXPECT_NEAR(d.getH(), hae, 1e-3) << c.why;
        EXPECT_NEAR(d.getOrthoH(), msl, 1e-3) << c.why;
        EXPECT_NEAR(d.getN(), sep, 1e-3) << c.why;
        EXPECT_NEAR(d.getLaterr(), elat, 1e-3) << c.why;
        EXPECT_NEAR(d.getLonerr(), elon, 1e-3) << c.why;
        EXPECT_NEAR(d.getHterr(), ealt, 1e-3) << c.why;
        EXPECT_EQ(d.getSystemerror(), 0) << c.why;
    }
    std::filesystem::remove_all(dir);
}

TEST(NmeaDecoder, FramingCases)
{
    const std::string gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
    std::string lower = sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    for (char& c : lower)
        if (c >= 'A' && c <= 'F' && &c > &lower[lower.find('*')])
            c = static_cast<char>(c - 'A' + 'a');
    std::string badSum = gga;
    // This is the second checksum digit: 47 becomes 48 while the body stays as it was.
    badSum[badSum.find('*') + 2] = '8';
    // results[k] is the mask expected from chunk k, so both lists need the same length. A B of 0.0
    // is the latitude of a decoder that has taken no position.
    struct Case {
        std::vector<std::string> chunks;
        std::vector<int> results;
        double B; // latitude after the last chunk
        const char* why;
    };
    // In the cases with two chunks the first call gives 0 because no sentence is complete yet. The
    // 2049-byte chunk is filler with the sentence at its very end, so dropping bytes at either end
    // would lose or damage something that matters only at the tail. The length 12 of the binary
    // string counts the closing zero byte of the literal.
    const Case cases[] = {
        {{gga.substr(0, 30), gga.substr(30)}, {0, 2}, 48.1173, "sentence split over two chunks"},
        {{gga.substr(0, gga.find('*') + 1), gga.substr(gga.find('*') + 1)}, {0, 2}, 48.1173,
         "checksum characters arrive with the next chunk"},
        {{lower}, {2}, 48.1173, "lower-case checksum digits"},
        {{badSum}, {0}, 0.0, "wrong checksum changes nothing"},
        {{sentence("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00")}, {2}, 0.0,
         "good sentence of another kind counts but changes nothing"},
        {{std::string("\x01\x02\xff\xfe binary", 12)}, {0}, 0.0, "binary bytes without a dollar"},
        {{"$GPGGA,123519,48", gga}, {0, 2}, 48.1173, "cut-off sentence does not swallow the next one"},
        {{std::string(5000, '\x7f'), gga}, {0, 2}, 48.1173, "long stretch of noise before a sentence"},
        {{"$GPGGA," + std::string(3000, '1'), gga}, {0, 2}, 48.1173, "overlong unterminated sentence"},
        {{std::string(2049 - gga.size(), 'x') + gga}, {2}, 48.1173, "a 2049-byte chunk keeps its sentence"},
        {{std::string(10000, 'x') + gga.substr(0, 20), gga.substr(20)}, {0, 2}, 48.1173,
         "the start of a sentence at the end of a big chunk is kept"},
    };
    for (const Case& c : cases) {
        NMEA d;
        for (std::size_t k = 0; k < c.chunks.size(); ++k)
            EXPECT_EQ(feed(d, c.chunks[k]), c.results[k]) << c.why << " (chunk " << k << ")";
        EXPECT_DOUBLE_EQ(d.getB(), c.B) << c.why;
    }
}

TEST(NmeaDecoder, FieldRules)
{
    struct Case {
        std::string stream;
        double B, L, H, N, elevation;
        int qind, satn;
        const char* why;
    };
    // Feet are divided by 3.280839895: 100.0 F gives 30.48 m, and a separation of -5.0 without a
    // unit gives about -1.524 m, so H is 8.476 m. The latitude "48" is read as 48 degrees with no
    // minutes. The PST record gives H directly and leaves N and elevation at 0.
    const Case cases[] = {
        {sentence("GPGGA,1,4807.038,N,01131.000,E,1,08,0.9,100.0,F,0.0,M,,"), 48.1173, 11.51666666666667, 30.48, 0,
         30.48, 1, 8, "height in feet, separation in metres"},
        {sentence("GPGGA,1,4807.038,S,01131.000,W,1,08,0.9,10.0,M,-5.0,,,"), -48.1173, -11.51666666666667,
         10.0 - 5.0 / 3.280839895, -5.0 / 3.280839895, 10.0, 1, 8, "south, west, empty unit counts as feet"},
        {sentence("GPGGA,1,4807.038,N,01131.000,E,2,09,0.9,1,M,2,M,,") + sentence("GPGGA,2,,,,,,,,,,,,,"), 0, 0,
         0, 0, 0, 2, 9, "fix lost: positions zero, quality and satellites kept"},
        {sentence("PSIC,PST,1,2,4807.038,N,01131.000,E,4x,11,0,0,0,0,0.01,0.02,0.03,123.456,9"), 48.1173,
         11.51666666666667, 123.456, 0, 0, 4, 11, "proprietary PST record"},
        {sentence("PSIC,XYZ,1,2,4807.038,N,01131.000,E,4x,11,0,0,0,0,0.01,0.02,0.03,123.456,9"), 0, 0, 0, 0, 0, 0,
         0, "other $PSIC record changes nothing"},
        {sentence("GPGGA,1,48,N"), 48.0, 0, 0, 0, 0, 0, 0, "short sentence: missing fields read as empty"},
        {sentence("GPGGA,1,4807.038"), 0, 0, 0, 0, 0, 0, 0, "the field that ends at the checksum is not read"},
    };
    for (const Case& c : cases) {
        NMEA d;
        // The result is 2 even where no value changes, because it depends on the checksum and not
        // on what the sentence holds.
        EXPECT_EQ(feed(d, c.stream), 2) << c.why;
        EXPECT_NEAR(d.getB(), c.B, 1e-12) << c.why;
        EXPECT_NEAR(d.getL(), c.L, 1e-12) << c.why;
        EXPECT_NEAR(d.getH(), c.H, 1e-9) << c.why;
        EXPECT_NEAR(d.getN(), c.N, 1e-9) << c.why;
        EXPECT_NEAR(d.getOrthoH(), c.elevation, 1e-9) << c.why;
        EXPECT_EQ(d.getQind(), c.qind) << c.why;
        EXPECT_EQ(d.getSatn(), c.satn) << c.why;
    }
}

TEST(NmeaDecoder, GstSystemAndErrorsFromItsOwnSentence)
{
    NMEA d;
    // Twelve characters leave "$GLGST,2,0.5", a start without a checksum. It must not touch what
    // GNGST set, so the system stays 2 and the three errors keep their values.
    const std::string s = sentence("GNGST,1,0.5,1,1,0,1.25,2.5,3.75") + sentence("GPGGA,1,4807.038,N,01131.000,E,1,08,0.9,1,M,2,M,,")
        + sentence("GLGST,2,0.5,1,1,0,9,9,9").substr(0, 12);
    EXPECT_EQ(feed(d, s), 2);
    EXPECT_EQ(d.getSystemerror(), 2);
    EXPECT_FLOAT_EQ(d.getLaterr(), 1.25f);
    EXPECT_FLOAT_EQ(d.getLonerr(), 2.5f);
    EXPECT_FLOAT_EQ(d.getHterr(), 3.75f);
    // The cut-off start from the first feed comes before this sentence, whose dollar sign has to
    // begin afresh. The GGA values remain, so the text below still has 1 + 2 = 3 for getH.
    EXPECT_EQ(feed(d, sentence("GLGST,2,0.5,1,1,0,9,8,7")), 2);
    EXPECT_EQ(d.getSystemerror(), 1);
    EXPECT_FLOAT_EQ(d.getHterr(), 7.0f);
    EXPECT_EQ(d.getPaseText(), "48.117300000000,11.516666666667,3.000,2.000,1.000,9.000,8.000,7.000,8,1,1,nmea");
}
