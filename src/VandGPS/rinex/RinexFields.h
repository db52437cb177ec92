// RINEX 2 fields and header records as the converters write them, in the C
// locale: fixed-point and integer fields, text columns, the navigation
// numbers (Fortran Dw.d), observation values, the epoch line and the time
// and interval header records.
#pragma once

#include "gnss/Navstar.h"

#include <cstddef>
#include <string>

namespace VANDREL::rinex {

// Fixed-point, `prec` decimals, right-justified in `width` columns.
std::string fixedField(double value, int width, int prec);
// Integer right-justified in `width` columns.
std::string intField(long long value, int width);
// Left-justified text cut or blank-padded to `width` columns.
std::string textField(const std::string& text, std::size_t width);
// `s` blank-padded on the left to `width` columns (longer text unchanged).
std::string padLeft(const std::string& s, int width);

// A RINEX 2 observation value, F14.3; 14 blanks when the value is not
// finite or does not fit the 14 columns (9999999999.999 down to
// -999999999.999), so a corrupt measurement never shifts the line.
std::string observationField(double value);
// The same appended to a line buffer.
void appendObservation(std::string& line, double value);

// Navigation number of RINEX 2 navigation records, Fortran Dw.d: `prec`
// fraction digits, "D" and a signed exponent of at least two digits,
// right-justified in `width` - 1 columns (D19.12 is width 20, prec 12).
std::string navNumber(double value, int width = 20, int prec = 12);

// A header record: `data` in columns 1-60, `label` in columns 61-80.
std::string headerRecord(const std::string& data, const std::string& label);
// A COMMENT record with its line end.
std::string commentRecord(const std::string& text);

// The last two digits of `year`, "00" to "99".
std::string twoDigitYear(long year);
// TIME OF FIRST OBS / TIME OF LAST OBS record of the date in `t`
// (5I6,F13.7,5X,A3, time system GPS; label of 20 columns), with its line end.
std::string observationTimeRecord(const TimeConverter& t, const char* label);
// INTERVAL record of the spacing `d` (s) rounded to whole seconds, with its
// line end.
std::string intervalRecord(double d);
// Whether `tow` can be a receiver's time of week: a finite number of seconds
// from 0 to 604800. A corrupt log gives any number.
bool isTimeOfWeek(double tow);
// Whether the date and time of `t` fit the fields of an epoch line: month
// 1-12, day 1-31, hour 0-23, minute 0-59 and seconds from 0 to under 61.
bool fitsEpochLine(const TimeConverter& t);
// RINEX 2.10 epoch line up to the satellite list: date and time of `t`,
// epoch flag 0 and the satellite count (1X,I2.2,4(1X,I2),F11.7,2X,I1,I3).
// Empty when the time does not fit its fields (fitsEpochLine), so a corrupt
// time never pushes the line past its columns.
std::string epochLineStart(const TimeConverter& t, int count);
// The same appended to a line buffer; false, with nothing appended, when the
// time does not fit.
bool appendEpochLineStart(std::string& line, const TimeConverter& t, int count);

// A C decimal number at the start of `text` (leading blanks skipped), 0 when
// the text holds no number; as atof() in the C locale, except that a decimal
// comma between digits ("1,5") reads as a decimal point.
double parseCDecimal(const std::string& text);

} // namespace VANDREL::rinex
