/*
 * Builds the byte log of a simulated GPS receiver together with the truth it was made from. The
 * constructor runs build(), which for each epoch selects ephemerides, computes ranges to the
 * antenna, assembles the messages into one chunk and then applies that epoch's faults. The chunk
 * goes to chunks_ and the matching values to truth_, so both have the same index; log() and
 * writeLog() only join the chunks. Multi-byte fields are written most significant byte first, and
 * each message ends with an XOR checksum. Ranges come from ephemerides that were encoded and
 * decoded again, so they agree with the orbits in the log.
 */
#include "ZiduvidSimulator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <random>

namespace zidsim {
namespace {

constexpr double kC = 299792458.0;
constexpr double kL1 = 1575420000.0;
// About 0.1903 m per cycle; it converts ranges to carrier cycles and range rates to Hz.
constexpr double kLambda = kC / kL1;
constexpr double kOmegaE = 7.2921151467e-5;
constexpr double kIcdPi = 3.1415926535898;  // IS-GPS-200 value of pi for semicircles

// Keeps the low 8 bits only, so wider values are cut without notice and the wider writers can pass
// their value unmasked.
void put8(std::string& s, unsigned v) { s.push_back(static_cast<char>(v & 0xFF)); }
void put16(std::string& s, unsigned v)
{
    put8(s, v >> 8);
    put8(s, v);
}
void put32(std::string& s, std::uint32_t v)
{
    put16(s, v >> 16);
    put16(s, v & 0xFFFF);
}
void putF32(std::string& s, float f)
{
    // The bit pattern is copied through an integer, so the shifts in put32() fix the byte order
    // whatever that of the host is.
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    put32(s, u);
}
void putF64(std::string& s, double d)
{
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    put32(s, static_cast<std::uint32_t>(u >> 32));
    put32(s, static_cast<std::uint32_t>(u & 0xFFFFFFFFu));
}

// Bit fields of the 72 ephemeris bytes: subframe sf (1-3), word w (3-10),
// data bits numbered from 1 (most significant) to 24, as IS-GPS-200 20.3.3.
struct Words {
    // set() only ORs bits in, so it relies on these bytes starting at zero and on each field being
    // written once.
    std::array<unsigned char, 72> b{};
    void set(int sf, int w, int bit1, int len, std::uint64_t v)
    {
        for (int i = 0; i < len; ++i) {
            unsigned bit = (v >> (len - 1 - i)) & 1u;
            int pos = bit1 - 1 + i;
            // Each subframe takes 24 bytes, 3 for each of words 3 to 10. Bit 17 of word 10 in
            // subframe 2 lands in byte 24 + 21 + 2 = 47, at its top bit.
            std::size_t byte = 24 * (sf - 1) + 3 * (w - 3) + pos / 8;
            if (bit)
                b[byte] |= static_cast<unsigned char>(1u << (7 - pos % 8));
        }
    }
    std::uint64_t get(int sf, int w, int bit1, int len) const
    {
        std::uint64_t v = 0;
        for (int i = 0; i < len; ++i) {
            int pos = bit1 - 1 + i;
            std::size_t byte = 24 * (sf - 1) + 3 * (w - 3) + pos / 8;
            v = (v << 1) | ((b[byte] >> (7 - pos % 8)) & 1u);
        }
        return v;
    }
    // A 32-bit field split as bits 17-24 of word w and bits 1-24 of word w + 1.
    void set32(int sf, int w, std::uint32_t v)
    {
        set(sf, w, 17, 8, v >> 24);
        set(sf, w + 1, 1, 24, v & 0xFFFFFF);
    }
    std::uint32_t get32(int sf, int w) const
    {
        return static_cast<std::uint32_t>((get(sf, w, 17, 8) << 24) | get(sf, w + 1, 1, 24));
    }
};

// Scales to the nearest integer and keeps the low `len` bits in two's complement: -3 units in 8
// bits become 0xFD. A value outside the field's range wraps rather than saturates.
std::uint64_t q(double value, double scale, int len)
{
    long long n = std::llround(value / scale);
    std::uint64_t mask = len >= 64 ? ~0ull : ((1ull << len) - 1);
    return static_cast<std::uint64_t>(n) & mask;
}

// Undoes the two's complement of q(): 0xFD in 8 bits is 253 - 256 = -3. Fields that are unsigned
// in the message bypass it.
double sgn(std::uint64_t v, int len)
{
    if (v & (1ull << (len - 1)))
        return static_cast<double>(static_cast<long long>(v) - (1ll << len));
    return static_cast<double>(v);
}

// Upper accuracy limits in metres for the indices 0 to 14; the encoder uses index 15 for anything
// above the last one.
const double kUraBounds[15] = {2.4, 3.4, 4.85, 6.85, 9.65, 13.65, 24.0, 48.0,
                               96.0, 192.0, 384.0, 768.0, 1536.0, 3072.0, 6144.0};

} // namespace

// `to` is inclusive and is capped at the end of the string. The message writers call this before
// they append the checksum, so size() - 1 is then the last byte covered.
unsigned char ZiduvidSimulator::xorOf(const std::string& s, std::size_t from, std::size_t to)
{
    unsigned char x = 0;
    for (std::size_t i = from; i <= to && i < s.size(); ++i)
        x ^= static_cast<unsigned char>(s[i]);
    return x;
}

std::array<unsigned char, 72> ZiduvidSimulator::encodeEphemeris(const NavRecord& r)
{
    Words w;
    // The message carries angles in semicircles, so they are divided by this pi here and
    // multiplied by the same one in decodeEphemeris(). The harmonic corrections such as cuc and
    // cis are sent in radians and stay undivided.
    const double sc = kIcdPi;
    int ura = 15;
    // Takes the first limit that is not below the accuracy: 2.0 m gives index 0, and 4.0 m gives
    // index 2 because 3.4 is too small.
    for (int k = 0; k < 15; ++k)
        if (r.ura <= kUraBounds[k]) {
            ura = k;
            break;
        }
    unsigned iodc = static_cast<unsigned>(r.iodc);
    // Subframe 1
    w.set(1, 3, 1, 10, static_cast<unsigned>(r.week) % 1024);
    w.set(1, 3, 11, 2, static_cast<unsigned>(r.codesL2));
    w.set(1, 3, 13, 4, static_cast<unsigned>(ura));
    w.set(1, 3, 17, 6, static_cast<unsigned>(r.health));
    // The 10-bit IODC is split, with its two high bits here and the low eight in word 8. An IODC
    // of 341 (0x155) is sent as 1 and 0x55.
    w.set(1, 3, 23, 2, iodc >> 8);
    w.set(1, 4, 1, 1, static_cast<unsigned>(r.l2pFlag));
    w.set(1, 7, 17, 8, q(r.tgd, std::ldexp(1.0, -31), 8));
    w.set(1, 8, 1, 8, iodc & 0xFF);
    // Times of week are sent in units of 16 s, so a toc of 604784 becomes 37799, which fits 16
    // bits.
    w.set(1, 8, 9, 16, q(r.toc, 16.0, 16));
    w.set(1, 9, 1, 8, q(r.af2, std::ldexp(1.0, -55), 8));
    w.set(1, 9, 9, 16, q(r.af1, std::ldexp(1.0, -43), 16));
    w.set(1, 10, 1, 22, q(r.af0, std::ldexp(1.0, -31), 22));
    // Subframe 2
    w.set(2, 3, 1, 8, static_cast<unsigned>(r.iode));
    w.set(2, 3, 9, 16, q(r.crs, std::ldexp(1.0, -5), 16));
    w.set(2, 4, 1, 16, q(r.deltaN / sc, std::ldexp(1.0, -43), 16));
    w.set32(2, 4, static_cast<std::uint32_t>(q(r.m0 / sc, std::ldexp(1.0, -31), 32)));
    w.set(2, 6, 1, 16, q(r.cuc, std::ldexp(1.0, -29), 16));
    w.set32(2, 6, static_cast<std::uint32_t>(q(r.e, std::ldexp(1.0, -33), 32)));
    w.set(2, 8, 1, 16, q(r.cus, std::ldexp(1.0, -29), 16));
    w.set32(2, 8, static_cast<std::uint32_t>(q(r.sqrtA, std::ldexp(1.0, -19), 32)));
    w.set(2, 10, 1, 16, q(r.toe, 16.0, 16));
    w.set(2, 10, 17, 1, r.fitInterval > 4.0 ? 1 : 0);
    // Subframe 3
    w.set(3, 3, 1, 16, q(r.cic, std::ldexp(1.0, -29), 16));
    w.set32(3, 3, static_cast<std::uint32_t>(q(r.omega0 / sc, std::ldexp(1.0, -31), 32)));
    w.set(3, 5, 1, 16, q(r.cis, std::ldexp(1.0, -29), 16));
    w.set32(3, 5, static_cast<std::uint32_t>(q(r.i0 / sc, std::ldexp(1.0, -31), 32)));
    w.set(3, 7, 1, 16, q(r.crc, std::ldexp(1.0, -5), 16));
    w.set32(3, 7, static_cast<std::uint32_t>(q(r.omega / sc, std::ldexp(1.0, -31), 32)));
    w.set(3, 9, 1, 24, q(r.omegaDot / sc, std::ldexp(1.0, -43), 24));
    // The IODE is repeated from subframe 2, which lets a reader see that both subframes belong to
    // one data set.
    w.set(3, 10, 1, 8, static_cast<unsigned>(r.iode));
    w.set(3, 10, 9, 14, q(r.idot / sc, std::ldexp(1.0, -43), 14));
    return w.b;
}

// Reads the fields with the positions and scales of encodeEphemeris(), so the result holds the
// values as rounded by the message, not those of the navigation file.
NavRecord ZiduvidSimulator::decodeEphemeris(int prn, const std::array<unsigned char, 72>& raw, int referenceWeek)
{
    Words w;
    w.b = raw;
    const double sc = kIcdPi;
    NavRecord r;
    r.prn = prn;
    int wn10 = static_cast<int>(w.get(1, 3, 1, 10));
    // Only the week modulo 1024 is in the message, and the full week is the one nearest to
    // referenceWeek. For week 1200 the field holds 176; with reference 1200 the rounded quotient
    // is 1, giving 176 + 1024 = 1200.
    r.week = wn10 + 1024 * static_cast<int>(std::lround((referenceWeek - wn10) / 1024.0));
    r.codesL2 = static_cast<double>(w.get(1, 3, 11, 2));
    // Index 15 has no limit in the table, so it is read as the last entry.
    r.ura = kUraBounds[std::min<std::uint64_t>(w.get(1, 3, 13, 4), 14)];
    r.health = static_cast<double>(w.get(1, 3, 17, 6));
    r.iodc = static_cast<double>((w.get(1, 3, 23, 2) << 8) | w.get(1, 8, 1, 8));
    r.l2pFlag = static_cast<double>(w.get(1, 4, 1, 1));
    r.tgd = sgn(w.get(1, 7, 17, 8), 8) * std::ldexp(1.0, -31);
    r.toc = static_cast<double>(w.get(1, 8, 9, 16)) * 16.0;
    r.af2 = sgn(w.get(1, 9, 1, 8), 8) * std::ldexp(1.0, -55);
    r.af1 = sgn(w.get(1, 9, 9, 16), 16) * std::ldexp(1.0, -43);
    r.af0 = sgn(w.get(1, 10, 1, 22), 22) * std::ldexp(1.0, -31);
    r.iode = static_cast<double>(w.get(2, 3, 1, 8));
    r.crs = sgn(w.get(2, 3, 9, 16), 16) * std::ldexp(1.0, -5);
    r.deltaN = sgn(w.get(2, 4, 1, 16), 16) * std::ldexp(1.0, -43) * sc;
    r.m0 = sgn(w.get32(2, 4), 32) * std::ldexp(1.0, -31) * sc;
    r.cuc = sgn(w.get(2, 6, 1, 16), 16) * std::ldexp(1.0, -29);
    r.e = static_cast<double>(w.get32(2, 6)) * std::ldexp(1.0, -33);
    r.cus = sgn(w.get(2, 8, 1, 16), 16) * std::ldexp(1.0, -29);
    r.sqrtA = static_cast<double>(w.get32(2, 8)) * std::ldexp(1.0, -19);
    r.toe = static_cast<double>(w.get(2, 10, 1, 16)) * 16.0;
    r.fitInterval = w.get(2, 10, 17, 1) ? 0.0 : 4.0;
    r.cic = sgn(w.get(3, 3, 1, 16), 16) * std::ldexp(1.0, -29);
    r.omega0 = sgn(w.get32(3, 3), 32) * std::ldexp(1.0, -31) * sc;
    r.cis = sgn(w.get(3, 5, 1, 16), 16) * std::ldexp(1.0, -29);
    r.i0 = sgn(w.get32(3, 5), 32) * std::ldexp(1.0, -31) * sc;
    r.crc = sgn(w.get(3, 7, 1, 16), 16) * std::ldexp(1.0, -5);
    r.omega = sgn(w.get32(3, 7), 32) * std::ldexp(1.0, -31) * sc;
    r.omegaDot = sgn(w.get(3, 9, 1, 24), 24) * std::ldexp(1.0, -43) * sc;
    r.idot = sgn(w.get(3, 10, 9, 14), 14) * std::ldexp(1.0, -43) * sc;
    return r;
}

std::string ZiduvidSimulator::bf(int prn, const std::array<unsigned char, 72>& raw)
{
    std::string s = "@@Bf";
    put8(s, static_cast<unsigned>(prn));
    s.append(reinterpret_cast<const char*>(raw.data()), raw.size());
    // The checksum covers everything after "@@", message letters included. Tag, PRN and 72 data
    // bytes fill the indices 0 to 76, and the whole message is 78 bytes long.
    put8(s, xorOf(s, 2, 76));
    return s;
}

std::string ZiduvidSimulator::co(const IonUtc& ion)
{
    // ICD-GPS-200 subframe 4 page 18 scale factors.
    const int aExp[4] = {-30, -27, -24, -24};
    const int bExp[4] = {11, 14, 16, 16};
    std::string s = "@@Co";
    for (int k = 0; k < 4; ++k)
        put8(s, static_cast<unsigned>(q(ion.alpha[k], std::ldexp(1.0, aExp[k]), 8)));
    for (int k = 0; k < 4; ++k)
        put8(s, static_cast<unsigned>(q(ion.beta[k], std::ldexp(1.0, bExp[k]), 8)));
    put32(s, static_cast<std::uint32_t>(q(ion.a0, std::ldexp(1.0, -30), 32)));
    put8(s, 0);
    std::uint32_t a1 = static_cast<std::uint32_t>(q(ion.a1, std::ldexp(1.0, -50), 24));
    put8(s, a1 >> 16);
    put16(s, a1 & 0xFFFF);
    put8(s, 0);
    // The reference time is sent in units of 4096 s and the week modulo 256, so each fits one
    // byte.
    put8(s, static_cast<unsigned>(ion.tot / 4096));
    put8(s, static_cast<unsigned>(ion.wnt % 256));
    put16(s, 0);
    put8(s, static_cast<unsigned>(ion.leap));
    // The 26 bytes so far end at index 25 and the checksum makes 27. The FalseSync fault in
    // build() relies on these positions, so a change of layout has to be made there too.
    put8(s, xorOf(s, 2, 25));
    return s;
}

std::string ZiduvidSimulator::hb(const Calendar& c, double latDeg, double lonDeg, double h, unsigned char status)
{
    std::string s = "@@Hb";
    put8(s, static_cast<unsigned>(c.month));
    put8(s, static_cast<unsigned>(c.day));
    put16(s, static_cast<unsigned>(c.year));
    put8(s, static_cast<unsigned>(c.hour));
    put8(s, static_cast<unsigned>(c.minute));
    put8(s, static_cast<unsigned>(c.second));
    s.append(4, '\0');
    // Angles are sent in thousandths of an arc second: 45.5 degrees become 163800000. Even 180
    // degrees give only 648000000, which fits 32 signed bits.
    put32(s, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::llround(latDeg * 3600000.0))));
    put32(s, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::llround(lonDeg * 3600000.0))));
    // Height goes out in centimetres.
    put32(s, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::llround(h * 100.0))));
    s.append(14, '\0');
    put8(s, status);
    s.append(9, '\0');
    // 51 bytes precede the checksum, so the message has 52. build() uses that length to place
    // faults.
    put8(s, xorOf(s, 2, 50));
    return s;
}

