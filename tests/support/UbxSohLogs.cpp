/*
 * Builds synthetic GPS receiver logs in two framings, UBX and one that starts with byte 0x01, and
 * picks apart the RINEX text of a conversion. Broadcast ephemerides drive both kinds of message:
 * they are packed into subframe words for the ephemeris messages, and they give the satellite
 * positions and clocks from which simulateEpoch derives the observations for the measurement
 * messages. Message builders assemble a little-endian payload first and pass it to ubxFrame or
 * sohFrame, which add header, length and checksum.
 */
#include "UbxSohLogs.h"

#include "RinexNavLite.h"
#include "RinexObsLite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace vandtest {

namespace {

constexpr double kC = 299792458.0;
constexpr double kMu = 3.986005e14;          // GPS ICD-200 WGS-84 GM
constexpr double kOmegaE = 7.2921151467e-5;  // GPS ICD-200 earth rotation rate
constexpr double kPi = 3.1415926535897932;
// Angles are divided by this value rather than kPi when packed, so a decoder that multiplies by
// the same constant gets them back without a scale error.
constexpr double kSemicircle = 3.141592654;  // the receiver decoder's pi
constexpr double kLambdaL1 = kC / 1575420000.0;

// Rounds to the nearest multiple of scale and keeps the low bits in two's complement: -2 units in
// 8 bits become 0xFE. A value too large for its field wraps instead of saturating, and no field
// may exceed 32 bits.
std::uint32_t field(double value, double scale, int bits)
{
    const long long q = std::llround(value / scale);
    const std::uint64_t mask = (bits >= 64) ? ~0ull : ((1ull << bits) - 1);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(q) & mask);
}

// The index is the first one whose upper limit in metres is not below the accuracy: 2.0 gives 0,
// 3.0 gives 1, and anything above 6144 gives 15. The small margin keeps a value equal to a limit
// in the lower class.
int uraIndex(double ura)
{
    static const double upper[15] = {2.4, 3.4, 4.85, 6.85, 9.65, 13.65, 24, 48, 96, 192, 384, 768, 1536, 3072, 6144};
    for (int i = 0; i < 15; ++i)
        if (ura <= upper[i] + 1e-9)
            return i;
    return 15;
}

} // namespace

void putU8(Bytes& b, unsigned v) { b.push_back(static_cast<std::uint8_t>(v & 0xFF)); }
void putU16le(Bytes& b, unsigned v)
{
    putU8(b, v);
    putU8(b, v >> 8);
}
void putU32le(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        putU8(b, v >> (8 * i));
}
void putI32le(Bytes& b, std::int32_t v) { putU32le(b, static_cast<std::uint32_t>(v)); }
void putF32le(Bytes& b, float v)
{
    // Copying the bits and then shifting them out gives little-endian output whatever the byte
    // order of the host.
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    putU32le(b, u);
}
void putF64le(Bytes& b, double v)
{
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i)
        putU8(b, static_cast<unsigned>(u >> (8 * i)));
}
void append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

Bytes ubxFrame(unsigned cls, unsigned id, const Bytes& payload)
{
    Bytes f{0xB5, 0x62};
    putU8(f, cls);
    putU8(f, id);
    putU16le(f, static_cast<unsigned>(payload.size()));
    append(f, payload);
    // The checksum is two running 8-bit sums over class, id, length and payload, without the two
    // sync bytes. For the bytes 01 06 00 00, a ends at 0x07 and b at 0x16.
    unsigned a = 0, b = 0;
    for (std::size_t i = 2; i < f.size(); ++i) {
        a = (a + f[i]) & 0xFF;
        b = (b + a) & 0xFF;
    }
    putU8(f, a);
    putU8(f, b);
    return f;
}

// The id is followed by its complement and a one-byte length, so data must not exceed 255 bytes; a
// longer block would be sent with a wrapped length.
Bytes sohFrame(unsigned id, const Bytes& data)
{
    Bytes f{0x01};
    putU8(f, id);
    putU8(f, 255 - id);
    putU8(f, static_cast<unsigned>(data.size()));
    append(f, data);
    std::uint32_t s = 0;
    for (std::uint8_t byte : f)
        s += byte;
    // Folds the carry back into the low 16 bits. With 255 data bytes of 0xFF the sum is 0x10000,
    // which goes out as 1.
    s += s >> 16;
    putU16le(f, s & 0xFFFF);
    return f;
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> linesPastColumn80(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.size() > 80)
            out.push_back(line);
    return out;
}

