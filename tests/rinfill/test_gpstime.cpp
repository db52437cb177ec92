// GPS time values: calendar and day-of-year conversions at week, year and
// century boundaries, before the GPS origin, and the small operations the
// driver uses. Expected weeks come from outside the code: the GPS week
// rollovers of 1999-08-22 (week 1024) and 2019-04-07 (week 2048) and Python's
// datetime arithmetic from 1980-01-06.
#include "gpstime.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace rinfill;

namespace {

// A row names one instant three ways: calendar date, week with seconds of week, and year with day
// of year. Because all three stand in the row, each conversion can be checked on its own and a
// mistake in one direction cannot be hidden by the opposite mistake in the other.
struct CalendarCase {
    CalendarTime cal;
    int week;
    // Lies in 0 to just under 604800 for negative weeks too: one second before the origin is week
    // -1 with 604799 s, not week 0 with -1 s.
    double sow;
    int dayOfYear;
    const char* why;
};

// Weeks before the origin round down, not toward zero. 1970-01-01 lies 3657 days before
// 1980-01-06; 523 whole weeks back are 3661 days, so the date is week -523 plus 4 days, or 345600
// s.
const CalendarCase CalendarCases[] = {
    {{1980, 1, 6, 0, 0, 0.0}, 0, 0.0, 6, "GPS origin"},
    {{1980, 1, 5, 23, 59, 59.0}, -1, 604799.0, 5, "last second of week -1"},
    {{1970, 1, 1, 0, 0, 0.0}, -523, 345600.0, 1, "the driver's default start"},
    {{1999, 8, 21, 23, 59, 59.0}, 1023, 604799.0, 233, "last second before the first rollover"},
    {{1999, 8, 22, 0, 0, 0.0}, 1024, 0.0, 234, "first week rollover"},
    {{2019, 4, 7, 0, 0, 0.0}, 2048, 0.0, 97, "second week rollover"},
    {{2005, 4, 2, 0, 0, 0.0}, 1316, 518400.0, 92, "day of the sample file 07590920.05o (a Saturday)"},
    {{2000, 12, 31, 12, 0, 0.0}, 1095, 43200.0, 366, "day 366 of a leap year"},
    {{2001, 1, 1, 0, 0, 0.0}, 1095, 86400.0, 1, "day 1 of the following year"},
    {{2000, 2, 29, 0, 0, 0.0}, 1051, 172800.0, 60, "leap day of a 400-year leap year"},
    {{1900, 3, 1, 0, 0, 0.0}, -4167, 345600.0, 60, "1900 is a common year"},
    {{2100, 3, 1, 0, 0, 0.0}, 6269, 86400.0, 60, "2100 is a common year"},
    {{2100, 1, 1, 0, 0, 0.0}, 6260, 432000.0, 1, "the driver's default end"},
    {{1600, 3, 1, 0, 0, 0.0}, -19820, 259200.0, 61, "1600 is a leap year"},
    {{2026, 12, 21, 20, 47, 13.0}, 2450, 161233.0, 355, "time of day carried into seconds of week"},
};

} // namespace

TEST(GpsTime, CalendarToWeekAndBack)
{
    // The checks in the loop do not stop at a failure, so a faulty conversion reports each row it
    // breaks, and the streamed reason tells which row that was.
    for (const CalendarCase& c : CalendarCases) {
        const GpsTime g = gpsFromCalendar(c.cal);
        EXPECT_EQ(g.week, c.week) << c.why;
        EXPECT_DOUBLE_EQ(g.secondsOfWeek, c.sow) << c.why;

        // The six-argument form must give the very same bits as the structure form, hence the
        // exact comparison of the seconds instead of one with a tolerance.
        const GpsTime f = gpsFromFields(c.cal.year, c.cal.month, c.cal.day, c.cal.hour, c.cal.minute, c.cal.second);
        EXPECT_EQ(f.week, g.week) << c.why;
        EXPECT_EQ(f.secondsOfWeek, g.secondsOfWeek) << c.why;

        // From here g is the source for both backward conversions; a wrong g therefore shows up in
        // these checks as well as in the two above.
        const YearDayTime yd = yearDayFromGps(g);
        EXPECT_EQ(yd.year, c.cal.year) << c.why;
        EXPECT_EQ(yd.dayOfYear, c.dayOfYear) << c.why;

        const CalendarTime back = calendarFromGps(g);
        EXPECT_EQ(back.year, c.cal.year) << c.why;
        EXPECT_EQ(back.month, c.cal.month) << c.why;
        EXPECT_EQ(back.day, c.cal.day) << c.why;
        EXPECT_EQ(back.hour, c.cal.hour) << c.why;
        EXPECT_EQ(back.minute, c.cal.minute) << c.why;
        EXPECT_DOUBLE_EQ(back.second, c.cal.second) << c.why;

        // Built from the table's day of year, not from yd, so this forward conversion is tested
        // even when yearDayFromGps is wrong.
        const YearDayTime byDay{c.cal.year, c.dayOfYear, c.cal.hour, c.cal.minute, c.cal.second};
        const GpsTime d = gpsFromYearDay(byDay);
        EXPECT_EQ(d.week, c.week) << c.why;
        EXPECT_DOUBLE_EQ(d.secondsOfWeek, c.sow) << c.why;
    }
}

