// Shared by the converter fuzzers: the input is written as a receiver log in a
// folder of this process, the converter scans it and writes its RINEX files
// next to it, and the folder is emptied again for the next input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

template <typename Converter>
void convertFuzzLog(const std::uint8_t* data, std::size_t size)
{
    namespace fs = std::filesystem;
    static const fs::path dir = fs::temp_directory_path() / ("vand_fuzz_log_" + std::to_string(::getpid()));
    std::error_code ec;
    fs::create_directories(dir, ec);
    const std::string log = (dir / "log.bin").string();
    {
        std::ofstream out(log, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        Converter c;
        if (c.scanRawFile(log) && (c.mesFound || c.ephFound))
            c.generateRINEXfiles(log, "FUZZ", "1.25");
    }
    for (const auto& entry : fs::directory_iterator(dir, ec))
        fs::remove(entry.path(), ec);
}
