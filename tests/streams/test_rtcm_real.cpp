// The RTCM 3 decoder against RTKLIB's convbin on the same real stream: the
// 1004 observations epoch by epoch, the 1005 position and the 1019
// ephemerides.
#include "streams/RTCM.h"

#include "DecoderFeed.h"
#include "ProcessRun.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using VANDREL::RTCM;

namespace {

const char* const Stream = "rtcm3/testglo.rtcm3";

// RINEX leaves a missing value blank, so the flags keep "absent" apart from a real 0. They are
// filled for the reference file; the decoder's own entries set the numbers alone and mark a
// missing phase by 0.
struct Obs {
    bool hasC1 = false, hasL1 = false, hasS1 = false;
    double C1 = 0, L1 = 0, S1 = 0;
};
using Epochs = std::map<long, std::map<int, Obs>>; // tow in ms -> GPS PRN -> values

// A column beyond the end of the line counts as absent, just like a blank field.
double field(const std::string& line, std::size_t col, std::size_t width, bool& present)
{
    std::string f = line.size() > col ? line.substr(col, width) : std::string();
    present = f.find_first_not_of(' ') != std::string::npos;
    return present ? std::strtod(f.c_str(), nullptr) : 0.0;
}

// RINEX 2.10 observation file as convbin writes it.
Epochs readRinexObs(const std::string& text, std::vector<double>& approx)
{
    // Reads the header up to its end mark, then one epoch line at a time followed by the records
    // of its satellites. If the header has no position line, approx is left as it came, which is
    // why the position test checks its size.
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> types;
    while (std::getline(in, line)) {
        if (line.find("APPROX POSITION XYZ") != std::string::npos) {
            std::istringstream l(line.substr(0, 60));
            approx.assign(3, 0.0);
            l >> approx[0] >> approx[1] >> approx[2];
        }
        if (line.find("# / TYPES OF OBSERV") != std::string::npos) {
            // The first six columns hold the number of types and are skipped. Continuation lines
            // append to the same list, and its order decides which column slot belongs to which
            // type.
            std::istringstream l(line.substr(6, 54));
            std::string t;
            while (l >> t)
                types.push_back(t);
        }
        if (line.find("END OF HEADER") != std::string::npos)
            break;
    }
    Epochs epochs;
    // Each line holds five observations, so this rounds up: five types need one line, six need
    // two.
    const std::size_t perSat = (types.size() + 4) / 5;
    while (std::getline(in, line)) {
        // The satellite list starts at column 32, so a shorter line cannot be an epoch line.
        if (line.size() < 32)
            continue;
        // Just the day of the month is used, which fits data from the GPS week of 18 December
        // 2009. Midnight of the 18th gives 5 * 86400 = 432000 s. The time is later rounded to
        // whole milliseconds so that it can serve as an exact map key on both sides.
        const int day = std::atoi(line.substr(7, 3).c_str());
        const int hh = std::atoi(line.substr(10, 3).c_str());
        const int mm = std::atoi(line.substr(13, 3).c_str());
        const double ss = std::strtod(line.substr(15, 11).c_str(), nullptr);
        const int n = std::atoi(line.substr(29, 3).c_str());
        std::string sats = line.substr(32);
        // One line holds 12 satellites of three characters each; with 14, one further line is
        // read. These lines must be used up here, or the first would be taken for observations.
        while (static_cast<int>(sats.size() / 3) < n && std::getline(in, line))
            sats += line.substr(32);
        // 2009-12-18 is day 5 (Friday) of its GPS week.
        const long towMs = std::lround(((5 + (day - 18)) * 86400.0 + hh * 3600.0 + mm * 60.0 + ss) * 1000.0);
        for (int k = 0; k < n; ++k) {
            std::string rec;
            for (std::size_t r = 0; r < perSat && std::getline(in, line); ++r) {
                // Trailing blanks may be cut off in the file. Padding to 80 keeps the slots in
                // place once the lines are joined.
                line.resize(80, ' ');
                rec += line.substr(0, 80);
            }
            const std::string id = sats.substr(3 * k, 3);
            // A blank system letter also means GPS in RINEX 2. The record lines of other systems
            // have already been read at this point, so skipping the satellite does not put the
            // reader out of step.
            if (id[0] != 'G' && id[0] != ' ')
                continue;
            const int prn = std::atoi(id.substr(1).c_str());
            Obs o;
            for (std::size_t t = 0; t < types.size(); ++t) {
                bool present;
                // A slot is 16 wide, but the number takes 14 and two flag characters follow. Type
                // 6, for example, starts at 80 + 16 = 96.
                const double v = field(rec, (t / 5) * 80 + (t % 5) * 16, 14, present);
                if (types[t] == "C1") {
                    o.hasC1 = present;
                    o.C1 = v;
                } else if (types[t] == "L1") {
                    o.hasL1 = present;
                    o.L1 = v;
                } else if (types[t] == "S1") {
                    o.hasS1 = present;
                    o.S1 = v;
                }
            }
            epochs[towMs][prn] = o;
        }
    }
    return epochs;
}

// RINEX may write exponents with the Fortran letter D, which strtod does not understand, so it is
// changed to E first. A field beyond the end of the line gives 0.
double navNumber(const std::string& line, int index) // index 0..3 of the 19-character fields after column 3
{
    std::string f = line.size() > static_cast<std::size_t>(3 + 19 * index) ? line.substr(3 + 19 * index, 19) : "";
    for (char& c : f)
        if (c == 'D' || c == 'd')
            c = 'E';
    return std::strtod(f.c_str(), nullptr);
}

// Orbit row r, counted from 0, starts at v[3 + 4 * r]; toe, the first value of row 2, is therefore
// v[11]. The ephemeris test relies on these positions.
struct NavRecord {
    int prn;
    double v[32]; // af0, af1, af2, then the broadcast orbits 1-7, 4 values each
    double tocTow;
};

std::vector<NavRecord> readRinexNav(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.find("END OF HEADER") != std::string::npos)
            break;
    std::vector<NavRecord> recs;
    while (std::getline(in, line)) {
        if (line.size() < 22)
            continue;
        // Zero initialisation matters: if the file ends inside a record, the values not reached
        // stay 0.
        NavRecord r{};
        r.prn = std::atoi(line.substr(0, 2).c_str());
        const int day = std::atoi(line.substr(9, 3).c_str());
        const int hh = std::atoi(line.substr(12, 3).c_str());
        const int mm = std::atoi(line.substr(15, 3).c_str());
        const double ss = std::strtod(line.substr(18, 5).c_str(), nullptr);
        r.tocTow = (5 + (day - 18)) * 86400.0 + hh * 3600.0 + mm * 60.0 + ss;
        // On the first line the satellite number and time take the place of the first field, so
        // the three clock values start at column 22.
        for (int k = 0; k < 3; ++k) {
            std::string f = line.substr(22 + 19 * k, 19);
            for (char& c : f)
                if (c == 'D')
                    c = 'E';
            r.v[k] = std::strtod(f.c_str(), nullptr);
        }
        for (int row = 0; row < 7; ++row) {
            if (!std::getline(in, line))
                break;
            for (int k = 0; k < 4; ++k)
                r.v[3 + 4 * row + k] = navNumber(line, k);
        }
        recs.push_back(r);
    }
    return recs;
}

