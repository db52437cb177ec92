// The whole rinfill program on one input file: rinfill -i in.10o -o out.10o
// -n N. The first input byte picks N (1, 2, 3, 5, 10, 15, 30 or 60 s) and the
// listing option -t (bit 3); the rest is the file. After the run no file the
// program opened is left open, the input is as it was, the folder holds no
// stray file, and an output exists exactly when the run succeeded.
#include "FuzzQuiet.h"
#include "FuzzTempDir.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

int rinfill_main(int argc, char** argv);

namespace rinfill {
// Stands for the program's fatal-signal handlers (see fuzz/CMakeLists.txt):
// in the fuzzer the sanitizers' handlers stay in place.
void keepFuzzerSignalHandlers() {}
} // namespace rinfill

// Streams the program opens, to tell those a run leaves open.
namespace {
bool tracking = false;
std::set<std::FILE*> openStreams;
} // namespace

extern "C" {
std::FILE* __real_fopen(const char* path, const char* mode);
int __real_fclose(std::FILE* f);

std::FILE* __wrap_fopen(const char* path, const char* mode)
{
    std::FILE* f = __real_fopen(path, mode);
    if (f && tracking)
        openStreams.insert(f);
    return f;
}

int __wrap_fclose(std::FILE* f)
{
    openStreams.erase(f);
    return __real_fclose(f);
}
}

namespace {

std::string readAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

[[noreturn]] void bad(const char* why, int code)
{
    std::fprintf(fuzzReport(), "rinfill (exit %d): %s\n", code, why);
    std::fflush(fuzzReport());
    std::abort();
}

bool sameHandler(int signal, const struct sigaction& before)
{
    struct sigaction now;
    ::sigaction(signal, nullptr, &now);
    return now.sa_handler == before.sa_handler;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    quietFuzzTarget(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const char* const steps[] = {"1", "2", "3", "5", "10", "15", "30", "60"};
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto in = fuzzTempDir() / "in.10o";
    const auto out = fuzzTempDir() / "out.10o";
    writeFuzzFile(in, input.data(), input.size());

    std::vector<std::string> args = {"rinfill", "-i", in.string(), "-o", out.string(), "-n", steps[data[0] & 7]};
    if (data[0] & 8)
        args.push_back("-t");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    struct sigaction segv, abrt;
    ::sigaction(SIGSEGV, nullptr, &segv);
    ::sigaction(SIGABRT, nullptr, &abrt);
    tracking = true;
    const int code = rinfill_main(static_cast<int>(args.size()), argv.data());
    tracking = false;
    if (!openStreams.empty()) {
        for (std::FILE* f : std::set<std::FILE*>(openStreams))
            __wrap_fclose(f);
        bad("the program left a file open", code);
    }
    if (!sameHandler(SIGSEGV, segv) || !sameHandler(SIGABRT, abrt))
        bad("the program installed signal handlers: fuzz/CMakeLists.txt must rename their installation", code);

    if (code != 0 && code != 1)
        bad("an exit code other than 0 and 1", code);
    if (readAll(in) != input)
        bad("the input file changed", code);
    std::error_code ec;
    const bool haveOutput = std::filesystem::exists(out, ec);
    if (haveOutput != (code == 0))
        bad(code == 0 ? "success without an output file" : "an output file after a failure", code);
    for (const auto& entry : std::filesystem::directory_iterator(fuzzTempDir(), ec))
        if (entry.path() != in && entry.path() != out)
            bad(("a stray file " + entry.path().filename().string()).c_str(), code);
    emptyFuzzTempDir();
    return 0;
}
