// An epoch's intake of raw streams: recognition of the stream kind, every
// observation epoch of a chunk taken over in stream order whatever the chunk
// size (the real RTCM 3 stream against RTKLIB's convbin, a simulated stream
// of the maker's receiver against its own truth), station values, texts,
// interpolation to whole seconds (also over the end of a week) and the
// refusal of bad chunks.
#include "rtk/Epoch.h"

#include "core/VandConstants.h"

#include "DecoderFeed.h"
#include "PairFeed.h"
#include "ProcessRun.h"
#include "RinexObsLite.h"
#include "RtcmFrameBuilder.h"
#include "TestData.h"
#include "ZiduvidSimulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using VANDREL::Epoch;
using Bytes = std::vector<unsigned char>;

namespace {

constexpr double Lambda = 0.19029367279836487; // GPS L1 wavelength, m

// What a caller sees of one observation epoch.
struct Taken {
    double tow = 0.0;
    double towIntp = 0.0;
    std::map<int, std::array<double, 3>> sats; // PRN -> C1, L1, S1 of the usable satellites
    bool operator==(const Taken&) const = default;
};

Taken snapshot(const Epoch& e)
{
    Taken t;
    t.tow = e.rxTow;
    t.towIntp = e.rxTowIntp;
    for (int k = 0; k < 32; ++k) {
        const VANDREL::GPSSatellite& s = e.pCurrentGPSSats[k];
        if (s.parsed)
            t.sats[k + 1] = {s.C1, s.L1, s.S1};
    }
    return t;
}

struct Intake {
    bool interpolate = false;
    unsigned short interval = 7;
    int mode = 0;
};

// The caller's side of the intake: every chunk goes to parse; after a result
// with bit 1, or after the call that recognised the stream, parseNext is
// called until bit 1 is no longer set. Each completed epoch is recorded as it
// stands right after the call that completed it. `onEpoch` sees the epoch
// at that moment.
template <typename OnEpoch>
std::vector<Taken> feedEpoch(Epoch& e, const std::string& stream, std::size_t chunk, const Intake& in,
                             OnEpoch onEpoch)
{
    std::vector<Taken> got;
    std::vector<char> buf;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
        const std::size_t n = std::min(chunk, stream.size() - at);
        buf.assign(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n));
        const bool unknown = e.rawtype == 0;
        const double towBefore = e.rxTow;
        unsigned char m = e.parse(buf.data(), static_cast<int>(n), in.interpolate, in.interval, false, in.mode);
        const bool recognised = unknown && e.rawtype != 0;
        // The recognising call returns 0; it took an epoch over when it gave
        // the epoch its first time.
        if ((m & 1) || (recognised && towBefore == 0.0 && e.rxTow != 0.0)) {
            got.push_back(snapshot(e));
            onEpoch(e);
        }
        if (!(m & 1) && !recognised)
            continue;
        while ((m = e.parseNext(in.interpolate, in.interval, false, in.mode)) & 1) {
            got.push_back(snapshot(e));
            onEpoch(e);
        }
    }
    return got;
}

std::vector<Taken> feedEpoch(Epoch& e, const std::string& stream, std::size_t chunk, const Intake& in = {})
{
    return feedEpoch(e, stream, chunk, in, [](const Epoch&) {});
}

std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

unsigned char parseBytes(Epoch& e, const std::string& bytes, int mode = 0, bool interpolate = false,
                         unsigned short interval = 7)
{
    std::vector<char> copy(bytes.begin(), bytes.end());
    return e.parse(copy.data(), static_cast<int>(copy.size()), interpolate, interval, false, mode);
}

std::string rtcmEpoch(std::uint32_t towMs, const std::vector<int>& prns)
{
    std::vector<vandtest::Rtcm1004Sat> sats;
    for (int prn : prns)
        sats.push_back({prn, 1000000u + static_cast<std::uint32_t>(prn), 4000 + prn, 100, 70, 160});
    return str(vandtest::rtcm1004(towMs, sats));
}

std::string macmEpoch(std::int32_t towMs, const std::vector<int>& prns)
{
    std::vector<zidsim::MacmBlock> blocks;
    for (int prn : prns) {
        zidsim::MacmBlock b;
        b.prn = prn;
        b.phase = 1.0e8 + prn + towMs * 1e-3;
        b.pr = 700000000u + static_cast<std::uint32_t>(prn);
        b.cnr = 40 + prn;
        b.lock = 100;
        blocks.push_back(b);
    }
    return zidsim::ZiduvidSimulator::macm(towMs, 0.0f, blocks);
}

