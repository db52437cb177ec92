#include "receivers/GNSSSensor.h"

#include "core/ByteReader.h"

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

namespace VANDREL {

namespace {

// A RINEX header record: `data` in columns 1-60, `label` in columns 61-80.
std::string headerRecord(const std::string& data, const std::string& label)
{
    return GNSSSensor::textField(data, 60) + GNSSSensor::textField(label, 20);
}

std::string commentRecord(const std::string& text)
{
    return headerRecord(text, "COMMENT") + "\n";
}

std::string padLeft(const std::string& s, int width)
{
    if (width <= 0 || s.size() >= static_cast<std::size_t>(width))
        return s;
    return std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
}

struct WebAddressSetting {
    std::mutex lock;
    std::string address = GNSSSensor::kDefaultWebAddress;
};

WebAddressSetting& webAddressSetting()
{
    static WebAddressSetting setting;
    return setting;
}

std::string visitComment(const std::string& address)
{
    // " ->   visit " columns 1-12, the address in 13-56, "<-" in 57-58.
    return " ->   visit " + GNSSSensor::textField(address, 44) + "<-  " + GNSSSensor::textField("COMMENT", 20);
}

} // namespace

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
    fout.imbue(std::locale::classic());
    fin.imbue(std::locale::classic());
}

GNSSSensor::~GNSSSensor()
{
    abandonRinexFile();
}

std::vector<SatParameters> GNSSSensor::getGPSsatVec() const
{
    return GPSsatVec;
}

std::vector<OrbitalParameters> GNSSSensor::getSatOrbitVec() const
{
    return SatOrbitVec;
}

void GNSSSensor::clearSatAndOrbVector()
{
    SatOrbitVec.clear();
    GPSsatVec.clear();
}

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

void GNSSSensor::floatToRINAVstring(double dIn, std::string& navString)
{
    floatToRINAVstring(dIn, navString, 20, 12);
}

void GNSSSensor::floatToRINAVstring(double dIn, std::string& navString, int wd, int prec)
{
    // Fortran Dw.d of RINEX 2 navigation records: d.ddddD+ee, sign always
    // written on the exponent, at least two exponent digits.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, dIn, std::chars_format::scientific, std::max(prec, 0));
    std::string s = res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("0");
    std::replace(s.begin(), s.end(), 'e', 'D');
    navString = padLeft(s, wd - 1);
}

unsigned short GNSSSensor::snrOneToNine(short sn)
{
    if (sn <= 11)
        return 1;
    if (sn >= 54)
        return 9;
    return static_cast<unsigned short>((sn - 12) / 6 + 2);
}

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

