/*
 * Writes text records, flushed one by one, and raw bytes to two independent streams, so one can
 * fail to open while the other works. Both are opened only by the constructor that takes a path;
 * other instances drop every write.
 */
#include "core/Logger.h"

#include <charconv>
#include <ctime>
#include <locale>

namespace VANDREL {

Logger::Logger() {}

Logger::Logger(const Logger&) {}

Logger::Logger(std::string path, std::string name)
{
    fileTxt.imbue(std::locale::classic());
    fileTxt.open(path + "/" + name, std::ios::out | std::ios::trunc);
    fileBin.open(path + "/" + "bin" + name, std::ios::out | std::ios::trunc | std::ios::binary);
}

Logger::~Logger()
{
    if (fileTxt.is_open())
        fileTxt.close();
    if (fileBin.is_open())
        fileBin.close();
}

void Logger::writeTxt(std::stringstream& ss)
{
    if (!fileTxt.is_open())
        return;
    // str() leaves the stream's content in place, so a caller that reuses ss without emptying it
    // logs the earlier text again.
    fileTxt << ss.str() << "\n";
    fileTxt.flush();
}

void Logger::writeTxt(std::string str)
{
    if (!fileTxt.is_open())
        return;
    fileTxt << str << "\n";
    fileTxt.flush();
}

void Logger::writeTTxt(std::string str)
{
    if (!fileTxt.is_open())
        return;
    fileTxt << "\n" << getTime() << ":" << str;
    fileTxt.flush();
}

void Logger::writeBin(char* dataIn, int len)
{
    if (!fileBin.is_open() || len <= 0 || !dataIn)
        return;
    // Not flushed here, so bytes may wait in the stream's buffer until it fills or the file
    // closes.
    fileBin.write(dataIn, len);
}

std::string Logger::getTime()
{
    const double seconds = static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, seconds, std::chars_format::fixed, 6);
    return std::string(buf, res.ptr);
}

} // namespace VANDREL
