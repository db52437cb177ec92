// A folder of this fuzzer process for the files one input becomes; emptied
// again after every input.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

inline const std::filesystem::path& fuzzTempDir()
{
    // Built once, on the first call; the process id in the name keeps fuzzers running side by side
    // apart.
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("vand_fuzz_" + std::to_string(::getpid()));
        std::error_code ec;
        std::filesystem::create_directories(d, ec);
        std::atexit([] {
            std::error_code e;
            std::filesystem::remove_all(fuzzTempDir(), e);
        });
        return d;
    }();
    return dir;
}

inline void writeFuzzFile(const std::filesystem::path& path, const void* data, std::size_t size)
{
    // Truncating drops what an earlier input left under the same name, and the stream closes on
    // return, before the caller reads the file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline void emptyFuzzTempDir()
{
    std::error_code ec;
    // Removes the entries but not the folder, which fuzzTempDir() creates only once and later
    // inputs write into.
    for (const auto& entry : std::filesystem::directory_iterator(fuzzTempDir(), ec))
        std::filesystem::remove_all(entry.path(), ec);
}
