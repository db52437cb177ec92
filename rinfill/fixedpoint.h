// Numbers in fixed-point text, both ways, as rinfill reads and writes its
// RINEX columns: a writer whose text is exactly that of
// std::to_chars(..., std::chars_format::fixed, decimals), built with integer
// arithmetic straight into the caller's line buffer, and one-pass readers of
// a numeric field that check, skip blanks and convert in the same scan, with
// the value std::from_chars gives.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace rinfill {

// Room fixedText may need: a sign, the 309 integer digits of the largest
// double, the point and up to 9 decimals.
constexpr std::size_t FixedTextCapacity = 330;
constexpr int MaxFixedDecimals = 9;

// The text of value with `decimals` decimals (0 to MaxFixedDecimals), as
// std::to_chars writes it in fixed notation; returns its length. buf holds
// at least FixedTextCapacity characters. Values whose exact binary value lies
// halfway between two texts, and those too large for 64-bit arithmetic, are
// left to std::to_chars.
std::size_t fixedText(double value, int decimals, char* buf);

namespace detail {
// The text of the fast path written backwards to end (at most 31
// characters); its first character, or nullptr where std::to_chars decides.
char* fastFixedBackwards(char* end, double value, int decimals);
char* putFixedSlow(char* p, double value, int decimals, int width);
// The usual observation layout, F14.3.
char* putF14_3(char* p, double value);
} // namespace detail

// The fixed text right-aligned in width characters at p (blanks in front);
// returns p + width, or nullptr (and p..p+width undefined) when the text
// needs more than width characters. Inline, so that a field of constant
// width is copied by a few stores.
inline char* putFixed(char* p, double value, int decimals, int width)
{
    if (decimals == 3 && width == 14)
        return detail::putF14_3(p, value);
    if (width > 0 && width <= 32) {
        char tmp[64];
        std::memset(tmp, ' ', sizeof tmp);
        char* const end = tmp + sizeof tmp;
        const char* first = detail::fastFixedBackwards(end, value, decimals);
        if (first) {
            if (end - first > width)
                return nullptr;
            std::memcpy(p, end - width, static_cast<std::size_t>(width));
            return p + width;
        }
    }
    return detail::putFixedSlow(p, value, decimals, width);
}

// The fixed text right-aligned in width, or wider when it needs more room;
// returns the end.
char* putFixedAnyWidth(char* p, double value, int decimals, int width);

// The decimal integer right-aligned in width, or wider when it needs more
// room; returns the end.
char* putInt(char* p, long value, int width);

// What a numeric field holds.
enum class FieldScan {
    Blank,  // nothing but blanks and tabs (or empty)
    Number, // the value is set
    Invalid // anything else
};

// A decimal field: blanks and tabs around an optional sign and digits with
// at most one decimal point, at least one digit.
FieldScan scanDecimal(std::string_view field, double& value);

// An integer field: blanks and tabs around an optional sign and 1 to 9 digits.
FieldScan scanInteger(std::string_view field, long& value);

} // namespace rinfill
