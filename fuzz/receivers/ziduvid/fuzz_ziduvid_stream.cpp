#include "receivers/ziduvid/Ziduvid.h"

#include "FuzzChunks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    VANDREL::Ziduvid d;
    feedFuzzInput(data, size, [&](char* b, int n, int mode) {
        // Each call stops behind an observation epoch; calls with no bytes
        // take the rest.
        for (unsigned char m = d.catchMesages(b, n, mode); m & 1;)
            m = d.catchMesages(nullptr, 0, mode);
        (void)d.getPaseText();
    });
    return 0;
}
