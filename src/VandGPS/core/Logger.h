// A pair of log files, one text and one binary, opened in a given folder.
// Writes to a log that could not be opened are skipped silently.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace VANDREL {

class Logger {
public:
    Logger();
    // A copy starts with both logs closed: nothing is taken from the source.
    Logger(const Logger&);
    // Opens path/name as text and path/"bin"name as binary, both emptied.
    Logger(std::string path, std::string name);
    virtual ~Logger();

    void writeTxt(std::stringstream& ss);
    void writeTxt(std::string str);
    // "\n" + clock stamp + ":" + str, flushed; the line end comes first.
    void writeTTxt(std::string str);
    void writeBin(char* dataIn, int len);

private:
    // Processor time used by the process, seconds with six decimals.
    std::string getTime();

    std::ofstream fileTxt;
    std::ofstream fileBin;
};

} // namespace VANDREL