// 14 header bytes, 24 for each block and one checksum byte make 15 + 24 * n in total, or 303 for
// twelve satellites. The block count sits at index 5, where the BadCount fault overwrites it.
std::string ZiduvidSimulator::macm(std::int32_t towMs, float clock, const std::vector<MacmBlock>& blocks,
                                   unsigned char byte4)
{
    std::string s = "MACM";
    put8(s, byte4);
    put8(s, static_cast<unsigned>(blocks.size()));
    put32(s, static_cast<std::uint32_t>(towMs));
    putF32(s, clock);
    for (const MacmBlock& b : blocks) {
        put8(s, static_cast<unsigned>(b.prn));
        put16(s, static_cast<unsigned>(b.warning));
        put8(s, static_cast<unsigned>(b.cnr));
        putF64(s, b.phase);
        put32(s, b.pr);
        put32(s, static_cast<std::uint32_t>(b.doppler));
        put32(s, static_cast<std::uint32_t>(b.lock));
    }
    // Unlike in the other messages, the sum starts after the whole four-letter tag.
    put8(s, xorOf(s, 4, s.size() - 1));
    return s;
}

// The short form has 11 bytes and the long one 15, as it adds the serial number and the antenna
// height. build() repeats both lengths when it places a fault.
std::string ZiduvidSimulator::site(bool longForm, std::uint16_t serial, std::uint16_t antennaHeight)
{
    std::string s = "XJ";
    put8(s, 0);
    put8(s, 1);
    const unsigned char filler[6] = {0x11, 0x22, 0x05, 0x00, 0x3C, 0x01};
    s.append(reinterpret_cast<const char*>(filler), 6);
    if (longForm) {
        put16(s, serial);
        put16(s, antennaHeight);
    }
    put8(s, xorOf(s, 2, s.size() - 1));
    return s;
}

