// Runs an outside reference program through the shell in a given folder and
// hands back what it printed on standard output.
#pragma once

#include <filesystem>
#include <string>

namespace vandtest {

// A fresh, empty temporary folder under the system's temporary directory.
std::filesystem::path makeTempDir(const std::string& stem);

// Runs `command` with `dir` as working directory; returns its exit status and
// leaves its standard output in `out`.
int runInDir(const std::filesystem::path& dir, const std::string& command, std::string& out);

std::string readFile(const std::filesystem::path& p);

} // namespace vandtest