std::string nmeaSentence(const std::string& body) { return vandtest::nmeaSentence(body); }

// A Trimble RAWDATA (0x57) packet with a position record.
std::string trimblePacket()
{
    std::string p{'\x02', '\x20', '\x57', static_cast<char>(90)};
    p += std::string(1, '\x01') + std::string(89, '\0');
    unsigned sum = 0;
    for (std::size_t i = 1; i < p.size(); ++i)
        sum += static_cast<unsigned char>(p[i]);
    p += static_cast<char>(sum & 0xFF);
    p += '\x03';
    return p;
}

const std::string OneMore(1, '\0');

// Counts the good 1004 frames of a stream (preamble, length, CRC-24Q checked
// with the test builder's own CRC), skipping bytes that start no good frame.
void countFrames(const std::string& raw, std::size_t& count1004, bool& lastIs1004)
{
    const auto* b = reinterpret_cast<const unsigned char*>(raw.data());
    std::size_t i = 0;
    while (i + 6 <= raw.size()) {
        const std::size_t len = (static_cast<std::size_t>(b[i + 1] & 0x03) << 8) | b[i + 2];
        if (b[i] != 0xD3 || i + len + 6 > raw.size()) {
            ++i;
            continue;
        }
        const std::vector<unsigned char> head(b + i, b + i + len + 3);
        const std::uint32_t crc = (static_cast<std::uint32_t>(b[i + len + 3]) << 16)
                                | (static_cast<std::uint32_t>(b[i + len + 4]) << 8) | b[i + len + 5];
        if (vandtest::RtcmMessage::crc24q(head) != crc) {
            ++i;
            continue;
        }
        const unsigned type = len >= 2 ? (static_cast<unsigned>(b[i + 3]) << 4) | (b[i + 4] >> 4) : 0;
        count1004 += type == 1004 ? 1 : 0;
        lastIs1004 = type == 1004 && i + len + 6 == raw.size();
        i += len + 6;
    }
}

} // namespace

// ---- recognition -----------------------------------------------------------

TEST(EpochIntake, RecognisesEachStreamKindAndKeepsIt)
{
    const std::string rtcm = rtcmEpoch(1000, {5}) + OneMore;
    const std::string macm = macmEpoch(1000, {5}) + "x";
    std::array<unsigned char, 72> raw{};
    raw[16] = 0x12;
    const std::string bf = zidsim::ZiduvidSimulator::bf(5, raw) + "x";
    const std::string gsv = nmeaSentence("GPGSV,1,1,01,05,40,120,45");
    std::string badNmea = gsv;
    badNmea[badNmea.size() - 3] = badNmea[badNmea.size() - 3] == '0' ? '1' : '0';
    struct Case {
        std::string chunk;
        unsigned short rawtype;
        double tow; // rxTow after the chunk
        const char* why;
    };
    const Case cases[] = {
        {rtcm, 1, 1.0, "a complete 1004 recognises RTCM 3 and is taken over"},
        {str(vandtest::rtcmStation(true, 1, 2, 3, 4)) + OneMore, 1, 0.0, "a station record alone recognises RTCM 3"},
        {str(vandtest::rtcmBare(1033)) + OneMore, 0, 0.0, "a frame of a message the epoch does not use is no proof"},
        {macm, 2, 1.0, "a \"MACM\" recognises the maker's receiver"},
        {bf, 2, 0.0, "an \"@@Bf\" first recognises it too, the satellites wait for a \"MACM\""},
        {gsv, 3, 0.0, "any NMEA sentence with a good checksum, also one that is not decoded"},
        {badNmea, 0, 0.0, "an NMEA sentence with a wrong checksum"},
        {trimblePacket() + "x", 5, 0.0, "a Trimble RAWDATA packet"},
        {std::string(3000, 'q'), 0, 0.0, "noise"},
    };
    for (const Case& c : cases) {
        Epoch e;
        EXPECT_EQ(parseBytes(e, c.chunk), 0) << c.why << ": the recognising call returns 0";
        EXPECT_EQ(e.rawtype, c.rawtype) << c.why;
        EXPECT_EQ(e.rxTow, c.tow) << c.why;
        EXPECT_FALSE(e.pCurrentGPSSats[4].Clock.GetClockPresent()) << c.why << ": no ephemeris reaches the epoch";
    }
}

