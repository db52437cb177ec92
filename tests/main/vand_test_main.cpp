// Entry point of every GoogleTest program of the project.
//
// CTest runs the cases of one program as separate processes, in parallel, and
// the library writes "error.log" into the working directory. So that cases
// never see each other's records or files, each process works in a fresh
// folder of its own below the program's working directory, removed at exit
// (set VAND_KEEP_TEST_DIRS=1 to keep it for inspection).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include <unistd.h>

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    testing::InitGoogleTest(&argc, argv);

    // Without a folder of its own a case would share the working directory,
    // and its error.log and output files, with every case running beside it:
    // then it is not run at all.
    std::error_code ec;
    const fs::path base = fs::current_path(ec);
    if (ec) {
        std::cerr << "cannot read the working directory: " << ec.message() << '\n';
        return 1;
    }
    std::string pattern = (base / "run-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::cerr << "cannot make a test folder below " << base << ": " << std::strerror(errno) << '\n';
        return 1;
    }
    const fs::path own = pattern;
    fs::current_path(own, ec);
    if (ec) {
        std::cerr << "cannot enter test folder " << own << ": " << ec.message() << '\n';
        fs::remove_all(own, ec);
        return 1;
    }

    const int result = RUN_ALL_TESTS();

    fs::current_path(base, ec);
    const char* keep = std::getenv("VAND_KEEP_TEST_DIRS");
    if (!(keep && std::string(keep) == "1"))
        fs::remove_all(own, ec);
    return result;
}
