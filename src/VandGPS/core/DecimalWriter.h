// Decimal numbers written straight into a line buffer, in the C locale: the
// fixed-point text of std::to_chars (std::chars_format::fixed with a given
// number of decimals) and plain integers, right-justified in a field.
//
// The fixed-point writer rounds in integers: the value times 10^prec is
// split into its whole part and the fraction, rounded to the nearest whole
// number and written digit by digit. Where the product is exactly one half
// past a whole number (an exact tie, which std::to_chars rounds to even, or
// a value that the product's own rounding made one), and for values of 2^52
// or more after scaling, more than 15 decimals or not finite, the text comes
// from std::to_chars itself; the output is the same text in every case.
#pragma once

#include <cstddef>
#include <string>

namespace VANDREL {

// The fixed-point text of `value` with `prec` decimals (a negative `prec`
// counts as 0) at `out`, which has room for kFixedTextMax characters; returns
// the end of the text.
constexpr std::size_t kFixedTextMax = 400;
char* writeFixed(char* out, double value, int prec);

// `value` with `prec` decimals, blank-padded on the left to `width` columns
// (a longer text is appended whole), appended to `line`.
void appendFixed(std::string& line, double value, int width, int prec);

// `value` in decimal, blank-padded on the left to `width` columns.
void appendInt(std::string& line, long long value, int width);

} // namespace VANDREL
