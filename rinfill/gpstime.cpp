#include "gpstime.h"

#include <cmath>

namespace rinfill {

namespace {

// Days before the first of each month, January to December, then the length
// of the year.
constexpr std::int32_t CommonYearDays[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr std::int32_t LeapYearDays[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

constexpr long DaysPer400Years = 146097;
constexpr long DaysPer100Years = 36524;
constexpr long DaysPer4Years = 1461;
constexpr long DaysPerYear = 365;
// Days from 1 January of year 1 to MJD 0 (with and without the day itself).
constexpr long MjdOfDayZero = 678576;
constexpr long DayNumberOfMjdZero = 678575;

const std::int32_t* monthTable(std::int32_t year)
{
    return isLeapYear(year) ? LeapYearDays : CommonYearDays;
}

// 10^n: exact from a table for the whole numbers of decimals in use, where
// std::pow gives the same value at many times the cost.
double powerOfTen(double n)
{
    static constexpr double Exact[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (n >= 0 && n <= 15 && n == static_cast<int>(n))
        return Exact[static_cast<int>(n)];
    return std::pow(10.0, n);
}

// Floor division for the day counts, which may be negative before 1980.
long floorDiv(long a, long b)
{
    long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

bool isLeapYear(std::int32_t year)
{
    return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

GpsTime gpsFromYearDay(const YearDayTime& t)
{
    const long y = static_cast<long>(t.year) - 1;
    const long n = (y / 400) * DaysPer400Years + ((y % 400) / 100) * DaysPer100Years +
                   ((y % 100) / 4) * DaysPer4Years + (y % 4) * DaysPerYear + t.dayOfYear;
    const long mjd = n - MjdOfDayZero;
    const long d = mjd - GpsOriginMjd;
    GpsTime g;
    const long week = floorDiv(d, 7);
    g.week = static_cast<std::int32_t>(week);
    g.secondsOfWeek = static_cast<double>(d - 7 * week) * SecondsPerDay + t.hour * SecondsPerHour +
                      t.minute * SecondsPerMinute + t.second;
    return g;
}

GpsTime gpsFromCalendar(const CalendarTime& t)
{
    return gpsFromFields(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

GpsTime gpsFromFields(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                      std::int32_t minute, double second)
{
    // A month outside 1-12 is carried into the year, so that no table is
    // ever indexed outside its bounds.
    long m0 = static_cast<long>(month) - 1;
    long y = year + floorDiv(m0, 12);
    m0 -= 12 * floorDiv(m0, 12);
    YearDayTime yd;
    yd.year = static_cast<std::int32_t>(y);
    yd.dayOfYear = monthTable(yd.year)[m0] + day;
    yd.hour = hour;
    yd.minute = minute;
    yd.second = second;
    return gpsFromYearDay(yd);
}

YearDayTime yearDayFromGps(const GpsTime& t)
{
    // Days since 1 January of year 1. The whole days of the week are floored
    // on their own: summed with the day count first, a time a microsecond
    // before midnight would round up into the next day.
    const long n = static_cast<long>(t.week) * 7 + GpsOriginMjd +
                   static_cast<long>(std::floor(t.secondsOfWeek / SecondsPerDay)) + DayNumberOfMjdZero;
    const long q400 = n / DaysPer400Years;
    long r = n % DaysPer400Years;
    long q100 = r / DaysPer100Years;
    if (q100 > 3)
        q100 = 3;
    r -= DaysPer100Years * q100;
    const long q4 = r / DaysPer4Years;
    r -= DaysPer4Years * q4;
    const long q1 = r >= 1095 ? 3 : r / DaysPerYear;
    r -= DaysPerYear * q1;

    YearDayTime yd;
    yd.year = static_cast<std::int32_t>(400 * q400 + 100 * q100 + 4 * q4 + q1 + 1);
    yd.dayOfYear = static_cast<std::int32_t>(r + 1);
    const double s = t.secondsOfWeek - SecondsPerDay * std::trunc(t.secondsOfWeek / SecondsPerDay);
    yd.hour = static_cast<std::int32_t>(std::trunc(s / SecondsPerHour));
    yd.minute = static_cast<std::int32_t>(std::trunc(std::trunc(s - SecondsPerHour * yd.hour) / SecondsPerMinute));
    yd.second = s - SecondsPerHour * yd.hour - SecondsPerMinute * yd.minute;
    return yd;
}

CalendarTime calendarFromGps(const GpsTime& t)
{
    const YearDayTime yd = yearDayFromGps(t);
    const std::int32_t* days = monthTable(yd.year);
    CalendarTime c;
    c.year = yd.year;
    c.month = 12;
    for (int m = 0; m < 12; ++m) {
        if (days[m] < yd.dayOfYear && days[m + 1] >= yd.dayOfYear) {
            c.month = m + 1;
            break;
        }
    }
    c.day = yd.dayOfYear - days[c.month - 1];
    c.hour = yd.hour;
    c.minute = yd.minute;
    c.second = yd.second;
    return c;
}

long double absoluteSeconds(const GpsTime& t)
{
    return static_cast<long double>(t.week) * SecondsPerWeek + static_cast<long double>(t.secondsOfWeek);
}

GpsTime addSeconds(const GpsTime& t, double seconds)
{
    const double w = std::floor(t.week + (t.secondsOfWeek + seconds) / SecondsPerWeek);
    GpsTime r;
    r.week = static_cast<std::int32_t>(w);
    r.secondsOfWeek = t.secondsOfWeek + seconds + (t.week - w) * SecondsPerWeek;
    return r;
}

double secondsBetween(const GpsTime& a, const GpsTime& b)
{
    return static_cast<double>(a.week - b.week) * SecondsPerWeek + (a.secondsOfWeek - b.secondsOfWeek);
}

bool isAtOrAfter(const GpsTime& a, const GpsTime& b)
{
    return a.week > b.week || (a.week == b.week && a.secondsOfWeek >= b.secondsOfWeek);
}

bool isBefore(const GpsTime& a, const GpsTime& b)
{
    return a.week < b.week || (a.week == b.week && a.secondsOfWeek < b.secondsOfWeek);
}

double roundTo(double x, double decimals)
{
    const double scale = powerOfTen(decimals);
    const double r = std::floor(std::fabs(x) * scale + 0.5) / scale;
    return x < 0 ? -r : r;
}

CalendarTime calendarForPrinting(const GpsTime& t, int decimals)
{
    const double scale = powerOfTen(decimals);
    GpsTime r = t;
    r.secondsOfWeek = std::round(t.secondsOfWeek * scale) / scale;
    if (r.secondsOfWeek >= SecondsPerWeek) {
        r.secondsOfWeek -= SecondsPerWeek;
        ++r.week;
    }
    CalendarTime c = calendarFromGps(r);
    // The second is rebuilt from a value that is a whole number of the last
    // decimal; round away the last bits so that 29.9999999999 prints as 30.
    c.second = std::round(c.second * scale) / scale;
    return c;
}

} // namespace rinfill
