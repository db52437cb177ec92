/*
 * Derives an output name from the log's path and refuses one that would name the log itself; the
 * file system is only queried, nothing is created.
 */
#include "rinex/RinexNames.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace VANDREL::rinex {

bool rinexFileName(const std::string& logPath, const std::string& yearDigits, char kind, std::string& outPath)
{
    outPath.clear();
    if (yearDigits.size() != 2 || !std::isdigit(static_cast<unsigned char>(yearDigits[0]))
        || !std::isdigit(static_cast<unsigned char>(yearDigits[1])))
        return false;
    const std::size_t slash = logPath.find_last_of("/\\");
    const std::size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
    if (baseStart >= logPath.size())
        return false; // no file name
    // A dot in a folder name must not count: "a.b/log" with "24" and 'o' gives "a.b/log.24o",
    // while "a.b/x.bin" gives "a.b/x.24o".
    const std::size_t dot = logPath.find_last_of('.');
    const std::string stem = (dot != std::string::npos && dot >= baseStart) ? logPath.substr(0, dot) : logPath;
    std::string candidate = stem + "." + yearDigits + kind;
    if (candidate == logPath)
        return false;
    // A failed query makes the test false, so the name is then accepted.
    std::error_code ec;
    if (std::filesystem::exists(candidate, ec) && std::filesystem::equivalent(candidate, logPath, ec))
        return false; // the same file under another spelling
    outPath = std::move(candidate);
    return true;
}

} // namespace VANDREL::rinex
