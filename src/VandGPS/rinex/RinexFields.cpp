#include "rinex/RinexFields.h"

#include "core/DecimalWriter.h"
#include "core/VandConstants.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>

namespace VANDREL::rinex {

std::string fixedField(double value, int width, int prec)
{
    std::string s;
    appendFixed(s, value, width, prec);
    return s;
}

std::string intField(long long value, int width)
{
    std::string s;
    appendInt(s, value, width);
    return s;
}

std::string textField(const std::string& text, std::size_t width)
{
    std::string s = text.substr(0, std::min(text.size(), width));
    s.resize(width, ' ');
    return s;
}

std::string padLeft(const std::string& s, int width)
{
    if (width <= 0 || s.size() >= static_cast<std::size_t>(width))
        return s;
    return std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
}

namespace {

// Rounded to 3 decimals, the widest values that fit are 9999999999.999 and
// -999999999.999 (the minus sign takes a column).
bool fitsObservation(double value)
{
    return std::isfinite(value) && value < 9999999999.9995 && value > -999999999.9995;
}

} // namespace

std::string observationField(double value)
{
    std::string s;
    appendObservation(s, value);
    return s;
}

void appendObservation(std::string& line, double value)
{
    if (!fitsObservation(value))
        line.append(14, ' ');
    else
        appendFixed(line, value, 14, 3);
}

std::string navNumber(double value, int width, int prec)
{
    // Fortran Dw.d of RINEX 2 navigation records: d.ddddD+ee, sign always
    // written on the exponent, at least two exponent digits.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, std::max(prec, 0));
    std::string s = res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("0");
    std::replace(s.begin(), s.end(), 'e', 'D');
    return padLeft(s, width - 1);
}

std::string headerRecord(const std::string& data, const std::string& label)
{
    return textField(data, 60) + textField(label, 20);
}

std::string commentRecord(const std::string& text)
{
    return headerRecord(text, "COMMENT") + "\n";
}

std::string twoDigitYear(long year)
{
    const long yy = ((year % 100) + 100) % 100;
    return std::string(yy < 10 ? "0" : "") + std::to_string(yy);
}

namespace {

// A field that cannot hold its value (a time from a corrupt log) is left
// blank, so the record keeps its columns.
std::string within(std::string field, std::size_t width)
{
    return field.size() <= width ? field : std::string(width, ' ');
}

} // namespace

std::string observationTimeRecord(const TimeConverter& t, const char* label)
{
    // RINEX 2.10: 5I6,F13.7,5X,A3 (time system GPS).
    return within(intField(t.GetYear(), 6), 6) + within(intField(t.GetMonth(), 6), 6) +
           within(intField(t.GetDay(), 6), 6) + within(intField(t.GetHour(), 6), 6) +
           within(intField(t.GetMin(), 6), 6) +
           (std::isfinite(t.GetSec()) ? within(fixedField(t.GetSec(), 13, 7), 13) : std::string(13, ' ')) +
           "     GPS         " + textField(label, 20) + "\n";
}

std::string intervalRecord(double d)
{
    d = (d - std::floor(d) <= 0.5) ? std::floor(d) : std::ceil(d);
    // The record is optional: an interval its F10.3 cannot hold leaves it out.
    if (!std::isfinite(d) || std::fabs(d) >= 1e6)
        return std::string();
    return fixedField(std::fabs(d), 10, 3) + std::string(50, ' ') + "INTERVAL            \n";
}

std::string epochLineStart(const TimeConverter& t, int count)
{
    std::string s;
    appendEpochLineStart(s, t, count);
    return s;
}

bool isTimeOfWeek(double tow)
{
    return std::isfinite(tow) && tow >= 0.0 && tow <= SecondsPerWeek;
}

bool fitsEpochLine(const TimeConverter& t)
{
    const double sec = t.GetSec();
    return t.GetMonth() >= 1 && t.GetMonth() <= 12 && t.GetDay() >= 1 && t.GetDay() <= 31 && t.GetHour() >= 0 &&
           t.GetHour() <= 23 && t.GetMin() >= 0 && t.GetMin() <= 59 && std::isfinite(sec) && sec >= 0.0 &&
           sec < 61.0;
}

bool appendEpochLineStart(std::string& line, const TimeConverter& t, int count)
{
    if (!fitsEpochLine(t))
        return false;
    const long yy = ((t.GetYear() % 100) + 100) % 100;
    line += ' ';
    if (yy < 10)
        line += '0';
    appendInt(line, yy, 0);
    line += ' ';
    appendInt(line, t.GetMonth(), 2);
    line += ' ';
    appendInt(line, t.GetDay(), 2);
    line += ' ';
    appendInt(line, t.GetHour(), 2);
    line += ' ';
    appendInt(line, t.GetMin(), 2);
    line += ' ';
    appendFixed(line, t.GetSec(), 10, 7);
    line += "  0";
    appendInt(line, count, 3);
    return true;
}

double parseCDecimal(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    if (i < text.size() && text[i] == '+' && (i + 1 >= text.size() || text[i + 1] != '-'))
        ++i;
    // A surveyor working in a language with a decimal comma types "1,5" for
    // 1.5 m; read a lone comma that stands between digits as the decimal point.
    std::string number = text.substr(i);
    const std::size_t comma = number.find(',');
    if (comma != std::string::npos && comma > 0 && number.find('.') == std::string::npos
        && comma + 1 < number.size() && std::isdigit(static_cast<unsigned char>(number[comma - 1]))
        && std::isdigit(static_cast<unsigned char>(number[comma + 1])))
        number[comma] = '.';
    double value = 0.0;
    const char* first = number.data();
    const char* last = number.data() + number.size();
    auto res = std::from_chars(first, last, value, std::chars_format::general);
    if (res.ec != std::errc())
        return 0.0;
    return value;
}

} // namespace VANDREL::rinex
