// Log files of the maker's receiver to RINEX 2.10: message search, header,
// epochs and events of the survey kinds, navigation file, faulty logs and
// file handling. Logs come from the receiver simulator; positions are checked
// with RTKLIB's rnx2rtkp.
#include "ConverterFaults.h"
#include "RinexCheck.h"
#include "TestData.h"
#include "ZiduvidSimulator.h"

#include "receivers/ziduvid/Ziduvid.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro of its own, while Clang answers through
// __has_feature. Both roads end in this one name, which the rest of the file tests.
#define VAND_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in an #if of its own, because a preprocessor that lacks __has_feature
// could not parse the call if it shared a line with the defined() check.
#define VAND_UNDER_ASAN 1
#endif
#endif
#if defined(VAND_UNDER_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

#include <cmath>
#include <cstdlib>
#include <clocale>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <random>
#include <set>

using namespace zidsim;
namespace fs = std::filesystem;

namespace {

// Loads the broadcast file on the first call and hands the same object to later callers, so the
// file is parsed once per test process. It is returned const because the tests share it: one that
// needs another date copies it first and shifts the copy with shiftSeconds or shiftWeeks. Callers
// check that the data file exists with VAND_REQUIRE_DATA before they come here.
const zidsim::NavFile& brdc()
{
    static zidsim::NavFile nav = [] {
        zidsim::NavFile n;
        n.load(vandtest::dataPath("rinex/brdc1820.10n"));
        return n;
    }();
    return nav;
}

// Owns a scratch directory for one scope and deletes it with its contents at the end, also when an
// ASSERT leaves the test early. Pass it by reference, as the functions here do: a copy would
// delete the directory as soon as the copy died.
struct Dir {
    std::string path;
    explicit Dir(const std::string& tag) : path(rinexcheck::freshDir(tag)) {}
    ~Dir()
    {
        // The error_code overload reports a failed removal through ec instead of throwing. An
        // exception that left a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // The name may hold a subfolder, as in "x.y/RAWLOG", since the parts are joined as plain text.
    // The subfolder itself has to be created by the caller.
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

void writeBytes(const std::string& path, const std::string& bytes)
{
    // Binary mode keeps 0x0A and 0x0D bytes of a message as they are, and trunc removes the tail
    // of a longer log written under the same name by an earlier case. The stream closes on return,
    // so a reader opened next sees all bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The lines the converter has logged so far. The path is relative, so the file lies in the working
// directory and gathers the failures of each conversion run there. A test that counts lines calls
// clearErrorLog first.
std::vector<std::string> errorLog()
{
    return rinexcheck::readLines("error.log");
}

void clearErrorLog()
{
    // A log that does not exist yet is the normal case, and the error_code form passes over it
    // without throwing.
    std::error_code ec;
    fs::remove("error.log", ec);
}

// Straight-line distance between two earth-centred positions, in metres when both are in metres.
// The tests compare it with their position tolerances.
double dist(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Epoch time text "yyyy/mm/dd hh:mm:ss.sss" of a GPS time, as rnx2rtkp prints it.
std::string rtklibTime(int week, double tow)
{
    // calendarOf turns week and seconds into a date, and the text must match rnx2rtkp's output
    // character by character because the tests compare strings. "%06.3f" counts the point and the
    // decimals in its width of six, so 5.137 s becomes "05.137".
    Calendar c = calendarOf(week, tow);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%06.3f", c.year, c.month, c.day, c.hour, c.minute,
                  c.second);
    return buf;
}

// RINEX signal strength digit from dB-Hz (RINEX 2.10 section 5.7, 6 dB steps).
int expectedSsi(int cnr)
{
    // This limit must be tested before the division. Integer division cuts towards zero, so 11
    // would give (11 - 12) / 6 = 0 and the digit 2 instead of 1.
    if (cnr <= 11)
        return 1;
    if (cnr >= 54)
        return 9;
    // Examples: 12 gives 2 + 0 = 2, 45 gives 2 + 33 / 6 = 7, and 53 gives 2 + 41 / 6 = 8. From 54
    // on the digit stays at 9, the highest the one-column field can hold.
    return 2 + (cnr - 12) / 6;
}

// Simulates the scenario, writes its log into the directory, converts it and returns the log's
// path. Since the function returns a value it can use EXPECT but not ASSERT, so a failed
// conversion is recorded and the caller goes on to read whatever files exist. A caller that needs
// the truth data builds a second simulator from the same scenario.
std::string convert(const Scenario& sc, const Dir& d, bool interpolate, const std::string& name = "0120301A.10Y",
                    const std::string& point = "PT1", const std::string& height = "1.5")
{
    ZiduvidSimulator sim(sc, brdc());
    const std::string log = d / name;
    EXPECT_TRUE(sim.writeLog(log));
    VANDREL::Ziduvid z;
    EXPECT_TRUE(z.generateRINEXfiles(log, point, height, interpolate));
    return log;
}

// `leading` messages, then one measurement of satellite `prn` at `towMs`
// behind a site record: the fewest messages a conversion needs.
std::string oneEpochLog(const std::string& leading, int prn, std::int32_t towMs)
{
    // The block gives only satellite, pseudorange and lock; the other fields keep the defaults of
    // MacmBlock. Tests that read the signal strength or the phase fill their blocks themselves.
    MacmBlock blk;
    blk.prn = prn;
    blk.pr = 2000000000u;
    blk.lock = 5;
    // The leading messages come first, so a position fix or an ephemeris passed in them stands
    // before the measurement in the log.
    return leading + ZiduvidSimulator::macm(towMs, 0.f, {blk}) + ZiduvidSimulator::site(false, 1, 1);
}

// Writes `bytes` as the log 0120301A.10Y in `d` and converts it.
bool convertBytes(VANDREL::Ziduvid& z, const Dir& d, const std::string& bytes, bool interpolate = false)
{
    // The fixed name keeps the log apart from its outputs, which take the same stem with the year
    // digits and "o" or "n". The converter belongs to the caller, so that fields such as GPSweek,
    // synchInterval or mesFound can be checked after the conversion.
    writeBytes(d / "0120301A.10Y", bytes);
    return z.generateRINEXfiles(d / "0120301A.10Y", "P", "0", interpolate);
}

// The eight-line records of a RINEX 2 navigation file.
std::vector<std::vector<std::string>> navRecords(const std::vector<std::string>& lines)
{
    // Finds the header's last line. Without one, i stops at the number of lines, the next loop
    // does not run and the result is empty.
    std::size_t i = 0;
    while (i < lines.size() && lines[i].find("END OF HEADER") == std::string::npos)
        ++i;
    std::vector<std::vector<std::string>> out;
    // The first ++i steps over END OF HEADER. The condition asks for eight whole lines, so a
    // cut-off record at the end is dropped instead of being read past the last line: 8 header
    // lines and 20 more give two records, and four lines are left out.
    for (++i; i + 8 <= lines.size(); i += 8)
        out.emplace_back(lines.begin() + static_cast<long>(i), lines.begin() + static_cast<long>(i + 8));
    return out;
}

// X, Y and Z of an APPROX POSITION XYZ record (3F14.4).
std::array<double, 3> approxXyz(const std::string& record)
{
    // Cuts by column and not by blanks, since two 14-column numbers may touch. std::stod skips the
    // leading blanks of each field, but throws on a field that is blank throughout.
    return {std::stod(record.substr(0, 14)), std::stod(record.substr(14, 14)), std::stod(record.substr(28, 14))};
}

// RINEX writes exponents in Fortran style, as in "1.1176D-08". std::stod would stop at the D and
// return 1.1176, so the letter is exchanged first. The text is taken by value, which leaves the
// caller's line as it was.
double navNumber(std::string s)
{
    for (char& c : s)
        if (c == 'D')
            c = 'E';
    return std::stod(s);
}

} // namespace

// ---------------------------------------------------------------------------
// Message search
// ---------------------------------------------------------------------------

TEST(ZiduvidLogSearch, FindsEveryKindAndSkipsOnlyTheBadMessage)
{
    // Each case strings messages together, counts on catchMesage to return their kinds in log
    // order and 0 at the end, and compares the lines written to error.log. The first case fixes
    // the numbers: Bf 1, Co 2, Hb 3, site record 4, MACM 5, point record 6.
    IonUtc ion;
    MacmBlock blk;
    blk.prn = 7;
    blk.cnr = 40;
    blk.phase = 1.0e8;
    blk.pr = 2000000000u;
    blk.lock = 3;
    const std::string bf = ZiduvidSimulator::bf(5, {});
    const std::string co = ZiduvidSimulator::co(ion);
    // The receiver's calendar lags by 1024 weeks: 15 November 1990 stands for 1 July 2010. The
    // date also appears in the expected error text, where the bytes 0xb,0xf,0x7,0xc6 are month 11,
    // day 15 and year 0x07C6 = 1990.
    const std::string hb = ZiduvidSimulator::hb(Calendar{1990, 11, 15, 2, 0, 0}, 50, 30, 100, 0xE0);
    const std::string site = ZiduvidSimulator::site(false, 1, 2);
    const std::string macm = ZiduvidSimulator::macm(1000, 0.f, {blk, blk});
    const std::string point = ZiduvidSimulator::point(0, 1500, "P1", "");
    std::string badHb = hb;
    // A single flipped bit is enough to make message and checksum disagree, while tag and length
    // stay good. The search therefore gets as far as the checksum test and has to reject the
    // message there.
    badHb[51] = static_cast<char>(badHb[51] ^ 0x40);
    // A raw measurement whose carrier-phase bytes read "@@Hb" by chance.
    std::string tagInBody = macm;
    tagInBody.replace(18, 4, "@@Hb");
    // The last byte is the XOR of the bytes before it, from byte 4 on, with both ends of the range
    // included. It is worked out again after the replacement, as the message would otherwise fail
    // on its checksum and the tag in its body would not be put to the test.
    tagInBody.back() = static_cast<char>(ZiduvidSimulator::xorOf(tagInBody, 4, tagInBody.size() - 2));
    // A raw measurement takes 15 bytes plus 24 for each block, and 12 blocks, with 297 bytes
    // behind the six-byte head, is the largest count these tests treat as well formed. The
    // explicit lengths given to std::string make it take the bytes as counted.
    std::string count13 = std::string("MACM\x01\x0d", 6) + std::string(20, '\x11');
    // The length 6 matters here: a string built from the bare literal would end at the NUL in the
    // tag. The length byte 5 is less than the seven bytes that tag, flags, length and checksum
    // alone need.
    std::string shortPoint = std::string("XJ\0\x03\x00\x05", 6) + std::string(10, '\x22');

    // The kinds are listed in log order without the closing 0. A case with an empty error list
    // demands silence: line ends, garbage and messages cut off by the end of the log must not be
    // reported as failures.
    struct Case {
        std::string bytes;
        std::vector<unsigned short> kinds;
        std::vector<std::string> errors;  // error.log lines, text after "error at: Ziduvid line: "
        const char* why;
    } cases[] = {
        {bf + co + hb + site + macm + point, {1, 2, 3, 4, 5, 6}, {}, "all six kinds back to back"},
        {"\r\n" + hb + "\r\n" + macm + "\r\n", {3, 5}, {}, "line ends between messages are passed over"},
        {badHb + macm, {5}, {"1849 ERR: Wrong chacksum in gps file at: 0x40,0x40,0x48,0x62,0xb,0xf,0x7,0xc6,0x2,0"},
         "a bad checksum drops that message and the next one is found"},
        {count13 + hb, {3}, {"1808 ERR: Wrong datalenght in gps file at: 0x4d,0x41,0x43,0x4d,0x1,0xd"},
         "a raw-measurement count of 13 is a length error"},
        {ZiduvidSimulator::macm(1000, 0.f, {}), {5}, {}, "a raw measurement without blocks is 15 bytes"},
        {hb + macm.substr(0, 40), {3}, {}, "a message cut off by the end of the log is not returned"},
        {std::string("@@Co\x05\x06\x07", 7) + hb + macm, {3, 5}, {"1849"},
         "after a false tag the search resumes inside the bytes read for it"},
        {tagInBody + site, {5, 4}, {}, "tag bytes inside a good message body are not seen"},
        {std::string("\x01\x02\x03\x04\x05", 5) + hb + std::string(7, '\x7f') + macm, {3, 5}, {},
         "garbage between messages"},
        {shortPoint + point, {6}, {"1808 ERR: Wrong datalenght in gps file at: 0x58,0x4a,0,0x3,0,0x5"},
         "a point record shorter than its fixed part is skipped"},
        {hb + std::string("MACM\x01\x0c", 6) + hb + macm, {3, 3, 5}, {},
         "a false tag whose length runs past the end of the log hides none of the messages behind it"},
    };
    Dir d("search");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        clearErrorLog();
        // The cases share one file name, and the stream below is opened anew each time, so neither
        // bytes nor a read position carry over from the case before.
        writeBytes(d / "log.10Y", c.bytes);
        std::ifstream in(d / "log.10Y", std::ios::binary);
        VANDREL::Ziduvid z;
        std::vector<unsigned short> kinds;
        while (unsigned short k = z.catchMesage(in))
            kinds.push_back(k);
        EXPECT_EQ(kinds, c.kinds);
        std::vector<std::string> log = errorLog();
        // This has to be an ASSERT, because the loop below uses the index of a log line for the
        // expected list as well.
        ASSERT_EQ(log.size(), c.errors.size());
        // rfind with start position 0 looks for the text at the beginning of the line only. An
        // expected entry can thus be a mere start such as "1849", which leaves the bytes printed
        // behind it open.
        for (std::size_t i = 0; i < log.size(); ++i)
            EXPECT_EQ(log[i].rfind("error at: Ziduvid line: " + c.errors[i], 0), 0u) << log[i];
    }
}

// Covers the form of catchMesage that looks for one given tag. In each case a false tag with a
// wrong or too large count stands before a good message, with nothing or only zero bytes between
// them, so a search that believed the count would jump over the good one or give up.
TEST(ZiduvidLogSearch, TagSearchPassesOverCorruptCountsAndLengths)
{
    MacmBlock blk;
    blk.prn = 9;
    const std::string good = ZiduvidSimulator::macm(4242, 0.f, {blk});
    const std::string point = ZiduvidSimulator::point(0x10, 1500, "P2", "");
    struct Case {
        std::string bytes;
        // Four separate characters instead of a string, since the point tag holds a NUL byte.
        char tag[4];
        std::size_t expectLength;
        const char* why;
    } cases[] = {
        {std::string("MACM\x01\x28", 6) + std::string(30, '\0') + good, {'M', 'A', 'C', 'M'}, good.size(),
         "a count of 40 does not end the search"},
        {std::string("MACM\x01\x90", 6) + good, {'M', 'A', 'C', 'M'}, good.size(), "a negative count byte"},
        {std::string("XJ\0\x03\x10\x03", 6) + point, {'X', 'J', '\0', '\x03'}, point.size(),
         "a point length of 3 does not end the search"},
        {std::string("MACM\x01\x0c", 6) + good, {'M', 'A', 'C', 'M'}, good.size(),
         "a false tag whose 297-byte body would run past the end of the log"},
        {std::string("XJ\0\x03\x10\x7f", 6) + point, {'X', 'J', '\0', '\x03'}, point.size(),
         "a false point tag of length 127 near the end of the log"},
    };
    Dir d("tagsearch");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        writeBytes(d / "log.10Y", c.bytes);
        std::ifstream in(d / "log.10Y", std::ios::binary);
        VANDREL::Ziduvid z;
        ASSERT_TRUE(z.catchMesage(in, c.tag[0], c.tag[1], c.tag[2], c.tag[3]));
        // dl counts the bytes behind the six-byte head of tag, flag and count. A raw measurement
        // with one block has 15 + 24 = 39 bytes, so dl must be 33. A wrong dl would mean that the
        // search had stopped at the false tag.
        EXPECT_EQ(z.dl + 6, c.expectLength);
    }
}

// Site records come in two lengths with the same tag, so the converter has to learn from the log
// which one it holds. XJ01dl excludes the six-byte head: 5 + 6 = 11 bytes for the short form, 9 +
// 6 = 15 for the long one.
TEST(ZiduvidLogSearch, SiteRecordFormComesFromTheFirstRecord)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    struct Case {
        bool longForm;
        unsigned expect;
        const char* why;
    } cases[] = {{false, 5, "11-byte site records"}, {true, 9, "15-byte site records"}};
    Dir d("siteform");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Scenario sc;
        sc.epochs = 5;
        sc.longSiteRecords = c.longForm;
        ZiduvidSimulator sim(sc, brdc());
        sim.writeLog(d / "log.10Y");
        VANDREL::Ziduvid z;
        std::ifstream in(d / "log.10Y", std::ios::binary);
        // This call must come before the any-kind search on the same converter, as it stores the
        // form in XJ01dl. It has moved its stream, which is why the search below opens the log
        // again from the start.
        z.getXJ01lenght(in);
        EXPECT_EQ(z.XJ01dl, c.expect);
        // The any-kind search then steps over whole site records.
        std::ifstream again(d / "log.10Y", std::ios::binary);
        int macm = 0, site = 0;
        clearErrorLog();
        // The simulated log holds one raw measurement and one site record for each of its five
        // epochs. Kinds 5 and 4 are counted apart, and an empty error log shows that no record was
        // stepped over with the wrong length.
        while (unsigned short k = z.catchMesage(again)) {
            macm += k == 5;
            site += k == 4;
        }
        EXPECT_EQ(macm, 5);
        EXPECT_EQ(site, 5);
        EXPECT_TRUE(errorLog().empty());
    }
    writeBytes(d / "none.10Y", ZiduvidSimulator::macm(0, 0.f, {}));
    VANDREL::Ziduvid z;
    // A fresh converter, so the short form seen here is its starting value and not a remainder of
    // the cases above.
    std::ifstream in(d / "none.10Y", std::ios::binary);
    z.getXJ01lenght(in);
    EXPECT_EQ(z.XJ01dl, 5u) << "without site records the form stays the short one";

    // Whatever message follows the first site record tells its form, a
    // point record too.
    MacmBlock blk;
    blk.prn = 6;
    const std::string macm = ZiduvidSimulator::macm(1000, 0.f, {blk});
    const std::string point = ZiduvidSimulator::point(0x01, 1500, "P", "");
    for (bool longForm : {false, true}) {
        SCOPED_TRACE(longForm ? "15-byte site records" : "11-byte site records");
        const std::string site = ZiduvidSimulator::site(longForm, 1, 2);
        // The site record stands first and a point record follows it directly. Later pairs of
        // measurement and site record then show that the form found at the start holds for the
        // rest of the log.
        writeBytes(d / "point.10Y", site + point + macm + site + macm + site);
        VANDREL::Ziduvid zp;
        std::ifstream first(d / "point.10Y", std::ios::binary);
        zp.getXJ01lenght(first);
        EXPECT_EQ(zp.XJ01dl, longForm ? 9u : 5u);
        std::ifstream all(d / "point.10Y", std::ios::binary);
        clearErrorLog();
        std::vector<unsigned short> kinds;
        while (unsigned short k = zp.catchMesage(all))
            kinds.push_back(k);
        EXPECT_EQ(kinds, (std::vector<unsigned short>{4, 6, 5, 4, 5, 4}));
        EXPECT_TRUE(errorLog().empty());
    }
}