TEST(EpochIntake, RecognisesNovatelFromARealLog)
{
    VAND_REQUIRE_DATA("novatel/oemv_200911218.gps");
    const std::string log = vandtest::readFile(vandtest::dataPath("novatel/oemv_200911218.gps"));
    Epoch e;
    std::size_t at = 0;
    for (; at < log.size() && e.rawtype == 0; at += 4096)
        parseBytes(e, log.substr(at, 4096), 2);
    ASSERT_EQ(e.rawtype, 4);
    // From then on the NovAtel decoder alone, and its text.
    unsigned char mask = 0;
    for (; at < log.size() && at < 64 * 1024; at += 4096)
        mask |= parseBytes(e, log.substr(at, 4096), 2);
    EXPECT_TRUE(mask & 4);
    EXPECT_NE(e.getParse().find("novatel"), std::string::npos) << e.getParse();
}

TEST(EpochIntake, FirstEpochRecognisesThenEveryEpochReportsBitOne)
{
    Epoch e;
    EXPECT_EQ(parseBytes(e, rtcmEpoch(345600000, {3, 9}) + OneMore), 0);
    EXPECT_EQ(e.rawtype, 1);
    EXPECT_EQ(e.rxTow, 345600.0);
    EXPECT_TRUE(e.pCurrentGPSSats[2].parsed);
    EXPECT_EQ(e.pCurrentGPSSats[2].mynumber, 3u);
    EXPECT_TRUE(e.pCurrentGPSSats[8].parsed);
    EXPECT_EQ(parseBytes(e, rtcmEpoch(345601000, {3}) + OneMore), 1);
    EXPECT_EQ(e.rxTow, 345601.0);
    EXPECT_FALSE(e.pCurrentGPSSats[8].parsed) << "a satellite missing from the epoch is not usable";

    // A station record before an epoch in one chunk: both bits, both taken.
    const std::string chunk =
        str(vandtest::rtcmStation(true, -38692975138LL, 34365713345LL, 37173693757LL, 15000)) + rtcmEpoch(345602000, {4});
    EXPECT_EQ(parseBytes(e, chunk + OneMore), 5);
    EXPECT_TRUE(e.got1006);
    EXPECT_DOUBLE_EQ(e.preciseBase[0], -3869297.5138);
    EXPECT_DOUBLE_EQ(e.preciseBase[1], 3436571.3345);
    EXPECT_DOUBLE_EQ(e.preciseBase[2], 3717369.3757);
    EXPECT_FLOAT_EQ(e.ant_H, 1.5f);
    EXPECT_EQ(e.rxTow, 345602.0);
    // A 1005 carries no height: the last one stands.
    EXPECT_EQ(parseBytes(e, str(vandtest::rtcmStation(false, 10000, -20000, 30000)) + OneMore), 4);
    EXPECT_DOUBLE_EQ(e.preciseBase[0], 1.0);
    EXPECT_FLOAT_EQ(e.ant_H, 1.5f);
}

TEST(EpochIntake, AfterRecognitionOnlyThatDecoderIsFed)
{
    Epoch nmea;
    EXPECT_EQ(parseBytes(nmea, nmeaSentence("GPGSV,1,1,01,05,40,120,45")), 0);
    ASSERT_EQ(nmea.rawtype, 3);
    EXPECT_EQ(parseBytes(nmea, rtcmEpoch(1000, {5}) + OneMore + macmEpoch(2000, {6}) + "x"), 0);
    EXPECT_EQ(nmea.rxTow, 0.0);
    EXPECT_FALSE(nmea.pCurrentGPSSats[4].parsed);
    EXPECT_EQ(parseBytes(nmea, nmeaSentence("GPGSV,1,1,01,05,40,120,45")), 2);

    Epoch rtcm;
    parseBytes(rtcm, rtcmEpoch(1000, {5}) + OneMore);
    ASSERT_EQ(rtcm.rawtype, 1);
    EXPECT_EQ(parseBytes(rtcm, macmEpoch(2000, {6}) + "x" + nmeaSentence("GPGSV,1,1,01,05,40,120,45")), 0);
    EXPECT_EQ(rtcm.rxTow, 1.0);
}

