// The RINEX 2 navigation reader of Epoch: real files field by field against
// the tests' own independent reader (RinexNavLite), and the reader's edge
// cases on small files written by the test: line ends, a last line without
// a line end, long lines, versions, duplicates (week included), the fit
// interval, satellite numbers, lower-case exponents and the host's locale.
#include "rtk/Epoch.h"

#include "core/VandConstants.h"

#include "CommaLocale.h"
#include "EpochProbe.h"
#include "ProcessRun.h"
#include "RinexNavLite.h"
#include "RinexObsLite.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <locale>
#include <map>
#include <regex>
#include <sstream>
#include <tuple>

using VANDREL::Epoch;
using VANDREL::EpochProbe;

namespace {

// Header and two records of 07590920.05n (RINEX 2.10, teqc), as in the file.
const char* const kHeader =
    "     2.10           N: GPS NAV DATA                         RINEX VERSION / TYPE\n"
    "teqc  2002Mar14     GSI, JAPAN          20050404 06:03:21UTCPGM / RUN BY / DATE\n"
    "    1.1180D-08  1.4900D-08 -5.9600D-08 -5.9600D-08          ION ALPHA\n"
    "    8.8060D+04  1.6380D+04 -1.9660D+05 -1.3110D+05          ION BETA\n"
    "   -2.793967723850D-09-5.329070518200D-15    61440     1061 DELTA-UTC: A0,A1,T,W\n"
    "    13                                                      LEAP SECONDS\n"
    "                                                            END OF HEADER\n";

const char* const kRecord1[8] = {
    " 1 05  4  2  2  0  0.0 3.966595977540D-04 1.705302565820D-12 0.000000000000D+00",
    "    1.400000000000D+02-5.218750000000D+01 4.026596389650D-09 2.871534990340D+00",
    "   -2.676621079440D-06 5.957618006510D-03 4.174187779430D-06 5.153636478420D+03",
    "    5.256000000000D+05 1.061707735060D-07-2.493184817740D+00-9.313225746150D-08",
    "    9.833919144490D-01 3.093750000000D+02-1.650496813270D+00-7.889971342930D-09",
    "   -8.571785642400D-12 1.000000000000D+00 1.316000000000D+03 0.000000000000D+00",
    "    1.000000000000D+00 0.000000000000D+00-3.259629011150D-09 3.960000000000D+02",
    "    5.195760000000D+05",
};
const char* const kRecord3[8] = {
    " 3 05  4  2  0  0  0.0 9.673088788990D-05 3.069544618480D-12 0.000000000000D+00",
    "    8.300000000000D+01 1.968750000000D+01 5.376652456590D-09 2.471116819930D+00",
    "    1.018866896630D-06 6.735791102980D-03 7.564201951030D-06 5.153730749130D+03",
    "    5.184000000000D+05-1.005828380580D-07 5.354931929380D-01-6.519258022310D-08",
    "    9.274337998890D-01 2.158750000000D+02 6.038989687590D-01-8.278916219240D-09",
    "   -1.525063547670D-10 1.000000000000D+00 1.316000000000D+03 0.000000000000D+00",
    "    0.000000000000D+00 0.000000000000D+00-4.190951585770D-09 5.950000000000D+02",
    "    5.112180000000D+05",
};

std::string record(const char* const lines[8], const char* eol = "\n")
{
    std::string s;
    for (int i = 0; i < 8; ++i)
        s += std::string(lines[i]) + eol;
    return s;
}

std::string record(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\n";
    return s;
}

std::vector<std::string> linesOf(const char* const lines[8])
{
    return std::vector<std::string>(lines, lines + 8);
}

class NavFiles : public ::testing::Test {
protected:
    void SetUp() override { dir_ = vandtest::makeTempDir("vand_epoch_nav"); }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& text)
    {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Header, then records, into a fresh epoch (or the one given).
    static void read(Epoch& e, const std::string& path)
    {
        e.parseRINEX2Nhead(path);
        e.parseRINEX2Ndata(path);
    }

    std::filesystem::path dir_;
};

// The values of store entry i as one comparable row.
std::vector<double> entryValues(Epoch& e, std::size_t i)
{
    const VANDREL::SatParameters& c = EpochProbe::clocks(e)[i];
    const VANDREL::OrbitalParameters& o = EpochProbe::orbits(e)[i];
    return {static_cast<double>(c.GetPRN()), c.GetURA(), static_cast<double>(c.GetL2codes()),
            static_cast<double>(c.GetL2Pdata()), static_cast<double>(c.GetSVhealth()),
            static_cast<double>(c.Getwn()), c.GetAf0(), c.GetAf1(), c.GetAf2(), c.GetToc(), c.GetTgd(),
            static_cast<double>(c.GetIODC()), o.GetRootA(), o.GetdN(), o.GetPerigee(), o.GetIdot(),
            o.GetOmegaDot(), o.GetCrc(), o.GetIo(), o.GetCis(), o.GetOmega0(), o.GetCic(), o.GetToe(), o.GetCus(),
            o.GetE(), o.GetCuc(), o.GetMo(), o.GetCrs(), static_cast<double>(o.GetFitInterval()),
            static_cast<double>(o.GetIODE())};
}

} // namespace

