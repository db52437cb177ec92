// Ziduvid::raw2rtcm between two pseudo-terminal lines: receiver messages in,
// RTCM 3 frames out. Message fixtures are built byte by byte by the receiver
// simulator's encoders; frames are checked field by field, with the CRC of
// the bit utilities and, for the station, with RTKLIB's convbin.
#include "core/BitsWork.h"
#include "core/VandConstants.h"
#include "platform/WinSerialPort.h"
#include "receivers/ziduvid/Ziduvid.h"

#include "PtyLine.h"
#include "RtcmFrameSplit.h"
#include "TestData.h"
#include "ZiduvidSimulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using VANDREL::BitsWork;
using VANDREL::WinSerialPort;
using VANDREL::Ziduvid;
using zidsim::MacmBlock;
using zidsim::ZiduvidSimulator;

namespace {

constexpr double kLambda = 0.19029367279836487;
constexpr double kPrUnit = 0.009993081933333333;
constexpr double kPi = 3.14159265358979323846;

using Frame = vandtest::RtcmFrame;

std::vector<unsigned> types(const std::vector<Frame>& frames)
{
    return vandtest::rtcmTypes(frames);
}

// An ephemeris for fixtures: the first record of brdc1820.10n, or a made-up
// one when the file is absent.
zidsim::NavRecord sampleEphemeris(int prn)
{
    zidsim::NavFile nav;
    zidsim::NavRecord r;
    if (nav.load(vandtest::dataPath("rinex/brdc1820.10n")) && !nav.records().empty())
        r = nav.records().front();
    else {
        r.week = 1590;
        r.toc = r.toe = 345600;
        r.sqrtA = 5153.6;
        r.e = 0.01;
        r.i0 = 0.95;
        r.iode = r.iodc = 45;
    }
    r.prn = prn;
    return r;
}

std::string bfMessage(int prn, double health = 0, double l2p = 1, double fit = 4)
{
    zidsim::NavRecord r = sampleEphemeris(prn);
    r.health = health;
    r.l2pFlag = l2p;
    r.fitInterval = fit;
    return ZiduvidSimulator::bf(prn, ZiduvidSimulator::encodeEphemeris(r));
}

std::string hbMessage(double lat, double lon, double h, unsigned char status = 0xE0)
{
    zidsim::Calendar c{2010, 7, 1, 2, 0, 0.0};
    return ZiduvidSimulator::hb(c, lat, lon, h, status);
}

MacmBlock block(int prn, double phase, std::uint32_t pr, int cnr = 45, std::int32_t lock = 10)
{
    MacmBlock b;
    b.prn = prn;
    b.cnr = cnr;
    b.phase = phase;
    b.pr = pr;
    b.lock = lock;
    return b;
}

std::string macmMessage(const std::vector<MacmBlock>& blocks, std::int32_t towMs = 352800137)
{
    return ZiduvidSimulator::macm(towMs, 2.5e-4f, blocks);
}

std::string siteMessage(std::uint16_t serial = 4242, std::uint16_t antenna = 15000)
{
    return ZiduvidSimulator::site(true, serial, antenna);
}

// The encoder between two lines: the test writes receiver bytes into one and
// reads what the encoder writes from the other.
class LiveEncoder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(rx.slavePath.empty());
        ASSERT_FALSE(out.slavePath.empty());
        ASSERT_EQ(gpsPort.OpenItsSerialPort(57600, rx.slavePath), 1) << gpsPort.UARTstatus;
        ASSERT_EQ(rtcmPort.OpenItsSerialPort(57600, out.slavePath), 1) << rtcmPort.UARTstatus;
    }
    void feed(const std::string& bytes) { ASSERT_TRUE(rx.send(bytes)); }
    // Runs the encoder once per message fed; returns the codes.
    std::vector<unsigned short> run(int calls)
    {
        std::vector<unsigned short> codes;
        for (int k = 0; k < calls; ++k)
            codes.push_back(zid.raw2rtcm(&gpsPort, &rtcmPort));
        return codes;
    }
    // Everything the encoder has written: the test writes a marker through
    // the output port behind it and reads up to the marker, so nothing late
    // on a loaded machine is missed and no fixed wait is guessed.
    std::string drain()
    {
        std::string marker = "\x01<end of encoder output>\x02";
        EXPECT_EQ(rtcmPort.WriteCharsToSerialPort(marker.data(), static_cast<unsigned>(marker.size())), 1);
        std::string s;
        EXPECT_TRUE(out.receiveUntil(marker, s)) << "the output line went silent";
        return s;
    }
    std::vector<Frame> frames()
    {
        bool clean = false;
        auto f = vandtest::splitRtcmFrames(drain(), clean);
        EXPECT_TRUE(clean) << "output holds bytes outside good RTCM 3 frames";
        return f;
    }

    vandtest::PtyLine rx, out;
    WinSerialPort gpsPort, rtcmPort;
    Ziduvid zid;
};

// Fields of one 1002 satellite block (74 bits from `pos`).
struct Obs1002 {
    unsigned prn, code, df011, df013, df014, df015;
    std::int64_t df012;
};

Obs1002 obsAt(const Frame& f, int i)
{
    const int p = 64 + 74 * i;
    return {static_cast<unsigned>(f.u(p, 6)),       static_cast<unsigned>(f.u(p + 6, 1)),
            static_cast<unsigned>(f.u(p + 7, 24)),  static_cast<unsigned>(f.u(p + 51, 7)),
            static_cast<unsigned>(f.u(p + 58, 8)),  static_cast<unsigned>(f.u(p + 66, 8)),
            f.s(p + 31, 20)};
}

} // namespace