// scanRawFile reads through a log and sets posFound, mesFound and ephFound. It returns false when
// the log cannot be opened; finding nothing is no failure, as the last case with its three false
// flags shows.
TEST(ZiduvidLogSearch, ScanFindsPositionMeasurementAndEphemerisMessages)
{
    MacmBlock blk;
    blk.prn = 4;
    const std::string hb = ZiduvidSimulator::hb(Calendar{1990, 11, 15, 2, 0, 0}, 50, 30, 100, 0x00);
    const std::string macm = ZiduvidSimulator::macm(1000, 0.f, {blk});
    const std::string bf = ZiduvidSimulator::bf(4, {});
    std::string badBf = bf;
    // Flips the lowest bit of one byte, which breaks the checksum. An ephemeris must pass that
    // test before the scan may count it.
    badBf[40] = static_cast<char>(badBf[40] ^ 1);
    struct Case {
        std::string bytes;
        bool pos, mes, eph;
        const char* why;
    } cases[] = {
        {hb + macm + bf, true, true, true, "all three, a position without a fix counts"},
        {macm + ZiduvidSimulator::site(false, 1, 1), false, true, false, "measurements alone"},
        {badBf + hb, true, false, false, "an ephemeris with a bad checksum is not found"},
        {std::string(200, '\x40'), false, false, false, "no message"},
    };
    Dir d("scan");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The last case is 200 times the byte 0x40, which is "@". Each position then looks like
        // the start of an "@@" tag, and the search has to come to an end without a match.
        writeBytes(d / "log.10Y", c.bytes);
        VANDREL::Ziduvid z;
        ASSERT_TRUE(z.scanRawFile(d / "log.10Y"));
        EXPECT_EQ(z.posFound, c.pos);
        EXPECT_EQ(z.mesFound, c.mes);
        EXPECT_EQ(z.ephFound, c.eph);
    }
    VANDREL::Ziduvid z;
    EXPECT_FALSE(z.scanRawFile(d / "missing.10Y")) << "a log that cannot be opened";
}

// The observation file a conversion wrote into `d` (its year digits come from
// the log's dates), or "" when there is none.
std::string observationFileIn(const Dir& d)
{
    // The last letter of the extension decides, since the two year digits before it are not known
    // to the caller. The first match is returned, so the directory should hold one observation
    // file at most.
    for (const auto& e : fs::directory_iterator(d.path))
        if (e.path().extension().string().back() == 'o')
            return e.path().string();
    return "";
}

// The interval of the first two measurements, rounded to whole seconds with
// a fraction of one half going down. Times further apart than a short holds
// keep their interval; times no week holds leave the INTERVAL record out
// rather than write it past its ten columns.
TEST(ZiduvidHeader, IntervalFromTheFirstTwoMeasurements)
{
    // Calls getSyncInterval directly on a log of raw measurements. It leaves the text of the
    // header record in Interval and the whole seconds in synchInterval, and the two can differ:
    // with times too far apart the text is empty while the number is still kept.
    MacmBlock blk;
    blk.prn = 4;
    struct Case {
        std::vector<std::int32_t> towMs;
        std::string interval; // F10.3; empty: no INTERVAL record
        // Over a week's end the difference is taken modulo the week: from 604799000 to 29000 ms it
        // is 604800000 - 604799000 + 29000 = 30000 ms, or 30 s. The last two cases need more than
        // 32 bits: 2000000000 - (-2000000000) = 4000000000 ms, or 4000000 s, and "4000000.000" has
        // eleven characters where the field has ten.
        std::int32_t seconds;
        const char* why;
    } cases[] = {
        {{1000, 2000, 3000}, "     1.000", 1, "1 s"},
        {{1000, 6000, 30000}, "     5.000", 5, "only the first two count"},
        {{1000, 2500}, "     1.000", 1, "a fraction of one half rounds down"},
        {{1000, 2600}, "     2.000", 2, "above one half rounds up"},
        {{30000, 0}, "    30.000", 30, "a step back gives its absolute value"},
        {{604799000, 29000}, "    30.000", 30, "the second measurement in the next week"},
        {{1000}, "     1.000", 1, "a single measurement"},
        {{0, 0}, "     1.000", 1, "both times 0"},
        {{0, 40000000}, " 40000.000", 40000, "more than 32767 s apart"},
        {{1000, 600000000}, "599999.000", 599999, "almost a week apart"},
        {{-2000000000, 2000000000}, "", 4000000, "times no week holds"},
        {{INT32_MIN, INT32_MAX}, "", 4294967, "the two 32-bit extremes"},
    };
    Dir d("interval");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::string log;
        for (std::int32_t t : c.towMs)
            log += ZiduvidSimulator::macm(t, 0.f, {blk});
        writeBytes(d / "log.10Y", log);
        std::ifstream in(d / "log.10Y", std::ios::binary);
        VANDREL::Ziduvid z;
        EXPECT_TRUE(z.getSyncInterval(in));
        // The record is 10 columns of number, 50 blanks and the 20-column label, 80 in all.
        // Interval holds its own line end, or is empty when there is to be no record.
        EXPECT_EQ(z.Interval,
                  c.interval.empty() ? "" : c.interval + std::string(50, ' ') + "INTERVAL" + std::string(12, ' ') + "\n");
        EXPECT_EQ(z.synchInterval, c.seconds);
    }
}

// Found by fuzzing the converter: a log whose first two measurements lie
// more than 32767 s apart (here as far as 32-bit times go) converts, and
// every header line keeps to its 80 columns.
TEST(ZiduvidHeader, MeasurementsFarApartConvert)
{
    // The two measurements carry the smallest and the largest 32-bit time. Their distance is
    // 4294967295 ms, which is 4294967 s after rounding.
    Dir d("far");
    const std::string log = oneEpochLog("", 4, INT32_MIN) + oneEpochLog("", 4, INT32_MAX);
    VANDREL::Ziduvid z;
    ASSERT_TRUE(convertBytes(z, d, log));
    EXPECT_EQ(z.synchInterval, 4294967);
    // The year digits of the file follow the dates the converter derives from these extreme times,
    // so the file is looked up instead of being named here.
    const std::string obsName = observationFileIn(d);
    ASSERT_FALSE(obsName.empty()) << "no observation file";
    std::ifstream obs(obsName);
    ASSERT_TRUE(obs.is_open());
    std::string line;
    int lines = 0;
    bool interval = false;
    while (std::getline(obs, line)) {
        ++lines;
        EXPECT_LE(line.size(), 80u) << line;
        interval = interval || line.find("INTERVAL") != std::string::npos;
    }
    // Guards the loop above: an empty or very short file would pass its checks without having
    // shown anything.
    EXPECT_GT(lines, 10);
    EXPECT_FALSE(interval);
}

// Found by fuzzing the converter: a phase that its F14.3 field cannot hold
// (a corrupt "MACM") shifted the rest of the observation line past column
// 80. Such a value, and one that is no number, is written blank; the other
// fields and satellites stay as they were.
TEST(ZiduvidObservations, PhaseThatDoesNotFitItsColumnsIsLeftBlank)
{
    // Three satellites in each of two epochs: one phase far too wide, one that is not a number,
    // and one good value. The good one stands last, so an error in the lines before it would show
    // there too.
    std::vector<MacmBlock> blocks(3);
    const double phases[] = {3.6e50, std::numeric_limits<double>::quiet_NaN(), 105123456.789};
    const int prns[] = {4, 7, 9};
    for (int i = 0; i < 3; ++i) {
        blocks[i].prn = prns[i];
        blocks[i].cnr = 44;
        blocks[i].phase = phases[i];
        // The pseudoranges differ by one count of the receiver's unit, about 0.009993 m:
        // 2000000000 counts are 19986163.867 m and the next count gives 19986163.877 m. Each line
        // can thus be told from its neighbours.
        blocks[i].pr = 2000000000u + static_cast<std::uint32_t>(i);
        blocks[i].lock = 5;
    }
    std::string log;
    // 345600000 ms is Thursday 00:00:00. Two epochs one second apart give the header its interval
    // from real data.
    for (std::int32_t t : {345600000, 345601000})
        log += ZiduvidSimulator::macm(t, 0.f, blocks) + ZiduvidSimulator::site(false, 1, 1);
    Dir d("widephase");
    VANDREL::Ziduvid z;
    ASSERT_TRUE(convertBytes(z, d, log));
    std::ifstream obs(observationFileIn(d));
    ASSERT_TRUE(obs.is_open());
    std::string line;
    bool header = true;
    std::vector<std::string> observationLines;
    while (std::getline(obs, line)) {
        EXPECT_LE(line.size(), 80u) << line;
        if (header) {
            header = line.find("END OF HEADER") == std::string::npos;
            continue;
        }
        // The code range has eight digits before the point, so its 14-column field begins with two
        // blanks. An epoch line has one blank and then the two-digit year, which is written with a
        // leading zero if need be.
        if (line.compare(0, 2, "  ") == 0)  // not an epoch line (" YY MM ...")
            observationLines.push_back(line);
    }
    ASSERT_EQ(observationLines.size(), 6u);
    for (std::size_t k = 0; k < observationLines.size(); ++k) {
        const std::string& l = observationLines[k];
        SCOPED_TRACE(l);
        const char* const pseudoranges[] = {"  19986163.867", "  19986163.877", "  19986163.887"};
        // The six lines come in the order of the blocks, twice over, so k % 3 is the satellite's
        // index. A value takes 14 columns and two more for its flags, which puts the second field
        // at column 16 and the third at 32, counted from 0.
        EXPECT_EQ(l.substr(0, 14), pseudoranges[k % 3]) << "pseudorange kept";
        if (k % 3 == 2)
            EXPECT_EQ(l.substr(16, 14), " 105123456.789");
        else
            EXPECT_EQ(l.substr(16, 14), std::string(14, ' '));
        EXPECT_EQ(l.substr(32, 14), "        44.000") << "signal strength kept";
    }
}