std::string ZiduvidSimulator::point(unsigned char flags, std::int16_t heightValue, const std::string& name,
                                    const std::string& description)
{
    // The cut keeps the length byte below within range: 29 + 98 = 127.
    std::string desc = description.substr(0, 98);
    std::string s = "XJ";
    put8(s, 0);
    put8(s, 3);
    put8(s, flags);
    // The length counts the whole message. The 28 bytes of tag, header, height and name plus the
    // checksum make 29, to which the description is added.
    put8(s, static_cast<unsigned>(29 + desc.size()));
    put16(s, static_cast<std::uint16_t>(heightValue));
    std::string n = name.substr(0, 20);
    // The name field has a fixed width; short names are filled with zero bytes.
    n.resize(20, '\0');
    s += n;
    s += desc;
    put8(s, xorOf(s, 2, s.size() - 1));
    return s;
}

ZiduvidSimulator::ZiduvidSimulator(const Scenario& scenario, const NavFile& nav) : sc_(scenario)
{
    // All chunks, truth and counters are made here, once. The methods that read them afterwards do
    // not simulate again.
    build(nav);
}

std::string ZiduvidSimulator::log() const
{
    std::string all;
    std::size_t n = 0;
    for (const std::string& c : chunks_)
        n += c.size();
    all.reserve(n);
    for (const std::string& c : chunks_)
        all += c;
    return all;
}

