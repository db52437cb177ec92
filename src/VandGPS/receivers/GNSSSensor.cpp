/*
 * Turns what a receiver log yields into RINEX 2.10 observation and navigation files, as steps the
 * converters run in order. Found flags, position, times and reference week are kept in members and
 * must be set before a header is written, because the header writers stream those members and
 * TimeOfFirstObs also names the file. Epoch and ephemeris writers then append to the same fout.
 * Finished files wait under temporary names and are renamed together once the conversion has
 * succeeded and the log is unchanged; otherwise they are dropped together. The steps share dbuf,
 * fin and fout, so one object can run one conversion at a time.
 */
#include "receivers/GNSSSensor.h"

#include "core/ByteReader.h"
#include "rinex/RinexFields.h"
#include "rinex/RinexNames.h"
#include "rinex/RinexNavWriter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <locale>
#include <mutex>
#include <system_error>

#include <sys/stat.h>

namespace VANDREL {

namespace {

using rinex::commentRecord;
using rinex::headerRecord;

// The address together with the mutex that guards it, so that setWebAddress() and webAddress()
// lock the same object around their access.
struct WebAddressSetting {
    std::mutex lock;
    std::string address = GNSSSensor::kDefaultWebAddress;
};

// A function-local static is built on the first call, once even when threads race for it, so a
// converter constructed during static initialization elsewhere still finds the address ready.
WebAddressSetting& webAddressSetting()
{
    static WebAddressSetting setting;
    return setting;
}

// The pieces are 12 + 44 + 4 + 20 columns, which makes the 80 of a RINEX header line. A longer
// address is cut at 44, so the label stays in column 61.
std::string visitComment(const std::string& address)
{
    // " ->   visit " columns 1-12, the address in 13-56, "<-" in 57-58.
    return " ->   visit " + rinex::textField(address, 44) + "<-  " + rinex::textField("COMMENT", 20);
}

} // namespace

// COMMENT_CHECK_N_REL takes the web address as it is at this moment; a later setWebAddress() does
// not reach an object that already exists. GPSX, GPSY and GPSZ start at 0, which
// setApproxPosition() reads as "no position", and GPSweek at 0, which the ephemeris methods read
// as "week unknown".
GNSSSensor::GNSSSensor()
    : posFound(false)
    , ephFound(false)
    , mesFound(false)
    , dbuf{}
    , dl(0)
    , bp(0)
    , IonAlpha(commentRecord("no Ion Alpha data found !"))
    , IonBetha(commentRecord("no Ion Betha data found !"))
    , UTCdata(commentRecord("no UTC data found !"))
    , LeapSeconds(commentRecord("no Leap seconds data found !"))
    , PGM_RUNBY_DATE(textField("VandrelTools 2.05", 20) + textField("-unspecified-", 20) + std::string(20, ' ')
                     + textField("PGM / RUN BY / DATE", 20))
    , RINEX_VERSION_TYPE("     2.10           OBSERVATION DATA    G (GPS)             RINEX VERSION / TYPE")
    , RINEX_VERSION_TYPE_NAV("     2.10           N: GPS NAV DATA                         RINEX VERSION / TYPE")
    , END_OF_HEADER(headerRecord("", "END OF HEADER"))
    , RAW_DATA_INTERPOLATED(commentRecord("Lagrange 7 point interpolation of raw data is applied"))
    , COMMENT_CHECK_N_REL(visitComment(webAddress()))
    , COMMENT_FULL_PT_DESC(textField("COMMENT", 20))
    , NOW_ON_KIN(headerRecord(" ->            FROM NOW ON ANTENNA IS MOVING            <-", "COMMENT"))
    , START_MOVING_ANTENNA(std::string(28, ' ') + "2  1")
    , NEW_SITE_OCCUPATION(std::string(28, ' ') + "3  6")
    , START_NEW_SITE(headerRecord(" ->            FROM NOW ON ANTENNA IS STATIC            <-", "COMMENT"))
    , ANTENNA_DELTA_H_E_N(textField("        0.0000        0.0000", 46) + textField("ANTENNA: DELTA H/E/N", 20))
    , MARKER_NAME(std::string(40, ' ') + textField("MARKER NAME", 20))
    , MARKER_NUMBER(std::string(40, ' ') + textField("MARKER NUMBER", 20))
    , OBSERVER_AGENCY(headerRecord("-unspecified-       -unspecified-", "OBSERVER / AGENCY"))
    , GPSX(0.0)
    , GPSY(0.0)
    , GPSZ(0.0)
    , GPSweek(0)
    , TOC{}
    , TOCwritten{}
{
    // The streams would otherwise take the global locale, and a host program that sets one with a
    // decimal comma or digit grouping would change the numbers streamed through them.
    fout.imbue(std::locale::classic());
    fin.imbue(std::locale::classic());
}

GNSSSensor::~GNSSSensor()
{
    // A file still open or held here belongs to a conversion that was not completed, so it is
    // dropped and its target stays as it was.
    putRinexFilesInPlace(false);
}

// Returns a copy, which later parsing does not change. Entry i belongs to entry i of
// getSatOrbitVec(), as parseEphemeris() appends to both vectors together.
std::vector<SatParameters> GNSSSensor::getGPSsatVec() const
{
    return GPSsatVec;
}

std::vector<OrbitalParameters> GNSSSensor::getSatOrbitVec() const
{
    return SatOrbitVec;
}

// Both vectors are cleared together to keep their indexes matched.
void GNSSSensor::clearSatAndOrbVector()
{
    SatOrbitVec.clear();
    GPSsatVec.clear();
}

// A null array or a negative position gives 0, which the caller cannot tell from a stored zero.
// The bytes FF FF FF FE give -2, also where long has 64 bits.
void GNSSSensor::arrayToLong(char* arr, int pos, long& lng)
{
    // The caller guarantees arr[pos..pos+3]; the reader sees exactly those bytes.
    if (!arr || pos < 0) {
        lng = 0;
        return;
    }
    ByteReader r(reinterpret_cast<const unsigned char*>(arr) + pos, 4);
    lng = r.i32be(0);
}

// The width passed is 20 because it counts one more than the columns filled: the number itself
// takes the 19 of D19.12.
void GNSSSensor::floatToRINAVstring(double dIn, std::string& navString)
{
    floatToRINAVstring(dIn, navString, 20, 12);
}

void GNSSSensor::floatToRINAVstring(double dIn, std::string& navString, int wd, int prec)
{
    navString = rinex::navNumber(dIn, wd, prec);
}

// Steps of 6 dB-Hz between the two limits, by integer division: 12 to 17 give 2, 18 gives (18 -
// 12) / 6 + 2 = 3, and 53 gives 41 / 6 + 2 = 8. The early returns keep values outside that range,
// negative ones included, within 1 to 9.
unsigned short GNSSSensor::snrOneToNine(short sn)
{
    if (sn <= 11)
        return 1;
    if (sn >= 54)
        return 9;
    return static_cast<unsigned short>((sn - 12) / 6 + 2);
}

// Decodes into GPSsat and SatOrbit first, so those two hold the newest ephemeris even when it
// turns out to be a duplicate and is not kept. The search covers the whole vector, unlike
// parseAndWriteEphemeris(), which compares with the satellite's last record.
void GNSSSensor::parseEphemeris(RawEphem& Nrb)
{
    GPSsat.ProcessParameters(Nrb, GPSweek != 0 ? static_cast<long>(GPSweek) : -1);
    SatOrbit.ProcessParameters(Nrb);
    for (const SatParameters& kept : GPSsatVec) {
        if (kept.GetToc() == GPSsat.GetToc() && kept.GetPRN() == GPSsat.GetPRN())
            return;
    }
    GPSsatVec.push_back(GPSsat);
    SatOrbitVec.push_back(SatOrbit);
}

// Needs fout open with the navigation header already written. Just the last time of clock per
// satellite is remembered: times 7200, 7200, 14400, 7200 for one satellite give three records, the
// second being skipped and the fourth written again.
void GNSSSensor::parseAndWriteEphemeris(RawEphem& Nrb)
{
    // The subframe carries the week modulo 1024; it is resolved next to the
    // week of the observations (or the computer's date when none is known).
    const long reference = GPSweek != 0 ? static_cast<long>(GPSweek) : -1;
    GPSsat.ProcessParameters(Nrb, reference);
    SatOrbit.ProcessParameters(Nrb);

    const unsigned prn = Nrb.SvId;
    // This test also guards the indexing below: TOC and TOCwritten have 33 elements, so satellite
    // numbers 1 to 32 index them directly and element 0 stays unused.
    if (prn == 0 || prn > 32)
        return; // no GPS satellite number: a RINEX record of it would be corrupt
    const double toc = GPSsat.GetToc();
    // The flag is tested first because TOC starts as zeros; without it a first ephemeris with time
    // of clock 0 would pass for one already written.
    if (TOCwritten[prn] && TOC[prn] == toc)
        return; // written already
    TOC[prn] = toc;
    TOCwritten[prn] = true;

    fout << rinex::navigationRecord(prn, GPSsat, SatOrbit);
}

// The 24-bit remainder sits in the upper three bytes of a 32-bit register, which is why the
// polynomial is shifted left by 8. Starting from 0, the single byte 01 leaves 0x100, a remainder
// of 1. The register is read from and returned through `shiftReg`, so a message can be fed in
// pieces; the caller sets its starting value.
void GNSSSensor::crc24qPTR(char* array, unsigned int nBytes, unsigned long* shiftReg)
{
    if (!array || !shiftReg)
        return;
    ByteReader r(reinterpret_cast<const unsigned char*>(array), nBytes);
    // The masks hold the register to 32 bits where unsigned long has 64; bits shifted out would
    // otherwise stay above it and reach the caller.
    unsigned long reg = *shiftReg & 0xFFFFFFFFUL;
    for (unsigned int i = 0; i < nBytes; ++i) {
        // Eight shifts leave the low byte zero, so from the second byte on this addition just
        // places the new byte there without a carry.
        reg = (reg + r.u8(i)) & 0xFFFFFFFFUL;
        for (int bit = 0; bit < 8; ++bit) {
            if (reg & 0x80000000UL)
                reg = ((reg << 1) ^ 0x864CFB00UL) & 0xFFFFFFFFUL;
            else
                reg = (reg << 1) & 0xFFFFFFFFUL;
        }
    }
    *shiftReg = reg;
}

void GNSSSensor::setWebAddress(const std::string& address)
{
    WebAddressSetting& s = webAddressSetting();
    std::lock_guard<std::mutex> guard(s.lock);
    s.address = address;
}

std::string GNSSSensor::webAddress()
{
    WebAddressSetting& s = webAddressSetting();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.address;
}

bool GNSSSensor::rinexFileName(const std::string& logPath, const std::string& yearDigits, char kind,
                               std::string& outPath)
{
    return rinex::rinexFileName(logPath, yearDigits, kind, outPath);
}

bool GNSSSensor::rinexFileName(const std::string& logPath, char kind, std::string& outPath) const
{
    // TIME OF FIRST OBS: the four-digit year stands in columns 3-6.
    const std::string yy = TimeOfFirstObs.size() >= 6 ? TimeOfFirstObs.substr(4, 2) : std::string();
    return rinexFileName(logPath, yy, kind, outPath);
}

// Decodes into a local object, so GPSsat and the kept ephemerides are untouched and the method can
// be used while naming a file. The year comes from the resolved week and the time of clock
// together, which matters for a week that spans New Year.
void GNSSSensor::ephemerisWeekAndYear(RawEphem& Nrb, unsigned long& week, std::string& yearDigits, double* toc) const
{
    SatParameters clock;
    const long reference = GPSweek != 0 ? static_cast<long>(GPSweek) : -1;
    clock.ProcessParameters(Nrb, reference);
    week = clock.Getwn();
    if (toc)
        *toc = clock.GetToc();
    TimeConverter t(0, static_cast<long>(week), clock.GetToc());
    yearDigits = rinex::twoDigitYear(t.GetYear());
}

bool GNSSSensor::openRinexFile(const std::string& path)
{
    return rinexFile.open(path, fout);
}

// Puts this one file in place at once, unlike finishRinexFile(), which holds it for
// putRinexFilesInPlace(). Files already held are not affected.
bool GNSSSensor::closeRinexFile()
{
    return rinexFile.commit(fout);
}

void GNSSSensor::abandonRinexFile()
{
    rinexFile.abandon(fout);
}

// A failed close also drops the files finished earlier, since a conversion is delivered whole or
// not at all. Moving rinexFile into the list frees it and fout for the next file of the same
// conversion.
bool GNSSSensor::finishRinexFile()
{
    if (!rinexFile.close(fout)) {
        putRinexFilesInPlace(false);
        return false;
    }
    heldFiles.push_back(std::move(rinexFile));
    return true;
}

// Failure paths may come here twice, once in the step that failed and again in its caller, so
// dropping has to work with nothing open and nothing held.
bool GNSSSensor::putRinexFilesInPlace(bool complete)
{
    if (!complete) {
        abandonRinexFile();
        heldFiles.clear(); // each removes its temporary file
        return false;
    }
    return AtomicFile::commitAll(heldFiles);
}

bool GNSSSensor::writeConversion(const std::string& binFileName, const LogFileState& scanned,
                                 const std::function<bool()>& write)
{
    // The last pass is behind: a log cut, extended or replaced since its
    // scan may have given the passes different contents.
    bool written = false;
    try {
        written = write();
    } catch (const std::ios_base::failure&) {
        // A read of the log failed below the stream (a folder put in its
        // place opens, but every read of it fails): no conversion.
        written = false;
    }
    // The state is compared after `write()` has returned, so that a change made during the last
    // pass is noticed as well. Checked earlier, it would leave that pass uncovered.
    return putRinexFilesInPlace(written && scanned.describes(binFileName));
}

// Each call starts with an empty window at the stream's current position. After a success that
// position is just behind the frame, so repeated calls walk through the log. The bytes are taken
// from the stream buffer directly, which is why the end has to be marked on `in` by hand.
bool GNSSSensor::searchFrame(std::ifstream& in, const unsigned char* start, int startCount,
                             const std::function<long()>& bodyBytes, const std::function<bool(std::size_t)>& good)
{
    std::memset(dbuf, 0, 6);
    std::streambuf* sb = in.rdbuf();
    if (!sb || !in.is_open() || !start || startCount < 1 || startCount > 6)
        return false;
    // The six-byte window as a shift register, the newest byte lowest; it
    // starts as zeros. Its first `startCount` bytes are compared with the
    // key in one step.
    constexpr std::uint64_t kWindow = 0xFFFFFFFFFFFFull;
    // Shifts the window down to its oldest `startCount` bytes: with 2 start bytes the shift is 32
    // bits, leaving the upper 2 of the 6 bytes to compare with the key.
    const int keyShift = 8 * (6 - startCount);
    std::uint64_t key = 0;
    for (int k = 0; k < startCount; ++k)
        key = (key << 8) | start[k];
    std::uint64_t win = 0;
    for (;;) {
        const int ch = sb->sbumpc();
        if (ch == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            return false;
        }
        win = ((win << 8) | static_cast<unsigned char>(ch)) & kWindow;
        if ((win >> keyShift) != key)
            continue;
        // The oldest byte goes to dbuf[0] (shift 40) and the newest to dbuf[5] (shift 0). This has
        // to precede bodyBytes(), which can then read a length from dbuf.
        for (int k = 0; k < 6; ++k)
            dbuf[k] = static_cast<char>((win >> (8 * (5 - k))) & 0xFF);
        const long body = bodyBytes();
        // The negative case is tested before the cast, which would turn it into a huge number. The
        // limit leaves room for the six window bytes already at the front of dbuf.
        if (body < 0 || static_cast<unsigned long>(body) > MAXBUFFERSIZE - 6)
            continue; // a length no frame of ours has: a false start
        const std::streamsize got = body > 0 ? sb->sgetn(dbuf + 6, body) : 0;
        if (got == body && good(static_cast<std::size_t>(body)))
            return true;
        // Goes back to the byte after the window. `win` itself is kept, so the next byte slides it
        // by one and a start inside these six bytes is found too.
        if (got > 0)
            sb->pubseekoff(-got, std::ios::cur, std::ios::in);
    }
}

// Works on a stream of its own, so fin and its position are left alone. The result tells just
// whether the log opened; `step` has no way to report a failure.
bool GNSSSensor::withLog(const std::string& path, const std::function<void(std::ifstream&)>& step)
{
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open())
        return false;
    step(in);
    return true;
}

