#include "streams/RTCM.h"

#include "FuzzChunks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    VANDREL::RTCM d;
    feedFuzzInput(data, size, [&](char* b, int n, int mode) {
        d.catchMessages(b, n, mode);
        (void)d.getPaseText();
    });
    return 0;
}
