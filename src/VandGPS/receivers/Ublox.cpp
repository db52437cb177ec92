#include "receivers/Ublox.h"

#include "core/ByteReader.h"
#include "core/DecimalWriter.h"
#include "core/FileBlocks.h"
#include "rinex/RinexFields.h"

#include <cstring>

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

// UBX 8-bit Fletcher checksum over class, id, length and the `n` payload
// bytes of the frame at `frame` (8 + n bytes).
bool checksumHolds(const unsigned char* frame, unsigned n)
{
    ByteReader f(frame, 8 + static_cast<std::size_t>(n));
    if (!f.has(0, 8 + static_cast<std::size_t>(n)))
        return false;
    const unsigned char* b = f.data();
    unsigned a = 0, c = 0;
    for (unsigned i = 2; i < 6 + n; ++i) {
        a = (a + b[i]) & 0xFF;
        c = (c + a) & 0xFF;
    }
    return b[6 + n] == a && b[7 + n] == c;
}

// Length of the good frame of class `cls` and id `id` that starts at the
// first of the `avail` bytes at `p`, 0 when none starts there. The same
// test as catchMesage: sync bytes, class and id, a length that fits the
// message buffer, the whole frame present and its checksum.
std::size_t frameAt(const unsigned char* p, std::size_t avail, unsigned char cls, unsigned char id)
{
    ByteReader h(p, avail);
    if (!h.has(0, 6) || h.u8(0) != kSync1 || h.u8(1) != kSync2 || h.u8(2) != cls || h.u8(3) != id)
        return 0;
    const unsigned n = h.u16le(4);
    if (n + 8 > MAXBUFFERSIZE || !h.has(0, n + 8) || !checksumHolds(p, n))
        return 0;
    return n + 8;
}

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
            if (!checksumHolds(buf, n))
                return false;
            dl = n;
            return true;
        });
}

bool Ublox::scanRawFile(std::string binFileName)
{
    return takeFoundFlags(scanLog(binFileName), summary_);
}

bool Ublox::scanLog(const std::string& binFileName)
{
    // One pass finds what the three searches of catchMesage (one per message
    // kind) would find: each kind has its own resume offset, so the frames of
    // one kind are the same whatever the frames of the others are.
    LogSummary& s = summary_;
    std::uint64_t solFrom = 0, rawFrom = 0, ephFrom = 0;
    return scanFrames(s, binFileName, kSync1, [&](const unsigned char* p, std::size_t avail, std::uint64_t at) {
        ByteReader h(p, avail);
        if (!h.has(0, 6) || h.u8(1) != kSync2)
            return std::size_t{1};
        const unsigned char cls = h.u8(2), id = h.u8(3);
        std::uint64_t* from = cls == kClassNav && id == kIdNavSol   ? &solFrom
                              : cls == kClassRxm && id == kIdRxmRaw ? &rawFrom
                              : cls == kClassRxm && id == kIdRxmEph ? &ephFrom
                                                                    : nullptr;
        if (!from || at < *from)
            return std::size_t{1};
        const std::size_t length = frameAt(p, avail, cls, id);
        if (length == 0)
            return std::size_t{1};
        *from = at + length;
        const unsigned n = static_cast<unsigned>(length - 8);
        ByteReader payload(p + 6, n);
        if (id == kIdNavSol) {
            if (!s.position && n >= kNavSolMinLength) {
                s.position = true;
                s.x = payload.i32le(12) / 100.0;
                s.y = payload.i32le(16) / 100.0;
                s.z = payload.i32le(20) / 100.0;
            }
        } else if (id == kIdRxmRaw) {
            // A measurement whose time cannot be a time of week is a
            // malformed record: it is no measurement and gives no epoch.
            if (n >= kRxmRawHeader && rinex::isTimeOfWeek(payload.i32le(0) / 1000.0)) {
                const double tow = payload.i32le(0) / 1000.0;
                const auto week = static_cast<std::uint16_t>(payload.i16le(4));
                if (!s.measurements) {
                    s.measurements = true;
                    s.firstTow = tow;
                    s.firstWeek = week;
                }
                s.lastTow = tow;
                s.lastWeek = week;
                s.pairs.add(week * SecondsPerWeek + tow);
            }
        } else if (!s.ephemeris && n == kRxmEphFullLength) {
            s.ephemeris = true;
            std::memcpy(dbuf, p, length);
            dl = n;
            decodeEphemeris(s.firstEphemeris);
        }
        return std::size_t{1};
    });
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
    // A time that cannot be a time of week is a malformed record: no
    // measurement, no epoch.
    if (!rinex::isTimeOfWeek(RXM_RAW.itsUBX_Double_iTOW))
        return false;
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
        if (!rinex::isTimeOfWeek(p.i32le(0) / 1000.0))
            continue; // a malformed record, as the epochs pass skips it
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
            t = RXM_RAW.itsUBX_WN * SecondsPerWeek + RXM_RAW.itsUBX_Double_iTOW;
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
    writeEachEpoch(
        [&] {
            return catchMesage(pFileIn, static_cast<char>(kSync1), static_cast<char>(kSync2),
                               static_cast<char>(kClassRxm), static_cast<char>(kIdRxmRaw));
        },
        [&](std::string& text) { return appendRawEpoch(text); });
}