bool GNSSSensor::scanPass(const std::string& path, const std::function<bool(std::ifstream&)>& found, bool& opened)
{
    // Closing a stream that is not open sets its fail bit, and an earlier pass may have left the
    // end-of-file bit, so clear() has to follow close().
    fin.close();
    fin.clear();
    fin.open(path, std::ios::in | std::ios::binary);
    opened = fin.is_open();
    if (!opened)
        return false;
    const bool result = found(fin);
    fin.close();
    fin.clear();
    return result;
}

// One unusable coordinate discards all three. 6378137 fits as "  6378137.0000", while 1000000000
// would need 15 characters and is refused. The record is 3 * 14 + 18 + 20 = 80 columns.
void GNSSSensor::setApproxPosition(bool found)
{
    // A coordinate its F14.4 cannot hold (a corrupt position message) is no
    // position either: written, it would push the record past its columns.
    const auto usable = [](double v) {
        return v != 0.0 && std::isfinite(v) && fixedField(v, 14, 4).size() == 14;
    };
    if (!found || !usable(GPSX) || !usable(GPSY) || !usable(GPSZ)) {
        ApproxPositionXYZ = fixedField(0.0, 14, 4) + fixedField(0.0, 14, 4) + fixedField(0.0, 14, 4)
                            + std::string(18, ' ') + "APPROX POSITION XYZ \n"
                            + commentRecord("no position data found in the binary file");
        return;
    }
    ApproxPositionXYZ = fixedField(GPSX, 14, 4) + fixedField(GPSY, 14, 4) + fixedField(GPSZ, 14, 4)
                        + std::string(18, ' ') + "APPROX POSITION XYZ \n";
}