TEST(EpochIntake, TextsFollowTheModeOfEachKind)
{
    // RTCM 3: the message list in mode 1 after every call, never in mode 2.
    Epoch base;
    parseBytes(base, rtcmEpoch(1000, {5}) + OneMore, 1);
    EXPECT_NE(base.getParse().find("\n1004 <"), std::string::npos) << base.getParse();
    Epoch baseRover;
    parseBytes(baseRover, rtcmEpoch(1000, {5}) + OneMore, 2);
    parseBytes(baseRover, rtcmEpoch(2000, {5}) + OneMore, 2);
    EXPECT_EQ(baseRover.getParse(), "");

    // The maker's receiver: "MACM" in mode 2, only on a call completing an epoch.
    Epoch vand;
    parseBytes(vand, macmEpoch(1000, {5}) + "x", 2);
    EXPECT_EQ(vand.getParse(), "MACM");
    Epoch vandBase;
    parseBytes(vandBase, macmEpoch(1000, {5}) + "x", 1);
    EXPECT_EQ(vandBase.getParse(), "");

    // NMEA: the decoder's text in mode 2 after every call, never in mode 1.
    const std::string gga = nmeaSentence("GPGGA,120000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    Epoch nmea;
    parseBytes(nmea, gga, 2);
    parseBytes(nmea, gga, 2);
    EXPECT_NE(nmea.getParse().find("nmea"), std::string::npos) << nmea.getParse();
    Epoch nmeaBase;
    parseBytes(nmeaBase, gga, 1);
    parseBytes(nmeaBase, gga, 1);
    EXPECT_EQ(nmeaBase.getParse(), "");

    // Unrecognised bytes in mode 2: the text of the last decoder tried (Trimble).
    Epoch none;
    VANDREL::Trimble fresh;
    std::vector<char> noise(100, 'q');
    fresh.catchMesages(noise.data(), 100, 2);
    parseBytes(none, std::string(100, 'q'), 2);
    EXPECT_EQ(none.rawtype, 0);
    EXPECT_EQ(none.getParse(), fresh.getPaseText());
}

// ---- several epochs in one chunk -------------------------------------------

TEST(EpochIntake, EachEpochOfAChunkInStreamOrder)
{
    struct Case {
        const char* name;
        std::string (*epoch)(std::int32_t, const std::vector<int>&);
        std::string tail;
    };
    const Case kinds[] = {
        {"RTCM 3", [](std::int32_t t, const std::vector<int>& p) { return rtcmEpoch(static_cast<std::uint32_t>(t), p); },
         OneMore},
        {"maker's receiver", macmEpoch, "x"},
    };
    for (const Case& k : kinds) {
        Epoch e;
        parseBytes(e, k.epoch(1000, {1}) + k.tail); // recognition
        ASSERT_NE(e.rawtype, 0) << k.name;
        const std::string chunk = k.epoch(2000, {2}) + k.epoch(3000, {3, 4}) + k.epoch(4000, {5}) + k.tail;
        EXPECT_EQ(parseBytes(e, chunk), 1) << k.name;
        EXPECT_EQ(e.rxTow, 2.0) << k.name;
        EXPECT_EQ(snapshot(e).sats.size(), 1u) << k.name;

        // Refused chunks call no decoder: the waiting epochs stay waiting.
        char byte = 0;
        EXPECT_EQ(e.parse(nullptr, 5, false, 7, false, 0), 0) << k.name << ": null chunk";
        EXPECT_EQ(e.parse(&byte, -1, false, 7, false, 0), 0) << k.name << ": negative length";
        EXPECT_EQ(e.parseRTCM3(nullptr, 5, false, 7, false, 0), 0) << k.name;
        EXPECT_EQ(e.parseVand(&byte, -3, false, 7, false, 0), 0) << k.name;
        EXPECT_EQ(e.rxTow, 2.0) << k.name;

        EXPECT_EQ(e.parseNext(false, 7, false, 0), 1) << k.name;
        EXPECT_EQ(e.rxTow, 3.0) << k.name;
        EXPECT_TRUE(e.pCurrentGPSSats[2].parsed && e.pCurrentGPSSats[3].parsed) << k.name;
        EXPECT_FALSE(e.pCurrentGPSSats[1].parsed) << k.name;
        // parse with no bytes is the same as parseNext.
        EXPECT_EQ(e.parse(&byte, 0, false, 7, false, 0), 1) << k.name;
        EXPECT_EQ(e.rxTow, 4.0) << k.name;
        EXPECT_EQ(e.parseNext(false, 7, false, 0), 0) << k.name;
        EXPECT_EQ(e.rxTow, 4.0) << k.name;
    }
}

TEST(EpochIntake, RecognisingChunkWithSeveralEpochsLosesNone)
{
    Epoch e;
    const std::string chunk = rtcmEpoch(1000, {1}) + rtcmEpoch(2000, {2}) + rtcmEpoch(3000, {3}) + OneMore;
    const std::vector<Taken> got = feedEpoch(e, chunk, chunk.size());
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].tow, 1.0);
    EXPECT_EQ(got[1].tow, 2.0);
    EXPECT_EQ(got[2].tow, 3.0);
    EXPECT_EQ(got[1].sats.count(2), 1u);
}