// ---- real files against the independent reader -------------------------------

TEST(NavReaderRealFiles, EveryRecordEqualsTheIndependentReading)
{
    for (const char* name : {"rinex/07590920.05n", "rinex/brdc1820.10n", "rtk/rover_20181004.nav",
                             "rtk/base_20181004.nav"}) {
        SCOPED_TRACE(name);
        VAND_REQUIRE_DATA(name);
        const std::string path = vandtest::dataPath(name);
        const vandtest::NavFile lite = vandtest::readRinexNav(path);
        ASSERT_TRUE(lite.ok);
        ASSERT_FALSE(lite.records.empty());

        Epoch e;
        EXPECT_FALSE(e.parseRINEX2Nhead(path));
        EXPECT_EQ(e.WhatHappened, "100 end of " + path + " file reached! src:Epoch line:269\n");
        EXPECT_FALSE(e.parseRINEX2Ndata(path));
        EXPECT_EQ(e.WhatHappened, "100 end of " + path + " file reached! src:Epoch line:698\n");
        EXPECT_FALSE(EpochProbe::navOpen(e));

        // Header values.
        EXPECT_EQ(e.pAlm->getA0(), lite.ionAlpha[0]);
        EXPECT_EQ(e.pAlm->getA1(), lite.ionAlpha[1]);
        EXPECT_EQ(e.pAlm->getA2(), lite.ionAlpha[2]);
        EXPECT_EQ(e.pAlm->getA3(), lite.ionAlpha[3]);
        EXPECT_EQ(e.pAlm->getB0(), lite.ionBeta[0]);
        EXPECT_EQ(e.pAlm->getB1(), lite.ionBeta[1]);
        EXPECT_EQ(e.pAlm->getB2(), lite.ionBeta[2]);
        EXPECT_EQ(e.pAlm->getB3(), lite.ionBeta[3]);
        EXPECT_EQ(e.pAlm->getUTCA0(), lite.utcA0);
        EXPECT_EQ(e.pAlm->getUTCA1(), lite.utcA1);
        EXPECT_EQ(e.pAlm->getT(), static_cast<double>(lite.utcT));
        EXPECT_EQ(e.pAlm->getW(), static_cast<double>(lite.utcW));
        EXPECT_EQ(e.pAlm->getLeapSeconds(), static_cast<unsigned>(lite.leapSeconds));

        // Records: one store entry per satellite and time of clock (week
        // included), in file order, each equal to the first such record.
        std::map<std::tuple<int, long, double>, const vandtest::NavRecord*> firstOf;
        std::vector<const vandtest::NavRecord*> expected;
        for (const auto& r : lite.records) {
            const auto key = std::make_tuple(r.prn, std::lround(r.week), vandtest::tocSow(r));
            if (firstOf.emplace(key, &r).second)
                expected.push_back(&r);
        }
        ASSERT_EQ(EpochProbe::clocks(e).size(), expected.size());
        ASSERT_EQ(EpochProbe::orbits(e).size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const vandtest::NavRecord& r = *expected[i];
            const std::vector<double> want = {
                double(r.prn), r.accuracy, std::trunc(r.codesL2), std::trunc(r.l2p), std::trunc(r.health),
                std::trunc(r.week), r.af0, r.af1, r.af2, vandtest::tocSow(r), r.tgd, std::trunc(r.iodc),
                r.sqrtA, r.dn, r.omega, r.idot, r.omegaDot, r.crc, r.i0, r.cis, r.omega0, r.cic, r.toe, r.cus, r.e,
                r.cuc, r.m0, r.crs, std::trunc(r.fit), std::trunc(r.iode)};
            const std::vector<double> got = entryValues(e, i);
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t k = 0; k < want.size(); ++k)
                EXPECT_EQ(got[k], want[k]) << "record " << i << " (PRN " << r.prn << ") field " << k;
            EXPECT_TRUE(EpochProbe::clocks(e)[i].GetClockPresent() || (r.health != 0 && r.accuracy > 200.0));
            EXPECT_TRUE(EpochProbe::orbits(e)[i].GetEphPresent());
        }

        // A second reading of the same file stores nothing twice.
        e.parseRINEX2Nhead(path);
        e.parseRINEX2Ndata(path);
        EXPECT_EQ(EpochProbe::clocks(e).size(), expected.size());
    }
}