std::string GNSSSensor::observationTimeRecord(const TimeConverter& t, const char* label)
{
    return rinex::observationTimeRecord(t, label);
}

// The sign depends on how many times were read: 10, 11 gives 10 - 11 = -1, while 10, 11, 12 gives
// 12 - 11 = 1.
bool GNSSSensor::lastPairSpacing(const std::function<bool(double&)>& nextTime, double& spacing)
{
    PairSpacing pairs;
    double t = 0.0;
    while (nextTime(t))
        pairs.add(t);
    return pairs.spacing(spacing);
}

std::string GNSSSensor::intervalRecord(double d)
{
    return rinex::intervalRecord(d);
}

std::string GNSSSensor::epochLineStart(const TimeConverter& t, int count)
{
    return rinex::epochLineStart(t, count);
}

// Interval, the two time records and ApproxPositionXYZ bring their own line ends and so are
// streamed without one; `typesOfObserv` must come without its last line end. An empty
// TimeOfFirstObs gives no file name and therefore no file.
bool GNSSSensor::startObservationFile(const std::string& binFileName, const std::string& pointName,
                                      const std::string& antennaHeight, const std::string& typesOfObserv)
{
    std::string obsName;
    if (!rinexFileName(binFileName, 'o', obsName) || !openRinexFile(obsName))
        return false;
    // The height fills columns 1-14 and ANTENNA_DELTA_H_E_N the other 66. Text without a number
    // gives a height of 0.
    const float height = static_cast<float>(parseCDecimal(antennaHeight));
    fout << RINEX_VERSION_TYPE << '\n'
         << PGM_RUNBY_DATE << '\n'
         << COMMENT_CHECK_N_REL << '\n'
         << textField(pointName, 60) << "MARKER NAME         \n"
         << OBSERVER_AGENCY << '\n'
         << "789456              -unspecified-       -unspecified-       REC # / TYPE / VERS \n"
         << "-unspecified-       -unspecified-                           ANT # / TYPE        \n"
         << ApproxPositionXYZ << fixedField(height, 14, 4) << ANTENNA_DELTA_H_E_N << '\n'
         << "     1     0                                                WAVELENGTH FACT L1/2\n"
         << typesOfObserv << '\n'
         << Interval << TimeOfFirstObs << TimeOfLastObs << END_OF_HEADER << '\n';
    return true;
}

