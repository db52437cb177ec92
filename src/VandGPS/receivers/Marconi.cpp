#include "receivers/Marconi.h"

#include "core/ByteReader.h"
#include "core/DecimalWriter.h"
#include "rinex/RinexFields.h"

#include <cmath>
#include <cstring>

namespace VANDREL {

namespace {

constexpr unsigned char kSoh = 0x01;
constexpr unsigned char kIdPosition = 21;
constexpr unsigned char kIdEphemeris = 22;
constexpr unsigned char kIdMeasurements = 23;

constexpr unsigned kPositionMinLength = 34;    // week at 8, X Y Z doubles from 10 to 34
constexpr unsigned kEphemerisMinLength = 73;   // PRN byte and 72 subframe bytes
constexpr unsigned kMeasurementHeader = 11;    // slew, reserved, count, time of week
constexpr unsigned kMeasurementBlock = 11;
constexpr unsigned kMaxBlocks = 12;

// A time of week that steps back by more than half a week starts a new week;
// a smaller step back is a repeated or late message, not a new week.
bool startsNewWeek(double previousTow, double tow)
{
    return previousTow - tow > HalfWeek;
}

// The message time to the 0.1 us the RINEX epoch shows, so a time just
// below a full minute is not written as 60.0000000 seconds.
double epochTow(double tow)
{
    return std::round(tow * 1e7) / 1e7;
}

// A message time that cannot be a time of week (not a number, or outside the
// week) makes message 23 a malformed record: no measurement, no epoch.
bool usableTime(double tow)
{
    return rinex::isTimeOfWeek(epochTow(tow));
}

// Sum of the header and data bytes, its upper half folded in once, against
// the checksum after the `length` data bytes of the frame at `frame`.
bool checksumHolds(const unsigned char* frame, unsigned length)
{
    ByteReader f(frame, 6 + static_cast<std::size_t>(length));
    if (!f.has(0, 6 + static_cast<std::size_t>(length)))
        return false;
    const unsigned char* b = f.data();
    std::uint32_t s = 0;
    for (unsigned i = 0; i < 4 + length; ++i)
        s += b[i];
    s += s >> 16;
    return (s & 0xFFFF) == f.u16le(4 + length);
}

// Length of the good frame of message `id` that starts at the first of the
// `avail` bytes at `p`, 0 when none starts there: the same test as
// catchMesage (start of header, id and its complement, the whole frame
// present and its checksum).
std::size_t frameAt(const unsigned char* p, std::size_t avail, unsigned char id)
{
    ByteReader h(p, avail);
    if (!h.has(0, 6) || h.u8(0) != kSoh || h.u8(1) != id || h.u8(2) != 255 - id)
        return 0;
    const unsigned length = h.u8(3);
    if (!h.has(0, 6 + static_cast<std::size_t>(length)) || !checksumHolds(p, length))
        return 0;
    return 6 + static_cast<std::size_t>(length);
}

} // namespace

Marconi::Marconi() = default;
Marconi::~Marconi() = default;

bool Marconi::catchMesage(std::ifstream& pFileIn, char c0, char c1, char c2)
{
    const unsigned char start[3] = {static_cast<unsigned char>(c0), static_cast<unsigned char>(c1),
                                    static_cast<unsigned char>(c2)};
    const auto* buf = reinterpret_cast<const unsigned char*>(dbuf);
    unsigned length = 0;
    return searchFrame(
        pFileIn, start, 3,
        [&]() -> long {
            length = ByteReader(buf, 6).u8(3); // 0..255: the frame always fits the buffer
            return static_cast<long>(length);
        },
        [&](std::size_t) {
            if (!checksumHolds(buf, length))
                return false;
            dl = length;
            bp = 4;
            return true;
        });
}

bool Marconi::catchId(std::ifstream& in, unsigned char id)
{
    return catchMesage(in, static_cast<char>(kSoh), static_cast<char>(id), static_cast<char>(255 - id));
}

bool Marconi::scanRawFile(std::string binFileName)
{
    return takeFoundFlags(scanLog(binFileName), summary_);
}

bool Marconi::scanLog(const std::string& binFileName)
{
    // One pass finds what the searches of catchMesage for each message
    // would find: each message has its own resume offset, so the frames of
    // one message are the same whatever the frames of the others are.
    LogSummary& s = summary_;
    std::uint64_t posFrom = 0, ephFrom = 0, mesFrom = 0;
    double previous = 0.0;
    const bool scanned = scanFrames(s, binFileName, kSoh, [&](const unsigned char* p, std::size_t avail, std::uint64_t at) {
        ByteReader h(p, avail);
        const unsigned char id = h.u8(1);
        std::uint64_t* from = id == kIdPosition ? &posFrom
                              : id == kIdEphemeris ? &ephFrom
                              : id == kIdMeasurements ? &mesFrom
                                                      : nullptr;
        if (!from || at < *from)
            return std::size_t{1};
        const std::size_t length = frameAt(p, avail, id);
        if (length == 0)
            return std::size_t{1};
        *from = at + length;
        const unsigned n = static_cast<unsigned>(length - 6);
        ByteReader d(p + 4, n);
        if (id == kIdPosition) {
            if (!s.position && n >= kPositionMinLength) {
                s.position = true;
                s.positionWeek = d.u16le(8);
                s.x = d.f64le(10);
                s.y = d.f64le(18);
                s.z = d.f64le(26);
            }
        } else if (id == kIdMeasurements) {
            if (n >= kMeasurementHeader && usableTime(d.f64le(3))) {
                const double tow = d.f64le(3);
                if (!s.measurements) {
                    s.firstTow = tow;
                    s.measurements = true;
                } else if (startsNewWeek(previous, tow)) {
                    ++s.weekTurns;
                }
                previous = tow;
                s.lastTow = tow;
                s.pairs.add(tow);
            }
        } else if (!s.ephemeris && n >= kEphemerisMinLength) {
            s.ephemeris = true;
            std::memcpy(dbuf, p, length);
            dl = n;
            bp = 4;
            decodeEphemeris(s.firstEphemeris);
        }
        return std::size_t{1};
    });
    return scanned;
}

void Marconi::getPos(std::ifstream& pFileIn)
{
    bool have = false;
    weekFromPosition = false;
    while (catchId(pFileIn, kIdPosition)) {
        if (dl < kPositionMinLength)
            continue; // too short to hold week and position
        ByteReader d(reinterpret_cast<const unsigned char*>(dbuf) + 4, dl);
        GPSweek = d.u16le(8);
        GPSX = d.f64le(10);
        GPSY = d.f64le(18);
        GPSZ = d.f64le(26);
        // Week 0 is a receiver that has no time yet, not January 1980.
        weekFromPosition = GPSweek != 0;
        have = true;
        break;
    }
    setApproxPosition(have);
}

bool Marconi::decodeMeasurements()
{
    if (dl < kMeasurementHeader)
        return false;
    ByteReader d(reinterpret_cast<const unsigned char*>(dbuf) + 4, dl);
    ID23.TimeSlew = d.u8(0);
    ID23.Reserved2 = d.u8(1);
    unsigned blocks = d.u8(2);
    ID23.GPSTime = d.f64le(3);
    if (!usableTime(ID23.GPSTime))
        return false;
    const unsigned fit = (dl - kMeasurementHeader) / kMeasurementBlock;
    if (blocks > fit)
        blocks = fit;
    if (blocks > kMaxBlocks)
        blocks = kMaxBlocks;
    ID23.NbBlocks = static_cast<std::uint16_t>(blocks);
    for (unsigned k = 0; k < kMaxBlocks; ++k)
        ID23.SVBlock[k] = measBlock{};
    for (unsigned k = 0; k < blocks; ++k) {
        const std::size_t o = kMeasurementHeader + kMeasurementBlock * k;
        measBlock& b = ID23.SVBlock[k];
        b.SV = static_cast<std::uint16_t>((d.u8(o) & 0x1F) + 1);
        b.SNR = static_cast<std::uint16_t>(d.u8(o + 1) >> 2);
        b.CodePhase = d.u32le(o + 2);
        b.ICP = d.u32le(o + 6);
        b.Locktime = d.u8(o + 10);
    }
    ID23.Checksum = static_cast<std::uint16_t>(
        ByteReader(reinterpret_cast<const unsigned char*>(dbuf), 6 + dl).u16le(4 + dl));
    return true;
}

bool Marconi::nextMeasurementTime(std::ifstream& in, double& tow)
{
    while (catchId(in, kIdMeasurements)) {
        if (dl < kMeasurementHeader)
            continue;
        ByteReader d(reinterpret_cast<const unsigned char*>(dbuf) + 4, dl);
        const double t = d.f64le(3);
        if (!usableTime(t))
            continue;
        tow = t;
        return true;
    }
    return false;
}

bool Marconi::getTime(std::ifstream& pFileIn)
{
    bool first = true;
    double firstTow = 0.0, lastTow = 0.0, previous = 0.0, tow = 0.0;
    long lastWeek = GPSweek;
    while (nextMeasurementTime(pFileIn, tow)) {
        if (first) {
            firstTow = tow;
            first = false;
        } else if (startsNewWeek(previous, tow)) {
            ++lastWeek; // the last epoch carries the week over, as the epoch lines do
        }
        previous = tow;
        lastTow = tow;
    }
    if (first)
        return true;
    TimeOfFirstObs = observationTimeRecord(TimeConverter(0, GPSweek, epochTow(firstTow)), "TIME OF FIRST OBS");
    TimeOfLastObs = observationTimeRecord(TimeConverter(0, lastWeek, epochTow(lastTow)), "TIME OF LAST OBS");
    return true;
}

bool Marconi::getSyncInterval(std::ifstream& pFileIn)
{
    double d = 0.0;
    if (!lastPairSpacing([&](double& t) { return nextMeasurementTime(pFileIn, t); }, d)) {
        Interval.clear(); // one epoch has no interval: the optional record is left out
        return true;
    }
    // Two epochs on either side of the week start are close in time.
    Interval = intervalRecord(acrossWeekTurn(d));
    return true;
}

void Marconi::getMeasBlocks(std::ifstream& pFileIn)
{
    EpochState state(GPSweek);
    writeEachEpoch([&] { return catchId(pFileIn, kIdMeasurements); },
                   [&](std::string& text) { return appendMeasurementEpoch(text, state); });
}

bool Marconi::appendMeasurementEpoch(std::string& text, EpochState& state)
{
    return decodeMeasurements() && appendEpoch(text, state);
}

bool Marconi::appendEpoch(std::string& text, EpochState& st) const
{
    const double tow = ID23.GPSTime;
    const long week = st.week + (!st.firstEpoch && startsNewWeek(st.previousTow, tow) ? 1 : 0);
    const unsigned n = ID23.NbBlocks;
    // RINEX 2.10 epoch record: 1X,I2.2,4(1X,I2),F11.7,2X,I1,I3,12(A1,I2).
    // An epoch whose date does not fit it is skipped and leaves the week as
    // it was.
    if (!rinex::appendEpochLineStart(text, TimeConverter(0, week, epochTow(tow)), static_cast<int>(n)))
        return false;
    st.week = week;
    st.firstEpoch = false;
    st.previousTow = tow;
    for (unsigned k = 0; k < n; ++k) {
        text += 'G';
        appendInt(text, ID23.SVBlock[k].SV, 2);
    }
    text += '\n';

    for (unsigned k = 0; k < n; ++k) {
        const measBlock& b = ID23.SVBlock[k];
        // C1 from the code phase: the fraction of a second the signal
        // has travelled, times the speed of light.
        double tt = (tow - std::floor(tow)) - static_cast<double>(b.CodePhase) / CACodePhaseUnitPeriod;
        if (tt < 0.0)
            tt += 1.0;
        const double c1 = tt * SpeedOfLight;

        // L1: whole cycles in bits 12-31 (modulo 2^20), 1/1024 cycle in
        // bits 2-11, unwrapped at the 2^20-cycle roll-over.
        const double raw = static_cast<double>(b.ICP >> 12) + static_cast<double>((b.ICP & 0xFFFu) >> 2) / 1024.0;
        const unsigned prn = b.SV; // 1..32 by construction
        if (!st.seen[prn]) {
            st.seen[prn] = true;
            st.lastRaw[prn] = raw;
        } else {
            const double delta = raw - st.lastRaw[prn];
            st.lastRaw[prn] = raw;
            if (std::fabs(delta) > ICPwrapValue / 2.0)
                st.rollovers[prn] += delta > 0 ? -1 : 1;
        }
        const double l1 = raw + static_cast<double>(st.rollovers[prn]) * ICPwrapValue;

        const unsigned lli = (b.ICP & 3u) != 0 ? 1u : 0u;
        unsigned sig = b.SNR * 9u / 64u + 1u;
        if (sig > 9u)
            sig = 9u;
        rinex::appendObservation(text, c1);
        text += ' ';
        text += static_cast<char>('0' + sig);
        rinex::appendObservation(text, l1);
        text += static_cast<char>('0' + lli);
        text += static_cast<char>('0' + sig);
        text += '\n';
    }
    return true;
}

bool Marconi::writeEpochs(const std::string& binFileName)
{
    EpochState state(GPSweek);
    return writeFrameEpochs(
        binFileName, kSoh, 6, [](const unsigned char* p, std::size_t avail) { return frameAt(p, avail, kIdMeasurements); },
        [&](std::string& text) {
            bp = 4;
            return appendMeasurementEpoch(text, state);
        });
}

void Marconi::writeEphemerides(FileBlocks& f)
{
    forEachFrame(f, kSoh, 6, [](const unsigned char* p, std::size_t avail) { return frameAt(p, avail, kIdEphemeris); },
                 [&] {
                     bp = 4;
                     RawEphem eph;
                     if (decodeEphemeris(eph))
                         parseAndWriteEphemeris(eph);
                 });
}

bool Marconi::decodeEphemeris(RawEphem& eph)
{
    if (dl < kEphemerisMinLength)
        return false;
    ByteReader d(reinterpret_cast<const unsigned char*>(dbuf) + 4, dl);
    eph.SvId = static_cast<unsigned short>((d.u8(0) & 0x1F) + 1);
    for (std::size_t i = 0; i < 72; ++i)
        eph.byte[i] = d.u8(1 + i);
    return true;
}

void Marconi::getEphemeris(std::ifstream& pFileIn)
{
    while (catchId(pFileIn, kIdEphemeris)) {
        RawEphem eph;
        if (decodeEphemeris(eph))
            parseAndWriteEphemeris(eph);
    }
}

void Marconi::usePosition()
{
    // The first usable message 21, as getPos takes it.
    const LogSummary& s = summary_;
    weekFromPosition = false;
    if (s.position) {
        GPSweek = s.positionWeek;
        GPSX = s.x;
        GPSY = s.y;
        GPSZ = s.z;
        // Week 0 is a receiver that has no time yet, not January 1980.
        weekFromPosition = GPSweek != 0;
    }
    setApproxPosition(s.position);
}

bool Marconi::generateRINEXfiles(std::string binFileName, std::string pointName, std::string antennaHeight)
{
    return convertScannedLog(binFileName, summary_, [&] { return scanLog(binFileName); },
                             [&] { return writeFiles(binFileName, pointName, antennaHeight); });
}

bool Marconi::writeFiles(const std::string& binFileName, const std::string& pointName, const std::string& antennaHeight)
{
    const LogSummary& s = summary_;
    if (mesFound) {
        double d = 0.0;
        if (!s.pairs.spacing(d)) {
            Interval.clear(); // one epoch has no interval: the optional record is left out
        } else {
            // Two epochs on either side of the week start are close in time.
            Interval = intervalRecord(acrossWeekTurn(d));
        }
        usePosition();
        if (!weekFromPosition) {
            // No message 21: the week of the first ephemeris, else the
            // computer's clock.
            unsigned long week = 0;
            std::string yy;
            GPSweek = 0;
            if (firstEphemerisWeekAndYear(s, week, yy))
                GPSweek = static_cast<std::uint16_t>(week);
            else
                GPSweek = static_cast<std::uint16_t>(TimeConverter::currentGpsWeek());
        }
        if (s.measurements) {
            // The last epoch carries the week over, as the epoch lines do.
            const long lastWeek = static_cast<long>(GPSweek) + s.weekTurns;
            TimeOfFirstObs = observationTimeRecord(TimeConverter(0, GPSweek, epochTow(s.firstTow)), "TIME OF FIRST OBS");
            TimeOfLastObs = observationTimeRecord(TimeConverter(0, lastWeek, epochTow(s.lastTow)), "TIME OF LAST OBS");
        }
        if (!writeObservationFile(binFileName, pointName, antennaHeight,
                                  "     2    C1    L1                                          # / TYPES OF OBSERV ",
                                  [&] { return writeEpochs(binFileName); }))
            return false;
    }
    if (ephFound && !mesFound && posFound) {
        // No measurements: the week of message 21 still places the
        // broadcast 10-bit weeks, which the computer's date cannot do for a
        // log older than 1024 weeks.
        usePosition();
        if (!weekFromPosition)
            GPSweek = 0;
    }
    if (ephFound)
        return writeNavigationFile(binFileName, s, [&](FileBlocks& log) { writeEphemerides(log); });
    return true;
}

} // namespace VANDREL
