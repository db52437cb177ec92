// Reading helpers of the RINEX 2 readers: one text line at a time, columns
// cut out by their 1-based RINEX column numbers, and numbers converted the way
// the C functions atof and atoi read them, but always in the C locale (the
// host may run in a locale whose decimal separator is a comma) and with
// Fortran exponents ("D" or "d") read as exponents.
//
// Nothing here reads outside a line: columns beyond the end of a line are
// blank, and a blank field reads as 0.
#pragma once

#include <cstddef>
#include <istream>
#include <limits>
#include <string>
#include <string_view>

namespace VANDREL::RinexRead {

// Reads the next line into `line` without its line end: "\n", "\r\n" and a
// last line without any line end are all read. Returns false only when no
// line could be read (end of file or a stream error; the stream's flags tell
// which).
bool getLine(std::istream& in, std::string& line);

// Columns `first` to `last` (1-based, inclusive) of `line`; the part beyond the
// end of the line is left out, so a short line gives a shorter (or empty) text.
std::string_view columns(std::string_view line, std::size_t first, std::size_t last);

// `line` cut or padded with blanks to exactly `width` characters.
std::string padded(std::string_view line, std::size_t width);

// True when `label` stands anywhere in columns 61 to 80 of a header line.
bool hasLabel(std::string_view line, std::string_view label);

// Position (0-based) of `text` in `line`, or `notFound`.
unsigned int findIn(std::string_view line, std::string_view text, unsigned int notFound);

// A real number as atof reads it: leading white space skipped, an optional
// sign, digits with an optional decimal point and an optional exponent
// introduced by "e", "E", "d" or "D"; the conversion stops at the first
// character that cannot continue the number. A field without a number, or
// one whose value is not finite, reads as 0.
double toReal(std::string_view text);

// A whole number as atoi reads it (white space, sign, digits); no digits read
// as 0, values beyond the range of int are held at its limits.
int toInt(std::string_view text);

// A real truncated towards zero into an unsigned field; negative and
// non-finite values give 0, values beyond the type's range its largest value.
template <typename T>
T truncateTo(double value)
{
    if (!(value > 0.0))
        return T(0);
    constexpr double top = static_cast<double>(std::numeric_limits<T>::max());
    if (value >= top)
        return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

// An integer limited to the range of an unsigned field (negative gives 0).
template <typename T>
T clampTo(long value)
{
    if (value <= 0)
        return T(0);
    if (static_cast<unsigned long>(value) > static_cast<unsigned long>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

// The four-digit year of a RINEX 2 two-digit year: 80-99 are 1980-1999, 0-79
// are 2000-2079; any other value is returned unchanged.
int fullYear(int year);

} // namespace VANDREL::RinexRead