// ---- real files against RTKLIB ---------------------------------------------------

namespace {

// One satellite position that rnx2rtkp computed from its own reading of the
// navigation file (its trace at level 4): GPS time of transmission (after
// the satellite clock correction), ECEF position at that time (m) and clock
// correction including the relativistic term (s).
struct RtklibSatPos {
    int week = 0;
    double tow = 0.0;
    unsigned prn = 0;
    double xyz[3] = {0, 0, 0};
    double dts = 0.0;
};

std::vector<RtklibSatPos> rtklibSatellitePositions(const std::string& obs, const std::string& nav)
{
    std::vector<RtklibSatPos> out;
    const auto dir = vandtest::makeTempDir("vand_nav_rtklib");
    std::string printed;
    const std::string cmd = "\"" + vandtest::findProgram("rnx2rtkp") + "\" -x 4 -p 0 -o single.pos \"" + obs +
                            "\" \"" + nav + "\" >/dev/null 2>&1";
    vandtest::runInDir(dir, cmd, printed);
    std::ifstream in(dir / "single.pos.trace");
    // "4 2005/04/01 23:59:59.917287 sat= 3 rs=-24595184.341 -10320589.582 1244218.674 dts= 96721.355 ..."
    const std::regex line(R"(^4 (\d+)/(\d+)/(\d+) (\d+):(\d+):([0-9.]+) sat=\s*(\d+) rs=\s*(\S+)\s+(\S+)\s+(\S+) dts=\s*(\S+))");
    std::string text;
    std::smatch m;
    auto num = [](const std::string& t) {
        std::istringstream n(t);
        n.imbue(std::locale::classic());
        double v = 0;
        n >> v;
        return v;
    };
    while (std::getline(in, text)) {
        if (text.find(" rs=") == std::string::npos || !std::regex_search(text, m, line))
            continue;
        RtklibSatPos p;
        vandtest::gpsWeekSow(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]),
                             num(m[6]), p.week, p.tow);
        p.prn = static_cast<unsigned>(std::stoi(m[7]));
        for (int k = 0; k < 3; ++k)
            p.xyz[k] = num(m[8 + k]);
        p.dts = num(m[11]) * 1e-9;
        if (p.prn >= 1 && p.prn <= 32 && (p.xyz[0] != 0.0 || p.xyz[1] != 0.0))
            out.push_back(p);
    }
    std::filesystem::remove_all(dir);
    return out;
}

} // namespace