std::vector<std::filesystem::path> keptFuzzInputs(const std::string& fuzzer)
{
    std::vector<std::filesystem::path> out;
    // With the error code a missing folder gives an empty list instead of an exception.
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(VAND_SOURCE_DIR) / "fuzz" / "corpus" / fuzzer, ec))
        if (entry.is_regular_file())
            out.push_back(entry.path());
    // Directory order is unspecified; sorting makes it repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

Bytes readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<BroadcastEph> readBroadcastEphemerides(const std::string& path)
{
    std::vector<BroadcastEph> out;
    for (const NavRecord& r : readRinexNav(path).records) {
        BroadcastEph e;
        e.prn = r.prn;
        // The week comes from the calendar date of the clock epoch and is later used with both toc
        // and toe. The record's own week number is kept apart in weekField.
        gpsWeekSow(r.year, r.month, r.day, r.hour, r.minute, r.second, e.week, e.toc);
        e.af0 = r.af0, e.af1 = r.af1, e.af2 = r.af2;
        e.iode = r.iode, e.crs = r.crs, e.dn = r.dn, e.m0 = r.m0;
        e.cuc = r.cuc, e.e = r.e, e.cus = r.cus, e.sqrtA = r.sqrtA;
        e.toe = r.toe, e.cic = r.cic, e.omega0 = r.omega0, e.cis = r.cis;
        e.i0 = r.i0, e.crc = r.crc, e.omega = r.omega, e.omegaDot = r.omegaDot;
        e.idot = r.idot, e.codesL2 = r.codesL2, e.weekField = r.week, e.l2p = r.l2p;
        e.ura = r.accuracy, e.health = r.health, e.tgd = r.tgd, e.iodc = r.iodc;
        e.fit = r.fit;
        out.push_back(e);
    }
    return out;
}

// Packs three subframes into eight words each, with the 24 data bits in the low end of a word and
// no parity. A 32-bit parameter spans two words: its top 8 bits fill the low byte of one, the
// other 24 bits the next.
void encodeSubframes(const BroadcastEph& e, std::uint32_t w[24])
{
    // The 10-bit IODC is split: 300 (0x12C) puts 1 into the low bits of w[0] and 0x2C into the top
    // byte of w[5].
    const unsigned iodc = static_cast<unsigned>(e.iodc) & 0x3FF;
    const unsigned iode = static_cast<unsigned>(e.iode) & 0xFF;
    // Subframe 1 (GPS ICD-200 20.3.3.3)
    w[0] = (static_cast<std::uint32_t>(e.week % 1024) << 14) | ((static_cast<unsigned>(e.codesL2) & 3u) << 12)
           | (static_cast<std::uint32_t>(uraIndex(e.ura)) << 8) | ((static_cast<unsigned>(e.health) & 0x3Fu) << 2)
           | (iodc >> 8);
    w[1] = (static_cast<unsigned>(e.l2p) & 1u) << 23;
    w[2] = 0;
    w[3] = 0;
    w[4] = field(e.tgd, std::ldexp(1.0, -31), 8);
    w[5] = ((iodc & 0xFF) << 16) | field(e.toc, 16.0, 16);
    w[6] = (field(e.af2, std::ldexp(1.0, -55), 8) << 16) | field(e.af1, std::ldexp(1.0, -43), 16);
    w[7] = field(e.af0, std::ldexp(1.0, -31), 22) << 2;
    // Subframe 2 (20.3.3.4)
    const std::uint32_t m0 = field(e.m0 / kSemicircle, std::ldexp(1.0, -31), 32);
    const std::uint32_t ecc = field(e.e, std::ldexp(1.0, -33), 32);
    const std::uint32_t sqa = field(e.sqrtA, std::ldexp(1.0, -19), 32);
    // The flag is 0 for the normal four-hour fit, and an absent fit interval, given as 0, counts
    // as that.
    const unsigned fitFlag = (e.fit == 0.0 || e.fit == 4.0) ? 0u : 1u;
    w[8] = (iode << 16) | field(e.crs, std::ldexp(1.0, -5), 16);
    w[9] = (field(e.dn / kSemicircle, std::ldexp(1.0, -43), 16) << 8) | (m0 >> 24);
    w[10] = m0 & 0xFFFFFF;
    w[11] = (field(e.cuc, std::ldexp(1.0, -29), 16) << 8) | (ecc >> 24);
    w[12] = ecc & 0xFFFFFF;
    w[13] = (field(e.cus, std::ldexp(1.0, -29), 16) << 8) | (sqa >> 24);
    w[14] = sqa & 0xFFFFFF;
    w[15] = (field(e.toe, 16.0, 16) << 8) | (fitFlag << 7);
    // Subframe 3
    const std::uint32_t om0 = field(e.omega0 / kSemicircle, std::ldexp(1.0, -31), 32);
    const std::uint32_t inc = field(e.i0 / kSemicircle, std::ldexp(1.0, -31), 32);
    const std::uint32_t per = field(e.omega / kSemicircle, std::ldexp(1.0, -31), 32);
    w[16] = (field(e.cic, std::ldexp(1.0, -29), 16) << 8) | (om0 >> 24);
    w[17] = om0 & 0xFFFFFF;
    w[18] = (field(e.cis, std::ldexp(1.0, -29), 16) << 8) | (inc >> 24);
    w[19] = inc & 0xFFFFFF;
    w[20] = (field(e.crc, std::ldexp(1.0, -5), 16) << 8) | (per >> 24);
    w[21] = per & 0xFFFFFF;
    w[22] = field(e.omegaDot / kSemicircle, std::ldexp(1.0, -43), 24);
    // The IODE is repeated here from w[8], so a decoder can tell that subframes 2 and 3 belong
    // together.
    w[23] = (iode << 16) | (field(e.idot / kSemicircle, std::ldexp(1.0, -43), 14) << 2);
}