bool GNSSSensor::writeObservationFile(const std::string& binFileName, const std::string& pointName,
                                      const std::string& antennaHeight, const std::string& typesOfObserv,
                                      const std::function<void(std::ifstream&)>& writeEpochs)
{
    // The explicit std::function<bool()> selects the overload below, which ends with the file
    // held; the outer call then puts it in place, along with whatever was held before.
    return putRinexFilesInPlace(
        writeObservationFile(binFileName, pointName, antennaHeight, typesOfObserv,
                             std::function<bool()>([&] { return withLog(binFileName, writeEpochs); })));
}

bool GNSSSensor::writeObservationFile(const std::string& binFileName, const std::string& pointName,
                                      const std::string& antennaHeight, const std::string& typesOfObserv,
                                      const std::function<bool()>& writeEpochs)
{
    // When the start fails, files held earlier are still there; the caller drops them by passing
    // the false result to putRinexFilesInPlace(), as writeConversion() does.
    if (!startObservationFile(binFileName, pointName, antennaHeight, typesOfObserv))
        return false;
    if (!writeEpochs()) {
        putRinexFilesInPlace(false);
        return false;
    }
    return finishRinexFile();
}

// Observation time takes precedence, so both files of a log carry the same year digits;
// `yearWithoutObservations` is not called in that case.
bool GNSSSensor::navigationFileName(const std::string& binFileName,
                                    const std::function<bool(std::string&)>& yearWithoutObservations,
                                    std::string& navName) const
{
    if (TimeOfFirstObs.size() >= 6)
        return rinexFileName(binFileName, 'n', navName);
    std::string yy;
    return yearWithoutObservations(yy) && rinexFileName(binFileName, yy, 'n', navName);
}