void GNSSSensor::parseAndWriteEphemeris(RawEphem& Nrb)
{
    // The subframe carries the week modulo 1024; it is resolved next to the
    // week of the observations (or the computer's date when none is known).
    const long reference = GPSweek != 0 ? static_cast<long>(GPSweek) : -1;
    GPSsat.ProcessParameters(Nrb, reference);
    SatOrbit.ProcessParameters(Nrb);

    const unsigned prn = Nrb.SvId;
    if (prn == 0 || prn > 32)
        return; // no GPS satellite number: a RINEX record of it would be corrupt
    const double toc = GPSsat.GetToc();
    if (TOCwritten[prn] && TOC[prn] == toc)
        return; // written already
    TOC[prn] = toc;
    TOCwritten[prn] = true;

    const unsigned long week = GPSsat.Getwn();
    TimeConverter date(0, static_cast<long>(week), toc);

    auto d = [this](double v) {
        std::string s;
        floatToRINAVstring(v, s);
        return s;
    };
    const std::string lead = "   ";

    // RINEX 2.10 GPS navigation message: I2,1X,I2.2,4(1X,I2),F5.1,3D19.12
    std::string line = intField(prn, 2) + " ";
    const long yy = ((date.GetYear() % 100) + 100) % 100;
    line += (yy < 10 ? "0" : "") + std::to_string(yy);
    line += " " + intField(date.GetMonth(), 2) + " " + intField(date.GetDay(), 2) + " " + intField(date.GetHour(), 2)
            + " " + intField(date.GetMin(), 2) + " " + fixedField(date.GetSec(), 4, 1);
    line += d(GPSsat.GetAf0()) + d(GPSsat.GetAf1()) + d(GPSsat.GetAf2());
    fout << line << '\n';
    // Broadcast orbits 1-7, format 3X,4D19.12
    fout << lead << d(static_cast<double>(SatOrbit.GetIODE())) << d(SatOrbit.GetCrs()) << d(SatOrbit.GetdN())
         << d(SatOrbit.GetMo()) << '\n';
    fout << lead << d(SatOrbit.GetCuc()) << d(SatOrbit.GetE()) << d(SatOrbit.GetCus()) << d(SatOrbit.GetRootA())
         << '\n';
    fout << lead << d(SatOrbit.GetToe()) << d(SatOrbit.GetCic()) << d(SatOrbit.GetOmega0()) << d(SatOrbit.GetCis())
         << '\n';
    fout << lead << d(SatOrbit.GetIo()) << d(SatOrbit.GetCrc()) << d(SatOrbit.GetPerigee())
         << d(SatOrbit.GetOmegaDot()) << '\n';
    fout << lead << d(SatOrbit.GetIdot()) << d(static_cast<double>(GPSsat.GetL2codes()))
         << d(static_cast<double>(week)) << d(static_cast<double>(GPSsat.GetL2Pdata())) << '\n';
    fout << lead << d(GPSsat.GetURA()) << d(static_cast<double>(GPSsat.GetSVhealth())) << d(GPSsat.GetTgd())
         << d(static_cast<double>(GPSsat.GetIODC())) << '\n';
    fout << lead << d(0.0) << d(static_cast<double>(SatOrbit.GetFitInterval())) << '\n';
}

void GNSSSensor::crc24qPTR(char* array, unsigned int nBytes, unsigned long* shiftReg)
{
    if (!array || !shiftReg)
        return;
    ByteReader r(reinterpret_cast<const unsigned char*>(array), nBytes);
    unsigned long reg = *shiftReg & 0xFFFFFFFFUL;
    for (unsigned int i = 0; i < nBytes; ++i) {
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
    outPath.clear();
    if (yearDigits.size() != 2 || !std::isdigit(static_cast<unsigned char>(yearDigits[0]))
        || !std::isdigit(static_cast<unsigned char>(yearDigits[1])))
        return false;
    const std::size_t slash = logPath.find_last_of("/\\");
    const std::size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
    if (baseStart >= logPath.size())
        return false; // no file name
    const std::size_t dot = logPath.find_last_of('.');
    const std::string stem = (dot != std::string::npos && dot >= baseStart) ? logPath.substr(0, dot) : logPath;
    std::string candidate = stem + "." + yearDigits + kind;
    if (candidate == logPath)
        return false;
    std::error_code ec;
    if (std::filesystem::exists(candidate, ec) && std::filesystem::equivalent(candidate, logPath, ec))
        return false; // the same file under another spelling
    outPath = std::move(candidate);
    return true;
}

bool GNSSSensor::rinexFileName(const std::string& logPath, char kind, std::string& outPath) const
{
    // TIME OF FIRST OBS: the four-digit year stands in columns 3-6.
    const std::string yy = TimeOfFirstObs.size() >= 6 ? TimeOfFirstObs.substr(4, 2) : std::string();
    return rinexFileName(logPath, yy, kind, outPath);
}

void GNSSSensor::ephemerisWeekAndYear(RawEphem& Nrb, unsigned long& week, std::string& yearDigits) const
{
    SatParameters clock;
    const long reference = GPSweek != 0 ? static_cast<long>(GPSweek) : -1;
    clock.ProcessParameters(Nrb, reference);
    week = clock.Getwn();
    TimeConverter t(0, static_cast<long>(week), clock.GetToc());
    const long y = ((t.GetYear() % 100) + 100) % 100;
    yearDigits = std::string(y < 10 ? "0" : "") + std::to_string(y);
}

bool GNSSSensor::openRinexFile(const std::string& path)
{
    abandonRinexFile();
    if (fout.is_open())
        fout.close();
    fout.clear();
    rinexFinalPath = path;
    rinexTempPath = path + ".vandtmp";
    fout.open(rinexTempPath, std::ios::out | std::ios::trunc);
    if (!fout.is_open()) {
        fout.clear();
        rinexFinalPath.clear();
        rinexTempPath.clear();
        return false;
    }
    return true;
}

bool GNSSSensor::closeRinexFile()
{
    if (rinexTempPath.empty())
        return false;
    fout.flush();
    bool ok = fout.good();
    fout.close();
    ok = ok && !fout.fail();
    fout.clear();
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(rinexTempPath, rinexFinalPath, ec);
        ok = !ec;
    }
    if (!ok)
        std::filesystem::remove(rinexTempPath, ec);
    rinexFinalPath.clear();
    rinexTempPath.clear();
    return ok;
}

