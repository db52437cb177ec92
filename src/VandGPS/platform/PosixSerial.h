// The serial layer under WinSerialPort on POSIX systems: device naming,
// exclusive non-blocking open, raw 8N1 line set-up over termios, one-byte
// reads and block writes bounded by time-outs (poll). WinSerialPort keeps
// the port's contract (result codes, texts, error-log records) on top.
//
// Port names:
//   - a name containing "/" is a device path and is used as it is;
//   - "COMn" (n >= 1, any letter case) is looked up in the folder named by
//     the environment variable VAND_SERIAL_DIR, where a link such as
//     COM3 -> /dev/pts/7 stands for the port (the role a virtual port-pair
//     driver plays on Windows); without that variable, or without an entry
//     of that name in its folder, COMn is /dev/ttyS(n-1);
//   - any other name is a device under /dev.
#pragma once

#include <string>

namespace VANDREL {

class PosixSerial {
public:
    // Environment variable naming the folder of COMn links.
    static constexpr const char* kPortFolderVariable = "VAND_SERIAL_DIR";

    // Device path for a port name (see above).
    static std::string devicePath(const std::string& portName);

    // The device a path reaches through its links (such as /dev/pts/7 for a
    // COMn link), or an empty text when it is no link or reaches nothing.
    static std::string linkTarget(const std::string& path);

    // Opens the device read-write, without becoming its controlling terminal
    // and without waiting for carrier, and claims it exclusively (flock and
    // TIOCEXCL): a second opener is refused. Returns the descriptor, or -1
    // with errno telling why (EBUSY when another opener holds the device).
    static int openExclusive(const std::string& path);

    // True when the descriptor is a terminal device.
    static bool isTerminal(int fd);

    // True when the terminal settings can be read.
    static bool canReadSettings(int fd);

    // Raw 8 data bits, no parity, 1 stop bit, no flow control, receiver on,
    // modem lines ignored, at the given rate. False for an unsupported rate
    // (0 included) or when the terminal refuses the settings.
    static bool configureRaw8N1(int fd, unsigned baud);

    // Both queues emptied.
    static bool purge(int fd);

    enum class ReadResult { Byte, Timeout, Failure };
    // One byte, waiting at most timeoutMs. A hung-up peer is a failure.
    static ReadResult readByte(int fd, char* out, int timeoutMs);

    // All `count` bytes within timeoutMs altogether. `written` says how many
    // went out: all of them (Done), fewer because the line took no more
    // within the time (TimedOut: the reader is slow or has stopped reading),
    // or fewer because the line failed (Failure: the other end has gone).
    enum class WriteResult { Done, TimedOut, Failure };
    static WriteResult writeAll(int fd, const char* data, unsigned count, int timeoutMs, unsigned& written);

    // Releases the descriptor; false when the system reports an error.
    static bool closeDevice(int fd);

    // The termios speed constant of a rate, or false when there is none.
    static bool speedOf(unsigned baud, unsigned& speed);
};

} // namespace VANDREL
