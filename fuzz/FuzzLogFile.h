// Shared by the converter fuzzers: the input is written as a receiver log in a
// folder of this process, the converter scans it and writes its RINEX files
// next to it; where asked, every line of those files must be at most 80
// columns (a RINEX 2 record). The folder is emptied again for the next input.
#pragma once

#include "FuzzTempDir.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

inline void checkRinexLines(const std::filesystem::path& dir, const std::string& log)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().filename() == log)
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string line;
        long number = 0;
        while (std::getline(in, line)) {
            ++number;
            if (line.size() > 80) {
                std::fprintf(stderr, "%s line %ld has %zu columns: %s\n", entry.path().filename().c_str(), number,
                             line.size(), line.c_str());
                std::abort();
            }
        }
    }
}

// Writes the log as `name`, runs convert(converter, log path) and, with
// checkLines, checks the lines it wrote.
template <typename Converter, typename Convert>
void convertFuzzLog(const std::uint8_t* data, std::size_t size, const char* name, bool checkLines, Convert convert)
{
    const std::string log = (fuzzTempDir() / name).string();
    writeFuzzFile(log, data, size);
    {
        Converter c;
        convert(c, log);
    }
    if (checkLines)
        checkRinexLines(fuzzTempDir(), name);
    emptyFuzzTempDir();
}

// The u-blox and SOH converters: the log scanned and, where it holds
// something, converted; every line written is checked.
template <typename Converter>
void convertFuzzLog(const std::uint8_t* data, std::size_t size)
{
    convertFuzzLog<Converter>(data, size, "log.bin", true, [](Converter& c, const std::string& log) {
        if (c.scanRawFile(log) && (c.mesFound || c.ephFound))
            c.generateRINEXfiles(log, "FUZZ", "1.25");
    });
}