// ---------------------------------------------------------------------------
// Point record
// ---------------------------------------------------------------------------

namespace {
// A point record built byte by byte: tag, flags, length L, the 16-bit
// height, then `rest` (name and description bytes as they stand), and the
// XOR of bytes 2 to L - 2.
std::string pointRecord(unsigned char flags, std::uint16_t height, const std::string& rest)
{
    // The length 4 is needed because of the NUL in the tag.
    std::string s("XJ\0\x03", 4);
    s += static_cast<char>(flags);
    // The length byte counts the whole record: tag 4, flags 1, length 1, height 2, the rest, and
    // the checksum 1. A name of 20 bytes gives 8 + 20 + 1 = 29. One byte holds at most 255, so
    // `rest` may have up to 246 bytes.
    s += static_cast<char>(8 + rest.size() + 1);
    // High byte first: 1500 is 0x05DC and goes out as 0x05, 0xDC. A negative height is passed as
    // its two's complement.
    s += static_cast<char>(height >> 8);
    s += static_cast<char>(height & 0xFF);
    s += rest;
    // The sum is formed before the byte is added, so s.size() - 1 is the last byte it covers,
    // which is byte L - 2 of the finished record.
    s += static_cast<char>(ZiduvidSimulator::xorOf(s, 2, s.size() - 1));
    return s;
}
std::string blanks(std::size_t n) { return std::string(n, ' '); }
} // namespace

// parseXJ03 may use only bytes the record's own length covers, and pads the missing ones: the name
// to 20 columns, the short description to 20 and the full one to 60. The antenna height comes out
// as 14-column text in metres, and is 0.0000 when the record has no room for a height or gives no
// unit for it.
TEST(ZiduvidPointRecord, NameDescriptionAndAntennaHeightComeFromTheRecordAlone)
{
    const std::string twenty = "twenty characters ok";
    const std::string seventy(70, 'd');
    // The smallest record the search accepts: head and checksum, with no height and no name.
    // pointRecord always writes a height, so this one is put together by hand.
    std::string length7("XJ\0\x03\x08\x07", 6);
    length7 += static_cast<char>(ZiduvidSimulator::xorOf(length7, 2, 5));
    struct Case {
        std::string bytes;
        // Bits 2 and 3 of the flags byte hold the height code: 0x00 is code 0, 0x04 code 1, 0x08
        // code 2 and 0x0C code 3. So 15000 under code 0 is 15000 / 100000 = 0.15 m, -15000 under
        // code 1 is -1.5 m, and 1500 under code 2 is 1.5 m.
        std::string name, description, descriptionFull, height;
        const char* why;
    } cases[] = {
        {ZiduvidSimulator::point(0x08, 1500, "P1", ""), "P1" + blanks(18), blanks(20), blanks(60), "        1.5000",
         "length 29: a name and no description; height code 2 is millimetres"},
        {ZiduvidSimulator::point(0x00, 15000, "P", ""), "P" + blanks(19), blanks(20), blanks(60), "        0.1500",
         "height code 0: 1/100000 m"},
        {ZiduvidSimulator::point(0x04, -15000, "P", ""), "P" + blanks(19), blanks(20), blanks(60), "       -1.5000",
         "height code 1: 1/10000 m, signed"},
        {ZiduvidSimulator::point(0x0C, 1500, "P", ""), "P" + blanks(19), blanks(20), blanks(60), "        0.0000",
         "height code 3: no height"},
        {ZiduvidSimulator::point(0x08, 1500, "P", "eleven char"), "P" + blanks(19), "eleven char" + blanks(9),
         "eleven char" + blanks(49), "        1.5000", "length 40: an 11-character description"},
        {ZiduvidSimulator::point(0x08, 1500, "P", twenty), "P" + blanks(19), twenty, twenty + blanks(40),
         "        1.5000", "a 20-character description"},
        {ZiduvidSimulator::point(0x08, 1500, "P", seventy), "P" + blanks(19), std::string(20, 'd'),
         std::string(60, 'd'), "        1.5000", "a long description is cut"},
        {pointRecord(0x08, 1500, std::string("A\0B", 3) + std::string(17, '\0')), "A B" + blanks(17), blanks(20),
         blanks(60), "        1.5000", "a NUL byte in the name is a blank"},
        {pointRecord(0x08, 1500, "SHORTNAME12"), "SHORTNAME12" + blanks(9), blanks(20), blanks(60), "        1.5000",
         "length 20: the name ends with the record"},
        {pointRecord(0x08, 1500, ""), blanks(20), blanks(20), blanks(60), "        1.5000",
         "length 9: a height and no name"},
        {length7, blanks(20), blanks(20), blanks(60), "        0.0000", "length 7: no room for a height"},
    };
    // Each record follows a long one, so bytes of that one still stand in the
    // message buffer behind a short record: none of them may be taken.
    const std::string before = ZiduvidSimulator::point(0x08, 9999, std::string(20, 'X'), std::string(90, 'Y'));
    Dir d("pointrec");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        writeBytes(d / "log.10Y", before + c.bytes);
        std::ifstream in(d / "log.10Y", std::ios::binary);
        VANDREL::Ziduvid z;
        // The first call loads the long record and the second puts the short one over its front.
        // parseXJ03 then works on the message found last, so an "X", a "Y" or the height 9.999 in
        // a result would show a read beyond the record's end.
        ASSERT_EQ(z.catchMesage(in), 6);
        ASSERT_EQ(z.catchMesage(in), 6);
        z.parseXJ03();
        EXPECT_EQ(z.PoinName, c.name);
        EXPECT_EQ(z.PointDescription, c.description);
        EXPECT_EQ(z.PointDescriptionFull, c.descriptionFull);
        EXPECT_EQ(z.AntennaHeight, c.height);
    }
}

// ---------------------------------------------------------------------------
// Observation header
// ---------------------------------------------------------------------------

TEST(ZiduvidHeader, StaticLogHeaderRecords)
{
    // Compares the static header line by line as whole text, so a shifted column, a missing record
    // or a wrong order fails. Twenty epochs one second apart, starting at 02:00:00.137, give the
    // last time 19.137 s.
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    Scenario sc;
    sc.epochs = 20;
    struct Case {
        std::string point, height, markerLine, antennaLine;
        const char* why;
    } cases[] = {
        {"PT1", "1.5", "PT1" + std::string(57, ' ') + "MARKER NAME         ",
         "        1.5000        0.0000        0.0000                  ANTENNA: DELTA H/E/N", "typed point and height"},
        {std::string(70, 'N'), "abc", std::string(60, 'N') + "MARKER NAME         ",
         "        0.0000        0.0000        0.0000                  ANTENNA: DELTA H/E/N",
         "a long name is cut to 60, a height that is no number gives 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new directory for each case, so the second conversion does not find the first one's
        // output.
        Dir d("header");
        convert(sc, d, false, "0120301A.10Y", c.point, c.height);
        rinexcheck::ObsFile f = rinexcheck::readObs(d / "0120301A.10o");
        ASSERT_TRUE(f.ok);
        const std::vector<std::string> expect = {
            "     2.10           OBSERVATION DATA    G (GPS)             RINEX VERSION / TYPE",
            "VandrelTools 2.05   -unspecified-                           PGM / RUN BY / DATE ",
            f.header.at(2),
            c.markerLine,
            "-unspecified-       -unspecified-                           OBSERVER / AGENCY   ",
            "012                 Vandrel             1.0                 REC # / TYPE / VERS ",
            "012                 VDAN1           NONE                    ANT # / TYPE        ",
            f.header.at(7),
            c.antennaLine,
            "     1     0                                                WAVELENGTH FACT L1/2",
            "     3    C1    L1    S1                                    # / TYPES OF OBSERV ",
            "     1.000                                                  INTERVAL            ",
            "  2010     7     1     2     0    0.1370000     GPS         TIME OF FIRST OBS   ",
            "  2010     7     1     2     0   19.1370000     GPS         TIME OF LAST OBS    ",
            "                                                            END OF HEADER       ",
        };
        EXPECT_EQ(f.header, expect);
        EXPECT_EQ(f.header.at(2).substr(0, 12), " ->   visit ");
        EXPECT_EQ(f.header.at(2).substr(60), "COMMENT             ");
        // APPROX POSITION XYZ from the receiver's own fix (milliarcseconds).
        const std::string& xyz = f.header.at(7);
        ASSERT_EQ(xyz.substr(60), "APPROX POSITION XYZ ");
        // A milliarcsecond is about 3 cm on the ground, so a fix rounded to that unit stays well
        // within the 0.1 m allowed.
        EXPECT_LT(dist(approxXyz(xyz), geodeticToEcef(sc.lat, sc.lon, sc.h)), 0.1);
    }
}

// Which records the observation header holds, in order, by survey kind and
// interpolation choice: a kinematic file names its points in their events.
TEST(ZiduvidHeader, HeaderRecordsBySurveyKind)
{
    // Checks the labels in columns 61 to 80 and their order, not the contents. The point-related
    // records, marker and position among them, belong in the header only when the whole file has
    // one point.
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    const std::vector<std::string> common1 = {"RINEX VERSION / TYPE", "PGM / RUN BY / DATE ", "COMMENT             "};
    const std::vector<std::string> site = {"MARKER NAME         ", "OBSERVER / AGENCY   ", "REC # / TYPE / VERS ",
                                           "ANT # / TYPE        ", "APPROX POSITION XYZ ", "ANTENNA: DELTA H/E/N"};
    const std::vector<std::string> noSite = {"OBSERVER / AGENCY   ", "REC # / TYPE / VERS ", "ANT # / TYPE        "};
    const std::vector<std::string> common2 = {"WAVELENGTH FACT L1/2", "# / TYPES OF OBSERV ", "INTERVAL            ",
                                              "TIME OF FIRST OBS   ", "TIME OF LAST OBS    ", "END OF HEADER       "};
    // Builds an expected list: the common start, the interpolation note if asked for, the records
    // of the survey kind, and the common end. The note has the same label as the comment before
    // it, so its presence shows as a second COMMENT.
    auto join = [&](bool note, const std::vector<std::string>& middle) {
        std::vector<std::string> v = common1;
        if (note)
            v.push_back("COMMENT             ");
        v.insert(v.end(), middle.begin(), middle.end());
        v.insert(v.end(), common2.begin(), common2.end());
        return v;
    };
    struct Case {
        Survey survey;
        bool interpolate;
        std::vector<std::string> labels;
        const char* why;
    } cases[] = {
        {Survey::StaticReceiver, false, join(false, site), "static, receiver alone"},
        {Survey::StaticReceiver, true, join(true, site), "static with the interpolation note"},
        {Survey::StaticCollector, true, join(true, site), "static with a data collector"},
        {Survey::StopAndGo, true, join(false, noSite), "stop-and-go: no note, no site records"},
        {Survey::Continuous, true, join(false, noSite), "continuous: no note, no site records"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Scenario sc;
        sc.epochs = 12;
        sc.survey = c.survey;
        Occupation o;
        // A continuous survey marks a single moment, so start and end coincide. Stop-and-go needs
        // a stay and gets epochs 4 to 8.
        o.start = o.end = 4;
        if (c.survey == Survey::StopAndGo)
            o.end = 8;
        o.lat = sc.lat;
        o.lon = sc.lon;
        o.h = sc.h;
        o.name = "K";
        sc.points = {o};
        Dir d("kinds");
        convert(sc, d, c.interpolate);
        rinexcheck::ObsFile f = rinexcheck::readObs(d / "0120301A.10o");
        std::vector<std::string> labels;
        // A line below 80 columns is reported with its text. Cutting it at column 60 regardless
        // could throw and hide which line was too short.
        for (const std::string& l : f.header)
            labels.push_back(l.size() >= 80 ? l.substr(60, 20) : "short line: " + l);
        EXPECT_EQ(labels, c.labels);
    }
}

// With a data collector the point record in the log takes precedence over what the user typed. The
// typed values differ from the recorded ones on purpose: a height of 1.5 and not 2.0 proves that
// 1500 with code 2 was read from the log.
TEST(ZiduvidHeader, CollectorPointNamesTheStaticFile)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    Scenario sc;
    sc.epochs = 10;
    sc.survey = Survey::StaticCollector;
    Occupation o;
    o.name = "BASE-7";
    o.heightValue = 1500;
    o.heightCode = 2;
    sc.points = {o};
    Dir d("collector");
    convert(sc, d, true, "0120301A.10Y", "typed by user", "2.0");
    rinexcheck::ObsFile f = rinexcheck::readObs(d / "0120301A.10o");
    EXPECT_EQ(rinexcheck::headerLine(f, "MARKER NAME"), "BASE-7" + std::string(54, ' ') + "MARKER NAME         ");
    EXPECT_EQ(rinexcheck::headerLine(f, "ANTENNA: DELTA H/E/N").substr(0, 14), "        1.5000");
    // Needed before the index 3 below, which would read past the end of a shorter header.
    ASSERT_GT(f.header.size(), 3u);
    EXPECT_EQ(f.header[3], "Lagrange 7 point interpolation of raw data is applied       COMMENT             ")
        << "the interpolation note of a static file";
}

// ---------------------------------------------------------------------------
// Epochs
// ---------------------------------------------------------------------------

TEST(ZiduvidEpochs, RawEpochsCarryTheSimulatedMeasurements)
{
    // Follows each measurement from the simulator through the log into the observation file
    // without interpolation. Epochs and satellites must agree in number and order, since they are
    // compared index by index.
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    Scenario sc;
    sc.epochs = 30;
    // A first simulator without a slip is asked which satellites are in view. The slip can then be
    // given to one that is really tracked, and a second simulator writes the log that contains it.
    ZiduvidSimulator probe(sc, brdc());
    const int slipPrn = probe.truth()[0].obs[2].prn;
    sc.slips = {{slipPrn, 12, 17}};
    ZiduvidSimulator sim(sc, brdc());
    Dir d("epochs");
    sim.writeLog(d / "0120301A.10Y");
    VANDREL::Ziduvid z;
    ASSERT_TRUE(z.generateRINEXfiles(d / "0120301A.10Y", "P", "0", false));
    rinexcheck::ObsFile f = rinexcheck::readObs(d / "0120301A.10o");
    ASSERT_EQ(f.records.size(), sim.truth().size());
    for (std::size_t k = 0; k < f.records.size(); ++k) {
        SCOPED_TRACE(k);
        const rinexcheck::Record& r = f.records[k];
        const TruthEpoch& t = sim.truth()[k];
        Calendar c = calendarOf(t.week, t.towMs / 1000.0);
        EXPECT_EQ(r.flag, 0);
        EXPECT_EQ(r.year, c.year % 100);
        EXPECT_EQ(r.month, c.month);
        EXPECT_EQ(r.day, c.day);
        EXPECT_EQ(r.hour, c.hour);
        EXPECT_EQ(r.minute, c.minute);
        // The epoch line carries seven decimals of a second, and the tolerance is one unit of the
        // last.
        EXPECT_NEAR(r.second, c.second, 1e-7);
        ASSERT_EQ(r.obs.size(), t.obs.size());
        for (std::size_t i = 0; i < r.obs.size(); ++i) {
            const rinexcheck::Obs& o = r.obs[i];
            const TruthObs& e = t.obs[i];
            EXPECT_EQ(o.prn, e.prn);
            // Range and phase have three decimals, so rounding alone costs up to 0.0005.
            EXPECT_NEAR(o.c1, e.pseudorange, 0.0006);
            EXPECT_NEAR(o.l1, e.phase, 0.0006);
            EXPECT_EQ(o.s1, e.cnr);
            EXPECT_EQ(o.ssi, expectedSsi(e.cnr));
            // The flag is expected at epoch 12 of the one satellite. The first epoch of a track is
            // not a loss of lock and must show 0.
            EXPECT_EQ(o.lli, (e.prn == slipPrn && k == 12) ? 1 : 0) << "loss of lock only at the slip";
        }
    }
}

// The window holds seven samples, and an epoch is written for its middle one. Of 40 samples the
// first six only fill the window, which leaves 40 - 6 = 34 epochs. The first has its middle at
// 3.137 s and is written for the whole second 3.
TEST(ZiduvidEpochs, InterpolatedEpochsLieOnWholeSeconds)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    Scenario sc;
    sc.epochs = 40;
    Dir d("interp");
    convert(sc, d, true);
    rinexcheck::ObsFile f = rinexcheck::readObs(d / "0120301A.10o");
    ASSERT_EQ(f.records.size(), 34u) << "the first six epochs of a track fill the window";
    ZiduvidSimulator sim(sc, brdc());
    for (std::size_t k = 0; k < f.records.size(); ++k) {
        const rinexcheck::Record& r = f.records[k];
        EXPECT_EQ(r.second, static_cast<double>(3 + k)) << "epoch on the whole second in the middle of the window";
        // The code range moves with the geometry: the interpolated value lies
        // between the raw samples around that second.
        const TruthEpoch& before = sim.truth()[k + 2];
        const TruthEpoch& after = sim.truth()[k + 3];
        // Satellites are matched by number, since one may have risen or set between the two
        // samples and the positions in the lists then differ. One that is missing on either side
        // is passed over.
        for (const rinexcheck::Obs& o : r.obs)
            for (std::size_t i = 0; i < before.obs.size(); ++i)
                if (before.obs[i].prn == o.prn && after.obs[i].prn == o.prn) {
                    const double lo = std::min(before.obs[i].pseudorange, after.obs[i].pseudorange);
                    const double hi = std::max(before.obs[i].pseudorange, after.obs[i].pseudorange);
                    // The range changes almost evenly within a second, so the interpolated value
                    // must lie between its neighbours. The 0.01 m leaves room for rounding.
                    EXPECT_GE(o.c1, lo - 0.01);
                    EXPECT_LE(o.c1, hi + 0.01);
                }
    }
}