// The fixture is built anew for each test, so convbin runs once per test in a directory of its
// own.
class RtcmAgainstConvbin : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both requirements come before the directory is created, so nothing has to be removed if
        // one of them ends the setup.
        VAND_REQUIRE_DATA(Stream);
        VAND_REQUIRE_PROGRAM("convbin");
        dir = vandtest::makeTempDir("rtcm-convbin");
        ASSERT_FALSE(dir.empty());
        std::filesystem::copy_file(vandtest::dataPath(Stream), dir / "testglo.rtcm3");
        std::string out;
        // The start date supplies the week that the stream does not carry in full, and it must
        // agree with the day 18 used by both readers. Version 2.10 fixes the column layout they
        // expect, and -os adds the signal strengths that are compared as S1.
        ASSERT_EQ(vandtest::runInDir(dir,
                                     "convbin -r rtcm3 -v 2.10 -od -os -tr 2009/12/18 0:0:0 testglo.rtcm3 "
                                     "-o testglo.obs -n testglo.nav >/dev/null 2>&1",
                                     out),
                  0);
        raw = vandtest::readFile(dir / "testglo.rtcm3");
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp stopped early, and dir is then still empty.
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::string raw;
};

} // namespace

TEST_F(RtcmAgainstConvbin, ObservationsEqualEpochByEpoch)
{
    std::vector<double> approx;
    const Epochs ref = readRinexObs(vandtest::readFile(dir / "testglo.obs"), approx);
    // Guards against a comparison that passes because the reference file is empty or was not
    // understood.
    ASSERT_GT(ref.size(), 100u);

    // One byte per call: a 1004 completes with the byte after it, so each
    // call that reports an epoch reports exactly one.
    RTCM d;
    Epochs got;
    for (char& c : raw) {
        // The satellites are copied out right after the call that reports them, because the next
        // 1004 reuses the same 32 records.
        if (!(d.catchMessages(&c, 1, 0) & 1))
            continue;
        long tow = -1;
        std::map<int, Obs> sats;
        for (int k = 0; k < 32; ++k) {
            const VANDREL::GPSSatellite& s = d.pGPSSVs[k];
            if (!s.parsed)
                continue;
            tow = std::lround(s.rxtow * 1000.0);
            Obs o;
            o.C1 = s.C1;
            o.L1 = s.L1;
            o.S1 = s.S1;
            sats[k + 1] = o;
        }
        // Still -1 if an observation message flagged no satellite.
        ASSERT_GE(tow, 0);
        got[tow] = sats;
    }

    std::size_t compared = 0;
    for (const auto& [tow, sats] : got) {
        // Each decoded epoch must exist in the reference. The opposite direction is covered by the
        // count after the loop.
        auto r = ref.find(tow);
        ASSERT_NE(r, ref.end()) << "epoch " << tow << " ms not in convbin's file";
        // Limited to the numbers 1 to 32, for which the decoder has records, so that the two
        // satellite counts can be equal.
        std::map<int, Obs> refGps;
        for (const auto& [prn, o] : r->second)
            if (prn >= 1 && prn <= 32)
                refGps[prn] = o;
        ASSERT_EQ(sats.size(), refGps.size()) << "satellites of epoch " << tow;
        for (const auto& [prn, o] : sats) {
            auto q = refGps.find(prn);
            ASSERT_NE(q, refGps.end()) << "G" << prn << " at " << tow;
            // The decoder stores 0 for both code and phase when the phase is invalid. The
            // reference must then lack the phase, and its code value is not compared.
            if (o.L1 == 0.0) {
                EXPECT_FALSE(q->second.hasL1) << "G" << prn << " at " << tow;
            } else {
                ASSERT_TRUE(q->second.hasC1 && q->second.hasL1) << "G" << prn << " at " << tow;
                // The file has three decimals, so its rounding accounts for up to 0.0005 of the
                // tolerance. A missed phase jump would be 1500 cycles and could not hide here.
                EXPECT_NEAR(o.C1, q->second.C1, 0.0015) << "C1 of G" << prn << " at " << tow;
                EXPECT_NEAR(o.L1, q->second.L1, 0.0015) << "L1 of G" << prn << " at " << tow;
            }
            EXPECT_NEAR(o.S1, q->second.S1, 0.0015) << "S1 of G" << prn << " at " << tow;
            ++compared;
        }
    }
    // convbin writes every epoch of the stream; only the very last one may be
    // missing here (it completes once a further byte arrives).
    EXPECT_GE(got.size() + 1, ref.size());
    // Makes sure that satellites were compared in number and that the loops did not run over a few
    // sparse epochs.
    EXPECT_GT(compared, 1000u);
}

