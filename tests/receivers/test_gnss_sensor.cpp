// The converters' common base: fixed header records, RINEX navigation
// numbers and records, signal digits, output names and safe file writing.
#include "receivers/GNSSSensor.h"
#include "TestData.h"
#include "UbxSohLogs.h"
#include "ProcessRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <locale>
#include <sstream>

using namespace VANDREL;
namespace fs = std::filesystem;

namespace {

// std::getline drops the line end and yields no empty last entry for a closing newline, so a file
// of n complete navigation records gives exactly 8 * n strings. The record counts below rest on
// that.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        out.push_back(l);
    return out;
}

// Reads one 19-column field that starts at the 0-based column col. Fields follow each other every
// 19 columns: from 22 on the first line of a record (22, 41, 60) and from 3 on the others (3, 22,
// 41, 60).
double navNumber(const std::string& line, std::size_t col)
{
    std::string s = line.substr(col, 19);
    // std::stod knows only E as exponent letter. Left as it is, " 6.048000000000D+05" would stop
    // at the D and read as 6.048 instead of 604800.
    for (char& c : s)
        if (c == 'D')
            c = 'E';
    return std::stod(s);
}

// A decimal comma, as the window's Ukrainian locale has.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return ' '; }
    // The character of value 3 asks for groups of three digits, so a number streamed under this
    // locale gets blanks inside as well as a comma: 1234567.25 turns into 1 234 567,25.
    std::string do_grouping() const override { return "\3"; }
};

} // namespace

// Checks the records as a newly constructed sensor holds them. Some are whole 80-column lines;
// others lack their leading columns, which the caller puts in front, so their sizes and label
// positions are checked against the columns still to come.
TEST(GNSSSensorHeader, FixedRecordsAreEightyColumnsWithTheirLabel)
{
    GNSSSensor s;
    struct Case {
        // Points into the sensor s, which therefore has to outlive the table.
        const std::string* record;
        const char* label;
        // True for the records stored with their own newline. Code that writes such a record must
        // not add another, and code that writes the rest has to.
        bool lineEnd;
    } cases[] = {
        {&s.RINEX_VERSION_TYPE, "RINEX VERSION / TYPE", false},
        {&s.RINEX_VERSION_TYPE_NAV, "RINEX VERSION / TYPE", false},
        {&s.PGM_RUNBY_DATE, "PGM / RUN BY / DATE", false},
        {&s.END_OF_HEADER, "END OF HEADER", false},
        {&s.COMMENT_CHECK_N_REL, "COMMENT", false},
        {&s.OBSERVER_AGENCY, "OBSERVER / AGENCY", false},
        {&s.NOW_ON_KIN, "COMMENT", false},
        {&s.START_NEW_SITE, "COMMENT", false},
        {&s.IonAlpha, "COMMENT", true},
        {&s.IonBetha, "COMMENT", true},
        {&s.UTCdata, "COMMENT", true},
        {&s.LeapSeconds, "COMMENT", true},
        {&s.RAW_DATA_INTERPOLATED, "COMMENT", true},
    };
    for (const Case& c : cases) {
        std::string r = *c.record;
        // The newline does not count towards the 80 columns, so it is taken off before measuring.
        // The ASSERT stops the test on an empty record, for which back() and pop_back() would be
        // undefined.
        if (c.lineEnd) {
            ASSERT_FALSE(r.empty());
            EXPECT_EQ(r.back(), '\n') << r;
            r.pop_back();
        }
        ASSERT_EQ(r.size(), 80u) << r;
        // The label fills columns 60 to 79 and is padded with blanks to 20, so a record with
        // trailing blanks trimmed would fail.
        EXPECT_EQ(r.substr(60), GNSSSensor::textField(c.label, 20)) << r;
    }
    EXPECT_EQ(s.PGM_RUNBY_DATE.substr(0, 40), "VandrelTools 2.05   -unspecified-       ");
    EXPECT_EQ(s.IonAlpha.substr(0, 25), "no Ion Alpha data found !");
    EXPECT_EQ(s.COMMENT_FULL_PT_DESC, "COMMENT             ");
    // A RINEX 2 event line: 28 blank columns where the epoch time would stand, the one-digit event
    // flag, then a three-column count of the header records that follow. Here flag 2 announces 1
    // record; the next one has flag 3 and announces 6.
    EXPECT_EQ(s.START_MOVING_ANTENNA, std::string(28, ' ') + "2  1");
    EXPECT_EQ(s.NEW_SITE_OCCUPATION, std::string(28, ' ') + "3  6");
    // With the label at column 40 and 60 columns in all, 20 columns of text go in front: 20 + 60 =
    // 80, and the label moves to column 60 where a header line needs it.
    EXPECT_EQ(s.MARKER_NAME.size(), 60u);
    EXPECT_EQ(s.MARKER_NAME.substr(40), "MARKER NAME         ");
    EXPECT_EQ(s.MARKER_NUMBER.substr(40), "MARKER NUMBER       ");
    // 14 columns of antenna height go in front of it.
    EXPECT_EQ(s.ANTENNA_DELTA_H_E_N.size(), 66u);
    // Two 14-column offsets with four decimals. With the height in front they end at column 42,
    // and the label at 46 + 14 = 60.
    EXPECT_EQ(s.ANTENNA_DELTA_H_E_N.substr(0, 28), "        0.0000        0.0000");
    EXPECT_EQ(s.ANTENNA_DELTA_H_E_N.substr(46), "ANTENNA: DELTA H/E/N");
    EXPECT_FALSE(s.posFound || s.ephFound || s.mesFound);
    // Zero is also a valid clock time, the start of the week.
    // EachSatelliteAndClockTimeIsWrittenOnce therefore checks that an ephemeris with toc 0 is
    // written by a sensor in this initial state.
    for (double toc : s.TOC)
        EXPECT_EQ(toc, 0.0);
}

