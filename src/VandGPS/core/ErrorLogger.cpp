#include "core/ErrorLogger.h"

#include <cstdio>
#include <mutex>

namespace VANDREL {

namespace {

std::mutex& errorLogMutex()
{
    static std::mutex m;
    return m;
}

} // namespace

void ErrorLogger::write(std::string file, int line, std::string whatToWrite)
{
    // std::to_string on an int does not depend on the locale.
    std::string record = "error at: " + file + " line: " + std::to_string(line) + " " +
                         whatToWrite + "\n";
    std::lock_guard<std::mutex> lock(errorLogMutex());
    std::FILE* f = std::fopen("error.log", "a");
    if (!f)
        return;
    std::fwrite(record.data(), 1, record.size(), f);
    std::fclose(f);
}

} // namespace VANDREL
