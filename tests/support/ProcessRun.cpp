/*
 * Gives tests a fresh temporary folder, a shell command run inside a folder with its output
 * captured, and a file's bytes as a string.
 */
#include "ProcessRun.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>

namespace vandtest {

std::filesystem::path makeTempDir(const std::string& stem)
{
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path p = std::filesystem::temp_directory_path()
            / (stem + "-" + std::to_string(rd()) + std::to_string(attempt));
        std::error_code ec;
        // False for a name that already exists as well as on an error, so the next attempt draws
        // another name; after 100 failures the path is empty.
        if (std::filesystem::create_directory(p, ec))
            return p;
    }
    return {};
}

int runInDir(const std::filesystem::path& dir, const std::string& command, std::string& out)
{
    out.clear();
    const std::string full = "cd '" + dir.string() + "' && " + command;
    FILE* pipe = popen(full.c_str(), "r");
    if (!pipe)
        return -1;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    int status = pclose(pipe);
    // -1 stands for a shell that did not exit normally, as for a failed popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readFile(const std::filesystem::path& p)
{
    // A file that cannot be opened gives an empty string, like an empty file.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace vandtest