// The address is set for the class, not for one object, and shows in the record of a sensor
// constructed afterwards. Each check therefore builds a new sensor in its own scope after the
// call.
TEST(GNSSSensorHeader, VisitCommentCarriesTheConfiguredAddress)
{
    {
        GNSSSensor s;
        EXPECT_EQ(s.COMMENT_CHECK_N_REL.substr(0, 12), " ->   visit ");
        // Layout of the record: 12 columns of lead text, 44 of address, 4 of closing text and the
        // 20-column label, 80 together.
        EXPECT_EQ(s.COMMENT_CHECK_N_REL.substr(12, 44), GNSSSensor::textField(GNSSSensor::kDefaultWebAddress, 44));
        EXPECT_EQ(s.COMMENT_CHECK_N_REL.substr(56, 4), "<-  ");
    }
    GNSSSensor::setWebAddress("https://example.org/a");
    {
        GNSSSensor s;
        EXPECT_EQ(s.COMMENT_CHECK_N_REL.substr(12, 44), GNSSSensor::textField("https://example.org/a", 44));
        EXPECT_EQ(s.COMMENT_CHECK_N_REL.size(), 80u);
    }
    // A long address is cut at column 56; the record keeps its layout.
    GNSSSensor::setWebAddress(std::string(70, 'x'));
    {
        GNSSSensor s;
        // Of the 70 characters 44 remain, in columns 12 to 55, and the closing arrow still starts
        // at column 56.
        EXPECT_EQ(s.COMMENT_CHECK_N_REL.substr(12, 46), std::string(44, 'x') + "<-");
        EXPECT_EQ(s.COMMENT_CHECK_N_REL.size(), 80u);
    }
    // The setting outlives this test, so the default is put back for other tests in the same
    // process. Only EXPECT checks stand above, so a failed one does not skip this line.
    GNSSSensor::setWebAddress(GNSSSensor::kDefaultWebAddress);
}

