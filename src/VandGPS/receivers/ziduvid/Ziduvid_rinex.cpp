// Ziduvid: observation epochs and event records of the RINEX 2.10 file
// written from a log of the maker's receiver (types C1, L1, S1).
#include "receivers/ziduvid/Ziduvid.h"

#include "core/ByteReader.h"
#include "core/VandConstants.h"

#include <cstring>

namespace VANDREL {
namespace {

std::string twoDigitYear(long year)
{
    const long yy = ((year % 100) + 100) % 100;
    return std::string(yy < 10 ? "0" : "") + std::to_string(yy);
}

} // namespace

void Ziduvid::parseMACM(char* data)
{
    for (int i = 0; i < 32; ++i)
        pGPSSVs[i].parsed = false;
    const unsigned char* message = reinterpret_cast<const unsigned char*>(data);
    const unsigned n = ByteReader(message, 6).u8(5);
    const unsigned blocks = n <= 12 ? n : 0;
    ByteReader r(message, MacmBlock * blocks + MacmHeader);
    MACM.itsCW25_TOW = r.i32be(6);
    MACM.itsCW25_DoubleTOW = MACM.itsCW25_TOW / 1000.0;
    MACM.itsCW25clockOffset = r.f32be(10);
    bool seen[33] = {};
    int j = 0;
    for (unsigned k = 0; k < blocks; ++k) {
        const std::size_t off = 14 + MacmBlock * k;
        const unsigned prn = r.u8(off);
        // No satellite record outside PRN 1 to 32; a PRN twice in one message
        // would push two samples of one epoch into its history.
        if (prn < 1 || prn > 32 || seen[prn])
            continue;
        seen[prn] = true;
        MACM.itsCW25_Sat_ID[j] = static_cast<int>(prn);
        MACM.itsCW25_Warning[j] = r.u16be(off + 1);
        MACM.itsCW25_CNR[j] = r.i8(off + 3);
        MACM.itsCW25_Phase[j] = r.f64be(off + 4);
        MACM.itsCW25_PR[j] = r.u32be(off + 12);
        MACM.itsCW25_PRdouble[j] = MACM.itsCW25_PR[j] / 3.0e10 * SpeedOfLight;
        MACM.itsCW25_Doppler[j] = r.i32be(off + 16);
        MACM.itsCW25_DopplerDouble[j] = MACM.itsCW25_Doppler[j] * 0.0001;
        MACM.itsCW25LockTime[j] = r.i32be(off + 20);

        GPSSatellite& sv = pGPSSVs[prn - 1];
        sv.rxtow = MACM.itsCW25_DoubleTOW;
        sv.C1 = MACM.itsCW25_PRdouble[j];
        sv.L1 = MACM.itsCW25_Phase[j];
        sv.S1 = MACM.itsCW25_CNR[j];
        sv.LTI = static_cast<unsigned int>(MACM.itsCW25LockTime[j] < 0 ? 0 : MACM.itsCW25LockTime[j]);
        sv.parsed = true;
        sv.pushback(7);
        ++j;
    }
    MACM.itsCW25_SatNum = j;
}

namespace {

// Epoch line (RINEX 2: 1X,I2.2,4(1X,I2),F11.7,2X,I1,I3,12(A1,I2)) for the
// satellites `prns`, at (week, tow).
std::string epochLine(long week, double tow, const int* prns, int n)
{
    TimeConverter t(0, week, tow);
    std::string s = " " + twoDigitYear(t.GetYear()) + " " + GNSSSensor::intField(t.GetMonth(), 2) + " "
                    + GNSSSensor::intField(t.GetDay(), 2) + " " + GNSSSensor::intField(t.GetHour(), 2) + " "
                    + GNSSSensor::intField(t.GetMin(), 2) + GNSSSensor::fixedField(t.GetSec(), 11, 7) + "  0"
                    + GNSSSensor::intField(n, 3);
    for (int i = 0; i < n; ++i)
        s += "G" + GNSSSensor::intField(prns[i], 2);
    return s;
}

} // namespace

// The GPS week turns when the time of week drops by more than half a week;
// a smaller step back (a repeated or late epoch) keeps the week.
static void advanceWeek(double& prevTOW, std::uint16_t& week, double t)
{
    if (prevTOW - t > HalfWeek)
        ++week;
    prevTOW = t;
}

void Ziduvid::writeRaw()
{
    const double t = MACM.itsCW25_DoubleTOW;
    advanceWeek(prevTOW, GPSweek, t);
    const int n = MACM.itsCW25_SatNum;
    fout << '\n' << epochLine(GPSweek, t, MACM.itsCW25_Sat_ID, n);
    for (int k = 0; k < n; ++k) {
        const GPSSatellite& sv = pGPSSVs[MACM.itsCW25_Sat_ID[k] - 1];
        const short cnr = static_cast<short>(MACM.itsCW25_CNR[k]);
        fout << '\n'
             << observationField(MACM.itsCW25_PRdouble[k]) << "  " << observationField(MACM.itsCW25_Phase[k])
             << (sv.LLI ? '1' : '0') << snrOneToNine(cnr)
             << observationField(static_cast<float>(MACM.itsCW25_CNR[k])) << "  ";
    }
}

void Ziduvid::writeRaw2()
{
    int prns[32];
    int n = 0;
    for (int i = 0; i < 32; ++i)
        if (pGPSSVs[i].parsed)
            prns[n++] = i + 1;
    if (n == 0)
        return;
    const double t = pGPSSVs[prns[0] - 1].rxtow;
    // GPSweek and prevTOW follow the messages (getStaticMeas). An
    // interpolated epoch lies a few seconds behind the message it was
    // completed with, possibly on the other side of a week turn.
    std::uint16_t week = GPSweek;
    if (t - prevTOW > HalfWeek)
        --week;
    else if (prevTOW - t > HalfWeek)
        ++week;
    if (!recordWritten) {
        firstRecordWeek = week;
        firstRecordTow = t;
        recordWritten = true;
    }
    lastRecordWeek = week;
    lastRecordTow = t;
    // An epoch holds at most 12 satellites (the "MACM" bound).
    const int shown = n < 12 ? n : 12;
    fout << '\n' << epochLine(week, t, prns, shown);
    for (int k = 0; k < shown; ++k) {
        const GPSSatellite& sv = pGPSSVs[prns[k] - 1];
        fout << '\n'
             << observationField(sv.C1) << "  " << observationField(sv.L1) << (sv.LLI ? '1' : '0')
             << snrOneToNine(static_cast<short>(sv.S1)) << observationField(static_cast<float>(sv.S1));
    }
}

void Ziduvid::interpolate()
{
    for (int k = 0; k < MACM.itsCW25_SatNum; ++k)
        pGPSSVs[MACM.itsCW25_Sat_ID[k] - 1].interpolate(7);
}

void Ziduvid::writeStartRoving() { fout << '\n' << START_MOVING_ANTENNA << '\n' << NOW_ON_KIN; }

void Ziduvid::writeStartStatic()
{
    parseXJ03();
    fout << '\n' << NEW_SITE_OCCUPATION << '\n' << START_NEW_SITE;
    fout << '\n' << textField(PoinName, 20) << MARKER_NAME;
    fout << '\n' << textField(PoinName, 20) << MARKER_NUMBER;
    fout << '\n' << PointDescriptionFull << COMMENT_FULL_PT_DESC;
}

namespace {

// Flags byte (4) of the point record found last.
unsigned pointFlags(const char* buf, std::uint32_t dl)
{
    return ByteReader(reinterpret_cast<const unsigned char*>(buf), dl + 6).u8(4);
}

void rewindLog(std::ifstream& in)
{
    in.clear();
    in.rdbuf()->pubseekpos(0, std::ios::in);
}

} // namespace

void Ziduvid::getStaticMeas(std::ifstream& pFileIn)
{
    prevTOW = 0.0;
    rewindLog(pFileIn);
    while (unsigned short kind = catchMesage(pFileIn)) {
        if (kind != 5)
            continue;
        parseMACM(dbuf);
        // The week turns with the receiver's own times, also under the
        // epochs that interpolation does not write (the first of a track).
        if (MACM.itsCW25_SatNum > 0)
            advanceWeek(prevTOW, GPSweek, MACM.itsCW25_DoubleTOW);
        if (dointerpolate)
            interpolate();
        writeRaw2();
    }
    fout << '\n';
}

void Ziduvid::getStopAndGo(std::ifstream& pFileIn)
{
    prevTOW = 0.0;
    rewindLog(pFileIn);
    writeStartRoving();
    while (unsigned short kind = catchMesage(pFileIn)) {
        if (kind == 5) {
            parseMACM(dbuf);
            writeRaw();
        } else if (kind == 6) {
            if (pointFlags(dbuf, dl) & 0x02) {
                writeStartRoving();
                continue;
            }
            writeStartStatic();
            // The position of the occupied point comes from the next "@@Hb"
            // with a 3D fix; the search looks ahead and then returns, so the
            // measurements it passes over are still written.
            const std::streampos here = pFileIn.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
            getPos(pFileIn);
            pFileIn.clear();
            pFileIn.rdbuf()->pubseekpos(here, std::ios::in);
            fout << '\n' << ApproxPositionXYZ;
            fout << '\n' << AntennaHeight << ANTENNA_DELTA_H_E_N;
        }
    }
    fout << '\n';
}

void Ziduvid::getContinuous(std::ifstream& pFileIn)
{
    prevTOW = 0.0;
    rewindLog(pFileIn);
    writeStartRoving();
    bool pending = false;
    bool pointWritten = false;
    bool anyMeasurement = false;
    while (unsigned short kind = catchMesage(pFileIn)) {
        if (kind == 3) {
            parseHb(dbuf);
            if (pending && !pointWritten)
                writeRaw();
            pending = false;
        } else if (kind == 5) {
            parseMACM(dbuf);
            pending = true;
            pointWritten = false;
            anyMeasurement = true;
        } else if (kind == 6 && (pointFlags(dbuf, dl) & 0x10)) {
            writeStartStatic();
            fout << '\n' << ApproxPositionXYZ;
            fout << '\n' << AntennaHeight << ANTENNA_DELTA_H_E_N;
            if (anyMeasurement)
                writeRaw();
            writeStartRoving();
            pointWritten = true;
        }
    }
    // The last measurement has no "@@Hb" behind it: write it all the same.
    if (pending && !pointWritten)
        writeRaw();
    fout << '\n';
}

} // namespace VANDREL
