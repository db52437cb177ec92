// GPS time values of the interpolator: GPS week and seconds of week, with the
// conversions from and to calendar dates and days of the year.
#pragma once

#include <cstdint>

namespace rinfill {

constexpr double SecondsPerWeek = 604800.0;
constexpr double SecondsPerDay = 86400.0;
constexpr double SecondsPerHour = 3600.0;
constexpr double SecondsPerMinute = 60.0;
// 1980-01-06, the GPS time origin, as a Modified Julian Date.
constexpr long GpsOriginMjd = 44244;

struct GpsTime {
    std::int32_t week = 0;     // weeks since 1980-01-06; negative before it
    double secondsOfWeek = 0.0;
};

struct YearDayTime {
    std::int32_t year = 0;
    std::int32_t dayOfYear = 1; // 1 = 1 January
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    double second = 0.0;
};

struct CalendarTime {
    std::int32_t year = 0;
    std::int32_t month = 1;
    std::int32_t day = 1;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    double second = 0.0;
};

bool isLeapYear(std::int32_t year);

GpsTime gpsFromYearDay(const YearDayTime& t);
GpsTime gpsFromCalendar(const CalendarTime& t);
GpsTime gpsFromFields(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                      std::int32_t minute, double second);
YearDayTime yearDayFromGps(const GpsTime& t);
CalendarTime calendarFromGps(const GpsTime& t);

// week * 604800 + seconds of week: the abscissa of the interpolation.
long double absoluteSeconds(const GpsTime& t);
GpsTime addSeconds(const GpsTime& t, double seconds);
double secondsBetween(const GpsTime& a, const GpsTime& b); // a - b
bool isAtOrAfter(const GpsTime& a, const GpsTime& b);
bool isBefore(const GpsTime& a, const GpsTime& b);

// x rounded to n decimals, halves away from zero.
double roundTo(double x, double decimals);

// Calendar form for printing with the given decimals of a second (7 in
// epoch lines, 6 in TIME OF FIRST OBS): the time is first rounded to that
// many decimals so that a value a hair below a whole minute prints as the
// next minute rather than as second 60.
CalendarTime calendarForPrinting(const GpsTime& t, int decimals = 7);

} // namespace rinfill
