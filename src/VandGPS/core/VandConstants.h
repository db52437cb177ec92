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
// L1 wavelength, m: SpeedOfLight / L1.
inline constexpr double GPSL1Lambda = 0.19029367279836487;
// Length of the per-satellite arrays of the stream decoders.
inline constexpr unsigned int MAXSVN = 90;
// Largest acceptable user range accuracy, m.
inline constexpr unsigned short MAXURA = 200;
// The only healthy value of the 6-bit satellite health word.
inline constexpr unsigned short ACCEPTABLESVHEALTH = 0;
// Full-precision pi. Most geodetic and orbit code uses pi rounded to
// 3.141592654 instead, on purpose; each such place says so.
inline constexpr double RTNPI = 3.141592653589793;

} // namespace VANDREL