// convbin of Debian's RTKLIB 2.4.3 writes no navigation file from a RINEX
// navigation input, so RTKLIB's reading is taken from rnx2rtkp instead: the
// satellite positions and clocks it computes from its own parse must come
// out of ours too. Every orbit and clock field enters them; the record is
// the one RTKLIB selects (the nearest Toe within two hours, the last of equal
// ones). Positions agree within 25 cm: the library's orbit code wraps its
// angles with pi rounded to 3.141592654 (on purpose), 2 cm of arc per wrap at
// GPS orbit radius, measured at worst 13 cm; a misread field moves a
// satellite by metres to kilometres. Clocks agree within 0.1 ns (measured
// 0.05 ns) once the relativistic term that RTKLIB includes is added to ours.
TEST(NavReaderRealFiles, SatellitePositionsFromOurRecordsEqualRtklibs)
{
    VAND_REQUIRE_PROGRAM("rnx2rtkp");
    const std::pair<const char*, const char*> files[] = {{"rinex/07590920.05o", "rinex/07590920.05n"},
                                                         {"rtk/rover_20181004.obs", "rtk/rover_20181004.nav"}};
    for (const auto& [obsName, navName] : files) {
        SCOPED_TRACE(navName);
        VAND_REQUIRE_DATA(obsName);
        VAND_REQUIRE_DATA(navName);
        const auto reference = rtklibSatellitePositions(vandtest::dataPath(obsName), vandtest::dataPath(navName));
        ASSERT_GT(reference.size(), 500u) << "rnx2rtkp's trace gave too few satellite positions";

        Epoch e;
        e.parseRINEX2Nhead(vandtest::dataPath(navName));
        e.parseRINEX2Ndata(vandtest::dataPath(navName));
        const auto& clocks = EpochProbe::clocks(e);
        const auto& orbits = EpochProbe::orbits(e);
        double worstPosition = 0.0, worstClock = 0.0;
        for (const RtklibSatPos& ref : reference) {
            const double t = ref.week * 604800.0 + ref.tow;
            std::size_t best = clocks.size();
            double bestGap = 7200.0;
            for (std::size_t i = 0; i < clocks.size(); ++i) {
                if (clocks[i].GetPRN() != ref.prn)
                    continue;
                const double gap = std::fabs(t - (clocks[i].Getwn() * 604800.0 + orbits[i].GetToe()));
                if (gap <= bestGap) {
                    best = i;
                    bestGap = gap;
                }
            }
            ASSERT_LT(best, clocks.size()) << "no record of PRN " << ref.prn << " at " << ref.tow;
            VANDREL::GPSSatellite sat;
            sat.Clock = clocks[best];
            sat.Orbits = orbits[best];
            sat.L1 = 0.0; // the time given is the transmission time
            // calculateSatPos takes the time before the clock correction.
            double before = ref.tow;
            for (int k = 0; k < 3; ++k) {
                ASSERT_TRUE(sat.calculateSatPos(before));
                before = ref.tow + sat.corTime;
            }
            ASSERT_TRUE(sat.calculateSatPos(before));
            const double d = std::hypot(sat.X - ref.xyz[0], sat.Y - ref.xyz[1], sat.Z - ref.xyz[2]);
            worstPosition = std::max(worstPosition, d);
            EXPECT_LT(d, 0.25) << "PRN " << ref.prn << " at " << ref.tow;
            // Relativistic clock term -2 r.v / c^2 from the orbit itself.
            VANDREL::GPSSatellite later = sat, earlier = sat;
            ASSERT_TRUE(later.calculateSatPos(before + 0.5));
            ASSERT_TRUE(earlier.calculateSatPos(before - 0.5));
            const double rv = sat.X * (later.X - earlier.X) + sat.Y * (later.Y - earlier.Y) +
                              sat.Z * (later.Z - earlier.Z);
            const double c = VANDREL::SpeedOfLight;
            const double dts = sat.corTime - 2.0 * rv / (c * c);
            worstClock = std::max(worstClock, std::fabs(dts - ref.dts));
            EXPECT_NEAR(dts, ref.dts, 1e-10) << "PRN " << ref.prn << " at " << ref.tow;
        }
        std::cout << navName << ": " << reference.size() << " satellite positions, worst " << worstPosition
                  << " m, clock " << worstClock * 1e9 << " ns\n";
    }
}