TEST_F(RtcmAgainstConvbin, StationPositionEqualsHeader)
{
    std::vector<double> approx;
    // Called just for the header position; the returned epochs are not needed.
    readRinexObs(vandtest::readFile(dir / "testglo.obs"), approx);
    ASSERT_EQ(approx.size(), 3u);
    RTCM d;
    unsigned char mask = vandtest::feedAndDrain(d, raw, 0, &RTCM::catchMessages);
    EXPECT_TRUE(mask & 4);
    VANDREL::Vector<double> xyz = d.getBaseXYZ();
    // The header gives the coordinates with four decimals, hence 0.1 mm. The decoder's value is
    // the last station position of the stream.
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(xyz[k], approx[k], 1e-4) << "coordinate " << k;
}

TEST_F(RtcmAgainstConvbin, EphemeridesEqualNavigationFile)
{
    const std::vector<NavRecord> nav = readRinexNav(vandtest::readFile(dir / "testglo.nav"));
    ASSERT_GT(nav.size(), 5u);
    RTCM d;
    EXPECT_TRUE(vandtest::feedAndDrain(d, raw, 0, &RTCM::catchMessages) & 2);
    const std::vector<VANDREL::SatParameters> clocks = d.getGPSsatVec();
    const std::vector<VANDREL::OrbitalParameters> orbits = d.getSatOrbitVec();
    ASSERT_EQ(clocks.size(), orbits.size());
    // convbin writes one record per distinct ephemeris, as the decoder keeps them.
    EXPECT_EQ(clocks.size(), nav.size());
    const double pi = 3.141592654; // the decoder's semicircle conversion
    // The file holds radians made with RTKLIB's pi. Dividing by that and multiplying by the
    // decoder's shorter value makes them comparable; the two differ by about 1.3e-10 in relative
    // terms, more than the 1e-11 allowed below.
    const double rtkPi = 3.1415926535897932;
    auto angle = [&](double semicirclesTimesRtkPi) { return semicirclesTimesRtkPi / rtkPi * pi; };
    for (const NavRecord& n : nav) {
        // Looks for the decoder record with the same satellite and toc. Exact comparison works
        // because both times are whole seconds. If none matches, k ends at the size, and the
        // assertion stops the test before the vectors are indexed with it.
        std::size_t k = 0;
        while (k < clocks.size() && !(clocks[k].GetPRN() == n.prn && clocks[k].GetToc() == n.tocTow))
            ++k;
        ASSERT_LT(k, clocks.size()) << "PRN " << n.prn << " toc " << n.tocTow;
        const VANDREL::SatParameters& c = clocks[k];
        const VANDREL::OrbitalParameters& o = orbits[k];
        const std::string why = "PRN " + std::to_string(n.prn);
        // The tolerance is relative above 1 and absolute below it: a root of the axis near 5154
        // may differ by about 5e-8, an eccentricity by 1e-11.
        auto near = [&](double a, double b, const char* what) {
            EXPECT_NEAR(a, b, 1e-11 * std::max(1.0, std::fabs(b))) << why << " " << what;
        };
        near(c.GetAf0(), n.v[0], "af0");
        near(c.GetAf1(), n.v[1], "af1");
        near(c.GetAf2(), n.v[2], "af2");
        EXPECT_EQ(static_cast<double>(o.GetIODE()), n.v[3]) << why;
        near(o.GetCrs(), n.v[4], "Crs");
        near(o.GetdN(), angle(n.v[5]), "delta n");
        near(o.GetMo(), angle(n.v[6]), "M0");
        near(o.GetCuc(), n.v[7], "Cuc");
        near(o.GetE(), n.v[8], "e");
        near(o.GetCus(), n.v[9], "Cus");
        near(o.GetRootA(), n.v[10], "sqrt A");
        near(o.GetToe(), n.v[11], "toe");
        near(o.GetCic(), n.v[12], "Cic");
        near(o.GetOmega0(), angle(n.v[13]), "OMEGA0");
        near(o.GetCis(), n.v[14], "Cis");
        near(o.GetIo(), angle(n.v[15]), "i0");
        near(o.GetCrc(), n.v[16], "Crc");
        near(o.GetPerigee(), angle(n.v[17]), "omega");
        near(o.GetOmegaDot(), angle(n.v[18]), "OMEGADOT");
        near(o.GetIdot(), angle(n.v[19]), "IDOT");
        EXPECT_EQ(static_cast<double>(c.GetL2codes()), n.v[20]) << why;
        // The decoder resolves the 10-bit week of a live stream with the
        // computer's date; convbin was given the data's date.
        EXPECT_EQ(static_cast<long>(c.Getwn()) % 1024, static_cast<long>(n.v[21]) % 1024) << why;
        EXPECT_EQ(static_cast<double>(c.GetL2Pdata()), n.v[22]) << why;
        EXPECT_EQ(static_cast<double>(c.GetSVhealth()), n.v[24]) << why;
        near(c.GetTgd(), n.v[25], "TGD");
        EXPECT_EQ(static_cast<double>(c.GetIODC()), n.v[26]) << why;
        EXPECT_EQ(static_cast<double>(o.GetFitInterval()), n.v[31] == 0.0 ? 4.0 : n.v[31]) << why;
    }
}