TEST(GNSSSensorNumbers, NavigationNumbersAreFortranDWithSignedExponent)
{
    GNSSSensor s;
    struct Case {
        double v;
        // wd is one more than the number of characters produced: 20 gives the 19 columns of a
        // navigation field, and 13 gives 12.
        int wd, prec;
        const char* expected;
        const char* why;
    } cases[] = {
        {1.5, 20, 12, " 1.500000000000D+00", "positive starts with a blank"},
        {-3.0517578125e-05, 20, 12, "-3.051757812500D-05", "negative fills all 19 columns"},
        {0.0, 20, 12, " 0.000000000000D+00", "zero has exponent +00"},
        {0.5, 20, 12, " 5.000000000000D-01", "exponent sign always written"},
        {2.0, 20, 12, " 2.000000000000D+00", "small integer"},
        {1.1176e-08, 13, 4, "  1.1176D-08", "D12.4 form"},
        {604800.0, 20, 12, " 6.048000000000D+05", "time of week"},
    };
    for (const Case& c : cases) {
        std::string out;
        // Rows with 20 and 12 go through the call without width and precision, which checks the
        // default arguments too.
        if (c.wd == 20 && c.prec == 12)
            s.floatToRINAVstring(c.v, out);
        else
            s.floatToRINAVstring(c.v, out, c.wd, c.prec);
        EXPECT_EQ(out, c.expected) << c.why;
    }
}

TEST(GNSSSensorNumbers, NumbersIgnoreTheProcessLocale)
{
    // The global locale is what newly constructed streams take up, so it has to change before the
    // sensor and any stream inside it are created. The std::locale object owns the new facet and
    // deletes it.
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    GNSSSensor s;
    std::string nav;
    s.floatToRINAVstring(-1.25, nav);
    EXPECT_EQ(nav, "-1.250000000000D+00");
    EXPECT_EQ(GNSSSensor::fixedField(1234567.25, 14, 3), "   1234567.250");
    EXPECT_EQ(GNSSSensor::intField(12345, 6), " 12345");
    EXPECT_DOUBLE_EQ(GNSSSensor::parseCDecimal("1.5"), 1.5);
    // Left in place, the comma locale would reach the streams of later tests. The checks above do
    // not return early, so the old locale comes back even when one fails.
    std::locale::global(saved);
}

