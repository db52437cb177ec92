// Fatal-signal handler: a message on standard error and exit code 1.
#pragma once

#include <csignal>

namespace rinfill {

// Installs the handler for SIGABRT, SIGFPE, SIGILL, SIGINT, SIGSEGV and
// SIGTERM, and for the signals that would otherwise end the process without
// a word and leave a partly written output behind: SIGHUP (the terminal
// closed), SIGPIPE (standard output read by a program that stopped, as in
// `rinfill ... | head`) and SIGQUIT.
void installFatalSignalHandlers();

// Holds off the signals that arrive from outside (SIGHUP, SIGINT, SIGPIPE,
// SIGQUIT, SIGTERM) for the life of the object, so that a temporary file and
// the handler's record of it are made or dropped together.
class SignalBlock {
public:
    SignalBlock();
    ~SignalBlock();
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t saved_; // the mask before
};

// The partly written output file that the handler removes before it ends the
// process; null or empty for none. The text is copied.
void setSignalCleanupPath(const char* path);

// Writes "*** ERROR: System error occurred: " and the signal's text, then
// ends the process with exit code 1. Uses only async-signal-safe calls.
[[noreturn]] void fatalSignalHandler(int signalNumber);

// The text the handler writes for a signal number, into buf (at least 48
// characters); returns its length. Async-signal-safe.
int signalText(int signalNumber, char* buf);

} // namespace rinfill
