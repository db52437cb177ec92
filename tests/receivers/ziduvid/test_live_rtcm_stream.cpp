// End to end with real peers: the receiver simulator's stream goes into one
// pseudo-terminal line, Ziduvid::raw2rtcm runs in a loop between that line
// and a second one, and what comes out is decoded by RTKLIB's convbin and
// gpsd's gpsdecode. The observations must equal those the file converter
// writes from the same simulated receiver, and rnx2rtkp on convbin's output
// must find the simulated antenna.
#include "platform/WinSerialPort.h"
#include "receivers/ziduvid/Ziduvid.h"

#include "PtyLine.h"
#include "RinexNavLite.h"
#include "RinexObsLite.h"
#include "RtcmFrameSplit.h"
#include "TestData.h"
#include "ZiduvidSimulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using VANDREL::WinSerialPort;
using VANDREL::Ziduvid;

namespace {

// Metres per cycle of the GPS L1 carrier, 299792458 / 1575.42e6. Dividing a range in metres by it
// gives cycles, the unit in which the simulator's phases are compared.
constexpr double kLambda = 0.19029367279836487;
constexpr double kPi = 3.14159265358979323846;

// Owns one scratch directory for the length of a scope. The destructor also runs when a failed
// ASSERT returns early from the test, so the files made so far go away in that case too.
struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        // Must be a writable array, not a pointer to a literal, because mkdtemp replaces the
        // XXXXXX in place.
        char tmpl[] = "/tmp/vand_live_XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir()
    {
        // The error_code overload reports a failed removal through ec instead of throwing, which a
        // destructor must not do.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// Collects what the command writes to standard output. A command that cannot be started gives an
// empty string, and the exit status is dropped, so a failure shows up only as text the caller then
// misses.
std::string runCapture(const std::string& cmd)
{
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    std::size_t n;
    // Appending by count rather than as a C string keeps zero bytes and the short last block
    // intact.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

// What one run of the encoder over a simulated stream gave.
struct LiveRun {
    std::string output;                 // bytes written to the output line
    bool outputComplete = false;        // all of them were read back
    std::map<unsigned short, int> codes;  // results of raw2rtcm
    int siteRecords = 0;                // calls that ended with XJ01available
    int hbCalls = 0;                    // calls that ended with HbAvailable
    std::vector<bool> fixAfterHb;       // fix3D after each "@@Hb"
    // Set only when a call returned 0 with the port's time-out flag up. It stays false, like
    // outputComplete, when a port could not be opened, so a test must check these flags before it
    // trusts the counts.
    bool endedByTimeout = false;
};

// Streams every chunk of the simulator into one line (as fast as the line
// takes it) while the encoder reads it and writes to the other line.
LiveRun stream(const zidsim::ZiduvidSimulator& sim)
{
    // The loop and the reader thread fill separate fields of this one object: the reader owns
    // output and outputComplete until it is joined, the loop owns the rest. That split is why no
    // lock is needed.
    LiveRun run;
    vandtest::PtyLine rx, out;
    WinSerialPort gps, rtcm;
    // This early return must stay ahead of the threads: destroying a std::thread that was not
    // joined ends the program.
    if (gps.OpenItsSerialPort(57600, rx.slavePath) != 1 || rtcm.OpenItsSerialPort(57600, out.slavePath) != 1)
        return run;

    // Runs beside the encoder because a pseudo-terminal buffers only a limited amount; sending the
    // whole stream before the first read could block for good. It stops at the first chunk that
    // cannot be sent.
    std::thread writer([&]() {
        for (std::size_t k = 0; k < sim.epochCount(); ++k)
            if (!rx.send(sim.chunk(k)))
                return;
    });
    // The output is read while the encoder runs, up to a marker written
    // through the output port after the encoder's last call.
    std::string marker = "\x01<end of encoder output>\x02";
    // Reading has to go on during the encoding for the same reason: once the output line's buffer
    // is full, the encoder's writes would stall. The lambda holds marker and run by reference, so
    // both must live until the join.
    std::thread reader([&]() { run.outputComplete = out.receiveUntil(marker, run.output, 300000); });

    Ziduvid zid;
    // A return of 0 alone does not end the loop, since a damaged record also gives 0 and good ones
    // may follow. Only 0 together with timeoutExpired means that the line has gone quiet.
    for (;;) {
        const unsigned short code = zid.raw2rtcm(&gps, &rtcm);
        ++run.codes[code];
        if (zid.XJ01available)
            ++run.siteRecords;
        // fix3D is copied right after the call that raised HbAvailable, before a later call can
        // change it. Entry k of fixAfterHb therefore belongs to the k-th such call.
        if (zid.HbAvailable) {
            ++run.hbCalls;
            run.fixAfterHb.push_back(zid.fix3D);
        }
        if (code == 0 && gps.timeoutExpired) {
            run.endedByTimeout = true;
            break;
        }
    }
    writer.join();
    // Written only after the last raw2rtcm call, so it lies behind every encoder byte on the line.
    // It is what tells the reader that the output is whole.
    rtcm.WriteCharsToSerialPort(marker.data(), static_cast<unsigned>(marker.size()));
    // run must not be returned before this join, because the reader may still be appending to
    // run.output.
    reader.join();
    return run;
}

using Frame = vandtest::RtcmFrame;
using vandtest::splitRtcmFrames;

// A file that fails to load is not reported here; the tests check that records() is not empty
// before they build a simulator from it.
zidsim::NavFile loadNav()
{
    zidsim::NavFile nav;
    nav.load(vandtest::dataPath("rinex/brdc1820.10n"));
    return nav;
}

// Gives the column of an observation type, which is also the index into each satellite's values,
// or -1 when the file lacks it. Callers must rule out -1 before casting to size_t, where it would
// become a huge index.
int obsIndex(const vandtest::ObsFile& f, const std::string& type)
{
    for (std::size_t k = 0; k < f.types.size(); ++k)
        if (f.types[k] == type)
            return static_cast<int>(k);
    return -1;
}

} // namespace

TEST(LiveRtcmStream, TenMinutesThroughThePortsDecodeLikeTheLogConversion)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    VAND_REQUIRE_PROGRAM("convbin");
    VAND_REQUIRE_PROGRAM("rnx2rtkp");
    VAND_REQUIRE_PROGRAM("gpsdecode");
    const zidsim::NavFile nav = loadNav();
    ASSERT_FALSE(nav.records().empty());
    zidsim::Scenario sc;
    sc.epochs = 600;          // 10 minutes at 1 Hz
    sc.longSiteRecords = true;  // the form the live receiver line carries
    sc.epochsWithoutFix = 3;
    // This first simulator serves only to find a satellite that is tracked at epoch 300, because a
    // slip has to name its PRN. The log and the live stream both come from the second one, so the
    // two paths see the same measurements.
    const zidsim::ZiduvidSimulator sim(sc, nav);
    // A cycle slip on a tracked satellite in the middle of the run.
    zidsim::Scenario withSlip = sc;
    const int slipPrn = sim.truth()[300].obs.front().prn;
    withSlip.slips = {{slipPrn, 300, 17}};
    const zidsim::ZiduvidSimulator simulated(withSlip, nav);

    TempDir dir;
    // The file converter's RINEX of the same simulated receiver.
    const std::string log = (dir.path / "SIM11820.10Y").string();
    ASSERT_TRUE(simulated.writeLog(log));
    {
        Ziduvid converter;
        ASSERT_TRUE(converter.generateRINEXfiles(log, "SIM1", "1.5000", false));
    }
    // The converter is expected to put its observation file beside the log, under the log's name
    // with the final Y turned into o.
    const std::string fileObs = (dir.path / "SIM11820.10o").string();
    ASSERT_TRUE(std::filesystem::exists(fileObs));

    const LiveRun run = stream(simulated);
    EXPECT_TRUE(run.endedByTimeout) << "silence at the end gives 0 with the time-out flag";
    // A cut-off output would make all the frame counts and decoder results below meaningless, so
    // the test stops here.
    ASSERT_TRUE(run.outputComplete);
    EXPECT_EQ(run.siteRecords, sc.epochs);
    EXPECT_EQ(run.hbCalls, sc.epochs);
    ASSERT_EQ(run.fixAfterHb.size(), static_cast<std::size_t>(sc.epochs));
    // With epochsWithoutFix at 3, epochs 0, 1 and 2 must report no fix and epoch 3 onwards must
    // report one.
    for (int k = 0; k < sc.epochs; ++k)
        EXPECT_EQ(run.fixAfterHb[static_cast<std::size_t>(k)], k >= sc.epochsWithoutFix) << "epoch " << k;
    bool clean = false;
    const auto frames = splitRtcmFrames(run.output, clean);
    EXPECT_TRUE(clean);
    int n1006 = 0, n1002 = 0, n1019 = 0;
    // The conditional picks which counter to raise. Every type other than 1006 and 1002 lands in
    // n1019, so a stray message type makes that count exceed the number of broadcast ephemerides.
    for (const auto& f : frames)
        (f.type == 1006 ? n1006 : f.type == 1002 ? n1002 : n1019) += 1;
    EXPECT_EQ(n1006, sc.epochs);
    EXPECT_EQ(n1002, sc.epochs);
    EXPECT_EQ(n1019, static_cast<int>(simulated.broadcast().size()));

    const auto rtcmFile = dir.path / "live.rtcm3";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before gpsdecode and convbin open it.
    std::ofstream(rtcmFile, std::ios::binary) << run.output;

    // gpsdecode: the station and the observation fields.
    {
        const std::string json = runCapture("\"" + vandtest::findProgram("gpsdecode") + "\" < \"" +
                                            rtcmFile.string() + "\" 2>/dev/null");
        std::istringstream lines(json);
        std::string line;
        int stations = 0, observations = 0;
        // The first epoch's position is used for every station message, so these checks hold only
        // for an antenna that stands still.
        const auto antenna = simulated.truth().front().xyz;
        while (std::getline(lines, line)) {
            // Takes the first value stored under the quoted key. The 3 skips the two quotes and
            // the colon: for "h" the match is 4 characters long, and reading starts right behind
            // it. A missing key gives NaN, which fails every comparison. The classic locale keeps
            // the point as decimal sign.
            auto number = [&line](const std::string& key) {
                const auto at = line.find("\"" + key + "\":");
                if (at == std::string::npos)
                    return std::nan("");
                std::istringstream v(line.substr(at + key.size() + 3));
                v.imbue(std::locale::classic());
                double d = std::nan("");
                v >> d;
                return d;
            };
            if (line.find("\"type\":1006") != std::string::npos) {
                ++stations;
                const double lat = std::atan2(antenna[2], std::hypot(antenna[0], antenna[1]));
                const double h = number("h");
                EXPECT_NEAR(h, 1.5, 1e-4);
                const double lon = std::atan2(antenna[1], antenna[0]);
                // Geocentric and geodetic up differ by 0.2 degrees here: a
                // 5 mm effect over 1.5 m.
                const double up[3] = {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
                // The message gives a point below the antenna and the height of the antenna over
                // it. Adding h along the local up direction must lead back to the simulated
                // antenna.
                EXPECT_NEAR(number("x") + h * up[0], antenna[0], 0.02);
                EXPECT_NEAR(number("y") + h * up[1], antenna[1], 0.02);
                EXPECT_NEAR(number("z") + h * up[2], antenna[2], 0.02);
                EXPECT_EQ(number("station_id"), 120.0);
            } else if (line.find("\"type\":1002") != std::string::npos) {
                // Each satellite of the epoch against the simulated receiver:
                // ident, ambiguity + pseudorange, phase through "delta", CNR.
                const auto tow = static_cast<std::int32_t>(number("tow"));
                // The epoch is looked up by time of week, not by line number, so one lost message
                // cannot shift the comparison of those after it.
                const auto truth = std::find_if(simulated.truth().begin(), simulated.truth().end(),
                                                [tow](const zidsim::TruthEpoch& t) { return t.towMs == tow; });
                ASSERT_NE(truth, simulated.truth().end()) << "tow " << tow;
                // If the key is absent, at becomes npos, the loop below does not run, i stays 0,
                // and the count check after the loop fails.
                std::size_t at = line.find("\"satellites\"");
                std::size_t i = 0;
                while ((at = line.find("{\"ident\"", at)) != std::string::npos) {
                    const std::string sat = line.substr(at, line.find('}', at) - at);
                    // Steps past the brace just found; otherwise the next search would return the
                    // same satellite for ever.
                    at += 1;
                    auto field = [&sat](const std::string& key) {
                        const auto p = sat.find("\"" + key + "\":");
                        std::istringstream v(sat.substr(p + key.size() + 3));
                        v.imbue(std::locale::classic());
                        double d = std::nan("");
                        v >> d;
                        return d;
                    };
                    // Guards the indexing when the message lists more satellites than the epoch
                    // had. The check after the loop catches too few. Satellites are paired by
                    // position, so the encoder must keep the simulator's order.
                    ASSERT_LT(i, truth->obs.size());
                    const auto& o = truth->obs[i++];
                    EXPECT_EQ(field("ident"), o.prn);
                    // amb counts whole light-milliseconds of 299792.458 m and prange is the rest.
                    // With amb 70 and prange 14527.94 the sum is 20985472.06 + 14527.94 =
                    // 21000000.00 m. The tolerance is half the 0.02 m step plus a little.
                    const double pr = field("amb") * 299792.458 + field("prange");
                    EXPECT_NEAR(pr, o.pseudorange, 0.0101) << "PRN " << o.prn;
                    // The message fixes the phase only up to a whole number of cycles, so the test
                    // asks that the difference be close to an integer, not close to zero.
                    const double cycles = o.phase - (pr + field("delta")) / kLambda;
                    // DF012 is rounded to 0.0005 m (0.0013 cycles) against the
                    // pseudorange as carried, so its 0.02 m steps cancel out.
                    EXPECT_NEAR(cycles, std::round(cycles), 0.002) << "PRN " << o.prn;
                    EXPECT_EQ(field("CNR"), o.cnr) << "PRN " << o.prn;
                }
                EXPECT_EQ(i, truth->obs.size());
                ++observations;
            }
        }
        EXPECT_EQ(stations, sc.epochs);
        EXPECT_EQ(observations, sc.epochs);
    }

    // convbin: RINEX observation and navigation files from the stream.
    const auto rtcmObs = dir.path / "live.obs";
    const auto rtcmNav = dir.path / "live.nav";
    // RTCM 3 observation messages carry the time of week but no week number, so -tr supplies an
    // approximate date to settle the week. Version 2.11 is what gives the two-character type names
    // C1 and L1 looked up below.
    const std::string convbin = "\"" + vandtest::findProgram("convbin") +
                                "\" -r rtcm3 -v 2.11 -tr 2010/07/01 02:00:00 -o \"" + rtcmObs.string() + "\" -n \"" +
                                rtcmNav.string() + "\" \"" + rtcmFile.string() + "\" >/dev/null 2>&1";
    ASSERT_EQ(std::system(convbin.c_str()), 0);

    // RTKLIB's reading of every 1019 gives back the ephemeris the simulated
    // receiver broadcast (taken from brdc1820.10n), field by field: widths,
    // signs and scale factors of the RTCM 3 standard.
    {
        const vandtest::NavFile decoded = vandtest::readRinexNav(rtcmNav.string());
        ASSERT_TRUE(decoded.ok);
        ASSERT_EQ(decoded.records.size(), simulated.broadcast().size());
        for (const auto& want : simulated.broadcast()) {
            // The PRN alone is not enough, as one satellite can have several ephemerides in the
            // broadcast; toe tells them apart.
            const auto got = std::find_if(decoded.records.begin(), decoded.records.end(),
                                          [&want](const vandtest::NavRecord& r) {
                                              return r.prn == want.prn && std::fabs(r.toe - want.toe) < 1e-3;
                                          });
            ASSERT_NE(got, decoded.records.end()) << "PRN " << want.prn << " toe " << want.toe;
            struct Field {
                double got, want;
                const char* name;
            };
            const Field fields[] = {
                {got->af0, want.af0, "af0"},         {got->af1, want.af1, "af1"},
                {got->af2, want.af2, "af2"},         {got->iode, want.iode, "IODE"},
                {got->crs, want.crs, "Crs"},         {got->dn, want.deltaN, "delta n"},
                {got->m0, want.m0, "M0"},            {got->cuc, want.cuc, "Cuc"},
                {got->e, want.e, "e"},               {got->cus, want.cus, "Cus"},
                {got->sqrtA, want.sqrtA, "sqrt A"},  {got->toe, want.toe, "toe"},
                {got->cic, want.cic, "Cic"},         {got->omega0, want.omega0, "OMEGA0"},
                {got->cis, want.cis, "Cis"},         {got->i0, want.i0, "i0"},
                {got->crc, want.crc, "Crc"},         {got->omega, want.omega, "omega"},
                {got->omegaDot, want.omegaDot, "OMEGADOT"}, {got->idot, want.idot, "IDOT"},
                {got->codesL2, want.codesL2, "codes on L2"}, {got->week, static_cast<double>(want.week), "week"},
                {got->l2p, want.l2pFlag, "L2 P flag"}, {got->health, want.health, "health"},
                {got->tgd, want.tgd, "tGD"},         {got->iodc, want.iodc, "IODC"},
            };
            // The tolerance is relative, with a tiny floor for zeros: a sqrt A near 5153.6 may
            // differ by about 5e-6, while a field whose wanted value is 0 must come back as
            // practically 0.
            for (const auto& f : fields)
                EXPECT_NEAR(f.got, f.want, std::fabs(f.want) * 1e-9 + 1e-25) << "PRN " << want.prn << " " << f.name;
        }
    }

    const vandtest::ObsFile fromRtcm = vandtest::readRinexObs(rtcmObs.string());
    const vandtest::ObsFile fromLog = vandtest::readRinexObs(fileObs);
    // Both counts are fixed here because the loop below uses one index k for the two files.
    ASSERT_EQ(fromRtcm.epochs.size(), static_cast<std::size_t>(sc.epochs));
    ASSERT_EQ(fromLog.epochs.size(), static_cast<std::size_t>(sc.epochs));
    // The two writers may order their columns differently, so each file gets its own indices.
    const int rc1 = obsIndex(fromRtcm, "C1"), rl1 = obsIndex(fromRtcm, "L1");
    const int fc1 = obsIndex(fromLog, "C1"), fl1 = obsIndex(fromLog, "L1");
    ASSERT_GE(rc1, 0);
    ASSERT_GE(rl1, 0);
    ASSERT_GE(fc1, 0);
    ASSERT_GE(fl1, 0);
    // Per satellite: phase offset between the two in whole cycles, constant
    // while the lock lasts (RTCM phase carries the pseudorange's light-
    // millisecond and 1500-cycle roll-over choices).
    std::map<int, double> offset;
    int compared = 0;
    for (std::size_t k = 0; k < fromLog.epochs.size(); ++k) {
        const auto& a = fromRtcm.epochs[k];
        const auto& b = fromLog.epochs[k];
        ASSERT_NEAR(a.sow, b.sow, 1e-3) << "epoch " << k;
        // Equal sizes, together with finding each of the log's satellites in the other file, prove
        // that both epochs hold the same set.
        ASSERT_EQ(a.sats.size(), b.sats.size()) << "epoch " << k;
        for (const auto& [prn, values] : b.sats) {
            const auto it = a.sats.find(prn);
            ASSERT_NE(it, a.sats.end()) << "PRN " << prn << " epoch " << k;
            const double c1 = it->second[static_cast<std::size_t>(rc1)];
            const double l1 = it->second[static_cast<std::size_t>(rl1)];
            EXPECT_NEAR(c1, values[static_cast<std::size_t>(fc1)], 0.0101) << "C1 PRN " << prn << " epoch " << k;
            const double d = values[static_cast<std::size_t>(fl1)] - l1;
            // DF012 is rounded to 0.0005 m (0.0013 cycles) against the
            // pseudorange as carried, so its 0.02 m steps cancel out; each
            // RINEX file rounds to 0.001 cycles.
            EXPECT_NEAR(d, std::round(d), 0.0035) << "L1 PRN " << prn << " epoch " << k;
            // Only this satellite at this epoch may jump. The comparison is skipped once, the new
            // offset is stored, and from epoch 301 the phase must hold to the new value.
            const bool slip = prn == slipPrn && k == 300;
            if (offset.count(prn) && !slip) {
                // Each of the two differences may be off by 0.0035 cycles, so their distance may
                // reach 0.007. A satellite's first epoch has no earlier offset and is not
                // compared.
                EXPECT_NEAR(d, offset[prn], 0.007) << "L1 jumped, PRN " << prn << " epoch " << k;
            }
            offset[prn] = d;
            ++compared;
        }
    }
    // More than 3000 pairs for 600 epochs, so the loop cannot pass by having compared next to
    // nothing.
    EXPECT_GT(compared, sc.epochs * 5);

    // rnx2rtkp, single point on convbin's files: the simulated antenna.
    const auto conf = dir.path / "single.conf";
    // With the ionosphere and troposphere models off, rnx2rtkp takes the pseudoranges as free of
    // those delays. The 0.5 m limit below relies on the simulator making them that way.
    std::ofstream(conf) << "pos1-posmode       =single\npos1-frequency     =l1\npos1-ionoopt       =off\n"
                           "pos1-tropopt       =off\npos1-navsys        =1\n";
    const auto pos = dir.path / "live.pos";
    // -e asks for earth-centred x, y, z instead of latitude and longitude, so the columns can be
    // set directly against the antenna position.
    const std::string rnx2rtkp = "\"" + vandtest::findProgram("rnx2rtkp") + "\" -k \"" + conf.string() +
                                 "\" -e -o \"" + pos.string() + "\" \"" + rtcmObs.string() + "\" \"" +
                                 rtcmNav.string() + "\" >/dev/null 2>&1";
    ASSERT_EQ(std::system(rnx2rtkp.c_str()), 0);
    std::ifstream in(pos);
    std::string line;
    int solutions = 0;
    const auto antenna = simulated.truth().front().xyz;
    double worst = 0.0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '%')
            continue;
        std::istringstream s(line);
        s.imbue(std::locale::classic());
        std::string date, time;
        double x, y, z;
        int q;
        s >> date >> time >> x >> y >> z >> q;
        // Quality 5 is RTKLIB's mark for a single-point solution. Lines that do not parse or have
        // another quality are not counted, so they show up in the total below.
        if (!s || q != 5)
            continue;
        const double d = std::hypot(x - antenna[0], y - antenna[1], z - antenna[2]);
        worst = std::max(worst, d);
        EXPECT_LT(d, 0.5) << date << " " << time;
        ++solutions;
    }
    // One epoch of the 600 may go without a solution.
    EXPECT_GE(solutions, sc.epochs - 1);
    std::cout << "rnx2rtkp on the live stream: " << solutions << " fixes, worst " << worst << " m from the antenna\n";
}

