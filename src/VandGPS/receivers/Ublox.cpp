#include "receivers/Ublox.h"

#include "core/ByteReader.h"

namespace VANDREL {

namespace {

constexpr unsigned char kSync1 = 0xB5;
constexpr unsigned char kSync2 = 0x62;
constexpr unsigned char kClassNav = 0x01;
constexpr unsigned char kClassRxm = 0x02;
constexpr unsigned char kIdNavSol = 0x06;
constexpr unsigned char kIdRxmRaw = 0x10;
constexpr unsigned char kIdRxmEph = 0x31;

constexpr unsigned kNavSolMinLength = 24;  // ECEF X, Y, Z end at payload byte 24
constexpr unsigned kRxmRawHeader = 8;      // iTOW, week, numSV, reserved
constexpr unsigned kRxmRawBlock = 24;
constexpr unsigned kRxmEphFullLength = 104; // SVID, HOW and three subframes
constexpr int kMaxBlocks = 50;

constexpr double kSecondsPerWeek = 604800.0;

} // namespace

Ublox::Ublox() = default;
Ublox::~Ublox() = default;

bool Ublox::catchMesage(std::ifstream& pFileIn, char c0, char c1, char c2, char c3)
{
    dl = 0;
    const unsigned char start[4] = {static_cast<unsigned char>(c0), static_cast<unsigned char>(c1),
                                    static_cast<unsigned char>(c2), static_cast<unsigned char>(c3)};
    const auto* buf = reinterpret_cast<const unsigned char*>(dbuf);
    unsigned n = 0;
    return searchFrame(
        pFileIn, start, 4,
        [&]() -> long {
            n = ByteReader(buf, 6).u16le(4);
            // Window, payload and checksum must fit the 800-byte buffer.
            return n + 8 > MAXBUFFERSIZE ? -1 : static_cast<long>(n) + 2;
        },
        [&](std::size_t) {
            // UBX 8-bit Fletcher checksum over class, id, length and payload.
            ByteReader frame(buf, 8 + n);
            unsigned a = 0, b = 0;
            for (unsigned i = 2; i < 6 + n; ++i) {
                a = (a + frame.u8(i)) & 0xFF;
                b = (b + a) & 0xFF;
            }
            if (frame.u8(6 + n) != a || frame.u8(7 + n) != b)
                return false;
            dl = n;
            return true;
        });
}

bool Ublox::findUsable(const std::string& binFileName, unsigned char cls, unsigned char id, bool& opened)
{
    return scanPass(
        binFileName,
        [&](std::ifstream& in) {
            while (catchMesage(in, static_cast<char>(kSync1), static_cast<char>(kSync2), static_cast<char>(cls),
                               static_cast<char>(id))) {
                if (id == kIdNavSol ? dl >= kNavSolMinLength
                    : id == kIdRxmRaw ? dl >= kRxmRawHeader
                    : id == kIdRxmEph ? dl == kRxmEphFullLength
                                      : true)
                    return true;
            }
            return false;
        },
        opened);
}

bool Ublox::scanRawFile(std::string binFileName)
{
    bool opened = false;
    posFound = findUsable(binFileName, kClassNav, kIdNavSol, opened);
    if (!opened)
        return false;
    mesFound = findUsable(binFileName, kClassRxm, kIdRxmRaw, opened);
    if (!opened)
        return false;
    ephFound = findUsable(binFileName, kClassRxm, kIdRxmEph, opened);
    return opened;
}

void Ublox::getPos(std::ifstream& pFileIn)
{
    bool have = false;
    while (catchMesage(pFileIn, static_cast<char>(kSync1), static_cast<char>(kSync2), static_cast<char>(kClassNav),
                       static_cast<char>(kIdNavSol))) {
        if (dl < kNavSolMinLength)
            continue; // too short to hold the position
        ByteReader p(reinterpret_cast<const unsigned char*>(dbuf) + 6, dl);
        GPSX = p.i32le(12) / 100.0;
        GPSY = p.i32le(16) / 100.0;
        GPSZ = p.i32le(20) / 100.0;
        have = true;
        break;
    }
    setApproxPosition(have);
}

bool Ublox::decodeRawMessage()
{
    if (dl < kRxmRawHeader)
        return false; // no room for the time of week and week
    ByteReader p(reinterpret_cast<const unsigned char*>(dbuf) + 6, dl);
    RXM_RAW.itsUBX_iTOW = p.i32le(0);
    RXM_RAW.itsUBX_Double_iTOW = RXM_RAW.itsUBX_iTOW / 1000.0;
    RXM_RAW.itsUBX_WN = static_cast<std::uint16_t>(p.i16le(4));
    int n = p.u8(6);
    const int fit = static_cast<int>((dl - kRxmRawHeader) / kRxmRawBlock);
    if (n > fit)
        n = fit;
    if (n > kMaxBlocks)
        n = kMaxBlocks;
    RXM_RAW.itsUBX_SatNum = n;
    zeroBlockMesurements();
    int gps = 0;
    for (int i = 1; i <= n; ++i) {
        const std::size_t o = kRxmRawHeader + kRxmRawBlock * static_cast<std::size_t>(i - 1);
        RXM_RAW.itsUBX_Phase[i] = p.f64le(o);
        RXM_RAW.itsUBX_PR[i] = p.f64le(o + 8);
        RXM_RAW.itsUBX_Doppler[i] = p.f32le(o + 16);
        RXM_RAW.itsUBX_Sat_ID[i] = p.u8(o + 20);
        RXM_RAW.itsUBX_mesQI[i] = p.i8(o + 21);
        RXM_RAW.itsUBX_CNR[i] = p.i8(o + 22);
        RXM_RAW.itsUBX_CNRoneToNine[i] = snrOneToNine(RXM_RAW.itsUBX_CNR[i]);
        RXM_RAW.itsUBX_lli[i] = p.u8(o + 23);
        if (RXM_RAW.itsUBX_Sat_ID[i] >= 1 && RXM_RAW.itsUBX_Sat_ID[i] <= 32)
            ++gps;
    }
    RXM_RAW.itsUBXgpsOnlySatNum = gps;
    return true;
}

bool Ublox::nextRawTime(std::ifstream& in)
{
    while (catchMesage(in, static_cast<char>(kSync1), static_cast<char>(kSync2), static_cast<char>(kClassRxm),
                       static_cast<char>(kIdRxmRaw))) {
        if (dl < kRxmRawHeader)
            continue; // no room for the time of week and week
        ByteReader p(reinterpret_cast<const unsigned char*>(dbuf) + 6, dl);
        RXM_RAW.itsUBX_iTOW = p.i32le(0);
        RXM_RAW.itsUBX_Double_iTOW = RXM_RAW.itsUBX_iTOW / 1000.0;
        RXM_RAW.itsUBX_WN = static_cast<std::uint16_t>(p.i16le(4));
        return true;
    }
    return false;
}

bool Ublox::getTime(std::ifstream& pFileIn)
{
    bool first = true;
    double firstTow = 0.0, lastTow = 0.0;
    std::uint16_t lastWeek = 0;
    while (nextRawTime(pFileIn)) {
        if (first) {
            firstTow = RXM_RAW.itsUBX_Double_iTOW;
            GPSweek = RXM_RAW.itsUBX_WN;
            first = false;
        }
        lastTow = RXM_RAW.itsUBX_Double_iTOW;
        lastWeek = RXM_RAW.itsUBX_WN;
    }
    if (first)
        return true; // no measurement: the records stay as they were
    TimeOfFirstObs = observationTimeRecord(TimeConverter(0, GPSweek, firstTow), "TIME OF FIRST OBS");
    // The last epoch with its own week, so a log over a week boundary ends
    // on the right day.
    TimeOfLastObs = observationTimeRecord(TimeConverter(0, lastWeek, lastTow), "TIME OF LAST OBS");
    return true;
}

bool Ublox::getSyncInterval(std::ifstream& pFileIn)
{
    // The spacing of the last two measurement messages, rounded to whole
    // seconds; times are taken with their week so a week boundary does not
    // count as an interval.
    double d = 0.0;
    const bool two = lastPairSpacing(
        [&](double& t) {
            if (!nextRawTime(pFileIn))
                return false;
            t = RXM_RAW.itsUBX_WN * kSecondsPerWeek + RXM_RAW.itsUBX_Double_iTOW;
            return true;
        },
        d);
    if (!two) {
        Interval.clear(); // one epoch has no interval: the optional record is left out
        return true;
    }
    Interval = intervalRecord(d);
    return true;
}

void Ublox::zeroBlockMesurements()
{
    for (int i = 0; i < 51; ++i) {
        RXM_RAW.itsUBX_Phase[i] = 0.0;
        RXM_RAW.itsUBX_PR[i] = 0.0;
        RXM_RAW.itsUBX_Doppler[i] = 0.0f;
        RXM_RAW.itsUBX_Sat_ID[i] = 0;
        RXM_RAW.itsUBX_mesQI[i] = 0;
        RXM_RAW.itsUBX_CNR[i] = 0;
        RXM_RAW.itsUBX_CNRoneToNine[i] = 0;
        RXM_RAW.itsUBX_lli[i] = 0;
    }
}

void Ublox::getMeasBlocks(std::ifstream& pFileIn)
{
    while (catchMesage(pFileIn, static_cast<char>(kSync1), static_cast<char>(kSync2), static_cast<char>(kClassRxm),
                       static_cast<char>(kIdRxmRaw))) {
        if (!decodeRawMessage())
            continue;
        int slots[51];
        int count = 0;
        for (int i = 1; i <= RXM_RAW.itsUBX_SatNum; ++i)
            if (RXM_RAW.itsUBX_Sat_ID[i] >= 1 && RXM_RAW.itsUBX_Sat_ID[i] <= 32)
                slots[count++] = i;
        // RINEX 2.10 epoch record: 1X,I2.2,4(1X,I2),F11.7,2X,I1,I3,12(A1,I2)
        std::string line = epochLineStart(TimeConverter(0, RXM_RAW.itsUBX_WN, RXM_RAW.itsUBX_Double_iTOW), count);
        for (int k = 0; k < count; ++k) {
            if (k > 0 && k % 12 == 0) {
                fout << line << '\n';
                line = std::string(32, ' ');
            }
            line += "G" + intField(RXM_RAW.itsUBX_Sat_ID[slots[k]], 2);
        }
        fout << line << '\n';
        for (int k = 0; k < count; ++k) {
            const int i = slots[k];
            // RINEX 2 observation: F14.3, loss-of-lock digit, signal digit.
            // The LLI keeps its three RINEX bits and the signal digit is
            // 1..9, so each stays one column wide.
            const unsigned lli = RXM_RAW.itsUBX_lli[i] & 0x07u;
            const unsigned sig = RXM_RAW.itsUBX_CNRoneToNine[i];
            fout << observationField(RXM_RAW.itsUBX_PR[i]) << "  " << observationField(RXM_RAW.itsUBX_Phase[i])
                 << static_cast<char>('0' + lli) << static_cast<char>('0' + (sig < 1 ? 1 : sig > 9 ? 9 : sig))
                 << observationField(RXM_RAW.itsUBX_CNR[i]) << "  " << observationField(RXM_RAW.itsUBX_Doppler[i]) << "  "
                 << '\n';
        }
    }
}

bool Ublox::decodeEphemeris(RawEphem& eph)
{
    if (dl != kRxmEphFullLength)
        return false; // the short form: the receiver holds no ephemeris
    ByteReader p(reinterpret_cast<const unsigned char*>(dbuf) + 6, dl);
    eph.SvId = static_cast<unsigned short>(p.u32le(0) & 0xFFFF);
    for (int w = 0; w < 24; ++w) {
        // Each word carries its 24 data bits in bits 0 to 23.
        const std::uint32_t word = p.u32le(8 + 4 * static_cast<std::size_t>(w));
        eph.byte[3 * w] = static_cast<unsigned char>((word >> 16) & 0xFF);
        eph.byte[3 * w + 1] = static_cast<unsigned char>((word >> 8) & 0xFF);
        eph.byte[3 * w + 2] = static_cast<unsigned char>(word & 0xFF);
    }
    return true;
}

void Ublox::getEphemeris(std::ifstream& pFileIn)
{
    while (catchMesage(pFileIn, static_cast<char>(kSync1), static_cast<char>(kSync2), static_cast<char>(kClassRxm),
                       static_cast<char>(kIdRxmEph))) {
        RawEphem eph;
        if (decodeEphemeris(eph))
            parseAndWriteEphemeris(eph);
    }
}

bool Ublox::yearOfFirstEphemeris(const std::string& binFileName, std::string& yy)
{
    std::ifstream in(binFileName, std::ios::in | std::ios::binary);
    if (!in.is_open())
        return false;
    while (catchMesage(in, static_cast<char>(kSync1), static_cast<char>(kSync2), static_cast<char>(kClassRxm),
                       static_cast<char>(kIdRxmEph))) {
        RawEphem eph;
        if (!decodeEphemeris(eph))
            continue;
        unsigned long week = 0;
        ephemerisWeekAndYear(eph, week, yy);
        return true;
    }
    return false;
}

bool Ublox::generateRINEXfiles(std::string binFileName, std::string pointName, std::string antennaHeight)
{
    if (mesFound) {
        if (!withLog(binFileName, [this](std::ifstream& in) { getPos(in); })
            || !withLog(binFileName, [this](std::ifstream& in) { getTime(in); })
            || !withLog(binFileName, [this](std::ifstream& in) { getSyncInterval(in); }))
            return false;
        if (!writeObservationFile(binFileName, pointName, antennaHeight,
                                  "     4    C1    L1    S1    D1                              # / TYPES OF OBSERV ",
                                  [this](std::ifstream& in) { getMeasBlocks(in); }))
            return false;
    }
    if (ephFound
        && !writeNavigationFile(
            binFileName, [&](std::string& yy) { return yearOfFirstEphemeris(binFileName, yy); },
            [this](std::ifstream& in) { getEphemeris(in); }))
        return false;
    return true;
}

} // namespace VANDREL
