// The RINEX 2 observation reader of Epoch: the real base and rover files and
// 07590920.05o epoch by epoch against the tests' own independent reader
// (RinexObsLite), and the reader's edge cases on small files written by the
// test: list and type continuation lines, events, the kinematic screen,
// other constellations, satellite numbers, line ends, the host's locale and
// the order of header and epoch reads.
#include "rtk/Epoch.h"

#include "CommaLocale.h"
#include "EpochProbe.h"
#include "ProcessRun.h"
#include "RinexObsLite.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <filesystem>
#include <fstream>
#include <sstream>

using VANDREL::Epoch;
using VANDREL::EpochProbe;

namespace {

// A RINEX 2.10 observation header with the given "# / TYPES OF OBSERV"
// record (its lines without labels) and extra records before END OF HEADER.
std::string header(const std::string& typesRecord, const std::string& extra = "")
{
    return "     2.10           OBSERVATION DATA    G (GPS)             RINEX VERSION / TYPE\n"
           "TEST                                                        MARKER NAME\n"
           "                    TRM29659.00                             ANT # / TYPE\n"
           "        1.5000        0.1000        0.2000                  ANTENNA: DELTA H/E/N\n" +
           typesRecord + extra + "                                                            END OF HEADER\n";
}

const std::string kFourTypes = "     4    C1    L1    D1    S1                              # / TYPES OF OBSERV\n";

// One observation field: F14.3, loss of lock, signal strength.
std::string obs(double v, int lli = -1)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%14.3f", v);
    std::string s = buf;
    s += lli < 0 ? ' ' : static_cast<char>('0' + lli);
    s += ' ';
    return s;
}

std::string blank()
{
    return std::string(16, ' ');
}

// An epoch line of 2018-10-04 12:38:<sec> with the satellites given ("G03",
// "R05", ...), twelve per line, continuation lines indented to column 33.
std::string epochLine(double sec, const std::vector<std::string>& sats, int flag = 0)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, " 18 10 04 12 38 %10.7f  %d%3zu", sec, flag, sats.size());
    std::string s = buf;
    for (std::size_t k = 0; k < sats.size(); ++k) {
        if (k > 0 && k % 12 == 0)
            s += "\n" + std::string(32, ' ');
        s += sats[k];
    }
    return s + "\n";
}

// Observation lines of one satellite for the types C1 L1 D1 S1.
std::string fourObs(double c1, double l1, int lli, double s1)
{
    return obs(c1) + obs(l1, lli) + obs(-100.0) + obs(s1) + "\n";
}

class ObsFiles : public ::testing::Test {
protected:
    void SetUp() override { dir_ = vandtest::makeTempDir("vand_epoch_obs"); }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& text)
    {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::filesystem::path dir_;
};

} // namespace

// ---- real files ---------------------------------------------------------------