// The header is written above epochs that may be shifted by the interpolation, so its two times
// have to follow the records written and not the raw measurements. The check reads both from the
// same file and needs no truth data.
TEST(ZiduvidEpochs, HeaderTimesAreThoseOfTheFirstAndLastRecords)
{
    // TIME OF FIRST OBS and TIME OF LAST OBS against the records written:
    // raw times as they are, interpolated ones on their whole seconds, also
    // when the log runs over the end of a GPS week.
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    struct Case {
        bool interpolate;
        double startTow;
        const char* why;
    } const cases[] = {
        {false, 352800.0, "raw epochs"},
        {true, 352800.0, "interpolated epochs"},
        {true, 604800.0 - 20.0, "interpolated over the week's end"},
    };
    NavFile weekEnd = brdc();
    // Moves the ephemerides by 2.5 days. The week ends at 604800 s, and the sky used there is that
    // of 604800 - 216000 = 388800 s, Thursday noon. The copy leaves the shared file untouched.
    weekEnd.shiftSeconds(216000.0);  // a sky for the end of the week
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Scenario sc;
        sc.epochs = 40;
        sc.startTow = c.startTow;
        Dir d("hdrtimes");
        ZiduvidSimulator sim(sc, c.startTow > 600000.0 ? weekEnd : brdc());
        ASSERT_TRUE(sim.writeLog(d / "0120301A.10Y"));
        VANDREL::Ziduvid z;
        ASSERT_TRUE(z.generateRINEXfiles(d / "0120301A.10Y", "PT1", "1.5", c.interpolate));
        const rinexcheck::ObsFile f = rinexcheck::readObs(d / "0120301A.10o");
        ASSERT_TRUE(f.ok);
        ASSERT_GE(f.records.size(), 20u);
        // The record has five fields of six columns and the seconds in 13, so it must reach column
        // 43 before it is cut. ASSERT is allowed here because the lambda returns nothing; it
        // leaves the lambda and not the test. The header has four year digits, the epoch line two.
        auto check = [](const std::string& line, const rinexcheck::Record& r) {
            ASSERT_GE(line.size(), 43u) << line;
            EXPECT_EQ(std::stoi(line.substr(0, 6)) % 100, r.year) << line;
            EXPECT_EQ(std::stoi(line.substr(6, 6)), r.month) << line;
            EXPECT_EQ(std::stoi(line.substr(12, 6)), r.day) << line;
            EXPECT_EQ(std::stoi(line.substr(18, 6)), r.hour) << line;
            EXPECT_EQ(std::stoi(line.substr(24, 6)), r.minute) << line;
            EXPECT_NEAR(std::stod(line.substr(30, 13)), r.second, 5e-8) << line;
        };
        check(rinexcheck::headerLine(f, "TIME OF FIRST OBS"), f.records.front());
        check(rinexcheck::headerLine(f, "TIME OF LAST OBS"), f.records.back());
        if (c.interpolate) {
            EXPECT_EQ(f.records.front().second, std::floor(f.records.front().second));
        }
    }
}

// A drop from 604799.137 s to 0.137 s means a new week, while a step back of one second does not.
// If the repeated epoch were taken for a turn, all later dates would lie a week ahead.
TEST(ZiduvidEpochs, WeekTurnsOnlyWhenTheTimeOfWeekDropsByHalfAWeek)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    NavFile nav = brdc();
    nav.shiftSeconds(216000.0);  // a sky for the end of the week
    Scenario sc;
    sc.week = 1590;
    sc.startTow = 604795.0;  // Saturday 23:59:55, the week ends during the log
    sc.epochs = 12;
    ZiduvidSimulator sim(sc, nav);
    // The receiver repeats one late epoch (a small step back in time of week).
    std::string log;
    for (std::size_t k = 0; k < sim.epochCount(); ++k) {
        log += sim.chunk(k);
        // Epoch 7 is written once more behind epoch 8, which makes 13 measurements out of 12. The
        // list `order` below names the truth epoch for each record.
        if (k == 8)
            log += sim.chunk(7);
    }
    Dir d("week");
    VANDREL::Ziduvid z;
    ASSERT_TRUE(convertBytes(z, d, log));
    rinexcheck::ObsFile f = rinexcheck::readObs(d / "0120301A.10o");
    ASSERT_EQ(f.records.size(), 13u);
    std::vector<std::size_t> order = {0, 1, 2, 3, 4, 5, 6, 7, 8, 7, 9, 10, 11};
    for (std::size_t i = 0; i < order.size(); ++i) {
        const TruthEpoch& t = sim.truth()[order[i]];
        Calendar c = calendarOf(t.week, t.towMs / 1000.0);
        SCOPED_TRACE(i);
        EXPECT_EQ(f.records[i].day, c.day);
        EXPECT_EQ(f.records[i].month, c.month);
        EXPECT_NEAR(f.records[i].second, c.second, 1e-7);
    }
    // The log starts at 604795.137 s, so epoch 5 is the first at 604800.137 s, or 0.137 s of the
    // new week. The last, epoch 11, is six seconds later at 6.137 s.
    EXPECT_EQ(f.records[5].day, 4) << "2010-07-04, the Sunday of week 1591";
    EXPECT_EQ(rinexcheck::headerLine(f, "TIME OF LAST OBS"),
              "  2010     7     4     0     0    6.1370000     GPS         TIME OF LAST OBS    ")
        << "the last epoch lies in the next week";
}

