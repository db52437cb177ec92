/*
 * Scans report false and RINEX generation reports true, whatever the arguments; raw2rtcm alone is
 * defined out of line, its ports known here only as pointers.
 */
#pragma once
#include <string>
namespace VANDREL {
class WinSerialPort;
class Ziduvid {
public:
    bool ephFound = false, mesFound = false, fix3D = false, XJ01available = false, HbAvailable = false;
    bool scanRawFile(std::string) { return false; }
    bool generateRINEXfiles(std::string, std::string, std::string, bool) { return true; }
    unsigned short raw2rtcm(WinSerialPort*, WinSerialPort*);
};
}
