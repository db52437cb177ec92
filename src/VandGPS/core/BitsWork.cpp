/*
 * Turns raw message bytes into numbers and checksums, and converts values already decoded, with
 * functions that keep no state and can be called in any order. The bit readers gather bits through
 * bitAt, and the signed ones read unsigned first and then extend the sign. Both block checksums
 * advance a byte at a time through constant tables.
 */
#include "core/BitsWork.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace VANDREL {

namespace {

constexpr std::uint32_t kCrc24qPoly = 0x1864CFBu;

constexpr std::array<std::uint32_t, 256> makeCrc24qTable()
{
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        // The byte sits at the top of the 24-bit register. The polynomial includes bit 24, so the
        // XOR also clears the bit just shifted out: i = 1 reaches 0x1000000 on the eighth shift
        // and gives 0x864CFB.
        std::uint32_t c = i << 16;
        for (int k = 0; k < 8; ++k) {
            c <<= 1;
            if (c & 0x1000000u)
                c ^= kCrc24qPoly;
        }
        t[i] = c;
    }
    return t;
}

// Computed by the compiler: there is no first-use race to guard against.
constexpr std::array<std::uint32_t, 256> kCrc24qTable = makeCrc24qTable();

// Reflected CRC-32 (polynomial 0xEDB88320) of every byte value, as
// CRC32Value computes it one bit at a time.
constexpr std::uint32_t crc32OfByte(std::uint32_t c)
{
    for (int k = 0; k < 8; ++k)
        c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    return c;
}

constexpr std::array<std::uint32_t, 256> makeCrc32Table()
{
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i)
        t[i] = crc32OfByte(i);
    return t;
}

constexpr std::array<std::uint32_t, 256> kCrc32Table = makeCrc32Table();

inline unsigned bitAt(const unsigned char* buff, int i)
{
    return (buff[i / 8] >> (7 - i % 8)) & 1u;
}

} // namespace

std::uint32_t BitsWork::getbitu(const unsigned char* buff, int pos, int len)
{
    std::uint32_t bits = 0;
    for (int i = pos; i < pos + len; ++i)
        bits = (bits << 1) + bitAt(buff, i);
    return bits;
}

std::uint64_t BitsWork::getbitul(const unsigned char* buff, int pos, int len)
{
    std::uint64_t bits = 0;
    for (int i = pos; i < pos + len; ++i)
        bits = (bits << 1) + bitAt(buff, i);
    return bits;
}

std::int32_t BitsWork::getbits(const unsigned char* buff, int pos, int len)
{
    std::uint32_t u = getbitu(buff, pos, len);
    // At 32 bits the cast alone gives the sign, and shifting ~0u by 32 would be undefined, so only
    // widths 1 to 31 are extended. The 3-bit field 101 reads as 5, gains the upper ones and
    // becomes -3.
    if (len >= 1 && len <= 31 && (u & (1u << (len - 1))))
        u |= ~0u << len;
    return static_cast<std::int32_t>(u);
}

std::int64_t BitsWork::getbitsl(const unsigned char* buff, int pos, int len)
{
    std::uint64_t u = getbitul(buff, pos, len);
    if (len >= 1 && len <= 63 && (u & (std::uint64_t{1} << (len - 1))))
        u |= ~std::uint64_t{0} << len;
    return static_cast<std::int64_t>(u);
}

char BitsWork::getbitchar(const unsigned char* buff, int pos)
{
    return static_cast<char>(static_cast<unsigned char>(getbitu(buff, pos, 8)));
}

std::string BitsWork::getstring(const unsigned char* buff, int pos, int bytes)
{
    std::string s;
    for (int j = 0; j < bytes; ++j)
        s.push_back(getbitchar(buff, pos + 8 * j));
    return s;
}

double BitsWork::getbits38(const unsigned char* buff, int pos)
{
    // Only the upper 32 bits carry the sign; the lower 6 are added unsigned. With all 38 bits set
    // this is -1 * 64 + 63 = -1. A double holds every 38-bit integer exactly.
    return static_cast<double>(getbits(buff, pos, 32)) * 64.0 +
           static_cast<double>(getbitu(buff, pos + 32, 6));
}

