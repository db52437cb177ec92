/*
 * Checks the conversions between GPS week plus seconds of week and the civil calendar, in both
 * directions, and the step that turns a 10-bit broadcast week into a continuous one. Expected
 * values come from small worked tables, from std::chrono's calendar and from a plain search of
 * neighbouring weeks, so the converter is measured against something other than itself. Weeks
 * count from Sunday 6 January 1980 without reduction at 1024, and week days run from 0 for Sunday.
 * The last test feeds extreme numbers and pins what must still hold for them.
 */
#include "gnss/Navstar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>

using VANDREL::TimeConverter;
namespace chr = std::chrono;

namespace {

// This day is a Sunday, so for a day count from here, division by 7 gives the GPS week and the
// remainder gives the week day.
constexpr chr::sys_days kGpsEpoch = chr::sys_days{chr::year(1980) / chr::January / 6};

struct Ymdhms { long y, mo, d, h, mi; double s; };

// Uses EXPECT and not ASSERT, so one wrong conversion shows all six fields at once. Only the
// seconds have a tolerance: near 600000 s neighbouring doubles lie about 1e-10 apart, and taking
// off whole days, hours and minutes leaves that error in the remainder.
void expectDate(const TimeConverter& t, const Ymdhms& e, const char* why)
{
    EXPECT_EQ(t.GetYear(), e.y) << why;
    EXPECT_EQ(t.GetMonth(), e.mo) << why;
    EXPECT_EQ(t.GetDay(), e.d) << why;
    EXPECT_EQ(t.GetHour(), e.h) << why;
    EXPECT_EQ(t.GetMin(), e.mi) << why;
    EXPECT_NEAR(t.GetSec(), e.s, 1e-9) << why;
}

} // namespace

TEST(TimeConverter, GpsWeekToCalendarWorkedValues)
{
    // The cycle counts blocks of 1024 weeks, so cycle 1, week 0 and cycle 0, week 1024 must give
    // the same date, 22 August 1999.
    struct Case { long cycle, week; double tow; Ymdhms want; const char* why; };
    // Week 1720 starts on 23 December 2012. A time of week of 345600.5 s is 4 days and half a
    // second, hence 27 December at 0.5 s, and 604800 s is 7 days, hence 30 December. A time of
    // week past the end of the week is carried over, not refused.
    const Case cases[] = {
        {0, 0, 0.0, {1980, 1, 6, 0, 0, 0.0}, "GPS time origin"},
        {0, 1024, 0.0, {1999, 8, 22, 0, 0, 0.0}, "first roll-over"},
        {1, 0, 0.0, {1999, 8, 22, 0, 0, 0.0}, "the same week through the cycle argument"},
        {0, 2048, 0.0, {2019, 4, 7, 0, 0, 0.0}, "second roll-over"},
        {0, 1720, 345600.5, {2012, 12, 27, 0, 0, 0.5}, "fraction of a second survives"},
        {0, 1720, 604800.0, {2012, 12, 30, 0, 0, 0.0}, "a full week runs into the next"},
        {0, 2100, 86399.999, {2020, 4, 5, 23, 59, 59.999}, "last instant of a day"},
        {0, 1590, 4 * 86400.0 + 13 * 3600 + 25 * 60 + 7.25, {2010, 7, 1, 13, 25, 7.25},
         "brdc1820.10n day 182 is a Thursday"},
        {0, 2400, 2 * 604800.0, {2026, 1, 18, 0, 0, 0.0}, "two weeks past the end of week"},
    };
    for (const Case& c : cases) {
        TimeConverter t(c.cycle, c.week, c.tow);
        expectDate(t, c.want, c.why);
        // ProcessDate on a default object must give the same date as the three-argument
        // constructor, so each row runs through both.
        TimeConverter u;
        EXPECT_EQ(u.ProcessDate(c.cycle, c.week, c.tow), 1);
        expectDate(u, c.want, c.why);
    }
    // Month 0 and day 0 are no calendar date, which tells an object that was never given a time
    // from one that holds the GPS origin.
    TimeConverter zero;
    expectDate(zero, {0, 0, 0, 0, 0, 0.0}, "default is all zero");
}