TEST(EpochIntake, UndrainedBacklogStaysBounded)
{
    // A caller that never asks for the waiting epochs: the decoder keeps a
    // bounded backlog and goes on with the newest bytes.
    Epoch e;
    parseBytes(e, rtcmEpoch(1000, {1}) + OneMore);
    std::string many;
    for (int k = 0; k < 400; ++k)
        many += rtcmEpoch(static_cast<std::uint32_t>(2000 + 1000 * k), {1, 2, 3, 4, 5, 6, 7, 8});
    for (int r = 0; r < 20; ++r)
        parseBytes(e, many);
    int drained = 0;
    while (e.parseNext(false, 7, false, 0) & 1)
        ++drained;
    const std::size_t frame = rtcmEpoch(0, {1, 2, 3, 4, 5, 6, 7, 8}).size();
    const std::size_t bound = VANDREL::StreamBuffer::BacklogFactor * VANDREL::StreamBuffer::DefaultLimit;
    EXPECT_LE(static_cast<std::size_t>(drained), bound / frame + 1);
    EXPECT_GT(drained, 0);
    // The last epoch of the stream waits for one byte more, then completes.
    EXPECT_EQ(parseBytes(e, OneMore), 1);
    EXPECT_EQ(e.rxTow, 2.0 + 399);
}

// ---- real RTCM 3 stream ----------------------------------------------------

TEST(EpochIntake, RealRtcmStreamGivesEveryEpochWhateverTheChunkSize)
{
    VAND_REQUIRE_DATA("rtcm3/testglo.rtcm3");
    const std::string raw = vandtest::readFile(vandtest::dataPath("rtcm3/testglo.rtcm3"));
    std::size_t count1004 = 0;
    bool lastIs1004 = false;
    countFrames(raw, count1004, lastIs1004);
    ASSERT_GT(count1004, 100u);

    Epoch byByte;
    const std::vector<Taken> one = feedEpoch(byByte, raw, 1);
    // A frame completes with the byte after it: only a 1004 that ends the
    // file waits (for ever, here).
    EXPECT_EQ(one.size() + (lastIs1004 ? 1 : 0), count1004);
    for (std::size_t k = 1; k < one.size(); ++k)
        EXPECT_LT(one[k - 1].tow, one[k].tow) << "epoch " << k << " out of order";

    for (std::size_t chunk : {7u, 1000u, 4096u}) {
        Epoch e;
        const std::vector<Taken> got = feedEpoch(e, raw, chunk);
        ASSERT_EQ(got.size(), one.size()) << "chunks of " << chunk;
        for (std::size_t k = 0; k < got.size(); ++k)
            ASSERT_EQ(got[k], one[k]) << "epoch " << k << " in chunks of " << chunk;
    }

    // Independent truth: RTKLIB's convbin on the same stream.
    if (vandtest::findProgram("convbin").empty()) {
        if (vandtest::runningUnderCi())
            FAIL() << "reference program not installed: convbin";
        GTEST_SKIP() << "reference program not installed: convbin";
    }
    const std::filesystem::path dir = vandtest::makeTempDir("epoch-convbin");
    ASSERT_FALSE(dir.empty());
    std::filesystem::copy_file(vandtest::dataPath("rtcm3/testglo.rtcm3"), dir / "testglo.rtcm3");
    std::string out;
    ASSERT_EQ(vandtest::runInDir(dir,
                                 "convbin -r rtcm3 -v 2.10 -od -os -tr 2009/12/18 0:0:0 testglo.rtcm3 -o testglo.obs "
                                 ">/dev/null 2>&1",
                                 out),
              0);
    const vandtest::ObsFile ref = vandtest::readRinexObs((dir / "testglo.obs").string());
    std::filesystem::remove_all(dir);
    ASSERT_FALSE(ref.types.empty());
    auto typeIndex = [&](const char* t) {
        const auto it = std::find(ref.types.begin(), ref.types.end(), t);
        return it == ref.types.end() ? -1 : static_cast<int>(it - ref.types.begin());
    };
    const int iC1 = typeIndex("C1"), iL1 = typeIndex("L1"), iS1 = typeIndex("S1");
    ASSERT_TRUE(iC1 >= 0 && iL1 >= 0 && iS1 >= 0);
    std::map<long, const vandtest::ObsEpoch*> refByMs;
    for (const vandtest::ObsEpoch& r : ref.epochs)
        if (!r.sats.empty())
            refByMs[std::lround(r.sow * 1000.0)] = &r;
    // convbin writes every epoch with GPS satellites; ours are those epochs.
    EXPECT_GE(one.size() + 1, refByMs.size());
    std::size_t compared = 0;
    for (const Taken& t : one) {
        const auto r = refByMs.find(std::lround(t.tow * 1000.0));
        ASSERT_NE(r, refByMs.end()) << "epoch " << t.tow << " s not in convbin's file";
        for (const auto& [prn, v] : t.sats) {
            const auto q = r->second->sats.find(prn);
            ASSERT_NE(q, r->second->sats.end()) << "G" << prn << " at " << t.tow;
            if (v[1] != 0.0) {
                EXPECT_NEAR(v[0], q->second[static_cast<std::size_t>(iC1)], 0.0015) << "C1 G" << prn << " at " << t.tow;
                EXPECT_NEAR(v[1], q->second[static_cast<std::size_t>(iL1)], 0.0015) << "L1 G" << prn << " at " << t.tow;
            }
            EXPECT_NEAR(v[2], q->second[static_cast<std::size_t>(iS1)], 0.0015) << "S1 G" << prn << " at " << t.tow;
            ++compared;
        }
        // Every GPS satellite convbin has with a phase is usable in the epoch.
        for (const auto& [prn, values] : r->second->sats)
            if (values[static_cast<std::size_t>(iL1)] != 0.0) {
                EXPECT_EQ(t.sats.count(prn), 1u) << "G" << prn << " at " << t.tow;
            }
    }
    EXPECT_GT(compared, 1000u);
}