// A comma is read as the decimal point only after a digit and when no point came before it. Text
// without a number gives 0.0, so a caller cannot tell "abc" or an empty field from a typed zero.
TEST(GNSSSensorNumbers, AntennaHeightTextReadsAsCDecimal)
{
    struct Case {
        const char* text;
        double expected;
        const char* why;
    } cases[] = {
        {"1.5", 1.5, "plain"},
        {"  0.125", 0.125, "leading blanks"},
        {"+2", 2.0, "explicit plus"},
        {"-0.3", -0.3, "negative"},
        {"1,5", 1.5, "a decimal comma typed in a comma locale"},
        {"1,5,7", 1.5, "only the first comma counts"},
        {"1.5,7", 1.5, "a comma after a decimal point ends the number"},
        {",5", 0.0, "a comma without a leading digit is no number"},
        {"abc", 0.0, "no number"},
        {"", 0.0, "empty"},
        {"2.5m", 2.5, "trailing unit ignored"},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(GNSSSensor::parseCDecimal(c.text), c.expected) << c.why;
}

// The bands are 6 dB-Hz wide: the digit is sn / 6 in whole numbers, held between 1 and 9. So 17
// gives 2, 18 gives 3 and 54 gives 9, while 127 would give 21 and is cut to 9. The cases sit
// mostly on both sides of a band edge, where a wrong comparison shows.
TEST(GNSSSensorNumbers, SignalDigitFollowsTheDbHzBands)
{
    GNSSSensor s;
    const struct {
        short sn;
        unsigned short digit;
    } cases[] = {{-5, 1}, {0, 1}, {11, 1}, {12, 2}, {17, 2}, {18, 3}, {23, 3}, {24, 4}, {30, 5},
                 {36, 6}, {41, 6}, {42, 7}, {47, 7}, {48, 8}, {53, 8}, {54, 9}, {127, 9}};
    for (const auto& c : cases)
        EXPECT_EQ(s.snrOneToNine(c.sn), c.digit) << "sn " << c.sn;
}

TEST(GNSSSensorNumbers, BigEndianLongAndCrc24q)
{
    GNSSSensor s;
    // The first two bytes do not belong to the number. They make a read that ignores the offset
    // give another value.
    char b[] = {'\x00', '\x7F', '\xFF', '\xFF', '\xFE', '\x01'};
    long v = 0;
    s.arrayToLong(b, 2, v);
    // The four bytes are a signed 32-bit number. Where long has 64 bits the sign must be extended,
    // or FF FF FE 01 would come out as 4294966785 instead of -511.
    EXPECT_EQ(v, -511); // FF FF FE 01
    char m[] = {'\xFF', '\xFF', '\xFF', '\xFE'};
    s.arrayToLong(m, 0, v);
    EXPECT_EQ(v, -2);

    // Published check value: CRC-24Q of "123456789" is 0xCDE703. The register
    // holds it in bits 31..8 after the frame and three zero bytes.
    char frame[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', 0, 0, 0};
    // The caller owns the register and has to start it at zero, because the function works on
    // through the pointer.
    unsigned long reg = 0;
    s.crc24qPTR(frame, sizeof frame, &reg);
    // The mask keeps 24 bits; unsigned long may be wider than 32 bits, and whatever stands above
    // bit 31 is no part of the checksum.
    EXPECT_EQ((reg >> 8) & 0xFFFFFF, 0xCDE703u);
}

// Only a dot after the last slash or backslash starts an extension, so dots in folder names are
// left alone. The new extension is the two year digits and the kind letter. A path equal to the
// log is refused because writing the output would replace the input.
TEST(GNSSSensorNames, OutputNameReplacesTheExtensionOfTheBaseName)
{
    struct Case {
        const char* log;
        const char* yy;
        char kind;
        bool ok;
        const char* expected;
        const char* why;
    } cases[] = {
        {"/data/site.20Y", "20", 'o', true, "/data/site.20o", "usual log"},
        {"/data/site.20Y", "20", 'n', true, "/data/site.20n", "navigation file"},
        {"site.ubx", "09", 'o', true, "site.09o", "no folder"},
        {"/data.v2/site", "20", 'o', true, "/data.v2/site.20o", "dot in a folder, none in the name"},
        {"/a.b/c.d/log", "10", 'n', true, "/a.b/c.d/log.10n", "dots only in folders"},
        {"a.b", "09", 'n', true, "a.09n", "short extension"},
        {"x", "99", 'o', true, "x.99o", "one-letter name"},
        {"log.ubxraw", "20", 'o', true, "log.20o", "long extension replaced whole"},
        {"site.", "20", 'o', true, "site.20o", "empty extension"},
        {"C:\\gps\\v1.0\\site", "20", 'o', true, "C:\\gps\\v1.0\\site.20o", "Windows folders with dots"},
        {"/data/site.20o", "20", 'o', false, "", "output would be the log itself"},
        {"/data/", "20", 'o', false, "", "no file name"},
        {"", "20", 'o', false, "", "empty path"},
        {"/data/site.20Y", "2", 'o', false, "", "year digits missing"},
        {"/data/site.20Y", "2x", 'o', false, "", "year digits not digits"},
    };
    for (const Case& c : cases) {
        // Filled beforehand so that a refused name is seen to clear the result, not just to leave
        // it untouched.
        std::string out = "junk";
        EXPECT_EQ(GNSSSensor::rinexFileName(c.log, c.yy, c.kind, out), c.ok) << c.why;
        EXPECT_EQ(out, c.expected) << c.why;
    }
}

// This overload gets the year digits from the TimeOfFirstObs record, so that record has to be set
// first; until then it returns false.
TEST(GNSSSensorNames, OutputNameTakesYearFromTimeOfFirstObs)
{
    GNSSSensor s;
    std::string out;
    EXPECT_FALSE(s.rinexFileName("/d/site.ubx", 'o', out)) << "no first observation yet";
    s.TimeOfFirstObs = "  2020    12     1     0     0    0.0000000     GPS         TIME OF FIRST OBS   \n";
    ASSERT_TRUE(s.rinexFileName("/d/site.ubx", 'o', out));
    EXPECT_EQ(out, "/d/site.20o");
}

TEST(GNSSSensorFiles, FileIsReplacedOnlyWhenCompletelyWritten)
{
    const fs::path dir = vandtest::makeTempDir("vand_gnss_sensor_files");
    const std::string target = (dir / "site.20o").string();
    vandtest::writeFile(target, {'o', 'l', 'd'});

    GNSSSensor s;
    ASSERT_TRUE(s.openRinexFile(target));
    s.fout << "new";
    // What goes to fout lands under a temporary name, and the target changes only when
    // closeRinexFile succeeds.
    EXPECT_EQ(vandtest::readText(target), "old") << "old file kept while writing";
    s.abandonRinexFile();
    EXPECT_EQ(vandtest::readText(target), "old") << "abandoned write leaves the old file";

    // The same sensor can open the same target again after an abandoned write, and nothing of that
    // write remains in the result.
    ASSERT_TRUE(s.openRinexFile(target));
    s.fout << "new";
    EXPECT_TRUE(s.closeRinexFile());
    EXPECT_EQ(vandtest::readText(target), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary left";

    EXPECT_FALSE(s.openRinexFile((dir / "missing" / "x.20o").string())) << "folder does not exist";
    // The failed open above leaves no file open, so closing reports false instead of a success for
    // nothing written.
    EXPECT_FALSE(s.closeRinexFile()) << "nothing open";
    fs::remove_all(dir);
}

TEST(GNSSSensorFiles, WriteErrorReportsFalse)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "/dev/full missing";
    // A file whose every write fails: the temporary name is a link to /dev/full.
    const fs::path dir = vandtest::makeTempDir("vand_gnss_sensor_full");
    const std::string target = (dir / "site.20n").string();
    // The link has to carry exactly the temporary name the sensor uses for this target. Under
    // another name the sensor would write an ordinary file and the close would succeed.
    fs::create_symlink("/dev/full", target + ".vandtmp");
    GNSSSensor s;
    ASSERT_TRUE(s.openRinexFile(target));
    // Some 800 kB is far more than a stream usually buffers, so writes already fail inside the
    // loop. The stream swallows those errors, and closeRinexFile is where they must come out.
    for (int i = 0; i < 10000; ++i)
        s.fout << "0123456789012345678901234567890123456789012345678901234567890123456789012345678\n";
    EXPECT_FALSE(s.closeRinexFile());
    EXPECT_FALSE(fs::exists(target));
    fs::remove_all(dir);
}

TEST(GNSSSensorFiles, OnlyAWritableRegularFileIsReplaced)
{
    // The rename would replace any file of the folder, whatever its mode;
    // what opening it for writing would refuse is refused, also for root.
    const fs::path dir = vandtest::makeTempDir("vand_gnss_sensor_modes");
    const struct Case {
        const char* name;
        // Brings the target into the state under test before the sensor opens it.
        std::function<void(const fs::path&)> make;
        bool replaced;
        const char* why;
    } cases[] = {
        {"none.20o", [](const fs::path&) {}, true, "no file of that name"},
        {"rw.20o", [](const fs::path& p) { vandtest::writeFile(p.string(), {'o'}); }, true, "a writable file"},
        {"ro.20o",
         [](const fs::path& p) {
             // The content is written first, since an ordinary user could not write the file once
             // its mode is read-only.
             vandtest::writeFile(p.string(), {'o'});
             fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         false, "mode 0444"},
        {"dir.20o", [](const fs::path& p) { fs::create_directory(p); }, false, "a folder"},
        {"link.20o",
         [&](const fs::path& p) {
             vandtest::writeFile((dir / "ro-target").string(), {'o'});
             fs::permissions(dir / "ro-target", fs::perms::owner_read);
             // The mode that counts is that of the file the link leads to, as it would be when
             // opening the link for writing.
             fs::create_symlink(dir / "ro-target", p);
         },
         false, "a link to a write-protected file"},
        {"dangling.20o", [&](const fs::path& p) { fs::create_symlink(dir / "nothing", p); }, true,
         "a link to no file"},
    };
    for (const Case& c : cases) {
        const fs::path target = dir / c.name;
        c.make(target);
        GNSSSensor s;
        const bool opened = s.openRinexFile(target.string());
        EXPECT_EQ(opened, c.replaced) << c.why;
        if (opened) {
            s.fout << "new";
            EXPECT_TRUE(s.closeRinexFile()) << c.why;
            EXPECT_EQ(vandtest::readText(target.string()), "new") << c.why;
        }
        // Checked for refused targets too: a refusal must leave no temporary file behind.
        EXPECT_FALSE(fs::exists(AtomicFile::temporaryName(target.string()))) << c.why;
    }
    fs::remove_all(dir);
}

// finishRinexFile completes a file but holds it under its temporary name, which frees the sensor
// to open the next one. putRinexFilesInPlace then moves all held files to their targets, or
// discards them all when told the conversion is incomplete or when a target cannot be replaced.
TEST(GNSSSensorFiles, HeldFilesReplaceTheirTargetsTogetherOrNotAtAll)
{
    const fs::path dir = vandtest::makeTempDir("vand_gnss_sensor_held");
    const std::string targets[2] = {(dir / "site.20o").string(), (dir / "site.20n").string()};
    const struct Case {
        bool complete;
        int lockedAfterWriting; // target made write-protected once both are held, -1 none
        bool replaced;
        const char* why;
    } cases[] = {
        {true, -1, true, "both complete"},
        {false, -1, false, "the conversion failed after both were written"},
        {true, 1, false, "the second target became write-protected while they were written"},
        {true, 0, false, "the first target became write-protected while they were written"},
    };
    for (const Case& c : cases) {
        for (const std::string& t : targets) {
            // An earlier case may have left the target read-only, and writing to it would then
            // fail. Removing it needs only write permission on the folder.
            fs::remove(t);
            vandtest::writeFile(t, {'o', 'l', 'd'});
        }
        GNSSSensor s;
        for (const std::string& t : targets) {
            ASSERT_TRUE(s.openRinexFile(t)) << c.why;
            s.fout << "new";
            ASSERT_TRUE(s.finishRinexFile()) << c.why;
            EXPECT_EQ(vandtest::readText(t), "old") << c.why << ": held, not yet in place";
        }
        // The protection comes after both opens succeeded, so the check made on opening cannot
        // catch it. With index 1 the first target is still writable, yet it has to keep its old
        // content as well.
        if (c.lockedAfterWriting >= 0)
            fs::permissions(targets[c.lockedAfterWriting], fs::perms::owner_read);
        EXPECT_EQ(s.putRinexFilesInPlace(c.complete), c.replaced) << c.why;
        for (const std::string& t : targets) {
            EXPECT_EQ(vandtest::readText(t), c.replaced ? "new" : "old") << c.why << ": " << t;
            EXPECT_FALSE(fs::exists(AtomicFile::temporaryName(t))) << c.why;
        }
    }
    fs::remove_all(dir);
}

// Broadcast ephemerides of the real navigation file, sent through the
// subframe layout and written back: every value agrees with the file within
// its broadcast resolution.
TEST(GNSSSensorNavigation, RecordsFromRealEphemeridesMatchTheSourceFile)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    const auto ephs = vandtest::readBroadcastEphemerides(vandtest::dataPath("rinex/brdc1820.10n"));
    ASSERT_GT(ephs.size(), 100u);
    const fs::path dir = vandtest::makeTempDir("vand_gnss_sensor_nav");
    const std::string path = (dir / "x.10n").string();
    GNSSSensor s;
    // The broadcast carries only the week modulo 1024, 566 for week 1590. The observation week set
    // here tells which cycle it belongs to.
    s.GPSweek = static_cast<std::uint16_t>(ephs[0].week);
    ASSERT_TRUE(s.openRinexFile(path));
    const std::size_t n = 12;
    for (std::size_t i = 0; i < n; ++i) {
        RawEphem raw;
        raw.SvId = static_cast<unsigned short>(ephs[i].prn);
        vandtest::encodeSubframeBytes(ephs[i], raw.byte);
        // A satellite with a clock time already written is skipped, so the count of 8 * n lines
        // below also needs the first 12 entries of the file to differ in satellite or clock time.
        s.parseAndWriteEphemeris(raw);
    }
    ASSERT_TRUE(s.closeRinexFile());
    const auto l = lines(vandtest::readText(path));
    ASSERT_EQ(l.size(), 8 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& e = ephs[i];
        const std::string* r = &l[8 * i];
        SCOPED_TRACE("PRN " + std::to_string(e.prn));
        EXPECT_EQ(std::stoi(r[0].substr(0, 2)), e.prn);
        EXPECT_EQ(r[0].substr(2, 9), " 10  7  1") << "2010 day 182";
        // 2 columns of satellite number, 20 of clock time and three 19-column numbers: 22 + 57 =
        // 79.
        EXPECT_EQ(r[0].size(), 79u);
        // The tolerance is one step of the broadcast integer, 2^-31 s for af0. Whole numbers such
        // as iode and toe pass through unchanged and are compared with tolerance 0.
        EXPECT_NEAR(navNumber(r[0], 22), e.af0, std::ldexp(1.0, -31));
        EXPECT_NEAR(navNumber(r[0], 41), e.af1, std::ldexp(1.0, -43));
        EXPECT_NEAR(navNumber(r[1], 3), e.iode, 0.0);
        EXPECT_NEAR(navNumber(r[1], 22), e.crs, std::ldexp(1.0, -5));
        // Angles are sent in semicircles with a step of 2^-31, which is about 1.5e-9 rad, just
        // inside this tolerance.
        EXPECT_NEAR(navNumber(r[1], 60), e.m0, 2e-9);
        EXPECT_NEAR(navNumber(r[2], 22), e.e, std::ldexp(1.0, -33));
        EXPECT_NEAR(navNumber(r[2], 60), e.sqrtA, std::ldexp(1.0, -19));
        EXPECT_NEAR(navNumber(r[3], 3), e.toe, 0.0);
        EXPECT_NEAR(navNumber(r[3], 41), e.omega0, 2e-9);
        EXPECT_NEAR(navNumber(r[4], 3), e.i0, 2e-9);
        EXPECT_NEAR(navNumber(r[4], 60), e.omegaDot, 1e-15);
        EXPECT_EQ(navNumber(r[5], 41), e.weekField) << "full week 1590";
        EXPECT_NEAR(navNumber(r[6], 22), e.health, 0.0);
        EXPECT_NEAR(navNumber(r[6], 41), e.tgd, std::ldexp(1.0, -31));
        EXPECT_NEAR(navNumber(r[6], 60), e.iodc, 0.0);
        EXPECT_EQ(r[7].size(), 41u) << "two fields only on the last line";
    }
    fs::remove_all(dir);
}

TEST(GNSSSensorNavigation, EachSatelliteAndClockTimeIsWrittenOnce)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    auto ephs = vandtest::readBroadcastEphemerides(vandtest::dataPath("rinex/brdc1820.10n"));
    const fs::path dir = vandtest::makeTempDir("vand_gnss_sensor_once");
    const std::string path = (dir / "x.10n").string();
    GNSSSensor s;
    ASSERT_TRUE(s.openRinexFile(path));
    // Takes the ephemeris by value and sends it through the subframe bytes, so the checks cover
    // decoding as well as the test for repeats.
    auto write = [&](vandtest::BroadcastEph e) {
        RawEphem raw;
        raw.SvId = static_cast<unsigned short>(e.prn);
        vandtest::encodeSubframeBytes(e, raw.byte);
        s.parseAndWriteEphemeris(raw);
    };
    vandtest::BroadcastEph e = ephs[0];
    write(e);
    write(e); // repeated: nothing
    e.toc += 7200;
    e.toe += 7200;
    write(e); // new clock time: a second record
    std::size_t other = 1;
    // Looks for another satellite, so that the toc 0 record is the first of its satellite and is
    // compared with the initial state, not with a clock time written above.
    while (ephs[other].prn == ephs[0].prn || ephs[other].prn == ephs[2].prn)
        ++other;
    vandtest::BroadcastEph weekStart = ephs[other];
    weekStart.toc = 0.0; // clock epoch at the start of the week is still written
    write(weekStart);
    vandtest::BroadcastEph bad = ephs[2];
    bad.prn = 40;
    write(bad); // no GPS satellite number: not written
    bad.prn = 0;
    write(bad);
    ASSERT_TRUE(s.closeRinexFile());
    const auto l = lines(vandtest::readText(path));
    // Three records of 8 lines: the first ephemeris, its renewal and the one with toc 0. The
    // repeat and the two bad satellite numbers add nothing.
    ASSERT_EQ(l.size(), 24u);
    EXPECT_EQ(l[16].substr(0, 22), GNSSSensor::intField(weekStart.prn, 2) + " 10  6 27  0  0  0.0")
        << "toc 0 of week 1590 is Sunday 27 June 2010";
    fs::remove_all(dir);
}

// The full week is the one nearest to the observation week among those with the same remainder
// modulo 1024. Week 2100 is sent as 52, which could be 52, 1076 or 2100; next to reference week
// 2101 it becomes 2100.
TEST(GNSSSensorNavigation, BroadcastWeekIsResolvedNextToTheObservationWeek)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    const auto ephs = vandtest::readBroadcastEphemerides(vandtest::dataPath("rinex/brdc1820.10n"));
    struct Case {
        int week;          // week the satellite was in
        int referenceWeek; // week of the observations
        const char* date;  // date of a toc 345600 s into that week
        const char* why;
    } cases[] = {
        {1590, 1590, " 10  7  1", "2010 data: week 10-bit + 1024"},
        {1023, 1023, " 99  8 19", "last week before the first roll-over"},
        {2047, 2046, " 19  4  4", "last week before the second roll-over"},
        {2048, 2048, " 19  4 11", "week 0 of the third cycle is 2048, not 1024"},
        {2100, 2101, " 20  4  9", "2020: one week apart from the observations"},
    };
    for (const Case& c : cases) {
        const fs::path dir = vandtest::makeTempDir("vand_gnss_sensor_week");
        const std::string path = (dir / "x.20n").string();
        // A new sensor for each case, because all cases use the same satellite and clock time and
        // a sensor that had written one would take the next for a repeat.
        GNSSSensor s;
        s.GPSweek = static_cast<std::uint16_t>(c.referenceWeek);
        ASSERT_TRUE(s.openRinexFile(path));
        vandtest::BroadcastEph e = ephs[0];
        e.week = c.week;
        // 345600 s is four whole days, so the expected date is the fifth day of the week, counted
        // from Sunday.
        e.toc = 345600.0;
        e.toe = 345600.0;
        RawEphem raw;
        raw.SvId = static_cast<unsigned short>(e.prn);
        vandtest::encodeSubframeBytes(e, raw.byte);
        s.parseAndWriteEphemeris(raw);
        ASSERT_TRUE(s.closeRinexFile());
        const auto l = lines(vandtest::readText(path));
        ASSERT_EQ(l.size(), 8u);
        EXPECT_EQ(l[0].substr(2, 9), c.date) << c.why;
        EXPECT_EQ(navNumber(l[5], 41), c.week) << c.why;
        fs::remove_all(dir);
    }
}

