/*
 * Cuts RINEX 2 text into lines and columns and turns the fields into numbers without consulting
 * the host's locale. A field can go from getLine through columns to toReal or toInt; columns
 * returns a view into the line, so the line must outlive it unchanged. The converters give no
 * error signal: a field without a number comes back as 0, just like a written zero.
 */
#include "rinex/RinexLineReader.h"

#include <charconv>
#include <cmath>

namespace VANDREL::RinexRead {

namespace {

bool isSpace(char c)
{
    // The white space of the C locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool getLine(std::istream& in, std::string& line)
{
    if (!std::getline(in, line))
        return false;
    // std::getline removes only the line feed, so a carriage return left here would count as one
    // more column.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

std::string_view columns(std::string_view line, std::size_t first, std::size_t last)
{
    // Tested before the arithmetic, because column 0 would wrap around and a start past the end
    // would make substr throw. Columns 61 to 80 of a 70-character line give its last 10
    // characters.
    if (first == 0 || last < first || first > line.size())
        return {};
    return line.substr(first - 1, last - first + 1);
}

std::string padded(std::string_view line, std::size_t width)
{
    std::string out(line.substr(0, width));
    out.resize(width, ' ');
    return out;
}

bool hasLabel(std::string_view line, std::string_view label)
{
    return columns(line, 61, 80).find(label) != std::string_view::npos;
}

unsigned int findIn(std::string_view line, std::string_view text, unsigned int notFound)
{
    const std::size_t at = line.find(text);
    if (at == std::string_view::npos || at >= notFound)
        return notFound;
    return static_cast<unsigned int>(at);
}

double toReal(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    // The longest prefix that atof would take, copied with a Fortran exponent
    // letter turned into "e" (from_chars reads the C locale's form only).
    char buf[64];
    std::size_t n = 0;
    // Characters beyond the buffer are dropped while the scan goes on; n then stays at 64, and the
    // length test further down returns 0 rather than the value of a truncated number.
    auto put = [&](char c) {
        if (n < sizeof buf)
            buf[n++] = c;
    };
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        put(text[i++]);
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        put(text[i++]);
        while (i < text.size() && isDigit(text[i])) {
            put(text[i++]);
            ++digits;
        }
    }
    if (digits == 0)
        return 0.0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        // The exponent is taken only if a digit follows, so "1.5D" reads as 1.5. "-1.5D-03"
        // reaches from_chars as "1.5e-03" and gets its sign back at the end.
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            negativeExponent = text[j] == '-';
            ++j;
        }
        if (j < text.size() && isDigit(text[j])) {
            put('e');
            if (negativeExponent)
                put('-');
            while (j < text.size() && isDigit(text[j]))
                put(text[j++]);
        }
    }
    if (n >= sizeof buf)
        return 0.0; // no RINEX field is this long; not a number of this format
    double value = 0.0;
    const auto res = std::from_chars(buf, buf + n, value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Underflow reads as 0; overflow is not a finite number.
        return 0.0;
    }
    if (res.ec != std::errc() || !std::isfinite(value))
        return 0.0;
    return negative ? -value : value;
}

int toInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    // One above the int maximum, so that "-2147483648" comes out exact. Digits stop counting once
    // value reaches this limit, which keeps long long from overflowing: "99999999999" stops at
    // 9999999999 and returns 2147483647.
    constexpr long long limit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    while (i < text.size() && isDigit(text[i])) {
        if (value < limit)
            value = value * 10 + (text[i] - '0');
        ++i;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

int fullYear(int year)
{
    if (year >= 80 && year <= 99)
        return 1900 + year;
    if (year >= 0 && year <= 79)
        return 2000 + year;
    return year;
}

} // namespace VANDREL::RinexRead
