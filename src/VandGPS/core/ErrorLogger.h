// Appends one failure record per call to "error.log" in the working
// directory: "error at: " + module + " line: " + line + " " + message.
#pragma once

#include <string>

namespace VANDREL {

class ErrorLogger {
public:
    ErrorLogger() {}
    ~ErrorLogger() {}

    // Opens, appends one line and closes "error.log" under one process-wide
    // lock, so records of different threads never interleave. A file that
    // cannot be opened loses the record silently.
    void write(std::string file, int line, std::string whatToWrite);
};

} // namespace VANDREL