bool Ublox::appendRawEpoch(std::string& text)
{
    return decodeRawMessage() && appendEpoch(text);
}

bool Ublox::appendEpoch(std::string& text) const
{
    int slots[51];
    int count = 0;
    for (int i = 1; i <= RXM_RAW.itsUBX_SatNum; ++i)
        if (RXM_RAW.itsUBX_Sat_ID[i] >= 1 && RXM_RAW.itsUBX_Sat_ID[i] <= 32)
            slots[count++] = i;
    // RINEX 2.10 epoch record: 1X,I2.2,4(1X,I2),F11.7,2X,I1,I3,12(A1,I2)
    if (!rinex::appendEpochLineStart(text, TimeConverter(0, RXM_RAW.itsUBX_WN, RXM_RAW.itsUBX_Double_iTOW), count))
        return false;
    for (int k = 0; k < count; ++k) {
        if (k > 0 && k % 12 == 0) {
            text += '\n';
            text.append(32, ' ');
        }
        text += 'G';
        appendInt(text, RXM_RAW.itsUBX_Sat_ID[slots[k]], 2);
    }
    text += '\n';
    for (int k = 0; k < count; ++k) {
        const int i = slots[k];
        // RINEX 2 observation: F14.3, loss-of-lock digit, signal digit.
        // The LLI keeps its three RINEX bits and the signal digit is
        // 1..9, so each stays one column wide.
        const unsigned lli = RXM_RAW.itsUBX_lli[i] & 0x07u;
        const unsigned sig = RXM_RAW.itsUBX_CNRoneToNine[i];
        rinex::appendObservation(text, RXM_RAW.itsUBX_PR[i]);
        text += "  ";
        rinex::appendObservation(text, RXM_RAW.itsUBX_Phase[i]);
        text += static_cast<char>('0' + lli);
        text += static_cast<char>('0' + (sig < 1 ? 1 : sig > 9 ? 9 : sig));
        rinex::appendObservation(text, RXM_RAW.itsUBX_CNR[i]);
        text += "  ";
        rinex::appendObservation(text, RXM_RAW.itsUBX_Doppler[i]);
        text += "  \n";
    }
    return true;
}

bool Ublox::writeEpochs(const std::string& binFileName)
{
    return writeFrameEpochs(
        binFileName, kSync1, 8,
        [](const unsigned char* p, std::size_t avail) { return frameAt(p, avail, kClassRxm, kIdRxmRaw); },
        [&](std::string& text) { return appendRawEpoch(text); });
}

void Ublox::writeEphemerides(FileBlocks& f)
{
    forEachFrame(
        f, kSync1, 8, [](const unsigned char* p, std::size_t avail) { return frameAt(p, avail, kClassRxm, kIdRxmEph); },
        [&] {
            RawEphem eph;
            if (decodeEphemeris(eph))
                parseAndWriteEphemeris(eph);
        });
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

bool Ublox::generateRINEXfiles(std::string binFileName, std::string pointName, std::string antennaHeight)
{
    return convertScannedLog(binFileName, summary_, [&] { return scanLog(binFileName); },
                             [&] { return writeFiles(binFileName, pointName, antennaHeight); });
}

bool Ublox::writeFiles(const std::string& binFileName, const std::string& pointName, const std::string& antennaHeight)
{
    const LogSummary& s = summary_;
    if (mesFound) {
        if (s.position) {
            GPSX = s.x;
            GPSY = s.y;
            GPSZ = s.z;
        }
        setApproxPosition(s.position);
        if (s.measurements) {
            GPSweek = s.firstWeek;
            TimeOfFirstObs = observationTimeRecord(TimeConverter(0, s.firstWeek, s.firstTow), "TIME OF FIRST OBS");
            // The last epoch with its own week, so a log over a week boundary
            // ends on the right day.
            TimeOfLastObs = observationTimeRecord(TimeConverter(0, s.lastWeek, s.lastTow), "TIME OF LAST OBS");
        }
        // The spacing of the last two measurement messages, rounded to whole
        // seconds; times are taken with their week so a week boundary does
        // not count as an interval. One epoch has no interval: the optional
        // record is left out.
        double d = 0.0;
        if (s.pairs.spacing(d))
            Interval = intervalRecord(d);
        else
            Interval.clear();
        if (!writeObservationFile(binFileName, pointName, antennaHeight,
                                  "     4    C1    L1    S1    D1                              # / TYPES OF OBSERV ",
                                  [&] { return writeEpochs(binFileName); }))
            return false;
    }
    // Without observations the year of the first full ephemeris names the
    // file.
    if (ephFound)
        return writeNavigationFile(binFileName, s, [&](FileBlocks& log) { writeEphemerides(log); });
    return true;
}

} // namespace VANDREL