void GNSSSensor::writeNavigationHeader()
{
    // commentRecord() text carries its own line end, so it is streamed bare, while the
    // headerRecord() text in END_OF_HEADER needs one added.
    const std::string dashes = commentRecord(std::string(60, '-'));
    fout << RINEX_VERSION_TYPE_NAV << '\n'
         << PGM_RUNBY_DATE << '\n'
         << COMMENT_CHECK_N_REL << '\n'
         << dashes << commentRecord("no Ionospheric and UTC data found in the binary file") << dashes
         << END_OF_HEADER << '\n';
}

bool GNSSSensor::writeNavigationFile(const std::string& binFileName,
                                     const std::function<bool(std::string&)>& yearWithoutObservations,
                                     const std::function<void(std::ifstream&)>& writeRecords)
{
    // Declared outside the two lambdas because the first opens it and the second reads it.
    std::ifstream in;
    return putRinexFilesInPlace(writeNavigationPass(
        binFileName, yearWithoutObservations,
        [&] {
            in.open(binFileName, std::ios::in | std::ios::binary);
            return in.is_open();
        },
        [&] {
            writeRecords(in);
            return true;
        }));
}

bool GNSSSensor::writeNavigationFile(const std::string& binFileName, const LogSummary& summary,
                                     const std::function<void(FileBlocks&)>& writeRecords)
{
    FileBlocks log(MAXBUFFERSIZE);
    unsigned long week = 0;
    return writeNavigationPass(
        binFileName, [&](std::string& yy) { return firstEphemerisWeekAndYear(summary, week, yy); },
        [&] {
            startLogPass();
            return log.open(binFileName);
        },
        [&] {
            writeRecords(log);
            // A read error looks like the end of the log to writeRecords(); reporting it here
            // drops the shortened file.
            return !log.readFailed();
        });
}

