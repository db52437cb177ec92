// Ziduvid: log files of the maker's receiver to RINEX 2.10. This file holds
// the class set-up, the message search of the log and the header steps; the
// observation epochs are in Ziduvid_rinex.cpp.
#include "receivers/ziduvid/Ziduvid.h"

#include "core/ByteReader.h"
#include "geodesy/Ellipsoid.h"
#include "core/VandConstants.h"

#include <cmath>
#include <cstring>
#include <filesystem>

namespace VANDREL {
namespace {

constexpr const char* kModule = "Ziduvid";
constexpr int kLineWrongLength = 1808;
constexpr int kLineWrongChecksum = 1849;

constexpr const char* kZeroPosition =
    "        0.0000        0.0000        0.0000                  APPROX POSITION XYZ ";

enum : unsigned short { KindBf = 1, KindCo = 2, KindHb = 3, KindSite = 4, KindMacm = 5, KindPoint = 6 };

const unsigned char* bytes(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

// Kind code of the tag in the first four window bytes, 0 for none.
unsigned short tagKind(const char* w)
{
    if (w[0] == '@' && w[1] == '@') {
        if (w[2] == 'B' && w[3] == 'f')
            return KindBf;
        if (w[2] == 'C' && w[3] == 'o')
            return KindCo;
        if (w[2] == 'H' && w[3] == 'b')
            return KindHb;
        return 0;
    }
    if (w[0] == 'X' && w[1] == 'J' && w[2] == 0) {
        if (w[3] == 1)
            return KindSite;
        if (w[3] == 3)
            return KindPoint;
        return 0;
    }
    if (w[0] == 'M' && w[1] == 'A' && w[2] == 'C' && w[3] == 'M')
        return KindMacm;
    return 0;
}

// "0x4d,0x41,...": the bytes as unsigned hexadecimal, a zero byte as "0".
std::string hexList(const char* p, int n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (i)
            s += ',';
        unsigned v = static_cast<unsigned char>(p[i]);
        if (v == 0) {
            s += '0';
            continue;
        }
        s += "0x";
        if (v >= 16)
            s += digits[v >> 4];
        s += digits[v & 15];
    }
    return s;
}

// Slides the six-byte search window by one byte.
inline void slide(char* w, char c)
{
    w[0] = w[1];
    w[1] = w[2];
    w[2] = w[3];
    w[3] = w[4];
    w[4] = w[5];
    w[5] = c;
}

// Printable text for a RINEX record: control bytes (and NUL) become blanks
// so a point name can never break the line structure of the file.
std::string printable(const char* p, std::size_t n)
{
    std::string s(p, n);
    for (char& c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            c = ' ';
    }
    return s;
}

// The receiver's calendar runs 1024 weeks behind: its date gives the GPS
// week of the data once the roll-over is added.
std::uint16_t weekOfReceiverDate(unsigned year, unsigned month, unsigned day, unsigned hour)
{
    unsigned week = 0;
    unsigned short weekDay = 0;
    TimeConverter().getWeekNumberWeekDay(year, month, day, hour, 0, 0, week, weekDay);
    return static_cast<std::uint16_t>(week + GPSweeksElapsed);
}

// Time of week of the receiver's date to the hour, s.
double towOfReceiverDate(unsigned year, unsigned month, unsigned day, unsigned hour)
{
    unsigned week = 0;
    unsigned short weekDay = 0;
    TimeConverter().getWeekNumberWeekDay(year, month, day, hour, 0, 0, week, weekDay);
    return weekDay * 86400.0 + hour * 3600.0;
}

} // namespace

Ziduvid::Ziduvid() : GNSSSensor(), pGPSSVs(new GPSSatellite[32]), baseXYZ(3, 0.0)
{
    // REC # / TYPE / VERS and ANT # / TYPE from column 4 on; the receiver
    // serial number fills columns 1 to 3.
    REC_TYPE_VERS = std::string(17, ' ') + textField("Vandrel", 20) + textField("1.0", 20) + "REC # / TYPE / VERS ";
    ANT_TYPE = std::string(17, ' ') + textField("VDAN1", 16) + "NONE" + std::string(20, ' ') + "ANT # / TYPE        ";
    WAVELENGTH_FACT = "     1     0                                                WAVELENGTH FACT L1/2";
    TYPES_OF_OBSERV = "     3    C1    L1    S1                                    # / TYPES OF OBSERV ";
    MARKER_NAME2 = "MARKER NAME         ";
    ApproxPositionXYZ = kZeroPosition;
}

Ziduvid::~Ziduvid() { delete[] pGPSSVs; }

Vector<double> Ziduvid::getBaseXYZ() const { return baseXYZ; }
OrbitalParameters Ziduvid::getSatOrbit() const { return SatOrbit; }
SatParameters Ziduvid::getGPSsat() const { return GPSsat; }

// ---------------------------------------------------------------------------
// Message search. Both readers slide a six-byte window (dbuf[0..5]) over the
// log; a tag in dbuf[0..3] fixes the body length dl read into dbuf[6...] and
// the first byte of the XOR checksum, which stands at dbuf[dl + 5].
// A message with a wrong length or checksum, or one that the end of the log
// cuts off, is skipped and the search goes on from the byte after its first
// tag byte, so a false tag never hides a good message that starts inside the
// bytes read for it.
// ---------------------------------------------------------------------------

namespace {

// The search of both readers: `want` is the one kind looked for, or 0 for
// any kind; `siteDl` the body length of a site record; failures go to `err`
// when it is given (the any-kind reader). Returns the kind found, 0 at the
// end of the log.
unsigned short searchLog(std::ifstream& in, char* buf, std::uint32_t& dl, unsigned short want, std::uint32_t siteDl,
                         ErrorLogger* err)
{
    dl = 0;
    std::memset(buf, 0, 6);
    std::streambuf* sb = in.rdbuf();
    for (;;) {
        int ch = sb->sbumpc();
        if (ch == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            return 0;
        }
        slide(buf, static_cast<char>(ch));
        const unsigned short kind = tagKind(buf);
        if (kind == 0 || (want != 0 && kind != want))
            continue;
        unsigned xorFrom = 2;
        const unsigned count = static_cast<unsigned char>(buf[5]);
        bool badLength = false;
        switch (kind) {
        case KindBf: dl = Ziduvid::BfLength - 6; break;
        case KindCo: dl = Ziduvid::CoLength - 6; break;
        case KindHb: dl = Ziduvid::HbLength - 6; break;
        case KindSite: dl = siteDl; break;
        case KindMacm:
            badLength = count > 12;
            dl = Ziduvid::MacmBlock * count + Ziduvid::MacmHeader - 6;
            xorFrom = 4;
            break;
        default: // point record
            badLength = count < 7 || count > 127;
            dl = count - 6;
            break;
        }
        if (badLength) {
            if (err)
                err->write(kModule, kLineWrongLength, "ERR: Wrong datalenght in gps file at: " + hexList(buf, 6));
            dl = 0;
            continue; // the window moves on inside the bad message
        }
        const std::streamsize got = sb->sgetn(buf + 6, dl);
        if (got == static_cast<std::streamsize>(dl)) {
            ByteReader r(bytes(buf), dl + 6);
            unsigned char x = 0;
            for (unsigned i = xorFrom; i <= dl + 4; ++i)
                x ^= r.u8(i);
            if (x == r.u8(dl + 5))
                return kind;
            if (err)
                err->write(kModule, kLineWrongChecksum, "ERR: Wrong chacksum in gps file at: " + hexList(buf, 10));
        }
        // Resume at the byte after the first tag byte (the file position is
        // only asked for here, on a failure). A message cut off by the end of
        // the log may be a false tag with whole messages inside its length.
        std::memset(buf, 0, 6);
        dl = 0;
        const std::streampos start = sb->pubseekoff(0, std::ios::cur, std::ios::in) - std::streamoff(got + 6);
        sb->pubseekpos(start + std::streamoff(1), std::ios::in);
    }
}

} // namespace

bool Ziduvid::catchMesage(std::ifstream& pFileIn, char c0, char c1, char c2, char c3)
{
    const char want[4] = {c0, c1, c2, c3};
    const unsigned short kind = tagKind(want);
    if (kind == 0 || !pFileIn.is_open()) {
        dl = 0;
        std::memset(dbuf, 0, 6);
        pFileIn.setstate(std::ios::eofbit);
        return false; // not a tag of the log format: never found
    }
    return searchLog(pFileIn, dbuf, dl, kind, 5, nullptr) != 0;
}

unsigned short Ziduvid::catchMesage(std::ifstream& pFileIn)
{
    if (!pFileIn.is_open()) {
        dl = 0;
        std::memset(dbuf, 0, 6);
        return 0;
    }
    return searchLog(pFileIn, dbuf, dl, 0, XJ01dl, &Err);
}

void Ziduvid::getXJ01lenght(std::ifstream& pFileIn)
{
    std::memset(dbuf, 0, 6);
    std::streambuf* sb = pFileIn.rdbuf();
    for (;;) {
        int ch = sb->sbumpc();
        if (ch == std::char_traits<char>::eof())
            return; // no site record: XJ01dl keeps its value
        slide(dbuf, static_cast<char>(ch));
        if (tagKind(dbuf) == KindSite)
            break;
    }
    // Record bytes 6 to 14; a tag in bytes 11 to 14 means the 11-byte form
    // (any tag of the log, the point record's and "XJ" 00 02 included).
    std::memset(dbuf + 6, 0, 9);
    const std::streamsize got = sb->sgetn(dbuf + 6, 9);
    if (got < 9) {
        XJ01dl = 5; // no room for the 15-byte form before the end of the log
        return;
    }
    const char* t = dbuf + 11;
    const bool known = tagKind(t) != 0;
    const bool site2 = t[0] == 'X' && t[1] == 'J' && t[2] == 0 && t[3] == 2;
    XJ01dl = (known || site2) ? 5 : 9;
}

// ---------------------------------------------------------------------------
// Scan and header steps
// ---------------------------------------------------------------------------

bool Ziduvid::scanRawFile(std::string binFileName)
{
    const char tags[3][4] = {{'@', '@', 'H', 'b'}, {'M', 'A', 'C', 'M'}, {'@', '@', 'B', 'f'}};
    bool* flags[3] = {&posFound, &mesFound, &ephFound};
    scanState_.take(binFileName);
    for (int pass = 0; pass < 3; ++pass) {
        fin.close();
        fin.clear();
        fin.open(binFileName, std::ios::in | std::ios::binary);
        if (!fin.is_open()) {
            fin.clear();
            return false;
        }
        try {
            *flags[pass] = catchMesage(fin, tags[pass][0], tags[pass][1], tags[pass][2], tags[pass][3]);
        } catch (const std::ios_base::failure&) {
            // The search reads the file's buffer directly, where a failed
            // read (a folder opens like a file) comes out as an exception.
            fin.close();
            fin.clear();
            return false;
        }
        fin.close();
        fin.clear();
    }
    scanState_.valid = true;
    return true;
}

void Ziduvid::parseHb(char* data)
{
    ByteReader r(bytes(data), HbLength);
    HbMonth = r.u8(4);
    HbDay = r.u8(5);
    HbYear = r.u16be(6);
    HbHour = r.u8(8);
    const double lat = r.i32be(15) * 90.0 / 324000000.0;
    const double lon = r.i32be(19) * 180.0 / 648000000.0;
    const double h = r.i32be(23) / 100.0;
    Ellipsoid wgs84;
    wgs84.BLHtoXYZ(lat, lon, h);
    GPSX = wgs84.GetEcefX();
    GPSY = wgs84.GetEcefY();
    GPSZ = wgs84.GetEcefZ();
    if (GPSX == 0.0 || GPSY == 0.0 || GPSZ == 0.0)
        ApproxPositionXYZ = kZeroPosition;
    else
        ApproxPositionXYZ = fixedField(GPSX, 14, 4) + fixedField(GPSY, 14, 4) + fixedField(GPSZ, 14, 4)
                            + std::string(18, ' ') + "APPROX POSITION XYZ ";
}

void Ziduvid::getPos(std::ifstream& pFileIn)
{
    for (int i = 0; i < 6; ++i) {
        if (!catchMesage(pFileIn, '@', '@', 'H', 'b'))
            return;
        if ((ByteReader(bytes(dbuf), HbLength).u8(41) & 0xE0) == 0xE0) {
            parseHb(dbuf);
            return;
        }
    }
}

bool Ziduvid::getTime(std::ifstream& pFileIn)
{
    bool any = false;
    double first = 0.0, last = 0.0;
    int weeksAhead = 0; // week turns between the first and the last epoch
    while (catchMesage(pFileIn, 'M', 'A', 'C', 'M')) {
        ByteReader r(bytes(dbuf), dl + 6);
        MACM.itsCW25_TOW = r.i32be(6);
        const double t = MACM.itsCW25_TOW / 1000.0;
        if (!any)
            first = t;
        else if (last - t > HalfWeek)
            ++weeksAhead;
        last = t;
        any = true;
    }
    if (HbYear != 0) {
        GPSweek = weekOfReceiverDate(HbYear, HbMonth, HbDay, HbHour);
        GPSweekTow = towOfReceiverDate(HbYear, HbMonth, HbDay, HbHour);
    }
    // The week's source (the first position fix, or the first ephemeris)
    // and the first measurement may lie on two sides of a week turn: the
    // first measurement takes the week that puts it nearest to the source.
    if (any && GPSweekTow >= 0.0) {
        if (first - GPSweekTow > HalfWeek)
            --GPSweek;
        else if (GPSweekTow - first > HalfWeek)
            ++GPSweek;
    }
    auto record = [](long week, double tow, const char* label) {
        TimeConverter t(0, week, tow);
        return intField(t.GetYear(), 6) + intField(t.GetMonth(), 6) + intField(t.GetDay(), 6)
               + intField(t.GetHour(), 6) + intField(t.GetMin(), 6) + fixedField(t.GetSec(), 13, 7) + label + "\n";
    };
    TimeOfFirstObs = record(GPSweek, first, "     GPS         TIME OF FIRST OBS   ");
    TimeOfLastObs = record(GPSweek + weeksAhead, last, "     GPS         TIME OF LAST OBS    ");
    return true;
}

bool Ziduvid::getSyncInterval(std::ifstream& pFileIn)
{
    double interval = 1.0;
    if (catchMesage(pFileIn, 'M', 'A', 'C', 'M')) {
        const double t1 = ByteReader(bytes(dbuf), dl + 6).i32be(6) / 1000.0;
        if (catchMesage(pFileIn, 'M', 'A', 'C', 'M')) {
            const double t2 = ByteReader(bytes(dbuf), dl + 6).i32be(6) / 1000.0;
            if (t1 != 0.0 || t2 != 0.0) {
                interval = t2 - t1;
                if (interval < -HalfWeek)
                    interval += SecondsPerWeek; // the second epoch lies in the next week
            }
        }
    }
    double whole = std::floor(interval);
    if (interval - whole > 0.5)
        whole += 1.0;
    whole = std::fabs(whole);
    // Two 32-bit millisecond times lie less than 2^32 ms apart: the whole
    // seconds fit 32 bits. INTERVAL (F10.3) holds less than 10^6 s, more than
    // a week; times further apart are no times of one week, and the optional
    // record is left out rather than written past its columns.
    synchInterval = static_cast<std::int32_t>(whole);
    Interval = whole < 999999.9995
                   ? fixedField(whole, 10, 3) + std::string(50, ' ') + "INTERVAL" + std::string(12, ' ') + "\n"
                   : std::string();
    return true;
}

unsigned short Ziduvid::getSurveyType(std::ifstream& pFileIn)
{
    if (!catchMesage(pFileIn, 'X', 'J', 0, 3))
        return 1;
    const unsigned flags = ByteReader(bytes(dbuf), dl + 6).u8(4);
    if (flags & 0x01)
        return 2;
    return (flags & 0x10) ? 4 : 3;
}

bool Ziduvid::getPtDsAh(std::ifstream& pFileIn)
{
    if (!catchMesage(pFileIn, 'X', 'J', 0, 3))
        return false;
    parseXJ03();
    return true;
}

void Ziduvid::parseXJ03()
{
    // Only the record's own bytes before its checksum (byte L - 1) are read:
    // a short record leaves the name, or the height, blank rather than take
    // the bytes an earlier message left in the buffer.
    const unsigned length = ByteReader(bytes(dbuf), 6).u8(5);
    ByteReader r(bytes(dbuf), length >= 7 && length <= 127 ? length - 1 : 0);
    std::string name(20, ' ');
    for (std::size_t i = 0; i < 20; ++i)
        name[i] = static_cast<char>(r.u8(8 + i));
    PoinName = printable(name.data(), name.size());
    std::string description;
    if (length >= 30 && length <= 127) {
        description.resize(length - 29);
        for (std::size_t i = 0; i < description.size(); ++i)
            description[i] = static_cast<char>(r.u8(28 + i));
        description = printable(description.data(), description.size());
    }
    PointDescription = textField(description, 20);
    PointDescriptionFull = textField(description, 60);
    const int value = r.i16be(6);
    float height = 0.0f;
    switch ((r.u8(4) & 0x0C) >> 2) {
    case 0: height = static_cast<float>(value / 100000.0); break;
    case 1: height = static_cast<float>(value / 10000.0); break;
    case 2: height = static_cast<float>(value / 1000.0); break;
    default: height = 0.0f; break;
    }
    AntennaHeight = fixedField(height, 14, 4);
}

void Ziduvid::getIONandUTCdata(std::ifstream& pFileIn)
{
    for (int i = 0; i < 5; ++i) {
        if (!catchMesage(pFileIn, '@', '@', 'C', 'o'))
            continue;
        // ICD-GPS-200 20.3.3.5.1.7 and .1.8 (subframe 4, page 18).
        ByteReader r(bytes(dbuf), CoLength);
        const double alpha[4] = {r.i8(4) * std::ldexp(1.0, -30), r.i8(5) * std::ldexp(1.0, -27),
                                 r.i8(6) * std::ldexp(1.0, -24), r.i8(7) * std::ldexp(1.0, -24)};
        const double beta[4] = {r.i8(8) * std::ldexp(1.0, 11), r.i8(9) * std::ldexp(1.0, 14),
                                r.i8(10) * std::ldexp(1.0, 16), r.i8(11) * std::ldexp(1.0, 16)};
        const double a0 = r.i32be(12) * std::ldexp(1.0, -30);
        std::int32_t a1raw = static_cast<std::int32_t>(r.u24be(17));
        if (a1raw & 0x800000)
            a1raw -= 0x1000000;
        const double a1 = a1raw * std::ldexp(1.0, -50);
        const long tot = static_cast<long>(r.u8(21)) * 4096;
        const long wnt = r.u8(22);
        const long leap = r.u8(25);
        // WN_t is the week modulo 256 and lies within 127 weeks of the data.
        const long ref = GPSweek;
        const long w = wnt + 256 * static_cast<long>(std::lround(static_cast<double>(ref - wnt) / 256.0));

        std::string s, t;
        IonAlpha = "  ";
        IonBetha = "  ";
        for (int k = 0; k < 4; ++k) {
            floatToRINAVstring(alpha[k], s, 13, 4);
            floatToRINAVstring(beta[k], t, 13, 4);
            IonAlpha += s;
            IonBetha += t;
        }
        IonAlpha += std::string(10, ' ') + "ION ALPHA" + std::string(11, ' ') + "\n";
        IonBetha += std::string(10, ' ') + "ION BETA" + std::string(12, ' ') + "\n";
        UTCdata = "   ";
        floatToRINAVstring(a0, s, 20, 12);
        UTCdata += s;
        floatToRINAVstring(a1, s, 20, 12);
        UTCdata += s + intField(tot, 9) + intField(w, 9) + " DELTA-UTC: A0,A1,T,W\n";
        LeapSeconds = intField(leap, 6) + std::string(54, ' ') + "LEAP SECONDS" + std::string(8, ' ') + "\n";
        return;
    }
}

namespace {

// The raw ephemeris of an "@@Bf" message: the satellite number (byte 4) and
// subframes 1 to 3 (bytes 5 to 76).
RawEphem rawEphemOf(const char* message)
{
    ByteReader r(bytes(message), Ziduvid::BfLength);
    RawEphem eph;
    eph.SvId = r.u8(4);
    for (std::size_t i = 0; i < 72; ++i)
        eph.byte[i] = r.u8(5 + i);
    return eph;
}

} // namespace

void Ziduvid::getEphemeris(std::ifstream& pFileIn)
{
    while (catchMesage(pFileIn, '@', '@', 'B', 'f')) {
        RawEphem eph = rawEphemOf(dbuf);
        parseAndWriteEphemeris(eph);
    }
}

// ---------------------------------------------------------------------------
// Conversion
// ---------------------------------------------------------------------------

namespace {

bool reopenLog(std::ifstream& in, const std::string& path)
{
    in.close();
    in.clear();
    in.open(path, std::ios::in | std::ios::binary);
    return in.is_open();
}

// Receiver serial number: the three characters that start eight characters
// before the last "." of the file's own name (0120301A.20Y gives 012); a
// shorter name gives its first three characters, blank-padded.
std::string serialNumberOf(const std::string& path)
{
    const std::string name = std::filesystem::path(path).filename().string();
    const std::size_t dot = name.rfind('.');
    std::string serial;
    if (dot != std::string::npos && dot >= 8)
        serial = name.substr(dot - 8, 3);
    else
        serial = name.substr(0, std::min<std::size_t>(3, dot == std::string::npos ? name.size() : dot));
    serial = printable(serial.data(), serial.size());
    serial.resize(3, ' ');
    return serial;
}

} // namespace

bool Ziduvid::generateRINEXfiles(std::string binFileName, std::string pointName, std::string antennaHeight,
                                 bool interpolateIn)
{
    dointerpolate = interpolateIn;
    // The found flags the caller has are those of its own scan of this log
    // where it made one: the log must not have changed since that scan.
    const LogFileState callersScan = scanState_;
    if (!scanRawFile(binFileName))
        return false;
    const bool scannedBefore = callersScan.valid && callersScan.path == binFileName;
    return writeConversion(binFileName, scannedBefore ? callersScan : scanState_,
                           [&] { return writeFiles(binFileName, pointName, antennaHeight); });
}

bool Ziduvid::writeFiles(const std::string& binFileName, std::string pointName, std::string antennaHeight)
{
    const auto openLog = [this](std::ifstream& in, const std::string& path) {
        startLogPass();
        return reopenLog(in, path);
    };
    std::ifstream log;
    log.imbue(std::locale::classic());

    // A log without a usable "@@Hb" date takes its week from the first
    // ephemeris (its 10-bit week resolved by the computer's date), or from
    // the computer's date alone.
    // Week and year digits of the first ephemeris of the log, its 10-bit
    // week resolved next to GPSweek (by the computer's date while that is
    // unknown); false when the log cannot be opened, `found` false when it
    // holds no ephemeris.
    auto firstEphemeris = [&](bool& found, unsigned long& week, std::string& year, double* toc = nullptr) {
        if (!openLog(log, binFileName))
            return false;
        found = catchMesage(log, '@', '@', 'B', 'f');
        if (found) {
            RawEphem eph = rawEphemOf(dbuf);
            ephemerisWeekAndYear(eph, week, year, toc);
        }
        log.close();
        return true;
    };
    auto weekFromEphemeris = [&]() {
        bool found = false;
        unsigned long week = 0;
        std::string year;
        double toc = -1.0;
        if (!firstEphemeris(found, week, year, &toc))
            return false;
        GPSweek = static_cast<std::uint16_t>(found ? week : TimeConverter::currentGpsWeek());
        GPSweekTow = found ? toc : -1.0;
        return true;
    };
    GPSweekTow = -1.0;

    if (mesFound) {
        if (!openLog(log, binFileName))
            return false;
        getPos(log);
        if (HbYear == 0 && !weekFromEphemeris())
            return false;
        if (!openLog(log, binFileName))
            return false;
        getTime(log);
        if (!openLog(log, binFileName))
            return false;
        getSyncInterval(log);
        if (!openLog(log, binFileName))
            return false;
        getXJ01lenght(log);
        if (!openLog(log, binFileName))
            return false;
        const unsigned short kind = getSurveyType(log);
        if (kind == 2) {
            if (!openLog(log, binFileName))
                return false;
            if (getPtDsAh(log)) {
                pointName = PoinName;
                antennaHeight = AntennaHeight;
            }
        }
        log.close();

        std::string obsName;
        if (!rinexFileName(binFileName, 'o', obsName))
            return false;
        const std::string serial = serialNumberOf(binFileName);
        if (!openRinexFile(obsName))
            return false;
        const bool staticKind = kind == 1 || kind == 2;
        fout << RINEX_VERSION_TYPE << '\n' << PGM_RUNBY_DATE << '\n' << COMMENT_CHECK_N_REL << '\n';
        if (dointerpolate && staticKind)
            fout << RAW_DATA_INTERPOLATED;
        if (staticKind)
            fout << textField(printable(pointName.data(), pointName.size()), 60) << MARKER_NAME2 << '\n';
        fout << OBSERVER_AGENCY << '\n';
        fout << serial << REC_TYPE_VERS << '\n';
        fout << serial << ANT_TYPE << '\n';
        if (staticKind) {
            fout << ApproxPositionXYZ << '\n';
            const float height = static_cast<float>(parseCDecimal(antennaHeight));
            fout << fixedField(height, 14, 4) << ANTENNA_DELTA_H_E_N << '\n';
        }
        fout << WAVELENGTH_FACT << '\n' << TYPES_OF_OBSERV << '\n';
        fout << Interval;
        const std::streampos timesAt = fout.tellp();
        fout << TimeOfFirstObs << TimeOfLastObs << END_OF_HEADER;

        if (!openLog(log, binFileName)) {
            abandonRinexFile();
            return false;
        }
        recordWritten = false;
        switch (kind) {
        case 3: getStopAndGo(log); break;
        case 4: getContinuous(log); break;
        default: getStaticMeas(log); break;
        }
        log.close();
        if (dointerpolate && staticKind && recordWritten && timesAt != std::streampos(-1)) {
            // Interpolated records fall on whole seconds, not on the raw
            // first and last times: the header gives the records' times. The
            // two records keep their length, so they are rewritten in place.
            TimeOfFirstObs =
                observationTimeRecord(TimeConverter(0, firstRecordWeek, firstRecordTow), "TIME OF FIRST OBS");
            TimeOfLastObs = observationTimeRecord(TimeConverter(0, lastRecordWeek, lastRecordTow), "TIME OF LAST OBS");
            const std::streampos end = fout.tellp();
            fout.seekp(timesAt);
            fout << TimeOfFirstObs << TimeOfLastObs;
            fout.seekp(end);
        }
        if (!finishRinexFile())
            return false;
    }

    if (ephFound) {
        if (!mesFound) {
            // No measurements: the week of the data still comes from the
            // receiver's date where a position message has one, and only
            // otherwise from the first ephemeris.
            if (!openLog(log, binFileName))
                return false;
            getPos(log);
            log.close();
            if (HbYear != 0)
                GPSweek = weekOfReceiverDate(HbYear, HbMonth, HbDay, HbHour);
            else if (!weekFromEphemeris())
                return false;
        }
        std::string navName;
        if (TimeOfFirstObs.size() >= 6 && mesFound) {
            if (!rinexFileName(binFileName, 'n', navName))
                return false;
        } else {
            // No observation time: the year digits of the first ephemeris.
            bool found = false;
            unsigned long week = 0;
            std::string year = "00";
            if (!firstEphemeris(found, week, year))
                return false;
            if (!rinexFileName(binFileName, year, 'n', navName))
                return false;
        }
        if (!openLog(log, binFileName))
            return false;
        getIONandUTCdata(log);
        if (!openLog(log, binFileName))
            return false;
        if (!openRinexFile(navName))
            return false;
        fout << RINEX_VERSION_TYPE_NAV << '\n' << PGM_RUNBY_DATE << '\n' << COMMENT_CHECK_N_REL << '\n';
        fout << IonAlpha << IonBetha << UTCdata << LeapSeconds << END_OF_HEADER << '\n';
        getEphemeris(log);
        log.close();
        if (!finishRinexFile())
            return false;
    }
    return true;
}

} // namespace VANDREL