TEST(GpsTime, EveryDayOfTwoYearsRoundTrips)
{
    // A leap year and a common year, each day at 23:59:30: the month walk
    // and the day-of-year tables must agree at every month boundary.
    const int monthLengths[2][12] = {{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                     {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
    // The order must match the rows of monthLengths: index 0 is the leap year with 29 days in
    // February, index 1 the common year.
    const int years[2] = {2004, 2005};
    for (int y = 0; y < 2; ++y) {
        // Counted here day by day, independent of the conversions under test; it ends at 366 for
        // 2004 and at 365 for 2005.
        int doy = 0;
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= monthLengths[y][m - 1]; ++d) {
                ++doy;
                const GpsTime g = gpsFromFields(years[y], m, d, 23, 59, 30.0);
                const CalendarTime c = calendarFromGps(g);
                // Stops at the first wrong day. One shifted month boundary would otherwise repeat
                // the failure for the days that follow.
                ASSERT_EQ(c.month, m) << years[y] << "-" << m << "-" << d;
                ASSERT_EQ(c.day, d) << years[y] << "-" << m << "-" << d;
                ASSERT_EQ(yearDayFromGps(g).dayOfYear, doy);
                ASSERT_DOUBLE_EQ(c.second, 30.0);
            }
    }
}

TEST(GpsTime, AddSecondsCarriesAcrossWeeks)
{
    // Start, amount to add, and the expected week and seconds. In the first row 604799 + 2 =
    // 604801 passes the week length, so one week is carried and 1 s remains.
    struct Case { GpsTime t; double add; int week; double sow; const char* why; };
    const Case cases[] = {
        {{1316, 604799.0}, 2.0, 1317, 1.0, "two seconds past the last second of a week"},
        {{1317, 1.0}, -2.0, 1316, 604799.0, "back across the week boundary"},
        {{0, 0.0}, -1.0, -1, 604799.0, "before the GPS origin"},
        {{-523, 345600.0}, 604800.0 * 3, -520, 345600.0, "whole weeks"},
        {{1316, 518400.0}, 30.0, 1316, 518430.0, "inside a week"},
    };
    for (const Case& c : cases) {
        const GpsTime r = addSeconds(c.t, c.add);
        EXPECT_EQ(r.week, c.week) << c.why;
        EXPECT_DOUBLE_EQ(r.secondsOfWeek, c.sow) << c.why;
        // The difference is first argument minus second, so it must return the added amount with
        // its sign, -2 for the step back across the week boundary.
        EXPECT_DOUBLE_EQ(secondsBetween(r, c.t), c.add) << c.why;
    }
}

TEST(GpsTime, ComparisonsAndAbsoluteSeconds)
{
    // The earlier time a has the larger seconds of week, so a comparison that looked at the
    // seconds before the week would order the pair wrongly. The equal pair b and c tells "before"
    // from "at or after".
    const GpsTime a{1316, 604799.5}, b{1317, 0.25}, c{1317, 0.25};
    EXPECT_TRUE(isBefore(a, b));
    EXPECT_FALSE(isBefore(b, a));
    EXPECT_FALSE(isBefore(b, c));
    EXPECT_TRUE(isAtOrAfter(b, c));
    EXPECT_TRUE(isAtOrAfter(b, a));
    EXPECT_FALSE(isAtOrAfter(a, b));
    // Half a second to the end of week 1316 plus a quarter into week 1317.
    EXPECT_DOUBLE_EQ(secondsBetween(b, a), 0.75);
    // Exact comparison works because a quarter has an exact binary form: 1317 weeks are 796521600
    // s, and 0.25 is added without rounding.
    EXPECT_EQ(absoluteSeconds(b), 1317.0L * 604800.0L + 0.25L);
    // -604800 + 604799 = -1: the seconds count forward from the start of the negative week.
    EXPECT_EQ(absoluteSeconds(GpsTime{-1, 604799.0}), -1.0L);
}

TEST(GpsTime, RoundToGoesHalfAwayFromZero)
{
    // The value 0.25 is exact in binary and so a true half at one decimal; rounding halves to even
    // would give 0.2 there, and 2 instead of 3 for 2.5.
    struct Case { double x, decimals, expected; const char* why; };
    const Case cases[] = {
        {29.96, 1, 30.0, "rounds up to the whole rate"},
        {29.94, 1, 29.9, "stays below the whole rate"},
        {-29.96, 1, -30.0, "negative values mirror"},
        {0.25, 1, 0.3, "a half goes away from zero"},
        {-0.25, 1, -0.3, "a negative half goes away from zero"},
        {30.001, 1, 30.0, "clock-steered epoch times"},
        {2.5, 0, 3.0, "no decimals"},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(roundTo(c.x, c.decimals), c.expected) << c.why;
}

TEST(GpsTime, PrintingFormRoundsAHairBelowAMinute)
{
    // 1e-10 s below 00:10:00 must print as 00:10:00.0000000, never as second 60.
    const GpsTime t{1316, 518400.0 + 600.0 - 1e-10};
    // The carry has to run from the seconds into the minute. Rounding the second field alone,
    // after the split into fields, would leave minute 9 with second 60.
    const CalendarTime c = calendarForPrinting(t);
    EXPECT_EQ(c.minute, 10);
    EXPECT_EQ(c.second, 0.0);
    // 0.4 us below it: kept with 7 decimals, the next minute with 6.
    const GpsTime near{1316, 518400.0 + 600.0 - 4e-7};
    EXPECT_EQ(calendarForPrinting(near).minute, 9);
    // The stored seconds of week are spaced about 6e-11 apart at this size, far coarser than this
    // comparison allows, so it passes when the returned second has itself been rounded to 7
    // decimals.
    EXPECT_DOUBLE_EQ(calendarForPrinting(near).second, 59.9999996);
    EXPECT_EQ(calendarForPrinting(near, 6).minute, 10);
    EXPECT_EQ(calendarForPrinting(near, 6).second, 0.0);
    // Across midnight at the end of a week.
    const CalendarTime d = calendarForPrinting(GpsTime{1316, 604800.0 - 1e-9});
    // The carry runs through second, minute, hour and day into the next week: Saturday 2 April
    // becomes Sunday 3 April.
    EXPECT_EQ(d.year, 2005);
    EXPECT_EQ(d.month, 4);
    EXPECT_EQ(d.day, 3);
    EXPECT_EQ(d.hour, 0);
    EXPECT_EQ(d.second, 0.0);
}

// The counterpart of the printing test: calendarFromGps does not round, so a time just short of
// midnight must not be moved to the next day.
TEST(GpsTime, LastMicrosecondsOfADayStayInThatDay)
{
    struct Case { CalendarTime cal; const char* why; };
    const Case cases[] = {
        {{2005, 12, 31, 23, 59, 59.9999999}, "last 0.1 us of a year, end of a GPS week"},
        {{2005, 4, 2, 23, 59, 59.999999}, "last microsecond of a Saturday"},
        {{1980, 1, 5, 23, 59, 59.9999999}, "before the GPS origin"},
    };
    for (const Case& c : cases) {
        const CalendarTime back = calendarFromGps(gpsFromCalendar(c.cal));
        EXPECT_EQ(back.year, c.cal.year) << c.why;
        EXPECT_EQ(back.month, c.cal.month) << c.why;
        EXPECT_EQ(back.day, c.cal.day) << c.why;
        EXPECT_EQ(back.hour, 23) << c.why;
        EXPECT_EQ(back.minute, 59) << c.why;
        // Near the end of a week, doubles lie about 1.2e-10 s apart, so the second cannot come
        // back bit for bit. The 1e-9 allowed covers that and is still a hundredth of the 0.1 us
        // tested.
        EXPECT_NEAR(back.second, c.cal.second, 1e-9) << c.why;
    }
}

TEST(GpsTime, MonthOutsideTheYearIsCarriedNotIndexed)
{
    // Month 13 of 2004 is January 2005; month 0 is December of the year before.
    const GpsTime a = gpsFromFields(2004, 13, 1, 0, 0, 0.0);
    const GpsTime b = gpsFromFields(2005, 1, 1, 0, 0, 0.0);
    EXPECT_EQ(a.week, b.week);
    EXPECT_EQ(a.secondsOfWeek, b.secondsOfWeek);
    // The carry works downward as well: month 0 of 2005 lies one month before January, so the year
    // drops to 2004 and the month becomes 12.
    const GpsTime c = gpsFromFields(2005, 0, 1, 0, 0, 0.0);
    const GpsTime d = gpsFromFields(2004, 12, 1, 0, 0, 0.0);
    EXPECT_EQ(c.week, d.week);
    EXPECT_EQ(c.secondsOfWeek, d.secondsOfWeek);
}