// ---- simulated stream of the maker's receiver ------------------------------

class MakerStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        VAND_REQUIRE_DATA("rinex/brdc1820.10n");
        ASSERT_TRUE(nav.load(vandtest::dataPath("rinex/brdc1820.10n")));
        // Across 03:00, where the ephemerides of 04:00 become the nearest:
        // new "@@Bf" messages arrive in the middle of the stream.
        sc.startTow = 4 * 86400.0 + 3 * 3600.0 - 30.0;
        sc.epochs = 60;
        sim = std::make_unique<zidsim::ZiduvidSimulator>(sc, nav);
    }
    zidsim::NavFile nav;
    zidsim::Scenario sc;
    std::unique_ptr<zidsim::ZiduvidSimulator> sim;
};

TEST_F(MakerStream, EveryEpochWithItsEphemeridesWhateverTheChunkSize)
{
    const std::string log = sim->log();
    ASSERT_GT(log.size(), 8192u);
    std::vector<Taken> one;
    std::map<int, std::vector<double>> tocs; // PRN -> the Toc values its satellite carried, in order
    for (std::size_t chunk : {1u, 7u, 1000u, 4096u}) {
        Epoch e;
        std::size_t k = 0;
        const std::vector<Taken> got = feedEpoch(e, log, chunk, {}, [&](const Epoch& ep) {
            // The satellites carry the ephemeris current at this epoch.
            ASSERT_LT(k, sim->truth().size());
            const double trueTow = sc.startTow + static_cast<double>(k) * sc.interval;
            for (const zidsim::TruthObs& o : sim->truth()[k].obs) {
                const VANDREL::GPSSatellite& s = ep.pCurrentGPSSats[o.prn - 1];
                const zidsim::NavRecord* r = nav.select(o.prn, sc.week, trueTow);
                ASSERT_NE(r, nullptr);
                EXPECT_TRUE(s.Clock.GetClockPresent() && s.Orbits.GetEphPresent()) << "G" << o.prn << " epoch " << k;
                EXPECT_EQ(s.Clock.GetToc(), r->toc) << "G" << o.prn << " epoch " << k << " chunk " << chunk;
                EXPECT_NEAR(s.Clock.GetAf0(), r->af0, 1e-15) << "G" << o.prn;
                EXPECT_NEAR(s.Orbits.GetRootA(), r->sqrtA, 1e-6) << "G" << o.prn;
                std::vector<double>& seen = tocs[o.prn];
                if (chunk == 1 && (seen.empty() || seen.back() != s.Clock.GetToc()))
                    seen.push_back(s.Clock.GetToc());
            }
            ++k;
        });
        ASSERT_EQ(got.size(), sim->truth().size()) << "chunks of " << chunk;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const zidsim::TruthEpoch& t = sim->truth()[i];
            EXPECT_EQ(got[i].tow, t.towMs / 1000.0) << "epoch " << i;
            ASSERT_EQ(got[i].sats.size(), t.obs.size()) << "epoch " << i;
            for (const zidsim::TruthObs& o : t.obs) {
                const auto s = got[i].sats.find(o.prn);
                ASSERT_NE(s, got[i].sats.end()) << "G" << o.prn << " epoch " << i;
                EXPECT_NEAR(s->second[0], o.pseudorange, 0.005) << "G" << o.prn;
                EXPECT_DOUBLE_EQ(s->second[1], o.phase) << "G" << o.prn;
                EXPECT_DOUBLE_EQ(s->second[2], o.cnr) << "G" << o.prn;
            }
        }
        if (one.empty())
            one = got;
        else
            EXPECT_EQ(got, one) << "chunks of " << chunk;
    }
    // The ephemerides did change in the middle of the stream.
    std::size_t changed = 0;
    for (const auto& [prn, seen] : tocs)
        changed += seen.size() > 1 ? 1 : 0;
    EXPECT_GT(changed, 3u);
}

