// rinfill's RINEX 2 reader: the header and every epoch of one file, read from
// memory. What it reads is written back; that text must read again without a
// refusal, and from the second reading on the text stays byte for byte the
// same (what rinfill writes, rinfill reads). The first writing may differ:
// a value below the last written decimal reads as written, 0.000, which
// RINEX takes for no observation. A header whose COMMENT texts do not fill
// their 60 columns each (a record shorter than its columns that still holds
// the label) is refused by the program before anything is written, and is
// not written back here either.
#include "rinex.h"

#include "FuzzQuiet.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace rinfill;

namespace {

// Reads a whole file and writes what it read into `out`; false when the
// header is refused, `failed` when an epoch is.
bool readAndWrite(const void* data, std::size_t size, std::string& out, bool& failed)
{
    out.clear();
    failed = false;
    std::FILE* f = ::fmemopen(const_cast<void*>(data), size, "rb");
    if (!f)
        return false;
    LineReader in(f);
    RINEXHeader header;
    const bool ok = readHeader(in, header) && header.comments.size() % 60 == 0;
    if (ok) {
        writeHeader(out, header);
        RINEXEpoch epoch;
        std::string event;
        for (;;) {
            const EpochRead r = readEpoch(in, header, epoch, event);
            if (r == EpochRead::End)
                break;
            if (r == EpochRead::Error) {
                failed = true;
                break;
            }
            if (r == EpochRead::Cut && epoch.numSatellites == 0)
                break; // the program leaves such an epoch out
            if (r == EpochRead::Event)
                out += event;
            else
                writeEpoch(out, header, epoch);
        }
    }
    std::fclose(f);
    return ok;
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
    std::string first;
    bool failed = false;
    if (!readAndWrite(data, size, first, failed))
        return 0;
    std::string second, third;
    bool failedAgain = false, failedThird = false;
    const bool readSecond = readAndWrite(first.data(), first.size(), second, failedAgain);
    const bool readThird = readSecond && !failedAgain && readAndWrite(second.data(), second.size(), third, failedThird);
    if (!readSecond || failedAgain || !readThird || failedThird || third != second) {
        std::fprintf(fuzzReport(),
                     "rinfill does not read back what it wrote:\n--- written\n%s\n--- read back and written\n%s\n"
                     "--- once more\n%s\n",
                     first.c_str(), second.c_str(), third.c_str());
        std::fflush(fuzzReport());
        std::abort();
    }
    return 0;
}
