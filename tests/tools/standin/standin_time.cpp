/*
 * Counts the days since 6 January 1980 and splits them by seven: 7 April 2019 is day 14336, thus
 * week 2048, day 0.
 */
#include "Navstar.h"
#include <QDate>
namespace VANDREL {
int TimeConverter::getWeekNumberWeekDay(unsigned yr, unsigned short mo, unsigned short dy, unsigned short,
                                        unsigned short, unsigned short, unsigned& wNum, unsigned short& wDay)
{
    const qint64 d = QDate(int(yr), mo, dy).toJulianDay() - QDate(1980, 1, 6).toJulianDay();
    wNum = unsigned(d / 7);
    wDay = static_cast<unsigned short>(d % 7);
    return 1;
}
}