// A measurement carries only its time of week, so the converter has to get the week elsewhere and
// decide whether the turn lies between the two. A wrong choice would move the whole file by seven
// days.
TEST(ZiduvidEpochs, FirstEpochTakesItsWeekAcrossTheTurnFromTheWeekSource)
{
    // The week of a log comes from the receiver's first position fix, or
    // without one from the first ephemeris. At the end of a week that source
    // can lie on the other side of the turn from the first measurement.
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    NavFile nav = brdc();
    nav.shiftSeconds(216000.0);  // a sky for the end of the week
    struct Case {
        // Epochs 0 to 4 lie on Saturday and 5 to 11 on Sunday. Five epochs without a fix put the
        // first fix on Sunday, while twelve leave the log with none at all.
        int withoutFix;
        int damagedMeasurements;
        const char* why;
    } const cases[] = {
        {5, 0, "the first position fix comes after the turn"},
        {12, 0, "no position fix: the first ephemeris has its clock time on the Sunday"},
        {0, 5, "the measurements before the turn are damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Scenario sc;
        sc.startTow = 604795.0;  // Saturday 23:59:55
        sc.epochs = 12;
        sc.epochsWithoutFix = c.withoutFix;
        for (int k = 0; k < c.damagedMeasurements; ++k)
            sc.faults.push_back({FaultKind::BadChecksum, k, Kind::Macm, 0});
        ZiduvidSimulator sim(sc, nav);
        Dir d("weeksource");
        ASSERT_TRUE(sim.writeLog(d / "0120301A.10Y"));
        clearErrorLog();
        VANDREL::Ziduvid z;
        ASSERT_TRUE(z.generateRINEXfiles(d / "0120301A.10Y", "PT1", "1.5", false));
        // Removes the lines the damaged measurements caused, so they are not left for a test that
        // counts its own.
        clearErrorLog();
        const rinexcheck::ObsFile f = rinexcheck::readObs(d / "0120301A.10o");
        ASSERT_TRUE(f.ok);
        // Only epochs whose raw measurement is intact can reach the file. Their pointers stay
        // valid because the simulator lives to the end of the loop body.
        std::vector<const TruthEpoch*> written;
        for (const TruthEpoch& t : sim.truth())
            if (t.macmIntact)
                written.push_back(&t);
        ASSERT_EQ(f.records.size(), written.size());
        for (std::size_t k = 0; k < f.records.size(); ++k) {
            SCOPED_TRACE(k);
            const rinexcheck::Record& r = f.records[k];
            const Calendar e = calendarOf(written[k]->week, written[k]->towMs / 1000.0);
            EXPECT_EQ(r.month, e.month);
            EXPECT_EQ(r.day, e.day);
            EXPECT_EQ(r.hour, e.hour);
            EXPECT_NEAR(r.second, e.second, 1e-7);
        }
        const rinexcheck::Record& first = f.records.front();
        EXPECT_EQ(std::stoi(rinexcheck::headerLine(f, "TIME OF FIRST OBS").substr(12, 6)), first.day);
        EXPECT_EQ(std::stoi(rinexcheck::headerLine(f, "TIME OF LAST OBS").substr(12, 6)), 4) << "2010-07-04";
    }
}

// The reference is a mid-week file made from the same ranges, so a difference in values or in the
// number of epochs can only come from the handling of the turn.
TEST(ZiduvidEpochs, InterpolationRunsOnAcrossTheWeekTurn)
{
    // The same measurements written mid-week and with their time tags moved
    // onto the end of the week: interpolation keeps as many epochs with the
    // same values, and the epochs run on one second apart across the turn
    // (GPS week 1591 begins on Sunday 2010-07-04).
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    Scenario mid;
    mid.epochs = 40;
    Dir dm("weekturn-mid");
    convert(mid, dm, true);
    const rinexcheck::ObsFile ref = rinexcheck::readObs(dm / "0120301A.10o");
    ASSERT_TRUE(ref.ok);
    ASSERT_EQ(ref.records.size(), 34u);

    struct Case {
        double firstTag;  // whole seconds of the first time tag
        const char* why;
    } const cases[] = {
        {604795.0, "the week turns inside the first window"},
        {604798.0, "the first epoch written lies after the turn"},
        {604780.0, "the turn comes inside the log"},
        {604766.0, "the turn comes with the last sample"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Scenario sc = mid;
        // Moves the time tags alone, leaving satellites and ranges as they are. For the first case
        // the shift is 604795 - 352800 = 251995 s. Such a log is fit for comparing values but not
        // for positioning, as its tags no longer match the sky.
        sc.timeTagShift = c.firstTag - mid.startTow;
        ZiduvidSimulator sim(sc, brdc());
        Dir d("weekturn");
        ASSERT_TRUE(sim.writeLog(d / "0120301A.10Y"));
        VANDREL::Ziduvid z;
        ASSERT_TRUE(z.generateRINEXfiles(d / "0120301A.10Y", "PT1", "1.5", true));
        const rinexcheck::ObsFile f = rinexcheck::readObs(d / "0120301A.10o");
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(f.records.size(), ref.records.size()) << "as many epochs as mid-week";
        // The loop below indexes both files together, so a different number of records has to be
        // caught first. An ASSERT would do that too, but would drop the remaining cases.
        if (f.records.size() != ref.records.size())
            continue;
        int turns = 0;
        for (std::size_t k = 0; k < f.records.size(); ++k) {
            SCOPED_TRACE(k);
            const rinexcheck::Record& r = f.records[k];
            // The middle of the window that epoch k completes.
            const TruthEpoch& t = sim.truth()[k + 3];
            const Calendar e = calendarOf(t.week, std::round(t.towMs / 1000.0));
            EXPECT_EQ(r.year, e.year % 100);
            EXPECT_EQ(r.month, e.month);
            EXPECT_EQ(r.day, e.day);
            EXPECT_EQ(r.hour, e.hour);
            EXPECT_EQ(r.minute, e.minute);
            EXPECT_EQ(r.second, e.second);
            // The change of day from 3 to 4 marks the turn. Both sides are checked as seconds of
            // the day, so neither a missing nor a doubled second at midnight would pass.
            if (k > 0 && r.day == 4 && f.records[k - 1].day == 3) {
                ++turns;
                EXPECT_EQ(r.hour * 3600 + r.minute * 60 + r.second, 0.0) << "Sunday 00:00:00";
                const rinexcheck::Record& p = f.records[k - 1];
                EXPECT_EQ(p.hour * 3600 + p.minute * 60 + p.second, 86399.0) << "behind Saturday 23:59:59";
            }
            const rinexcheck::Record& m = ref.records[k];
            ASSERT_EQ(r.obs.size(), m.obs.size());
            for (std::size_t i = 0; i < r.obs.size(); ++i) {
                EXPECT_EQ(r.obs[i].prn, m.obs[i].prn);
                // Both values are rounded to 0.001, so they may differ by one unit in the last
                // place. The small excess is for the binary form of the decimals.
                EXPECT_NEAR(r.obs[i].c1, m.obs[i].c1, 0.0011);
                EXPECT_NEAR(r.obs[i].l1, m.obs[i].l1, 0.0011);
                EXPECT_EQ(r.obs[i].s1, m.obs[i].s1);
                EXPECT_EQ(r.obs[i].lli, m.obs[i].lli);
                EXPECT_EQ(r.obs[i].ssi, m.obs[i].ssi);
            }
        }
        // The first epoch written is three seconds after the first tag. From 604795 that is
        // 604798, so the turn shows within the file. From 604798 it is 604801, where the whole
        // file lies in the new week and no change of day is to be seen.
        if (c.firstTag + 3.137 < 604800.0) {
            EXPECT_EQ(turns, 1) << "one turn from 2010-07-03 to 2010-07-04";
        }
        // The header's first and last times are those of the records.
        const std::string first = rinexcheck::headerLine(f, "TIME OF FIRST OBS");
        const std::string last = rinexcheck::headerLine(f, "TIME OF LAST OBS");
        ASSERT_GE(first.size(), 18u);
        ASSERT_GE(last.size(), 18u);
        EXPECT_EQ(std::stoi(first.substr(12, 6)), f.records.front().day) << first;
        EXPECT_EQ(std::stoi(last.substr(12, 6)), f.records.back().day) << last;
    }
}

// An independent program computes the positions, so a wrong date, a wrong week in the navigation
// file or a range that does not belong to its time shows up as a missing or misplaced solution.
TEST(ZiduvidEndToEnd, InterpolatedLogOverTheWeekEndIsPositionedAtEveryEpoch)
{
    // RTKLIB's single-point positions of interpolated files, mid-week and
    // over the week's end, at every epoch written and at the truth.
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    VAND_REQUIRE_PROGRAM("rnx2rtkp");
    NavFile weekEnd = brdc();
    weekEnd.shiftSeconds(216000.0);  // a sky for the end of the week
    struct Case {
        double startTow;
        const char* why;
    } const cases[] = {
        {352800.0, "mid-week"},
        {604795.0, "the week turns inside the first window"},
        {604798.0, "the first epoch written lies after the turn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Scenario sc;
        sc.epochs = 40;
        sc.startTow = c.startTow;
        // Here the simulated sky itself lies at the week's end, unlike a mere shift of the time
        // tags. rnx2rtkp can therefore place the satellites for the times in the file.
        ZiduvidSimulator sim(sc, c.startTow > 600000.0 ? weekEnd : brdc());
        Dir d("weekendpos");
        ASSERT_TRUE(sim.writeLog(d / "0120301A.10Y"));
        VANDREL::Ziduvid z;
        ASSERT_TRUE(z.generateRINEXfiles(d / "0120301A.10Y", "PT1", "1.5", true));
        const auto sol = rinexcheck::rnx2rtkp(d / "0120301A.10o", d / "0120301A.10n", d.path);
        EXPECT_EQ(sol.size(), 34u);
        const auto truth = geodeticToEcef(sc.lat, sc.lon, sc.h);
        // The size is part of the loop condition because the check above only records a failure.
        // With another number of solutions, index k would no longer belong to truth epoch k + 3.
        for (std::size_t k = 0; k < sol.size() && sol.size() == 34u; ++k) {
            const TruthEpoch& t = sim.truth()[k + 3];
            EXPECT_EQ(sol[k].time, rtklibTime(t.week, std::round(t.towMs / 1000.0)));
            EXPECT_LT(dist(sol[k].xyz, truth), 0.5) << sol[k].time;
        }
    }
}

// Epoch and observation lines of hand-built logs (RINEX 2.10 table A2 layout).
TEST(ZiduvidEpochs, EpochAndObservationLinesHoldTheirColumns)
{
    // Two satellites with the same range and lock but different strength and phase: a large
    // positive and a small negative number show the alignment of the phase field at both ends.
    MacmBlock a, b;
    a.prn = 5;
    a.cnr = 45;
    a.phase = 105234567.125;
    a.pr = 2001385397u;  // 20000008.2524 m
    a.lock = 9;
    b = a;
    b.prn = 12;
    b.cnr = 9;
    b.phase = -1234.5;
    struct Case {
        int week;
        double tow;
        std::string epochLine;
        const char* why;
    } cases[] = {
        {2097, 36000.0, " 20  3 15 10  0  0.0000000  0  2G 5G12", "2020-03-15 10:00:00 with satellites 5 and 12"},
        {1534, 259200.5, " 09  6  3  0  0  0.5000000  0  2G 5G12", "a year below 2010 keeps its leading zero"},
        {2059, 284400.0, " 19  6 26  7  0  0.0000000  0  2G 5G12",
         "the receiver's 10 November 1999 (week 1035) is week 2059, which starts on 23 June 2019"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The message stores whole milliseconds, and rounding keeps a product just below a whole
        // number from being cut to the one before it.
        const std::int32_t ms = static_cast<std::int32_t>(std::llround(c.tow * 1000.0));
        // The position message gets the date 1024 weeks earlier, as the receiver would report it,
        // and the converter must arrive at the full week again. For 2059 the receiver says week
        // 1035.
        const std::string log = ZiduvidSimulator::hb(calendarOf(c.week - 1024, c.tow), 50, 30, 100, 0xE0) +
                                ZiduvidSimulator::macm(ms, 0.f, {a, b}) + ZiduvidSimulator::site(false, 1, 1);
        Dir d("lines");
        VANDREL::Ziduvid z;
        ASSERT_TRUE(convertBytes(z, d, log));
        EXPECT_EQ(z.GPSweek, c.week);
        char yy[4];
        // The year digits of the output follow the observation date and not the log's extension
        // ".10Y": the 2009 case is written as "09o" and the 2020 case as "20o".
        std::snprintf(yy, sizeof yy, "%02d", calendarOf(c.week, c.tow).year % 100);
        auto lines = rinexcheck::readLines(d / ("0120301A." + std::string(yy) + "o"));
        ASSERT_GE(lines.size(), 3u);
        // The log has one epoch with two satellites, so the file ends with the epoch line and two
        // observation lines.
        EXPECT_EQ(lines[lines.size() - 3], c.epochLine);
        // The two digits right behind the phase are flags and not decimals: 105234567.125 is
        // followed by loss of lock 0 and strength 7. In the line below, -1234.500 is followed by 0
        // and, for 9 dB-Hz, by 1.
        EXPECT_EQ(lines[lines.size() - 2], "  20000008.252   105234567.12507        45.000")
            << "45 dB-Hz gives the signal strength digit 7";
        EXPECT_EQ(lines[lines.size() - 1], "  20000008.252       -1234.50001         9.000");
    }
}

// A satellite needs seven samples before its first value can be interpolated. One with five must
// not appear in any epoch, nor may it disturb the satellite tracked throughout.
TEST(ZiduvidEpochs, InterpolationLeavesOutShortTracks)
{
    MacmBlock a;
    a.prn = 3;
    a.cnr = 40;
    a.lock = 1;
    MacmBlock b = a;
    b.prn = 8;
    std::string log = ZiduvidSimulator::hb(calendarOf(1590 - 1024, 345600.0), 50, 30, 100, 0xE0);
    for (int k = 0; k < 12; ++k) {
        // Range and phase grow by equal steps, which the interpolation can follow without trouble.
        // Both satellites get the same numbers, so the length of the track is what sets them
        // apart.
        a.pr = b.pr = 2000000000u + static_cast<std::uint32_t>(k) * 100u;
        a.phase = b.phase = 1.0e8 + k * 500.0;
        a.lock = b.lock = k + 1;
        std::vector<MacmBlock> blocks = {a};
        if (k < 5)
            blocks.push_back(b);  // satellite 8 is tracked for five epochs only
        log += ZiduvidSimulator::macm(345600000 + 1000 * k, 0.f, blocks) + ZiduvidSimulator::site(false, 1, 1);
    }
    Dir d("short");
    VANDREL::Ziduvid z;
    ASSERT_TRUE(convertBytes(z, d, log, true));
    rinexcheck::ObsFile f = rinexcheck::readObs(d / "0120301A.10o");
    // Twelve epochs less the six that fill the window leave six. The tags here are whole seconds
    // already, so the first middle sample, number 3 counted from 0, falls on second 3.
    ASSERT_EQ(f.records.size(), 6u);
    for (const rinexcheck::Record& r : f.records) {
        ASSERT_EQ(r.obs.size(), 1u);
        EXPECT_EQ(r.obs[0].prn, 3);
    }
    EXPECT_EQ(f.records.front().second, 3.0);
}

// ---------------------------------------------------------------------------
// End to end with RTKLIB
// ---------------------------------------------------------------------------

TEST(ZiduvidEndToEnd, StaticHourRecoversTheAntennaWithRnx2rtkp)
{
    // An hour of raw epochs, each positioned by rnx2rtkp from the two converted files. It covers a
    // longer log with ephemerides that come again every 600 s.
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    VAND_REQUIRE_PROGRAM("rnx2rtkp");
    Scenario sc;
    sc.epochs = 3600;
    sc.ephemerisRepeat = 600;
    Dir d("static1h");
    convert(sc, d, false);
    // convert keeps its simulator to itself, so a second one is built for the truth. Both start
    // from the same scenario and sky and must yield the same epochs.
    ZiduvidSimulator sim(sc, brdc());
    auto sol = rinexcheck::rnx2rtkp(d / "0120301A.10o", d / "0120301A.10n", d.path);
    ASSERT_EQ(sol.size(), 3600u);
    const auto truth = geodeticToEcef(sc.lat, sc.lon, sc.h);
    for (std::size_t k = 0; k < sol.size(); ++k) {
        // The ASSERTs in the loop stop at the first wrong epoch, since one common error would
        // otherwise print thousands of lines.
        const TruthEpoch& t = sim.truth()[k];
        ASSERT_EQ(sol[k].time, rtklibTime(t.week, t.towMs / 1000.0));
        ASSERT_LT(dist(sol[k].xyz, truth), 0.5) << sol[k].time;
    }
}

// The broadcast week has ten bits and starts again at 0 every 1024 weeks. Week 2102 is sent as 54,
// and adding 1024 once gives 1078, a date in the year 2000. The ephemerides have to take the week
// of the observations instead.
TEST(ZiduvidEndToEnd, DateAfterApril2019UsesTheObservationWeek)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    VAND_REQUIRE_PROGRAM("rnx2rtkp");
    NavFile shifted = brdc();
    // A shift by whole weeks keeps the times of week, so the sky is the same as on the original
    // day: 1590 + 512 = 2102.
    shifted.shiftWeeks(512);  // week 2102, April 2020; the receiver's calendar says 2000
    Scenario sc;
    sc.week = 2102;
    sc.epochs = 600;
    ZiduvidSimulator sim(sc, shifted);
    Dir d("post2019");
    sim.writeLog(d / "0120301A.20Y");
    VANDREL::Ziduvid z;
    ASSERT_TRUE(z.generateRINEXfiles(d / "0120301A.20Y", "P", "0", true));
    ASSERT_TRUE(fs::exists(d / "0120301A.20o"));
    ASSERT_TRUE(fs::exists(d / "0120301A.20n"));
    // Navigation records carry week 2102, not the 10-bit week + 1024 (1078).
    auto records = navRecords(rinexcheck::readLines(d / "0120301A.20n"));
    EXPECT_GT(records.size(), 5u);
    for (const auto& r : records)
        EXPECT_EQ(navNumber(r[5].substr(41, 19)), 2102.0) << r[0];
    auto sol = rinexcheck::rnx2rtkp(d / "0120301A.20o", d / "0120301A.20n", d.path);
    // 600 epochs less the six that fill the interpolation window.
    ASSERT_EQ(sol.size(), 594u);
    const auto truth = geodeticToEcef(sc.lat, sc.lon, sc.h);
    EXPECT_EQ(sol.front().time.substr(0, 10), "2020/04/23");
    for (const auto& s : sol)
        ASSERT_LT(dist(s.xyz, truth), 0.5) << s.time;
}

// A kinematic file has no point in its header. Instead, events with flag 3 open an occupation and
// bring its name and position, and events with flag 2 say that the antenna moves again. The test
// walks through them, notes the point for each epoch, and compares that with the simulator.
TEST(ZiduvidEndToEnd, StopAndGoEventsPositionEachOccupation)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    VAND_REQUIRE_PROGRAM("rnx2rtkp");
    Scenario sc;
    sc.survey = Survey::StopAndGo;
    sc.epochs = 420;
    auto occ = [](double s, double e, double lat, double lon, const char* name, const char* desc, int hv, int code) {
        Occupation o;
        o.start = s;
        o.end = e;
        o.lat = lat;
        o.lon = lon;
        o.h = 180.0;
        o.name = name;
        o.description = desc;
        o.heightValue = hv;
        o.heightCode = code;
        return o;
    };
    // The points use different height units: 1500 with code 2 and 20000 with code 1 give 1.5 m and
    // 2.0 m, and code 3 gives no height. The middle one also carries a description.
    sc.points = {occ(20, 120, 50.4500, 30.5200, "PNT-A", "", 1500, 2),
                 occ(180, 280, 50.4510, 30.5215, "PNT-B", "fence corner near the gate", 20000, 1),
                 occ(330, 400, 50.4495, 30.5230, "PNT-C", "", 0, 3)};
    ZiduvidSimulator sim(sc, brdc());
    Dir d("stopgo");
    sim.writeLog(d / "0120301A.10Y");
    VANDREL::Ziduvid z;
    // Interpolation is asked for, but a kinematic survey keeps its raw epochs. The full number of
    // epochs and the missing note in the header both show that.
    ASSERT_TRUE(z.generateRINEXfiles(d / "0120301A.10Y", "ignored", "9.9", true));
    rinexcheck::ObsFile f = rinexcheck::readObs(d / "0120301A.10o");
    EXPECT_TRUE(rinexcheck::headerLine(f, "MARKER NAME").empty()) << "points come in their own events";
    EXPECT_TRUE(rinexcheck::headerLine(f, "COMMENT").find("Lagrange") == std::string::npos);

    // Events and the epochs between them.
    struct Expected {
        const char* name;
        const char* height;
        std::string description;
    } expected[] = {{"PNT-A", "        1.5000", ""},
                    {"PNT-B", "        2.0000", "fence corner near the gate"},
                    {"PNT-C", "        0.0000", ""}};
    int moving = 0, occupations = 0, epochs = 0;
    std::vector<int> pointOfEpoch;
    // -1 stands for a moving antenna, the same value the simulator's truth uses, so the two lists
    // can be compared directly.
    int current = -1;
    ASSERT_FALSE(f.records.empty());
    EXPECT_EQ(f.records.front().flag, 2) << "the file starts with the antenna moving";
    for (const rinexcheck::Record& r : f.records) {
        if (r.flag == 2) {
            ++moving;
            current = -1;
            ASSERT_EQ(r.special.size(), 1u);
            EXPECT_NE(r.special[0].find("FROM NOW ON ANTENNA IS MOVING"), std::string::npos);
        } else if (r.flag == 3) {
            // Stops before `expected` and the list of points are read beyond their third entry,
            // should the file hold more occupations than were simulated.
            ASSERT_LT(occupations, 3);
            const Expected& e = expected[occupations];
            ASSERT_EQ(r.special.size(), 6u);
            EXPECT_NE(r.special[0].find("FROM NOW ON ANTENNA IS STATIC"), std::string::npos);
            EXPECT_EQ(r.special[1].substr(0, 20), std::string(e.name) + std::string(20 - std::strlen(e.name), ' '));
            EXPECT_EQ(r.special[1].substr(60), "MARKER NAME         ");
            EXPECT_EQ(r.special[2].substr(60), "MARKER NUMBER       ");
            EXPECT_EQ(r.special[3].substr(0, 60), e.description + std::string(60 - e.description.size(), ' '));
            EXPECT_EQ(r.special[4].substr(60), "APPROX POSITION XYZ ");
            const Occupation& o = sc.points[static_cast<std::size_t>(occupations)];
            // The event comes before the epochs of its point, so the converter has to look ahead
            // in the log for a fix of the new place. A position taken from the point before would
            // be many metres off.
            EXPECT_LT(dist(approxXyz(r.special[4]), geodeticToEcef(o.lat, o.lon, o.h)), 0.2);
            EXPECT_EQ(r.special[5].substr(0, 14), e.height);
            // The event takes the old count as its index, and the count moves on. Epochs that
            // follow belong to this point until the next flag 2.
            current = occupations++;
        } else {
            ++epochs;
            pointOfEpoch.push_back(current);
        }
    }
    EXPECT_EQ(occupations, 3);
    // One event at the start of the file and one after each of the three occupations.
    EXPECT_EQ(moving, 4);
    ASSERT_EQ(epochs, sc.epochs) << "the look-ahead for the point's position swallows no epoch";
    // Checks both edges of each stay. An event placed one epoch too early or too late would give
    // that epoch to the wrong point.
    for (std::size_t k = 0; k < pointOfEpoch.size(); ++k)
        EXPECT_EQ(pointOfEpoch[k], sim.truth()[k].point) << "epoch " << k;

    auto sol = rinexcheck::rnx2rtkp(d / "0120301A.10o", d / "0120301A.10n", d.path);
    ASSERT_EQ(sol.size(), static_cast<std::size_t>(sc.epochs)) << "rnx2rtkp reads through the event records";
    for (std::size_t k = 0; k < sol.size(); ++k)
        ASSERT_LT(dist(sol[k].xyz, sim.truth()[k].xyz), 0.5) << sol[k].time;
}

// In a continuous survey a point is marked in passing, so its occupation holds a single epoch. The
// log is put together chunk by chunk in order to slip a foreign point record in between.
TEST(ZiduvidEndToEnd, ContinuousSurveyWritesEveryEpochOnce)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    VAND_REQUIRE_PROGRAM("rnx2rtkp");
    Scenario sc;
    sc.survey = Survey::Continuous;
    sc.epochs = 120;
    auto mark = [](double t, double lat, const char* name) {
        Occupation o;
        // Start and end are the same second, so the mark belongs to one epoch.
        o.start = o.end = t;
        o.lat = lat;
        o.lon = 30.52;
        o.h = 180.0;
        o.name = name;
        return o;
    };
    sc.points = {mark(10, 50.4500, "C1"), mark(60, 50.4505, "C2"), mark(110, 50.4510, "C3")};
    ZiduvidSimulator sim(sc, brdc());
    Dir d("continuous");
    std::string log;
    for (std::size_t k = 0; k < sim.epochCount(); ++k) {
        log += sim.chunk(k);
        // Flags 0x00 say nothing of a continuous mark. If the converter took this record for one,
        // epoch 31 would turn up among the occupied epochs below.
        if (k == 30)  // a point record without the continuous flag is passed over
            log += ZiduvidSimulator::point(0x00, 1000, "NOT-A-MARK", "");
    }
    writeBytes(d / "0120301A.10Y", log);
    VANDREL::Ziduvid z;
    ASSERT_TRUE(z.generateRINEXfiles(d / "0120301A.10Y", "x", "0", false));
    rinexcheck::ObsFile f = rinexcheck::readObs(d / "0120301A.10o");
    std::vector<double> seconds;
    std::vector<int> occupiedEpochs;
    bool inside = false;
    for (const rinexcheck::Record& r : f.records) {
        if (r.flag == 3)
            inside = true;
        else if (r.flag == 2)
            inside = false;
        else {
            // The number of times gathered so far is the index of the current epoch, so it has to
            // be read before the new time is added.
            if (inside)
                occupiedEpochs.push_back(static_cast<int>(seconds.size()));
            // The log starts on a full hour and lasts two minutes, so minutes and seconds are
            // enough: epoch 119 is 1 * 60 + 59.137 = 119.137 s.
            seconds.push_back(r.minute * 60 + r.second);
        }
    }
    ASSERT_EQ(seconds.size(), 120u) << "every measurement once, the last one too";
    for (std::size_t k = 0; k < seconds.size(); ++k)
        EXPECT_NEAR(seconds[k], k + 0.137, 1e-6);
    EXPECT_EQ(occupiedEpochs, (std::vector<int>{10, 60, 110})) << "each marked epoch inside its occupation";
    auto sol = rinexcheck::rnx2rtkp(d / "0120301A.10o", d / "0120301A.10n", d.path);
    ASSERT_EQ(sol.size(), 120u);
    for (std::size_t k = 0; k < sol.size(); ++k)
        ASSERT_LT(dist(sol[k].xyz, sim.truth()[k].xyz), 0.5) << sol[k].time;
}

// ---------------------------------------------------------------------------
// Faulty logs
// ---------------------------------------------------------------------------

TEST(ZiduvidFaults, FaultyLogsKeepEveryGoodEpochAndLogEachFailure)
{
    // A damaged message may cost its own epoch and no other. The simulator knows which raw
    // measurements are intact and how many failures the converter should log, and the test
    // compares both with the result.
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    struct Case {
        std::vector<Fault> faults;
        const char* why;
    } cases[] = {
        {{{FaultKind::BadChecksum, 5, Kind::Macm, 0}, {FaultKind::BadChecksum, 9, Kind::Hb, 0},
          {FaultKind::BadChecksum, 14, Kind::Site, 0}},
         "bad checksums"},
        {{{FaultKind::Truncated, 4, Kind::Macm, 50}, {FaultKind::Truncated, 11, Kind::Hb, 20}}, "truncated messages"},
        {{{FaultKind::Garbage, 3, Kind::Macm, 40}, {FaultKind::Garbage, 12, Kind::Macm, 300}}, "garbage between"},
        {{{FaultKind::FalseSync, 6, Kind::Macm, 3}, {FaultKind::FalseSync, 13, Kind::Macm, 10}}, "false tags"},
        {{{FaultKind::BadCount, 7, Kind::Macm, 0}, {FaultKind::BadCount, 15, Kind::Macm, 0}}, "bad counts"},
        {{{FaultKind::BadChecksum, 3, Kind::Macm, 0}, {FaultKind::Truncated, 6, Kind::Macm, 30},
          {FaultKind::Garbage, 8, Kind::Macm, 25}, {FaultKind::FalseSync, 10, Kind::Macm, 4},
          {FaultKind::BadCount, 12, Kind::Macm, 0}, {FaultKind::Truncated, 17, Kind::Site, 7}},
         "every kind in one log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Scenario sc;
        sc.epochs = 20;
        sc.faults = c.faults;
        ZiduvidSimulator sim(sc, brdc());
        Dir d("faults");
        sim.writeLog(d / "0120301A.10Y");
        clearErrorLog();
        VANDREL::Ziduvid z;
        ASSERT_TRUE(z.generateRINEXfiles(d / "0120301A.10Y", "P", "0", false));
        rinexcheck::ObsFile f = rinexcheck::readObs(d / "0120301A.10o");
        // Seconds are turned into whole milliseconds so that the lists can be compared exactly:
        // 7.137 s becomes 7137. Twenty epochs stay within one minute, so no two share a value.
        std::vector<double> got, want;
        for (const rinexcheck::Record& r : f.records)
            got.push_back(std::round(r.second * 1000.0));
        // Faults in position messages or site records do not take an epoch away; only a raw
        // measurement that is not intact does.
        for (const TruthEpoch& t : sim.truth())
            if (t.macmIntact)
                want.push_back(std::round(calendarOf(t.week, t.towMs / 1000.0).second * 1000.0));
        EXPECT_EQ(got, want);
        // Equality works in both directions: a failure that is not logged and one that is logged
        // twice both change the count.
        EXPECT_EQ(static_cast<int>(errorLog().size()), sim.expectedFailures());
        EXPECT_TRUE(fs::exists(d / "0120301A.10n"));
    }
}

// ---------------------------------------------------------------------------
// Navigation file
// ---------------------------------------------------------------------------

TEST(ZiduvidNavigation, OneRecordPerBroadcastEphemerisWithTheRealHeader)
{
    // Two hours in which each ephemeris is sent again every 900 s. The converter has to recognise
    // the repeats, or the file would hold the same record several times.
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    Scenario sc;
    sc.epochs = 7200;
    sc.interval = 1.0;
    sc.ephemerisRepeat = 900;  // the receiver sends its ephemerides again and again
    ZiduvidSimulator sim(sc, brdc());
    Dir d("nav");
    sim.writeLog(d / "0120301A.10Y");
    VANDREL::Ziduvid z;
    ASSERT_TRUE(z.generateRINEXfiles(d / "0120301A.10Y", "P", "0", false));
    auto nav = rinexcheck::readLines(d / "0120301A.10n");
    std::size_t body = 0;
    while (body < nav.size() && nav[body].find("END OF HEADER") == std::string::npos)
        ++body;
    // The index then steps over END OF HEADER, so the body must not be missing. After that the
    // rest has to divide into whole records of eight lines.
    ASSERT_LT(body, nav.size());
    ++body;
    ASSERT_EQ((nav.size() - body) % 8, 0u);
    ASSERT_EQ((nav.size() - body) / 8, sim.broadcast().size()) << "every ephemeris once, repeats left out";
    for (std::size_t i = 0; i < sim.broadcast().size(); ++i) {
        const NavRecord& r = sim.broadcast()[i];
        // Points at the first of the record's eight lines, so l[2] is its third. In the first line
        // the numbers begin at column 22, behind satellite and date; in the others at column 3.
        const std::string* l = &nav[body + 8 * i];
        SCOPED_TRACE(l[0]);
        EXPECT_EQ(std::stoi(l[0].substr(0, 2)), r.prn);
        EXPECT_NEAR(navNumber(l[0].substr(22, 19)), r.af0, 1e-15);
        EXPECT_NEAR(navNumber(l[2].substr(60, 19)), r.sqrtA, 1e-8);
        EXPECT_NEAR(navNumber(l[2].substr(22, 19)), r.e, 1e-12);
        // Exact comparison is possible because the time is a whole number of seconds, which the
        // field writes without loss.
        EXPECT_EQ(navNumber(l[3].substr(3, 19)), r.toe);
        EXPECT_NEAR(navNumber(l[1].substr(60, 19)), r.m0, 1e-8) << "semicircles with the library's rounded pi";
        EXPECT_EQ(navNumber(l[5].substr(41, 19)), 1590.0);
    }
    // Ionosphere and UTC as the real file's header has them, within their LSB.
    rinexcheck::ObsFile hdr;
    // The header lines are put into an ObsFile so that headerLine can find a record by its label
    // here as well.
    for (std::size_t i = 0; i < body; ++i)
        hdr.header.push_back(nav[i]);
    const IonUtc& ion = brdc().ionUtc();
    const std::string alpha = rinexcheck::headerLine(hdr, "ION ALPHA");
    const std::string beta = rinexcheck::headerLine(hdr, "ION BETA");
    for (int k = 0; k < 4; ++k) {
        // The tolerance is one step of the broadcast coefficient, whose exponent depends on k: -30
        // for the first, -27 for the second and -24 for the last two. For beta the largest of the
        // four steps, 65536, serves for all.
        EXPECT_NEAR(navNumber(alpha.substr(2 + 12 * static_cast<std::size_t>(k), 12)), ion.alpha[static_cast<std::size_t>(k)],
                    std::ldexp(1.0, -30 + (k ? 3 : 0) + (k > 1 ? 3 : 0)));
        EXPECT_NEAR(navNumber(beta.substr(2 + 12 * static_cast<std::size_t>(k), 12)), ion.beta[static_cast<std::size_t>(k)],
                    65536.0);
    }
    const std::string utc = rinexcheck::headerLine(hdr, "DELTA-UTC");
    // The record has three blanks, two numbers of 19 columns and two integers of nine. The
    // integers therefore begin at 3 + 38 = 41 and at 50.
    EXPECT_NEAR(navNumber(utc.substr(3, 19)), ion.a0, std::ldexp(1.0, -30));
    EXPECT_EQ(std::stoi(utc.substr(41, 9)), ion.tot);
    EXPECT_EQ(std::stoi(utc.substr(50, 9)), 1590) << "W of the data's own week";
    EXPECT_EQ(rinexcheck::headerLine(hdr, "LEAP SECONDS"),
              "    15                                                      LEAP SECONDS        ");
}

// Time 0 is a valid clock time and not a sign of a missing one. An ephemeris whose times are both
// 0 must get its record like any other.
TEST(ZiduvidNavigation, EphemerisWithClockAtTheWeekStartIsWritten)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    NavRecord r = brdc().records().at(1);
    r.toc = 0.0;
    r.toe = 0.0;
    // 11 November 1990 is a Sunday, and 1024 weeks later it is 27 June 2010, the first day of week
    // 1590. The measurement follows one second after the week's start.
    const std::string log = oneEpochLog(ZiduvidSimulator::bf(r.prn, ZiduvidSimulator::encodeEphemeris(r)) +
                                            ZiduvidSimulator::hb(Calendar{1990, 11, 11, 0, 0, 0}, 50, 30, 100, 0xE0),
                                        r.prn, 1000);
    Dir d("toc0");
    VANDREL::Ziduvid z;
    ASSERT_TRUE(convertBytes(z, d, log));
    auto nav = rinexcheck::readLines(d / "0120301A.10n");
    ASSERT_GE(nav.size(), 8u);
    // The log holds one ephemeris, so its record is the last eight lines of the file. The first 22
    // columns are the satellite number and the clock time.
    EXPECT_EQ(nav[nav.size() - 8].substr(0, 22), " 2 10  6 27  0  0  0.0") << "Sunday 00:00 of week 1590";
}

// A log with ephemerides and no measurements still gets its navigation file,
// dated by the receiver's calendar (+1024 weeks) when a position message
// carries one, whatever the computer's date.
TEST(ZiduvidNavigation, LogWithoutMeasurementsGetsItsNavigationFile)
{
    // Ephemerides alone give only a ten-bit week, which fits several dates. The position message
    // decides: with its calendar the week is 1078, where 54 + 2 * 1024 = 2102 would lie in 2020.
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    struct Case {
        int week;
        bool ionFirst;
        const char* nav;
        const char* why;
    } cases[] = {
        {1590, true, "0120301A.10n", "July 2010"},
        {1590, false, "0120301A.10n", "the position message before the ionosphere message"},
        {1078, true, "0120301A.00n", "September 2000, whose 10-bit week the computer's date would put in 2020"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        NavFile nav = brdc();
        // Moves the sky by 0 or by -512 weeks, so that ephemeris, UTC data and position message
        // all tell the same date.
        nav.shiftWeeks(c.week - 1590);
        const NavRecord& r = nav.records().at(1);
        const std::string eph = ZiduvidSimulator::bf(r.prn, ZiduvidSimulator::encodeEphemeris(r));
        const std::string hb = ZiduvidSimulator::hb(calendarOf(c.week - 1024, 7200.0), 50, 30, 100, 0xE0);
        const std::string co = ZiduvidSimulator::co(nav.ionUtc());
        Dir d("navonly");
        VANDREL::Ziduvid z;
        // The two orders show that the date is found wherever the position message stands with
        // respect to the ionosphere message and the ephemeris.
        ASSERT_TRUE(convertBytes(z, d, c.ionFirst ? co + hb + eph : hb + eph + co));
        EXPECT_FALSE(z.mesFound);
        for (const auto& e : fs::directory_iterator(d.path))
            EXPECT_NE(e.path().extension().string().back(), 'o') << "no observation file";
        ASSERT_TRUE(fs::exists(d / c.nav));
        auto lines = rinexcheck::readLines(d / c.nav);
        auto records = navRecords(lines);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(navNumber(records[0][5].substr(41, 19)), c.week);
        rinexcheck::ObsFile hdr;
        // Takes all lines, the records too. That does no harm, as headerLine is asked for a label
        // that occurs in the header.
        hdr.header = lines;
        EXPECT_EQ(std::stoi(rinexcheck::headerLine(hdr, "DELTA-UTC").substr(50, 9)), c.week);
    }
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

TEST(ZiduvidFiles, OutputNamesComeFromTheLogsOwnName)
{
    // The stem of the output comes from the last part of the path and the year digits from the
    // observations. The first three characters of the stem also become the receiver number in the
    // header, filled up with a blank when there are fewer.
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    Scenario sc;
    sc.epochs = 3;
    ZiduvidSimulator sim(sc, brdc());
    struct Case {
        std::string folder, name, obs, nav, serial;
        const char* why;
    } cases[] = {
        {"plain", "0120301A.10Y", "0120301A.10o", "0120301A.10n", "012", "eight-character name"},
        {"site.v2.dir", "0450301B.10Y", "0450301B.10o", "0450301B.10n", "045", "dots in the folder name"},
        {"x.y", "RAWLOG", "RAWLOG.10o", "RAWLOG.10n", "RAW", "no extension"},
        {"short", "ab.Y", "ab.10o", "ab.10n", "ab ", "a name shorter than eight characters"},
    };
    Dir d("names");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fs::create_directories(d / c.folder);
        // Folder and file name are joined first and then placed in the test directory. A dot in
        // the folder must not be taken for the start of an extension, above all when the log has
        // none.
        const std::string log = d / (c.folder + "/" + c.name);
        sim.writeLog(log);
        VANDREL::Ziduvid z;
        ASSERT_TRUE(z.generateRINEXfiles(log, "P", "0", false));
        EXPECT_TRUE(fs::exists(d / (c.folder + "/" + c.obs)));
        EXPECT_TRUE(fs::exists(d / (c.folder + "/" + c.nav)));
        rinexcheck::ObsFile f = rinexcheck::readObs(d / (c.folder + "/" + c.obs));
        EXPECT_EQ(rinexcheck::headerLine(f, "REC # / TYPE / VERS").substr(0, 3), c.serial);
        EXPECT_EQ(fs::file_size(log), sim.log().size()) << "the log is untouched";
        std::size_t entries = 0;
        for (auto it = fs::directory_iterator(d / c.folder); it != fs::directory_iterator(); ++it)
            ++entries;
        // The three are the log, the observation file and the navigation file. Anything more would
        // be a leftover of writing.
        EXPECT_EQ(entries, 3u) << "no temporary file left behind";
    }
}

// Three ways to fail, with the same rule for each: the result is false and nothing that was there
// before is lost, neither the log nor an older output.
TEST(ZiduvidFiles, RefusesToOverwriteTheLogAndReportsWriteErrors)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    Scenario sc;
    // The epochs must be enough for the output to run into the limit of 64 KiB set further down.
    // The log itself is written before the limit applies.
    sc.epochs = 300;
    ZiduvidSimulator sim(sc, brdc());
    Dir d("refuse");
    // A log whose name already is the observation file's name.
    const std::string self = d / "0120301A.10o";
    // The output for this date has the ending ".10o", the same as the log's own name. Writing it
    // would destroy the input, so the converter has to refuse, and the size shows that it did not
    // touch the file.
    sim.writeLog(self);
    {
        VANDREL::Ziduvid z;
        EXPECT_FALSE(z.generateRINEXfiles(self, "P", "0", false));
        EXPECT_EQ(fs::file_size(self), sim.log().size());
    }
    // A missing log.
    {
        VANDREL::Ziduvid z;
        EXPECT_FALSE(z.generateRINEXfiles(d / "missing.10Y", "P", "0", false));
    }
    // A write that fails part way (file size limit): false, and an older
    // observation file of that name survives.
    Dir d2("fsize");
    const std::string log2 = d2 / "0120301A.10Y";
    sim.writeLog(log2);
    writeBytes(d2 / "0120301A.10o", "older file");
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default the signal sent on passing the limit ends the process. Ignored, it leaves the
    // write to fail with an error, which is what the converter has to notice and report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Lowers the soft limit only. The hard limit stays as it was, so the old value can be set
    // again without special rights.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Declared outside the block so that the converter is gone and the limit lifted before the
    // result is checked.
    bool result = true;
    {
        VANDREL::Ziduvid z;
        result = z.generateRINEXfiles(log2, "P", "0", false);
    }
    // The limit and the signal handling hold for the whole process, including the test framework's
    // own output, so both are put back before the first check that could fail.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(result);
    EXPECT_EQ(rinexcheck::readLines(d2 / "0120301A.10o"), std::vector<std::string>{"older file"});
}

namespace {

// The log of a static survey of `epochs` seconds, as the file checks use it.
vandtest::Bytes staticLog(int epochs)
{
    // The log is returned as a vector of bytes, the form the shared helpers from ConverterFaults.h
    // take.
    Scenario sc;
    sc.epochs = epochs;
    const std::string log = ZiduvidSimulator(sc, brdc()).log();
    return vandtest::Bytes(log.begin(), log.end());
}

// Adapter through which the shared helpers drive this converter. afterScan runs between the scan
// and the conversion, as if the user had taken time between the two, and beforePass is handed to
// the converter as its beforeLogPass hook. Both steps use the same converter, so what the scan has
// stored is still there when the conversion starts.
bool scanAndConvert(const std::string& log, const std::function<void()>& afterScan,
                    const std::function<void()>& beforePass)
{
    VANDREL::Ziduvid z;
    z.beforeLogPass = beforePass;
    z.scanRawFile(log);
    afterScan();
    return z.generateRINEXfiles(log, "P", "0", true);
}

} // namespace

// A converter that reads a log more than once must not mix two states of it. The change is brought
// in through the hooks of scanAndConvert, with a shorter log and with an empty one in place of the
// original.
TEST(ZiduvidFiles, LogChangedWhileConvertedFailsAndKeepsTheOlderFiles)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    // The empty log stands for one replaced before it was written again:
    // converted on its own it finds nothing, and no file is written.
    for (const vandtest::Bytes& other : {staticLog(20), vandtest::Bytes{}}) {
        SCOPED_TRACE(other.empty() ? "replaced by an empty log" : "replaced by a shorter log");
        vandtest::expectChangedLogFails(staticLog(60), other, "0120301A.10Y", scanAndConvert);
    }
}

