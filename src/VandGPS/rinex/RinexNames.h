// Names of the RINEX files written next to a receiver log.
#pragma once

#include <string>

namespace VANDREL::rinex {

// RINEX file name for the log `logPath`: the extension of the file's base
// name (the characters after the last "." of the name, not of a folder) is
// replaced by `yearDigits` (two characters) followed by `kind` ('o' or 'n');
// a base name without "." gets "." + yearDigits + kind appended. The folder
// is kept. Returns false (and leaves `outPath` empty) when the name would be
// the log file itself, when the base name is empty, or when `yearDigits` is
// not two decimal digits.
bool rinexFileName(const std::string& logPath, const std::string& yearDigits, char kind, std::string& outPath);

} // namespace VANDREL::rinex