void GNSSSensor::abandonRinexFile()
{
    if (rinexTempPath.empty())
        return;
    if (fout.is_open())
        fout.close();
    fout.clear();
    std::error_code ec;
    std::filesystem::remove(rinexTempPath, ec);
    rinexFinalPath.clear();
    rinexTempPath.clear();
}

bool GNSSSensor::searchFrame(std::ifstream& in, const unsigned char* start, int startCount,
                             const std::function<long()>& bodyBytes, const std::function<bool(std::size_t)>& good)
{
    std::memset(dbuf, 0, 6);
    std::streambuf* sb = in.rdbuf();
    if (!sb || !in.is_open() || !start || startCount < 1 || startCount > 6)
        return false;
    unsigned char win[6] = {0, 0, 0, 0, 0, 0};
    for (;;) {
        const int ch = sb->sbumpc();
        if (ch == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            return false;
        }
        // The window is compared here and copied into dbuf only when its
        // start matches.
        for (int k = 0; k < 5; ++k)
            win[k] = win[k + 1];
        win[5] = static_cast<unsigned char>(ch);
        int same = 0;
        while (same < startCount && win[same] == start[same])
            ++same;
        if (same < startCount)
            continue;
        std::memcpy(dbuf, win, 6);
        const long body = bodyBytes();
        if (body < 0 || static_cast<unsigned long>(body) > MAXBUFFERSIZE - 6)
            continue; // a length no frame of ours has: a false start
        const std::streamsize got = body > 0 ? sb->sgetn(dbuf + 6, body) : 0;
        if (got == body && good(static_cast<std::size_t>(body)))
            return true;
        if (got > 0)
            sb->pubseekoff(-got, std::ios::cur, std::ios::in);
    }
}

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