// ---------------------------------------------------------------------------
// What a site record sends

TEST_F(LiveEncoder, SiteRecordSendsStationEphemeridesAndObservations)
{
    const std::vector<MacmBlock> three = {block(3, 1.1e8, 2001385397), block(7, 1.2e8, 2101385397),
                                          block(19, 1.3e8, 2201385397)};
    feed(bfMessage(3) + bfMessage(7) + bfMessage(19) + hbMessage(50.45, 30.52, 180.0) + macmMessage(three) +
         siteMessage());
    const auto codes = run(6);
    EXPECT_EQ(codes, (std::vector<unsigned short>{1, 1, 1, 3, 5, 4}));
    EXPECT_TRUE(zid.XJ01available);
    EXPECT_FALSE(zid.HbAvailable) << "only this call's message counts";
    EXPECT_TRUE(zid.fix3D);
    auto f = frames();
    ASSERT_EQ(types(f), (std::vector<unsigned>{1006, 1019, 1019, 1019, 1002}));
    EXPECT_EQ(f[0].frameLength, 27u);
    EXPECT_EQ(f[1].frameLength, 67u);
    EXPECT_EQ(f[4].frameLength, 14u + 28u) << "14 + ceil(9.25 * 3)";
    EXPECT_EQ(f[1].u(12, 6), 3u);
    EXPECT_EQ(f[2].u(12, 6), 7u);
    EXPECT_EQ(f[3].u(12, 6), 19u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(obsAt(f[4], i).df013, 1u);

    // The store is empty after the site record: the next one sends no 1019,
    // and the same measurements go out again, their locks counting on.
    feed(siteMessage());
    EXPECT_EQ(run(1), (std::vector<unsigned short>{4}));
    f = frames();
    ASSERT_EQ(types(f), (std::vector<unsigned>{1006, 1002}));
    EXPECT_EQ(f[1].u(24, 30), 352800137u & 0x3FFFFFFFu);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(obsAt(f[1], i).df013, 2u) << "satellite block " << i;
}

TEST_F(LiveEncoder, ShortSiteRecordsAreTakenLikeLongOnes)
{
    // The 11-byte site record: told apart by the message right behind it,
    // which is still found; afterwards every short record is taken at once,
    // and the last one before silence by its own checksum.
    const std::string shortSite = ZiduvidSimulator::site(false, 0, 0);
    ASSERT_EQ(shortSite.size(), 11u);
    const std::vector<MacmBlock> one = {block(3, 1.1e8, 2001385397)};
    feed(hbMessage(50.45, 30.52, 180.0) + macmMessage(one) + shortSite + hbMessage(50.45, 30.52, 180.0, 0x00) +
         macmMessage(one, 352801137) + shortSite);
    EXPECT_EQ(run(6), (std::vector<unsigned short>{3, 5, 4, 3, 5, 4}));
    EXPECT_EQ(zid.liveSiteBody, 5u);
    auto f = frames();
    ASSERT_EQ(types(f), (std::vector<unsigned>{1006, 1002, 1006, 1002}));
    EXPECT_EQ(f[0].u(12, 12), 0u) << "the short form carries no serial number";
    EXPECT_EQ(f[0].u(152, 16), 0u) << "nor an antenna height";
    EXPECT_EQ(f[3].u(24, 30), 352801137u);

    // A short record whose checksum fails is dropped; the message behind it
    // is found, and so is the next good record.
    std::string broken = shortSite;
    broken.back() = static_cast<char>(broken.back() ^ 0x21);
    feed(broken + hbMessage(50.45, 30.52, 180.0) + shortSite);
    EXPECT_EQ(run(3), (std::vector<unsigned short>{0, 3, 4}));
    EXPECT_EQ(types(frames()), (std::vector<unsigned>{1006, 1002}));

    // A fresh encoder whose first short record is followed by silence.
    Ziduvid fresh;
    feed(hbMessage(50.45, 30.52, 180.0) + shortSite);
    EXPECT_EQ(fresh.raw2rtcm(&gpsPort, &rtcmPort), 3);
    EXPECT_EQ(fresh.raw2rtcm(&gpsPort, &rtcmPort), 4);
    EXPECT_TRUE(fresh.XJ01available);
    EXPECT_EQ(types(frames()), (std::vector<unsigned>{1006}));
}

TEST_F(LiveEncoder, LongSiteRecordIsNotMistakenForAShortOne)
{
    // A long record is read whole even when a message follows it at once,
    // and its serial number and antenna height go out.
    feed(hbMessage(50.45, 30.52, 180.0) + siteMessage(321, 12345) + hbMessage(50.45, 30.52, 180.0) +
         siteMessage(321, 12345));
    EXPECT_EQ(run(4), (std::vector<unsigned short>{3, 4, 3, 4}));
    EXPECT_EQ(zid.liveSiteBody, 9u);
    const auto f = frames();
    ASSERT_EQ(types(f), (std::vector<unsigned>{1006, 1006}));
    for (const auto& frame : f) {
        EXPECT_EQ(frame.u(12, 12), 321u);
        EXPECT_EQ(frame.u(152, 16), 12345u);
    }
}

TEST_F(LiveEncoder, NothingIsEncodedFromBuffersNoMessageFilled)
{
    struct Step {
        std::string bytes;
        std::vector<unsigned> expected;
        const char* why;
    };
    const Step steps[] = {
        {siteMessage(), {}, "no position and no measurements yet"},
        {hbMessage(50.0, 30.0, 100.0, 0x00) + siteMessage(), {1006}, "a position without fix is still a record"},
        {macmMessage({}) + siteMessage(), {1006, 1002}, "a measurement message with no satellite"},
    };
    for (const auto& s : steps) {
        feed(s.bytes);
        const int calls = s.bytes.size() == siteMessage().size() ? 1 : 2;
        run(calls);
        EXPECT_EQ(types(frames()), s.expected) << s.why;
    }
}

TEST_F(LiveEncoder, SatelliteCountsGiveFrameLengths)
{
    struct Case {
        int n;
        std::size_t frameLength;
    };
    const Case cases[] = {{0, 14}, {1, 24}, {4, 51}, {11, 116}, {12, 125}};
    feed(hbMessage(50.0, 30.0, 100.0));
    run(1);
    for (const auto& c : cases) {
        std::vector<MacmBlock> blocks;
        for (int i = 0; i < c.n; ++i)
            blocks.push_back(block(i + 1, 1.0e8 + i, 2001385397u + 1000u * static_cast<unsigned>(i)));
        feed(macmMessage(blocks) + siteMessage());
        run(2);
        const auto f = frames();
        ASSERT_EQ(types(f), (std::vector<unsigned>{1006, 1002})) << c.n;
        EXPECT_EQ(f[1].frameLength, c.frameLength) << c.n;
        EXPECT_EQ(f[1].u(55, 5), static_cast<unsigned>(c.n));
    }
}

// ---------------------------------------------------------------------------
// Message 1002 fields

TEST_F(LiveEncoder, ObservationFieldsOfMessage1002)
{
    // Raw 2001385397 is 20000008.2524 m: 66 whole light-milliseconds and
    // 10685301 steps of 0.02 m, so the pseudorange carried is 20000008.248 m.
    const double carried = 10685301 * 0.02 + 66 * 299792.458;
    const double phase = (carried + 1.2345) / kLambda;
    const std::uint32_t exactMs = static_cast<std::uint32_t>(std::llround(67 * 299792.458 / kPrUnit));
    feed(hbMessage(50.0, 30.0, 100.0) +
         macmMessage({block(5, phase, 2001385397, 40), block(9, 0.0, exactMs, 70), block(12, phase, 2001385397, 63)}) +
         siteMessage(0x1ABC));
    run(3);
    const auto f = frames();
    ASSERT_EQ(types(f), (std::vector<unsigned>{1006, 1002}));
    const Frame& m = f[1];
    EXPECT_EQ(m.u(12, 12), 0xABCu) << "station ID is the serial number's low 12 bits";
    EXPECT_EQ(m.u(54, 1), 0u);
    const Obs1002 a = obsAt(m, 0), b = obsAt(m, 1), c = obsAt(m, 2);
    EXPECT_EQ(a.prn, 5u);
    EXPECT_EQ(a.code, 0u);
    EXPECT_EQ(a.df014, 66u);
    EXPECT_EQ(a.df011, 10685301u);
    EXPECT_EQ(a.df012, 2469);
    EXPECT_EQ(a.df013, 1u) << "first message of a lock";
    EXPECT_EQ(a.df015, 160u) << "40 dB-Hz in 0.25 dB-Hz steps";
    EXPECT_EQ(b.prn, 9u);
    EXPECT_EQ(b.df014, 67u) << "exactly 67 light-milliseconds";
    EXPECT_LE(b.df011, 1u);
    EXPECT_EQ(b.df012, -524288) << "no phase: DF012 0x80000";
    EXPECT_EQ(b.df013, 0u);
    EXPECT_EQ(b.df015, 255u) << "70 dB-Hz is beyond the field";
    EXPECT_EQ(c.df015, 252u);
    EXPECT_EQ(c.df013, 1u);
}

TEST_F(LiveEncoder, RejectsBlocksOfNoGpsSatelliteOrNegativeSignal)
{
    feed(hbMessage(50.0, 30.0, 100.0) +
         macmMessage({block(0, 1e8, 2001385397), block(4, 1e8, 2001385397), block(33, 1e8, 2001385397),
                      block(8, 1e8, 2001385397, -5), block(32, 1e8, 2001385397, 0)}) +
         siteMessage());
    run(3);
    const auto f = frames();
    ASSERT_EQ(types(f), (std::vector<unsigned>{1006, 1002}));
    ASSERT_EQ(f[1].u(55, 5), 2u);
    EXPECT_EQ(obsAt(f[1], 0).prn, 4u);
    EXPECT_EQ(obsAt(f[1], 1).prn, 32u);
    EXPECT_EQ(f[1].frameLength, 14u + 19u);
}

TEST_F(LiveEncoder, PhaseTheFieldCannotCarryIsSentAsInvalid)
{
    // DF012 carries phaserange - pseudorange after whole 1500-cycle
    // roll-overs. A phase so far from the pseudorange that no roll-over count
    // brings it into range, or no number at all, must go out as the invalid
    // value with the lock restarted, never as some folded remainder.
    struct Case {
        double phase;
        const char* why;
    };
    const Case cases[] = {
        {1.0e13, "ten thousand billion cycles"},
        {-4.0e12, "far below the pseudorange"},
        {1.0e300, "beyond any integer type"},
        {-1.0e300, "beyond any integer type, negative"},
        {std::numeric_limits<double>::infinity(), "infinite"},
        {std::numeric_limits<double>::quiet_NaN(), "not a number"},
    };
    feed(hbMessage(50.0, 30.0, 100.0));
    run(1);
    std::int32_t lock = 10;
    for (const auto& c : cases) {
        feed(macmMessage({block(14, 1.1e8, 2001385397, 45, ++lock)}) + siteMessage());
        run(2);
        auto f = frames();
        ASSERT_EQ(f.size(), 2u) << c.why;
        ASSERT_GE(obsAt(f[1], 0).df013, 1u) << c.why << ": a lock is running";
        feed(macmMessage({block(14, c.phase, 2001385397, 45, ++lock)}) + siteMessage());
        run(2);
        f = frames();
        ASSERT_EQ(f.size(), 2u) << c.why;
        EXPECT_EQ(obsAt(f[1], 0).df012, -524288) << c.why;
        EXPECT_EQ(obsAt(f[1], 0).df013, 0u) << c.why;
        EXPECT_EQ(obsAt(f[1], 0).df011, 10685301u) << c.why << ": the pseudorange still goes out";
    }
}

TEST_F(LiveEncoder, PhaseRollsOverByWholeCyclesOnly)
{
    // A phase with a large receiver ambiguity (phaserange far from the
    // pseudorange), drifting 0.3 m per epoch against it for 2000 epochs: the
    // consumer's phase (pseudorange carried + DF012) must follow the true
    // phase up to a constant number of whole cycles, with steps of 1500
    // cycles where the field rolls over, never a fraction of a cycle.
    feed(hbMessage(50.0, 30.0, 100.0));
    run(1);
    const double ambiguity = 987654.0;  // cycles
    double previousOffset = 0.0;
    bool first = true;
    int rolls = 0;
    for (int k = 0; k < 2000; k += 50) {
        const double range = 2.1e7 + 10.0 * k;
        const double phase = range / kLambda + ambiguity + 0.3 * k / kLambda;
        const auto pr = static_cast<std::uint32_t>(std::llround(range / kPrUnit));
        feed(macmMessage({block(6, phase, pr, 45, k + 10)}) + siteMessage());
        run(2);
        const auto f = frames();
        ASSERT_EQ(f.size(), 2u);
        const Obs1002 o = obsAt(f[1], 0);
        ASSERT_NE(o.df012, -524288);
        const double carried = o.df011 * 0.02 + o.df014 * 299792.458;
        const double consumerPhase = (carried + o.df012 * 0.0005) / kLambda;
        const double offset = phase - consumerPhase;
        EXPECT_NEAR(offset, std::round(offset), 0.005) << "epoch " << k << ": whole cycles only";
        if (!first) {
            const double jump = offset - previousOffset;
            if (std::fabs(jump) > 0.5) {
                EXPECT_NEAR(std::fabs(jump), 1500.0, 0.005) << "epoch " << k;
                ++rolls;
            }
        }
        EXPECT_LE(std::fabs(o.df012 * 0.0005), 262.1435);
        previousOffset = offset;
        first = false;
    }
    EXPECT_GE(rolls, 1) << "the drift of 600 m must have rolled the field over";
}

TEST_F(LiveEncoder, LockTimeIndicatorFollowsTheTableAndSaturates)
{
    struct Case {
        unsigned counterBefore;
        unsigned df013;
    };
    const Case cases[] = {{0, 1},     {22, 23},   {23, 24},   {70, 47},  {71, 48},   {166, 71},
                          {167, 72},  {358, 95},  {359, 96},  {742, 119}, {743, 120}, {935, 126},
                          {936, 127}, {937, 127}, {5000, 127}, {65535, 127}};
    feed(hbMessage(50.0, 30.0, 100.0));
    run(1);
    for (const auto& c : cases) {
        zid.timeForLockIndicator[10] = static_cast<std::uint16_t>(c.counterBefore);
        zid.rtcmLastLockTime[10] = 100;
        feed(macmMessage({block(11, 1.1e8, 2001385397, 45, 100)}) + siteMessage());
        run(2);
        const auto f = frames();
        ASSERT_EQ(f.size(), 2u);
        EXPECT_EQ(obsAt(f[1], 0).df013, c.df013) << "count before " << c.counterBefore;
        EXPECT_LE(zid.timeForLockIndicator[10], 937u) << "the count never wraps";
    }
}

TEST_F(LiveEncoder, LossOfLockRestartsTheLockTime)
{
    struct Step {
        double phase;
        std::int32_t receiverLock;
        unsigned df013;
        const char* why;
    };
    const Step steps[] = {
        {1.1e8, 20, 1, "first message"},
        {1.1e8, 21, 2, "lock continues"},
        {1.1e8, 22, 3, "lock continues"},
        {0.0, 23, 0, "no phase"},
        {1.1e8, 24, 1, "phase back"},
        {1.1e8, 25, 2, "lock continues"},
        {1.1e8, 3, 1, "receiver lock time fell: cycle slip"},
        {1.1e8, 0, 1, "receiver lock time 0"},
        {1.1e8, 1, 2, "lock continues"},
    };
    feed(hbMessage(50.0, 30.0, 100.0));
    run(1);
    for (const auto& s : steps) {
        feed(macmMessage({block(20, s.phase, 2001385397, 45, s.receiverLock)}) + siteMessage());
        run(2);
        const auto f = frames();
        ASSERT_EQ(f.size(), 2u) << s.why;
        EXPECT_EQ(obsAt(f[1], 0).df013, s.df013) << s.why;
    }
}

// ---------------------------------------------------------------------------
// Message 1019 and the ephemeris store

TEST_F(LiveEncoder, EphemerisFieldsAreCopiedBitForBit)
{
    // The first ephemeris of brdc1820.10n as broadcast, and the same orbit
    // with every small field of subframe 1 set away from zero, so that a
    // field taken from a neighbouring bit shows.
    struct Case {
        int prn, week, codesL2, health, iodc, l2p;
        double fitHours;
        unsigned lastByte;  // DF102 health, DF103, DF137
        const char* why;
    };
    const Case cases[] = {
        {17, 1590, 1, 0, -1, 1, 4, 0x02, "health 0, L2 P data flag 1, fit interval flag 0"},
        {32, 2047, 2, 43, 0x2C5, 0, 6, 0xAD, "top PRN, all week bits set, IODC above 255, fit flag 1"},
    };
    for (const auto& c : cases) {
        zidsim::NavRecord r = sampleEphemeris(c.prn);
        r.week = c.week;
        r.codesL2 = c.codesL2;
        r.health = c.health;
        r.l2pFlag = c.l2p;
        r.fitInterval = c.fitHours;
        if (c.iodc >= 0) {
            r.iodc = c.iodc;
            r.iode = c.iodc & 0xFF;
        }
        const std::string bf = ZiduvidSimulator::bf(c.prn, ZiduvidSimulator::encodeEphemeris(r));
        feed(bf + siteMessage());
        run(2);
        const auto f = frames();
        ASSERT_EQ(types(f), (std::vector<unsigned>{1019})) << c.why;
        const Frame& m = f[0];
        const auto* raw = reinterpret_cast<const unsigned char*>(bf.data());
        // Subframe word w (3..10) of subframe s starts at message byte 5 + 24 (s-1) + 3 (w-3).
        auto sf = [raw](int s, int w, int firstBit, int len) {
            return BitsWork::getbitul(raw, 8 * (5 + 24 * (s - 1) + 3 * (w - 3)) + firstBit - 1, len);
        };
        auto join = [&sf](int s, int w, int firstBit, int len1, int len2) {
            return (sf(s, w, firstBit, len1) << len2) | sf(s, w + 1, 1, len2);
        };
        struct Field {
            int pos, len;
            std::uint64_t expected;
            const char* name;
        };
        const Field fields[] = {
            {12, 6, static_cast<std::uint64_t>(c.prn), "DF009 satellite"},
            {18, 10, sf(1, 3, 1, 10), "DF076 week"},
            {28, 4, sf(1, 3, 13, 4), "DF077 URA"},
            {32, 2, sf(1, 3, 11, 2), "DF078 code on L2"},
            {34, 14, sf(3, 10, 9, 14), "DF079 IDOT"},
            {48, 8, sf(3, 10, 1, 8), "DF071 IODE"},
            {56, 16, sf(1, 8, 9, 16), "DF081 toc"},
            {72, 8, sf(1, 9, 1, 8), "DF082 af2"},
            {80, 16, sf(1, 9, 9, 16), "DF083 af1"},
            {96, 22, sf(1, 10, 1, 22), "DF084 af0"},
            {118, 10, (sf(1, 3, 23, 2) << 8) | sf(1, 8, 1, 8), "DF085 IODC"},
            {128, 16, sf(2, 3, 9, 16), "DF086 Crs"},
            {144, 16, sf(2, 4, 1, 16), "DF087 delta n"},
            {160, 32, join(2, 4, 17, 8, 24), "DF088 M0"},
            {192, 16, sf(2, 6, 1, 16), "DF089 Cuc"},
            {208, 32, join(2, 6, 17, 8, 24), "DF090 e"},
            {240, 16, sf(2, 8, 1, 16), "DF091 Cus"},
            {256, 32, join(2, 8, 17, 8, 24), "DF092 sqrt A"},
            {288, 16, sf(2, 10, 1, 16), "DF093 toe"},
            {304, 16, sf(3, 3, 1, 16), "DF094 Cic"},
            {320, 32, join(3, 3, 17, 8, 24), "DF095 OMEGA0"},
            {352, 16, sf(3, 5, 1, 16), "DF096 Cis"},
            {368, 32, join(3, 5, 17, 8, 24), "DF097 i0"},
            {400, 16, sf(3, 7, 1, 16), "DF098 Crc"},
            {416, 32, join(3, 7, 17, 8, 24), "DF099 omega"},
            {448, 24, sf(3, 9, 1, 24), "DF100 OMEGADOT"},
            {472, 8, sf(1, 7, 17, 8), "DF101 tGD"},
            {480, 6, sf(1, 3, 17, 6), "DF102 health"},
            {486, 1, sf(1, 4, 1, 1), "DF103 L2 P data flag"},
            {487, 1, sf(2, 10, 17, 1), "DF137 fit interval"},
        };
        for (const auto& fl : fields)
            EXPECT_EQ(m.u(fl.pos, fl.len), fl.expected) << c.why << ": " << fl.name;
        // The same fields against the ephemeris the message was made from.
        EXPECT_EQ(m.u(18, 10), static_cast<std::uint64_t>(c.week % 1024)) << c.why;
        EXPECT_EQ(m.u(32, 2), static_cast<std::uint64_t>(c.codesL2)) << c.why;
        EXPECT_EQ(m.u(118, 10), static_cast<std::uint64_t>(r.iodc)) << c.why;
        EXPECT_EQ(m.u(48, 8), static_cast<std::uint64_t>(r.iode)) << c.why;
        EXPECT_EQ(m.u(480, 6), static_cast<std::uint64_t>(c.health)) << c.why;
        EXPECT_NEAR(static_cast<double>(m.u(256, 32)) * std::ldexp(1.0, -19), r.sqrtA, std::ldexp(1.0, -19)) << c.why;
        EXPECT_NEAR(static_cast<double>(m.s(96, 22)) * std::ldexp(1.0, -31), r.af0, std::ldexp(1.0, -31)) << c.why;
        EXPECT_EQ(m.message[60], c.lastByte) << c.why;
    }
}

TEST_F(LiveEncoder, StoreKeepsOneEntryPerSatelliteAndNeverOverflows)
{
    // PRN 5 twice (the newer replaces the older), then twelve satellites in
    // all before one site record: every satellite's newest ephemeris goes
    // out once, none is lost.
    std::string newer = bfMessage(5, 0, 0, 4);
    std::string bytes = bfMessage(5, 0, 1, 4) + newer;
    int messages = 2;
    for (int prn = 10; prn <= 20; ++prn) {
        bytes += bfMessage(prn);
        ++messages;
    }
    bytes += bfMessage(0) + bfMessage(40) + siteMessage();
    messages += 3;
    feed(bytes);
    run(messages);
    const auto f = frames();
    std::vector<unsigned> prns;
    for (const auto& fr : f) {
        ASSERT_EQ(fr.type, 1019u);
        prns.push_back(static_cast<unsigned>(fr.u(12, 6)));
        if (fr.u(12, 6) == 5) {
            EXPECT_EQ(fr.u(486, 1), 0u) << "the newer ephemeris of PRN 5";
        }
    }
    std::sort(prns.begin(), prns.end());
    std::vector<unsigned> expected = {5};
    for (unsigned p = 10; p <= 20; ++p)
        expected.push_back(p);
    EXPECT_EQ(prns, expected);
    EXPECT_EQ(zid.numberOfEphemeres, -1);
    EXPECT_EQ(zid.ephCounter, 0u);
}

// ---------------------------------------------------------------------------
// Message 1006: the station a consumer derives is the antenna

TEST_F(LiveEncoder, StationPlusAntennaHeightIsTheAntenna)
{
    struct Case {
        double lat, lon, h;
        std::uint16_t antenna;
    };
    const Case cases[] = {{50.45, 30.52, 180.0, 15000}, {-33.9, 18.4, 12.3, 0}, {78.2, -15.6, 1234.56, 65535}};
    for (const auto& c : cases) {
        feed(hbMessage(c.lat, c.lon, c.h) + siteMessage(77, c.antenna));
        run(2);
        const auto f = frames();
        ASSERT_EQ(types(f), (std::vector<unsigned>{1006}));
        const Frame& m = f[0];
        EXPECT_EQ(m.u(12, 12), 77u);
        EXPECT_EQ(m.u(30, 1), 1u) << "GPS";
        const double x = static_cast<double>(m.s(34, 38)) * 1e-4;
        const double y = static_cast<double>(m.s(74, 38)) * 1e-4;
        const double z = static_cast<double>(m.s(114, 38)) * 1e-4;
        const double height = static_cast<double>(m.u(152, 16)) * 1e-4;
        EXPECT_EQ(m.u(152, 16), c.antenna);
        // Consumer: reference point plus the height along the local vertical.
        const double lat = c.lat * kPi / 180.0, lon = c.lon * kPi / 180.0;
        const double up[3] = {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
        // The receiver's fix as the "@@Hb" carries it (milliarcseconds, cm).
        const auto* hb = reinterpret_cast<const unsigned char*>(zid.HbArray);
        const double qlat = BitsWork::getbits(hb, 15 * 8, 32) / 3600000.0;
        const double qlon = BitsWork::getbits(hb, 19 * 8, 32) / 3600000.0;
        const double qh = BitsWork::getbits(hb, 23 * 8, 32) / 100.0;
        EXPECT_NEAR(qlat, c.lat, 1e-6);
        EXPECT_NEAR(qh, c.h, 0.01);
        const auto antenna = zidsim::geodeticToEcef(qlat, qlon, qh);
        EXPECT_NEAR(x + height * up[0], antenna[0], 2e-3) << c.lat;
        EXPECT_NEAR(y + height * up[1], antenna[1], 2e-3) << c.lat;
        EXPECT_NEAR(z + height * up[2], antenna[2], 2e-3) << c.lat;
    }
}

TEST_F(LiveEncoder, RtklibPutsTheStationAtTheAntenna)
{
    VAND_REQUIRE_PROGRAM("convbin");
    // convbin takes the station into the RINEX header (APPROX POSITION XYZ =
    // DF025-DF027, ANTENNA: DELTA H = DF028) once a few epochs follow it.
    const double lat = 50.45, lon = 30.52, h = 180.0;
    const std::uint16_t antenna = 15000;
    std::string stream;
    for (int k = 0; k < 3; ++k) {
        feed(hbMessage(lat, lon, h) + macmMessage({block(3, 1.1e8, 2001385397u + 100u * k)}, 352800137 + 1000 * k) +
             siteMessage(120, antenna));
        run(3);
        stream += drain();
    }
    char tmpl[] = "/tmp/vand_rtcm_XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(tmpl);
    const auto in = dir / "station.rtcm3";
    const auto obs = dir / "station.obs";
    std::ofstream(in, std::ios::binary) << stream;
    const std::string cmd = "\"" + vandtest::findProgram("convbin") + "\" -r rtcm3 -v 2.11 -tr 2010/07/01 02:00:00 -o \"" +
                            obs.string() + "\" \"" + in.string() + "\" >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream rinex(obs);
    std::string line;
    double xyz[3] = {0, 0, 0}, delta[3] = {-1, -1, -1};
    bool havePos = false, haveDelta = false;
    while (std::getline(rinex, line)) {
        if (line.find("APPROX POSITION XYZ") != std::string::npos) {
            std::istringstream s(line.substr(0, 60));
            s >> xyz[0] >> xyz[1] >> xyz[2];
            havePos = true;
        }
        if (line.find("ANTENNA: DELTA H/E/N") != std::string::npos) {
            std::istringstream s(line.substr(0, 60));
            s >> delta[0] >> delta[1] >> delta[2];
            haveDelta = true;
        }
        if (line.find("END OF HEADER") != std::string::npos)
            break;
    }
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(havePos && haveDelta) << "convbin wrote no station";
    EXPECT_NEAR(delta[0], 1.5, 1e-4);
    const double la = lat * kPi / 180.0, lo = lon * kPi / 180.0;
    const double up[3] = {std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo), std::sin(la)};
    const auto truth = zidsim::geodeticToEcef(lat, lon, h);
    for (int k = 0; k < 3; ++k)
        // 0.1 mm fields and the library's pi of 3.141592654 (0.7 mm here); an
        // antenna height along the geocentric radius instead of the ellipsoid
        // normal would be 5 mm off.
        EXPECT_NEAR(xyz[k] + delta[0] * up[k], truth[k], 0.002) << "axis " << k;
}

// ---------------------------------------------------------------------------
// Faulty input

TEST_F(LiveEncoder, BadMessagesAreDroppedAndTheNextOneFound)
{
    const std::string goodHb = hbMessage(50.0, 30.0, 100.0);
    feed(goodHb + siteMessage());
    run(2);
    frames();
    const std::string stored(zid.HbArray, sizeof zid.HbArray);

    std::string badHb = hbMessage(10.0, 10.0, 10.0);
    badHb.back() = static_cast<char>(badHb.back() ^ 0x5A);
    std::string count13 = macmMessage({block(3, 1e8, 2001385397)});
    count13[5] = 13;
    std::string count80 = macmMessage({block(3, 1e8, 2001385397)});
    count80[5] = static_cast<char>(0x80);

    struct Step {
        std::string bytes;
        unsigned short code;
        bool hbAvailable;
        const char* why;
    };
    const Step steps[] = {
        {badHb, 0, false, "wrong checksum ends the call with 0"},
        {"garbage\r\n@@\x01\x02MAC" + goodHb, 3, true, "stray bytes before a message are passed over"},
        {count13.substr(0, 6) + goodHb, 3, true, "a count of 13 is no message"},
        {count80.substr(0, 6) + goodHb, 3, true, "a negative count is no message"},
    };
    for (const auto& s : steps) {
        feed(s.bytes);
        EXPECT_EQ(zid.raw2rtcm(&gpsPort, &rtcmPort), s.code) << s.why;
        EXPECT_EQ(zid.HbAvailable, s.hbAvailable) << s.why;
        EXPECT_EQ(std::string(zid.HbArray, sizeof zid.HbArray), stored) << s.why;
        EXPECT_TRUE(drain().empty()) << s.why << ": nothing is sent without a site record";
    }
}

TEST_F(LiveEncoder, StatusByteDecidesTheFix)
{
    struct Case {
        unsigned char status;
        bool fix;
    };
    const Case cases[] = {{0xE0, true}, {0xDF, false}, {0xFF, true}, {0x00, false}, {0xE7, true}};
    for (const auto& c : cases) {
        feed(hbMessage(50.0, 30.0, 100.0, c.status));
        EXPECT_EQ(zid.raw2rtcm(&gpsPort, &rtcmPort), 3);
        EXPECT_TRUE(zid.HbAvailable);
        EXPECT_EQ(zid.fix3D, c.fix) << static_cast<int>(c.status);
    }
}

TEST_F(LiveEncoder, MessageCutByTimeOutIsAbandoned)
{
    // A site record whose last bytes never come: the call ends at the read
    // time-out without sending anything, and the bytes that arrive later are
    // not taken as the rest of it.
    feed(hbMessage(50.0, 30.0, 100.0) + macmMessage({block(3, 1e8, 2001385397)}));
    run(2);
    const std::string site = siteMessage();
    feed(site.substr(0, 9));
    EXPECT_EQ(zid.raw2rtcm(&gpsPort, &rtcmPort), 0);
    EXPECT_TRUE(gpsPort.timeoutExpired);
    EXPECT_FALSE(zid.XJ01available);
    EXPECT_TRUE(drain().empty());
    feed(site.substr(9) + siteMessage());
    EXPECT_EQ(zid.raw2rtcm(&gpsPort, &rtcmPort), 4);
    EXPECT_FALSE(gpsPort.timeoutExpired);
    EXPECT_EQ(types(frames()), (std::vector<unsigned>{1006, 1002}));
}

TEST_F(LiveEncoder, BytesThatNeverFormAMessageStillEndTheCall)
{
    // Another device on the receiver port (here an NMEA receiver) sends bytes
    // all the time, none of them a message tag. The call must still end after
    // about one read time-out, so that the channel's worker sees a stop
    // request; it ends while bytes are still coming, so the port reports no
    // time-out. A receiver message after the noise is found by the next call.
    std::atomic<bool> stop{false};
    std::thread device([this, &stop]() {
        const std::string sentence = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!stop && std::chrono::steady_clock::now() < end) {
            if (!rx.send(sentence))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const unsigned short code = zid.raw2rtcm(&gpsPort, &rtcmPort);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stop = true;
    device.join();
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(gpsPort.timeoutExpired) << "the call ended while the noise went on, not on silence";
    EXPECT_GE(took, 4.9) << "the search goes on for a whole read time-out";
    EXPECT_FALSE(zid.XJ01available);
    EXPECT_TRUE(drain().empty());
    feed(hbMessage(50.0, 30.0, 100.0));
    unsigned short next = 0;
    for (int k = 0; k < 3 && next == 0; ++k)
        next = zid.raw2rtcm(&gpsPort, &rtcmPort);
    EXPECT_EQ(next, 3);
}

TEST_F(LiveEncoder, MessageAfterAPauseNearlyAsLongAsTheTimeOutIsTaken)
{
    // A receiver logging every 5 s is silent for almost a read time-out
    // between epochs; the bound on searching through noise must not cut the
    // tag of the message that then comes, even when its bytes come slowly.
    const std::string hb = hbMessage(50.0, 30.0, 100.0);
    std::thread receiver([this, &hb]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(4800));
        rx.send(hb.substr(0, 3));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        rx.send(hb.substr(3));
    });
    const unsigned short code = zid.raw2rtcm(&gpsPort, &rtcmPort);
    receiver.join();
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(zid.HbAvailable);
}

TEST_F(LiveEncoder, SilenceReturnsZeroAfterTheReadTimeOut)
{
    EXPECT_EQ(zid.raw2rtcm(&gpsPort, &rtcmPort), 0);
    EXPECT_TRUE(gpsPort.timeoutExpired);
    EXPECT_FALSE(zid.XJ01available);
    EXPECT_FALSE(zid.HbAvailable);
    EXPECT_TRUE(drain().empty());
}

TEST_F(LiveEncoder, EveryFrameChecksWithTheBitUtilitiesCrc)
{
    feed(bfMessage(1) + hbMessage(-12.0, 130.0, 50.0) +
         macmMessage({block(1, 1.0e8, 2001385397), block(2, 1.0e8, 2101385397)}) + siteMessage());
    run(4);
    const std::string out = drain();
    bool clean = false;
    const auto f = vandtest::splitRtcmFrames(out, clean);  // checks crc24g over each frame
    EXPECT_TRUE(clean);
    EXPECT_EQ(types(f), (std::vector<unsigned>{1006, 1019, 1002}));
    // The encoder's bitwise register gives the same CRC as the table one.
    for (unsigned len : {0u, 1u, 27u, 67u}) {
        std::vector<char> bytes(len + 3, 0);
        for (unsigned i = 0; i < len; ++i)
            bytes[i] = static_cast<char>(i * 31 + 7);
        unsigned long reg = 0;
        zid.crc24qPTR(bytes.data(), len + 3, &reg);
        EXPECT_EQ(static_cast<std::uint32_t>(reg >> 8) & 0xFFFFFFu,
                  BitsWork::crc24g(reinterpret_cast<unsigned char*>(bytes.data()), 0, static_cast<int>(len)))
            << len;
    }
}

// ---------------------------------------------------------------------------
// An RTK program that stops reading for a while

TEST_F(LiveEncoder, ReaderThatStopsReadingNeverGetsACutFrame)
{
    // The RTK program stops reading: the output line fills up and a write
    // gives up after its time-out in the middle of a frame. Whatever the
    // program reads when it reads again must be whole frames in order; site
    // records whose messages could not go out meanwhile are lost whole.
    std::string ephemerides;
    for (int prn = 1; prn <= 10; ++prn)
        ephemerides += bfMessage(prn);
    std::vector<MacmBlock> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back(block(i + 1, 1.0e8 + i, 2001385397u + 1000u * static_cast<unsigned>(i)));
    const int epochs = 150;  // some 820 RTCM bytes each: more than the line holds
    std::thread receiver([&]() {
        for (int e = 0; e < epochs; ++e)
            if (!rx.send(ephemerides + hbMessage(50.45, 30.52, 180.0) + macmMessage(twelve, 352800000 + 1000 * e) +
                         siteMessage()))
                return;
    });

    const std::string marker = "\x01<end of encoder output>\x02";
    std::string got;
    bool ended = false;
    std::thread reader;
    int sites = 0, failingCalls = 0;
    for (int calls = 0; sites < epochs && calls < 20 * epochs; ++calls) {
        zid.raw2rtcm(&gpsPort, &rtcmPort);
        if (!zid.XJ01available)
            continue;
        ++sites;
        // Two site records' worth of writes fail before the program reads again.
        if (rtcmPort.sendingFails() && ++failingCalls == 2)
            reader = std::thread([&]() { ended = out.receiveUntil(marker, got, 60000); });
    }
    receiver.join();
    const bool filled = reader.joinable();
    if (filled) {
        std::string end = marker;
        EXPECT_EQ(rtcmPort.WriteCharsToSerialPort(end.data(), static_cast<unsigned>(end.size())), 1);
        reader.join();
    }
    ASSERT_EQ(sites, epochs);
    ASSERT_TRUE(filled) << "the line never filled";
    ASSERT_TRUE(ended);

    bool clean = false;
    const auto f = vandtest::splitRtcmFrames(got, clean);
    EXPECT_TRUE(clean) << "a cut frame reached the reader";
    std::vector<std::uint64_t> times;
    for (const auto& frame : f)
        if (frame.type == 1002)
            times.push_back(frame.u(24, 30));
    EXPECT_LT(times.size(), static_cast<std::size_t>(epochs)) << "some epochs were lost while the line was full";
    EXPECT_GT(times.size(), static_cast<std::size_t>(epochs) / 2);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << "epochs in order";
    EXPECT_FALSE(rtcmPort.sendingFails());
}
