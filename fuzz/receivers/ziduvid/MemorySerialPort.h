// Stand-in for the serial port in fuzz_ziduvid_rtcm: WinSerialPort's members
// defined over memory instead of a device (MemorySerialPort.cpp is linked in
// place of the library's WinSerialPort.cpp). A port's CommFile picks its line:
// 0 is the receiver line, read from `receiverBytes`; 1 is the RTCM line,
// whose writes are kept in `rtcmWrites`, one entry per write call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace memport {

struct Lines {
    const std::uint8_t* receiverBytes = nullptr;
    std::size_t receiverSize = 0;
    std::size_t receiverPos = 0;
    // What a read after the last byte gives: 2 (time-out) or 0 (failure).
    int endResult = 2;
    std::vector<std::string> rtcmWrites;
};

Lines& lines();

} // namespace memport