bool GNSSSensor::writeNavigationPass(const std::string& binFileName,
                                     const std::function<bool(std::string&)>& yearWithoutObservations,
                                     const std::function<bool()>& openLog, const std::function<bool()>& writeRecords)
{
    std::string navName;
    // The order matters: the log is opened before the output, so a log that cannot be opened
    // leaves no temporary file behind, and nothing is opened when no name can be formed.
    if (!navigationFileName(binFileName, yearWithoutObservations, navName) || !openLog()
        || !openRinexFile(navName)) {
        putRinexFilesInPlace(false);
        return false;
    }
    writeNavigationHeader();
    if (!writeRecords()) {
        putRinexFilesInPlace(false);
        return false;
    }
    return finishRinexFile();
}

// A log without messages counts as success though no file is made. `summary` must be the same
// object that `scanAgain()` refills, since writeConversion() compares the log with it afterwards.
bool GNSSSensor::convertScannedLog(const std::string& binFileName, const LogSummary& summary,
                                   const std::function<bool()>& scanAgain, const std::function<bool()>& writeFiles)
{
    if (!mesFound && !ephFound)
        return true;
    const bool scannedThis = summary.valid && summary.path == binFileName;
    // A log that was scanned but has changed is refused, not scanned again: the found flags tested
    // above still come from its old contents.
    if (scannedThis ? !summary.describes(binFileName) : !scanAgain())
        return false;
    return writeConversion(binFileName, summary, writeFiles);
}