// An existing file is replaced. False means that the file could not be opened or that the stream
// reported a failed write.
bool ZiduvidSimulator::writeLog(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    for (const std::string& c : chunks_)
        out.write(c.data(), static_cast<std::streamsize>(c.size()));
    return static_cast<bool>(out);
}

// `t` counts seconds from the first epoch. pointIndex stays -1 while the antenna is not on a
// point, which includes surveys without movement. The search takes the points in list order, so
// they must be sorted by time without overlap.
std::array<double, 3> ZiduvidSimulator::antennaAt(double t, int& pointIndex) const
{
    pointIndex = -1;
    const bool kinematic = sc_.survey == Survey::StopAndGo || sc_.survey == Survey::Continuous;
    if (!kinematic || sc_.points.empty())
        return geodeticToEcef(sc_.lat, sc_.lon, sc_.h);
    const auto& p = sc_.points;
    auto pos = [](const Occupation& o) { return geodeticToEcef(o.lat, o.lon, o.h); };
    if (t <= p.front().start) {
        // The antenna waits at the first point before its start, but only the start itself counts
        // as occupying it.
        if (t == p.front().start)
            pointIndex = 0;
        return pos(p.front());
    }
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (t >= p[i].start && t < p[i].end) {
            pointIndex = static_cast<int>(i);
            return pos(p[i]);
        }
        // Catches a point whose start and end are equal, for which the half-open interval above is
        // empty.
        if (t == p[i].start) {
            pointIndex = static_cast<int>(i);
            return pos(p[i]);
        }
        if (i + 1 < p.size() && t >= p[i].end && t < p[i + 1].start) {
            // Between points the antenna moves on a straight ECEF line at constant speed. Leaving
            // at 60 s and arriving at 100 s, it has covered f = 10 / 40 = 0.25 of the way at 70 s.
            double f = (t - p[i].end) / (p[i + 1].start - p[i].end);
            auto a = pos(p[i]), b = pos(p[i + 1]);
            return {a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), a[2] + f * (b[2] - a[2])};
        }
    }
    // After the last occupation the antenna stays where it is, with pointIndex at -1.
    return pos(p.back());
}

