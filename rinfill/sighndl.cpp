/*
 * Ends the process on a fatal signal with a message, after removing a partly written output file
 * if one is recorded. Normal code records the path in cleanupPath and raises cleanupSet; the
 * handler reads both. Since the handler can interrupt the program at any point, the text is built
 * by hand in a stack buffer and sent with write, without stdio or allocation.
 */
#include "sighndl.h"

#include <csignal>
#include <initializer_list>
#include <cstring>
#include <unistd.h>

namespace rinfill {

namespace {

char cleanupPath[4096];
volatile std::sig_atomic_t cleanupSet = 0;

std::size_t copyLiteral(char* buf, const char* text)
{
    std::size_t n = 0;
    while (text[n]) {
        buf[n] = text[n];
        ++n;
    }
    return n;
}

void writeAll(const char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(STDERR_FILENO, p, n);
        // Gives up on an error rather than retrying, so that the handler still gets to the cleanup
        // and the exit.
        if (w <= 0)
            return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// The signals sent from outside the process.
sigset_t outsideSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGHUP, SIGINT, SIGPIPE, SIGQUIT, SIGTERM})
        sigaddset(&set, s);
    return set;
}

} // namespace

// Writes no terminator, so the caller must use the returned length. The longest text is the
// default one: 25 characters, a sign and 10 digits make 36.
int signalText(int signalNumber, char* buf)
{
    switch (signalNumber) {
    case SIGINT: return static_cast<int>(copyLiteral(buf, "User interrupt."));
    case SIGILL: return static_cast<int>(copyLiteral(buf, "Illegal hardware instruction."));
    case SIGFPE: return static_cast<int>(copyLiteral(buf, "Arithmetic error."));
    case SIGSEGV: return static_cast<int>(copyLiteral(buf, "Illegal memory reference."));
    case SIGTERM: return static_cast<int>(copyLiteral(buf, "External termination signal."));
    case SIGABRT: return static_cast<int>(copyLiteral(buf, "Program abort."));
    default: break;
    }
    std::size_t n = copyLiteral(buf, "Unknown interrupt, code: ");
    // Decimal digits by hand: no formatted output inside a signal handler.
    unsigned int v = signalNumber < 0 ? static_cast<unsigned int>(-signalNumber) : static_cast<unsigned int>(signalNumber);
    if (signalNumber < 0)
        buf[n++] = '-';
    char digits[12];
    int d = 0;
    do {
        // Digits come out lowest first, 42 as '2' then '4', and are copied back in reverse below.
        digits[d++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (d > 0)
        buf[n++] = digits[--d];
    return static_cast<int>(n);
}

void fatalSignalHandler(int signalNumber)
{
    char buf[128];
    std::size_t n = copyLiteral(buf, "\n*** ERROR: System error occurred: ");
    n += static_cast<std::size_t>(signalText(signalNumber, buf + n));
    buf[n++] = '\n';
    writeAll(buf, n);
    // _exit follows instead of exit, which would run atexit handlers and flush stdio, neither of
    // them allowed in a signal handler.
    if (cleanupSet)
        ::unlink(cleanupPath);
    ::_exit(1);
}

void setSignalCleanupPath(const char* path)
{
    // The flag is down while the path changes, so that the handler does not unlink a half-copied
    // name. It stays down for a path that does not fit.
    cleanupSet = 0;
    if (!path || !*path)
        return;
    const std::size_t n = std::strlen(path);
    if (n >= sizeof cleanupPath)
        return;
    std::memcpy(cleanupPath, path, n + 1);
    cleanupSet = 1;
}

void installFatalSignalHandlers()
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = fatalSignalHandler;
    // One handler at a time: a second signal waits until the first has
    // ended the process.
    sa.sa_mask = outsideSignals();
    for (int s : {SIGABRT, SIGFPE, SIGILL, SIGINT, SIGSEGV, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT})
        sigaction(s, &sa, nullptr);
}

SignalBlock::SignalBlock()
{
    const sigset_t block = outsideSignals();
    sigprocmask(SIG_BLOCK, &block, &saved_);
}

SignalBlock::~SignalBlock()
{
    // Restoring the saved mask instead of unblocking keeps nested blocks working; a signal held
    // back meanwhile can arrive now.
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

} // namespace rinfill
