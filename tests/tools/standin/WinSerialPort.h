/*
 * Opening returns 0 and leaves portOpen false; closing clears portOpen and returns 1.
 */
#pragma once
#include <string>
namespace VANDREL {
class WinSerialPort {
public:
    bool portOpen = false;
    bool timeoutExpired = false;
    int OpenItsSerialPort(unsigned short, std::string) { return 0; }
    int CloseItsSerialPort() { portOpen = false; return 1; }
};
}
