/*
 * Turns a calendar date into GPS week and week day, handed back through the two reference
 * parameters.
 */
#pragma once
namespace VANDREL {
class TimeConverter {
public:
    int getWeekNumberWeekDay(unsigned yr, unsigned short mo, unsigned short dy, unsigned short hr,
                             unsigned short min, unsigned short sec, unsigned& wNum, unsigned short& wDay);
};
}
