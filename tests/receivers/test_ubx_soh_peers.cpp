// End to end against RTKLIB: logs written from a known scenario (receiver
// at a known position, satellites of the real broadcast file of 2010 day
// 182) are converted; rnx2rtkp must recover the position from our RINEX
// files, convbin must read them back, and where convbin reads the raw log
// itself, its observations must agree with ours at every common epoch.
#include "receivers/Marconi.h"
#include "TestData.h"
#include "receivers/Ublox.h"
#include "UbxSohLogs.h"
#include "ProcessRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace VANDREL;
namespace fs = std::filesystem;

namespace {

constexpr int kWeek = 1590;
constexpr double kStartTow = 345600.0 + 3600.0; // 2010-07-01 01:00:00 GPS
constexpr int kEpochs = 120;
constexpr double kClockBias = 2.5e-4;

int run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

// One RINEX 2 observation file: epoch text (columns 1-26) -> PRN -> type -> value.
using Obs = std::map<std::string, std::map<int, std::map<std::string, double>>>;

Obs readObs(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::vector<std::string> types;
    while (std::getline(in, line)) {
        if (line.find("# / TYPES OF OBSERV") != std::string::npos) {
            std::istringstream s(line.substr(6, 54));
            std::string t;
            while (s >> t)
                types.push_back(t);
        }
        if (line.find("END OF HEADER") != std::string::npos)
            break;
    }
    Obs out;
    while (std::getline(in, line)) {
        if (line.size() < 32)
            continue;
        // Epoch key from the numbers: writers pad the fields differently.
        std::istringstream t(line.substr(0, 26));
        int yy, mo, dd, hh, mi;
        double ss;
        t >> yy >> mo >> dd >> hh >> mi >> ss;
        char key[64];
        std::snprintf(key, sizeof key, "%02d-%02d-%02d %02d:%02d:%010.7f", yy, mo, dd, hh, mi, ss);
        const std::string epoch = key;
        const int flag = line[28] - '0';
        const int n = std::stoi(line.substr(29, 3));
        if (flag > 1) {
            for (int i = 0; i < n; ++i)
                std::getline(in, line);
            continue;
        }
        std::vector<int> prns;
        std::string sats = line.substr(32);
        for (int i = 0; i < n; ++i) {
            if (i > 0 && i % 12 == 0) {
                std::getline(in, line);
                sats = line.substr(32);
            }
            prns.push_back(std::stoi(sats.substr(3 * (i % 12) + 1, 2)));
        }
        for (int prn : prns) {
            std::string obsLine;
            for (std::size_t k = 0; k < types.size(); ++k) {
                if (k % 5 == 0)
                    std::getline(in, obsLine);
                const std::size_t col = 16 * (k % 5);
                if (col >= obsLine.size())
                    continue;
                const std::string f = obsLine.substr(col, 14);
                if (f.find_first_not_of(' ') == std::string::npos)
                    continue;
                out[epoch][prn][types[k]] = std::stod(f);
            }
        }
    }
    return out;
}

struct Scenario {
    std::vector<vandtest::BroadcastEph> ephs;
    double rx[3];
    std::vector<std::vector<vandtest::SimObs>> epochs;
    std::vector<const vandtest::BroadcastEph*> used;
};

// The 2010 sky; `weekShift` 1024 moves it to 2030 (same 10-bit weeks).
Scenario makeScenario(int weekShift = 0)
{
    Scenario s;
    s.ephs = vandtest::readBroadcastEphemerides(vandtest::dataPath("rinex/brdc1820.10n"));
    for (auto& e : s.ephs)
        e.week += weekShift;
    vandtest::geodeticToEcef(50.45, 30.52, 180.0, s.rx);
    for (int i = 0; i < kEpochs; ++i)
        s.epochs.push_back(vandtest::simulateEpoch(s.ephs, s.rx, kWeek + weekShift, kStartTow + i, kClockBias));
    for (int prn = 1; prn <= 32; ++prn)
        if (const auto* e = vandtest::nearestEphemeris(s.ephs, prn, kWeek + weekShift, kStartTow + kEpochs / 2))
            s.used.push_back(e);
    return s;
}

// rnx2rtkp single-point solution, L1 only, no atmosphere (none simulated):
// every solution within `tol` metres of the truth. Returns the count.
int checkPositions(
    const std::string& obs, const std::string& nav, const double truth[3], double tol, const fs::path& dir)
{
    const std::string conf = (dir / "spp.conf").string();
    {
        std::ofstream c(conf);
        c << "pos1-posmode=single\npos1-frequency=l1\npos1-elmask=10\npos1-ionoopt=off\npos1-tropopt=off\n"
             "out-solformat=xyz\n";
    }
    const std::string pos = (dir / "out.pos").string();
    const std::string cmd = vandtest::findProgram("rnx2rtkp") + " -k " + conf + " -o " + pos + " " + obs + " " + nav;
    EXPECT_EQ(run(cmd), 0) << cmd;
    std::ifstream in(pos);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '%')
            continue;
        std::istringstream s(line);
        std::string date, time;
        double x, y, z;
        s >> date >> time >> x >> y >> z;
        const double d = std::sqrt(
            (x - truth[0]) * (x - truth[0]) + (y - truth[1]) * (y - truth[1]) + (z - truth[2]) * (z - truth[2]));
        EXPECT_LT(d, tol) << date << " " << time;
        ++count;
    }
    return count;
}

