#include "platform/WinSerialPort.h"

#include "platform/PosixSerial.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

namespace VANDREL {

namespace {

constexpr int kReadLine = 174;
constexpr int kWriteLine = 204;
const char* const kReadFailed = "ERR: ReadFile function returned 0";
const char* const kWriteFailed = "ERR: WriteCharsToSerialPort method returned 0";

// A moment of the steady clock as wall-clock time, "2027-01-03 10:15:02 UTC".
std::string utcAt(std::chrono::steady_clock::time_point moment)
{
    const auto wall = std::chrono::system_clock::now() -
                      std::chrono::duration_cast<std::chrono::system_clock::duration>(
                          std::chrono::steady_clock::now() - moment);
    const std::time_t t = std::chrono::system_clock::to_time_t(wall);
    std::tm parts{};
    char text[32] = {};
    if (::gmtime_r(&t, &parts) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts) == 0)
        return "(time unknown)";
    return text;
}

std::string seconds(std::chrono::steady_clock::duration d)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", std::chrono::duration<double>(d).count());
    return text;
}

} // namespace

WinSerialPort::WinSerialPort()
    : CommFile(-1), res(false), portOpen(false), timeoutExpired(false), color(0), Err(new ErrorLogger)
{
}

WinSerialPort::~WinSerialPort()
{
    endOutages("by closing the port");
    if (portOpen || CommFile >= 0)
        releaseDevice();
    delete Err;
    Err = nullptr;
}

void WinSerialPort::fail(int line, const std::string& text, const std::string& detail)
{
    UARTstatus.clear();
    UARTstatus = text;
    if (Err)
        Err->write("WinSerialPort", line, UARTstatus + detail);
}

void WinSerialPort::releaseDevice()
{
    PosixSerial::closeDevice(CommFile);
    CommFile = -1;
    portOpen = false;
    lineHeld = false;
    unsentRest.clear();
}

bool WinSerialPort::openDevice(OpenFailure& failure)
{
    // A COMn link is followed anew at every open: after an outage it may
    // name another device than before.
    const std::string device = PosixSerial::linkTarget(thisPortName);
    auto failed = [this, &failure](int line, const std::string& text, const std::string& detail = std::string()) {
        PosixSerial::closeDevice(CommFile);
        CommFile = -1;
        failure = {line, text, detail};
        return false;
    };
    CommFile = PosixSerial::openExclusive(thisPortName);
    if (CommFile < 0) {
        // The record says which device was tried and why the system refused
        // it (held by another port, gone, no permission).
        const int reason = errno;
        return failed(55, "ERR: can't open " + pn + " try another port",
                      "; " + lineName(device) + "; " + std::generic_category().message(reason));
    }
    if (!PosixSerial::isTerminal(CommFile))
        return failed(63, "ERR: can't setup " + pn + " port");
    if (!PosixSerial::canReadSettings(CommFile))
        return failed(71, "ERR: can't get " + pn + " state");
    if (!PosixSerial::configureRaw8N1(CommFile, baud))
        return failed(108, "ERR: can't set " + pn + " state");
    if (!PosixSerial::purge(CommFile))
        return failed(138, "ERR: can't purge " + pn + " buffers");
    deviceBehind = device;
    return true;
}

int WinSerialPort::OpenItsSerialPort(unsigned short baudRate, std::string portNumber)
{
    endOutages("by opening the port again");
    // Reopening without a close must not leak the earlier descriptor.
    if (CommFile >= 0)
        releaseDevice();
    pn = portNumber;
    thisPortName = PosixSerial::devicePath(portNumber);
    deviceBehind.clear();
    baud = baudRate;
    UARTstatus.clear();
    portOpen = false;
    lineHeld = false;
    failuresInRow = 0;
    unsentRest.clear();

    // A failed step releases the device again, so nothing stays claimed.
    OpenFailure failure;
    if (!openDevice(failure)) {
        fail(failure.line, failure.text, failure.detail);
        return 0;
    }
    portOpen = true;
    lineHeld = true;
    return 1;
}

int WinSerialPort::CloseItsSerialPort()
{
    endOutages("by closing the port");
    lineHeld = false;
    unsentRest.clear();
    if (CommFile < 0) {
        portOpen = false;
        return 1;
    }
    const bool ok = PosixSerial::closeDevice(CommFile);
    CommFile = -1;
    if (!ok) {
        // The descriptor is gone all the same; the caller still sees the
        // failure and may close again, which then succeeds.
        fail(151, "ERR: can't close " + pn + " port");
        portOpen = true;
        return 0;
    }
    portOpen = false;
    return 1;
}

bool WinSerialPort::deviceReady()
{
    if (CommFile >= 0)
        return true;
    OpenFailure failure;
    if (!openDevice(failure))
        return false;
    failuresInRow = 0;
    return true;
}

