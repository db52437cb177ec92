/*
 * Holds the state of one serial port and turns the outcomes of the PosixSerial calls into result
 * codes, with fail adding the text and the log record. OpenItsSerialPort has to succeed before
 * reads and writes can; both check CommFile, which is -1 while no descriptor is held. Nothing here
 * locks, so calls on one object must not overlap.
 */
#include "platform/WinSerialPort.h"

#include "platform/PosixSerial.h"

namespace VANDREL {

WinSerialPort::WinSerialPort()
    : CommFile(-1), res(false), portOpen(false), timeoutExpired(false), color(0), Err(new ErrorLogger)
{
}

WinSerialPort::~WinSerialPort()
{
    // A failed close leaves portOpen true with CommFile at -1. Releasing is harmless then, since
    // closeDevice accepts a negative descriptor.
    if (portOpen || CommFile >= 0)
        releaseDevice();
    delete Err;
    Err = nullptr;
}

void WinSerialPort::fail(int line, const std::string& text)
{
    UARTstatus.clear();
    UARTstatus = text;
    if (Err)
        Err->write("WinSerialPort", line, UARTstatus);
}

void WinSerialPort::releaseDevice()
{
    // The close result is ignored here; CloseItsSerialPort is the path that reports it.
    PosixSerial::closeDevice(CommFile);
    CommFile = -1;
    portOpen = false;
}

int WinSerialPort::OpenItsSerialPort(unsigned short baudRate, std::string portNumber)
{
    // Reopening without a close must not leak the earlier descriptor.
    if (CommFile >= 0)
        releaseDevice();
    pn = portNumber;
    thisPortName = PosixSerial::devicePath(portNumber);
    UARTstatus.clear();
    portOpen = false;

    // A failed step releases the device again, so nothing stays claimed.
    auto failOpen = [this](int line, const std::string& text) {
        fail(line, text);
        releaseDevice();
        return 0;
    };

    CommFile = PosixSerial::openExclusive(thisPortName);
    if (CommFile < 0)
        return failOpen(55, "ERR: can't open " + pn + " try another port");
    if (!PosixSerial::isTerminal(CommFile))
        return failOpen(63, "ERR: can't setup " + pn + " port");
    if (!PosixSerial::canReadSettings(CommFile))
        return failOpen(71, "ERR: can't get " + pn + " state");
    if (!PosixSerial::configureRaw8N1(CommFile, baudRate))
        return failOpen(108, "ERR: can't set " + pn + " state");
    // Purging follows the new settings, so bytes received under the old ones are thrown away too.
    // If it fails, failOpen sets portOpen back to false.
    portOpen = true;
    if (!PosixSerial::purge(CommFile))
        return failOpen(138, "ERR: can't purge " + pn + " buffers");
    return 1;
}

int WinSerialPort::CloseItsSerialPort()
{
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

int WinSerialPort::ReadCharFromSerialPort(char* inBuffer)
{
    if (CommFile < 0 || !inBuffer) {
        res = false;
        fail(174, "ERR: ReadFile function returned 0");
        return 0;
    }
    switch (PosixSerial::readByte(CommFile, inBuffer, ReadTotalTimeoutConstant)) {
    case PosixSerial::ReadResult::Byte:
        res = true;
        timeoutExpired = false;
        return 1;
    case PosixSerial::ReadResult::Timeout:
        // A silent line is not an error: res is true and no text or record is written.
        // timeoutExpired tells this case from a received byte.
        res = true;
        timeoutExpired = true;
        return 2;
    case PosixSerial::ReadResult::Failure:
        break;
    }
    res = false;
    fail(174, "ERR: ReadFile function returned 0");
    return 0;
}

int WinSerialPort::WriteCharsToSerialPort(char* pack, unsigned int number)
{
    // The order of the tests keeps writeAll from seeing a missing descriptor, or a null pack with
    // a count above 0. A count of 0 on an open port succeeds without writing.
    res = CommFile >= 0 && (number == 0 || pack) &&
          PosixSerial::writeAll(CommFile, pack, number, WriteTotalTimeoutConstant);
    if (!res) {
        fail(204, "ERR: WriteCharsToSerialPort method returned 0");
        return 0;
    }
    return 1;
}

} // namespace VANDREL