// The observation and navigation files belong together: if one cannot be written, the other must
// not be replaced either, or files of two conversions would stand side by side.
TEST(ZiduvidFiles, OutputThatCannotBeWrittenKeepsBothOlderFiles)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    vandtest::expectOneFailedOutputKeepsBoth(staticLog(60), "0120301A.10Y", scanAndConvert);
}

// Replacing a file by renaming needs rights on the directory and not on the file, so the
// protection of an older output has to be respected by the converter itself.
TEST(ZiduvidFiles, WriteProtectedOlderFileIsNotReplaced)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    vandtest::expectWriteProtectedOutputRefused(staticLog(60), "0120301A.10Y", scanAndConvert);
}

namespace {
// glibc keeps the LOCPATH search list it builds inside setlocale for the
// life of the process; LeakSanitizer would report it as ours.
struct LocaleAllocations {
#if defined(VAND_UNDER_ASAN)
    // Allocations made by this thread from here to the matching __lsan_enable are not reported as
    // leaks. The pair is tied to the object's life, so tracking comes back on each way out of the
    // test. Without the sanitizer the struct is empty.
    LocaleAllocations() { __lsan_disable(); }
    ~LocaleAllocations() { __lsan_enable(); }
#endif
};

struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};
} // namespace

// The same scenario is converted under the C locale and under one with a decimal comma, and the
// files must be equal line by line. The locale is global to the process, so the test has to put it
// back before it reads the results.
TEST(ZiduvidFiles, ProcessLocaleDoesNotChangeTheFiles)
{
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    // The window runs in Ukrainian: decimal comma in C stdio and in C++
    // streams. Build that locale where the system lacks it.
    [[maybe_unused]] LocaleAllocations untracked;
    std::string locpath;
    // setlocale returns null when the system does not have the locale. The attempt to build it is
    // made only then, and only if localedef is there.
    if (!std::setlocale(LC_ALL, "uk_UA.UTF-8") && !vandtest::findProgram("localedef").empty()) {
        locpath = rinexcheck::freshDir("locale");
        const std::string cmd = "localedef -i uk_UA -f UTF-8 '" + locpath + "/uk_UA.UTF-8' >/dev/null 2>&1";
        // glibc looks in LOCPATH when a locale is loaded, so the second setlocale below can find
        // the one just built. The variable is set only if the build worked.
        if (std::system(cmd.c_str()) == 0)
            setenv("LOCPATH", locpath.c_str(), 1);
    }
    std::setlocale(LC_ALL, "C");
    const bool ukrainian = std::setlocale(LC_ALL, "uk_UA.UTF-8") != nullptr;
    // The query above has switched the locale, and the first conversion has to run under the plain
    // C one.
    std::setlocale(LC_ALL, "C");

    Scenario sc;
    sc.epochs = 30;
    Dir a("locale-c"), b("locale-uk");
    convert(sc, a, true);
    std::locale before;
    if (ukrainian) {
        // Sets the global locale for new C++ streams and keeps the old one for later. The line
        // below sets the C library's locale too, since printf and strtod follow that one.
        before = std::locale::global(std::locale("uk_UA.UTF-8"));
        std::setlocale(LC_ALL, "uk_UA.UTF-8");
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        EXPECT_STREQ(probe, "1,5") << "the locale really has a decimal comma";
    } else {
        // The locale takes over the facet and deletes it with its last copy, so the bare new needs
        // no delete. The rest of the locale stays classic.
        before = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    }
    convert(sc, b, true);
    // Back to the former state before files are read and checked: the helpers read numbers with
    // functions that follow the locale themselves.
    std::setlocale(LC_ALL, "C");
    std::locale::global(before);
    if (!locpath.empty()) {
        unsetenv("LOCPATH");
        std::error_code ec;
        fs::remove_all(locpath, ec);
    }
    for (const char* name : {"0120301A.10o", "0120301A.10n"}) {
        SCOPED_TRACE(name);
        auto x = rinexcheck::readLines(a / name);
        auto y = rinexcheck::readLines(b / name);
        ASSERT_FALSE(x.empty());
        EXPECT_EQ(x, y);
    }
    rinexcheck::ObsFile f = rinexcheck::readObs(b / "0120301A.10o");
    // Under a decimal comma, reading "1.5" would stop at the point and give 1. The full value in
    // the header shows that the typed text does not go through the user's locale.
    EXPECT_EQ(rinexcheck::headerLine(f, "ANTENNA: DELTA H/E/N").substr(0, 14), "        1.5000")
        << "the typed height 1.5 is read as a C number";
}

