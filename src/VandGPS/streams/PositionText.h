// The one-line position text shared by the NMEA, NovAtel and Trimble stream
// decoders: B and L with 12 decimals, H, N, height above sea level and the
// three accuracy (or rate) values with 3, then satellites, solution kind and
// system as integers, each followed by a comma, then the decoder's tag.
// Always written in the C locale.
#pragma once

#include <locale>
#include <sstream>
#include <string>

namespace VANDREL {

inline std::string makePositionText(double B, double L, double H, double N, double elevation, double laterr,
                                    double lonerr, double hterr, int satn, int qind, int sysacc, const char* tag)
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s.setf(std::ios::fixed, std::ios::floatfield);
    s.precision(12);
    s << B << ',' << L << ',';
    s.precision(3);
    s << H << ',' << N << ',' << elevation << ',' << laterr << ',' << lonerr << ',' << hterr << ',';
    s << satn << ',' << qind << ',' << sysacc << ',' << tag;
    return s.str();
}

} // namespace VANDREL
