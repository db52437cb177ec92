/*
 * Parses GPS navigation files by fixed columns, hands the records to a satellite object, and packs
 * them into the bits of subframes 1 to 3. A NavRecord keeps the values in the file's units
 * throughout; scaling to integers happens only in encodeRawEphem, where twos makes the signed
 * fields and Packer puts each one in place. All number fields pass through rinexNumber, which does
 * not depend on the locale.
 */
#include "RinexNavLite.h"

#include "RinexObsLite.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>

namespace vandtest {

namespace {

constexpr double kPi = 3.141592653589793;

std::string cut(const std::string& line, std::size_t from, std::size_t len)
{
    if (from >= line.size())
        return {};
    return line.substr(from, len);
}

// Goes through the real-number parser, so an integer field may be written plainly or with an
// exponent; the result is rounded, not truncated.
long rinexInt(const std::string& field)
{
    return std::lround(rinexNumber(field));
}

// Big-endian bit writer over the 72 bytes: word w of subframe s, data bits
// a..b (1 = first bit of the word).
class Packer {
public:
    explicit Packer(VANDREL::RawEphem& raw) : raw_(raw) {}

    // Writes the low b - a + 1 bits of value, highest first, and drops any above them. Words 1 and
    // 2 of a subframe are not stored and parity is left out, so a subframe is 8 words of 24 bits,
    // or 24 bytes. For put(2, 4, 1, 16, v) the first bit is 192 + 24 + 0 = 216, the top bit of
    // byte 27.
    void put(int s, int w, int a, int b, std::uint64_t value)
    {
        const int len = b - a + 1;
        for (int i = 0; i < len; ++i) {
            const int bit = (value >> (len - 1 - i)) & 1;
            const int pos = 24 * 8 * (s - 1) + 24 * (w - 3) + (a - 1) + i;
            unsigned char& byte = raw_.byte[pos / 8];
            const unsigned char mask = static_cast<unsigned char>(0x80 >> (pos % 8));
            // Clears as well as sets, so the outcome does not depend on what the byte held before.
            byte = bit ? (byte | mask) : (byte & ~mask);
        }
    }
    // A 32-bit value split into 8 bits at the end of word w and 24 bits of w+1.
    void put32(int s, int w, std::uint32_t value)
    {
        put(s, w, 17, 24, value >> 24);
        put(s, w + 1, 1, 24, value & 0xFFFFFFu);
    }

private:
    VANDREL::RawEphem& raw_;
};

// Two's complement of round(v / 2^exp2) over `bits` bits.
std::uint64_t twos(double v, int exp2, int bits)
{
    // With exp2 = -31 and 8 bits, -1.396983862e-09 is -3 steps and becomes 0xFD. The mask keeps
    // only the low bits, so a value outside the field's range wraps without notice. The test for
    // 64 avoids a shift by the full width, which is undefined.
    const long long n = std::llround(std::ldexp(v, -exp2));
    return static_cast<std::uint64_t>(n) & ((bits >= 64) ? ~0ull : ((1ull << bits) - 1));
}

} // namespace

// Blanks are removed anywhere in the field and D becomes E, so " 1.5D+01" is parsed as "1.5E+01"
// and gives 15. Text that is not a number also gives 0.
double rinexNumber(const std::string& field)
{
    std::string s;
    for (char c : field) {
        if (c == ' ')
            continue;
        s.push_back((c == 'D' || c == 'd') ? 'E' : c);
    }
    if (s.empty())
        return 0.0;
    const char* b = s.data();
    // std::from_chars does not accept a leading plus sign.
    if (*b == '+')
        ++b;
    double v = 0.0;
    std::from_chars(b, s.data() + s.size(), v);
    return v;
}

double tocSow(const NavRecord& r)
{
    int week = 0;
    double sow = 0;
    gpsWeekSow(r.year, r.month, r.day, r.hour, r.minute, r.second, week, sow);
    return sow;
}

void loadEphemeris(VANDREL::GPSSatellite& sat, const NavRecord& r)
{
    // The arguments follow the order of setParams, not that of the file. Nearly all are doubles,
    // so a swapped pair would compile without complaint.
    sat.Orbits.setParams(r.sqrtA, r.dn, r.omega, r.idot, r.omegaDot, r.crc, r.i0, r.cis, r.omega0, r.cic,
                         r.toe, r.cus, r.e, r.cuc, r.m0, r.crs, static_cast<unsigned short>(r.fit),
                         static_cast<unsigned long>(r.iode));
    sat.Clock.setParams(static_cast<unsigned short>(r.prn), r.accuracy, static_cast<unsigned short>(r.codesL2),
                        static_cast<unsigned short>(r.l2p), static_cast<unsigned short>(r.health),
                        static_cast<unsigned long>(r.week), r.af0, r.af1, r.af2, tocSow(r), r.tgd,
                        static_cast<unsigned long>(r.iodc));
    sat.mynumber = static_cast<unsigned>(r.prn);
}

unsigned uraIndexOf(double m)
{
    // Inclusive upper limits in metres for indices 0 to 14: 2.4 gives 0, 2.5 gives 1, and anything
    // above 6144 gives 15.
    static const double upper[15] = {2.4,   3.4,   4.85,   6.85,   9.65,   13.65,  24.0, 48.0,
                                     96.0,  192.0, 384.0,  768.0,  1536.0, 3072.0, 6144.0};
    for (unsigned i = 0; i < 15; ++i)
        if (m <= upper[i])
            return i;
    return 15;
}

NavFile readRinexNav(const std::string& path)
{
    NavFile nav;
    std::ifstream in(path);
    if (!in)
        return nav;
    std::string line;
    bool header = true;
    while (header && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string label = cut(line, 60, 20);
        if (label.rfind("ION ALPHA", 0) == 0) {
            for (int i = 0; i < 4; ++i)
                nav.ionAlpha[i] = rinexNumber(cut(line, 2 + 12 * i, 12));
        } else if (label.rfind("ION BETA", 0) == 0) {
            for (int i = 0; i < 4; ++i)
                nav.ionBeta[i] = rinexNumber(cut(line, 2 + 12 * i, 12));
        } else if (label.rfind("DELTA-UTC", 0) == 0) {
            nav.utcA0 = rinexNumber(cut(line, 3, 19));
            nav.utcA1 = rinexNumber(cut(line, 22, 19));
            nav.utcT = rinexInt(cut(line, 41, 9));
            nav.utcW = rinexInt(cut(line, 50, 9));
        } else if (label.rfind("LEAP SECONDS", 0) == 0) {
            nav.leapSeconds = static_cast<int>(rinexInt(cut(line, 0, 6)));
        } else if (label.rfind("END OF HEADER", 0) == 0) {
            header = false;
        }
    }
    // The file ended inside the header; ok stays false, though header values read so far are kept.
    if (header)
        return nav;
    nav.ok = true;
    std::vector<std::string> block;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(' ') == std::string::npos)
            continue;
        // A record is eight non-blank lines: the epoch line and seven orbit lines. Records are
        // found by counting alone, so one lost line would shift all that follow, and an incomplete
        // block at the end is dropped.
        block.push_back(line);
        if (block.size() < 8)
            continue;
        NavRecord r;
        const std::string& l0 = block[0];
        r.prn = static_cast<int>(rinexInt(cut(l0, 0, 2)));
        r.year = static_cast<int>(rinexInt(cut(l0, 3, 2)));
        // Two-digit years pivot at 80: 79 becomes 2079 and 80 becomes 1980.
        r.year += r.year < 80 ? 2000 : 1900;
        r.month = static_cast<int>(rinexInt(cut(l0, 6, 2)));
        r.day = static_cast<int>(rinexInt(cut(l0, 9, 2)));
        r.hour = static_cast<int>(rinexInt(cut(l0, 12, 2)));
        r.minute = static_cast<int>(rinexInt(cut(l0, 15, 2)));
        r.second = rinexNumber(cut(l0, 17, 5));
        r.af0 = rinexNumber(cut(l0, 22, 19));
        r.af1 = rinexNumber(cut(l0, 41, 19));
        r.af2 = rinexNumber(cut(l0, 60, 19));
        double v[28] = {};
        for (int k = 1; k < 8; ++k)
            for (int j = 0; j < 4; ++j)
                v[4 * (k - 1) + j] = rinexNumber(cut(block[k], 3 + 19 * j, 19));
        // Must stay in file order, since position alone links a value to its field. The last two
        // of the 28 slots are spare and are not copied.
        double* dst[] = {&r.iode, &r.crs,  &r.dn,      &r.m0,     &r.cuc,      &r.e,      &r.cus,
                         &r.sqrtA, &r.toe, &r.cic,     &r.omega0, &r.cis,      &r.i0,     &r.crc,
                         &r.omega, &r.omegaDot, &r.idot, &r.codesL2, &r.week,  &r.l2p,    &r.accuracy,
                         &r.health, &r.tgd, &r.iodc,   &r.ttm,    &r.fit};
        for (int i = 0; i < 26; ++i)
            *dst[i] = v[i];
        nav.records.push_back(r);
        block.clear();
    }
    return nav;
}