// Damages chosen records and then checks each frame that still comes out against the simulator's
// truth. Losing messages is allowed within a limit; sending a wrong one is not.
TEST(LiveRtcmStream, FaultyStreamSendsNoWrongMessage)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    const zidsim::NavFile nav = loadNav();
    ASSERT_FALSE(nav.records().empty());
    using zidsim::FaultKind;
    using zidsim::Kind;
    zidsim::Scenario sc;
    sc.epochs = 40;
    sc.longSiteRecords = true;
    // A bad checksum hits each of the four record kinds used here in turn, so rejection is tried
    // on every path. The later entries cut records short or disturb the Macm record in other ways.
    sc.faults = {
        {FaultKind::BadChecksum, 4, Kind::Hb, 0},   {FaultKind::BadChecksum, 6, Kind::Macm, 0},
        {FaultKind::BadChecksum, 8, Kind::Site, 0}, {FaultKind::BadChecksum, 10, Kind::Bf, 0},
        {FaultKind::Truncated, 13, Kind::Macm, 40}, {FaultKind::Truncated, 16, Kind::Hb, 20},
        {FaultKind::Truncated, 19, Kind::Site, 7},  {FaultKind::Garbage, 22, Kind::Macm, 300},
        {FaultKind::FalseSync, 25, Kind::Macm, 30}, {FaultKind::BadCount, 28, Kind::Macm, 0},
    };
    const zidsim::ZiduvidSimulator sim(sc, nav);
    const LiveRun run = stream(sim);
    EXPECT_TRUE(run.endedByTimeout);
    ASSERT_TRUE(run.outputComplete);
    bool clean = false;
    const auto frames = splitRtcmFrames(run.output, clean);
    EXPECT_TRUE(clean) << "only whole, good frames leave the encoder";
    // More than one, because the closing time-out itself contributes one 0. The count test comes
    // first, as at() throws for a code that never occurred.
    EXPECT_GT(run.codes.count(0) ? run.codes.at(0) : 0, 1) << "the faults were seen";
    // Between 32 and 39 of the 40 site records: at least one must be lost, and the encoder must
    // recover soon enough to keep the others.
    EXPECT_GE(run.siteRecords, sc.epochs - 8);
    EXPECT_LT(run.siteRecords, sc.epochs);

    // Lost epochs make a frame's position useless as an index, so frames find their epoch by time
    // of week. The map holds pointers into the simulator's own list, which must stay alive and
    // unchanged.
    std::map<std::int32_t, const zidsim::TruthEpoch*> byTow;
    for (const auto& t : sim.truth())
        byTow[t.towMs] = &t;
    const auto antenna = sim.truth().front().xyz;
    int checked1002 = 0;
    for (const auto& f : frames) {
        if (f.type == 1002) {
            // The time follows the 12-bit type and the 12-bit station number, hence bit 24. After
            // its 30 bits comes one flag, which puts the 5-bit satellite count at bit 55.
            const auto it = byTow.find(static_cast<std::int32_t>(f.u(24, 30)));
            ASSERT_NE(it, byTow.end()) << "1002 with a time no epoch had";
            const auto& truth = *it->second;
            const unsigned n = static_cast<unsigned>(f.u(55, 5));
            ASSERT_EQ(n, truth.obs.size());
            for (unsigned i = 0; i < n; ++i) {
                // The header takes 64 bits and each satellite 74, so satellite 2 starts at 64 +
                // 148 = bit 212. Within a block the pseudorange is at 7, the signed phase
                // difference at 31 and the light-millisecond count at 58.
                const int p = 64 + 74 * static_cast<int>(i);
                EXPECT_EQ(static_cast<int>(f.u(p, 6)), truth.obs[i].prn);
                const double pr = f.u(p + 7, 24) * 0.02 + f.u(p + 58, 8) * 299792.458;
                EXPECT_NEAR(pr, truth.obs[i].pseudorange, 0.0101);
                const double phase = (pr + f.s(p + 31, 20) * 0.0005) / kLambda;
                const double d = truth.obs[i].phase - phase;
                EXPECT_NEAR(d, std::round(d), 0.002) << "DF012 rounds to 0.0005 m";
            }
            ++checked1002;
        } else if (f.type == 1006) {
            // The coordinates are signed 38-bit numbers in units of 0.0001 m, the height an
            // unsigned 16-bit one in the same unit. Reading a coordinate as unsigned would break
            // every negative one.
            const double x = static_cast<double>(f.s(34, 38)) * 1e-4;
            const double y = static_cast<double>(f.s(74, 38)) * 1e-4;
            const double z = static_cast<double>(f.s(114, 38)) * 1e-4;
            const double h = static_cast<double>(f.u(152, 16)) * 1e-4;
            const double lat = sc.lat * kPi / 180.0, lon = sc.lon * kPi / 180.0;
            EXPECT_NEAR(x + h * std::cos(lat) * std::cos(lon), antenna[0], 0.02);
            EXPECT_NEAR(y + h * std::cos(lat) * std::sin(lon), antenna[1], 0.02);
            EXPECT_NEAR(z + h * std::sin(lat), antenna[2], 0.02);
        } else {
            EXPECT_EQ(f.type, 1019u);
            const int prn = static_cast<int>(f.u(12, 6));
            bool known = false;
            // toe is sent in units of 16 s, so a raw 450 means 7200 s. PRN and toe must both match
            // the same broadcast record.
            for (const auto& r : sim.broadcast())
                known = known || (r.prn == prn && std::fabs(r.toe - static_cast<double>(f.u(288, 16)) * 16.0) < 1e-6);
            EXPECT_TRUE(known) << "1019 of PRN " << prn << " matches no broadcast ephemeris";
        }
    }
    // Without this floor the test would also pass for an encoder that sent no observations at all.
    EXPECT_GE(checked1002, sc.epochs - 8);
}

