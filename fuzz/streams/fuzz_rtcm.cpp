#include "streams/RTCM.h"

#include "FuzzChunks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    VANDREL::RTCM d;
    feedFuzzInput(data, size, [&](char* b, int n, int mode) {
        // Each call stops behind an observation epoch; calls with no bytes
        // take the rest.
        for (unsigned char m = d.catchMessages(b, n, mode); m & 1;)
            m = d.catchMessages(nullptr, 0, mode);
        (void)d.getPaseText();
    });
    return 0;
}