// ---- edge cases ---------------------------------------------------------------

TEST_F(NavFiles, LineEndsAndALastLineWithoutLineEndReadTheSame)
{
    const std::string unix = std::string(kHeader) + record(kRecord1) + record(kRecord3);
    std::string dos;
    for (char c : unix) {
        if (c == '\n')
            dos += '\r';
        dos += c;
    }
    std::string noFinalEol = unix;
    noFinalEol.pop_back();
    struct Case {
        const char* why;
        std::string text;
    } cases[] = {{"LF", unix}, {"CR LF", dos}, {"no line end after the last line", noFinalEol}};

    Epoch reference;
    read(reference, write("unix.nav", unix));
    ASSERT_EQ(EpochProbe::clocks(reference).size(), 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Epoch e;
        const std::string path = write("case.nav", c.text);
        read(e, path);
        EXPECT_EQ(e.WhatHappened, "100 end of " + path + " file reached! src:Epoch line:698\n");
        ASSERT_EQ(EpochProbe::clocks(e).size(), 2u) << "the last record is kept";
        for (std::size_t i = 0; i < 2; ++i)
            EXPECT_EQ(entryValues(e, i), entryValues(reference, i));
        EXPECT_FLOAT_EQ(EpochProbe::navVersion(e), 2.1f);
        EXPECT_FALSE(EpochProbe::longNavLine(e)) << "a CR does not make a line long";
    }
}

TEST_F(NavFiles, ExponentsInLowerCaseReadAsExponents)
{
    std::string lower = record(kRecord1);
    for (char& c : lower)
        if (c == 'D')
            c = 'd';
    Epoch upper, e;
    read(upper, write("upper.nav", std::string(kHeader) + record(kRecord1)));
    read(e, write("lower.nav", std::string(kHeader) + lower));
    ASSERT_EQ(EpochProbe::clocks(e).size(), 1u);
    EXPECT_EQ(entryValues(e, 0), entryValues(upper, 0));
    EXPECT_DOUBLE_EQ(EpochProbe::orbits(e)[0].GetRootA(), 5153.63647842);
}

TEST_F(NavFiles, NumbersAreReadInTheCLocaleWhateverTheHostLocale)
{
    // The window runs in a Ukrainian locale, whose decimal separator is a
    // comma: atof there reads "3.96D-04" as 3.
    const std::string comma = vandtest::commaLocale();
    if (comma.empty())
        GTEST_SKIP() << "no locale with a decimal comma is available";
    Epoch e;
    {
        vandtest::ScopedGlobalLocale host(comma);
        ASSERT_EQ(std::atof("0.5"), 0.0) << "the host locale should read a decimal comma";
        read(e, write("locale.nav", std::string(kHeader) + record(kRecord1)));
    }
    ASSERT_EQ(EpochProbe::clocks(e).size(), 1u) << e.WhatHappened;
    EXPECT_DOUBLE_EQ(EpochProbe::clocks(e)[0].GetAf0(), 3.966595977540e-04);
    EXPECT_DOUBLE_EQ(EpochProbe::orbits(e)[0].GetRootA(), 5153.63647842);
    EXPECT_DOUBLE_EQ(e.pAlm->getA0(), 1.1180e-08);
    EXPECT_FLOAT_EQ(EpochProbe::navVersion(e), 2.1f);
}

