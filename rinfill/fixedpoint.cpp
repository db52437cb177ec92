#include "fixedpoint.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>

namespace rinfill {

namespace {

constexpr std::uint64_t Pow10[20] = {1ULL,
                                     10ULL,
                                     100ULL,
                                     1000ULL,
                                     10000ULL,
                                     100000ULL,
                                     1000000ULL,
                                     10000000ULL,
                                     100000000ULL,
                                     1000000000ULL,
                                     10000000000ULL,
                                     100000000000ULL,
                                     1000000000000ULL,
                                     10000000000000ULL,
                                     100000000000000ULL,
                                     1000000000000000ULL,
                                     10000000000000000ULL,
                                     100000000000000000ULL,
                                     1000000000000000000ULL,
                                     10000000000000000000ULL};

// Powers of ten that a double holds exactly.
constexpr double ExactPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr char DigitPairs[] = "00010203040506070809"
                              "10111213141516171819"
                              "20212223242526272829"
                              "30313233343536373839"
                              "40414243444546474849"
                              "50515253545556575859"
                              "60616263646566676869"
                              "70717273747576777879"
                              "80818283848586878889"
                              "90919293949596979899";

// |value| * 10^Decimals rounded to the nearest integer, computed exactly:
// the double is m * 2^-shift with an integer m below 2^53, so the scaled
// value is the integer m * 10^Decimals shifted right by `shift` bits, and the
// bits shifted out decide the rounding. False for an exact tie (which
// std::to_chars settles by its own rule), for values of 2^52 and more, and
// for infinities and NaN.
template <int Decimals>
[[gnu::always_inline]] inline bool roundScaled(double value, std::uint64_t& rounded)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    std::uint64_t m;
    int shift;
    if (biased == 0) {
        m = fraction; // subnormal or zero
        shift = 1074;
    } else {
        m = fraction | (std::uint64_t{1} << 52);
        shift = 1075 - biased;
    }
    if (shift <= 0)
        return false; // 2^52 or more, infinity, NaN
    constexpr std::uint64_t scale = Pow10[Decimals];
    if constexpr (Decimals <= 3) {
        // m * 1000 < 2^63: 64 bits hold the scaled value.
        const std::uint64_t scaled = m * scale;
        if (shift >= 64) {
            rounded = 0; // below 2^-11 before scaling: below one half after
            return true;
        }
        const std::uint64_t whole = scaled >> shift;
        const std::uint64_t rest = scaled - (whole << shift);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        if (rest == half)
            return false;
        rounded = whole + (rest > half ? 1 : 0);
        return true;
    } else {
        const unsigned __int128 scaled = static_cast<unsigned __int128>(m) * scale;
        if (shift >= 128) {
            rounded = 0; // scaled < 2^83: the value is below 2^-45
            return true;
        }
        const unsigned __int128 whole = scaled >> shift;
        const unsigned __int128 rest = scaled - (whole << shift);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        if (rest == half || whole >= Pow10[19])
            return false;
        rounded = static_cast<std::uint64_t>(whole) + (rest > half ? 1 : 0);
        return true;
    }
}

// Writes the digits of v backwards, ending at end; returns the first.
char* digitsBackwards(char* end, std::uint64_t v)
{
    while (v >= 100000000) {
        const std::uint64_t q = v / 100;
        end -= 2;
        std::memcpy(end, DigitPairs + 2 * (v - q * 100), 2);
        v = q;
    }
    // Below 10^8: 32-bit arithmetic.
    auto w = static_cast<std::uint32_t>(v);
    while (w >= 100) {
        const std::uint32_t q = w / 100;
        end -= 2;
        std::memcpy(end, DigitPairs + 2 * (w - q * 100), 2);
        w = q;
    }
    if (w >= 10) {
        end -= 2;
        std::memcpy(end, DigitPairs + 2 * w, 2);
    } else {
        *--end = static_cast<char>('0' + w);
    }
    return end;
}

// The fixed text of the rounded value, written backwards to end; returns
// its first character.
template <int Decimals>
char* fixedBackwards(char* end, bool negative, std::uint64_t rounded)
{
    char* p = end;
    if constexpr (Decimals > 0) {
        constexpr std::uint64_t scale = Pow10[Decimals];
        const std::uint64_t whole = rounded / scale;
        std::uint64_t part = rounded - whole * scale;
        int left = Decimals;
        for (; left >= 2; left -= 2) {
            const std::uint64_t q = part / 100;
            p -= 2;
            std::memcpy(p, DigitPairs + 2 * (part - q * 100), 2);
            part = q;
        }
        if (left == 1)
            *--p = static_cast<char>('0' + part);
        *--p = '.';
        rounded = whole;
    }
    p = digitsBackwards(p, rounded);
    if (negative)
        *--p = '-';
    return p;
}

template <int Decimals>
char* fastFixed(char* end, double value)
{
    std::uint64_t rounded;
    if (!roundScaled<Decimals>(value, rounded))
        return nullptr;
    return fixedBackwards<Decimals>(end, std::signbit(value), rounded);
}

std::size_t slowFixedText(double value, int decimals, char* buf)
{
    const auto r = std::to_chars(buf, buf + FixedTextCapacity, value, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - buf) : 0;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Eight characters at p read as one word, the first in the lowest byte.
std::uint64_t loadWord(const char* p)
{
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        x = __builtin_bswap64(x);
    return x;
}

const char* skipBlanks(const char* p, const char* end)
{
    // Eight blanks at a time, then one by one (tabs, the last few).
    while (end - p >= 8) {
        const std::uint64_t notBlank = loadWord(p) ^ 0x2020202020202020ULL;
        if (notBlank != 0) {
            p += std::countr_zero(notBlank) / 8;
            break;
        }
        p += 8;
    }
    while (p < end && isBlank(*p))
        ++p;
    return p;
}

std::uint64_t combineEightDigits(std::uint64_t x);

// The value of the eight decimal digits at p; false when one of the eight
// characters is not a digit.
bool eightDigits(const char* p, std::uint64_t& v)
{
    std::uint64_t x = loadWord(p);
    // A digit byte is 0x30-0x39: its high nibble is 3, and stays 3 when 6 is added.
    if (((x & 0xF0F0F0F0F0F0F0F0ULL) | (((x + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) >> 4)) !=
        0x3333333333333333ULL)
        return false;
    v = combineEightDigits(x - 0x3030303030303030ULL);
    return true;
}

// Appends the digits at p to the mantissa and moves p past them; returns
// their count.
std::size_t takeDigits(const char*& p, const char* end, std::uint64_t& mantissa)
{
    const char* const start = p;
    std::uint64_t eight;
    while (end - p >= 8 && eightDigits(p, eight)) {
        mantissa = mantissa * 100000000 + eight;
        p += 8;
    }
    for (; p < end; ++p) {
        const unsigned d = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
        if (d >= 10)
            break;
        mantissa = mantissa * 10 + d;
    }
    return static_cast<std::size_t>(p - start);
}

constexpr std::uint64_t HighBits = 0x8080808080808080ULL;
constexpr std::uint64_t Blanks = 0x2020202020202020ULL;

// Eight digit values (0-9, one per byte, the first in the lowest byte) as a number.
std::uint64_t combineEightDigits(std::uint64_t x)
{
    x = x * 10 + (x >> 8); // two digits in every other byte
    return (((x & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
            (((x >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
           32;
}

// The eight decimal digit values of v below 10^8, one per byte, the most
// significant in the lowest byte: the division into halves, pairs and single
// digits done in all lanes at once.
std::uint64_t eightDigitValues(std::uint32_t v)
{
    const std::uint64_t x = (v / 10000) | (static_cast<std::uint64_t>(v % 10000) << 32);
    const std::uint64_t hundreds = ((x * 5243) >> 19) & 0x0000007F0000007FULL; // x / 100 below 10000
    const std::uint64_t pairs = hundreds | ((x - hundreds * 100) << 16);
    const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL; // y / 10 below 100
    return tens | ((pairs - tens * 10) << 8);
}

void storeWord(char* p, std::uint64_t x)
{
    if constexpr (std::endian::native == std::endian::big)
        x = __builtin_bswap64(x);
    std::memcpy(p, &x, 8);
}

// The usual layout of a RINEX observation, F14.3: blanks, an optional minus,
// up to ten digits, the point in column 11 and three decimals. False (value
// untouched) for any other text, which the general reader takes.
[[gnu::always_inline]] inline bool scanF14_3(const char* f, double& value)
{
    const unsigned d11 = static_cast<unsigned>(static_cast<unsigned char>(f[11])) - '0';
    const unsigned d12 = static_cast<unsigned>(static_cast<unsigned char>(f[12])) - '0';
    const unsigned d13 = static_cast<unsigned>(static_cast<unsigned char>(f[13])) - '0';
    if (d11 > 9 || d12 > 9 || d13 > 9 || f[10] != '.')
        return false;
    // Characters 3-10, the point's left, classified all at once.
    const std::uint64_t x = loadWord(f + 2);
    if (x & HighBits)
        return false;
    const std::uint64_t digit = ((x + 0x5050505050505050ULL) & ~(x + 0x4646464646464646ULL)) & HighBits;
    const std::uint64_t other = ~digit & HighBits;
    if (other >> 63)
        return false; // no digit before the point
    const int run = other ? std::countl_zero(other) / 8 : 8; // digits ending at the point
    // The digit values where there are digits, zeros (leading zeros) in front.
    std::uint64_t whole = combineEightDigits(x & 0x0F0F0F0F0F0F0F0FULL & ((digit >> 7) * 0xFF));
    bool negative = false;
    if (run < 8) {
        // Blanks in front of the digits, the last of them perhaps a minus.
        const std::uint64_t front = x & ((std::uint64_t{1} << (8 * (8 - run))) - 1);
        const std::uint64_t blanks = Blanks & ((std::uint64_t{1} << (8 * (8 - run))) - 1);
        if (front != blanks) {
            if (front != (blanks ^ (std::uint64_t{' ' ^ '-'} << (8 * (7 - run)))))
                return false;
            negative = true;
        }
        if (f[0] != ' ' || f[1] != ' ')
            return false;
    } else {
        const char c0 = f[0], c1 = f[1];
        if (c1 == ' ' || c1 == '-') {
            if (c0 != ' ')
                return false;
            negative = c1 == '-';
        } else if (c1 >= '0' && c1 <= '9') {
            whole += static_cast<std::uint64_t>(c1 - '0') * 100000000ULL;
            if (c0 >= '0' && c0 <= '9')
                whole += static_cast<std::uint64_t>(c0 - '0') * 1000000000ULL;
            else if (c0 == '-')
                negative = true;
            else if (c0 != ' ')
                return false;
        } else {
            return false;
        }
    }
    // Below 10^13, exact; the division rounds as std::from_chars does.
    const std::uint64_t mantissa = whole * 1000 + d11 * 100 + d12 * 10 + d13;
    const double v = static_cast<double>(mantissa) / 1000.0;
    value = negative ? -v : v;
    return true;
}

} // namespace

namespace detail {

char* putF14_3(char* p, double value)
{
    std::uint64_t rounded;
    if (!roundScaled<3>(value, rounded) || rounded >= 10000000000000ULL)
        return putFixedSlow(p, value, 3, 14);
    const bool negative = std::signbit(value);
    const std::uint64_t whole = rounded / 1000;
    const auto decimals = static_cast<std::uint32_t>(rounded - whole * 1000);
    const auto top = static_cast<std::uint32_t>(whole / 100000000); // columns 1-2
    const std::uint64_t low = eightDigitValues(static_cast<std::uint32_t>(whole - top * 100000000ULL));
    std::uint64_t text = low + 0x3030303030303030ULL; // columns 3-10
    char c0 = ' ', c1 = ' ';
    if (top == 0) {
        // Leading zeros become blanks, the units digit stays.
        const int zeros = low == 0 ? 7 : std::min(std::countr_zero(low) / 8, 7);
        if (zeros > 0) {
            const std::uint64_t front = (std::uint64_t{1} << (8 * zeros)) - 1;
            text = (text & ~front) | (Blanks & front);
            if (negative)
                text ^= std::uint64_t{' ' ^ '-'} << (8 * (zeros - 1));
        } else if (negative) {
            c1 = '-';
        }
    } else if (top < 10) {
        c1 = static_cast<char>('0' + top);
        if (negative)
            c0 = '-';
    } else {
        if (negative)
            return nullptr; // fifteen characters
        c0 = static_cast<char>('0' + top / 10);
        c1 = static_cast<char>('0' + top % 10);
    }
    p[0] = c0;
    p[1] = c1;
    storeWord(p + 2, text);
    p[10] = '.';
    std::memcpy(p + 11, DigitPairs + 2 * (decimals / 10), 2);
    p[13] = static_cast<char>('0' + decimals % 10);
    return p + 14;
}

char* fastFixedBackwards(char* end, double value, int decimals)
{
    switch (decimals) {
    case 0: return fastFixed<0>(end, value);
    case 1: return fastFixed<1>(end, value);
    case 2: return fastFixed<2>(end, value);
    case 3: return fastFixed<3>(end, value);
    case 4: return fastFixed<4>(end, value);
    case 5: return fastFixed<5>(end, value);
    case 6: return fastFixed<6>(end, value);
    case 7: return fastFixed<7>(end, value);
    case 8: return fastFixed<8>(end, value);
    case 9: return fastFixed<9>(end, value);
    default: return nullptr;
    }
}

char* putFixedSlow(char* p, double value, int decimals, int width)
{
    char buf[FixedTextCapacity];
    const std::size_t n = fixedText(value, decimals, buf);
    if (n == 0 || width < 0 || n > static_cast<std::size_t>(width))
        return nullptr;
    std::memset(p, ' ', static_cast<std::size_t>(width) - n);
    std::memcpy(p + width - n, buf, n);
    return p + width;
}

} // namespace detail

std::size_t fixedText(double value, int decimals, char* buf)
{
    char tmp[32];
    char* const end = tmp + sizeof tmp;
    const char* first = detail::fastFixedBackwards(end, value, decimals);
    if (!first)
        return slowFixedText(value, decimals, buf);
    const std::size_t n = static_cast<std::size_t>(end - first);
    std::memcpy(buf, first, n);
    return n;
}

char* putFixedAnyWidth(char* p, double value, int decimals, int width)
{
    char buf[FixedTextCapacity];
    const std::size_t n = fixedText(value, decimals, buf);
    if (n < static_cast<std::size_t>(width)) {
        std::memset(p, ' ', static_cast<std::size_t>(width) - n);
        p += static_cast<std::size_t>(width) - n;
    }
    std::memcpy(p, buf, n);
    return p + n;
}

char* putInt(char* p, long value, int width)
{
    char tmp[24];
    char* const end = tmp + sizeof tmp;
    const bool negative = value < 0;
    // Through unsigned arithmetic, so that the most negative long has a magnitude.
    const std::uint64_t magnitude =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char* first = digitsBackwards(end, magnitude);
    if (negative)
        *--first = '-';
    const std::size_t n = static_cast<std::size_t>(end - first);
    if (n < static_cast<std::size_t>(width)) {
        std::memset(p, ' ', static_cast<std::size_t>(width) - n);
        p += static_cast<std::size_t>(width) - n;
    }
    std::memcpy(p, first, n);
    return p + n;
}

namespace {

// Any decimal text; scanDecimal takes the usual layout itself.
[[gnu::noinline]] FieldScan scanAnyDecimal(std::string_view field, double& value)
{
    const char* p = field.data();
    const char* const end = p + field.size();
    p = skipBlanks(p, end);
    if (p == end)
        return FieldScan::Blank;
    const char* const numberStart = p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    std::uint64_t mantissa = 0; // wraps harmlessly beyond 19 digits, then unused
    const std::size_t wholeDigits = takeDigits(p, end, mantissa);
    std::size_t decimals = 0;
    if (p < end && *p == '.') {
        ++p;
        decimals = takeDigits(p, end, mantissa);
    }
    const char* const numberEnd = p;
    p = skipBlanks(p, end);
    const std::size_t digits = wholeDigits + decimals;
    if (p != end || digits == 0)
        return FieldScan::Invalid;
    if (digits <= 15) {
        // Both operands are exact doubles (below 10^15 and a power of ten a
        // double holds), and IEEE division rounds the exact quotient
        // correctly: the value std::from_chars reads.
        const double v = static_cast<double>(mantissa) / ExactPow10[decimals];
        value = negative ? -v : v;
        return FieldScan::Number;
    }
    const char* first = *numberStart == '+' ? numberStart + 1 : numberStart;
    double v = 0.0;
    const auto r = std::from_chars(first, numberEnd, v, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr != numberEnd)
        return FieldScan::Invalid;
    value = v;
    return FieldScan::Number;
}

} // namespace

FieldScan scanDecimal(std::string_view field, double& value)
{
    if (field.size() == 14 && scanF14_3(field.data(), value))
        return FieldScan::Number;
    return scanAnyDecimal(field, value);
}

FieldScan scanInteger(std::string_view field, long& value)
{
    const char* p = field.data();
    const char* end = p + field.size();
    while (p < end && isBlank(*p))
        ++p;
    if (p == end)
        return FieldScan::Blank;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    long v = 0;
    int digits = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        if (++digits > 9)
            return FieldScan::Invalid;
        v = v * 10 + (*p - '0');
    }
    while (p < end && isBlank(*p))
        ++p;
    if (p != end || digits == 0)
        return FieldScan::Invalid;
    value = negative ? -v : v;
    return FieldScan::Number;
}

} // namespace rinfill