// Lagrange's formula through the points (t[i], y[i]) at x: an independent
// check of the library's interpolation.
double lagrange(const std::vector<double>& t, const std::vector<double>& y, double x)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        double w = 1.0;
        for (std::size_t j = 0; j < t.size(); ++j)
            if (j != i)
                w *= (x - t[j]) / (t[i] - t[j]);
        sum += w * y[i];
    }
    return sum;
}

TEST_F(MakerStream, InterpolationToTheWholeSecond)
{
    const std::string log = sim->log();
    Intake in;
    in.interpolate = true;
    Epoch e;
    const std::vector<Taken> got = feedEpoch(e, log, 1000, in);
    ASSERT_EQ(got.size(), sim->truth().size());
    const auto& truth = sim->truth();
    for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].tow, truth[k].towMs / 1000.0) << "rxTow stays the measurement time";
        if (k < 6) {
            EXPECT_EQ(got[k].towIntp, 0.0) << "a history of " << k + 1 << " samples does not interpolate";
            EXPECT_TRUE(got[k].sats.empty()) << "epoch " << k;
            continue;
        }
        // Seven samples: the middle one, taken to its whole second.
        const double mid = std::round(truth[k - 3].towMs / 1000.0);
        EXPECT_EQ(got[k].towIntp, mid) << "epoch " << k;
        for (const zidsim::TruthObs& o : truth[k].obs) {
            std::vector<double> t, c1, l1;
            for (std::size_t i = k - 6; i <= k; ++i)
                for (const zidsim::TruthObs& p : truth[i].obs)
                    if (p.prn == o.prn) {
                        t.push_back(truth[i].towMs / 1000.0);
                        c1.push_back(p.pseudorange);
                        l1.push_back(p.phase);
                    }
            const auto s = got[k].sats.find(o.prn);
            if (t.size() < 7) {
                EXPECT_EQ(s, got[k].sats.end()) << "G" << o.prn << " rose within the window";
                continue;
            }
            ASSERT_NE(s, got[k].sats.end()) << "G" << o.prn << " epoch " << k;
            EXPECT_NEAR(s->second[0], lagrange(t, c1, mid), 0.01) << "C1 G" << o.prn << " epoch " << k;
            EXPECT_NEAR(s->second[1], lagrange(t, l1, mid), 1e-3) << "L1 G" << o.prn << " epoch " << k;
        }
    }

    // Any other number of points: only while the decoder's history (of
    // seven) passes through that length, at the fifth epoch for five points;
    // from then on no epoch has a usable satellite.
    in.interval = 5;
    Epoch five;
    const std::vector<Taken> got5 = feedEpoch(five, log, 1000, in);
    ASSERT_EQ(got5.size(), truth.size());
    for (std::size_t k = 0; k < got5.size(); ++k) {
        if (k == 4) {
            EXPECT_EQ(got5[k].towIntp, std::round(truth[2].towMs / 1000.0));
            EXPECT_FALSE(got5[k].sats.empty());
            continue;
        }
        EXPECT_EQ(got5[k].towIntp, 0.0) << "epoch " << k;
        EXPECT_TRUE(got5[k].sats.empty()) << "epoch " << k;
    }
}