TEST_F(NavFiles, LongLinesRefuseOnlyTheirOwnFile)
{
    const std::string good = write("good.nav", std::string(kHeader) + record(kRecord1));
    std::string longRecord = record(kRecord3);
    longRecord.insert(longRecord.find('\n'), " x"); // line 1 of the record: 81 characters
    const std::string bad = write("long.nav", std::string(kHeader) + longRecord);

    Epoch e;
    read(e, bad);
    EXPECT_TRUE(EpochProbe::longNavLine(e));
    EXPECT_EQ(e.WhatHappened, "\n" + bad + ": More than 80 characters detected !");
    EXPECT_TRUE(EpochProbe::clocks(e).empty());
    EXPECT_FALSE(EpochProbe::navOpen(e));

    // The next file is judged by its own lines.
    read(e, good);
    EXPECT_FALSE(EpochProbe::longNavLine(e));
    EXPECT_EQ(EpochProbe::clocks(e).size(), 1u) << e.WhatHappened;
}

TEST_F(NavFiles, VersionsAndOpeningFailures)
{
    struct Case {
        const char* version; // columns 1-9
        bool accepted;
        const char* printed;
    } cases[] = {{"     2.10", true, ""},   {"     2.1 ", true, ""},    {"     2.11", true, ""},
                 {"     2   ", true, ""},   {"     2.00", true, ""},    {"     2.12", false, "2.12"},
                 {"     3.04", false, "3.04"}, {"         ", false, "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::string header = kHeader;
        header.replace(0, 9, c.version);
        const std::string path = write("v.nav", header + record(kRecord1));
        Epoch e;
        read(e, path);
        EXPECT_EQ(EpochProbe::clocks(e).size(), c.accepted ? 1u : 0u) << e.WhatHappened;
        if (!c.accepted) {
            EXPECT_EQ(e.WhatHappened, "\n" + path + ": Current NAV RINEX version is: " + c.printed +
                                          ". This program supports only 2.00, 2.10, 2.11 versions");
        }
    }

    // The record reader without a header read: version 0, the file not opened.
    Epoch fresh;
    const std::string path = write("x.nav", std::string(kHeader) + record(kRecord1));
    EXPECT_FALSE(fresh.parseRINEX2Ndata(path));
    EXPECT_EQ(fresh.WhatHappened, "\n" + path + ": Current NAV RINEX version is: 0. This program supports only "
                                                "2.00, 2.10, 2.11 versions");
    EXPECT_FALSE(EpochProbe::navOpen(fresh));

    // A file that does not exist.
    const std::string missing = (dir_ / "missing.nav").string();
    EXPECT_FALSE(fresh.parseRINEX2Nhead(missing));
    EXPECT_EQ(fresh.WhatHappened, "\n" + missing + ": readObsRINEXheader(): Can't open file: " + missing + " \n");

    // A good header of one file does not lend its version to another without one.
    Epoch e;
    read(e, path);
    std::string noVersion = kHeader;
    noVersion.erase(0, noVersion.find('\n') + 1);
    const std::string other = write("noversion.nav", noVersion + record(kRecord3));
    read(e, other);
    EXPECT_EQ(EpochProbe::clocks(e).size(), 1u) << "only the record of the first file";
}

TEST_F(NavFiles, DuplicatesAreTheSameSatelliteTimeAndWeek)
{
    // PRN 1 at the same second of the week, a week later: a different
    // ephemeris, stored; the same record again: dropped.
    std::vector<std::string> nextWeek = linesOf(kRecord1);
    nextWeek[0].replace(3, 8, "05  4  9");             // 2005-04-09, one week later
    nextWeek[5].replace(41, 19, " 1.317000000000D+03"); // GPS week 1317
    Epoch e;
    read(e, write("dup.nav", std::string(kHeader) + record(kRecord1) + record(nextWeek) + record(kRecord1)));
    ASSERT_EQ(EpochProbe::clocks(e).size(), 2u);
    EXPECT_EQ(EpochProbe::clocks(e)[0].Getwn(), 1316u);
    EXPECT_EQ(EpochProbe::clocks(e)[1].Getwn(), 1317u);
    EXPECT_EQ(EpochProbe::clocks(e)[0].GetToc(), EpochProbe::clocks(e)[1].GetToc());
    EXPECT_EQ(EpochProbe::clocks(e)[0].GetToc(), 6 * 86400.0 + 2 * 3600.0); // Saturday 02:00
}

TEST_F(NavFiles, FitIntervalIsReadWhereverLineEightHoldsIt)
{
    struct Case {
        const char* line8;
        unsigned fit;
        const char* why;
    } cases[] = {
        {"    5.195760000000D+05", 0, "transmission time only: not known"},
        {"    5.195760000000D+05 4.000000000000D+00", 4, "41 characters, as the converters write it"},
        {"    5.195760000000D+05 6.000000000000D+00 0.000000000000D+00 0.000000000000D+00", 6, "all four fields"},
        {"    5.195760000000D+05                   ", 0, "a blank field"},
    };
    // Each record follows one with a fit interval of 8 hours: nothing carries over.
    std::vector<std::string> eight = linesOf(kRecord3);
    eight[7] = "    5.112180000000D+05 8.000000000000D+00";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> lines = linesOf(kRecord1);
        lines[7] = c.line8;
        Epoch e;
        read(e, write("fit.nav", std::string(kHeader) + record(eight) + record(lines)));
        ASSERT_EQ(EpochProbe::orbits(e).size(), 2u) << e.WhatHappened;
        EXPECT_EQ(EpochProbe::orbits(e)[0].GetFitInterval(), 8u);
        EXPECT_EQ(EpochProbe::orbits(e)[1].GetFitInterval(), c.fit);
    }
}

