// Physical and GPS constants shared by every module of the GNSS library.
#pragma once

#include <cstdint>

namespace VANDREL {

// Code-phase counts per second: 1 023 000 chips/s x 2048 sub-chip counts.
inline constexpr std::uint32_t CACodePhaseUnitPeriod = 2095104000u;
// Speed of light in vacuum, m/s (GPS ICD-200 value).
inline constexpr double SpeedOfLight = 299792458.0;
// GPS L1 carrier frequency, Hz.
inline constexpr double L1 = 1575420000.0;
// Integrated carrier phase wrap value, 2^20.
inline constexpr int ICPwrapValue = 1048576;
inline constexpr unsigned short CHANL = 200;
// Earth's gravitational constant, m^3/s^2 (WGS-84 value of GPS ICD-200).
inline constexpr double GM = 3.986005e14;
// Earth rotation rate, rad/s (WGS-84).
inline constexpr double Omegae_dot = 7.2921151467e-05;
// Weeks in one roll-over of the broadcast 10-bit GPS week.
inline constexpr unsigned long GPSweeksElapsed = 1024;
// Message buffer size of the receiver-file converters, bytes.
inline constexpr unsigned int MAXBUFFERSIZE = 800;
// L1 wavelength, m.
inline constexpr double GPSL1Lambda = SpeedOfLight / L1;
// Length of the per-satellite arrays of the stream decoders.
inline constexpr unsigned int MAXSVN = 90;
// Largest acceptable user range accuracy, m.
inline constexpr unsigned short MAXURA = 200;
// The only healthy value of the 6-bit satellite health word.
inline constexpr unsigned short ACCEPTABLESVHEALTH = 0;
// Seconds of a GPS week, and half of it: the bound beyond which a time
// difference is taken across the start or end of the week.
inline constexpr double SecondsPerWeek = 604800.0;
inline constexpr double HalfWeek = 302400.0;
// A difference of two times of week, taken across the start or end of the
// week when it is longer than half a week (ICD-GPS-200 20.3.3.4.3).
inline constexpr double acrossWeekTurn(double d)
{
    if (d > HalfWeek)
        return d - SecondsPerWeek;
    if (d < -HalfWeek)
        return d + SecondsPerWeek;
    return d;
}

// Full-precision pi, and degrees to radians and back with it.
inline constexpr double RTNPI = 3.141592653589793;
inline constexpr double DegToRad = RTNPI / 180.0;
inline constexpr double RadToDeg = 180.0 / RTNPI;

// Pi rounded to 3.141592654. The orbit code, the semicircle conversions and
// most of the geodesy use it on purpose (stored coordinates and the peers of
// this system rely on it), with these fractions and factors of it.
inline constexpr double RoundedPi = 3.141592654;
inline constexpr double RoundedTwoPi = 2.0 * RoundedPi;
inline constexpr double RoundedHalfPi = RoundedPi / 2.0;
inline constexpr double RoundedQuarterPi = RoundedPi / 4.0;
inline constexpr double RoundedDegToRad = RoundedPi / 180.0;
inline constexpr double RoundedRadToDeg = 180.0 / RoundedPi;

} // namespace VANDREL