// parseEphemeris collects ephemerides in memory and needs no open file. It fills two lists side by
// side, satellites and orbits, which have to keep the same length.
TEST(GNSSSensorEphemerisLists, KeepsOneEntryPerSatelliteAndClockTime)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    const auto ephs = vandtest::readBroadcastEphemerides(vandtest::dataPath("rinex/brdc1820.10n"));
    GNSSSensor s;
    auto keep = [&](const vandtest::BroadcastEph& e, int prn) {
        RawEphem raw;
        // The satellite number travels in SvId, outside the subframe bytes, so the same ephemeris
        // can stand for two satellites here.
        raw.SvId = static_cast<unsigned short>(prn);
        vandtest::encodeSubframeBytes(e, raw.byte);
        s.parseEphemeris(raw);
    };
    keep(ephs[0], 5);
    keep(ephs[0], 6); // same clock time, other satellite: kept
    keep(ephs[0], 5); // same satellite and clock time: not kept again
    EXPECT_EQ(s.getGPSsatVec().size(), 2u);
    EXPECT_EQ(s.getSatOrbitVec().size(), 2u);
    // Entries stay in the order of arrival: satellite 5 at index 0, satellite 6 at index 1.
    EXPECT_EQ(s.getGPSsatVec()[1].GetPRN(), 6);
    s.clearSatAndOrbVector();
    EXPECT_TRUE(s.getGPSsatVec().empty());
    EXPECT_TRUE(s.getSatOrbitVec().empty());
}