TEST(ObsReaderRealFiles, EveryEpochEqualsTheIndependentReading)
{
    for (const char* name : {"rtk/rover_20181004.obs", "rtk/base_20181004.obs", "rinex/07590920.05o"}) {
        SCOPED_TRACE(name);
        VAND_REQUIRE_DATA(name);
        const std::string path = vandtest::dataPath(name);
        const vandtest::ObsFile lite = vandtest::readRinexObs(path);
        ASSERT_FALSE(lite.types.empty());
        ASSERT_FALSE(lite.epochs.empty());
        auto index = [&](const char* type) {
            for (std::size_t k = 0; k < lite.types.size(); ++k)
                if (lite.types[k] == type)
                    return static_cast<int>(k);
            return -1;
        };
        const int c1 = index("C1"), l1 = index("L1"), s1 = index("S1");

        Epoch e;
        EXPECT_FALSE(e.parseRINEX2Ohead(path));
        EXPECT_EQ(e.WhatHappened, "100 end of " + path + " file reached! src:Epoch line:922\n");
        EXPECT_EQ(EpochProbe::numberOfObs(e), static_cast<int>(lite.types.size()));
        std::size_t n = 0;
        while (e.parseRINEX2Omeas(path, false, 7, false)) {
            ASSERT_LT(n, lite.epochs.size()) << "more epochs than the independent reading";
            const vandtest::ObsEpoch& ref = lite.epochs[n];
            EXPECT_DOUBLE_EQ(e.rxTow, ref.sow) << "epoch " << n;
            EXPECT_EQ(e.RXweekNum, static_cast<unsigned>(ref.week)) << "epoch " << n;
            EXPECT_EQ(e.rxTowIntp, 0.0);
            for (unsigned prn = 1; prn <= 32; ++prn) {
                const VANDREL::GPSSatellite& s = e.pCurrentGPSSats[prn - 1];
                const auto it = ref.sats.find(static_cast<int>(prn));
                if (it == ref.sats.end()) {
                    EXPECT_FALSE(s.parsed) << "PRN " << prn << " epoch " << n;
                    continue;
                }
                const std::vector<double>& v = it->second;
                ASSERT_TRUE(s.parsed) << "PRN " << prn << " epoch " << n;
                EXPECT_EQ(s.mynumber, prn);
                EXPECT_EQ(s.rxtow, e.rxTow);
                EXPECT_EQ(s.C1, c1 >= 0 ? v[static_cast<std::size_t>(c1)] : 0.0) << "PRN " << prn << " epoch " << n;
                EXPECT_EQ(s.L1, l1 >= 0 ? v[static_cast<std::size_t>(l1)] : 0.0) << "PRN " << prn << " epoch " << n;
                EXPECT_EQ(s.S1, s1 >= 0 ? v[static_cast<std::size_t>(s1)] : 0.0) << "PRN " << prn << " epoch " << n;
                if (l1 >= 0) {
                    EXPECT_EQ(s.LLI, ref.lli.at(static_cast<int>(prn))[static_cast<std::size_t>(l1)])
                        << "PRN " << prn << " epoch " << n;
                }
            }
            ++n;
        }
        EXPECT_EQ(n, lite.epochs.size());
        // 07590920.05o ends with an event record: the end comes after it.
        const std::string site = std::string(name) == "rinex/07590920.05o" ? "1127" : "1105";
        EXPECT_EQ(e.WhatHappened, "100 end of " + path + " file reached! src:Epoch line:" + site + "\n");
        EXPECT_FALSE(EpochProbe::obsOpen(e));

        // Reading past the end opens the file again at its first epoch.
        ASSERT_TRUE(e.parseRINEX2Omeas(path, false, 7, false)) << e.WhatHappened;
        EXPECT_DOUBLE_EQ(e.rxTow, lite.epochs.front().sow);
    }
}

// ---- edge cases ---------------------------------------------------------------

TEST_F(ObsFiles, EpochsWithContinuationLinesOfSatellitesAndTypes)
{
    // 25 satellites (two continuation lines) and 11 types (one continuation
    // line of types, three observation lines per satellite); L1 stands in
    // the second observation line, its loss-of-lock column right after it.
    const std::string types =
        "    11    D1    C2    P2    L2    S2    D2    C1    P1    L1# / TYPES OF OBSERV\n"
        "          C5    S1                                          # / TYPES OF OBSERV\n";
    std::vector<std::string> sats;
    for (int p = 1; p <= 25; ++p) {
        char b[8];
        std::snprintf(b, sizeof b, "G%02d", p);
        sats.push_back(b);
    }
    std::string text = header(types) + epochLine(11.991, sats);
    for (int p = 1; p <= 25; ++p) {
        // Types 0-4 on line 1, 5-9 on line 2, 10 on line 3.
        text += blank() + blank() + blank() + blank() + blank() + "\n";
        text += blank() + obs(20000000.0 + p) + obs(-1.0) + obs(100000000.0 + p, p % 8) + blank() + "\n";
        text += obs(40.0 + p / 10.0) + "\n";
    }
    // Types S1 at index 10, C1 at index 6, L1 at index 8.
    const std::string path = write("many.obs", text);
    Epoch e;
    e.parseRINEX2Ohead(path);
    EXPECT_EQ(EpochProbe::numberOfObs(e), 11);
    ASSERT_TRUE(e.parseRINEX2Omeas(path, false, 7, false)) << e.WhatHappened;
    for (int p = 1; p <= 25; ++p) {
        const VANDREL::GPSSatellite& s = e.pCurrentGPSSats[p - 1];
        ASSERT_TRUE(s.parsed) << p;
        EXPECT_EQ(s.C1, 20000000.0 + p);
        EXPECT_EQ(s.L1, 100000000.0 + p);
        EXPECT_EQ(s.LLI, p % 8);
        EXPECT_DOUBLE_EQ(s.S1, 40.0 + p / 10.0);
        EXPECT_EQ(EpochProbe::satId(e, p - 1), static_cast<unsigned>(p));
    }
    EXPECT_FALSE(e.parseRINEX2Omeas(path, false, 7, false));
    EXPECT_NE(e.WhatHappened.find("line:1105"), std::string::npos) << e.WhatHappened;
}