VANDREL::RawEphem encodeRawEphem(const NavRecord& r)
{
    VANDREL::RawEphem raw;
    raw.SvId = static_cast<unsigned short>(r.prn);
    Packer p(raw);
    const auto iodc = static_cast<std::uint32_t>(std::lround(r.iodc));
    // Subframe 1 (ICD-GPS-200 table 20-I).
    p.put(1, 3, 1, 10, static_cast<std::uint64_t>(std::lround(r.week)) % 1024);
    p.put(1, 3, 11, 12, static_cast<std::uint64_t>(std::lround(r.codesL2)));
    p.put(1, 3, 13, 16, uraIndexOf(r.accuracy));
    p.put(1, 3, 17, 22, static_cast<std::uint64_t>(std::lround(r.health)));
    // The 10-bit IODC is split: its top two bits go here and the low eight into word 8. 346
    // (0x15A) gives 1 here and 0x5A there.
    p.put(1, 3, 23, 24, iodc >> 8);
    p.put(1, 4, 1, 1, static_cast<std::uint64_t>(std::lround(r.l2p)));
    p.put(1, 7, 17, 24, twos(r.tgd, -31, 8));
    p.put(1, 8, 1, 8, iodc & 0xFF);
    const double toc = ((r.hour * 60.0 + r.minute) * 60.0 + r.second);
    // Time of clock is the record's epoch as seconds of its week (Sunday 0).
    const std::chrono::sys_days date{std::chrono::year(r.year) / std::chrono::month(static_cast<unsigned>(r.month)) /
                                     std::chrono::day(static_cast<unsigned>(r.day))};
    // c_encoding counts from Sunday as 0, which is where the GPS week starts. Tuesday 02:00:00
    // gives 2 * 86400 + 7200 = 180000 s, stored in 16-second units as 11250.
    const unsigned wday = std::chrono::weekday(date).c_encoding();
    p.put(1, 8, 9, 24, static_cast<std::uint64_t>(std::llround((wday * 86400.0 + toc) / 16.0)));
    p.put(1, 9, 1, 8, twos(r.af2, -55, 8));
    p.put(1, 9, 9, 24, twos(r.af1, -43, 16));
    p.put(1, 10, 1, 22, twos(r.af0, -31, 22));
    // Subframe 2 (table 20-III).
    p.put(2, 3, 1, 8, static_cast<std::uint64_t>(std::lround(r.iode)));
    p.put(2, 3, 9, 24, twos(r.crs, -5, 16));
    p.put(2, 4, 1, 16, twos(r.dn / kPi, -43, 16));
    // Follows directly on the 16 bits just written to word 4. The same pairing of a 16-bit and a
    // 32-bit field fills most of subframes 2 and 3.
    p.put32(2, 4, static_cast<std::uint32_t>(twos(r.m0 / kPi, -31, 32)));
    p.put(2, 6, 1, 16, twos(r.cuc, -29, 16));
    p.put32(2, 6, static_cast<std::uint32_t>(twos(r.e, -33, 32)));
    p.put(2, 8, 1, 16, twos(r.cus, -29, 16));
    // An unsigned field: 5153.6 scaled by 2^19 is about 2.70e9, above the signed 32-bit limit. It
    // fits because twos works in 64 bits and keeps the low 32.
    p.put32(2, 8, static_cast<std::uint32_t>(twos(r.sqrtA, -19, 32)));
    p.put(2, 10, 1, 16, static_cast<std::uint64_t>(std::llround(r.toe / 16.0)));
    p.put(2, 10, 17, 17, std::lround(r.fit) == 4 ? 0 : 1);
    // Subframe 3 (table 20-III).
    p.put(3, 3, 1, 16, twos(r.cic, -29, 16));
    p.put32(3, 3, static_cast<std::uint32_t>(twos(r.omega0 / kPi, -31, 32)));
    p.put(3, 5, 1, 16, twos(r.cis, -29, 16));
    p.put32(3, 5, static_cast<std::uint32_t>(twos(r.i0 / kPi, -31, 32)));
    p.put(3, 7, 1, 16, twos(r.crc, -5, 16));
    p.put32(3, 7, static_cast<std::uint32_t>(twos(r.omega / kPi, -31, 32)));
    p.put(3, 9, 1, 24, twos(r.omegaDot / kPi, -43, 24));
    // The same IODE as in subframe 2, which lets a decoder check that both subframes belong to one
    // data set.
    p.put(3, 10, 1, 8, static_cast<std::uint64_t>(std::lround(r.iode)));
    p.put(3, 10, 9, 22, twos(r.idot / kPi, -43, 14));
    return raw;
}

} // namespace vandtest