TEST(EpochIntake, InterpolationTimeComesFromTheLowestSatelliteThatInterpolates)
{
    // G2 tracked from the start, G9 only from the fourth epoch, G20 in the
    // fourth epoch only: at the seventh, G9 and G20 cannot interpolate.
    Epoch e;
    unsigned char m = 0;
    for (int k = 0; k < 8; ++k) {
        std::vector<int> prns{2};
        if (k >= 3)
            prns = {2, 9};
        if (k == 3)
            prns.push_back(20);
        m = parseBytes(e, macmEpoch(100000 + 1000 * k, prns) + "x", 0, true, 7);
    }
    EXPECT_EQ(m, 1);
    EXPECT_EQ(e.rxTow, 107.0);
    EXPECT_EQ(e.rxTowIntp, 104.0) << "the middle of G2's seven samples";
    EXPECT_TRUE(e.pCurrentGPSSats[1].parsed);
    EXPECT_FALSE(e.pCurrentGPSSats[8].parsed) << "G9 has five samples";
    EXPECT_FALSE(e.pCurrentGPSSats[19].parsed) << "G20 is not in the epoch";
    // The decoder's own history is untouched: the epoch's copy interpolated.
    EXPECT_EQ(e.VandRx->pGPSSVs[1].times.size(), 7u);
    EXPECT_EQ(e.VandRx->pGPSSVs[1].C1, e.VandRx->pGPSSVs[1].Raw[0].back());
}

// The stream path over the end of a week: a base sending RTCM 3 (no
// ephemerides) and a rover of the maker's receiver, 1 s epochs from
// Saturday 23:59:50 to Sunday 00:00:09, both interpolated over seven points.
// While the newest measurement is on the Sunday the interpolated time is
// still Saturday's 604797-604799 s; the satellites keep the ephemerides they
// carry (the base takes the rover's), and both epochs are positioned at that
// time like any other. The single-point error (the phase ranges carry the
// simulated integer ambiguities) changes slowly with the geometry and
// smoothly through the turn; an orbit of the wrong week would throw it by
// thousands of kilometres.
TEST(EpochIntake, InterpolatedStreamEpochsOverTheWeekTurnArePositioned)
{
    zidsim::NavFile nav;
    VAND_REQUIRE_SIMULATOR_NAV(nav);
    nav.shiftSeconds(216000.0); // a sky for the end of the week
    rtksim::PairScenario sc = vandtest::quietScenario(20);
    sc.startTow = 604790.0;
    const rtksim::RtkPairSimulator sim(sc, nav);
    const std::vector<std::string> base = vandtest::baseChunks(sim);
    auto take = [](Epoch& e, const std::string& bytes) {
        std::vector<char> b(bytes.begin(), bytes.end());
        unsigned char m = e.parse(b.data(), static_cast<int>(b.size()), true, 7, false, 0);
        while (m & 1)
            m = e.parseNext(true, 7, false, 0);
    };
    Epoch be, re;
    std::vector<double> times;                // interpolated times, s of week
    std::vector<std::array<double, 3>> error; // rover position minus the antenna, m
    for (std::size_t k = 0; k < sim.epochCount(); ++k) {
        take(be, vandtest::completingPiece(base, k));
        take(re, sim.roverChunk(k));
        if (be.rxTowIntp == 0.0 || re.rxTowIntp == 0.0)
            continue;
        SCOPED_TRACE(re.rxTowIntp);
        EXPECT_EQ(be.rxTowIntp, re.rxTowIntp);
        times.push_back(re.rxTowIntp);
        be.syncEphemeris3(re);
        ASSERT_TRUE(be.recPosLS(true, true, be.rxTowIntp)) << be.WhatHappened;
        ASSERT_TRUE(re.recPosLS(true, true, re.rxTowIntp)) << re.WhatHappened;
        const std::array<double, 3>& truth = sim.truth()[k].roverXyz;
        error.push_back({re.rxPosXYZ[0] - truth[0], re.rxPosXYZ[1] - truth[1], re.rxPosXYZ[2] - truth[2]});
        EXPECT_LT(std::hypot(error.back()[0], error.back()[1], error.back()[2]), 2000.0);
    }
    // Measurements of the epochs 6 to 19 interpolate; at the turn itself the
    // interpolated time is 0 s, which counts as none.
    const std::vector<double> expected = {604793.0, 604794.0, 604795.0, 604796.0, 604797.0, 604798.0, 604799.0,
                                          1.0,      2.0,      3.0,      4.0,      5.0,      6.0};
    ASSERT_EQ(times, expected);
    // The error's rate of change, per second of continuous time, stays that
    // of the first seconds.
    auto rate = [&](std::size_t i, int axis) {
        const double dt = VANDREL::acrossWeekTurn(times[i] - times[i - 1]);
        return (error[i][static_cast<std::size_t>(axis)] - error[i - 1][static_cast<std::size_t>(axis)]) / dt;
    };
    for (std::size_t i = 2; i < times.size(); ++i)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(rate(i, axis), rate(1, axis), 0.05) << "after " << times[i - 1] << " s, axis " << axis;
}
