// Fatal-signal handler: a message on standard error and exit code 1.
#pragma once

namespace rinfill {

// Installs the handler for SIGABRT, SIGFPE, SIGILL, SIGINT, SIGSEGV and SIGTERM.
void installFatalSignalHandlers();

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