void encodeSubframeBytes(const BroadcastEph& eph, std::uint8_t bytes[72])
{
    std::uint32_t w[24];
    encodeSubframes(eph, w);
    for (int i = 0; i < 24; ++i) {
        // Most significant byte first; the top 8 bits of each word are zero and are left out.
        bytes[3 * i] = static_cast<std::uint8_t>(w[i] >> 16);
        bytes[3 * i + 1] = static_cast<std::uint8_t>(w[i] >> 8);
        bytes[3 * i + 2] = static_cast<std::uint8_t>(w[i]);
    }
}

void satPositionClock(const BroadcastEph& e, int week, double t, double pos[3], double& clock)
{
    const double A = e.sqrtA * e.sqrtA;
    // The week difference keeps tk right across a week change: toe 604784 in one week and t 100 in
    // the next give 116 s.
    double tk = (week - e.week) * 604800.0 + t - e.toe;
    const double n = std::sqrt(kMu / (A * A * A)) + e.dn;
    const double M = e.m0 + n * tk;
    double E = M;
    // Fixed-point solution of Kepler's equation. The error shrinks by about the eccentricity on
    // each pass, so 30 passes are ample for the nearly circular GPS orbits.
    for (int i = 0; i < 30; ++i)
        E = M + e.e * std::sin(E);
    const double v = std::atan2(std::sqrt(1 - e.e * e.e) * std::sin(E), std::cos(E) - e.e);
    const double phi = v + e.omega;
    const double du = e.cus * std::sin(2 * phi) + e.cuc * std::cos(2 * phi);
    const double dr = e.crs * std::sin(2 * phi) + e.crc * std::cos(2 * phi);
    const double di = e.cis * std::sin(2 * phi) + e.cic * std::cos(2 * phi);
    const double u = phi + du;
    const double r = A * (1 - e.e * std::cos(E)) + dr;
    const double i = e.i0 + di + e.idot * tk;
    const double xp = r * std::cos(u), yp = r * std::sin(u);
    // omega0 refers to the start of the week, hence the extra Earth rotation over toe; the result
    // is the node's longitude in the Earth-fixed frame at time t.
    const double om = e.omega0 + (e.omegaDot - kOmegaE) * tk - kOmegaE * e.toe;
    pos[0] = xp * std::cos(om) - yp * std::cos(i) * std::sin(om);
    pos[1] = xp * std::sin(om) + yp * std::cos(i) * std::cos(om);
    pos[2] = yp * std::sin(i);
    const double tc = (week - e.week) * 604800.0 + t - e.toc;
    // The last term is the relativistic effect of the eccentric orbit. The group delay is not
    // included; simulateEpoch applies it to the code alone.
    clock = e.af0 + e.af1 * tc + e.af2 * tc * tc - 2.0 * std::sqrt(kMu * A) * e.e * std::sin(E) / (kC * kC);
}