void WinSerialPort::lineFailed()
{
    // The device is given up after a run of failures; the next call opens the
    // port again by its name, which may now reach another device. A port
    // named by a pseudo-terminal's own path keeps its device: that terminal
    // does not come back, and its number goes to the next terminal opened on
    // the machine, which is none of this port's business. (A COMn link to a
    // pseudo-terminal is followed again: whoever makes the pair anew links
    // the name to the new one.)
    const bool pseudoTerminal = thisPortName.rfind("/dev/pts/", 0) == 0;
    if (++failuresInRow >= kFailuresBeforeReopen && CommFile >= 0 && !pseudoTerminal) {
        PosixSerial::closeDevice(CommFile);
        CommFile = -1;
        unsentRest.clear();
    }
}

std::string WinSerialPort::lineName(const std::string& behind) const
{
    std::string device = thisPortName;
    if (!behind.empty() && behind != thisPortName)
        device += " -> " + behind;
    return device == pn ? pn : pn + " (" + device + ")";
}

void WinSerialPort::outageFailure(Outage& outage, int line, const std::string& text, const char* what)
{
    res = false;
    UARTstatus.clear();
    UARTstatus = text;
    if (outage.active) {
        ++outage.failures;
        return;
    }
    outage.active = true;
    outage.since = std::chrono::steady_clock::now();
    outage.failures = 1;
    if (Err)
        Err->write("WinSerialPort", line, text + "; " + lineName() + "; " + what + " failing since " + utcAt(outage.since));
}

void WinSerialPort::outageEnd(Outage& outage, int line, const std::string& text, const char* what, const char* how,
                              std::chrono::steady_clock::time_point ended)
{
    if (!outage.active)
        return;
    outage.active = false;
    if (Err)
        Err->write("WinSerialPort", line,
                   text + "; " + lineName() + "; outage ended " + how + " " + utcAt(ended) + " after " +
                       seconds(ended - outage.since) + " s, " + std::to_string(outage.failures) + " failed " + what);
}

void WinSerialPort::lineWorked(Outage& outage, int line, const std::string& text, const char* what, const char* how,
                               std::chrono::steady_clock::time_point ended)
{
    res = true;
    failuresInRow = 0;
    outageEnd(outage, line, text, what, how, ended);
}

void WinSerialPort::endOutages(const char* how)
{
    const auto now = std::chrono::steady_clock::now();
    outageEnd(readOutage, kReadLine, kReadFailed, "reads", how, now);
    outageEnd(writeOutage, kWriteLine, kWriteFailed, "writes", how, now);
}

int WinSerialPort::ReadCharFromSerialPort(char* inBuffer)
{
    if (!lineHeld || !inBuffer) {
        res = false;
        fail(kReadLine, kReadFailed);
        return 0;
    }
    if (!deviceReady()) {
        outageFailure(readOutage, kReadLine, kReadFailed, "reads");
        return 0;
    }
    const auto readStart = std::chrono::steady_clock::now();
    switch (PosixSerial::readByte(CommFile, inBuffer, ReadTotalTimeoutConstant)) {
    case PosixSerial::ReadResult::Byte:
        timeoutExpired = false;
        lineWorked(readOutage, kReadLine, kReadFailed, "reads", "with a byte read", std::chrono::steady_clock::now());
        return 1;
    case PosixSerial::ReadResult::Timeout:
        // The line was there, quiet, from the start of this read.
        timeoutExpired = true;
        lineWorked(readOutage, kReadLine, kReadFailed, "reads", "with the line open and quiet", readStart);
        return 2;
    case PosixSerial::ReadResult::Failure:
        break;
    }
    lineFailed();
    outageFailure(readOutage, kReadLine, kReadFailed, "reads");
    return 0;
}

int WinSerialPort::WriteCharsToSerialPort(char* pack, unsigned int number)
{
    if (!lineHeld || (number != 0 && !pack)) {
        res = false;
        fail(kWriteLine, kWriteFailed);
        return 0;
    }
    if (!deviceReady()) {
        outageFailure(writeOutage, kWriteLine, kWriteFailed, "writes");
        return 0;
    }
    unsigned written = 0;
    PosixSerial::WriteResult result = PosixSerial::WriteResult::Done;
    if (!unsentRest.empty()) {
        // The rest of a cut block goes first; the new block waits for it.
        result = PosixSerial::writeAll(CommFile, unsentRest.data(), static_cast<unsigned>(unsentRest.size()),
                                       WriteTotalTimeoutConstant, written);
        unsentRest.erase(0, written);
    }
    if (result == PosixSerial::WriteResult::Done) {
        result = PosixSerial::writeAll(CommFile, pack, number, WriteTotalTimeoutConstant, written);
        // A block cut short keeps its rest for the next write; one of which
        // nothing went out is dropped whole.
        if (result == PosixSerial::WriteResult::TimedOut && written > 0)
            unsentRest.assign(pack + written, number - written);
    }
    switch (result) {
    case PosixSerial::WriteResult::Done:
        lineWorked(writeOutage, kWriteLine, kWriteFailed, "writes", "with a block written",
                   std::chrono::steady_clock::now());
        return 1;
    case PosixSerial::WriteResult::TimedOut:
        // A reader that stopped reading: the device is still there.
        break;
    case PosixSerial::WriteResult::Failure:
        lineFailed();
        break;
    }
    outageFailure(writeOutage, kWriteLine, kWriteFailed, "writes");
    return 0;
}

} // namespace VANDREL
