/*
 * Answers serial port calls from one process-wide record: opening picks a line by name, reads move
 * a position that all ports share, and writes append to a list. Nothing here resets the record, so
 * the caller does it before each run.
 */
#include "MemorySerialPort.h"

#include "platform/WinSerialPort.h"

namespace memport {

Lines& lines()
{
    static Lines l;
    return l;
}

} // namespace memport

namespace VANDREL {

WinSerialPort::WinSerialPort()
    : CommFile(-1), res(false), portOpen(false), timeoutExpired(false), color(0), Err(nullptr)
{
}

WinSerialPort::~WinSerialPort() = default;

void WinSerialPort::fail(int, const std::string& text, const std::string&)
{
    UARTstatus = text;
}

void WinSerialPort::releaseDevice()
{
    CommFile = -1;
    portOpen = false;
}

int WinSerialPort::OpenItsSerialPort(unsigned short, std::string portNumber)
{
    pn = portNumber;
    // Any name but "RTCM" becomes the receiver line, so "GPS" gives 0.
    CommFile = portNumber == "RTCM" ? 1 : 0;
    portOpen = true;
    return 1;
}

int WinSerialPort::CloseItsSerialPort()
{
    releaseDevice();
    return 1;
}

int WinSerialPort::ReadCharFromSerialPort(char* inBuffer)
{
    memport::Lines& l = memport::lines();
    if (CommFile != 0 || !inBuffer) {
        fail(0, "ERR: ReadFile function returned 0");
        return 0;
    }
    if (l.receiverPos >= l.receiverSize) {
        // *inBuffer stays untouched here; endResult 2 sets both flags, 0 clears both.
        timeoutExpired = l.endResult == 2;
        res = l.endResult == 2;
        return l.endResult;
    }
    *inBuffer = static_cast<char>(l.receiverBytes[l.receiverPos++]);
    timeoutExpired = false;
    res = true;
    return 1;
}

int WinSerialPort::WriteCharsToSerialPort(char* pack, unsigned int number)
{
    // A null pack passes only with number 0, which still adds an empty entry.
    res = CommFile == 1 && (number == 0 || pack);
    if (!res) {
        fail(0, "ERR: WriteCharsToSerialPort method returned 0");
        return 0;
    }
    memport::lines().rtcmWrites.emplace_back(pack, number);
    return 1;
}

} // namespace VANDREL
