#include "core/DecimalWriter.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace VANDREL {

namespace {

constexpr int kFastDecimals = 15;
constexpr double kPow10[kFastDecimals + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
constexpr std::uint64_t kPow10Int[kFastDecimals + 1] = {1ull,
                                                        10ull,
                                                        100ull,
                                                        1000ull,
                                                        10000ull,
                                                        100000ull,
                                                        1000000ull,
                                                        10000000ull,
                                                        100000000ull,
                                                        1000000000ull,
                                                        10000000000ull,
                                                        100000000000ull,
                                                        1000000000000ull,
                                                        10000000000000ull,
                                                        100000000000000ull,
                                                        1000000000000000ull};
// Below 2^52 a double's fraction is exact and every n + 1/2 is a double.
constexpr double kFastLimit = 4503599627370496.0; // 2^52

// Digits of `v` ending at `end`, written backwards; returns their start.
char* digitsBackwards(char* end, std::uint64_t v)
{
    do {
        *--end = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    return end;
}

// The integer path; nullptr when std::to_chars must decide.
char* fixedFast(char* out, double value, int prec)
{
    if (prec > kFastDecimals)
        return nullptr;
    const double a = std::fabs(value);
    if (!(a < kFastLimit)) // also NaN and infinity
        return nullptr;
    const double s = a * kPow10[prec];
    if (!(s < kFastLimit))
        return nullptr;
    const double whole = std::floor(s);
    const double frac = s - whole; // exact below 2^52
    // The product s is the exact a * 10^prec correctly rounded, and rounding
    // keeps order: an exact value below whole + 1/2 (a double) gives an s
    // at most whole + 1/2, one above it an s at least that. So s rounds as
    // the exact value does, except where s is whole + 1/2 itself: an exact
    // tie or a value that merely rounds to one, for std::to_chars to decide.
    std::uint64_t n = static_cast<std::uint64_t>(whole);
    if (frac > 0.5)
        ++n;
    else if (frac == 0.5)
        return nullptr;
    if (std::signbit(value))
        *out++ = '-';
    const std::uint64_t scale = kPow10Int[prec];
    char tmp[24];
    char* const tmpEnd = tmp + sizeof tmp;
    char* first = digitsBackwards(tmpEnd, n / scale);
    const std::size_t intLen = static_cast<std::size_t>(tmpEnd - first);
    std::memcpy(out, first, intLen);
    out += intLen;
    if (prec > 0) {
        *out++ = '.';
        std::uint64_t f = n % scale;
        for (int i = prec - 1; i >= 0; --i) {
            out[i] = static_cast<char>('0' + f % 10);
            f /= 10;
        }
        out += prec;
    }
    return out;
}

} // namespace

char* writeFixed(char* out, double value, int prec)
{
    if (prec < 0)
        prec = 0;
    if (char* end = fixedFast(out, value, prec))
        return end;
    auto res = std::to_chars(out, out + kFixedTextMax, value, std::chars_format::fixed, prec);
    if (res.ec != std::errc()) {
        *out = '*';
        return out + 1;
    }
    return res.ptr;
}

void appendFixed(std::string& line, double value, int width, int prec)
{
    char buf[kFixedTextMax];
    const char* end = writeFixed(buf, value, prec);
    const std::size_t len = static_cast<std::size_t>(end - buf);
    if (width > 0 && len < static_cast<std::size_t>(width))
        line.append(static_cast<std::size_t>(width) - len, ' ');
    line.append(buf, len);
}

void appendInt(std::string& line, long long value, int width)
{
    char buf[24];
    char* const end = buf + sizeof buf;
    const bool negative = value < 0;
    // The magnitude in unsigned arithmetic, so the most negative value works.
    const std::uint64_t mag = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char* first = digitsBackwards(end, mag);
    if (negative)
        *--first = '-';
    const std::size_t len = static_cast<std::size_t>(end - first);
    if (width > 0 && len < static_cast<std::size_t>(width))
        line.append(static_cast<std::size_t>(width) - len, ' ');
    line.append(first, len);
}

} // namespace VANDREL
