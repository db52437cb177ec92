// One serial (COM) port: opened by name and baud rate as a raw 8N1 line
// without flow control, read one byte per call under time-outs, written in
// blocks, closed. Failures are reported three ways: the result code, a text
// in UARTstatus and a record in "error.log".
//
// Port names and the device each one reaches are described in
// PosixSerial.h: "COMn" maps through the folder named by VAND_SERIAL_DIR
// (links such as COM3 -> /dev/pts/7), else to /dev/ttyS(n-1); a name with a
// "/" is a device path.
#pragma once

#include "core/ErrorLogger.h"

#include <string>

namespace VANDREL {

class WinSerialPort {
public:
    // Time-outs of the line, milliseconds.
    static constexpr int ReadIntervalTimeout = 2000;
    static constexpr int ReadTotalTimeoutConstant = 5000;
    static constexpr int WriteTotalTimeoutConstant = 1000;

    WinSerialPort();
    ~WinSerialPort();
    WinSerialPort(const WinSerialPort&) = delete;            // owns a device descriptor
    WinSerialPort& operator=(const WinSerialPort&) = delete;

    // 1 opened and configured; 0 failed (text in UARTstatus). A port that is
    // still open in this object is closed first.
    int OpenItsSerialPort(unsigned short baudRate, std::string portNumber);
    // 1 closed (closing a port that is not open is harmless); 0 failed.
    int CloseItsSerialPort();
    // 1 one byte stored; 2 no byte within ReadTotalTimeoutConstant; 0 failure
    // (also when the other end of the line has gone away).
    int ReadCharFromSerialPort(char* inBuffer);
    // 1 all `number` bytes written within WriteTotalTimeoutConstant; 0 failure,
    // a short write included.
    int WriteCharsToSerialPort(char* pack, unsigned int number);

    bool isOpen() const { return portOpen; }
    unsigned int getColor() const { return color; }
    int GetCommFileHandle() const { return CommFile; }
    bool getExpiryStatus() const { return timeoutExpired; }

    int CommFile;               // device descriptor; -1 when none
    bool res;                   // result of the last read or write
    std::string thisPortName;   // the device path the name resolved to
    std::string pn;             // the port name as the caller gave it
    std::string UARTstatus;     // text of the last failure
    bool portOpen;
    bool timeoutExpired;        // the last read returned without a byte
    unsigned int color;         // kept for the caller
    ErrorLogger* Err;

private:
    void fail(int line, const std::string& text);
    void releaseDevice();
};

} // namespace VANDREL
