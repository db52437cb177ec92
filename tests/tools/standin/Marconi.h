/*
 * Inert double: scanning returns false, generation returns true, and arguments are ignored.
 */
#pragma once
#include <string>
namespace VANDREL {
class Marconi {
public:
    bool ephFound = false, mesFound = false;
    bool scanRawFile(std::string) { return false; }
    bool generateRINEXfiles(std::string, std::string, std::string) { return true; }
};
}