TEST(TimeConverter, CalendarAgreesWithChronoOverFourDecades)
{
    // Independent truth: the C++ civil calendar, every 13 days and odd hours.
    for (long days = 0; days < 120 * 365; days += 13) {
        // The step of 13 shares no factor with 7, 24 or 60, so the loop passes through each week
        // day, hour and minute value. It ends in December 2099.
        const long week = days / 7;
        // For days = 104 this gives week 14 and 6 days + 8 h + 44 min + 17.5 s = 549857.5 s, which
        // must come back as 19 April 1980, 08:44:17.5.
        const double tow = (days % 7) * 86400.0 + (days % 24) * 3600.0 + (days % 60) * 60.0 + 17.5;
        const chr::year_month_day ymd{kGpsEpoch + chr::days(days)};
        TimeConverter t(0, week, tow);
        // ASSERT ends the test at the first wrong day, since one calendar error would otherwise
        // repeat over thousands of steps.
        ASSERT_EQ(t.GetYear(), static_cast<int>(ymd.year())) << days;
        ASSERT_EQ(t.GetMonth(), static_cast<long>(static_cast<unsigned>(ymd.month()))) << days;
        ASSERT_EQ(t.GetDay(), static_cast<long>(static_cast<unsigned>(ymd.day()))) << days;
        ASSERT_EQ(t.GetHour(), days % 24) << days;
        ASSERT_EQ(t.GetMin(), days % 60) << days;
        ASSERT_DOUBLE_EQ(t.GetSec(), 17.5) << days;
    }
}

TEST(TimeConverter, CalendarToContinuousWeekAndWeekDay)
{
    struct Case { unsigned y; unsigned short mo, d, h, mi, s; unsigned week; unsigned short wday; const char* why; };
    // Worked row: 1 January 2013 lies 12049 days after the origin, and 12049 = 1721 * 7 + 2, so
    // week 1721 and week day 2.
    const Case cases[] = {
        {1980, 1, 6, 0, 0, 0, 0, 0, "origin is week 0, Sunday"},
        {1999, 8, 22, 0, 0, 0, 1024, 0, "first roll-over is not reduced"},
        {2019, 4, 7, 0, 0, 0, 2048, 0, "second roll-over, no wrap to 0"},
        {2013, 1, 1, 12, 0, 0, 1721, 2, "Tuesday, January uses the year before"},
        {2010, 7, 1, 0, 0, 0, 1590, 4, "day of brdc1820.10n, Thursday"},
        {2005, 4, 2, 23, 59, 59, 1316, 6, "day of 07590920.05o, Saturday"},
        {2000, 2, 29, 0, 0, 0, 1051, 2, "leap day"},
        {2026, 12, 21, 20, 35, 0, 2450, 1, "a Monday of the present"},
        {2099, 12, 31, 0, 0, 0, 6260, 4, "end of the formula's range"},
    };
    // Holds 23 December 2012 while other dates are converted, to show that getWeekNumberWeekDay
    // writes only to its two result arguments.
    TimeConverter t(0, 1720, 0.0);
    for (const Case& c : cases) {
        // No row expects 99999 or 99, so a result that was not written shows up.
        unsigned week = 99999;
        unsigned short wday = 99;
        EXPECT_EQ(t.getWeekNumberWeekDay(c.y, c.mo, c.d, c.h, c.mi, c.s, week, wday), 1);
        EXPECT_EQ(week, c.week) << c.why;
        EXPECT_EQ(wday, c.wday) << c.why;
    }
    // The object's own date is not touched.
    EXPECT_EQ(t.GetYear(), 2012);
    EXPECT_EQ(t.GetDay(), 23);
    // Before the origin the week cannot be negative.
    unsigned week = 5;
    unsigned short wday = 9;
    // 31 December 1979 is six days before the origin. The week is held at 0, but the week day is
    // still the true one, Monday.
    t.getWeekNumberWeekDay(1979, 12, 31, 0, 0, 0, week, wday);
    EXPECT_EQ(week, 0u);
    EXPECT_EQ(wday, 1);
}

TEST(TimeConverter, WeekAndWeekDayAgreeWithChrono)
{
    TimeConverter t;
    for (long days = 0; days < 119 * 365; days += 11) {
        const chr::sys_days sd = kGpsEpoch + chr::days(days);
        const chr::year_month_day ymd{sd};
        unsigned week = 0;
        unsigned short wday = 0;
        // The last second of the day is the hardest time to place: rounding it up would move the
        // week day on and, on a Saturday, the week too.
        t.getWeekNumberWeekDay(static_cast<unsigned>(static_cast<int>(ymd.year())),
                               static_cast<unsigned short>(static_cast<unsigned>(ymd.month())),
                               static_cast<unsigned short>(static_cast<unsigned>(ymd.day())), 23, 59,
                               59, week, wday);
        ASSERT_EQ(week, static_cast<unsigned>(days / 7)) << days;
        ASSERT_EQ(wday, chr::weekday(sd).c_encoding()) << days;
    }
}

