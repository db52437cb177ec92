// Header records and epoch lines of the converters keep their columns
// whatever the values a corrupt log gives them.
#include "rinex/RinexFields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace VANDREL;

TEST(RinexHeaderRecords, IntervalThatDoesNotFitIsLeftOut)
{
    struct Case {
        double interval;
        const char* text;
    } cases[] = {
        {1.0, "     1.000                                                  INTERVAL            \n"},
        {29.6, "    30.000                                                  INTERVAL            \n"},
        {999999.0, "999999.000                                                  INTERVAL            \n"},
        {1e6, ""},
        {4.0e9, ""},
        {std::numeric_limits<double>::infinity(), ""},
        {std::numeric_limits<double>::quiet_NaN(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rinex::intervalRecord(c.interval), c.text) << c.interval;
}

TEST(RinexHeaderRecords, TimeOfFirstObsKeepsItsColumns)
{
    // A week from a corrupt log puts the year beyond six digits.
    for (long week : {2021L, 60000000L, 2000000000L}) {
        const std::string r = rinex::observationTimeRecord(TimeConverter(0, week, 391092.0), "TIME OF FIRST OBS");
        // 60 columns of text, 20 of label and the line end make 81. The size is asserted first
        // because substr throws when its start lies beyond the string.
        ASSERT_EQ(r.size(), 81u) << week << ": " << r;
        EXPECT_EQ(r.substr(60), "TIME OF FIRST OBS   \n");
    }
    // 391092 s is 4 days, 12 h, 38 min and 12 s after the start of week 2021 on Sunday, 30
    // September 2018.
    EXPECT_EQ(rinex::observationTimeRecord(TimeConverter(0, 2021, 391092.0), "TIME OF FIRST OBS"),
              "  2018    10     4    12    38   12.0000000     GPS         TIME OF FIRST OBS   \n");
}

TEST(RinexEpochLine, TimeThatDoesNotFitItsFieldsGivesNoLine)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The two checks answer separate questions: 604800.0 passes both and rolls over to the next
    // Sunday, while 604800.5 still gives a date but is no time of week. 604799.9999999 has to keep
    // its last digit, since rounding it up would print a second of 60.
    struct Case {
        long week;
        double tow;
        bool timeOfWeek;
        const char* line; // "" when the date does not fit the epoch line
    } cases[] = {
        {2134, 172800.0, true, " 20 12  1  0  0  0.0000000  0  7"},
        {2134, 0.0, true, " 20 11 29  0  0  0.0000000  0  7"},
        {2134, 604799.9999999, true, " 20 12  5 23 59 59.9999999  0  7"},
        {2134, 604800.0, true, " 20 12  6  0  0  0.0000000  0  7"},
        {65535, 3600.0, true, " 36  1  6  1  0  0.0000000  0  7"}, // the last 16-bit week: 6 January 3236
        {2134, 604800.5, false, " 20 12  6  0  0  0.5000000  0  7"},     // a date, but no time of week
        {2134, -1.0, false, ""},
        {2134, -36000.0, false, ""},
        {2134, 1e300, false, ""},
        {2134, -3.9424435969108592e78, false, ""},
        {2134, nan, false, ""},
        {2134, inf, false, ""},
        {2134, -inf, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "week " << c.week << ", time of week " << c.tow);
        EXPECT_EQ(rinex::isTimeOfWeek(c.tow), c.timeOfWeek);
        const TimeConverter t(0, c.week, c.tow);
        EXPECT_EQ(rinex::fitsEpochLine(t), *c.line != '\0');
        EXPECT_EQ(rinex::epochLineStart(t, 7), c.line);
        // Text already in the string has to survive whether or not the time fits.
        std::string line = "kept";
        EXPECT_EQ(rinex::appendEpochLineStart(line, t, 7), *c.line != '\0');
        EXPECT_EQ(line, std::string("kept") + c.line) << "nothing appended for a time that does not fit";
    }
}
