/*
 * Answers each scan with false and each RINEX request with true, without reading or writing a
 * file.
 */
#pragma once
#include <string>
namespace VANDREL {
class Ublox {
public:
    bool ephFound = false, mesFound = false;
    bool scanRawFile(std::string) { return false; }
    bool generateRINEXfiles(std::string, std::string, std::string) { return true; }
};
}