bool GNSSSensor::takeFoundFlags(bool scanned, const LogSummary& summary)
{
    if (!scanned) {
        posFound = false;
        return false;
    }
    posFound = summary.position;
    mesFound = summary.measurements;
    ephFound = summary.ephemeris;
    return true;
}

// The text is emptied before each frame because `appendEpoch` adds to it. Whatever it added before
// returning false is thus discarded, and the string's storage is reused from epoch to epoch.
void GNSSSensor::writeEachEpoch(const std::function<bool()>& nextFrame,
                                const std::function<bool(std::string&)>& appendEpoch)
{
    std::string text;
    while (nextFrame()) {
        text.clear();
        if (appendEpoch(text))
            writeText(text);
    }
}

void GNSSSensor::writeText(const std::string& text)
{
    fout.write(text.data(), static_cast<std::streamsize>(text.size()));
}

bool GNSSSensor::firstEphemerisWeekAndYear(const LogSummary& summary, unsigned long& week,
                                           std::string& yearDigits) const
{
    if (!summary.ephemeris)
        return false;
    // A copy, because ephemerisWeekAndYear() takes a non-const reference and the summary is const
    // here.
    RawEphem eph = summary.firstEphemeris;
    ephemerisWeekAndYear(eph, week, yearDigits);
    return true;
}

namespace {

// The state of `log` as the file system gives it; false when it cannot be
// examined or is no regular file.
bool fileState(const std::string& log, LogFileState& state)
{
    struct stat st;
    // stat() follows symbolic links, so the state is that of the file linked to, and a link
    // pointed at another file shows up as a change. On failure `state` is left as it was.
    if (::stat(log.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    state.bytes = static_cast<std::uintmax_t>(st.st_size);
    // Seconds and nanoseconds in one number: 12 s and 5 ns become 12000000005. Two changes within
    // one second can thus be told apart, as far as the file system records them.
    state.modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    state.device = static_cast<unsigned long long>(st.st_dev);
    state.inode = static_cast<unsigned long long>(st.st_ino);
    return true;
}

} // namespace

void LogFileState::take(const std::string& log)
{
    *this = LogFileState();
    // `log` must not refer to this object's own path, which the reset above has just emptied. The
    // reset also clears `valid`, so the state describes nothing until the scan sets it.
    path = log;
    examined = fileState(log, *this);
}

// A log that has been deleted or cannot be examined counts as changed. Device and inode catch a
// replacement that has the same size and modification time as the scanned file.
bool LogFileState::describes(const std::string& log) const
{
    LogFileState now;
    if (!valid || !examined || log != path || !fileState(log, now))
        return false;
    return now.bytes == bytes && now.modified == modified && now.device == device && now.inode == inode;
}

void LogSummary::start(const std::string& log)
{
    *this = LogSummary();
    // take() resets just the LogFileState part, so the assignment above is what clears the flags,
    // times and ephemeris of an earlier scan.
    take(log);
}

// The rinex:: qualifier is needed in this and the following wrappers: without it the name would
// find the member itself and the call would recurse without end.
std::string GNSSSensor::fixedField(double value, int width, int prec)
{
    return rinex::fixedField(value, width, prec);
}

std::string GNSSSensor::observationField(double value)
{
    return rinex::observationField(value);
}

std::string GNSSSensor::intField(long long value, int width)
{
    return rinex::intField(value, width);
}

std::string GNSSSensor::textField(const std::string& text, std::size_t width)
{
    return rinex::textField(text, width);
}

double GNSSSensor::parseCDecimal(const std::string& text)
{
    return rinex::parseCDecimal(text);
}

} // namespace VANDREL
