// Ziduvid live RTCM 3 encoder: reads the maker's receiver stream from one
// serial port, one message per call, and on every site record writes
// messages 1006 (station), 1019 (ephemerides received since the previous
// site record) and 1002 (GPS L1 observations) to a second port.
#include "receivers/ziduvid/Ziduvid.h"

#include "core/ByteReader.h"
#include "geodesy/Ellipsoid.h"
#include "core/VandConstants.h"
#include "platform/WinSerialPort.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace VANDREL {

namespace {

// Site-record bodies behind the six-byte window: the 11-byte form and the
// 15-byte form (Ziduvid::SiteLength).
constexpr unsigned kShortSiteBody = 5;
constexpr unsigned kLongSiteBody = Ziduvid::SiteLength - 6;
constexpr int kMaxMacmBlocks = 12;

// RTCM 3 frame: preamble, 6 reserved bits and the 10-bit length, message, CRC-24Q.
constexpr unsigned kFrameOverhead = 6;
constexpr unsigned k1006Length = 21;
constexpr unsigned k1019Length = 61;

// Pseudorange unit of "MACM": 1/(3e10) s, in metres.
constexpr double kPrUnit = SpeedOfLight / 3e10;
constexpr double kLightMs = SpeedOfLight / 1000.0; // DF014 unit, m
constexpr double kDf011Unit = 0.02;        // m
constexpr double kDf012Unit = 0.0005;      // m
// DF012 covers +-262.1435 m; the RTCM 3 standard has the encoder roll the
// phaserange - pseudorange difference over by 1500 whole cycles to stay in it.
constexpr double kDf012Limit = 262.1435;
constexpr double kPhaseRollCycles = 1500.0;
// The roll-over count is kept as a 32-bit number; a phase further from the
// pseudorange than that count reaches cannot be carried and goes out invalid.
constexpr double kMaxPhaseDiffCycles = kPhaseRollCycles * 2147483647.0;
constexpr std::uint32_t kInvalidPhase = 0x80000;
// DF013 reaches its top value 127 above 936 counts; the counter stops there.
constexpr std::uint16_t kLockCounterTop = 937;

// Message 1019 after its message number, field by field in message order:
// each is copied bit for bit from the "@@Bf" message (subframes 1-3, words
// 3-10, from byte 5), whose subframe fields have the RTCM widths and scale
// factors. A field starts at bit `topBit` (7 = most significant) of byte
// `byte` and runs over `bits` bits.
struct BfField {
    int byte, topBit, bits;
};
constexpr BfField k1019Fields[] = {
    {4, 5, 6},    // DF009 satellite
    {5, 7, 10},   // DF076 week
    {6, 3, 4},    // DF077 URA index
    {6, 5, 2},    // DF078 code on L2
    {75, 7, 14},  // DF079 IDOT
    {74, 7, 8},   // DF071 IODE
    {21, 7, 16},  // DF081 toc
    {23, 7, 8},   // DF082 af2
    {24, 7, 16},  // DF083 af1
    {26, 7, 22},  // DF084 af0
    {7, 1, 2},    // DF085 IODC, upper 2 bits
    {20, 7, 8},   //        lower 8 bits
    {30, 7, 16},  // DF086 Crs
    {32, 7, 16},  // DF087 delta n
    {34, 7, 32},  // DF088 M0
    {38, 7, 16},  // DF089 Cuc
    {40, 7, 32},  // DF090 eccentricity
    {44, 7, 16},  // DF091 Cus
    {46, 7, 32},  // DF092 square root of A
    {50, 7, 16},  // DF093 toe
    {53, 7, 16},  // DF094 Cic
    {55, 7, 32},  // DF095 OMEGA0
    {59, 7, 16},  // DF096 Cis
    {61, 7, 32},  // DF097 i0
    {65, 7, 16},  // DF098 Crc
    {67, 7, 32},  // DF099 omega
    {71, 7, 24},  // DF100 OMEGADOT
    {19, 7, 8},   // DF101 tGD
    {7, 7, 6},    // DF102 SV health
    {8, 7, 1},    // DF103 L2 P data flag
    {52, 7, 1},   // DF137 fit interval
};
constexpr unsigned bitsOf1019()
{
    unsigned n = 12;
    for (const auto& f : k1019Fields)
        n += static_cast<unsigned>(f.bits);
    return n;
}
static_assert(bitsOf1019() == 8 * k1019Length, "message 1019 fills its 61 bytes");

// Rounding of the encoder: halves go up.
long long roundHalfUp(double v)
{
    const double f = std::floor(v);
    return static_cast<long long>(v - f < 0.5 ? f : std::ceil(v));
}

// MSB-first bit packing into a fixed buffer; never writes past its end.
class BitWriter {
public:
    BitWriter(unsigned char* buf, std::size_t size) : buf_(buf), size_(size) {}
    void put(std::uint64_t value, int len)
    {
        for (int i = len - 1; i >= 0; --i) {
            const std::size_t byte = pos_ / 8;
            if (byte >= size_) {
                ok_ = false;
                return;
            }
            const unsigned mask = 0x80u >> (pos_ % 8);
            if ((value >> i) & 1u)
                buf_[byte] = static_cast<unsigned char>(buf_[byte] | mask);
            else
                buf_[byte] = static_cast<unsigned char>(buf_[byte] & ~mask);
            ++pos_;
        }
    }
    void putSigned(long long value, int len) { put(static_cast<std::uint64_t>(value), len); }
    std::size_t bits() const { return pos_; }
    bool ok() const { return ok_; }

private:
    unsigned char* buf_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Frames a message already packed at frame byte 3: preamble, length, CRC.
void closeFrame(Ziduvid& z, char* frame, unsigned messageLength)
{
    auto* f = reinterpret_cast<unsigned char*>(frame);
    f[0] = 0xD3;
    f[1] = static_cast<unsigned char>((messageLength >> 8) & 0x03);
    f[2] = static_cast<unsigned char>(messageLength & 0xFF);
    f[messageLength + 3] = f[messageLength + 4] = f[messageLength + 5] = 0;
    unsigned long reg = 0;
    z.crc24qPTR(frame, messageLength + kFrameOverhead, &reg);
    f[messageLength + 3] = static_cast<unsigned char>((reg >> 24) & 0xFF);
    f[messageLength + 4] = static_cast<unsigned char>((reg >> 16) & 0xFF);
    f[messageLength + 5] = static_cast<unsigned char>((reg >> 8) & 0xFF);
}

unsigned frame1002Length(unsigned n)
{
    return kFrameOverhead + 8 + (74 * n + 7) / 8;
}

// Accepted satellite blocks of a "MACM": satellite 1..32, signal strength
// not negative. The others carry no usable measurement.
bool usableBlock(ByteReader& r, std::size_t block)
{
    const unsigned prn = r.u8(block);
    const int cnr = r.i8(block + 3);
    return prn >= 1 && prn <= 32 && cnr >= 0;
}

// A tag of the receiver's messages at t[0..3]: what follows an 11-byte site
// record directly (the log reader tells the two site-record forms apart by it).
bool receiverTagAt(const char* t)
{
    const bool xj = t[0] == 'X' && t[1] == 'J' && t[2] == 0 && (t[3] == 1 || t[3] == 2 || t[3] == 3);
    const bool at = t[0] == '@' && t[1] == '@' &&
                    ((t[2] == 'B' && t[3] == 'f') || (t[2] == 'C' && t[3] == 'o') || (t[2] == 'H' && t[3] == 'b'));
    const bool macm = t[0] == 'M' && t[1] == 'A' && t[2] == 'C' && t[3] == 'M';
    return xj || at || macm;
}

unsigned char xorRange(const char* b, unsigned from, unsigned to)
{
    unsigned char sum = 0;
    for (unsigned i = from; i <= to; ++i)
        sum = static_cast<unsigned char>(sum ^ static_cast<unsigned char>(b[i]));
    return sum;
}

} // namespace

void Ziduvid::crc24qPTR(char* array, unsigned int nBytes, unsigned long* shiftReg)
{
    GNSSSensor::crc24qPTR(array, nBytes, shiftReg);
}

void Ziduvid::Hb2rtcm1006(unsigned short stationID, unsigned short antennaHeight, char* HbMessage, char* output)
{
    if (!HbMessage || !output)
        return;
    std::memset(output, 0, sizeof rtcm1006);
    ByteReader hb(reinterpret_cast<const unsigned char*>(HbMessage), HbLength);
    const double lat = hb.i32be(15) * 90.0 / 324000000.0;
    const double lon = hb.i32be(19) * 180.0 / 648000000.0;
    // The receiver's fix is the antenna. An RTCM consumer takes the antenna
    // as DF025-DF027 plus the DF028 height up the local vertical, so the
    // reference point sent is the mark below the antenna.
    const double h = hb.i32be(23) / 100.0 - antennaHeight * 0.0001;
    Ellipsoid wgs84;
    wgs84.BLHtoXYZ(lat, lon, h);

    BitWriter w(reinterpret_cast<unsigned char*>(output) + 3, k1006Length);
    w.put(1006, 12);
    w.put(stationID & 0xFFFu, 12);
    w.put(0, 6);  // DF021 ITRF realization year
    w.put(1, 1);  // DF022 GPS
    w.put(0, 1);  // DF023 GLONASS
    w.put(0, 1);  // DF024 Galileo
    w.put(0, 1);  // DF141 reference-station indicator
    w.putSigned(roundHalfUp(wgs84.GetEcefX() / 0.0001), 38);  // DF025
    w.put(1, 1);  // DF142 single receiver oscillator
    w.put(0, 1);  // reserved
    w.putSigned(roundHalfUp(wgs84.GetEcefY() / 0.0001), 38);  // DF026
    w.put(0, 2);  // DF364 quarter cycle indicator
    w.putSigned(roundHalfUp(wgs84.GetEcefZ() / 0.0001), 38);  // DF027
    w.put(antennaHeight, 16);                                 // DF028
    closeFrame(*this, output, k1006Length);
}

void Ziduvid::Bf2rtcm1019(char* store, char* output, short lastIndex)
{
    if (!store || !output || lastIndex < 0)
        return;
    const int count = lastIndex + 1 < BfStoreSlots ? lastIndex + 1 : BfStoreSlots;
    for (int k = 0; k < count; ++k) {
        char* frame = output + (k1019Length + kFrameOverhead) * k;
        std::memset(frame, 0, k1019Length + kFrameOverhead);
        ByteReader bf(reinterpret_cast<const unsigned char*>(store) + BfLength * k, BfLength);
        BitWriter w(reinterpret_cast<unsigned char*>(frame) + 3, k1019Length);
        w.put(1019, 12);
        for (const auto& f : k1019Fields)
            w.put(bf.bitsU(static_cast<std::size_t>(8 * f.byte + 7 - f.topBit), f.bits), f.bits);
        closeFrame(*this, frame, k1019Length);
    }
}

void Ziduvid::macm2rtcm1002(unsigned short stationID, char* macmRecord, char* output)
{
    if (!output)
        return;
    std::memset(output, 0, sizeof rtcm1002);
    if (!macmRecord)
        return;
    ByteReader macm(reinterpret_cast<const unsigned char*>(macmRecord), sizeof macmArray);
    int n = macm.i8(5);
    if (n < 0 || n > kMaxMacmBlocks)
        n = 0;
    int usable = 0;
    for (int i = 0; i < n; ++i)
        if (usableBlock(macm, 14 + MacmBlock * static_cast<std::size_t>(i)))
            ++usable;

    const unsigned messageLength = frame1002Length(static_cast<unsigned>(usable)) - kFrameOverhead;
    BitWriter w(reinterpret_cast<unsigned char*>(output) + 3, messageLength);
    w.put(1002, 12);
    w.put(stationID & 0xFFFu, 12);
    w.put(macm.u32be(6) & 0x3FFFFFFFu, 30);  // DF004 GPS epoch time, ms
    w.put(0, 1);                             // DF005 synchronous GNSS
    w.put(static_cast<unsigned>(usable), 5); // DF006
    w.put(0, 1);                             // DF007 divergence-free smoothing
    w.put(0, 3);                             // DF008 smoothing interval

    for (int i = 0; i < n; ++i) {
        const std::size_t block = 14 + MacmBlock * static_cast<std::size_t>(i);
        if (!usableBlock(macm, block))
            continue;
        const unsigned prn = macm.u8(block);
        const unsigned cnr = static_cast<unsigned>(macm.i8(block + 3));
        const double phi = macm.f64be(block + 4);
        const std::uint32_t prRaw = macm.u32be(block + 12);
        const std::int32_t receiverLock = macm.i32be(block + 20);
        const std::size_t s = prn - 1;

        // DF014 and DF011: pseudorange as whole light-milliseconds plus the rest.
        const double P = prRaw * kPrUnit;
        const double N = std::floor(P / kLightMs);
        const long long df011 = roundHalfUp((P / kLightMs - N) * kLightMs / kDf011Unit) & 0xFFFFFF;
        const double pCarried = df011 * kDf011Unit + N * kLightMs;

        // Loss of lock as the receiver reports it (its lock time fell or is 0)
        // restarts the count, so the consumer sees the slip.
        if (receiverLock <= 0 || receiverLock < rtcmLastLockTime[s])
            timeForLockIndicator[s] = 0;
        rtcmLastLockTime[s] = receiverLock;

        std::uint32_t df012;
        const double diffCycles = phi - pCarried / GPSL1Lambda;
        if (phi == 0.0 || !(std::fabs(diffCycles) < kMaxPhaseDiffCycles)) {
            df012 = kInvalidPhase;
            timeForLockIndicator[s] = 0;
        } else {
            // DF012: phaserange - pseudorange, brought into range by whole
            // 1500-cycle roll-overs chosen when the lock starts and changed
            // only when the difference leaves the field's range.
            if (timeForLockIndicator[s] == 0)
                rtcmPhaseRoll[s] = static_cast<std::int32_t>(std::lround(diffCycles / kPhaseRollCycles));
            double folded = diffCycles - rtcmPhaseRoll[s] * kPhaseRollCycles;
            if (std::fabs(folded * GPSL1Lambda) > kDf012Limit) {
                rtcmPhaseRoll[s] = static_cast<std::int32_t>(std::lround(diffCycles / kPhaseRollCycles));
                folded = diffCycles - rtcmPhaseRoll[s] * kPhaseRollCycles;
            }
            df012 = static_cast<std::uint32_t>(roundHalfUp(folded * GPSL1Lambda / kDf012Unit)) & 0xFFFFF;
            if (timeForLockIndicator[s] < kLockCounterTop)
                ++timeForLockIndicator[s];
            else
                timeForLockIndicator[s] = kLockCounterTop;
        }

        // DF013 lock time indicator, one count per message.
        const unsigned t = timeForLockIndicator[s];
        unsigned df013;
        if (t < 24)
            df013 = t;
        else if (t < 72)
            df013 = (t + 24) / 2;
        else if (t < 168)
            df013 = (t + 120) / 4;
        else if (t < 360)
            df013 = (t + 408) / 8;
        else if (t < 744)
            df013 = (t + 1176) / 16;
        else if (t < 937)
            df013 = (t + 3096) / 32;
        else
            df013 = 127;

        w.put(prn & 0x3Fu, 6);                          // DF009
        w.put(0, 1);                                    // DF010 C/A code
        w.put(static_cast<std::uint64_t>(df011), 24);   // DF011
        w.put(df012, 20);                               // DF012
        w.put(df013, 7);                                // DF013
        w.put(static_cast<unsigned>(static_cast<long long>(N)) & 0xFFu, 8);  // DF014
        w.put(cnr * 4 > 255 ? 255 : cnr * 4, 8);        // DF015, 0.25 dB-Hz
    }
    closeFrame(*this, output, messageLength);
}

unsigned short Ziduvid::raw2rtcm(WinSerialPort* GPSport, WinSerialPort* RTCMport)
{
    dl = 0;
    XJ01available = false;
    HbAvailable = false;
    std::memset(dbuf, 0, 6);
    if (!GPSport)
        return 0;

    unsigned checksumStart = 0;
    unsigned short code = 0;
    char byte = 0;
    // Bytes read behind an 11-byte site record come first, then the port.
    auto readByte = [this, GPSport](char* b) {
        if (livePendingPos < livePendingCount) {
            *b = livePending[livePendingPos++];
            return 1;
        }
        livePendingPos = livePendingCount = 0;
        return GPSport->ReadCharFromSerialPort(b);
    };
    // Hands bytes dbuf[from..to] back to the next search.
    auto giveBack = [this](unsigned from, unsigned to) {
        livePendingPos = 0;
        livePendingCount = 0;
        for (unsigned i = from; i <= to && livePendingCount < sizeof livePending; ++i)
            livePending[livePendingCount++] = dbuf[i];
    };
    // Search: slide the six-byte window until it holds a message tag. Bytes
    // that never form one (another device on the port) end the call after a
    // read time-out's worth of searching from the first byte, as silence
    // would, so that the caller gets to see a stop request. Silence before
    // the first byte does not count: a message after a long pause is taken.
    using Clock = std::chrono::steady_clock;
    Clock::time_point searchEnd{};
    for (bool first = true;; first = false) {
        if (!first && Clock::now() >= searchEnd)
            return 0;
        if (readByte(&byte) != 1)
            return 0;
        if (first)
            searchEnd = Clock::now() + std::chrono::milliseconds(WinSerialPort::ReadTotalTimeoutConstant);
        std::memmove(dbuf, dbuf + 1, 5);
        dbuf[5] = byte;
        if (dbuf[0] == '@' && dbuf[1] == '@' && dbuf[2] == 'B' && dbuf[3] == 'f') {
            dl = BfLength - 6, checksumStart = 2, code = 1;
        } else if (dbuf[0] == '@' && dbuf[1] == '@' && dbuf[2] == 'C' && dbuf[3] == 'o') {
            dl = CoLength - 6, checksumStart = 2, code = 2;
        } else if (dbuf[0] == '@' && dbuf[1] == '@' && dbuf[2] == 'H' && dbuf[3] == 'b') {
            dl = HbLength - 6, checksumStart = 2, code = 3;
        } else if (dbuf[0] == 'X' && dbuf[1] == 'J' && dbuf[2] == 0 && dbuf[3] == 1) {
            // A receiver of unknown form: read as far as the 15-byte form
            // reaches and tell the form afterwards.
            dl = liveSiteBody != 0 ? liveSiteBody : kLongSiteBody, checksumStart = 2, code = 4;
        } else if (dbuf[0] == 'M' && dbuf[1] == 'A' && dbuf[2] == 'C' && dbuf[3] == 'M') {
            const int n = static_cast<signed char>(dbuf[5]);
            if (n >= 0 && n <= kMaxMacmBlocks)
                dl = MacmBlock * static_cast<unsigned>(n) + MacmHeader - 6, checksumStart = 4, code = 5;
        }
        if (dl != 0)
            break;
    }

    // Collection: the body follows the window. A read that times out or fails
    // inside the body abandons the message; a broken message is never encoded.
    const bool tellSiteForm = code == 4 && liveSiteBody == 0;
    for (unsigned pos = 6; pos <= dl + 5; ++pos) {
        if (readByte(&byte) != 1) {
            // Silence right behind a whole 11-byte site record (the last of
            // a stream): its own checksum decides.
            if (tellSiteForm && pos > kShortSiteBody + 5 &&
                xorRange(dbuf, 2, kShortSiteBody + 4) == static_cast<unsigned char>(dbuf[kShortSiteBody + 5])) {
                giveBack(kShortSiteBody + 6, pos - 1);
                dl = kShortSiteBody;
                break;
            }
            dl = 0;
            return 0;
        }
        dbuf[pos] = byte;
    }
    if (tellSiteForm && dl == kLongSiteBody) {
        // The two forms as the log reader tells them: a receiver message
        // right behind byte 10 means the 11-byte form. Each form must also
        // hold its own checksum; the form found is kept for this receiver.
        const bool shortSum =
            xorRange(dbuf, 2, kShortSiteBody + 4) == static_cast<unsigned char>(dbuf[kShortSiteBody + 5]);
        const bool longSum =
            xorRange(dbuf, 2, kLongSiteBody + 4) == static_cast<unsigned char>(dbuf[kLongSiteBody + 5]);
        if (shortSum && receiverTagAt(dbuf + kShortSiteBody + 6)) {
            liveSiteBody = kShortSiteBody;
        } else if (longSum) {
            liveSiteBody = kLongSiteBody;
        } else if (!shortSum) {
            // Neither form: the record is dropped, and what may be the next
            // message behind an 11-byte one is searched again.
            giveBack(kShortSiteBody + 6, kLongSiteBody + 5);
            dl = 0;
            return 0;
        }
        if (liveSiteBody != kLongSiteBody) {
            giveBack(kShortSiteBody + 6, kLongSiteBody + 5);
            dl = kShortSiteBody;
        }
    }
    if (xorRange(dbuf, checksumStart, dl + 4) != static_cast<unsigned char>(dbuf[dl + 5])) {
        // A site record that fails in the form kept: the receiver may have
        // changed; the next site record tells the form again.
        if (code == 4)
            liveSiteBody = 0;
        dl = 0;
        return 0;
    }
    const unsigned length = dl + 6;
    ByteReader msg(reinterpret_cast<const unsigned char*>(dbuf), length);

    switch (code) {
    case 1: {
        const unsigned prn = msg.u8(4);
        if (prn < 1 || prn > 32)
            break;  // no satellite of this system: nothing to send
        // One entry per satellite: a newer ephemeris replaces the older one.
        int slot = -1;
        for (int k = 0; k <= numberOfEphemeres && k < BfStoreSlots; ++k)
            if (static_cast<unsigned char>(BfArray[BfLength * k + 4]) == prn)
                slot = k;
        if (slot < 0 && numberOfEphemeres + 1 >= BfStoreSlots) {
            // Store full of other satellites: send what it holds now rather
            // than lose an ephemeris.
            Bf2rtcm1019(BfArray, rtcm1019all, numberOfEphemeres);
            if (RTCMport)
                RTCMport->WriteCharsToSerialPort(rtcm1019all, static_cast<unsigned>(numberOfEphemeres + 1) *
                                                                  (k1019Length + kFrameOverhead));
            ephCounter = 0;
            numberOfEphemeres = -1;
        }
        if (slot < 0) {
            slot = ++numberOfEphemeres;
            ephCounter = static_cast<std::uint16_t>(BfLength * (numberOfEphemeres + 1));
        }
        std::memcpy(BfArray + BfLength * slot, dbuf, BfLength);
        break;
    }
    case 2:
        break;
    case 3:
        std::memcpy(HbArray, dbuf, HbLength);
        HbAvailable = true;
        fix3D = (msg.u8(41) & 0xE0) == 0xE0;
        break;
    case 5:
        std::memcpy(macmArray, dbuf, length);
        break;
    case 4: {
        XJ01available = true;
        // The 11-byte form carries neither the serial number nor the antenna
        // height: station 0, reference point at the antenna.
        rxSerNum = dl == kLongSiteBody ? msg.u16be(10) : 0;
        antHeight = dl == kLongSiteBody ? msg.u16be(12) : 0;
        // Nothing is encoded from a buffer that no receiver message has filled.
        const bool havePosition = HbArray[0] == '@' && HbArray[2] == 'H';
        const bool haveMeasurements = macmArray[0] == 'M' && macmArray[3] == 'M';
        if (havePosition) {
            Hb2rtcm1006(rxSerNum, antHeight, HbArray, rtcm1006);
            if (RTCMport)
                RTCMport->WriteCharsToSerialPort(rtcm1006, sizeof rtcm1006);
        }
        if (numberOfEphemeres >= 0) {
            Bf2rtcm1019(BfArray, rtcm1019all, numberOfEphemeres);
            if (RTCMport)
                RTCMport->WriteCharsToSerialPort(rtcm1019all, static_cast<unsigned>(numberOfEphemeres + 1) *
                                                                  (k1019Length + kFrameOverhead));
            ephCounter = 0;
            numberOfEphemeres = -1;
        }
        if (haveMeasurements) {
            macm2rtcm1002(rxSerNum, macmArray, rtcm1002);
            ByteReader frame(reinterpret_cast<const unsigned char*>(rtcm1002), sizeof rtcm1002);
            const unsigned frameLength = ((frame.u8(1) & 0x03u) << 8 | frame.u8(2)) + kFrameOverhead;
            if (RTCMport && frameLength <= sizeof rtcm1002)
                RTCMport->WriteCharsToSerialPort(rtcm1002, frameLength);
        }
        break;
    }
    default:
        break;
    }
    return code;
}

} // namespace VANDREL