// The navigation header record by record, with ionosphere and UTC values
// that lie on the broadcast's own steps (ICD-GPS-200 subframe 4 page 18).
TEST(ZiduvidNavigation, NavigationHeaderRecordsHoldTheirColumns)
{
    // The values are whole multiples of the broadcast steps, so coding them into the message loses
    // nothing and the text can be compared exactly. Examples: 12 * 2^-30 = 1.1176D-08, 3 * 2^11 =
    // 6144 and 15 * 4096 = 61440.
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    IonUtc ion;
    ion.alpha = {12 * std::ldexp(1.0, -30), -3 * std::ldexp(1.0, -27), 0.0, std::ldexp(1.0, -24)};
    ion.beta = {3 * std::ldexp(1.0, 11), -2 * std::ldexp(1.0, 14), std::ldexp(1.0, 16), -4 * std::ldexp(1.0, 16)};
    ion.a0 = 5 * std::ldexp(1.0, -30);
    ion.a1 = -7 * std::ldexp(1.0, -50);
    ion.tot = 15 * 4096;
    ion.wnt = 1590;
    ion.leap = 15;
    const std::string log =
        oneEpochLog(ZiduvidSimulator::hb(calendarOf(1590 - 1024, 345600.0), 50, 30, 100, 0xE0) +
                        ZiduvidSimulator::co(ion) +
                        ZiduvidSimulator::bf(2, ZiduvidSimulator::encodeEphemeris(brdc().records().at(1))),
                    2, 345600000);
    Dir d("navheader");
    VANDREL::Ziduvid z;
    ASSERT_TRUE(convertBytes(z, d, log));
    auto lines = rinexcheck::readLines(d / "0120301A.10n");
    // Needed before resize, which would otherwise fill a shorter file up with empty lines. Eight
    // lines are the whole header; the records behind them are left out of the comparison.
    ASSERT_GE(lines.size(), 8u);
    lines.resize(8);
    // Keeps the start and the label of the comment and puts a bar in place of the part between
    // them, which changes from run to run.
    lines[2] = lines[2].substr(0, 12) + "|" + lines[2].substr(60);
    const std::vector<std::string> expect = {
        "     2.10           N: GPS NAV DATA                         RINEX VERSION / TYPE",
        "VandrelTools 2.05   -unspecified-                           PGM / RUN BY / DATE ",
        " ->   visit |COMMENT             ",
        "    1.1176D-08 -2.2352D-08  0.0000D+00  5.9605D-08          ION ALPHA           ",
        "    6.1440D+03 -3.2768D+04  6.5536D+04 -2.6214D+05          ION BETA            ",
        "    4.656612873077D-09-6.217248937901D-15    61440     1590 DELTA-UTC: A0,A1,T,W",
        "    15                                                      LEAP SECONDS        ",
        "                                                            END OF HEADER       ",
    };
    EXPECT_EQ(lines, expect);
}