TEST(TimeConverter, DayOfYearAndLeapYears)
{
    TimeConverter t;
    // 31 days of January, 29 of February and 1 make 61; in 2001 February has 28 days and the
    // result is 60.
    EXPECT_EQ(t.DOY(2000, 3, 1), 61u);
    EXPECT_EQ(t.DOY(2001, 3, 1), 60u);
    EXPECT_EQ(t.DOY(2000, 12, 31), 366u);
    EXPECT_EQ(t.DOY(2001, 1, 1), 1u);
    EXPECT_EQ(t.DOY(2010, 7, 1), 182u);
    for (int y = 1980; y <= 2100; ++y) {
        const chr::sys_days jan1{chr::year(y) / chr::January / 1};
        for (unsigned m = 1; m <= 12; m += 1) {
            // Day 28 exists in each month, so the test needs no month lengths of its own. The + 1
            // below makes 1 January day 1 and not day 0.
            const chr::sys_days d{chr::year(y) / chr::month(m) / 28};
            const unsigned want = static_cast<unsigned>((d - jan1).count() + 1);
            ASSERT_EQ(t.DOY(static_cast<unsigned>(y), static_cast<unsigned short>(m), 28), want) << y << "-" << m;
        }
    }
    struct Case { unsigned y; unsigned short leap; const char* why; };
    // The rule differs from chrono's at both ends: before 1583 divisibility by 4 is enough, so
    // 1500 is a leap year, and 4000 is not one although 400 divides it.
    const Case cases[] = {
        {1500, 1, "Julian rule before 1583"}, {1582, 0, "not divisible by 4"},
        {1900, 0, "century"}, {2000, 1, "divisible by 400"}, {2004, 1, "ordinary leap"},
        {2001, 0, "ordinary year"}, {2100, 0, "century"}, {4000, 0, "divisible by 4000"},
        {2400, 1, "divisible by 400"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(t.Is_LeapYear(c.y), c.leap) << c.y << " " << c.why;
    // Stays within the years where both rules agree; chrono would call 4000 a leap year and 1500
    // an ordinary one.
    for (int y = 1583; y < 3999; ++y)
        ASSERT_EQ(t.Is_LeapYear(static_cast<unsigned>(y)), chr::year(y).is_leap() ? 1 : 0) << y;
}

TEST(TimeConverter, BroadcastWeekResolvesToNearestRollOver)
{
    struct Case { unsigned long week10; long ref; unsigned long want; const char* why; };
    // Worked row: week 10 can mean 10, 1034, 2058 or 3082, and with reference 2060 the nearest is
    // 2058. For week 512 and reference 1024, both 512 and 1536 are 512 weeks away, and the earlier
    // wins. For week 1000 and reference 0 the nearest would be -24, so the first week that is not
    // negative is taken.
    const Case cases[] = {
        {566, 1590, 1590, "2010 data with its own week: the +1024 of 1999-2019"},
        {0, 1024, 1024, "roll-over week itself"},
        {1023, 2047, 2047, "last week before the second roll-over"},
        {100, 1500, 1124, "1999-2019 data, reference in the same era"},
        {10, 2060, 2058, "after April 2019: +2048, not 19.6 years early"},
        {1020, 2050, 2044, "data just before the roll-over, reference just after"},
        {5, 2040, 2053, "data just after the roll-over, reference just before"},
        {400, 100, 400, "first era: no roll-over"},
        {1000, 0, 1000, "never negative"},
        {512, 1024, 512, "tie goes to the earlier week"},
        {1024 + 566, 1590, 1590, "input above 10 bits taken modulo 1024"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeConverter::resolveBroadcastWeek(c.week10, c.ref), c.want) << c.why;

    // Far references, against a plain search of the weeks around the
    // reference: the congruent week nearest it, the earlier one on a tie.
    auto nearest = [](long long week10, long long ref) {
        // -1 stands for nothing found yet. The search runs upwards and replaces the best only by a
        // strictly nearer week, which is what keeps the earlier one on a tie.
        long long best = -1;
        for (long long c = ref - 1024; c <= ref + 1024; ++c)
            if (c >= 0 && c % 1024 == week10 && (best < 0 || std::llabs(c - ref) < std::llabs(best - ref)))
                best = c;
        return best;
    };
    // Reference 999999999 leaves 511 modulo 1024, so week 1023 lies 512 weeks away on either side:
    // a tie far from the origin, with 999999487 expected.
    for (long ref : {1000000L, 123456789L, 500000000L, 999999999L})
        for (unsigned long w10 : {0ul, 3ul, 511ul, 512ul, 1023ul})
            EXPECT_EQ(TimeConverter::resolveBroadcastWeek(w10, ref),
                      static_cast<unsigned long>(nearest(static_cast<long long>(w10), ref)))
                << w10 << " near " << ref;
    // A reference beyond any date the arithmetic can hold still gives a week
    // of the right residue, no earlier than for the far reference above (it
    // neither wraps nor goes negative); the sanitizer build checks that no
    // step overflows.
    const unsigned long farWeek = TimeConverter::resolveBroadcastWeek(3, 999999999L);
    for (long ref : {std::numeric_limits<long>::max(), std::numeric_limits<long>::max() - 1,
                     std::numeric_limits<long>::max() / 2}) {
        const unsigned long got = TimeConverter::resolveBroadcastWeek(3, ref);
        EXPECT_EQ(got % 1024, 3u) << ref;
        EXPECT_GE(got, farWeek) << ref;
    }
    // For 1999-2019 data and a reference within half a cycle of it, the
    // result is exactly week10 + 1024.
    for (long data = 1024; data < 2048; data += 7)
        for (long ref : {data - 300, data, data + 300})
            ASSERT_EQ(TimeConverter::resolveBroadcastWeek(static_cast<unsigned long>(data % 1024), ref),
                      static_cast<unsigned long>(data % 1024 + 1024)) << data << " " << ref;
}

TEST(TimeConverter, BroadcastWeekWithoutReferenceUsesComputerClock)
{
    using namespace std::chrono;
    // Integer division by the 604800 seconds of a week drops the part of the current week already
    // gone.
    const long now = static_cast<long>(
        duration_cast<seconds>(system_clock::now() - sys_days{year(1980) / January / 6}).count() / 604800);
    EXPECT_EQ(TimeConverter::currentGpsWeek(), now);
    // This week and last month's data come back as themselves...
    for (long w : {now, now - 4, now - 500, now + 1})
        EXPECT_EQ(TimeConverter::resolveBroadcastWeek(static_cast<unsigned long>(w % 1024)),
                  static_cast<unsigned long>(w)) << w;
    // ...and a week cannot be placed in the future of the clock.
    const unsigned long r = TimeConverter::resolveBroadcastWeek(static_cast<unsigned long>((now + 5) % 1024));
    // Five weeks ahead and 1019 weeks back share the same 10 bits. Without a reference the older
    // one is returned although it is farther from now; only now + 1 is accepted above.
    EXPECT_EQ(r, static_cast<unsigned long>(now + 5 - 1024));
}

TEST(TimeConverter, AbsurdInputsDoNotOverflow)
{
    // Nonsense in, some date out, but no undefined arithmetic (checked by
    // the sanitizer build).
    // Whatever date comes out is a real calendar date at the start of its
    // day, and an unknown time of week stays unknown in the seconds.
    auto expectCalendarDate = [](const TimeConverter& c, const char* why) {
        const long y = c.GetYear(), m = c.GetMonth();
        // The month must be an ASSERT because it indexes the length table below. A failure leaves
        // just this lambda, and the calling test goes on.
        ASSERT_GE(m, 1) << why;
        ASSERT_LE(m, 12) << why;
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        const int length[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        EXPECT_GE(c.GetDay(), 1) << why;
        EXPECT_LE(c.GetDay(), length[m - 1]) << why;
    };
    // Neither cycle * 1024 nor its sum with the week fits a long here, so plain arithmetic would
    // overflow.
    TimeConverter t(std::numeric_limits<long>::max(), std::numeric_limits<long>::min(),
                    std::numeric_limits<double>::quiet_NaN());
    expectCalendarDate(t, "largest cycle, smallest week, no time of week");
    EXPECT_EQ(t.GetHour(), 0);
    EXPECT_EQ(t.GetMin(), 0);
    // NaN compares unequal to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(t.GetSec()));
    TimeConverter w(std::numeric_limits<long>::min(), std::numeric_limits<long>::max(), 0.0);
    expectCalendarDate(w, "smallest cycle, largest week");
    EXPECT_EQ(w.GetHour(), 0);
    EXPECT_EQ(w.GetMin(), 0);
    EXPECT_EQ(w.GetSec(), 0.0);
    // 1e300 fits no integer type, and converting it directly would be undefined.
    TimeConverter u(0, 0, 1e300);
    EXPECT_EQ(u.GetYear(), 1980);
    // One second before the origin is still in 1980, so this pins the year and not the day.
    TimeConverter v(0, 0, -1.0);
    EXPECT_EQ(v.GetYear(), 1980);
    // A year whose week does not fit the unsigned result holds the largest
    // week instead of wrapping round to an arbitrary one.
    unsigned week = 0;
    unsigned short wday = 0;
    // Four thousand million years are about 2.1e11 weeks, far above the 4294967295 that a 32-bit
    // unsigned holds.
    v.getWeekNumberWeekDay(4000000000u, 6, 1, 0, 0, 0, week, wday);
    EXPECT_EQ(week, std::numeric_limits<unsigned>::max());
    // With the largest year, adding even one to it in unsigned arithmetic would wrap to 0.
    v.getWeekNumberWeekDay(std::numeric_limits<unsigned>::max(), 12, 31, 23, 59, 59, week, wday);
    EXPECT_EQ(week, std::numeric_limits<unsigned>::max());
}