// Observations of `ours` and `peer` agree for `types` at every common
// epoch and satellite; returns the number of epochs compared.
int compareObs(const Obs& ours, const Obs& peer, const std::vector<std::string>& types, double tol)
{
    int common = 0;
    for (const auto& [epoch, sats] : ours) {
        auto p = peer.find(epoch);
        if (p == peer.end())
            continue;
        ++common;
        EXPECT_EQ(sats.size(), p->second.size()) << epoch;
        for (const auto& [prn, values] : sats) {
            auto ps = p->second.find(prn);
            if (ps == p->second.end()) {
                ADD_FAILURE() << "PRN " << prn << " missing from the peer at " << epoch;
                continue;
            }
            for (const std::string& t : types) {
                auto a = values.find(t);
                auto b = ps->second.find(t);
                if (a == values.end() || b == ps->second.end()) {
                    ADD_FAILURE() << t << " missing at " << epoch;
                    continue;
                }
                EXPECT_NEAR(a->second, b->second, tol) << t << " PRN " << prn << " at " << epoch;
            }
        }
    }
    return common;
}

} // namespace

TEST(UbxAgainstRtklib, ConvertedLogPositionsAndMatchesConvbin)
{
    // 2010, and the same sky 1024 weeks later: the navigation records must
    // carry the week of the observations, not of the first GPS week cycle.
    for (int shift : { 0, 1024 }) {
        SCOPED_TRACE("week " + std::to_string(kWeek + shift));
        VAND_REQUIRE_DATA("rinex/brdc1820.10n");
        VAND_REQUIRE_PROGRAM("rnx2rtkp");
        VAND_REQUIRE_PROGRAM("convbin");
        const Scenario sc = makeScenario(shift);
        const fs::path dir = vandtest::makeTempDir("vand_peers_ubx");
        const std::string log = (dir / "kyiv.ubx").string();
        vandtest::Bytes bytes;
        vandtest::append(bytes, vandtest::ubxNavSol(sc.rx[0], sc.rx[1], sc.rx[2]));
        for (const auto* e : sc.used)
            vandtest::append(bytes, vandtest::ubxRxmEph(*e));
        for (int i = 0; i < kEpochs; ++i)
            vandtest::append(bytes, vandtest::ubxRxmRaw(kWeek + shift, kStartTow + i, sc.epochs[i]));
        vandtest::writeFile(log, bytes);

        Ublox u;
        ASSERT_TRUE(u.scanRawFile(log));
        ASSERT_TRUE(u.mesFound && u.ephFound && u.posFound);
        ASSERT_TRUE(u.generateRINEXfiles(log, "KYIV", "1.234"));
        const std::string yy = shift ? "30" : "10";
        const std::string obs = (dir / ("kyiv." + yy + "o")).string();
        const std::string nav = (dir / ("kyiv." + yy + "n")).string();
        ASSERT_TRUE(fs::exists(obs) && fs::exists(nav));

        EXPECT_EQ(checkPositions(obs, nav, sc.rx, 0.5, dir), kEpochs);

        // convbin reads our observation file back, every epoch and value.
        const std::string cb = vandtest::findProgram("convbin");
        const std::string back = (dir / "back.obs").string();
        EXPECT_EQ(run(cb + " -r rinex -v 2.10 -od -os -o " + back + " " + obs), 0);
        const Obs ours = readObs(obs);
        EXPECT_EQ(ours.size(), static_cast<std::size_t>(kEpochs));
        EXPECT_EQ(compareObs(ours, readObs(back), { "C1", "L1", "D1", "S1" }, 0.0015), kEpochs);

        // convbin on the raw log itself agrees value for value.
        const std::string peer = (dir / "peer.obs").string();
        EXPECT_EQ(run(cb + " -r ubx -v 2.10 -od -os -o " + peer + " " + log), 0);
        EXPECT_EQ(compareObs(ours, readObs(peer), { "C1", "L1", "D1", "S1" }, 0.0015), kEpochs);
        if (!HasFailure())
            fs::remove_all(dir);
    }
}