TEST_F(ObsFiles, HeaderValuesAndTheTimeOfAnEpoch)
{
    const std::string path = write("h.obs", header(kFourTypes) + epochLine(11.991, {"G03"}) +
                                                fourObs(17587728.858, 92424139.369, 1, 52.0));
    Epoch e;
    e.parseRINEX2Ohead(path);
    EXPECT_EQ(e.MarkerName, "TEST                ");
    EXPECT_EQ(e.AntType, "TRM29659.00         ");
    EXPECT_FLOAT_EQ(e.ant_H, 1.5f);
    EXPECT_FLOAT_EQ(e.ant_E, 0.1f);
    EXPECT_FLOAT_EQ(e.ant_N, 0.2f);
    EXPECT_FLOAT_EQ(EpochProbe::obsVersion(e), 2.1f);
    EXPECT_EQ(EpochProbe::c1(e), 10u);
    EXPECT_EQ(EpochProbe::l1(e), 16u);
    EXPECT_EQ(EpochProbe::s1(e), 28u);
    ASSERT_TRUE(e.parseRINEX2Omeas(path, false, 7, false)) << e.WhatHappened;
    // 2018-10-04 is the Thursday of GPS week 2021.
    EXPECT_EQ(e.RXweekNum, 2021u);
    EXPECT_DOUBLE_EQ(e.rxTow, 4 * 86400.0 + 12 * 3600.0 + 38 * 60.0 + 11.991);
    const VANDREL::GPSSatellite& s = e.pCurrentGPSSats[2];
    EXPECT_TRUE(s.parsed);
    EXPECT_EQ(s.C1, 17587728.858);
    EXPECT_EQ(s.L1, 92424139.369);
    EXPECT_EQ(s.LLI, 1);
    EXPECT_EQ(s.S1, 52.0);
}