void ZiduvidSimulator::build(const NavFile& nav)
{
    // One generator serves the ambiguities and the stray bytes of faults. The same scenario
    // repeats exactly, but adding a Garbage or FalseSync fault changes the ambiguities drawn in
    // later epochs.
    std::mt19937 rng(sc_.seed);
    std::map<int, std::int32_t> lock;      // per PRN, 0 when not tracked
    std::map<int, long long> ambiguity;
    std::map<int, double> lastPr;
    std::map<const NavRecord*, NavRecord> sent;  // broadcast records, decoded as the receiver sends them
    std::map<int, const NavRecord*> current;
    const int maxSats = std::clamp(sc_.maxSatellites, 1, 12);

    for (int k = 0; k < sc_.epochs; ++k) {
        std::string chunk;
        TruthEpoch te;
        // Receiver time tag (ms of week) and the true time of the measurement.
        double tagSec = sc_.startTow + k * sc_.interval + sc_.fraction;
        int week = sc_.week;
        long long tagMs = std::llround(tagSec * 1000.0);
        while (tagMs >= 604800000LL) {
            tagMs -= 604800000LL;
            ++week;
        }
        // The time tags the receiver writes: `timeTagShift` later than the
        // time the sky is computed for.
        long long loggedMs = tagMs + std::llround(sc_.timeTagShift * 1000.0);
        int loggedWeek = week;
        // The shift may have either sign, so the logged tag can leave the week at both ends: -500
        // ms becomes 604799500 ms of the week before.
        while (loggedMs >= 604800000LL) {
            loggedMs -= 604800000LL;
            ++loggedWeek;
        }
        while (loggedMs < 0) {
            loggedMs += 604800000LL;
            --loggedWeek;
        }
        te.week = loggedWeek;
        te.towMs = static_cast<std::int32_t>(loggedMs);
        const double dtr = sc_.clockOffset + sc_.clockDrift * (k * sc_.interval);
        // A receiver clock that is ahead by dtr shows the tag too early, so the true time is the
        // tag minus dtr. It may be slightly negative after a week change, which the time
        // differences in select() and satState() allow.
        const double tTrue = static_cast<double>(tagMs) / 1000.0 - dtr;  // s of `week`
        const double sinceStart = k * sc_.interval;
        int pointIndex = -1;
        const auto rx = antennaAt(sinceStart, pointIndex);
        te.xyz = rx;
        te.point = pointIndex;

        // Satellites above the mask.
        struct Cand {
            int prn;
            double el, pr, phaseRange;
            const NavRecord* rec;
        };
        std::vector<Cand> cands;
        for (int prn = 1; prn <= 32; ++prn) {
            // Satellites with no healthy record within the time limit are left out of this epoch.
            const NavRecord* rec = nav.select(prn, week, tTrue);
            if (!rec)
                continue;
            auto it = sent.find(rec);
            // Each record is encoded and decoded once and then reused under its address, so `nav`
            // must not change its records while build() runs.
            if (it == sent.end())
                it = sent.emplace(rec, decodeEphemeris(prn, encodeEphemeris(*rec), rec->week)).first;
            const NavRecord& b = it->second;
            double tau = 0.075, rho = 0.0;
            SatState s;
            // Signal travel time and range depend on each other, so both are refined from a first
            // guess of 0.075 s. The range changes by less than 1 km per second, so an error in tau
            // shrinks by a factor of more than 100000 in each pass.
            for (int iter = 0; iter < 4; ++iter) {
                s = satState(b, week, tTrue - tau);
                // The Earth turns while the signal travels, so the satellite is rotated into the
                // frame of the reception time. For 0.075 s the angle is about 5.5e-6 rad, up to
                // some 145 m at GPS orbit radius.
                const double a = kOmegaE * tau;
                const double xr = s.x * std::cos(a) + s.y * std::sin(a);
                const double yr = -s.x * std::sin(a) + s.y * std::cos(a);
                const double dx = xr - rx[0], dy = yr - rx[1], dz = s.z - rx[2];
                rho = std::sqrt(dx * dx + dy * dy + dz * dz);
                tau = rho / kC;
            }
            const double el = elevationDeg(rx, s.x, s.y, s.z);
            if (el < sc_.elevationMask)
                continue;
            // A receiver clock that is ahead lengthens the pseudorange, and a satellite clock that
            // is ahead shortens it. 1 ms of receiver offset adds about 299792 m.
            const double pr = rho + kC * (dtr - s.clock);
            cands.push_back({prn, el, pr, pr, rec});
        }
        // The highest satellites are kept when there are more than maxSats; the second sort then
        // restores PRN order, which the messages and the truth share.
        std::sort(cands.begin(), cands.end(), [](const Cand& a, const Cand& b) { return a.el > b.el; });
        if (static_cast<int>(cands.size()) > maxSats)
            cands.resize(static_cast<std::size_t>(maxSats));
        std::sort(cands.begin(), cands.end(), [](const Cand& a, const Cand& b) { return a.prn < b.prn; });

        // The height code takes bits 2 and 3 of the flags byte: code 3 gives 0x0C. The callers add
        // the bits that tell the kind of record.
        auto code = [](const Occupation& o) { return static_cast<unsigned char>((o.heightCode & 3) << 2); };
        if (sc_.survey == Survey::StaticCollector && k == 0 && !sc_.points.empty()) {
            const Occupation& o = sc_.points.front();
            chunk += point(static_cast<unsigned char>(0x01 | code(o)), static_cast<std::int16_t>(o.heightValue), o.name,
                           o.description);
        }

        // Ephemerides that became current, or are due again.
        const bool repeat = sc_.ephemerisRepeat > 0 && k % sc_.ephemerisRepeat == 0;
        for (const Cand& c : cands) {
            // A PRN not seen before has a null entry and therefore sends its ephemeris at once.
            // The entry survives when the satellite sets, so its return with the same record sends
            // nothing until a repeat is due.
            if (current[c.prn] != c.rec || repeat) {
                // broadcast_ grows only when the record changes, not with each repeated message,
                // and takes the decoded values.
                if (current[c.prn] != c.rec)
                    broadcast_.push_back(sent[c.rec]);
                current[c.prn] = c.rec;
                chunk += bf(c.prn, encodeEphemeris(*c.rec));
            }
        }
        if (sc_.ionUtcRepeat > 0 && k % sc_.ionUtcRepeat == 0 && nav.ionUtc().present)
            chunk += co(nav.ionUtc());

        // Offsets into the chunk are noted while it grows, because the faults below find their
        // target message by them.
        const std::size_t hbAt = chunk.size();
        {
            // The reported date can lag by whole weeks while the time of week in the measurements
            // stays as it is.
            Calendar reported = calendarOf(te.week - sc_.calendarWeeksBehind, static_cast<double>(te.towMs) / 1000.0);
            // Geodetic position of the antenna for the receiver's own fix.
            double lat = sc_.lat, lon = sc_.lon, h = sc_.h;
            // A moving antenna is known only in ECEF, so its position is turned back into
            // latitude, longitude and height. Without movement the scenario's own values are used
            // directly.
            if ((sc_.survey == Survey::StopAndGo || sc_.survey == Survey::Continuous) && !sc_.points.empty()) {
                // Back from ECEF (Bowring, WGS-84).
                const double a = 6378137.0, f = 1.0 / 298.257223563, e2 = f * (2 - f);
                const double b = a * (1 - f), ep2 = (a * a - b * b) / (b * b);
                const double p = std::hypot(rx[0], rx[1]);
                const double th = std::atan2(rx[2] * a, p * b);
                const double la = std::atan2(rx[2] + ep2 * b * std::pow(std::sin(th), 3),
                                             p - e2 * a * std::pow(std::cos(th), 3));
                const double nn = a / std::sqrt(1 - e2 * std::sin(la) * std::sin(la));
                lat = la * 180.0 / 3.14159265358979323846;
                lon = std::atan2(rx[1], rx[0]) * 180.0 / 3.14159265358979323846;
                h = p / std::cos(la) - nn;
            }
            chunk += hb(reported, lat, lon, h, k < sc_.epochsWithoutFix ? 0x00 : 0xE0);
        }

        // Point records.
        std::string pointBefore, pointAfter;
        for (const Occupation& o : sc_.points) {
            // Occupation times are rounded to the nearest epoch: a start at 60 s with an interval
            // of 15 s belongs to epoch 4.
            const int startEpoch = static_cast<int>(std::lround(o.start / sc_.interval));
            const int endEpoch = static_cast<int>(std::lround(o.end / sc_.interval));
            if (sc_.survey == Survey::StopAndGo) {
                if (k == startEpoch)
                    pointBefore += point(code(o), static_cast<std::int16_t>(o.heightValue), o.name, o.description);
                // The end record goes out in the epoch of the end time, ahead of its measurements.
                // When the next point starts in that same epoch, its start record follows, since
                // the points are taken in order.
                if (k == endEpoch)
                    pointBefore += point(static_cast<unsigned char>(0x02 | code(o)),
                                         static_cast<std::int16_t>(o.heightValue), o.name, o.description);
            } else if (sc_.survey == Survey::Continuous && k == startEpoch) {
                // These records are put behind the measurements of their epoch, unlike those of
                // StopAndGo.
                pointAfter += point(static_cast<unsigned char>(0x10 | code(o)), static_cast<std::int16_t>(o.heightValue),
                                    o.name, o.description);
            }
        }
        chunk += pointBefore;

        // Raw measurements.
        std::vector<MacmBlock> blocks;
        for (const Cand& c : cands) {
            std::int32_t& lt = lock[c.prn];
            // Counts the epochs of unbroken tracking, so a satellite is first logged with 1. A
            // slip sets it to 0 for its own epoch, and the next one logs 1 again.
            lt = lt + 1;
            if (!ambiguity.count(c.prn))
                ambiguity[c.prn] = static_cast<long long>(rng() % 2000000) - 1000000;
            for (const CycleSlip& s : sc_.slips)
                if (s.prn == c.prn && s.epoch == k) {
                    ambiguity[c.prn] += s.cycles;
                    lt = 0;
                }
            MacmBlock b;
            b.prn = c.prn;
            // Signal strength follows elevation: 30 at the horizon, 40 at 30 degrees and 50 at the
            // zenith.
            b.cnr = static_cast<int>(std::lround(30.0 + 20.0 * std::sin(c.el * 3.14159265358979323846 / 180.0)));
            // The unit is 1 / 3e10 s, about 1 cm of range. A delay of 0.075 s gives 2250000000,
            // and 32 bits reach to about 0.143 s, clock offset included.
            b.pr = static_cast<std::uint32_t>(std::llround(c.pr / kC * 3.0e10));
            b.phase = c.phaseRange / kLambda + static_cast<double>(ambiguity[c.prn]);
            double prev = lastPr.count(c.prn) ? lastPr[c.prn] : c.pr;
            // The unit is 1e-4 Hz, and an approaching satellite gives a positive value: a range
            // falling by 190.3 m in 1 s is about 1000 Hz, sent as 10000000. In a satellite's first
            // epoch prev equals the range itself, so the result is 0.
            b.doppler = static_cast<std::int32_t>(std::llround(-(c.pr - prev) / sc_.interval / kLambda * 1e4));
            b.lock = lt;
            lastPr[c.prn] = c.pr;
            blocks.push_back(b);
            TruthObs o;
            o.prn = c.prn;
            // Taken back from the rounded integer, so the truth holds what the log can express and
            // not the finer computed range.
            o.pseudorange = static_cast<double>(b.pr) / 3.0e10 * kC;
            o.phase = b.phase;
            o.cnr = b.cnr;
            o.lock = b.lock;
            o.elevation = c.el;
            te.obs.push_back(o);
        }
        // Satellites that left the tracking lose their lock.
        for (auto& [prn, lt] : lock) {
            bool tracked = std::any_of(cands.begin(), cands.end(), [p = prn](const Cand& c) { return c.prn == p; });
            if (!tracked)
                lt = 0;
        }
        const std::size_t macmAt = chunk.size();
        chunk += macm(te.towMs, static_cast<float>(dtr), blocks);
        const std::size_t macmLen = chunk.size() - macmAt;
        chunk += pointAfter;
        const std::size_t siteAt = chunk.size();
        chunk += site(sc_.longSiteRecords, sc_.serialNumber, sc_.siteAntennaHeight);

        // Faults of this epoch.
        // Faults of this epoch: first those that harm a message, then the
        // stray bytes put in front of the epoch (which move every offset).
        std::vector<Fault> mine;
        for (const Fault& f : sc_.faults)
            if (f.epoch == k && f.kind != FaultKind::Garbage && f.kind != FaultKind::FalseSync)
                mine.push_back(f);
        for (const Fault& f : sc_.faults)
            if (f.epoch == k && (f.kind == FaultKind::Garbage || f.kind == FaultKind::FalseSync))
                mine.push_back(f);
        // By now `mine` holds the message faults before the ones that insert bytes at the front,
        // so the noted offsets are used before an insertion moves them.
        for (const Fault& f : mine) {
            std::size_t at = 0, len = 0;
            switch (f.target) {
            case Kind::Hb:
                at = hbAt;
                len = 52;
                break;
            case Kind::Site:
                at = siteAt;
                len = sc_.longSiteRecords ? 15 : 11;
                break;
            default:
                at = macmAt;
                len = macmLen;
                break;
            }
            switch (f.kind) {
            case FaultKind::BadChecksum:
                // The last byte of each target is its checksum, and its complement can never equal
                // the right value.
                chunk[at + len - 1] = static_cast<char>(~static_cast<unsigned char>(chunk[at + len - 1]));
                ++expectedFailures_;
                if (f.target == Kind::Macm)
                    te.macmIntact = false;
                break;
            case FaultKind::Truncated: {
                // The size is the number of bytes left standing. Sizes of 6 or less mean half the
                // message: 207 bytes, as with eight satellites, keep 103.
                std::size_t keep = f.size > 6 ? static_cast<std::size_t>(f.size) : len / 2;
                chunk.erase(at + keep, len - keep);
                ++expectedFailures_;
                if (f.target == Kind::Macm)
                    te.macmIntact = false;
                break;
            }
            case FaultKind::BadCount:
                // This always strikes the measurement message, whatever the target. 20 is more
                // than the 12 satellites an epoch can hold, and the checksum is left as it was.
                chunk[macmAt + 5] = 20;
                ++expectedFailures_;
                te.macmIntact = false;
                break;
            case FaultKind::Garbage: {
                std::string g;
                // The first letters of the message tags are drawn again, so the noise itself
                // cannot begin a tag. No failure is counted for it.
                for (int i = 0; i < std::max(f.size, 1); ++i) {
                    unsigned char c;
                    do
                        c = static_cast<unsigned char>(rng() & 0xFF);
                    while (c == '@' || c == 'M' || c == 'X');
                    g.push_back(static_cast<char>(c));
                }
                chunk.insert(0, g);
                break;
            }
            case FaultKind::FalseSync: {
                std::string g = "@@Co";
                // The filler lies between 0x20 and 0x3E, below '@' and the letters, so only the
                // leading "@@Co" looks like a message.
                for (int i = 0; i < std::max(f.size, 2); ++i)
                    g.push_back(static_cast<char>(0x20 + (rng() % 0x1F)));
                chunk.insert(0, g);
                // A false tag must fail its checksum: change a stray byte if it would not.
                if (xorOf(chunk, 2, 25) == static_cast<unsigned char>(chunk[26]))
                    chunk[4] = static_cast<char>(chunk[4] ^ 0x01);
                ++expectedFailures_;
                break;
            }
            }
        }
        // The chunk is stored after its faults, and truth_ gets its entry even when the epoch's
        // measurement message was damaged; macmIntact tells the two cases apart.
        chunks_.push_back(std::move(chunk));
        truth_.push_back(std::move(te));
    }
}

} // namespace zidsim
