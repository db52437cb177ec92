// One serial (COM) port: opened by name and baud rate as a raw 8N1 line
// without flow control, read one byte per call under time-outs, written in
// blocks, closed. Failures are reported three ways: the result code, a text
// in UARTstatus and a record in "error.log". A refused open's record adds to
// the text the device the port's name reached and the system's reason.
//
// A line that goes away while the port is open (an adapter unplugged, a
// virtual pair removed) makes every read or write fail. Such a run of
// failures is one outage: "error.log" gets one record when it starts and one
// when it ends (the line works again, or the port is closed), each naming
// the port and its device, the end with the outage's length and number of
// failed calls. After kFailuresBeforeReopen failures of the line in a row
// the device is released, and every later read or write first opens the
// port again by its name, so a line that comes back under the same name (a
// re-plugged adapter, a recreated pair, a COMn link now naming a new device)
// is taken up without a close and open by the caller. The port stays open
// (portOpen true) all along.
//
// A block that the line does not take whole within the write time-out (its
// reader has stopped reading) is not left cut: its remaining bytes go out
// first on the next write, and a later block is only started once they have,
// so the reader never gets part of one block followed by the next.
//
// Port names and the device each one reaches are described in
// PosixSerial.h: "COMn" maps through the folder named by VAND_SERIAL_DIR
// (links such as COM3 -> /dev/pts/7), else to /dev/ttyS(n-1); a name with a
// "/" is a device path.
#pragma once

#include "core/ErrorLogger.h"

#include <chrono>
#include <string>

namespace VANDREL {

class WinSerialPort {
public:
    // Time-outs of the line, milliseconds.
    static constexpr int ReadIntervalTimeout = 2000;
    static constexpr int ReadTotalTimeoutConstant = 5000;
    static constexpr int WriteTotalTimeoutConstant = 1000;
    // Failures of an open line in a row after which its device is released
    // and the port is opened again by its name on each later call.
    static constexpr int kFailuresBeforeReopen = 3;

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
    // (also when the other end of the line has gone away, or the port could
    // not be opened again during an outage).
    int ReadCharFromSerialPort(char* inBuffer);
    // 1 all `number` bytes written within WriteTotalTimeoutConstant, after
    // the rest of an earlier cut block; 0 failure, a short write included
    // (its rest goes out first on the next write).
    int WriteCharsToSerialPort(char* pack, unsigned int number);
    // True while writes fail: from a failed write to the next one that works.
    bool sendingFails() const { return writeOutage.active; }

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
    // A run of failed reads or writes of an open line, from its first failure
    // to the next call that works.
    struct Outage {
        bool active = false;
        std::chrono::steady_clock::time_point since;
        unsigned long failures = 0;
    };
    struct OpenFailure {
        int line = 0;
        std::string text;
        std::string detail;  // added to the error-log record only
    };

    void fail(int line, const std::string& text, const std::string& detail = std::string());
    void releaseDevice();
    // Opens and sets up the device the port's name resolves to now; false with
    // the failing step's line and text, and nothing claimed, when a step fails.
    bool openDevice(OpenFailure& failure);
    // During an outage of an open port: the device opened again once it had
    // been released, by the path its name gave when the caller opened it (a
    // link that has gone is not replaced by the standard device). False while
    // it cannot be.
    bool deviceReady();
    void lineFailed();
    void outageFailure(Outage& outage, int line, const std::string& text, const char* what);
    void outageEnd(Outage& outage, int line, const std::string& text, const char* what, const char* how,
                   std::chrono::steady_clock::time_point ended);
    // A read or write that worked: the end of its direction's outage.
    void lineWorked(Outage& outage, int line, const std::string& text, const char* what, const char* how,
                    std::chrono::steady_clock::time_point ended);
    void endOutages(const char* how);
    // The port's name with the device path it reaches, for records.
    std::string lineName() const { return lineName(deviceBehind); }
    // The same, with the device a COMn link reaches given.
    std::string lineName(const std::string& behind) const;

    unsigned short baud = 0;
    bool lineHeld = false;        // opened by the caller and not closed since
    std::string deviceBehind;     // the device a COMn link reached when opened
    int failuresInRow = 0;        // failures of the line since it last worked
    std::string unsentRest;       // the rest of a block the line did not take
    Outage readOutage, writeOutage;
};

} // namespace VANDREL