void GNSSSensor::setApproxPosition(bool found)
{
    if (!found || GPSX == 0.0 || GPSY == 0.0 || GPSZ == 0.0 || !std::isfinite(GPSX) || !std::isfinite(GPSY)
        || !std::isfinite(GPSZ)) {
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
    // RINEX 2.10: 5I6,F13.7,5X,A3 (time system GPS).
    return intField(t.GetYear(), 6) + intField(t.GetMonth(), 6) + intField(t.GetDay(), 6) + intField(t.GetHour(), 6)
           + intField(t.GetMin(), 6) + fixedField(t.GetSec(), 13, 7) + "     GPS         " + textField(label, 20)
           + "\n";
}

bool GNSSSensor::lastPairSpacing(const std::function<bool(double&)>& nextTime, double& spacing)
{
    double a = 0.0, b = 0.0;
    int count = 0;
    for (;;) {
        if (!nextTime(a))
            break;
        ++count;
        if (!nextTime(b))
            break;
        ++count;
    }
    spacing = count < 2 ? 0.0 : a - b;
    return count >= 2;
}

std::string GNSSSensor::intervalRecord(double d)
{
    d = (d - std::floor(d) <= 0.5) ? std::floor(d) : std::ceil(d);
    return fixedField(std::fabs(d), 10, 3) + std::string(50, ' ') + "INTERVAL            \n";
}

std::string GNSSSensor::epochLineStart(const TimeConverter& t, int count)
{
    const long yy = ((t.GetYear() % 100) + 100) % 100;
    return " " + std::string(yy < 10 ? "0" : "") + std::to_string(yy) + " " + intField(t.GetMonth(), 2) + " "
           + intField(t.GetDay(), 2) + " " + intField(t.GetHour(), 2) + " " + intField(t.GetMin(), 2) + " "
           + fixedField(t.GetSec(), 10, 7) + "  0" + intField(count, 3);
}

bool GNSSSensor::writeObservationFile(const std::string& binFileName, const std::string& pointName,
                                      const std::string& antennaHeight, const std::string& typesOfObserv,
                                      const std::function<void(std::ifstream&)>& writeEpochs)
{
    std::string obsName;
    if (!rinexFileName(binFileName, 'o', obsName) || !openRinexFile(obsName))
        return false;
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
    if (!withLog(binFileName, writeEpochs)) {
        abandonRinexFile();
        return false;
    }
    return closeRinexFile();
}

bool GNSSSensor::writeNavigationFile(const std::string& binFileName,
                                     const std::function<bool(std::string&)>& yearWithoutObservations,
                                     const std::function<void(std::ifstream&)>& writeRecords)
{
    std::string navName;
    if (TimeOfFirstObs.size() >= 6) {
        if (!rinexFileName(binFileName, 'n', navName))
            return false;
    } else {
        std::string yy;
        if (!yearWithoutObservations(yy) || !rinexFileName(binFileName, yy, 'n', navName))
            return false;
    }
    std::ifstream in(binFileName, std::ios::in | std::ios::binary);
    if (!in.is_open() || !openRinexFile(navName))
        return false;
    const std::string dashes = commentRecord(std::string(60, '-'));
    fout << RINEX_VERSION_TYPE_NAV << '\n'
         << PGM_RUNBY_DATE << '\n'
         << COMMENT_CHECK_N_REL << '\n'
         << dashes << commentRecord("no Ionospheric and UTC data found in the binary file") << dashes
         << END_OF_HEADER << '\n';
    writeRecords(in);
    return closeRinexFile();
}

std::string GNSSSensor::fixedField(double value, int width, int prec)
{
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, std::max(prec, 0));
    std::string s = res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("*");
    return padLeft(s, width);
}

std::string GNSSSensor::observationField(double value)
{
    // Rounded to 3 decimals, the widest values that fit are 9999999999.999
    // and -999999999.999 (the minus sign takes a column).
    if (!std::isfinite(value) || value >= 9999999999.9995 || value <= -999999999.9995)
        return std::string(14, ' ');
    return fixedField(value, 14, 3);
}

std::string GNSSSensor::intField(long long value, int width)
{
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return padLeft(std::string(buf, res.ptr), width);
}

std::string GNSSSensor::textField(const std::string& text, std::size_t width)
{
    std::string s = text.substr(0, std::min(text.size(), width));
    s.resize(width, ' ');
    return s;
}

double GNSSSensor::parseCDecimal(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    if (i < text.size() && text[i] == '+' && (i + 1 >= text.size() || text[i + 1] != '-'))
        ++i;
    // A surveyor working in a language with a decimal comma types "1,5" for
    // 1.5 m; read a lone comma that stands between digits as the decimal point.
    std::string number = text.substr(i);
    const std::size_t comma = number.find(',');
    if (comma != std::string::npos && comma > 0 && number.find('.') == std::string::npos &&
        comma + 1 < number.size() && std::isdigit(static_cast<unsigned char>(number[comma - 1])) &&
        std::isdigit(static_cast<unsigned char>(number[comma + 1])))
        number[comma] = '.';
    double value = 0.0;
    const char* first = number.data();
    const char* last = number.data() + number.size();
    auto res = std::from_chars(first, last, value, std::chars_format::general);
    if (res.ec != std::errc())
        return 0.0;
    return value;
}

} // namespace VANDREL