// Picks the healthy record with the closest toe, the earlier in the list on a tie, and gives null
// when none lies within two hours. The pointer refers into ephs, so it is valid only while that
// vector is unchanged.
const BroadcastEph* nearestEphemeris(const std::vector<BroadcastEph>& ephs, int prn, int week, double tow)
{
    const BroadcastEph* best = nullptr;
    double bestDt = 1e30;
    for (const BroadcastEph& e : ephs) {
        if (e.prn != prn || e.health != 0)
            continue;
        const double dt = std::fabs((week - e.week) * 604800.0 + tow - e.toe);
        if (dt < bestDt) {
            bestDt = dt;
            best = &e;
        }
    }
    return bestDt <= 7200.0 ? best : nullptr;
}

void geodeticToEcef(double latDeg, double lonDeg, double h, double xyz[3])
{
    const double a = 6378137.0, f = 1 / 298.257223563, e2 = f * (2 - f);
    const double lat = latDeg * kPi / 180, lon = lonDeg * kPi / 180;
    const double N = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
    xyz[0] = (N + h) * std::cos(lat) * std::cos(lon);
    xyz[1] = (N + h) * std::cos(lat) * std::sin(lon);
    xyz[2] = (N * (1 - e2) + h) * std::sin(lat);
}

namespace {

// Geometric range with the earth rotation during the signal's flight, and
// the satellite clock at transmission; receiver at true GPS time tRx.
void rangeAt(const BroadcastEph& e, const double rx[3], int week, double tRx, double& range, double& satClock,
             double satPos[3])
{
    // Flight time and range depend on each other, so the loop starts from a typical 75 ms and
    // refines it. The outputs are those of the last pass.
    double tau = 0.075;
    for (int it = 0; it < 10; ++it) {
        double p[3];
        satPositionClock(e, week, tRx - tau, p, satClock);
        // Turns the position into the Earth-fixed frame of the reception time. In 75 ms the Earth
        // turns about 5.5e-6 rad, which is up to some 145 m at the GPS orbit radius.
        const double a = kOmegaE * tau;
        satPos[0] = p[0] * std::cos(a) + p[1] * std::sin(a);
        satPos[1] = -p[0] * std::sin(a) + p[1] * std::cos(a);
        satPos[2] = p[2];
        const double dx = satPos[0] - rx[0], dy = satPos[1] - rx[1], dz = satPos[2] - rx[2];
        range = std::sqrt(dx * dx + dy * dy + dz * dz);
        tau = range / kC;
    }
}

} // namespace

std::vector<SimObs> simulateEpoch(const std::vector<BroadcastEph>& ephs, const double rx[3], int week, double tow,
                                  double clockBias, double maskDeg)
{
    std::vector<SimObs> out;
    // tow is the receiver's own time tag, so a clock that runs ahead by clockBias made the
    // measurement that much earlier in true time.
    const double tTrue = tow - clockBias;
    const double rxNorm = std::sqrt(rx[0] * rx[0] + rx[1] * rx[1] + rx[2] * rx[2]);
    for (int prn = 1; prn <= 32; ++prn) {
        const BroadcastEph* e = nearestEphemeris(ephs, prn, week, tow);
        if (!e)
            continue;
        double range, clk, sp[3];
        rangeAt(*e, rx, week, tTrue, range, clk, sp);
        // Sine of the elevation above the plane normal to the geocentric radius, not the ellipsoid
        // normal, so it can differ from the geodetic elevation by up to about 0.2 degrees. The
        // receiver must not be at the Earth's centre.
        const double up = ((sp[0] - rx[0]) * rx[0] + (sp[1] - rx[1]) * rx[1] + (sp[2] - rx[2]) * rx[2])
                          / (range * rxNorm);
        const double el = std::asin(up) * 180 / kPi;
        if (el < maskDeg)
            continue;
        // The two ranges lie one second apart around the measurement, so their difference is
        // already a rate in m/s.
        double range2, clk2, sp2[3];
        rangeAt(*e, rx, week, tTrue + 0.5, range2, clk2, sp2);
        double range1, clk1, sp1[3];
        rangeAt(*e, rx, week, tTrue - 0.5, range1, clk1, sp1);
        SimObs o;
        o.prn = prn;
        // L1 C/A: the satellite clock for L1 users includes the group delay.
        o.pr = range + kC * (clockBias - (clk - e->tgd));
        // The phase carries no group delay, and its ambiguity is a whole number that differs by
        // satellite: 7000 cycles for PRN 7.
        o.phase = (range + kC * (clockBias - clk)) / kLambdaL1 + 1000.0 * prn;
        const double rate = (range2 - kC * clk2) - (range1 - kC * clk1);
        // The sign makes the Doppler positive for an approaching satellite.
        o.doppler = -rate / kLambdaL1;
        o.elevation = el;
        o.cno = 30.0 + 20.0 * std::sin(el * kPi / 180);
        out.push_back(o);
    }
    return out;
}

