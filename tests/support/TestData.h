// Paths to the shared real-data samples and to outside reference programs.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vandtest {

// Absolute path of a sample file under the shared data folder.
inline std::string dataPath(const std::string& relative)
{
    return std::string(VAND_DATA_DIR) + "/" + relative;
}

inline bool dataPresent(const std::string& relative)
{
    return std::filesystem::exists(dataPath(relative));
}

// Full path of an outside program on PATH, or "" when it is not there.
inline std::string findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return {};
    std::string all(path);
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        std::filesystem::path candidate = std::filesystem::path(all.substr(start, end - start)) / name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec))
            return candidate.string();
        start = end + 1;
    }
    return {};
}

// Under CI every reference program must be installed, so a missing one fails
// rather than hides behind a skip.
inline bool runningUnderCi()
{
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// With VAND_REQUIRE_DATA=1 in the environment (as .ci/run sets it) a missing
// sample fails the test instead of skipping it, so a run without the data
// folder cannot pass for a full one.
inline bool dataRequired()
{
    const char* required = std::getenv("VAND_REQUIRE_DATA");
    return required && std::string(required) == "1";
}

} // namespace vandtest

// Skips the current test, with the reason, when a shared sample is absent;
// fails it instead when the data are required (VAND_REQUIRE_DATA=1).
#define VAND_REQUIRE_DATA(relative)                                                     \
    do {                                                                                \
        if (!vandtest::dataPresent(relative)) {                                         \
            if (vandtest::dataRequired())                                               \
                FAIL() << "real data sample missing (VAND_REQUIRE_DATA=1): "            \
                       << vandtest::dataPath(relative);                                 \
            GTEST_SKIP() << "real data sample missing: " << vandtest::dataPath(relative); \
        }                                                                               \
    } while (0)

// Skips (or, under CI, fails) when an outside reference program is missing.
#define VAND_REQUIRE_PROGRAM(name)                                                      \
    do {                                                                                \
        if (vandtest::findProgram(name).empty()) {                                      \
            if (vandtest::runningUnderCi())                                             \
                FAIL() << "reference program not installed: " << (name);               \
            GTEST_SKIP() << "reference program not installed: " << (name);             \
        }                                                                               \
    } while (0)
