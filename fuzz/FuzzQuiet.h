// For fuzzers over code that talks on standard output and standard error for
// every input (the console programs' messages): LLVMFuzzerInitialize adds
// -close_fd_mask=3 unless the command line gives a mask, so the target's
// messages are dropped while libFuzzer's and the sanitizers' reports still
// reach the log. The fuzzer's own findings go to fuzzReport(), a copy of
// standard error taken before libFuzzer closes it.
#pragma once

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

inline std::FILE*& fuzzReportStream()
{
    static std::FILE* stream = stderr;
    return stream;
}

inline std::FILE* fuzzReport()
{
    return fuzzReportStream();
}

inline void quietFuzzTarget(int* argc, char*** argv)
{
    const int copy = ::dup(2);
    if (copy >= 0)
        if (std::FILE* f = ::fdopen(copy, "w"))
            fuzzReportStream() = f;
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-close_fd_mask=", 15) == 0)
            return;
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    static char mask[] = "-close_fd_mask=3";
    args.insert(args.begin() + 1, mask);
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
}
