// The named steps of the u-blox and SOH-framed converters, run in their own
// order on a log (getPos, getTime, getSyncInterval, then getMeasBlocks and
// getEphemeris into a RINEX file opened for them), each held against what the
// conversion writes for the same log: the header records they set, the
// epochs and the navigation records. The log is a simulated occupation in
// noise with what a receiver log holds besides: a frame with a bad checksum,
// a repeated and a renewed ephemeris, a record without an ephemeris and a
// turn of the GPS week.
#include "receivers/Marconi.h"
#include "receivers/Ublox.h"
#include "ProcessRun.h"
#include "TestData.h"
#include "UbxSohLogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using vandtest::Bytes;
namespace fs = std::filesystem;

namespace {

// The sky of 2010 day 182 moved on by 1024 weeks, to 2030: the broadcast
// 10-bit weeks are those of 2010, so only the week the log gives places the
// navigation records.
constexpr int kWeekShift = 1024;
constexpr int kWeek = 1590 + kWeekShift;
constexpr double kStartTow = 345600.0 + 3600.0; // 2030-02-14 01:00:00 GPS
constexpr double kClockBias = 2.5e-4;

struct UbxLog {
    using Converter = VANDREL::Ublox;
    static constexpr const char* name = "steps.ubx";
    static constexpr std::uint8_t lead1 = 0xB5, lead2 = 0x62;
    static Bytes position(const double rx[3], int, double) { return vandtest::ubxNavSol(rx[0], rx[1], rx[2]); }
    static Bytes ephemeris(const vandtest::BroadcastEph& e) { return vandtest::ubxRxmEph(e); }
    static Bytes measurements(int week, double tow, const std::vector<vandtest::SimObs>& obs)
    {
        return vandtest::ubxRxmRaw(week, tow, obs);
    }
    // The short form of RXM-EPH: the receiver holds no ephemeris of the satellite.
    static Bytes noEphemeris(int prn)
    {
        Bytes p;
        vandtest::putU32le(p, static_cast<std::uint32_t>(prn));
        vandtest::putU32le(p, 0);
        return vandtest::ubxFrame(0x02, 0x31, p);
    }
};

struct SohLog {
    using Converter = VANDREL::Marconi;
    static constexpr const char* name = "steps.bin";
    static constexpr std::uint8_t lead1 = 0x01, lead2 = 0x17;
    static Bytes position(const double rx[3], int week, double tow)
    {
        return vandtest::sohPosition(week, tow, rx[0], rx[1], rx[2]);
    }
    static Bytes ephemeris(const vandtest::BroadcastEph& e) { return vandtest::sohEphemeris(e); }
    // The week is not in the message: the converter counts the turns.
    static Bytes measurements(int, double tow, const std::vector<vandtest::SimObs>& obs)
    {
        return vandtest::sohMeasurements(tow, obs);
    }
    // A message 22 too short to hold the subframes.
    static Bytes noEphemeris(int prn) { return vandtest::sohFrame(22, Bytes{static_cast<std::uint8_t>(prn - 1), 0, 0}); }
};

// The lines of a file.
std::vector<std::string> linesOf(const fs::path& file)
{
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

std::string withoutLineEnd(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

template <typename Log>
class ConverterSteps : public ::testing::Test {};

using Logs = ::testing::Types<UbxLog, SohLog>;
TYPED_TEST_SUITE(ConverterSteps, Logs);

} // namespace

TYPED_TEST(ConverterSteps, NamedStepsWriteWhatTheConversionWrites)
{
    using Log = TypeParam;
    using Converter = typename Log::Converter;
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    std::vector<vandtest::BroadcastEph> ephs =
        vandtest::readBroadcastEphemerides(vandtest::dataPath("rinex/brdc1820.10n"));
    for (vandtest::BroadcastEph& e : ephs)
        e.week += kWeekShift;
    double rx[3];
    vandtest::geodeticToEcef(50.45, 30.52, 180.0, rx);
    std::vector<const vandtest::BroadcastEph*> used;
    for (int prn = 1; prn <= 32; ++prn)
        if (const auto* e = vandtest::nearestEphemeris(ephs, prn, kWeek, kStartTow))
            used.push_back(e);
    ASSERT_GE(used.size(), 6u);

    std::vector<Bytes> frames;
    auto epoch = [&](int week, double tow) {
        frames.push_back(Log::measurements(week, tow, vandtest::simulateEpoch(ephs, rx, week, tow, kClockBias)));
    };
    frames.push_back(Log::position(rx, kWeek, kStartTow));
    const std::size_t half = used.size() / 2;
    for (std::size_t i = 0; i < half; ++i)
        frames.push_back(Log::ephemeris(*used[i]));
    for (int i = 0; i < 5; ++i)
        epoch(kWeek, kStartTow + i);
    Bytes bad = Log::measurements(kWeek, kStartTow + 5, vandtest::simulateEpoch(ephs, rx, kWeek, kStartTow + 5, kClockBias));
    bad.back() ^= 0x5A;
    frames.push_back(bad); // no epoch: its checksum fails
    frames.push_back(Log::ephemeris(*used[0])); // the same again: one record
    frames.push_back(Log::noEphemeris(used[1]->prn));
    for (std::size_t i = half; i < used.size(); ++i)
        frames.push_back(Log::ephemeris(*used[i]));
    for (int i = 6; i < 10; ++i)
        epoch(kWeek, kStartTow + i);
    vandtest::BroadcastEph renewed = *used[2];
    renewed.toc += 7200.0;
    renewed.toe += 7200.0;
    renewed.iode += 1.0;
    renewed.iodc += 1.0;
    frames.push_back(Log::ephemeris(renewed)); // a new time of clock: a second record
    for (double tow : {604798.0, 604799.0})
        epoch(kWeek, tow);
    for (double tow : {0.0, 1.0})
        epoch(kWeek + 1, tow);
    const Bytes log = vandtest::framesInNoise(frames, 40, Log::lead1, Log::lead2, 2010);

    const vandtest::ConversionResult r = vandtest::convertLog<Converter>(log, Log::name, "STEP", "1.25");
    ASSERT_TRUE(r.generated);
    const std::vector<std::string> convertedObs = vandtest::linesAfterHeader(r.obs);
    const std::vector<std::string> convertedNav = vandtest::linesAfterHeader(r.nav);
    ASSERT_EQ(vandtest::epochLines(r).size(), 13u) << "every epoch but the one with the bad checksum";
    ASSERT_EQ(convertedNav.size(), 8 * (used.size() + 1)) << "one record per ephemeris and the renewed one";

    // The steps in their order, each on the log opened afresh.
    const std::string path = (r.dir / Log::name).string();
    Converter c;
    auto onLog = [&](auto step) {
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in.is_open());
        step(in);
    };
    onLog([&](std::ifstream& in) { c.getPos(in); });
    onLog([&](std::ifstream& in) { EXPECT_TRUE(c.getTime(in)); });
    onLog([&](std::ifstream& in) { EXPECT_TRUE(c.getSyncInterval(in)); });
    const struct {
        const std::string& record;
        const char* label;
    } records[] = {
        {c.ApproxPositionXYZ, "APPROX POSITION XYZ"},
        {c.TimeOfFirstObs, "TIME OF FIRST OBS"},
        {c.TimeOfLastObs, "TIME OF LAST OBS"},
        {c.Interval, "INTERVAL"},
    };
    for (const auto& h : records) {
        const std::string converted = vandtest::headerLine(r.obs, h.label);
        EXPECT_FALSE(converted.empty()) << h.label;
        EXPECT_EQ(withoutLineEnd(h.record), converted) << h.label;
    }

    const fs::path obs = r.dir / "steps_obs.txt", nav = r.dir / "steps_nav.txt";
    ASSERT_TRUE(c.openRinexFile(obs.string()));
    onLog([&](std::ifstream& in) { c.getMeasBlocks(in); });
    ASSERT_TRUE(c.closeRinexFile());
    EXPECT_EQ(linesOf(obs), convertedObs) << "the steps write the body only";

    ASSERT_TRUE(c.openRinexFile(nav.string()));
    onLog([&](std::ifstream& in) { c.getEphemeris(in); });
    ASSERT_TRUE(c.closeRinexFile());
    EXPECT_EQ(linesOf(nav), convertedNav);
    fs::remove_all(r.dir);
}