// WN_t of the UTC parameters is the week modulo 256; the DELTA-UTC record
// takes the full week nearest the observations, also across a multiple of 256.
TEST(ZiduvidNavigation, UtcReferenceWeekIsTheNearestFullWeek)
{
    // Example: 1536 is sent as 1536 mod 256 = 0. Seen from week 1535 the candidates are 1280, 1536
    // and so on, and 1536 is the nearest. Simply taking the upper part of week 1535 would give
    // 1280. The third case goes the other way: 1535 is sent as 255 and belongs below 1537.
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    struct Case {
        int obsWeek, utcWeek;
        const char* why;
    } cases[] = {
        {1590, 1590, "same week"},
        {1535, 1536, "the UTC week lies just past a multiple of 256"},
        {1537, 1535, "the UTC week lies just before a multiple of 256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        IonUtc ion = brdc().ionUtc();
        ion.wnt = c.utcWeek;
        // Thursday 00:00 of the observation week, 1024 weeks back as the receiver reports it. The
        // measurement below has the same time of week, 345600000 ms.
        const Calendar reported = calendarOf(c.obsWeek - 1024, 345600.0);
        const std::string log =
            oneEpochLog(ZiduvidSimulator::bf(2, ZiduvidSimulator::encodeEphemeris(brdc().records().at(1))) +
                            ZiduvidSimulator::co(ion) + ZiduvidSimulator::hb(reported, 50, 30, 100, 0xE0),
                        2, 345600000);
        Dir d("utcweek");
        VANDREL::Ziduvid z;
        ASSERT_TRUE(convertBytes(z, d, log));
        EXPECT_EQ(z.GPSweek, c.obsWeek);
        rinexcheck::ObsFile hdr;
        char yy[8];
        // The week decides the year: 1535 and 1537 lie in 2009 and give "09n", while 1590 gives
        // "10n".
        std::snprintf(yy, sizeof yy, "%02d", calendarOf(c.obsWeek, 345600.0).year % 100);
        for (const std::string& l : rinexcheck::readLines(d / ("0120301A." + std::string(yy) + "n")))
            hdr.header.push_back(l);
        const std::string utc = rinexcheck::headerLine(hdr, "DELTA-UTC");
        ASSERT_FALSE(utc.empty());
        EXPECT_EQ(std::stoi(utc.substr(50, 9)), c.utcWeek);
    }
}

// The position and the date come from the first "@@Hb" with a 3D fix among
// the first six; without one the header has the zero position and the
// epochs take their week from the first ephemeris.
TEST(ZiduvidHeader, PositionFromTheFirstFixAmongSixPositionMessages)
{
    // The first six position messages are the limit. With five epochs without a fix, the sixth
    // message still counts; with six, the first fix comes as the seventh and is not used. The date
    // in the file must be the same in all three cases.
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    struct Case {
        int withoutFix;
        bool position;
        const char* why;
    } cases[] = {
        {0, true, "fix from the start"},
        {5, true, "the sixth position message has the fix"},
        {6, false, "no fix among the first six"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Scenario sc;
        sc.epochs = 12;
        sc.epochsWithoutFix = c.withoutFix;
        Dir d("fix");
        convert(sc, d, false);
        rinexcheck::ObsFile f = rinexcheck::readObs(d / "0120301A.10o");
        const std::string xyz = rinexcheck::headerLine(f, "APPROX POSITION XYZ");
        // The three coordinates fill the first 42 columns, 14 each. Where a position is expected
        // it only has to differ from zero here; its accuracy is tested with the static header.
        if (c.position)
            EXPECT_NE(xyz.substr(0, 42), "        0.0000        0.0000        0.0000");
        else
            EXPECT_EQ(xyz, "        0.0000        0.0000        0.0000                  APPROX POSITION XYZ ");
        EXPECT_EQ(rinexcheck::headerLine(f, "TIME OF FIRST OBS"),
                  "  2010     7     1     2     0    0.1370000     GPS         TIME OF FIRST OBS   ");
        ASSERT_EQ(f.records.size(), 12u);
        EXPECT_EQ(f.records[0].year, 10);
        EXPECT_EQ(f.records[0].day, 1);
    }
}

// Random bytes strewn with message tags and pieces of real messages: the
// conversion never reads outside a message and always completes.
TEST(ZiduvidFaults, RandomBytesWithTagsNeverBreakTheConversion)
{
    // The real pieces come from a stop-and-go log, which brings point records and the look-ahead
    // for a point's position into play along with the other messages.
    VAND_REQUIRE_DATA("rinex/brdc1820.10n");
    Scenario sc;
    sc.epochs = 8;
    sc.survey = Survey::StopAndGo;
    Occupation o;
    o.start = 2;
    o.end = 5;
    o.lat = sc.lat;
    o.lon = sc.lon;
    o.h = sc.h;
    o.name = "R";
    sc.points = {o};
    const std::string real = ZiduvidSimulator(sc, brdc()).log();
    // The tags with a NUL byte need their length spelled out, or they would end after "XJ".
    const std::string tags[] = {"@@Bf", "@@Co", "@@Hb", std::string("XJ\0\x01", 4), "MACM", std::string("XJ\0\x03", 4)};
    // A fixed seed makes each run produce the same 60 logs, so a failure in one round can be
    // repeated.
    std::mt19937 rng(2024);
    Dir d("random");
    for (int round = 0; round < 60; ++round) {
        std::string log;
        while (log.size() < 3000) {
            // One quarter of the steps adds a bare tag, one quarter a piece of a real log, and
            // half of them 20 random bytes. A step adds 200 bytes at most, so a log ends between
            // 3000 and 3199 bytes.
            switch (rng() % 4) {
            case 0:
                log += tags[rng() % 6];
                break;
            case 1: {
                std::size_t at = rng() % real.size();
                // A piece may begin in the middle of a message and is cut short by the end of the
                // log, so heads without bodies and bodies without heads both occur.
                log += real.substr(at, 1 + rng() % 200);
                break;
            }
            default:
                for (int i = 0; i < 20; ++i)
                    log.push_back(static_cast<char>(rng() & 0xFF));
            }
        }
        writeBytes(d / "0120301A.10Y", log);
        // Random tags can produce many failures, and the error log would otherwise grow over all
        // rounds.
        clearErrorLog();
        VANDREL::Ziduvid z;
        // Any outcome but a crash or a hang; the log itself is never lost.
        z.generateRINEXfiles(d / "0120301A.10Y", "P", "1", round % 2 == 0);
        EXPECT_EQ(fs::file_size(d / "0120301A.10Y"), log.size());
    }
}