std::uint32_t BitsWork::crc24g(const unsigned char* buff, int start, int len)
{
    std::uint32_t crc = 0;
    for (int i = 0; i < len; ++i) {
        const unsigned b = buff[start + i];
        // The mask drops the byte shifted out of the register. With a zero start and no final XOR,
        // running over a message followed by its own three CRC bytes, high byte first, gives 0.
        crc = ((crc << 8) & 0xFFFFFFu) ^ kCrc24qTable[(b ^ (crc >> 16)) & 0xFFu];
    }
    return crc;
}

std::uint32_t BitsWork::CRC32Value(int i)
{
    return crc32OfByte(static_cast<std::uint32_t>(i));
}

std::uint32_t BitsWork::calculateBlockCRC32(unsigned long start, unsigned long ulCount,
                                            const unsigned char* ucBuffer)
{
    std::uint32_t crc = 0;
    for (unsigned long k = 0; k < ulCount; ++k) {
        const std::uint32_t b = ucBuffer[start + k];
        crc = (crc >> 8) ^ kCrc32Table[(crc ^ b) & 0xFFu];
    }
    return crc;
}

std::uint64_t BitsWork::reverse(std::uint64_t n, unsigned short bits)
{
    int bytes;
    switch (bits) {
    case 16: bytes = 2; break;
    case 32: bytes = 4; break;
    case 64: bytes = 8; break;
    default: return 0;
    }
    std::uint64_t r = 0;
    for (int k = 0; k < bytes; ++k) {
        // The lowest byte of n becomes the highest of r: 0x1234 with 16 bits gives 0x3412. Bits
        // above the chosen width are never reached.
        r = (r << 8) | (n & 0xFFu);
        n >>= 8;
    }
    return r;
}

int BitsWork::goffset(int row, int col, int nc)
{
    return row * nc + 4 * col;
}

double BitsWork::d2ddmmss(double d)
{
    // Splitting the magnitude keeps floor from moving negative angles a degree too far; the sign
    // returns at the end, so -12.5 gives -123000.
    const double a = std::fabs(d);
    double deg = std::floor(a);
    const double m = (a - deg) * 60.0;
    double min = std::floor(m);
    double sec = (m - min) * 60.0;
    if (sec >= 59.999999) {
        min += 1.0;
        sec -= 60.0;
    }
    if (min >= 60.0) {
        deg += 1.0;
        min -= 60.0;
    }
    const double r = deg * 10000.0 + min * 100.0 + sec;
    return d < 0 ? -r : r;
}

double BitsWork::ddmmss2d(double dms)
{
    double a = std::fabs(dms);
    const double deg = std::floor(a / 10000.0);
    a = a - deg * 10000.0;
    const double min = std::floor(a / 100.0);
    const double sec = a - min * 100.0;
    const double r = deg + min / 60.0 + sec / 3600.0;
    return dms < 0 ? -r : r;
}

int BitsWork::getfrtsdigit(double nin)
{
    // Truncation toward zero to 32 bits; out-of-range values saturate rather
    // than overflow.
    std::int32_t n;
    if (!(nin == nin))
        n = 0;
    else if (nin >= 2147483647.0)
        n = 2147483647;
    else if (nin <= -2147483648.0)
        n = -2147483647 - 1;
    else
        n = static_cast<std::int32_t>(nin);
    std::int32_t digit;
    do {
        // For a positive n the last pass leaves the leading digit: 4721 yields 1, 2, 7 and then 4.
        // The body runs once even for 0.
        digit = n % 10;
        n = n / 10;
    } while (n > 0);
    return std::abs(digit);
}

double BitsWork::BilinearInterpolation(double q11, double q12, double q21, double q22,
                                       double x1, double x2, double y1, double y2,
                                       double x, double y)
{
    // Each corner is weighted by the area of the rectangle opposite it, so the centre gives the
    // mean of the four. x1 must differ from x2 and y1 from y2, or the divisor is zero.
    return (q11 * (x2 - x) * (y2 - y) + q21 * (x - x1) * (y2 - y) +
            q12 * (x2 - x) * (y - y1) + q22 * (x - x1) * (y - y1)) /
           ((x2 - x1) * (y2 - y1));
}

} // namespace VANDREL