TEST(SohAgainstRtklib, ConvertedLogPositionsAndMatchesConvbinSs2)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    VAND_REQUIRE_PROGRAM("rnx2rtkp");
    VAND_REQUIRE_PROGRAM("convbin");
    const Scenario sc = makeScenario();
    const fs::path dir = vandtest::makeTempDir("vand_peers_soh");
    const std::string log = (dir / "kyiv.bin").string();
    vandtest::Bytes bytes;
    vandtest::append(bytes, vandtest::sohPosition(kWeek, kStartTow, sc.rx[0], sc.rx[1], sc.rx[2]));
    for (const auto* e : sc.used)
        vandtest::append(bytes, vandtest::sohEphemeris(*e));
    for (int i = 0; i < kEpochs; ++i) {
        auto o = sc.epochs[i];
        if (o.size() > 12)
            o.resize(12);
        vandtest::append(bytes, vandtest::sohMeasurements(kStartTow + i, o));
    }
    vandtest::writeFile(log, bytes);

    Marconi m;
    ASSERT_TRUE(m.scanRawFile(log));
    ASSERT_TRUE(m.mesFound && m.ephFound && m.posFound);
    ASSERT_TRUE(m.generateRINEXfiles(log, "KYIV", "0"));
    const std::string obs = (dir / "kyiv.10o").string();
    const std::string nav = (dir / "kyiv.10n").string();
    ASSERT_TRUE(fs::exists(obs) && fs::exists(nav));
    // The code phase resolves 1/2095104000 s (0.14 m).
    EXPECT_EQ(checkPositions(obs, nav, sc.rx, 0.5, dir), kEpochs);

    const std::string cb = vandtest::findProgram("convbin");
    const std::string back = (dir / "back.obs").string();
    EXPECT_EQ(run(cb + " -r rinex -v 2.10 -o " + back + " " + obs), 0);
    const Obs ours = readObs(obs);
    EXPECT_EQ(ours.size(), static_cast<std::size_t>(kEpochs));
    EXPECT_EQ(compareObs(ours, readObs(back), { "C1", "L1" }, 0.0015), kEpochs);

    // convbin -r ss2 on the raw log: the same pseudoranges. Its carrier
    // phase adds a term common to all satellites (a receiver-clock-like
    // rate) and its own constant per satellite, so L1 is compared as the
    // change of (ours - peer) since the first epoch, equal for every
    // satellite of an epoch.
    const std::string peer = (dir / "peer.obs").string();
    EXPECT_EQ(run(cb + " -r ss2 -v 2.10 -o " + peer + " " + log), 0);
    const Obs theirs = readObs(peer);
    EXPECT_EQ(compareObs(ours, theirs, { "C1" }, 0.0015), kEpochs);
    std::map<int, double> firstOffset;
    int carrierEpochs = 0;
    for (const auto& [epoch, sats] : ours) {
        auto p = theirs.find(epoch);
        if (p == theirs.end())
            continue;
        bool haveCommon = false;
        double common = 0.0;
        for (const auto& [prn, values] : sats) {
            auto q = p->second.find(prn);
            if (q == p->second.end() || !q->second.count("L1"))
                continue;
            const double offset = values.at("L1") - q->second.at("L1");
            if (!firstOffset.count(prn))
                firstOffset[prn] = offset;
            const double change = offset - firstOffset[prn];
            if (!haveCommon) {
                common = change;
                haveCommon = true;
            }
            // Four values, each rounded to 0.001 cycle.
            EXPECT_NEAR(change, common, 0.0025) << "PRN " << prn << " at " << epoch;
        }
        carrierEpochs += haveCommon ? 1 : 0;
    }
    EXPECT_EQ(carrierEpochs, kEpochs);
    if (!HasFailure())
        fs::remove_all(dir);
}