TEST_F(ObsFiles, TypeCodesAreFoundAwayFromTheirStandardColumns)
{
    // The observations are always C1 L1 D1 S1; only the header's codes move.
    struct Case {
        const char* types; // columns 1-60 of the types record
        unsigned c1, l1, s1;
        const char* why;
    } cases[] = {
        {"     4    C1    L1    D1    S1                              ", 10, 16, 28, "standard columns"},
        {"     4   C1    L1    D1    S1                               ", 9, 15, 27, "one column early"},
        {"     4  C1    L1    D1    S1                                ", 8, 14, 26, "two columns early"},
        {"     4    C1   L1     D1   S1                               ", 10, 15, 27, "some early, some not"},
        {"     4     C1    L1    D1    S1                             ", 11, 17, 29, "one column late"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string types = std::string(c.types) + "# / TYPES OF OBSERV\n";
        const std::string path = write("types.obs", header(types) + epochLine(11.991, {"G03"}) +
                                                        fourObs(17587728.858, 92424139.369, 1, 52.0));
        Epoch e;
        e.parseRINEX2Ohead(path);
        EXPECT_EQ(EpochProbe::c1(e), c.c1);
        EXPECT_EQ(EpochProbe::l1(e), c.l1);
        EXPECT_EQ(EpochProbe::s1(e), c.s1);
        ASSERT_TRUE(e.parseRINEX2Omeas(path, false, 7, false)) << e.WhatHappened;
        const VANDREL::GPSSatellite& s = e.pCurrentGPSSats[2];
        EXPECT_EQ(s.C1, 17587728.858);
        EXPECT_EQ(s.L1, 92424139.369);
        EXPECT_EQ(s.LLI, 1);
        EXPECT_EQ(s.S1, 52.0);
    }
}

TEST_F(ObsFiles, EventsAndOtherConstellationsArePassedOver)
{
    std::string text = header(kFourTypes);
    // An event with blank date, flag 4 and twelve header records.
    text += std::string(28, ' ') + "4 12\n";
    for (int i = 0; i < 12; ++i)
        text += "A COMMENT OF THE EVENT                                      COMMENT\n";
    text += epochLine(11.991, {"G03", "R05", "S20", "E11", " 07"});
    text += fourObs(21000000.0, 110000000.0, 0, 45.0);
    text += fourObs(22000000.0, 120000000.0, 0, 45.0); // GLONASS
    text += fourObs(23000000.0, 130000000.0, 0, 45.0); // SBAS
    text += fourObs(24000000.0, 140000000.0, 0, 45.0); // Galileo
    text += fourObs(25000000.0, 150000000.0, 0, 45.0); // blank system letter: GPS
    // An event with a date (flag 5, no special records), then the next epoch.
    text += epochLine(12.991, {}, 5);
    text += epochLine(13.991, {"G03"});
    text += fourObs(21000001.0, 110000001.0, 0, 45.0);
    const std::string path = write("events.obs", text);
    Epoch e;
    e.parseRINEX2Ohead(path);
    ASSERT_TRUE(e.parseRINEX2Omeas(path, false, 7, false)) << e.WhatHappened;
    EXPECT_EQ(e.pCurrentGPSSats[2].C1, 21000000.0);
    EXPECT_EQ(e.pCurrentGPSSats[6].C1, 25000000.0);
    EXPECT_TRUE(e.pCurrentGPSSats[6].parsed);
    for (unsigned p : {5u, 20u, 11u})
        EXPECT_FALSE(e.pCurrentGPSSats[p - 1].parsed) << "another system's number " << p;
    EXPECT_EQ(EpochProbe::satSystem(e, 1), "R");
    ASSERT_TRUE(e.parseRINEX2Omeas(path, false, 7, false)) << e.WhatHappened;
    EXPECT_NEAR(std::fmod(e.rxTow, 60.0), 13.991, 1e-9);
    EXPECT_EQ(e.pCurrentGPSSats[2].C1, 21000001.0);
    EXPECT_FALSE(e.pCurrentGPSSats[6].parsed);
}

TEST_F(ObsFiles, SatelliteNumbersOutsideGpsAndAnEmptyEpoch)
{
    std::string text = header(kFourTypes) + epochLine(11.991, {"G00", "G33", "G99", "G  ", "G04"});
    for (int i = 0; i < 5; ++i)
        text += fourObs(20000000.0 + i, 100000000.0 + i, 0, 40.0);
    text += epochLine(12.991, {});
    const std::string path = write("numbers.obs", text);
    Epoch e;
    e.parseRINEX2Ohead(path);
    ASSERT_TRUE(e.parseRINEX2Omeas(path, false, 7, false)) << e.WhatHappened;
    int parsed = 0;
    for (int k = 0; k < 32; ++k)
        parsed += e.pCurrentGPSSats[k].parsed ? 1 : 0;
    EXPECT_EQ(parsed, 1);
    EXPECT_EQ(e.pCurrentGPSSats[3].C1, 20000004.0);
    // An epoch with the count 0: every satellite cleared, still an epoch.
    ASSERT_TRUE(e.parseRINEX2Omeas(path, false, 7, false)) << e.WhatHappened;
    for (int k = 0; k < 32; ++k)
        EXPECT_FALSE(e.pCurrentGPSSats[k].parsed);
}

TEST_F(ObsFiles, KinematicScreenLooksOnlyAtEventLines)
{
    // A static file whose data hold 28 blanks and a "3" inside a line (two
    // blank observations, then a value): not an event, not refused.
    std::string staticText = header(kFourTypes) + epochLine(11.991, {"G03"}) + blank() + blank() + obs(3.25) +
                             obs(45.0) + "\n";
    ASSERT_NE(staticText.find(std::string(28, ' ') + "3"), std::string::npos) << "the fixture shows the pattern";
    // A kinematic file: a blank-date event with flag 3 (new site occupation).
    std::string kinematicText = header(kFourTypes) + epochLine(11.991, {"G03"}) +
                                fourObs(21000000.0, 110000000.0, 0, 45.0) + std::string(28, ' ') + "3  1\n" +
                                "SITE2                                                       MARKER NAME\n" +
                                epochLine(12.991, {"G03"}) + fourObs(21000000.0, 110000000.0, 0, 45.0);
    const std::string staticPath = write("static.obs", staticText);
    const std::string kinematicPath = write("kinematic.obs", kinematicText);
    const std::string longPath =
        write("long.obs", header(kFourTypes) + epochLine(11.991, {"G03"}) + fourObs(2.1e7, 1.1e8, 0, 45.0) +
                              std::string(81, ' ') + "\n");

    Epoch e;
    e.parseRINEX2Ohead(kinematicPath);
    EXPECT_TRUE(EpochProbe::kinematic(e));
    EXPECT_FALSE(e.parseRINEX2Omeas(kinematicPath, false, 7, false));
    EXPECT_EQ(e.WhatHappened, "\n" + kinematicPath + ": This is kinematic RINEX obs file !");
    EXPECT_FALSE(EpochProbe::obsOpen(e));

    // The next file is screened on its own.
    e.parseRINEX2Ohead(staticPath);
    EXPECT_FALSE(EpochProbe::kinematic(e));
    ASSERT_TRUE(e.parseRINEX2Omeas(staticPath, false, 7, false)) << e.WhatHappened;
    EXPECT_EQ(e.pCurrentGPSSats[2].S1, 45.0);

    e.parseRINEX2Ohead(longPath);
    EXPECT_TRUE(EpochProbe::longObsLine(e));
    EXPECT_FALSE(e.parseRINEX2Omeas(longPath, false, 7, false));
    EXPECT_EQ(e.WhatHappened, "\n" + longPath + ": More than 80 characters detected !");

    e.parseRINEX2Ohead(staticPath);
    EXPECT_FALSE(EpochProbe::longObsLine(e));
    EXPECT_TRUE(e.parseRINEX2Omeas(staticPath, false, 7, false)) << e.WhatHappened;
}

TEST_F(ObsFiles, LineEndsLocaleAndShortLines)
{
    const std::string unix = header(kFourTypes) + epochLine(11.991, {"G03", "G07"}) +
                             fourObs(17587728.858, 92424139.369, 1, 52.0) + fourObs(18146802.232, 95362091.381, 0, 47.0);
    std::string dos;
    for (char c : unix) {
        if (c == '\n')
            dos += '\r';
        dos += c;
    }
    std::string noFinalEol = unix.substr(0, unix.size() - 1);
    // The same epoch with its lines cut after their last non-blank column.
    std::string trimmed;
    {
        std::istringstream in(unix);
        std::string line;
        while (std::getline(in, line)) {
            line.erase(line.find_last_not_of(' ') + 1);
            trimmed += line + "\n";
        }
    }
    const std::string comma = vandtest::commaLocale();
    struct Case {
        const char* why;
        std::string text;
        bool commaHost;
    } cases[] = {{"LF", unix, false},
                 {"CR LF", dos, false},
                 {"no line end after the last line", noFinalEol, false},
                 {"trailing blanks cut", trimmed, false},
                 {"a host locale with a decimal comma", unix, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.commaHost && comma.empty()) {
            std::cout << "no locale with a decimal comma is available; case skipped\n";
            continue;
        }
        const std::string path = write("case.obs", c.text);
        Epoch e;
        bool ok = false;
        {
            std::unique_ptr<vandtest::ScopedGlobalLocale> host;
            if (c.commaHost)
                host = std::make_unique<vandtest::ScopedGlobalLocale>(comma);
            e.parseRINEX2Ohead(path);
            ok = e.parseRINEX2Omeas(path, false, 7, false);
        }
        ASSERT_TRUE(ok) << e.WhatHappened;
        EXPECT_FLOAT_EQ(EpochProbe::obsVersion(e), 2.1f);
        EXPECT_DOUBLE_EQ(e.rxTow, 4 * 86400.0 + 12 * 3600.0 + 38 * 60.0 + 11.991);
        EXPECT_EQ(e.pCurrentGPSSats[2].C1, 17587728.858);
        EXPECT_EQ(e.pCurrentGPSSats[2].LLI, 1);
        EXPECT_EQ(e.pCurrentGPSSats[6].L1, 95362091.381) << "the last satellite of the file is read";
        EXPECT_EQ(e.pCurrentGPSSats[6].S1, 47.0);
        EXPECT_FALSE(EpochProbe::longObsLine(e));
    }
}

TEST_F(ObsFiles, AHeaderReadStartsAFreshFileForTheEpochReader)
{
    const std::string a = write("a.obs", header(kFourTypes) + epochLine(11.991, {"G03"}) +
                                             fourObs(21000000.0, 110000000.0, 0, 45.0) + epochLine(12.991, {"G03"}) +
                                             fourObs(21000001.0, 110000001.0, 0, 45.0));
    const std::string b = write("b.obs", header(kFourTypes) + epochLine(30.991, {"G09"}) +
                                             fourObs(23000000.0, 130000000.0, 0, 45.0));
    Epoch e;
    e.parseRINEX2Ohead(a);
    ASSERT_TRUE(e.parseRINEX2Omeas(a, false, 7, false));
    EXPECT_TRUE(EpochProbe::obsOpen(e));
    // A's stream is still open at its second epoch; the header read of B
    // closes it, so the epoch reader reads B from its beginning.
    e.parseRINEX2Ohead(b);
    ASSERT_TRUE(e.parseRINEX2Omeas(b, false, 7, false)) << e.WhatHappened;
    EXPECT_TRUE(e.pCurrentGPSSats[8].parsed);
    EXPECT_NEAR(std::fmod(e.rxTow, 60.0), 30.991, 1e-9);
}

TEST_F(ObsFiles, FailuresOfTheHeaderAndTheVersion)
{
    Epoch e;
    const std::string missing = (dir_ / "missing.obs").string();
    EXPECT_FALSE(e.parseRINEX2Ohead(missing));
    EXPECT_EQ(e.WhatHappened, "\n" + missing + ": readObsRINEXheader(): Can't open file: " + missing + " \n");

    // Without a header read: version 0.
    EXPECT_FALSE(e.parseRINEX2Omeas(missing, false, 7, false));
    EXPECT_EQ(e.WhatHappened, "\n" + missing +
                                  ": Current OBS RINEX version is: 0. This program supports only 2.00, 2.10, 2.11 "
                                  "versions");

    std::string v212 = header(kFourTypes) + epochLine(11.991, {"G03"}) + fourObs(2.1e7, 1.1e8, 0, 45.0);
    v212.replace(5, 4, "2.12");
    const std::string p212 = write("v212.obs", v212);
    e.parseRINEX2Ohead(p212);
    EXPECT_FALSE(e.parseRINEX2Omeas(p212, false, 7, false));
    EXPECT_EQ(e.WhatHappened, "\n" + p212 +
                                  ": Current OBS RINEX version is: 2.12. This program supports only 2.00, 2.10, 2.11 "
                                  "versions");

    // No END OF HEADER: the epoch reader reads to the end.
    std::string noEnd = header(kFourTypes);
    noEnd.erase(noEnd.find("                                                            END OF HEADER"));
    const std::string pNoEnd = write("noend.obs", noEnd);
    e.parseRINEX2Ohead(pNoEnd);
    EXPECT_FALSE(e.parseRINEX2Omeas(pNoEnd, false, 7, false));
    EXPECT_EQ(e.WhatHappened, "100 end of " + pNoEnd + " file reached! src:Epoch line:1084\n");

    // No types record: the types are not found, the satellites carry no values.
    std::string noTypes = header("") + epochLine(11.991, {"G03"}) + fourObs(2.1e7, 1.1e8, 0, 45.0);
    const std::string pNoTypes = write("notypes.obs", noTypes);
    e.parseRINEX2Ohead(pNoTypes);
    EXPECT_EQ(EpochProbe::c1(e), Epoch::NoPosition);
    ASSERT_TRUE(e.parseRINEX2Omeas(pNoTypes, false, 7, false)) << e.WhatHappened;
    EXPECT_EQ(e.pCurrentGPSSats[2].C1, 0.0);
    EXPECT_EQ(e.pCurrentGPSSats[2].L1, 0.0);

    // An epoch cut short in its observation lines.
    const std::string cut = write("cut.obs", header(kFourTypes) + epochLine(11.991, {"G03", "G07"}) +
                                                 fourObs(2.1e7, 1.1e8, 0, 45.0));
    e.parseRINEX2Ohead(cut);
    EXPECT_FALSE(e.parseRINEX2Omeas(cut, false, 7, false));
    EXPECT_EQ(e.WhatHappened, "100 end of " + cut + " file reached! src:Epoch line:1193\n");
}

TEST_F(ObsFiles, InterpolationNeedsAFullHistoryWithoutLossOfLock)
{
    // One satellite over nine epochs at x.991 s with a steady phase rate; a
    // loss of lock (indicator 1) at the eighth epoch.
    std::string text = header(kFourTypes);
    for (int n = 0; n < 9; ++n) {
        text += epochLine(11.991 + n, {"G03"});
        text += fourObs(2.0e7 + 100.0 * n, 1.05e8 + 500.0 * n, n == 7 ? 1 : 0, 45.0 + 0.1 * n);
    }
    const std::string path = write("i.obs", text);
    Epoch e;
    e.parseRINEX2Ohead(path);
    for (int n = 0; n < 9; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(e.parseRINEX2Omeas(path, true, 7, false)) << e.WhatHappened;
        const VANDREL::GPSSatellite& s = e.pCurrentGPSSats[2];
        if (n != 6) {
            // Fewer than seven samples, or a loss of lock among them.
            EXPECT_FALSE(s.parsed);
            EXPECT_EQ(e.rxTowIntp, 0.0);
            continue;
        }
        ASSERT_TRUE(s.parsed);
        // The middle of the seven samples (14.991 s), rounded: 15 s.
        const double whole = 4 * 86400.0 + 12 * 3600.0 + 38 * 60.0 + 15.0;
        EXPECT_EQ(e.rxTowIntp, whole);
        EXPECT_EQ(s.rxtow, whole);
        EXPECT_NEAR(s.L1, 1.05e8 + 500.0 * (3 + 0.009), 1e-5);
        EXPECT_NEAR(s.C1, 2.0e7 + 100.0 * (3 + 0.009), 1e-6);
        EXPECT_NEAR(s.S1, 45.3 + 0.1 * 0.009, 1e-9);
        EXPECT_EQ(s.LLI, 0) << "the file's indicator stays";
    }
    // An interpolation length that the reader's history never reaches.
    Epoch other;
    other.parseRINEX2Ohead(path);
    while (other.parseRINEX2Omeas(path, true, 12, false))
        EXPECT_FALSE(other.pCurrentGPSSats[2].parsed);
}

// 1 s epochs from Saturday 2018-10-06 23:59:50 (GPS week 2021, 604790 s) to
// Sunday 00:00:09 (week 2022), interpolated over seven points, and one
// ephemeris of Saturday 22:00. While the newest epoch line is on the Sunday
// the interpolated time can still be Saturday's 604797-604799 s: it is
// searched for in week 2021, and every interpolated epoch finds the
// ephemeris with either selection.
TEST_F(ObsFiles, InterpolatedEpochsOverTheWeekTurnFindTheirEphemeris)
{
    std::string text = header(kFourTypes);
    for (int n = 0; n < 20; ++n) {
        const int day = n < 10 ? 6 : 7;
        const int hour = n < 10 ? 23 : 0;
        const int minute = n < 10 ? 59 : 0;
        const double second = n < 10 ? 50.0 + n : n - 10.0;
        char line[64];
        std::snprintf(line, sizeof line, " 18 10 %02d %2d %2d %10.7f  0  1G03\n", day, hour, minute, second);
        text += line + fourObs(2.0e7 + 100.0 * n, 1.05e8 + 500.0 * n, 0, 45.0);
    }
    const std::string path = write("weekturn.obs", text);

    constexpr double Sat2200 = 6 * 86400.0 + 22 * 3600.0;
    VANDREL::SatParameters clock;
    clock.setParams(3, 2.0, 1, 0, 0, 2021, 1e-6, 0, 0, Sat2200, 0, 7);
    VANDREL::OrbitalParameters orbit;
    orbit.setParams(5153.7, 0, 0, 0, 0, 0, 0.96, 0, 0, 0, Sat2200, 0, 0.01, 0, 0, 0, 4, 7);
    // A later one stored behind it, which findEph2 must pass over: Sunday
    // 02:00 lies after every interpolated time, Saturday 22:00 before it.
    VANDREL::SatParameters later;
    later.setParams(3, 2.0, 1, 0, 0, 2022, 1e-6, 0, 0, 7200.0, 0, 8);

    Epoch e;
    e.parseRINEX2Ohead(path);
    EpochProbe::store(e, clock, orbit);
    EpochProbe::store(e, later, orbit);
    std::vector<double> searched;
    while (e.parseRINEX2Omeas(path, true, 7, false)) {
        if (e.rxTowIntp == 0.0)
            continue;
        SCOPED_TRACE(e.rxTowIntp);
        searched.push_back(e.rxTowIntp);
        e.findEph(e.rxTowIntp);
        EXPECT_EQ(e.pCurrentGPSSats[2].Clock.GetIODC(), 7u) << "findEph";
        e.findEph2(e.rxTowIntp);
        EXPECT_EQ(e.pCurrentGPSSats[2].Clock.GetIODC(), 7u) << "findEph2";
    }
    // Epoch lines 6 to 19 interpolate; the one whose time is the turn
    // itself (0 s) counts as none.
    const std::vector<double> expected = {604793.0, 604794.0, 604795.0, 604796.0, 604797.0, 604798.0, 604799.0,
                                          1.0,      2.0,      3.0,      4.0,      5.0,      6.0};
    EXPECT_EQ(searched, expected);
}

TEST(ObsReaderRealFiles, InterpolatedEpochsOfTheRoverAreOnWholeSeconds)
{
    VAND_REQUIRE_DATA("rtk/rover_20181004.obs");
    const std::string path = vandtest::dataPath("rtk/rover_20181004.obs");
    const vandtest::ObsFile lite = vandtest::readRinexObs(path);
    ASSERT_EQ(lite.types, (std::vector<std::string>{"C1", "L1", "D1", "S1"}));
    Epoch e;
    e.parseRINEX2Ohead(path);
    std::size_t n = 0;
    int interpolated = 0;
    double worstL1 = 0.0, worstC1 = 0.0;
    while (e.parseRINEX2Omeas(path, true, 7, false)) {
        ASSERT_LT(n, lite.epochs.size());
        if (e.rxTowIntp != 0.0) {
            ++interpolated;
            EXPECT_GE(n, 6u) << "seven epochs are needed first";
            EXPECT_EQ(e.rxTowIntp, std::round(e.rxTowIntp));
            // The whole second lies between epochs n-3 and n-2 (x.99 s).
            ASSERT_GE(n, 3u);
            const vandtest::ObsEpoch& before = lite.epochs[n - 3];
            const vandtest::ObsEpoch& after = lite.epochs[n - 2];
            ASSERT_LT(before.sow, e.rxTowIntp);
            ASSERT_GT(after.sow, e.rxTowIntp);
            const double f = (e.rxTowIntp - before.sow) / (after.sow - before.sow);
            for (unsigned prn = 1; prn <= 32; ++prn) {
                const VANDREL::GPSSatellite& s = e.pCurrentGPSSats[prn - 1];
                if (!s.parsed)
                    continue;
                EXPECT_EQ(s.rxtow, e.rxTowIntp);
                const auto b = before.sats.find(static_cast<int>(prn));
                const auto a = after.sats.find(static_cast<int>(prn));
                ASSERT_TRUE(b != before.sats.end() && a != after.sats.end()) << "PRN " << prn;
                const double l1 = b->second[1] + f * (a->second[1] - b->second[1]);
                const double c1 = b->second[0] + f * (a->second[0] - b->second[0]);
                worstL1 = std::max(worstL1, std::fabs(s.L1 - l1));
                worstC1 = std::max(worstC1, std::fabs(s.C1 - c1));
            }
        }
        ++n;
    }
    EXPECT_EQ(n, lite.epochs.size());
    std::cout << interpolated << " of " << n << " epochs interpolated; worst difference to the straight line "
              << "between the neighbouring epochs: L1 " << worstL1 << " cycles, C1 " << worstC1 << " m\n";
    EXPECT_GT(interpolated, static_cast<int>(n) * 9 / 10);
    // The whole second is 9 ms after an epoch: the polynomial through seven
    // epochs and the straight line through two differ there only by the
    // curvature and the measurement noise that the polynomial carries
    // (measured at worst 0.064 cycles and 0.55 m); a value of the wrong
    // second would be off by the Doppler shift, thousands of cycles.
    EXPECT_LT(worstL1, 0.2);
    EXPECT_LT(worstC1, 2.0);
}
