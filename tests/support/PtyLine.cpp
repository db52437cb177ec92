/*
 * Opens a pseudo-terminal, keeps only its master end and moves bytes through it under deadlines.
 * Both receive calls loop over the same two helpers: msLeft turns a fixed steady-clock end into
 * the wait still allowed, and readSome does one poll and one read, so a trickle of small arrivals
 * cannot stretch the total timeout.
 */
#include "PtyLine.h"

#include <chrono>
#include <thread>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace vandtest {

namespace {

int msLeft(std::chrono::steady_clock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// One read of what is there, waiting at most ms for the first byte.
bool readSome(int fd, std::string& out, int ms)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0)
        return false;
    if (!(p.revents & POLLIN)) {
        // A master whose slave nobody holds reports a hang-up at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Not final for the callers: they loop until their deadline, so a slave opened later is
        // still heard, and the short sleep keeps that loop from spinning.
        return false;
    }
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0)
        return false;
    out.append(buf, static_cast<std::size_t>(n));
    return true;
}

} // namespace

PtyLine::PtyLine()
{
    int slave = -1;
    char name[128] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) {
        slavePath = name;
        ::close(slave);
    } else {
        master = -1;
    }
}

PtyLine::~PtyLine()
{
    closeMaster();
}

void PtyLine::closeMaster()
{
    if (master >= 0)
        ::close(master);
    // Makes a second call harmless, so the destructor may follow an explicit closeMaster without
    // closing a number that has been reused.
    master = -1;
}

bool PtyLine::send(const std::string& bytes) const
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // Reached when nothing was taken, for example on a full line with a non-blocking master. A
        // poll that times out returns 0 and the write is tried again.
        pollfd p{master, POLLOUT, 0};
        if (::poll(&p, 1, 1000) < 0 || (p.revents & (POLLERR | POLLNVAL)))
            return false;
    }
    return true;
}

std::string PtyLine::receive(std::size_t n, int timeoutMs) const
{
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.size() < n && msLeft(end) > 0)
        readSome(master, out, msLeft(end));
    return out;
}

bool PtyLine::receiveUntil(const std::string& marker, std::string& out, int timeoutMs) const
{
    out.clear();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Looks at the tail only: with marker "END", "abEND" finishes and yields "ab", while "abENDx"
    // keeps waiting. Nothing may follow the marker in the same read.
    auto ended = [&]() {
        return out.size() >= marker.size() && out.compare(out.size() - marker.size(), marker.size(), marker) == 0;
    };
    while (!ended()) {
        if (msLeft(end) == 0)
            return false;
        readSome(master, out, msLeft(end));
    }
    out.resize(out.size() - marker.size());
    return true;
}

} // namespace vandtest