// Fills in only the position, as centimetres from payload offset 12; the other bytes of the 52
// stay zero.
Bytes ubxNavSol(double x, double y, double z)
{
    Bytes p(52, 0);
    Bytes xyz;
    putI32le(xyz, static_cast<std::int32_t>(std::llround(x * 100)));
    putI32le(xyz, static_cast<std::int32_t>(std::llround(y * 100)));
    putI32le(xyz, static_cast<std::int32_t>(std::llround(z * 100)));
    std::copy(xyz.begin(), xyz.end(), p.begin() + 12);
    return ubxFrame(0x01, 0x06, p);
}

// The payload is an 8-byte header and 24 bytes for each satellite, so two satellites make 56
// bytes. The time tag is rounded to whole milliseconds, and one lli value is written for all
// satellites.
Bytes ubxRxmRaw(int week, double tow, const std::vector<SimObs>& obs, unsigned lli)
{
    Bytes p;
    putI32le(p, static_cast<std::int32_t>(std::llround(tow * 1000)));
    putU16le(p, static_cast<unsigned>(week));
    putU8(p, static_cast<unsigned>(obs.size()));
    putU8(p, 0);
    for (const SimObs& o : obs) {
        putF64le(p, o.phase);
        putF64le(p, o.pr);
        putF32le(p, static_cast<float>(o.doppler));
        putU8(p, static_cast<unsigned>(o.prn));
        putU8(p, 7);
        putU8(p, static_cast<unsigned>(static_cast<int>(std::lround(o.cno))));
        putU8(p, lli);
    }
    return ubxFrame(0x02, 0x10, p);
}

Bytes ubxRxmEph(const BroadcastEph& eph)
{
    Bytes p;
    putU32le(p, static_cast<std::uint32_t>(eph.prn));
    putU32le(p, 0x12345678); // hand-over word, not used
    std::uint32_t w[24];
    encodeSubframes(eph, w);
    for (std::uint32_t word : w)
        putU32le(p, word);
    return ubxFrame(0x02, 0x31, p);
}

Bytes sohPosition(int week, double tow, double x, double y, double z)
{
    Bytes d;
    putF64le(d, tow); // time of week (not read by the converter)
    putU16le(d, static_cast<unsigned>(week));
    putF64le(d, x);
    putF64le(d, y);
    putF64le(d, z);
    // The fields above take 34 bytes; zeros fill the record up to 79.
    while (d.size() < 79)
        putU8(d, 0);
    return sohFrame(21, d);
}

Bytes sohEphemeris(const BroadcastEph& eph)
{
    Bytes d;
    // Satellites are numbered from zero here: PRN 1 is sent as 0 and PRN 32 as 31.
    putU8(d, static_cast<unsigned>(eph.prn - 1) & 0x1F);
    std::uint8_t raw[72];
    encodeSubframeBytes(eph, raw);
    d.insert(d.end(), raw, raw + 72);
    return sohFrame(22, d);
}

