/*
 * Formats one satellite's clock and orbit as eight text lines joined in one string. The order of
 * the fields is the format itself, since readers find each value by its position.
 */
#include "rinex/RinexNavWriter.h"

#include "rinex/RinexFields.h"

namespace VANDREL::rinex {

std::string navigationRecord(unsigned prn, const SatParameters& clock, const OrbitalParameters& orbit)
{
    const unsigned long week = clock.Getwn();
    // The same week value dates the epoch here and is written out in broadcast orbit 5, which
    // keeps the two consistent.
    const TimeConverter date(0, static_cast<long>(week), clock.GetToc());
    // Three blanks and four numbers of 19 columns each make a full orbit line of 79 columns.
    const std::string lead = "   ";
    auto d = [](double v) { return navNumber(v); };

    // PRN / EPOCH / SV CLK: I2,1X,I2.2,4(1X,I2),F5.1,3D19.12
    std::string r = intField(prn, 2) + " " + twoDigitYear(date.GetYear());
    r += " " + intField(date.GetMonth(), 2) + " " + intField(date.GetDay(), 2) + " " + intField(date.GetHour(), 2)
         + " " + intField(date.GetMin(), 2) + " " + fixedField(date.GetSec(), 4, 1);
    r += d(clock.GetAf0()) + d(clock.GetAf1()) + d(clock.GetAf2()) + '\n';
    // Broadcast orbits 1-7: 3X,4D19.12
    r += lead + d(static_cast<double>(orbit.GetIODE())) + d(orbit.GetCrs()) + d(orbit.GetdN()) + d(orbit.GetMo())
         + '\n';
    r += lead + d(orbit.GetCuc()) + d(orbit.GetE()) + d(orbit.GetCus()) + d(orbit.GetRootA()) + '\n';
    r += lead + d(orbit.GetToe()) + d(orbit.GetCic()) + d(orbit.GetOmega0()) + d(orbit.GetCis()) + '\n';
    r += lead + d(orbit.GetIo()) + d(orbit.GetCrc()) + d(orbit.GetPerigee()) + d(orbit.GetOmegaDot()) + '\n';
    r += lead + d(orbit.GetIdot()) + d(static_cast<double>(clock.GetL2codes())) + d(static_cast<double>(week))
         + d(static_cast<double>(clock.GetL2Pdata())) + '\n';
    r += lead + d(clock.GetURA()) + d(static_cast<double>(clock.GetSVhealth())) + d(clock.GetTgd())
         + d(static_cast<double>(clock.GetIODC())) + '\n';
    // The transmission time is written as zero, and the line ends after the fit interval without
    // the two spare fields.
    r += lead + d(0.0) + d(static_cast<double>(orbit.GetFitInterval())) + '\n';
    return r;
}

} // namespace VANDREL::rinex
