// A pseudo-terminal pair standing in for a virtual serial-port pair (the role
// socat or com0com play): the test holds the master side and a WinSerialPort
// opens the slave by its device path. No descriptor on the slave is kept, so
// closing the master really hangs the line up.
#pragma once

#include <cstddef>
#include <string>

namespace vandtest {

class PtyLine {
public:
    PtyLine();
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    int master = -1;        // blocking unless the user changes it
    std::string slavePath;  // empty when no pseudo-terminal could be made

    void closeMaster();
    // Writes every byte into the master, waiting while the line is full;
    // false when the line has gone.
    bool send(const std::string& bytes) const;
    // What arrives at the master until at least n bytes are there or
    // timeoutMs has passed.
    std::string receive(std::size_t n, int timeoutMs = 2000) const;
    // What arrives at the master up to and without `marker`; false when the
    // marker has not come within timeoutMs. The writer sends the marker
    // after its own bytes, so everything before it has arrived, however long
    // the line took under load.
    bool receiveUntil(const std::string& marker, std::string& out, int timeoutMs = 10000) const;
};

} // namespace vandtest