TEST(LiveRtcmStream, ShortAndLongSiteRecordsBothGiveRtcmThatConvbinDecodes)
{
    // Receivers write the site record in an 11-byte or a 15-byte form (the
    // log converter reads both). Through the ports each form must give every
    // epoch's station and observations, and RTKLIB must read them back.
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    VAND_REQUIRE_PROGRAM("convbin");
    const zidsim::NavFile nav = loadNav();
    ASSERT_FALSE(nav.records().empty());
    for (const bool longForm : {false, true}) {
        SCOPED_TRACE(longForm ? "15-byte site records" : "11-byte site records");
        zidsim::Scenario sc;
        sc.epochs = 30;
        sc.longSiteRecords = longForm;
        const zidsim::ZiduvidSimulator sim(sc, nav);
        const LiveRun run = stream(sim);
        ASSERT_TRUE(run.outputComplete);
        EXPECT_EQ(run.siteRecords, sc.epochs);
        bool clean = false;
        const auto frames = splitRtcmFrames(run.output, clean);
        EXPECT_TRUE(clean);
        int n1006 = 0, n1002 = 0;
        for (const auto& f : frames) {
            if (f.type == 1006) {
                ++n1006;
                // The short form carries no serial number or antenna height.
                EXPECT_EQ(f.u(12, 12), longForm ? sc.serialNumber : 0u);
                EXPECT_EQ(f.u(152, 16), longForm ? sc.siteAntennaHeight : 0u);
            }
            // The comparison counts as 1 or 0 when added.
            n1002 += f.type == 1002;
        }
        EXPECT_EQ(n1006, sc.epochs);
        EXPECT_EQ(n1002, sc.epochs);

        // Made anew for each form, so the second pass cannot read files left by the first.
        TempDir dir;
        const auto rtcmFile = dir.path / "live.rtcm3";
        std::ofstream(rtcmFile, std::ios::binary) << run.output;
        const auto obs = dir.path / "live.obs";
        const std::string convbin = "\"" + vandtest::findProgram("convbin") +
                                    "\" -r rtcm3 -v 2.11 -tr 2010/07/01 02:00:00 -o \"" + obs.string() + "\" \"" +
                                    rtcmFile.string() + "\" >/dev/null 2>&1";
        ASSERT_EQ(std::system(convbin.c_str()), 0);
        const vandtest::ObsFile decoded = vandtest::readRinexObs(obs.string());
        ASSERT_EQ(decoded.epochs.size(), static_cast<std::size_t>(sc.epochs));
        const int c1 = obsIndex(decoded, "C1");
        ASSERT_GE(c1, 0);
        // RTKLIB's station position: the simulated antenna (less the antenna
        // height of the long form, which RTKLIB keeps apart).
        const auto antenna = sim.truth().front().xyz;
        // Only distances from the earth's centre are compared. The height points almost straight
        // along that line, so the long form's station lies nearer the centre by nearly the full
        // height; a raw 15000 is 1.5 m.
        EXPECT_NEAR(std::hypot(decoded.approx[0], decoded.approx[1], decoded.approx[2]),
                    std::hypot(antenna[0], antenna[1], antenna[2]) - (longForm ? sc.siteAntennaHeight * 1e-4 : 0.0),
                    0.05);
        // One index serves both lists, which relies on the epoch count asserted above and on no
        // epoch being dropped or doubled.
        for (std::size_t k = 0; k < decoded.epochs.size(); ++k) {
            const auto& truth = sim.truth()[k];
            ASSERT_EQ(decoded.epochs[k].sats.size(), truth.obs.size()) << "epoch " << k;
            for (const auto& o : truth.obs) {
                const auto it = decoded.epochs[k].sats.find(o.prn);
                ASSERT_NE(it, decoded.epochs[k].sats.end()) << "PRN " << o.prn << " epoch " << k;
                EXPECT_NEAR(it->second[static_cast<std::size_t>(c1)], o.pseudorange, 0.0101);
            }
        }
    }
}