TEST_F(NavFiles, SatelliteNumbersOutsideGpsAreSkippedAndShortLinesReadBlank)
{
    std::vector<std::string> bad = linesOf(kRecord1);
    std::string text = kHeader;
    for (const char* prn : {" 0", "33", "99", "-1"}) {
        bad[0].replace(0, 2, prn);
        text += record(bad);
    }
    text += record(kRecord3);
    // A record whose lines stop short of their fields: those fields read 0.
    text += " 5 05  4  2  0  0  0.0 1.0D-04\n    1.0D+00\n\n\n\n\n\n\n";
    Epoch e;
    read(e, write("prn.nav", text));
    ASSERT_EQ(EpochProbe::clocks(e).size(), 2u) << e.WhatHappened;
    EXPECT_EQ(EpochProbe::clocks(e)[0].GetPRN(), 3u);
    EXPECT_EQ(EpochProbe::clocks(e)[1].GetPRN(), 5u);
    EXPECT_EQ(EpochProbe::clocks(e)[1].GetAf0(), 1.0e-4);
    EXPECT_EQ(EpochProbe::clocks(e)[1].GetAf1(), 0.0);
    EXPECT_EQ(EpochProbe::orbits(e)[1].GetIODE(), 1u);
    EXPECT_EQ(EpochProbe::orbits(e)[1].GetRootA(), 0.0);
}

TEST_F(NavFiles, ARecordCutShortIsDroppedAndTheOthersKept)
{
    std::string text = std::string(kHeader) + record(kRecord1);
    for (int i = 0; i < 5; ++i)
        text += std::string(kRecord3[i]) + "\n";
    Epoch e;
    const std::string path = write("cut.nav", text);
    read(e, path);
    EXPECT_EQ(EpochProbe::clocks(e).size(), 1u);
    EXPECT_EQ(e.WhatHappened, "100 end of " + path + " file reached! src:Epoch line:698\n");

    // A negative ionosphere coefficient keeps its sign; the header's
    // DELTA-UTC fields are read as the record table says.
    EXPECT_DOUBLE_EQ(e.pAlm->getA2(), -5.96e-08);
    EXPECT_DOUBLE_EQ(e.pAlm->getUTCA0(), -2.793967723850e-09);
    EXPECT_DOUBLE_EQ(e.pAlm->getUTCA1(), -5.329070518200e-15);
    EXPECT_EQ(e.pAlm->getT(), 61440.0);
    EXPECT_EQ(e.pAlm->getW(), 1061.0);
    EXPECT_EQ(e.pAlm->getLeapSeconds(), 13u);
}
