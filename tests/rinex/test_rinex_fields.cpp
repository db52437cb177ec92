// Header records of the converters keep their 80 columns whatever the values
// a corrupt log gives them.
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
        ASSERT_EQ(r.size(), 81u) << week << ": " << r;
        EXPECT_EQ(r.substr(60), "TIME OF FIRST OBS   \n");
    }
    EXPECT_EQ(rinex::observationTimeRecord(TimeConverter(0, 2021, 391092.0), "TIME OF FIRST OBS"),
              "  2018    10     4    12    38   12.0000000     GPS         TIME OF FIRST OBS   \n");
}
