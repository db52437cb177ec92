#include "platform/PosixSerial.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace VANDREL {

namespace {

// Number n of a "COMn" name, or 0 when the name is not of that form.
unsigned comNumber(const std::string& name)
{
    // Four to eight characters leave one to five digits, so n is at most 99999 and cannot
    // overflow. COM0 gives 0 and is then treated like a name of another form.
    if (name.size() < 4 || name.size() > 8)
        return 0;
    if (std::toupper(static_cast<unsigned char>(name[0])) != 'C' ||
        std::toupper(static_cast<unsigned char>(name[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(name[2])) != 'M')
        return 0;
    unsigned n = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return 0;
        n = n * 10 + static_cast<unsigned>(name[i] - '0');
    }
    return n;
}

// Whole milliseconds left, never negative, because poll would take a negative time-out as a wait
// without end. Fractions are dropped, so 0.9 ms left counts as 0.
int remainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

std::string PosixSerial::devicePath(const std::string& portName)
{
    if (portName.find('/') != std::string::npos)
        return portName;
    const unsigned n = comNumber(portName);
    if (n == 0)
        return "/dev/" + portName;
    if (const char* folder = std::getenv(kPortFolderVariable); folder && *folder) {
        const std::filesystem::path link = std::filesystem::path(folder) / portName;
        std::error_code ec;
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // an entry; the later open then fails instead of reaching a ttyS device. Without an entry,
        // COM3 becomes /dev/ttyS2.
        if (std::filesystem::exists(std::filesystem::symlink_status(link, ec)))
            return link.string();
    }
    return "/dev/ttyS" + std::to_string(n - 1);
}

std::string PosixSerial::linkTarget(const std::string& path)
{
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec)))
        return std::string();
    const auto target = std::filesystem::canonical(path, ec);
    return ec ? std::string() : target.string();
}

int PosixSerial::openExclusive(const std::string& path)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    // flock refuses a second opener that plays by the same rule (root is not
    // bound by TIOCEXCL); TIOCEXCL refuses any other unprivileged opener,
    // whose open then fails with EBUSY. A refused flock reports the same.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        errno = reason;
        return -1;
    }
    if (::isatty(fd))
        ::ioctl(fd, TIOCEXCL);
    return fd;
}

bool PosixSerial::isTerminal(int fd)
{
    return fd >= 0 && ::isatty(fd) == 1;
}

bool PosixSerial::canReadSettings(int fd)
{
    termios tio{};
    return ::tcgetattr(fd, &tio) == 0;
}

// The B constants are termios codes that need not equal the rate, so each supported rate is
// listed. speed is left untouched when the answer is false.
bool PosixSerial::speedOf(unsigned baud, unsigned& speed)
{
    switch (baud) {
    case 110: speed = B110; return true;
    case 300: speed = B300; return true;
    case 600: speed = B600; return true;
    case 1200: speed = B1200; return true;
    case 2400: speed = B2400; return true;
    case 4800: speed = B4800; return true;
    case 9600: speed = B9600; return true;
    case 19200: speed = B19200; return true;
    case 38400: speed = B38400; return true;
    case 57600: speed = B57600; return true;
    default: return false;
    }
}

bool PosixSerial::configureRaw8N1(int fd, unsigned baud)
{
    unsigned speed = 0;
    if (!speedOf(baud, speed))
        return false;
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    // cfmakeraw clears IGNBRK, so it is set after that call: a break on the line is then dropped
    // instead of being read as a zero byte.
    tio.c_iflag |= IGNBRK;
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, static_cast<speed_t>(speed)) != 0 || ::cfsetospeed(&tio, static_cast<speed_t>(speed)) != 0)
        return false;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        return false;
    // tcsetattr succeeds when any one setting took: check the essentials.
    termios check{};
    if (::tcgetattr(fd, &check) != 0)
        return false;
    return (check.c_cflag & CSIZE) == CS8 && (check.c_cflag & PARENB) == 0 && (check.c_lflag & ICANON) == 0 &&
           ::cfgetospeed(&check) == static_cast<speed_t>(speed);
}

bool PosixSerial::purge(int fd)
{
    return ::tcflush(fd, TCIOFLUSH) == 0;
}

PosixSerial::ReadResult PosixSerial::readByte(int fd, char* out, int timeoutMs)
{
    // Fixed once before the loop, so signals and false wake-ups do not lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, remainingMs(deadline));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return ReadResult::Failure;
        }
        if (r == 0)
            return ReadResult::Timeout;
        // POLLIN is tested before the hang-up flags, so bytes still queued when the other end
        // closes are delivered first.
        if (p.revents & POLLIN) {
            const ssize_t n = ::read(fd, out, 1);
            if (n == 1)
                return ReadResult::Byte;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                continue;
            // 0 bytes after a ready poll, or EIO: the other end has gone.
            return ReadResult::Failure;
        }
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
            return ReadResult::Failure;
    }
}

PosixSerial::WriteResult PosixSerial::writeAll(int fd, const char* data, unsigned count, int timeoutMs,
                                               unsigned& written)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    written = 0;
    while (written < count) {
        const ssize_t n = ::write(fd, data + written, count - written);
        if (n > 0) {
            written += static_cast<unsigned>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return WriteResult::Failure;
        const int left = remainingMs(deadline);
        if (left == 0)
            return WriteResult::TimedOut;
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, left);
        if (r < 0 && errno != EINTR)
            return WriteResult::Failure;
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(p.revents & POLLOUT))
            return WriteResult::Failure;
    }
    return WriteResult::Done;
}

bool PosixSerial::closeDevice(int fd)
{
    if (fd < 0)
        return true;
    ::flock(fd, LOCK_UN);
    // On Linux the descriptor is released even when close reports an error,
    // so it is never retried.
    return ::close(fd) == 0;
}

} // namespace VANDREL