// Takes 11 bytes plus 11 for each satellite, so the one-byte length of sohFrame allows at most 22
// satellites (253 bytes).
Bytes sohMeasurements(double tow, const std::vector<SimObs>& obs)
{
    Bytes d;
    putU8(d, 0);
    putU8(d, 0);
    putU8(d, static_cast<unsigned>(obs.size()));
    putF64le(d, tow);
    for (const SimObs& o : obs) {
        putU8(d, static_cast<unsigned>(o.prn - 1) & 0x1F);
        putU8(d, (static_cast<unsigned>(std::lround(o.cno)) & 0x3F) << 2);
        // C1 = frac(tow - code phase) * c: the code phase holds the
        // transmission time's fraction of a second.
        double tt = o.pr / kC;
        tt -= std::floor(tt);
        // With a whole-second tow and a flight time of 0.07 s the difference is -0.07, which wraps
        // to 0.93, or 1948446720 counts. The modulo below turns a value rounded up to a full
        // second into 0.
        double cp = (tow - std::floor(tow)) - tt;
        cp -= std::floor(cp);
        const std::uint64_t counts = static_cast<std::uint64_t>(std::llround(cp * 2095104000.0)) % 2095104000ull;
        putU32le(d, static_cast<std::uint32_t>(counts));
        // The message holds 20 bits of whole cycles and 10 bits of fraction, so the phase is taken
        // modulo 2^20. A phase of -0.25 becomes 1048575.75, sent as 1048575 and 768/1024.
        double ph = std::fmod(o.phase, 1048576.0);
        if (ph < 0)
            ph += 1048576.0;
        std::uint32_t whole = static_cast<std::uint32_t>(std::floor(ph));
        std::uint32_t frac = static_cast<std::uint32_t>(std::lround((ph - whole) * 1024.0));
        // A fraction just below one can round to 1024, which does not fit in 10 bits and would run
        // into the whole cycles; 5.9999 is therefore sent as 6 and 0.
        if (frac == 1024) {
            frac = 0;
            whole = (whole + 1) % 1048576u;
        }
        putU32le(d, (whole << 12) | (frac << 2));
        putU8(d, 100);
    }
    return sohFrame(23, d);
}

std::filesystem::path freshConversionDir(const std::string& prefix)
{
    static int n = 0;
    // The process id separates test programs running at once, the counter the calls within one; a
    // leftover directory of the same name is emptied first.
    std::filesystem::path p =
        std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()) + "_" + std::to_string(n++));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

// Recognises RINEX 2 names by an extension such as ".10o" or ".10n". If several files of a kind
// are present, the one visited last is kept.
void collectRinexFiles(ConversionResult& r)
{
    for (const auto& f : std::filesystem::directory_iterator(r.dir)) {
        const std::string ext = f.path().extension().string();
        if (ext.size() == 4 && std::isdigit(static_cast<unsigned char>(ext[1])) && ext.back() == 'o')
            r.obs = readText(f.path().string());
        if (ext.size() == 4 && std::isdigit(static_cast<unsigned char>(ext[1])) && ext.back() == 'n')
            r.nav = readText(f.path().string());
    }
    r.body = linesAfterHeader(r.obs);
}

// Builds a simple ephemeris with toe equal to toc and one issue number for both orbit and clock.
// The square root of 5153.6 gives a semi-major axis of about 26560 km, that of a GPS orbit.
BroadcastEph handEphemeris(int prn, int week, double toc, double af0, double iod, double e)
{
    BroadcastEph eph;
    eph.prn = prn;
    eph.week = week;
    eph.toc = toc;
    eph.toe = toc;
    eph.af0 = af0;
    eph.sqrtA = 5153.6;
    eph.e = e;
    eph.iode = iod;
    eph.iodc = iod;
    eph.ura = 2.0;
    return eph;
}

std::vector<std::string> linesAfterHeader(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    bool body = false;
    while (std::getline(in, line)) {
        // Testing body first keeps the END OF HEADER line itself out of the result; text without
        // that line gives an empty list.
        if (body)
            out.push_back(line);
        else if (line.find("END OF HEADER") != std::string::npos)
            body = true;
    }
    return out;
}

std::vector<std::string> epochLines(const ConversionResult& r)
{
    std::vector<std::string> out;
    for (const auto& l : r.body)
        if (l.size() >= 32 && l[0] == ' ' && l[3] == ' ' && l.substr(26, 3) == "  0")
            out.push_back(l);
    return out;
}

std::string headerLine(const std::string& text, const std::string& label)
{
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        if (l.size() >= 60 && l.find(label, 60) != std::string::npos)
            return l;
    return "";
}

Bytes randomBytes(std::size_t n, unsigned seed)
{
    // The standard fixes this generator's output, so a seed gives the same bytes on every
    // platform.
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b)
        v = static_cast<std::uint8_t>(rng());
    return b;
}

// Puts between bytes of noise before each frame and none after the last. About half of the noise
// bytes are one of the two start bytes, so a decoder meets many false starts and must recover from
// them.
Bytes framesInNoise(const std::vector<Bytes>& frames, int between, std::uint8_t start1, std::uint8_t start2,
                    unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes noisy;
    for (const Bytes& f : frames) {
        for (int k = 0; k < between; ++k) {
            const unsigned v = rng() % 4;
            noisy.push_back(v == 0 ? start1 : v == 1 ? start2 : static_cast<std::uint8_t>(rng()));
        }
        append(noisy, f);
    }
    return noisy;
}

} // namespace vandtest
